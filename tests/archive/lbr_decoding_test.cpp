// LBR members decoded through their kind (tools/make_cpm_fixtures.py's
// libraries): stored ones checked by the directory's XMODEM CRC-16 over
// the sectors with or without the pad, squeezed, crunched and CrLZH ones by
// their own sums; the bytes against unar's, and damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "archive_test_support.h"
#include "decode/mdcd_methods.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;
using sb::decode::Outcome;
using sb::decode::Result;

constexpr std::uint8_t CrLzhCode = 0xFD;

struct Decoded {
  std::string name;
  std::string bytes;
  Outcome outcome;
  std::uint16_t methodCode = 0;
};

class LbrDecodingTest : public ReadersTest {
 protected:
  std::vector<Decoded> DecodeAll(const std::string& bytes) {
    Walked walked = WalkBytes("FILE.LBR", bytes);
    std::vector<Decoded> decoded;
    EXPECT_NE(walked.reader, nullptr);
    if (walked.reader == nullptr) return decoded;
    const sb::ReaderKind& kind = walked.reader->ThisKind();
    EXPECT_NE(kind.Decoding, nullptr);
    if (kind.Decoding == nullptr) return decoded;
    auto decoding = kind.Decoding();
    sb::MemoryBytes archive(bytes);
    for (const sb::ArchiveEntry& entry : walked.entries) {
      sb::decode::StringSink sink(1 << 20);
      Outcome outcome = decoding->Decode(entry, archive, sink, {});
      decoded.push_back({entry.Name.str(), sink.Bytes(), outcome, entry.MethodCode});
    }
    return decoded;
  }
};

// What unar extracts from the library, by name.
std::map<std::string, std::string> UnarFiles(const std::string& library) {
  ScratchDir out;
  RunCommand(NeededProgram("unar"), {"-q", "-f", "-D", "-o", out.path(), library});
  std::map<std::string, std::string> files;
  for (const auto& file : fs::directory_iterator(out.path()))
    files[file.path().filename().string()] = ReadFile(file.path().string());
  return files;
}

// unar unpacks the squeezed and crunched members and copies the stored
// ones; it leaves a CrLZH member packed, whose text is the crunched one's.
TEST_F(LbrDecodingTest, DecodedBytesAreUnars) {
  SB_NEED_PROGRAM("unar");
  for (const char* fixture : {"cpm_packed.lbr", "cpm_old.lbr", "cpm_plain.lbr"}) {
    SCOPED_TRACE(fixture);
    const std::string path = ArchiveFixture(fixture);
    const std::map<std::string, std::string> unar = UnarFiles(path);
    for (const Decoded& member : DecodeAll(ReadFile(path))) {
      SCOPED_TRACE(member.name);
      // cpm_plain.lbr's crunched and CrLZH members are headers before
      // made-up codes.
      if (std::string(fixture) == "cpm_plain.lbr" && member.methodCode >= CrLzhCode - 2 &&
          member.name != "HELLO.TXT") {
        EXPECT_NE(member.outcome.result, Result::Ok);
        EXPECT_FALSE(member.outcome.detail.empty());
        continue;
      }
      EXPECT_EQ(member.outcome.result, Result::Ok) << member.outcome.detail;
      EXPECT_EQ(member.outcome.written, member.bytes.size());
      const std::string name = member.methodCode == CrLzhCode ? "TEXT.TXT" : member.name;
      ASSERT_TRUE(unar.contains(name));
      EXPECT_TRUE(member.bytes == unar.at(name)) << "differs from unar's bytes";
    }
  }
}

// cpm_packed.lbr: two directory sectors, then the members in the order of
// their entries; README.TXT (198 bytes in two sectors) is the fifth.
constexpr std::size_t ReadmeEntry = 5 * 32;
constexpr std::size_t EntryCrc = 16;
constexpr std::size_t EntryIndex = 12;

std::size_t MemberAt(const std::string& bytes, std::size_t entry) {
  return (static_cast<std::uint8_t>(bytes[entry + EntryIndex]) |
          static_cast<std::uint8_t>(bytes[entry + EntryIndex + 1]) << 8) *
         std::size_t{128};
}

void SetCrc(std::string& bytes, std::size_t entry, std::uint16_t crc) {
  bytes[entry + EntryCrc] = static_cast<char>(crc & 0xFF);
  bytes[entry + EntryCrc + 1] = static_cast<char>(crc >> 8);
}

TEST_F(LbrDecodingTest, ChecksAndDamage) {
  const std::string library = ReadFile(ArchiveFixture("cpm_packed.lbr"));
  const std::size_t readme = MemberAt(library, ReadmeEntry);
  ASSERT_EQ(readme % 128, 0u);
  const std::size_t hello = MemberAt(library, 32);
  const std::size_t crunched = MemberAt(library, 64);
  auto wholeSectorsCrc = [&](const std::string& bytes) {
    return sb::decode::XmodemCrc16(
        0, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()) + readme, 256));
  };
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    std::size_t member;
    Result result;
    const char* detail;  // where the outcome's detail begins so
  };
  const std::vector<Case> cases = {
      {"a stored byte changed", [&](std::string& b) { b[readme + 10] ^= 1; }, 4, Result::BadCrc,
       "stored A21D, got "},
      {"the CRC over the whole sectors, as LU keeps it",
       [&](std::string& b) { SetCrc(b, ReadmeEntry, wholeSectorsCrc(b)); }, 4, Result::Ok, ""},
      {"a changed pad under the CRC without it", [&](std::string& b) { b[readme + 250] ^= 1; }, 4,
       Result::Ok, ""},
      {"no CRC: a changed byte passes",
       [&](std::string& b) {
         SetCrc(b, ReadmeEntry, 0);
         b[readme + 10] ^= 1;
       },
       4, Result::Ok, ""},
      {"the file ends in the stored member", [&](std::string& b) { b.resize(readme + 100); }, 4,
       Result::CutShort, "LBR stored: "},
      {"a squeezed byte changed", [&](std::string& b) { b[hello + 40] ^= 0x20; }, 0, Result::BadCrc,
       ""},
      {"the file ends in the crunched member", [&](std::string& b) { b.resize(crunched + 200); }, 1,
       Result::CutShort, ""},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    std::string bytes = library;
    item.change(bytes);
    const std::vector<Decoded> decoded = DecodeAll(bytes);
    ASSERT_GT(decoded.size(), item.member);
    const Outcome& outcome = decoded[item.member].outcome;
    EXPECT_EQ(outcome.result, item.result) << outcome.detail;
    EXPECT_TRUE(outcome.detail.starts_with(item.detail)) << outcome.detail;
    if (item.result != Result::Ok) {
      EXPECT_FALSE(outcome.detail.empty());
    }
  }
}

}  // namespace
}  // namespace sbtest
