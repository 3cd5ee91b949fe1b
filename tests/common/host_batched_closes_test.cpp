#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/file.h"
#include "support/test_support.h"

namespace {

// The descriptors this process has open.
std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

std::vector<std::string> Files(sbtest::ScratchDir& dir, int count) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i)
    paths.push_back(dir.Write("F" + std::to_string(i) + ".BIN", std::string(10, 'x')));
  return paths;
}

// Opens and closes each file as an examination does.
bool OpenAndClose(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    host::InputFile file;
    if (!file.Open(path)) return false;
    file.Close();
  }
  return true;
}

TEST(HostBatchedCloses, ClosedFilesAreHeldUntilARunIsFull) {
  sbtest::ScratchDir dir;
  std::vector<std::string> paths = Files(dir, 40);
  std::size_t before = OpenDescriptors();
  {
    host::BatchedCloses closes;
    EXPECT_EQ(host::BatchedCloses::Active(), &closes);
    ASSERT_TRUE(OpenAndClose({paths.begin(), paths.begin() + 10}));
    EXPECT_EQ(OpenDescriptors(), before + 10);
    // The 32nd closes the run; the eight after it wait.
    ASSERT_TRUE(OpenAndClose({paths.begin() + 10, paths.end()}));
    EXPECT_EQ(OpenDescriptors(), before + 8);
    closes.Flush();
    EXPECT_EQ(OpenDescriptors(), before);
    ASSERT_TRUE(OpenAndClose({paths.begin(), paths.begin() + 5}));
  }
  // The rest went with the object.
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(host::BatchedCloses::Active(), nullptr);
  // Without one, a file is closed at once.
  ASSERT_TRUE(OpenAndClose(paths));
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(HostBatchedCloses, AnotherThreadClosesAtOnce) {
  sbtest::ScratchDir dir;
  std::vector<std::string> paths = Files(dir, 3);
  host::BatchedCloses closes;
  std::size_t before = OpenDescriptors();
  std::thread other([&] {
    EXPECT_EQ(host::BatchedCloses::Active(), nullptr);
    EXPECT_TRUE(OpenAndClose(paths));
  });
  other.join();
  EXPECT_EQ(OpenDescriptors(), before);
}

// With the table nearly full the held descriptors are closed for the next
// open, which then succeeds: no file is reported unreadable for them.
TEST(HostBatchedCloses, AFullTableIsEmptiedForTheNextOpen) {
  sbtest::ScratchDir dir;
  std::vector<std::string> paths = Files(dir, 100);
  EXPECT_EXIT(
      {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = OpenDescriptors() + 4;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        bool opened = false;
        {
          host::BatchedCloses closes;
          opened = OpenAndClose(paths);
        }
        ::_exit(opened ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
