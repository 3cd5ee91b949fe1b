/*
 * Checks the way from a path to its description: the file is opened, at most 512 bytes of its head
 * go to a chain of kinds, and the last row falls back on the extension. IdentifyIntoLines writes
 * to the program-wide DescriptionLines, while Identify returns a value, and the two differ when a
 * file can't be opened. Both look extensions up in the program-wide ExtTable, so the fixture loads
 * it from a scratch directory before each test and releases it afterwards. The last test compares
 * each kind's quick MayBe with its full Check over the fixtures, seeds and real files.
 */
#include "ident/identify.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "ident/ext_table.h"
#include "ident/kind_table.h"
#include "support/test_support.h"

namespace sb {
namespace {

using sbtest::FixturePath;
using sbtest::ScratchDir;

// Captures what the kinds receive: the head and its count.
HeadBytes lastHead;
std::uint16_t lastCount = 0;

// Records its arguments in globals because the chain makes the kind itself through MakeKind, which
// leaves the test no object to ask. It then passes on to FileKind::Check, so the file is still
// described by its extension.
class SpyKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override {
    lastHead = head;
    lastCount = count;
    return FileKind::Check(head, count);
  }
};

// The table has two entries, TXT and DOC, and the expected texts below come from them. Table and
// lines are program-wide, so TearDown empties both to keep one test from leaking into the next.
class IdentifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("SORBEL.DAT", "TXT Plain text\r\nDOC Document\r\n");
    ExtTable.LoadFrom(dir_.path() + "/");
    DescriptionLines.Clear();
  }
  void TearDown() override {
    ExtTable.Release();
    DescriptionLines.Clear();
  }
  ScratchDir dir_;
};

TEST_F(IdentifyTest, FallbackDescribesByExtensionWithAGuessMark) {
  // Four bytes are too few for a text and match no other kind, so the
  // extension decides.
  IdentifyIntoLines(dir_.Write("LETTER.TXT", "note"));
  EXPECT_EQ(DescriptionLines[1].str(), "Plain text (?)");
  for (int n = 2; n <= 10; ++n) EXPECT_TRUE(DescriptionLines[n].empty());
}

TEST_F(IdentifyTest, UnknownExtensionGivesTenEmptyLines) {
  // Once a file has been opened, old lines must go even if nothing is found to replace them; the
  // next test shows the opposite for files that can't be opened.
  DescriptionLines[3] = "left over";
  IdentifyIntoLines(dir_.Write("DATA.XYZ", "note"));
  for (int n = 1; n <= 10; ++n) EXPECT_TRUE(DescriptionLines[n].empty()) << n;
}

TEST_F(IdentifyTest, UnopenablePathsLeaveTheLinesAsTheyWere) {
  DescriptionLines[1] = "previous";
  DescriptionLines[10] = "tenth";
  ::mkfifo((dir_ / "PIPE.TXT").c_str(), 0600);
  ::mkdir((dir_ / "DIR.TXT").c_str(), 0700);
  std::string unreadable = dir_.Write("SECRET.TXT", "x");
  ::chmod(unreadable.c_str(), 0);
  for (std::string path : {dir_ / "MISSING.TXT", dir_ / "PIPE.TXT", dir_ / "DIR.TXT",
                           std::string("/dev/zero"), unreadable}) {
    if (path == unreadable && ::geteuid() == 0) continue;  // root reads every file
    IdentifyIntoLines(path);
    EXPECT_EQ(DescriptionLines[1].str(), "previous") << path;
    EXPECT_EQ(DescriptionLines[10].str(), "tenth") << path;
  }
}

TEST_F(IdentifyTest, OnlyTheFirst512BytesReachTheKinds) {
  std::string big(2000, 'A');
  // The values run from 1 to 251 and are never zero. Byte 512 would be 512 % 251 + 1 = 11, so a
  // head that took one byte too many shows up against the zero expected there.
  for (int i = 0; i < 2000; ++i) big[i] = static_cast<char>(i % 251 + 1);
  std::string path = dir_.Write("BIG.DOC", big);
  // A chain of the spy alone, so that no content kind can take the file before it.
  const RecogniserKind spyChain[] = {{MakeKind<SpyKind>, "spy", "spy file"}};
  IdentifyIntoLinesWith(path, spyChain);
  EXPECT_EQ(DescriptionLines[1].str(), "Document (?)");
  EXPECT_EQ(lastCount, 512);
  EXPECT_EQ(0, std::memcmp(lastHead.data(), big.data(), 512));
  EXPECT_EQ(lastHead[512], 0);

  IdentifyIntoLinesWith(dir_.Write("SHORT.DOC", "abc"), spyChain);
  EXPECT_EQ(lastCount, 3);
  EXPECT_EQ(lastHead[2], 'c');
  // The unused part of the head must be zero, up to and including the spare byte at 512, since the
  // kinds may look past the count.
  for (std::size_t i = 3; i <= 512; ++i) ASSERT_EQ(lastHead[i], 0) << i;
}

TEST_F(IdentifyTest, ASparseFileOf4GiBReadsOnlyItsHead) {
  std::string path = dir_ / "SPARSE.TXT";
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "\x01\x02\xff\xff", 4), 4);  // a head that no content kind takes
  // 4 GiB is 2^32, a size whose low 32 bits are all zero. The file is extended without being
  // written, so it needs hardly any disk space.
  ASSERT_EQ(::ftruncate(fd, 4LL << 30), 0);
  ::close(fd);
  IdentifyIntoLines(path);
  EXPECT_EQ(DescriptionLines[1].str(), "Plain text (?)");
}

