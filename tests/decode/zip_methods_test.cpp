// The ZIP methods against what the real programs make and unpack.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "decode/decoder.h"
#include "decode/zip_decode.h"
#include "decode/zip_members.h"
#include "support/test_support.h"

namespace {

using sb::decode::DecodeZipMember;
using sb::decode::Limits;
using sb::decode::MemoryInput;
using sb::decode::NullSink;
using sb::decode::Outcome;
using sb::decode::Result;
using sb::decode::ResultName;
using sb::decode::StringSink;
using sb::decode::testing::ReadFile;
using sb::decode::testing::ZipMember;
using sb::decode::testing::ZipMembers;

const std::string kFixtures = std::string(SB_FIXTURE_DIR) + "/decode/";
const std::string kRealArchives = "/work/shared/realfiles/archives/";

std::string AsText(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

Outcome Decode(const std::vector<std::uint8_t>& file, const ZipMember& member, std::string* kept,
               const Limits& limits = Limits{}) {
  MemoryInput in(std::span<const std::uint8_t>(file).subspan(member.dataAt, member.packedSize));
  StringSink sink(static_cast<std::size_t>(member.storedSize) + 1);
  Outcome outcome = DecodeZipMember(member.method, member.flags, in, member.storedSize,
                                    member.packedSize, member.crc, sink, limits);
  if (kept) *kept = sink.Bytes();
  return outcome;
}

// A program's standard output, or nothing when it cannot be run.
struct MadeCase {
  const char* file;
  unsigned method;
  const char* unpacker;  // the command that writes the member to standard output
};

// One archive a method, made by zip and 7z from sample.bin
// (tests/fixtures/decode/make_zip_fixtures.sh), and by the zstd and xz
// programs (make_stream_zip_fixtures.py).
const MadeCase kMade[] = {
    {"stored.zip", 0, "unzip -p"},      {"deflate.zip", 8, "unzip -p"},
    {"bzip2.zip", 12, "unzip -p"},      {"deflate64.zip", 9, "7z x -so"},
    {"lzma.zip", 14, "7z x -so"},       {"lzma_eos.zip", 14, "7z x -so"},
    {"bzip2_7z.zip", 12, "7z x -so"},   {"zstd.zip", 93, "7z x -so"},
    {"xz.zip", 95, "7z x -so"},         {"ppmd.zip", 98, "7z x -so"},
    {"ppmd_o2_1m.zip", 98, "7z x -so"}, {"ppmd_mx9.zip", 98, "7z x -so"},
};

// PPMd (variant I) members beyond sample.bin: a program's bytes that fill
// a model of 1 MiB, which then starts again or is cut off, and a member of
// one byte and an empty one. Each member against its CRC and 7z's bytes.
struct PpmdCase {
  const char* file;
  std::size_t members;
  unsigned order, memoryMiB, restoration;  // the first member's parameters
};
const PpmdCase kPpmd[] = {
    {"ppmd_o16_1m_restart.zip", 1, 16, 1, 0}, {"ppmd_o16_1m_cutoff.zip", 1, 16, 1, 1},
    {"ppmd_small.zip", 2, 8, 16, 0},          {"ppmd_mx9.zip", 1, 12, 1, 1},
    {"ppmd_o2_1m.zip", 1, 2, 1, 0},
};

TEST(ZipMethods, PpmdMembersAreTheUnpackersBytes) {
  for (const PpmdCase& c : kPpmd) {
    SCOPED_TRACE(c.file);
    const std::string path = kFixtures + c.file;
    std::vector<std::uint8_t> file = ReadFile(path);
    auto members = ZipMembers(file);
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), c.members);
    const ZipMember& first = members->front();
    ASSERT_GE(first.packedSize, 2u);
    const unsigned word = file[first.dataAt] | (file[first.dataAt + 1] << 8);
    EXPECT_EQ((word & 0xF) + 1, c.order);
    EXPECT_EQ(((word >> 4) & 0xFF) + 1, c.memoryMiB);
    EXPECT_EQ(word >> 12, c.restoration);
    for (const ZipMember& member : *members) {
      SCOPED_TRACE(member.name);
      EXPECT_EQ(member.method, 98u);
      std::string decoded;
      Outcome outcome = Decode(file, member, &decoded);
      EXPECT_EQ(outcome.result, Result::Ok) << outcome.detail;
      EXPECT_EQ(decoded.size(), member.storedSize);
      if (auto theirs = sbtest::CommandOutput("7z x -so '" + path + "' '" + member.name + "'")) {
        EXPECT_TRUE(decoded == *theirs);
      }
    }
  }
}

