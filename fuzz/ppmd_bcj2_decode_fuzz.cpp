// PPMd variant H and BCJ2 on arbitrary bytes. The frame's first byte picks
// PPMd whole, PPMd read in pieces, or BCJ2; the next three give the stored
// size. For PPMd the packed bytes start with the order and a memory size
// (2 KiB shifted by 0 to 10, so that no input takes long to set up); for
// BCJ2 with the sizes of the call, jump and decision streams (two bytes
// each), which come next, and the main stream is the rest. The fourth pick
// is a whole folder graph as a 7z folder would bind it (see FuzzGraph),
// opened over packed streams cut from the rest. Every decoding ends with a
// reason, with no more bytes than the stored size, as many as it says.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <span>
#include <vector>

#include "decode/bcj2.h"
#include "decode/decoder.h"
#include "decode/ppmd_h.h"
#include "decode/sevenz_coders.h"
#include "support/member_fuzz.h"

namespace {

constexpr unsigned kPicks = 4;
constexpr unsigned kPickPpmd = 0;
constexpr unsigned kPickPpmdPieces = 1;
constexpr unsigned kPickBcj2 = 2;
constexpr std::size_t kPpmdHeader = 2;
constexpr std::size_t kBcj2Header = 6;
constexpr std::uint32_t kSmallestMemory = 1u << 11;
constexpr unsigned kMemorySteps = 11;

void FuzzPpmd(const sbfuzz::MemberInput& member, bool inPieces) {
  if (member.packed.size() < kPpmdHeader) return;
  const std::uint32_t memory = kSmallestMemory << (member.packed[1] % kMemorySteps);
  const std::array<std::uint8_t, 5> properties = {
      member.packed[0], static_cast<std::uint8_t>(memory), static_cast<std::uint8_t>(memory >> 8),
      static_cast<std::uint8_t>(memory >> 16), static_cast<std::uint8_t>(memory >> 24)};
  const std::span<const std::uint8_t> packed = member.packed.subspan(kPpmdHeader);
  sb::decode::MemoryInput in(packed);
  sbfuzz::CountingSink sink;
  sb::decode::Limits limits = sbfuzz::FuzzLimits;
  limits.maxDictionary = std::uint64_t{1} << 20;
  if (!inPieces) {
    sb::decode::Output out(sink, member.storedSize, packed.size(), limits);
    const sb::decode::Outcome outcome = sb::decode::DecodePpmdH7z(properties, in, out, limits);
    sbfuzz::CheckOutcome(outcome, sink, member.storedSize);
    return;
  }
  sb::decode::Outcome refusal;
  auto decoder = sb::decode::PpmdH7zDecoder::Open(properties, in, limits, refusal);
  if (!decoder) {
    if (refusal.result == sb::decode::Result::Ok) std::abort();
    return;
  }
  std::uint8_t buffer[61];
  std::uint64_t made = 0;
  std::size_t piece = 1;
  while (made < member.storedSize) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(piece, member.storedSize - made));
    const std::size_t got = decoder->Read(buffer, want);
    if (got > want) std::abort();
    made += got;
    if (got < want) {
      // It stops only at its end mark or at a fault, and then stays stopped.
      if (decoder->EndMark() == (decoder->Fault().result != sb::decode::Result::Ok)) std::abort();
      if (decoder->Read(buffer, 1) != 0) std::abort();
      break;
    }
    piece = piece % sizeof buffer + 1;
  }
}

void FuzzBcj2(const sbfuzz::MemberInput& member) {
  if (member.packed.size() < kBcj2Header) return;
  std::span<const std::uint8_t> rest = member.packed.subspan(kBcj2Header);
  std::array<std::span<const std::uint8_t>, 3> side;
  for (std::size_t i = 0; i < side.size(); ++i) {
    const std::size_t size =
        std::min<std::size_t>(member.packed[2 * i] | (member.packed[2 * i + 1] << 8), rest.size());
    side[i] = rest.first(size);
    rest = rest.subspan(size);
  }
  sb::decode::MemoryInput main(rest);
  sb::decode::MemoryInput call(side[0]);
  sb::decode::MemoryInput jump(side[1]);
  sb::decode::MemoryInput decisions(side[2]);
  sbfuzz::CountingSink sink;
  sb::decode::Output out(sink, member.storedSize, member.packed.size(), sbfuzz::FuzzLimits);
  const sb::decode::Outcome outcome = sb::decode::DecodeBcj2(main, call, jump, decisions, out);
  sbfuzz::CheckOutcome(outcome, sink, member.storedSize);
}

