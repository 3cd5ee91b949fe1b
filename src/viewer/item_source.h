// The names that nc_sb --print examines, in the order it writes their
// records: the operands, then the entries of the name list (--files-from);
// a directory walked (-r) gives its entries sorted by name, each
// subdirectory's entries in its place.
//
//   ItemSource source(operands, options);
//   Item item;
//   while (source.Next(item)) ...;
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/terminal_name.h"
#include "host/dir_walk.h"
#include "host/file.h"
#include "viewer/collection.h"

namespace sb {

enum class ItemKind : std::uint8_t {
  Named,          // a file to examine (or a name that may name nothing)
  Directory,      // a directory that is not walked
  Link,           // a link that is not followed
  Special,        // a FIFO, a socket or a device met in a walk
  Unreadable,     // a directory that could not be read
  ListFault,      // a line of the name list that names nothing: error says why
  StandardInput,  // the operand "-": the bytes of standard input
};

struct Item {
  std::string path;
  ItemKind kind = ItemKind::Named;
  host::Links links = host::Links::Follow;
  std::string error;
};

// The entries of a name list, read a piece at a time. The list is hostile
// too: a line of any length (a sparse file, /dev/zero) is never held, only
// as much of it as a name can be, and a list that goes on and on without
// names ends.
class NameListReader {
 public:
  enum class Got {
    Name,
    TooLong,   // longer than a name can be: passed over to its end
    HoldsNul,  // a line (not a NUL-separated name) with a NUL byte
    Stopped,   // NoNameBytes of the list without a name: it is read no further
    End,
  };

  // The system takes a path of PATH_MAX bytes with its terminating NUL: a
  // longer entry names nothing.
  static constexpr std::size_t MaxNameBytes = PATH_MAX - 1;
  // No list of names holds this much without one (an entry that is too
  // long, or empty entries, one after the other): what follows is no list.
  static constexpr std::uint64_t NoNameBytes = 1024 * 1024;

  NameListReader(std::istream& list, char end) : list_(*list.rdbuf()), end_(end) {}

  Got Next(std::string& name) {
    name.clear();
    for (;;) {
      if (at_ == size_ && !Fill()) {
        if (skipping_ || name.empty()) return Got::End;
        entry_ = ++ended_;
        return Checked(name);
      }
      const char* from = bytes_.get() + at_;
      std::size_t left = size_ - at_;
      const auto* hit = static_cast<const char*>(std::memchr(from, end_, left));
      std::size_t take = hit != nullptr ? static_cast<std::size_t>(hit - from) : left;
      std::size_t used = take + (hit != nullptr ? 1 : 0);
      at_ += used;
      sinceName_ += used;
      if (skipping_) {
        if (hit != nullptr) {
          skipping_ = false;
          EndStretch();
          continue;
        }
      } else if (name.size() + take > MaxNameBytes) {
        // Told at once, also on a list that never ends.
        name.clear();
        entry_ = ended_ + 1;
        if (hit != nullptr) {
          EndStretch();
        } else {
          skipping_ = true;
        }
        return Got::TooLong;
      } else {
        name.append(from, take);
        if (hit != nullptr) {
          ++ended_;
          if (!name.empty()) {
            entry_ = ended_;
            sinceName_ = 0;
            stretchFrom_ = ended_ + 1;
            return Checked(name);
          }
        }
      }
      if (sinceName_ > NoNameBytes) return Got::Stopped;
    }
  }

  // The number of the entry that Next last gave, from 1.
  std::uint64_t Entry() const { return entry_; }
  // After Stopped: the entry from which on the list held no name.
  std::uint64_t StretchFrom() const { return stretchFrom_; }

 private:
  // An entry that held something has ended.
  void EndStretch() {
    ++ended_;
    sinceName_ = 0;
    stretchFrom_ = ended_ + 1;
  }

  static constexpr std::size_t Size = 64 * 1024;

  // More bytes, as many as the stream has at hand (a pipe's names are taken
  // as they come); false at the end.
  bool Fill() {
    if (list_.sgetc() == std::streambuf::traits_type::eof()) return false;
    std::streamsize ready = std::clamp<std::streamsize>(list_.in_avail(), 1, Size);
    std::streamsize got = list_.sgetn(bytes_.get(), ready);
    at_ = 0;
    size_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    return size_ > 0;
  }

  Got Checked(const std::string& name) const {
    // c_str() would end such a name early, at another file's name.
    if (end_ != '\0' && name.find('\0') != std::string::npos) return Got::HoldsNul;
    return Got::Name;
  }

  std::streambuf& list_;
  char end_;
  std::unique_ptr<char[]> bytes_ = std::make_unique<char[]>(Size);
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  std::uint64_t ended_ = 0;  // entries that have ended
  std::uint64_t entry_ = 0;
  std::uint64_t sinceName_ = 0;  // bytes since the last entry that was not empty
  std::uint64_t stretchFrom_ = 1;
  bool skipping_ = false;  // the rest of an entry that is too long
};

// The files in their order: operands, then the name list; directories
// walked depth first, each one's entries sorted by name.
class ItemSource {
 public:
  ItemSource(const std::vector<std::string>& operands, const CollectOptions& options)
      : operands_(operands), options_(options) {}

