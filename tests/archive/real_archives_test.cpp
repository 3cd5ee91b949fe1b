// Every archive made by a real archiver is listed as the archivers' own
// listers and lsar list it.
#include <filesystem>
#include <optional>
#include <sstream>

#include "archive/archive_routines.h"
#include "archive_test_support.h"
#include "lsar_json.h"

namespace sb {
namespace {

using sbtest::ArchiveFixture;
using sbtest::JsonValue;

// Looks through the directories of PATH in order and returns the first that holds name, or an
// empty string when none does. With PATH unset only /usr/bin is searched.
std::string FindTool(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin";
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (std::filesystem::exists(candidate)) return candidate.string();
  }
  return "";
}

// What a lister says of one member, in our texts.
struct Listed {
  std::string name;  // '/' between components, no trailing '/'
  // The sizes start at -1 so that one never filled in cannot pass for the 0 of an empty member.
  std::int64_t origSize = -1;
  std::int64_t compSize = -1;
  std::string crc;    // empty where the lister does not show it
  std::string stamp;  // "hh:mm:ss dd Mon yyyy", or the first 17 characters where
                      // the lister shows no seconds
};

// Both our names and the listers' go through this, so separators and a directory's closing slash
// make no difference: "DOC\SUB\" and "DOC/SUB" compare equal.
std::string Normalized(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  while (!name.empty() && name.back() == '/') name.pop_back();
  return name;
}

// "1995-12-31 08:59:58 +0000" as a stamp.
std::string StampOf(const std::string& date) {
  // The parts are cut at fixed columns, so month and day need their leading zeros. MonthNames is
  // indexed by the month's own number, 12 for December, and the example above gives "08:59:58 31
  // Dec 1995". The zone offset is not read.
  int year = std::stoi(date.substr(0, 4));
  int month = std::stoi(date.substr(5, 2));
  return date.substr(11, 8) + " " + date.substr(8, 2) + " " +
         std::string(MonthNames[static_cast<std::size_t>(month)]) + " " + std::to_string(year);
}

std::vector<Listed> LsarListing(const std::string& path) {
  std::string lsar = FindTool("lsar");
  auto run = sbtest::RunCommand(lsar, {"-j", path});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  JsonValue root;
  EXPECT_TRUE(sbtest::JsonParser(run.out).Parse(root)) << run.out;
  std::vector<Listed> listed;
  const JsonValue* contents = root.Find("lsarContents");
  // Without a contents list the result is empty, which ExpectSameListing reports as a difference
  // in count unless our walk is empty too.
  if (!contents) return listed;
  for (const JsonValue& member : contents->items) {
    Listed one;
    one.name = Normalized(member.Find("XADFileName")->text);
    one.origSize = static_cast<std::int64_t>(member.Find("XADFileSize")->number);
    one.compSize = static_cast<std::int64_t>(member.Find("XADCompressedSize")->number);
    // The key depends on the archive's format; where none of the three is present, crc stays empty
    // and is not compared. Going through the signed 64-bit type keeps the low 32 bits of a
    // negative number, so -1 becomes FFFFFFFF.
    if (const JsonValue* crc = member.Find("ZipCRC32"))
      one.crc = CrcText32(static_cast<std::uint32_t>(static_cast<std::int64_t>(crc->number)));
    if (const JsonValue* crc = member.Find("ARJCRC32"))
      one.crc = CrcText32(static_cast<std::uint32_t>(static_cast<std::int64_t>(crc->number)));
    if (const JsonValue* crc = member.Find("LHACRC16"))
      one.crc = CrcText16(static_cast<std::uint16_t>(crc->number));
    // Where this number exists it is formatted directly by FormatStamp; otherwise the stamp is cut
    // from the printed date.
    if (const JsonValue* dos = member.Find("ZipLocalDate"))
      one.stamp = FormatStamp(static_cast<std::uint32_t>(dos->number));
    else
      one.stamp = StampOf(member.Find("XADLastModificationDate")->text);
    listed.push_back(one);
  }
  return listed;
}

// Splits at runs of white space, so padding between columns yields no empty fields and a column
// keeps its index however wide it is.
std::vector<std::string> Fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  std::string field;
  while (in >> field) fields.push_back(field);
  return fields;
}

// unzip -Z -l -T: "-rw-r--r--  3.0 unx  23 tx  23 stor 19940815.123044 HELLO.TXT".
std::vector<Listed> UnzipListing(const std::string& path) {
  auto run = sbtest::RunCommand(FindTool("unzip"), {"-Z", "-l", "-T", path});
  std::vector<Listed> listed;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields = Fields(line);
    // Only a member's line has nine fields with a 15-character stamp as the eighth; headings and
    // totals are passed over. A member name holding a blank would make a tenth field, so the
    // fixtures read here need names without blanks.
    if (fields.size() != 9 || fields[7].size() != 15) continue;
    const std::string& when = fields[7];
    Listed one;
    one.name = Normalized(fields[8]);
    one.origSize = std::stoll(fields[3]);
    one.compSize = std::stoll(fields[5]);
    // Rearranges the stamp into the form StampOf cuts: "19940815.123044" becomes "1994-08-15
    // 12:30:44". The dot at index 8 is skipped.
    one.stamp =
        StampOf(when.substr(0, 4) + "-" + when.substr(4, 2) + "-" + when.substr(6, 2) + " " +
                when.substr(9, 2) + ":" + when.substr(11, 2) + ":" + when.substr(13, 2));
    listed.push_back(one);
  }
  return listed;
}

