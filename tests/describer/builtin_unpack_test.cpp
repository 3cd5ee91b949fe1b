/*
 * Checks how an upload's archive is unpacked by the built-in decoders. First come plain calls on
 * member naming and on the choice between a built-in decoder and an outside program, then fixture
 * tests that unpack real archives into a run's directory below a scratch upload directory. Those
 * tests copy a fixture or build a ZIP with Python, detect its reader, extract it, and compare the
 * outcome, the message and the files on disk. The fault tests go straight to UnpackBuiltIn with a
 * decoder that misbehaves, and expect a named failure, an emptied directory and no child process
 * left. A run's directory has to be removed, or its run ended, before another extraction starts.
 */
#include "describer/builtin_unpack.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/futex.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>

#include "archive/archive_registry.h"
#include "archive/reader_table.h"
#include "describer/describer_run.h"
#include "describer/extract_archive.h"
#include "describer/run_notes.h"
#include "describer_test_support.h"
#include "host/system.h"

namespace sb {
namespace {

namespace fs = std::filesystem;
using sbtest::ScratchDir;

// Slash, backslash and colon all count as separators, and they may be mixed: in "a/b\c:d" the last
// one is the colon, so "d" is the name. Climbing parts such as ".." vanish because everything
// before the last separator is dropped.
TEST(FlatMemberName, TakesTheLastComponentOfAnySeparator) {
  EXPECT_EQ(FlatMemberName("FILE_ID.DIZ"), "FILE_ID.DIZ");
  EXPECT_EQ(FlatMemberName("docs/read.me"), "read.me");
  EXPECT_EQ(FlatMemberName("DOCS\\SUB\\README.TXT"), "README.TXT");
  EXPECT_EQ(FlatMemberName("C:AUTOEXEC.BAT"), "AUTOEXEC.BAT");
  EXPECT_EQ(FlatMemberName("../X"), "X");
  EXPECT_EQ(FlatMemberName("..\\..\\X"), "X");
  EXPECT_EQ(FlatMemberName("/etc/x"), "x");
  EXPECT_EQ(FlatMemberName("a/b\\c:d"), "d");
  // Names keep their case and their other bytes.
  EXPECT_EQ(FlatMemberName("Mixed Case ~1.txt"), "Mixed Case ~1.txt");
  // UTF-8 bytes and a lone CP437 byte pass through alike, so the function works on bytes and does
  // not demand valid text. The \x82 escape ends at the T, which is no hex digit.
  EXPECT_EQ(FlatMemberName("caf\xC3\xA9.txt"), "caf\xC3\xA9.txt");
  EXPECT_EQ(FlatMemberName("\x82TUDE.TXT"), "\x82TUDE.TXT");
}

// An empty result tells the caller that there is no file to write, which is how a directory's
// record is passed over.
TEST(FlatMemberName, ADirectorysOwnRecordNamesNoFile) {
  EXPECT_EQ(FlatMemberName(""), "");
  EXPECT_EQ(FlatMemberName("docs/"), "");
  EXPECT_EQ(FlatMemberName("docs\\"), "");
  EXPECT_EQ(FlatMemberName("/"), "");
}

// "." and ".." would name directories, so each dot becomes an underscore. The test is made after
// the path is cut: "a/.." is first reduced to ".." and then becomes "__".
TEST(FlatMemberName, NeitherDotNameLeadsAnywhere) {
  EXPECT_EQ(FlatMemberName("."), "_");
  EXPECT_EQ(FlatMemberName(".."), "__");
  EXPECT_EQ(FlatMemberName("a/.."), "__");
  EXPECT_EQ(FlatMemberName("..\\."), "_");
  // Other names of dots are plain names.
  EXPECT_EQ(FlatMemberName("..."), "...");
  EXPECT_EQ(FlatMemberName(".profile"), ".profile");
}

TEST(FlatMemberName, ControlBytesBecomeUnderscores) {
  using namespace std::string_literals;
  // ESC and BEL would reach a terminal as a control sequence if the name were printed. Each is
  // replaced one for one, so the printable bytes between them stay in place.
  EXPECT_EQ(FlatMemberName("\x1B]0;PWNED\x07.txt"), "_]0;PWNED_.txt");
  // The s suffix keeps the NUL: without it the literal would end at "A" when turned into a
  // std::string, and the test would check nothing.
  EXPECT_EQ(FlatMemberName("A\0B.TXT"s), "A_B.TXT");
  // Newline, carriage return, tab and DEL (0x7F) each give one underscore, so the tab and DEL at
  // the end make two.
  EXPECT_EQ(FlatMemberName("x\ny\rz\t\x7F"), "x_y_z__");
  // A separator hidden behind a NUL is still one: the name is what follows.
  EXPECT_EQ(FlatMemberName("evil\0/../x"s), "x");
}

// The cut is made on the last component, not on the whole path: the "dir/" in front takes nothing
// from the FlatNameMax bytes. A name of exactly that length is left whole.
TEST(FlatMemberName, ALongNameIsCutToWhatLinuxTakes) {
  std::string longName(300, 'A');
  EXPECT_EQ(FlatMemberName(longName), std::string(FlatNameMax, 'A'));
  EXPECT_EQ(FlatMemberName("dir/" + longName), std::string(FlatNameMax, 'A'));
  EXPECT_EQ(FlatMemberName(std::string(FlatNameMax, 'B')), std::string(FlatNameMax, 'B'));
}

TEST(UnpacksBuiltIn, TheKindsThatDecodeUnlessALineNamesAProgram) {
  UnpackerTable table;
  UnpackLimits limits;
  SetBuiltInUnpackers(table);
  // A kind is expected to unpack built in exactly when it has a Decoding maker, so a kind added to
  // ArchiveKinds is covered here without a change to the test.
  for (const ReaderKind* kind : ArchiveKinds)
    EXPECT_EQ(UnpacksBuiltIn(table, *kind), kind->Decoding != nullptr) << kind->Name;
  // The named kinds guard against the loop above passing with no decoders at all, since it would
  // also hold if each Decoding were null.
  for (std::string_view kind :
       {"zip", "arj", "lha", "7z", "cab", "szdd", "kwaj", "uc2", "sq", "crunch"})
    EXPECT_TRUE(UnpacksBuiltIn(table, kind)) << kind;
  // An unknown kind name is answered with false and is no error.
  EXPECT_FALSE(UnpacksBuiltIn(table, "nothing"));

  // A line may name its kind by number, as 7 does for zip here, or by name, as lha does below.
  // Either way it takes away that kind alone, so arj stays built in.
  ASSERT_TRUE(ApplyUnpackerLine(table, limits, "7 0 unzip -o -j -qq $F -d $T"));
  EXPECT_FALSE(UnpacksBuiltIn(table, "zip"));
  ASSERT_TRUE(ApplyUnpackerLine(table, limits, "lha 0 /opt/lha x $F"));
  EXPECT_FALSE(UnpacksBuiltIn(table, "lha"));
  EXPECT_TRUE(UnpacksBuiltIn(table, "arj"));
  // A LIMIT line takes no kind away.
  ASSERT_TRUE(ApplyUnpackerLine(table, limits, "LIMIT FILES 5"));
  EXPECT_TRUE(UnpacksBuiltIn(table, "7z"));
  // Nor does a line of the file that came with the program.
  ASSERT_TRUE(ApplyUnpackerLine(table, limits, "14 0 7z e -y -p- -bd -o$T -- $F", true));
  EXPECT_TRUE(UnpacksBuiltIn(table, "7z"));
  EXPECT_TRUE(UnpacksBuiltIn(table, "arj"));
  // LBR's members are decoded too: the shipped program stays in the table
  // but unpacks none.
  ASSERT_TRUE(ApplyUnpackerLine(table, limits, "16 0 unar -q -f -D -nr -o $T $F", true));
  EXPECT_TRUE(UnpacksBuiltIn(table, "lbr"));
  // The shipped line is still recorded, so UnpackerFor finds unar even though UnpacksBuiltIn says
  // that the decoder is used.
  EXPECT_EQ(UnpackerFor(table, "lbr")->Program, "unar");
}

// The same file is loaded twice, first with the shipped flag and then without it. Only the flag
// differs, so the two results show that the origin of a line, not its text, decides whether it
// displaces a decoder.
TEST(UnpacksBuiltIn, TheShippedFileTakesNoDecodedKindFromTheDescriber) {
  UnpackerTable table;
  UnpackLimits limits;
  SetBuiltInUnpackers(table);
  LoadUnpackerFile(table, limits, std::string(SB_SOURCE_DIR) + "/data/SB_UNPACK.DAT", true);
  for (const ReaderKind* kind : ArchiveKinds)
    EXPECT_EQ(UnpacksBuiltIn(table, *kind), kind->Decoding != nullptr) << kind->Name;
  // Read as a sysop's own file, its lines hand every kind to its program.
  UnpackerTable own;
  SetBuiltInUnpackers(own);
  LoadUnpackerFile(own, limits, std::string(SB_SOURCE_DIR) + "/data/SB_UNPACK.DAT");
  for (std::string_view kind : {"zip", "arj", "lha", "arc", "zoo", "ace", "7z", "cab"})
    EXPECT_FALSE(UnpacksBuiltIn(own, kind)) << kind;
}

// One path gives both answers: it is the shipped file until SORBEL names its directory. From then
// on the directory belongs to the sysop, and lines in it may displace decoders.
TEST(UnpacksBuiltIn, OnlyTheFileBesideTheProgramsDataIsTheShippedOne) {
  sbtest::ScopedEnv noSorbel("SORBEL", "");
  EXPECT_TRUE(IsShippedUnpackerFile(host::ProgramDataDir() + "SB_UNPACK.DAT"));
  EXPECT_FALSE(IsShippedUnpackerFile(""));
  EXPECT_FALSE(IsShippedUnpackerFile("/etc/sorbel/SB_UNPACK.DAT"));
  EXPECT_FALSE(IsShippedUnpackerFile("/home/sysop/.config/sorbel/SB_UNPACK.DAT"));
  // A directory that SORBEL names is the sysop's, whatever it is.
  sbtest::ScopedEnv sorbel("SORBEL", host::ProgramDataDir());
  EXPECT_FALSE(IsShippedUnpackerFile(host::ProgramDataDir() + "SB_UNPACK.DAT"));
}

// The describer's own unpacking of an upload into a run's directory.
class BuiltInUnpackTest : public ::testing::Test {
 protected:
  void SetUp() override { parent_ = upload_.path() + "/$TMP$/"; }

