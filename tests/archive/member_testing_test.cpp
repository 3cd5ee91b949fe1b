// The test of an archive's members: every member of archives made by the
// real archivers and of the fixtures decodes to its stored CRC through the
// place its reader gives, and the faults made on purpose are found as
// what they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_registry.h"
#include "archive/archive_test.h"
#include "archive/arj_reader.h"
#include "archive/reader_kind.h"
#include "archive/zip_reader.h"
#include "decode/decoder.h"
#include "host/file_head.h"
#include "support/test_support.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;
using sb::decode::Result;

// Runs members through the decoders and compares each outcome, the archive's verdict and the
// report lines with what is expected. Most tests go through TestArchive, which detects, walks and
// tests a file and returns the findings as a Tested. The archives are made on the spot by
// installed archivers, taken from the fixtures, patched from them in a scratch directory, or read
// from this directory outside the repository, whose files may be absent. The last two tests alter
// a listed entry and decode it directly.
const std::string SharedMethods = "/work/shared/methods/";

// The names, results, details and entries run in parallel, one element per member in walk order.
// Where archive is false the rest keeps its defaults, Sound among them, so archive has to be
// checked first.
struct Tested {
  bool archive = false;
  std::vector<std::string> names;
  std::vector<Result> results;
  std::vector<std::string> details;
  std::vector<sb::ArchiveEntry> entries;
  sb::TestVerdict verdict = sb::TestVerdict::Sound;
  std::string testedLine;
  std::vector<std::string> lines;  // ForEachLine's, in code page 437
};

// Detects path and tests every member of the walk, as nc_sb --test does.
Tested TestArchive(const std::string& path, const sb::decode::Limits& limits = {}) {
  Tested tested;
  // Declared before the reader, the bytes and the test, so it is destroyed after them.
  host::FileHead file;
  file.Open(path);
  std::unique_ptr<sb::ArchiveReader> reader = sb::DetectArchive(file);
  if (!reader) return tested;
  tested.archive = true;
  sb::FileHeadBytes bytes(file);
  sb::ArchiveTest test(reader->ThisKind(), bytes, limits);
  reader->FirstEntry();
  while (!reader->AtEnd) {
    sb::ArchiveEntry entry;
    reader->CopyEntry(entry);
    // Held by reference, so the result and detail are copied out before the next member is tested.
    const sb::decode::Outcome& outcome = test.Member(entry);
    tested.names.push_back(entry.Name.str());
    tested.results.push_back(outcome.result);
    tested.details.push_back(outcome.detail);
    tested.entries.push_back(entry);
    reader->NextEntry();
  }
  // Asked only after the loop, because the verdict also depends on how the walk ended.
  tested.verdict = test.Verdict(reader->WalkEnded());
  tested.testedLine = test.TestedLine();
  test.ForEachLine(sb::LineText::Cp437,
                   [&](std::string_view line) { tested.lines.emplace_back(line); });
  return tested;
}

// Every member tested OK, and there was at least one.
void ExpectAllOk(const Tested& tested, const std::string& what) {
  // ASSERT leaves this helper only; a caller that loops over files goes on to the next one.
  ASSERT_TRUE(tested.archive) << what;
  EXPECT_FALSE(tested.results.empty()) << what;
  for (std::size_t i = 0; i < tested.results.size(); ++i) {
    EXPECT_EQ(tested.results[i], Result::Ok)
        << what << ": " << tested.names[i] << ": " << tested.details[i];
  }
  EXPECT_EQ(tested.verdict, sb::TestVerdict::Sound) << what;
  // The whole line is compared, so a count of any other result beside the OK ones fails here.
  EXPECT_EQ(tested.testedLine, " Tested    : " + std::to_string(tested.results.size()) + " OK")
      << what;
}

class MemberTestingTest : public ::testing::Test {
 protected:
  // By now the readers made in TestArchive are gone, since each is owned by a local there. This
  // runs after a failed assertion too.
  void TearDown() override { sb::ReleaseReaders(); }
};

