// What the tests of the later reader kinds check alike: a kind's archives
// made in the test, what detection and a walk of a fixture settle, the
// quiet walk, and the members as other listers (lsar, 7z) print them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_lines.h"
#include "archive/archive_reader.h"
#include "archive/lsar_json.h"
#include "archive/reader_walk.h"
#include "support/test_support.h"

namespace sbtest {

// A kind's tests that detect archives they make, written to a scratch
// directory under a name of the kind's own extension.
class KindBytesTest : public ReaderKindTest {
 protected:
  explicit KindBytesTest(std::string fileName) : fileName_(std::move(fileName)) {}
  sb::ArchiveReader* DetectBytes(const std::string& bytes) {
    return Detect(dir_.Write(fileName_, bytes));
  }
  ScratchDir dir_;

 private:
  std::string fileName_;
};

// What detection and a listing of an archive settle: where the archive
// starts, its members as Row gives them, the compressor and the four
// properties, and the lines the kind adds.
struct ListingFacts {
  std::int32_t position;
  std::vector<std::string> rows;
  std::string longName;
  bool secured, selfExtracting, paths;
  std::vector<std::string> traits;
};

// Walks reader and expects facts of it; the walk comes before the
// compressor and the properties, which it settles.
inline void ExpectListingFacts(sb::ArchiveReader& reader, const ListingFacts& facts,
                               const std::string& fixture) {
  EXPECT_EQ(reader.Position, facts.position) << fixture;
  EXPECT_EQ(WalkRows(reader), facts.rows) << fixture;
  EXPECT_EQ(reader.LongName.str(), facts.longName) << fixture;
  EXPECT_EQ(reader.Secured, facts.secured) << fixture;
  EXPECT_EQ(reader.SelfExtracting, facts.selfExtracting) << fixture;
  EXPECT_EQ(reader.HasPaths, facts.paths) << fixture;
  EXPECT_EQ(sb::TraitLines(reader.Traits), facts.traits) << fixture;
}

// The reader detected for path after its quiet walk, which leaves it at the
// archive's start (0) and not at the end; null for no archive.
inline sb::ArchiveReader* DetectSummarized(const std::string& path) {
  sb::ArchiveReader* reader = Detect(path);
  EXPECT_NE(reader, nullptr) << path;
  if (reader == nullptr) return nullptr;
  reader->Summarize();
  EXPECT_FALSE(reader->AtEnd) << path;
  EXPECT_EQ(reader->Position, 0) << path;
  return reader;
}

// The members of path's walk, each as item makes it; none when no kind
// accepts path.
inline std::vector<std::string> WalkItems(
    const std::string& path, const std::function<std::string(const sb::ArchiveEntry&)>& item) {
  std::vector<std::string> items;
  sb::ArchiveReader* reader = Detect(path);
  if (reader == nullptr) return items;
  reader->FirstEntry();
  while (!reader->AtEnd) {
    items.push_back(item(reader->Entry));
    reader->NextEntry();
  }
  return items;
}

// A member's path as lsar, 7z and the unpackers print it: '/' between its
// parts and none after a directory's.
inline std::string ListerPath(const sb::ArchiveEntry& entry) {
  std::string name = entry.StoredPath;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (!name.empty() && name.back() == '/') name.pop_back();
  return name;
}

// "path size" for each member of path's walk.
inline std::vector<std::string> WalkPathsAndSizes(const std::string& path) {
  return WalkItems(path, [](const sb::ArchiveEntry& entry) {
    return ListerPath(entry) + " " + std::to_string(entry.OrigSize);
  });
}

// "name size" for each member that `lsar -j` lists.
inline std::vector<std::string> LsarPathsAndSizes(const std::string& path) {
  RunOutput run = RunCommand("/usr/bin/lsar", {"-j", path}, {"TZ=UTC"});
  JsonValue json;
  std::vector<std::string> theirs;
  if (!JsonParser(run.out).Parse(json)) {
    ADD_FAILURE() << "lsar -j printed no JSON for " << path;
    return theirs;
  }
  if (const JsonValue* contents = json.Find("lsarContents")) {
    for (const JsonValue& item : contents->items) {
      const JsonValue* size = item.Find("XADFileSize");
      theirs.push_back(item.Find("XADFileName")->text + " " +
                       std::to_string(size ? static_cast<long long>(size->number) : 0));
    }
  }
  return theirs;
}

// "path size" for each member that `7z l -slt` lists after its rule.
inline std::vector<std::string> SevenZipPathsAndSizes(const std::string& path) {
  RunOutput run = RunCommand("/usr/bin/7z", {"l", "-slt", path});
  std::vector<std::string> theirs;
  std::string name;
  std::size_t at = run.out.find("----------");
  std::istringstream lines(at == std::string::npos ? "" : run.out.substr(at));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Path = ", 0) == 0) name = line.substr(7);
    if (line.rfind("Size = ", 0) == 0) theirs.push_back(name + " " + line.substr(7));
  }
  return theirs;
}

}  // namespace sbtest
