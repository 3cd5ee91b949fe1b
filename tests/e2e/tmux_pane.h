// A program on a real terminal: a pane of 80 x 25 in a private tmux server,
// typed at with send-keys and read back, glyphs and colours, with
// capture-pane.
//
//   TmuxPane pane(script);                 // sh script, run in the pane
//   pane.WaitFor("(File info)");
//   pane.Send({"F1"});
//   PaneCell cell = pane.Cells()[2][1];     // row 2, column 1
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace sbtest {

// One cell as capture-pane -e reports it. Colours are ANSI numbers 0-15
// (8-15 the bright ones); -1 is the terminal's default.
struct PaneCell {
  std::string glyph = " ";
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  bool blink = false;
};

using PaneRows = std::vector<std::vector<PaneCell>>;

// The ANSI colours of a PC attribute's foreground and background: the PC
// counts blue, green, cyan, red where ANSI counts red, green, yellow, blue.
inline int AnsiColour(int pcColour) {
  static constexpr int Ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return Ansi[pcColour & 7] + (pcColour & 8);
}
inline bool HasAttr(const PaneCell& cell, int pcAttr) {
  return cell.fg == AnsiColour(pcAttr & 0x0F) && cell.bg == AnsiColour((pcAttr >> 4) & 7) &&
         !cell.reverse;
}

// Reads capture-pane -p -e output into rows of cells, 80 to a row.
inline PaneRows ParseCapture(const std::string& text, int columns = 80) {
  PaneRows rows;
  PaneCell pen;
  std::vector<PaneCell> row;
  auto endRow = [&] {
    while (static_cast<int>(row.size()) < columns) row.push_back(PaneCell{" ", -1, -1});
    rows.push_back(row);
    row.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      endRow();
      ++i;
    } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = text.find_first_of("ABCDEFGHJKSTfmhlsu", i + 2);
      if (end == std::string::npos) break;
      if (text[end] == 'm') {
        std::vector<int> params;
        std::string body = text.substr(i + 2, end - i - 2);
        if (body.empty()) body = "0";
        std::size_t start = 0;
        while (start <= body.size()) {
          std::size_t semi = body.find(';', start);
          if (semi == std::string::npos) semi = body.size();
          params.push_back(std::atoi(body.substr(start, semi - start).c_str()));
          start = semi + 1;
        }
        for (std::size_t p = 0; p < params.size(); ++p) {
          int v = params[p];
          if (v == 0)
            pen = PaneCell{};
          else if (v == 1)
            pen.bold = true;
          else if (v == 22)
            pen.bold = false;
          else if (v == 5)
            pen.blink = true;
          else if (v == 25)
            pen.blink = false;
          else if (v == 7)
            pen.reverse = true;
          else if (v == 27)
            pen.reverse = false;
          else if (v >= 30 && v <= 37)
            pen.fg = v - 30;
          else if (v >= 90 && v <= 97)
            pen.fg = v - 90 + 8;
          else if (v == 39)
            pen.fg = -1;
          else if (v >= 40 && v <= 47)
            pen.bg = v - 40;
          else if (v >= 100 && v <= 107)
            pen.bg = v - 100 + 8;
          else if (v == 49)
            pen.bg = -1;
          else if ((v == 38 || v == 48) && p + 2 < params.size() && params[p + 1] == 5) {
            (v == 38 ? pen.fg : pen.bg) = params[p + 2];
            p += 2;
          }
        }
      }
      i = end + 1;
    } else {
      std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      PaneCell cell = pen;
      cell.glyph = text.substr(i, length);
      row.push_back(cell);
      i += length;
    }
  }
  if (!row.empty()) endRow();
  while (rows.size() < 25) endRow();
  return rows;
}

// The glyphs of a row piece as UTF-8.
inline std::string Glyphs(const PaneRows& rows, int y, int x0, int x1) {
  std::string text;
  for (int x = x0; x <= x1; ++x) text += rows[y][x].glyph;
  return text;
}

class TmuxPane {
 public:
  // Starts a private tmux server whose only pane, 80 x 25, runs script
  // with sh.
  explicit TmuxPane(const std::string& script) {
    static std::atomic<int> counter{0};
    socket_ = "sbv-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    tmux_ = FindTmux();
    std::string file = dir_.Write("pane.sh", script);
    if (tmux_.empty()) return;
    RunOutput started =
        Tmux({"-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "/bin/sh " + file});
    started_ = started.exitCode == 0;
    if (!started_) error_ = started.err;
    if (started_) {
      socketPath_ = Tmux({"display-message", "-p", "#{socket_path}"}).out;
      while (!socketPath_.empty() && socketPath_.back() == '\n') socketPath_.pop_back();
    }
  }
  ~TmuxPane() {
    if (tmux_.empty()) return;
    Tmux({"kill-server"});
    // A killed server may leave its socket behind.
    if (!socketPath_.empty()) ::unlink(socketPath_.c_str());
  }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  bool Started() const { return started_; }
  std::string Error() const { return tmux_.empty() ? "tmux is not installed" : error_; }

  // The screen's text, one line per row.
  std::string Text() { return Tmux({"capture-pane", "-p"}).out; }
  // The same with each line that the terminal wrapped joined again.
  std::string JoinedText() { return Tmux({"capture-pane", "-p", "-J"}).out; }
  // The screen's cells with their colours (-N keeps the blanks at the ends
  // of the rows, which carry colours too).
  PaneRows Cells() { return ParseCapture(Tmux({"capture-pane", "-p", "-e", "-N"}).out); }

  void Send(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys"};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
  }

  // Waits until the screen's text satisfies the test; false when it never
  // does within the time given (generous: the sanitizer build is slow).
  bool WaitUntil(const std::function<bool(const std::string&)>& test, int timeoutMs = 20000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (test(Text())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return false;
  }
  bool WaitFor(const std::string& text, int timeoutMs = 20000) {
    return WaitUntil([&](const std::string& s) { return s.find(text) != std::string::npos; },
                     timeoutMs);
  }
  bool WaitGone(const std::string& text, int timeoutMs = 20000) {
    return WaitUntil([&](const std::string& s) { return s.find(text) == std::string::npos; },
                     timeoutMs);
  }

  // A tmux format of the pane, such as "#{alternate_on}" or "#{pane_pid}".
  std::string Format(const std::string& format) {
    std::string value = Tmux({"display-message", "-p", format}).out;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  void Resize(int columns, int rows) {
    Tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }

 private:
  static std::string FindTmux() {
    for (const char* candidate : {"/usr/bin/tmux", "/usr/local/bin/tmux", "/bin/tmux"})
      if (::access(candidate, X_OK) == 0) return candidate;
    return "";
  }
  RunOutput Tmux(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-L", socket_};
    all.insert(all.end(), args.begin(), args.end());
    return RunCommand(tmux_, all);
  }

  ScratchDir dir_;
  std::string socket_;
  std::string tmux_;
  std::string socketPath_;
  bool started_ = false;
  std::string error_;
};

// A text quoted for sh.
inline std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace sbtest
