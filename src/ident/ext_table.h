// SORBEL.DAT, the user's table of extensions and their descriptions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/short_string.h"

namespace sb {

constexpr std::size_t MaxExtEntries = 1024;
constexpr std::size_t ExtLineRead = 50;  // characters of a line that are read
constexpr std::size_t ExtTextMax = 40;

struct ExtEntry {
  std::string Ext;  // exactly 3 characters, case and blanks kept
  ShortString<ExtTextMax> Text;
};

class ExtTableData {
 public:
  // Loads from dir + "SORBEL.DAT"; a missing file leaves the table empty.
  void LoadFrom(const std::string& dir);
  // Entry number (1-based) of the last entry with this key; 0 for none.
  std::uint16_t FindExt(std::string_view key) const;
  const ExtEntry& Entry(std::uint16_t number) const { return entries_[number - 1]; }
  std::size_t ExtCount() const { return entries_.size(); }
  void Release() { entries_.clear(); }
  const std::string& Dir() const { return dir_; }

 private:
  std::vector<ExtEntry> entries_;
  std::string dir_;
};

// The program-wide extension table.
extern ExtTableData ExtTable;

// The directory SORBEL.DAT is looked for in: $SORBEL made full, else the
// program's own (data) directory. Ends in '/'.
std::string ExtTableDir();

// Fills ExtTable once at program start.
void LoadExtTable();
std::uint16_t FindExt(std::string_view key);

// The three-character key under which a path's extension is looked up.
std::string ExtensionKey(std::string_view path);

}  // namespace sb
