// The coders of a 7z folder as one stream that is read in pieces: a solid
// folder holds many members back to back, and the folder's decoder is kept
// from one member to the next instead of starting again for each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "decode/decoder.h"

namespace sb::decode::sevenz {

// One coder as the folder's header gives it: its ID and its properties.
struct Coder {
  std::uint64_t Id = 0;
  std::vector<std::uint8_t> Properties;
};

// The 7z name of a coder ID ("LZMA2", "BCJ"); empty for one no 7-Zip
// writes.
std::string_view CoderName(std::uint64_t id);

// A folder's decoded bytes, read front to back. The chain lists the coders
// from the one that makes the folder's output down to the one that reads its
// packed stream; each takes the output of the one after it.
class FolderStream {
 public:
  virtual ~FolderStream() = default;
  // Up to count decoded bytes; 0 once the folder's unpacked size is made,
  // or at a fault, which Fault() then tells.
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t count) = 0;
  // Why the stream stopped early; Ok while it has not.
  virtual const Outcome& Fault() const = 0;
};

// Opens the chain over packed (which must outlive the stream). unpackSize is
// the folder's unpacked size, packedSize its packed bytes (for the limits).
// Null when the chain cannot be decoded, with refusal telling why: a coder
// no decoder here reads (Unsupported with its name), AES (Encrypted), a
// dictionary over limits.maxDictionary (OverLimit, before anything is
// allocated), properties that break the coder's rules (Damaged).
std::unique_ptr<FolderStream> OpenFolder(std::span<const Coder> chain, PackedInput& packed,
                                         std::uint64_t unpackSize, std::uint64_t packedSize,
                                         const Limits& limits, Outcome& refusal);

// A folder whose coders are no single chain: a coder of several in streams
// (BCJ2's four) whose inputs are chains of their own down to packed
// streams of their own. Streams are numbered as the folder's header numbers
// them: in streams over the coders in order, out streams likewise.
struct FolderGraph {
  struct Node {
    Coder coder;
    std::uint64_t ins = 1;
    std::uint64_t outs = 1;
  };
  struct Bind {
    std::uint64_t in = 0;   // the in stream fed
    std::uint64_t out = 0;  // by this out stream
  };
  std::vector<Node> coders;
  std::vector<Bind> binds;
  std::vector<std::uint64_t> packedIns;  // per packed stream, the in stream it feeds
  std::vector<std::uint64_t> outSizes;   // per out stream, its size
};

// Opens the graph over its packed streams (packs[i] feeds packedIns[i]; all
// must outlive the stream); the folder's output is the one out stream no
// coder takes. Every stream is used once and every walk is bounded: a graph
// that binds a stream twice, leaves one unfed or loops is Damaged; one this
// decoder has no way through (more than one coder of several in streams, a
// coder of several out streams) is Unsupported, as is a coder no decoder
// here reads. packedSize (all the packed streams) is for the limits.
std::unique_ptr<FolderStream> OpenFolderGraph(const FolderGraph& graph,
                                              std::span<PackedInput* const> packs,
                                              std::uint64_t packedSize, const Limits& limits,
                                              Outcome& refusal);

}  // namespace sb::decode::sevenz