  // Unpacks into the directory of the fixture's own run_, so a second call in one test needs
  // run_.Dir().Remove() first. An undetected archive is reported here but does not stop the test.
  Extraction Extract(const std::string& path) {
    host::FileHead file;
    file.Open(path);
    std::unique_ptr<ArchiveReader> archive = DetectArchive(file);
    EXPECT_TRUE(archive != nullptr) << path;
    return ExtractArchive(run_, archive.get(), file, parent_);
  }
  // Copies the fixture into the scratch directory, because the run's directory is made beside the
  // upload and nothing may be written among the fixtures.
  std::string Fixture(const std::string& name, const std::string& fixture) {
    return upload_.Write(name, sbtest::ReadFile(sbtest::FixturePath(fixture)));
  }
  // A directory gets a trailing slash, so it cannot pass for a file of the same name in a
  // comparison. The iterator throws if the run's directory does not exist, so an empty set means a
  // directory that is there and was emptied.
  std::set<std::string> Unpacked() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(run_.Dir().Path()))
      names.insert(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
    return names;
  }
  std::string UnpackedText(const std::string& name) const {
    return sbtest::ReadFile(run_.Dir().Path() + name);
  }

  // Declared before run_ and so destroyed after it: the run's directory lies inside this one and
  // must be cleaned up while its surroundings still exist.
  ScratchDir upload_;
  std::string parent_;
  DescriberRun run_{{"UPLOAD"}};
};

// Each kind unpacks in its own pass with its own run, which ends with the pass, so no two run
// directories exist together. The expected names are flat: the member SUB/INNER.TXT of the ROWS
// archives appears as INNER.TXT.
TEST_F(BuiltInUnpackTest, EachKindThatDecodesUnpacksFlatWithoutAProgram) {
  // No program could be found even if one were asked for.
  sbtest::ScopedEnv path("PATH", "/nonexistent");
  struct Case {
    const char* fixture;
    std::set<std::string> members;
  } cases[] = {
      {"describer/ROWS.ZIP", {"README.TXT", "INNER.TXT"}},
      {"describer/ROWS.ARJ", {"README.TXT", "INNER.TXT"}},
      {"describer/ROWS.LZH", {"README.TXT", "INNER.TXT"}},
      {"describer/DIZ.7Z", {"FILE_ID.DIZ", "SUPER.EXE"}},
      {"describer/DIZ.CAB", {"FILE_ID.DIZ", "SUPER.EXE"}},
      {"archive/szdd_text.tx_", {"szdd_text.txt"}},
      {"archive/kwaj_mszip.bi_", {"DATA.BIN"}},
      {"archive/uc2_nomaster.uc2", {"LICENSE", "Read me first.txt", "EMPTY"}},
      {"archive/hello.tqt", {"HELLO.TXT"}},
  };
  for (const Case& c : cases) {
    DescriberRun run{{"UPLOAD"}};
    std::string archive = Fixture(fs::path(c.fixture).filename(), c.fixture);
    host::FileHead file;
    ASSERT_TRUE(file.Open(archive));
    std::unique_ptr<ArchiveReader> reader = DetectArchive(file);
    ASSERT_TRUE(reader != nullptr) << c.fixture;
    Extraction extraction = ExtractArchive(run, reader.get(), file, parent_);
    ASSERT_EQ(extraction.Outcome, ExtractOutcome::Unpacked) << c.fixture << extraction.Message;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(run.Dir().Path())) {
      names.insert(entry.path().filename().string());
      struct stat st;
      // lstat does not follow links, so a symbolic link to a regular file would fail the check
      // below instead of passing as its target.
      ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode)) << entry.path();
      // The mask 07777 also takes in the set-user, set-group and sticky bits, so the file must be
      // readable and writable by its owner and carry nothing more.
      EXPECT_EQ(st.st_mode & 07777, 0600u) << entry.path();
    }
    EXPECT_EQ(names, c.members) << c.fixture;
  }
}

