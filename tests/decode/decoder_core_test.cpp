// The shared side of decoding: the output's bounds and the check values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/decoder.h"

namespace {

using sb::decode::CrcSink;
using sb::decode::Limits;
using sb::decode::NullSink;
using sb::decode::Output;
using sb::decode::Result;
using sb::decode::StringSink;

// Feeds bytes straight into the sinks and the bounded output, with no decoder between, to pin down
// when writing stops and why. A false from Put only says that no more is wanted; Done and Stop
// then tell a normal end from a limit.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(DecoderCore, CheckValuesOfTheKnownStrings) {
  NullSink none;
  CrcSink crc32(CrcSink::Kind::Crc32, none);
  CrcSink crc16(CrcSink::Kind::Crc16, none);
  crc32.Write(Bytes("1234"));
  // The CRC has to carry over from the first write, so two pieces give the value of the whole.
  crc32.Write(Bytes("56789"));
  crc16.Write(Bytes("123456789"));
  EXPECT_EQ(crc32.Value(), 0xCBF43926u);  // the CRC-32 check value
  EXPECT_EQ(crc16.Value(), 0xBB3Du);      // CRC-16/ARC's check value
}

TEST(DecoderCore, OutputStopsAtTheStoredSize) {
  StringSink kept(100);
  Output out(kept, 5, 5, Limits{});
  EXPECT_TRUE(out.Put(Bytes("abc")));
  // Two bytes of room are left, so de is kept and fgh dropped, and the surplus still ends as Ok.
  EXPECT_FALSE(out.Put(Bytes("defgh")));
  EXPECT_TRUE(out.Done());
  EXPECT_EQ(kept.Bytes(), "abcde");
  EXPECT_EQ(out.Stop().result, Result::Ok);
}

TEST(DecoderCore, ABombStopsAtTheRatioAndTheOutputLimit) {
  const std::string block(4096, '\0');
  struct Case {
    Limits limits;
    std::uint64_t packed;
  };
  const Case cases[] = {
      {{std::uint64_t{1} << 40, 100, 1 << 16}, 10},      // ratio 100 over 1000 packed bytes
      {{std::uint64_t{1} << 20, 1u << 30, 0}, 1 << 20},  // one MiB of output at most
  };
  for (const Case& c : cases) {
    NullSink none;
    // The stored size of 64 GiB stays out of reach, so the limits have to cause the stop.
    Output out(none, std::uint64_t{1} << 36, c.packed, c.limits);
    int rounds = 0;
    while (out.Put(Bytes(block))) ++rounds;
    EXPECT_FALSE(out.Done());
    EXPECT_EQ(out.Stop().result, Result::OverLimit);
    EXPECT_LE(out.Written(), std::max(c.limits.maxOutput,
                                      c.limits.ratioFloor + 4096 + c.packed * c.limits.maxRatio));
  }
}

TEST(DecoderCore, AFullSinkEndsTheDecodingAsDone) {
  StringSink kept(4);
  // Here the sink's room of 4 runs out before the stored size of 100.
  Output out(kept, 100, 100, Limits{});
  EXPECT_FALSE(out.Put(Bytes("abcdef")));
  EXPECT_TRUE(out.Done());
  EXPECT_EQ(kept.Bytes(), "abcd");
}

}  // namespace
