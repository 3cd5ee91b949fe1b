#include "viewer/collection.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "archive/archive_registry.h"
#include "archive/archive_test.h"
#include "common/cp437.h"
#include "common/helpers.h"
#include "common/terminal_name.h"
#include "host/checked_build.h"
#include "host/dir_walk.h"
#include "host/file_head.h"
#include "host/file_ops.h"
#include "host/stream_out.h"
#include "ident/identify.h"
#include "tui/info_lines.h"
#include "viewer/json_text.h"
#include "viewer/run_summary.h"

namespace sb {

void StandardSink::Out(std::string_view bytes) {
  host::WriteAll(1, bytes);
}
void StandardSink::OutPieces(std::span<const std::string_view> pieces) {
  host::WriteAllPieces(1, pieces);
}
void StandardSink::Err(std::string_view bytes) {
  host::WriteAll(2, bytes);
}
void StandardSink::Lock() {
  host::LockStream(1);
}
void StandardSink::Unlock() {
  host::UnlockStream(1);
}
bool StandardSink::ShowsProgress(ProgressMode mode) const {
  // Never into a file or a pipe; by default only while the records go
  // elsewhere than the terminal, whose lines the display would mix with.
  if (mode == ProgressMode::Off || !host::IsTerminal(2)) return false;
  return mode == ProgressMode::On || !host::IsTerminal(1);
}

namespace {

// ThreadSanitizer knows one table of descriptors per process: the same
// number opened by two threads with tables of their own looks to it like a
// race.
constexpr bool ThreadSanitizer = host::ThreadSanitizer;

// The version of the JSON objects: it grows when a field changes meaning
// or goes; fields may be added without it.
constexpr int JsonVersion = 1;

// A record that grows past this is written as it grows, in its turn, so
// that an archive of any number of members costs no more memory than this.
constexpr std::size_t StreamBytes = 64 * 1024;

enum class ItemKind : std::uint8_t {
  Named,       // a file to examine (or a name that may name nothing)
  Directory,   // a directory that is not walked
  Link,        // a link that is not followed
  Special,     // a FIFO, a socket or a device met in a walk
  Unreadable,  // a directory that could not be read
  ListFault,   // a line of the name list that names nothing: error says why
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

struct Record {
  std::string out;  // for standard output
  std::string err;  // for standard error, after out
  bool hasOut = false;
  bool failed = false;  // missing or unreadable
  // How the archive came through its test; none for anything else.
  std::optional<TestVerdict> tested;
};

// Writes a record that has grown long, in its turn, and empties it.
using Spill = std::function<void(Record&)>;

// The name that the text shows for a path: its last component, its
// control bytes escaped.
std::string ShownName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return TerminalName(HostNamePart(path));
}

void AppendJsonPath(std::string& out, std::string_view path) {
  bool exact = true;
  std::string utf8 = HostNameUtf8(path, exact);
  out += "\"path\":";
  AppendJsonString(out, utf8);
  if (!exact) {
    out += ",\"path_hex\":";
    AppendJsonString(out, HexBytes(path));
  }
}

void AppendJsonNumber(std::string& out, std::string_view key, std::int64_t value) {
  out += ",\"";
  out += key;
  out += "\":";
  out += std::to_string(value);
}

void AppendJsonText(std::string& out, std::string_view key, std::string_view utf8) {
  out += ",\"";
  out += key;
  out += "\":";
  AppendJsonString(out, utf8);
}

void AppendJsonBool(std::string& out, std::string_view key, bool value) {
  out += ",\"";
  out += key;
  out += value ? "\":true" : "\":false";
}

std::string_view SecurityName(SecurityMark mark) {
  switch (mark) {
    case SecurityMark::Authenticity:
      return "authenticity";
    case SecurityMark::Envelope:
      return "envelope";
    case SecurityMark::None:
      break;
  }
  return "none";
}

void AppendJsonMember(std::string& out, const ArchiveEntry& entry,
                      const decode::Outcome* test = nullptr) {
  out += "{\"name\":";
  AppendJsonString(out, entry.Utf8Name.empty() ? Cp437ToUtf8(entry.Name.view()) : entry.Utf8Name);
  bool exact = true;
  AppendJsonText(out, "stored_path",
                 entry.Encoding == NameEncoding::Utf8 ? HostNameUtf8(entry.StoredPath, exact)
                                                      : Cp437ToUtf8(entry.StoredPath));
  AppendJsonText(out, "stored_path_encoding",
                 entry.Encoding == NameEncoding::Utf8 ? "utf-8" : "cp437");
  AppendJsonNumber(out, "orig_size", entry.OrigSize);
  AppendJsonNumber(out, "comp_size", entry.CompSize);
  AppendJsonText(out, "method", Cp437ToUtf8(TrimRight(entry.Method.view())));
  AppendJsonNumber(out, "method_code", entry.MethodCode);
  std::optional<std::string> time;
  if (entry.HostTime) time = UnixTimeIso(*entry.HostTime);
  if (entry.DosStamp) time = DosStampIso(*entry.DosStamp);
  out += ",\"time\":";
  if (time) {
    AppendJsonString(out, *time);
  } else {
    out += "null";
  }
  if (entry.DosStamp) AppendJsonNumber(out, "dos_stamp", *entry.DosStamp);
  if (entry.HostTime) AppendJsonNumber(out, "host_time", *entry.HostTime);
  out += ",\"crc\":";
  if (entry.Crc.Width == 0) {
    out += "null";
  } else {
    std::string hex;
    AppendHex(hex, entry.Crc.Value, entry.Crc.Width == 16 ? 4 : 8, HexCase::Lower);
    AppendJsonString(out, hex);
  }
  AppendJsonNumber(out, "crc_bits", entry.Crc.Width);
  AppendJsonText(out, "security", SecurityName(entry.Security));
  AppendJsonBool(out, "encrypted", entry.Encrypted);
  AppendJsonBool(out, "deleted", entry.Deleted);
  if (test != nullptr) {
    out += ",\"test\":{\"result\":";
    AppendJsonString(out, decode::ResultName(test->result));
    // The detail may hold the archive's bytes (an LHA method's name).
    AppendJsonText(out, "detail", Cp437ToUtf8(test->detail));
    out += '}';
  }
  out += '}';
}

// The counts of a test by result, and its verdict.
void AppendJsonTest(std::string& out, const ArchiveTest& test, WalkEnd walkEnded) {
  out += ",\"test\":{\"verdict\":";
  AppendJsonString(out, VerdictName(test.Verdict(walkEnded)));
  AppendJsonNumber(out, "members", static_cast<std::int64_t>(test.Members()));
  for (std::size_t index = 0; index < ResultCount; ++index) {
    auto result = static_cast<decode::Result>(index);
    AppendJsonNumber(out, decode::ResultName(result),
                     static_cast<std::int64_t>(test.Count(result)));
  }
  out += '}';
}

namespace {

// The fields of one JSON object, a comma before each but the first; texts
// in code page 437, absent values and empty texts left out.
class JsonFields {
 public:
  explicit JsonFields(std::string& out) : out_(out), start_(out.size()) {}
  void Key(std::string_view key) {
    if (out_.size() > start_) out_ += ',';
    out_ += '"';
    out_ += key;
    out_ += "\":";
  }
  void Number(std::string_view key, std::uint64_t value) {
    Key(key);
    out_ += std::to_string(value);
  }
  template <typename Value>
  void Number(std::string_view key, const std::optional<Value>& value) {
    if (value) Number(key, std::uint64_t{*value});
  }
  void Text(std::string_view key, const std::string& cp437) {
    if (cp437.empty()) return;
    Key(key);
    AppendJsonString(out_, Cp437ToUtf8(cp437));
  }

