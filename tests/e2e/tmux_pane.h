// A program on a real terminal for the end-to-end tests: it runs in a pane
// of a private tmux server, keys go in with send-keys and the screen comes
// back with capture-pane, colours included.
#pragma once

#include <unistd.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace sbtest {

inline std::string FindTmux() {
  std::stringstream path(RunCommand("/usr/bin/env", {"sh", "-c", "command -v tmux"}).out);
  std::string found;
  std::getline(path, found);
  return found;
}

// One cell of a captured pane: its glyph and its colours in the terminal's
// numbering (0-7, 8-15 the bright ones, -1 the default).
struct PaneCell {
  std::string glyph;
  int fg = -1;
  int bg = -1;
};

// The cells of `capture-pane -e -p` output; the SGR state runs on across
// the lines as tmux writes it.
inline std::vector<std::vector<PaneCell>> ParsePane(const std::string& text) {
  std::vector<std::vector<PaneCell>> rows(1);
  PaneCell state;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = text.find_first_of("ABCDEFGHJKSTfmhlr", i + 2);
      if (end == std::string::npos) break;
      if (text[end] == 'm') {
        std::vector<int> codes;
        std::stringstream params(text.substr(i + 2, end - i - 2));
        std::string code;
        while (std::getline(params, code, ';')) codes.push_back(code.empty() ? 0 : std::stoi(code));
        if (codes.empty()) codes.push_back(0);
        for (std::size_t k = 0; k < codes.size(); ++k) {
          int n = codes[k];
          if (n == 0) {
            state = PaneCell{};
          } else if (n >= 30 && n <= 37) {
            state.fg = n - 30;
          } else if (n >= 90 && n <= 97) {
            state.fg = n - 90 + 8;
          } else if (n == 39) {
            state.fg = -1;
          } else if (n >= 40 && n <= 47) {
            state.bg = n - 40;
          } else if (n >= 100 && n <= 107) {
            state.bg = n - 100 + 8;
          } else if (n == 49) {
            state.bg = -1;
          } else if ((n == 38 || n == 48) && k + 2 < codes.size() && codes[k + 1] == 5) {
            (n == 38 ? state.fg : state.bg) = codes[k + 2];
            k += 2;
          }
        }
      }
      i = end + 1;
      continue;
    }
    std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    PaneCell cell = state;
    cell.glyph = text.substr(i, length);
    rows.back().push_back(cell);
    i += length;
  }
  return rows;
}

class TmuxPane {
 public:
  // Starts a detached server of its own with one pane running the shell
  // command.
  TmuxPane(int width, int height, const std::string& command) {
    static int counter = 0;
    socket_ = "sbdesc-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    auto run = Tmux(
        {"new-session", "-d", "-x", std::to_string(width), "-y", std::to_string(height), command});
    started_ = run.exitCode == 0;
  }
  ~TmuxPane() { Tmux({"kill-server"}); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  bool Started() const { return started_; }

  RunOutput Tmux(std::vector<std::string> args) {
    std::vector<std::string> all = {"-L", socket_, "-f", "/dev/null"};
    all.insert(all.end(), args.begin(), args.end());
    return RunCommand(tmux_, all, {"TMUX="});
  }
  std::string Screen() { return Tmux({"capture-pane", "-p", "-N", "-t", "0"}).out; }
  std::vector<std::vector<PaneCell>> Cells() {
    return ParsePane(Tmux({"capture-pane", "-p", "-e", "-N", "-t", "0"}).out);
  }
  // The glyphs of row y from column x0 to x1.
  std::string Row(int y, int x0, int x1) {
    auto cells = Cells();
    std::string text;
    if (y >= static_cast<int>(cells.size())) return text;
    for (int x = x0; x <= x1 && x < static_cast<int>(cells[y].size()); ++x)
      text += cells[y][x].glyph;
    return text;
  }
  void Keys(std::vector<std::string> keys) {
    std::vector<std::string> args = {"send-keys", "-t", "0"};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
  }
  std::string Format(const std::string& format) {
    std::string out = Tmux({"display-message", "-p", "-t", "0", format}).out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // Waits until the pane's text holds what; false after fifteen seconds.
  bool WaitFor(const std::string& what) {
    return WaitUntil([&] { return Screen().find(what) != std::string::npos; });
  }
  static bool WaitUntil(const std::function<bool()>& done) {
    using namespace std::chrono_literals;
    for (auto until = std::chrono::steady_clock::now() + 15s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(30ms))
      if (done()) return true;
    return false;
  }

 private:
  std::string tmux_ = FindTmux();
  std::string socket_;
  bool started_ = false;
};

}  // namespace sbtest
