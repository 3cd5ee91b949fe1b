// The walk over the chunks of an Interchange File Format file ("FORM", its
// size, its type, then chunks of an identifier, a big-endian size and the
// data, each padded to an even size), shared by the IFF kinds.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "common/byte_reader.h"
#include "host/file.h"

namespace sb {

constexpr std::size_t IffFormSize = 4;
constexpr std::size_t IffFormType = 8;
constexpr std::size_t IffFirstChunk = 12;
constexpr std::size_t IffChunkHeaderSize = 8;
// A walk over a damaged file ends after this many chunks.
constexpr int IffMostChunks = 512;

// Calls visit(id, dataOffset, size) for each chunk whose header lies inside
// the form and the file, until visit returns false. Each step moves at
// least a chunk header on, so the walk ends on every file.
template <typename Visit>
void WalkIffChunks(host::InputFile& file, Visit visit) {
  std::array<std::uint8_t, IffFirstChunk> form{};
  if (file.ReadAt(0, form.data(), form.size()) != static_cast<long>(form.size())) return;
  std::int64_t end = std::min<std::int64_t>(
      file.Size(), 8 + std::int64_t{ByteReader(form.data(), form.size()).U32BE(IffFormSize)});
  std::int64_t position = IffFirstChunk;
  for (int chunk = 0; chunk < IffMostChunks; ++chunk) {
    if (position + static_cast<std::int64_t>(IffChunkHeaderSize) > end) return;
    std::array<std::uint8_t, IffChunkHeaderSize> header{};
    if (file.ReadAt(position, header.data(), header.size()) != static_cast<long>(header.size())) {
      return;
    }
    ByteReader fields(header.data(), header.size());
    std::uint32_t size = fields.U32BE(4);
    if (!visit(fields.Bytes(0, 4), position + static_cast<std::int64_t>(IffChunkHeaderSize),
               size)) {
      return;
    }
    position += static_cast<std::int64_t>(IffChunkHeaderSize) + size + (size & 1);
  }
}

}  // namespace sb