 private:
  std::string& out_;
  std::size_t start_;
};

}  // namespace

void AppendJsonFacts(std::string& out, const KindFacts& facts) {
  out += ",\"facts\":{";
  JsonFields fields(out);
  fields.Number("width", facts.Width);
  fields.Number("height", facts.Height);
  fields.Number("bits_per_pixel", facts.BitsPerPixel);
  fields.Number("colours", facts.Colours);
  fields.Text("title", facts.Title);
  fields.Text("font_name", facts.FontName);
  // Counts and versions of the older kinds, together.
  fields.Number("records", facts.Records);
  fields.Number("fields", facts.Fields);
  fields.Text("last_update", facts.LastUpdate);
  fields.Number("midi_format", facts.MidiFormat);
  fields.Number("tracks", facts.Tracks);
  fields.Number("menus", facts.Menus);
  fields.Number("frames", facts.Frames);
  fields.Number("tables", facts.Tables);
  fields.Number("product", facts.Product);
  fields.Number("file_type", facts.FileType);
  fields.Text("version", facts.Version);
  // Documents, help files and compressed files.
  fields.Number("pages", facts.Pages);
  fields.Text("creator", facts.Creator);
  fields.Text("bounding_box", facts.BoundingBox);
  fields.Number("text_length", facts.TextLength);
  fields.Text("original_name", facts.OriginalName);
  fields.Number("original_size", facts.OriginalSize);
  fields.Text("modified", facts.Modified);
  fields.Text("comment", facts.Comment);
  fields.Number("block_size", facts.BlockSize);
  fields.Number("member_count", facts.MemberCount);
  fields.Text("first_member", facts.FirstMember);
  fields.Number("channels", facts.Channels);
  fields.Number("sample_rate", facts.SampleRate);
  fields.Number("bits_per_sample", facts.BitsPerSample);
  fields.Number("duration_ms", facts.DurationMilliseconds);
  fields.Number("sample_frames", facts.SampleFrames);
  fields.Number("image_count", facts.ImageCount);
  if (facts.Sauce) {
    fields.Key("sauce");
    out += '{';
    JsonFields sauce(out);
    sauce.Text("title", facts.Sauce->Title);
    sauce.Text("author", facts.Sauce->Author);
    sauce.Text("group", facts.Sauce->Group);
    sauce.Text("date", facts.Sauce->Date);
    sauce.Number("data_type", facts.Sauce->DataType);
    sauce.Number("file_type", facts.Sauce->FileType);
    out += '}';
  }
  out += '}';
}

// One thread's examinations: its own open file, head buffer and readers.
class Examiner {
 public:
  Examiner(const CollectOptions& options, bool headings) : options_(options), headings_(headings) {}

