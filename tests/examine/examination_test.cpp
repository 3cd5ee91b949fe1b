// One examination, written by either record writer: the records a walk
// hands over as it goes are the records of the examination kept whole and
// written again, and the listing holds the same typed members as the
// archive's own lister shows.
#include "examine/examination.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "examine/json_record.h"
#include "examine/record_writer.h"
#include "examine/text_record.h"
#include "host/file_head.h"
#include "support/test_support.h"

namespace sbtest {
namespace {

using sb::Examination;
using sb::Examined;

// Examines a fixture once while a text writer and a JSON writer both receive the walk's records,
// then feeds the kept Examination to two fresh writers and compares the results byte for byte.
// ExamineTwice drives this: BothWriters passes each call of the walk on to the two writers, and
// WriteAgain repeats the writing from the kept result alone. The remaining tests look inside that
// result, at an archive's members and verdicts and at a plain file's kind and facts.
struct Written {
  std::string text;
  std::string json;
};

// The file examined once with its members kept, each writer fed as the
// walk goes; then the kept examination written again by fresh writers.
struct Twice {
  Examination found;
  Written streamed;
  Written again;
};

Written WriteAgain(const Examination& found) {
  Written written;
  // These two sinks must treat lines just as those in ExamineTwice do, since both texts are
  // compared byte for byte. Ordinary lines gain a newline, while error lines gain only a prefix.
  sb::LineSink out = [&](std::string_view line) { (written.text += line) += '\n'; };
  sb::LineSink err = [&](std::string_view line) { (written.text += "error: ") += line; };
  sb::TextRecordWriter text(sb::TextStyle{sb::LineText::Utf8}, out, err);
  sb::JsonRecordWriter json(written.json);
  sb::WriteExamination(found, text);
  sb::WriteExamination(found, json);
  return written;
}

// Both writers at once, as one walk passes the members.
class BothWriters final : public sb::RecordWriter {
 public:
  // Holds references only, so both writers must outlive this object. Each call goes to first
  // before second.
  BothWriters(sb::RecordWriter& first, sb::RecordWriter& second) : first_(first), second_(second) {}
  void BeginArchive(const Examination& found) override {
    first_.BeginArchive(found);
    second_.BeginArchive(found);
  }
  void Member(const sb::ArchiveEntry& entry, const sb::decode::Outcome* test) override {
    first_.Member(entry, test);
    second_.Member(entry, test);
  }
  void End(const Examination& found) override {
    first_.End(found);
    second_.End(found);
  }

 private:
  sb::RecordWriter& first_;
  sb::RecordWriter& second_;
};

Twice ExamineTwice(const std::string& fixture, bool test) {
  Twice twice;
  sb::LineSink out = [&](std::string_view line) { (twice.streamed.text += line) += '\n'; };
  sb::LineSink err = [&](std::string_view line) { (twice.streamed.text += "error: ") += line; };
  sb::TextRecordWriter text(sb::TextStyle{sb::LineText::Utf8}, out, err);
  sb::JsonRecordWriter json(twice.streamed.json);
  BothWriters both(text, json);
  sb::ExamineOptions options;
  // WriteAgain has only the Examination to work from, so the members must stay in it after the
  // walk.
  options.KeepMembers = true;
  if (test) options.Test = sb::decode::Limits{};
  host::FileHead file;
  file.Open(FixturePath(fixture));
  twice.found = sb::Examine(file, "NAME", options, both);
  // The file is closed before the second writing, so that writing can draw only on what the
  // examination kept.
  file.Close();
  twice.again = WriteAgain(twice.found);
  return twice;
}

TEST(Examination, AKeptExaminationWritesTheRecordsItsWalkWrote) {
  for (const char* fixture : {"archive/stored.zip", "ident/gif87.gif"}) {
    for (bool test : {false, true}) {
      SCOPED_TRACE(std::string(fixture) + (test ? " tested" : ""));
      Twice twice = ExamineTwice(fixture, test);
      // Two empty texts would compare equal, so the streamed one must first be shown to hold
      // something.
      EXPECT_FALSE(twice.streamed.text.empty());
      EXPECT_EQ(twice.again.text, twice.streamed.text);
      EXPECT_EQ(twice.again.json, twice.streamed.json);
      EXPECT_EQ(twice.streamed.json.back(), '\n');
      // The first newline is also the last character, so the whole JSON record stands on one line.
      EXPECT_EQ(twice.streamed.json.find('\n'), twice.streamed.json.size() - 1);
    }
  }
}

TEST(Examination, AnArchiveHoldsItsTypedMembersAndHowItsWalkAndTestEnded) {
  SB_NEED_PROGRAM("unzip");
  Twice twice = ExamineTwice("archive/stored.zip", true);
  const Examination& found = twice.found;
  ASSERT_EQ(found.What, Examined::Archive);
  ASSERT_TRUE(found.Archive);
  EXPECT_EQ(found.KindName(), "zip");
  EXPECT_EQ(found.Archive->Walk, sb::WalkEnd::Complete);
  // The tally is counted apart from the list, so a member counted but not kept would show here.
  EXPECT_EQ(found.Archive->Members.size(), found.Archive->Tally.listed);
  // The names unzip lists, in its order.
  RunOutput listed = RunCommand("/usr/bin/unzip", {"-Z1", FixturePath("archive/stored.zip")});
  std::string names;
  for (const sb::ExaminedMember& member : found.Archive->Members) {
    // With -Z1 unzip prints one bare name a line, so a newline after each StoredPath gives text
    // that can be compared whole, order included.
    names += member.Entry.StoredPath + "\n";
    // ASSERT ends the test here when a member has no outcome, before the next line dereferences
    // it.
    ASSERT_TRUE(member.Test);
    EXPECT_EQ(member.Test->result, sb::decode::Result::Ok);
  }
  EXPECT_EQ(names, listed.out);
  EXPECT_EQ(found.Tested(), sb::TestVerdict::Sound);
  EXPECT_FALSE(found.Failed());
}

TEST(Examination, AFileThatIsNoArchiveHoldsItsIdentification) {
  Twice twice = ExamineTwice("ident/gif87.gif", false);
  const Examination& found = twice.found;
  ASSERT_EQ(found.What, Examined::File);
  ASSERT_TRUE(found.File);
  EXPECT_EQ(found.KindName(), "gif");
  EXPECT_TRUE(found.File->Facts.NumberOf("width"));
  EXPECT_NE(twice.streamed.json.find("\"what\":\"file\",\"kind\":\"gif\",\"lines\":["),
            std::string::npos);
  EXPECT_NE(twice.streamed.text.find("\n NAME:\n    "), std::string::npos);
  // ExamineTwice was told not to test, so there must be no verdict.
  EXPECT_FALSE(found.Tested());
}

}  // namespace
}  // namespace sbtest
