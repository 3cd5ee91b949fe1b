#include "ident/ext_table.h"

#include "common/helpers.h"
#include "host/byte_source.h"
#include "host/file.h"
#include "host/system.h"

namespace sb {

ExtTableData ExtTable;

void ExtTableData::LoadFrom(const std::string& dir) {
  LoadFrom(host::ByteSource::File(dir + "SORBEL.DAT"), dir);
}

void ExtTableData::LoadFrom(const host::ByteSource& file, const std::string& dir) {
  std::lock_guard<std::mutex> lock(loading_);
  pending_.store(false, std::memory_order_relaxed);
  Fill(file, dir);
}

namespace {

std::uint32_t PackedKey(std::string_view ext) {
  return std::uint32_t{static_cast<unsigned char>(ext[0])} |
         std::uint32_t{static_cast<unsigned char>(ext[1])} << 8 |
         std::uint32_t{static_cast<unsigned char>(ext[2])} << 16;
}

}  // namespace

void ExtTableData::Fill(const host::ByteSource& file, const std::string& dir) const {
  entries_.clear();
  keys_.clear();
  dir_ = dir;
  host::TextReader reader;
  if (!reader.Open(file)) return;
  std::string line;
  while (entries_.size() < MaxExtEntries && reader.ReadLine(line, ExtLineRead)) {
    if (line.size() < 4 || line[0] == ':' || line[3] != ' ') continue;
    ExtEntry entry;
    entry.Ext = line.substr(0, 3);
    entry.Text = std::string_view(line).substr(4);
    keys_.push_back(PackedKey(entry.Ext));
    entries_.push_back(std::move(entry));
  }
}

void ExtTableData::LoadOnFirstUse() {
  std::lock_guard<std::mutex> lock(loading_);
  entries_.clear();
  keys_.clear();
  dir_.clear();
  pending_.store(true, std::memory_order_release);
}

void ExtTableData::LoadPending() const {
  std::lock_guard<std::mutex> lock(loading_);
  // Another thread may have loaded it while this one waited.
  if (!pending_.load(std::memory_order_relaxed)) return;
  // The entries are whole before the flag lets the other threads read them.
  std::string dir = ExtTableDir();
  Fill(host::ByteSource::File(dir + "SORBEL.DAT"), dir);
  pending_.store(false, std::memory_order_release);
}

void ExtTableData::Release() {
  std::lock_guard<std::mutex> lock(loading_);
  pending_.store(false, std::memory_order_relaxed);
  entries_.clear();
  keys_.clear();
}

std::uint16_t ExtTableData::FindExt(std::string_view key) const {
  Ready();
  // Every entry's key is three characters long.
  if (key.size() != 3) return 0;
  std::uint32_t packed = PackedKey(key);
  for (std::size_t number = keys_.size(); number > 0; --number) {
    if (keys_[number - 1] == packed) return static_cast<std::uint16_t>(number);
  }
  return 0;
}

std::string ExtTableDir() {
  std::string value = host::GetEnv("SORBEL");
  if (value.empty()) return host::ProgramDataDir();
  std::string dir = host::FullPath(value);
  if (dir.back() != '/') dir += '/';
  return dir;
}

void LoadExtTable() {
  ExtTable.LoadFrom(ExtTableDir());
}

void LoadExtTableOnFirstUse() {
  ExtTable.LoadOnFirstUse();
}

std::uint16_t FindExt(std::string_view key) {
  return ExtTable.FindExt(key);
}

std::string ExtensionKey(std::string_view path) {
  // A DOS name held one dot at most, so the part after the first dot of the
  // 8.3 name was its extension. Host names may hold several dots and be long;
  // the extension is what follows the last dot, and a name without a dot is
  // looked up by its first three characters.
  std::string_view name = HostNamePart(path);
  std::size_t dot = name.rfind('.');
  std::string_view rest = dot == std::string_view::npos ? name : name.substr(dot + 1);
  return PadRight(CutTo(rest, 3), 3);
}

}  // namespace sb
