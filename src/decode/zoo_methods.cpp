/*
 * Decodes ZOO members by passing each method to a decoder that also serves other formats.
 * DecodeZooMember wraps DecodeZoo in the CRC-16 check, and DecodeZoo picks the decoder by method
 * number.
 */
#include "decode/zoo_methods.h"

#include <string>

#include "decode/arc_methods.h"
#include "decode/lha_methods.h"
#include "decode/lzw_codes.h"
#include "decode/rle90.h"
#include "decode/zip_input.h"

namespace sb::decode {

namespace {

enum ZooMethod : unsigned { Stored = 0, Lzw = 1, Lzh = 2 };

constexpr GrowingLzwShape ZooShape{13, true, false, "ZOO method 1"};
// ZOO's -lh5-, in its 8K window.
constexpr std::string_view ZooLzh = "-lh5-";

std::string MethodName(unsigned method) {
  return "ZOO method " + std::to_string(method);
}

}  // namespace

Outcome DecodeZoo(unsigned method, PackedInput& in, Output& out) {
  // This check comes first, so an unknown method is Unsupported even when the output is already
  // done.
  if (method > Lzh) return {Result::Unsupported, MethodName(method), 0};
  if (out.Done()) return {Result::Ok, {}, 0};
  if (method == Lzh) return DecodeLha(ZooLzh, in, out);
  // The 2 is DecodeArc's own method number; in ZooMethod 2 means Lzh.
  if (method == Stored) return DecodeArc(2, in, out);
  RunStage stage(out, RunStage::Runs::None);
  zip::BitReader bits(in);
  Outcome outcome = DecodeGrowingLzw(bits, stage, ZooShape);
  // Ok here says only that the codes ended properly, so the output must also be done.
  if (outcome.result == Result::Ok && !out.Done()) {
    return {Result::Damaged,
            MethodDetail(ZooShape.name, "the end code comes before the stored size"),
            out.Written()};
  }
  return outcome;
}

Outcome DecodeZooMember(unsigned method, PackedInput& in, std::uint64_t storedSize,
                        std::uint64_t packedSize, std::uint16_t crc16, Sink& sink,
                        const Limits& limits) {
  return DecodeWithCrc16([&](Output& out) { return DecodeZoo(method, in, out); },
                         MethodName(method), storedSize, packedSize, crc16, sink, limits);
}

}  // namespace sb::decode
