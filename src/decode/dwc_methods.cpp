/*
 * Decodes a DWC member, either copied as stored or expanded from LZW codes, and then checks the
 * CRC of its packed bytes. The entry point wraps the input in a CheckedInput, so whatever a
 * decoder reads is also counted into the CRC. The decoders write to an Output, the LZW one through
 * a RunStage that also forms its outcome. The CRC is complete only after ReadRest has taken what
 * the decoder left, so the comparison comes last.
 */
#include "decode/dwc_methods.h"

#include <array>
#include <string>
#include <vector>

#include "decode/lha_methods.h"
#include "decode/lzw_codes.h"
#include "decode/rle90.h"

namespace sb::decode {

namespace {

constexpr unsigned MethodMask = 0x0F;
constexpr unsigned PasswordFlag = 0x40;
constexpr unsigned Lzw = 1;
constexpr unsigned Stored = 2;

constexpr unsigned FirstBits = 9;
constexpr unsigned MaxBits = 14;
constexpr unsigned FirstFree = 256;
constexpr unsigned ControlEvery = 512;
constexpr unsigned ControlAt = 256;
constexpr unsigned ControlBits = 3;
constexpr std::string_view Name = "DWC LZW";

// The packed bytes as they are read, and the CRC-16 (ARC's) of them.
class CheckedInput final : public PackedInput {
 public:
  explicit CheckedInput(PackedInput& in) : in_(in) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
    const std::size_t got = in_.Read(buffer, count);
    crc_.Write(std::span<const std::uint8_t>(buffer, got));
    return got;
  }
  // Reads what the decoder left, for the CRC.
  void ReadRest() {
    std::array<std::uint8_t, 4096> buffer{};
    while (Read(buffer.data(), buffer.size()) > 0) {
    }
  }
  std::uint16_t Crc() const { return static_cast<std::uint16_t>(crc_.Value()); }

 private:
  PackedInput& in_;
  // Declared before crc_, which is built with it; members are built in the order they stand.
  NullSink none_;
  CrcSink crc_{CrcSink::Kind::Crc16, none_};
};

Outcome DecodeStored(PackedInput& in, Output& out) {
  std::array<std::uint8_t, 16384> buffer{};
  while (!out.Done()) {
    const std::size_t got = in.Read(buffer.data(), buffer.size());
    if (got == 0)
      return {Result::CutShort, "the packed bytes end before the stored size", out.Written()};
    // Whole buffers are asked for, so the last may hold more than the output takes; a refused Put
    // is then no failure if the output is full.
    if (!out.Put(std::span<const std::uint8_t>(buffer.data(), got)) && !out.Done()) {
      return out.Stop();
    }
  }
  return {Result::Ok, {}, out.Written()};
}

Outcome DecodeLzw(PackedInput& in, Output& out) {
  RunStage stage(out, RunStage::Runs::None);
  BitReader bits(in);
  LzwStrings table(std::size_t{1} << MaxBits);
  for (unsigned byte = 0; byte < 256; ++byte) table.SetByte(byte, static_cast<std::uint8_t>(byte));
  std::vector<std::uint8_t> text;
  text.reserve(table.Size());
  unsigned width = FirstBits;
  unsigned next = FirstFree;
  unsigned previous = LzwStrings::NoParent;
  std::uint64_t codes = 0;
  while (stage.Wanted()) {
    // This falls due before the 257th code, the 769th, the 1281st and so on.
    if (codes % ControlEvery == ControlAt && codes != 0) {
      const unsigned control = bits.Take(ControlBits);
      if (bits.Overrun()) return stage.Finish();
      if (control != 0) {
        return stage.Fail(Result::Unsupported,
                          MethodDetail(Name, "a control code " + std::to_string(control) +
                                                 " that no description of DWC explains"));
      }
    }
    const unsigned code = bits.Take(width);
    // The stream has no end code, so running out of bits is left to Finish to judge.
    if (bits.Overrun()) return stage.Finish();
    ++codes;
    if (previous == LzwStrings::NoParent) {
      // The first code has no string before it, so it must be a plain byte and adds nothing to the
      // table.
      if (code >= 256) {
        return stage.Fail(Result::Damaged, MethodDetail(Name, "the codes start with a string's"));
      }
    } else if (code == next && next < table.Size()) {
      // The code names the string about to be made, which is the previous one plus its own first
      // byte: 65 followed at once by 256 spells 65, 65.
      table.Set(next++, previous, table.First(previous));
    } else if (!table.Defined(code)) {
      return stage.Fail(Result::Damaged, MethodDetail(Name, "a code not yet defined"));
    } else if (next < table.Size()) {
      table.Set(next++, previous, table.First(code));
    }
    if (!table.Spell(code, text)) {
      return stage.Fail(Result::Damaged, MethodDetail(Name, "a string that loops"));
    }
    if (!stage.Put(text)) break;
    previous = code;
    // A width sooner than compress: once the next code is the widest one.
    if (next + 1 >= (1u << width) && width < MaxBits) ++width;
  }
  return stage.Finish();
}

}  // namespace

Outcome DecodeDwcMember(unsigned methodByte, PackedInput& in, std::uint64_t storedSize,
                        std::uint64_t packedSize, std::uint16_t packedCrc16, Sink& sink,
                        const Limits& limits) {
  const unsigned method = methodByte & MethodMask;
  if ((methodByte & PasswordFlag) != 0) return {Result::Encrypted, "DWC", 0};
  if (method != Lzw && method != Stored) {
    return {Result::Unsupported, "DWC method " + std::to_string(method), 0};
  }
  CheckedInput checked(in);
  Output out(sink, storedSize, packedSize, limits);
  // A member of no bytes skips the decoders but still has its packed CRC checked below.
  Outcome outcome = out.Done()         ? Outcome{Result::Ok, {}, 0}
                    : method == Stored ? DecodeStored(checked, out)
                                       : DecodeLzw(checked, out);
  if (outcome.result == Result::Ok && out.Written() == storedSize) {
    checked.ReadRest();
    if (checked.Crc() != packedCrc16) {
      outcome.result = Result::BadCrc;
      outcome.detail = MethodDetail(method == Stored ? "DWC stored" : Name,
                                    "the CRC-16 of the packed bytes differs");
    }
  }
  return outcome;
}

}  // namespace sb::decode
