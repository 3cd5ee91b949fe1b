/*
 * Follows an archive member that goes on from one volume into the next, and reads its packed bytes
 * across them. FindParts starts at the member's first part, names and opens each next volume, and
 * has LookAt tell whether that volume's first member carries on. The MemberParts it gathers are
 * then either joined into one input by PartsInput or decoded one at a time by DecodePartsApart,
 * and both open the volumes again by name. SiblingVolumes opens a named volume when asked and
 * holds one at a time, while OpenedVolumes opens the run of them at construction.
 */
#include "archive/volumes.h"

#include <algorithm>
#include <span>

#include "archive/archive_test.h"
#include "archive/reader_kind.h"

namespace sb {

namespace {

using decode::Outcome;
using decode::Result;

// More packed bytes than any set of volumes holds: the parts' sizes are
// hostile numbers, and their sum must stay one.
constexpr std::int64_t MaxPartsBytes = std::int64_t{1} << 50;

// A file name that stays in the directory: no separator, no "." or "..".
bool IsPlainName(const std::string& name) {
  // A NUL is refused too, since a C path ends at it and another file than the one named would be
  // opened.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// What the kind's reader makes of a volume: whether it is one of the kind,
// its number, and its first member.
struct VolumeLook {
  bool Recognized = false;
  // Negative where no number is known; FindParts then skips its check of the order. 0 is a set's
  // first volume.
  std::int32_t Number = -1;
  bool HasEntry = false;
  bool CutShort = false;  // the file ends inside its first headers
  ArchiveEntry Entry;
};

VolumeLook LookAt(const ReaderKind& kind, const host::FileHead& file) {
  VolumeLook look;
  if (!file.IsOpen() || file.Count() == 0 || kind.Make == nullptr) return look;
  // The head spans the whole buffer whatever the file's length; count says how much of it the file
  // filled.
  DetectHead head(file.Buffer().data(), DetectBufferSize);
  auto count = static_cast<std::uint16_t>(std::min(file.Count(), DetectBufferSize));
  if (kind.MayBe != nullptr && !kind.MayBe(head, count)) return look;
  std::unique_ptr<ArchiveReader> reader = kind.Make();
  reader->BeginFile(file);
  if (!reader->Recognize(head, count)) return look;
  look.Recognized = true;
  reader->FirstEntry();
  look.Number = reader->Traits.VolumeNumber;
  if (!reader->AtEnd) {
    reader->CopyEntry(look.Entry);
    look.HasEntry = true;
  } else {
    // Kept apart from a volume that simply has no members, so that FindParts can report CutShort
    // and not Unsupported.
    look.CutShort = reader->WalkEnded() == WalkEnd::CutShort;
  }
  reader->CloseFile();
  return look;
}

}  // namespace

// The directory keeps its slash, so that a name can be appended as it is: "/a/b.rar" gives "/a/"
// and "b.rar", a bare "b.rar" an empty directory.
SiblingVolumes::SiblingVolumes(const host::FileHead& own) : own_(own) {
  const std::string& path = own.Path();
  std::size_t slash = path.rfind('/');
  directory_ = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Each new name reuses volume_, so a pointer returned earlier no longer stands for the volume it
// was asked for.
const host::FileHead* SiblingVolumes::Open(const std::string& name) {
  if (!IsPlainName(name)) return nullptr;
  if (volume_.IsOpen() && opened_ == name) return &volume_;
  // Forgotten before the attempt, so that a failed open can't leave the old name matching on a
  // later call.
  opened_.clear();
  if (!volume_.Open(directory_ + name, host::Links::DoNotFollow)) return nullptr;
  opened_ = name;
  return &volume_;
}

// Goes from name to name until the naming has no next one or a file doesn't open. A gap ends the
// run: with x.r00 and x.r02 beside x.rar, only x.r00 is held.
OpenedVolumes::OpenedVolumes(const host::FileHead& own, VolumeNaming naming) : own_(own) {
  const std::string& path = own.Path();
  std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string name = name_;
  while (names_.size() < MaxVolumes) {
    std::optional<std::string> next = NextVolumeName(naming, name);
    if (!next || !IsPlainName(*next)) break;
    auto file = std::make_unique<host::FileHead>();
    if (!file->Open(directory + *next, host::Links::DoNotFollow)) break;
    names_.push_back(*next);
    files_.push_back(std::move(file));
    name = *next;
  }
}

// Opens nothing, only finds what the constructor opened; earlier pointers stay good when another
// name is asked for.
const host::FileHead* OpenedVolumes::Open(const std::string& name) {
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return files_[i].get();
  return nullptr;
}

// In the order of the volumes, without the set's own file; files_ goes on owning them.
std::vector<int> OpenedVolumes::Descriptors() const {
  std::vector<int> descriptors;
  for (const auto& file : files_) descriptors.push_back(file->File().Descriptor());
  return descriptors;
}

std::int64_t MemberParts::PackedBytes() const {
  std::int64_t total = 0;
  for (const MemberPart& part : Parts) total += part.Entry.PackedBytes;
  return total;
}

MemberParts FindParts(const ReaderKind& kind, const ArchiveEntry& entry, ArchiveBytes& bytes,
                      bool wholeSize) {
  MemberParts found;
  // The first part has no volume name: its bytes are in the archive at hand, and the readers of
  // the parts take index 0 from there.
  found.Parts.push_back({"", entry});
  auto refuse = [&found](std::string reason, Result result = Result::Unsupported) {
    found.Refusal = Outcome{result, std::move(reason), 0};
    return found;
  };
  VolumeSource* source = kind.Volumes != VolumeNaming::None ? bytes.Volumes() : nullptr;
  if (source == nullptr) return refuse("continued in another volume");
  std::int32_t number = LookAt(kind, source->Own()).Number;
  std::string name = source->OwnName();
  // A negative size would raise the room left under MaxPartsBytes, so it counts as 0.
  std::int64_t total = std::max<std::int64_t>(entry.PackedBytes, 0);
  while (found.Last().ContinuedInto) {
    // Parts includes the member's own volume, so up to 999 further ones are followed, as many as
    // OpenedVolumes opens.
    if (found.Parts.size() > MaxVolumes)
      return refuse("continued in more than " + std::to_string(MaxVolumes) + " volumes");
    std::optional<std::string> next = NextVolumeName(kind.Volumes, name);
    if (!next) return refuse("continued in the volume after " + name + ", which has no name");
    const std::string& shown = *next;
    const host::FileHead* file = source->Open(*next);
    if (file == nullptr) return refuse("continued in " + shown + ", which is missing");
    VolumeLook look = LookAt(kind, *file);
    // A first volume, or one of another number, belongs to another set.
    if (!look.Recognized || look.Number == 0 ||
        (look.Number > 0 && number >= 0 && look.Number != number + 1))
      return refuse("continued in " + shown + ", which is not the next volume of its set");
    if (!look.HasEntry) {
      if (look.CutShort) return refuse(shown + " is cut short", Result::CutShort);
      return refuse("continued in " + shown + ", which does not go on with it");
    }
    const ArchiveEntry& part = look.Entry;
    if (!part.ContinuedFrom || part.StoredPath != entry.StoredPath ||
        (wholeSize && part.OrigSize != entry.OrigSize))
      return refuse("continued in " + shown + ", which does not go on with it");
    // Compared by subtraction, as adding a hostile size to total could overflow.
    if (part.DataOffset < 0 || part.PackedBytes < 0 || part.PackedBytes > MaxPartsBytes - total)
      return refuse("continued in " + shown + ", whose header gives no sound size",
                    Result::Damaged);
    // Needs the offset already known not to be negative. In a file of 1000 bytes with data at 100,
    // a part may have at most 900.
    if (part.PackedBytes > file->File().Size() - part.DataOffset)
      return refuse(shown + " is cut short", Result::CutShort);
    total += part.PackedBytes;
    found.Parts.push_back({*next, part});
    name = *next;
    // A volume without a number counts as one further: after 4 it stands for 5, and a numbered one
    // after it must be 6.
    number = look.Number >= 0 ? look.Number : (number >= 0 ? number + 1 : -1);
  }
  return found;
}

// The callbacks keep references to parts and bytes and the address of this object, so both must
// outlive it and it must stay where it is.
PartsInput::PartsInput(const MemberParts& parts, ArchiveBytes& bytes)
    : chain_(
          [&parts] {
            std::vector<ChainedInput::Range> ranges;
            for (const MemberPart& part : parts.Parts)
              ranges.push_back({part.Entry.DataOffset, part.Entry.PackedBytes});
            return ranges;
          }(),
          [this, &parts, &bytes](std::size_t index) -> ArchiveBytes* {
            // Dropped before the next Open, which may put another file in the place of the one
            // this wraps.
            volume_.reset();
            if (index == 0) return &bytes;
            VolumeSource* source = bytes.Volumes();
            const host::FileHead* file =
                source != nullptr ? source->Open(parts.Parts[index].Volume) : nullptr;
            if (file == nullptr) return nullptr;
            volume_ = std::make_unique<FileHeadBytes>(*file);
            return volume_.get();
          }) {}

// Calls the decoder afresh for each part, with all output going to the one sink in order, and
// stops at the first part that fails.
Outcome DecodePartsApart(const MemberParts& parts, ArchiveBytes& bytes, MemberDecoder decoder,
                         decode::Sink& sink, const decode::Limits& limits) {
  // Counts what all the parts wrote, and tells a sink that wants no more.
  class Counted final : public decode::Sink {
   public:
    explicit Counted(decode::Sink& to) : to_(to) {}
    bool Write(std::span<const std::uint8_t> bytes) override {
      if (!to_.Write(bytes)) {
        full_ = true;
        return false;
      }
      written_ += bytes.size();
      return true;
    }
    std::uint64_t Written() const { return written_; }
    bool Full() const { return full_; }

   private:
    decode::Sink& to_;
    std::uint64_t written_ = 0;
    bool full_ = false;
  };
  Counted counted(sink);
  Outcome outcome;
  for (std::size_t index = 0; index < parts.Parts.size(); ++index) {
    const MemberPart& part = parts.Parts[index];
    decode::Limits left = limits;
    // Each part gets what the earlier ones left: of 1000 bytes, 600 written by the first leave 400
    // for the second. The test keeps the unsigned subtraction from wrapping.
    left.maxOutput =
        limits.maxOutput > counted.Written() ? limits.maxOutput - counted.Written() : 0;
    std::unique_ptr<FileHeadBytes> volume;
    ArchiveBytes* from = &bytes;
    if (index > 0) {
      VolumeSource* source = bytes.Volumes();
      const host::FileHead* file = source != nullptr ? source->Open(part.Volume) : nullptr;
      if (file == nullptr)
        return {Result::Unsupported, "continued in " + part.Volume + ", which is missing",
                counted.Written()};
      volume = std::make_unique<FileHeadBytes>(*file);
      from = volume.get();
    }
    RangeInput packed(*from, part.Entry.DataOffset, part.Entry.PackedBytes);
    outcome = decoder(part.Entry, packed, counted, left);
    // The decoder's own count is replaced by the sum over the parts so far.
    outcome.written = counted.Written();
    if (outcome.result != Result::Ok) {
      // Names the volume at fault, so "bad data" becomes "bad data, in x.r00"; the first part has
      // no name to add.
      if (index > 0) outcome.detail += (outcome.detail.empty() ? "in " : ", in ") + part.Volume;
      return outcome;
    }
    // A sink that wanted no more has what it asked for.
    if (counted.Full()) return outcome;
  }
  return outcome;
}

}  // namespace sb
