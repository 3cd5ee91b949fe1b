#include "archive/archive_test.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "archive/reader_kind.h"
#include "archive/volumes.h"
#include "common/cp437.h"
#include "common/helpers.h"
#include "common/terminal_name.h"

namespace sb {

namespace {

using decode::Outcome;
using decode::Result;

// How many method texts the Tested line names for the unsupported members.
constexpr std::size_t MaxMethodsNamed = 4;

// The name as a line in UTF-8 shows it: its own characters where the archive
// marks it as UTF-8, a control character as the listing shows one.
std::string Utf8Name(const std::string& cp437, const std::string& utf8) {
  if (utf8.empty()) return Cp437ToUtf8(cp437);
  std::optional<std::u32string> characters = DecodeUtf8(utf8);
  if (!characters) return Cp437ToUtf8(cp437);
  std::string text;
  for (char32_t c : *characters) {
    bool control = c < 0x20 || c == 0x7F || IsHiddenControl(c);
    AppendUtf8(text, control ? char32_t{Cp437NoGlyph} : c);
  }
  return text;
}

}  // namespace

std::string_view ResultWords(Result result) {
  switch (result) {
    case Result::Ok:
      return "OK";
    case Result::BadCrc:
      return "bad CRC";
    case Result::Damaged:
      return "damaged";
    case Result::CutShort:
      return "cut short";
    case Result::Unsupported:
      return "unsupported method";
    case Result::Encrypted:
      return "encrypted";
    case Result::OverLimit:
      return "over the limits";
  }
  return "damaged";
}

FileHeadBytes::FileHeadBytes(const host::FileHead& file) : file_(file) {}

FileHeadBytes::~FileHeadBytes() = default;

VolumeSource* FileHeadBytes::Volumes() {
  if (given_ != nullptr) return given_;
  if (!siblings_) siblings_ = std::make_unique<SiblingVolumes>(file_);
  return siblings_.get();
}

std::size_t FileHeadBytes::ReadAt(std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
  if (offset < 0) return 0;
  const bool held = !file_.View(offset, count).empty() || count >= BlockSize;
  if (!held) {
    const std::int64_t blockEnd = blockStart_ + static_cast<std::int64_t>(blockLength_);
    if (offset < blockStart_ || offset + static_cast<std::int64_t>(count) > blockEnd) {
      if (!block_) block_ = std::make_unique_for_overwrite<std::uint8_t[]>(BlockSize);
      long got = file_.ReadAt(offset, block_.get(), BlockSize);
      blockStart_ = offset;
      blockLength_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    const std::size_t at = static_cast<std::size_t>(offset - blockStart_);
    const std::size_t n = at < blockLength_ ? std::min(count, blockLength_ - at) : 0;
    if (n > 0) std::memcpy(buffer, block_.get() + at, n);
    return n;
  }
  long got = file_.ReadAt(offset, buffer, count);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::string_view VerdictName(TestVerdict verdict) {
  switch (verdict) {
    case TestVerdict::Sound:
      return "sound";
    case TestVerdict::Damaged:
      return "damaged";
    case TestVerdict::Untestable:
      break;
  }
  return "untestable";
}

std::size_t ResultIndex(Result result) {
  auto index = static_cast<std::size_t>(result);
  return index < ResultCount ? index : ResultIndex(Result::Damaged);
}

ArchiveTest::ArchiveTest(const ReaderKind& kind, ArchiveBytes& bytes, const decode::Limits& limits)
    : kind_(kind),
      bytes_(bytes),
      limits_(limits),
      decoding_(kind.Decoding != nullptr ? kind.Decoding() : nullptr) {}

const Outcome& ArchiveTest::Member(const ArchiveEntry& entry) {
  last_ = Test(entry);
  ++counts_[ResultIndex(last_.result)];
  ++members_;
  // A kind whose members are not decoded at all is told once, in the
  // Tested line, not member by member.
  if (last_.result == Result::Ok || !decoding_) return last_;
  if (last_.result == Result::Unsupported) {
    std::string method = TrimRight(entry.Method.view());
    if (std::find(unsupportedMethods_.begin(), unsupportedMethods_.end(), method) ==
        unsupportedMethods_.end()) {
      if (unsupportedMethods_.size() < MaxMethodsNamed) {
        unsupportedMethods_.push_back(std::move(method));
      } else {
        moreMethods_ = true;
      }
    }
  }
  if (notes_.size() < MaxNotes) {
    notes_.push_back({entry.Name.str(), entry.Utf8Name, last_});
  } else {
    ++unnoted_;
  }
  return last_;
}

Outcome ArchiveTest::Test(const ArchiveEntry& entry) {
  if (!decoding_) return {Result::Unsupported, NotDecoded(), 0};
  // A directory holds nothing to decode, and an encrypted member is never
  // decoded: no program here asks for a password.
  if (entry.Directory) return {Result::Ok, "directory", 0};
  if (entry.Encrypted) return {Result::Encrypted, TrimRight(entry.Method.view()), 0};
  // The sizes come from a hostile header: a negative one is no size.
  if ((entry.OrigSize < 0 && !entry.OrigSizeUnknown) || entry.PackedBytes < 0)
    return {Result::Damaged, "the header gives a negative size", 0};
  decode::NullSink nothing;
  decode::Sink* sink = &nothing;
  decode::Limits limits = limits_;
  if (keeper_ != nullptr) {
    if (std::optional<Outcome> refused = keeper_->Before(entry, limits, sink)) return *refused;
    if (sink == nullptr) sink = &nothing;
  }
  Outcome outcome = decoding_->Decode(entry, bytes_, *sink, limits);
  if (keeper_ != nullptr) keeper_->After(outcome);
  if (outcome.result == Result::BadCrc) {
    std::string difference = CrcDifference(entry);
    if (!difference.empty()) outcome.detail = std::move(difference);
  }
  return outcome;
}

std::string ArchiveTest::CrcDifference(const ArchiveEntry& entry) {
  // Only a member that stands alone is decoded again (a solid one would
  // need its run decoded again from its start), and only while its note is
  // kept: a bad CRC is rare, and its value is what a user compares.
  // A member read across volumes keeps its check value in its last part's
  // header, not in the entry.
  if (entry.Solid || entry.ContinuedInto || notes_.size() >= MaxNotes || !kind_.CrcOfDecodedBytes ||
      (entry.Crc.Width != 16 && entry.Crc.Width != 32))
    return "";
  std::unique_ptr<MemberDecoding> again = kind_.Decoding();
  decode::NullSink sink;
  decode::CrcSink crc(
      entry.Crc.Width == 16 ? decode::CrcSink::Kind::Crc16 : decode::CrcSink::Kind::Crc32, sink);
  if (again->Decode(entry, bytes_, crc, limits_).result != Result::BadCrc) return "";
  unsigned digits = entry.Crc.Width / 4;
  std::string text = "stored ";
  AppendHex(text, entry.Crc.Value, digits);
  text += ", got ";
  AppendHex(text, crc.Value(), digits);
  return text;
}

TestVerdict ArchiveTest::Verdict(WalkEnd walkEnded) const {
  if (walkEnded != WalkEnd::Complete || Count(Result::BadCrc) > 0 || Count(Result::Damaged) > 0 ||
      Count(Result::CutShort) > 0)
    return TestVerdict::Damaged;
  if (Count(Result::Ok) < members_) return TestVerdict::Untestable;
  return TestVerdict::Sound;
}

std::string ArchiveTest::NotDecoded() const {
  return std::string(kind_.Title) + " members are not decoded";
}

std::string ArchiveTest::TestedLine() const {
  std::string line = " Tested    : ";
  if (members_ == 0) return line + "No members";
  if (!decoding_) return line + "None, " + NotDecoded();
  static constexpr Result Order[] = {Result::Ok,         Result::BadCrc,    Result::Damaged,
                                     Result::CutShort,   Result::Encrypted, Result::OverLimit,
                                     Result::Unsupported};
  bool first = true;
  for (Result result : Order) {
    std::uint64_t count = Count(result);
    if (count == 0) continue;
    if (!first) line += ", ";
    first = false;
    line += std::to_string(count);
    line += ' ';
    line += ResultWords(result);
    if (result != Result::Unsupported) continue;
    if (count > 1) line += 's';
    if (unsupportedMethods_.empty()) continue;
    line += " (";
    for (std::size_t i = 0; i < unsupportedMethods_.size(); ++i) {
      if (i > 0) line += ", ";
      line += unsupportedMethods_[i];
    }
    if (moreMethods_) line += ", ...";
    line += ')';
  }
  return line;
}

void ArchiveTest::ForEachLine(LineText text, const LineSink& take) const {
  std::string tested = TestedLine();
  take(text == LineText::Utf8 ? Cp437ToUtf8(tested) : tested);
  std::string line;
  for (const Note& note : notes_) {
    // The name and the detail are the archive's bytes (an LHA method's):
    // code page 437 text like the listing's columns.
    std::string rest = ": ";
    rest += ResultWords(note.outcome.result);
    if (!note.outcome.detail.empty()) rest += " (" + note.outcome.detail + ")";
    if (text == LineText::Utf8) {
      line = "  " + Utf8Name(note.name, note.utf8Name) + Cp437ToUtf8(rest);
    } else {
      line = "  " + note.name + rest;
    }
    take(line);
  }
  if (unnoted_ > 0) take("  ... and " + Counted(unnoted_, "more member") + " not OK");
}

}  // namespace sb
