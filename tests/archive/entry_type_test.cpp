// What the archives of a Unix tree mark their members as (tests/fixtures/
// tools/make_link_fixtures.sh): a regular file, a symbolic link, a hard
// link or a FIFO, as the readers see it and as the archivers' own listers
// do: unzip -Z and 7z l -slt show the mode's type letter, 7z the RAR 5
// link record, lsar -j XADIsLink, arj v its own words.
#include <map>
#include <sstream>

#include "archive/archive_reader.h"
#include "archive/reader_walk.h"
#include "lsar_json.h"
#include "support/test_support.h"

namespace sb {
namespace {

using sbtest::JsonParser;
using sbtest::JsonValue;
using sbtest::RunCommand;
using sbtest::RunOutput;
using Types = std::map<std::string, EntryType>;

class EntryTypeTest : public sbtest::ReaderKindTest {};

Types ReaderTypes(const std::string& path) {
  Types types;
  ArchiveReader* reader = sbtest::Detect(path);
  if (reader == nullptr) return types;
  reader->FirstEntry();
  for (int steps = 0; !reader->AtEnd && steps < 100; ++steps) {
    ArchiveEntry entry;
    reader->CopyEntry(entry);
    types[entry.StoredPath] = entry.Type;
    reader->NextEntry();
  }
  return types;
}

// The type that ls's first letter of a mode names.
EntryType TypeOfLetter(char letter) {
  switch (letter) {
    case 'l':
      return EntryType::Link;
    case 'p':
    case 'c':
    case 'b':
    case 's':
      return EntryType::Special;
    default:
      return EntryType::File;
  }
}

// unzip -Z: the mode, then the version, the host, ... and the name last.
Types UnzipTypes(const std::string& path) {
  Types types;
  RunOutput run = RunCommand("/usr/bin/unzip", {"-Z", path});
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 11 || line[10] != ' ' || line.find(" unx ") == std::string::npos) continue;
    types[line.substr(line.rfind(' ') + 1)] = TypeOfLetter(line[0]);
  }
  return types;
}

// 7z l -slt: "Attributes = A lrwxrwxrwx", and for RAR 5 the link record
// among the characteristics.
Types SevenZipTypes(const std::string& path) {
  Types types;
  RunOutput run = RunCommand("/usr/bin/7z", {"l", "-slt", path});
  std::istringstream lines(run.out);
  std::string member;
  bool listing = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "----------") listing = true;
    if (!listing) continue;
    if (line.rfind("Path = ", 0) == 0) {
      member = line.substr(7);
      types[member] = EntryType::File;
    } else if (line.rfind("Attributes = ", 0) == 0 && line.size() > 13) {
      std::size_t mode = line.find(' ', 13);
      if (mode != std::string::npos && mode + 1 < line.size())
        types[member] = TypeOfLetter(line[mode + 1]);
    } else if (line.rfind("Characteristics = ", 0) == 0 &&
               line.find("Link:HardLink") != std::string::npos) {
      types[member] = EntryType::HardLink;
    }
  }
  return types;
}

// arj v: "001) NAME", then the host's line, whose attributes begin with 'u'
// for a Unix special entry, and a line that names what it is.
Types ArjTypes(const std::string& path) {
  Types types;
  RunOutput run = RunCommand("/usr/bin/arj", {"v", path});
  std::istringstream lines(run.out);
  std::string member;
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > 5 && line[3] == ')' && line[4] == ' ') {
      member = line.substr(5);
      types[member] = EntryType::File;
    } else if (member.empty()) {
      continue;
    } else if (line.find(" UNIX ") != std::string::npos && line.find(" u") != std::string::npos) {
      types[member] = EntryType::Special;
    } else if (line.rfind("    SymLink -> ", 0) == 0) {
      types[member] = EntryType::Link;
    } else if (line.rfind("    HardLink -> ", 0) == 0) {
      types[member] = EntryType::HardLink;
    }
  }
  return types;
}

// lsar -j: XADIsLink, and a POSIX mode's type bits.
Types LsarTypes(const std::string& path) {
  Types types;
  RunOutput run = RunCommand("/usr/bin/lsar", {"-j", path});
  JsonValue json;
  if (!JsonParser(run.out).Parse(json)) return types;
  const JsonValue* contents = json.Find("lsarContents");
  if (contents == nullptr) return types;
  for (const JsonValue& member : contents->items) {
    const JsonValue* name = member.Find("XADFileName");
    if (name == nullptr) continue;
    EntryType type = EntryType::File;
    if (const JsonValue* mode = member.Find("XADPosixPermissions"))
      type = EntryTypeOfMode(static_cast<std::uint32_t>(mode->number));
    if (member.Find("XADIsLink") != nullptr) type = EntryType::Link;
    types[name->text] = type;
  }
  return types;
}