  // The next item; false at the end.
  bool Next(Item& item) {
    for (;;) {
      if (!levels_.empty()) {
        if (NextInWalk(item)) return true;
        continue;
      }
      std::string name;
      item = {};
      switch (NextName(name, item)) {
        case Named::End:
          return false;
        case Named::Fault:
          return true;
        case Named::Name:
          break;
      }
      if (item.kind == ItemKind::StandardInput) {
        item.path = std::move(name);
        return true;
      }
      // Without a walk, the examination finds out that a name is a
      // directory when it will not open as a file: no look of its own.
      host::Node node;
      if (options_.Recursive) node = host::NodeAt(name, host::Links::Follow);
      if (node.kind != host::NodeKind::Directory) {
        item.path = std::move(name);
        return true;
      }
      if (!Enter(name, node, item)) return true;
    }
  }

  // How many items there will be, when that is known before the walk.
  std::optional<std::uint64_t> KnownTotal() const {
    if (options_.Recursive || options_.NameList != nullptr) return std::nullopt;
    return operands_.size();
  }

 private:
  struct Level {
    std::string dir;  // ends in '/'
    std::vector<host::DirEntry> entries;
    std::size_t next = 0;
    host::Node node;
  };

  enum class Named { Name, Fault, End };

  // The next name, or a fault of the list in item.
  Named NextName(std::string& name, Item& item) {
    if (nextOperand_ < operands_.size()) {
      name = operands_[nextOperand_++];
      // As for cat and file: an operand "-" is standard input, a name "-"
      // in a list a file of that name.
      if (name == "-") item.kind = ItemKind::StandardInput;
      return Named::Name;
    }
    if (options_.NameList == nullptr || listDone_) return Named::End;
    if (!list_) list_.emplace(*options_.NameList, options_.NulNames ? '\0' : '\n');
    NameListReader::Got got = list_->Next(name);
    if (got == NameListReader::Got::Name) return Named::Name;
    if (got == NameListReader::Got::End) {
      listDone_ = true;
      return Named::End;
    }
    std::string_view entry = options_.NulNames ? "name " : "line ";
    std::string where =
        std::string(entry) + std::to_string(list_->Entry()) + " of the list " + ListName();
    item.kind = ItemKind::ListFault;
    switch (got) {
      case NameListReader::Got::TooLong:
        item.error = "nc_sb: " + where + " is longer than " +
                     std::to_string(NameListReader::MaxNameBytes) + " bytes: skipped\n";
        break;
      case NameListReader::Got::HoldsNul:
        item.error = "nc_sb: " + where + " holds a NUL byte: skipped\n";
        break;
      default:
        listDone_ = true;
        item.error = "nc_sb: the list " + ListName() +
                     " holds more than 1 MiB without a name from " + std::string(entry) +
                     std::to_string(list_->StretchFrom()) + " on: the rest is not read\n";
        break;
    }
    return Named::Fault;
  }

  std::string ListName() const {
    return options_.NameListName.empty() ? "-" : TerminalName(options_.NameListName);
  }

  // Steps into the directory at path; false, with item reporting why,
  // when it cannot be read or is already being walked.
  bool Enter(const std::string& path, const host::Node& node, Item& item) {
    for (const Level& level : levels_) {
      if (options_.FollowLinks && level.node.device == node.device &&
          level.node.inode == node.inode) {
        item = {path, ItemKind::Link, host::Links::Follow, "leads back to a directory above it"};
        return false;
      }
    }
    Level level;
    level.dir = path;
    if (level.dir.empty() || level.dir.back() != '/') level.dir += '/';
    level.node = node;
    std::string error;
    if (!host::ListDirectory(path, level.entries, error)) {
      item = {path, ItemKind::Unreadable, host::Links::Follow, error};
      return false;
    }
    levels_.push_back(std::move(level));
    return true;
  }

  bool NextInWalk(Item& item) {
    Level& top = levels_.back();
    if (top.next == top.entries.size()) {
      levels_.pop_back();
      return false;
    }
    const host::DirEntry& entry = top.entries[top.next++];
    std::string path = top.dir + entry.name;
    host::NodeKind kind = entry.kind;
    host::Node node;
    if (options_.FollowLinks &&
        (kind == host::NodeKind::Link || kind == host::NodeKind::Directory)) {
      node = host::NodeAt(path, host::Links::Follow);
      // A link that leads nowhere stays a link.
      if (node.kind != host::NodeKind::Missing) kind = node.kind;
    }
    item = {};
    item.path = std::move(path);
    switch (kind) {
      case host::NodeKind::Directory: {
        std::string dir = item.path;
        return Enter(dir, node, item) ? false : true;
      }
      case host::NodeKind::Link:
        item.kind = ItemKind::Link;
        return true;
      case host::NodeKind::Special:
        item.kind = ItemKind::Special;
        return true;
      case host::NodeKind::File:
      case host::NodeKind::Missing:  // gone since the listing: reported as missing
        item.links = options_.FollowLinks ? host::Links::Follow : host::Links::DoNotFollow;
        return true;
    }
    return true;
  }

  const std::vector<std::string>& operands_;
  const CollectOptions& options_;
  std::size_t nextOperand_ = 0;
  std::optional<NameListReader> list_;
  bool listDone_ = false;
  std::vector<Level> levels_;
};

}  // namespace sb
