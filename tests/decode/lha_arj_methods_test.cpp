// Which methods the LHA and ARJ decoders read, and what the others answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/arj_methods.h"
#include "decode/lha_methods.h"

namespace {

using sb::decode::Limits;
using sb::decode::MemoryInput;
using sb::decode::NullSink;
using sb::decode::Outcome;
using sb::decode::Output;
using sb::decode::Result;

// Checks the answers the LHA and ARJ decoders give by method name or number, stored size and
// checksum, with inputs made in memory. The first test runs DecodeLha on no packed bytes, so its
// answer depends on the method and the stored size alone. The others check that method numbers
// past four are turned down by name, and that stored members are judged by their length and their
// sum.
Outcome DecodeEmptyInput(std::string_view method, std::uint64_t storedSize) {
  MemoryInput in({});
  NullSink none;
  Output out(none, storedSize, 0, Limits{});
  return sb::decode::DecodeLha(method, in, out);
}

TEST(LhaArjMethods, EachLhaMethodHasItsAnswer) {
  struct Case {
    std::string method;
    std::uint64_t storedSize;
    Result result;
    std::string detail;
  };
  const Case cases[] = {
      {"-lh0-", 0, Result::Ok, ""},
      {"-lh5-", 4, Result::CutShort, "-lh5-: the packed bytes end before the stored size"},
      {"-lhd-", 0, Result::Ok, ""},
      {"-lhd-", 5, Result::Damaged, "-lhd-: a directory with data"},
      {"-lh2-", 5, Result::Unsupported, "-lh2-"},
      {"-lh3-", 5, Result::Unsupported, "-lh3-"},
      {"-lhx-", 5, Result::Unsupported, "-lhx-"},
      {"-pm1-", 5, Result::CutShort, "-pm1-: the packed bytes end before the stored size"},
      {"-pm2-", 5, Result::CutShort, "-pm2-: the packed bytes end before the stored size"},
      // The archive's bytes, as the user may see them.
      {std::string("-l\x01\xE9-", 5), 5, Result::Unsupported,
       "-l?"
       "?-"},
      {"-LH5-", 5, Result::Unsupported, "-LH5-"},
  };
  // With no input, "-lh0-" of size 0 is already complete and ends Ok, while "-lh5-" of size 4
  // needs bytes and ends CutShort.
  for (const Case& c : cases) {
    const Outcome outcome = DecodeEmptyInput(c.method, c.storedSize);
    EXPECT_EQ(outcome.result, c.result) << c.method;
    EXPECT_EQ(outcome.detail, c.detail) << c.method;
  }
  // A lookup without decoding, so it also covers names that the cases above leave out, such as
  // "-lh1-" and "-lz4-".
  for (const char* method : {"-lh0-", "-lh1-", "-lh4-", "-lh5-", "-lh6-", "-lh7-", "-lzs-", "-lz5-",
                             "-lz4-", "-pm0-", "-pm1-", "-pm2-", "-lhd-"}) {
    EXPECT_NE(sb::decode::FindLhaDecoder(method), nullptr) << method;
  }
}

TEST(LhaArjMethods, ArjMethodsPastFourAreUnsupported) {
  // 255 is the largest number that fits the one byte DecodeArj takes.
  for (unsigned method : {5u, 7u, 255u}) {
    MemoryInput in({});
    NullSink none;
    Output out(none, 10, 0, Limits{});
    const Outcome outcome = sb::decode::DecodeArj(static_cast<std::uint8_t>(method), in, out);
    EXPECT_EQ(outcome.result, Result::Unsupported);
    EXPECT_EQ(outcome.detail, "ARJ method " + std::to_string(method));
  }
}

TEST(LhaArjMethods, AStoredMemberCutShortAndAWrongCrc) {
  const std::vector<std::uint8_t> bytes = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  struct Case {
    std::uint64_t storedSize;
    std::uint32_t crc32;
    std::uint16_t crc16;
    Result result;
  };
  // The check values of "123456789": CRC-32 CBF43926h, CRC-16 BB3Dh.
  const Case cases[] = {
      {9, 0xCBF43926u, 0xBB3D, Result::Ok},
      {9, 0xCBF43927u, 0xBB3C, Result::BadCrc},
      {10, 0xCBF43926u, 0xBB3D, Result::CutShort},
  };
  // The second case differs from the right sums in the lowest bit alone. The third stores 10 bytes
  // but holds 9: the sums fit those nine, yet the answer is CutShort, so missing bytes count
  // before the sum.
  for (const Case& c : cases) {
    NullSink none;
    MemoryInput arjIn(bytes);
    EXPECT_EQ(sb::decode::DecodeArjMember(0, arjIn, c.storedSize, 9, c.crc32, none, {}).result,
              c.result);
    MemoryInput lhaIn(bytes);
    EXPECT_EQ(
        sb::decode::DecodeLhaMember("-lh0-", lhaIn, c.storedSize, 9, c.crc16, none, {}).result,
        c.result);
  }
}

}  // namespace
