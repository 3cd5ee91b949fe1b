#include "examine/deep_examine.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "archive/archive_lines.h"
#include "archive/archive_test.h"
#include "common/cp437.h"
#include "common/helpers.h"
#include "examine/json_record.h"
#include "examine/json_text.h"
#include "host/byte_source.h"

namespace sb {

namespace {

// The most that a decoder hands over at once, about: an Output refuses a
// block that would go past its limit whole.
constexpr std::uint64_t BlockSlack = std::uint64_t{1} << 20;

// A level's buffer bigger than this is given back after each file on disk:
// a thread keeps no more than this per depth from one file to the next.
constexpr std::size_t KeptCapacity = std::size_t{4} << 20;

// "256 MiB", "100 KiB", "1234 bytes": a bound as its reason names it.
std::string BytesText(std::uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return Counted(bytes, "byte");
}

// The text lines of a record appended to a string, a line end after each.
class TextIntoString final : public RecordWriter {
 public:
  TextIntoString(const TextStyle& style, std::string& into)
      : out_([&into](std::string_view line) {
          into += line;
          into += '\n';
        }),
        err_([](std::string_view) {}),
        writer_(style, out_, err_) {}
  void BeginArchive(const Examination& examination) override { writer_.BeginArchive(examination); }
  void Member(const ArchiveEntry& entry, const decode::Outcome* test) override {
    writer_.Member(entry, test);
  }
  void End(const Examination& examination) override { writer_.End(examination); }

 private:
  LineSink out_;
  LineSink err_;
  TextRecordWriter writer_;
};

// The decoded bytes of a member, counted, and kept in the buffer of its
// depth where there is one.
class KeepingSink final : public decode::Sink {
 public:
  explicit KeepingSink(std::vector<std::uint8_t>* bytes) : bytes_(bytes) {}
  bool Write(std::span<const std::uint8_t> bytes) override {
    count_ += bytes.size();
    if (bytes_ != nullptr) bytes_->insert(bytes_->end(), bytes.begin(), bytes.end());
    return true;
  }
  std::uint64_t Count() const { return count_; }

 private:
  std::vector<std::uint8_t>* bytes_;
  std::uint64_t count_ = 0;
};

// The stored path in UTF-8, as a record's member chain shows it.
std::string ChainName(const ArchiveEntry& entry) {
  if (entry.Encoding == NameEncoding::Utf8) {
    bool exact = true;
    return HostNameUtf8(entry.StoredPath, exact);
  }
  return Cp437ToUtf8(entry.StoredPath);
}

// Why a member that did not decode OK is not examined: "encrypted
// (ZipCrypto)", "bad CRC (stored 1234ABCD, got 89EF0123)".
std::string UndecodedReason(const decode::Outcome& outcome) {
  std::string reason(ResultWords(outcome.result));
  if (!outcome.detail.empty()) reason += " (" + Cp437ToUtf8(outcome.detail) + ")";
  return reason;
}

}  // namespace

NestedWriterMaker MakeTextWriter(const TextStyle& style) {
  return [style](std::string& into) -> std::unique_ptr<RecordWriter> {
    return std::make_unique<TextIntoString>(style, into);
  };
}

NestedWriterMaker MakeJsonWriter() {
  return [](std::string& into) -> std::unique_ptr<RecordWriter> {
    return std::make_unique<JsonRecordWriter>(into);
  };
}

std::string MemberShownName(const ArchiveEntry& entry) {
  std::string_view path = entry.StoredPath;
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::string name;
  if (entry.Encoding == NameEncoding::Utf8 && !IsPlainAscii(path)) {
    // The name's characters as code page 437 holds them, where it does.
    if (std::optional<std::u32string> characters = DecodeUtf8(path)) {
      for (char32_t c : *characters) name += c < 0x20 ? '_' : Cp437Byte(c);
      return name;
    }
  }
  name.assign(path);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  return name;
}

// The room of the members at one depth: their decoded bytes, the open head
// on them, a detector of their own (a detector's reader serves one file at
// a time), and the records of the members at this depth until the walk
// above them has written its own.
struct DeepExaminer::Level {
  std::vector<std::uint8_t> bytes;
  host::FileHead head;
  ArchiveDetector detector;
  std::string records;
  std::unique_ptr<RecordWriter> writer;
};

// The walk over one archive at depth (0: the file on disk): it passes the
// archive's record on to the writer it is given, keeps each member's bytes
// as the test decodes them, and examines them before the walk goes on.
class DeepLevel final : public RecordWriter, public MemberKeeper {
 public:
  DeepLevel(DeepExaminer& deep, unsigned depth, RecordWriter& writer)
      : deep_(deep), depth_(depth), writer_(writer) {}

