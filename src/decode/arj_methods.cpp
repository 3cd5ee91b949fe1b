/*
 * Decodes one ARJ member from its packed bytes into a sink and checks the CRC-32 of the result.
 * DecodeArjMember wraps the sink in a CrcSink and an Output of the stored size, and DecodeArj then
 * picks a plain copy, the fast decoder or the shared static Huffman decoder. The loops run until
 * the stored size is reached, not until the input ends, so running out of input first is CutShort.
 */
#include "decode/arj_methods.h"

#include <array>
#include <string>

#include "decode/lha_methods.h"

namespace sb::decode {

namespace {

// ARJ's window, the same for every method.
constexpr std::size_t ArjWindow = 26624;
// Methods 1 to 3 differ only in how hard the packer looked for matches.
constexpr StaticHuffmanShape ArjShape{ArjWindow, 17, 5, "ARJ method"};

// Method 4 codes a length, or a literal, as a run of up to LengthStopBits
// 1 bits and then as many bits as the run was long (a 0 ends a shorter
// run). A distance is the same from DistanceStartBits bits.
constexpr unsigned LengthStartBits = 0;
constexpr unsigned LengthStopBits = 7;
constexpr unsigned DistanceStartBits = 9;
constexpr unsigned DistanceStopBits = 13;
constexpr unsigned FastMinMatch = 3;

// Each 1 bit adds the span of the width it skips, so the ranges join without overlap. From 0 bits,
// 1 1 0 gives base 1 + 2 = 3 and width 2, the values 3 to 6; seven 1 bits take no closing 0 and
// give 127 to 254.
unsigned ReadFastCode(BitReader& bits, unsigned startBits, unsigned stopBits) {
  unsigned base = 0;
  unsigned width = startBits;
  while (width < stopBits && bits.Take(1) == 1) {
    base += 1u << width;
    ++width;
  }
  return base + bits.Take(width);
}

Outcome DecodeFast(PackedInput& in, Output& out) {
  constexpr std::string_view cutShort = "ARJ method 4: the packed bytes end before the stored size";
  BitReader bits(in);
  Window window(out, ArjWindow);
  while (window.Wanted()) {
    const unsigned length = ReadFastCode(bits, LengthStartBits, LengthStopBits);
    if (length == 0) {
      const std::uint8_t byte = static_cast<std::uint8_t>(bits.Take(8));
      if (bits.Overrun()) return window.Fail(Result::CutShort, cutShort);
      if (!window.Literal(byte)) break;
      continue;
    }
    // The widest code gives 7680 + 8191 + 1 = 15872, which stays inside the window.
    const std::size_t distance = ReadFastCode(bits, DistanceStartBits, DistanceStopBits) + 1;
    // Tested before the distance, so that input which ran out is CutShort and not Damaged.
    if (bits.Overrun()) return window.Fail(Result::CutShort, cutShort);
    if (distance > window.Made()) {
      return window.Fail(Result::Damaged,
                         "ARJ method 4: a distance before the start of the output");
    }
    // Length 0 marks a literal, so length 1 is the shortest match, 3 bytes, and 254 the longest,
    // 256.
    if (!window.Copy(distance, length - 1 + FastMinMatch)) break;
  }
  return window.Finish();
}

Outcome CopyStored(PackedInput& in, Output& out) {
  std::array<std::uint8_t, 16384> buffer{};
  while (!out.Done()) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), out.Remaining()));
    const std::size_t got = in.Read(buffer.data(), want);
    if (got == 0) {
      return {Result::CutShort, "ARJ method 0: the packed bytes end before the stored size",
              out.Written()};
    }
    if (!out.Put(std::span<const std::uint8_t>(buffer.data(), got))) break;
  }
  if (out.Done()) return {Result::Ok, {}, out.Written()};
  return out.Stop();
}

}  // namespace

Outcome DecodeArj(std::uint8_t method, PackedInput& in, Output& out) {
  if (method > 4) return {Result::Unsupported, "ARJ method " + std::to_string(method), 0};
  // An empty member is whole without reading any input, whatever its method.
  if (out.Done()) return {Result::Ok, {}, 0};
  if (method == 0) return CopyStored(in, out);
  if (method == 4) return DecodeFast(in, out);
  return DecodeStaticHuffman(in, out, ArjShape);
}

Outcome DecodeArjMember(std::uint8_t method, PackedInput& in, std::uint64_t storedSize,
                        std::uint64_t packedSize, std::uint32_t crc32, Sink& sink,
                        const Limits& limits) {
  CrcSink checked(CrcSink::Kind::Crc32, sink);
  Output out(checked, storedSize, packedSize, limits);
  Outcome outcome = DecodeArj(method, in, out);
  // Ok with fewer bytes written means that the sink stopped early; the CRC then covers only a part
  // and cannot be compared.
  if (outcome.result == Result::Ok && out.Written() == storedSize && checked.Value() != crc32) {
    outcome.result = Result::BadCrc;
    outcome.detail = "ARJ method " + std::to_string(method) + ": the CRC-32 differs";
  }
  return outcome;
}

}  // namespace sb::decode
