// CAB's LZX and Quantum, decoded by libmspack. Each is one stream over all
// the data blocks of a folder, each block unpacking to 32 KB but the last;
// the members are ranges of the folder's unpacked bytes. The library reads a
// cabinet header made here, naming one folder of this layout and its bytes
// cut into consecutive pieces of 32 KB, followed by the folder's own data
// blocks: decoding the pieces in turn decodes the folder once, front to back,
// the library keeping its window from one piece to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decode/decoder.h"

namespace sb::decode::cab {

inline constexpr std::uint16_t TypeQuantum = 2;
inline constexpr std::uint16_t TypeLzx = 3;

// What the cabinet says of one folder, and what its blocks' headers add up to.
struct FolderLayout {
  std::uint16_t type = 0;           // the folder's compression type, the window's bits above
  std::size_t dataReserve = 0;      // the reserved bytes in each data block's header
  std::uint16_t blocks = 0;         // the data blocks
  std::uint64_t dataBytes = 0;      // the blocks with their headers
  std::uint64_t unpackedBytes = 0;  // what the blocks' headers say they unpack to
};

class LzxQuantumFolder {
 public:
  // blocks reads the folder's data blocks from the first one's header.
  LzxQuantumFolder(PackedInput& blocks, const FolderLayout& layout, const Limits& limits);
  ~LzxQuantumFolder();
  LzxQuantumFolder(const LzxQuantumFolder&) = delete;
  LzxQuantumFolder& operator=(const LzxQuantumFolder&) = delete;

  // Up to count of the folder's unpacked bytes; 0 at a fault (Fault() says
  // which) or past the last block.
  std::size_t Read(std::uint8_t* buffer, std::size_t count);
  const Outcome& Fault() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sb::decode::cab
