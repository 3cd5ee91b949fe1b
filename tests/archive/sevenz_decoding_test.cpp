// The 7z kind's decoding of its members, folder by folder in walk order,
// against what `7z x -so` makes of the same members.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "archive/reader_kind.h"
#include "archive/sevenz_reader.h"
#include "archive_test_support.h"

namespace sbtest {
namespace {

using sb::MemoryBytes;

struct Decoded {
  std::string path;
  sb::decode::Outcome outcome;
  std::string bytes;
  bool directory = false;
};

// Walks the archive held in bytes (written to path for the reader) and
// decodes every member in walk order through one decoding.
std::vector<Decoded> DecodeAll(const std::string& path, const std::string& bytes,
                               const sb::decode::Limits& limits = {}) {
  std::vector<Decoded> all;
  Walked walked = DetectAndWalk(path);
  if (walked.reader == nullptr) return all;
  if (walked.reader->ThisKind().Decoding == nullptr) return all;
  std::unique_ptr<sb::MemberDecoding> decoding = walked.reader->ThisKind().Decoding();
  MemoryBytes archive(bytes);
  for (const sb::ArchiveEntry& entry : walked.entries) {
    Decoded one;
    one.path = entry.StoredPath;
    one.directory = entry.Directory;
    sb::decode::StringSink sink(std::size_t{64} << 20);
    one.outcome = decoding->Decode(entry, archive, sink, limits);
    one.bytes = sink.Bytes();
    all.push_back(std::move(one));
  }
  return all;
}

std::vector<Decoded> DecodeFixture(const std::string& relative) {
  std::string path = FixturePath(relative);
  return DecodeAll(path, ReadFile(path));
}

// Every member of each fixture decoded, each compared with 7z's output.
TEST(SevenZipDecodingTest, MethodsAgreeWith7z) {
  SB_NEED_PROGRAM("/usr/bin/7z");
  struct Case {
    const char* fixture;
    sb::decode::Result result;
    const char* detail;
  } cases[] = {
      {"lzma.7z", sb::decode::Result::Ok, ""},
      {"lzma2.7z", sb::decode::Result::Ok, ""},
      {"bzip2.7z", sb::decode::Result::Ok, ""},
      {"deflate.7z", sb::decode::Result::Ok, ""},
      {"deflate64.7z", sb::decode::Result::Ok, ""},
      {"copy.7z", sb::decode::Result::Ok, ""},
      {"bcj.7z", sb::decode::Result::Ok, ""},
      {"arm64.7z", sb::decode::Result::Ok, ""},
      {"delta.7z", sb::decode::Result::Ok, ""},
      {"bzip2_bcj.7z", sb::decode::Result::Ok, ""},
      {"solid_packed.7z", sb::decode::Result::Ok, ""},
      {"solid_plain.7z", sb::decode::Result::Ok, ""},
      {"default.7z", sb::decode::Result::Ok, ""},
      {"ppmd.7z", sb::decode::Result::Ok, ""},
      {"bcj2.7z", sb::decode::Result::Ok, ""},
      {"bcj2_solid.7z", sb::decode::Result::Ok, ""},
      {"bcj2_lzma3.7z", sb::decode::Result::Ok, ""},
      {"bcj2_packed.7z", sb::decode::Result::Ok, ""},
  };
  for (const Case& c : cases) {
    const std::string path = FixturePath(std::string("decode/7z/") + c.fixture);
    std::vector<Decoded> all = DecodeFixture(std::string("decode/7z/") + c.fixture);
    ASSERT_EQ(all.size(), 3u) << c.fixture;
    for (const Decoded& one : all) {
      if (one.path == "EMPTY.TXT") {
        EXPECT_EQ(one.outcome.result, sb::decode::Result::Ok) << c.fixture;
        EXPECT_TRUE(one.bytes.empty());
        continue;
      }
      EXPECT_EQ(one.outcome.result, c.result)
          << c.fixture << " " << one.path << ": " << one.outcome.detail;
      if (c.result != sb::decode::Result::Ok) {
        EXPECT_EQ(one.outcome.detail, c.detail) << c.fixture;
        continue;
      }
      RunOutput theirs = RunCommand("/usr/bin/7z", {"x", "-so", path, one.path});
      ASSERT_EQ(theirs.exitCode, 0) << theirs.err;
      EXPECT_EQ(one.bytes, theirs.out) << c.fixture << " " << one.path;
      EXPECT_EQ(one.outcome.written, one.bytes.size());
    }
  }
}

// Archives made here with the settings 7z is run with most: default (solid,
// packed header), and each header and solid setting.
TEST(SevenZipDecodingTest, FreshArchivesAgreeWith7z) {
  SB_NEED_PROGRAM("/usr/bin/7z");
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "member line " + std::to_string(i * 7919 % 1000) + "\n";
  dir.Write("A.TXT", text);
  dir.Write("B.TXT", text.substr(1000) + "tail");
  dir.Write("C.BIN", std::string(100000, '\x5A'));
  for (const char* options : {"-mhc=on", "-mhc=off", "-ms=on", "-ms=off", "-mf=BCJ2"}) {
    const std::string archive = dir.path() + "/T" + options + ".7z";
    RunOutput made = RunCommand(
        "/usr/bin/7z", {"a", "-bd", options, archive, "A.TXT", "B.TXT", "C.BIN"}, {}, dir.path());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::vector<Decoded> all = DecodeAll(archive, ReadFile(archive));
    ASSERT_EQ(all.size(), 3u) << options;
    for (const Decoded& one : all) {
      EXPECT_EQ(one.outcome.result, sb::decode::Result::Ok) << options << " " << one.outcome.detail;
      RunOutput theirs = RunCommand("/usr/bin/7z", {"x", "-so", archive, one.path});
      EXPECT_EQ(one.bytes, theirs.out) << options << " " << one.path;
    }
  }
}

// A solid folder's members in order keep the folder's decoder; one asked
// for again starts the folder over.
TEST(SevenZipDecodingTest, SolidFolderInAndOutOfOrder) {
  const std::string path = FixturePath("decode/7z/solid_plain.7z");
  const std::string bytes = ReadFile(path);
  Walked walked = DetectAndWalk(path);
  ASSERT_NE(walked.reader, nullptr);
  std::unique_ptr<sb::MemberDecoding> decoding = walked.reader->ThisKind().Decoding();
  MemoryBytes archive(bytes);
  std::vector<std::string> first;
  for (const sb::ArchiveEntry& entry : walked.entries) {
    sb::decode::StringSink sink(1 << 20);
    EXPECT_EQ(decoding->Decode(entry, archive, sink, {}).result, sb::decode::Result::Ok);
    first.push_back(sink.Bytes());
  }
  for (std::size_t i = walked.entries.size(); i-- > 0;) {
    sb::decode::StringSink sink(1 << 20);
    EXPECT_EQ(decoding->Decode(walked.entries[i], archive, sink, {}).result,
              sb::decode::Result::Ok);
    EXPECT_EQ(sink.Bytes(), first[i]) << i;
  }
  // A sink that wants only a little stops the member early, with Ok.
  for (const sb::ArchiveEntry& entry : walked.entries) {
    if (entry.OrigSize < 10) continue;
    sb::decode::StringSink sink(10);
    sb::decode::Outcome outcome = decoding->Decode(entry, archive, sink, {});
    EXPECT_EQ(outcome.result, sb::decode::Result::Ok);
    EXPECT_EQ(sink.Bytes().size(), 10u);
  }
}

// Where the member CRC differs, the member is whole but BadCrc.
TEST(SevenZipDecodingTest, CrcIsChecked) {
  const std::string path = FixturePath("decode/7z/copy.7z");
  std::string bytes = ReadFile(path);
  bytes[32 + 100] ^= 0x20;  // inside the first stored member
  ScratchDir dir;
  std::string damaged = dir.Write("D.7Z", bytes);
  std::vector<Decoded> all = DecodeAll(damaged, bytes);
  ASSERT_FALSE(all.empty());
  int bad = 0;
  for (const Decoded& one : all) bad += one.outcome.result == sb::decode::Result::BadCrc;
  EXPECT_EQ(bad, 1);
}

// Patches the LZMA coder's dictionary size in a plain header, and the CRCs
// that cover it.
std::string WithDictionary(std::string archive, std::uint32_t dictionary) {
  const std::string coder = "\x23\x03\x01\x01\x05";
  std::uint64_t headerAt = 32;
  for (int i = 0; i < 8; ++i) headerAt += std::uint64_t(std::uint8_t(archive[12 + i])) << (8 * i);
  std::size_t headerSize = std::uint8_t(archive[20]) | (std::uint8_t(archive[21]) << 8);
  std::size_t at = archive.find(coder, headerAt);
  if (at == std::string::npos) return {};
  for (; at != std::string::npos; at = archive.find(coder, at + 1))
    PutU32(archive, at + coder.size() + 1, dictionary);
  PutU32(archive, 28, Crc32Of(archive.substr(headerAt, headerSize)));
  PutU32(archive, 8, Crc32Of(archive.substr(12, 20)));
  return archive;
}

// A header that asks a 4 GB dictionary is refused before anything is
// allocated for it.
TEST(SevenZipDecodingTest, HugeDictionaryStopsAtTheLimit) {
  std::string bomb = WithDictionary(ReadFile(FixturePath("decode/7z/lzma.7z")), 0xFFFFFFFFu);
  ASSERT_FALSE(bomb.empty());
  ScratchDir dir;
  std::string path = dir.Write("BOMB.7Z", bomb);
  std::vector<Decoded> all = DecodeAll(path, bomb);
  ASSERT_EQ(all.size(), 3u);
  int refused = 0;
  for (const Decoded& one : all) {
    if (one.path == "EMPTY.TXT") continue;
    EXPECT_EQ(one.outcome.result, sb::decode::Result::OverLimit) << one.outcome.detail;
    ++refused;
  }
  EXPECT_EQ(refused, 2);
}

// Every cut of the file and seeded flips of its bytes end each member with a
// reason, no further than its size.
TEST(SevenZipDecodingTest, DamageEndsWithAReason) {
  ScratchDir dir;
  for (const char* fixture : {"lzma.7z", "solid_packed.7z", "bzip2_bcj.7z", "deflate.7z",
                              "deflate64.7z", "delta.7z", "bcj2_solid.7z", "bcj2_lzma3.7z"}) {
    const std::string whole = ReadFile(FixturePath(std::string("decode/7z/") + fixture));
    const std::string path = dir.path() + "/CUT.7Z";
    // The reader reads the cut file; the decoding the full bytes' cut.
    for (std::size_t cut = 0; cut < whole.size(); cut += 97) {
      std::string bytes = whole.substr(0, cut);
      dir.Write("CUT.7Z", bytes);
      for (const Decoded& one : DecodeAll(path, bytes))
        EXPECT_LE(one.outcome.written, one.bytes.size()) << fixture << " " << cut;
    }
    std::mt19937 random(0x7A);
    for (int round = 0; round < 60; ++round) {
      std::string bytes = whole;
      for (int flips = 0; flips < 3; ++flips)
        bytes[random() % bytes.size()] ^= static_cast<char>(1 + random() % 255);
      dir.Write("CUT.7Z", bytes);
      for (const Decoded& one : DecodeAll(path, bytes)) {
        EXPECT_EQ(one.outcome.written, one.bytes.size()) << fixture << " " << round;
        EXPECT_LE(one.bytes.size(), std::size_t{64} << 20);
      }
    }
  }
}

// The 7z files beside the checkout: every member decodes and its CRC holds,
// or the decoding names what it does not read.
TEST(SevenZipDecodingTest, RealFilesDecode) {
  const std::filesystem::path shared = std::filesystem::path(SB_SOURCE_DIR) / ".." / "shared";
  if (!std::filesystem::exists(shared))
    GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  int decoded = 0;
  for (const auto& file : std::filesystem::recursive_directory_iterator(shared / "realfiles")) {
    std::string extension = file.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (!file.is_regular_file() || extension != ".7z") continue;
    for (const Decoded& one : DecodeAll(file.path().string(), ReadFile(file.path().string()))) {
      EXPECT_TRUE(one.outcome.result == sb::decode::Result::Ok ||
                  one.outcome.result == sb::decode::Result::Unsupported ||
                  one.outcome.result == sb::decode::Result::Encrypted)
          << file.path() << " " << one.path << ": " << one.outcome.detail;
      ++decoded;
    }
  }
  RecordProperty("members", decoded);
}

}  // namespace
}  // namespace sbtest