  void Examine(const Item& item, Record& record, const Spill& spill) {
    // Names no file: it is told, and counted as nothing.
    if (item.kind == ItemKind::ListFault) {
      record.err = item.error;
      record.failed = true;
      return;
    }
    Met met = options_.Json ? ExamineJson(item, record, spill) : ExamineText(item, record, spill);
    record.tested = met.tested;
    if (options_.Summary) Count(met);
  }

  // What this thread's files were, so far.
  const RunSummary& Counts() const { return counts_; }

 private:
  void Heading(const Item& item, Record& record) {
    record.hasOut = true;
    if (!headings_) return;
    record.out += "==> ";
    AppendTerminalName(record.out, item.path);
    record.out += " <==\n";
  }

  // What an examined name was, for the run's summary: the kind is the
  // public name of the archive kind or of the recogniser's row, and is only
  // looked up when the run counts.
  enum class What { Archive, File, Directory, Link, Special, Missing, Unreadable };
  struct Met {
    What what;
    std::string kind = {};
    std::optional<TestVerdict> tested = {};
  };

  void Count(const Met& met) {
    if (met.tested) counts_.CountTested(*met.tested);
    switch (met.what) {
      case What::Archive:
        counts_.CountArchive(met.kind);
        break;
      case What::File:
        counts_.CountFile(met.kind);
        break;
      case What::Directory:
        ++counts_.Directories;
        break;
      case What::Link:
        ++counts_.Links;
        break;
      case What::Special:
        ++counts_.Special;
        break;
      case What::Missing:
        ++counts_.Missing;
        break;
      case What::Unreadable:
        ++counts_.Unreadable;
        break;
    }
  }

  // What a name that would not open is; error: the system's reason, for
  // one that is there but unreadable.
  static What Unopened(const Item& item, std::string& error) {
    host::NodeKind node = host::NodeAt(item.path, item.links).kind;
    if (node == host::NodeKind::Directory) return What::Directory;
    if (!host::PathExists(item.path)) return What::Missing;
    error = host::OpenError(item.path);
    if (node == host::NodeKind::Special) return What::Special;
    if (!error.empty() || item.links != host::Links::DoNotFollow) return What::Unreadable;
    return What::Link;
  }

  Met ExamineText(const Item& item, Record& record, const Spill& spill) {
    switch (item.kind) {
      case ItemKind::Named:
        break;
      case ItemKind::Directory:
        Heading(item, record);
        record.out += "\n " + ShownName(item.path) + ":\n    Directory.\n";
        return {What::Directory};
      case ItemKind::Link:
        Heading(item, record);
        record.out += "\n " + ShownName(item.path) + ":\n    Symbolic link, not followed" +
                      (item.error.empty() ? "" : ": " + item.error) + ".\n";
        return {What::Link};
      case ItemKind::Special:
        Heading(item, record);
        record.out += "\n " + ShownName(item.path) + ":\n    FIFO, socket or device, not read.\n";
        return {What::Special};
      case ItemKind::ListFault:  // told by Examine
        return {What::Unreadable};
      case ItemKind::Unreadable:
        record.err =
            "nc_sb: cannot read directory " + TerminalName(item.path) + ": " + item.error + "\n";
        record.failed = true;
        return {What::Unreadable};
    }
    // As a plain list of files has always been printed, but for a directory.
    bool opened = file_.Open(item.path, item.links);
    Met met{What::File};
    if (!opened) {
      std::string error;
      met.what = Unopened(item, error);
      if (met.what == What::Directory)
        return ExamineText({item.path, ItemKind::Directory, item.links, {}}, record, spill);
      if (met.what == What::Missing) {
        record.err = "File " + TerminalName(item.path) + " not found.\n";
        record.failed = true;
        return met;
      }
      record.failed = !error.empty();
    }
    Heading(item, record);
    std::string_view name = HostNamePart(file_.Path());
    InfoSource source;
    std::optional<InfoTest> test;
    if (options_.Test && opened) test = InfoTest{*options_.Test, std::nullopt};
    ForEachInfoLine(
        file_, name,
        [&](std::string_view line) {
          record.out += line;
          record.out += '\n';
          if (record.out.size() >= StreamBytes) spill(record);
        },
        LineText::Utf8, &detector_, opened && options_.Summary ? &source : nullptr,
        test ? &*test : nullptr);
    if (opened) {
      met.what = source.Archive ? What::Archive : What::File;
      met.kind = source.Archive ? Cp437ToUtf8(source.Kind) : std::move(source.Kind);
    }
    if (test) met.tested = test->Verdict;
    file_.Close();
    return met;
  }

