// Where a user's and the system's own settings files are looked for before
// the program's data directory: $XDG_CONFIG_HOME/sorbel (~/.config/sorbel by
// default), then /etc/sorbel.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/system.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using sbtest::ScratchDir;

// Sets or removes an environment variable for one scope.
class EnvSetting {
 public:
  // The old value is copied before the change, because the pointer getenv returns need not stay
  // valid after setenv or unsetenv. No value removes the variable, which is a different case from
  // setting it to an empty string.
  EnvSetting(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  // A variable that was absent before is removed again, not left behind empty.
  ~EnvSetting() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  EnvSetting(const EnvSetting&) = delete;
  EnvSetting& operator=(const EnvSetting&) = delete;

 private:
  // Only the pointer is kept for the destructor, so the name must outlive the object; the string
  // literals used here do.
  const char* name_;
  // Without a value when the variable was not set at construction.
  std::optional<std::string> old_;
};

TEST(SettingsDirs, TheUsersConfigDirectoryThenEtc) {
  {
    EnvSetting config("XDG_CONFIG_HOME", "/home/sysop/conf");
    // HOME points elsewhere to show that it plays no part once XDG_CONFIG_HOME is absolute.
    EnvSetting home("HOME", "/home/other");
    EXPECT_EQ(host::SettingsDirs(),
              (std::vector<std::string>{"/home/sysop/conf/sorbel/", "/etc/sorbel/"}));
  }
  // Unset, empty or relative (which the XDG rules say to ignore): the
  // default below HOME.
  for (std::optional<std::string> value :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("conf")}) {
    EnvSetting config("XDG_CONFIG_HOME", value);
    // The slash at the end must not be doubled: "/home/sysop/" gives
    // "/home/sysop/.config/sorbel/".
    EnvSetting home("HOME", "/home/sysop/");
    EXPECT_EQ(host::SettingsDirs(),
              (std::vector<std::string>{"/home/sysop/.config/sorbel/", "/etc/sorbel/"}))
        << value.value_or("(unset)");
  }
  // No home to speak of (a BBS door's stripped environment): only /etc.
  for (std::optional<std::string> value :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("relative")}) {
    // Removed so that HOME alone could supply a user's directory.
    EnvSetting config("XDG_CONFIG_HOME", std::nullopt);
    EnvSetting home("HOME", value);
    EXPECT_EQ(host::SettingsDirs(), (std::vector<std::string>{"/etc/sorbel/"}));
  }
}

// Gives each test a user's, a system and a data directory of its own.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { host::OverrideSystemSettingsDir(system_.path() + "/"); }
  // The override is not tied to the fixture's lifetime, so it is taken back here before system_ is
  // deleted.
  void TearDown() override { host::OverrideSystemSettingsDir(""); }

  ScratchDir config_;
  ScratchDir system_;
  ScratchDir data_;
  // Declared after config_, whose path it needs; being destroyed first, it also restores the
  // variable while that directory still exists.
  EnvSetting configHome_{"XDG_CONFIG_HOME", config_.path()};
};

// All three places start with the file, and each removal uncovers the next one, so the removals
// must follow the search order.
TEST_F(SettingsFileTest, TheFirstPlaceThatHoldsTheFileWins) {
  std::string user = config_.Write("sorbel/SB_UNPACK.DAT", "user");
  std::string system = system_.Write("SB_UNPACK.DAT", "system");
  std::string data = data_.Write("SB_UNPACK.DAT", "data");
  std::string dataDir = data_.path() + "/";
  EXPECT_EQ(host::FindSettingsFile("SB_UNPACK.DAT", dataDir), user);
  fs::remove(user);
  EXPECT_EQ(host::FindSettingsFile("SB_UNPACK.DAT", dataDir), system);
  fs::remove(system);
  EXPECT_EQ(host::FindSettingsFile("SB_UNPACK.DAT", dataDir), data);
  fs::remove(data);
  // Found nowhere, the file gives an empty string.
  EXPECT_EQ(host::FindSettingsFile("SB_UNPACK.DAT", dataDir), "");
}

// The search is made for each file by itself: a user's directory that holds one file does not hide
// the others in the data directory.
TEST_F(SettingsFileTest, NeedsNoSorbelDatBesideIt) {
  // A user who changes only the unpackers keeps the shipped extension table.
  data_.Write("SORBEL.DAT", "TXT Text\r\n");
  std::string user = config_.Write("sorbel/SB_UNPACK.DAT", "user");
  EXPECT_EQ(host::FindSettingsFile("SB_UNPACK.DAT", data_.path() + "/"), user);
  EXPECT_EQ(host::FindSettingsFile("SORBEL.DAT", data_.path() + "/"), data_ / "SORBEL.DAT");
}

TEST_F(SettingsFileTest, ADirectoryOfThatNameIsPassedOver) {
  // The user's directory is searched first, so the name is met there as a directory before the
  // system's plain file is reached.
  fs::create_directories(config_ / "sorbel/SORBEL.EXT");
  std::string system = system_.Write("SORBEL.EXT", "F1");
  EXPECT_EQ(host::FindSettingsFile("SORBEL.EXT", data_.path() + "/", true), system);
}

TEST_F(SettingsFileTest, AProfileNameMatchesInAnyCaseWhenAskedTo) {
  std::string user = config_.Write("sorbel/bbs.ext", "F1");
  data_.Write("BBS.EXT", "F2");
  // The path returned carries the spelling on disk, bbs.ext, not the one asked for. Without the
  // last argument the match is exact, so the user's file is passed over for the one in the data
  // directory.
  EXPECT_EQ(host::FindSettingsFile("BBS.EXT", data_.path() + "/", true), user);
  EXPECT_EQ(host::FindSettingsFile("BBS.EXT", data_.path() + "/"), data_ / "BBS.EXT");
}

}  // namespace
