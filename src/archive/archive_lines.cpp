#include "archive/archive_lines.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <optional>

#include "archive/archive_routines.h"
#include "archive/archive_test.h"
#include "common/cp437.h"
#include "common/helpers.h"
#include "common/terminal_name.h"
#include "host/local_time.h"

namespace sb {

namespace {

// A listing line's columns written one after the other into a buffer that
// holds the longest (two numbers of 20 digits, a method of 20, the stamp,
// the CRC, a name of 79 padded to a column of up to 255, the mark and the
// blanks between), so
// that no column checks for room.
class LineBuilder {
 public:
  void Put(std::string_view text) {
    std::memcpy(text_ + size_, text.data(), text.size());
    size_ += text.size();
  }
  void Put(char c) { text_[size_++] = c; }
  void PutBlanks(std::size_t count) {
    std::memset(text_ + size_, ' ', count);
    size_ += count;
  }
  // A number right-aligned in width columns (wider when it needs more).
  void PutRightAligned(std::int64_t value, std::size_t width) {
    char digits[24];
    auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
    auto length = static_cast<std::size_t>(end - digits);
    if (length < width) PutBlanks(width - length);
    Put(std::string_view(digits, length));
  }
  // A column of length characters that put writes at the pointer it is given.
  template <typename Writer>
  void PutField(std::size_t length, const Writer& put) {
    put(text_ + size_);
    size_ += length;
  }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {text_, size_}; }

 private:
  static constexpr std::size_t Room = 2 * 20 + 20 + StampLength + CrcTextLength + 255 + 3 + 8;
  char text_[Room];
  std::size_t size_ = 0;
};

// The CRC column.
void PutCrcField(LineBuilder& line, const ArchiveEntry& entry) {
  if (entry.Crc.Width == 32) {
    line.PutField(CrcTextLength, [&](char* to) { PutCrcText32(to, entry.Crc.Value); });
  } else if (entry.Crc.Width == 16) {
    line.PutField(CrcTextLength,
                  [&](char* to) { PutCrcText16(to, static_cast<std::uint16_t>(entry.Crc.Value)); });
  } else if (entry.Crc.NoneKept) {
    line.PutBlanks(CrcTextLength);
  }
}

}  // namespace

std::string CrcField(const ArchiveEntry& entry) {
  LineBuilder line;
  PutCrcField(line, entry);
  return std::string(line.view());
}

// A host time wins over a DOS stamp, though SetHostTime and SetDosStamp each clear the other. The
// fallback text is 20 characters wide, like a stamp, so the columns after it stay in line.
std::string StampField(const ArchiveEntry& entry) {
  if (entry.HostTime) return FormatStamp(host::LocalDosStamp(*entry.HostTime));
  if (entry.DosStamp) return FormatStamp(*entry.DosStamp);
  return " Unsupported format ";
}

std::string_view SecurityField(const ArchiveEntry& entry) {
  switch (entry.Security) {
    case SecurityMark::Authenticity:
      return "-AV";
    case SecurityMark::Envelope:
      return "-SE";
    case SecurityMark::None:
      break;
  }
  return "";
}

std::string_view RemarkField(const ArchiveEntry& entry) {
  return entry.Deleted ? "Deleted" : "";
}

namespace {

// What a name shows as '?', as the window shows a character without a glyph:
// the controls, and the bidirectional ones that would reorder the line.
bool IsControl(char32_t c) {
  return c < 0x20 || c == 0x7F || IsHiddenControl(c);
}

// The line in UTF-8, with count characters of entry's UTF-8 name from
// character first on in place of the code page 437 ones at nameAt.
std::string WithUtf8Name(const ArchiveEntry& entry, std::string_view line, std::size_t nameAt,
                         std::size_t first, std::size_t count) {
  std::optional<std::u32string> characters = DecodeUtf8(entry.Utf8Name);
  // Name holds one byte per character, so an index serves both forms only while their lengths
  // agree. Otherwise, or if the name is no valid UTF-8, the whole line falls back to its code page
  // 437 glyphs. The range tests keep the indexing and the substr calls below within bounds.
  if (!characters || characters->size() != entry.Name.size() || nameAt > line.size() ||
      first + count > characters->size() || nameAt + count > line.size())
    return Cp437ToUtf8(line);
  std::string text = Cp437ToUtf8(line.substr(0, nameAt));
  for (std::size_t i = first; i < first + count; ++i) {
    char32_t c = (*characters)[i];
    AppendUtf8(text, IsControl(c) ? char32_t{Cp437NoGlyph} : c);
  }
  text += Cp437ToUtf8(line.substr(nameAt + count));
  return text;
}

// The width of the "Methode" column.
constexpr std::size_t MethodColumn = 10;

}  // namespace