  void Begin(const Item& item, Record& record, std::string_view what) {
    record.hasOut = true;
    std::string& out = record.out;
    out += "{\"version\":";
    out += std::to_string(JsonVersion);
    out += ',';
    AppendJsonPath(out, item.path);
    AppendJsonText(out, "what", what);
  }

  Met ExamineJson(const Item& item, Record& record, const Spill& spill) {
    std::string& out = record.out;
    switch (item.kind) {
      case ItemKind::Named:
        break;
      case ItemKind::Directory:
        Begin(item, record, "directory");
        out += "}\n";
        return {What::Directory};
      case ItemKind::Link:
        Begin(item, record, "link");
        if (!item.error.empty()) AppendJsonText(out, "error", item.error);
        out += "}\n";
        return {What::Link};
      case ItemKind::Special:
        Begin(item, record, "special");
        out += "}\n";
        return {What::Special};
      case ItemKind::ListFault:  // told by Examine
        return {What::Unreadable};
      case ItemKind::Unreadable:
        Begin(item, record, "unreadable");
        AppendJsonText(out, "error", HostNameUtf8Exact(item.error));
        out += "}\n";
        record.failed = true;
        return {What::Unreadable};
    }
    if (!file_.Open(item.path, item.links)) {
      std::string error;
      What what = Unopened(item, error);
      Begin(item, record, WhatText(what));
      if (what == What::Missing) {
        AppendJsonText(out, "error", "No such file or directory");
        record.failed = true;
      } else if (what == What::Unreadable && !error.empty()) {
        AppendJsonText(out, "error", HostNameUtf8Exact(error));
        record.failed = true;
      }
      out += "}\n";
      return {what};
    }
    if (ArchiveReader* reader = detector_.Detect(file_)) {
      Begin(item, record, "archive");
      Met met{What::Archive, std::string(reader->ThisKind().Name)};
      out += ",\"archive\":{\"kind\":";
      AppendJsonString(out, met.kind);
      out += ",\"members\":[";
      ArchiveEntry entry;
      bool first = true;
      WalkTally tally;
      FileHeadBytes bytes(file_);
      std::optional<ArchiveTest> test;
      if (options_.Test) test.emplace(reader->ThisKind(), bytes, *options_.Test);
      reader->FirstEntry();
      while (!reader->AtEnd) {
        reader->CopyEntry(entry);
        if (!first) out += ',';
        first = false;
        AppendJsonMember(out, entry, test ? &test->Member(entry) : nullptr);
        if (out.size() >= StreamBytes) spill(record);
        tally.Count(entry);
        reader->NextEntry();
      }
      out += ']';
      AppendJsonText(out, "compressor", Cp437ToUtf8(reader->LongName.view()));
      AppendJsonBool(out, "secured", reader->Secured);
      AppendJsonBool(out, "self_extracting", reader->SelfExtracting);
      AppendJsonBool(out, "has_paths", reader->HasPaths);
      out += ",\"volume_label\":";
      if (reader->HasVolumeLabel) {
        AppendJsonString(out, Cp437ToUtf8(reader->VolumeLabel.view()));
      } else {
        out += "null";
      }
      out += ",\"property_lines\":[";
      first = true;
      std::vector<std::string> properties = PropertyLines(*reader, tally);
      if (test) properties.push_back(test->TestedLine());
      for (const std::string& line : properties) {
        if (!first) out += ',';
        first = false;
        AppendJsonString(out, Cp437ToUtf8(line));
      }
      out += ']';
      // Only a walk that did not end complete says how it ended, so that the
      // records of sound archives stay as they were.
      if (reader->WalkEnded() != WalkEnd::Complete)
        AppendJsonText(out, "walk", WalkEndName(reader->WalkEnded()));
      if (test) {
        AppendJsonTest(out, *test, reader->WalkEnded());
        met.tested = test->Verdict(reader->WalkEnded());
      }
      out += "}}\n";
      reader->CloseFile();
      file_.Close();
      return met;
    }
    Identification found = Identify(file_);
    file_.Close();
    Begin(item, record, "file");
    Met met{What::File, std::string(found.Name)};
    AppendJsonText(out, "kind", met.kind);
    out += ",\"lines\":[";
    bool first = true;
    for (std::size_t number = 1; number <= DescriptionLineCount; ++number) {
      if (found.Lines[number].empty()) continue;
      if (!first) out += ',';
      first = false;
      AppendJsonString(out, Cp437ToUtf8(found.Lines[number].view()));
    }
    out += ']';
    AppendJsonFacts(out, found.Facts.Read());
    out += "}\n";
    return met;
  }

