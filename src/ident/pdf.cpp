#include "ident/pdf.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "common/byte_reader.h"
#include "common/helpers.h"
#include "decode/decoder.h"
#include "decode/deflate.h"
#include "decode/zip_input.h"

namespace sb {

namespace {
constexpr std::string_view PdfMagic = "%PDF-";
constexpr std::size_t VersionStart = PdfMagic.size();
constexpr std::size_t VersionMax = 7;
// How much of each end of the file the page count is looked for in: the
// start holds the linearization dictionary, and most writers put the page
// tree's root at one end or the other.
constexpr std::size_t SearchedBytes = 16384;
// An object's dictionary is looked at no further than this from its key.
constexpr std::size_t ObjectReach = 1024;
constexpr std::uint32_t PagesMax = 100000000;

bool IsDigit(std::uint8_t c) {
  return c >= '0' && c <= '9';
}

bool IsNameChar(std::uint8_t c) {
  // PDF's delimiters and white space end a name.
  return c > ' ' &&
         std::string_view("()<>[]{}/%").find(static_cast<char>(c)) == std::string_view::npos;
}

// "1.4" from "%PDF-1.4"; empty when the head has no such version.
std::string Version(const ByteReader& head) {
  std::string version;
  for (std::size_t i = VersionStart; i < VersionStart + VersionMax; ++i) {
    std::uint8_t c = head.U8(i);
    if (!IsDigit(c) && c != '.') break;
    version += static_cast<char>(c);
  }
  bool shaped = version.size() >= 3 && IsDigit(static_cast<std::uint8_t>(version.front())) &&
                IsDigit(static_cast<std::uint8_t>(version.back())) &&
                std::count(version.begin(), version.end(), '.') == 1;
  return shaped ? version : std::string();
}

bool IsPdfHead(std::span<const std::uint8_t> head) {
  ByteReader bytes(head);
  return bytes.Bytes(0, PdfMagic.size()) == PdfMagic && !Version(bytes).empty();
}

// The whole number after white space at text[at], if one is there.
std::optional<std::uint32_t> NumberAt(std::string_view text, std::size_t at) {
  while (at < text.size() &&
         (text[at] == ' ' || text[at] == '\r' || text[at] == '\n' || text[at] == '\t')) {
    ++at;
  }
  // Ten digits at most are read; a longer run is no count of pages anyway.
  std::string_view digits = text.substr(std::min(at, text.size()), 10);
  std::uint64_t value = 0;
  const std::from_chars_result read =
      std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (read.ec != std::errc() || value > PagesMax) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Where the name key (such as "/Count") stands whole in text, from start
// up to limit.
std::size_t FindName(std::string_view text, std::string_view key, std::size_t start,
                     std::size_t limit) {
  limit = std::min(limit, text.size());
  while (start < limit) {
    std::size_t at = text.find(key, start);
    if (at == std::string_view::npos || at >= limit) return std::string_view::npos;
    std::size_t after = at + key.size();
    if (after >= text.size() || !IsNameChar(static_cast<std::uint8_t>(text[after]))) return at;
    start = at + 1;
  }
  return std::string_view::npos;
}

// The page count of the linearization dictionary, which a linearized file
// puts in its first object: its /N.
std::optional<std::uint32_t> LinearizedPages(std::string_view text) {
  std::size_t at = FindName(text, "/Linearized", 0, text.size());
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t end = std::min(text.find(">>", at), at + ObjectReach);
  std::size_t n = FindName(text, "/N", at, end);
  if (n == std::string_view::npos) return std::nullopt;
  return NumberAt(text, n + 2);
}

// The largest /Count of the page tree nodes (/Type /Pages) in text: the
// root's count is the document's pages, every other node counts fewer.
std::optional<std::uint32_t> PageTreeCount(std::string_view text) {
  std::optional<std::uint32_t> most;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t type = FindName(text, "/Type", start, text.size());
    if (type == std::string_view::npos) break;
    start = type + 1;
    std::size_t value = type + 5;
    while (value < text.size() && (text[value] == ' ' || text[value] == '\r' ||
                                   text[value] == '\n' || text[value] == '\t')) {
      ++value;
    }
    if (FindName(text, "/Pages", value, value + 1) != value) continue;
    // The node's own object: from its "obj" to its "endobj".
    std::size_t objectStart = text.rfind("obj", type);
    objectStart = objectStart == std::string_view::npos || type - objectStart > ObjectReach
                      ? (type > ObjectReach ? type - ObjectReach : 0)
                      : objectStart;
    std::size_t objectEnd = std::min(text.find("endobj", type), type + ObjectReach);
    std::size_t count = FindName(text, "/Count", objectStart, objectEnd);
    if (count == std::string_view::npos) continue;
    std::optional<std::uint32_t> pages = NumberAt(text, count + 6);
    if (pages && (!most || *pages > *most)) most = pages;
  }
  return most;
}

std::string AsText(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// From PDF 1.5 on the page tree may sit in an object stream (/Type /ObjStm),
// deflated. Each is read up to these bounds, and only so many of them.
constexpr std::size_t ObjectStreamPacked = 256 * 1024;
constexpr std::size_t ObjectStreamMade = 1024 * 1024;
constexpr unsigned ObjectStreamsMax = 16;
constexpr std::string_view StreamKeyword = "stream";

// The deflated bytes of a zlib stream (its two-byte header and a body of
// raw deflate), cut at ObjectStreamMade; empty when they do not inflate.
std::string Inflated(const std::vector<std::uint8_t>& packed) {
  if (packed.size() < 2) return {};
  unsigned method = packed[0];
  unsigned check = method * 256 + packed[1];
  if ((method & 0x0F) != 8 || check % 31 != 0 || (packed[1] & 0x20) != 0) return {};
  decode::MemoryInput in(std::span<const std::uint8_t>(packed).subspan(2));
  decode::zip::ByteSource source(in);
  decode::StringSink sink(ObjectStreamMade);
  decode::Output out(sink, ObjectStreamMade, packed.size(), decode::Limits{});
  decode::zip::InflateTally tally;
  decode::Outcome outcome = decode::zip::InflateRaw(source, out, tally);
  // What was made before a cut or a fault still holds whole objects.
  (void)outcome;
  return sink.Bytes();
}

// The largest page tree /Count inside the object streams whose dictionaries
// text (which starts at offset start of the file) holds.
std::optional<std::uint32_t> ObjectStreamPages(const DocumentInput& input, std::string_view text,
                                               std::int64_t start) {
  std::optional<std::uint32_t> most;
  std::size_t at = 0;
  for (unsigned streams = 0; streams < ObjectStreamsMax; ++streams) {
    at = FindName(text, "/ObjStm", at, text.size());
    if (at == std::string_view::npos) break;
    std::size_t dictionaryStart = text.rfind("<<", at);
    std::size_t keyword = text.find(StreamKeyword, at);
    at += 1;
    if (dictionaryStart == std::string_view::npos || keyword == std::string_view::npos ||
        keyword - at > ObjectReach || at - dictionaryStart > ObjectReach) {
      continue;
    }
    std::string_view dictionary = text.substr(dictionaryStart, keyword - dictionaryStart);
    if (FindName(dictionary, "/FlateDecode", 0, dictionary.size()) == std::string_view::npos) {
      continue;
    }
    std::size_t length = FindName(dictionary, "/Length", 0, dictionary.size());
    std::optional<std::uint32_t> packedSize =
        length == std::string_view::npos ? std::nullopt : NumberAt(dictionary, length + 7);
    // The data start after the keyword's line end: CR LF or LF.
    std::size_t data = keyword + StreamKeyword.size();
    if (data < text.size() && text[data] == '\r') ++data;
    if (data >= text.size() || text[data] != '\n') continue;
    ++data;
    std::size_t size =
        packedSize ? std::min<std::size_t>(*packedSize, ObjectStreamPacked) : ObjectStreamPacked;
    std::string objects = Inflated(input.Read(start + static_cast<std::int64_t>(data), size));
    std::optional<std::uint32_t> pages = PageTreeCount(objects);
    if (pages && (!most || *pages > *most)) most = pages;
  }
  return most;
}
}  // namespace

bool DescribePdf(const DocumentInput& input, DescriptionBlock& lines, std::size_t first,
                 FactsWriter& facts) {
  if (!IsPdfHead(input.Head)) return false;
  std::string version = Version(ByteReader(input.Head));
  std::string start = AsText(input.Read(0, SearchedBytes));
  std::optional<std::uint32_t> pages = LinearizedPages(start);
  bool linearized = pages.has_value();
  if (!pages) {
    pages = PageTreeCount(start);
    std::int64_t size = input.Size();
    std::string tailText;
    std::int64_t tailStart = 0;
    if (size > static_cast<std::int64_t>(SearchedBytes)) {
      tailStart = std::max<std::int64_t>(SearchedBytes, size - SearchedBytes);
      tailText = AsText(input.Read(tailStart, SearchedBytes));
      std::optional<std::uint32_t> tail = PageTreeCount(tailText);
      if (tail && (!pages || *tail > *pages)) pages = tail;
    }
    // Where neither end shows a page tree as text, it may be packed.
    if (!pages) pages = ObjectStreamPages(input, start, 0);
    if (!pages && !tailText.empty()) pages = ObjectStreamPages(input, tailText, tailStart);
  }
  facts.Text("version", version);
  facts.Number("pages", pages);
  std::string line = "PDF document, version " + version;
  if (pages) line += ", " + Counted(*pages, "page");
  if (linearized) line += ", linearized";
  lines[first] = line;
  return true;
}

bool PdfKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return IsPdfHead(Head);
}

void PdfKind::Describe() {
  host::InputFile file;
  OpenFile(file);
  DescribePdf(DocumentInput{Head, HeadCount, file}, Lines, 1, Facts);
}

}  // namespace sb
