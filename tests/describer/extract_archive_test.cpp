#include "describer/extract_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <set>
#include <thread>

#include "archive/archive_registry.h"
#include "archive/dwc_reader.h"
#include "archive/reader_table.h"
#include "describer/describer_run.h"
#include "describer/options.h"
#include "describer/temp_dir.h"
#include "describer/unpack_limits.h"
#include "describer_test_support.h"
#include "host/bell.h"
#include "host/fenced_run.h"

namespace sb {
namespace {

namespace fs = std::filesystem;
using sbtest::ScopedEnv;
using sbtest::ScratchDir;
using Args = std::vector<std::string>;

// The ZIP kind's unpacker, which the tests set to their own programs.
const std::size_t ZipSlot = ArchiveKindIndex(ZipReader::Kind);

// Each test runs with and without the sandbox, where it does not need one
// of the two.
enum class Fence { Sandbox, Plain };

std::string FenceName(const ::testing::TestParamInfo<Fence>& info) {
  return info.param == Fence::Sandbox ? "Sandbox" : "Plain";
}

class ExtractTest : public ::testing::TestWithParam<Fence> {
 protected:
  void SetUp() override {
    if (GetParam() == Fence::Sandbox && host::AvailableSandbox().empty()) {
      SB_NEED_PROGRAM("bwrap");
      GTEST_SKIP() << "bubblewrap does not work here";
    }
    if (GetParam() == Fence::Plain) plain_ = std::make_unique<ScopedEnv>("SB_SANDBOX", "off");
    LoadUnpackerFile(run_.Unpackers(), run_.Limits(),
                     std::string(SB_SOURCE_DIR) + "/data/SB_UNPACK.DAT");
    // Read as the sysop's own file: its lines hand every kind to its
    // program, which these tests are about (builtin_unpack_test.cpp tests
    // the describer's own unpacking).
    parent = upload.path() + "/tmp dir/$TMP$/";
    fs::create_directories(upload / "tmp dir");
  }

  std::string Upload(const std::string& name, const std::string& fixture) {
    return upload.Write(name, sbtest::ReadFile(sbtest::FixturePath("describer/" + fixture)));
  }
  // What this run's own directory holds.
  std::set<std::string> Unpacked() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(run_.Dir().Path())) {
      names.insert(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
    }
    return names;
  }
  // The runs' own directories that are left in $TMP$.
  std::size_t RunDirectories() const {
    if (!fs::exists(parent)) return 0;
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(parent))
      count += entry.path().filename().string().rfind("sb.", 0) == 0;
    return count;
  }
  // The upload opened and detected as the describer does it, then unpacked.
  Extraction ExtractFrom(const std::string& path, const std::string& directory) {
    host::FileHead file;
    file.Open(path);
    std::unique_ptr<ArchiveReader> archive = DetectArchive(file);
    return ExtractArchive(run_, archive.get(), file, directory);
  }
  ExtractOutcome Extract(const std::string& path) {
    Extraction extraction = ExtractFrom(path, parent);
    message = extraction.Message;
    return extraction.Outcome;
  }

  ScratchDir upload;
  ScratchDir tools;
  std::string parent;
  std::string message;
  std::unique_ptr<ScopedEnv> plain_;
  DescriberRun run_{{"UPLOAD"}};
};

// Tests whose unpacker is a script of the test's own: its record of what it
// was given is written outside the unpack directory, which only the plain
// fence allows.
class PlainExtractTest : public ExtractTest {};

TEST_P(ExtractTest, AFileOfNoKnownKindIsReturnedAsItIs) {
  std::string text = upload.Write("LETTER.TXT", "Dear sysop,\r\n");
  EXPECT_EQ(Extract(text), ExtractOutcome::NotAnArchive);
  EXPECT_FALSE(fs::exists(parent));
  EXPECT_TRUE(run_.Dir().Path().empty());
  EXPECT_EQ(Extract(upload / "missing.zip"), ExtractOutcome::NotAnArchive);
}