  static std::string_view WhatText(What what) {
    switch (what) {
      case What::Archive:
        return "archive";
      case What::File:
        return "file";
      case What::Directory:
        return "directory";
      case What::Link:
        return "link";
      case What::Special:
        return "special";
      case What::Missing:
        return "missing";
      case What::Unreadable:
        break;
    }
    return "unreadable";
  }

  // The system's messages are UTF-8 or ASCII; a message that is not is made so.
  static std::string HostNameUtf8Exact(std::string_view text) {
    bool exact = true;
    return HostNameUtf8(text, exact);
  }

  const CollectOptions& options_;
  bool headings_;
  host::FileHead file_;
  // One reader of each kind for all the thread's files.
  ArchiveDetector detector_;
  RunSummary counts_;
};

// The one-line display of how far a run is, on the error side.
class Progress {
 public:
  // eager: asked for, so shown from the first record on.
  Progress(bool on, bool eager, std::optional<std::uint64_t> total)
      : on_(on), eager_(eager), total_(total) {}

  void Update(RecordSink& sink, std::uint64_t done, bool force = false) {
    if (!on_) return;
    auto now = std::chrono::steady_clock::now();
    // Unasked, a short run shows nothing: the display is for the long ones.
    if (!shown_ && !eager_ && !force && now - start_ < std::chrono::milliseconds(500)) return;
    if (shown_ && !force && now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    char text[160];
    int length;
    if (total_ && rate > 0) {
      auto left = static_cast<unsigned long>(static_cast<double>(*total_ - done) / rate);
      length = std::snprintf(text, sizeof text,
                             "\r\x1b[Knc_sb: %llu of %llu files, %.0f files/s, %lu:%02lu left",
                             static_cast<unsigned long long>(done),
                             static_cast<unsigned long long>(*total_), rate, left / 60, left % 60);
    } else {
      length = std::snprintf(text, sizeof text, "\r\x1b[Knc_sb: %llu files, %.0f files/s",
                             static_cast<unsigned long long>(done), rate);
    }
    sink.Err(std::string_view(text, static_cast<std::size_t>(length)));
    shown_ = true;
  }

  // The last count, then the line cleared.
  void Finish(RecordSink& sink, std::uint64_t done) {
    if (on_ && (shown_ || eager_)) Update(sink, done, true);
    Clear(sink);
  }

  void Clear(RecordSink& sink) {
    if (!shown_) return;
    sink.Err("\r\x1b[K");
    shown_ = false;
  }

 private:
  bool on_;
  bool eager_;
  std::optional<std::uint64_t> total_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_ = start_;
};

// Consecutive records examined by one thread, held until they are written:
// their standard output one after the other, and the texts for standard
// error with the place in it where each belongs.
struct Batch {
  struct ErrText {
    std::size_t at;  // after this many bytes of out
    std::string text;
  };
  std::uint64_t first = 0;  // the number of its first item
  std::uint64_t count = 0;
  // The records' standard output with the empty lines between them, but
  // none before the first: whether that one needs it is known only when
  // the batch is written.
  std::string out;
  bool hasOut = false;
  std::size_t errsBeforeOut = 0;  // of errs, those before the first record in out
  std::vector<ErrText> errs;
  bool failed = false;

  void Add(Record& record, bool json) {
    if (record.hasOut) {
      if (hasOut && !json) out += '\n';
      if (!hasOut) errsBeforeOut = errs.size();
      hasOut = true;
      out += record.out;
    }
    if (!record.err.empty()) errs.push_back({out.size(), std::move(record.err)});
    failed = failed || record.failed;
    ++count;
  }
};

// The threads of one run. Each takes a run of the next items from the
// source, examines them into a batch and hands the batch in; whoever hands
// in a batch that makes the oldest records complete writes every complete
// batch in order, while the others go on examining (no thread waits for
// a write that another one does). So the order of the output is the order
// of the items, whichever thread finishes first, and records are written
// whole, many with one write.
class Run {
 public:
  Run(const std::vector<std::string>& operands, const CollectOptions& options, RecordSink& sink)
      : options_(options),
        sink_(sink),
        source_(operands, options),
        headings_(options.Headings || operands.size() > 1 || options.Recursive ||
                  options.NameList != nullptr),
        progress_(sink.ShowsProgress(options.Progress), options.Progress == ProgressMode::On,
                  source_.KnownTotal()) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run() {
    for (Batch* batch : pool_) delete batch;
    for (auto& [first, batch] : ready_) delete batch;
  }

