// Archive comments: the bytes each kind keeps, compared with lsar -j (its
// XADComment, read as code page 437) and unzip -z, over real archives and
// fixtures; and the lines made of them, which no hostile comment gets a
// control byte into.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/comment_lines.h"
#include "archive_test_support.h"
#include "lsar_json.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const fs::path Shared = fs::path(SB_SOURCE_DIR) / ".." / "shared";

// The comment that a walk of the archive at path keeps, or none.
std::optional<sb::ArchiveComment> CommentOf(const std::string& path) {
  Walked walked = DetectAndWalk(path);
  if (walked.reader == nullptr) return std::nullopt;
  return walked.reader->Comment;
}

// lsar's XADComment, read as code page 437.
std::optional<std::string> LsarComment(const std::string& path) {
  RunOutput run = RunCommand("/usr/bin/lsar", {"-e", "cp437", "-j", path});
  JsonValue root;
  if (!JsonParser(run.out).Parse(root)) return std::nullopt;
  const JsonValue* properties = root.Find("lsarProperties");
  const JsonValue* comment = properties ? properties->Find("XADComment") : nullptr;
  if (comment == nullptr) return std::nullopt;
  return comment->text;
}

// Without the CRs and the line end at the end, as unzip -z prints it.
std::string Unixish(std::string text) {
  std::erase(text, '\r');
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// How a case's comment is known besides: lsar -j, 7z l -slt (its
// "Comment = " line: a comment of one line), or the generator's bytes.
enum class Lister { Lsar, SevenZip, Generator };

struct RealComment {
  std::string path;  // under ../shared, or a fixture's name
  Lister lister;
  bool unzip;  // unzip -z reads it too
  std::size_t bytes;
  std::string generated = {};
};

TEST(ArchiveCommentTest, RealCommentsAreTheBytesLsarAndUnzipRead) {
  SB_NEED_PROGRAM("lsar");
  SB_NEED_PROGRAM("unzip");
  SB_NEED_PROGRAM("7z");
  if (!fs::exists(Shared)) GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  const std::vector<RealComment> cases = {
      {"realfiles/archives/commons-compress/COMPRESS-228.zip", Lister::Lsar, true, 193},
      {"realfiles/archives/libarchive/test_compat_zip_1.zip", Lister::Lsar, true, 23},
      {"realfiles/archives/libarchive/test_read_format_zip_comment_stored_1.zip", Lister::Lsar,
       true, 36},
      {"realfiles/archives/libarchive/test_read_format_zip_comment_stored_2.zip", Lister::Lsar,
       true, 1717},
      {"realfiles/archives/sharpcompress/Zip.LongComment.zip", Lister::Lsar, true, 4097},
      {"realfiles/archives/sharpcompress/Zip.zip64.zip", Lister::Lsar, true, 162},
      // RAR 2.0's comment in the main header, packed by method Good.
      {"methods/acid-70a.rar", Lister::Lsar, false, 5596},
      // Stored comments: RAR 3's service block (which neither lister
      // shows) and RAR 5's service header.
      {"fixture:rar15_flags.rar", Lister::Generator, false, 12, "A comment.\r\n"},
      {"fixture:rar50_flags.rar", Lister::SevenZip, false, 10},
      // ARJ's main header, made by arj 3.10.
      {"fixture:arj_comment.arj", Lister::Lsar, false, 70},
      // Python's zipfile wrote it (lsar reads DEL and NUL otherwise, and
      // unzip shows ESC as ^[).
      {"fixture:zip_comment_hostile.zip", Lister::Generator, false, 931},
  };
  for (const RealComment& one : cases) {
    std::string path = one.path.starts_with("fixture:") ? ArchiveFixture(one.path.substr(8))
                                                        : (Shared / one.path).string();
    SCOPED_TRACE(path);
    std::optional<sb::ArchiveComment> comment = CommentOf(path);
    ASSERT_TRUE(comment.has_value());
    EXPECT_EQ(comment->Bytes.size(), one.bytes);
    EXPECT_FALSE(comment->Cut);
    EXPECT_EQ(comment->Unread, "");
    std::string ours = sb::CommentUtf8(comment->Bytes);
    if (one.lister == Lister::Lsar) {
      std::optional<std::string> lsar = LsarComment(path);
      ASSERT_TRUE(lsar.has_value());
      EXPECT_EQ(ours, *lsar);
    } else if (one.lister == Lister::SevenZip) {
      std::optional<std::string> listed =
          CommandOutput("7z l -slt '" + path + "' | grep -a '^Comment = '");
      ASSERT_TRUE(listed.has_value());
      EXPECT_EQ(Unixish(*listed), "Comment = " + ours);
    } else if (!one.generated.empty()) {
      EXPECT_EQ(comment->Bytes, one.generated);
    }
    if (one.unzip) {
      std::optional<std::string> unzip = CommandOutput("unzip -z '" + path + "' | tail -n +2");
      ASSERT_TRUE(unzip.has_value());
      // unzip prints a comment up to its first zero byte.
      std::string bytes = comment->Bytes.substr(0, comment->Bytes.find('\0'));
      EXPECT_EQ(Unixish(*unzip), Unixish(bytes));
    }
  }
}

TEST(ArchiveCommentTest, KindsThatKeepNoneHoldNone) {
  // Archives without comments, and a flag that names a comment the header
  // does not hold (RAR 1.4's main header of 7 bytes).
  for (const char* name : {"stored.zip", "plain.arj", "zoo_plain.zoo", "rar15_plain.rar",
                           "rar50_plain.rar", "rar14_flags.rar", "level2.lzh"}) {
    SCOPED_TRACE(name);
    Walked walked = DetectAndWalk(ArchiveFixture(name));
    ASSERT_NE(walked.reader, nullptr);
    EXPECT_FALSE(walked.reader->Comment.has_value());
  }
}

TEST(ArchiveCommentTest, ZooKeepsTheCommentItsHeaderPointsAt) {
  // Made by tools/make_header_archives.py from ZOO 2's header layout (no
  // lister on Linux reads a ZOO comment).
  std::optional<sb::ArchiveComment> comment = CommentOf(ArchiveFixture("zoo_comment.zoo"));
  ASSERT_TRUE(comment.has_value());
  EXPECT_EQ(comment->Bytes, "\x1b[1;33mThe Board BBS\x1b[0m \xcd\xcd 28.8k\r\n\tCall now!\r\n");
  EXPECT_EQ(sb::CommentLines(*comment),
            (std::vector<std::string>{"", " Comment   :", "The Board BBS \xcd\xcd 28.8k",
                                      "        Call now!"}));
}

TEST(ArchiveCommentTest, AQuietWalkReadsNoComment) {
  Walked walked = DetectAndWalk(ArchiveFixture("arj_comment.arj"));
  ASSERT_NE(walked.reader, nullptr);
  ASSERT_TRUE(sb::DetectArchive(ArchiveFixture("arj_comment.arj"), walked.reader));
  walked.reader->Summarize();
  EXPECT_FALSE(walked.reader->Comment.has_value());
}

// A RAR 1.5 archive whose comment service block stores bytes of length
// bytes (its header CRC is not checked by a listing).
std::string RarWithComment(const std::string& comment, std::size_t length) {
  std::string out("Rar!\x1a\x07\x00", 7);
  out += Bytes({0, 0, 0x73, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0});
  std::string block(32 + 3, '\0');
  block[2] = 0x7A;
  PutU16(block, 3, 0x8000);
  PutU16(block, 5, static_cast<std::uint16_t>(block.size()));
  PutU32(block, 7, static_cast<std::uint32_t>(length));
  PutU32(block, 11, static_cast<std::uint32_t>(length));
  block[24] = 29;
  block[25] = '0';
  PutU16(block, 26, 3);
  block.replace(32, 3, "CMT");
  out += block + comment.substr(0, length);
  out += Bytes({0, 0, 0x7B, 0, 0x40, 7, 0});
  return out;
}

TEST(ArchiveCommentTest, AHugeCommentIsKeptToItsFirst64KiB) {
  ScratchDir dir;
  std::string huge;
  while (huge.size() < (1u << 20))
    huge +=
        "\x1b]0;title\x07\x1b[2J\x00\x9b"
        "31m\r\n"s;
  huge.resize(1u << 20);
  std::optional<sb::ArchiveComment> comment =
      CommentOf(dir.Write("HUGE.RAR", RarWithComment(huge, huge.size())));
  ASSERT_TRUE(comment.has_value());
  EXPECT_EQ(comment->Bytes, huge.substr(0, sb::ArchiveComment::MaxBytes));
  EXPECT_TRUE(comment->Cut);
  std::vector<std::string> lines = sb::CommentLines(*comment);
  ASSERT_EQ(lines.size(), 2 + sb::MaxCommentLines + 2);
  EXPECT_EQ(lines[2],
            "\\e]0;title\\x07\\x00\x9b"
            "31m");
  EXPECT_EQ(lines[lines.size() - 2].substr(0, 2), " (");
  EXPECT_EQ(lines.back(), " (the comment is cut after its first 65536 bytes)");

  // A comment that the file's end cuts.
  comment = CommentOf(dir.Write("CUT.RAR", RarWithComment("Short", 5).substr(0, 7 + 13 + 35 + 3)));
  ASSERT_TRUE(comment.has_value());
  EXPECT_EQ(comment->Bytes, "Sho");
  EXPECT_TRUE(comment->Cut);
}

struct LinesCase {
  std::string bytes;
  std::vector<std::string> lines;  // after the empty line and the heading
};

TEST(ArchiveCommentTest, LinesAreDrawnHarmlessly) {
  const std::vector<LinesCase> cases = {
      // Colours go, the art's moves are made: up one, forward to the column.
      {"\x1b[1;31mRED\x1b[0m\r\n\x1b[A\x1b[5Cmore\r\nnext", {"RED  more", "next"}},
      // Every other control shows as a name's does; no terminal obeys it.
      {"a\x00"
       "b\x07"
       "c\x1b"
       "c\x7f"
       "d\x1b]2;x\x07"s,
       {"a\\x00b\\x07c\\ec\\x7fd\\e]2;x\\x07"}},
      // A sequence cut off at the end, a tab, CR alone, LF alone.
      {"x\tyz\rX\nw\x1b[12", {"X       yz", "w"}},
      // Placing the cursor: row 3, column 4.
      {"top\x1b[3;4Hthere", {"top", "", "   there"}},
      // The empty lines and DOS's end-of-file bytes at the end go.
      {"text\r\n\r\n   \r\n\x1a\x1a", {"text"}},
      // A line is cut at 255 characters, and so are moves past it.
      {std::string(300, 'W') + "\r\n\x1b[999Cz", {std::string(255, 'W')}},
  };
  for (const LinesCase& one : cases) {
    SCOPED_TRACE(one.bytes);
    sb::ArchiveComment comment;
    comment.Bytes = one.bytes;
    std::vector<std::string> lines = sb::CommentLines(comment);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], " Comment   :");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), one.lines);
  }
}

