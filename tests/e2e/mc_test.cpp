// nc_sb in the real Midnight Commander (tmux at 80 x 25), set up as the
// README says with the snippets of packaging/mc: F3 on an archive shows the
// "(Compressed file info)" window, Enter still opens the archive as mc does,
// and F2 shows mc's own user menu with our entry added.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/tmux_pane.h"
#include "support/test_support.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;

constexpr const char* Mc = "/usr/bin/mc";

class McTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {Mc, "/usr/bin/unzip", "/usr/bin/tmux"}) SB_NEED_PROGRAM(tool);
    fs::create_directories(files_.path() + "/in");
    fs::copy_file(SB_SOURCE_DIR "/samples/SAMPLE.ZIP", files_.path() + "/in/SAMPLE.ZIP");
  }

  // The pane's script: a home of its own, the README's set-up commands with
  // the snippets from the source tree in place of /usr/share/sorbel/mc, then
  // mc without a subshell in a directory holding SAMPLE.ZIP alone.
  std::string Script(const std::string& dir = "in") const {
    std::string home = ShellQuoted(home_.path());
    std::string snippets = ShellQuoted(SB_SOURCE_DIR "/packaging/mc");
    std::string buildDir = ShellQuoted(fs::path(BinaryPath("nc_sb")).parent_path().string());
    return "export HOME=" + home + " XDG_CONFIG_HOME= XDG_DATA_HOME= XDG_CACHE_HOME= SORBEL=" +
           " TERM=screen-256color TZ=UTC PATH=" + buildDir + ":/usr/bin:/bin\n" +
           "snippets=" + snippets + "\n" +
           // The extension file: mc's own, our sections first.
           "mkdir -p ~/.config/mc\n"
           "[ -e ~/.config/mc/mc.ext.ini ] || cp /etc/mc/mc.ext.ini ~/.config/mc/\n"
           "sed -i \"/^Version=/r $snippets/mc.ext.ini\" ~/.config/mc/mc.ext.ini\n"
           // The user menu: mc's own, our entry appended.
           "[ -e ~/.config/mc/menu ] || cp /etc/mc/mc.menu ~/.config/mc/menu\n"
           "cat \"$snippets/menu\" >>~/.config/mc/menu\n"
           "cd " +
           ShellQuoted(files_.path() + "/" + dir) +
           " && mc -u\necho \"MCEXIT=$?\"\nexec sleep 600\n";
  }
  // Waits for mc's panels with the cursor on SAMPLE.ZIP.
  static void OnTheArchive(TmuxPane& pane) {
    ASSERT_TRUE(pane.Started()) << pane.Error();
    ASSERT_TRUE(pane.WaitFor("10Quit")) << pane.Text();
    ASSERT_TRUE(pane.WaitFor("SAMPLE.ZIP")) << pane.Text();
    pane.Send({"Down"});
    // The left panel's mini status line names the file under the cursor.
    ASSERT_TRUE(pane.WaitUntil([](const std::string& screen) {
      std::size_t rule = screen.find("\n\u251C");
      if (rule == std::string::npos) return false;
      std::size_t line = screen.find('\n', rule + 1);
      if (line == std::string::npos) return false;
      std::string status = screen.substr(line + 1, screen.find('\n', line + 1) - line - 1);
      return status.rfind("\u2502 SAMPLE.ZIP ", 0) == 0 ||
             status.rfind("\u2502SAMPLE.ZIP ", 0) == 0;
    })) << pane.Text();
  }
  // Moves the cursor down until the mini status line names the file.
  static void OnFile(TmuxPane& pane, const std::string& name) {
    ASSERT_TRUE(pane.Started()) << pane.Error();
    ASSERT_TRUE(pane.WaitFor("10Quit")) << pane.Text();
    ASSERT_TRUE(pane.WaitFor(name)) << pane.Text();
    auto statusNames = [&name](const std::string& screen) {
      std::size_t rule = screen.find("\n\u251C");
      if (rule == std::string::npos) return false;
      std::size_t line = screen.find('\n', rule + 1);
      if (line == std::string::npos) return false;
      std::string status = screen.substr(line + 1, screen.find('\n', line + 1) - line - 1);
      return status.rfind("\u2502 " + name + " ", 0) == 0 ||
             status.rfind("\u2502" + name + " ", 0) == 0;
    };
    for (int step = 0; step < 6 && !pane.WaitUntil(statusNames, 1500); ++step) pane.Send({"Down"});
    ASSERT_TRUE(statusNames(pane.Text())) << pane.Text();
  }
  static void ExpectOurWindow(TmuxPane& pane) {
    ASSERT_TRUE(pane.WaitFor("(Compressed file info)")) << pane.Text();
    ASSERT_TRUE(pane.WaitFor("[ESC] = exit.")) << pane.Text();
    std::string screen = pane.Text();
    EXPECT_NE(screen.find("12:34:00 05 Mar 1995 68A138DD README.TXT"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Compressor: PK(un)zip 2.0"), std::string::npos) << screen;
    // Esc gives mc's screen back.
    pane.Send({"Escape"});
    ASSERT_TRUE(pane.WaitGone("(Compressed file info)")) << pane.Text();
    ASSERT_TRUE(pane.WaitFor("10Quit")) << pane.Text();
  }
  static void Quit(TmuxPane& pane) {
    pane.Send({"F10"});
    EXPECT_TRUE(pane.WaitFor("MCEXIT=0")) << pane.Text();
  }

  ScratchDir home_;
  ScratchDir files_;
};

TEST_F(McTest, F3OnAnArchiveShowsTheWindowAndEnterStillOpensIt) {
  TmuxPane pane(Script());
  OnTheArchive(pane);
  pane.Send({"F3"});
  ExpectOurWindow(pane);
  // Enter: mc's own archive browsing, its members in the panel.
  pane.Send({"Enter"});
  ASSERT_TRUE(pane.WaitFor("SAMPLE.ZIP/uzip://")) << pane.Text();
  ASSERT_TRUE(pane.WaitFor("README.TXT")) << pane.Text();
  std::string screen = pane.Text();
  EXPECT_NE(screen.find("FILE_ID.DIZ"), std::string::npos) << screen;
  EXPECT_NE(screen.find("/DOC"), std::string::npos) << screen;
  Quit(pane);
}

// An MDCD archive and a Markdown file both end in .md: the archive is told
// by its content, and F3 and Enter on README.md do what mc does without our
// sections (its viewer; the markdown section's editor).
TEST_F(McTest, AnMdcdArchiveIsToldByItsContentAndReadmeMdIsLeftToMc) {
  SB_NEED_PROGRAM("/usr/bin/file");
  fs::create_directories(files_.path() + "/md");
  fs::copy_file(SB_SOURCE_DIR "/tests/fixtures/archive/mdcd_plain.md",
                files_.path() + "/md/FILES.MD");
  std::ofstream(files_.path() + "/md/README.md") << "# Notes\n\nPlain *Markdown* words.\n";
  // The editor that mc's markdown section opens: it leaves what it was
  // given beside the files.
  std::string editor = home_.Write(
      "editor", "#!/bin/sh\necho \"$@\" >" + ShellQuoted(files_.path() + "/edited") + "\n");
  fs::permissions(editor, fs::perms::owner_all);
  TmuxPane pane("export EDITOR=" + ShellQuoted(editor) + "\n" + Script("md"));

  OnFile(pane, "FILES.MD");
  pane.Send({"F3"});
  ASSERT_TRUE(pane.WaitFor("(Compressed file info)")) << pane.Text();
  EXPECT_TRUE(pane.WaitFor("Compressor: MDCD")) << pane.Text();
  pane.Send({"Escape"});
  ASSERT_TRUE(pane.WaitGone("(Compressed file info)")) << pane.Text();

  OnFile(pane, "README.md");
  pane.Send({"F3"});
  // mc's own viewer, with the file's text.
  ASSERT_TRUE(pane.WaitFor("Plain *Markdown* words.")) << pane.Text();
  std::string screen = pane.Text();
  EXPECT_EQ(screen.find("(File info)"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("ASCII file"), std::string::npos) << screen;
  pane.Send({"F10"});
  ASSERT_TRUE(pane.WaitFor("10Quit")) << pane.Text();
  pane.Send({"Enter"});
  ASSERT_TRUE(pane.WaitUntil([&](const std::string&) {
    return fs::exists(files_.path() + "/edited");
  })) << pane.Text();
  EXPECT_EQ(ReadFile(files_.path() + "/edited"), files_.path() + "/md/README.md\n");
  EXPECT_EQ(pane.Text().find("(File info)"), std::string::npos) << pane.Text();
  ASSERT_TRUE(pane.WaitFor("10Quit")) << pane.Text();
  Quit(pane);
}

TEST_F(McTest, F2ShowsMcsOwnMenuWithOurEntry) {
  TmuxPane pane(Script());
  OnTheArchive(pane);
  pane.Send({"F2"});
  ASSERT_TRUE(pane.WaitFor("User menu")) << pane.Text();
  ASSERT_TRUE(pane.WaitFor("What is this file (nc_sb)")) << pane.Text();
  std::string menu = pane.Text();
  // Entries of the system's menu are still there.
  EXPECT_NE(menu.find("Compress the current subdirectory (tar.gz)"), std::string::npos) << menu;
  EXPECT_NE(menu.find("View manual page"), std::string::npos) << menu;
  pane.Send({"i"});
  ExpectOurWindow(pane);
  Quit(pane);
}

}  // namespace
}  // namespace sbtest