  int Go() {
    unsigned jobs = options_.Jobs;
    if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
    if (auto total = source_.KnownTotal()) {
      jobs =
          static_cast<unsigned>(std::min<std::uint64_t>(jobs, std::max<std::uint64_t>(*total, 1)));
    }
    // Enough records ahead that the threads do not wait for one that is
    // slow or was put aside by the system for a few milliseconds (the
    // bytes held are bounded on their own, by WindowBytes).
    jobs_ = jobs;
    window_ = std::max<std::uint64_t>(256, 32 * MaxRun * std::uint64_t{jobs});
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < jobs; ++i) threads.emplace_back([this] { Work(true); });
    Work(false);
    for (std::thread& thread : threads) thread.join();
    {
      std::unique_lock<std::mutex> lock(state_);
      finishing_ = true;
      WriteReady(lock);
    }
    progress_.Finish(sink_, written_);
    if (options_.Summary) WriteSummary();
    if (failed_ || testFailed_.load(std::memory_order_relaxed)) return 1;
    return untestable_.load(std::memory_order_relaxed) ? 3 : 0;
  }

 private:
  // One thread's part: what its spill needs to know of the record at hand.
  struct Worker {
    Batch* batch = nullptr;
    std::uint64_t number = 0;  // of the item being examined
    bool streaming = false;
  };

  void Work(bool ownTable) {
    // Every open and close takes the lock of the process's table of
    // descriptors, which all threads share: with many small files the
    // threads wait for each other there more than for anything else. A
    // table of the thread's own (a copy: standard output and the name list
    // stay open in it) takes that away. The record lock on standard output
    // is then the thread's own too, which changes nothing: the threads
    // take turns at writing anyway. Where the system refuses, the shared
    // table serves as before.
    if (ownTable && !ThreadSanitizer) ::unshare(CLONE_FILES);
    // The examined files' descriptors are closed a run at a time; the
    // checker's own bookkeeping of descriptors knows no such call.
    std::optional<host::BatchedCloses> closes;
    if (!ThreadSanitizer) closes.emplace();
    Examiner examiner(options_, headings_);
    std::vector<Item> items;
    Record record;
    Worker worker;
    // Made once: a function object made for every file would cost an
    // allocation each.
    Spill spill = [this, &worker](Record& part) {
      if (!worker.streaming) {
        // The records before it go first, and this one waits for them.
        Batch* before = worker.batch;
        worker.batch = nullptr;
        HandIn(before, false);
        StartStream(worker.number, part.hasOut);
        worker.streaming = true;
      }
      sink_.Out(part.out);
      part.out.clear();
    };
    for (;;) {
      std::uint64_t first = 0;
      std::size_t count = Take(items, first, worker.batch);
      if (count == 0) break;
      for (std::size_t i = 0; i < count; ++i) {
        worker.number = first + i;
        worker.streaming = false;
        record.out.clear();
        record.err.clear();
        record.hasOut = false;
        record.failed = false;
        record.tested.reset();
        examiner.Examine(items[i], record, spill);
        if (record.tested == TestVerdict::Damaged)
          testFailed_.store(true, std::memory_order_relaxed);
        if (record.tested == TestVerdict::Untestable)
          untestable_.store(true, std::memory_order_relaxed);
        if (worker.streaming) {
          worker.batch = EndStream(worker.number, record);
          continue;
        }
        worker.batch->Add(record, options_.Json);
        // A batch is written only when it is whole: one that grows large
        // goes now, so that the bytes held stay few.
        if (worker.batch->out.size() >= FlushBytes && i + 1 < count)
          worker.batch = HandIn(worker.batch, true, worker.number + 1);
      }
      HandIn(worker.batch, false);
      worker.batch = nullptr;
    }
    // The thread's counts join the run's.
    std::lock_guard<std::mutex> lock(state_);
    summary_.Add(examiner.Counts());
    summary_.Tested = options_.Test.has_value();
  }

