/*
 * Builds the frames that carry an archive walk, cuts them open again and compares the outcome with
 * what went in. MemberFrame, MemberEndFrame and WalkEndFrame give a header followed by a payload;
 * the tests parse the two apart, since the Parse functions for payloads expect the header to be
 * gone. Bad payloads are made by spoiling good ones. FrameOrder is tested on headers alone, as it
 * judges the sequence of types, indexes and lengths.
 */
#include "describer/member_frames.h"

#include <gtest/gtest.h>

#include <vector>

namespace sb {
namespace {

// The result only views bytes, which must outlive it. from may be at most the size, because the
// unsigned subtraction would otherwise wrap to a huge length.
std::span<const std::uint8_t> Span(const std::string& bytes, std::size_t from = 0) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()) + from, bytes.size() - from};
}

// The span has a fixed extent, so the frame must hold at least FrameHeaderBytes bytes.
FrameHeader HeaderOf(const std::string& frame) {
  return ParseFrameHeader(std::span<const std::uint8_t, FrameHeaderBytes>(
      reinterpret_cast<const std::uint8_t*>(frame.data()), FrameHeaderBytes));
}

TEST(MemberFrames, AMemberComesThroughAsTheWalkGaveIt) {
  ArchiveEntry entry;
  entry.SetPath("DOCS\\READ\x82.ME");
  entry.Encrypted = true;
  // This is -3153600000, negative and beyond 32 signed bits, so a narrowed or unsigned field would
  // show.
  entry.SetHostTime(-86400LL * 365 * 100);
  std::string frame = MemberFrame(7, entry);
  FrameHeader header = HeaderOf(frame);
  EXPECT_EQ(header.Type, FrameType::Member);
  EXPECT_EQ(header.Index, 7u);
  ASSERT_EQ(header.Length, frame.size() - FrameHeaderBytes);
  std::optional<MemberRecord> member = ParseMember(Span(frame, FrameHeaderBytes));
  ASSERT_TRUE(member);
  EXPECT_EQ(member->StoredPath, "DOCS\\READ\x82.ME");
  EXPECT_EQ(member->Name, "DOCS\\READ\x82.ME");
  EXPECT_TRUE(member->Encrypted);
  EXPECT_FALSE(member->Directory || member->Deleted || member->NegativeSize);
  EXPECT_FALSE(member->DosStamp);
  EXPECT_EQ(member->HostTime, -86400LL * 365 * 100);

  // The entry still had its host time; setting a DOS stamp must leave the record with the stamp
  // alone.
  entry.SetDosStamp(0x1C6748A1);
  entry.OrigSize = -1;
  member = ParseMember(Span(MemberFrame(0, entry), FrameHeaderBytes));
  ASSERT_TRUE(member);
  EXPECT_EQ(member->DosStamp, 0x1C6748A1u);
  EXPECT_FALSE(member->HostTime);
  EXPECT_TRUE(member->NegativeSize);
}

TEST(MemberFrames, AMembersTypeComesThroughAndNoOtherType) {
  for (EntryType type :
       {EntryType::File, EntryType::Link, EntryType::HardLink, EntryType::Special}) {
    ArchiveEntry entry;
    entry.SetPath("LINK.TXT");
    entry.Type = type;
    // The temporary frame lives until the end of this statement, long enough for the span into it.
    std::optional<MemberRecord> member = ParseMember(Span(MemberFrame(0, entry), FrameHeaderBytes));
    ASSERT_TRUE(member);
    EXPECT_EQ(member->Type, type);
    EXPECT_EQ(member->Name, "LINK.TXT");
  }
  ArchiveEntry entry;
  entry.SetPath("LINK.TXT");
  std::string unknownType = MemberFrame(0, entry).substr(FrameHeaderBytes);
  // Only byte 16 of an otherwise valid payload changes, so the refusal can come from nothing but
  // the type.
  unknownType[16] = 4;
  EXPECT_FALSE(ParseMember(Span(unknownType)));
}

TEST(MemberFrames, ALongPathIsCutToTheBound) {
  ArchiveEntry entry;
  entry.SetPath(std::string(MaxStoredPath + 100, 'A'));
  std::optional<MemberRecord> member = ParseMember(Span(MemberFrame(0, entry), FrameHeaderBytes));
  ASSERT_TRUE(member);
  EXPECT_EQ(member->StoredPath.size(), MaxStoredPath);
}