std::string ListingLine(const ArchiveEntry& entry, bool padName, LineText text) {
  std::string line;
  AppendListingLine(line, entry, padName, text);
  return line;
}

void AppendListingLine(std::string& out, const ArchiveEntry& entry, bool padName, LineText text,
                       std::size_t nameColumns) {
  // The line is made in code page 437, then, for UTF-8, turned over where it
  // holds anything but plain ASCII (seldom: a name).
  LineBuilder line;
  if (entry.OrigSizeUnknown) {
    line.PutBlanks(6);
  } else {
    line.PutRightAligned(entry.OrigSize, 6);
  }
  line.Put(' ');
  // Most kinds' method names fill the column; a shorter one (ZOO's
  // "Stored", LHA's "-lh5-") is padded so that the columns after it stay
  // under their headings.
  line.Put(entry.Method.view());
  if (entry.Method.size() < MethodColumn) line.PutBlanks(MethodColumn - entry.Method.size());
  line.Put(' ');
  line.PutRightAligned(entry.CompSize, 6);
  line.Put(' ');
  if (entry.HostTime) {
    std::uint32_t stamp = host::LocalDosStamp(*entry.HostTime);
    line.PutField(StampLength, [stamp](char* to) { PutStamp(to, stamp); });
  } else if (entry.DosStamp) {
    line.PutField(StampLength, [&](char* to) { PutStamp(to, *entry.DosStamp); });
  } else {
    line.Put(" Unsupported format ");
  }
  line.Put(' ');
  PutCrcField(line, entry);
  line.Put(' ');
  std::size_t front = line.size();
  std::string_view stored = entry.Name.view();
  std::size_t nameStart = EntryFileNameStart(stored);
  std::string_view name = stored.substr(nameStart, 79);
  line.Put(name);
  if (nameColumns > 255) nameColumns = 255;
  if (padName && name.size() < nameColumns) line.PutBlanks(nameColumns - name.size());
  line.Put(' ');
  line.Put(SecurityField(entry));
  std::string_view made = line.view().substr(0, 255);
  if (text == LineText::Cp437 || (entry.Utf8Name.empty() && IsPlainAscii(made))) {
    out += made;
    return;
  }
  if (entry.Utf8Name.empty()) {
    out += Cp437ToUtf8(made);
    return;
  }
  // The characters of the name that the cut line still holds.
  std::size_t shown = made.size() > front ? std::min(name.size(), made.size() - front) : 0;
  out += WithUtf8Name(entry, made, front, nameStart, shown);
}

std::string NarrowedHeading(std::string_view line) {
  std::string narrowed(line);
  // The position counts from zero, and erase clips its count at the end: a line of 66 characters
  // loses two.
  if (narrowed.size() > 64) narrowed.erase(64, 4);
  return narrowed;
}

std::string HeadingForNames(std::string_view line, std::size_t nameColumns) {
  std::string heading = NarrowedHeading(line);
  // The column's last cell (a blank or a piece of the rule) is repeated
  // before the blank that parts it from Sec.
  constexpr std::size_t NameEnd = 55 + NameColumns;
  if (nameColumns > NameColumns && heading.size() > NameEnd)
    heading.insert(NameEnd, std::min<std::size_t>(nameColumns, 255) - NameColumns,
                   heading[NameEnd - 1]);
  return heading;
}

std::string ExtraPropertyLine(const ArchiveReader& reader) {
  if (!reader.HasVolumeLabel) return "";
  return "Vol. Label: " + reader.VolumeLabel.str();
}

std::string_view WalkEndName(WalkEnd end) {
  switch (end) {
    case WalkEnd::CutShort:
      return "cut_short";
    case WalkEnd::DamagedHeader:
      return "damaged_header";
    case WalkEnd::StepBound:
      return "step_bound";
    case WalkEnd::Complete:
      break;
  }
  return "complete";
}

std::string WalkLine(const ArchiveReader& reader, std::uint64_t listed) {
  std::string line = " Listing   : ";
  switch (reader.WalkEnded()) {
    case WalkEnd::Complete:
      return "";
    case WalkEnd::CutShort:
      line += "Cut short";
      break;
    case WalkEnd::DamagedHeader:
      line += "Damaged header";
      break;
    case WalkEnd::StepBound:
      line += "Stopped at the step bound";
      break;
  }
  std::int64_t promised = reader.PromisedMembers();
  // A count that the walk went past (members the frame does not count) is
  // no count to show.
  if (promised >= 0 && listed <= static_cast<std::uint64_t>(promised)) {
    line += " after " + std::to_string(listed) + " of " + std::to_string(promised) +
            (promised == 1 ? " member" : " members");
  } else if (listed == 0) {
    line += " before the first member";
  } else {
    line += " after " + std::to_string(listed) + (listed == 1 ? " member" : " members");
  }
  return line;
}

