// The name list of --files-from read as the hostile input it is: a name is
// at most the system's path bound, a longer line is told once and passed
// over without being held, a line (not a NUL-separated name) with a NUL
// byte names nothing, and a list that goes on without names (a sparse
// file, /dev/zero) ends the list instead of the run going on for ever.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "support/engines_test.h"
#include "support/test_support.h"
#include "viewer/collection.h"

namespace sbtest {
namespace {

constexpr std::size_t MaxName = PATH_MAX - 1;

struct ListRun {
  std::string out;
  std::string err;
  int code = -1;
};

class NameListTest : public EnginesTest {
 protected:
  ListRun Run(std::istream& list, bool nul) {
    sb::CollectOptions options;
    options.NameList = &list;
    options.NulNames = nul;
    options.NameListName = "names";
    options.Jobs = 2;
    std::ostringstream out, err;
    sb::StreamSink sink(out, err);
    ListRun run;
    run.code = sb::PrintCollection({}, options, sink);
    run.out = out.str();
    run.err = err.str();
    return run;
  }
  ListRun Run(const std::string& bytes, bool nul) {
    std::istringstream list(bytes);
    return Run(list, nul);
  }
};

// A long line between two good names: both names are described, in their
// place, and the line is told once by its number, with -0 and without.
TEST_F(NameListTest, ALineLongerThanANameIsToldAndPassedOverBetweenTwoGoodNames) {
  ScratchDir dir;
  std::string first = dir.Write("FIRST.TXT", "first\r\n");
  std::string second = dir.Write("SECOND.TXT", "second\r\n");
  struct Case {
    std::size_t length;
    bool told;  // as too long; else tried as a name, and not found
  } const cases[] = {
      {MaxName, false},
      {MaxName + 1, true},
      {PATH_MAX * 3 + 17, true},
      {5 * 64 * 1024 + 3, true},  // over several of the reader's pieces
  };
  for (bool nul : {false, true}) {
    char end = nul ? '\0' : '\n';
    for (const Case& c : cases) {
      SCOPED_TRACE((nul ? "-0, " : "lines, ") + std::to_string(c.length));
      std::string longName = dir.path() + "/" + std::string(c.length - dir.path().size() - 1, 'L');
      ListRun run = Run(first + end + longName + end + second + end, nul);
      EXPECT_EQ(run.code, 1);
      EXPECT_EQ(run.out.find("==> " + first + " <=="), 0u) << run.out;
      EXPECT_NE(run.out.find("\n==> " + second + " <==\n"), std::string::npos) << run.out;
      std::string told = std::string("nc_sb: ") + (nul ? "name" : "line") +
                         " 2 of the list names is longer than " + std::to_string(MaxName) +
                         " bytes: skipped\n";
      if (c.told) {
        EXPECT_EQ(run.err, told);
        EXPECT_EQ(run.out.find("LLLL"), std::string::npos);
      } else {
        EXPECT_EQ(run.err, "nc_sb: " + longName + ": File name too long\n");
      }
    }
  }
}

// Empty entries are no names; the last entry needs no end; a line with a
// NUL byte would open the file its first part names.
TEST_F(NameListTest, EmptyEntriesAreSkippedAndALineWithANulNamesNothing) {
  ScratchDir dir;
  std::string file = dir.Write("A.TXT", "text\r\n");
  // "A.TXT\0tail" would open A.TXT.
  ListRun lines = Run("\n\n" + file + std::string("\0tail\n\n", 7) + file, false);
  EXPECT_EQ(lines.code, 1);
  EXPECT_EQ(lines.err, "nc_sb: line 3 of the list names holds a NUL byte: skipped\n");
  EXPECT_EQ(lines.out, "==> " + file + " <==\n\n A.TXT:\n    ASCII file\n");
  ListRun nul = Run(std::string("\0\0", 2) + file + std::string("\0\0", 2) + file, true);
  EXPECT_EQ(nul.code, 0) << nul.err;
  EXPECT_EQ(nul.err, "");
  std::string record = "==> " + file + " <==\n\n A.TXT:\n    ASCII file\n";
  EXPECT_EQ(nul.out, record + "\n" + record);
}

// A stream that never ends, of one byte, as /dev/zero is; it counts what
// it gave.
class EndlessBuffer : public std::streambuf {
 public:
  explicit EndlessBuffer(char byte) : bytes_(4096, byte) {}
  std::size_t given = 0;

 protected:
  int_type underflow() override {
    given += bytes_.size();
    setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
    return traits_type::to_int_type(bytes_[0]);
  }

 private:
  std::string bytes_;
};

// An endless line, or endless empty names: the run ends, told why, having
// read little more than the stretch without a name that ends a list.
TEST_F(NameListTest, AListThatGoesOnWithoutNamesEnds) {
  ScratchDir dir;
  std::string file = dir.Write("A.TXT", "text\r\n");
  struct Case {
    char byte;
    bool nul;
    std::string err;
  } const cases[] = {
      {'\0', false,
       "nc_sb: line 2 of the list names is longer than 4095 bytes: skipped\n"
       "nc_sb: the list names holds more than 1 MiB without a name from line 2 on: the rest is "
       "not read\n"},
      {'x', false,
       "nc_sb: line 2 of the list names is longer than 4095 bytes: skipped\n"
       "nc_sb: the list names holds more than 1 MiB without a name from line 2 on: the rest is "
       "not read\n"},
      {'\0', true,
       "nc_sb: the list names holds more than 1 MiB without a name from name 2 on: the rest is "
       "not read\n"},
      {'\n', false,
       "nc_sb: the list names holds more than 1 MiB without a name from line 2 on: the rest is "
       "not read\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int{c.byte}) + (c.nul ? " -0" : ""));
    EndlessBuffer endless(c.byte);
    // The good name first, through a stream of its own ahead of the endless one.
    std::stringbuf head(file + (c.nul ? '\0' : '\n'));
    class Joined : public std::streambuf {
     public:
      Joined(std::streambuf& first, std::streambuf& second) : first_(first), second_(second) {}

     protected:
      int_type underflow() override {
        std::streambuf& from = first_.sgetc() != traits_type::eof() ? first_ : second_;
        std::streamsize got = from.sgetn(piece_, sizeof piece_);
        if (got <= 0) return traits_type::eof();
        setg(piece_, piece_, piece_ + got);
        return traits_type::to_int_type(piece_[0]);
      }

     private:
      std::streambuf& first_;
      std::streambuf& second_;
      char piece_[1000];
    } joined(head, endless);
    std::istream list(&joined);
    ListRun run = Run(list, c.nul);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "==> " + file + " <==\n\n A.TXT:\n    ASCII file\n");
    EXPECT_EQ(run.err, c.err);
    EXPECT_LT(endless.given, 1024u * 1024 + 2 * 64 * 1024);
  }
}

}  // namespace
}  // namespace sbtest
