// The SAUCE record that art and music files of the BBS scene carry at their
// end: 128 bytes of title, author, group, date and what the file holds,
// optionally after a block of comment lines. It is no kind of its own: it
// is read for whichever kind took the file, and adds its lines after that
// kind's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_head.h"
#include "ident/file_kind.h"

namespace sb {

struct SauceRecord {
  // The texts as stored in code page 437, control bytes and the blanks and
  // zeros around them removed.
  std::string Title;
  std::string Author;
  std::string Group;
  std::string Date;  // CCYYMMDD, or empty when the field is blank
  std::uint32_t FileSize = 0;
  std::uint8_t DataType = 0;
  std::uint8_t FileType = 0;
  std::uint16_t Info[4] = {};
  std::uint8_t Flags = 0;
  std::string FontName;
  // The comment block's lines, when the block is where the count says.
  std::vector<std::string> Comments;
};

// The record held in the last bytes of a file of fileSize bytes: tail holds
// them, and the comment block before the record when it is long enough.
// Nothing when they are no SAUCE record with sane fields.
std::optional<SauceRecord> ParseSauce(std::span<const std::uint8_t> tail, std::int64_t fileSize);

// What ReadSauce reads of a file's end at most: the record behind the
// longest comment block.
constexpr std::size_t SauceTailSize = 128 + 5 + 255 * 64;

// Reads the record through the file that the examination holds open.
std::optional<SauceRecord> ReadSauce(const host::FileHead& source);

// The lines that tell the record, short and in this order: title; author,
// group and date; what the file holds; its display flags and font; the
// comments.
std::vector<std::string> SauceLines(const SauceRecord& record);

// Puts the record's lines after the last line that lines holds (those that
// do not fit are dropped) and its texts among the facts.
void AddSauce(const SauceRecord& record, DescriptionBlock& lines, FactsWriter& facts);

}  // namespace sb