TEST_F(BuiltInUnpackTest, TheMembersHoldWhatWasPacked) {
  Extraction extraction = Extract(Fixture("DIZ.7Z", "describer/DIZ.7Z"));
  ASSERT_EQ(extraction.Outcome, ExtractOutcome::Unpacked) << extraction.Message;
  EXPECT_NE(UnpackedText("FILE_ID.DIZ").find("SUPER UTILITY v1.0"), std::string::npos);
}

TEST_F(BuiltInUnpackTest, AMemberOfTheVolumesBesideTheUploadIsUnpackedWhole) {
  // The set's other volumes are regular files beside the upload: the
  // member is read across them. Without them, or where the next one is a
  // link, the upload fails with the volume's name.
  const std::string set = "archive/volumes/rar20_set.part";
  // The later volumes are found by name beside the first, so the copies must keep the
  // SET.partN.rar pattern. Only the first is handed to Extract.
  std::string first = Fixture("SET.part1.rar", set + "1.rar");
  Fixture("SET.part2.rar", set + "2.rar");
  Fixture("SET.part3.rar", set + "3.rar");
  Extraction whole = Extract(first);
  ASSERT_EQ(whole.Outcome, ExtractOutcome::Unpacked) << whole.Message;
  // The full size proves that the parts held in the later volumes were joined on; stopping at the
  // end of the first volume would give a shorter file.
  EXPECT_EQ(UnpackedText("LibarchiveAddingTest.html").size(), 20111u);
  ASSERT_TRUE(run_.Dir().Remove());

  // The third volume is moved out and linked back, so its bytes can still be reached under the
  // expected name. The refusal is therefore due to its being a link, and the message treats it
  // like a volume that is not there.
  ScratchDir elsewhere;
  fs::rename(upload_ / "SET.part3.rar", elsewhere / "SET.part3.rar");
  fs::create_symlink(elsewhere / "SET.part3.rar", upload_ / "SET.part3.rar");
  DescriberRun linked{{"UPLOAD"}};
  host::FileHead file;
  ASSERT_TRUE(file.Open(first));
  std::unique_ptr<ArchiveReader> reader = DetectArchive(file);
  Extraction refused = ExtractArchive(linked, reader.get(), file, parent_);
  EXPECT_EQ(refused.Status, UnpackStatus::Failed);
  // rfind with position 0 can match only at the start, so this is a prefix test: whatever follows
  // in the message is left open.
  EXPECT_EQ(refused.Message.rfind("LibarchiveAddingTest.html: unsupported method (continued in "
                                  "SET.part3.rar, which is missing)",
                                  0),
            0u)
      << refused.Message;
  EXPECT_TRUE(fs::is_empty(linked.Dir().Path()));
}