// The parameters' own rules: an order of 1, restoration by freezing (which
// no ZIP writer uses) or none, a model over the limit, and parameters cut
// off. Each is refused before any byte is decoded.
TEST(ZipMethods, PpmdParametersAreChecked) {
  std::vector<std::uint8_t> file = ReadFile(kFixtures + "ppmd.zip");
  auto members = ZipMembers(file);
  ASSERT_TRUE(members && !members->empty());
  const ZipMember member = members->front();
  struct Case {
    unsigned word;
    Result result;
    const char* detail;
  };
  const Case cases[] = {
      {0x0070, Result::Damaged, "order of 1"},
      {0x2077, Result::Unsupported, "freezing"},
      {0x3077, Result::Damaged, "restoration"},
      {0x0FF7, Result::OverLimit, "256 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    std::vector<std::uint8_t> changed = file;
    changed[member.dataAt] = static_cast<std::uint8_t>(c.word);
    changed[member.dataAt + 1] = static_cast<std::uint8_t>(c.word >> 8);
    Limits limits;
    limits.maxDictionary = std::uint64_t{255} << 20;
    Outcome outcome = Decode(changed, member, nullptr, limits);
    EXPECT_EQ(outcome.result, c.result) << outcome.detail;
    EXPECT_NE(outcome.detail.find(c.detail), std::string::npos) << outcome.detail;
    EXPECT_EQ(outcome.written, 0u);
  }
  ZipMember cut = member;
  cut.packedSize = 1;
  EXPECT_EQ(Decode(file, cut, nullptr).result, Result::CutShort);
}

TEST(ZipMethods, DecodedBytesAreTheUnpackersBytes) {
  const std::string sample = AsText(ReadFile(kFixtures + "sample.bin"));
  ASSERT_GT(sample.size(), 40000u);
  for (const MadeCase& c : kMade) {
    SCOPED_TRACE(c.file);
    const std::string path = kFixtures + c.file;
    std::vector<std::uint8_t> file = ReadFile(path);
    auto members = ZipMembers(file);
    ASSERT_TRUE(members && members->size() == 1);
    const ZipMember& member = members->front();
    EXPECT_EQ(member.method, c.method);
    std::string decoded;
    Outcome outcome = Decode(file, member, &decoded);
    EXPECT_EQ(outcome.result, Result::Ok) << outcome.detail;
    EXPECT_EQ(outcome.written, member.storedSize);
    EXPECT_TRUE(decoded == sample);
    if (auto theirs = sbtest::CommandOutput(std::string(c.unpacker) + " '" + path + "'")) {
      EXPECT_TRUE(decoded == *theirs);
    }
  }
}

TEST(ZipMethods, TheEndMarkerFlagIsKept) {
  std::vector<std::uint8_t> file = ReadFile(kFixtures + "lzma_eos.zip");
  auto members = ZipMembers(file);
  ASSERT_TRUE(members && !members->empty());
  EXPECT_NE(members->front().flags & 0x0002, 0);
}

struct RealCase {
  const char* file;  // under tests/fixtures/decode, or the real files' archives/
  unsigned method;
  std::size_t members;  // of that method, all Ok
};

// Members packed by old PKZIP and others: every one of the method must
// decode to its CRC.
const RealCase kReal[] = {
    {"fixture:shrunk.zip", 1, 2},
    {"fixture:implode_4k_2trees.zip", 6, 1},
    {"fixture:implode_8k_3trees.zip", 6, 1},
    {"commons-compress/SHRUNK.ZIP", 1, 2},
    {"sharpcompress/Zip.shrink.zip", 1, 2},
    {"sharpcompress/Zip.reduce1.zip", 2, 2},
    {"sharpcompress/Zip.reduce2.zip", 3, 2},
    {"sharpcompress/Zip.reduce3.zip", 4, 2},
    {"sharpcompress/Zip.reduce4.zip", 5, 2},
    {"sharpcompress/Zip.implode.zip", 6, 2},
    {"commons-compress/lorem-ipsum-implode.zip", 6, 1},
    {"sharpcompress/Zip.deflate64.zip", 9, 3},
    {"commons-compress/lorem-ipsum-deflate64.zip", 9, 1},
    {"commons-compress/bzip2-zip.zip", 12, 1},
    {"libarchive/test_read_format_zip_7z_lzma.zip", 14, 2},
    {"libarchive/test_read_format_zip_ppmd8.zipx", 98, 1},
    {"libarchive/test_read_format_zip_ppmd8_multi.zipx", 98, 3},
    {"dos/TCCFILES.ZIP", 8, 5},
    {"dos/CGA_COMP.ZIP", 8, 1},
};

TEST(ZipMethods, RealMembersDecodeToTheirCrc) {
  const bool haveReal = std::filesystem::exists(kRealArchives);
  for (const RealCase& c : kReal) {
    std::string name = c.file;
    std::string path;
    if (name.starts_with("fixture:")) {
      path = kFixtures + name.substr(8);
    } else if (haveReal) {
      path = kRealArchives + name;
    } else {
      continue;
    }
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> file = ReadFile(path);
    auto members = ZipMembers(file);
    ASSERT_TRUE(members);
    std::size_t decoded = 0;
    for (const ZipMember& member : *members) {
      if (member.method != c.method) continue;
      SCOPED_TRACE(member.name);
      std::string bytes;
      Outcome outcome = Decode(file, member, &bytes);
      EXPECT_EQ(outcome.result, Result::Ok) << outcome.detail;
      EXPECT_EQ(bytes.size(), member.storedSize);
      ++decoded;
    }
    EXPECT_GE(decoded, c.members);
  }
}

// Every member of every ZIP there ends with a reason, within its stored
// size; the members whose CRC is meant to be wrong say so.
TEST(ZipMethods, EveryRealZipMemberEndsWithAReason) {
  if (!std::filesystem::exists(kRealArchives)) GTEST_SKIP() << "no " << kRealArchives;
  const std::vector<std::string> badOnPurpose = {
      "test_read_format_zip.zip",  // file2's CRC is wrong; unzip -t says so too
      "test_read_data_into_fd_size_exceeds_declared_deflate.zip",
      "test_read_data_into_fd_size_exceeds_declared_stored.zip",
      "test_read_format_zip_size_exceeds_declared_deflate.zip",
      "test_read_format_zip_size_exceeds_declared_stored.zip",
      "test_read_format_zip_uncompressed_size_off_by_4gib.zip",
  };
  std::size_t ok = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kRealArchives)) {
    std::string extension = entry.path().extension().string();
    if (extension != ".zip" && extension != ".ZIP") continue;
    std::vector<std::uint8_t> file = ReadFile(entry.path().string());
    auto members = ZipMembers(file);
    if (!members) continue;
    const std::string fileName = entry.path().filename().string();
    const bool onPurpose =
        std::find(badOnPurpose.begin(), badOnPurpose.end(), fileName) != badOnPurpose.end();
    for (const ZipMember& member : *members) {
      SCOPED_TRACE(fileName + ": " + member.name);
      Limits limits;
      MemoryInput in(std::span<const std::uint8_t>(file).subspan(member.dataAt, member.packedSize));
      NullSink sink;
      Outcome outcome = DecodeZipMember(member.method, member.flags, in, member.storedSize,
                                        member.packedSize, member.crc, sink, limits);
      EXPECT_LE(outcome.written, member.storedSize);
      const bool known = member.method <= 6 || member.method == 8 || member.method == 9 ||
                         member.method == 12 || member.method == 14 || member.method == 93 ||
                         member.method == 95 || member.method == 98;
      if (member.flags & 1) {
        EXPECT_EQ(outcome.result, Result::Encrypted);
      } else if (!known) {
        EXPECT_EQ(outcome.result, Result::Unsupported);
      } else if (!onPurpose) {
        EXPECT_EQ(outcome.result, Result::Ok)
            << ResultName(outcome.result) << " " << outcome.detail;
      }
      if (outcome.result == Result::Ok) ++ok;
    }
  }
  EXPECT_GT(ok, 250u);
}

