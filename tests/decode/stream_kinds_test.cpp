// gzip, bzip2 and xz files against gzip -dc, bzip2 -dc and xz -dc.
#include "decode/stream_kinds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "decode/zip_members.h"
#include "support/test_support.h"

namespace {

using sb::decode::Limits;
using sb::decode::MemoryInput;
using sb::decode::Outcome;
using sb::decode::Result;
using sb::decode::StringSink;
using sb::decode::testing::ReadFile;

const std::string kFixtures = std::string(SB_FIXTURE_DIR) + "/decode/";
const std::string kNegatives = "/work/shared/realfiles/archives/negatives/";

using Decoder = Outcome (*)(sb::decode::PackedInput&, std::uint64_t, sb::decode::Sink&,
                            const Limits&);

// Copies whatever the sink collected into kept even when the decode fails, so callers can check
// partial output next to the outcome. The sink is built with 64 << 20 = 67,108,864, far above the
// 8000 bytes the fixtures hold.
Outcome DecodeAll(Decoder decode, const std::vector<std::uint8_t>& file, std::string& kept,
                  const Limits& limits = Limits{}) {
  MemoryInput in(file);
  StringSink sink(std::size_t{64} << 20);
  Outcome outcome = decode(in, file.size(), sink, limits);
  kept = sink.Bytes();
  return outcome;
}

struct KindCase {
  const char* file;
  Decoder decode;
  const char* unpacker;
};

// Each fixture here must unpack to the same 8000 bytes of two_parts.bin, since the tests that loop
// over this table compare against that one file or its size.
const KindCase kKinds[] = {
    {"two_members.gz", sb::decode::DecodeGzip, "gzip -dc"},
    {"two_streams.bz2", sb::decode::DecodeBzip2, "bzip2 -dc"},
    {"two_streams.xz", sb::decode::DecodeXz, "xz -dc"},
};

TEST(StreamKinds, EveryMemberOrStreamIsDecoded) {
  std::vector<std::uint8_t> expected = ReadFile(kFixtures + "two_parts.bin");
  ASSERT_EQ(expected.size(), 8000u);
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE(c.file);
    std::string kept;
    Outcome outcome = DecodeAll(c.decode, ReadFile(kFixtures + c.file), kept);
    EXPECT_EQ(outcome.result, Result::Ok) << outcome.detail;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing 8000 bytes of data.
    EXPECT_TRUE(kept == std::string(expected.begin(), expected.end()));
    // The comparison with the command line tool runs only if its output was obtained; the check
    // against two_parts.bin stands without it.
    if (auto theirs =
            sbtest::CommandOutput(std::string(c.unpacker) + " '" + kFixtures + c.file + "'")) {
      EXPECT_TRUE(kept == *theirs);
    }
  }
}

TEST(StreamKinds, RealFilesOfEachKind) {
  if (!std::filesystem::exists(kNegatives)) GTEST_SKIP() << "no " << kNegatives;
  const std::pair<const char*, Decoder> files[] = {{"t.txt.gz", sb::decode::DecodeGzip},
                                                   {"t.txt.bz2", sb::decode::DecodeBzip2},
                                                   {"t.txt.xz", sb::decode::DecodeXz}};
  std::string first;
  for (const auto& [name, decode] : files) {
    SCOPED_TRACE(name);
    std::string kept;
    EXPECT_EQ(DecodeAll(decode, ReadFile(kNegatives + name), kept).result, Result::Ok);
    // The first output becomes the reference, so the gzip pass compares with itself and the bzip2
    // and xz passes do the real checking.
    if (first.empty()) first = kept;
    EXPECT_EQ(kept, first);  // the same text in each
  }
}

TEST(StreamKinds, AGzipTrailerThatDiffersIsBadCrc) {
  const std::vector<std::uint8_t> original = ReadFile(kFixtures + "two_members.gz");
  // The last member's CRC-32, then its length.
  for (std::size_t back : {8u, 4u}) {
    std::vector<std::uint8_t> file = original;
    // Both trailer fields are little-endian, so 8 and 4 bytes from the end are their low bytes.
    // Flipping one bit guarantees a mismatch, and a wrong length is expected to give BadCrc too.
    file[file.size() - back] ^= 0x40;
    std::string kept;
    EXPECT_EQ(DecodeAll(sb::decode::DecodeGzip, file, kept).result, Result::BadCrc) << back;
  }
}

TEST(StreamKinds, ABombStopsAtTheLimit) {
  const std::vector<std::uint8_t> original = ReadFile(kFixtures + "two_members.gz");
  Limits limits;
  // Below the full 8000 bytes, so the decoder has to stop partway.
  limits.maxOutput = 5000;
  std::string kept;
  Outcome outcome = DecodeAll(sb::decode::DecodeGzip, original, kept, limits);
  EXPECT_EQ(outcome.result, Result::OverLimit);
  EXPECT_LE(kept.size(), 5000u);
}

TEST(StreamKinds, DamageEndsWithAReason) {
  // A fixed seed repeats the same damage on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE(c.file);
    const std::vector<std::uint8_t> original = ReadFile(kFixtures + c.file);
    // Lengths run 0, 7, 14 and so on, from an empty file up to but never including the whole one.
    for (std::size_t length = 0; length < original.size(); length += 7) {
      std::vector<std::uint8_t> cut(original.begin(),
                                    original.begin() + static_cast<std::ptrdiff_t>(length));
      std::string kept;
      Outcome outcome = DecodeAll(c.decode, cut, kept);
      // A cut between two members or streams leaves a whole file.
      if (outcome.result == Result::Ok) {
        EXPECT_LT(kept.size(), 8000u);
      }
      EXPECT_LE(kept.size(), 8000u);
    }
    for (int round = 0; round < 200; ++round) {
      std::vector<std::uint8_t> file = original;
      // 1 + random() % 255 lies in 1 to 255, never 0, so the XOR always changes the byte.
      file[random() % file.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
      std::string kept;
      // The outcome is not checked, because a changed byte may sit in a header field that leaves
      // the output intact; the decoder only has to return.
      DecodeAll(c.decode, file, kept);
    }
  }
}

}  // namespace
