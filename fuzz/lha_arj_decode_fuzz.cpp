// The LHA and ARJ decoders on arbitrary packed bytes. The first byte picks
// the method (among them some that no decoder reads), the next three give
// the stored size; the rest are the packed bytes. Every decoding ends with
// a reason, with no more bytes than the stored size, as many as it says.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "decode/arj_methods.h"
#include "decode/decoder.h"
#include "decode/lha_methods.h"
#include "support/member_fuzz.h"

namespace {

constexpr std::array<std::string_view, 14> LhaMethods = {
    "-lh0-", "-lh1-", "-lh4-", "-lh5-", "-lh6-", "-lh7-", "-lzs-",
    "-lz5-", "-lz4-", "-pm0-", "-lhd-", "-pm1-", "-lh2-", "-l\x01\xFF-"};
constexpr unsigned ArjMethods = 6;  // 0 to 4, and 5 that none reads

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const sbfuzz::MemberInput member =
      sbfuzz::ReadMemberInput(data, size, LhaMethods.size() + ArjMethods);
  sb::decode::MemoryInput in(member.packed);
  sbfuzz::CountingSink sink;
  const auto& limits = sbfuzz::FuzzLimits;
  const sb::decode::Outcome outcome =
      member.pick < LhaMethods.size()
          ? sb::decode::DecodeLhaMember(LhaMethods[member.pick], in, member.storedSize,
                                        member.packed.size(), 0, sink, limits)
          : sb::decode::DecodeArjMember(static_cast<std::uint8_t>(member.pick - LhaMethods.size()),
                                        in, member.storedSize, member.packed.size(), 0, sink,
                                        limits);
  sbfuzz::CheckOutcome(outcome, sink, member.storedSize);
  return 0;
}
