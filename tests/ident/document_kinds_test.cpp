// The document, help and compressed-file kinds: each fixture through the
// whole chain, against libmagic's `file -b`, cut short at every length, and
// damaged headers whose counts, sizes and offsets lie.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ident/identify.h"
#include "ident/kind_runner.h"
#include "ident/kind_table.h"
#include "support/test_support.h"

namespace sb {
namespace {

constexpr const char* FileProgram = "/usr/bin/file";

// One row feeds three tests: the whole chain's result is held to kind and lines, libmagic's output
// to magic, and the cutting test takes only the name. A new fixture therefore needs just a new
// row.
struct FixtureCase {
  const char* name;  // under ident/documents/
  const char* kind;  // the class of the row that takes it
  // Compared as a complete list, so an extra line from the row fails as surely as a missing one.
  // Trailing empty lines are left out here because AllLines drops them.
  std::vector<std::string> lines;
  // An empty string means libmagic has nothing comparable to say, and the libmagic test passes
  // over the row.
  const char* magic;  // a part of what `file -b` says of it
};

// The table is built on the first call and lives until the program ends, so the tests can hold
// references to its rows and the const char* members stay valid.
const std::vector<FixtureCase>& Fixtures() {
  static const std::vector<FixtureCase> cases = {
      {"ps_two_pages.ps",
       "TextArtKind",
       {"ASCII file", "PostScript document, DSC 3.0, 2 pages", "Title: Two boxes", "Creator: hand",
        "Bounding box: 0 0 200 100"},
       "PostScript document text conforming DSC level 3.0"},
      {"eps_small.eps",
       "TextArtKind",
       {"ASCII file", "Encapsulated PostScript, DSC 3.0, EPSF 3.0, 1 page", "Title: eps_small.eps",
        "Creator: ImageMagick", "Bounding box: -0 -0 8 8"},
       "PostScript document text conforming DSC level 3.0, type EPS"},
      {"eps_dos_binary.eps",
       "PostScriptKind",
       {"Encapsulated PostScript with a TIFF preview",
        "PostScript part of 4205 bytes, DSC 3.0, EPSF 3.0, 1 page", "Title: eps_small.eps",
        "Creator: ImageMagick", "Bounding box: -0 -0 8 8"},
       "DOS EPS Binary File Postscript starts at byte 30 length 4205 TIFF"},
      // Its head is text, but its signature names the PDF row.
      {"pdf_linearized.pdf",
       "PdfKind",
       {"PDF document, version 1.7, 2 pages, linearized"},
       "PDF document, version 1.7, 2 pages"},
      {"pdf_two_pages.pdf",
       "PdfKind",
       {"PDF document, version 1.4, 2 pages"},
       "PDF document, version 1.4, 2 pages"},
      {"rip_menu.rip",
       "TextArtKind",
       {"ASCII file", "RIPscrip graphics, 14 commands up to level 1"},
       "ASCII text"},
      {"help_hc30.hlp",
       "HlpKind",
       {"Windows Help file for Windows 3.0", "Title: Sample Help 3.0", "Compiled: 05 Mar 1995"},
       "help, Sun Mar  5 20:16:00 1995, 1197 bytes"},
      {"help_hc31.hlp",
       "HlpKind",
       {"Windows Help file for Windows 3.1", "Title: Tiny Help Sample",
        "Copyright (c) 1993 Sample Works", "Compiled: 05 Mar 1995"},
       "help, Sun Mar  5 20:16:00 1995, 1275 bytes"},
      {"help_win95.hlp",
       "HlpKind",
       {"Windows Help file for Windows 95", "Compiled: 05 Mar 1995"},
       "help, Sun Mar  5 20:16:00 1995, 1128 bytes"},
      // libmagic counts the file's 128-byte blocks as its pages (1024 / 128).
      {"write_minutes.wri",
       "WriKind",
       {"Windows Write document", "Text of 384 characters", "2 pages"},
       "Microsoft Write 3.0 (Windows) Document, 8 pages"},
      // libmagic knows no Write document of the OLE identifier.
      {"write_ole.wri",
       "WriKind",
       {"Windows Write document with OLE objects", "Text of 36 characters", "1 page"},
       ""},
      {"gzip_named.gz",
       "GzipKind",
       {"GZIP compressed file, best compression", "Original name: hello.txt",
        "Original size: 58 bytes", "Last modified: 05 Mar 2024 10:20:30, on Unix"},
       "gzip compressed data, was \"hello.txt\", last modified: Tue Mar  5 10:20:30 2024, max "
       "compression, from Unix, original size modulo 2^32 58"},
      {"gzip_plain.gz",
       "GzipKind",
       {"GZIP compressed file", "Original size: 58 bytes", "Made on Unix"},
       "gzip compressed data, from Unix, original size modulo 2^32 58"},
      {"gzip_comment.gz",
       "GzipKind",
       {"GZIP compressed file, best compression", "Original name: NOTES.TXT",
        "Original size: 84 bytes",
        "Last modified: 01 Jun 1994 12:00:00, on FAT (DOS, OS/2, Windows)",
        "Comment: Uploaded for the files area"},
       "gzip compressed data, was \"NOTES.TXT\", has comment, last modified: Wed Jun  1 12:00:00 "
       "1994, max compression, from FAT filesystem (MS-DOS, OS/2, NT), original size modulo 2^32 "
       "84"},
      {"bzip2_900k.bz2",
       "Bzip2Kind",
       {"BZIP2 compressed file, block size 900k"},
       "bzip2 compressed data, block size = 900k"},
      {"bzip2_100k.bz2",
       "Bzip2Kind",
       {"BZIP2 compressed file, block size 100k"},
       "bzip2 compressed data, block size = 100k"},
      {"tar_gnu_long.tar",
       "TarKind",
       {"TAR archive, GNU format", "First member: hello.txt", "3 members"},
       "POSIX tar archive (GNU)"},
      {"tar_ustar.tar",
       "TarKind",
       {"TAR archive, POSIX ustar format", "First member: hello.txt", "2 members"},
       "POSIX tar archive"},
      {"tar_v7.tar",
       "TarKind",
       {"TAR archive, old Unix format", "First member: hello.txt", "1 member"},
       "tar archive"},
      {"tar_pax.tar",
       "TarKind",
       {"TAR archive, POSIX pax format",
        "First member: a_directory_with_a_rather_long_name/and_another_one_below_it_to_",
        "1 member"},
       "POSIX tar archive"},
      {"real/t.txt.gz",
       "GzipKind",
       {"GZIP compressed file", "Original name: t.txt", "Original size: 2 bytes",
        "Last modified: 24 May 2012 20:19:21, on Unix"},
       "gzip compressed data, was \"t.txt\", last modified: Thu May 24 20:19:21 2012, from Unix, "
       "original size modulo 2^32 2"},
      {"real/t.txt.bz2",
       "Bzip2Kind",
       {"BZIP2 compressed file, block size 900k"},
       "bzip2 compressed data, block size = 900k"},
      // Row 14 took this tar long before the tar row came, and keeps it.
      // Its first name is short enough to pass the Animator font's bounds;
      // the header's checksum names the tar row first.
      {"real/t.tar",
       "TarKind",
       {"TAR archive, GNU format", "First member: t/", "2 members"},
       "POSIX tar archive (GNU)"},
  };
  return cases;
}

// The name may carry a subdirectory, as "real/t.tar" does; it is simply joined to the path.
std::string DocumentFixture(const std::string& name) {
  return sbtest::FixturePath("ident/documents/" + name);
}

std::vector<std::string> AllLines(const DescriptionBlock& block) {
  std::vector<std::string> lines = FirstLines(block, DescriptionLineCount);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// A file that no row identifies ends the whole test through ASSERT_TRUE, while a wrong kind or
// wrong lines are reported and the loop goes on to the next fixture.
TEST(DocumentKinds, EachFixtureIsDescribedByItsRow) {
  for (const FixtureCase& row : Fixtures()) {
    SCOPED_TRACE(row.name);
    Identification found = Identify(DocumentFixture(row.name));
    ASSERT_TRUE(found.Identified);
    EXPECT_EQ(KindName(found), row.kind);
    EXPECT_EQ(AllLines(found.Lines), row.lines);
  }
}

TEST(DocumentKinds, LibmagicNamesTheSameFormat) {
  SB_NEED_PROGRAM(FileProgram);
  // libmagic shows a help file's date in local time; the lines show UTC.
  ::setenv("TZ", "UTC", 1);
  for (const FixtureCase& row : Fixtures()) {
    // Searching for an empty string succeeds in every output, so without this skip the row would
    // pass while checking nothing.
    if (*row.magic == '\0') continue;
    SCOPED_TRACE(row.name);
    sbtest::RunOutput magic = sbtest::RunCommand(FileProgram, {"-b", DocumentFixture(row.name)});
    ASSERT_EQ(magic.exitCode, 0) << magic.err;
    // A search for a part, not an equality, since libmagic may say more about the file than the
    // row records.
    EXPECT_NE(magic.out.find(row.magic), std::string::npos) << magic.out;
  }
}

// The facts carry plain values where the lines carry wording. The 100k of the bzip2 line is the
// number 100000 here, and the gzip date shown as "01 Jun 1994 12:00:00" is "1994-06-01T12:00:00Z".
// Texts are read with TextOf and counts with NumberOf, so a version such as "1.4" remains a text.
TEST(DocumentKinds, FactsHoldTheValues) {
  Identification pdf = Identify(DocumentFixture("pdf_two_pages.pdf"));
  EXPECT_EQ(pdf.Facts.TextOf("version"), "1.4");
  EXPECT_EQ(pdf.Facts.NumberOf("pages"), 2u);
  Identification ps = Identify(DocumentFixture("ps_two_pages.ps"));
  EXPECT_EQ(ps.Facts.TextOf("version"), "3.0");
  EXPECT_EQ(ps.Facts.TextOf("title"), "Two boxes");
  EXPECT_EQ(ps.Facts.TextOf("creator"), "hand");
  EXPECT_EQ(ps.Facts.TextOf("bounding_box"), "0 0 200 100");
  Identification help = Identify(DocumentFixture("help_hc31.hlp"));
  EXPECT_EQ(help.Facts.TextOf("version"), "3.1");
  EXPECT_EQ(help.Facts.TextOf("title"), "Tiny Help Sample");
  Identification write = Identify(DocumentFixture("write_minutes.wri"));
  EXPECT_EQ(write.Facts.NumberOf("text_length"), 384u);
  EXPECT_EQ(write.Facts.NumberOf("pages"), 2u);
  Identification gzip = Identify(DocumentFixture("gzip_comment.gz"));
  EXPECT_EQ(gzip.Facts.TextOf("original_name"), "NOTES.TXT");
  EXPECT_EQ(gzip.Facts.NumberOf("original_size"), 84u);
  EXPECT_EQ(gzip.Facts.TextOf("modified"), "1994-06-01T12:00:00Z");
  EXPECT_EQ(gzip.Facts.TextOf("comment"), "Uploaded for the files area");
  EXPECT_EQ(Identify(DocumentFixture("bzip2_100k.bz2")).Facts.NumberOf("block_size"), 100000u);
  Identification tar = Identify(DocumentFixture("tar_ustar.tar"));
  EXPECT_EQ(tar.Facts.NumberOf("member_count"), 2u);
  EXPECT_EQ(tar.Facts.TextOf("first_member"), "hello.txt");
}

// Every fixture cut at every length up to 600 bytes and at steps beyond is
// described by some row without fault, and no line grows past 80 characters.
TEST(DocumentKinds, EveryCutFixtureIsDescribed) {
  sbtest::ScratchDir dir;
  for (const FixtureCase& row : Fixtures()) {
    SCOPED_TRACE(row.name);
    std::string bytes = sbtest::ReadFile(DocumentFixture(row.name));
    // Drops the directory part and keeps the extension. For "real/t.tar" the result is
    // "cut_t.tar"; for a name without a slash rfind gives npos, npos + 1 wraps to 0, and the whole
    // name is kept.
    std::string name =
        std::string("cut_") + std::string(row.name).substr(std::string(row.name).rfind('/') + 1);
    // Starts with the empty file. The step is 1 while length is below 600 and 53 from there on, so
    // the cuts go 599, 600, 653, 706. The dense part covers the headers at the front of the file,
    // and the wide steps keep the number of runs small for longer fixtures.
    for (std::size_t length = 0; length <= bytes.size(); length += length < 600 ? 1 : 53) {
      std::string path = dir.Write(name, bytes.substr(0, length));
      Identification found = Identify(path);
      // Even zero bytes must be identified, since the last row describes by extension whatever the
      // others refuse.
      ASSERT_TRUE(found.Identified) << length;
      // Lines are counted from 1, so the loop runs up to and including DescriptionLineCount.
      for (std::size_t n = 1; n <= DescriptionLineCount; ++n) {
        ASSERT_LE(found.Lines[n].size(), DescriptionLineMax) << length;
      }
    }
  }
}

// Cases built from bytes, each through the whole chain as a file of its own.
struct BytesCase {
  // The label is only printed on failure. The name matters to the result because its extension is
  // visible to the chain.
  const char* label;
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

// Writes each row's bytes to a scratch file and identifies it before the next row is written,
// which is why the rows of a table can share one name. Only the lines are compared, not the kind
// that gave them; cases where a single kind must refuse use RunKind or ExpectCases instead.
void ExpectChain(const std::vector<BytesCase>& cases) {
  sbtest::ScratchDir dir;
  for (const BytesCase& row : cases) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(AllLines(Identify(dir.Write(row.name, row.bytes)).Lines), row.lines);
  }
}

// Windows Help ----------------------------------------------------------------

// A help file of one |SYSTEM file of a 3.1 title record and a directory of
// one leaf page; page, next and levels go into the B-tree as given.
std::string HelpFile(std::uint16_t pageSize, std::uint16_t nextLeaf, std::uint16_t levels,
                     std::uint16_t totalPages = 1, const char* entry = "|SYSTEM") {
  // The title takes 7 bytes and its zero, so the record length is 8 and the |SYSTEM content is 12
  // + 4 + 8 = 24 bytes.
  std::string title = "Damaged";
  std::string system = HeadBuilder(12).U16(0, 0x036C).U16(2, 21).U16(4, 1).str() +
                       HeadBuilder(4).U16(0, 1).U16(2, title.size() + 1).str() + title +
                       std::string(1, '\0');
  // Each internal file starts with a 9-byte header that holds the space taken, header included,
  // and then the bytes used: 33 and 24 for this one.
  std::string systemFile =
      HeadBuilder(9).U32(0, system.size() + 9).U32(4, system.size()).U8(8, 4).str() + system;
  // The |SYSTEM file follows the 16-byte help header directly, so it starts at 16, the offset the
  // leaf entry gives. The directory comes after it, at 16 + 33 = 49.
  std::uint32_t directoryAt = 16 + systemFile.size();
  HeadBuilder leaf(pageSize);
  // The entry text must have at least 7 characters, because exactly 7 are copied before the zero
  // is added. Both "|SYSTEM" and "|TOPICS" fit, which keeps the offset that follows the name at
  // byte 16 of the page.
  leaf.U16(2, 1).U16(4, 0xFFFF).U16(6, nextLeaf).At(8, std::string(entry, 7) + '\0').U32(16, 16);
  std::string btree = HeadBuilder(38)
                          .U16(0, 0x293B)
                          .U16(4, pageSize)
                          .At(6, "z4")
                          .U16(26, 0)
                          .U16(28, 0xFFFF)
                          .U16(30, totalPages)
                          .U16(32, levels)
                          .str();
  // The page is cut to pageSize so that the layout agrees with the B-tree header even for tiny
  // pages. With a size of 8 only the leaf's own header words remain and the entry is gone.
  std::string directory = HeadBuilder(9).U32(0, 9 + 38 + pageSize).U8(8, 4).str() + btree +
                          leaf.str().substr(0, pageSize);
  std::uint32_t size = directoryAt + directory.size();
  return HeadBuilder(16)
             .U32(0, 0x00035F3F)
             .U32(4, directoryAt)
             .U32(8, 0xFFFFFFFF)
             .U32(12, size)
             .str() +
         systemFile + directory;
}

// Title and version come from the |SYSTEM file, so they show whether the walk reached it. The loop
// case names "|TOPICS" instead, so the wanted entry is not found on the page, and 400 claimed
// pages keep the page count from ending the walk at once. Where the directory can't be followed,
// the file is still a help file but has only its first line.
TEST(HlpKind, TheDirectoryWalkEndsOnEveryDamage) {
  std::string good = HelpFile(64, 0xFFFF, 1);
  std::string sizeLies = good;
  // Replaces the file size at offset 12. The good file is 49 bytes up to the directory plus 9 + 38
  // + 64 for it, 160 in all, and the expected line quotes both numbers.
  sizeLies.replace(12, 4, HeadBuilder(4).U32(0, 99999).str());
  ExpectChain({
      {"one leaf", "A.HLP", good, {"Windows Help file for Windows 3.1", "Title: Damaged"}},
      {"a leaf chain that loops to itself",
       "A.HLP",
       HelpFile(64, 0, 1, 400, "|TOPICS"),
       {"Windows Help file"}},
      {"a next leaf past the page count",
       "A.HLP",
       HelpFile(64, 7, 1),
       {"Windows Help file for Windows 3.1", "Title: Damaged"}},
      {"pages too small to hold an entry", "A.HLP", HelpFile(8, 0xFFFF, 1), {"Windows Help file"}},
      {"too many levels", "A.HLP", HelpFile(64, 0xFFFF, 40), {"Windows Help file"}},
      {"an index page that points past the page count",
       "A.HLP",
       HelpFile(64, 0xFFFF, 3),
       {"Windows Help file"}},
      {"the header's size is not the file's",
       "A.HLP",
       sizeLies,
       {"Windows Help file for Windows 3.1", "Title: Damaged",
        "The header gives 99999 bytes, the file has " + std::to_string(good.size())}},
  });
  // A directory at or past the header's file size is no help file's.
  std::string past = good;
  // Moves the directory offset at 4 to ten bytes past the size the header gives, 170 in a file of
  // 160.
  past.replace(4, 4, HeadBuilder(4).U32(0, good.size() + 10).str());
  // The kind is run alone, because in the whole chain another row would take the refused file and
  // hide the refusal.
  EXPECT_EQ(RunKind<HlpKind>("A.HLP", past), std::nullopt);
}

// Windows Write -----------------------------------------------------------------

TEST(WriKind, HeaderWordsAndTables) {
  // The double word at 14 is where the text ends, counted from the start of the file. 1128 less
  // the 128 bytes of header gives the 1000 characters expected, and since the bytes stop at 128
  // the file is called cut short. The equal words at 26 and 28 leave no page table, so no page
  // line follows.
  std::string header = HeadBuilder(128)
                           .U16(0, 0xBE31)
                           .U16(4, 0xAB00)
                           .U32(14, 128 + 1000)
                           .U16(26, 12)
                           .U16(28, 12)
                           .U16(96, 13);
  // The largest text end still has to be computed without a sign: 4294967295 - 128 = 4294967167.
  // The table words lie far outside the 128 bytes, so the kind must leave out the page count and
  // not read there.
  std::string tableFarAway = HeadBuilder(128)
                                 .U16(0, 0xBE31)
                                 .U16(4, 0xAB00)
                                 .U32(14, 0xFFFFFFFF)
                                 .U16(26, 0xFFF0)
                                 .U16(28, 3)
                                 .U16(96, 0xFFFF);
  std::string reserved = header;
  // Sets one byte in an otherwise accepted header, so the refusal can only come from this word.
  reserved[8] = 1;
  ExpectCases<WriKind>({
      {"never paginated, cut short", "A.WRI", header,
       Lines({"Windows Write document", "Text of 1000 characters", "The file is cut short"})},
      {"a page table past the end", "A.WRI", tableFarAway,
       Lines({"Windows Write document", "Text of 4294967167 characters", "The file is cut short"})},
      {"a reserved word set", "A.WRI", reserved, Refused},
      {"a head shorter than the header", "A.WRI", header.substr(0, 100), Refused},
  });
}

// gzip ----------------------------------------------------------------------------

TEST(GzipKind, FieldsThatRunPastTheEnd) {
  // The two magic bytes, method 8 for deflate, and system 3 for Unix at byte 9. The time stays
  // zero, which is why the expected lines say "Made on Unix" and give no date.
  std::string start = HeadBuilder(10).U8(0, 0x1F).U8(1, 0x8B).U8(2, 8).U8(9, 3);
  // Puts the flags into byte 3 after joining the header and the rest. The bits used below are 4
  // for an extra field, 8 for a name and 16 for a comment, and the fields follow the header in
  // that order.
  auto withFlags = [&start](unsigned flags, const std::string& rest) {
    std::string bytes = start + rest;
    bytes[3] = static_cast<char>(flags);
    return bytes;
  };
  // A crc and a size without zero bytes, so that no text ends in them.
  std::string trailer = "AAAAAAAA";
  // The last four bytes are the size, and "AAAA" read as a number is 0x41414141 = 1094795585. A
  // name or extra field that doesn't end inside the file is dropped while the size is still read
  // from the end. The last case has 10 + 2 bytes, fewer than the 18 of header and trailer, so it
  // gets no size line.
  ExpectChain({
      {"a name without its end",
       "A.GZ",
       withFlags(8, "NAME" + trailer),
       {"GZIP compressed file", "Original size: 1094795585 bytes", "Made on Unix"}},
      {"an extra field longer than the file",
       "A.GZ",
       withFlags(4 | 8, HeadBuilder(2).U16(0, 0xFFFF).str() + "x" + trailer),
       {"GZIP compressed file", "Original size: 1094795585 bytes", "Made on Unix"}},
      {"extra field, name and comment",
       "A.GZ",
       withFlags(4 | 8 | 16,
                 HeadBuilder(2).U16(0, 3).str() + "abc" + std::string("N\0C\0", 4) + trailer),
       {"GZIP compressed file", "Original name: N", "Original size: 1094795585 bytes",
        "Made on Unix", "Comment: C"}},
      {"shorter than a header and a trailer",
       "A.GZ",
       withFlags(0, "ab"),
       {"GZIP compressed file", "Made on Unix"}},
  });
  // Bit 0x20 is reserved in the gzip format and must be zero, so the kind refuses the header.
  EXPECT_EQ(RunKind<GzipKind>("A.GZ", withFlags(0x20, trailer)), std::nullopt);
}

// bzip2 -------------------------------------------------------------------------

TEST(Bzip2Kind, NeedsABlockOrTheEndAfterTheDigit) {
  // Six bytes after the digit decide: either the block magic or the magic that ends the stream.
  // The first case has the latter and digit 5, hence 500k. The second has a good digit but neither
  // magic, and the third has a good block magic but digit 0, so each refusal has one cause. The
  // lengths are given because the strings are raw bytes.
  ExpectCases<Bzip2Kind>({
      {"the end of an empty stream", "A.BZ2", std::string("BZh5\x17\x72\x45\x38\x50\x90", 10),
       Lines({"BZIP2 compressed file, block size 500k"})},
      {"no block magic", "A.BZ2", std::string("BZh9abcdef"), Refused},
      {"a digit out of range", "A.BZ2", std::string("BZh0\x31\x41\x59\x26\x53\x59", 10), Refused},
  });
}

// tar -----------------------------------------------------------------------------

// A ustar header block for name and size, its checksum made right.
std::string TarHeader(const std::string& name, const std::string& sizeField, char type = '0') {
  // The size is passed as the field's own text, so that a case can give octal digits or GNU's
  // binary form, and can lie.
  HeadBuilder block(512);
  // The magic is split into two literals because "\000" written in one piece would be a single
  // octal escape. As it stands there are a zero byte and two digits, 8 bytes together.
  block.At(0, name)
      .At(124, sizeField)
      .U8(156, type)
      .At(257, std::string("ustar\0"
                           "00",
                           8));
  std::string bytes = block.str();
  // The tar checksum is defined with its own field counted as eight blanks, so they must be in
  // place before the sum is taken.
  bytes.replace(148, 8, "        ");
  unsigned sum = 0;
  // The bytes are added as unsigned values; with a signed char the 0x80 and 0xFF bytes of a
  // base-256 size would lower the sum.
  for (unsigned char c : bytes) sum += c;
  char checksum[8];
  std::snprintf(checksum, sizeof checksum, "%06o", sum);
  // Six octal digits are enough, as 512 bytes of 255 add up to 130560, octal 377000. Only 7 of the
  // 8 bytes are replaced, so the field ends in a zero and the last blank.
  bytes.replace(148, 7, std::string(checksum, 6) + '\0');
  return bytes;
}

TEST(TarKind, TheWalkEndsOnLyingSizesAndDamage) {
  std::string data(512, 'x');
  // Two blocks of zeros mark the end of a tar archive.
  std::string zeros(1024, '\0');
  // Octal 1000 is 512, so the header is followed by exactly one full data block and the next
  // header needs no padding.
  std::string member = TarHeader("one.txt", "00000001000") + data;
  std::string badSecond = TarHeader("two.txt", "00000001000") + data;
  badSecond[0] = 'T';  // its checksum no longer holds
  std::string many;
  // Members of size zero are bare headers, 512 bytes apart. 1100 of them exceed the walk's limit
  // of 1000, which turns the count into "At least 1000 members".
  for (int i = 0; i < 1100; ++i) many += TarHeader("member" + std::to_string(i), "00000000000");
  // Octal 77777777777 is 8589934591 bytes, and the base-256 field, marked by its 0x80 byte, holds
  // 2^64 - 1; adding either to a position must neither wrap nor lead the walk outside the file,
  // and no member count is given. In the last case octal 12 is the 10 bytes of "long/name" and its
  // zero, padded by 502 to a block. That name replaces "one.txt", and the 'L' header isn't counted
  // as a member.
  ExpectChain({
      {"two members and the end",
       "A.TAR",
       member + member + zeros,
       {"TAR archive, POSIX ustar format", "First member: one.txt", "2 members"}},
      {"a size past the end",
       "A.TAR",
       TarHeader("big.bin", "77777777777") + data,
       {"TAR archive, POSIX ustar format", "First member: big.bin"}},
      {"GNU's base-256 size, too large",
       "A.TAR",
       TarHeader("huge.bin", std::string("\x80\0\0\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 12)) + data,
       {"TAR archive, POSIX ustar format", "First member: huge.bin"}},
      {"a damaged second header",
       "A.TAR",
       member + badSecond + zeros,
       {"TAR archive, POSIX ustar format", "First member: one.txt",
        "Damaged or cut short after 1 member"}},
      {"more headers than the walk reads",
       "A.TAR",
       many,
       {"TAR archive, POSIX ustar format", "First member: member0", "At least 1000 members"}},
      {"a GNU long name before the first member",
       "A.TAR",
       TarHeader("././@LongLink", "00000000012", 'L') + std::string("long/name\0", 10) +
           std::string(502, '\0') + member + zeros,
       {"TAR archive, POSIX ustar format", "First member: long/name", "1 member"}},
  });
  // A block of no magic whose checksum fails is no tar.
  std::string v7 = TarHeader("old.txt", "00000000000");
  // Clears the magic after the checksum was made, so the sum no longer fits. With neither to go
  // by, the kind has no ground to take the block.
  v7.replace(257, 8, std::string(8, '\0'));
  EXPECT_EQ(RunKind<TarKind>("A.TAR", v7 + zeros), std::nullopt);
}

// PDF, PostScript, RIPscrip -------------------------------------------------------

TEST(TextDocuments, TheTextRowKeepsItsLineAndGetsTheDocuments) {
  // The counts 3 and 1 belong to /Pages nodes and the root's 3 covers its child, so the largest is
  // the answer and not the sum. The 99 sits in a /Page object and must not be taken.
  std::string pageTree =
      "%PDF-1.3\n1 0 obj\n<< /Type /Pages /Kids [2 0 R] /Count 3 >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Parent 1 0 R /Count 1 >>\nendobj\n"
      "3 0 obj\n<< /Type /Page /Count 99 >>\nendobj\n%%EOF\n";
  // In the PostScript case "(atend)" and "many" yield no line, the title loses its parentheses,
  // and the Creator after %%EndComments is not read. In the RIPscrip case the escaped bar doesn't
  // start a command, so *, c0F and # make three.
  ExpectChain({
      {"the largest page tree node counts",
       "A.PDF",
       pageTree,
       {"PDF document, version 1.3, 3 pages"}},
      {"no page tree", "A.PDF", "%PDF-2.0\n%%EOF\n", {"PDF document, version 2.0"}},
      {"no version", "A.PDF", "%PDF-x.y and more text\n", {"ASCII file"}},
      {"a bounding box at the end, Ctrl-D first",
       "A.PS",
       "\x04%!PS-Adobe-2.0\n%%BoundingBox: (atend)\n%%Pages: many\n%%Title: (Report)\n"
       "%%EndComments\n%%Creator: late\n",
       {"ASCII file", "PostScript document, DSC 2.0", "Title: Report"}},
      {"PostScript without conventions",
       "A.PS",
       "%!PS\n/a 1 def\n",
       {"ASCII file", "PostScript document"}},
      {"a RIPscrip screen after line ends",
       "A.RIP",
       "\r\n\r\n!|*|c0F\\|escaped|#\r\n",
       {"ASCII file", "RIPscrip graphics, 3 commands"}},
      {"a bar and nothing", "A.RIP", "!||\r\n", {"ASCII file"}},
  });
}

// The counterpart of the test above: with bytes that aren't text, the "ASCII file" line is gone
// and the format's own row gives the first line. For the linearized PDF the page count comes from
// /N.
TEST(TextDocuments, FilesThatAreNotTextGetTheirOwnRows) {
  // Control bytes that the text row does not count as text.
  std::string binary(16, '\x01');
  // Pairs of offset and length: the PostScript part at 30 with 40 bytes, the metafile at 70 with
  // 8, the end of the 78 bytes. The PostScript text has 38 characters, so the part also takes in
  // two of the ten zeros. 0xFFFF at 28 says that there is no checksum.
  std::string eps = HeadBuilder(30)
                        .U32(0, 0xC6D3D0C5)
                        .U32(4, 30)
                        .U32(8, 40)
                        .U32(12, 70)
                        .U32(16, 8)
                        .U16(28, 0xFFFF)
                        .str() +
                    "%!PS-Adobe-3.0 EPSF-3.0\n%%EndComments\n" + std::string(10, '\0');
  std::string epsPastEnd = eps;
  // The length of 40 stays and is still reported, but the offset now lies far past the end, so no
  // DSC details can be read.
  epsPastEnd.replace(4, 4, HeadBuilder(4).U32(0, 0x7FFFFFF0).str());
  ExpectChain({
      {"a PDF of binary bytes",
       "A.PDF",
       "%PDF-1.5\n" + binary + "/Linearized 1 /N 7 >>",
       {"PDF document, version 1.5, 7 pages, linearized"}},
      {"a DOS binary EPS with a metafile",
       "A.EPS",
       eps,
       {"Encapsulated PostScript with a WMF preview",
        "PostScript part of 40 bytes, DSC 3.0, EPSF 3.0"}},
      {"its PostScript past the end",
       "A.EPS",
       epsPastEnd,
       {"Encapsulated PostScript with a WMF preview",
        "PostScript part of 40 bytes, past the end of the file"}},
      {"RIPscrip with an escape byte",
       "A.RIP",
       "!|1K|*\x1B|#\r\n",
       {"RIPscrip graphics, 3 commands up to level 1"}},
  });
}

}  // namespace
}  // namespace sb
