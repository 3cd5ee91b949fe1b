// DWC's and MDCD's members, decoded through their kinds: one text packed by
// each kind's LZW and stored beside it (tools/make_dwc_mdcd_methods.py,
// whose encoders follow the same public descriptions as the decoders: no
// real archive of either kind with packed members was at hand, so these
// check the decoders against those descriptions and the stored check values
// alone), what a password or an unknown control code answers, and damage.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive_test_support.h"

namespace sbtest {
namespace {

using sb::decode::Outcome;
using sb::decode::Result;

class DwcMdcdDecodingTest : public ReadersTest {
 protected:
  // Each member of the archive in bytes, decoded: its bytes and outcome.
  std::vector<std::pair<std::string, Outcome>> DecodeAll(const std::string& bytes) {
    Walked walked = WalkBytes("FILE.DAT", bytes);
    std::vector<std::pair<std::string, Outcome>> decoded;
    if (walked.reader == nullptr) return decoded;
    const sb::ReaderKind& kind = walked.reader->ThisKind();
    EXPECT_NE(kind.Decoding, nullptr) << kind.Name;
    if (kind.Decoding == nullptr) return decoded;
    auto decoding = kind.Decoding();
    sb::MemoryBytes archive(bytes);
    for (const sb::ArchiveEntry& entry : walked.entries) {
      sb::decode::StringSink sink(1 << 20);
      Outcome outcome = decoding->Decode(entry, archive, sink, {});
      EXPECT_LE(outcome.written,
                static_cast<std::uint64_t>(std::max<std::int64_t>(entry.OrigSize, 0)));
      decoded.emplace_back(sink.Bytes(), outcome);
    }
    return decoded;
  }
};

// The LZW member and the stored one decode to the same text, each to its
// stored size and check value.
TEST_F(DwcMdcdDecodingTest, TheLzwMemberIsTheStoredText) {
  for (const char* fixture : {"dwc_methods.dwc", "mdcd_methods.md"}) {
    SCOPED_TRACE(fixture);
    const auto decoded = DecodeAll(ReadFile(ArchiveFixture(fixture)));
    ASSERT_EQ(decoded.size(), 2u);
    for (const auto& [bytes, outcome] : decoded) {
      EXPECT_EQ(outcome.result, Result::Ok) << outcome.detail;
      EXPECT_EQ(outcome.written, bytes.size());
    }
    EXPECT_GT(decoded[1].first.size(), 6000u);
    EXPECT_TRUE(decoded[0].first == decoded[1].first);
  }
}

// DWC: the entry's method byte at 29, its packed bytes from 0. The packed
// text's first 256 codes are 9 bits wide; the control code after them sits
// in the high bits of byte 288.
TEST_F(DwcMdcdDecodingTest, DwcFlagsAndControlCodes) {
  const std::string dwc = ReadFile(ArchiveFixture("dwc_methods.dwc"));
  const std::size_t entries = dwc.size() - 27 - 2 * 34;
  std::string locked = dwc;
  locked[entries + 29] = 0x41;
  auto decoded = DecodeAll(locked);
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[0].second.result, Result::Encrypted);
  EXPECT_EQ(decoded[0].second.written, 0u);

  std::string control = dwc;
  control[288] = static_cast<char>(control[288] | 0x80);
  decoded = DecodeAll(control);
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[0].second.result, Result::Unsupported);
  EXPECT_EQ(decoded[0].second.detail,
            "DWC LZW: a control code 4 that no description of DWC explains");

  // The CRC covers the packed bytes: a stored byte changed fails it.
  std::string changed = dwc;
  changed[1500] ^= 0x01;
  decoded = DecodeAll(changed);
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[1].second.result, Result::BadCrc);
  EXPECT_EQ(decoded[1].second.detail, "DWC stored: the CRC-16 of the packed bytes differs");
}

TEST_F(DwcMdcdDecodingTest, MdcdChecksTheDecodedBytes) {
  const std::string md = ReadFile(ArchiveFixture("mdcd_methods.md"));
  // The stored member's CRC at 122 + packed + 122 + 39; 0 is not checked.
  const std::size_t second = 2 * 122 + (md.size() - 2 * 122 - 6365) - 122;
  std::string changed = md;
  changed[second + 122 + 10] ^= 0x01;
  auto decoded = DecodeAll(changed);
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[1].second.result, Result::BadCrc);
  changed[second + 39] = 0;
  changed[second + 40] = 0;
  decoded = DecodeAll(changed);
  EXPECT_EQ(decoded[1].second.result, Result::Ok);
}

// Every cut and seeded change of the archives ends each member with a reason
// and no more bytes than its stored size.
TEST_F(DwcMdcdDecodingTest, DamageEndsWithAReason) {
  std::mt19937 random(1991);
  for (const char* fixture : {"dwc_methods.dwc", "mdcd_methods.md"}) {
    SCOPED_TRACE(fixture);
    const std::string bytes = ReadFile(ArchiveFixture(fixture));
    // MDCD's members lie after their headers; DWC's before the directory.
    const bool dwc = std::string(fixture).ends_with(".dwc");
    for (std::size_t cut = 0; cut < 1476; cut += 37) {
      std::string packed = bytes;
      if (dwc) {
        // The LZW member's packed size, cut.
        const std::size_t entries = bytes.size() - 27 - 2 * 34;
        packed[entries + 21] = static_cast<char>(cut & 0xFF);
        packed[entries + 22] = static_cast<char>(cut >> 8);
      } else {
        packed = bytes.substr(0, 122 + cut);
      }
      const auto decoded = DecodeAll(packed);
      if (!decoded.empty()) {
        EXPECT_NE(decoded[0].second.result, Result::Ok) << "cut at " << cut;
      }
    }
    for (int round = 0; round < 200; ++round) {
      std::string changed = bytes;
      const std::size_t at = random() % 1400 + (dwc ? 0 : 122);
      changed[at] = static_cast<char>(changed[at] ^ (1 << (random() % 8)));
      const auto decoded = DecodeAll(changed);
      if (!decoded.empty()) {
        EXPECT_NE(decoded[0].second.result, Result::Ok) << "changed at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace sbtest