TEST_F(BuiltInUnpackTest, TheLimitsStopItAndNothingStays) {
  // 4 << 20 is 4 * 1048576 = 4194304, the number that the message has to quote.
  run_.Limits().Bytes = 4u << 20;
  Extraction bomb = Extract(Fixture("BOMB.ZIP", "describer/attack/BOMB.ZIP"));
  EXPECT_EQ(bomb.Outcome, ExtractOutcome::UnpackerFailed);
  EXPECT_EQ(bomb.Status, UnpackStatus::OverLimit);
  EXPECT_EQ(bomb.Message,
            "the upload unpacks to more than 4194304 bytes (LIMIT BYTES); unpacking was stopped at "
            "ZEROS.DAT");
  EXPECT_TRUE(Unpacked().empty());
  // One run's directory at a time.
  ASSERT_TRUE(run_.Dir().Remove());

  DescriberRun few{{"UPLOAD"}};
  // ROWS.ZIP holds two files, so the first fits and the second goes over the limit. The first must
  // then be removed as well, which the check for an empty directory shows.
  few.Limits().Files = 1;
  host::FileHead file;
  ASSERT_TRUE(file.Open(Fixture("ROWS.ZIP", "describer/ROWS.ZIP")));
  std::unique_ptr<ArchiveReader> reader = DetectArchive(file);
  Extraction two = ExtractArchive(few, reader.get(), file, parent_);
  EXPECT_EQ(two.Status, UnpackStatus::OverLimit);
  // The one limit that was reached, and no other.
  EXPECT_EQ(two.Message.rfind("the upload unpacks to more than 1 files (LIMIT FILES); ", 0), 0u)
      << two.Message;
  EXPECT_TRUE(fs::is_empty(few.Dir().Path()));
}

// Here the encrypted member is the description itself, so leaving it out is no choice and the
// whole upload fails. An encrypted member that comes after the description is treated differently,
// as a later test shows.
TEST_F(BuiltInUnpackTest, AnEncryptedMemberFailsTheUpload) {
  Extraction crypt = Extract(Fixture("CRYPT.ZIP", "describer/attack/CRYPT.ZIP"));
  EXPECT_EQ(crypt.Outcome, ExtractOutcome::UnpackerFailed);
  EXPECT_EQ(crypt.Status, UnpackStatus::Failed);
  EXPECT_EQ(crypt.Message, "FILE_ID.DIZ: encrypted");
  EXPECT_TRUE(Unpacked().empty());
}

TEST_F(BuiltInUnpackTest, ALineOfTheUnpackerFileStillRunsItsProgram) {
  ScratchDir tools;
  std::string record = tools.path() + "/ran";
  // The line gives zip to a script that only leaves a record of having run. The record lies
  // outside the upload's directory, so it cannot be confused with an unpacked file.
  ASSERT_TRUE(ApplyUnpackerLine(
      run_.Unpackers(), run_.Limits(),
      "7 0 " + sbtest::WriteScript(tools, "myunzip", "echo ran > '" + record + "'\n") + " $F $T"));
  sbtest::ScopedEnv plain("SB_SANDBOX", "off");
  Extraction extraction = Extract(Fixture("ROWS.ZIP", "describer/ROWS.ZIP"));
  // The outcome follows the program's success, not what it wrote: echo ends with status 0, so the
  // extraction counts as unpacked although the directory is empty.
  EXPECT_EQ(extraction.Outcome, ExtractOutcome::Unpacked) << extraction.Message;
  EXPECT_TRUE(fs::exists(record));
  // The program unpacked nothing, so nothing is there.
  EXPECT_TRUE(Unpacked().empty());
}

