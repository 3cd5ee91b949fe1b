// Host names for a terminal: the rule of TerminalName, case by case.
#include "common/terminal_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TerminalNameTest, ControlsAndBytesThatAreNoUtf8AreEscapedAndTheRestStays) {
  struct Case {
    std::string bytes;
    std::string shown;
  } const cases[] = {
      {"", ""},
      {"plain-NAME_1.TXT", "plain-NAME_1.TXT"},
      {"with blank", "with blank"},
      // Printable UTF-8 of two, three and four bytes stays.
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"x\x1b[31mRED", "x\\e[31mRED"},
      {"\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
      {std::string("nul\0one", 7), "nul\\x00one"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
      {"back\\slash", "back\\\\slash"},
      // A C1 control as UTF-8 (U+009B, the one-byte CSI) shows its bytes.
      {"c1\xc2\x9b"
       "31m",
       "c1\\xc2\\x9b31m"},
      {"\xc2\x80\xc2\x9f\xc2\xa0", "\\xc2\\x80\\xc2\\x9f\xc2\xa0"},
      // Raw C1 bytes, a stray continuation, a cut sequence, an overlong one,
      // a surrogate and a lead byte that never begins one.
      {"\x9b"
       "31m",
       "\\x9b31m"},
      {"a\x80z", "a\\x80z"},
      {"cut\xe2\x82", "cut\\xe2\\x82"},
      {"\xc0\xaf", "\\xc0\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xff\xfe", "\\xff\\xfe"},
      // After a byte that begins no valid sequence, the next is looked at anew.
      {"\xe2\xc3\xa9", "\\xe2\xc3\xa9"},
  };
  for (const Case& c : cases) EXPECT_EQ(sb::TerminalName(c.bytes), c.shown) << c.shown;
}

}  // namespace