TEST(ArchiveCommentTest, NoLineHoldsAControlByte) {
  // Seeded noise of every byte, much of it ESC [ and line ends.
  std::uint32_t seed = 12345;
  for (int round = 0; round < 200; ++round) {
    sb::ArchiveComment comment;
    for (int i = 0; i < 2000; ++i) {
      seed = seed * 1103515245 + 12345;
      unsigned pick = (seed >> 16) % 8;
      comment.Bytes += pick == 0   ? std::string("\x1b[")
                       : pick == 1 ? std::string(1, static_cast<char>('0' + (seed >> 8) % 10))
                       : pick == 2 ? std::string("\r\n")
                                   : std::string(1, static_cast<char>(seed >> 24));
    }
    std::vector<std::string> lines = sb::CommentLines(comment);
    EXPECT_LE(lines.size(), 2 + sb::MaxCommentLines + 2);
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), sb::MaxCommentWidth);
      for (char c : line) ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << line;
    }
  }
}

TEST(ArchiveCommentTest, ACommentThatDidNotUnpackSaysWhy) {
  sb::ArchiveComment comment;
  comment.Unread = "packed by RAR 1.4, not unpacked";
  EXPECT_EQ(
      sb::CommentLines(comment),
      (std::vector<std::string>{"", " Comment   : Not shown: packed by RAR 1.4, not unpacked"}));
  // RAR 2's comment block whose packed bytes are noise.
  std::string rar = ReadFile(ArchiveFixture("rar15_plain.rar"));
  std::string main = Bytes({0, 0, 0x73, 0x02, 0, 13 + 13 + 8, 0, 0, 0, 0, 0, 0, 0});
  std::string block = Bytes({0, 0, 0x75, 0, 0, 13 + 8, 0, 100, 0, 20, '5', 0, 0});
  std::string noise = "\xff\x13\x77\x00\x42\x99\xaa\x01";
  ScratchDir dir;
  std::string path =
      dir.Write("NOISE.RAR", rar.substr(0, 7) + main + block + noise + rar.substr(20));
  std::optional<sb::ArchiveComment> read = CommentOf(path);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->Bytes, "");
  EXPECT_NE(read->Unread, "");
}

}  // namespace
}  // namespace sbtest
