#include "tui/member_view.h"

#include <memory>
#include <span>

#include "archive/archive_registry.h"
#include "archive/archive_routines.h"
#include "archive/archive_test.h"
#include "archive/member_decoding.h"
#include "archive/reader_kind.h"
#include "common/cp437.h"
#include "common/helpers.h"
#include "host/file_head.h"
#include "tui/console.h"
#include "tui/info_windows.h"
#include "tui/text_view.h"
#include "tui/window.h"

namespace sb {

namespace {

using decode::Outcome;
using decode::Result;

constexpr int ViewScheme = 1;

// The view's list; F1 shows its key help.
class MemberViewList : public TextList {
 public:
  void Help() override { ShowMemberViewHelp(); }
};

// A name from the archive as a line shows it: a control character would
// be taken for one by the view's rules, so it shows as the listing shows
// one.
std::string ShownMemberName(std::string_view name) {
  std::string shown(name);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = Cp437NoGlyph;
  return shown;
}

// "unsupported method (PPMd)"; a detail given says more.
std::string OutcomeWords(const Outcome& outcome, std::string_view method) {
  auto with = [&outcome](std::string words) {
    if (!outcome.detail.empty()) words += " (" + outcome.detail + ")";
    return words;
  };
  switch (outcome.result) {
    case Result::Ok:
      return "OK";
    case Result::BadCrc:
      return "bad CRC (shown as decoded)";
    case Result::Damaged:
      return with("damaged") + ", not shown";
    case Result::CutShort:
      return with("cut short") + ", not shown";
    case Result::Encrypted:
      return "encrypted, not shown";
    case Result::OverLimit:
      return with("over the limits") + ", not shown";
    case Result::Unsupported:
      break;
  }
  std::string detail = outcome.detail.empty() ? TrimRight(method) : outcome.detail;
  return "unsupported method (" + detail + ")";
}

// The archive's walk up to one member: its entry, and where the solid run
// it belongs to starts.
struct FoundMember {
  bool Found = false;
  ArchiveEntry Entry;
  std::uint64_t RunStart = 0;
};

FoundMember FindMember(ArchiveReader& reader, std::uint64_t member) {
  FoundMember found;
  std::uint64_t index = 0;
  reader.FirstEntry();
  while (!reader.AtEnd) {
    reader.CopyEntry(found.Entry);
    if (!found.Entry.Solid) found.RunStart = index;
    if (index == member) {
      found.Found = true;
      return found;
    }
    ++index;
    reader.NextEntry();
  }
  return found;
}

// Drops what it is given, up to a budget for a whole solid run: a run of
// many members is bounded as one member is.
class BudgetSink final : public decode::Sink {
 public:
  explicit BudgetSink(std::uint64_t budget) : left_(budget) {}
  bool Write(std::span<const std::uint8_t> bytes) override {
    if (bytes.size() > left_) {
      left_ = 0;
      spent_ = true;
      return false;
    }
    left_ -= bytes.size();
    return true;
  }
  bool Spent() const { return spent_; }

