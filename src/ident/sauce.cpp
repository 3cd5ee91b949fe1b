/*
 * Finds the SAUCE record in the last 128 bytes of an open file, checks it, and turns it into
 * description lines and facts. ReadSauce fetches the file's end and hands it to ParseSauce, which
 * works on memory alone and gives back a record that passed its tests, or nothing. SauceLines and
 * AddSauce format such a record without testing it again. They index name tables by its file type
 * and month, so a record built in another way must keep to the ranges that ParseSauce enforces.
 */
#include "ident/sauce.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/byte_reader.h"
#include "common/helpers.h"
#include "host/file.h"

namespace sb {

namespace {
// The 128 bytes of the record.
constexpr std::size_t RecordSize = 128;
constexpr std::string_view RecordId = "SAUCE00";  // the identifier and version "00"
// Offsets count from the record's first byte, and each field ends where the next begins: 7 + 35 =
// 42 for the author, and so on to 106 + 22 = 128, the record's size.
constexpr std::size_t Title = 7;
constexpr std::size_t TitleSize = 35;
constexpr std::size_t Author = 42;
constexpr std::size_t AuthorSize = 20;
constexpr std::size_t Group = 62;
constexpr std::size_t GroupSize = 20;
constexpr std::size_t Date = 82;
constexpr std::size_t DateSize = 8;
constexpr std::size_t FileSize = 90;
constexpr std::size_t DataType = 94;
constexpr std::size_t FileType = 95;
constexpr std::size_t Info = 96;  // four 16-bit words
constexpr std::size_t Comments = 104;
constexpr std::size_t Flags = 105;
constexpr std::size_t FontName = 106;
constexpr std::size_t FontNameSize = 22;

// The comment block right before the record: "COMNT" and lines of 64 bytes.
constexpr std::string_view CommentId = "COMNT";
constexpr std::size_t CommentLineSize = 64;

// The values are the bytes stored in the record, 0 to 8, so the order of the names must not
// change.
enum DataTypes : std::uint8_t {
  NoType,
  Character,
  Bitmap,
  Vector,
  Audio,
  BinaryText,
  XBin,
  Archive,
  Executable,
};

// This table and those below are indexed by the file type byte. Their lengths are also the limits
// that FileTypeCount gives, so a name added at the end is accepted at once, while one put in
// between shifts the positions that TypeLine tests by number.
constexpr const char* CharacterTypes[] = {
    "ASCII",  "ANSi", "ANSiMation", "RIP script", "PCBoard",
    "Avatar", "HTML", "Source",     "TundraDraw",
};
constexpr const char* BitmapTypes[] = {
    "GIF", "PCX", "IFF", "TGA", "FLI",  "FLC",  "BMP",
    "GL",  "DL",  "WPG", "PNG", "JPEG", "MPEG", "AVI",
};
constexpr const char* VectorTypes[] = {"DXF", "DWG", "WPG", "3DS"};
// Positions 16 to 19, from "8-bit sound" to "16-bit stereo sound", must agree with FirstRawSample
// and LastRawSample.
constexpr const char* AudioTypes[] = {
    "MOD music",   "669 music",    "STM music",          "S3M music",    "MTM music",
    "FAR music",   "ULT music",    "AMF music",          "DMF music",    "OKT music",
    "ROL music",   "CMF music",    "MIDI music",         "SADT music",   "VOC sound",
    "WAVE sound",  "8-bit sound",  "8-bit stereo sound", "16-bit sound", "16-bit stereo sound",
    "8-bit patch", "16-bit patch", "XM music",           "HSC music",    "IT music",
};
constexpr const char* ArchiveTypes[] = {"ZIP", "ARJ", "LHA", "ARC", "TAR",
                                        "ZOO", "RAR", "UC2", "PAK", "SQZ"};
// The raw sample types, whose first word is the sample rate.
constexpr std::uint8_t FirstRawSample = 16;
constexpr std::uint8_t LastRawSample = 19;

// The number of file types a data type knows; a binary text's file type is
// its width in pairs of columns, any value but 0.
unsigned FileTypeCount(std::uint8_t dataType) {
  // A count of 1 admits file type 0 alone. 256 admits every byte, so ParseSauce refuses a binary
  // text's 0 by itself. The 0 for an unknown data type refuses the record, since no byte is below
  // it.
  switch (dataType) {
    case NoType:
    case XBin:
    case Executable:
      return 1;
    case Character:
      return std::size(CharacterTypes);
    case Bitmap:
      return std::size(BitmapTypes);
    case Vector:
      return std::size(VectorTypes);
    case Audio:
      return std::size(AudioTypes);
    case BinaryText:
      return 256;
    case Archive:
      return std::size(ArchiveTypes);
    default:
      return 0;
  }
}

// The text of a field with control bytes (the zeros that some writers pad
// with among them) dropped and the blanks around it trimmed.
std::string CleanText(const ByteReader& bytes, std::size_t offset, std::size_t size) {
  std::string text;
  // A zero does not end the text: the whole field is read, and "AB", a zero and "C" give "ABC".
  // Bytes from 128 up stay, being code page 437 characters.
  for (std::size_t i = 0; i < size; ++i) {
    std::uint8_t c = bytes.U8(offset + i);
    if (c >= 32 && c != 127) text += static_cast<char>(c);
  }
  std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : TrimRight(text.substr(first));
}

// A date of eight digits with a month and a day that can be, or a blank one.
bool SaneDate(const std::string& date, bool& blank) {
  // The view is given its length of 2 because the zero byte would otherwise end the set after the
  // blank.
  blank = date.find_first_not_of(std::string_view(" \0", 2)) == std::string::npos;
  if (blank) return true;
  // The length is tested first, as the digits are then picked by position.
  if (date.size() != DateSize ||
      !std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  int month = (date[4] - '0') * 10 + (date[5] - '0');
  int day = (date[6] - '0') * 10 + (date[7] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Needs a date that SaneDate passed and that is not blank, as the month indexes the table:
// "19950307" gives "7 Mar 1995".
std::string DateText(const std::string& date) {
  constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int month = (date[4] - '0') * 10 + (date[5] - '0');
  std::string day = date.substr(6, 2);
  if (day[0] == '0') day.erase(0, 1);
  return day + " " + Months[month - 1] + " " + date.substr(0, 4);
}

std::string Size(std::uint32_t width, std::uint32_t height) {
  return ZeroPadded(width, 0) + "x" + ZeroPadded(height, 0);
}

// What the four info words mean depends on the data type, and a word of 0 counts as not given. The
// file type must be below FileTypeCount for its data type, or the table lookups run past their
// ends.
std::string TypeLine(const SauceRecord& record) {
  const std::uint16_t* info = record.Info;
  std::uint8_t type = record.FileType;
  switch (record.DataType) {
    case Character: {
      std::string line = CharacterTypes[type];
      // The types shown in character cells: ASCII, ANSi, ANSiMation, PCBoard, Avatar and
      // TundraDraw. HTML and Source get their name alone.
      bool sized = type <= 2 || type == 4 || type == 5 || type == 8;
      if (type == 3 && info[0] > 0 && info[1] > 0) {
        line += " " + Size(info[0], info[1]);
        // The third word joins the size only when both sides are known: 640, 350 and 16 give
        // "640x350x16".
        if (info[2] > 0) line += "x" + ZeroPadded(info[2], 0);
      } else if (sized && info[0] > 0 && info[1] > 0) {
        line += " " + Size(info[0], info[1]);
      } else if (sized && info[0] > 0) {
        // With no height given, the width still tells something.
        line += ", " + ZeroPadded(info[0], 0) + " columns";
      }
      return line;
    }
    case Bitmap: {
      std::string line = std::string(BitmapTypes[type]) + " bitmap";
      if (info[0] > 0 && info[1] > 0) line += " " + Size(info[0], info[1]);
      if (info[2] > 0) line += ", " + ZeroPadded(info[2], 0) + " bits";
      return line;
    }
    case Vector:
      return std::string(VectorTypes[type]) + " vector drawing";
    case Audio: {
      std::string line = AudioTypes[type];
      if (type >= FirstRawSample && type <= LastRawSample && info[0] > 0) {
        line += ", " + ZeroPadded(info[0], 0) + " Hz";
      }
      return line;
    }
    case BinaryText:
      // The file type holds half the width, so 80 means 160 columns. The product is an unsigned
      // int, so even 255 gives 510 and does not wrap at a byte.
      return "Binary text, " + ZeroPadded(type * 2u, 0) + " columns";
    case XBin:
      return info[0] > 0 && info[1] > 0 ? "XBin " + Size(info[0], info[1]) : "XBin";
    case Archive:
      return std::string(ArchiveTypes[type]) + " archive";
    case Executable:
      return "Executable";
    default:
      return {};
  }
}

// The flags and the font name mean something for the text that a screen
// shows cell by cell: ASCII, ANSi, ANSiMation and binary text.
std::string DisplayLine(const SauceRecord& record) {
  bool applies =
      (record.DataType == Character && record.FileType <= 2) || record.DataType == BinaryText;
  if (!applies) return {};
  std::vector<std::string> parts;
  if (record.Flags & 1) parts.push_back("iCE colors");
  // Bit 0 was the colours; bits 1 and 2 are the font width, bits 3 and 4 the pixel shape. In both
  // pairs 0 and 3 add no text. Flags of 0x13 give "iCE colors, 8-pixel font, square pixels".
  switch ((record.Flags >> 1) & 3) {
    case 1:
      parts.push_back("8-pixel font");
      break;
    case 2:
      parts.push_back("9-pixel font");
      break;
    default:
      break;
  }
  switch ((record.Flags >> 3) & 3) {
    case 1:
      parts.push_back("stretched pixels");
      break;
    case 2:
      parts.push_back("square pixels");
      break;
    default:
      break;
  }
  if (!record.FontName.empty()) parts.push_back(record.FontName);
  std::string line;
  for (const std::string& part : parts) line += (line.empty() ? "" : ", ") + part;
  return line;
}
}  // namespace

std::optional<SauceRecord> ParseSauce(std::span<const std::uint8_t> tail, std::int64_t fileSize) {
  // This comes before the subtraction below, which is unsigned and would wrap for a short tail.
  if (tail.size() < RecordSize || fileSize < static_cast<std::int64_t>(RecordSize)) return {};
  std::size_t recordAt = tail.size() - RecordSize;
  ByteReader bytes(tail.subspan(recordAt));
  if (bytes.Bytes(0, RecordId.size()) != RecordId) return {};
  SauceRecord record;
  record.DataType = bytes.U8(DataType);
  record.FileType = bytes.U8(FileType);
  // Keeps TypeLine inside its tables: Character has nine names, so 8 passes and 9 is refused.
  if (record.FileType >= FileTypeCount(record.DataType)) return {};
  if (record.DataType == BinaryText && record.FileType == 0) return {};
  bool blank = false;
  std::string date = bytes.Bytes(Date, DateSize);
  if (!SaneDate(date, blank)) return {};
  // A blank date leaves the text empty, which SauceLines takes as no date.
  if (!blank) record.Date = date;
  // The size of what the record describes lies before the record.
  record.FileSize = bytes.U32(FileSize);
  // The comparison is made in 64 bits, so a large stored size cannot turn negative. In a file of
  // 1000 bytes the field may be at most 872.
  if (record.FileSize > fileSize - static_cast<std::int64_t>(RecordSize)) return {};
  record.Title = CleanText(bytes, Title, TitleSize);
  record.Author = CleanText(bytes, Author, AuthorSize);
  record.Group = CleanText(bytes, Group, GroupSize);
  for (std::size_t i = 0; i < 4; ++i) record.Info[i] = bytes.U16(Info + 2 * i);
  record.Flags = bytes.U8(Flags);
  record.FontName = CleanText(bytes, FontName, FontNameSize);

  // The count alone is no comment: without the block's identifier right
  // before the record no lines are read.
  std::size_t lines = bytes.U8(Comments);
  // Two lines make a block of 5 + 2 * 64 = 133 bytes; the largest count, 255, makes 16325, which
  // with the record is SauceTailSize.
  std::size_t blockSize = CommentId.size() + lines * CommentLineSize;
  // A count that reaches back before the tail would make the offset below wrap. Such a record is
  // still returned, just without comments.
  if (lines > 0 && recordAt >= blockSize) {
    ByteReader block(tail.subspan(recordAt - blockSize, blockSize));
    if (block.Bytes(0, CommentId.size()) == CommentId) {
      for (std::size_t i = 0; i < lines; ++i) {
        record.Comments.push_back(
            CleanText(block, CommentId.size() + i * CommentLineSize, CommentLineSize));
      }
    }
  }
  return record;
}

std::optional<SauceRecord> ReadSauce(const host::FileHead& source) {
  if (!source.IsOpen()) return {};
  // A file of /proc has bytes where its status says none.
  std::int64_t size = std::max(source.File().Size(), static_cast<std::int64_t>(source.Count()));
  if (size < static_cast<std::int64_t>(RecordSize)) return {};
  // A short read counts as a failure, so no half-filled buffer is ever parsed.
  auto read = [&](std::int64_t at, std::uint8_t* into, std::size_t count) {
    return source.ReadAt(at, into, count) == static_cast<long>(count);
  };
  // Almost no file carries a record: its identifier alone is read first.
  std::array<std::uint8_t, RecordId.size()> id;
  if (!read(size - static_cast<std::int64_t>(RecordSize), id.data(), id.size()) ||
      ByteReader(id.data(), id.size()).Bytes(0, RecordId.size()) != RecordId)
    return {};
  // On the heap: 16 KiB in this frame would put every other file's reads
  // that much deeper into the stack.
  std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(size, SauceTailSize));
  std::vector<std::uint8_t> tail(want);
  // The bytes read must end at the end of the file, since ParseSauce finds the record by counting
  // back from the tail's end. A file smaller than SauceTailSize is read whole.
  if (!read(size - static_cast<std::int64_t>(want), tail.data(), want)) return {};
  return ParseSauce(std::span<const std::uint8_t>(tail.data(), want), size);
}

std::vector<std::string> SauceLines(const SauceRecord& record) {
  std::vector<std::string> lines;
  // The first line is there even without a title, so a record with no texts still shows.
  lines.push_back(record.Title.empty() ? std::string("SAUCE record") : "SAUCE: " + record.Title);
  std::string by = record.Author;
  // Author and group are joined by a slash; either one alone stands without it.
  if (!record.Group.empty()) by += (by.empty() ? "" : "/") + record.Group;
  std::string made = by.empty() ? std::string() : "by " + by;
  if (!record.Date.empty()) made += (made.empty() ? "" : ", ") + DateText(record.Date);
  if (!made.empty()) lines.push_back(made);
  std::string type = TypeLine(record);
  if (!type.empty()) lines.push_back(type);
  std::string display = DisplayLine(record);
  if (!display.empty()) lines.push_back(display);
  for (const std::string& comment : record.Comments) {
    // ParseSauce keeps blank comment lines in the record; they are passed over here so that they
    // take no room.
    if (!comment.empty()) lines.push_back("Comment: " + comment);
  }
  return lines;
}

void AddSauce(const SauceRecord& record, DescriptionBlock& lines, FactsWriter& facts) {
  std::size_t used = DescriptionLineCount;
  while (used > 0 && lines[used].empty()) --used;
  std::size_t number = used + 1;
  for (const std::string& line : SauceLines(record)) {
    if (number > DescriptionLineCount) break;
    lines[number++] = line;
  }
  // The facts are written even when lines were dropped for lack of room.
  facts.BeginGroup("sauce");
  facts.Text("title", record.Title);
  facts.Text("author", record.Author);
  facts.Text("group", record.Group);
  facts.Text("date", record.Date);
  facts.Number("data_type", record.DataType);
  facts.Number("file_type", record.FileType);
  facts.EndGroup();
}

}  // namespace sb