TEST(ZipMethods, MethodsWithoutADecoderAndEncryptedMembers) {
  const std::uint8_t bytes[16] = {};
  struct Case {
    unsigned method;
    std::uint16_t flags;
    Result result;
    const char* name;
  };
  const Case cases[] = {
      {97, 0, Result::Unsupported, "ZIP method 97"},
      {7, 0, Result::Unsupported, "ZIP method 7"},
      {8, 1, Result::Encrypted, "deflate"},
      {99, 1, Result::Encrypted, ""},
  };
  for (const Case& c : cases) {
    MemoryInput in(bytes);
    NullSink sink;
    Outcome outcome = DecodeZipMember(c.method, c.flags, in, 100, 16, 0, sink, Limits{});
    EXPECT_EQ(outcome.result, c.result) << c.method;
    EXPECT_NE(outcome.detail.find(c.name), std::string::npos) << outcome.detail;
    EXPECT_EQ(outcome.written, 0u);
  }
}

TEST(ZipMethods, AWrongCrcIsBadCrc) {
  std::vector<std::uint8_t> file = ReadFile(kFixtures + "deflate64.zip");
  auto members = ZipMembers(file);
  ASSERT_TRUE(members && !members->empty());
  ZipMember member = members->front();
  member.crc ^= 1;
  Outcome outcome = Decode(file, member, nullptr);
  EXPECT_EQ(outcome.result, Result::BadCrc);
}