// A ZIP of the members as given, written by Python, which keeps any name.
std::string PythonZip(const ScratchDir& dir, const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& members) {
  // The script takes the archive's path as its first argument and then pairs of name and text,
  // hence the step of 2. Names travel as process arguments, so they may hold control bytes but no
  // NUL.
  std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    for i in range(2, len(sys.argv), 2):\n"
      "        z.writestr(zipfile.ZipInfo(sys.argv[i]), sys.argv[i + 1])\n";
  std::vector<std::string> args = {"-c", script, dir.path() + "/" + name};
  for (const auto& [member, text] : members) {
    args.push_back(member);
    args.push_back(text);
  }
  sbtest::RunOutput made = sbtest::RunCommand("/usr/bin/python3", args);
  EXPECT_EQ(made.exitCode, 0) << made.err;
  return dir.path() + "/" + name;
}

TEST_F(BuiltInUnpackTest, HostileNamesBecomePlainNamesInTheDirectory) {
  SB_NEED_PROGRAM("/usr/bin/python3");
  std::string upload = PythonZip(upload_, "EVIL.ZIP",
                                 {
                                     {"../UP", "one"},
                                     {"/etc/x", "two"},
                                     {"docs\\..\\..\\BACK", "three"},
                                     {".", "dot"},
                                     {"..", "dots"},
                                     {"\x1B]0;T\x07.txt", "osc"},
                                     {"dir/", ""},
                                     {"FILE_ID.DIZ", "Evil\r\n"},
                                 });
  Extraction extraction = Extract(upload);
  ASSERT_EQ(extraction.Outcome, ExtractOutcome::Unpacked) << extraction.Message;
  // Comparing the whole set shows the renamed files and also that "dir/" left nothing behind,
  // neither a file nor a directory.
  EXPECT_EQ(Unpacked(),
            (std::set<std::string>{"UP", "x", "BACK", "_", "__", "_]0;T_.txt", "FILE_ID.DIZ"}));
  EXPECT_EQ(UnpackedText("x"), "two");
  EXPECT_EQ(UnpackedText("__"), "dots");
  // These are the places where "../UP" could land if its climbing part were followed from a
  // directory further down.
  EXPECT_FALSE(fs::exists(upload_.path() + "/UP"));
  EXPECT_FALSE(fs::exists(upload_.path() + "/$TMP$/UP"));
}

// Both members flatten to README.TXT, so the later one replaces the earlier. It does so silently:
// the extraction still succeeds.
TEST_F(BuiltInUnpackTest, OfTwoMembersOfOneNameTheLaterIsKept) {
  SB_NEED_PROGRAM("/usr/bin/python3");
  std::string upload =
      PythonZip(upload_, "TWICE.ZIP",
                {{"one/README.TXT", "the first\r\n"}, {"two/README.TXT", "the second\r\n"}});
  Extraction extraction = Extract(upload);
  ASSERT_EQ(extraction.Outcome, ExtractOutcome::Unpacked) << extraction.Message;
  EXPECT_EQ(Unpacked(), (std::set<std::string>{"README.TXT"}));
  EXPECT_EQ(UnpackedText("README.TXT"), "the second\r\n");
}

TEST_F(BuiltInUnpackTest, AMemberThatDoesNotDecodeFailsTheUploadAndNothingStays) {
  SB_NEED_PROGRAM("/usr/bin/python3");
  std::string upload = PythonZip(
      upload_, "BAD.ZIP", {{"FILE_ID.DIZ", "Fine\r\n"}, {"FILE.TXT", std::string(300, 'z')}});
  // The deflated bytes of the second member, spoiled.
  std::string bytes = sbtest::ReadFile(upload);
  // The first place the name occurs is the member's local header, where its 8 letters are followed
  // at once by the packed data. header + 8 is therefore the first data byte, and the XOR is sure
  // to change it.
  std::size_t header = bytes.find("FILE.TXT");
  ASSERT_NE(header, std::string::npos);
  bytes[header + 8] = static_cast<char>(bytes[header + 8] ^ 0x55);
  upload_.Write("BAD.ZIP", bytes);
  Extraction extraction = Extract(upload);
  EXPECT_EQ(extraction.Outcome, ExtractOutcome::UnpackerFailed);
  EXPECT_EQ(extraction.Status, UnpackStatus::Failed);
  // The message names the spoiled member, while FILE_ID.DIZ, which had decoded well, is removed
  // with the rest: a failed upload leaves no partial result.
  EXPECT_EQ(extraction.Message.rfind("FILE.TXT: ", 0), 0u) << extraction.Message;
  EXPECT_TRUE(Unpacked().empty());
}

// Decoders that go wrong on purpose, as a fault or a hostile input could
// make one: each is handed to the unpacking in place of the kind's own.
std::string EscapeTarget;

// Each value picks one way to go wrong, and each is caught by a different means: a signal, the
// processor limit, the time limit, the system call filter or the check of the frames.
enum class Fault { Crash, Spin, Sleep, Escape, Forge };

