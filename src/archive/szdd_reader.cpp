/*
 * Lists a file that is one LZSS-packed member behind a 14-byte header. MayBe compares four
 * letters, Recognize the whole signature and the mode, and FirstEntry checks both again at
 * Position before it fills Entry; NextEntry then just ends the walk. DecodeMember works from the
 * sizes that FirstEntry left in Entry.
 */
#include "archive/szdd_reader.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "archive/reader_kind.h"
#include "common/byte_reader.h"
#include "decode/ms_compress.h"

namespace sb {

namespace {

constexpr std::array<std::uint8_t, 8> Signature = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr std::size_t ModeOffset = 8;
constexpr std::size_t LastCharOffset = 9;
constexpr std::size_t SizeOffset = 10;
constexpr std::uint8_t LzssMode = 'A';

bool HasSignature(const ByteReader& bytes) {
  for (std::size_t i = 0; i < Signature.size(); ++i)
    if (bytes.U8(i) != Signature[i]) return false;
  return true;
}

// The packed file's own name without its directory, the last character put
// back where COMPRESS.EXE's -r turned it into '_', in the case of the
// character before it; a packer that kept none (0) added the '_' instead.
std::string OriginalName(std::string_view path, std::uint8_t last) {
  std::size_t slash = path.find_last_of('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  // The length test also ensures that there is a character before the '_' for the case test below.
  if (name.size() < 2 || name.back() != '_') return name;
  if (last == 0) {
    name.pop_back();
    return name;
  }
  // Blanks, control characters, bytes beyond ASCII and the path separator never enter the name;
  // the '_' stays instead.
  if (last < 0x21 || last >= 0x7F || last == '/') return name;
  char put = static_cast<char>(last);
  char before = name[name.size() - 2];
  // Only lowering is done: "setup.ex_" with 'E' gives "setup.exe", while "SETUP.EX_" with 'e'
  // becomes "SETUP.EXe".
  if (before >= 'a' && before <= 'z' && put >= 'A' && put <= 'Z') put = static_cast<char>(put + 32);
  name.back() = put;
  return name;
}

// The method is a constant here because FirstEntry lets no mode but 'A' through.
decode::Outcome DecodeMember(const ArchiveEntry& entry, decode::PackedInput& packed,
                             decode::Sink& sink, const decode::Limits& limits) {
  return decode::DecodeMsCompressed(decode::SzddLzss, packed,
                                    static_cast<std::uint64_t>(entry.OrigSize), true,
                                    static_cast<std::uint64_t>(entry.PackedBytes), sink, limits);
}

}  // namespace

constexpr ReaderKind SzddReader::Kind{
    .Name = "szdd",
    .Words = "MS-DOS COMPRESS file (SZDD)",
    .Title = "SZDD",
    .ShortName = "SZDD",
    .LongName = "MS-DOS COMPRESS",
    .UnpackerRow = 0,
    .MinHeaderSize = HeaderSize,
    .SmallestMember = HeaderSize,
    .Extensions = {"??_", "?_", "_"},
    .Make = MakeReader<SzddReader>,
    .MayBe = &SzddReader::MayBe,
    .Decoding = &StatelessDecoding<DecodeMember>::Make,
    .CrcOfDecodedBytes = false,
};

SzddReader::SzddReader() {
  SetKind(Kind);
}

bool SzddReader::MayBe(DetectHead head, std::uint16_t) {
  return head[0] == 'S' && head[1] == 'Z' && head[2] == 'D' && head[3] == 'D';
}

bool SzddReader::Recognize(DetectHead head, std::uint16_t count) {
  Position = 0;
  // Bounded by the smaller of the two, so that a count above the head's size does not reach past
  // its bytes.
  ByteReader bytes(head.data(), std::min<std::size_t>(count, head.size()));
  return count >= HeaderSize && HasSignature(bytes) && bytes.U8(ModeOffset) == LzssMode;
}

// The file is its one member; the walk reads its header once.
void SzddReader::FirstEntry() {
  StartWalk();
  std::size_t got = ReadHeader(Position, header_.data(), header_.size());
  ByteReader bytes(header_.data(), got);
  // The length comes first: the signature and the mode are looked at only in a header read whole.
  if (got < HeaderSize || !HasSignature(bytes) || bytes.U8(ModeOffset) != LzssMode)
    return EndWalk();
  if (Quiet) return;
  // The header gives only the unpacked size, so all that follows it counts as packed: 1000 bytes
  // at Position 0 leave 986.
  std::int64_t packed = std::max<std::int64_t>(FileSize() - Position - HeaderSize, 0);
  Entry.SetPath(OriginalName(FileName, bytes.U8(LastCharOffset)));
  Entry.Method = "SZDD LZSS ";
  Entry.MethodCode = 0;
  Entry.MethodFlags = decode::SzddLzss;
  Entry.OrigSize = bytes.U32(SizeOffset);
  Entry.CompSize = packed;
  Entry.DosStamp.reset();
  Entry.HostTime.reset();
  Entry.SetNoCrc();
  Entry.Security = SecurityMark::None;
  Entry.Encrypted = false;
  Entry.Deleted = false;
  Entry.DataOffset = std::int64_t{Position} + HeaderSize;
  Entry.PackedBytes = packed;
  Entry.Directory = false;
  Entry.ContinuedFrom = false;
  Entry.ContinuedInto = false;
  Entry.Solid = false;
}

void SzddReader::NextEntry() {
  EndWalk();
}

}  // namespace sb
