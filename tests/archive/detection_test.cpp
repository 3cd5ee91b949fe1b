#include <algorithm>
#include <filesystem>
#include <map>

#include "archive_test_support.h"
#include "host/file_head.h"

namespace sb {
namespace {

using sbtest::MzStub;

class DetectionTest : public sbtest::ReadersTest {
 protected:
  // The kind that accepts the bytes, "" for none.
  std::string KindOf(const std::string& bytes) {
    ArchiveReader* reader = nullptr;
    if (!DetectArchive(dir_.Write("FILE", bytes), reader)) return "";
    return reader->ShortName.str();
  }
};

// A fresh reader of each kind carries its kind's descriptor.
TEST_F(DetectionTest, EachKindMakesAReaderOfItsOwn) {
  for (const ReaderKind* kind : ArchiveKinds) {
    std::unique_ptr<ArchiveReader> reader = kind->Make();
    ASSERT_NE(reader, nullptr) << kind->Name;
    EXPECT_EQ(&reader->ThisKind(), kind) << kind->Name;
    EXPECT_EQ(reader->ShortName.view(), kind->ShortName) << kind->Name;
    EXPECT_EQ(reader->LongName.view(), kind->LongName) << kind->Name;
    EXPECT_EQ(reader->UnpackerRow, kind->UnpackerRow) << kind->Name;
  }
}

TEST_F(DetectionTest, EarlierKindsWinInSelfExtractors) {
  std::string both = MzStub(15100);
  both.replace(15000, 4, std::string("PK\x03\x04", 4));
  both.replace(6100, 2, "\x60\xEA");
  // An ARJ main header of 30 bytes with its CRC-32.
  sbtest::PutU16(both, 6102, 30);
  both[6104] = 30;
  sbtest::PutU32(both, 6134, sbtest::Crc32Of(both.substr(6104, 30)));
  both.replace(500, 5, "-lh5-");
  EXPECT_EQ(KindOf(both), "ZIP2");
  both[15000] = 'X';
  EXPECT_EQ(KindOf(both), "ARJ");
  both[6100] = 'X';
  EXPECT_EQ(KindOf(both), "LHA");
}

// A program that carries archives of the kinds after ZOO in the chain too:
// RAR before 7z, and a cabinet where it starts the file or behind a loader.
TEST_F(DetectionTest, TheKindsAfterZooInTheirOrder) {
  const std::string rar = sbtest::ReadFile(sbtest::FixturePath("archive/rar15_plain.rar"));
  const std::string sevenZip = sbtest::ReadFile(sbtest::FixturePath("archive/7z_plain.7z"));
  const std::string cab = sbtest::ReadFile(sbtest::FixturePath("archive/cab_plain.cab"));
  std::string both = MzStub(9000);
  both.replace(2000, sevenZip.size(), sevenZip);
  both.replace(5000, rar.size(), rar);
  EXPECT_EQ(KindOf(both), "RAR");
  both[5000] = 'X';
  EXPECT_EQ(KindOf(both), "7Z");
  EXPECT_EQ(KindOf(cab), "CAB");
  EXPECT_EQ(KindOf(MzStub(3000) + cab), "CAB");
}

TEST_F(DetectionTest, ProgramsWithSignaturesOutsideEveryWindow) {
  std::string program = MzStub(DetectBufferSize);
  program.replace(16000, 4, std::string("PK\x03\x04", 4));
  program.replace(17000, 2, "\x60\xEA");
  program.replace(2000, 3, "-lh");
  program.replace(1000, 3, "-lz");
  program.replace(2500, 3, "ZOO");
  program.replace(9000, 5, std::string("it?\0\x1A", 5));
  program.replace(25000, 5, "HLSQZ");
  EXPECT_EQ(KindOf(program), "");
  // The detection buffer ends at 25600: a signature beyond it is not seen.
  EXPECT_EQ(KindOf(MzStub(30000) + "PK\x03\x04"), "");
}

TEST_F(DetectionTest, SingleEofByteAndHyperSignatures) {
  EXPECT_EQ(KindOf("\x1A"), "ARC");
  EXPECT_EQ(KindOf("\x1AHP"), "HYP");
  EXPECT_EQ(KindOf("\x1AST"), "HYP");
  EXPECT_EQ(KindOf("\x1AHX"), "ARC");
}

TEST_F(DetectionTest, FilesOfOnlyZerosOrNothing) {
  EXPECT_EQ(KindOf(""), "");
  EXPECT_EQ(KindOf(std::string(100, '\0')), "");
}

// A kind's head check never turns away a file that its reader accepts. The
// files: every fixture, fuzz seed and real file, whole, cut at the lengths
// where the checks and the readers look, and behind a DOS program's stub.
TEST_F(DetectionTest, HeadChecksNeverRefuseWhatTheReaderAccepts) {
  namespace fs = std::filesystem;
  const fs::path source(SB_SOURCE_DIR);
  std::vector<fs::path> files;
  for (const fs::path& root :
       {source / "tests" / "fixtures", source / "fuzz" / "seeds", source / "fuzz" / "corpus",
        source / ".." / "shared" / "realfiles"}) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
      if (it->is_regular_file(error) && it->file_size(error) <= (1u << 20))
        files.push_back(it->path());
    }
  }
  ASSERT_GT(files.size(), 200u);
  std::sort(files.begin(), files.end());
  std::map<std::string, int> accepted;
  host::FileHead file;
  for (const fs::path& path : files) {
    const std::string whole = sbtest::ReadFile(path.string());
    std::vector<std::string> variants = {whole, MzStub(64) + whole};
    for (std::size_t cut :
         {1, 2, 3, 4, 7, 8, 9, 16, 32, 127, 128, 129, 512, 4096, 25599, 25600, 25601}) {
      if (cut < whole.size()) variants.push_back(whole.substr(0, cut));
    }
    for (std::size_t v = 0; v < variants.size(); ++v) {
      ASSERT_TRUE(file.Open(dir_.Write("FILE", variants[v])));
      DetectHead head(file.Buffer().data(), DetectBufferSize);
      auto count = static_cast<std::uint16_t>(std::min(file.Count(), DetectBufferSize));
      for (const ReaderKind* kind : ArchiveKinds) {
        HeadCheck mayBe = kind->MayBe;
        if (mayBe == nullptr) continue;
        std::unique_ptr<ArchiveReader> reader = kind->Make();
        reader->BeginFile(file);
        bool accepts = reader->Recognize(head, count);
        reader->CloseFile();
        if (!accepts) continue;
        ++accepted[reader->ShortName.str()];
        EXPECT_TRUE(mayBe(head, count))
            << reader->ShortName.str() << " accepts " << path << " (variant " << v << ")";
      }
      file.Close();
    }
  }
  // Every kind with a check accepted some of the files, so each check was held to its reader.
  for (const ReaderKind* kind : ArchiveKinds) {
    if (kind->MayBe == nullptr) continue;
    EXPECT_GT(accepted[std::string(kind->ShortName)], 0) << kind->Name;
  }
}

}  // namespace
}  // namespace sb
