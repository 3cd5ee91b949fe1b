// nc_sb --print on very large inputs stays small and reads only the heads and
// headers its kinds need: a 2 GiB sparse file, a ZIP of 100,000 members spread
// over 1.6 GB (the member data are holes, so reading any of it would show)
// and a directory of 100,000 files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr long MaxResidentKiB = 16 * 1024;
constexpr std::int64_t MiB = 1024 * 1024;
constexpr int ManyMembers = 100000;

struct Usage {
  int exitCode = -1;
  long maxResidentKiB = 0;
  std::int64_t bytesRead = 0;  // what the program asked of read() and its kin
  std::string out;
};

// Runs nc_sb with its output into files and takes its resource use from the
// kernel: peak resident set from wait4, bytes read from /proc/<pid>/io while
// the child is still a zombie.
Usage RunMeasured(const sbtest::ScratchDir& scratch, const std::vector<std::string>& args) {
  std::string program = sbtest::BinaryPath("nc_sb");
  std::string outPath = scratch / "stdout.txt";
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open("/dev/null", O_WRONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  Usage usage;
  siginfo_t info{};
  ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string line; std::getline(io, line);) {
    if (line.rfind("rchar:", 0) == 0) usage.bytesRead = std::stoll(line.substr(6));
  }
  int status = 0;
  rusage resources{};
  ::wait4(pid, &status, 0, &resources);
  usage.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  usage.maxResidentKiB = resources.ru_maxrss;
  usage.out = sbtest::ReadFile(outPath);
  return usage;
}

std::size_t LineCount(const std::string& text) {
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

void PutLE(std::string& bytes, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A stored ZIP whose members are Spacing bytes apart, their data left as
// holes, followed by its central directory and end record.
std::string WriteSpreadZip(const sbtest::ScratchDir& scratch, int members) {
  constexpr std::uint32_t Spacing = 16384;
  constexpr std::uint32_t DosStamp = (14u << 25) | (6u << 21) | (1u << 16) | (12u << 11);
  std::string path = scratch / "MANY.ZIP";
  std::ofstream zip(path, std::ios::binary);
  std::string central;
  for (int i = 0; i < members; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%06d.TXT", i);
    auto nameLength = static_cast<std::uint32_t>(std::strlen(name));
    std::uint32_t size = Spacing - 30 - nameLength;
    std::uint32_t offset = static_cast<std::uint32_t>(i) * Spacing;
    std::string local = "PK\x03\x04";
    PutLE(local, 10, 2);           // version needed
    PutLE(local, 0, 2);            // flags
    PutLE(local, 0, 2);            // stored
    PutLE(local, DosStamp, 4);     // time and date
    PutLE(local, 0x12345678u, 4);  // CRC
    PutLE(local, size, 4);         // compressed size
    PutLE(local, size, 4);         // uncompressed size
    PutLE(local, nameLength, 2);
    PutLE(local, 0, 2);  // extra field
    local += name;
    zip.seekp(offset);
    zip.write(local.data(), static_cast<std::streamsize>(local.size()));
    central += "PK\x01\x02";
    PutLE(central, 20, 2);           // made by
    central += local.substr(4, 26);  // version needed .. extra length
    PutLE(central, 0, 2);            // comment length
    PutLE(central, 0, 2);            // disk
    PutLE(central, 0, 2);            // internal attributes
    PutLE(central, 0, 4);            // external attributes
    PutLE(central, offset, 4);
    central += name;
  }
  std::uint32_t centralStart = static_cast<std::uint32_t>(members) * Spacing;
  std::string end = "PK\x05\x06";
  PutLE(end, 0, 4);
  PutLE(end, static_cast<std::uint32_t>(members & 0xFFFF), 2);
  PutLE(end, static_cast<std::uint32_t>(members & 0xFFFF), 2);
  PutLE(end, static_cast<std::uint32_t>(central.size()), 4);
  PutLE(end, centralStart, 4);
  PutLE(end, 0, 2);
  zip.seekp(centralStart);
  zip.write(central.data(), static_cast<std::streamsize>(central.size()));
  zip.write(end.data(), static_cast<std::streamsize>(end.size()));
  return path;
}

class ResourceBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (sbtest::SanitizedBuild) GTEST_SKIP() << "the sanitizers' own memory hides the program's";
  }
  sbtest::ScratchDir scratch_;
};

TEST_F(ResourceBoundsTest, SparseFileOfTwoGiB) {
  std::string path = scratch_ / "HUGE.DAT";
  { std::ofstream(path, std::ios::binary); }
  fs::resize_file(path, 2048 * MiB);
  Usage usage = RunMeasured(scratch_, {"--print", path});
  EXPECT_EQ(usage.exitCode, 0);
  EXPECT_NE(usage.out.find(" HUGE.DAT:"), std::string::npos) << usage.out;
  EXPECT_LT(usage.maxResidentKiB, MaxResidentKiB);
  EXPECT_LT(usage.bytesRead, 1 * MiB);
}

TEST_F(ResourceBoundsTest, ZipOfHundredThousandMembers) {
  std::string path = WriteSpreadZip(scratch_, ManyMembers);
  Usage usage = RunMeasured(scratch_, {"--print", path});
  EXPECT_EQ(usage.exitCode, 0);
  EXPECT_NE(usage.out.find("F099999.TXT"), std::string::npos);
  EXPECT_GE(LineCount(usage.out), static_cast<std::size_t>(ManyMembers));
  EXPECT_LT(usage.maxResidentKiB, MaxResidentKiB);
  // A member's header and name at most, never its data.
  EXPECT_LT(usage.bytesRead, ManyMembers * 512 + 1 * MiB);
}

TEST_F(ResourceBoundsTest, DirectoryOfHundredThousandFiles) {
  std::string dir = scratch_ / "MANY";
  fs::create_directory(dir);
  for (int i = 0; i < ManyMembers; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "/F%06d.TXT", i);
    int fd = ::open((dir + name).c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  for (const std::string& spec : {dir, dir + "/F09999?.TXT", dir + "/*"}) {
    Usage usage = RunMeasured(scratch_, {"--print", spec});
    EXPECT_LE(usage.exitCode, 1) << spec;
    EXPECT_LT(usage.maxResidentKiB, MaxResidentKiB) << spec;
    EXPECT_LT(usage.bytesRead, 1 * MiB) << spec;
  }
}

}  // namespace