TEST_F(IdentifyTest, EmptyFileAndOddNames) {
  for (std::string name : {"with blank.TXT", "new\nline.TXT", "bad\xff\xfe.TXT"}) {
    // Without this, the line from the previous name would satisfy the check for the next one.
    DescriptionLines.Clear();
    IdentifyIntoLines(dir_.Write(name, "\x01\x02\xff\xff"));
    EXPECT_EQ(DescriptionLines[1].str(), "Plain text (?)") << name;
  }
}

TEST_F(IdentifyTest, TheResultIsAValueThatLeavesTheProgramWideLinesAlone) {
  DescriptionLines[1] = "untouched";
  Identification found = Identify(dir_.Write("LETTER.TXT", "note"));
  EXPECT_TRUE(found.Identified);
  EXPECT_EQ(found.KindRow, std::size(KindTable) - 1);  // the last row: by extension
  EXPECT_EQ(found.Lines[1].str(), "Plain text (?)");
  EXPECT_EQ(DescriptionLines[1].str(), "untouched");

  found = Identify(FixturePath("ident/textart_readme.txt"));
  EXPECT_TRUE(found.Identified);
  EXPECT_EQ(found.Lines[1].str(), "ASCII file");
  EXPECT_LT(found.KindRow, std::size(KindTable) - 1);

  // Unlike IdentifyIntoLines, which leaves old lines standing, Identify returns an empty block for
  // a file it can't open, even when the result is assigned over an earlier one.
  found = Identify(dir_ / "MISSING.TXT");
  EXPECT_FALSE(found.Identified);
  for (int n = 1; n <= 10; ++n) EXPECT_TRUE(found.Lines[n].empty()) << n;
}

TEST(DescriptionLines, ComposedLinesAreCutAt80) {
  DescriptionBlock block;
  block[1] = std::string(100, 'x');
  EXPECT_EQ(block[1].size(), 80u);
  block[2] = std::string(79, 'y');
  // Appending is cut as well as assigning: 79 characters leave room for one z of three.
  block[2] += "zzz";
  EXPECT_EQ(block[2].str(), std::string(79, 'y') + "z");
}

// Where a kind's head check refuses a file, its Check refuses it too: over
// every fixture, fuzz seed and real file, whole and cut where the kinds look.
template <typename Kind>
void HoldHeadCheck(const host::FileHead& file, const HeadBytes& head, std::uint16_t count,
                   std::map<std::string, int>& accepted) {
  Kind kind;
  kind.Init(file.Path(), &file);
  // The rule holds in one direction only. A file the kind refuses is left out, because MayBe may
  // say yes to it; a no from MayBe to a file that Check accepts would lose that file.
  if (!kind.Check(head, count)) return;
  // Counted by type, so the caller can tell whether each kind accepted something; a kind that
  // never did would pass without being tested.
  ++accepted[typeid(Kind).name()];
  EXPECT_TRUE(Kind::MayBe(head, count, file.Path())) << typeid(Kind).name() << " " << file.Path();
}

template <typename... Kinds>
void HoldHeadChecks(const host::FileHead& file, std::map<std::string, int>& accepted) {
  HeadBytes head{};
  // Copies HeadSize bytes whatever the count, so the buffer must be at least that long for short
  // files too. The bytes of head after HeadSize stay zero from the initialisation.
  std::copy_n(file.Buffer().begin(), HeadSize, head.begin());
  auto count = static_cast<std::uint16_t>(std::min(file.Count(), HeadSize));
  (HoldHeadCheck<Kinds>(file, head, count, accepted), ...);
}

TEST_F(IdentifyTest, HeadChecksNeverRefuseWhatTheirKindAccepts) {
  namespace fs = std::filesystem;
  const fs::path source(SB_SOURCE_DIR);
  std::vector<fs::path> files;
  for (const fs::path& root : {source / "tests" / "fixtures", source / "fuzz" / "seeds",
                               source / ".." / "shared" / "realfiles"}) {
    // With an error code, a root that doesn't exist ends the loop instead of throwing. The count
    // after the loop catches the case where too few files were found.
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
      if (it->is_regular_file(error)) files.push_back(it->path());
    }
  }
  ASSERT_GT(files.size(), 200u);
  std::map<std::string, int> accepted;
  host::FileHead file;
  for (const fs::path& path : files) {
    ASSERT_TRUE(file.Open(path.string())) << path;
    std::string whole(reinterpret_cast<const char*>(file.Buffer().data()),
                      std::min<std::size_t>(file.Count(), 600));
    file.Close();
    // The whole file under its own name, and cut short under the same name.
    std::vector<std::string> variants = {path.string()};
    for (std::size_t cut : {1, 2, 4, 16, 46, 133, 511})
      if (cut < whole.size())
        variants.push_back(dir_.Write(path.filename().string(), whole.substr(0, cut)));
    for (const std::string& variant : variants) {
      ASSERT_TRUE(file.Open(variant));
      // A kind added to this list needs a file that it accepts, and the 24 expected below must be
      // raised with it.
      HoldHeadChecks<ModKind, CmfKind, MidiKind, AdlibBankKind, RolKind, TrueTypeKind, TgaKind,
                     JpegKind, GifKind, PcxKind, BmpKind, TiffKind, FlicKind, AniFontKind,
                     CelPicKind, AniRecordKind, AniOpticsKind, NortonGuideKind, DbfKind,
                     WordPerfectKind, TpuKind, BgiKind, ExeKind, DataFileKind>(file, accepted);
      file.Close();
    }
  }
  // Each check was held to its kind on some file.
  EXPECT_EQ(accepted.size(), 24u);
}

}  // namespace
}  // namespace sb