// Files of many kinds of content: text, random bytes, zeros, a directory.
void WriteContent(const ScratchDir& dir) {
  std::string text;
  // 7919 leaves 919 modulo 1000, which shares no factor with 1000, so the numbers run 0, 919, 838
  // and so on through all thousand values before repeating. The text therefore recurs every 1000
  // lines, or 16890 bytes, which gives the packers both near and distant matches.
  for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of text\n";
  dir.Write("in/SUB/TEXT.TXT", text);
  std::string noise;
  std::uint32_t state = 12345;
  for (int i = 0; i < 40000; ++i) {
    // Unsigned arithmetic wraps at 32 bits, so each run makes the same noise. The top byte is
    // taken because the low bits of such a generator repeat after short periods.
    state = state * 1103515245 + 12345;
    noise += static_cast<char>(state >> 24);
  }
  dir.Write("in/NOISE.BIN", noise);
  dir.Write("in/ZEROS.DAT", std::string(100000, '\0'));
  // A member of no bytes at all: its decoding has to end well without any output.
  dir.Write("in/EMPTY.TXT", "");
}

TEST_F(MemberTestingTest, ArchivesOfTheRealArchiversTestOkByEveryMethod) {
  struct Case {
    std::string program;
    std::string archive;
    std::vector<std::string> args;  // after the program, in the directory "in"
  };
  const std::vector<Case> cases = {
      {"zip", "store.zip", {"-q", "-r", "-0"}},
      {"zip", "deflate.zip", {"-q", "-r", "-9"}},
      {"zip", "bzip2.zip", {"-q", "-r", "-Z", "bzip2"}},
      {"lha", "o5.lzh", {"ao5q"}},
      {"lha", "o6.lzh", {"ao6q"}},
      {"lha", "o7.lzh", {"ao7q"}},
      {"arj", "m0.arj", {"a", "-m0", "-r", "-y"}},
      {"arj", "m1.arj", {"a", "-m1", "-r", "-y"}},
      {"arj", "m2.arj", {"a", "-m2", "-r", "-y"}},
      {"arj", "m3.arj", {"a", "-m3", "-r", "-y"}},
      {"arj", "m4.arj", {"a", "-m4", "-r", "-y"}},
  };
  ScratchDir dir;
  WriteContent(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    std::string program = NeededProgram(c.program);
    // Leaves out only the cases of this archiver; the others still run.
    if (program.empty()) continue;
    // The order on the command line is switches, archive, then the names to pack.
    std::vector<std::string> args = c.args;
    args.push_back(dir / c.archive);
    if (c.program == "arj") {
      args.push_back("*");
    } else {
      for (std::string name : {"SUB", "SUB/TEXT.TXT", "NOISE.BIN", "ZEROS.DAT", "EMPTY.TXT"})
        args.push_back(name);
    }
    // Run inside "in", so that the relative names given above are the ones to pack.
    RunOutput made = RunCommand(program, args, {}, dir / "in");
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    Tested tested = TestArchive(dir / c.archive);
    ExpectAllOk(tested, c.archive);
    // Four files were written; directories may add members, so this is a lower bound.
    EXPECT_GE(tested.results.size(), 4u);
  }
}

TEST_F(MemberTestingTest, TheFixturesOfTheDecodersAndReadersTestOk) {
  std::vector<std::string> files;
  for (const char* folder : {"decode", "decode/lha_arj"}) {
    for (const auto& item : fs::directory_iterator(FixturePath(folder))) {
      std::string extension = item.path().extension().string();
      // Chosen by extension, so an archive added to these folders is tested without being named
      // here.
      if (extension == ".zip" || extension == ".lzh" || extension == ".arj")
        files.push_back(item.path().string());
    }
  }
  // These are named one by one because the folder also holds archives that cannot pass
  // ExpectAllOk, such as empty.zip, which has no members.
  for (const char* name :
       {"deflated.zip", "descriptor.zip", "dirs.zip", "stored.zip", "unicode_path.zip",
        "utf8_names.zip", "sfxzip.exe", "level0.lzh", "level1.lzh", "level2.lzh", "l0paths.lzh",
        "sfxlha.exe", "plain.arj", "paths.arj", "sfxarj.exe", "real/h3_subdir.lzh",
        "real/patool_t.zip", "real/utf8-winzip-test.zip"})
    files.push_back(FixturePath(std::string("archive/") + name));
  std::sort(files.begin(), files.end());
  // The list above gives 18 files, so at least 12 have to come from the two folders; a scan that
  // finds too little is noticed.
  EXPECT_GE(files.size(), 30u);
  for (const std::string& file : files) ExpectAllOk(TestArchive(file), file);
}

// A copy of a fixture with some bytes changed.
std::string Patched(const ScratchDir& dir, const std::string& fixture, const std::string& name,
                    const std::function<void(std::string&)>& change) {
  // The change works on a copy in memory, so the fixture on disk stays as it is for the other
  // tests.
  std::string bytes = ReadFile(FixturePath(fixture));
  change(bytes);
  return dir.Write(name, bytes);
}

