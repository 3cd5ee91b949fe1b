// The collection run on several threads in this process, so that the
// ThreadSanitizer build (-DSB_TSAN=ON) sees every hand-over: the records of
// eight threads come out as one thread writes them, also where a listing
// is written as it grows while other threads finish small files.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_registry.h"
#include "archive/reader_table.h"
#include "ident/ext_table.h"
#include "support/test_support.h"
#include "viewer/collection.h"

namespace sbtest {
namespace {

// A ZIP of stored empty members, far longer to list than a record held whole.
std::string ManyMemberZip(int members) {
  std::string local, central;
  auto u16 = [](std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  };
  auto u32 = [&](std::string& out, unsigned v) {
    u16(out, v & 0xFFFF);
    u16(out, v >> 16);
  };
  for (int i = 0; i < members; ++i) {
    std::string name = "M" + std::to_string(i) + ".TXT";
    unsigned offset = static_cast<unsigned>(local.size());
    u32(local, 0x04034B50);
    for (unsigned v : {10u, 0u, 0u, 0x6000u, 0x1F0Fu}) u16(local, v);
    for (int k = 0; k < 3; ++k) u32(local, 0);
    u16(local, static_cast<unsigned>(name.size()));
    u16(local, 0);
    local += name;
    u32(central, 0x02014B50);
    for (unsigned v : {20u, 10u, 0u, 0u, 0x6000u, 0x1F0Fu}) u16(central, v);
    for (int k = 0; k < 3; ++k) u32(central, 0);
    u16(central, static_cast<unsigned>(name.size()));
    for (int k = 0; k < 4; ++k) u16(central, 0);
    u32(central, 0);
    u32(central, offset);
    central += name;
  }
  std::string end;
  u32(end, 0x06054B50);
  u16(end, 0);
  u16(end, 0);
  u16(end, static_cast<unsigned>(members));
  u16(end, static_cast<unsigned>(members));
  u32(end, static_cast<unsigned>(central.size()));
  u32(end, static_cast<unsigned>(local.size()));
  u16(end, 0);
  return local + central + end;
}

class CollectionThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sb::ExtTable.LoadFrom(std::string(SB_BINARY_DIR) + "/");
    sb::RegisterAllReaders();
  }
  void TearDown() override {
    sb::ReleaseReaders();
    sb::ExtTable.Release();
  }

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
  for (int i = 0; i < 6; ++i) dir.Write("big/" + std::to_string(i) + ".ZIP", ManyMemberZip(1500));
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
