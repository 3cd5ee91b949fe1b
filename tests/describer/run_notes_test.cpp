// The notes written to standard error at the end of a run: each once, free
// of anything a terminal could take for a control.
#include "describer/run_notes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace sb {
namespace {

TEST(RunNotes, EachLineIsWrittenOnceAndThenForgotten) {
  std::ostringstream discard;
  WriteNotes(discard);
  AddNote("bubblewrap is missing");
  AddNote("the upload is too large");
  AddNote("bubblewrap is missing");
  // Lines that differ only in control bytes are the same once made harmless.
  AddNote("bad \x1B]0;x");
  AddNote("bad \x9B]0;x");
  std::ostringstream out;
  WriteNotes(out);
  EXPECT_EQ(out.str(),
            "ext_sb: bubblewrap is missing\n"
            "ext_sb: the upload is too large\n"
            "ext_sb: bad ?]0;x\n");
  std::ostringstream again;
  WriteNotes(again);
  EXPECT_EQ(again.str(), "");
}

TEST(RunNotes, HarmlessTextReplacesControlsAndEightBitBytes) {
  const struct {
    std::string text;
    std::string harmless;
  } cases[] = {
      {"plain text ~", "plain text ~"},
      {"\x1B]0;title\x07", "?]0;title?"},
      {"\x1B[31mred", "?[31mred"},
      {"line\r\nend\tx", "line  end x"},
      {std::string("a\0b\x7f", 4), "a?b?"},
      {"\x80\x9B\x9D\xC3\xA9\xFF", "??????"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HarmlessText(c.text), c.harmless) << c.text;
}

}  // namespace
}  // namespace sb
