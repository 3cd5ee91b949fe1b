/*
 * Checks the steps that turn an archive into a description without an operator: reading the
 * command line, summing up the members, wording the text, and picking a file from the unpacked
 * tree. SummarizeArchive fills an ArchiveSummary from a reader, and the line, listing and composed
 * forms are all worded from that, so their tests build one by hand. The option, wording and choice
 * tests compare plain values; the tree tests work on a real run directory under a scratch
 * directory, and the summary test opens fixture files.
 */
#include "describer/auto_describe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>

#include "archive/archive_registry.h"
#include "archive/reader_table.h"
#include "describer/options.h"
#include "describer/temp_dir.h"
#include "describer/unpacker_table.h"
#include "describer_test_support.h"

namespace sb {
namespace {

using sbtest::ScratchDir;

TEST(UnattendedOptions, AutoAndOutInBothSpellings) {
  struct Case {
    std::vector<std::string> parameters;
    bool unattended;
    // "{SB}" is what a run gets that names no output. When two are named the first wins, so
    // "/OUT:ignored" changes nothing.
    std::string target;
    // Empty when every parameter is recognised. After the upload's name, a bare word counts as
    // unknown too: "AUTO" without a slash or dash is reported, not obeyed.
    std::string unknown;
  } cases[] = {
      {{"A.ZIP"}, false, "{SB}", ""},
      {{"A.ZIP", "/AUTO"}, true, "{SB}", ""},
      {{"A.ZIP", "-auto", "/Out:Node1/File.Desc"}, true, "Node1/File.Desc", ""},
      {{"A.ZIP", "--auto", "--output=-"}, true, "-", ""},
      {{"A.ZIP", "--output=/bbs/My Files/x.desc", "/OUT:ignored"},
       false,
       "/bbs/My Files/x.desc",
       ""},
      {{"A.ZIP", "/AUTO", "/EXT:BBS", "/DESCLEN:2", "/-QUIET", "--QUIET"}, true, "{SB}", ""},
      {{"A.ZIP", "/AUTO", "/BOGUS"}, true, "{SB}", "/BOGUS"},
      {{"A.ZIP", "/AUTO", "AUTO"}, true, "{SB}", "AUTO"},
      // The upload's own name is never an option, whatever it spells.
      {{"/AUTO"}, false, "{SB}", ""},
      {{"x/OUT:elsewhere", "/AUTO"}, true, "{SB}", ""},
  };
  for (const Case& c : cases) {
    const CommandLine args(c.parameters);
    EXPECT_EQ(args.UnattendedRun(), c.unattended) << c.parameters.back();
    EXPECT_EQ(args.DescriptionTarget(), c.target) << c.parameters.back();
    EXPECT_EQ(args.UnknownParameter(), c.unknown) << c.parameters.back();
  }
}

// How the description of an archive names its kind ("ZIP archive, ...").
TEST(ArchiveSummaryLines, EachKindKeepsTheTitleItsDescriptionsGive) {
  const std::map<std::string_view, std::string_view> titles = {
      {"zip", "ZIP"}, {"arj", "ARJ"},    {"lha", "LHA"},   {"sqz", "SQZ"},   {"arc", "ARC"},
      {"hyp", "HYP"}, {"dwc", "DWC"},    {"mdcd", "MDCD"}, {"zoo", "ZOO"},   {"rar", "RAR"},
      {"ace", "ACE"}, {"7z", "7Z"},      {"cab", "CAB"},   {"lbr", "LBR"},   {"ha", "HA"},
      {"sq", "SQ"},   {"crunch", "CRU"}, {"szdd", "SZDD"}, {"kwaj", "KWAJ"}, {"uc2", "UC2"},
  };
  // The walk goes from the registered kinds to the table, so a new reader fails here until its
  // title is added above.
  for (const ReaderKind* kind : ArchiveKinds) {
    auto title = titles.find(kind->Name);
    ASSERT_NE(title, titles.end()) << kind->Name << ": how do its descriptions name it?";
    EXPECT_EQ(kind->Title, title->second) << kind->Name;
  }
}

TEST(ArchiveSummaryLines, CountFilesAndBytesInTheirOwnNumber) {
  ArchiveSummary summary{"ZIP", "zip", 1, 1, {"ONLY.TXT"}};
  EXPECT_EQ(SummaryLine(summary), "ZIP archive, 1 file, 1 byte");
  // Names still holds one entry: the counts in the line come from Files and Bytes, not from the
  // length of the list.
  summary.Files = 12;
  summary.Bytes = 345678;
  EXPECT_EQ(SummaryLine(summary), "ZIP archive, 12 files, 345678 bytes");
}

TEST(ArchiveSummaryLines, AListingDescriptionWrapsTheNamesInTenLines) {
  ArchiveSummary few{"SQZ", "sqz", 3, 430, {"README.TXT", "MAIN.C", "A.TXT"}};
  EXPECT_EQ(ListingDescription(few),
            (std::vector<std::string>{"SQZ archive, 3 files, 430 bytes",
                                      "Files: README.TXT, MAIN.C, A.TXT"}));
  ArchiveSummary many{"HYP", "hyp", 200, 0, {}};
  // Counting from 1000 keeps each name at 12 characters. With separators, 200 of them need some
  // 2800 characters, far beyond nine lines of 45, so the list has to be cut.
  for (int i = 0; i < 200; ++i) many.Names.push_back("FILE" + std::to_string(1000 + i) + ".DAT");
  std::vector<std::string> lines = ListingDescription(many);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[1].substr(0, 22), "Files: FILE1000.DAT, F");
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_LE(lines[i].size(), 45u) << lines[i];
  EXPECT_EQ(lines.back().substr(lines.back().size() - 4), " ...");
  ArchiveSummary none{"ZIP", "zip", 0, 0, {}};
  EXPECT_EQ(ListingDescription(none), std::vector<std::string>{"ZIP archive, 0 files, 0 bytes"});
}

TEST(ArchiveSummaryLines, AComposedDescriptionNamesTheMainFileAndKeepsTenLines) {
  ArchiveSummary summary{"ARJ", "arj", 3, 300, {"A.EXE", "B.TXT", "C.TXT"}};
  // With the summary and the main file's line these would make 14 lines, so only the first eight
  // can stay.
  std::vector<std::string> identification(12, "line");
  std::vector<std::string> lines = ComposedDescription(summary, "A.EXE", identification);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "ARJ archive, 3 files, 300 bytes");
  EXPECT_EQ(lines[1], "Main file: A.EXE");
  // Without a main file the identification is dropped as well, leaving the summary alone.
  EXPECT_EQ(ComposedDescription(summary, "", identification).size(), 1u);
}

