// Reads through the host layer: small reads served from a block read ahead,
// positions kept without seeking, and the head of a file kept for the next
// question about the same file. Each must give exactly the file's bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "host/file.h"
#include "host/file_head.h"
#include "support/test_support.h"

namespace {

std::string Pattern(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST(HostFileReads, MixedReadsGiveTheFileBytes) {
  sbtest::ScratchDir dir;
  const std::string content = Pattern(40000, 1);
  const std::string path = dir.Write("DATA.BIN", content);
  host::InputFile file;
  ASSERT_TRUE(file.Open(path));
  std::mt19937 random(2);
  for (int round = 0; round < 3000; ++round) {
    // Mostly small reads (inside and across blocks), some large ones, some
    // at and past the end.
    std::int64_t offset = random() % 41000;
    std::size_t count = round % 10 == 0 ? random() % 30000 : random() % 300;
    std::string got(count, '\0');
    long read = file.ReadAt(offset, got.data(), count);
    std::size_t expected =
        offset >= 40000 ? 0
                        : std::min<std::size_t>(count, 40000 - static_cast<std::size_t>(offset));
    ASSERT_EQ(read, static_cast<long>(expected)) << offset << " " << count;
    ASSERT_EQ(got.substr(0, expected),
              content.substr(std::min<std::int64_t>(offset, 40000), expected));
    ASSERT_EQ(file.Tell(), offset + static_cast<std::int64_t>(expected));
  }
}

TEST(HostFileReads, SequentialReadsFollowThePosition) {
  sbtest::ScratchDir dir;
  const std::string content = Pattern(20000, 3);
  host::InputFile file;
  ASSERT_TRUE(file.Open(dir.Write("SEQ.BIN", content)));
  std::string joined;
  char piece[97];
  long got;
  while ((got = file.Read(piece, sizeof piece)) > 0)
    joined.append(piece, static_cast<std::size_t>(got));
  EXPECT_EQ(got, 0);
  EXPECT_EQ(joined, content);
  EXPECT_TRUE(file.Seek(19990));
  EXPECT_EQ(file.Read(piece, sizeof piece), 10);
  EXPECT_EQ(file.Tell(), 20000);
  EXPECT_FALSE(file.Seek(-1));
  EXPECT_EQ(file.Tell(), 20000);
}

TEST(HostFileReads, ReopeningForgetsTheOldFile) {
  sbtest::ScratchDir dir;
  const std::string first = dir.Write("A.BIN", std::string(100, 'a'));
  const std::string second = dir.Write("B.BIN", std::string(100, 'b'));
  host::InputFile file;
  char byte = 0;
  ASSERT_TRUE(file.Open(first));
  ASSERT_EQ(file.ReadAt(50, &byte, 1), 1);
  EXPECT_EQ(byte, 'a');
  ASSERT_TRUE(file.Open(second));
  ASSERT_EQ(file.ReadAt(50, &byte, 1), 1);
  EXPECT_EQ(byte, 'b');
}

std::string Head(long (*read)(const std::string&, void*, std::size_t), const std::string& path,
                 std::size_t count) {
  std::string bytes(count, '\0');
  long got = read(path, bytes.data(), count);
  if (got < 0) return "<unreadable>";
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

TEST(HostFileReads, AKeptHeadOnlyServesTheSameUnchangedFile) {
  sbtest::ScratchDir dir;
  const std::string path = dir.Write("UPLOAD.EXE", Pattern(30000, 4));
  const std::string other = dir.Write("OTHER.EXE", Pattern(700, 5));

  // The same file, unchanged: what a fresh read gives.
  EXPECT_EQ(Head(host::ReadAndKeepFileHead, path, 25600), Pattern(30000, 4).substr(0, 25600));
  EXPECT_EQ(Head(host::ReadFileHead, path, 512), Pattern(30000, 4).substr(0, 512));

  // More than was kept: read from the file.
  Head(host::ReadAndKeepFileHead, path, 25600);
  EXPECT_EQ(Head(host::ReadFileHead, path, 8000), Pattern(30000, 4).substr(0, 8000));

  // Another path.
  Head(host::ReadAndKeepFileHead, path, 25600);
  EXPECT_EQ(Head(host::ReadFileHead, other, 512), Pattern(700, 5).substr(0, 512));

  // A short file kept whole answers any count.
  Head(host::ReadAndKeepFileHead, other, 25600);
  EXPECT_EQ(Head(host::ReadFileHead, other, 9000), Pattern(700, 5));

  // An empty file.
  const std::string empty = dir.Write("EMPTY.MOD", "");
  EXPECT_EQ(Head(host::ReadAndKeepFileHead, empty, 25600), "");
  EXPECT_EQ(Head(host::ReadFileHead, empty, 512), "");

  // Replaced by another file under the same name.
  Head(host::ReadAndKeepFileHead, path, 25600);
  const std::string replacement = dir.Write("NEW.EXE", Pattern(30000, 6));
  ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
  EXPECT_EQ(Head(host::ReadFileHead, path, 512), Pattern(30000, 6).substr(0, 512));

  // Written to: a different size.
  Head(host::ReadAndKeepFileHead, path, 25600);
  dir.Write("UPLOAD.EXE", "MZ");
  EXPECT_EQ(Head(host::ReadFileHead, path, 512), "MZ");

  // Gone, or no regular file any more.
  Head(host::ReadAndKeepFileHead, path, 25600);
  ASSERT_EQ(::unlink(path.c_str()), 0);
  EXPECT_EQ(Head(host::ReadFileHead, path, 512), "<unreadable>");
  Head(host::ReadAndKeepFileHead, other, 25600);
  ASSERT_EQ(::unlink(other.c_str()), 0);
  ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
  EXPECT_EQ(Head(host::ReadFileHead, other, 512), "<unreadable>");
}

}  // namespace
