// UltraCompressor II's method on arbitrary packed bytes. The first byte
// picks the window's start (none, or a master of text) and whether the size
// is known (a file) or not (the central directory), the next three give the
// stored size; the rest are the packed bytes. Every decoding ends with a
// reason, with no more bytes than the stored size, as many as it says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "decode/uc2_methods.h"
#include "support/member_fuzz.h"

namespace {

constexpr unsigned Picks = 4;  // {none, a master} x {size known, size unknown}

// A master of 40000 bytes of text, so that matches reach into it and past
// its start into the window's zeros.
const std::vector<std::uint8_t>& TextMaster() {
  static const std::vector<std::uint8_t> master = [] {
    std::vector<std::uint8_t> bytes(40000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<std::uint8_t>("UltraCompressor II master\r\n"[i % 27]);
    return bytes;
  }();
  return master;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sbfuzz::MemberInput member = sbfuzz::ReadMemberInput(data, size, Picks);
  const bool withMaster = (member.pick & 1) != 0;
  const bool sizeKnown = (member.pick & 2) == 0;
  std::span<const std::uint8_t> master;
  if (withMaster) master = TextMaster();
  sb::decode::MemoryInput in(member.packed);
  sbfuzz::CountingSink sink;
  if (sizeKnown) {
    sb::decode::Outcome outcome = sb::decode::DecodeUc2Member(
        in, master, member.storedSize, member.packed.size(), 0, sink, sbfuzz::FuzzLimits);
    // Any check but the one stored is a bad one: Ok and BadCrc both decode whole.
    if (outcome.result == sb::decode::Result::BadCrc) outcome.result = sb::decode::Result::Ok;
    sbfuzz::CheckOutcome(outcome, sink, member.storedSize);
    return 0;
  }
  sb::decode::Output out(sink, member.storedSize, member.packed.size(), sbfuzz::FuzzLimits);
  sb::decode::Outcome outcome = sb::decode::DecodeUc2(in, master, false, out);
  if (outcome.written != sink.count || outcome.written > member.storedSize) std::abort();
  return 0;
}