TEST(MostTellingFile, ProgramsFirstThenWhatIsNoCommonText) {
  using Files = std::vector<UnpackedFile>;
  // The rows go down the ranking: a 10-byte program beats larger data, the larger of two programs
  // wins, a 100-byte picture beats a 99999-byte FILE_ID.DIZ, and size decides among common texts.
  // A name with no extension does not count as common text, so 3 bytes beat 9.
  struct Case {
    Files files;
    std::string chosen;
  } cases[] = {
      {{{"/r/README.TXT", "README.TXT", 9000},
        {"/r/GAME.EXE", "GAME.EXE", 10},
        {"/r/DATA.BIN", "DATA.BIN", 5000}},
       "GAME.EXE"},
      {{{"/r/small.com", "small.com", 10}, {"/r/big.exe", "big.exe", 20}}, "big.exe"},
      {{{"/r/README.TXT", "README.TXT", 9000},
        {"/r/PIC.GIF", "PIC.GIF", 100},
        {"/r/FILE_ID.DIZ", "FILE_ID.DIZ", 99999}},
       "PIC.GIF"},
      {{{"/r/A.TXT", "A.TXT", 1}, {"/r/B.DOC", "B.DOC", 2}}, "B.DOC"},
      {{{"/r/noext", "noext", 3}, {"/r/A.TXT", "A.TXT", 9}}, "noext"},
  };
  for (const Case& c : cases) {
    const UnpackedFile* chosen = MostTellingFile(c.files);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->Name, c.chosen);
  }
  EXPECT_EQ(MostTellingFile({}), nullptr);
}

class UnpackedTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The parent has to be set before Prepare, which makes the directory that Top() then names.
    dir.SetParent(work.path() + "/$TMP$");
    ASSERT_EQ(dir.Prepare(), TempDirState::Ready);
  }
  // The name may hold subdirectories; they are made first because ofstream creates none. It is
  // appended directly, so Top() must end in a separator.
  void Write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(Top() + name).parent_path());
    std::ofstream(Top() + name) << text;
  }
  const std::string& Top() const { return dir.Path(); }
  // Declared before dir, so it is built first and destroyed last: the run directory lies inside
  // it.
  ScratchDir work;
  RunDirectory dir;
};

TEST_F(UnpackedTreeTest, TheDescriptionFilesAreTakenInTheirOrderAndAnyCase) {
  EXPECT_EQ(TopDescriptionFile(dir), "");
  // Files are added from the lowest rank to the highest, so each new one must displace the answer
  // before it.
  Write("vendinfo.diz", "v");
  EXPECT_EQ(TopDescriptionFile(dir), Top() + "vendinfo.diz");
  Write("Desc.Sdi", "d");
  EXPECT_EQ(TopDescriptionFile(dir), Top() + "Desc.Sdi");
  // One in a subdirectory is not at the top; a directory of the name is no
  // file.
  Write("SUB/FILE_ID.DIZ", "f");
  std::filesystem::create_directories(Top() + "file_id.diz");
  EXPECT_EQ(TopDescriptionFile(dir), Top() + "Desc.Sdi");
  std::filesystem::remove(Top() + "file_id.diz");
  Write("File_Id.Diz", "f");
  EXPECT_EQ(TopDescriptionFile(dir), Top() + "File_Id.Diz");
}

TEST_F(UnpackedTreeTest, TheUnpackedFilesAreEveryPlainFileBelow) {
  Write("B.TXT", "bb");
  Write("A/C.EXE", "ccc");
  std::filesystem::create_directories(Top() + "EMPTY");
  // The link leads to a plain file outside the tree, yet must not be listed; nor must the empty
  // directory.
  std::filesystem::create_symlink("/etc/passwd", Top() + "LINK");
  std::vector<UnpackedFile> files = UnpackedFiles(dir);
  ASSERT_EQ(files.size(), 2u);
  // A/C.EXE comes first although it was written second: the order expected is not that of
  // creation.
  EXPECT_EQ(files[0].Path, Top() + "A/C.EXE");
  EXPECT_EQ(files[0].Size, 3u);
  EXPECT_EQ(files[1].Name, "B.TXT");
}

TEST(SummarizeArchive, CountsTheMembersOfTheListing) {
  host::FileHead archive;
  ASSERT_TRUE(archive.Open(sbtest::FixturePath("archive/sqz_plain.sqz")));
  std::unique_ptr<ArchiveReader> reader = DetectArchive(archive);
  ASSERT_NE(reader, nullptr);
  ArchiveSummary summary = SummarizeArchive(*reader);
  EXPECT_EQ(summary.Kind, "SQZ");
  EXPECT_EQ(summary.Name, "sqz");
  EXPECT_EQ(summary.Names, (std::vector<std::string>{"README.TXT", "MAIN.C", "A.TXT"}));
  EXPECT_EQ(summary.Files, 3u);
  // A plain text file is no archive: detection answers with a null reader, which callers must test
  // for.
  host::FileHead text;
  ASSERT_TRUE(text.Open(sbtest::FixturePath("describer/attack/README.md")));
  EXPECT_EQ(DetectArchive(text), nullptr);
}

TEST(DebianPackageOf, NamesThePackageOfTheUnpackersThatHaveOne) {
  EXPECT_EQ(DebianPackageOf("unzip"), "unzip");
  EXPECT_EQ(DebianPackageOf("/usr/bin/arj"), "arj");
  EXPECT_EQ(DebianPackageOf("lha"), "lhasa or jlha-utils");
  EXPECT_EQ(DebianPackageOf("unar"), "unar");
  EXPECT_EQ(DebianPackageOf("/usr/bin/unace"), "unace");
  // An unpacker without a known package gives an empty string, not its own name back.
  EXPECT_EQ(DebianPackageOf("DWC.EXE"), "");
}

}  // namespace
}  // namespace sb
