// The strong signatures that name a file's kind before the rows are walked,
// and the faults seen on real files of the later kinds, a table a family.
#include "ident/strong_signatures.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "ident/identify.h"
#include "ident/kind_table.h"
#include "support/test_support.h"

namespace sb {
namespace {

std::string Strong(const std::string& name) {
  return sbtest::FixturePath("ident/strong/" + name);
}

std::vector<std::string> AllLines(const DescriptionBlock& lines) {
  std::vector<std::string> all;
  for (std::size_t i = 1; i <= DescriptionLineCount; ++i) {
    if (!lines[i].empty()) all.push_back(lines[i].str());
  }
  return all;
}

struct Row {
  const char* file;
  const char* kind;
  std::vector<std::string> lines;
  // What the first 25 rows alone say where none of them is the kind that
  // the signature names: what the file was before the signatures came
  // first. Empty where that cannot be shown so.
  std::vector<std::string> weakRows = {};
};

void ExpectRows(const std::vector<Row>& rows) {
  const std::span<const RecogniserKind> weak = std::span(KindTable).first(FirstRowAfterDataFile);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    Identification found = Identify(Strong(row.file));
    EXPECT_EQ(found.Name, row.kind);
    EXPECT_EQ(AllLines(found.Lines), row.lines);
    if (!row.weakRows.empty()) {
      EXPECT_EQ(AllLines(IdentifyWith(Strong(row.file), weak).Lines), row.weakRows);
    }
  }
}

TEST(StrongSignatures, TrackersAreNamedBeforeTheTextRow) {
  ExpectRows({
      {"tracker_avatar_bytes.it",
       "it",
       {"IT music file title: Signature test", "4 channels, 2 orders, 1 pattern, 1 sample",
        "Made with Impulse Tracker 2.14"},
       {"AVATAR graphics files"}},
      {"tracker_text_head.ult",
       "ult",
       {"ULT music file title: A tune of text", "4 channels, 1 pattern, 0 samples",
        "Made with UltraTracker 1.6"},
       {"ASCII file"}},
      // The title ends at its first zero byte.
      {"tracker_title_zero.s3m",
       "s3m",
       {"S3M music file title: Clean title", "4 channels, 2 orders, 0 patterns, 0 instruments",
        "Made with Scream Tracker 3.20"}},
      {"tracker_med2.med", "med", {"MED music file, format 2"}},
      {"tracker_med3.med", "med", {"MED music file, format 3"}},
      {"tracker_med4.med", "med", {"MED music file, format 4"}},
  });
}

TEST(StrongSignatures, IconsAndCursors) {
  ExpectRows({
      {"icon_five_images.ico",
       "icon",
       {"Windows icon, 5 images", "128x128 32bits color", "64x64 32bits color",
        "48x48 32bits color", "32x32 32bits color", "16x16 32bits color"},
       {"TGA File type 32x2088x2", "File has no colormap", "Uncompressed color mapped"}},
      // Its directory entry states less than the bitmap holds.
      {"cursor_short_size.cur", "icon", {"Windows cursor, 1 image", "32x32x2, hotspot 3,5"}},
  });
}

TEST(StrongSignatures, ProgramsBehindAnyMzHeader) {
  ExpectRows({
      {"exe_pe_zeroed_mz.exe",
       "exe",
       {"Dos EXEcutable file.", "PE program for Windows console, 32 bit"}},
      // 268 bytes, no size given for the optional header that it has.
      {"exe_pe_tiny_268.exe", "exe", {"Dos EXEcutable file.", "PE program for Windows, 32 bit"}},
      {"exe_pklite_pkzip.exe", "exe", {"Dos EXEcutable file, PKlite compressed"}},
  });
}

TEST(StrongSignatures, TarByItsChecksum) {
  ExpectRows({
      {"tar_short_name.tar",
       "tar",
       {"TAR archive, GNU format", "First member: a", "2 members"},
       {"Autodesk animator font file", "Size 0 points, name: "}},
      // The old GNU sparse member's extension headers are no members.
      {"tar_sparse_gnu.tar",
       "tar",
       {"TAR archive, GNU format", "First member: first.txt", "3 members"}},
      // POSIX 1.0 sparse: the name is GNU.sparse.name's, not the made-up path.
      {"tar_sparse_posix.tar",
       "tar",
       {"TAR archive, POSIX pax format", "First member: holes.bin", "2 members"}},
  });
}

TEST(StrongSignatures, SoundsDocumentsAndArt) {
  ExpectRows({
      {"wave_rf64.wav",
       "riff",
       {"RF64 WAVE sound file, PCM", "Mono, 8000 Hz, 16 bits, 0.1 seconds"}},
      // The page tree sits in a deflated object stream.
      {"pdf_object_stream.pdf", "pdf", {"PDF document, version 1.5, 2 pages"}},
      // A form feed, blank lines and @-code lines before the first command.
      {"rip_at_codes.rip",
       "text_art",
       {"ASCII file", "RIPscrip graphics, 7 commands up to level 1"}},
  });
}

TEST(StrongSignatures, EmptyShortAndZeroFiles) {
  ExpectRows({
      {"empty.bin", "empty", {"Empty file."}},
      {"three_bytes.bin", "by_extension", {}},
      {"zeros_2k.bin", "by_extension", {}},
  });
}

// The table looks at the head alone, and names most files none.
TEST(StrongSignatures, TheTableByHead) {
  struct Case {
    const char* label;
    std::string head;
    StrongKind kind;
  };
  using namespace std::string_literals;
  std::string s3m(64, '\0');
  s3m.replace(44, 4, "SCRM");
  s3m[29] = 16;
  std::string ace(32, '\0');
  ace.replace(7, 7, "**ACE**");
  const Case cases[] = {
      {"empty", "", StrongKind::Empty},
      {"IT", "IMPM and more", StrongKind::It},
      {"IT in lower case", "impm and more", StrongKind::None},
      {"ULT 1.6", "MAS_UTrack_V004", StrongKind::Ult},
      {"ULT of no version", "MAS_UTrack_V009", StrongKind::None},
      {"XM", "Extended Module: x", StrongKind::Xm},
      {"S3M", s3m, StrongKind::S3m},
      {"MTM", "MTM\x10", StrongKind::Mtm},
      {"MTM of no version", "MTM\x01", StrongKind::None},
      {"PNG", "\x89PNG\r\n\x1A\n"s, StrongKind::Png},
      {"gzip", "\x1F\x8B\x08\x00"s, StrongKind::Gzip},
      {"gzip of reserved flags", "\x1F\x8B\x08\xE0"s, StrongKind::None},
      {"bzip2", "BZh91AY&SY", StrongKind::Bzip2},
      {"bzip2 of no block", "BZh9 text", StrongKind::None},
      {"PDF", "%PDF-1.4", StrongKind::Pdf},
      {"RIFF", "RIFF\0\0\0\0WAVE"s, StrongKind::Riff},
      {"RF64", "RF64\xFF\xFF\xFF\xFFWAVE"s, StrongKind::Riff},
      {"RAR 4", "Rar!\x1A\x07\x00"s, StrongKind::Rar},
      {"RAR 5", "Rar!\x1A\x07\x01\x00"s, StrongKind::Rar},
      {"ACE", ace, StrongKind::Ace},
      {"CAB", "MSCF\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x03\x01"s, StrongKind::Cab},
      {"CAB of another version", "MSCF\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x03\x02"s,
       StrongKind::None},
      {"7z of a wrong start header CRC", "7z\xBC\xAF\x27\x1C\0\x04"s + std::string(24, '\0'),
       StrongKind::None},
      {"text", "Hello, world.\r\n", StrongKind::None},
  };
  for (const Case& row : cases) {
    HeadBytes head{};
    std::copy(row.head.begin(), row.head.end(), head.begin());
    EXPECT_EQ(StrongSignature(HeadView(head), row.head.size()), row.kind) << row.label;
  }
}

TEST(StrongSignatures, ArchiveSignaturesNameTheArchiveKinds) {
  EXPECT_EQ(StrongKindName(StrongKind::SevenZip), "7z");
  EXPECT_EQ(StrongKindName(StrongKind::Rar), "rar");
  EXPECT_EQ(StrongKindName(StrongKind::Ace), "ace");
  EXPECT_EQ(StrongKindName(StrongKind::Cab), "cab");
  EXPECT_TRUE(IsArchiveSignature(StrongKind::Cab));
  EXPECT_FALSE(IsArchiveSignature(StrongKind::Tar));
  // Every other name is a row's.
  for (StrongKind kind :
       {StrongKind::Empty, StrongKind::NewExecutable, StrongKind::It, StrongKind::Ult,
        StrongKind::Xm, StrongKind::S3m, StrongKind::Mtm, StrongKind::Icon, StrongKind::Tar,
        StrongKind::Riff, StrongKind::Png, StrongKind::Gzip, StrongKind::Bzip2, StrongKind::Pdf}) {
    bool found = false;
    for (const RecogniserKind& row : KindTable) found = found || row.Name == StrongKindName(kind);
    EXPECT_TRUE(found) << StrongKindName(kind);
  }
}

}  // namespace
}  // namespace sb