// The fault is a template argument, so a maker without parameters can build each kind. Anything
// else a fault needs, such as the path to escape to, has to come from a global.
template <Fault F>
class FaultyDecoding final : public MemberDecoding {
 public:
  // Writes one good member and goes wrong on the second. In ROWS.ZIP that is SUB/INNER.TXT, which
  // is why the expected messages name it, and README.TXT is by then there to be cleaned up.
  decode::Outcome Decode(const ArchiveEntry& entry, ArchiveBytes&, decode::Sink& sink,
                         const decode::Limits&) override {
    // The first member decodes, so that a file is there when it goes wrong.
    if (members_++ == 0) {
      const std::string text = "decoded before the fault\r\n";
      sink.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
      return {};
    }
    (void)entry;
    if constexpr (F == Fault::Crash) {
      // An address no mapping holds, which the compiler cannot see is one.
      volatile std::uintptr_t address = 16;
      *reinterpret_cast<volatile int*>(address) = 1;
    } else if constexpr (F == Fault::Spin) {
      // The empty asm volatile counts as a side effect. Without it the compiler could assume that
      // the loop ends and remove it.
      for (;;) asm volatile("");
    } else if constexpr (F == Fault::Sleep) {
      // Waits without end and without using the processor: a futex that
      // nothing wakes is one of the few calls the child may make.
      int word = 0;
      // The wait sleeps only while the word equals the expected value, here 0 and 0, and the null
      // timeout sets no end. The loop goes back to waiting if the call returns early.
      for (;;) ::syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
    } else if constexpr (F == Fault::Escape) {
      // Under the filter the process ends at open and the write is not reached. Were open let
      // through, the file would exist and the test would find it.
      int fd = ::open(EscapeTarget.c_str(), O_WRONLY | O_CREAT, 0600);
      if (fd >= 0) (void)::write(fd, "out", 3);
    } else if constexpr (F == Fault::Forge) {
      // Frames of its own on every descriptor it may hold: the pipe is one.
      const std::string forged(64, '\x01');
      // The descriptor of the pipe is not known here, so all numbers from 0 to 63 are tried.
      // Writes to those that are not open merely fail.
      for (int fd = 0; fd < 64; ++fd) (void)::write(fd, forged.data(), forged.size());
    }
    // A fault that gets this far reports success, so the failure must be noticed on the receiving
    // side.
    return {};
  }

 private:
  unsigned members_ = 0;
};

template <Fault F>
std::unique_ptr<MemberDecoding> MakeFaulty() {
  return std::make_unique<FaultyDecoding<F>>();
}

