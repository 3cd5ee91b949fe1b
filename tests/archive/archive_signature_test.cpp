// The kind that a file's first bytes name before the chain; what the CP/M
// kinds make of the names and sizes their headers keep; RAR 3's
// authenticity record in a service block; archives deep inside programs;
// LHA self-extractors told from programs that hold "-lh".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/reader_walk.h"
#include "archive_test_support.h"
#include "common/archive_signatures.h"
#include "host/file_head.h"

namespace sbtest {
namespace {

using Rows = std::vector<std::string>;

std::string KindOf(const sb::ArchiveReader* reader) {
  return reader == nullptr ? "" : reader->ShortName.str();
}

class ArchiveSignatureTest : public ReadersTest {
 protected:
  std::string KindOfBytes(const std::string& bytes) {
    return KindOf(Detect(dir_.Write("FILE", bytes)));
  }
};

// An archive that stores a ZIP holds the ZIP's end record: the archive is
// the kind its own signature names, in both detections, and lists the ZIP
// as its member.
TEST_F(ArchiveSignatureTest, AnArchiveThatStoresAZipIsItsOwnKind) {
  struct Case {
    const char* fixture;
    const char* kind;
    const char* member;
  } cases[] = {
      {"sig_7z_holds_zip.7z", "7Z", "INNER.ZIP"},
      {"sig_cab_holds_zip.cab", "CAB", "INNER.ZIP"},
      {"sig_lha_holds_zip.lzh", "LHA", "INNER.ZIP"},
      {"sig_arj_holds_zip.arj", "ARJ", "INNER.ZIP"},
      {"sig_rar_holds_zip.rar", "RAR", "STORED.ZIP"},
      {"sig_ace_holds_zip.ace", "ACE", "STORED.ZIP"},
  };
  sb::ArchiveDetector detector;
  for (const Case& c : cases) {
    const std::string path = ArchiveFixture(c.fixture);
    Walked walked = DetectAndWalk(path);
    EXPECT_EQ(KindOf(walked.reader), c.kind) << c.fixture;
    EXPECT_EQ(Names(walked), Rows{c.member}) << c.fixture;
    host::FileHead file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(KindOf(detector.Detect(file)), c.kind) << c.fixture;
  }
}

// Where the chain does not hold the kind that the signature names, the
// chain decides as it always did.
TEST_F(ArchiveSignatureTest, AChainWithoutTheNamedKindDecidesAlone) {
  static constexpr const sb::ReaderKind* WithoutRar[] = {&sb::ZipReader::Kind,
                                                         &sb::ArjReader::Kind};
  sb::ArchiveReader* reader = nullptr;
  ASSERT_TRUE(sb::DetectArchiveWith(ArchiveFixture("sig_rar_holds_zip.rar"), WithoutRar, reader));
  EXPECT_EQ(KindOf(reader), "ZIP2");
}

TEST_F(ArchiveSignatureTest, TheSignaturesByHead) {
  auto bytesOf = [](const std::string& name) { return ReadFile(ArchiveFixture(name)); };
  std::string arjBadCrc = bytesOf("plain.arj");
  arjBadCrc[10] ^= 1;
  std::string lhaBadSum = bytesOf("level0.lzh");
  lhaBadSum[1] ^= 1;
  std::string sevenZipBadCrc = bytesOf("7z_plain.7z");
  sevenZipBadCrc[14] ^= 1;
  std::string cab12 = bytesOf("cab_plain.cab");
  cab12[24] = 2;
  struct Case {
    const char* what;
    std::string head;
    sb::ArchiveSignature signature;
  } cases[] = {
      {"7z", bytesOf("7z_plain.7z"), sb::ArchiveSignature::SevenZip},
      {"7z, start header CRC wrong", sevenZipBadCrc, sb::ArchiveSignature::None},
      {"RAR 1.5", bytesOf("rar15_plain.rar"), sb::ArchiveSignature::Rar},
      {"RAR 1.4", bytesOf("rar14_plain.rar"), sb::ArchiveSignature::Rar},
      {"RAR 5", bytesOf("rar50_plain.rar"), sb::ArchiveSignature::Rar},
      {"ACE", bytesOf("ace1_plain.ace"), sb::ArchiveSignature::Ace},
      {"CAB", bytesOf("cab_plain.cab"), sb::ArchiveSignature::Cab},
      {"CAB 1.2", cab12, sb::ArchiveSignature::None},
      {"ARJ", bytesOf("plain.arj"), sb::ArchiveSignature::Arj},
      {"ARJ, header CRC wrong", arjBadCrc, sb::ArchiveSignature::None},
      {"LHA level 0", bytesOf("level0.lzh"), sb::ArchiveSignature::Lha},
      {"LHA level 1", bytesOf("level1.lzh"), sb::ArchiveSignature::Lha},
      {"LHA level 2", bytesOf("level2.lzh"), sb::ArchiveSignature::Lha},
      {"LHA, checksum wrong", lhaBadSum, sb::ArchiveSignature::None},
      {"ZIP", bytesOf("stored.zip"), sb::ArchiveSignature::None},
      {"a program", bytesOf("rar_sfx.exe"), sb::ArchiveSignature::None},
      {"text", "Rar! is no archive.\r\n", sb::ArchiveSignature::None},
      {"empty", "", sb::ArchiveSignature::None},
  };
  for (const Case& c : cases) {
    auto head = std::span(reinterpret_cast<const std::uint8_t*>(c.head.data()), c.head.size());
    EXPECT_EQ(sb::ArchiveSignatureOf(head, c.head.size()), c.signature) << c.what;
  }
}

// CRUNCH and CrLZH keep the name as CP/M had it: bit 7 of a letter is an
// attribute, and '/' a character of the name. A squeezed or crunched file
// keeps no original size: its column stays blank.
TEST_F(ArchiveSignatureTest, CpmNamesAndSizes) {
  struct Case {
    const char* fixture;
    const char* name;
    const char* line;
  } cases[] = {
      {"attrs.dzc", "README.DOC", "       Crunched       37  Unsupported format   README.DOC   "},
      {"attrs.yyc", "DATA.DOC", "       CrLZH          21  Unsupported format   DATA.DOC     "},
      {"zexsage.dzc", "ZEX/SAGE.DOC",
       "       Crunched       27  Unsupported format   SAGE.DOC     "},
      {"hello.tqt", "HELLO.TXT",
       "       Squeezed      107  Unsupported format  08D2     HELLO.TXT    "},
      {"main.cz", "MAIN.C", "       Crunched       33  Unsupported format   MAIN.C       "},
  };
  for (const Case& c : cases) {
    Walked walked = DetectAndWalk(ArchiveFixture(c.fixture));
    ASSERT_EQ(walked.entries.size(), 1u) << c.fixture;
    const sb::ArchiveEntry& entry = walked.entries[0];
    EXPECT_EQ(entry.Name.str(), c.name) << c.fixture;
    EXPECT_EQ(entry.OrigSize, -1) << c.fixture;
    EXPECT_TRUE(entry.OrigSizeUnknown) << c.fixture;
    EXPECT_EQ(sb::ListingLine(entry), c.line) << c.fixture;
  }
  // In a library, the stored member keeps its size and the packed ones
  // show none.
  Walked library = DetectAndWalk(ArchiveFixture("cpm_plain.lbr"));
  ASSERT_EQ(library.entries.size(), 4u);
  EXPECT_TRUE(sb::ListingLine(library.entries[0]).starts_with("   198 Stored    "));
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_TRUE(sb::ListingLine(library.entries[i]).starts_with("       ")) << i;
    EXPECT_TRUE(library.entries[i].OrigSizeUnknown) << i;
  }
  EXPECT_FALSE(library.entries[0].OrigSizeUnknown);
}

// RAR 3 keeps its authenticity record in a service block named "AV", with
// the main header's flags 0, before or after the members: every member is
// marked.
TEST_F(ArchiveSignatureTest, RarAuthenticityInAServiceBlock) {
  struct Case {
    const char* fixture;
    Rows marks;
    bool secured;
  } cases[] = {
      {"rar30_av_after.rar", {"-AV", "-AV"}, true},
      {"rar30_av_before.rar", {"-AV", "-AV"}, true},
      {"rar15_plain.rar", {"", "", ""}, false},
  };
  for (const Case& c : cases) {
    Walked walked = DetectAndWalk(ArchiveFixture(c.fixture));
    ASSERT_NE(walked.reader, nullptr) << c.fixture;
    Rows marks;
    for (const sb::ArchiveEntry& entry : walked.entries)
      marks.emplace_back(sb::SecurityField(entry));
    EXPECT_EQ(marks, c.marks) << c.fixture;
    EXPECT_EQ(walked.reader->Secured, c.secured) << c.fixture;
  }
  // A service block of another name marks nothing.
  std::string renamed = ReadFile(ArchiveFixture("rar30_av_after.rar"));
  std::size_t at = renamed.rfind("AV");
  ASSERT_NE(at, std::string::npos);
  renamed[at] = 'X';
  Walked walked = WalkBytes("RENAMED.RAR", renamed);
  ASSERT_EQ(walked.entries.size(), 2u);
  EXPECT_EQ(walked.entries[0].Security, sb::SecurityMark::None);
}

// In "MZ" and ELF programs a RAR archive and a cabinet are searched for up
// to ProgramSearchLimit bytes into the file; not further, and not in other
// files.
TEST_F(ArchiveSignatureTest, ArchivesFarInsidePrograms) {
  const std::string cab = ReadFile(ArchiveFixture("cab_plain.cab"));
  const std::string rar = ReadFile(ArchiveFixture("rar15_plain.rar"));
  const auto limit = static_cast<std::size_t>(sb::ProgramSearchLimit);
  std::string elf(64, '\0');
  elf.replace(0, 4,
              "\x7F"
              "ELF");
  struct Case {
    const char* what;
    std::string bytes;
    const char* kind;
    std::int32_t position;
  } cases[] = {
      {"rar_dos_far_sfx.exe", ReadFile(ArchiveFixture("rar_dos_far_sfx.exe")), "RAR", 210432},
      {"cab_loader.exe", ReadFile(ArchiveFixture("cab_loader.exe")), "CAB", 26624 + 40000},
      {"cab_loader.elf", ReadFile(ArchiveFixture("cab_loader.elf")), "CAB", 64 + 30000},
      {"RAR just inside the bound", MzStub(limit - 1) + rar, "RAR",
       static_cast<std::int32_t>(limit - 1)},
      {"RAR past the bound", MzStub(limit) + rar, "", 0},
      {"cabinet just inside the bound", MzStub(limit - 1) + cab, "CAB",
       static_cast<std::int32_t>(limit - 1)},
      {"cabinet past the bound", MzStub(limit) + cab, "", 0},
      {"RAR in an ELF program", elf + std::string(100000, 'x') + rar, "RAR", 100064},
      {"cabinet behind text", std::string(30000, 'x') + cab, "", 0},
      {"RAR behind text", std::string(30000, 'x') + rar, "", 0},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = Detect(dir_.Write("FILE", c.bytes));
    EXPECT_EQ(KindOf(reader), c.kind) << c.what;
    if (reader == nullptr) continue;
    EXPECT_EQ(reader->Position, c.position) << c.what;
    EXPECT_TRUE(reader->SelfExtracting) << c.what;
    EXPECT_EQ(WalkRows(*reader).size(), 3u) << c.what;
  }
  // A cabinet header whose fields do not hold is no cabinet.
  std::string broken = cab;
  broken[20] = 1;  // a reserved field
  EXPECT_EQ(KindOfBytes(MzStub(40000) + broken), "");
}

// A self-extractor's first LHA header follows its program; a "-lh" in the
// program's text or code that no method letter and '-' follow is none.
TEST_F(ArchiveSignatureTest, LhaSelfExtractorsAndProgramsThatHoldLh) {
  const std::string level0 = ReadFile(ArchiveFixture("level0.lzh"));
  std::string program = MzStub(1200);
  program.replace(300, 4, "-lhs");
  program.replace(600, 5, "-lh: ");
  struct Case {
    const char* what;
    std::string bytes;
    const char* kind;
    std::int32_t position;
    std::size_t members;
  } cases[] = {
      {"a DLL's text", ReadFile(FixturePath("archive/not/lh_text.dll")), "", 0, 0},
      {"LHarc 1.13's SFX.COM", ReadFile(ArchiveFixture("real/lharc113_sfx.com")), "LHA", 1263, 1},
      {"a program's text before the archive", program + level0, "LHA", 1200, 3},
      {"a program's text alone", program, "", 0, 0},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = Detect(dir_.Write("FILE", c.bytes));
    EXPECT_EQ(KindOf(reader), c.kind) << c.what;
    if (reader == nullptr) continue;
    EXPECT_EQ(reader->Position, c.position) << c.what;
    EXPECT_TRUE(reader->SelfExtracting) << c.what;
    EXPECT_EQ(WalkRows(*reader).size(), c.members) << c.what;
  }
  Walked sfx = DetectAndWalk(ArchiveFixture("real/lharc113_sfx.com"));
  EXPECT_EQ(Names(sfx), Rows{"GPL-2"});
}

}  // namespace
}  // namespace sbtest
