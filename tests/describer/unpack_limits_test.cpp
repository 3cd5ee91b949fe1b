// The unpacking limits: "LIMIT" lines of the unpacker file and the
// environment's overrides; anything malformed changes nothing.
#include "describer/unpack_limits.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "describer/describer_test_support.h"

namespace sb {
namespace {

// GoogleTest makes a new fixture object for each test, so each one starts from the default limits.
class UnpackLimitsTest : public ::testing::Test {
 protected:
  UnpackLimits limits;
};

// A field added to UnpackLimits has to be added here as well, or the tests that nothing else
// changed would overlook it.
bool SameLimits(const UnpackLimits& a, const UnpackLimits& b) {
  return a.Bytes == b.Bytes && a.Files == b.Files && a.Seconds == b.Seconds &&
         a.ImportBytes == b.ImportBytes && a.ImportLines == b.ImportLines;
}

TEST_F(UnpackLimitsTest, WellFormedLinesSetTheirLimit) {
  const struct {
    const char* line;
    // A pointer to member lets one loop check different fields: each row names the field its line
    // should set.
    std::uint64_t UnpackLimits::*field;
    std::uint64_t value;
  } cases[] = {
      {"LIMIT BYTES 64M", &UnpackLimits::Bytes, 64ull << 20},
      {"limit bytes 3g", &UnpackLimits::Bytes, 3ull << 30},
      {"Limit Bytes 1000", &UnpackLimits::Bytes, 1000},
      {"LIMIT FILES 2k", &UnpackLimits::Files, 2048},
      {"LIMIT FILES 1", &UnpackLimits::Files, 1},
      {"  LIMIT\tSECONDS   30  ", &UnpackLimits::Seconds, 30},
      {"LIMIT IMPORTBYTES 8K", &UnpackLimits::ImportBytes, 8192},
      {"LIMIT importlines 007", &UnpackLimits::ImportLines, 7},
      {"LIMIT BYTES 999999999999", &UnpackLimits::Bytes, 999999999999ull},
      {"LIMIT BYTES 1023G", &UnpackLimits::Bytes, 1023ull << 30},
  };
  for (const auto& c : cases) {
    limits = UnpackLimits{};
    UnpackLimits expected;
    // The expected limits are the defaults with one field replaced, so the comparison also shows
    // that the line left the others alone.
    expected.*c.field = c.value;
    EXPECT_TRUE(ApplyLimitLine(limits, c.line)) << c.line;
    EXPECT_TRUE(SameLimits(limits, expected)) << c.line;
  }
}

// Length and size are separate bounds. A number of 13 digits is refused though 64 bits could hold
// it, while 12 digits were taken above. 17179869184 has only 11, but it is 2 to the 34th, and G
// multiplies by 2 to the 30th: the product, 2 to the 64th, would wrap to 0.
TEST_F(UnpackLimitsTest, MalformedLinesChangeNothing) {
  const char* lines[] = {
      "LIMIT BYTES 0",
      "LIMIT BYTES 0K",
      "LIMIT BYTES -5",
      "LIMIT BYTES +5",
      "LIMIT BYTES 5X",
      "LIMIT BYTES 5MB",
      "LIMIT BYTES K",
      "LIMIT BYTES 0x10",
      "LIMIT BYTES 1.5M",
      "LIMIT BYTES",
      "LIMIT BYTES 5 6",
      "LIMIT BYTES 5 # a comment",
      "LIMIT SIZE 5",
      "LIMIT 5",
      "LIMITS BYTES 5",
      "BYTES 5",
      "",
      "LIMIT BYTES 1234567890123",
      // Numbers that do not fit once multiplied: never wrapped round to a
      // small limit or to none.
      "LIMIT BYTES 17179869184G",
      "LIMIT FILES 999999999999G",
      "LIMIT SECONDS 99999999999999999999",
  };
  limits.Bytes = 12345;  // not a default, so that a reset would show
  UnpackLimits before = limits;
  for (const char* line : lines) {
    EXPECT_FALSE(ApplyLimitLine(limits, line)) << line;
    // Compared after each line, so the message names the very line that changed something.
    EXPECT_TRUE(SameLimits(limits, before)) << line;
  }
}

TEST_F(UnpackLimitsTest, TheEnvironmentOverrides) {
  sbtest::ScopedEnv bytes("SB_LIMIT_BYTES", "2M");
  sbtest::ScopedEnv files("SB_LIMIT_FILES", "50");
  sbtest::ScopedEnv seconds("SB_LIMIT_SECONDS", "junk");
  sbtest::ScopedEnv importBytes("SB_LIMIT_IMPORTBYTES", "0");
  sbtest::ScopedEnv importLines("SB_LIMIT_IMPORTLINES", "12");
  // The file's 9 is set first, as in a real run, so that the 50 from the environment has something
  // to replace.
  ASSERT_TRUE(ApplyLimitLine(limits, "LIMIT FILES 9"));
  // The "junk" and the "0" are passed over, leaving those two limits at their defaults.
  ApplyLimitEnvironment(limits);
  UnpackLimits expected;
  expected.Bytes = 2ull << 20;
  expected.Files = 50;
  expected.ImportLines = 12;
  EXPECT_TRUE(SameLimits(limits, expected));
}

// Besides the false result, the caller can ask for the reason through the last argument. The rule
// for an amount is added to each reason, even when the fault lies elsewhere.
TEST_F(UnpackLimitsTest, AMalformedLimitSaysWhatIsWrong) {
  const struct {
    const char* line;
    const char* problem;  // before the rule for an amount
  } cases[] = {
      {"LIMIT BYTES lots", "\"lots\" is no amount"},
      {"LIMIT BYTES 0", "\"0\" is no amount"},
      {"LIMIT BYTES", "LIMIT BYTES needs a number"},
      {"LIMIT", "LIMIT needs a name and a number"},
      {"LIMIT SIZE 5", "LIMIT SIZE names no limit"},
      {"LIMIT FILES 5 6", "something follows the amount"},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_FALSE(ApplyLimitLine(limits, c.line, &problem)) << c.line;
    EXPECT_EQ(problem,
              std::string(c.problem) + " (a whole number of 1 or more, K, M or G after it)");
  }
  // A line that is no LIMIT line at all is none of its business.
  std::string problem;
  // The result is false here too. The empty problem is what tells a line meant for another reader
  // from a malformed LIMIT line.
  EXPECT_FALSE(ApplyLimitLine(limits, "7 0 unzip $F", &problem));
  EXPECT_EQ(problem, "");
}

TEST_F(UnpackLimitsTest, AMalformedVariableIsNamedAndChangesNothing) {
  sbtest::ScopedEnv bytes("SB_LIMIT_BYTES", "banana");
  sbtest::ScopedEnv files("SB_LIMIT_FILES", "20");
  sbtest::ScopedEnv seconds("SB_LIMIT_SECONDS", "");
  std::vector<std::string> problems = ApplyLimitEnvironment(limits);
  // One problem for three variables: 20 is valid, and an empty variable is not reported.
  ASSERT_EQ(problems.size(), 1u);
  // The message quotes the limit still in force, here the default of 512 times 1048576 bytes, so a
  // new default means a new text here.
  EXPECT_EQ(problems[0],
            "SB_LIMIT_BYTES=banana: no amount (a whole number of 1 or more, K, M or G after it); "
            "LIMIT BYTES stays 536870912");
  EXPECT_EQ(limits.Bytes, UnpackLimits{}.Bytes);
  EXPECT_EQ(limits.Files, 20u);
}

// A limit is passed only by going over it. Four files of one byte break the limit of 3 files but
// stay far below 100 bytes; one file of 101 bytes breaks only the byte limit. Each directory thus
// has a single right answer.
TEST_F(UnpackLimitsTest, AnUploadOverALimitIsToldThatOneLimit) {
  limits.Files = 3;
  limits.Bytes = 100;
  EXPECT_EQ(OverLimitText(limits, UnpackLimit::Files), "more than 3 files (LIMIT FILES)");
  EXPECT_EQ(OverLimitText(limits, UnpackLimit::Bytes), "more than 100 bytes (LIMIT BYTES)");
  sbtest::ScratchDir many;
  for (const char* name : {"a", "b", "c", "d"}) many.Write(name, "x");
  sbtest::ScratchDir large;
  large.Write("big", std::string(101, 'x'));
  for (const auto& [dir, over] :
       {std::pair<sbtest::ScratchDir*, UnpackLimit>{&many, UnpackLimit::Files},
        {&large, UnpackLimit::Bytes}}) {
    // The check works on an open directory, which the caller opens and closes itself.
    int fd = ::open(dir->path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(LimitReachedIn(fd, limits), over) << dir->path();
    ::close(fd);
  }
}

// None of the defaults may be 0, which is also no valid amount in a LIMIT line.
TEST_F(UnpackLimitsTest, DefaultsAreSetAndBounded) {
  const UnpackLimits& l = limits;
  for (std::uint64_t value : {l.Bytes, l.Files, l.Seconds, l.ImportBytes, l.ImportLines})
    EXPECT_GT(value, 0u);
  // A description file is read in bounded pieces, far below megabytes.
  EXPECT_LT(l.ImportBytes, 1u << 20);
}

}  // namespace
}  // namespace sb
