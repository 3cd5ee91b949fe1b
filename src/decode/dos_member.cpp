/*
 * Copies stored bytes to an Output, and wraps a given decoder in a CRC-32 check by putting a
 * CrcSink between its Output and the caller's sink.
 */
#include "decode/dos_member.h"

#include <algorithm>
#include <array>

namespace sb::decode {

std::string DosDetail(std::string_view name, std::string_view what) {
  std::string detail(name);
  detail += ": ";
  detail += what;
  return detail;
}

Outcome CopyStoredBytes(PackedInput& in, Output& out, std::string_view name) {
  std::array<std::uint8_t, 16384> buffer{};
  while (!out.Done()) {
    // Asking for no more than is still due leaves later packed bytes unread: a member of 20000
    // bytes asks for 16384, then 3616.
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), out.Remaining()));
    const std::size_t got = in.Read(buffer.data(), want);
    if (got == 0) return {Result::CutShort, DosDetail(name, EndsEarly), out.Written()};
    if (!out.Put(std::span<const std::uint8_t>(buffer.data(), got))) break;
  }
  // Done is asked again because the loop also leaves on a refused Put.
  if (out.Done()) return {Result::Ok, {}, out.Written()};
  return out.Stop();
}

Outcome DecodeCrc32Checked(MethodDecoder decode, std::string_view name, PackedInput& in,
                           std::uint64_t storedSize, std::uint64_t packedSize, std::uint32_t crc32,
                           Sink& sink, const Limits& limits) {
  CrcSink checked(CrcSink::Kind::Crc32, sink);
  Output out(checked, storedSize, packedSize, limits);
  if (out.Done()) {
    // Nothing to make: the CRC of no bytes is 0.
    if (crc32 != 0) return {Result::BadCrc, DosDetail(name, "the CRC-32 differs"), 0};
    return {Result::Ok, {}, 0};
  }
  Outcome outcome = decode(in, out);
  // A sink that stops early leaves Written short, and the CRC of a part would not match.
  if (outcome.result == Result::Ok && out.Written() == storedSize && checked.Value() != crc32) {
    outcome.result = Result::BadCrc;
    outcome.detail = DosDetail(name, "the CRC-32 differs");
  }
  return outcome;
}

}  // namespace sb::decode
