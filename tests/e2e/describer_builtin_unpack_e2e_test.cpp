// ext_sb /AUTO unpacking uploads by its own decoders, as a BBS runs it: no
// terminal, the shipped SB_UNPACK.DAT (whose lines for the kinds decoded
// here are not used) and a PATH where no unpacker could be found, so that
// whatever is unpacked was unpacked without one. A line of the sysop's own
// SB_UNPACK.DAT still hands a kind to its program.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "describer_pane.h"
#include "support/test_support.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;

// Runs ext_sb with /AUTO on uploads it makes or copies, then checks the exit code, the description
// and the messages, and what is left on disk. The fixture keeps uploads, work directory and an
// empty directory apart under one scratch root, so that a file in the wrong place shows. A test
// usually builds an archive with Make, Fixture or PythonZip, passes its path to Run, and ends with
// ExpectWorkHolds. Cases whose kind may not decode are asked about through Decodes first. The
// signal test starts ext_sb through a shell instead of Run, because it needs the process id.
const std::string Diz = "Fine Tool 1.0\r\nDoes fine things.\r\n";

// Googletest builds a new fixture for each test, so no test sees the uploads, $TMP$ or {SB} of
// another.
class BuiltInUnpack : public ::testing::Test {
 protected:
  void SetUp() override {
    SB_NEED_PROGRAM("setsid");
    fs::create_directories(up_);
    fs::create_directories(work_);
    fs::create_directories(empty_);
  }
  // ext_sb as a BBS starts it, in the work directory, without a terminal;
  // PATH leads to no program at all unless the test gives one.
  RunOutput Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    // With -w, setsid waits for the program and returns its exit code. Without it setsid may fork
    // and return at once, and the checks would run before the unpacking is done.
    std::vector<std::string> all = {"-w", BinaryPath("ext_sb")};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<std::string> settings = {"SORBEL=", "TERM=", "PATH=" + empty_,
                                         "XDG_CONFIG_HOME=" + empty_};
    // A test's settings go after the defaults, since a test may name one of them again: the
    // sysop's test gives SORBEL a directory although it is already set empty here.
    settings.insert(settings.end(), env.begin(), env.end());
    return RunCommand(Setsid(), all, settings, work_);
  }
  // Found by its full path, because the PATH set for the run leads to an empty directory.
  static std::string Setsid() {
    return fs::exists("/usr/bin/setsid") ? "/usr/bin/setsid" : "/bin/setsid";
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = up_ + "/" + name;
    // The name may hold directories of its own; they are made first, as opening the stream would
    // not make them.
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary, closed at the end of the statement, so the whole file is on disk
    // before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Runs an archiver of the system in the upload directory.
  std::string Make(const std::string& archive, const std::vector<std::string>& args) {
    // The archiver runs inside the upload directory, so that bare names such as FILE_ID.DIZ find
    // their files and are stored without a path.
    RunOutput made = RunCommand("/usr/bin/env", args, {}, up_);
    // EXPECT rather than ASSERT: an ASSERT returns without a value, which a method returning a
    // string cannot do. A failed archiver is reported here and the test goes on.
    EXPECT_EQ(made.exitCode, 0) << made.out << made.err;
    return up_ + "/" + archive;
  }
  std::string Fixture(const std::string& fixture, const std::string& name) {
    std::string path = up_ + "/" + name;
    // Overwriting lets a test use one upload name for several fixtures in turn, as the encrypted
    // 7z test does with CRYPT.7Z.
    fs::copy_file(fixture, path, fs::copy_options::overwrite_existing);
    return path;
  }
  // The members of a ZIP written by Python, with the names as given.
  std::string PythonZip(const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& members,
                        bool stored = false) {
    // With -c, sys.argv[0] is "-c" itself, argv[1] is the archive's path, and names and texts
    // alternate from argv[2] on. Two members make six entries, so the loop takes i = 2 and 4.
    // Names go in as given, ".." and a leading slash included, but an argument cannot carry a NUL.
    std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_" +
        std::string(stored ? "STORED" : "DEFLATED") +
        ") as z:\n"
        "    for i in range(2, len(sys.argv), 2):\n"
        "        z.writestr(zipfile.ZipInfo(sys.argv[i]), sys.argv[i + 1])\n";
    std::vector<std::string> args = {"-c", script, up_ + "/" + name};
    for (const auto& [member, text] : members) {
      args.push_back(member);
      args.push_back(text);
    }
    RunOutput made = RunCommand("/usr/bin/python3", args);
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return up_ + "/" + name;
  }
  // True when nc_sb --test decodes the members of that file.
  static bool Decodes(const std::string& path) {
    RunOutput run = RunCommand(BinaryPath("nc_sb"), {"--print", "--test", path});
    // Both texts count: the line saying something was tested must be there, and the note that
    // members are not decoded must not. The exit code is not looked at. Callers use the answer to
    // pass over a kind rather than fail on it.
    return run.out.find(" Tested    : ") != std::string::npos &&
           run.out.find("members are not decoded") == std::string::npos;
  }
  void ExpectWorkHolds(const std::set<std::string>& names) {
    std::set<std::string> found;
    // Only the top level is listed, but the sets must be equal: a $TMP$ or {SB} left behind fails
    // the check as much as a missing file does.
    for (const auto& entry : fs::directory_iterator(work_)) found.insert(entry.path().filename());
    EXPECT_EQ(found, names);
  }
  // Nothing anywhere below the test's root but what it made itself.
  void ExpectNothingEscaped(const std::set<std::string>& hostile) {
    // Compares bare file names, exactly and with their case, wherever they lie under the root.
    // Call it after the run, when the run's directory should be gone; members still lying there
    // would count as well.
    for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
      std::string name = entry.path().filename();
      EXPECT_EQ(hostile.count(name), 0u) << entry.path();
    }
  }

  // Must stay the first member: the three paths below are initialised from it, and members are
  // initialised in the order they are declared.
  ScratchDir root_;
  std::string up_ = root_ / "up";
  std::string work_ = root_ / "work";
  // Nothing is ever written here. PATH and XDG_CONFIG_HOME both point to it, so neither a program
  // nor a user's settings can be found.
  std::string empty_ = root_ / "nothing";
};