TEST_P(ExtractTest, EveryRowWithALinuxProgramUnpacksFlat) {
  struct Case {
    const char* fixture;
    std::string_view kind;
    std::set<std::string> members;
  } cases[] = {
      {"ROWS.ZIP", "zip", {"README.TXT", "INNER.TXT"}},
      {"ROWS.ARJ", "arj", {"README.TXT", "INNER.TXT"}},
      {"ROWS.LZH", "lha", {"README.TXT", "INNER.TXT"}},
      {"ROWS.ARC", "arc", {"README.TXT", "SECOND.TXT"}},
      {"ROWS.ZOO", "zoo", {"README.TXT", "SECOND.TXT"}},
  };
  for (const Case& c : cases) {
    ArchiveReader* reader = nullptr;
    std::string archive = Upload(c.fixture, c.fixture);
    ASSERT_TRUE(DetectArchive(archive, reader));
    ASSERT_EQ(reader->ThisKind().Name, c.kind);
    EXPECT_EQ(Extract(archive), ExtractOutcome::Unpacked) << c.fixture << ": " << message;
    EXPECT_EQ(Unpacked(), c.members) << c.fixture;
    EXPECT_EQ(sbtest::ReadFile(run_.Dir().Path() + "README.TXT"), "Top member\r\n") << c.fixture;
    // Readable and writable by the user, executable by nobody.
    struct stat st;
    ASSERT_EQ(::stat((run_.Dir().Path() + "README.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07111, 0u) << c.fixture;
    EXPECT_TRUE(run_.Dir().Remove());
    EXPECT_FALSE(fs::exists(parent)) << c.fixture;
  }
}

TEST_P(ExtractTest, ALeftOverOfAnEarlierRunIsNeverUnpackedInto) {
  // An earlier run that died left files and a link in $TMP$; the new run's
  // directory is a fresh one beside them, and the leftovers stay untouched.
  ScratchDir home;
  std::string profile = home.Write(".profile", "export PATH=/usr/bin\n");
  fs::create_directories(parent);
  upload.Write("tmp dir/$TMP$/OLD.TXT", "left over");
  fs::create_symlink(profile, parent + "README.TXT");
  EXPECT_EQ(Extract(Upload("A.ZIP", "ROWS.ZIP")), ExtractOutcome::Unpacked) << message;
  EXPECT_EQ(Unpacked(), (std::set<std::string>{"README.TXT", "INNER.TXT"}));
  EXPECT_EQ(sbtest::ReadFile(run_.Dir().Path() + "README.TXT"), "Top member\r\n");
  EXPECT_EQ(sbtest::ReadFile(profile), "export PATH=/usr/bin\n");
  EXPECT_TRUE(run_.Dir().Remove());
  EXPECT_TRUE(fs::is_symlink(parent + "README.TXT"));
  EXPECT_TRUE(fs::exists(parent + "OLD.TXT"));
}

TEST_P(ExtractTest, TwoRunsNeverShareADirectory) {
  EXPECT_EQ(Extract(Upload("A.ZIP", "ROWS.ZIP")), ExtractOutcome::Unpacked) << message;
  std::string first = run_.Dir().Path();
  // Another run of the same work directory, in a process of its own.
  std::string other = tools.path() + "/other";
  sbtest::RunOutput run = sbtest::RunCommand(
      "/bin/sh", {"-c", "mkdir -p '" + parent + "x' && ls '" + parent + "' > '" + other + "'"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(RunDirectories(), 1u);
  EXPECT_EQ(Unpacked(), (std::set<std::string>{"README.TXT", "INNER.TXT"}));
  EXPECT_TRUE(run_.Dir().Remove());
  // The other run's directory keeps $TMP$ in place.
  EXPECT_TRUE(fs::is_directory(parent + "x"));
  EXPECT_NE(first, "");
}

TEST_P(ExtractTest, TheDirectoryIsMadeFullFromTheCurrentOne) {
  sbtest::ScopedCurrentDir here(upload.path());
  Upload("A.ZIP", "ROWS.ZIP");
  Extraction extraction = ExtractFrom("A.ZIP", "./tmp dir/$TMP$");
  EXPECT_EQ(extraction.Outcome, ExtractOutcome::Unpacked) << extraction.Message;
  EXPECT_EQ(Unpacked(), (std::set<std::string>{"README.TXT", "INNER.TXT"}));
  EXPECT_EQ(RunDirectories(), 1u);
}

// "." leads PATH and holds recorders under the names of two unpackers. If one ran, its record
// would exist; the search has to pass over "." and find the real program in the later entries.
TEST_P(ExtractTest, AnUnpackerInTheCurrentDirectoryIsNeverRun) {
  std::string record = tools / "args";
  sbtest::WriteArgumentRecorder(tools, "unzip", record);
  sbtest::WriteArgumentRecorder(tools, "arj", record);
  sbtest::ScopedCurrentDir here(tools.path());
  ScopedEnv path("PATH", ".:/usr/bin:/bin");
  EXPECT_EQ(Extract(Upload("A.ZIP", "ROWS.ZIP")), ExtractOutcome::Unpacked) << message;
  EXPECT_EQ(Unpacked(), (std::set<std::string>{"README.TXT", "INNER.TXT"}));
  EXPECT_FALSE(fs::exists(record));
}

TEST_P(ExtractTest, OddNamesUnpackWithTheRealUnpackers) {
  const char* names[] = {"with blanks.zip", "it's \"q\";ls.zip", "$(touch pwned).zip", "-o.zip"};
  for (const char* name : names) {
    EXPECT_EQ(Extract(Upload(name, "ROWS.ZIP")), ExtractOutcome::Unpacked) << name << message;
    EXPECT_EQ(Unpacked(), (std::set<std::string>{"README.TXT", "INNER.TXT"})) << name;
    run_.Dir().Remove();
  }
  for (const auto& entry : fs::recursive_directory_iterator(upload.path()))
    EXPECT_NE(entry.path().filename(), "pwned");
}

TEST_P(ExtractTest, WildcardsAndMissingExtensionsNeverLeadToAnotherUpload) {
  // unzip and arj take '*', '?' and '[' in an archive name as wildcards, and
  // arj adds ".arj" to a name without an extension: each upload here has a
  // decoy beside it that such a reading would pick instead.
  struct Case {
    const char* name;
    const char* fixture;
    const char* decoy;
  } cases[] = {
      {"x[ab].zip", "ROWS.ZIP", "xa.zip"}, {"o?x.zip", "ROWS.ZIP", "onx.zip"},
      {"x*.zip", "ROWS.ZIP", "xa.zip"},    {"on[x].arj", "ROWS.ARJ", "onx.arj"},
      {"o?x.arj", "ROWS.ARJ", "onx.arj"},  {"noext", "ROWS.ARJ", "noext.arj"},
      {"dot.", "ROWS.ARJ", "dot..arj"},    {"plain", "ROWS.ZIP", "plain.zip"},
  };
  fs::create_directories(tools / "decoy");
  tools.Write("decoy/DECOY.TXT", "decoy\r\n");
  ASSERT_EQ(sbtest::RunCommand("/usr/bin/zip",
                               {"-q", "-j", tools / "decoy.zip", tools / "decoy/DECOY.TXT"})
                .exitCode,
            0);
  ASSERT_EQ(sbtest::RunCommand("/usr/bin/arj",
                               {"a", "-y", "-e", tools / "decoy.arj", tools / "decoy/DECOY.TXT"})
                .exitCode,
            0);
  for (const Case& c : cases) {
    ScratchDir dir;
    bool zip = std::string(c.fixture) == "ROWS.ZIP";
    dir.Write(c.decoy, sbtest::ReadFile(tools / (zip ? "decoy.zip" : "decoy.arj")));
    std::string archive = dir.Write(
        c.name, sbtest::ReadFile(sbtest::FixturePath(std::string("describer/") + c.fixture)));
    EXPECT_EQ(Extract(archive), ExtractOutcome::Unpacked) << c.name << ": " << message;
    EXPECT_EQ(Unpacked(), (std::set<std::string>{"README.TXT", "INNER.TXT"})) << c.name;
    run_.Dir().Remove();
  }
}

TEST_P(ExtractTest, AFailingUnpackerLeavesNothingBehind) {
  run_.Unpackers()[ZipSlot] = {
      sbtest::WriteScript(tools, "fails", "echo partial > PART.TXT\necho 'it broke' >&2\nexit 1\n"),
      "$F $T", 0, true};
  EXPECT_EQ(Extract(Upload("A.ZIP", "ROWS.ZIP")), ExtractOutcome::UnpackerFailed);
  EXPECT_EQ(message, "fails ended with exit code 1: it broke");
  EXPECT_TRUE(Unpacked().empty());
}

TEST_P(ExtractTest, AMissingUnpackerFails) {
  // DWC is decoded here unless a line names its program, as this one does.
  run_.Unpackers()[ArchiveKindIndex(sb::DwcReader::Kind)] = {"DWC.EXE", "e $F $T", 0, true};
  std::string dwc =
      upload.Write("A.DWC", sbtest::ReadFile(sbtest::FixturePath("archive/dwc_plain.dwc")));
  EXPECT_EQ(Extract(dwc), ExtractOutcome::UnpackerFailed);
  // The sysop's own line named it, so no hint of a DOS program follows.
  EXPECT_EQ(message, "no unpacker DWC.EXE found along PATH");
  // A directory of the program's name does not count.
  run_.Unpackers()[ZipSlot] = {tools.path(), "$F $T", 0, true};
  EXPECT_EQ(Extract(Upload("A.ZIP", "ROWS.ZIP")), ExtractOutcome::UnpackerFailed);
}

TEST_P(ExtractTest, AnEncryptedZipFailsAtOnceWithoutAPrompt) {
  // unzip asks for the password on the terminal, which it has none of.
  EXPECT_EQ(Extract(Upload("CRYPT.ZIP", "attack/CRYPT.ZIP")), ExtractOutcome::UnpackerFailed);
  EXPECT_NE(message.find("unzip ended with exit code"), std::string::npos) << message;
  EXPECT_TRUE(Unpacked().empty());
}

TEST_P(ExtractTest, ArjLinksNeverReachAFileOutside) {
  // HLINK.ARJ holds a hard link FILE_ID.DIZ to USERS.DAT (of the directory
  // arj works in); CHAIN.ARJ reaches two levels up through the stored links
  // B -> ., A1 -> B/.., A2 -> A1/.. and holds a setuid member. A hard link
  // is made to nothing, in both fences; without the sandbox the symbolic
  // links fail, in it they are removed afterwards.
  const bool plain = GetParam() == Fence::Plain;
  struct Case {
    const char* fixture;
    ExtractOutcome outcome;
    std::set<std::string> members;
  } cases[] = {
      {"HLINK.ARJ", ExtractOutcome::Unpacked, {}},
      {"CHAIN.ARJ", plain ? ExtractOutcome::UnpackerFailed : ExtractOutcome::Unpacked,
       plain ? std::set<std::string>{} : std::set<std::string>{"SETUID.EXE"}},
  };
  ScratchDir work;
  std::string users = work.Write("USERS.DAT", "private: alice pw=hunter2\r\n");
  fs::permissions(users, fs::perms::owner_read | fs::perms::owner_write);
  const fs::file_time_type old = fs::last_write_time(users);
  for (const Case& c : cases) {
    // $TMP$ of the work directory, as the describer makes it.
    parent = work.path() + "/$TMP$/";
    {
      sbtest::ScopedCurrentDir here(work.path());
      EXPECT_EQ(Extract(Upload(c.fixture, std::string("attack/") + c.fixture)), c.outcome)
          << c.fixture << ": " << message;
    }
    if (c.outcome == ExtractOutcome::UnpackerFailed) {
      EXPECT_NE(message.find("arj ended with exit code 1"), std::string::npos) << message;
    }
    struct stat st;
    ASSERT_EQ(::stat(users.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << c.fixture;
    EXPECT_EQ(st.st_nlink, 1u) << c.fixture;
    EXPECT_EQ(fs::last_write_time(users), old) << c.fixture;
    EXPECT_EQ(sbtest::ReadFile(users), "private: alice pw=hunter2\r\n");
    if (c.outcome == ExtractOutcome::Unpacked) {
      EXPECT_EQ(Unpacked(), c.members) << c.fixture;
      for (const std::string& member : c.members) {
        ASSERT_EQ(::lstat((run_.Dir().Path() + member).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07111, 0u) << member;
        EXPECT_EQ(st.st_nlink, 1u) << member;
      }
    }
    EXPECT_TRUE(run_.Dir().Remove());
  }
}

TEST_P(ExtractTest, TheLimitsStopTheUnpackerAndEverythingGoes) {
  run_.Limits().Bytes = 4 << 20;
  // 901 bytes that unpack to 1 GiB.
  EXPECT_EQ(Extract(Upload("BOMB.ZIP", "attack/BOMB.ZIP")), ExtractOutcome::UnpackerFailed);
  EXPECT_EQ(message,
            "the upload unpacks to more than 4194304 bytes (LIMIT BYTES); unzip was stopped");
  EXPECT_TRUE(Unpacked().empty());
  run_.Dir().Remove();

  run_.Limits().Files = 40;
  std::string many = upload / "MANY.ZIP";
  sbtest::RunOutput made = sbtest::RunCommand(
      "/usr/bin/python3",
      {SB_FIXTURE_DIR "/tools/make_attack_archives.py", "many-members", many, "20000"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(Extract(many), ExtractOutcome::UnpackerFailed);
  EXPECT_NE(message.find("more than 40 files (LIMIT FILES); unzip was stopped"), std::string::npos)
      << message;
  EXPECT_EQ(message.find("bytes"), std::string::npos) << message;
  EXPECT_TRUE(Unpacked().empty());
  run_.Dir().Remove();

  // Exactly at the limits is still within them.
  run_.Limits().Files = 2;
  run_.Limits().Bytes = 26;  // README.TXT and INNER.TXT, 12 and 14 bytes
  EXPECT_EQ(Extract(Upload("A.ZIP", "ROWS.ZIP")), ExtractOutcome::Unpacked) << message;
}

TEST_P(PlainExtractTest, UploadedNamesReachTheUnpackerAsOneArgumentEach) {
  std::string record = tools / "args";
  run_.Unpackers()[ZipSlot] = {sbtest::WriteArgumentRecorder(tools, "recorder", record),
                               "x $F -d$T", 0, true};
  const char* names[] = {
      "with  blanks .zip",
      "it's \"quoted\".zip",
      "semi;colon; rm -rf ~.zip",
      "$T.zip",
      "$(touch pwned).zip",
      "`touch pwned`.zip",
      "-rf.zip",
      "--help.zip",
      "new\nline.zip",
      "a|b&c>d<e.zip",
      "\\back\\slash.zip",
      "$HOME $F.zip",
  };
  sbtest::ScopedCurrentDir here(upload.path());
  for (const char* name : names) {
    Upload(name, "ROWS.ZIP");
    // As the upload processor may pass it: relative, even with a leading "-".
    ASSERT_EQ(Extract(name), ExtractOutcome::Unpacked) << name << ": " << message;
    Args args = sbtest::ReadRecordedArguments(record);
    // The unpacker works in its directory: "$T" names it as "./".
    EXPECT_EQ(args, (Args{"x", upload / name, "-d./"})) << name;
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[1][0], '/') << name;
    run_.Dir().Remove();
  }
  for (const auto& entry : fs::recursive_directory_iterator(upload.path()))
    EXPECT_NE(entry.path().filename(), "pwned");
}

TEST_P(PlainExtractTest, APlainNameComesThroughALinkBesideTheUnpackDirectory) {
  std::string record = tools / "args";
  std::string seen = tools / "seen";
  std::string inside = tools / "inside";
  // Records what it was given, whether that leads to the upload, and
  // whether anything of its own directory does.
  run_.Unpackers()[ZipSlot] = {
      sbtest::WriteScript(tools, "recorder",
                          "printf '%s\\0' \"$1\" > '" + record + "'\ncmp -s \"$1\" '" +
                              upload / "x[1].zip" + "' && touch '" + seen +
                              "'\nfind . -type l > '" + inside + "'\n"),
      "$F", 0, true};
  std::string archive = Upload("x[1].zip", "ROWS.ZIP");
  EXPECT_EQ(Extract(archive), ExtractOutcome::Unpacked) << message;
  Args args = sbtest::ReadRecordedArguments(record);
  ASSERT_EQ(args.size(), 1u);
  // ../sb.XXXXXXXXXX/ARCHIVE.SB: plain characters, outside the directory.
  EXPECT_TRUE(std::regex_match(args[0], std::regex(R"(\.\./sb\.[A-Za-z0-9]{10}/ARCHIVE\.SB)")))
      << args[0];
  EXPECT_TRUE(fs::exists(seen));  // the link led to the upload
  EXPECT_EQ(sbtest::ReadFile(inside), "");
  // Gone with the run: only the run's own directory is left beside it.
  EXPECT_EQ(RunDirectories(), 1u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(parent + args[0].substr(3))));
}

TEST_P(PlainExtractTest, AnUploadChangedWhileItIsUnpackedFailsTheRun) {
  // Appended to; rewritten in place with its size and modification time
  // put back (only the status-change time tells); replaced by another file.
  const std::string ref = tools / "ref";
  const std::string changes[] = {
      "printf x >> \"$1\"\n",
      "cp -p \"$1\" '" + ref + "' && printf 'P' | dd of=\"$1\" bs=1 conv=notrunc 2>/dev/null && " +
          "touch -r '" + ref + "' \"$1\"\n",
      "cp -p \"$1\" \"$1.new\" && mv \"$1.new\" \"$1\"\n",
  };
  for (const std::string& change : changes) {
    run_.Unpackers()[ZipSlot] = {sbtest::WriteScript(tools, "changer", change), "$F", 0, true};
    std::string archive = Upload("A.ZIP", "ROWS.ZIP");
    EXPECT_EQ(Extract(archive), ExtractOutcome::UnpackerFailed) << change;
    EXPECT_EQ(message, "the upload was changed while changer unpacked it") << change;
    EXPECT_TRUE(Unpacked().empty());
    run_.Dir().Remove();
  }
}

TEST_P(PlainExtractTest, TheUnpackerStartsInItsDirectoryWithNothingToAskOrTalkTo) {
  std::string record = tools / "record";
  run_.Unpackers()[ZipSlot] = {
      sbtest::WriteScript(tools, "probe",
                          "{ pwd; read -r line && echo READ || echo EOF; "
                          "(exec 3</dev/tty) 2>/dev/null && echo TTY || echo NOTTY; } > '" +
                              record + "'\n"),
      "$F", 0, true};
  EXPECT_EQ(Extract(Upload("A.ZIP", "ROWS.ZIP")), ExtractOutcome::Unpacked) << message;
  std::string seen = sbtest::ReadFile(record);
  EXPECT_NE(seen.find("$TMP$/sb."), std::string::npos) << seen;
  EXPECT_NE(seen.find("EOF\nNOTTY\n"), std::string::npos) << seen;
}

TEST_P(PlainExtractTest, TheTimeLimitEndsTheUnpackerAndWhatItStarted) {
  std::string pidFile = tools / "pid";
  run_.Limits().Seconds = 1;
  run_.Unpackers()[ZipSlot] = {
      sbtest::WriteScript(tools, "slow", "sleep 300 &\necho $! > '" + pidFile + "'\nsleep 300\n"),
      "$F", 0, true};
  EXPECT_EQ(Extract(Upload("A.ZIP", "ROWS.ZIP")), ExtractOutcome::UnpackerFailed);
  EXPECT_EQ(message, "slow ran longer than 1 seconds and was stopped");
  std::string pid = sbtest::ReadFile(pidFile);
  ASSERT_FALSE(pid.empty());
  pid.pop_back();
  // The background sleep goes with the unpacker's process group: gone, or
  // a zombie, once the kill has landed.
  std::string state;
  for (int tries = 0; tries < 500; ++tries) {
    state = sbtest::ReadFile("/proc/" + pid + "/stat");
    if (state.empty() || state.find(") Z ") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(state.empty() || state.find(") Z ") != std::string::npos) << state;
}

INSTANTIATE_TEST_SUITE_P(Fences, ExtractTest, ::testing::Values(Fence::Sandbox, Fence::Plain),
                         FenceName);
INSTANTIATE_TEST_SUITE_P(Fences, PlainExtractTest, ::testing::Values(Fence::Plain), FenceName);

TEST(BeepTwiceApart, RingsTwiceUnlessQuiet) {
  int rings = 0;
  host::OverrideBell([&rings] { ++rings; });
  BeepTwiceApart(CommandLine({"A.ZIP"}));
  EXPECT_EQ(rings, 2);
  BeepTwiceApart(CommandLine({"A.ZIP", "/-QUIET"}));
  EXPECT_EQ(rings, 2);
  host::OverrideBell({});
}

}  // namespace
}  // namespace sb