  void BeginArchive(const Examination& examination) override { writer_.BeginArchive(examination); }
  void End(const Examination& examination) override { writer_.End(examination); }

  std::optional<decode::Outcome> Before(const ArchiveEntry& entry, decode::Limits& limits,
                                        decode::Sink*& sink) override {
    kept_ = false;
    refused_.clear();
    if (deep_.stopped_.empty()) {
      auto spent = std::chrono::steady_clock::now() - deep_.started_;
      if (std::chrono::duration_cast<std::chrono::milliseconds>(spent).count() >=
          static_cast<std::int64_t>(
              std::min<std::uint64_t>(deep_.bounds_.Milliseconds, INT64_MAX))) {
        deep_.stopped_ =
            "the deep bound of " + MillisecondsText(deep_.bounds_.Milliseconds) + " is reached";
      } else if (deep_.examined_ >= deep_.bounds_.Members) {
        deep_.stopped_ = "the deep bound of " + Counted(deep_.bounds_.Members, "member") +
                         " examined is reached";
      } else if (deep_.decoded_ >= deep_.bounds_.Bytes) {
        deep_.stopped_ = BytesBound();
      }
    }
    if (!deep_.stopped_.empty()) {
      refused_ = deep_.stopped_;
      return decode::Outcome{decode::Result::OverLimit, deep_.stopped_, 0};
    }
    // No decoding makes more than the member's stored size: one that says
    // it would go past the bytes left is not begun.
    const std::uint64_t room = deep_.bounds_.Bytes - deep_.decoded_;
    if (!entry.OrigSizeUnknown && entry.OrigSize > 0 &&
        static_cast<std::uint64_t>(entry.OrigSize) > room &&
        static_cast<std::uint64_t>(entry.OrigSize) <= limits.maxOutput) {
      refused_ = BytesBound();
      return decode::Outcome{decode::Result::OverLimit, refused_, 0};
    }
    room_ = room;
    limits.maxOutput = std::min(limits.maxOutput, room);
    if (depth_ >= deep_.bounds_.Depth) {
      // The members here are tested, not examined.
      refused_ = "the deep bound of depth " + std::to_string(deep_.bounds_.Depth) + " is reached";
      sink_.emplace(nullptr);
      sink = &*sink_;
      return std::nullopt;
    }
    std::vector<std::uint8_t>& bytes = deep_.At(depth_ + 1).bytes;
    bytes.clear();
    if (entry.OrigSize > 0 && !entry.OrigSizeUnknown)
      bytes.reserve(static_cast<std::size_t>(
          std::min<std::uint64_t>(static_cast<std::uint64_t>(entry.OrigSize), limits.maxOutput)));
    sink_.emplace(&bytes);
    sink = &*sink_;
    kept_ = true;
    return std::nullopt;
  }

  void After(decode::Outcome& outcome) override {
    const std::uint64_t count = sink_ ? sink_->Count() : outcome.written;
    deep_.decoded_ += count;
    // A member of no stored size stops where the bytes left end (its
    // decoder's last block did not fit).
    if (outcome.result == decode::Result::OverLimit && count + BlockSlack >= room_) {
      refused_ = BytesBound();
      outcome.detail = refused_;
    }
  }

  void Member(const ArchiveEntry& entry, const decode::Outcome* test) override {
    writer_.Member(entry, test);
    const bool kept = std::exchange(kept_, false);
    // A directory holds nothing to examine.
    if (entry.Directory || test == nullptr) return;
    if (kept && test->result == decode::Result::Ok) {
      ExamineMember(entry, *test);
      return;
    }
    // A member held back by a bound is told by the bound alone.
    const bool bound =
        !refused_.empty() && (test->result == decode::Result::Ok || test->detail == refused_);
    NotExamined(entry, *test, bound ? refused_ : UndecodedReason(*test));
  }

