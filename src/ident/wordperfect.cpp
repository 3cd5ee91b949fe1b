#include "ident/wordperfect.h"

#include <algorithm>
#include <set>
#include <string>

#include "common/byte_reader.h"
#include "common/helpers.h"
#include "host/file.h"

namespace sb {
namespace {

constexpr std::int64_t FirstIndexBlock = 16;
constexpr std::size_t IndexRecordSize = 10;  // a block header and an entry alike
constexpr std::uint8_t WordPerfectProduct = 1;
constexpr std::uint8_t DrawPerfectProduct = 15;
constexpr std::uint8_t DocumentFile = 10;
constexpr std::uint16_t EndOfIndex = 0;
constexpr std::uint16_t SummaryPacket = 1;

// Products other than WordPerfect itself, padded to 25 characters.
const char* ProductText(std::uint8_t product) {
  // Products 1 and 15 would get the default text here, but Describe handles both before it calls
  // this.
  switch (product) {
    case 2:
      return "WordPerfect Shell        ";
    case 3:
      return "WordPerfect Notebook     ";
    case 4:
      return "WordPerfect Calculator   ";
    case 5:
      return "WordPerfect File manager ";
    case 6:
      return "WordPerfect Calendar     ";
    case 7:
      return "WordPerfect Prog. editor ";
    case 8:
      return "WordPerfect Macro editor ";
    case 9:
      return "WordPerfect PlanPerfect  ";
    case 10:
      return "WordPerfect DataPerfect  ";
    case 11:
      return "WordPerfect Mail         ";
    case 12:
      return "WordPerfect Printer      ";
    case 13:
      return "WordPerfect Scheduler    ";
    case 14:
      return "WordPerfect Office       ";
    case 24:
      return "WordPerfect Conversion   ";
    default:
      return "WordPerfect file         ";
  }
}

// File types of WordPerfect itself other than the document; nullptr for none.
const char* FileTypeText(std::uint8_t fileType) {
  // Type 10, the document, also gives nullptr, so Describe tests for it first. Types 1 to 3 are
  // absent too: their text goes into Lines[2] at the end of Describe.
  switch (fileType) {
    case 11:
      return "Dictionary";
    case 12:
      return "Thesaurus";
    case 13:
    case 14:
    case 15:
      return "Text block";
    case 16:
      return ".PRS file";
    case 17:
      return "Setup file";
    case 18:
      return "Prefix info file";
    case 19:
      return ".ALL file";
    case 20:
      return ".DRS File";
    case 21:
      return "Overlay file";
    case 22:
      return "Graphics file";
    case 23:
      return "Hypernation code";
    case 24:
      return "Hypernation data";
    case 25:
      return "Macro resource";
    case 26:
      return "Graph. screendriver";
    case 27:
      return "Hypernation LEX module";
    case 28:
      return "VAX printer file";
    case 29:
      return "Spell code file";
    case 30:
      return "Equation resource file";
    case 31:
      return "VAX keyboard def.";
    case 32:
      return "VAX .SET file";
    case 33:
      return "Spell code mod. rules";
    case 34:
      return "Dictionary rules";
    case 36:
      return ".WPD file";
    case 41:
      return "Install options file";
    case 67:
      return "Button bar";
    case 72:
      return ".ORS file";
    default:
      return nullptr;
  }
}

// A short read counts as failure, so a record cut off by the end of the file is never decoded from
// a partly filled array.
bool ReadRecord(host::InputFile& file, std::array<std::uint8_t, IndexRecordSize>& record) {
  return file.Read(record.data(), record.size()) == static_cast<long>(record.size());
}

}  // namespace

bool WordPerfectKind::MayBe(const HeadBytes& head, std::uint16_t, std::string_view) {
  // The hex escape ends at W, which is no hex digit, so the literal is the byte FFh followed by
  // the letters WPC.
  return StartsWithSignature(head, "\xFFWPC");
}

bool WordPerfectKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return MayBe(head, count, Path);
}

