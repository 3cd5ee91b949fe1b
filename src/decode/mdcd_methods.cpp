/*
 * Decodes an MDCD member by handing it to the ZOO decoder, with a sink in between that keeps a
 * running CRC-16 of the decoded bytes. The CRC is compared once decoding has ended, so the
 * caller's sink already has the bytes when a mismatch is reported.
 */
#include "decode/mdcd_methods.h"

#include <array>
#include <string>

#include "decode/rle90.h"
#include "decode/zoo_methods.h"

namespace sb::decode {

namespace {

constexpr unsigned Stored = 0;
constexpr unsigned Lzw = 1;
constexpr std::uint16_t XmodemPolynomial = 0x1021;

constexpr std::array<std::uint16_t, 256> XmodemTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    std::uint16_t value = static_cast<std::uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      // The cast drops the bit shifted out. Byte 1 starts as 0x0100, reaches 0x8000 after seven
      // shifts, and the eighth leaves 0x1021.
      value = static_cast<std::uint16_t>((value & 0x8000) != 0 ? (value << 1) ^ XmodemPolynomial
                                                               : value << 1);
    }
    table[byte] = value;
  }
  return table;
}
constexpr std::array<std::uint16_t, 256> Xmodem = XmodemTable();

// The CRC of what passes on its way to the next sink.
class XmodemSink final : public Sink {
 public:
  explicit XmodemSink(Sink& next) : next_(next) {}
  bool Write(std::span<const std::uint8_t> bytes) override {
    value_ = XmodemCrc16(value_, bytes);
    return next_.Write(bytes);
  }
  std::uint16_t Value() const { return value_; }

 private:
  Sink& next_;
  // Carried from one Write to the next, so how the output is split into pieces doesn't change the
  // CRC.
  std::uint16_t value_ = 0;
};

}  // namespace

std::uint16_t XmodemCrc16(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) {
    // The CRC's high byte and the new byte pick the entry; the low byte moves up.
    crc = static_cast<std::uint16_t>(Xmodem[((crc >> 8) ^ byte) & 0xFF] ^ (crc << 8));
  }
  return crc;
}

Outcome DecodeMdcdMember(unsigned method, PackedInput& in, std::uint64_t storedSize,
                         std::uint64_t packedSize, std::uint16_t crc16, Sink& sink,
                         const Limits& limits) {
  if (method != Stored && method != Lzw) {
    return {Result::Unsupported, "MDCD method " + std::to_string(method), 0};
  }
  XmodemSink checked(sink);
  Output out(checked, storedSize, packedSize, limits);
  // The stored and LZW members read as ZOO's methods 0 and 1.
  Outcome outcome = DecodeZoo(method, in, out);
  const bool unchecked = method == Stored && crc16 == 0;
  // Only a complete, successful decode is compared, so an earlier failure keeps its own result.
  if (outcome.result == Result::Ok && out.Written() == storedSize && !unchecked &&
      checked.Value() != crc16) {
    outcome.result = Result::BadCrc;
    outcome.detail =
        MethodDetail(method == Stored ? "MDCD stored" : "MDCD LZW13", "the CRC-16 differs");
  }
  return outcome;
}

}  // namespace sb::decode
