/*
 * Reads byte ranges for the document describers and turns raw text and times into what their lines
 * show. DocumentInput answers from the open file, or from the head alone when there is none, and
 * Size sets the limit for Read in both cases. The two time formatters share Split, which breaks
 * seconds into UTC calendar fields.
 */
#include "ident/document_lines.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace sb {

std::int64_t DocumentInput::Size() const {
  return File.IsOpen() ? File.Size() : Count;
}

std::vector<std::uint8_t> DocumentInput::Read(std::int64_t offset, std::size_t count) const {
  std::vector<std::uint8_t> bytes;
  if (offset < 0 || offset >= Size()) return bytes;
  // Cut to what is left, so that the copy from the head ends at Count and not in the bytes after
  // it.
  count = static_cast<std::size_t>(std::min<std::int64_t>(count, Size() - offset));
  if (!File.IsOpen()) {
    auto start = Head.begin() + offset;
    return std::vector<std::uint8_t>(start, start + static_cast<std::ptrdiff_t>(count));
  }
  bytes.resize(count);
  long got = File.ReadAt(offset, bytes.data(), count);
  // A failed read gives an empty vector, a short one just the bytes that arrived.
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

std::string ShownText(std::string_view bytes, std::size_t keep) {
  bytes = bytes.substr(0, std::min(bytes.find('\0'), keep));
  std::string text(bytes);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

namespace {
struct Moment {
  int year;
  unsigned month, day;
  std::int64_t hour, minute, second;
};

Moment Split(std::int64_t seconds) {
  using namespace std::chrono;
  // Rounds down for times before 1970 too, so the time within the day is not negative: -1 gives
  // day -1 and 86399 seconds, which is 23:59:59 on 31 December 1969.
  std::int64_t dayCount = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  std::int64_t inDay = seconds - dayCount * 86400;
  year_month_day date{sys_days{days{dayCount}}};
  return {static_cast<int>(date.year()),
          static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()),
          inDay / 3600,
          inDay / 60 % 60,
          inDay % 60};
}
}  // namespace

std::string DateTimeText(std::int64_t seconds) {
  static const char* const MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  Moment m = Split(seconds);
  char text[40];
  std::snprintf(text, sizeof text, "%02u %s %d %02d:%02d:%02d", m.day, MonthNames[m.month - 1],
                m.year, static_cast<int>(m.hour), static_cast<int>(m.minute),
                static_cast<int>(m.second));
  return text;
}

std::string IsoDateTime(std::int64_t seconds) {
  Moment m = Split(seconds);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", m.year, m.month, m.day,
                static_cast<int>(m.hour), static_cast<int>(m.minute), static_cast<int>(m.second));
  return text;
}

}  // namespace sb