  // The next run of items, after waiting while too many records are held;
  // 0 at the end. batch is set to an empty batch for them.
  std::size_t Take(std::vector<Item>& items, std::uint64_t& first, Batch*& batch) {
    {
      std::unique_lock<std::mutex> lock(state_);
      if (!Room()) {
        ++waiting_;
        for (;;) {
          WriteReady(lock);
          if (Room() || sourceDone_) break;
          turn_.wait(lock);
        }
        --waiting_;
      }
      if (sourceDone_) return 0;
      batch = FreshBatch();
    }
    std::size_t count = 0;
    {
      std::lock_guard<std::mutex> lock(sourceLock_);
      // A run of items at a time, so that the threads meet at the lock
      // once for many small files; one at a time at first, so that a few
      // files still spread over every thread.
      std::uint64_t issued = issued_.load(std::memory_order_relaxed);
      std::uint64_t take = std::clamp<std::uint64_t>(issued / (4 * jobs_), 1, MaxRun);
      if (items.size() < take) items.resize(take);
      while (!sourceExhausted_ && count < take) {
        if (source_.Next(items[count])) {
          ++count;
        } else {
          sourceExhausted_ = true;
        }
      }
      first = issued;
      issued_.store(issued + count, std::memory_order_relaxed);
    }
    if (count == 0) {
      std::unique_lock<std::mutex> lock(state_);
      sourceDone_ = true;
      Recycle(batch);
      batch = nullptr;
      if (waiting_ > 0) turn_.notify_all();
      return 0;
    }
    batch->first = first;
    return count;
  }

  // After every thread has ended: the counts, after the last record.
  void WriteSummary() {
    if (options_.Json) {
      sink_.Lock();
      sink_.Out(SummaryJson(summary_, JsonVersion));
      sink_.Unlock();
    } else {
      sink_.Err(SummaryTable(summary_));
    }
  }

  // Under state_: there is room for more records.
  bool Room() const {
    return issued_.load(std::memory_order_relaxed) - written_ < window_ && held_ < WindowBytes;
  }

  // Under state_: an empty batch.
  Batch* FreshBatch() {
    if (pool_.empty()) return new Batch;
    Batch* batch = pool_.back();
    pool_.pop_back();
    pooled_ -= batch->out.capacity();
    return batch;
  }

  // Under state_: a written batch for reuse. The batches that ever exist
  // are bounded by the window; kept, they serve again without growing
  // their memory anew.
  void Recycle(Batch* batch) {
    // One that grew with long records gives its memory back, and so do
    // all when the kept ones hold much.
    if (batch->out.capacity() > FlushBytes || pooled_ + held_ > WindowBytes) {
      delete batch;
      return;
    }
    batch->out.clear();
    pooled_ += batch->out.capacity();
    batch->errs.clear();
    batch->count = 0;
    batch->hasOut = false;
    batch->errsBeforeOut = 0;
    batch->failed = false;
    pool_.push_back(batch);
  }

  // Hands in a complete batch (null or empty: nothing) and writes what is
  // then ready; with more, returns an empty batch for the items from next
  // on.
  Batch* HandIn(Batch* batch, bool more, std::uint64_t next = 0) {
    std::unique_lock<std::mutex> lock(state_);
    if (batch != nullptr && batch->count == 0) {
      Recycle(batch);
    } else if (batch != nullptr) {
      held_ += batch->out.capacity();
      ready_.emplace(batch->first, batch);
    }
    WriteReady(lock);
    if (!more) return nullptr;
    Batch* fresh = FreshBatch();
    fresh->first = next;
    return fresh;
  }

  // Under state_, which it releases while it writes: writes the batches
  // that are complete from the oldest unwritten record on, unless another
  // thread is writing (which then writes them after its own) or they are
  // still few and nobody waits for them.
  void WriteReady(std::unique_lock<std::mutex>& lock) {
    while (!writing_) {
      std::uint64_t next = written_;
      std::size_t bytes = 0;
      auto end = ready_.begin();
      for (; end != ready_.end() && end->first == next; ++end) {
        next += end->second->count;
        bytes += end->second->out.size();
      }
      if (end == ready_.begin()) return;
      if (bytes < FlushBytes && waiting_ == 0 && !finishing_) return;
      writingBatches_.clear();
      for (auto at = ready_.begin(); at != end; ++at) writingBatches_.push_back(at->second);
      ready_.erase(ready_.begin(), end);
      writing_ = true;
      lock.unlock();
      bool failed = WriteBatches(writingBatches_);
      progress_.Update(sink_, next);
      lock.lock();
      writing_ = false;
      written_ = next;
      failed_ = failed_ || failed;
      for (Batch* batch : writingBatches_) {
        held_ -= batch->out.capacity();
        Recycle(batch);
      }
      if (waiting_ > 0) turn_.notify_all();
    }
  }

