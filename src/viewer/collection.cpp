#include "viewer/collection.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "archive/archive_registry.h"
#include "archive/archive_test.h"
#include "common/cp437.h"
#include "common/helpers.h"
#include "common/terminal_name.h"
#include "host/dir_walk.h"
#include "host/file_head.h"
#include "host/file_ops.h"
#include "host/stream_out.h"
#include "ident/identify.h"
#include "tui/info_lines.h"
#include "viewer/json_text.h"
#include "viewer/ordered_run.h"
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

// A record that grows past this is written as it grows, in its turn, so
// that an archive of any number of members costs no more memory than this.
constexpr std::size_t StreamBytes = 64 * 1024;

// The name that the text shows for a path: its last component, its
// control bytes escaped.
std::string ShownName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return TerminalName(HostNamePart(path));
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
class Examiner final : public ItemExaminer {
 public:
  Examiner(const CollectOptions& options, bool headings) : options_(options), headings_(headings) {}

  void Examine(const Item& item, Record& record, const Spill& spill) override {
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
  const RunSummary& Counts() const override { return counts_; }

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
      std::uint64_t listed = 0;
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
        ++listed;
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
      std::vector<std::string> properties = PropertyLines(*reader, listed);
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

}  // namespace

int PrintCollection(const std::vector<std::string>& operands, const CollectOptions& options,
                    RecordSink& sink) {
  bool headings =
      options.Headings || operands.size() > 1 || options.Recursive || options.NameList != nullptr;
  return RunInOrder(operands, options, sink,
                    [&] { return std::make_unique<Examiner>(options, headings); });
}

}  // namespace sb