// True means that a summary entry was found, not that its packet could be read: if the seek fails,
// summary is all zeros. On false, summary is left untouched.
bool WordPerfectKind::ReadSummary(WpSummary& summary) const {
  host::InputFile file;
  if (!OpenFile(file)) return false;
  // The chain is the file's own: it ends, as not found, on an offset of 0, on
  // a block already read and on one past the end, so it can neither loop nor
  // read a block that is not there.
  std::set<std::int64_t> blocksRead;
  std::int64_t block = FirstIndexBlock;
  while (true) {
    // Noted before its link is looked at, so a block that names itself as the next one is caught
    // as well.
    blocksRead.insert(block);
    std::array<std::uint8_t, IndexRecordSize> header;
    if (!file.Seek(block) || !ReadRecord(file, header)) return false;
    ByteReader blockHeader(header);
    std::uint32_t next = blockHeader.U32(6);
    unsigned remaining = blockHeader.U8(2);  // the low byte of the entry count
    // The loop below counts down before it tests, so a count of 0 would wrap to a huge number if
    // it got that far.
    if (remaining == 0) return false;

    std::uint16_t packetType = 0;
    std::uint16_t packetLength = 0;
    std::uint32_t packetOffset = 0;
    // Entries follow their header without a gap, so plain sequential reads reach them: for the
    // block at 16 they start at 26, 36, 46 and so on.
    do {
      std::array<std::uint8_t, IndexRecordSize> entry;
      if (!ReadRecord(file, entry)) return false;
      ByteReader fields(entry);
      packetType = fields.U16(0);
      packetLength = fields.U16(2);  // the low half of the 32-bit length
      packetOffset = fields.U32(6);
      --remaining;
    } while (packetType != EndOfIndex && packetType != SummaryPacket && remaining != 0);

    // The type decides, not the count: the summary may be the block's last entry, with remaining
    // already 0.
    if (packetType == SummaryPacket) {
      // Cleared first because a packet may be shorter than the buffer; the bytes it doesn't reach
      // stay 0. A longer one is cut to the 1179 bytes that fit.
      summary.fill(0);
      if (file.Seek(packetOffset)) {
        file.Read(summary.data(), std::min<std::size_t>(packetLength, summary.size()));
      }
      return true;
    }
    // An end entry stops the whole search, even when the header names a further block.
    if (packetType == EndOfIndex) return false;
    if (next == 0 || next >= file.Size() || blocksRead.count(next) != 0) return false;
    block = next;
  }
}

void WordPerfectKind::Describe() {
  ByteReader prefix(Head);
  std::uint8_t product = prefix.U8(8);
  std::uint8_t fileType = prefix.U8(9);
  // A stored 0 becomes 5 and a stored 2 becomes 7, while 253 wraps to 2.
  std::uint8_t major = static_cast<std::uint8_t>(prefix.U8(10) + 5);  // wraps as a byte
  std::string version = ZeroPadded(major, 0) + "." + ZeroPadded(prefix.U8(11), 0);
  // The prefix's own numbers: its major version is 0 for WordPerfect 5 and
  // 2 from WordPerfect 6 on, which the line shows as 5 more.
  Facts.Number("product", product);
  Facts.Number("file_type", fileType);
  // Built from the raw bytes and not from major, so this fact is 5 lower than the displayed
  // version.
  Facts.Text("version", ZeroPadded(prefix.U8(10), 0) + "." + ZeroPadded(prefix.U8(11), 0));

  if (product == WordPerfectProduct) {
    Lines[1] = "WordPerfect ";
    if (fileType == DocumentFile) {
      Lines[1] += version + " document";
    } else if (const char* text = FileTypeText(fileType)) {
      Lines[1] += text;
    }
  } else if (product == DrawPerfectProduct) {
    Lines[1] = "WordPerfect DrawPerfect  " + version;
  } else {
    Lines[1] = ProductText(product);
  }

  if (product == WordPerfectProduct && fileType == DocumentFile) {
    WpSummary summary;
    if (ReadSummary(summary)) {
      // The product line moves down before the description can overwrite it.
      Lines[3] = Lines[1];
      // The name fills bytes 26 to 93 and the type bytes 94 to 114, both well inside the 1179-byte
      // buffer.
      std::string name = TrimRight(BytesText(summary.data() + 26, 68));
      if (!name.empty()) Lines[1] = "Desc: " + name;
      std::string type = TrimRight(BytesText(summary.data() + 94, 21));
      if (!type.empty()) Lines[2] = "Type: " + type;
    }
  }

  // Runs for every product. It cannot overwrite the summary's type line, which is set for file
  // type 10 alone.
  switch (fileType) {
    case 1:
      Lines[2] = "Macro file";
      break;
    case 2:
      Lines[2] = "Help file";
      break;
    case 3:
      Lines[2] = "Keyboard def. file";
      break;
    default:
      break;
  }
}

}  // namespace sb