TEST(MemberFrames, PayloadsThatCannotBeAreRefused) {
  ArchiveEntry entry;
  entry.SetPath("A.TXT");
  const std::string member = MemberFrame(0, entry).substr(FrameHeaderBytes);
  std::string unknownFlag = member;
  unknownFlag[0] = static_cast<char>(0x40);
  std::string longer = member + "x";
  std::string pathTooLong = member;
  // Both bytes at 0xFF read as 65535 in either byte order, far more than the few bytes that
  // follow.
  pathTooLong[13] = static_cast<char>(0xFF);
  pathTooLong[14] = static_cast<char>(0xFF);
  // The lengths must fit exactly: one byte missing is refused just as one byte too many.
  for (const std::string& bad : {member.substr(0, 10), member.substr(0, member.size() - 1), longer,
                                 unknownFlag, pathTooLong})
    EXPECT_FALSE(ParseMember(Span(bad)));

  const std::string end =
      MemberEndFrame(0, {true, decode::Result::BadCrc, "stored 1234ABCD"}).substr(FrameHeaderBytes);
  std::optional<MemberEndRecord> read = ParseMemberEnd(Span(end));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Result, decode::Result::BadCrc);
  EXPECT_EQ(read->Detail, "stored 1234ABCD");
  std::string badResult = end;
  badResult[1] = 7;
  std::string badDecoded = end;
  // The first byte is a yes or no, so 2 is refused although it would count as true in C++.
  badDecoded[0] = 2;
  for (const std::string& bad : {badResult, badDecoded, end + "x", end.substr(0, 3)})
    EXPECT_FALSE(ParseMemberEnd(Span(bad)));

  const std::string walk =
      WalkEndFrame(3, {WalkEnd::CutShort, HiddenMembers::None}).substr(FrameHeaderBytes);
  ASSERT_TRUE(ParseWalkEnd(Span(walk)));
  EXPECT_EQ(ParseWalkEnd(Span(walk))->End, WalkEnd::CutShort);
  // The lengths are given because a zero byte would end a plain C string. The first two cases each
  // spoil one of the two bytes.
  for (const std::string& bad :
       {std::string("\x04\x00", 2), std::string("\x00\x05", 2), walk + "x", walk.substr(0, 1)})
    EXPECT_FALSE(ParseWalkEnd(Span(bad)));
}

// The first case shows the rule: member 0 opens, takes data of up to 65536 bytes a frame and
// closes; the next must be member 1; the walk's end carries the count, 2, and nothing is accepted
// after it.
TEST(FrameOrder, FramesComeOnlyInTheirOrderAndWithinTheirBounds) {
  using T = FrameType;
  struct Step {
    T type;
    std::uint32_t index;
    std::uint32_t length;
    bool accepted;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"a walk of two members",
       {{T::Member, 0, 20, true},
        {T::Data, 0, 65536, true},
        {T::Data, 0, 1, true},
        {T::MemberEnd, 0, 4, true},
        {T::Member, 1, 20, true},
        {T::MemberEnd, 1, 4, true},
        {T::WalkEnd, 2, 2, true},
        {T::Member, 2, 20, false}}},
      {"an empty walk", {{T::WalkEnd, 0, 2, true}}},
      {"a member skipped", {{T::Member, 1, 20, false}}},
      {"a member again", {{T::Member, 0, 20, true}, {T::Member, 0, 20, false}}},
      {"bytes of no member", {{T::Data, 0, 10, false}}},
      {"bytes of another member", {{T::Member, 0, 20, true}, {T::Data, 1, 10, false}}},
      {"too many bytes at once", {{T::Member, 0, 20, true}, {T::Data, 0, 65537, false}}},
      {"no bytes", {{T::Member, 0, 20, true}, {T::Data, 0, 0, false}}},
      {"a member too long", {{T::Member, 0, 17 + 4096 + 256, false}}},
      {"a member too short", {{T::Member, 0, 16, false}}},
      {"an end too long", {{T::Member, 0, 20, true}, {T::MemberEnd, 0, 4 + 513, false}}},
      {"an end of no member", {{T::MemberEnd, 0, 4, false}}},
      {"the walk's end inside a member", {{T::Member, 0, 20, true}, {T::WalkEnd, 0, 2, false}}},
      {"the walk's end of a wrong count", {{T::WalkEnd, 1, 2, false}}},
      {"an unknown type", {{static_cast<T>(9), 0, 2, false}}},
  };
  for (const Case& c : cases) {
    // The order remembers earlier frames, so each case needs a new one. A refusal is the last step
    // of its case; what follows a refused frame is left untested.
    FrameOrder order;
    for (const Step& step : c.steps)
      EXPECT_EQ(order.Accept({step.type, step.index, step.length}), step.accepted) << c.what;
  }
}

}  // namespace
}  // namespace sb