TEST(ZipMethods, AnLzmaDictionaryOverTheLimitIsRefusedFirst) {
  std::vector<std::uint8_t> file = ReadFile(kFixtures + "lzma.zip");
  auto members = ZipMembers(file);
  ASSERT_TRUE(members && !members->empty());
  const ZipMember& member = members->front();
  // ZIP's 4 bytes, then lc/lp/pb and the dictionary size: ask for 4 GB less one.
  for (int i = 5; i < 9; ++i) file[member.dataAt + i] = 0xFF;
  Outcome outcome = Decode(file, member, nullptr);
  EXPECT_EQ(outcome.result, Result::OverLimit) << outcome.detail;
  EXPECT_EQ(outcome.written, 0u);
}

// A Zstandard frame whose window descriptor asks for 2 GB (exponent 21,
// mantissa 0): refused before a block is read, so the rest may be anything.
TEST(ZipMethods, AZstandardWindowOverTheLimitIsRefusedFirst) {
  const std::uint8_t frame[] = {0x28, 0xB5, 0x2F, 0xFD, 0x00, 21 << 3, 0x01, 0x00, 0x00};
  MemoryInput in(frame);
  NullSink sink;
  Outcome outcome = DecodeZipMember(93, 0, in, 1000, sizeof frame, 0, sink, Limits{});
  EXPECT_EQ(outcome.result, Result::OverLimit) << outcome.detail;
  EXPECT_EQ(outcome.written, 0u);
}

// The libraries' members cut in their header and in their middle (not at
// their end, whose last bytes may be only checks), and a byte of the packed
// data changed: libzstd's and liblzma's own checks, or the CRC-32.
TEST(ZipMethods, ACutOrFlippedLibraryMemberSaysSo) {
  for (const char* name : {"zstd.zip", "xz.zip"}) {
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> file = ReadFile(kFixtures + name);
    auto members = ZipMembers(file);
    ASSERT_TRUE(members && !members->empty());
    for (std::uint64_t length : {std::uint64_t{3}, members->front().packedSize / 2}) {
      ZipMember cut = members->front();
      cut.packedSize = length;
      EXPECT_EQ(Decode(file, cut, nullptr).result, Result::CutShort) << length;
    }
    file[members->front().dataAt + members->front().packedSize / 2] ^= 0x20;
    Result flipped = Decode(file, members->front(), nullptr).result;
    EXPECT_TRUE(flipped == Result::Damaged || flipped == Result::BadCrc) << ResultName(flipped);
  }
}

// Fixtures of every kind of decoder here, for the damage tests.
const char* const kDamaged[] = {"deflate.zip",
                                "deflate64.zip",
                                "bzip2.zip",
                                "lzma.zip",
                                "lzma_eos.zip",
                                "zstd.zip",
                                "xz.zip",
                                "shrunk.zip",
                                "implode_4k_2trees.zip",
                                "implode_8k_3trees.zip",
                                "stored.zip",
                                "ppmd.zip",
                                "ppmd_o2_1m.zip"};

