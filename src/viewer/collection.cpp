#include "viewer/collection.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "archive/archive_registry.h"
#include "common/helpers.h"
#include "examine/brief_record.h"
#include "examine/examination.h"
#include "examine/json_record.h"
#include "examine/text_record.h"
#include "host/dir_walk.h"
#include "host/file_head.h"
#include "host/file_ops.h"
#include "host/stream_out.h"
#include "host/whole_input.h"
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

// Standard input, read the first time a thread needs it and shared by
// every operand "-" of the run: a pipe can be read only once.
class StandardInput {
 public:
  explicit StandardInput(int fd) : fd_(fd) {}

  // The bytes, or null with error saying why there are none.
  std::shared_ptr<const std::vector<std::uint8_t>> Bytes(std::string& error) {
    std::call_once(read_, [this] {
      std::vector<std::uint8_t> bytes;
      if (host::ReadWholeInput(fd_, StandardInputBytes, bytes, error_)) {
        bytes_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
      } else if (error_ == "File too large") {
        error_ += " (more than " + std::to_string(StandardInputBytes >> 30) +
                  " GiB on standard input; name the file instead)";
      }
    });
    error = error_;
    return bytes_;
  }

 private:
  int fd_;
  std::once_flag read_;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  std::string error_;
};

// One thread's examinations: its own open file, head buffer and readers.
// Each record is written by the presenter that the run asks for.
class Examiner final : public ItemExaminer {
 public:
  Examiner(const CollectOptions& options, bool headings, StandardInput& input)
      : options_(options),
        style_{LineText::Utf8, true, true, headings},
        examine_{options.Test, false},
        input_(input) {
    if (options.Deep) MakeDeep();
  }

  void Examine(const Item& item, Record& record, const Spill& spill) override {
    // Names no file: it is told, and counted as nothing.
    if (item.kind == ItemKind::ListFault) {
      record.err = item.error;
      record.failed = true;
      return;
    }
    LineSink out = [&record, &spill](std::string_view line) {
      record.hasOut = true;
      record.out += line;
      record.out += '\n';
      if (record.out.size() >= StreamBytes) spill(record);
    };
    LineSink err = [&record](std::string_view line) {
      record.err += line;
      record.err += '\n';
    };
    TextRecordWriter text(style_, out, err);
    JsonRecordWriter json(record.out, StreamBytes, [&record, &spill] {
      record.hasOut = true;
      spill(record);
    });
    BriefRecordWriter brief(out, err);
    RecordWriter& writer = options_.Json    ? static_cast<RecordWriter&>(json)
                           : options_.Brief ? static_cast<RecordWriter&>(brief)
                                            : text;
    Examination found = ExamineItem(item, writer);
    if (!deepRecords_.empty()) {
      // The records of the members inside the file follow its own.
      record.out += deepRecords_;
      deepRecords_.clear();
      if (record.out.size() >= StreamBytes) spill(record);
    }
    record.hasOut = record.hasOut || !record.out.empty();
    record.failed = writer.Fails(found);
    record.tested = found.Tested();
    if (options_.Summary) Count(found);
  }

  const RunSummary& Counts() const override { return counts_; }

 private:
  // What an examined name was, for the run's summary: the kind is the
  // public name of the archive kind or of the recogniser's row.
  void Count(const Examination& found) {
    if (std::optional<TestVerdict> tested = found.Tested()) counts_.CountTested(*tested);
    switch (found.What) {
      case Examined::Archive:
        counts_.CountArchive(found.KindName());
        break;
      case Examined::File:
        counts_.CountFile(found.KindName());
        break;
      case Examined::Directory:
        ++counts_.Directories;
        break;
      case Examined::Link:
        ++counts_.Links;
        break;
      case Examined::Special:
        ++counts_.Special;
        break;
      case Examined::Missing:
        ++counts_.Missing;
        break;
      case Examined::Unreadable:
        ++counts_.Unreadable;
        break;
      case Examined::NotExamined:  // only a member inside an archive
        break;
    }
  }

