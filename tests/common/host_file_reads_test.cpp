// Reads through the host layer: small reads served from a block read ahead,
// positions kept without seeking, and the head of a file read once with the
// reads beyond it made through the same open. Each must give exactly the
// file's bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <span>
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

std::string HeadOf(const host::FileHead& head) {
  if (!head.IsOpen()) return "<unreadable>";
  return std::string(reinterpret_cast<const char*>(head.Buffer().data()), head.Count());
}

bool ZerosAfterTheHead(const host::FileHead& head) {
  auto buffer = head.Buffer();
  return std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(head.Count()), buffer.end(),
                     [](std::uint8_t b) { return b == 0; });
}

// What is beyond the head, read as a kind or reader would read it.
std::string Beyond(const host::FileHead& head, std::int64_t offset, std::size_t count) {
  host::InputFile reader;
  if (!head.Share(reader)) return "<unreadable>";
  std::string bytes(count, '\0');
  long got = reader.ReadAt(offset, bytes.data(), count);
  if (got < 0) return "<unreadable>";
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

TEST(HostFileReads, AHeadHoldsTheFileStartAndZerosAfterIt) {
  sbtest::ScratchDir dir;
  const std::string path = dir.Write("UPLOAD.EXE", Pattern(30000, 4));
  const std::string other = dir.Write("OTHER.EXE", Pattern(700, 5));
  host::FileHead head;

  ASSERT_TRUE(head.Open(path));
  EXPECT_EQ(head.Path(), path);
  EXPECT_EQ(HeadOf(head), Pattern(30000, 4).substr(0, host::FileHead::Capacity));
  EXPECT_FALSE(head.Whole());
  // A file that the head and the tail room hold is read whole at once: the
  // byte after the head is its own.
  EXPECT_EQ(head.Buffer()[host::FileHead::Capacity],
            static_cast<std::uint8_t>(Pattern(30000, 4)[host::FileHead::Capacity]));
  // Beyond the head: through the same descriptor.
  EXPECT_EQ(Beyond(head, 29990, 100), Pattern(30000, 4).substr(29990));

  // Another file in the same buffer: none of the longer file's bytes stay.
  ASSERT_TRUE(head.Open(other));
  EXPECT_EQ(HeadOf(head), Pattern(700, 5));
  EXPECT_TRUE(head.Whole());
  EXPECT_TRUE(ZerosAfterTheHead(head));
  EXPECT_EQ(Beyond(head, 600, 200), Pattern(700, 5).substr(600));

  // An empty file.
  const std::string empty = dir.Write("EMPTY.MOD", "");
  ASSERT_TRUE(head.Open(empty));
  EXPECT_EQ(HeadOf(head), "");
  EXPECT_TRUE(ZerosAfterTheHead(head));

  // Replaced by another file under the same name: opened afresh, read afresh.
  const std::string replacement = dir.Write("NEW.EXE", Pattern(30000, 6));
  ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
  ASSERT_TRUE(head.Open(path));
  EXPECT_EQ(HeadOf(head).substr(0, 512), Pattern(30000, 6).substr(0, 512));

  // Gone, or no regular file any more.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  EXPECT_FALSE(head.Open(path));
  EXPECT_EQ(HeadOf(head), "<unreadable>");
  EXPECT_EQ(Beyond(head, 0, 1), "<unreadable>");
  ASSERT_EQ(::unlink(other.c_str()), 0);
  ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
  EXPECT_FALSE(head.Open(other));
}

// A view shows the file's own bytes wherever the head or the tail holds
// them all, and nothing elsewhere; a shorter file after it still finds the
// head closed by zeros.
TEST(HostFileReads, ViewsShowTheHeadAndTheLastBytesInOnePiece) {
  constexpr std::int64_t Head = host::FileHead::Capacity;
  constexpr std::int64_t Tail = host::FileHead::TailSize;
  sbtest::ScratchDir dir;
  const std::string small = dir.Write("SMALL.BIN", Pattern(300, 9));
  struct Case {
    std::int64_t size;
    std::int64_t offset;
    std::size_t count;
    bool held;  // the view shows the bytes
  } cases[] = {
      {300, 0, 300, true},              // all in the head
      {300, 200, 101, false},           // beyond the end
      {Head - 1, Head - 10, 9, true},   // one short of the head: its first read ends it
      {Head, Head - 10, 10, true},      // fills the head: the size comes from the status
      {Head + 1, Head - 10, 11, true},  // the last byte, just behind the head
      {30000, 0, 30000, true},          // head and tail as one piece
      {30000, 29000, 1000, true},
      {Head + Tail, 0, Head + Tail, true},
      {Head + Tail + 1, Head - 1, 2, true},     // the longest file read whole at once
      {Head + Tail + 2, Head + 2, Tail, true},  // exactly the last TailSize bytes
      {Head + Tail + 2, 0, 2, true},            // still in the head
      {Head + Tail + 2, Head - 1, 2, false},    // between the head and the tail
      {200000, 200000 - Tail, Tail, true},
      {200000, 200000 - Tail - 1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.offset));
    const std::string content = Pattern(static_cast<std::size_t>(c.size), 10);
    const std::string path = dir.Write("BIG.BIN", content);
    host::FileHead head;
    ASSERT_TRUE(head.Open(path));
    std::span<const std::uint8_t> view = head.View(c.offset, c.count);
    if (c.held) {
      ASSERT_EQ(view.size(), c.count);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.data()), view.size()),
                content.substr(static_cast<std::size_t>(c.offset), c.count));
    } else {
      EXPECT_TRUE(view.empty());
    }
    // Reads agree with the file whatever the views hold.
    std::int64_t from = std::max<std::int64_t>(0, c.size - 5000);
    EXPECT_EQ(Beyond(head, from, 6000), content.substr(static_cast<std::size_t>(from)));
    ASSERT_TRUE(head.Open(small));
    EXPECT_EQ(HeadOf(head), Pattern(300, 9));
    EXPECT_TRUE(ZerosAfterTheHead(head));
  }
}

