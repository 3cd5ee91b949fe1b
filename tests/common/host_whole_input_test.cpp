// All of a descriptor into memory, as nc_sb reads a FILE "-": a pipe that
// gives its bytes in pieces, a file from where it stands, the bound, and
// the system's reason for what cannot be read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host/whole_input.h"
#include "support/test_support.h"

namespace {

std::string Text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A pipe whose writer gives count bytes of a pattern in pieces of piece,
// then closes it.
struct PipeOf {
  PipeOf(std::size_t count, std::size_t piece) {
    EXPECT_EQ(::pipe(ends), 0);
    for (std::size_t i = 0; i < count; ++i) written += static_cast<char>('A' + i % 23);
    writer = std::thread([this, piece] {
      for (std::size_t at = 0; at < written.size(); at += piece) {
        std::size_t size = std::min(piece, written.size() - at);
        if (::write(ends[1], written.data() + at, size) != static_cast<ssize_t>(size)) break;
      }
      ::close(ends[1]);
    });
  }
  ~PipeOf() {
    writer.join();
    ::close(ends[0]);
  }
  int ends[2] = {-1, -1};
  std::string written;
  std::thread writer;
};

TEST(WholeInputTest, APipeIsReadToItsEndWhateverItsPieces) {
  for (std::size_t piece : {std::size_t{1} << 20, std::size_t{4096}, std::size_t{7}}) {
    PipeOf pipe(300 * 1000 + 5, piece);
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(host::ReadWholeInput(pipe.ends[0], 1 << 20, bytes, error)) << error;
    EXPECT_EQ(Text(bytes), pipe.written) << piece;
  }
}

TEST(WholeInputTest, MoreThanTheBoundIsRefusedAsTooLarge) {
  // One byte more than the bound: the pipe is read to its end before it
  // is refused, so its writer never waits.
  PipeOf pipe(100 * 1000, 65536);
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(host::ReadWholeInput(pipe.ends[0], 99999, bytes, error));
  EXPECT_EQ(error, "File too large");
  EXPECT_TRUE(bytes.empty());
  // Exactly the bound is whole.
  PipeOf exact(99999, 4096);
  EXPECT_TRUE(host::ReadWholeInput(exact.ends[0], 99999, bytes, error));
  EXPECT_EQ(bytes.size(), 99999u);
}

TEST(WholeInputTest, AFileIsReadFromWhereItStands) {
  sbtest::ScratchDir dir;
  int fd = ::open(dir.Write("f", "0123456789").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, 4, SEEK_SET), 4);
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(host::ReadWholeInput(fd, 100, bytes, error));
  EXPECT_EQ(Text(bytes), "456789");
  ::close(fd);
}

TEST(WholeInputTest, WhatCannotBeReadGivesTheSystemsReason) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(host::ReadWholeInput(-1, 100, bytes, error));
  EXPECT_EQ(error, "Bad file descriptor");
  int dir = ::open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  EXPECT_FALSE(host::ReadWholeInput(dir, 100, bytes, error));
  EXPECT_EQ(error, "Is a directory");
  ::close(dir);
}

}  // namespace
