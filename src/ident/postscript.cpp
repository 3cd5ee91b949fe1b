#include "ident/postscript.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "common/byte_reader.h"
#include "common/helpers.h"

namespace sb {

namespace {
// The DOS binary EPS header: the PostScript part's offset and length, then
// those of a Windows metafile and a TIFF preview (zero when there is none).
constexpr std::uint32_t BinaryEpsMagic = 0xC6D3D0C5;
constexpr std::size_t PsStart = 4;
constexpr std::size_t PsLength = 8;
constexpr std::size_t WmfLength = 16;
constexpr std::size_t TiffLength = 24;

constexpr std::string_view PsMagic = "%!PS";
constexpr std::string_view EpsfMark = "EPSF-";
// Some DOS and Windows printer drivers start a job with Ctrl-D.
constexpr char EndOfJob = '\x04';

// The header comments are looked for in this much of the PostScript part,
// up to the end of its comments.
constexpr std::size_t CommentsRead = 4096;
constexpr std::size_t CommentLines = 64;
constexpr std::size_t ValueKeep = 64;
constexpr std::size_t VersionKeep = 8;

bool IsBinaryEps(const ByteReader& head) {
  return head.U32(0) == BinaryEpsMagic;
}

// Where the PostScript text starts in a head that begins with it; npos when
// it does not.
std::size_t TextStart(const ByteReader& head) {
  std::size_t start = head.U8(0) == EndOfJob ? 1 : 0;
  return head.Bytes(start, PsMagic.size()) == PsMagic ? start : std::string_view::npos;
}

// The version after a prefix such as "PS-Adobe-": "3.0".
std::string VersionAfter(std::string_view line, std::string_view prefix) {
  std::size_t at = line.find(prefix);
  if (at == std::string_view::npos) return {};
  std::string_view rest = line.substr(at + prefix.size());
  std::size_t length = 0;
  while (length < rest.size() && length < VersionKeep &&
         ((rest[length] >= '0' && rest[length] <= '9') || rest[length] == '.')) {
    ++length;
  }
  return std::string(rest.substr(0, length));
}

// A comment's value without the blanks around it and the parentheses that
// some writers put around a text.
std::string CommentValue(std::string_view value) {
  std::string text = ShownText(value, ValueKeep * 2);
  std::size_t start = text.find_first_not_of(' ');
  text = start == std::string::npos ? std::string() : text.substr(start);
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    text = text.substr(1, text.size() - 2);
  }
  return text.substr(0, ValueKeep);
}

struct Comments {
  std::string adobeVersion;
  std::string epsfVersion;
  std::string title;
  std::string creator;
  std::string boundingBox;
  std::optional<std::uint32_t> pages;
};

std::optional<std::uint32_t> WholeNumber(std::string_view text) {
  if (text.size() > 9) return std::nullopt;
  return DecimalValue<std::uint32_t>(text);
}

// The header comments: the first line, then "%%Key: value" lines up to
// %%EndComments or the first line that is no comment.
Comments ReadComments(std::string_view text) {
  Comments found;
  std::size_t position = 0;
  for (std::size_t number = 0; number < CommentLines && position < text.size(); ++number) {
    std::size_t end = text.find_first_of("\r\n", position);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(position, end - position);
    position = end + 1;
    if (end < text.size() && text[end] == '\r' && position < text.size() &&
        text[position] == '\n') {
      ++position;
    }
    if (number == 0) {
      found.adobeVersion = VersionAfter(line, "PS-Adobe-");
      found.epsfVersion = VersionAfter(line, EpsfMark);
      continue;
    }
    if (line.empty()) continue;
    if (line.front() != '%' || line.starts_with("%%EndComments")) break;
    auto value = [&line](std::string_view key) -> std::optional<std::string> {
      if (!line.starts_with(key)) return std::nullopt;
      return CommentValue(line.substr(key.size()));
    };
    if (auto title = value("%%Title:"); title && found.title.empty()) {
      found.title = *title;
    } else if (auto creator = value("%%Creator:"); creator && found.creator.empty()) {
      found.creator = *creator;
    } else if (auto box = value("%%BoundingBox:"); box && found.boundingBox.empty()) {
      if (*box != "atend") found.boundingBox = *box;
    } else if (auto pages = value("%%Pages:"); pages && !found.pages) {
      found.pages = WholeNumber(pages->substr(0, pages->find(' ')));
    }
  }
  return found;
}

// The kind line and the comments' lines, from line first on.
void WriteComments(const Comments& comments, std::string kindLine, DescriptionBlock& lines,
                   std::size_t first, FactsWriter& facts) {
  if (!comments.adobeVersion.empty()) kindLine += ", DSC " + comments.adobeVersion;
  if (!comments.epsfVersion.empty()) kindLine += ", EPSF " + comments.epsfVersion;
  if (comments.pages) kindLine += ", " + Counted(*comments.pages, "page");
  facts.Text("title", comments.title);
  facts.Text("version", comments.adobeVersion);
  facts.Number("pages", comments.pages);
  facts.Text("creator", comments.creator);
  facts.Text("bounding_box", comments.boundingBox);
  std::size_t number = first;
  lines[number++] = kindLine;
  if (!comments.title.empty()) lines[number++] = "Title: " + comments.title;
  if (!comments.creator.empty()) lines[number++] = "Creator: " + comments.creator;
  if (!comments.boundingBox.empty()) lines[number++] = "Bounding box: " + comments.boundingBox;
}

std::string AsText(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

void DescribeBinaryEps(const DocumentInput& input, DescriptionBlock& lines, std::size_t first,
                       FactsWriter& facts) {
  ByteReader header(input.Head);
  std::uint32_t tiff = header.U32(TiffLength);
  std::uint32_t wmf = header.U32(WmfLength);
  std::string kindLine = "Encapsulated PostScript";
  if (tiff != 0 && wmf != 0) {
    kindLine += " with TIFF and WMF previews";
  } else if (tiff != 0) {
    kindLine += " with a TIFF preview";
  } else if (wmf != 0) {
    kindLine += " with a WMF preview";
  } else {
    kindLine += ", DOS binary header";
  }
  lines[first] = kindLine;
  std::uint32_t length = header.U32(PsLength);
  std::string part =
      AsText(input.Read(header.U32(PsStart), std::min<std::size_t>(length, CommentsRead)));
  std::string partLine = "PostScript part of " + Counted(length, "byte");
  if (part.size() < std::min<std::size_t>(length, CommentsRead) || part.size() < PsMagic.size()) {
    lines[first + 1] = partLine + ", past the end of the file";
    return;
  }
  if (TextStart(ByteReader(reinterpret_cast<const std::uint8_t*>(part.data()), part.size())) ==
      std::string_view::npos) {
    lines[first + 1] = partLine + ", not PostScript";
    return;
  }
  std::size_t start = part.front() == EndOfJob ? 1 : 0;
  WriteComments(ReadComments(std::string_view(part).substr(start)), partLine, lines, first + 1,
                facts);
}
}  // namespace

bool DescribePostScript(const DocumentInput& input, DescriptionBlock& lines, std::size_t first,
                        FactsWriter& facts) {
  ByteReader head(input.Head);
  if (IsBinaryEps(head)) {
    DescribeBinaryEps(input, lines, first, facts);
    return true;
  }
  std::size_t start = TextStart(head);
  if (start == std::string_view::npos) return false;
  // A count of a head shorter than the PostScript magic never gets here.
  std::string text = AsText(input.Read(static_cast<std::int64_t>(start), CommentsRead));
  Comments comments = ReadComments(text);
  bool encapsulated = !comments.epsfVersion.empty();
  WriteComments(comments, encapsulated ? "Encapsulated PostScript" : "PostScript document", lines,
                first, facts);
  return true;
}

bool PostScriptKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  ByteReader bytes(Head);
  return (IsBinaryEps(bytes) && HeadCount >= TiffLength + 4) ||
         TextStart(bytes) != std::string_view::npos;
}

void PostScriptKind::Describe() {
  host::InputFile file;
  OpenFile(file);
  DescribePostScript(DocumentInput{Head, HeadCount, file}, Lines, 1, Facts);
}

}  // namespace sb
