// The text view's lines of bytes in memory: cut as a file's reader cuts the
// same bytes, so that a member shows as the file would.
#include "tui/text_view.h"

#include <gtest/gtest.h>

#include "host/file.h"
#include "support/test_support.h"

namespace sbtest {
namespace {

std::vector<std::string> LinesOf(sb::TextLines& text, std::size_t keep) {
  std::vector<std::string> lines;
  std::string line;
  while (text.ReadLine(line, keep)) lines.push_back(line);
  return lines;
}

TEST(MemoryTextLinesTest, CutsLinesAsTheFileReaderDoes) {
  const std::string texts[] = {
      "",
      "one\r\ntwo\nthree",
      "ends in CR\r",
      "CR\r\rLF\n\n\n",
      "before\x1A"
      "after\r\n",
      "\x1A"
      "nothing",
      "line\r\n\x1A",
      std::string(300, 'x') + "\r\n" + std::string(256, 'y') + "\r\nz",
      std::string(255, 'c') + "\r\n",
      std::string(20000, 'w') + "\n" + std::string(17000, 'v'),
      std::string("nul\0inside\r\n", 13),
  };
  ScratchDir dir;
  for (std::size_t keep : {std::size_t{255}, std::size_t{3}}) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(testing::Message() << keep << ": " << text.substr(0, 20));
      host::TextReader reader;
      ASSERT_TRUE(reader.Open(dir.Write("t.txt", text)));
      sb::ReaderTextLines fromFile(reader);
      sb::MemoryTextLines fromMemory(text);
      EXPECT_EQ(LinesOf(fromMemory, keep), LinesOf(fromFile, keep));
    }
  }
}

TEST(TextViewLinesTest, TheRulesHoldForBytesInMemory) {
  sb::TextList list;
  list.Init(sb::TextViewCapacity);
  std::uint32_t controlCount = 0;
  sb::MemoryTextLines text("a\tb\r\nform\ffeed\r\nbell \x07 here\r\n");
  ASSERT_TRUE(sb::ReadTextViewLines(text, list, controlCount));
  EXPECT_EQ(list.Lines, (std::vector<std::string>{"a        b", "formfeed",
                                                  " " + std::string(74, '\xCD'), "bell . here"}));
  EXPECT_EQ(controlCount, 1u);

  list.Init(sb::TextViewCapacity);
  controlCount = 0;
  // An escape at the start of a line: taken for a binary file at once.
  const std::string escape = "text\r\n\x1B[0m\r\n";
  sb::MemoryTextLines binary(escape);
  EXPECT_FALSE(sb::ReadTextViewLines(binary, list, controlCount));
}

}  // namespace
}  // namespace sbtest