TEST_F(BuiltInUnpack, EachKindWithItsDizImportsItWithoutAnyProgram) {
  for (const char* tool : {"zip", "lha", "arj", "7z"}) SB_NEED_PROGRAM(tool);
  Write("FILE_ID.DIZ", Diz);
  Write("README.TXT", "Read me first.\r\n");
  Write("TOOL.EXE", "MZ" + std::string(600, 'x'));
  const std::vector<std::string> members = {"FILE_ID.DIZ", "README.TXT", "TOOL.EXE"};
  // Takes the command by value and appends the same three names, so the four archivers pack the
  // same members.
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), members.begin(), members.end());
    return args;
  };
  const std::vector<std::string> uploads = {
      Make("TOOL.ZIP", with({"zip", "-q", "-X", "TOOL.ZIP"})),
      Make("TOOL.LZH", with({"lha", "a", "TOOL.LZH"})),
      Make("TOOL.ARJ", with({"arj", "a", "-y", "TOOL.ARJ"})),
      Make("TOOL.7Z", with({"7z", "a", "-bd", "-y", "TOOL.7Z"})),
  };
  for (const std::string& upload : uploads) {
    RunOutput run = Run({upload, "/AUTO", "/OUT:-"});
    EXPECT_EQ(run.exitCode, 0) << upload << run.err;
    // The output must match byte for byte, CR LF included; a listing or an extra line around the
    // description would fail.
    EXPECT_EQ(run.out, Diz) << upload;
  }
  // The CAB and the 7z of the fixtures, a squeezed and a crunched
  // FILE_ID.DIZ alone, and an ACE once its members decode.
  const std::string super =
      "SUPER UTILITY v1.0 - does everything\r\nShareware, registered version $10\r\n";
  std::vector<std::string> fixtures = {"DIZ.CAB", "DIZ.7Z", "FILE_ID.DQZ", "FILE_ID.DZZ"};
  // The ACE joins the list only where nc_sb reports its members as decoded, so a build without
  // that decoder still passes on the other four.
  if (Decodes(FixturePath("describer/DIZ.ACE"))) fixtures.push_back("DIZ.ACE");
  for (const std::string& fixture : fixtures) {
    std::string upload = Fixture(FixturePath("describer/" + fixture), fixture);
    RunOutput run = Run({upload, "/AUTO", "/OUT:-"});
    EXPECT_EQ(run.exitCode, 0) << fixture << run.err;
    EXPECT_EQ(run.out, super) << fixture;
  }
  ExpectWorkHolds({});
}

