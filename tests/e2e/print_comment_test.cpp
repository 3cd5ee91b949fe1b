// An archive's comment in nc_sb --print and --json: shown after the
// properties, drawn harmlessly however hostile it is, and held whole (to
// 64 KiB) as text and hex in the JSON record.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

using namespace std::string_literals;
using sbtest::FixturePath;
using sbtest::RunCommand;

// No byte that a terminal would obey: C0 controls but the line end, DEL,
// and the UTF-8 forms of the C1 controls.
bool Harmless(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F) return false;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
      return false;
  }
  return true;
}

TEST(PrintCommentTest, TheCommentFollowsThePropertiesDrawnHarmlessly) {
  auto run = RunCommand(sbtest::BinaryPath("nc_sb"),
                        {"--print", FixturePath("archive/zip_comment_hostile.zip")}, {"TZ=UTC"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(Harmless(run.out));
  const std::string tail =
      " Structures: File doesn't contain paths\n"
      "\n"
      " Comment   :\n"
      "HOSTILE \\e]0;pwned title\\x07 \\ec reset \\x00NUL \u00a231m C1 \\x7fDEL\n"
      "\n\n\n"
      "    placed\n"
      "        tab          forward " +
      std::string(255 - 29, 'W') + "\n";
  EXPECT_NE(run.out.find(tail), std::string::npos) << run.out;
  // Fifty lines, then how many more there are: the comment ends the record.
  EXPECT_TRUE(
      run.out.ends_with("\nline 43\n (16 more lines: nc_sb --json gives the whole comment)\n"));
}

TEST(PrintCommentTest, JsonHoldsTheCommentAsTextAndHex) {
  auto run = RunCommand(sbtest::BinaryPath("nc_sb"),
                        {"--json", FixturePath("archive/arj_comment.arj")}, {"TZ=UTC"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(Harmless(run.out));
  const std::string comment =
      "\x1b[1;36mThe Arj BBS\x1b[0m \xcd\xcd 1-800-555-0199\r\n"
      "Uploaded to the best board\r\n";
  std::string hex;
  for (unsigned char c : comment) {
    const char* digits = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  EXPECT_NE(run.out.find(",\"comment\":{\"text\":\"\\u001b[1;36mThe Arj BBS\\u001b[0m "
                         "\u2550\u2550 1-800-555-0199\\r\\nUploaded to the best board\\r\\n\","
                         "\"hex\":\"" +
                         hex + "\",\"cut\":false}}}\n"),
            std::string::npos)
      << run.out;
  // An archive without a comment has no field.
  auto plain = RunCommand(sbtest::BinaryPath("nc_sb"), {"--json", FixturePath("archive/plain.arj")},
                          {"TZ=UTC"});
  EXPECT_EQ(plain.out.find("\"comment\""), std::string::npos);
}

TEST(PrintCommentTest, AHugeHostileCommentIsCutInBothForms) {
  // A RAR 1.5 archive whose comment service block stores 1 MiB of escape
  // sequences, zeros and the 8-bit CSI.
  std::string comment;
  while (comment.size() < (1u << 20))
    comment +=
        "\x1b]0;title\x07\x1b[2J\x00\x9b"
        "31m\r\n"s;
  comment.resize(1u << 20);
  std::string rar("Rar!\x1a\x07\x00", 7);
  rar += sbtest::Bytes({0, 0, 0x73, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0});
  std::string block(35, '\0');
  block[2] = 0x7A;
  sbtest::PutU16(block, 3, 0x8000);
  sbtest::PutU16(block, 5, 35);
  sbtest::PutU32(block, 7, 1u << 20);
  sbtest::PutU32(block, 11, 1u << 20);
  block[24] = 29;
  block[25] = '0';
  sbtest::PutU16(block, 26, 3);
  block.replace(32, 3, "CMT");
  rar += block + comment + sbtest::Bytes({0, 0, 0x7B, 0, 0x40, 7, 0});
  sbtest::ScratchDir dir;
  std::string path = dir.Write("HUGE.RAR", rar);

  auto print = RunCommand(sbtest::BinaryPath("nc_sb"), {"--print", path});
  EXPECT_EQ(print.exitCode, 0);
  EXPECT_TRUE(Harmless(print.out));
  EXPECT_LT(print.out.size(), 8192u);
  EXPECT_NE(print.out.find("\n\\e]0;title\\x07\\x00\u00a231m\n"), std::string::npos);
  EXPECT_NE(print.out.find("\n (the comment is cut after its first 65536 bytes)\n"),
            std::string::npos);

  auto json = RunCommand(sbtest::BinaryPath("nc_sb"), {"--json", path});
  EXPECT_EQ(json.exitCode, 0);
  EXPECT_TRUE(Harmless(json.out));
  std::size_t hex = json.out.find("\"hex\":\"");
  ASSERT_NE(hex, std::string::npos);
  EXPECT_EQ(json.out.find('"', hex + 7) - (hex + 7), 2u * 65536);
  EXPECT_NE(json.out.find("\"cut\":true}"), std::string::npos);
}

}  // namespace