TEST_F(EntryTypeTest, EachKindMarksItsLinksAndSpecialFilesAsTheArchiversListThem) {
  constexpr EntryType F = EntryType::File, L = EntryType::Link, H = EntryType::HardLink,
                      S = EntryType::Special;
  struct Case {
    const char* fixture;
    const char* lister;  // which of the listers reads it
    Types expected;
  } cases[] = {
      {"zip_links.zip",
       "unzip",
       {{"README.TXT", F}, {"LINK.TXT", L}, {"EVIL.TXT", L}, {"PIPE", S}}},
      {"7z_links.7z", "7z", {{"README.TXT", F}, {"LINK.TXT", L}, {"EVIL.TXT", L}, {"PIPE", S}}},
      {"arj_links.arj", "arj", {{"README.TXT", F}, {"LINK.TXT", L}, {"EVIL.TXT", L}, {"PIPE", S}}},
      {"rar15_links.rar", "7z", {{"README.TXT", F}, {"LINK.TXT", L}, {"EVIL.TXT", L}, {"PIPE", S}}},
      {"rar50_links.rar",
       "7z",
       {{"README.TXT", F}, {"LINK.TXT", L}, {"EVIL.TXT", L}, {"HARD.TXT", H}}},
      // The Unix archivers' LHA link is a "-lhd-" member named
      // "name|target"; lsar keeps that name.
      {"lha1_links.lzh",
       "lsar",
       {{"README.TXT", F}, {"LINK.TXT|README.TXT", L}, {"EVIL.TXT|../../etc/passwd", L}}},
      {"lha2_links.lzh",
       "lsar",
       {{"README.TXT", F}, {"LINK.TXT|README.TXT", L}, {"EVIL.TXT|../../etc/passwd", L}}},
  };
  for (const Case& c : cases) {
    std::string path = sbtest::FixturePath(std::string("archive/") + c.fixture);
    EXPECT_EQ(ReaderTypes(path), c.expected) << c.fixture;
    std::string lister = c.lister;
    Types listed;
    if (lister == "unzip") {
      SB_NEED_PROGRAM("/usr/bin/unzip");
      listed = UnzipTypes(path);
    } else if (lister == "arj") {
      SB_NEED_PROGRAM("/usr/bin/arj");
      listed = ArjTypes(path);
    } else if (lister == "7z") {
      SB_NEED_PROGRAM("/usr/bin/7z") << " (package p7zip-full)";
      listed = SevenZipTypes(path);
    } else {
      SB_NEED_PROGRAM("/usr/bin/lsar") << " (package unar)";
      listed = LsarTypes(path);
    }
    EXPECT_EQ(listed, c.expected) << c.fixture << " as " << lister << " lists it";
  }
}

// The same attributes from a writer of another host mark nothing: only
// Unix keeps its mode in their high 16 bits.
TEST_F(EntryTypeTest, AZipOfAnotherHostMarksNoLink) {
  std::string bytes = sbtest::ReadFile(sbtest::FixturePath("archive/zip_links.zip"));
  for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
       at = bytes.find("PK\x01\x02", at + 4))
    bytes[at + 5] = 0;  // the version made by's host: MS-DOS
  sbtest::ScratchDir dir;
  Types types = ReaderTypes(dir.Write("DOS.ZIP", bytes));
  EXPECT_EQ(types, (Types{{"README.TXT", EntryType::File},
                          {"LINK.TXT", EntryType::File},
                          {"EVIL.TXT", EntryType::File},
                          {"PIPE", EntryType::File}}));
}

// A Unix mode's type bits.
TEST(EntryTypeOfMode, OnlyALinkOrADeviceFifoOrSocketIsNoFile) {
  EXPECT_EQ(EntryTypeOfMode(0100644), EntryType::File);
  EXPECT_EQ(EntryTypeOfMode(0040755), EntryType::File);  // Directory says so
  EXPECT_EQ(EntryTypeOfMode(0644), EntryType::File);     // permissions alone
  EXPECT_EQ(EntryTypeOfMode(0x20), EntryType::File);     // a DOS attribute
  EXPECT_EQ(EntryTypeOfMode(0120777), EntryType::Link);
  for (std::uint32_t special : {0010644u, 0020600u, 0060660u, 0140755u})
    EXPECT_EQ(EntryTypeOfMode(special), EntryType::Special) << std::oct << special;
  // Type bits that no Unix defines claim nothing.
  for (std::uint32_t odd : {0030000u, 0050000u, 0070000u, 0110000u, 0160000u, 0170000u})
    EXPECT_EQ(EntryTypeOfMode(odd), EntryType::File) << std::oct << odd;
  // Only the low 16 bits are a mode.
  EXPECT_EQ(EntryTypeOfMode(0x12340000u | 0120777u), EntryType::Link);
}

}  // namespace
}  // namespace sb