TEST(ZipMethods, EveryTruncationEndsWithAReason) {
  for (const char* name : kDamaged) {
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> file = ReadFile(kFixtures + name);
    auto members = ZipMembers(file);
    ASSERT_TRUE(members && !members->empty());
    const ZipMember whole = members->front();
    // Every length for the small ones; a stride for the large, always with
    // the last few bytes.
    std::size_t step = whole.packedSize > 4000 ? 37 : 1;
    for (std::size_t length = 0; length < whole.packedSize; ++length) {
      if (length % step != 0 && length + 16 < whole.packedSize) continue;
      ZipMember cut = whole;
      cut.packedSize = length;
      Outcome outcome = Decode(file, cut, nullptr);
      ASSERT_LE(outcome.written, whole.storedSize);
      // The last bytes of a stream may hold no more than its end: cut there,
      // it is still whole, and its CRC says so.
      if (outcome.result == Result::Ok) {
        ASSERT_EQ(outcome.written, whole.storedSize) << length;
        ASSERT_GT(length, whole.packedSize / 2);
      }
    }
  }
}

TEST(ZipMethods, FlippedBytesEndWithAReason) {
  std::mt19937 random(20240601);
  for (const char* name : kDamaged) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> original = ReadFile(kFixtures + name);
    auto members = ZipMembers(original);
    ASSERT_TRUE(members && !members->empty());
    const ZipMember member = members->front();
    for (int round = 0; round < 200; ++round) {
      std::vector<std::uint8_t> file = original;
      int flips = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < flips; ++i) {
        std::size_t at = member.dataAt + random() % member.packedSize;
        file[at] ^= static_cast<std::uint8_t>(1 + random() % 255);
      }
      Outcome outcome = Decode(file, member, nullptr);
      ASSERT_LE(outcome.written, member.storedSize);
      if (outcome.result == Result::Ok) {
        EXPECT_EQ(outcome.written, member.storedSize);
      }
    }
  }
}

// Zeros packed by zlib and cut with full flushes: every piece after the
// first is the same bytes, so a stream of any length is made piece by piece.
class ZeroBomb final : public sb::decode::PackedInput {
 public:
  explicit ZeroBomb(std::uint64_t zeros) {
    constexpr std::size_t kPiece = 1 << 20;
    std::vector<std::uint8_t> input(kPiece, 0);
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    auto pack = [&](int flush, std::size_t length) {
      std::vector<std::uint8_t> packed(deflateBound(&z, kPiece) + 64);
      z.next_in = input.data();
      z.avail_in = static_cast<uInt>(length);
      z.next_out = packed.data();
      z.avail_out = static_cast<uInt>(packed.size());
      deflate(&z, flush);
      packed.resize(packed.size() - z.avail_out);
      return packed;
    };
    first_ = pack(Z_FULL_FLUSH, kPiece);
    piece_ = pack(Z_FULL_FLUSH, kPiece);
    last_ = pack(Z_FINISH, 0);
    deflateEnd(&z);
    pieces_ = zeros / kPiece - 1;
  }
  std::uint64_t Size() const { return first_.size() + pieces_ * piece_.size() + last_.size(); }
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
    std::size_t done = 0;
    while (done < count) {
      const std::vector<std::uint8_t>& now = index_ == 0         ? first_
                                             : index_ <= pieces_ ? piece_
                                                                 : last_;
      if (index_ > pieces_ + 1) break;
      std::size_t n = std::min(count - done, now.size() - at_);
      std::copy_n(now.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer + done);
      done += n;
      at_ += n;
      if (at_ == now.size()) {
        ++index_;
        at_ = 0;
      }
    }
    return done;
  }

 private:
  std::vector<std::uint8_t> first_, piece_, last_;
  std::uint64_t pieces_ = 0;
  std::uint64_t index_ = 0;
  std::size_t at_ = 0;
};

TEST(ZipMethods, TenGigabytesOfZerosStopAtTheLimit) {
  constexpr std::uint64_t kTen = std::uint64_t{10} << 30;
  ZeroBomb bomb(kTen);
  Limits limits;
  limits.maxOutput = std::uint64_t{256} << 20;
  NullSink sink;
  Outcome outcome = DecodeZipMember(8, 0, bomb, kTen, bomb.Size(), 0, sink, limits);
  EXPECT_EQ(outcome.result, Result::OverLimit) << outcome.detail;
  EXPECT_LE(outcome.written, limits.maxOutput);
  EXPECT_GT(outcome.written, limits.maxOutput / 2);
}

}  // namespace