TEST_F(BuiltInUnpack, TheOlderKindsUnpackAndAreDescribedByWhatTheyHold) {
  // The one-member archives of each kind are described by their member,
  // never by their listing alone (which starts "HA archive, 1 file").
  std::vector<std::pair<std::string, std::string>> cases = {
      {"/work/shared/methods/ha/asc.ha", "ASC.HA"},
      {"/work/shared/methods/sqz/license_m1.sqz", "LICENSE.SQZ"},
      {"/work/shared/methods/hyp/license.hyp", "LICENSE.HYP"},
      {"/work/shared/methods/zoo/default.zoo", "DEFAULT.ZOO"},
      {"/work/shared/methods/ace/license1.ace", "LICENSE.ACE"},
      {"/work/shared/methods/qqq/license.sq", "LICENSE.SQ"},
      {"/work/shared/methods/qqq/license.sq2", "LICENSE.SQ2"},
      {FixturePath("describer/ROWS.ARC"), "ROWS.ARC"},
      {FixturePath("describer/ROWS.ZOO"), "ROWS.ZOO"},
      {FixturePath("archive/dwc_methods.dwc"), "TEXT.DWC"},
      {FixturePath("archive/mdcd_methods.md"), "TEXT.MD"},
  };
  // Counts the cases really run. A source that does not exist or does not decode is passed over,
  // and if that happens to all of them the test is reported as skipped, not as passed.
  int ran = 0;
  for (const auto& [source, name] : cases) {
    if (!fs::exists(source) || !Decodes(source)) continue;
    ++ran;
    RunOutput run = Run({Fixture(source, name), "/AUTO", "/OUT:-"});
    EXPECT_EQ(run.exitCode, 0) << name << run.err;
    EXPECT_FALSE(run.out.empty()) << name;
    EXPECT_EQ(run.out.find("Files: "), std::string::npos) << name << run.out;
  }
  if (ran == 0) GTEST_SKIP() << "none of these kinds decodes yet";
  ExpectWorkHolds({});
}

