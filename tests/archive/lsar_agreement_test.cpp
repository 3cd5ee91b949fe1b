// Every archive among the real files (../shared/realfiles/archives, beside
// the repository) listed by nc_sb and by lsar -j, member by member: names,
// sizes, CRC, date and time. The disagreements that remain have these
// causes, and in each the listing is right:
//
// - lsar lists nothing: archives with data in front of them (padding, a
//   program that is no DOS stub, a split archive's first part), whose end
//   record and central directory unzip -Z reads as this program does.
// - names: a ZIP name marked as UTF-8 (bit 11, or a Unicode path block
//   whose CRC matches) is compared in UTF-8, as --print writes it, and
//   agrees. Other name bytes are shown in code page 437, as DOS showed them;
//   lsar guesses another character set (UTF-8, code page 866, Shift JIS,
//   KOI8-R, Windows-1252): the 21 such members left are all unmarked (LHA
//   names from Mac and Japanese archivers, ZIP names in code page 866 or 932
//   or KOI8-R, unmarked names that lsar reads as UTF-8 or Windows-1252).
//   A directory stored with a trailing separator keeps it; lsar drops it and
//   names an empty LHA directory ".". Names are kept to 127 characters.
// - second: a DOS stamp counts seconds in twos, lsar shows the Unix time an
//   extended header holds.
// - hour: LHA level 0 and 1 headers hold the DOS local time of the archiver;
//   lsar shows the Unix time of an extended header, or reads the DOS stamp
//   of a level 2 or 3 header that holds none.
// - lsar's stamp: lsar shows dates before 1980 or after 2107 where the
//   header holds 0 or a stamp it does not decode; the DOS stamp is shown.
// - MacBinary: lsar unwraps the MacBinary file of MacLHA members and shows
//   its data fork's sizes; the member's own sizes are shown.
// - member count and Mac metadata: lsar merges the AppleDouble members
//   ("._" names, __MACOSX/) into resource forks; they are members here.
// - order: members are listed in the order of their local headers, which
//   is where they lie; lsar follows the central directory's order.
// - extended header's time: lsar takes the time of an OS/2 or Unix
//   extended header where the base header holds another.
// - damaged: a name of control bytes that lsar reads from a damaged record.
// Left open: OSK LHA writes level 2 header sizes 2 bytes short, so the
// name header that runs past the size is not read ("names: other").
#include <filesystem>
#include <map>
#include <sstream>

#include "archive/archive_routines.h"
#include "archive_test_support.h"
#include "lsar_json.h"