// A folder graph: a byte of coder count (1 to 6), then per coder a byte
// that picks its ID and two of in and out streams (0 to 7), a byte of bind
// count (to 7) and two per bind, a byte of packed streams (to 7) with a
// byte of in stream and two of size each, and a byte per out stream of its
// size in KiB; the packed streams are cut from the rest in order.
void FuzzGraph(const sbfuzz::MemberInput& member) {
  constexpr std::uint64_t kIds[] = {0x0303011B, 0x00, 0x030101, 0x21, 0x04, 0x030401, 0x06F10701};
  sbfuzz::InputBytes input(member.packed.data(), member.packed.size());
  sb::decode::sevenz::FolderGraph graph;
  const unsigned coders = input.Byte() % 6 + 1;
  for (unsigned c = 0; c < coders; ++c) {
    const unsigned id = input.Byte();
    sb::decode::sevenz::FolderGraph::Node node;
    node.coder.Id = kIds[id % std::size(kIds)];
    if (node.coder.Id == 0x030101) node.coder.Properties = {0x5D, 0, 0, 1, 0};
    if (node.coder.Id == 0x21) node.coder.Properties = {0x10};
    if (node.coder.Id == 0x030401) node.coder.Properties = {6, 0, 0, 1, 0};
    node.ins = input.Byte() % 8;
    node.outs = input.Byte() % 8;
    graph.coders.push_back(node);
  }
  const unsigned binds = input.Byte() % 8;
  for (unsigned b = 0; b < binds; ++b) graph.binds.push_back({input.Byte(), input.Byte()});
  const unsigned packs = input.Byte() % 8;
  std::vector<std::size_t> sizes;
  for (unsigned p = 0; p < packs; ++p) {
    graph.packedIns.push_back(input.Byte());
    sizes.push_back(input.Byte() | (input.Byte() << 8));
  }
  for (unsigned c = 0; c < coders; ++c) graph.outSizes.push_back(std::uint64_t{input.Byte()} << 10);
  std::span<const std::uint8_t> rest(input.Rest(), input.RestSize());
  std::vector<sb::decode::MemoryInput> inputs;
  inputs.reserve(packs);
  std::vector<sb::decode::PackedInput*> pointers;
  for (std::size_t size : sizes) {
    size = std::min(size, rest.size());
    inputs.emplace_back(rest.first(size));
    pointers.push_back(&inputs.back());
    rest = rest.subspan(size);
  }
  sb::decode::Limits limits = sbfuzz::FuzzLimits;
  limits.maxDictionary = std::uint64_t{1} << 20;
  sb::decode::Outcome refusal;
  auto stream =
      sb::decode::sevenz::OpenFolderGraph(graph, pointers, member.packed.size(), limits, refusal);
  if (!stream) {
    if (refusal.result == sb::decode::Result::Ok) std::abort();
    return;
  }
  std::uint8_t buffer[4096];
  std::uint64_t made = 0;
  for (;;) {
    const std::size_t got = stream->Read(buffer, sizeof buffer);
    if (got > sizeof buffer) std::abort();
    if (got == 0) break;
    made += got;
    if (made > limits.maxOutput + sizeof buffer) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const sbfuzz::MemberInput member = sbfuzz::ReadMemberInput(data, size, kPicks);
  if (member.pick == kPickPpmd || member.pick == kPickPpmdPieces)
    FuzzPpmd(member, member.pick == kPickPpmdPieces);
  else if (member.pick == kPickBcj2)
    FuzzBcj2(member);
  else
    FuzzGraph(member);
  return 0;
}