// No child of this process is left, running or unreaped.
bool NoChildLeft() {
  // waitpid gives 0 for a child still running and a process id for one that has ended but was not
  // reaped. Only -1 with ECHILD means that there is none.
  return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

std::set<std::string> NamesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

class DecoderFaultTest : public BuiltInUnpackTest {
 protected:
  // Runs UnpackBuiltIn directly, since ExtractArchive offers no way to pass a maker. Only Status
  // and Message are carried over; Outcome keeps its initial value and must not be tested.
  Extraction Faulty(DecodingMaker maker) {
    // Reaps children that earlier tests left ended, so that NoChildLeft answers for this
    // extraction alone.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    archive_ = Fixture("ROWS.ZIP", "describer/ROWS.ZIP");
    host::FileHead file;
    EXPECT_TRUE(file.Open(archive_));
    std::unique_ptr<ArchiveReader> reader = DetectArchive(file);
    EXPECT_TRUE(reader != nullptr);
    // The parent directory has to be set by hand before unpacking, because ExtractArchive, which
    // is otherwise given it, is not called.
    run_.Dir().SetParent(upload_.path() + "/$TMP$");
    UnpackReport report = UnpackBuiltIn(run_, *reader, file, maker);
    Extraction extraction;
    extraction.Status = report.Status;
    extraction.Message = report.Message;
    return extraction;
  }
  // Nothing but the upload and the run's emptied directory.
  void ExpectNothingLeft() {
    EXPECT_EQ(NamesIn(upload_.path()), (std::set<std::string>{"ROWS.ZIP", "$TMP$"}));
    EXPECT_TRUE(Unpacked().empty());
    EXPECT_TRUE(NoChildLeft());
  }
  std::string archive_;
};

TEST_F(DecoderFaultTest, ACrashingDecoderFailsTheUploadWithItsSignal) {
  Extraction crash = Faulty(MakeFaulty<Fault::Crash>);
  EXPECT_EQ(crash.Status, UnpackStatus::Failed);
  EXPECT_EQ(crash.Message,
            "the decoder of SUB/INNER.TXT ended on signal 11; unpacking was stopped");
  ExpectNothingLeft();
}

TEST_F(DecoderFaultTest, ADecoderThatTriesToWriteElsewhereIsEndedByTheFilter) {
  // Set before Faulty, because the child is started in there and sees the value as it stands at
  // that moment.
  EscapeTarget = upload_.path() + "/ESCAPED";
  Extraction escape = Faulty(MakeFaulty<Fault::Escape>);
  EXPECT_EQ(escape.Status, UnpackStatus::Failed);
  EXPECT_EQ(escape.Message, "the decoder of SUB/INNER.TXT ended on signal " +
                                std::to_string(SIGSYS) + "; unpacking was stopped");
  EXPECT_FALSE(fs::exists(EscapeTarget));
  ExpectNothingLeft();
}

TEST_F(DecoderFaultTest, ForgedFramesAreRefused) {
  Extraction forged = Faulty(MakeFaulty<Fault::Forge>);
  EXPECT_EQ(forged.Status, UnpackStatus::Failed);
  EXPECT_EQ(forged.Message,
            "the decoder of SUB/INNER.TXT sent a frame out of order; unpacking was stopped");
  ExpectNothingLeft();
}

TEST_F(DecoderFaultTest, AHungDecoderIsKilledAtTheTimeLimit) {
  // A sleeping decoder uses no processor time, so only the limit on elapsed time can end it. One
  // second keeps the test short.
  run_.Limits().Seconds = 1;
  Extraction sleep = Faulty(MakeFaulty<Fault::Sleep>);
  EXPECT_EQ(sleep.Status, UnpackStatus::OverLimit);
  EXPECT_EQ(sleep.Message, "unpacking took longer than 1 seconds and was stopped");
  ExpectNothingLeft();
}

TEST_F(DecoderFaultTest, ASpinningDecoderIsStoppedAtItsProcessorTime) {
  // With 2 seconds allowed in all, the message shows a processor limit of 1 second. A busy loop
  // reaches that first, so this ends on a different limit than the sleeping decoder.
  run_.Limits().Seconds = 2;
  Extraction spin = Faulty(MakeFaulty<Fault::Spin>);
  EXPECT_EQ(spin.Status, UnpackStatus::OverLimit);
  EXPECT_EQ(
      spin.Message,
      "the decoder of SUB/INNER.TXT used more than 1 second of processor time and was stopped");
  ExpectNothingLeft();
}

TEST_F(BuiltInUnpackTest, EachFileTakesItsMembersTime) {
  SB_NEED_PROGRAM("/usr/bin/python3");
  // ZIP keeps times in steps of two seconds, so the seconds used here, 2 and 58, are even and come
  // back exactly.
  std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    z.writestr(zipfile.ZipInfo('OLD.TXT', (1994, 3, 7, 9, 5, 2)), 'old')\n"
      "    z.writestr(zipfile.ZipInfo('NEW.TXT', (2021, 12, 31, 23, 59, 58)), 'new')\n";
  sbtest::RunOutput made =
      sbtest::RunCommand("/usr/bin/python3", {"-c", script, upload_.path() + "/TIMES.ZIP"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  Extraction extraction = Extract(upload_.path() + "/TIMES.ZIP");
  ASSERT_EQ(extraction.Outcome, ExtractOutcome::Unpacked) << extraction.Message;
  struct Case {
    const char* name;
    int year, month, day, hour, minute, second;
  } cases[] = {{"OLD.TXT", 1994, 3, 7, 9, 5, 2}, {"NEW.TXT", 2021, 12, 31, 23, 59, 58}};
  for (const Case& c : cases) {
    std::tm local{};
    // tm counts years from 1900 and months from 0: 7 March 1994 becomes 94 and 2.
    local.tm_year = c.year - 1900;
    local.tm_mon = c.month - 1;
    local.tm_mday = c.day;
    local.tm_hour = c.hour;
    local.tm_min = c.minute;
    local.tm_sec = c.second;
    // -1 lets mktime work out whether summer time applied on that date. A ZIP time carries no zone
    // and is taken as local time.
    local.tm_isdst = -1;
    struct stat st;
    ASSERT_EQ(::stat((run_.Dir().Path() + c.name).c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mtime, std::mktime(&local)) << c.name;
  }
}

// The flag and method fields of a ZIP's member, in its local header and in
// its central record, changed in place.
void PatchZipMember(std::string& bytes, const std::string& name, std::uint16_t flags,
                    std::uint16_t method) {
  for (const char* signature : {"PK\x03\x04", "PK\x01\x02"}) {
    // The name starts at offset 30 in a local header and at 46 in a central record. The
    // signature's last byte, 4 or 2, tells the two apart.
    const std::size_t nameAt = std::string_view(signature)[3] == '\x04' ? 30 : 46;
    // The flags stand at offset 6 or 8 and the method follows two bytes later, at 8 or 10. Both
    // copies are patched so that a reader sees the same values whichever it uses.
    const std::size_t flagAt = std::string_view(signature)[3] == '\x04' ? 6 : 8;
    for (std::size_t at = bytes.find(signature); at != std::string::npos;
         at = bytes.find(signature, at + 4)) {
      // Only the length of the given name is compared, so a longer member name that begins with it
      // would be patched too. The names in one test archive must not be prefixes of each other.
      if (bytes.compare(at + nameAt, name.size(), name) != 0) continue;
      sbtest::PutU16(bytes, at + flagAt, flags);
      sbtest::PutU16(bytes, at + flagAt + 2, method);
    }
  }
}

TEST_F(BuiltInUnpackTest, AfterTheDescriptionAnUndecodableMemberIsLeftOut) {
  SB_NEED_PROGRAM("/usr/bin/python3");
  struct Case {
    std::uint16_t flags, method;
    const char* why;
  } cases[] = {{1, 0, "encrypted"}, {0, 77, "unsupported method"}};
  // Flag bit 0 marks a member as encrypted; method 77 is one with no decoder. Each is tried on
  // both sides of the description, which makes four passes over a rewritten LOCKED.ZIP.
  for (const Case& c : cases) {
    for (bool descriptionFirst : {true, false}) {
      DescriberRun run{{"UPLOAD"}};
      std::vector<std::pair<std::string, std::string>> members = {
          {"FILE_ID.DIZ", "The description\r\n"}, {"SECRET.EXE", "MZ secret"}};
      if (!descriptionFirst) std::swap(members[0], members[1]);
      std::string path = PythonZip(upload_, "LOCKED.ZIP", members);
      std::string bytes = sbtest::ReadFile(path);
      PatchZipMember(bytes, "SECRET.EXE", c.flags, c.method);
      upload_.Write("LOCKED.ZIP", bytes);
      host::FileHead file;
      ASSERT_TRUE(file.Open(path));
      std::unique_ptr<ArchiveReader> reader = DetectArchive(file);
      ASSERT_TRUE(reader != nullptr);
      Extraction extraction = ExtractArchive(run, reader.get(), file, parent_);
      // The order in the archive decides. Once the description is out, a member that cannot be
      // decoded is skipped and the run succeeds; before that, the same member fails the upload and
      // nothing stays.
      if (descriptionFirst) {
        EXPECT_EQ(extraction.Outcome, ExtractOutcome::Unpacked) << c.why << extraction.Message;
        EXPECT_EQ(NamesIn(run.Dir().Path()), (std::set<std::string>{"FILE_ID.DIZ"})) << c.why;
      } else {
        EXPECT_EQ(extraction.Outcome, ExtractOutcome::UnpackerFailed) << c.why;
        EXPECT_EQ(extraction.Message.rfind(std::string("SECRET.EXE: ") + c.why, 0), 0u)
            << extraction.Message;
        EXPECT_TRUE(fs::is_empty(run.Dir().Path())) << c.why;
      }
    }
  }
}

// The archives of a Unix tree (tests/fixtures/tools/make_link_fixtures.sh):
// only the regular file is written; each link and the FIFO is left out with
// a note, and the run goes on. EVIL.TXT's target, ../../etc/passwd, is
// neither made nor followed: nothing but README.TXT is anywhere under the
// upload's directory.
TEST_F(BuiltInUnpackTest, LinksAndSpecialFilesAreLeftOutWithANote) {
  // The LHA cases expect the stored name whole, with the target after a bar, because the notes
  // quote it as the archive has it and do not flatten it.
  const std::string link = " was left out (a symbolic link)";
  struct Case {
    const char* fixture;
    std::set<std::string> notes;
  } cases[] = {
      {"zip_links.zip",
       {"LINK.TXT" + link, "EVIL.TXT" + link, "PIPE was left out (a device, FIFO or socket)"}},
      {"7z_links.7z",
       {"LINK.TXT" + link, "EVIL.TXT" + link, "PIPE was left out (a device, FIFO or socket)"}},
      {"arj_links.arj",
       {"LINK.TXT" + link, "EVIL.TXT" + link, "PIPE was left out (a device, FIFO or socket)"}},
      {"rar15_links.rar",
       {"LINK.TXT" + link, "EVIL.TXT" + link, "PIPE was left out (a device, FIFO or socket)"}},
      {"rar50_links.rar",
       {"LINK.TXT" + link, "EVIL.TXT" + link, "HARD.TXT was left out (a link to another member)"}},
      {"lha1_links.lzh", {"LINK.TXT|README.TXT" + link, "EVIL.TXT|../../etc/passwd" + link}},
      {"lha2_links.lzh", {"LINK.TXT|README.TXT" + link, "EVIL.TXT|../../etc/passwd" + link}},
  };
  for (const Case& c : cases) {
    // The notes are the process's: those of the runs before go first.
    std::ostringstream before;
    WriteNotes(before);
    ScratchDir upload;
    // The upload lies one level down, in "in/", so a file written above its directory would still
    // fall inside the scratch directory and be found by the walk below.
    std::string archive =
        upload.Write(std::string("in/") + c.fixture,
                     sbtest::ReadFile(sbtest::FixturePath(std::string("archive/") + c.fixture)));
    DescriberRun run{{"UPLOAD"}};
    host::FileHead file;
    ASSERT_TRUE(file.Open(archive));
    std::unique_ptr<ArchiveReader> reader = DetectArchive(file);
    ASSERT_TRUE(reader != nullptr) << c.fixture;
    Extraction extraction = ExtractArchive(run, reader.get(), file, upload.path() + "/in/$TMP$/");
    ASSERT_EQ(extraction.Outcome, ExtractOutcome::Unpacked) << c.fixture << extraction.Message;
    EXPECT_EQ(NamesIn(run.Dir().Path()), (std::set<std::string>{"README.TXT"})) << c.fixture;
    EXPECT_EQ(sbtest::ReadFile(run.Dir().Path() + "README.TXT"), "Hello from a Unix tree.\r\n")
        << c.fixture;
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(upload.path())) {
      // Links are checked for separately, because is_regular_file follows a link and would accept
      // one that leads to a regular file.
      EXPECT_FALSE(entry.is_symlink()) << entry.path();
      if (entry.is_regular_file()) files.insert(entry.path().filename().string());
    }
    EXPECT_EQ(files, (std::set<std::string>{c.fixture, "README.TXT"})) << c.fixture;
    std::ostringstream written;
    WriteNotes(written);
    std::set<std::string> notes;
    std::istringstream lines(written.str());
    // The "ext_sb: " prefix is 8 characters long and is cut off. A line without it is kept whole,
    // so an unexpected line makes the comparison fail instead of being lost.
    for (std::string line; std::getline(lines, line);)
      notes.insert(line.rfind("ext_sb: ", 0) == 0 ? line.substr(8) : line);
    EXPECT_EQ(notes, c.notes) << c.fixture;
  }
}

}  // namespace
}  // namespace sb
