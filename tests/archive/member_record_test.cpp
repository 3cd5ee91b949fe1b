// The member record holds what the headers store, typed; the listing's
// formatter alone makes its columns.
#include <gtest/gtest.h>

#include "archive/archive_lines.h"
#include "archive_test_support.h"

namespace sb {
namespace {

// For the tests that walk fixture archives; the formatter tests below fill an ArchiveEntry by hand
// and use plain TEST.
class MemberRecordTest : public sbtest::ReadersTest {};

TEST_F(MemberRecordTest, ZipMembersKeepTheirCodesAndStamps) {
  sbtest::Walked walked = sbtest::DetectAndWalk(sbtest::ArchiveFixture("deflated.zip"));
  ASSERT_NE(walked.reader, nullptr);
  // Must stop the test on failure, as the second member is read below.
  ASSERT_GE(walked.entries.size(), 2u);
  EXPECT_EQ(walked.entries[0].MethodCode, 0);  // stored
  const ArchiveEntry& first = walked.entries[1];
  EXPECT_EQ(first.MethodCode, 8);  // deflated
  EXPECT_EQ(first.Method.str(), "DeflateN  ");
  EXPECT_EQ(first.Crc.Width, 32);
  EXPECT_TRUE(first.DosStamp.has_value());
  EXPECT_FALSE(first.HostTime.has_value());
  EXPECT_EQ(first.Encoding, NameEncoding::Cp437);
  EXPECT_FALSE(first.Encrypted);
  EXPECT_EQ(first.StoredPath, first.Name.str());
  EXPECT_EQ(StampField(first), FormatStamp(*first.DosStamp));
  EXPECT_EQ(CrcField(first), CrcText32(first.Crc.Value));
}

// A record carries one kind of time: level 2 sets the host time and leaves the DOS stamp empty,
// level 0 the reverse.
TEST_F(MemberRecordTest, LhaLevelTwoKeepsItsHostTimeAndLevelZeroItsDosStamp) {
  sbtest::Walked two = sbtest::DetectAndWalk(sbtest::ArchiveFixture("level2.lzh"));
  ASSERT_FALSE(two.entries.empty());
  EXPECT_TRUE(two.entries[0].HostTime.has_value());
  EXPECT_FALSE(two.entries[0].DosStamp.has_value());
  EXPECT_EQ(two.entries[0].Crc.Width, 16);
  // A code of 0 therefore does not mean stored here, as it does for ZIP; the method is told by its
  // text.
  EXPECT_EQ(two.entries[0].MethodCode, 0);  // LHA names its methods by bytes
  EXPECT_EQ(two.entries[0].Method.str().substr(0, 3), "-lh");

  sbtest::Walked zero = sbtest::DetectAndWalk(sbtest::ArchiveFixture("level0.lzh"));
  ASSERT_FALSE(zero.entries.empty());
  EXPECT_TRUE(zero.entries[0].DosStamp.has_value());
  EXPECT_FALSE(zero.entries[0].HostTime.has_value());
}

TEST_F(MemberRecordTest, SecurityMarksAreKinds) {
  sbtest::Walked sealed = sbtest::DetectAndWalk(sbtest::ArchiveFixture("sqz_sec.sqz"));
  ASSERT_FALSE(sealed.entries.empty());
  EXPECT_EQ(sealed.entries[0].Security, SecurityMark::Envelope);
  EXPECT_EQ(SecurityField(sealed.entries[0]), "-SE");
}

TEST(MemberRecordFormatterTest, FieldsOfARecordWithoutTimeOrCrc) {
  ArchiveEntry entry;
  // The text is 20 characters wide, like a real stamp, so the column keeps its width.
  EXPECT_EQ(StampField(entry), " Unsupported format ");
  EXPECT_EQ(CrcField(entry), "");
  EXPECT_EQ(SecurityField(entry), "");
  EXPECT_EQ(RemarkField(entry), "");
  entry.Deleted = true;
  EXPECT_EQ(RemarkField(entry), "Deleted");
  entry.SetCrc16(0x00FF);
  // Leading zeros are kept and four blanks fill the field to the eight characters of a 32-bit CRC.
  // Without a CRC it is empty, not blank.
  EXPECT_EQ(CrcField(entry), "00FF    ");
  entry.Security = SecurityMark::Authenticity;
  EXPECT_EQ(SecurityField(entry), "-AV");
}

TEST(MemberRecordFormatterTest, TheStoredPathIsKeptWholeAndListedAsDosKeptIt) {
  ArchiveEntry entry;
  // 100 + 1 + 99 makes 200 characters. Name keeps the first 127, that is the directory, the slash
  // and 26 of the n's, while StoredPath keeps them all.
  std::string path = std::string(100, 'd') + "/" + std::string(99, 'n');
  entry.SetPath(path, NameEncoding::Utf8);
  EXPECT_EQ(entry.StoredPath, path);
  EXPECT_EQ(entry.Encoding, NameEncoding::Utf8);
  EXPECT_EQ(entry.Name.str(), path.substr(0, 127));
  // The date is the high word: 1D9Fh is 14 << 9 | 12 << 5 | 31, and BF7Dh is 23 << 11 | 59 << 5 |
  // 29.
  entry.SetDosStamp(0x1D9FBF7D);
  EXPECT_EQ(StampField(entry), "23:59:58 31 Dec 1994");
  // Setting a host time, even 0, drops the DOS stamp, so the two never stand together.
  entry.SetHostTime(0);
  EXPECT_FALSE(entry.DosStamp.has_value());
}

}  // namespace
}  // namespace sb
