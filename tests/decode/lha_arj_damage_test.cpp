// Damaged and hostile packed bytes: every one ends with a reason, never
// with more than the stored size, and the reason is the one the damage
// calls for where it is plain (cut short, a broken table, a bomb).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/lha_arj_checks.h"

namespace {

using sb::decode::Limits;
using sb::decode::MemoryInput;
using sb::decode::NullSink;
using sb::decode::Outcome;
using sb::decode::Output;
using sb::decode::Result;
using sb::decode::StringSink;
using sbtest::Family;

// The fixtures' compressed members, with their archive.
struct Packed {
  Family family;
  std::vector<std::uint8_t> file;
  sbtest::PackedMember member;
};

std::vector<Packed> CompressedMembers() {
  std::vector<Packed> members;
  for (const sbtest::LhaArjFixture& fixture : sbtest::LhaArjFixtures()) {
    const std::vector<std::uint8_t> file =
        sbtest::ReadWholeFile((sbtest::LhaArjFixtureDir() / fixture.file).string());
    for (const sbtest::PackedMember& member : sbtest::MembersOf(fixture.family, file)) {
      if (member.packedSize > 0 && sbtest::MethodOf(fixture.family, member) == fixture.method) {
        members.push_back({fixture.family, file, member});
      }
    }
  }
  return members;
}

TEST(LhaArjDamage, EveryTruncationEndsCutShortOrWhole) {
  // The text and the window of each method, cut at every length.
  int cuts = 0;
  for (const Packed& packed : CompressedMembers()) {
    const std::string sample = sbtest::SampleOf(packed.member);
    if (sample != "text" && sample != "runs") continue;
    SCOPED_TRACE(packed.member.name + " " + sbtest::MethodOf(packed.family, packed.member));
    const std::string expected = sbtest::AsString(sbtest::Sample(sample));
    const std::span<const std::uint8_t> bytes = sbtest::PackedBytes(packed.file, packed.member);
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      StringSink kept(expected.size() + 1);
      const Outcome outcome =
          sbtest::DecodeMember(packed.family, packed.member, bytes.first(length), kept);
      // The last byte may hold only padding bits.
      if (outcome.result == Result::Ok) {
        EXPECT_EQ(kept.Bytes(), expected) << length;
      } else {
        EXPECT_EQ(outcome.result, Result::CutShort) << length << " " << outcome.detail;
        EXPECT_EQ(expected.compare(0, kept.Bytes().size(), kept.Bytes()), 0) << length;
      }
      ++cuts;
    }
  }
  EXPECT_GT(cuts, 1000);
}

TEST(LhaArjDamage, FlippedBytesEndWithAReasonWithinTheStoredSize) {
  sbtest::SampleRandom random(20250104);
  int damaged = 0;
  for (const Packed& packed : CompressedMembers()) {
    SCOPED_TRACE(packed.member.name + " " + sbtest::MethodOf(packed.family, packed.member));
    const std::span<const std::uint8_t> original = sbtest::PackedBytes(packed.file, packed.member);
    for (int round = 0; round < 150; ++round) {
      std::vector<std::uint8_t> bytes(original.begin(), original.end());
      for (std::uint32_t flips = 1 + random.Below(3); flips > 0; --flips) {
        bytes[random.Below(static_cast<std::uint32_t>(bytes.size()))] ^=
            static_cast<std::uint8_t>(1 + random.Below(255));
      }
      StringSink kept(packed.member.storedSize + 1);
      const Outcome outcome = sbtest::DecodeMember(packed.family, packed.member, bytes, kept);
      EXPECT_LE(kept.Bytes().size(), packed.member.storedSize);
      EXPECT_EQ(outcome.written, kept.Bytes().size());
      if (outcome.result != Result::Ok) ++damaged;
    }
  }
  EXPECT_GT(damaged, 0);
}

TEST(LhaArjDamage, ABombStopsAtTheLimits) {
  // The runs pack 12 KB into a few hundred bytes.
  for (const Packed& packed : CompressedMembers()) {
    if (sbtest::SampleOf(packed.member) != "runs") continue;
    SCOPED_TRACE(packed.member.name + " " + sbtest::MethodOf(packed.family, packed.member));
    NullSink none;
    const Outcome outcome = sbtest::DecodeMember(packed.family, packed.member,
                                                 sbtest::PackedBytes(packed.file, packed.member),
                                                 none, Limits{5000, 10, 1000});
    EXPECT_EQ(outcome.result, Result::OverLimit) << outcome.detail;
    EXPECT_LE(outcome.written, 5000u);
  }
}

