// The keystroke profile's line translated into the KeyString, and the
// KeyString into the bytes pushed into the terminal's input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "describer/keystrokes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The extended keys become this terminal description's key sequences.
  ::setenv("TERM", "xterm", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The profile's first line, as LoadKeystrokeProfile reads it: up to its
  // line end, at most 255 characters.
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.substr(0, line.find('\n'));
  if (line.size() > 255) line.resize(255);

  std::string tokens = line;
  std::size_t before = tokens.size();
  while (!tokens.empty()) {
    sb::ShortString<sb::KeyTokenMax> token = sb::NextKeyToken(tokens);
    if (token.size() > sb::KeyTokenMax || tokens.size() >= before) std::abort();
    before = tokens.size();
  }

  sb::KeyStringText keys = sb::TranslateKeys(line);
  if (keys.size() > sb::KeyStringMax) std::abort();
  std::string bytes = sb::TerminalBytesOf(keys.view());
  volatile std::size_t sink = bytes.size();
  (void)sink;
  return 0;
}
