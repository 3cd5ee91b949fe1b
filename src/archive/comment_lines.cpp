#include "archive/comment_lines.h"

#include <algorithm>
#include <array>

#include "common/cp437.h"
#include "common/helpers.h"

namespace sb {

namespace {

constexpr unsigned char Escape = 0x1B;
constexpr unsigned char EndOfFile = 0x1A;
constexpr std::size_t TabWidth = 8;
// The rows that the cursor moves of an ANSI sequence may reach: far more
// than MaxCommentLines, for the count of the lines not shown.
constexpr std::size_t MaxRows = 4096;

// The comment drawn as a terminal of ANSI.SYS would draw it, on a page of
// MaxRows rows of MaxCommentWidth characters that does not wrap: the
// sequences that move the cursor (up, down, forward, back, to a place,
// saved and restored) move it, and every other sequence (colours, clearing)
// is taken out; LF also goes back to the line's start. BBS art keeps its lines short so: it writes
// a few cells, ends the line, goes up one and forward to where it left off.
class Page {
 public:
  std::vector<std::string> Draw(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      auto c = static_cast<unsigned char>(bytes[at]);
      if (c == Escape && at + 1 < bytes.size() && bytes[at + 1] == '[') {
        at = Sequence(bytes, at + 2);
        continue;
      }
      ++at;
      if (c == '\r') {
        col_ = 0;
      } else if (c == '\n') {
        // A line end of Unix (LF alone) begins the line too.
        Down(1);
        col_ = 0;
      } else if (c == '\t') {
        Put(std::string(TabWidth - col_ % TabWidth, ' '));
      } else if (c == Escape) {
        Put("\\e");
      } else if (c < 0x20 || c == 0x7F) {
        std::string shown = "\\x";
        AppendHex(shown, c, 2, HexCase::Lower);
        Put(shown);
      } else {
        Put(std::string(1, static_cast<char>(c)));
      }
    }
    for (std::string& row : rows_)
      while (!row.empty() && row.back() == ' ') row.pop_back();
    while (!rows_.empty() && rows_.back().empty()) rows_.pop_back();
    return std::move(rows_);
  }

 private:
  // A control sequence from at on: parameter bytes (30h to 3Fh),
  // intermediate bytes (20h to 2Fh), a final byte (40h to 7Eh). One that
  // breaks off before its final byte is taken out as far as it went.
  std::size_t Sequence(std::string_view bytes, std::size_t at) {
    std::array<std::size_t, 2> numbers{};
    std::size_t count = 0;
    bool any = false;
    for (; at < bytes.size(); ++at) {
      auto p = static_cast<unsigned char>(bytes[at]);
      if (p < 0x30 || p > 0x3F) break;
      if (p == ';') {
        if (count < numbers.size()) ++count;
      } else if (p >= '0' && p <= '9' && count < numbers.size()) {
        numbers[count] = std::min<std::size_t>(numbers[count] * 10 + (p - '0'), MaxRows);
        any = true;
      }
    }
    while (at < bytes.size() && bytes[at] >= 0x20 && bytes[at] <= 0x2F) ++at;
    if (at >= bytes.size() || bytes[at] < 0x40 || bytes[at] > 0x7E) return at;
    std::size_t n = any && numbers[0] > 0 ? numbers[0] : 1;
    switch (bytes[at]) {
      case 'A':
        row_ -= std::min(n, row_);
        break;
      case 'B':
        Down(n);
        break;
      case 'C':
        col_ = std::min(col_ + n, MaxCommentWidth);
        break;
      case 'D':
        col_ -= std::min(n, col_);
        break;
      case 'H':
      case 'f':
        row_ = std::min(n, MaxRows) - 1;
        col_ = std::min(numbers[1] > 0 ? numbers[1] - 1 : 0, MaxCommentWidth);
        break;
      case 's':
        saved_ = {row_, col_};
        break;
      case 'u':
        row_ = saved_[0];
        col_ = saved_[1];
        break;
      default:
        break;
    }
    return at + 1;
  }
  void Down(std::size_t n) { row_ = std::min(row_ + n, MaxRows - 1); }
  // Writes text at the cursor and moves it on; nothing past the page's
  // right edge.
  void Put(std::string_view text) {
    if (col_ >= MaxCommentWidth) return;
    if (rows_.size() <= row_) rows_.resize(row_ + 1);
    std::string& row = rows_[row_];
    text = text.substr(0, MaxCommentWidth - col_);
    if (row.size() < col_ + text.size()) row.resize(col_ + text.size(), ' ');
    row.replace(col_, text.size(), text);
    col_ += text.size();
  }

  std::vector<std::string> rows_;
  std::size_t row_ = 0;
  std::size_t col_ = 0;
  std::array<std::size_t, 2> saved_{};
};

}  // namespace

std::vector<std::string> CommentLines(const ArchiveComment& comment) {
  std::vector<std::string> lines = {""};
  if (!comment.Unread.empty()) {
    lines.push_back(" Comment   : Not shown: " + comment.Unread);
    return lines;
  }
  lines.emplace_back(" Comment   :");
  std::string_view text = comment.Bytes;
  while (!text.empty() && (text.back() == EndOfFile || text.back() == '\0')) text.remove_suffix(1);
  std::vector<std::string> drawn = Page().Draw(text);
  std::size_t shown = std::min(drawn.size(), MaxCommentLines);
  for (std::size_t i = 0; i < shown; ++i) lines.push_back(std::move(drawn[i]));
  if (shown < drawn.size())
    lines.push_back(" (" + std::to_string(drawn.size() - shown) +
                    " more lines: nc_sb --json gives the whole comment)");
  if (comment.Cut)
    lines.push_back(" (the comment is cut after its first " + std::to_string(comment.Bytes.size()) +
                    " bytes)");
  return lines;
}

std::string CommentUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      text += c;
    } else {
      AppendUtf8(text, Cp437Glyph(byte));
    }
  }
  return text;
}

}  // namespace sb
