// The README's previewer recipes for ranger and lf, run as those file
// managers run them: an MDCD archive is told by its content and shown by
// nc_sb, while a Markdown file, which ends in .md as well, is left to the
// file manager's own preview (lf's script shows it as text).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_support.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;

// The first code block after the mark in the README, without the two
// blanks of its list item.
std::string CodeBlockAfter(const std::string& mark) {
  std::string readme = ReadFile(SB_SOURCE_DIR "/README.md");
  std::size_t at = readme.find(mark);
  if (at == std::string::npos) return "";
  std::size_t open = readme.find("```sh\n", at);
  std::size_t close = readme.find("  ```\n", open);
  std::string block = readme.substr(open + 6, close - open - 6);
  std::string text;
  std::size_t start = 0;
  while (start < block.size()) {
    std::size_t end = block.find('\n', start);
    std::string line = block.substr(start, end - start);
    text += (line.rfind("  ", 0) == 0 ? line.substr(2) : line) + "\n";
    start = end + 1;
  }
  return text;
}

class PreviewerRecipes : public ::testing::Test {
 protected:
  void SetUp() override {
    SB_NEED_PROGRAM("/bin/sh");
    fs::copy_file(SB_SOURCE_DIR "/tests/fixtures/archive/mdcd_plain.md", dir_ / "FILES.MD");
    std::ofstream(dir_ / "README.md") << "# Notes\n\nPlain words.\n";
    path_ = "PATH=" + fs::path(BinaryPath("nc_sb")).parent_path().string() + ":/usr/bin:/bin";
    archiveLines_ = RunCommand(BinaryPath("nc_sb"), {"--print", dir_ / "FILES.MD"}).out;
    ASSERT_NE(archiveLines_.find("Compressor: MDCD"), std::string::npos) << archiveLines_;
  }
  ScratchDir dir_;
  std::string path_;
  std::string archiveLines_;
};

TEST_F(PreviewerRecipes, LfShowsAnMdcdArchiveAndAMarkdownFileAsText) {
  std::string script = dir_.Write("preview", CodeBlockAfter("- **lf**"));
  ASSERT_EQ(script.empty(), false);
  RunOutput archive = RunCommand("/bin/sh", {script, dir_ / "FILES.MD"}, {path_});
  EXPECT_EQ(archive.exitCode, 0) << archive.err;
  EXPECT_EQ(archive.out, archiveLines_);
  RunOutput markdown = RunCommand("/bin/sh", {script, dir_ / "README.md"}, {path_});
  EXPECT_EQ(markdown.exitCode, 0) << markdown.err;
  EXPECT_EQ(markdown.out, "# Notes\n\nPlain words.\n");
}

// The recipe is a case of scope.sh's handle_extension, which is given the
// extension in lower case; a file that it does not take goes on to the
// next handler (here: exit code 9).
TEST_F(PreviewerRecipes, RangerShowsAnMdcdArchiveAndPassesAMarkdownFileOn) {
  std::string cases = CodeBlockAfter("- **ranger**");
  ASSERT_NE(cases.find("md)"), std::string::npos) << cases;
  std::string script = dir_.Write("scope.sh",
                                  "FILE_PATH=$1\nFILE_EXTENSION_LOWER=$2\n"
                                  "case \"${FILE_EXTENSION_LOWER}\" in\n" +
                                      cases + "esac\nexit 9\n");
  RunOutput archive = RunCommand("/bin/sh", {script, dir_ / "FILES.MD", "md"}, {path_});
  EXPECT_EQ(archive.exitCode, 5) << archive.err;
  EXPECT_EQ(archive.out, archiveLines_);
  RunOutput markdown = RunCommand("/bin/sh", {script, dir_ / "README.md", "md"}, {path_});
  EXPECT_EQ(markdown.exitCode, 9) << markdown.err;
  EXPECT_EQ(markdown.out, "");
}

}  // namespace
}  // namespace sbtest