TEST_F(MemberTestingTest, FaultsAreFoundAsWhatTheyAre) {
  ScratchDir dir;
  // deflate.zip's one member is deflated: a byte in the middle of its stream.
  std::string flipped = Patched(dir, "decode/deflate.zip", "FLIPPED.ZIP", [](std::string& bytes) {
    // Reads a little-endian 16-bit field. The casts keep bytes from 0x80 up from being
    // sign-extended into the high bits.
    auto u16 = [&](std::size_t at) {
      return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    // A ZIP local header has 30 fixed bytes, then the name and the extra field, whose lengths
    // stand at 26 and 28. With a name of 9 bytes and no extra field the data would begin at 39.
    std::size_t data = 30 + u16(26) + u16(28);
    // The packed size is a 32-bit field at 18, put together from its two halves.
    std::size_t packed = u16(18) | (u16(20) << 16);
    // An XOR with a value other than 0 is sure to change the byte. The broken stream may still
    // decode, to wrong bytes, or stop making sense, which is why two results are allowed for it
    // below.
    bytes[data + packed / 3] ^= 0x5A;
  });
  // stored.zip with its first member's method set to 97 (WavPack), which
  // no decoder here reads, in both of its headers.
  std::string unknown = Patched(dir, "archive/stored.zip", "M97.ZIP", [](std::string& bytes) {
    PutU16(bytes, 8, 97);
    std::size_t central = bytes.find(std::string("PK\x01\x02", 4));
    // The method stands at 8 in a local header but at 10 in a central one, which has one more
    // 16-bit version field before it. The first central record found belongs to the first member.
    PutU16(bytes, central + 10, 97);
  });
  // The archive ends in the middle of its last member.
  std::string cut = Patched(dir, "archive/plain.arj", "CUT.ARJ",
                            [](std::string& bytes) { bytes.resize(bytes.size() * 2 / 3); });
  struct Case {
    std::string path;
    // The outer list has one element for each member, the inner one the results that are
    // acceptable for it.
    std::vector<std::vector<Result>> allowed;  // per member
    // Bad, broken or missing data makes the archive Damaged; a member that merely cannot be
    // checked, being encrypted or of an unknown method, makes it Untestable.
    sb::TestVerdict verdict;
  };
  const std::vector<Case> cases = {
      {flipped, {{Result::BadCrc, Result::Damaged}}, sb::TestVerdict::Damaged},
      {unknown, {{Result::Unsupported}, {Result::Ok}}, sb::TestVerdict::Untestable},
      {cut, {{Result::Ok}, {Result::Ok}, {Result::CutShort}}, sb::TestVerdict::Damaged},
      {SharedMethods + "arj/wrongcrc32.arj", {{Result::BadCrc}}, sb::TestVerdict::Damaged},
      {SharedMethods + "arj/license_crypted.arj",
       {{Result::Encrypted}},
       sb::TestVerdict::Untestable},
      {SharedMethods + "arj/multi/test_file.arj", {{Result::Ok}}, sb::TestVerdict::Sound},
      {SharedMethods + "arj/multi/test_file.a01", {{Result::Ok}}, sb::TestVerdict::Sound},
      {SharedMethods + "arj/multi/test_file.a02", {{Result::Ok}}, sb::TestVerdict::Sound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Only the shared files may be absent. A patched copy that is missing goes on and fails below.
    if (c.path.rfind(SharedMethods, 0) == 0 && !fs::exists(c.path)) continue;
    Tested tested = TestArchive(c.path);
    ASSERT_TRUE(tested.archive);
    // Has to hold before the loop, which indexes both lists with the same i.
    ASSERT_EQ(tested.results.size(), c.allowed.size());
    for (std::size_t i = 0; i < c.allowed.size(); ++i) {
      const std::vector<Result>& allowed = c.allowed[i];
      EXPECT_NE(std::find(allowed.begin(), allowed.end(), tested.results[i]), allowed.end())
          << tested.names[i] << ": " << sb::decode::ResultName(tested.results[i]) << " "
          << tested.details[i];
    }
    EXPECT_EQ(tested.verdict, c.verdict);
  }
}

TEST_F(MemberTestingTest, TheLinesSayWhatEachFailedMemberMet) {
  Tested wrong = TestArchive(SharedMethods + "arj/wrongcrc32.arj");
  // Skipping ends the whole test, so the checks below run only where the shared file is there.
  if (!wrong.archive) GTEST_SKIP() << "no shared methods";
  EXPECT_EQ(wrong.testedLine, " Tested    : 1 bad CRC");
  ASSERT_EQ(wrong.lines.size(), 2u);
  EXPECT_EQ(wrong.lines[1], "  LICENSE: bad CRC (stored 7B5D04BC, got E9475732)");

  ScratchDir dir;
  std::string unknown = Patched(dir, "archive/stored.zip", "M97.ZIP", [](std::string& bytes) {
    PutU16(bytes, 8, 97);
    PutU16(bytes, bytes.find(std::string("PK\x01\x02", 4)) + 10, 97);
  });
  Tested unsupported = TestArchive(unknown);
  // The summary counts members by result and shows the method's name, while the member's own line
  // gives its number, 97.
  EXPECT_EQ(unsupported.testedLine, " Tested    : 1 OK, 1 unsupported method (Unknown)");
  ASSERT_EQ(unsupported.lines.size(), 2u);
  EXPECT_EQ(unsupported.lines[1], "  HELLO.TXT: unsupported method (ZIP method 97)");

  // A kind that no decoder reads says so once.
  Tested arc = TestArchive(FixturePath("archive/arc_meth.arc"));
  ASSERT_TRUE(arc.archive);
  // The test for no entries comes first, as details[0] exists only when a member was tested. The
  // expectations apply as long as ARC has no decoder.
  if (arc.entries.empty() || arc.details[0] == "ARC members are not decoded") {
    EXPECT_EQ(arc.testedLine, " Tested    : None, ARC members are not decoded");
    EXPECT_EQ(arc.lines.size(), 1u);
    EXPECT_EQ(arc.verdict, sb::TestVerdict::Untestable);
  }

  Tested empty = TestArchive(FixturePath("archive/empty.zip"));
  EXPECT_EQ(empty.testedLine, " Tested    : No members");
  // Having nothing to test counts as Sound, unlike having members that cannot be tested.
  EXPECT_EQ(empty.verdict, sb::TestVerdict::Sound);
}

TEST_F(MemberTestingTest, OverTheLimitsIsNoFailure) {
  sb::decode::Limits small;
  // Lies between the first member's 23 bytes and the sizes of the other two, so one run shows both
  // sides of the limit.
  small.maxOutput = 100;
  Tested tested = TestArchive(FixturePath("archive/plain.arj"), small);
  ASSERT_EQ(tested.results.size(), 3u);
  EXPECT_EQ(tested.results[0], Result::Ok);  // 23 bytes
  EXPECT_EQ(tested.results[1], Result::OverLimit);
  EXPECT_EQ(tested.results[2], Result::OverLimit);
  // Stopping at a limit proves no damage, but the members were not checked to their end either, so
  // the verdict is neither Damaged nor Sound.
  EXPECT_EQ(tested.verdict, sb::TestVerdict::Untestable);
  EXPECT_EQ(tested.testedLine, " Tested    : 1 OK, 2 over the limits");
}

TEST_F(MemberTestingTest, ReadersSayWhereTheDataLies) {
  // dirs.zip: two directories, then UTIL.H, MAIN.C, HELLO.TXT; each local
  // header's data follows its name and extra field.
  std::string zip = ReadFile(FixturePath("archive/dirs.zip"));
  Tested dirs = TestArchive(FixturePath("archive/dirs.zip"));
  ASSERT_EQ(dirs.entries.size(), 5u);
  std::size_t at = 0;
  for (const sb::ArchiveEntry& entry : dirs.entries) {
    SCOPED_TRACE(entry.Name.str());
    // The search resumes behind the previous member's data, so packed bytes that happen to look
    // like a signature are not taken for a header.
    at = zip.find(std::string("PK\x03\x04", 4), at);
    ASSERT_NE(at, std::string::npos);
    auto u16 = [&](std::size_t offset) {
      return static_cast<std::size_t>(static_cast<unsigned char>(zip[offset]) |
                                      (static_cast<unsigned char>(zip[offset + 1]) << 8));
    };
    // Worked out from the raw file, independently of the reader that is being checked.
    EXPECT_EQ(entry.DataOffset, static_cast<std::int64_t>(at + 30 + u16(at + 26) + u16(at + 28)));
    EXPECT_EQ(entry.PackedBytes, entry.CompSize);
    // With the flag clear, DataOffset is the place of the data itself and not of the local header.
    EXPECT_EQ(entry.MethodFlags & sb::ZipReader::AtLocalHeader, 0u);
    EXPECT_EQ(entry.Directory, entry.Name.view().back() == '/');
    at = static_cast<std::size_t>(entry.DataOffset + entry.PackedBytes);
  }
  EXPECT_TRUE(dirs.entries[0].Directory);
  EXPECT_FALSE(dirs.entries[2].Directory);

  // LHA's directories are members of method -lhd-.
  Tested lha = TestArchive(FixturePath("archive/real/h3_subdir.lzh"));
  bool sawDirectory = false;
  for (const sb::ArchiveEntry& entry : lha.entries) {
    EXPECT_EQ(entry.Directory, entry.Method.view() == "-lhd-") << entry.Name.str();
    sawDirectory = sawDirectory || entry.Directory;
    EXPECT_GT(entry.DataOffset, 0);
  }
  // Without this the loop would also pass on a listing that holds no directory.
  EXPECT_TRUE(sawDirectory);

  // An ARJ set: the first part goes on in the next volume, the middle one
  // both, the last one only begins in the one before.
  struct Part {
    std::string file;
    bool from;
    bool into;
  };
  for (const Part& part : {Part{"test_file.arj", false, true}, Part{"test_file.a01", true, true},
                           Part{"test_file.a02", true, false}}) {
    std::string path = SharedMethods + "arj/multi/" + part.file;
    if (!fs::exists(path)) continue;
    Tested set = TestArchive(path);
    // Each volume lists its part of the file as a single entry.
    ASSERT_EQ(set.entries.size(), 1u) << part.file;
    EXPECT_EQ(set.entries[0].ContinuedFrom, part.from) << part.file;
    EXPECT_EQ(set.entries[0].ContinuedInto, part.into) << part.file;
  }
}

using sb::MemoryBytes;

TEST_F(MemberTestingTest, AZipMemberListedFromItsDirectoryIsFoundBehindItsLocalHeader) {
  // As the walk lists a member from the central directory: the offset of
  // its local header, whose extra field the directory's need not match.
  Tested listed = TestArchive(FixturePath("archive/stored.zip"));
  ASSERT_FALSE(listed.entries.empty());
  const std::string bytes = ReadFile(FixturePath("archive/stored.zip"));
  struct Case {
    std::int64_t offset;
    Result result;
  };
  const Case cases[] = {
      {0, Result::Ok},             // the local header
      {1, Result::Damaged},        // no local header there
      {-1, Result::Unsupported},   // not located
      {1 << 30, Result::Damaged},  // past the file's end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    // A fresh copy for each case, so that changes to the offset and flags do not carry over.
    sb::ArchiveEntry entry = listed.entries[0];
    entry.DataOffset = c.offset;
    // Changes the meaning of DataOffset to the place of the local header, which the decoder then
    // has to read to find the data. Offset 0 works because the first member's header opens the
    // file.
    entry.MethodFlags |= sb::ZipReader::AtLocalHeader;
    MemoryBytes memory(bytes);
    std::unique_ptr<sb::MemberDecoding> decoding = sb::ZipReader::Kind.Decoding();
    sb::decode::NullSink sink;
    EXPECT_EQ(decoding->Decode(entry, memory, sink, {}).result, c.result);
  }
}

TEST_F(MemberTestingTest, HostileSizesAreNoSizes) {
  Tested listed = TestArchive(FixturePath("archive/plain.arj"));
  ASSERT_FALSE(listed.entries.empty());
  host::FileHead file;
  file.Open(FixturePath("archive/plain.arj"));
  sb::FileHeadBytes bytes(file);
  // One size is negative at a time and the other plausible, so each of the two has to be refused
  // on its own account.
  for (auto [orig, packed] : {std::pair<std::int64_t, std::int64_t>{-1, 23}, {23, -5}}) {
    // A new test for each pair keeps the first failure out of the second.
    sb::ArchiveTest test(sb::ArjReader::Kind, bytes, {});
    // Everything but the two sizes stays as the reader gave it, so the result can only come from
    // them.
    sb::ArchiveEntry entry = listed.entries[0];
    entry.OrigSize = orig;
    entry.PackedBytes = packed;
    EXPECT_EQ(test.Member(entry).result, Result::Damaged);
  }
}

}  // namespace
}  // namespace sbtest