std::string EncryptedLine(const WalkTally& tally) {
  if (tally.encrypted == 0) return "";
  return " Encrypted : " + std::to_string(tally.encrypted) + " of " + std::to_string(tally.listed) +
         (tally.listed == 1 ? " member" : " members");
}

std::vector<std::string> PropertyLines(const ArchiveReader& reader, const WalkTally& tally) {
  std::vector<std::string> lines = {
      " Compressor: " + reader.LongName.str(),
      reader.Secured ? " Protected : Has security envelope" : " Protected : No protection found",
      reader.SelfExtracting ? " Decompress: File is selfextracting"
                            : " Decompress: Use decompressor",
      reader.HasPaths ? " Structures: File contains paths"
                      : " Structures: File doesn't contain paths"};
  std::string extra = ExtraPropertyLine(reader);
  if (!extra.empty()) lines.push_back(extra);
  for (std::string& line : TraitLines(reader.Traits)) lines.push_back(std::move(line));
  std::string encrypted = EncryptedLine(tally);
  if (!encrypted.empty()) lines.push_back(std::move(encrypted));
  std::string walk = WalkLine(reader, tally.listed);
  if (!walk.empty()) lines.push_back(std::move(walk));
  return lines;
}

std::vector<std::string> TraitLines(const ArchiveTraits& traits) {
  std::vector<std::string> lines;
  std::string archive;
  auto add = [&archive](std::string_view text) {
    archive += archive.empty() ? "" : ", ";
    archive += text;
  };
  if (traits.Solid) add("Solid");
  // Only the first trait is capitalized: solid with a comment gives "Solid, has a comment", a
  // comment alone "Has a comment".
  if (traits.MultiVolume) add(archive.empty() ? "Multi-volume" : "multi-volume");
  if (traits.HasComment) add(archive.empty() ? "Has a comment" : "has a comment");
  if (traits.EncryptedMembers) add(archive.empty() ? "Encrypted members" : "encrypted members");
  if (!archive.empty()) lines.push_back(" Archive   : " + archive);
  // At most one reason is given; encrypted headers take precedence over the others.
  if (traits.EncryptedHeaders)
    lines.emplace_back(" Listing   : Headers are encrypted, members not shown");
  else if (traits.CompressedHeaders)
    lines.emplace_back(" Listing   : Headers are compressed, members not shown");
  else if (traits.MissingHeaders)
    lines.emplace_back(" Listing   : Headers are not in this file, members not shown");
  else if (traits.OversizedHeaders)
    lines.emplace_back(" Listing   : Headers are too large, members not shown");
  // Either figure at -1 drops the line.
  if (traits.PackedMemberBytes >= 0 && traits.PackedHeaderBytes >= 0)
    lines.push_back(" Packed    : Members " + std::to_string(traits.PackedMemberBytes) +
                    " bytes, headers " + std::to_string(traits.PackedHeaderBytes) + " bytes");
  return lines;
}

void ForEachArchiveInfoLine(ArchiveReader& reader, bool padNames, const LineSink& take,
                            LineText text, ArchiveTest* test, std::size_t nameColumns) {
  // The lines that hold no name: code page 437 throughout.
  auto give = [&](std::string_view line) {
    if (text == LineText::Utf8) {
      take(Cp437ToUtf8(line));
    } else {
      take(line);
    }
  };
  give("");
  give(HeadingForNames(HeaderLineText, nameColumns));
  give(HeadingForNames(RuleLineText, nameColumns));
  ArchiveEntry entry;
  std::string line;  // one for every member: no allocation per member
  WalkTally tally;
  reader.FirstEntry();
  while (!reader.AtEnd) {
    reader.CopyEntry(entry);
    line.clear();
    AppendListingLine(line, entry, padNames, text, nameColumns);
    take(line);
    if (test != nullptr) test->Member(entry);
    tally.Count(entry);
    reader.NextEntry();
  }
  give("");
  for (const std::string& line : PropertyLines(reader, tally)) give(line);
}

std::vector<std::string> ArchiveInfoLines(ArchiveReader& reader, bool padNames) {
  std::vector<std::string> lines;
  // The sink copies each line, since the view it gets points into a buffer that is reused or freed
  // after the call.
  ForEachArchiveInfoLine(reader, padNames,
                         [&lines](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

}  // namespace sb
