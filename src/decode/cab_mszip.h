// MSZIP, the deflate of CAB folders: each data block is "CK" and a deflate
// stream of its own that may reach back into the 32 KB unpacked before it
// in the same folder.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace sb::decode::cab {

class MsZipInflater {
 public:
  MsZipInflater();
  ~MsZipInflater();
  MsZipInflater(const MsZipInflater&) = delete;
  MsZipInflater& operator=(const MsZipInflater&) = delete;

  // Inflates one block (with its "CK") into out, which it must fill exactly;
  // false where the block is damaged or makes another size.
  bool Block(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sb::decode::cab
