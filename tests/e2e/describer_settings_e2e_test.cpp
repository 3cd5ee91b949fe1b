// ext_sb with a user's own settings in ~/.config/sorbel (or $XDG_CONFIG_HOME/
// sorbel): a keystroke profile and an SB_UNPACK.DAT there win over the ones
// in the program's data directory, and no SORBEL.DAT is needed beside them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "describer_pane.h"
#include "support/test_support.h"

namespace sbtest {
namespace {

using DescriberSettings = DescriberPaneTest;

TEST_F(DescriberSettings, AProfileInTheUsersConfigDirectoryIsTaken) {
  ScratchDir home;
  // The program's data directory holds a profile of the same name that
  // would type something else.
  std::string name = "SBCONF" + std::to_string(::getpid());
  std::string shipped = BinaryPath(name + ".EXT");
  std::ofstream(shipped) << "n o CR\r\n";
  home.Write(".config/sorbel/" + name + ".EXT", "o k CR\r\n");
  std::string upload = up_ + "/notes.txt";
  std::ofstream(upload) << "text\r\n";
  auto pane = Start({upload, "/EXT:" + name, "/-QUIET"}, "read -r got; echo \"GOT=$got.\"",
                    {"HOME=" + home.path(), "XDG_CONFIG_HOME="});
  int code = Finish(*pane);
  bool got = pane->WaitFor("GOT=ok.");
  fs::remove(shipped);
  ASSERT_EQ(code, 0) << pane->Text();
  EXPECT_TRUE(got) << pane->Text();
}

TEST_F(DescriberSettings, AnUnpackerFileInXdgConfigHomeRedefinesTheRows) {
  ScratchDir config;
  config.Write("sorbel/SB_UNPACK.DAT",
               ": the user's own unzip\r\n7 0 no-such-unzip-sb -o $F -d $T\r\n");
  std::ofstream(up_ + "/A.TXT") << "a";
  std::ofstream(up_ + "/B.TXT") << "b";
  std::string upload = MakeZip("TWO.ZIP", {"A.TXT", "B.TXT"});
  auto pane = Start({upload, "/-QUIET"}, "", {"XDG_CONFIG_HOME=" + config.path()});
  ASSERT_EQ(Finish(*pane), 1) << pane->Text();
  EXPECT_NE(pane->Text().find("no-such-unzip-sb"), std::string::npos) << pane->Text();
  EXPECT_FALSE(Exists(Sb()));
  ExpectOnlyInBbs({});
}

}  // namespace
}  // namespace sbtest
