// The collection run on several threads in this process, so that the
// ThreadSanitizer build (-DSB_TSAN=ON) sees every hand-over: the records of
// eight threads come out as one thread writes them, also where a listing
// is written as it grows while other threads finish small files.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/engines_test.h"
#include "support/test_support.h"
#include "viewer/collection.h"
#include "viewer/run_summary.h"

namespace sbtest {
namespace {

class CollectionThreadsTest : public sbtest::EnginesTest {
 protected:
  // The output and the exit code of a run over names.
  std::pair<std::string, int> Run(const std::vector<std::string>& names, bool json, unsigned jobs,
                                  bool summary = false) {
    sb::CollectOptions options;
    options.Summary = summary;
    options.Recursive = true;
    options.Json = json;
    options.Jobs = jobs;
    std::ostringstream out, err;
    sb::StreamSink sink(out, err);
    int code = sb::PrintCollection(names, options, sink);
    return {out.str() + "\n--\n" + err.str(), code};
  }
};

TEST_F(CollectionThreadsTest, EightThreadsWriteWhatOneWrites) {
  ScratchDir dir;
  // Long listings among small files, and a name that is missing.
  for (int i = 0; i < 6; ++i)
    dir.Write("big/" + std::to_string(i) + ".ZIP", ManyMemberZip(1500, "M"));
  std::vector<std::string> names = {FixturePath("archive"), dir / "big", dir / "missing",
                                    FixturePath("ident")};
  for (bool json : {false, true}) {
    auto one = Run(names, json, 1);
    EXPECT_EQ(one.second, 1);
    EXPECT_GT(one.first.size(), 6u * 64 * 1024);
    for (int round = 0; round < 3; ++round) {
      auto eight = Run(names, json, 8);
      EXPECT_EQ(eight.second, 1);
      EXPECT_TRUE(eight.first == one.first) << (json ? "JSON" : "text") << " round " << round;
    }
  }
}

// The counts that every thread gathers apart and that are added at the end
// are those of the records: each record's kind counted once.
TEST_F(CollectionThreadsTest, TheSummaryOfEightThreadsCountsWhatTheRecordsShow) {
  ScratchDir dir;
  for (int i = 0; i < 3; ++i)
    dir.Write("big/" + std::to_string(i) + ".ZIP", ManyMemberZip(1500, "M"));
  std::vector<std::string> names = {FixturePath("archive"), dir / "big", dir / "missing",
                                    FixturePath("ident")};
  auto one = Run(names, true, 1, true);
  std::istringstream lines(one.first);
  sb::RunSummary counted;
  std::string last;
  for (std::string line; std::getline(lines, line) && line != "--";) {
    if (line.empty()) continue;  // the end of the output, before "--"
    if (line.rfind("{\"version\":1,\"summary\":", 0) == 0) {
      last = line + "\n";
      continue;
    }
    auto value = [&](const std::string& key) {
      std::size_t at = line.find("\"" + key + "\":\"");
      if (at == std::string::npos) return std::string();
      at += key.size() + 4;
      return line.substr(at, line.find('"', at) - at);
    };
    std::string what = value("what");
    if (what == "archive") {
      counted.CountArchive(value("kind"));
    } else if (what == "file") {
      counted.CountFile(value("kind"));
    } else {
      EXPECT_EQ(what, "missing") << line;
      ++counted.Missing;
    }
  }
  EXPECT_GT(counted.Total(), 100u);
  EXPECT_EQ(last, sb::SummaryJson(counted, 1));
  for (bool json : {false, true}) {
    auto first = Run(names, json, 1, true);
    for (int round = 0; round < 3; ++round) {
      auto eight = Run(names, json, 8, true);
      EXPECT_EQ(eight.second, 1);
      EXPECT_TRUE(eight.first == first.first) << (json ? "JSON" : "text") << " round " << round;
    }
  }
  EXPECT_NE(Run(names, false, 8, true).first.find(sb::SummaryTable(counted)), std::string::npos);
}

}  // namespace
}  // namespace sbtest
