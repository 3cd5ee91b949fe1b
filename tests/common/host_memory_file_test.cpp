/*
 * Registers byte strings under a path and reads them back through host::InputFile and
 * host::TextReader, which open that path like a file on disk.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/file.h"
#include "host/memory_file.h"

namespace {

const std::string MemoryPath = "/no-such-directory/in-memory.bin";

class MemoryFileTest : public ::testing::Test {
 protected:
  // Registrations outlive a test and all tests share one path, so leftover bytes could reach the
  // next test.
  void TearDown() override { host::ClearMemoryFiles(); }
};

TEST_F(MemoryFileTest, ReadsLikeARegularFileOfItsSize) {
  host::SetMemoryFile(MemoryPath, std::string("ABCDEFGH", 8));
  host::InputFile file;
  ASSERT_TRUE(file.Open(MemoryPath));
  EXPECT_EQ(file.Size(), 8);
  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "ABC");
  EXPECT_EQ(file.Tell(), 3);
  // Offset 6 of 8 leaves two bytes, so a request for 16 comes back short with 2.
  EXPECT_EQ(file.ReadAt(6, buffer, sizeof buffer), 2);
  EXPECT_EQ(std::string(buffer, 2), "GH");
  EXPECT_EQ(file.ReadAt(100, buffer, sizeof buffer), 0);
  EXPECT_FALSE(file.Seek(-1));
}

TEST_F(MemoryFileTest, AnOpenFileKeepsTheBytesItOpenedAndRemovalEndsTheFile) {
  host::SetMemoryFile(MemoryPath, "old");
  host::InputFile file;
  ASSERT_TRUE(file.Open(MemoryPath));
  host::SetMemoryFile(MemoryPath, "replacement");
  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "old");
  host::RemoveMemoryFile(MemoryPath);
  host::InputFile again;
  EXPECT_FALSE(again.Open(MemoryPath));
}

TEST_F(MemoryFileTest, TextReaderReadsDosLines) {
  // The 0x1A byte ends the text: "three" still counts as a line without a newline, and "ignored"
  // is not returned.
  host::SetMemoryFile(MemoryPath, "one\r\ntwo\nthree\x1aignored");
  host::TextReader reader;
  ASSERT_TRUE(reader.Open(MemoryPath));
  std::string line;
  std::string all;
  while (reader.ReadLine(line, 50)) all += line + "|";
  EXPECT_EQ(all, "one|two|three|");
}

}  // namespace
