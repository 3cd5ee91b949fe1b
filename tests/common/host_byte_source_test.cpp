/*
 * Checks that a file object reads the same way whether its source is a path on disk or bytes held
 * in memory. Each test builds a source, opens a reader on it and compares what comes back,
 * including reads at and past the end. The in-memory sources share one name that no file has, so a
 * read that succeeds can only have come from the bytes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/byte_source.h"
#include "host/file.h"

namespace {

// No file is at this path: bytes in memory are never looked for by a name.
const std::string MemoryName = "/no-such-directory/in-memory.bin";

TEST(ByteSourceTest, BytesInMemoryReadLikeARegularFileOfTheirSize) {
  host::InputFile file;
  ASSERT_TRUE(file.Open(host::ByteSource::Memory(std::string_view("ABCDEFGH"), MemoryName)));
  EXPECT_EQ(file.Size(), 8);
  EXPECT_EQ(file.Descriptor(), -1);
  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "ABC");
  EXPECT_EQ(file.Tell(), 3);
  // ReadAt gives what is left: 16 bytes asked for at offset 6 of 8 yield 2, and an offset past the
  // end yields 0, not an error.
  EXPECT_EQ(file.ReadAt(6, buffer, sizeof buffer), 2);
  EXPECT_EQ(std::string(buffer, 2), "GH");
  EXPECT_EQ(file.ReadAt(100, buffer, sizeof buffer), 0);
  EXPECT_EQ(file.ReadDirect(1, buffer, 2), 2);
  EXPECT_EQ(std::string(buffer, 2), "BC");
  EXPECT_EQ(file.View(2, 3).size(), 3u);
  // A view is whole or empty, never shortened: 6 + 3 passes the size of 8, though two bytes
  // remain.
  EXPECT_TRUE(file.View(6, 3).empty());
  EXPECT_FALSE(file.Seek(-1));
  // The same name on its own opens nothing.
  host::InputFile byName;
  EXPECT_FALSE(byName.Open(MemoryName));
}

// A file opened on shared bytes keeps them after the source is gone;
// borrowed bytes are read where they lie.
TEST(ByteSourceTest, SharedBytesLiveAsLongAsAFileReadsThem) {
  host::InputFile shared;
  {
    // The local pointer and the temporary source both end with this block, so the read below works
    // only if the file holds its own share.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(3, std::uint8_t{'o'});
    ASSERT_TRUE(shared.Open(host::ByteSource::Memory(bytes, MemoryName)));
  }
  char buffer[16] = {};
  EXPECT_EQ(shared.Read(buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "ooo");

  std::vector<std::uint8_t> held = {'a', 'b'};
  host::ByteSource borrowed = host::ByteSource::Borrowed(held, MemoryName);
  EXPECT_EQ(borrowed.Owner(), nullptr);
  host::InputFile file;
  ASSERT_TRUE(file.Open(borrowed));
  // Changed in place after the open, to show that no copy was made. Growing the vector here could
  // move its storage and leave the file reading freed memory.
  held[1] = 'c';
  EXPECT_EQ(file.ReadAt(0, buffer, sizeof buffer), 2);
  EXPECT_EQ(std::string(buffer, 2), "ac");
}

TEST(ByteSourceTest, AFileSourceOpensThePath) {
  host::ByteSource none = host::ByteSource::File("/no-such-directory/none");
  EXPECT_FALSE(none.InMemory());
  host::InputFile file;
  EXPECT_FALSE(file.Open(none));
  // The running test's own executable, a file that is sure to exist without a fixture.
  ASSERT_TRUE(file.Open(host::ByteSource::File("/proc/self/exe")));
  EXPECT_GE(file.Descriptor(), 0);
}

TEST(ByteSourceTest, TextReaderReadsDosLines) {
  host::TextReader reader;
  // Byte 1Ah ends the text, so "three" comes back without a line end and "ignored" never does.
  ASSERT_TRUE(reader.Open(
      host::ByteSource::Memory(std::string_view("one\r\ntwo\nthree\x1aignored"), MemoryName)));
  std::string line;
  std::string all;
  while (reader.ReadLine(line, 50)) all += line + "|";
  EXPECT_EQ(all, "one|two|three|");
}

}  // namespace