  // The writer's part: the batches in order, standard output with as few
  // writes as the error texts between allow. Each write is of whole records
  // under the lock on standard output, so that a reader of the pipe sees
  // none of them cut, also with another process writing to it. Also a write
  // that the pipe takes in one piece waits for the lock: another process
  // may be in the middle of a record that it writes as it grows. True when
  // a record was of a file missing or unreadable.
  bool WriteBatches(const std::vector<Batch*>& batches) {
    bool failed = false;
    pieces_.clear();
    for (const Batch* batch : batches) {
      failed = failed || batch->failed;
      std::size_t at = 0;
      for (std::size_t k = 0; k <= batch->errs.size(); ++k) {
        if (batch->hasOut && k == batch->errsBeforeOut) {
          if (wroteOut_ && !options_.Json) pieces_.emplace_back("\n");
          wroteOut_ = true;
        }
        std::size_t to = k < batch->errs.size() ? batch->errs[k].at : batch->out.size();
        if (to > at) pieces_.emplace_back(batch->out.data() + at, to - at);
        at = to;
        if (k < batch->errs.size()) {
          WritePieces();
          progress_.Clear(sink_);
          sink_.Err(batch->errs[k].text);
        }
      }
    }
    WritePieces();
    return failed;
  }

  void WritePieces() {
    if (pieces_.empty()) return;
    sink_.Lock();
    sink_.OutPieces(pieces_);
    sink_.Unlock();
    pieces_.clear();
  }

  // The record of item number has grown long: it is written as it grows,
  // once every record before it is written; until it ends, nothing else is.
  void StartStream(std::uint64_t number, bool hasOut) {
    std::unique_lock<std::mutex> lock(state_);
    ++waiting_;
    for (;;) {
      WriteReady(lock);
      if (written_ == number && !writing_) break;
      turn_.wait(lock);
    }
    --waiting_;
    writing_ = true;
    bool separate = hasOut && wroteOut_ && !options_.Json;
    wroteOut_ = wroteOut_ || hasOut;
    lock.unlock();
    progress_.Clear(sink_);
    sink_.Lock();
    if (separate) sink_.Out("\n");
  }

  // The end of a record written as it grew; an empty batch for the items
  // after it.
  Batch* EndStream(std::uint64_t number, Record& record) {
    sink_.Out(record.out);
    sink_.Unlock();
    if (!record.err.empty()) sink_.Err(record.err);
    progress_.Update(sink_, number + 1);
    std::unique_lock<std::mutex> lock(state_);
    writing_ = false;
    written_ = number + 1;
    failed_ = failed_ || record.failed;
    if (waiting_ > 0) turn_.notify_all();
    WriteReady(lock);
    Batch* fresh = FreshBatch();
    fresh->first = number + 1;
    return fresh;
  }

  // Records are gathered up to this before they are written: few writes
  // for many small records.
  static constexpr std::size_t FlushBytes = 64 * 1024;
  // The most memory of batches held complete but not yet written, and
  // kept for reuse, before the threads wait with taking more: some ten
  // milliseconds of all threads' records, so that one thread put aside by
  // a busy system holds up the others seldom.
  static constexpr std::size_t WindowBytes = 2 * 1024 * 1024;
  // The most items a thread takes at once.
  static constexpr std::uint64_t MaxRun = 32;

  const CollectOptions& options_;
  RecordSink& sink_;
  ItemSource source_;  // under sourceLock_
  bool headings_;
  Progress progress_;  // by the writer

  std::mutex sourceLock_;
  bool sourceExhausted_ = false;  // under sourceLock_
  // Items taken from the source; changed under sourceLock_, read under
  // state_ too, where a value a little old only lets a few more in.
  std::atomic<std::uint64_t> issued_{0};
  // An archive's test found a member that failed, or one it could not test.
  std::atomic<bool> testFailed_{false};
  std::atomic<bool> untestable_{false};

  std::mutex state_;
  std::condition_variable turn_;
  std::uint64_t written_ = 0;
  std::uint64_t window_ = 256;
  unsigned jobs_ = 1;
  std::size_t held_ = 0;    // the memory of the batches in ready_
  std::size_t pooled_ = 0;  // and of those in pool_
  // Threads that wait for records to be written: for room, or for their
  // turn to write a long record.
  unsigned waiting_ = 0;
  // Some thread writes: records (its batches outside the lock), or a
  // record as it grows.
  bool writing_ = false;
  bool sourceDone_ = false;
  bool finishing_ = false;
  bool wroteOut_ = false;  // by the writer
  bool failed_ = false;
  std::map<std::uint64_t, Batch*> ready_;  // by the number of the first item
  std::vector<Batch*> pool_;
  std::vector<Batch*> writingBatches_;    // by the writer
  std::vector<std::string_view> pieces_;  // by the writer
  RunSummary summary_;                    // under state_
};

}  // namespace

int PrintCollection(const std::vector<std::string>& operands, const CollectOptions& options,
                    RecordSink& sink) {
  Run run(operands, options, sink);
  return run.Go();
}

}  // namespace sb
