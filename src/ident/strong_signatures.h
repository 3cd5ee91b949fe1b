// Signatures that name a file's kind before the chain is walked. The older
// rows test a few fields each, and some of those tests are weak (a head of
// zeros passes the Animator font's, four bytes of an icon's directory pass
// the TGA's, a header of letters passes the text row's), so a file whose
// head carries a long magic at a fixed place, with the structure behind it,
// is given to the kind that the magic names.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "ident/file_kind.h"

namespace sb {

enum class StrongKind : std::uint8_t {
  None,
  Empty,
  // "MZ" with a PE, NE, LE or LX header where its new-header offset points.
  NewExecutable,
  // As NewExecutable where that offset points past the head's bytes: the
  // caller reads the four bytes there (NewHeaderOffset) and asks again.
  MzFarHeader,
  It,
  Ult,
  Xm,
  S3m,
  Mtm,
  Icon,
  Tar,
  Riff,
  Png,
  Gzip,
  Bzip2,
  Pdf,
  // Archives, which the archive readers list: detection, which runs before
  // identification, should ask their reader first.
  SevenZip,
  Rar,
  Ace,
  Cab,
};

// The kind that the head's signature names, None for most files. Costs a
// switch on the first byte and a few compares; only the tar test sums the
// header, and only for a head whose checksum field holds octal digits.
StrongKind StrongSignature(std::span<const std::uint8_t> head, std::size_t count);

// The MZ header's offset of the new-style header, for MzFarHeader.
std::uint32_t NewHeaderOffset(std::span<const std::uint8_t> head);
// True when the four bytes at the new-style header start one.
bool IsNewHeaderSignature(std::span<const std::uint8_t> bytes);

// The public name of the row (or, for an archive, of the archive kind) that
// the signature names; empty for None and MzFarHeader.
std::string_view StrongKindName(StrongKind kind);
bool IsArchiveSignature(StrongKind kind);

// An empty file: no kind can say more than that.
class EmptyKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;
};

}  // namespace sb