namespace sb {
namespace {

namespace fs = std::filesystem;
using sbtest::JsonValue;

struct Lsar {
  std::string name;
  std::int64_t origSize = -1;
  std::int64_t compSize = -1;
  std::string crc;
  std::string stamp;
};

std::string Trimmed(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  while (!name.empty() && name.back() == '/') name.pop_back();
  return name;
}

std::vector<Lsar> LsarMembers(const std::string& path) {
  auto run = sbtest::RunCommand("/usr/bin/lsar", {"-j", path}, {"TZ=UTC"});
  JsonValue root;
  std::vector<Lsar> members;
  if (!sbtest::JsonParser(run.out).Parse(root)) return members;
  const JsonValue* contents = root.Find("lsarContents");
  if (!contents) return members;
  for (const JsonValue& item : contents->items) {
    Lsar member;
    if (const JsonValue* name = item.Find("XADFileName")) member.name = Trimmed(name->text);
    if (const JsonValue* size = item.Find("XADFileSize"))
      member.origSize = static_cast<std::int64_t>(size->number);
    if (const JsonValue* size = item.Find("XADCompressedSize"))
      member.compSize = static_cast<std::int64_t>(size->number);
    for (const char* key : {"ZipCRC32", "ARJCRC32", "RARCRC32"}) {
      // lsar writes ARJ's CRC as a signed number.
      if (const JsonValue* crc = item.Find(key))
        member.crc = CrcText32(static_cast<std::uint32_t>(static_cast<std::int64_t>(crc->number)));
    }
    if (const JsonValue* crc = item.Find("LHACRC16"))
      member.crc = CrcText16(static_cast<std::uint16_t>(crc->number));
    if (const JsonValue* dos = item.Find("ZipLocalDate")) {
      member.stamp = FormatStamp(static_cast<std::uint32_t>(dos->number));
    } else if (const JsonValue* date = item.Find("XADLastModificationDate")) {
      // "1995-12-31 08:59:58 +0000"
      const std::string& text = date->text;
      int month = text.size() >= 19 ? std::atoi(text.substr(5, 2).c_str()) : 0;
      if (month >= 1 && month <= 12 && text[0] != '-')
        member.stamp = text.substr(11, 8) + " " + text.substr(8, 2) + " " +
                       std::string(MonthNames[static_cast<std::size_t>(month)]) + " " +
                       text.substr(0, 4);
    }
    members.push_back(member);
  }
  return members;
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

int Seconds(const std::string& stamp) {
  return std::atoi(stamp.substr(0, 2).c_str()) * 3600 + std::atoi(stamp.substr(3, 2).c_str()) * 60 +
         std::atoi(stamp.substr(6, 2).c_str());
}

// Why one member's line and lsar's differ, or "" where they agree.
// A member's name as --print writes it, where the archive marks it as UTF-8.
std::string OurName(const ArchiveEntry& entry) {
  return Trimmed(entry.Utf8Name.empty() ? entry.Name.str() : entry.Utf8Name);
}

std::string Cause(const ArchiveEntry& ours, const Lsar& theirs) {
  std::string name = OurName(ours);
  if (name != theirs.name) {
    if (name.find("__MACOSX") != std::string::npos || name.find("/._") != std::string::npos ||
        name.starts_with("._"))
      return "Mac metadata";
    if (std::any_of(theirs.name.begin(), theirs.name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
      return "damaged";
    if (!IsAscii(name) || !IsAscii(theirs.name)) return "names: character set";
    if (theirs.name == "." || theirs.name.ends_with("/" + name) || name.size() >= 126 ||
        EntryFileName(theirs.name) == EntryFileName(name))
      return "names: separators and length";
    return "names: other";
  }
  if (ours.OrigSize != theirs.origSize || ours.CompSize != theirs.compSize) {
    if (ours.OrigSize > theirs.origSize && ours.OrigSize % 128 == 0) return "MacBinary";
    return "sizes: other";
  }
  if (!theirs.crc.empty() && sb::CrcField(ours) != theirs.crc) return "crc: other";
  const std::string stamp = sb::StampField(ours);
  if (stamp != theirs.stamp) {
    if (theirs.stamp.empty() || stamp.substr(9) != theirs.stamp.substr(9)) {
      bool lsarOutOfRange = theirs.stamp.empty() || theirs.stamp.substr(16) < "1980" ||
                            theirs.stamp.substr(16) > "2107";
      if (lsarOutOfRange || stamp.substr(0, 8) == "00:00:00") return "lsar's stamp";
      return "hour";  // across midnight
    }
    int apart = std::abs(Seconds(stamp) - Seconds(theirs.stamp));
    if (apart <= 1) return "second";
    if (apart % 1800 <= 1 || apart % 1800 >= 1799) return "hour";
    return "extended header's time";
  }
  return "";
}

TEST(LsarAgreementTest, EveryRealArchive) {
  fs::path root = fs::path(SB_SOURCE_DIR) / ".." / "shared" / "realfiles" / "archives";
  if (!fs::is_directory(root))
    GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  SB_NEED_PROGRAM("/usr/bin/lsar") << " (package unar)";
  sbtest::TimeZone zone("UTC");
  std::vector<fs::path> files;
  for (const auto& item : fs::recursive_directory_iterator(root))
    if (item.is_regular_file()) files.push_back(item.path());
  std::sort(files.begin(), files.end());

  std::map<std::string, int> causes;
  int agreeing = 0;
  int listed = 0;
  for (const fs::path& file : files) {
    auto walked = sbtest::DetectAndWalk(file.string());
    std::vector<Lsar> theirs = LsarMembers(file.string());
    if (!walked.reader) continue;
    ++listed;
    std::map<std::string, int> here;
    std::string first;
    if (theirs.empty() && !walked.entries.empty()) {
      here["lsar lists nothing"] += static_cast<int>(walked.entries.size());
    } else {
      if (walked.entries.size() != theirs.size()) here["member count"]++;
      for (std::size_t i = 0; i < std::min(walked.entries.size(), theirs.size()); ++i) {
        std::string cause = Cause(walked.entries[i], theirs[i]);
        EXPECT_FALSE(cause == "names: character set" && !walked.entries[i].Utf8Name.empty())
            << fs::relative(file, root).string() << ": " << walked.entries[i].Utf8Name;
        std::string name = OurName(walked.entries[i]);
        if (cause.starts_with("names") &&
            std::any_of(theirs.begin(), theirs.end(),
                        [&](const Lsar& t) { return t.name == name; }))
          cause = "order";
        if (!cause.empty() && here[cause]++ == 0 && first.empty())
          first = walked.entries[i].Name.str() + " " + sb::StampField(walked.entries[i]) + " / " +
                  theirs[i].name + " " + theirs[i].stamp;
      }
    }
    if (here.empty()) ++agreeing;
    for (const auto& [cause, count] : here) {
      causes[cause] += count;
      bool open =
          cause == "names: other" && file.string().find("lha_osk_201/h2_") != std::string::npos;
      if (!open) {
        EXPECT_EQ(cause.find("other"), std::string::npos)
            << fs::relative(file, root).string() << ": " << cause << ": " << first;
      }
    }
  }
  std::string report;
  for (const auto& [cause, count] : causes)
    report += "  " + cause + ": " + std::to_string(count) + "\n";
  std::cout << agreeing << " of " << listed << " archives agree with lsar; members that differ:\n"
            << report;
  // Measured when the listing's mends landed: 305 of the 411 archives that
  // are listed agreed member for member; with UTF-8 ZIP names 308, and the
  // members that differ by their names' character set went from 28 to 21.
  EXPECT_GE(agreeing, 308);
  EXPECT_LE(causes["names: character set"], 21);
  sb::ReleaseReaders();
}

// The members as `7z l -slt` lists them, for the RAR 5 archives that this
// lsar (unar 1.10.1) cannot read.
std::vector<Lsar> SevenZipMembers(const std::string& path) {
  auto run = sbtest::RunCommand("/usr/bin/7z", {"l", "-slt", path}, {"TZ=UTC"});
  std::vector<Lsar> members;
  std::size_t at = run.out.find("----------");
  if (at == std::string::npos) return members;
  std::istringstream lines(run.out.substr(at));
  for (std::string line; std::getline(lines, line);) {
    auto value = [&line](std::string_view key) {
      return line.starts_with(key) ? line.substr(key.size()) : std::string();
    };
    if (line.starts_with("Path = ")) {
      members.emplace_back();
      members.back().name = Trimmed(value("Path = "));
    }
    if (members.empty()) continue;
    Lsar& member = members.back();
    if (line.starts_with("Size = ")) member.origSize = std::atoll(value("Size = ").c_str());
    if (line.starts_with("Packed Size = "))
      member.compSize = std::atoll(value("Packed Size = ").c_str());
    if (line.starts_with("CRC = ")) member.crc = value("CRC = ");
    // "1994-08-15 12:30:44.0000000"
    std::string text = value("Modified = ");
    if (text.size() >= 19) {
      int month = std::atoi(text.substr(5, 2).c_str());
      if (month >= 1 && month <= 12)
        member.stamp = text.substr(11, 8) + " " + text.substr(8, 2) + " " +
                       std::string(MonthNames[static_cast<std::size_t>(month)]) + " " +
                       text.substr(0, 4);
    }
  }
  return members;
}

// The RAR fixtures and the real RAR files beside the repository, member by
// member against lsar, or against 7z where lsar reads nothing (RAR 5; this
// unar is 1.10.1). Neither reads the layout of RAR 1.3/1.4 nor an archive
// whose headers are encrypted: those are left out. One difference remains
// and is meant: a packed Unicode name whose form breaks off inside an
// operation is shown by its plain name; lsar and 7z keep the characters made
// before the break.
TEST(LsarAgreementTest, RarFixturesAndRealRarFiles) {
  SB_NEED_PROGRAM("/usr/bin/lsar") << " (package unar)";
  SB_NEED_PROGRAM("/usr/bin/7z") << " (package p7zip-full)";
  sbtest::TimeZone zone("UTC");
  std::vector<fs::path> files;
  for (const char* fixture :
       {"archive/rar15_plain.rar", "archive/rar15_flags.rar", "archive/rar15_unicode.rar",
        "archive/rar50_plain.rar", "archive/rar50_flags.rar", "archive/rar_sfx.exe",
        "archive/rar_winsfx.exe", "archive/real/patool_t.rar", "describer/DIZ.RAR"})
    files.emplace_back(sbtest::FixturePath(fixture));
  fs::path real = fs::path(SB_SOURCE_DIR) / ".." / "shared" / "realfiles" / "archives";
  if (fs::is_directory(real)) {
    for (const auto& item : fs::recursive_directory_iterator(real))
      if (item.is_regular_file() && item.path().extension() == ".rar") files.push_back(item.path());
  }
  const std::map<std::string, std::string> meant = {{"rar15_unicode.rar 3", "names: other"}};
  int compared = 0;
  for (const fs::path& file : files) {
    auto walked = sbtest::DetectAndWalk(file.string());
    ASSERT_NE(walked.reader, nullptr) << file;
    EXPECT_EQ(walked.reader->ShortName.str(), "RAR") << file;
    std::vector<Lsar> theirs = LsarMembers(file.string());
    if (theirs.empty()) theirs = SevenZipMembers(file.string());
    ASSERT_EQ(walked.entries.size(), theirs.size()) << file;
    for (std::size_t i = 0; i < theirs.size(); ++i) {
      auto it = meant.find(file.filename().string() + " " + std::to_string(i));
      EXPECT_EQ(Cause(walked.entries[i], theirs[i]), it == meant.end() ? "" : it->second)
          << file << " member " << i << ": " << OurName(walked.entries[i]) << " / "
          << theirs[i].name;
    }
    ++compared;
  }
  EXPECT_GE(compared, 9);
  sb::ReleaseReaders();
}

// lsar's output varies from run to run where it writes stray memory into a
// name; whatever byte it writes, the JSON around it still reads.
TEST(LsarJsonTest, AStrayByteAfterANulEndsTheName) {
  for (char stray : {'"', '\\', 'x', '\0'}) {
    std::string name = std::string("ab\0", 3) + stray;
    std::string text = "[{\"XADFileName\": \"" + name + "\", \"n\": 1}]";
    JsonValue root;
    ASSERT_TRUE(sbtest::JsonParser(text).Parse(root)) << int(stray);
    ASSERT_EQ(root.items.size(), 1u);
    EXPECT_EQ(root.items[0].Find("XADFileName")->text, name);
    EXPECT_EQ(root.items[0].Find("n")->number, 1);
  }
}

}  // namespace
}  // namespace sb