  // What a name that would not open is; error: the system's reason, for
  // one that is there but unreadable.
  static Examined Unopened(const Item& item, std::string& error) {
    host::NodeKind node = host::NodeAt(item.path, item.links).kind;
    if (node == host::NodeKind::Directory) return Examined::Directory;
    // Not there, or not to be seen: a directory on the way that may not be
    // searched hides what it holds, which is no missing file.
    bool missing = false;
    error = host::LookError(item.path, missing);
    if (missing) return Examined::Missing;
    if (!error.empty()) return Examined::Unreadable;
    error = host::OpenError(item.path);
    if (node == host::NodeKind::Special) return Examined::Special;
    if (!error.empty()) return Examined::Unreadable;
    if (item.links == host::Links::DoNotFollow) return Examined::Link;
    // It opens now: its first read failed, and the system's reason is gone.
    error = "cannot be read";
    return Examined::Unreadable;
  }

  // An operand "-": the bytes of standard input as a file called "-".
  Examination ExamineInput(const Item& item, RecordWriter& writer) {
    std::string error;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes = input_.Bytes(error);
    if (bytes == nullptr) {
      Examination found;
      found.Path = item.path;
      found.Name = item.path;
      found.What = Examined::Unreadable;
      found.Error = error;
      found.File.emplace();
      WriteExamination(found, writer);
      return found;
    }
    file_.Open(host::ByteSource::Memory(std::move(bytes), item.path));
    Examination found = sb::Examine(file_, item.path, examine_, writer, &detector_);
    file_.Close();
    return found;
  }

  Examination ExamineItem(const Item& item, RecordWriter& writer) {
    Examination found;
    found.Path = item.path;
    switch (item.kind) {
      case ItemKind::Named:
        break;
      case ItemKind::StandardInput:
        return ExamineInput(item, writer);
      case ItemKind::Directory:
        found.What = Examined::Directory;
        WriteExamination(found, writer);
        return found;
      case ItemKind::Link:
        found.What = Examined::Link;
        found.Error = item.error;
        WriteExamination(found, writer);
        return found;
      case ItemKind::Special:
        found.What = Examined::Special;
        WriteExamination(found, writer);
        return found;
      case ItemKind::ListFault:  // told by Examine
      case ItemKind::Unreadable:
        found.What = Examined::Unreadable;
        found.Error = item.error;
        WriteExamination(found, writer);
        return found;
    }
    if (!file_.Open(item.path, item.links)) {
      found.What = Unopened(item, found.Error);
      // A name there that does not open is a file of no kind (a link not
      // followed, a FIFO shown as a file; one that the system refused is
      // told on the error side).
      if (found.What != Examined::Directory && found.What != Examined::Missing) {
        found.Name = HostNamePart(file_.Path());
        found.File.emplace();
      } else if (found.What == Examined::Directory) {
        found.Error.clear();
      }
      WriteExamination(found, writer);
      return found;
    }
    if (deep_) {
      found = deep_->Examine(file_, HostNamePart(file_.Path()), examine_, writer, &detector_,
                             deepRecords_);
    } else {
      found = sb::Examine(file_, HostNamePart(file_.Path()), examine_, writer, &detector_);
    }
    file_.Close();
    return found;
  }

  // --deep: the members' records are made as the file's, each headed by
  // where it lies, and counted apart from the files.
  void MakeDeep() {
    TextStyle nested = style_;
    nested.Headings = true;
    counts_.Deep = true;
    deep_ = std::make_unique<DeepExaminer>(
        *options_.Deep, options_.Json ? MakeJsonWriter() : MakeTextWriter(nested),
        [this](const Examination& found) {
          if (options_.Summary) counts_.CountMember(found);
        });
  }

  const CollectOptions& options_;
  std::unique_ptr<DeepExaminer> deep_;
  std::string deepRecords_;
  TextStyle style_;
  ExamineOptions examine_;
  StandardInput& input_;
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
  StandardInput input(options.InputDescriptor);
  return RunInOrder(operands, options, sink,
                    [&] { return std::make_unique<Examiner>(options, headings, input); });
}

}  // namespace sb