TEST(LhaArjDamage, AFullSinkEndsWithOk) {
  for (const Packed& packed : CompressedMembers()) {
    SCOPED_TRACE(packed.member.name + " " + sbtest::MethodOf(packed.family, packed.member));
    StringSink kept(100);
    const Outcome outcome = sbtest::DecodeMember(
        packed.family, packed.member, sbtest::PackedBytes(packed.file, packed.member), kept);
    EXPECT_EQ(outcome.result, Result::Ok) << outcome.detail;
    EXPECT_EQ(kept.Bytes(),
              sbtest::AsString(sbtest::Sample(sbtest::SampleOf(packed.member))).substr(0, 100));
  }
}

// Packed bytes written by hand, high bit first.
class BitWriter {
 public:
  BitWriter& Bits(std::uint32_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) {
      current_ = static_cast<std::uint8_t>(current_ << 1 | ((value >> i) & 1));
      if (++used_ == 8) {
        bytes_.push_back(current_);
        used_ = 0;
      }
    }
    return *this;
  }
  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> bytes = bytes_;
    if (used_ > 0) bytes.push_back(static_cast<std::uint8_t>(current_ << (8 - used_)));
    return bytes;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint8_t current_ = 0;
  unsigned used_ = 0;
};

Outcome DecodeBytes(std::string_view method, const std::vector<std::uint8_t>& bytes,
                    std::uint64_t storedSize) {
  MemoryInput in(bytes);
  NullSink none;
  Output out(none, storedSize, bytes.size(), Limits{});
  return sb::decode::DecodeLha(method, in, out);
}

TEST(LhaArjDamage, BrokenStaticHuffmanBlocks) {
  struct Case {
    const char* what;  // and the detail it ends with
    std::vector<std::uint8_t> bytes;
    Result result;
  };
  std::vector<Case> cases;
  // The length code has one symbol, 3, which takes no bits: 510 characters
  // of 1 bit each, no prefix code.
  cases.push_back({"a code table that is no prefix code",
                   BitWriter().Bits(10, 16).Bits(0, 5).Bits(3, 5).Bits(510, 9).Bytes(),
                   Result::Damaged});
  // A block of no codes.
  cases.push_back(
      {"a block of no codes", BitWriter().Bits(0, 16).Bits(0, 32).Bytes(), Result::Damaged});
  // The character table's only code 510, past its 510 codes.
  cases.push_back({"the only code of a table is out of range",
                   BitWriter().Bits(1, 16).Bits(0, 5).Bits(0, 5).Bits(0, 9).Bits(510, 9).Bytes(),
                   Result::Damaged});
  // A length table that counts 20 of its 19 codes.
  cases.push_back({"a table counts more codes than the method has",
                   BitWriter().Bits(1, 16).Bits(20, 5).Bits(0, 32).Bytes(), Result::Damaged});
  // Only code 256 (a match of 3), position code only slot 4 (distances 9
  // to 16) before any byte is made.
  cases.push_back({"a distance before the start of the output",
                   BitWriter()
                       .Bits(1, 16)
                       .Bits(0, 5)
                       .Bits(0, 5)
                       .Bits(0, 9)
                       .Bits(256, 9)
                       .Bits(0, 4)
                       .Bits(4, 4)
                       .Bits(0, 3)
                       .Bytes(),
                   Result::Damaged});
  // The same block cut in its character table.
  cases.push_back({"the packed bytes end before the stored size",
                   BitWriter().Bits(1, 16).Bits(0, 5).Bits(0, 5).Bits(0, 4).Bytes(),
                   Result::CutShort});
  // Nothing at all for a byte.
  cases.push_back({"the packed bytes end before the stored size", {}, Result::CutShort});
  for (const Case& c : cases) {
    const Outcome outcome = DecodeBytes("-lh5-", c.bytes, 100);
    EXPECT_EQ(outcome.result, c.result) << c.what << ": " << outcome.detail;
    EXPECT_EQ(outcome.written, 0u) << c.what;
    EXPECT_EQ(outcome.detail, std::string("-lh5-: ") + c.what);
  }
}

TEST(LhaArjDamage, AnArjFastDistanceBeforeTheStart) {
  // A literal 'A' (a 0, then 8 bits), then a match of 3 (1, 0, 0: length
  // code 1) from distance 2 (0, then 9 bits of 1).
  const std::vector<std::uint8_t> bytes =
      BitWriter().Bits(0, 1).Bits('A', 8).Bits(0b100, 3).Bits(0, 1).Bits(1, 9).Bytes();
  MemoryInput in(bytes);
  NullSink none;
  Output out(none, 10, bytes.size(), Limits{});
  const Outcome outcome = sb::decode::DecodeArj(4, in, out);
  EXPECT_EQ(outcome.result, Result::Damaged) << outcome.detail;
}

}  // namespace