TEST(HostFileReads, AFileWhoseStatusSaysSizeZeroStillHasItsHead) {
  host::FileHead head;
  if (!head.Open("/proc/self/status")) GTEST_SKIP() << "no /proc";
  // Its first read ended short of the head, which is its end.
  ASSERT_GT(head.Count(), 5u);
  EXPECT_EQ(head.File().Size(), static_cast<std::int64_t>(head.Count()));
  EXPECT_EQ(HeadOf(head).substr(0, 5), "Name:");
  EXPECT_EQ(Beyond(head, 0, 5), "Name:");
}

// A small file's first read tells its end, so its status is not asked;
// what is no regular file is still refused, also where the read gave bytes
// (random bytes that fill the head), and those bytes do not stay behind the
// next file's head.
TEST(HostFileReads, WhatIsNoRegularFileIsRefusedAfterItsRead) {
  sbtest::ScratchDir dir;
  const std::string small = dir.Write("SMALL.BIN", Pattern(300, 11));
  const std::string fifo = dir / "PIPE";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, dir.path(), std::string("/dev/null"),
                                  std::string("/dev/urandom"), dir / "MISSING"}) {
    SCOPED_TRACE(path);
    if (path.starts_with("/dev/") && ::access(path.c_str(), R_OK) != 0) continue;
    host::FileHead head;
    ASSERT_TRUE(head.Open(small));
    EXPECT_FALSE(head.Open(path));
    EXPECT_FALSE(head.IsOpen());
    ASSERT_TRUE(head.Open(small));
    EXPECT_EQ(HeadOf(head), Pattern(300, 11));
    EXPECT_EQ(head.File().Size(), 300);
    EXPECT_TRUE(head.Whole());
    EXPECT_TRUE(ZerosAfterTheHead(head));
  }
}

TEST(HostFileReads, AReadOfNoBytesNeedsNoBuffer) {
  sbtest::ScratchDir dir;
  host::FileHead head;
  ASSERT_TRUE(head.Open(dir.Write("SOME.BIN", Pattern(100, 8))));
  EXPECT_EQ(head.ReadAt(10, nullptr, 0), 0);
  host::InputFile reader;
  ASSERT_TRUE(head.Share(reader));
  EXPECT_EQ(reader.Read(nullptr, 0), 0);
  EXPECT_EQ(reader.ReadAt(50, nullptr, 0), 0);
  host::InputFile closed;
  EXPECT_EQ(closed.Read(nullptr, 0), -1);
}

TEST(HostFileReads, ASharedReaderLeavesTheDescriptorToItsOwner) {
  sbtest::ScratchDir dir;
  const std::string path = dir.Write("BIG.BIN", Pattern(40000, 7));
  host::FileHead head;
  ASSERT_TRUE(head.Open(path));
  {
    host::InputFile reader;
    ASSERT_TRUE(head.Share(reader));
    EXPECT_EQ(reader.Size(), 40000);
    char byte = 0;
    ASSERT_EQ(reader.ReadAt(39999, &byte, 1), 1);
    EXPECT_EQ(byte, Pattern(40000, 7)[39999]);
  }  // closed: the descriptor stays open for the head
  EXPECT_EQ(Beyond(head, 30000, 10), Pattern(40000, 7).substr(30000, 10));
}

}  // namespace
