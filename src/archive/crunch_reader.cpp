#include "archive/crunch_reader.h"

#include "archive/reader_kind.h"

namespace sb {

namespace {

bool IsCrunched(CpmPacking packing) {
  return packing == CpmPacking::Crunched || packing == CpmPacking::CrLzh;
}

}  // namespace

constexpr ReaderKind CrunchReader::Kind{
    .Name = "crunch",
    .Words = "CP/M crunched file",
    .Title = "CRU",
    .ShortName = "CRU",
    .LongName = "Crunch",
    .UnpackerRow = 18,
    .MinHeaderSize = SmallestPacked,
    .SmallestMember = SmallestPacked,
    .Extensions = {"?Z?", "?Y?"},
    .Make = MakeReader<CrunchReader>,
    .MayBe = &CrunchReader::MayBe,
    .Decoding = &StatelessDecoding<&CpmFileReader::DecodeMember>::Make,
    // The check after the codes is a sum of the decoded bytes, not a CRC.
    .CrcOfDecodedBytes = false,
};

CrunchReader::CrunchReader() : CpmFileReader(Kind, IsCrunched) {}

bool CrunchReader::MayBe(DetectHead head, std::uint16_t) {
  return MarkTaken(head, IsCrunched);
}

}  // namespace sb
