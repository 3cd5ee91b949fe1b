// The SQZ, HYP, HA, PMarc, MS-DOS COMPRESS (SZDD, KWAJ), DWC and MDCD decoders on arbitrary
// packed bytes. The
// first byte picks the kind and method, the next three give the stored size; the rest are the
// packed bytes. Every decoding ends with a reason, with no more bytes than the stored size, as many
// as it says.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "decode/decoder.h"
#include "decode/dwc_methods.h"
#include "decode/ha_methods.h"
#include "decode/hyp_methods.h"
#include "decode/lha_methods.h"
#include "decode/mdcd_methods.h"
#include "decode/ms_compress.h"
#include "decode/sqz_methods.h"
#include "support/member_fuzz.h"

namespace {

constexpr unsigned SqzPicks = 6;  // methods 0 to 4, and 5 that none reads
constexpr unsigned HaPicks = 4;   // CPY, ASC, HSC and one that none reads
constexpr unsigned HypPicks = 2;
constexpr std::array<std::string_view, 3> PmarcMethods = {"-pm0-", "-pm1-", "-pm2-"};
// KWAJ's methods 0 to 4 and one that none reads, then SZDD's.
constexpr std::array<unsigned, 7> MsCompressMethods = {
    sb::decode::KwajStored,    sb::decode::KwajXor,   sb::decode::KwajLzss,
    sb::decode::KwajLzHuffman, sb::decode::KwajMsZip, 5,
    sb::decode::SzddLzss};
// DWC's method bytes: LZW, stored, one that none reads, LZW with the password
// flag; MDCD's methods 0, 1 and one that none reads.
constexpr std::array<unsigned, 4> DwcMethods = {0x01, 0x02, 0x03, 0x41};
constexpr unsigned MdcdPicks = 3;
constexpr unsigned Picks = SqzPicks + HaPicks + HypPicks + PmarcMethods.size() +
                           MsCompressMethods.size() + DwcMethods.size() + MdcdPicks;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const sbfuzz::MemberInput member = sbfuzz::ReadMemberInput(data, size, Picks);
  unsigned pick = member.pick;
  const std::uint64_t storedSize = member.storedSize;
  const std::span<const std::uint8_t> packed = member.packed;
  sb::decode::MemoryInput in(packed);
  sbfuzz::CountingSink sink;
  const auto& limits = sbfuzz::FuzzLimits;
  sb::decode::Outcome outcome;
  if (pick < SqzPicks) {
    outcome = sb::decode::DecodeSqzMember(static_cast<std::uint8_t>(pick), in, storedSize,
                                          packed.size(), 0, sink, limits);
  } else if ((pick -= SqzPicks) < HaPicks) {
    outcome = sb::decode::DecodeHaMember(static_cast<std::uint8_t>(pick), in, storedSize,
                                         packed.size(), 0, sink, limits);
  } else if ((pick -= HaPicks) < HypPicks) {
    outcome =
        sb::decode::DecodeHypMember(pick, 0x25, in, storedSize, packed.size(), 0, sink, limits);
  } else if ((pick -= HypPicks) < PmarcMethods.size()) {
    outcome = sb::decode::DecodeLhaMember(PmarcMethods[pick], in, storedSize, packed.size(), 0,
                                          sink, limits);
  } else if ((pick -= PmarcMethods.size()) < MsCompressMethods.size()) {
    outcome = sb::decode::DecodeMsCompressed(MsCompressMethods[pick], in, storedSize, true,
                                             packed.size(), sink, limits);
  } else if ((pick -= MsCompressMethods.size()) < DwcMethods.size()) {
    outcome = sb::decode::DecodeDwcMember(DwcMethods[pick], in, storedSize, packed.size(), 0, sink,
                                          limits);
  } else {
    outcome = sb::decode::DecodeMdcdMember(pick - DwcMethods.size(), in, storedSize, packed.size(),
                                           0, sink, limits);
  }
  sbfuzz::CheckOutcome(outcome, sink, storedSize);
  return 0;
}
