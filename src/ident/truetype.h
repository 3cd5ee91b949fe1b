// TrueType fonts: the full name from the naming table and the protection,
// family class, style and vendor from the OS/2 metrics table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ident/file_kind.h"

namespace host {
class InputFile;
}

namespace sb {

class TrueTypeKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;

 private:
  // Each of these leaves the file position where it found it. A read that
  // comes back short ends what it was doing, so a table or record that lies
  // past the end of the file costs no more than the one read that fails.
  void ReadNameTable(host::InputFile& file, std::uint32_t tableOffset);
  void ReadOs2Table(host::InputFile& file, std::uint32_t tableOffset);
  std::optional<std::string> ReadText(host::InputFile& file, std::int64_t offset,
                                      std::uint16_t length);

  // Name records left to read in this file. A font holds one naming table
  // of a few hundred records; a crafted directory that lists thousands of
  // naming tables of thousands of records each would otherwise cost billions
  // of reads.
  std::uint32_t nameRecordBudget_ = 0;
  // The font's full name, as the naming tables give it (the last one wins).
  std::string fontName_;
};

}  // namespace sb
