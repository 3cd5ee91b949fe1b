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

namespace sbtest {
namespace {

class CollectionThreadsTest : public sbtest::EnginesTest {
 protected:
  // The output and the exit code of a run over names.
  std::pair<std::string, int> Run(const std::vector<std::string>& names, bool json, unsigned jobs) {
    sb::CollectOptions options;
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

}  // namespace
}  // namespace sbtest
