#include "archive/archive_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "archive/archive_routines.h"
#include "archive/reader_kind.h"
#include "common/cp437.h"
#include "common/helpers.h"

namespace sb {

void ArchiveEntry::SetUtf8Path(std::string_view utf8) {
  // Most names are printable ASCII, the same characters in both forms: a
  // 7z of 20,000 members spends no time taking them apart.
  if (!utf8.empty() &&
      std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    StoredPath.assign(utf8);
    Encoding = NameEncoding::Utf8;
    Name = utf8.substr(0, std::min<std::size_t>(utf8.size(), Name.MaxLength));
    Utf8Name.clear();
    return;
  }
  std::optional<std::u32string> characters = DecodeUtf8(utf8);
  if (!characters || characters->empty()) {
    SetPath(utf8);
    Utf8Name.clear();
    return;
  }
  if (characters->size() > Name.MaxLength) characters->resize(Name.MaxLength);
  StoredPath.assign(utf8);
  Encoding = NameEncoding::Utf8;
  std::string text;
  Utf8Name.clear();
  for (char32_t c : *characters) {
    text += Cp437Byte(c);
    AppendUtf8(Utf8Name, c);
  }
  Name = text;
  // A name of ASCII alone needs no second form.
  if (text == Utf8Name) Utf8Name.clear();
}

constexpr ReaderKind ArchiveReader::UnknownKind{
    .Name = "unknown",
    .Words = "unknown archive",
    .Title = "UNK",
    .ShortName = "UNK",
    .LongName = "* Unknown *",
};

ArchiveReader::ArchiveReader() {
  SetKind(UnknownKind);
}

void ArchiveReader::SetKind(const ReaderKind& kind) {
  kind_ = &kind;
  defaultShortName_ = kind.ShortName;
  defaultLongName_ = kind.LongName;
  ShortName = defaultShortName_;
  LongName = defaultLongName_;
  UnpackerRow = kind.UnpackerRow;
  MinHeaderSize = kind.MinHeaderSize;
}

bool SuggestsKind(const ReaderKind& kind, std::string_view extension) {
  for (std::string_view known : kind.Extensions) {
    if (known.empty() || known.size() != extension.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < known.size() && same; ++i)
      same = known[i] == '?' || known[i] == extension[i] ||
             (extension[i] >= 'a' && extension[i] <= 'z' && known[i] == extension[i] - 'a' + 'A');
    if (same) return true;
  }
  return false;
}

void ArchiveReader::BeginFile(const host::FileHead& source) {
  walkFile_.Attach(&source);
  heldLength_ = 0;
  ForgetFile();
  // No copy of the path: every kind is asked about every file, and most
  // refuse it at once.
  Reset();
}

namespace {

// A reader that refused the last file still has its kind's names: a
// comparison in place, as a call to memcmp would cost more than it does.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

void ArchiveReader::Reset() {
  steps_ = 0;
  blocked_ = false;
  pendingEnd_ = WalkEnd::Complete;
  walkEnd_ = WalkEnd::Complete;
  promised_ = -1;
  damaged_ = false;
  AtEnd = false;
  Quiet = false;
  Secured = false;
  SelfExtracting = false;
  HasPaths = false;
  HasVolumeLabel = false;
  VolumeLabel.Clear();
  Traits = {};
  Comment.reset();
  if (!SameText(ShortName.view(), defaultShortName_.view())) ShortName = defaultShortName_;
  if (!SameText(LongName.view(), defaultLongName_.view())) LongName = defaultLongName_;
}

void ArchiveReader::KeepComment(std::int64_t offset, std::uint64_t length) {
  if (length == 0 || offset < 0) return;
  std::string bytes(
      static_cast<std::size_t>(std::min<std::uint64_t>(length, ArchiveComment::MaxBytes)), '\0');
  bytes.resize(ReadBytes(offset, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  KeepComment(bytes, length);
}

void ArchiveReader::KeepComment(std::string_view bytes, std::uint64_t length) {
  if (length == 0) return;
  ArchiveComment& kept = Comment.emplace();
  kept.Bytes.assign(bytes.substr(0, ArchiveComment::MaxBytes));
  kept.Cut = length > kept.Bytes.size();
}

// The base kind knows no format: it accepts nothing and has no members.
void ArchiveReader::FirstEntry() {
  EndWalk();
}
void ArchiveReader::NextEntry() {
  EndWalk();
}
void ArchiveReader::Summarize() {
  QuietWalk(WalkExtent::WholeArchive);
}
bool ArchiveReader::Recognize(DetectHead, std::uint16_t) {
  return false;
}

void ArchiveReader::CopyEntry(ArchiveEntry& entry) const {
  entry = Entry;
}

void ArchiveReader::StartWalk() {
  steps_ = 0;
  blocked_ = false;  // a refusal in an earlier walk of the same file
  pendingEnd_ = WalkEnd::Complete;
  walkEnd_ = WalkEnd::Complete;
  promised_ = -1;
  damaged_ = false;
  versionNeeded_ = 0;
}

void ArchiveReader::NoteVersion(std::string_view kind, unsigned tenths) {
  if (tenths <= versionNeeded_) return;
  versionNeeded_ = tenths;
  LongName =
      std::string(kind) + " " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

bool ArchiveReader::FindInSelfExtractor(DetectHead head, std::uint16_t count, std::size_t slack,
                                        const ArchiveSearch& search) {
  if (!StartsWithMZ(head)) return false;
  std::size_t searched = DetectBufferSize - slack;
  if (std::optional<std::size_t> found = search(head, std::min<std::size_t>(searched, count))) {
    SelfExtracting = true;
    Position = static_cast<std::int32_t>(*found);
    return true;
  }
  // What lies in the head was searched already.
  std::optional<std::int64_t> end = ProgramImageEnd(head);
  if (!end || *end < static_cast<std::int64_t>(searched)) return false;
  return FindAfterImage(*end, slack, search);
}

bool ArchiveReader::FindAfterImage(std::int64_t imageEnd, std::size_t slack,
                                   const ArchiveSearch& search) {
  // An archive found anywhere in the window must start where Position
  // reaches.
  if (imageEnd > std::numeric_limits<std::int32_t>::max() - std::int64_t{ImageEndWindow})
    return false;
  // Most programs end where their image does: nothing to search.
  if (imageEnd >= FileSize()) return false;
  // The window is mostly in the examination's memory already (a
  // self-extractor's archive lies in its tail); a copy only where not.
  std::size_t size = ImageEndWindow + slack;
  std::span<const std::uint8_t> window = ViewBytes(imageEnd, size);
  std::vector<std::uint8_t> copy;
  if (window.empty()) {
    copy.assign(size, 0);
    if (ReadBytes(imageEnd, copy.data(), copy.size()) == 0) return false;
    window = copy;
  }
  std::optional<std::size_t> found = search(window, ImageEndWindow);
  if (!found) return false;
  SelfExtracting = true;
  Position = static_cast<std::int32_t>(imageEnd + static_cast<std::int64_t>(*found));
  return true;
}

bool ArchiveReader::FindInProgram(DetectHead head, std::int64_t from, std::size_t slack,
                                  const ArchiveSearch& search) {
  constexpr std::string_view ElfMagic("\177ELF", 4);
  if (!StartsWithMZ(head) && !StartsWithSignature(head, ElfMagic)) return false;
  std::int64_t fileSize = FileSize();
  std::int64_t end = std::min(fileSize, ProgramSearchLimit);
  std::vector<std::uint8_t> copy;
  for (std::int64_t at = std::max<std::int64_t>(from, 0); at < end;
       at += static_cast<std::int64_t>(ProgramSearchPiece)) {
    auto limit = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(ProgramSearchPiece), end - at));
    auto size = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(limit + slack), fileSize - at));
    std::span<const std::uint8_t> window = ViewBytes(at, size);
    if (window.empty()) {
      copy.assign(size, 0);
      if (ReadBytes(at, copy.data(), copy.size()) == 0) return false;
      window = copy;
    }
    if (std::optional<std::size_t> found = search(window, limit)) {
      SelfExtracting = true;
      Position = static_cast<std::int32_t>(at + static_cast<std::int64_t>(*found));
      return true;
    }
  }
  return false;
}

std::size_t ArchiveReader::ReadBytes(std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
  // An empty field (a ZIP64 mark without its extra block) reads nothing,
  // and may come without a buffer at all.
  if (count == 0) return 0;
  if (heldLength_ > 0 && offset >= heldStart_ &&
      offset - heldStart_ < static_cast<std::int64_t>(heldLength_)) {
    auto from = static_cast<std::size_t>(offset - heldStart_);
    std::size_t length = std::min(count, heldLength_ - from);
    if (length == count || heldAtEnd_) {
      std::memcpy(buffer, held_.data() + from, length);
      if (length < count) std::memset(buffer + length, 0, count - length);
      return length;
    }
  }
  std::memset(buffer, 0, count);
  long got = walkFile_.ReadAt(offset, buffer, count);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void ArchiveReader::HoldBytes(std::int64_t offset, std::size_t count) {
  heldLength_ = 0;
  if (held_.size() < count) held_.resize(count);
  heldLength_ = ReadBlock(offset, held_.data(), count);
  heldStart_ = offset;
  heldAtEnd_ = offset + static_cast<std::int64_t>(heldLength_) >= walkFile_.Size();
}

bool ArchiveReader::Holds(std::int64_t offset, std::size_t count) const {
  return heldLength_ > 0 && offset >= heldStart_ &&
         offset - heldStart_ <= static_cast<std::int64_t>(heldLength_) &&
         count <= heldLength_ - static_cast<std::size_t>(offset - heldStart_);
}

std::size_t ArchiveReader::ReadBlock(std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
  if (count == 0) return 0;
  long got = walkFile_.ReadDirect(offset, buffer, count);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::span<const std::uint8_t> ArchiveReader::ViewBytes(std::int64_t offset, std::size_t count) {
  return walkFile_.View(offset, count);
}

std::size_t ArchiveReader::ReadHeader(std::int64_t offset, std::uint8_t* buffer,
                                      std::size_t count) {
  if (count == 0) return 0;
  std::memset(buffer, 0, count);
  std::int64_t size = walkFile_.Size();
  if (size < 0) {
    pendingEnd_ = WalkEnd::CutShort;  // the file can no longer be read
    return 0;
  }
  std::int64_t bound = size / std::max<std::uint32_t>(MinHeaderSize, 1) + 1;
  if (blocked_) {
    pendingEnd_ = blockedBy_;
    return 0;
  }
  if (steps_ >= bound) {
    pendingEnd_ = WalkEnd::StepBound;
    return 0;
  }
  ++steps_;
  headerStart_ = offset;
  if (offset >= size) {
    pendingEnd_ = offset == size && !HasEndMark ? WalkEnd::Complete : WalkEnd::CutShort;
    return 0;
  }
  std::size_t got = ReadBytes(offset, buffer, count);
  pendingEnd_ = got < MinHeaderSize ? WalkEnd::CutShort : WalkEnd::Complete;
  return got;
}

std::int64_t ArchiveReader::FileSize() {
  return walkFile_.Size();
}

bool ArchiveReader::MoveTo(std::int64_t next, std::int64_t headerLength) {
  bool forward = next >= headerStart_ + std::max<std::int64_t>(headerLength, 1);
  if (!forward || next > std::numeric_limits<std::int32_t>::max()) {
    blocked_ = true;
    // A member whose data runs on past the end of a file that Position can
    // no longer reach was cut short all the same.
    blockedBy_ = forward && next > FileSize() ? WalkEnd::CutShort : WalkEnd::DamagedHeader;
    pendingEnd_ = blockedBy_;
    return false;
  }
  Position = static_cast<std::int32_t>(next);
  return true;
}

void ArchiveReader::EndWalk() {
  EndWalk(pendingEnd_);
}

void ArchiveReader::EndWalk(WalkEnd reason) {
  walkEnd_ = blocked_ ? blockedBy_ : damaged_ ? WalkEnd::DamagedHeader : reason;
  AtEnd = true;
  CloseFile();
}

void ArchiveReader::QuietWalk(WalkExtent extent) {
  std::int32_t saved = Position;
  // A quiet walk leaves what a listing walk before it ended with.
  WalkEnd savedEnd = walkEnd_;
  std::int64_t savedPromise = promised_;
  Quiet = true;
  FirstEntry();
  if (extent == WalkExtent::WholeArchive) {
    while (!AtEnd) NextEntry();
  }
  Quiet = false;
  walkEnd_ = savedEnd;
  promised_ = savedPromise;
  Position = saved;
  AtEnd = false;
  CloseFile();
}

}  // namespace sb
