/*
 * Narrows the shared CP/M single-file reader to one packing: the same test on the packing goes to
 * the base class's constructor and, through MarkTaken, to the detection, so a squeezed file is
 * told by one rule in both places.
 */
#include "archive/sq_reader.h"

#include "archive/reader_kind.h"

namespace sb {

namespace {

bool IsSqueezed(CpmPacking packing) {
  return packing == CpmPacking::Squeezed;
}

}  // namespace

constexpr ReaderKind SqReader::Kind{
    .Name = "sq",
    .Words = "CP/M squeezed file",
    .Title = "SQ",
    .ShortName = "SQ",
    .LongName = "SQ",
    .UnpackerRow = 17,
    .MinHeaderSize = SmallestPacked,
    .SmallestMember = SmallestPacked,
    .Extensions = {"?Q?"},
    .Make = MakeReader<SqReader>,
    .MayBe = &SqReader::MayBe,
    .Decoding = &StatelessDecoding<&CpmFileReader::DecodeMember>::Make,
    // SQ's check is a sum of the decoded bytes, not a CRC.
    .CrcOfDecodedBytes = false,
};

SqReader::SqReader() : CpmFileReader(Kind, IsSqueezed) {}

bool SqReader::MayBe(DetectHead head, std::uint16_t) {
  return MarkTaken(head, IsSqueezed);
}

}  // namespace sb
