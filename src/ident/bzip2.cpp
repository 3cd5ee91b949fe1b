#include "ident/bzip2.h"

#include <string>
#include <string_view>

#include "common/byte_reader.h"

namespace sb {

namespace {
constexpr std::string_view Bzip2Magic = "BZh";
constexpr std::size_t BlockSizeDigit = 3;
constexpr std::size_t FirstMagic = 4;
// The 48-bit magics of a block (the digits of pi) and of the stream's end
// (those of the square root of pi), as a file of no data has at once.
constexpr std::string_view BlockMagic("\x31\x41\x59\x26\x53\x59", 6);
constexpr std::string_view EndMagic("\x17\x72\x45\x38\x50\x90", 6);
constexpr std::uint32_t BlockUnit = 100000;
}  // namespace

bool Bzip2Kind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  ByteReader header(Head);
  std::uint8_t digit = header.U8(BlockSizeDigit);
  std::string magic = header.Bytes(FirstMagic, BlockMagic.size());
  return header.Bytes(0, Bzip2Magic.size()) == Bzip2Magic && digit >= '1' && digit <= '9' &&
         (magic == BlockMagic || magic == EndMagic);
}

void Bzip2Kind::Describe() {
  unsigned digit = ByteReader(Head).U8(BlockSizeDigit) - '0';
  Facts.Number("block_size", digit * BlockUnit);
  Lines[1] = "BZIP2 compressed file, block size " + std::to_string(digit * 100) + "k";
}

}  // namespace sb
