// What an imported description keeps (its CP437 text, colours and cursor
// moves) and what goes (NUL and the other controls, terminal control
// strings, queries and reports, character sets and keypad modes, an ESC or
// a string that could join the next line).
#include "describer/description_filter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace sb {
namespace {

// The lines go to one filter in order, and line i must come out as kept[i], so both lists need the
// same length. The text in what names the test and marks its failures.
struct FilterCase {
  const char* what;
  std::vector<std::string> lines;
  std::vector<std::string> kept;
};

// The counter is an int because an unsigned char would wrap from FFh to 0 and the loop would not
// end.
std::string AllHighBytes() {
  std::string bytes;
  for (int b = 0x80; b <= 0xFF; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// Kept as a separate string so that a letter after it can't be read as part of the hex escape:
// "\x1Bc" would be one number, not ESC and c. It stands before the table because objects of one
// source file are initialised in the order they are defined.
const std::string Esc = "\x1B";

// Literals are split after a hex escape when a hex digit follows, since "\x05b" would be the
// single number 5Bh. Inputs holding NUL are built with an explicit length, as the constructor
// would otherwise stop at the first zero byte. Cases with several lines test what the filter
// carries from one call to the next: a string left open in "one" is dropped at that line's end, so
// "all of it" comes through whole and a later BEL is just a stray control.
const FilterCase FilterCases[] = {
    {"plain text", {"Hello, World!  ~`{}|"}, {"Hello, World!  ~`{}|"}},
    {"CP437 bytes 80h-FFh", {AllHighBytes()}, {AllHighBytes()}},
    {"tab, form feed and carriage return stay", {"a\tb\fc\rd\n"}, {"a\tb\fc\rd\n"}},
    {"ENQ goes, or the terminal types its answerback",
     {"a\x05"
      "b"},
     {"ab"}},
    {"the other controls go",
     {"\x01\x02\x03\x04\x06\x07\x08\x0B\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18"
      "\x19\x1A\x1C\x1D\x1E\x1Fz\x7F"},
     {"z\x7F"}},
    {"line drawing set goes", {"a" + Esc + "(0lqk" + Esc + "(Bb"}, {"alqkb"}},
    {"G1 to G3 sets and shifting into them go",
     {"a" + Esc + ")0" + Esc + "*0" + Esc + "+B" + Esc + "-A" +
      "\x0E"
      "b\x0F"},
     {"ab"}},
    {"keypad application and numeric modes go", {"a" + Esc + "=b" + Esc + ">c"}, {"abc"}},
    {"screen fill test goes", {"a" + Esc + "#8b"}, {"ab"}},
    {"double-size lines go", {Esc + "#3top" + Esc + "#6wide"}, {"topwide"}},
    {"8-bit controls are not switched on", {"a" + Esc + " Gb"}, {"ab"}},
    {"a broken charset escape goes, its breaker stays", {"a" + Esc + "(\t0b"}, {"a\t0b"}},
    {"an unterminated DCS ends at the line end",
     {"a" + Esc + "Pq#0;2;0", "next line"},
     {"a", "next line"}},
    {"an unterminated OSC ends at the line end",
     {"a" + Esc + "]0;title", "next line"},
     {"a", "next line"}},
    {"colours",
     {Esc + "[1;31mRED" + Esc + "[0m " + Esc + "[m"},
     {Esc + "[1;31mRED" + Esc + "[0m " + Esc + "[m"}},
    {"erasing and positions",
     {Esc + "[2J" + Esc + "[10;5H*" + Esc + "[K" + Esc + "[3;4f" + Esc + "[J"},
     {Esc + "[2J" + Esc + "[10;5H*" + Esc + "[K" + Esc + "[3;4f" + Esc + "[J"}},
    {"cursor moves, saving and modes",
     {Esc + "[3A" + Esc + "[2B" + Esc + "[C" + Esc + "[4D" + Esc + "[s" + Esc + "[u" + Esc +
      "[?7h" + Esc + "[?25l"},
     {Esc + "[3A" + Esc + "[2B" + Esc + "[C" + Esc + "[4D" + Esc + "[s" + Esc + "[u" + Esc +
      "[?7h" + Esc + "[?25l"}},
    {"screen modes stay, reporting modes go",
     {Esc + "[=13h" + Esc + "[7h" + Esc + "[?1000h" + Esc + "[?1004h" + Esc + "[?2004h" + "a" +
      Esc + "[?9l" + Esc + "[4h"},
     {Esc + "[=13h" + Esc + "[7h" + "a"}},
    {"OSC title ended by BEL", {"a" + Esc + "]0;owned\x07" + "b"}, {"ab"}},
    {"OSC title ended by ESC \\", {"a" + Esc + "]2;owned" + Esc + "\\b"}, {"ab"}},
    {"OSC 52 clipboard", {Esc + "]52;c;cm0gLXJmIH4=\x07text"}, {"text"}},
    {"DCS", {"a" + Esc + "P$q\"p" + Esc + "\\b"}, {"ab"}},
    {"APC", {"a" + Esc + "_payload" + Esc + "\\b"}, {"ab"}},
    {"PM", {"a" + Esc + "^privacy" + Esc + "\\b"}, {"ab"}},
    {"SOS", {"a" + Esc + "Xstring" + Esc + "\\b"}, {"ab"}},
    {"a string's terminator on a later line is text",
     {"one" + Esc + "]0;x", "all of it", "y" + Esc, "\\still inside\x07two"},
     {"one", "all of it", "y", "\\still insidetwo"}},
    {"CAN cuts a string off", {"a" + Esc + "]0;x\x18" + "b"}, {"ab"}},
    {"SUB cuts a string off", {"a" + Esc + "P1;2\x1A" + "b"}, {"ab"}},
    {"device status report", {"a" + Esc + "[6nb"}, {"ab"}},
    {"window report", {"a" + Esc + "[21tb" + Esc + "[14t"}, {"ab"}},
    {"device attributes", {"a" + Esc + "[c" + Esc + "[>0cb"}, {"ab"}},
    {"soft reset and scrolling region", {"a" + Esc + "[!p" + Esc + "[1;5rb"}, {"ab"}},
    {"NUL bytes", {std::string("a\0b\0\0c", 6)}, {"abc"}},
    {"NUL inside a sequence breaks it off",
     {std::string("a\x1B[3\0"
                  "1mb",
                  8)},
     {"a1mb"}},
    {"ESC at the line end, then a line starting with ]",
     {"text" + Esc, "]0;not a title\x07" + std::string("rest")},
     {"text", "]0;not a titlerest"}},
    {"ESC then CR does not start an OSC", {"a" + Esc + "\r]0;x\x07" + "b"}, {"a\r]0;xb"}},
    {"ESC then LF does not start an OSC", {Esc + "\n]0;x"}, {"\n]0;x"}},
    {"a sequence open at the line end goes", {"a" + Esc + "[1;3", "1mb"}, {"a", "1mb"}},
    {"ESC ESC ] is still an OSC", {"a" + Esc + Esc + "]0;x\x07" + "b"}, {"ab"}},
    {"ESC inside a string ends it for a new sequence",
     {"a" + Esc + "]0;x" + Esc + "[31mb"},
     {"a" + Esc + "[31mb"}},
    {"ESC with a plain byte stays", {Esc + "7saved" + Esc + "8"}, {Esc + "7saved" + Esc + "8"}},
    {"index and reverse index stay",
     {Esc + "D" + Esc + "M" + Esc + "E"},
     {Esc + "D" + Esc + "M" + Esc + "E"}},
    {"ESC DEL does not hide an OSC", {"a" + Esc + "\x7f]0;x\x07" + "b"}, {"a\x7f]0;xb"}},
    {"terminal identification (DECID) goes", {"a" + Esc + "Zb"}, {"ab"}},
    {"full reset goes", {"a" + Esc + "cb"}, {"ab"}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FilterCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const FilterCase& c, std::ostream* out) {
  *out << c.what;
}

class DescriptionFilter : public ::testing::TestWithParam<FilterCase> {};

// The filter is made once per case and not per line, so that a sequence left open by one line can
// show its effect on the next.
TEST_P(DescriptionFilter, KeepsTextAndDrawingOnly) {
  const FilterCase& c = GetParam();
  ControlStringFilter filter;
  // This has to stop the test, because the loop indexes kept by the size of lines and a shorter
  // list would be read past its end.
  ASSERT_EQ(c.lines.size(), c.kept.size());
  for (std::size_t i = 0; i < c.lines.size(); ++i)
    EXPECT_EQ(filter.FilterLine(c.lines[i]), c.kept[i]) << c.what << ", line " << i;
  // Nothing is left open after the case: a plain line stays as it is.
  EXPECT_EQ(filter.FilterLine("after"), "after") << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, DescriptionFilter, ::testing::ValuesIn(FilterCases),
                         [](const ::testing::TestParamInfo<FilterCase>& info) {
                           // Test names may hold only letters, digits and underscores, so other
                           // characters are dropped. The index keeps names apart that become equal
                           // this way: "plain text" at index 0 gives "plaintext_0".
                           std::string name;
                           // The cast matters for bytes above 7Fh, as isalnum is undefined for a
                           // negative char.
                           for (const char* p = info.param.what; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name + "_" + std::to_string(info.index);
                         });

// Whatever bytes come, the output never holds the start of a control
// string, a NUL, or a non-drawing sequence.
TEST(DescriptionFilterAnyBytes, NeverLetsAControlStringThrough) {
  // The fixed seed makes a failing round come back the same on the next run.
  unsigned seed = 12345;
  // A linear congruential generator. It hands out bits 16 to 30, since the low bits of such a
  // generator repeat after short periods. From seed 12345 the first value is 21468, so the first
  // line is 21468 % 20 = 8 bytes long.
  auto next = [&seed] {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) & 0x7FFF;
  };
  // Bytes that open, continue, end or break off sequences. Three of four input bytes come from
  // here on average, because evenly spread bytes would seldom form a sequence. The array has no
  // closing zero, so sizeof is the number of choices.
  const char interesting[] = {'\x1B', '[',  ']',  'P',  '_', '^', 'X', '\\', '\x07', '\x18',
                              '\x1A', '\0', '\r', '\n', '0', ';', 'm', 'n',  't',    'H',
                              '\x7f', 'Z',  'c',  '(',  '#', '=', '8', ' ',  '\x05', '\x0E'};
  for (int round = 0; round < 2000; ++round) {
    // Three lines share a filter, so state left over from one line is tested too; a new round
    // starts clean.
    ControlStringFilter filter;
    for (int line = 0; line < 3; ++line) {
      std::string input;
      int length = static_cast<int>(next() % 20);
      for (int i = 0; i < length; ++i)
        input += next() % 4 == 0 ? static_cast<char>(next() & 0xFF)
                                 : interesting[next() % sizeof interesting];
      std::string kept = filter.FilterLine(input);
      // The cast keeps CP437 bytes from counting as negative where char is signed. DEL passes this
      // check and is refused only right after an ESC.
      for (char c : kept)
        ASSERT_TRUE(static_cast<unsigned char>(c) >= 0x20 ||
                    std::string_view("\t\n\f\r\x1B").find(c) != std::string_view::npos)
            << "control " << static_cast<int>(c);
      for (std::size_t at = kept.find('\x1B'); at != std::string::npos;
           at = kept.find('\x1B', at + 1)) {
        // An ESC at the end could join the first byte of the next line. The check also guards the
        // read of the byte after it.
        ASSERT_LT(at + 1, kept.size()) << "ESC at the end";
        char after = kept[at + 1];
        // Bytes 20h to 2Fh after ESC, such as ( and #, would begin a character set or screen test
        // sequence, hence the lower bound of 30h.
        ASSERT_TRUE(std::string("]P_^X\x7f").find(after) == std::string::npos &&
                    static_cast<unsigned char>(after) >= 0x30 &&
                    static_cast<unsigned char>(after) < 0x80 && after != '=' && after != '>')
            << "ESC followed by " << static_cast<int>(after);
        if (after < 0x40) {
          ASSERT_TRUE(after == '7' || after == '8') << "ESC followed by " << after;
        }
        if (after >= 0x40 && after <= 0x7E) {
          ASSERT_NE(std::string("[DEM").find(after), std::string::npos)
              << "ESC followed by " << after;
        }
        // Skips parameter and intermediate bytes up to the final byte, which tells what the
        // sequence does. In ESC[1;31m, with ESC at 0, the scan starts at 2 and stops at 6, on the
        // m.
        if (after == '[') {
          std::size_t end = at + 2;
          while (end < kept.size() && kept[end] >= 0x20 && kept[end] <= 0x3F) ++end;
          ASSERT_LT(end, kept.size());
          // Finals of queries and reports, such as n, c and t, are not in the list. For h and l
          // only the letter is checked here; which modes may pass is left to the table above.
          ASSERT_NE(std::string("ABCDEFGHJKSTfmsuhl").find(kept[end]), std::string::npos);
        }
      }
    }
  }
}

// The replacement is one for one, so the text keeps its length: NUL becomes a space, other
// controls and DEL become dots. Unlike the line filter, this also replaces tab, CR and LF.
TEST(WithoutControlBytes, ReplacesEachControlByte) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain text", "plain text"},
      {std::string("a\0b", 3), "a b"},
      {"\x1B]0;x\x07", ".]0;x."},
      {"\r\n\t\x7f", "...."},
      {"\x80\xB0\xDB\xFF", "\x80\xB0\xDB\xFF"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutControlBytes(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace sb
