// Files with the 16-byte prefix of the WordPerfect product family; for a
// document also the descriptive name and type of its document summary.
#pragma once

#include <array>
#include <cstdint>

#include "ident/file_kind.h"

namespace sb {

constexpr std::size_t WpSummarySize = 1179;
using WpSummary = std::array<std::uint8_t, WpSummarySize>;

class WordPerfectKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;

 private:
  // Follows the prefix index from offset 16 to the document summary packet.
  bool ReadSummary(WpSummary& summary) const;
};

}  // namespace sb