 private:
  std::string BytesBound() const {
    return "the deep bound of " + BytesText(deep_.bounds_.Bytes) + " decoded is reached";
  }
  static std::string MillisecondsText(std::uint64_t milliseconds) {
    if (milliseconds % 1000 == 0) return Counted(milliseconds / 1000, "second");
    return std::to_string(milliseconds) + " ms";
  }

  void ExamineMember(const ArchiveEntry& entry, const decode::Outcome& test) {
    const unsigned depth = depth_ + 1;
    DeepExaminer::Level& level = deep_.At(depth);
    deep_.chain_.push_back(ChainName(entry));
    MemberOrigin origin{deep_.outerPath_, deep_.chain_, test, {}};
    const std::string name = MemberShownName(entry);
    ++deep_.examined_;
    if (level.head.Open(host::ByteSource::Borrowed(level.bytes, name))) {
      ExamineOptions options;
      options.Test = deep_.limits_;
      options.Inside = &origin;
      DeepLevel inner(deep_, depth, *level.writer);
      options.Keep = &inner;
      Examination found = sb::Examine(level.head, name, options, inner, &level.detector);
      level.head.Close();
      if (deep_.counted_) deep_.counted_(found);
    }
    // The records of the members inside it follow its own.
    DeepExaminer::Level& below = deep_.At(depth + 1);
    level.records += below.records;
    below.records.clear();
    deep_.chain_.pop_back();
  }

  void NotExamined(const ArchiveEntry& entry, const decode::Outcome& test, std::string reason) {
    const unsigned depth = depth_ + 1;
    DeepExaminer::Level& level = deep_.At(depth);
    deep_.chain_.push_back(ChainName(entry));
    MemberOrigin origin{deep_.outerPath_, deep_.chain_, test, std::move(reason)};
    Examination found;
    found.What = Examined::NotExamined;
    found.Path = deep_.outerPath_;
    found.Name = MemberShownName(entry);
    found.Inside = &origin;
    level.writer->End(found);
    if (deep_.counted_) deep_.counted_(found);
    deep_.chain_.pop_back();
  }

  DeepExaminer& deep_;
  unsigned depth_;
  RecordWriter& writer_;
  std::optional<KeepingSink> sink_;
  bool kept_ = false;
  // The decoded bytes left when the member's decoding began.
  std::uint64_t room_ = 0;
  std::string refused_;
};

DeepExaminer::DeepExaminer(const DeepBounds& bounds, NestedWriterMaker make,
                           std::function<void(const Examination&)> counted)
    : bounds_(bounds), make_(std::move(make)), counted_(std::move(counted)) {}

DeepExaminer::~DeepExaminer() = default;

DeepExaminer::Level& DeepExaminer::At(unsigned depth) {
  while (levels_.size() < depth) {
    auto level = std::make_unique<Level>();
    level->writer = make_(level->records);
    levels_.push_back(std::move(level));
  }
  return *levels_[depth - 1];
}

void DeepExaminer::Trim() {
  for (const std::unique_ptr<Level>& level : levels_) {
    if (level->bytes.capacity() > KeptCapacity) std::vector<std::uint8_t>().swap(level->bytes);
    if (level->records.capacity() > KeptCapacity) std::string().swap(level->records);
  }
}

Examination DeepExaminer::Examine(const host::FileHead& file, std::string_view name,
                                  const ExamineOptions& options, RecordWriter& writer,
                                  ArchiveDetector* detector, std::string& after) {
  outerPath_ = file.Path();
  chain_.clear();
  limits_ = options.Test.value_or(decode::Limits{});
  decoded_ = 0;
  examined_ = 0;
  started_ = std::chrono::steady_clock::now();
  stopped_.clear();
  DeepLevel top(*this, 0, writer);
  ExamineOptions deep = options;
  deep.Test = limits_;
  deep.Keep = &top;
  Examination found = sb::Examine(file, name, deep, top, detector);
  if (!levels_.empty()) {
    after += levels_[0]->records;
    levels_[0]->records.clear();
  }
  Trim();
  return found;
}

}  // namespace sb
