// The CAB kind's decoding of its members against what `cabextract -p`
// makes of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "archive/cab_reader.h"
#include "archive/reader_kind.h"
#include "archive_test_support.h"

namespace sbtest {
namespace {

using sb::MemoryBytes;

struct Decoded {
  std::string path;
  sb::decode::Outcome outcome;
  std::string bytes;
};

std::vector<Decoded> DecodeAll(const std::string& path, const std::string& bytes) {
  std::vector<Decoded> all;
  Walked walked = DetectAndWalk(path);
  if (walked.reader == nullptr || walked.reader->ThisKind().Decoding == nullptr) return all;
  std::unique_ptr<sb::MemberDecoding> decoding = walked.reader->ThisKind().Decoding();
  MemoryBytes archive(bytes);
  for (const sb::ArchiveEntry& entry : walked.entries) {
    Decoded one;
    one.path = entry.StoredPath;
    sb::decode::StringSink sink(std::size_t{64} << 20);
    one.outcome = decoding->Decode(entry, archive, sink, {});
    one.bytes = sink.Bytes();
    all.push_back(std::move(one));
  }
  return all;
}

TEST(CabDecodingTest, MethodsAgreeWithCabextract) {
  SB_NEED_PROGRAM("cabextract");
  for (const char* fixture :
       {"stored.cab", "mszip.cab", "mszip_blocks.cab", "../../archive/cab_mszip.cab",
        "../../archive/cab_plain.cab", "../../describer/DIZ.CAB"}) {
    const std::string path = FixturePath(std::string("decode/cab/") + fixture);
    std::vector<Decoded> all = DecodeAll(path, ReadFile(path));
    ASSERT_FALSE(all.empty()) << fixture;
    for (const Decoded& one : all) {
      EXPECT_EQ(one.outcome.result, sb::decode::Result::Ok)
          << fixture << " " << one.path << ": " << one.outcome.detail;
      // cabextract names members with '/' where the cabinet has '\\'.
      std::string name = one.path;
      std::replace(name.begin(), name.end(), '\\', '/');
      RunOutput theirs = RunCommand(NeededProgram("cabextract"), {"-q", "-p", "-F", name, path});
      EXPECT_EQ(one.bytes, theirs.out) << fixture << " " << one.path;
    }
  }
}

// The methods no decoder here reads say their names.
TEST(CabDecodingTest, LzxAndQuantumAreNamed) {
  for (auto [type, name] :
       {std::pair<std::uint16_t, const char*>{0x1503, "LZX"}, {0x0702, "Quantum"}}) {
    sb::ArchiveEntry entry;
    entry.OrigSize = 10;
    entry.DataOffset = 0;
    entry.MethodCode = type;
    MemoryBytes bytes("");
    sb::decode::NullSink sink;
    sb::decode::Outcome outcome = sb::CabReader::Kind.Decoding()->Decode(entry, bytes, sink, {});
    EXPECT_EQ(outcome.result, sb::decode::Result::Unsupported);
    EXPECT_EQ(outcome.detail, name);
  }
}

// A flipped byte under a block's checksum is found; cuts and flips end each
// member with a reason within its size.
TEST(CabDecodingTest, DamageEndsWithAReason) {
  ScratchDir dir;
  const std::string whole = ReadFile(FixturePath("decode/cab/mszip_blocks.cab"));
  std::string flipped = whole;
  flipped[whole.size() - 100] ^= 0x01;
  std::vector<Decoded> all = DecodeAll(dir.Write("F.CAB", flipped), flipped);
  ASSERT_FALSE(all.empty());
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const Decoded& one) {
    return one.outcome.result == sb::decode::Result::BadCrc;
  }));
  for (const char* fixture : {"stored.cab", "mszip_blocks.cab"}) {
    const std::string bytes = ReadFile(FixturePath(std::string("decode/cab/") + fixture));
    for (std::size_t cut = 0; cut < bytes.size(); cut += 211) {
      std::string part = bytes.substr(0, cut);
      for (const Decoded& one : DecodeAll(dir.Write("C.CAB", part), part))
        EXPECT_EQ(one.outcome.written, one.bytes.size()) << fixture << " " << cut;
    }
    std::mt19937 random(0xCAB);
    for (int round = 0; round < 60; ++round) {
      std::string part = bytes;
      for (int flips = 0; flips < 3; ++flips)
        part[random() % part.size()] ^= static_cast<char>(1 + random() % 255);
      for (const Decoded& one : DecodeAll(dir.Write("C.CAB", part), part))
        EXPECT_EQ(one.outcome.written, one.bytes.size()) << fixture << " " << round;
    }
  }
}

TEST(CabDecodingTest, RealFilesDecode) {
  const std::filesystem::path shared = std::filesystem::path(SB_SOURCE_DIR) / ".." / "shared";
  if (!std::filesystem::exists(shared))
    GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  for (const auto& file : std::filesystem::recursive_directory_iterator(shared / "realfiles")) {
    std::string extension = file.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (!file.is_regular_file() || extension != ".cab") continue;
    for (const Decoded& one : DecodeAll(file.path().string(), ReadFile(file.path().string())))
      EXPECT_TRUE(one.outcome.result == sb::decode::Result::Ok ||
                  one.outcome.result == sb::decode::Result::Unsupported)
          << file.path() << " " << one.path << ": " << one.outcome.detail;
  }
}

}  // namespace
}  // namespace sbtest