 private:
  std::uint64_t left_;
  bool spent_ = false;
};

// Decodes the members from first up to (not including) member into
// nothing, in the walk's order, so that the decoding holds what the
// member's solid run built up before it. False when the run decodes to
// more than the limit on one member's bytes.
bool DecodeRunBefore(ArchiveReader& reader, MemberDecoding& decoding, ArchiveBytes& bytes,
                     std::uint64_t first, std::uint64_t member, const decode::Limits& limits) {
  BudgetSink nothing(limits.maxOutput);
  ArchiveEntry entry;
  std::uint64_t index = 0;
  reader.FirstEntry();
  while (!reader.AtEnd && index < member) {
    if (index >= first) {
      reader.CopyEntry(entry);
      if (!entry.Directory && !entry.Encrypted && entry.OrigSize >= 0 && entry.PackedBytes >= 0)
        decoding.Decode(entry, bytes, nothing, limits);
      if (nothing.Spent()) return false;
    }
    ++index;
    reader.NextEntry();
  }
  return true;
}

// "1 MiB", "16 MiB"; a bound of another size in bytes.
std::string SizeWords(std::size_t bytes) {
  constexpr std::size_t Mebibyte = std::size_t{1} << 20;
  if (bytes % Mebibyte == 0 && bytes > 0) return std::to_string(bytes / Mebibyte) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string CutLine() {
  std::string line = " \xCD\xCD\xCD first 1 MiB shown ";
  line.resize(TextViewLineMax, '\xCD');
  return line;
}

MemberText DecodeMemberText(const std::string& path, std::uint64_t member,
                            const decode::Limits& limits) {
  return DecodeMemberText(host::ByteSource::File(path), member, limits);
}

MemberText DecodeMemberText(const host::ByteSource& archive, std::uint64_t member,
                            const decode::Limits& limits, std::size_t bound, bool whole) {
  MemberText text;
  // The walk and the members' bytes read the file through opens of their
  // own, as a test of the members does.
  host::FileHead file;
  file.Open(archive);
  std::unique_ptr<ArchiveReader> reader = DetectArchive(file);
  FoundMember found;
  if (reader) found = FindMember(*reader, member);
  if (!found.Found) {
    text.Reason = "The member is no longer in the archive";
    return text;
  }
  const ArchiveEntry& entry = found.Entry;
  text.Name = ShownMemberName(entry.Name.view());
  text.FileName = ShownMemberName(EntryFileName(entry.Name.view()));
  // A line names the member by its path, or where the path leaves the
  // words no room, by its name alone.
  auto said = [&text](std::string_view why) {
    std::string line = text.Name + ": " + std::string(why);
    if (line.size() > TextViewLineMax) line = text.FileName + ": " + std::string(why);
    return line;
  };
  auto refuse = [&text, &said](std::string_view why) {
    text.Reason = said(why);
    return text;
  };

  const ReaderKind& kind = reader->ThisKind();
  if (kind.Decoding == nullptr) return refuse(std::string(kind.Title) + " members are not decoded");
  if (entry.Directory) return refuse("a directory, nothing to show");
  if (entry.Encrypted) return refuse("encrypted, not shown");
  if ((entry.OrigSize < 0 && !entry.OrigSizeUnknown) || entry.PackedBytes < 0)
    return refuse("damaged (the header gives a negative size), not shown");

  // A member wanted whole that says it is larger than is kept is not
  // decoded at all.
  const std::string tooLarge = "over the limits (more than " + SizeWords(bound) + "), not shown";
  if (whole && !entry.OrigSizeUnknown && static_cast<std::uint64_t>(entry.OrigSize) > bound)
    return refuse(tooLarge);
  host::FileHead data;
  data.Open(archive);
  FileHeadBytes bytes(data);
  std::unique_ptr<MemberDecoding> decoding = kind.Decoding();
  if (entry.Solid && found.RunStart < member) {
    std::unique_ptr<ArchiveReader> again = DetectArchive(file);
    if (again && !DecodeRunBefore(*again, *decoding, bytes, found.RunStart, member, limits))
      return refuse("over the limits (the solid run before it), not shown");
  }
  // One byte more than is kept tells a member that goes on.
  decode::StringSink sink(bound + 1);
  Outcome outcome = decoding->Decode(entry, bytes, sink, limits);
  if (outcome.result != Result::Ok && outcome.result != Result::BadCrc)
    return refuse(OutcomeWords(outcome, entry.Method.view()));
  if (outcome.result == Result::BadCrc) text.Note = said(OutcomeWords(outcome, ""));
  text.Bytes = sink.Bytes();
  if (text.Bytes.size() > bound) {
    if (whole) {
      text.Bytes.clear();
      text.Note.clear();
      return refuse(tooLarge);
    }
    text.Bytes.resize(bound);
    text.Cut = true;
  }
  return text;
}

MemberText MemberNames(const host::ByteSource& archive, std::uint64_t member) {
  MemberText text;
  host::FileHead file;
  file.Open(archive);
  std::unique_ptr<ArchiveReader> reader = DetectArchive(file);
  FoundMember found;
  if (reader) found = FindMember(*reader, member);
  if (found.Found) {
    text.Name = ShownMemberName(found.Entry.Name.view());
    text.FileName = ShownMemberName(EntryFileName(found.Entry.Name.view()));
  }
  return text;
}

void ShowMemberText(const std::string& path, std::uint64_t member, std::string_view statusSuffix,
                    const decode::Limits& limits) {
  ShowMemberText(host::ByteSource::File(path), member, statusSuffix, limits);
}

void ShowMemberText(const host::ByteSource& archive, std::uint64_t member,
                    std::string_view statusSuffix, const decode::Limits& limits) {
  TextWindow window;
  OpenWindow(window, 1, 1, 78, 23, "(View file)", ViewScheme);
  ShowWait();
  MemberText text = DecodeMemberText(archive, member, limits);
  MemberViewList list;
  list.Init(TextViewCapacity);
  const ColourScheme& scheme = ColourSchemes[ViewScheme];
  list.SetStatus(scheme.TextAttr, scheme.PromptAttr, scheme.PromptAttr,
                 text.FileName + std::string(statusSuffix));
  bool shown = true;
  if (!text.Reason.empty()) {
    list.Add(CutTo(text.Reason, TextViewLineMax));
  } else {
    if (!text.Note.empty()) list.Add(CutTo(text.Note, TextViewLineMax));
    MemoryTextLines lines(text.Bytes);
    std::uint32_t controlCount = 0;
    shown = ReadTextViewLines(lines, list, controlCount);
    if (text.Cut) list.Add(CutLine());
  }
  if (!shown) {
    // Taken for a binary file: nothing is shown, as for such a file.
    list.Done();
    CloseWait();
    CloseWindow(window);
    return;
  }
  CloseWait();
  list.Show();
  CloseWindow(window);
  list.Done();
}

void ShowMemberViewHelp() {
  ShowTextViewHelp("Back to the listing");
}

}  // namespace sb
