// TextReader takes a line a run of bytes at a time; the lines must be those
// of the byte-by-byte rule: a line ends at LF, a CR right before the LF is
// dropped, Ctrl-Z ends the file, and only the first keep characters are kept.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/file.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> ByteByByte(const std::string& bytes, std::size_t keep) {
  std::vector<std::string> lines;
  std::size_t next = 0;
  bool ended = false;
  auto nextByte = [&]() -> int {
    if (ended || next >= bytes.size()) {
      ended = true;
      return -1;
    }
    int c = static_cast<unsigned char>(bytes[next++]);
    if (c == 0x1A) {
      ended = true;
      return -1;
    }
    return c;
  };
  for (;;) {
    std::string line;
    int c = nextByte();
    if (c < 0) return lines;
    while (c >= 0 && c != '\n') {
      if (line.size() < keep + 1) line += static_cast<char>(c);
      c = nextByte();
    }
    if (!line.empty() && line.back() == '\r' && c == '\n') line.pop_back();
    if (line.size() > keep) line.resize(keep);
    lines.push_back(line);
  }
}

TEST(HostTextReaderLines, AgreeWithTheByteByByteRule) {
  sbtest::ScratchDir dir;
  std::mt19937 random(437);
  const char alphabet[] = {'a', 'b', ' ', '\r', '\n', '\n', '\x1A', '\0'};
  for (int round = 0; round < 60; ++round) {
    // Long files cross the reader's 16 KiB buffer; Ctrl-Z is rare so that
    // most files run long.
    std::size_t size = round < 10 ? round : random() % 40000;
    std::string bytes(size, 'x');
    for (char& c : bytes) {
      std::size_t pick = random() % 200;
      c = pick < sizeof alphabet - 1 ? alphabet[pick] : (pick % 7 == 0 ? alphabet[7] : 'x');
      if (c == '\x1A' && random() % 8 != 0) c = 'y';
    }
    std::string path = dir.Write("T" + std::to_string(round) + ".TXT", bytes);
    for (std::size_t keep : {0u, 1u, 3u, 50u, 20000u}) {
      host::TextReader reader;
      ASSERT_TRUE(reader.Open(path));
      std::vector<std::string> lines;
      std::string line;
      while (reader.ReadLine(line, keep)) lines.push_back(line);
      EXPECT_FALSE(reader.Failed());
      ASSERT_EQ(lines, ByteByByte(bytes, keep)) << "round " << round << " keep " << keep;
    }
  }
}

TEST(HostTextReaderLines, DosLinesAndTheEndMark) {
  sbtest::ScratchDir dir;
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF and LF", "ZIP Zip\r\nARJ Arj\nLZH\r\n", {"ZIP Zip", "ARJ Arj", "LZH"}},
      {"no LF at the end", "one\r\ntwo", {"one", "two"}},
      {"a lone CR stays", "a\rb\r\n", {"a\rb"}},
      {"Ctrl-Z ends the file", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
      {"Ctrl-Z first", "\x1Aone\r\n", {}},
      {"empty lines", "\n\r\n\n", {"", "", ""}},
      {"an empty file", "", {}},
  };
  for (const Case& c : cases) {
    host::TextReader reader;
    ASSERT_TRUE(reader.Open(dir.Write("CASE.TXT", c.bytes)));
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line, 50)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

}  // namespace