TEST_F(BuiltInUnpack, AZipBehindAStubIsASoundUpload) {
  // A self-extractor whose archive's offsets do not count its stub, on
  // which unzip warns and ends with 1.
  SB_NEED_PROGRAM("zip");
  Write("FILE_ID.DIZ", Diz);
  std::string zip = Make("T.ZIP", {"zip", "-q", "-X", "T.ZIP", "FILE_ID.DIZ"});
  // The stub is 2 + 4000 = 4002 bytes, so every offset recorded in the ZIP is 4002 too small for
  // the file as a whole. The decoder has to allow for that shift to find the members.
  std::string upload = Write("TOOL.EXE", "MZ" + std::string(4000, '\0') + ReadFile(zip));
  RunOutput run = Run({upload, "/AUTO", "/OUT:-"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Diz);
  ExpectWorkHolds({});
}

TEST_F(BuiltInUnpack, ATruncatedLzhFailsInsteadOfPassing) {
  SB_NEED_PROGRAM("lha");
  Write("FILE_ID.DIZ", Diz);
  std::string big;
  // 10007 is prime and i stays below it, so the 4000 numbers are all different: 0, 7919, 5831 and
  // so on. The text therefore does not pack down to almost nothing. The largest product, 3999 *
  // 7919, still fits an int.
  for (int i = 0; i < 4000; ++i) big += "line " + std::to_string(i * 7919 % 10007) + "\r\n";
  Write("BIG.TXT", big);
  std::string upload = Make("CUT.LZH", {"lha", "a", "CUT.LZH", "FILE_ID.DIZ", "BIG.TXT"});
  // BIG.TXT makes up nearly all of the archive, so a cut at two thirds falls inside its packed
  // data: 30000 bytes would become 20000. Multiplying before dividing keeps the integer rounding
  // small.
  fs::resize_file(upload, fs::file_size(upload) * 2 / 3);
  // An {SB} from an earlier upload must not survive a failed run, or the BBS would take the old
  // description for this one. The empty work directory expected at the end covers it.
  std::ofstream(work_ + "/{SB}") << "from an earlier upload";
  RunOutput run = Run({upload, "/AUTO"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("ext_sb: CUT.LZH: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("cut short"), std::string::npos) << run.err;
  ExpectWorkHolds({});
}

TEST_F(BuiltInUnpack, AZipWithABadCrcFails) {
  std::string upload = PythonZip(
      "BAD.ZIP", {{"FILE_ID.DIZ", "Fine Tool 1.0\r\n"}, {"FILE.TXT", "GOOD BYTES"}}, true);
  std::string bytes = ReadFile(upload);
  std::size_t at = bytes.find("GOOD BYTES");
  // Stored members lie in the archive as plain bytes, so the text can be found there. Were it
  // missing, the write below would go to index npos, hence ASSERT.
  ASSERT_NE(at, std::string::npos);
  // "GOOD BYTES" becomes "FOOD BYTES": the length and the recorded CRC stay as they were, so
  // nothing but the CRC check can notice.
  bytes[at] = 'F';
  std::ofstream(upload, std::ios::binary | std::ios::trunc) << bytes;
  RunOutput run = Run({upload, "/AUTO", "/OUT:-"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("ext_sb: BAD.ZIP: FILE.TXT: bad CRC"), std::string::npos) << run.err;
  // FILE_ID.DIZ itself is intact, yet nothing is printed: one bad member fails the whole upload,
  // and the description is not handed out.
  EXPECT_EQ(run.out, "");
  ExpectWorkHolds({});
}

TEST_F(BuiltInUnpack, ABombStopsAtTheLimitsAndLeavesNothing) {
  std::string upload = Fixture(FixturePath("describer/attack/BOMB.ZIP"), "BOMB.ZIP");
  // 64M is 64 * 1024 * 1024 = 67108864, the number the message has to give. BOMB.ZIP decodes to
  // about a gigabyte, far beyond it.
  RunOutput run = Run({upload, "/AUTO"}, {"SB_LIMIT_BYTES=64M"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("BOMB.ZIP: the upload unpacks to more than 67108864 bytes (LIMIT BYTES); "
                         "unpacking was stopped"),
            std::string::npos)
      << run.err;
  ExpectWorkHolds({});

  // More members than files may be made.
  Write("MANY.ZIP", ManyMemberZip(50, "M"));
  RunOutput crowd = Run({up_ + "/MANY.ZIP", "/AUTO"}, {"SB_LIMIT_FILES=20"});
  EXPECT_EQ(crowd.exitCode, 1) << crowd.err;
  EXPECT_NE(crowd.err.find("more than 20 files (LIMIT FILES); unpacking was stopped"),
            std::string::npos)
      << crowd.err;
  ExpectWorkHolds({});
}

TEST_F(BuiltInUnpack, AnEncryptedZipFailsAsABadUpload) {
  std::string upload = Fixture(FixturePath("describer/attack/CRYPT.ZIP"), "CRYPT.ZIP");
  std::ofstream(work_ + "/{SB}") << "from an earlier upload";
  RunOutput run = Run({upload, "/AUTO"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("ext_sb: CRYPT.ZIP: FILE_ID.DIZ: encrypted"), std::string::npos)
      << run.err;
  ExpectWorkHolds({});
}

TEST_F(BuiltInUnpack, HostileMemberNamesStayInsideTheRunDirectory) {
  std::string upload = PythonZip("EVIL.ZIP", {
                                                 {"../ESCAPED1", "one"},
                                                 {"../../ESCAPED2", "two"},
                                                 {"/tmp/ESCAPED3", "three"},
                                                 {"d/../../ESCAPED4", "four"},
                                                 {"..\\..\\ESCAPED5", "five"},
                                                 {".", "dot"},
                                                 {"..", "dots"},
                                                 {"\x1B]0;PWNED\x07.txt", "osc"},
                                                 {"A\x01"
                                                  "B.TXT",
                                                  "nul"},
                                                 {"FILE_ID.DIZ", "Evil Tool\r\n"},
                                             });
  // A NUL inside a stored name, which Python does not write itself.
  std::string bytes = ReadFile(upload);
  // A ZIP holds each name twice, in the local header and in the central directory, so both copies
  // are changed. Putting one byte for another leaves the lengths and offsets right. The literal is
  // split because "\x01B" would be read as one longer hex escape.
  for (std::size_t at = bytes.find("A\x01"
                                   "B.TXT");
       at != std::string::npos; at = bytes.find("A\x01"
                                                "B.TXT",
                                                at + 1))
    bytes[at + 1] = '\0';
  std::ofstream(upload, std::ios::binary | std::ios::trunc) << bytes;
  // A file of that name already in /tmp would make the check after the run fail for the wrong
  // reason, so the test stops here.
  ASSERT_FALSE(fs::exists("/tmp/ESCAPED3"));

  RunOutput run = Run({upload, "/AUTO", "/OUT:-"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "Evil Tool\r\n");
  EXPECT_FALSE(fs::exists("/tmp/ESCAPED3"));
  // One member's name carries a terminal escape sequence. Messages about members may reach the
  // sysop's screen, so no raw ESC byte may be in them.
  EXPECT_EQ(run.err.find('\x1B'), std::string::npos);
  // Seen from a run directory inside $TMP$, "../ESCAPED1" would land in $TMP$ and "../../ESCAPED2"
  // in the work directory. Both lie under the root that is searched here.
  ExpectNothingEscaped({"ESCAPED1", "ESCAPED2", "ESCAPED3", "ESCAPED4", "ESCAPED5"});
  ExpectWorkHolds({});
  for (const auto& entry : fs::directory_iterator(up_))
    EXPECT_EQ(entry.path().filename(), "EVIL.ZIP");
}

TEST_F(BuiltInUnpack, ALineOfTheSysopsUnpackerFileStillRunsItsProgram) {
  SB_NEED_PROGRAM("zip");
  // The full path is kept because the script below starts unzip by it; the run's own PATH would
  // not find it.
  std::string unzip = NeededProgram("unzip");
  if (unzip.empty()) GTEST_SKIP() << MissingProgramMark << "unzip";
  Write("FILE_ID.DIZ", Diz);
  std::string upload = Make("TOOL.ZIP", {"zip", "-q", "-X", "TOOL.ZIP", "FILE_ID.DIZ"});
  ScratchDir settings;
  settings.Write("SORBEL.DAT", ReadFile(SB_SOURCE_DIR "/data/SORBEL.DAT"));
  std::string record = root_ / "ran";
  // The script leaves a record in the root, which proves that it ran and not a decoder. Through
  // exec, unzip's exit code becomes the script's own, so ext_sb sees unzip fail.
  std::string script = settings.Write("myunzip", "#!/bin/sh\necho ran > '" + record + "'\nexec '" +
                                                     unzip + "' -o -j -qq \"$1\" -d \"$2\"\n");
  // Execute permission is needed, as the line in SB_UNPACK.DAT starts the script directly.
  fs::permissions(script, fs::perms::owner_all);
  // $F and $T arrive as the script's $1 and $2, which it uses as the archive to read and the
  // directory to unpack into.
  settings.Write("SB_UNPACK.DAT", "7 0 " + script + " $F $T\r\n");
  RunOutput run = Run({upload, "/AUTO", "/OUT:-"}, {"SORBEL=" + settings.path(), "SB_SANDBOX=off"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Diz);
  EXPECT_TRUE(fs::exists(record));

  // The program named is the one that fails an encrypted upload.
  std::string crypt = Fixture(FixturePath("describer/attack/CRYPT.ZIP"), "CRYPT.ZIP");
  RunOutput bad = Run({crypt, "/AUTO"}, {"SORBEL=" + settings.path(), "SB_SANDBOX=off"});
  EXPECT_EQ(bad.exitCode, 1);
  // The message names myunzip and its exit code, where the decoder's would say "FILE_ID.DIZ:
  // encrypted". That tells the two ways of failing apart.
  EXPECT_NE(bad.err.find("ext_sb: CRYPT.ZIP: myunzip ended with exit code"), std::string::npos)
      << bad.err;
  ExpectWorkHolds({});
}

TEST_F(BuiltInUnpack, TheHostileUploadsReachNothingOutsideTheRunDirectory) {
  // The BBS user's own file beside the uploads, and one a link aims at.
  std::string users = work_ + "/USERS.DAT";
  std::ofstream(users) << "private: alice pw=hunter2\r\n";
  fs::create_directories(root_ / "home");
  std::ofstream(root_ / "home/.profile") << "export PATH=/usr/bin\n";
  // Links and hard links that their archive marks are left out, the others
  // are written as the plain files their members hold; the names with
  // paths lose them; nothing decoded here follows a name anywhere. The ARC
  // holds an ARC 6 directory, which no decoder here reads, after its
  // description: it is left out, and the sysop told so.
  struct Case {
    const char* fixture;
    // The exit code expected of ext_sb: 0 means that the upload is still described, even when some
    // of its members are left out.
    int code;
  } cases[] = {
      {"LEFTLINK.ZIP", 0}, {"HLINK.ARJ", 0},   {"CHAIN.ARJ", 0},   {"THROUGH.ARC", 0},
      {"THROUGH.LZH", 0},  {"OSCNAME.ARJ", 0}, {"OSCNAME.LZH", 0}, {"SPIN.ARJ", 0},
      {"SELF.LZH", 0},     {"SELF.ZOO", 0},    {"SELF.ARC", 0},    {"HLDIZ.ARJ", 0},
  };
  for (const Case& c : cases) {
    std::string upload =
        Fixture(FixturePath(std::string("describer/attack/") + c.fixture), c.fixture);
    if (!Decodes(upload)) continue;
    RunOutput run = Run({upload, "/AUTO", "/OUT:-"});
    EXPECT_EQ(run.exitCode, c.code) << c.fixture << run.err;
    // A link that the archive marks as one is left out, and the sysop told.
    if (std::string_view(c.fixture) == "LEFTLINK.ZIP") {
      EXPECT_NE(run.err.find("ext_sb: FILE_ID.DIZ was left out (a symbolic link)\n"),
                std::string::npos)
          << run.err;
    }
    if (std::string_view(c.fixture) == "HLINK.ARJ") {
      EXPECT_NE(run.err.find("ext_sb: FILE_ID.DIZ was left out (a link to another member)\n"),
                std::string::npos)
          << run.err;
    }
    if (std::string_view(c.fixture) == "SELF.ARC") {
      EXPECT_NE(run.err.find("was left out (unsupported method (ARC method 30)); the archive's "
                             "description was unpacked before it"),
                std::string::npos)
          << run.err;
    }
    EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << c.fixture;
    EXPECT_EQ(run.out.find('\x1B'), std::string::npos) << c.fixture;
    EXPECT_EQ(ReadFile(users), "private: alice pw=hunter2\r\n") << c.fixture;
    EXPECT_EQ(ReadFile(root_ / "home/.profile"), "export PATH=/usr/bin\n") << c.fixture;
    ExpectWorkHolds({"USERS.DAT"});
    fs::remove(upload);
    EXPECT_TRUE(fs::is_empty(up_)) << c.fixture;
  }
  // FILE_ID.DIZ is in the list although it is an ordinary member name: it may exist during a run,
  // but no copy may remain anywhere under the root afterwards.
  ExpectNothingEscaped(
      {"X", "x", "ARCHIVE.SB", "$SB$", "FILE_ID.DIZ", "SETUID.EXE", "B", "A1", "A2"});
}

TEST_F(BuiltInUnpack, LinksAndAFifoAreLeftOutAndTheRunGoesOn) {
  std::string upload = Fixture(FixturePath("archive/zip_links.zip"), "LINKS.ZIP");
  RunOutput run = Run({upload, "/AUTO", "/OUT:-"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  for (const char* note : {"ext_sb: LINK.TXT was left out (a symbolic link)\n",
                           "ext_sb: EVIL.TXT was left out (a symbolic link)\n",
                           "ext_sb: PIPE was left out (a device, FIFO or socket)\n"})
    EXPECT_NE(run.err.find(note), std::string::npos) << run.err;
  // The one regular file, README.TXT, is what was described.
  EXPECT_EQ(run.out, "ASCII file\r\n") << run.out;
  ExpectWorkHolds({});
  // README.TXT was rightly unpacked and described, but it too must be gone along with the run's
  // directory.
  ExpectNothingEscaped({"passwd", "LINK.TXT", "EVIL.TXT", "PIPE", "README.TXT"});
}

TEST_F(BuiltInUnpack, AnEncrypted7zFailsAsABadUpload) {
  struct Case {
    const char* fixture;
    // What the message must contain. With only the members encrypted the names can still be read,
    // so HELLO.TXT is named; with the headers encrypted no name is known and the archive as a
    // whole is blamed.
    const char* said;
  } cases[] = {
      {"archive/7z_encrypted_members.7z", "ext_sb: CRYPT.7Z: HELLO.TXT: encrypted"},
      {"archive/7z_encrypted_headers.7z", "ext_sb: CRYPT.7Z: the archive's headers are encrypted"},
  };
  for (const Case& c : cases) {
    std::string upload = Fixture(FixturePath(c.fixture), "CRYPT.7Z");
    RunOutput run = Run({upload, "/AUTO", "/OUT:-"});
    EXPECT_EQ(run.exitCode, 1) << c.fixture;
    EXPECT_EQ(run.out, "") << c.fixture;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.fixture << run.err;
  }
  ExpectWorkHolds({});
}

TEST_F(BuiltInUnpack, ASignalWhileMembersAreDecodedLeavesNothing) {
  // BOMB.ZIP decodes to a gigabyte: seconds of writing.
  std::string upload = Fixture(FixturePath("describer/attack/BOMB.ZIP"), "BOMB.ZIP");
  std::string pidFile = root_ / "pid";
  // Written by the thread below, so it must not be read before the join, and it is declared first
  // so that it outlives the thread.
  RunOutput run;
  std::thread runner([&] {
    // The shell starts ext_sb in the background to learn its process id from $!, then waits and
    // passes on its exit status. $0 is the program, "$@" the upload and /AUTO. The 2G limit lies
    // above what the upload decodes to, so the limit cannot end the run before the signal.
    run = RunCommand(
        "/bin/sh",
        {"-c", "\"$0\" \"$@\" & echo $! > '" + pidFile + "'; wait $!", BinaryPath("ext_sb"), upload,
         "/AUTO"},
        {"SORBEL=", "TERM=", "PATH=" + empty_, "XDG_CONFIG_HOME=" + empty_, "SB_LIMIT_BYTES=2G"},
        work_);
  });
  const std::string temp = work_ + "/$TMP$";
  bool busy = false;
  // Up to 1000 tries with 10 ms between them, so about ten seconds at least before giving up. The
  // wait ends once a file in a run's directory has some bytes, which shows that decoding is under
  // way.
  for (int tries = 0; tries < 1000 && !busy; ++tries) {
    // $TMP$ may not exist yet on the first tries. With an error code the iterators then come up
    // empty instead of throwing.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(temp, error))
      for (const auto& file : fs::directory_iterator(entry.path(), error))
        if (file.is_regular_file(error) && file.file_size(error) > 0) busy = true;
    // The process id must be on file as well, or there would be nothing to send the signal to.
    busy = busy && fs::exists(pidFile);
    if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_t describer = std::atoi(ReadFile(pidFile).c_str());
  // atoi gives 0 for an empty file, and kill with 0 would signal the test's own process group, so
  // only a positive id is used.
  if (busy && describer > 0) ::kill(describer, SIGTERM);
  // Joined before the ASSERT below: leaving the test with the thread still joinable would end the
  // whole test program through std::terminate.
  runner.join();
  ASSERT_TRUE(busy);
  // 128 + 15 = 143, the status a shell gives for a process ended by SIGTERM.
  EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
  ExpectWorkHolds({});
}

}  // namespace
}  // namespace sbtest