// arj v: "001) NAME", then " 11 UNIX  23  23 1.000 94-08-15 12:30:44 ...".
std::vector<Listed> ArjListing(const std::string& path) {
  auto run = sbtest::RunCommand(FindTool("arj"), {"v", path});
  std::vector<Listed> listed;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    // A member starts with a three-digit number and ')', as in "001) NAME"; its name begins at
    // index 5, and the length check ensures that it has at least one character.
    if (line.size() < 6 || line[3] != ')' || !std::isdigit(static_cast<unsigned char>(line[0])))
      continue;
    Listed one;
    one.name = Normalized(line.substr(5));
    // The figures stand on the line after the name. Reading it here also keeps the outer loop in
    // step, so that it next sees the line after the pair.
    std::getline(lines, line);
    std::vector<std::string> fields = Fields(line);
    if (fields.size() < 7) break;
    one.origSize = std::stoll(fields[2]);
    one.compSize = std::stoll(fields[3]);
    // Two-digit years below 80 fall in the 2000s, since DOS dates begin in 1980: 94 gives 1994 and
    // 79 gives 2079. The rest of the field, "-08-15", is appended as it stands.
    int year = std::stoi(fields[5].substr(0, 2));
    one.stamp = StampOf(std::to_string(year < 80 ? 2000 + year : 1900 + year) +
                        fields[5].substr(2) + " " + fields[6]);
    listed.push_back(one);
  }
  return listed;
}

// Members are paired by position, so a different order fails just as a different member does.
void ExpectSameListing(const std::vector<ArchiveEntry>& ours, const std::vector<Listed>& theirs,
                       const std::string& what) {
  // Equal counts keep theirs[i] in range below. A failed ASSERT leaves only this function; the
  // calling test goes on to its next comparison.
  ASSERT_EQ(ours.size(), theirs.size()) << what;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    const ArchiveEntry& entry = ours[i];
    const Listed& listed = theirs[i];
    EXPECT_EQ(Normalized(entry.Name.str()), listed.name) << what << " #" << i;
    EXPECT_EQ(entry.OrigSize, listed.origSize) << what << " " << listed.name;
    EXPECT_EQ(entry.CompSize, listed.compSize) << what << " " << listed.name;
    // Empty for the listings of unzip and arj, whose parsers here set no CRC; only lsar's can be
    // compared.
    if (!listed.crc.empty()) {
      EXPECT_EQ(sb::CrcField(entry), listed.crc) << what << " " << listed.name;
    }
    EXPECT_EQ(sb::StampField(entry), listed.stamp) << what << " " << listed.name;
  }
}

struct RealArchive {
  const char* fixture;
  const char* lsarInput;  // lsar knows no stub of ours for LHA
  // None means that lsar alone is asked about the archive.
  enum { None, Unzip, Arj } ownLister;
};

// In the last row our walk of the self-extractor is held against lsar's listing of level1.lzh, so
// both files must hold the same members in the same order.
const RealArchive RealArchives[] = {
    {"stored.zip", "stored.zip", RealArchive::Unzip},
    {"deflated.zip", "deflated.zip", RealArchive::Unzip},
    {"dirs.zip", "dirs.zip", RealArchive::Unzip},
    {"descriptor.zip", "descriptor.zip", RealArchive::Unzip},
    {"sfxzip.exe", "sfxzip.exe", RealArchive::Unzip},
    {"plain.arj", "plain.arj", RealArchive::Arj},
    {"paths.arj", "paths.arj", RealArchive::Arj},
    {"sfxarj.exe", "sfxarj.exe", RealArchive::Arj},
    {"level0.lzh", "level0.lzh", RealArchive::None},
    {"l0paths.lzh", "l0paths.lzh", RealArchive::None},
    {"level1.lzh", "level1.lzh", RealArchive::None},
    {"level2.lzh", "level2.lzh", RealArchive::None},
    {"sfxlha.exe", "level1.lzh", RealArchive::None},
};

// The fixtures were made in UTC: their DOS times are UTC times, and lsar
// shows Unix times in UTC. The listers run in this zone too.
class RealArchivesTest : public sbtest::UtcReadersTest {
 protected:
  void SetUp() override {
    // The listing functions run whatever FindTool returns without testing for an empty path, so
    // the tools are asked for here, ahead of each test's body.
    for (const char* tool : {"lsar", "unzip", "arj"}) SB_NEED_PROGRAM(tool);
    sbtest::UtcReadersTest::SetUp();
  }
};

TEST_F(RealArchivesTest, ListingsAgreeWithTheListers) {
  for (const RealArchive& archive : RealArchives) {
    auto walked = sbtest::DetectAndWalk(ArchiveFixture(archive.fixture));
    // A fixture that is not detected ends the whole test, and the rows after it are not compared.
    ASSERT_NE(walked.reader, nullptr) << archive.fixture;
    ExpectSameListing(walked.entries, LsarListing(ArchiveFixture(archive.lsarInput)),
                      std::string(archive.fixture) + " (lsar)");
    if (archive.ownLister == RealArchive::Unzip) {
      ExpectSameListing(walked.entries, UnzipListing(ArchiveFixture(archive.fixture)),
                        std::string(archive.fixture) + " (unzip -Z)");
    }
    if (archive.ownLister == RealArchive::Arj) {
      ExpectSameListing(walked.entries, ArjListing(ArchiveFixture(archive.fixture)),
                        std::string(archive.fixture) + " (arj v)");
    }
  }
}

TEST_F(RealArchivesTest, AnEmptyZipListsNothingAnywhere) {
  EXPECT_TRUE(LsarListing(ArchiveFixture("empty.zip")).empty());
  auto walked = sbtest::DetectAndWalk(ArchiveFixture("empty.zip"));
  // An archive without members must still be recognized: a reader is expected, and only its walk
  // is empty.
  ASSERT_NE(walked.reader, nullptr);
  EXPECT_TRUE(walked.entries.empty());
}

}  // namespace
}  // namespace sb
