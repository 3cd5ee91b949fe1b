/*
 * Installs the build into a scratch prefix with cmake, checks that the programs, table and manual
 * pages landed there, then runs the installed nc_sb on a sample file. The sample's extension and
 * the expected description both come from the installed SORBEL.DAT, so the test needs no fixed
 * entry.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/test_support.h"

namespace {

using sbtest::RunCommand;
using sbtest::ScratchDir;

// stat follows symbolic links, so a link to a regular file counts; a missing path gives false.
bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The first entry of the shipped table in plain ASCII, as "EXT" and its description.
std::pair<std::string, std::string> FirstEntry(const std::string& table) {
  std::size_t start = 0;
  while (start < table.size()) {
    std::size_t end = table.find('\n', start);
    if (end == std::string::npos) end = table.size();
    std::string line = table.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    bool ascii = true;
    // Bytes from 0x80 up fail whether char is signed (negative, below the blank) or unsigned
    // (above 0x7E).
    for (char c : line) ascii = ascii && c >= ' ' && c < 0x7F;
    // "TXT Plain text" passes and gives {"TXT", "Plain text"}; a line starting with a colon or
    // with only blanks after column 3 is passed over.
    if (ascii && line.size() > 4 && line[0] != ':' && line[3] == ' ' &&
        line.find_first_not_of(' ', 4) != std::string::npos)
      return {line.substr(0, 3), line.substr(4)};
    start = end + 1;
  }
  // The empty pair makes the caller's check for a three-letter extension fail.
  return {};
}

// cmake --install lays out programs, data and manual pages so that the
// installed nc_sb finds SORBEL.DAT by itself, as a user's copy would.
TEST(InstallTest, InstalledViewerFindsItsDataWithoutTheVariable) {
  ScratchDir prefix;
  auto install =
      RunCommand(SB_CMAKE_COMMAND, {"--install", SB_BINARY_DIR, "--prefix", prefix.path()});
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;

  std::string program = prefix / "bin/nc_sb";
  ASSERT_TRUE(IsFile(program));
  EXPECT_TRUE(IsFile(prefix / "share/sorbel/SORBEL.DAT"));
  EXPECT_TRUE(IsFile(prefix / "share/man/man1/nc_sb.1.gz"));
  if (IsFile(prefix / "bin/ext_sb")) {
    EXPECT_TRUE(IsFile(prefix / "share/man/man1/ext_sb.1.gz"));
  }

  auto [ext, text] = FirstEntry(sbtest::ReadFile(prefix / "share/sorbel/SORBEL.DAT"));
  ASSERT_EQ(ext.size(), 3u) << "no entry in the installed SORBEL.DAT";
  ScratchDir files;
  std::string file = files.Write("SAMPLE." + ext, "\x01\x02\xff\xff");
  // The working directory holds just the sample, so no table can be picked up from there.
  auto run = RunCommand(program, {"--print", file}, {"SORBEL="}, files.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  EXPECT_NE(run.out.find("    " + trimmed), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("(?)"), std::string::npos) << run.out;
}

}  // namespace
