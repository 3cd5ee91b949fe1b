// SORBEL.DAT, the user's table of extensions and their descriptions.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/short_string.h"
#include "host/byte_source.h"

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
  ExtTableData() = default;
  // A table loaded elsewhere (by LoadFrom) handed over whole; never one
  // that another thread may be loading.
  ExtTableData(ExtTableData&& other) noexcept
      : entries_(std::move(other.entries_)),
        keys_(std::move(other.keys_)),
        dir_(std::move(other.dir_)),
        pending_(other.pending_.load(std::memory_order_relaxed)) {}

  // Loads from dir + "SORBEL.DAT"; a missing file leaves the table empty.
  void LoadFrom(const std::string& dir);
  // Loads from file (on disk or in memory) as from a SORBEL.DAT in dir.
  void LoadFrom(const host::ByteSource& file, const std::string& dir);
  // Leaves the table empty until it is first asked (FindExt, Entry,
  // ExtCount, Dir), which loads it from ExtTableDir() then, once, on
  // whichever thread asks first: most runs describe no file by its
  // extension and never read SORBEL.DAT at all.
  void LoadOnFirstUse();
  // Entry number (1-based) of the last entry with this key; 0 for none.
  std::uint16_t FindExt(std::string_view key) const;
  const ExtEntry& Entry(std::uint16_t number) const {
    Ready();
    return entries_[number - 1];
  }
  std::size_t ExtCount() const {
    Ready();
    return entries_.size();
  }
  void Release();
  const std::string& Dir() const {
    Ready();
    return dir_;
  }

 private:
  void Ready() const {
    if (pending_.load(std::memory_order_acquire)) LoadPending();
  }
  void LoadPending() const;
  void Fill(const host::ByteSource& file, const std::string& dir) const;

  // Filled by the first question after LoadOnFirstUse, under loading_.
  mutable std::vector<ExtEntry> entries_;
  // Each entry's three characters in one number, for FindExt's search
  // (asked for every file that no kind recognises).
  mutable std::vector<std::uint32_t> keys_;
  mutable std::string dir_;
  mutable std::atomic<bool> pending_{false};
  mutable std::mutex loading_;
};

// The program-wide extension table.
extern ExtTableData ExtTable;

// The directory SORBEL.DAT is looked for in: $SORBEL made full, else the
// program's own (data) directory. Ends in '/'.
std::string ExtTableDir();

// Fills ExtTable once at program start.
void LoadExtTable();
// The same, deferred to the table's first use (ExtTableData::LoadOnFirstUse).
void LoadExtTableOnFirstUse();
std::uint16_t FindExt(std::string_view key);

// The three-character key under which a path's extension is looked up.
std::string ExtensionKey(std::string_view path);

}  // namespace sb
