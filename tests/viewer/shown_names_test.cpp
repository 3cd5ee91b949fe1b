// The characters that no shown name holds as themselves (the C1 controls
// and the bidirectional controls: "a<U+202E>TXT.EXE" reads as a .TXT), in
// every output that shows a name, each escaping them as it escapes its
// control bytes: the headings and messages (\xNN for each byte), JSON
// strings (\uNNNN), the listing lines of --print ('?', so the columns
// keep their widths) and the window, whose every cell is a code page 437
// glyph. Their neighbours, and ordinary names, stay as they are.
#include <gtest/gtest.h>

#include <string>

#include "archive/archive_lines.h"
#include "common/cp437.h"
#include "common/terminal_name.h"
#include "examine/json_text.h"

namespace sb {
namespace {

struct Shown {
  char32_t c;
  std::string heading;  // what TerminalName shows for the character
  std::string json;     // inside a JSON string
  std::string listing;  // in a --print listing line
};

std::string Utf8(char32_t c) {
  std::string out;
  AppendUtf8(out, c);
  return out;
}

// The hidden controls, the first, last and a middle one of each range, and
// the characters next to each range, which stay.
const Shown Cases[] = {
    {0x0080, "\\xc2\\x80", "\\u0080", "?"},
    {0x0085, "\\xc2\\x85", "\\u0085", "?"},
    {0x009B, "\\xc2\\x9b", "\\u009b", "?"},
    {0x009F, "\\xc2\\x9f", "\\u009f", "?"},
    {0x061C, "\\xd8\\x9c", "\\u061c", "?"},
    {0x200E, "\\xe2\\x80\\x8e", "\\u200e", "?"},
    {0x200F, "\\xe2\\x80\\x8f", "\\u200f", "?"},
    {0x202A, "\\xe2\\x80\\xaa", "\\u202a", "?"},
    {0x202B, "\\xe2\\x80\\xab", "\\u202b", "?"},
    {0x202C, "\\xe2\\x80\\xac", "\\u202c", "?"},
    {0x202D, "\\xe2\\x80\\xad", "\\u202d", "?"},
    {0x202E, "\\xe2\\x80\\xae", "\\u202e", "?"},
    {0x2066, "\\xe2\\x81\\xa6", "\\u2066", "?"},
    {0x2067, "\\xe2\\x81\\xa7", "\\u2067", "?"},
    {0x2068, "\\xe2\\x81\\xa8", "\\u2068", "?"},
    {0x2069, "\\xe2\\x81\\xa9", "\\u2069", "?"},
    // Neighbours: shown as themselves everywhere.
    {0x00A0, Utf8(0x00A0), Utf8(0x00A0), Utf8(0x00A0)},
    {0x00BD, Utf8(0x00BD), Utf8(0x00BD), Utf8(0x00BD)},
    {0x061B, Utf8(0x061B), Utf8(0x061B), Utf8(0x061B)},
    {0x061D, Utf8(0x061D), Utf8(0x061D), Utf8(0x061D)},
    {0x200D, Utf8(0x200D), Utf8(0x200D), Utf8(0x200D)},
    {0x2010, Utf8(0x2010), Utf8(0x2010), Utf8(0x2010)},
    {0x2029, Utf8(0x2029), Utf8(0x2029), Utf8(0x2029)},
    {0x202F, Utf8(0x202F), Utf8(0x202F), Utf8(0x202F)},
    {0x2065, Utf8(0x2065), Utf8(0x2065), Utf8(0x2065)},
    {0x206A, Utf8(0x206A), Utf8(0x206A), Utf8(0x206A)},
    {0x2500, Utf8(0x2500), Utf8(0x2500), Utf8(0x2500)},
};

ArchiveEntry MemberNamed(const std::string& utf8) {
  ArchiveEntry entry;
  entry.Method = "Stored    ";
  entry.SetCrc32(0);
  entry.SetDosStamp(0x1D0F63D6);
  entry.OrigSize = 1;
  entry.CompSize = 1;
  // As the readers keep a UTF-8 name: the window's name in code page 437.
  std::optional<std::u32string> characters = DecodeUtf8(utf8);
  std::string cp437;
  for (char32_t c : characters.value()) cp437 += Cp437Byte(c);
  entry.Name = cp437;
  entry.Utf8Name = utf8;
  return entry;
}

TEST(ShownNamesTest, EachOutputEscapesTheHiddenControlsAsItsControlBytes) {
  for (const Shown& c : Cases) {
    SCOPED_TRACE(std::to_string(c.c));
    std::string name = "a" + Utf8(c.c) + "TXT.EXE";
    EXPECT_EQ(IsHiddenControl(c.c), c.listing == "?");
    EXPECT_EQ(TerminalName(name), "a" + c.heading + "TXT.EXE");
    std::string json;
    AppendJsonString(json, name);
    EXPECT_EQ(json, "\"a" + c.json + "TXT.EXE\"");
    // Also at the very end of a string, where a sequence could be cut.
    json.clear();
    AppendJsonString(json, Utf8(c.c));
    EXPECT_EQ(json, "\"" + c.json + "\"");
    ArchiveEntry entry = MemberNamed(name);
    std::string printed = ListingLine(entry, true, LineText::Utf8);
    EXPECT_TRUE(printed.ends_with(" a" + c.listing + "TXT.EXE    ")) << printed;
    // The window shows each byte of its line as its code page 437 glyph.
    std::string window = ListingLine(entry);
    EXPECT_TRUE(
        window.ends_with(" " + entry.Name.str() + std::string(12 - entry.Name.size(), ' ') + " "))
        << window;
  }
}

// The window draws every byte as its glyph: no byte of code page 437
// shows as a hidden control, and none stands for one.
TEST(ShownNamesTest, NoCodePage437GlyphIsAHiddenControl) {
  for (unsigned byte = 0; byte < 256; ++byte)
    EXPECT_FALSE(IsHiddenControl(Cp437Glyph(static_cast<unsigned char>(byte)))) << byte;
  for (const Shown& c : Cases) {
    if (IsHiddenControl(c.c)) {
      EXPECT_EQ(Cp437Byte(c.c), Cp437NoGlyph) << std::to_string(c.c);
    }
  }
}

// The JSON writer's other escapes and a text of every other kind stay as
// they were: what holds none of the hidden controls is written byte for
// byte as before.
TEST(ShownNamesTest, JsonStringsWithoutHiddenControlsAreAsBefore) {
  struct Case {
    std::string utf8;
    std::string json;
  } const cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\n\nt\tr\r\x01\x1f", "\"q\\\"b\\\\n\\nt\\tr\\r\\u0001\\u001f\""},
      {"\xc2\xa0\xc2\xbf\xd8\x9b\xd8\x9d\xe2\x80\x8d\xe2\x80\xa9\xe2\x81\xa5\xe2\x95\x90",
       "\"\xc2\xa0\xc2\xbf\xd8\x9b\xd8\x9d\xe2\x80\x8d\xe2\x80\xa9\xe2\x81\xa5\xe2\x95\x90\""},
      {"\xef\xbf\xbd\xf0\x9f\x98\x80 caf\xc3\xa9", "\"\xef\xbf\xbd\xf0\x9f\x98\x80 caf\xc3\xa9\""},
  };
  for (const Case& c : cases) {
    std::string json;
    AppendJsonString(json, c.utf8);
    EXPECT_EQ(json, c.json);
  }
}

}  // namespace
}  // namespace sb
