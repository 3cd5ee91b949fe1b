// The bash completions offer every option that the programs' --help lists,
// read from the help itself, so that an option added to one is missed in
// the other by this test rather than by a user.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace sbtest {
namespace {

using Words = std::set<std::string>;

// The options of a --help text: the words at the start of its indented
// lines that begin with '-', or with 'x' and a capital (ext_sb's options,
// written with any first character), separated by ", "; a value's name
// after ':' or '=' is left out ("--jobs=N" is "--jobs=", "xEXT:NAME"
// "xEXT:").
Words HelpOptions(const std::string& help) {
  Words options;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    std::size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || at < 2) continue;
    for (;;) {
      const bool dashed = line[at] == '-';
      const bool anyLead = line[at] == 'x' && at + 1 < line.size() &&
                           ((line[at + 1] >= 'A' && line[at + 1] <= 'Z') || line[at + 1] == '-');
      if (!dashed && !anyLead) break;
      std::size_t end = line.find_first_of(" ,", at);
      std::string word = line.substr(at, end == std::string::npos ? end : end - at);
      std::size_t value = word.find_first_of(":=");
      if (value != std::string::npos) word = word.substr(0, value + 1);
      options.insert(word);
      if (end == std::string::npos || line.compare(end, 2, ", ") != 0) break;
      at = end + 2;
    }
  }
  return options;
}

// What the completion function offers for the words of a command line
// (the last one being completed).
Words Offered(const std::string& program, const std::string& words) {
  std::string file = SB_SOURCE_DIR "/packaging/bash-completion/" + program;
  std::string script = "source " + file + "; COMP_WORDS=(" + words +
                       "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _" + program +
                       "; printf '%s\\n' \"${COMPREPLY[@]}\"";
  RunOutput run = RunCommand("/bin/bash", {"--norc", "--noprofile", "-c", script});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  Words offered;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) offered.insert(line);
  return offered;
}

std::string Shown(const Words& words) {
  std::string text;
  for (const std::string& word : words) text += word + " ";
  return text;
}

class Completions : public ::testing::Test {
 protected:
  void SetUp() override { SB_NEED_PROGRAM("/bin/bash"); }
};

TEST_F(Completions, NcSbOffersEveryOptionOfItsHelp) {
  RunOutput help = RunCommand(BinaryPath("nc_sb"), {"--help"});
  ASSERT_EQ(help.exitCode, 0);
  Words options = HelpOptions(help.out);
  // The parse finds what the help is known to hold.
  for (const char* known : {"--json", "-r", "--summary", "--jobs=", "-h", "--version"})
    EXPECT_EQ(options.count(known), 1u) << known << " in " << Shown(options);
  EXPECT_EQ(Offered("nc_sb", "nc_sb -"), options) << Shown(options);
  // Each is offered alone once it is told apart.
  for (const std::string& option : options)
    if (option.size() > 2) {
      Words one = Offered("nc_sb", "nc_sb " + option);
      EXPECT_EQ(one.count(option), 1u) << option;
    }
}

TEST_F(Completions, ExtSbOffersEveryOptionOfItsHelp) {
  RunOutput help = RunCommand(BinaryPath("ext_sb"), {"--help"}, {"TERM="});
  ASSERT_EQ(help.exitCode, 0);
  Words options = HelpOptions(help.out);
  for (const char* known : {"xAUTO", "xOUT:", "--auto", "--output=", "x-QUIET", "-h"})
    EXPECT_EQ(options.count(known), 1u) << known << " in " << Shown(options);
  // The help and the version come alone, in the upload's place; the rest
  // after the upload, with '/' or '-' in front of the x-options.
  Words first, slashed, dashed;
  for (const std::string& option : options) {
    if (option == "-h" || option == "--help" || option == "--version")
      first.insert(option);
    else if (option[0] == 'x') {
      slashed.insert("/" + option.substr(1));
      dashed.insert("-" + option.substr(1));
    } else
      dashed.insert(option);
  }
  EXPECT_EQ(Offered("ext_sb", "ext_sb -"), first) << Shown(options);
  EXPECT_EQ(Offered("ext_sb", "ext_sb /up/FILE.ZIP /"), slashed) << Shown(options);
  EXPECT_EQ(Offered("ext_sb", "ext_sb /up/FILE.ZIP -"), dashed) << Shown(options);
  // The upload itself is a file name, even one starting with '/'.
  EXPECT_EQ(Offered("ext_sb", "ext_sb /"), Words{});
}

}  // namespace
}  // namespace sbtest
