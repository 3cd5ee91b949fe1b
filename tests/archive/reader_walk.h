// Detection and walks through the registered reader kinds, for the tests of
// the kinds.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "archive/archive_lines.h"
#include "archive/archive_reader.h"
#include "archive/archive_registry.h"
#include "archive/reader_table.h"
#include "common/helpers.h"
#include "support/test_support.h"

namespace sbtest {

// Each test leaves no reader of a detection behind.
class ReaderKindTest : public ::testing::Test {
 protected:
  void TearDown() override { sb::ReleaseReaders(); }
};

// The reader that detection chose for path, null for no archive.
inline sb::ArchiveReader* Detect(const std::string& path) {
  sb::ArchiveReader* reader = nullptr;
  if (!sb::DetectArchive(path, reader)) return nullptr;
  return reader;
}

// A member as one comparable text: name, sizes, method, stamp, CRC, mark and
// remark between bars.
inline std::string Row(const sb::ArchiveEntry& entry) {
  return entry.Name.str() + "|" + std::to_string(entry.OrigSize) + "|" +
         std::to_string(entry.CompSize) + "|" + entry.Method.str() + "|" + sb::StampField(entry) +
         "|" + sb::CrcField(entry) + "|" + std::string(sb::SecurityField(entry)) + "|" +
         std::string(sb::RemarkField(entry));
}

// Follows the walk protocol. A walk that has not ended after a step per byte
// of any fixture is reported as a failure instead of running on.
inline std::vector<std::string> WalkRows(sb::ArchiveReader& reader) {
  std::vector<std::string> rows;
  reader.FirstEntry();
  while (!reader.AtEnd) {
    if (rows.size() > 100000) {
      ADD_FAILURE() << "the walk does not end";
      break;
    }
    sb::ArchiveEntry entry;
    reader.CopyEntry(entry);
    rows.push_back(Row(entry));
    reader.NextEntry();
  }
  return rows;
}

// The member names of a walk.
inline std::vector<std::string> WalkNames(sb::ArchiveReader& reader) {
  std::vector<std::string> names;
  for (const std::string& row : WalkRows(reader)) names.push_back(row.substr(0, row.find('|')));
  return names;
}

// The method texts of a walk, member by member.
inline std::vector<std::string> WalkMethods(sb::ArchiveReader& reader) {
  std::vector<std::string> methods;
  reader.FirstEntry();
  while (!reader.AtEnd) {
    methods.push_back(reader.Entry.Method.str());
    reader.NextEntry();
  }
  return methods;
}

// A self-extractor test at the edges of a window: for each case, archive
// behind an "MZ" stub of at bytes (then marker, if the kind has one between
// stub and archive) is detected or not as the case says; a detected one is
// self-extracting, its walk starts at + shift and lists names.
struct WindowCase {
  std::size_t at;
  bool accepted;
};
inline void ExpectSelfExtractorWindow(const ScratchDir& dir, const std::string& archive,
                                      std::initializer_list<WindowCase> cases,
                                      const std::vector<std::string>& names,
                                      const std::string& marker = "") {
  for (const WindowCase& c : cases) {
    std::string file(c.at, '\0');
    file.replace(0, 2, "MZ");
    sb::ArchiveReader* reader = Detect(dir.Write("SFX.EXE", file + marker + archive));
    EXPECT_EQ(reader != nullptr, c.accepted) << c.at;
    if (!reader) continue;
    EXPECT_TRUE(reader->SelfExtracting) << c.at;
    EXPECT_EQ(reader->Position, static_cast<std::int32_t>(c.at + marker.size())) << c.at;
    EXPECT_EQ(WalkNames(*reader), names) << c.at;
  }
}

// One member as lsar -j reports it, in the fields of Row: name, sizes, the
// 16-bit CRC in upper-case hexadecimal and the date and time as
// "hh:mm:ss dd Mon yyyy".
inline std::vector<std::string> LsarMembers(const std::string& path, const std::string& crcKey) {
  RunOutput run = RunCommand("/usr/bin/lsar", {"-j", path}, {"TZ=UTC"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  static const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::vector<std::string> members;
  std::string text = run.out;
  std::size_t at = text.find("\"lsarContents\"");
  if (at == std::string::npos) return members;
  text = text.substr(at, text.find(']', at) - at);
  auto field = [](const std::string& object, const std::string& key) {
    std::smatch match;
    std::regex pattern("\"" + key + "\": *\"?([^\",\n]*)\"?");
    return std::regex_search(object, match, pattern) ? match[1].str() : std::string("?");
  };
  for (std::size_t open = text.find('{'); open != std::string::npos;
       open = text.find('{', open + 1)) {
    std::string object = text.substr(open, text.find('}', open) - open);
    char crc[8];
    std::snprintf(crc, sizeof crc, "%04X",
                  static_cast<unsigned>(std::stoul(field(object, crcKey))));
    // "1995-01-02 12:00:10 +0000"
    std::string date = field(object, "XADLastModificationDate");
    std::string stamp = date.substr(11, 8) + " " + date.substr(8, 2) + " " +
                        Months[std::stoi(date.substr(5, 2)) - 1] + " " + date.substr(0, 4);
    members.push_back(field(object, "XADFileName") + "|" + field(object, "XADFileSize") + "|" +
                      field(object, "XADCompressedSize") + "|" + stamp + "|" + crc + "    ");
  }
  return members;
}

// The fields of Row that lsar reports too, in LsarMembers' order.
inline std::string ListerFields(const std::string& row) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t bar; (bar = row.find('|', from)) != std::string::npos; from = bar + 1)
    parts.push_back(row.substr(from, bar - from));
  parts.push_back(row.substr(from));
  return parts[0] + "|" + parts[1] + "|" + parts[2] + "|" + parts[4] + "|" + parts[5];
}

}  // namespace sbtest
