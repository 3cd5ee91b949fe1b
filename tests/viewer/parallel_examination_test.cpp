// Several threads examining different files at once: each has its own open
// file, head and reader, and reads only the tables that the program fills
// before its work begins, so each file shows what it shows alone. Run in
// the ThreadSanitizer build (-DSB_TSAN=ON) this also proves that no two
// examinations share anything they write.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/file_head.h"
#include "support/engines_test.h"
#include "support/test_support.h"
#include "tui/info_lines.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Examine(const std::string& path, host::FileHead& file) {
  std::vector<std::string> lines;
  file.Open(path);
  sb::ForEachInfoLine(file, fs::path(path).filename().string(),
                      [&lines](std::string_view line) { lines.emplace_back(line); });
  file.Close();
  return lines;
}

using ParallelExaminationTest = sbtest::EnginesTest;

TEST_F(ParallelExaminationTest, ArchivesAndOtherFilesOnEightThreads) {
  std::vector<std::string> files;
  for (const char* dir : {"archive", "ident"}) {
    for (const auto& item : fs::recursive_directory_iterator(FixturePath(dir)))
      if (item.is_regular_file()) files.push_back(item.path().string());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 40u);

  std::vector<std::vector<std::string>> alone;
  host::FileHead file;
  for (const std::string& path : files) alone.push_back(Examine(path, file));

  constexpr int Threads = 8, Rounds = 3;
  std::mutex guard;
  std::vector<std::string> differences;
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&, t] {
      host::FileHead mine;
      for (int round = 0; round < Rounds; ++round) {
        // Each thread starts elsewhere in the list, so that at any moment
        // the threads are on different files of different kinds.
        for (std::size_t i = 0; i < files.size(); ++i) {
          std::size_t at =
              (i + static_cast<std::size_t>(t) * files.size() / Threads) % files.size();
          if (Examine(files[at], mine) != alone[at]) {
            std::lock_guard<std::mutex> lock(guard);
            differences.push_back(files[at]);
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(differences.empty()) << differences.size() << " differ, first " << differences[0];
}

}  // namespace
}  // namespace sbtest
