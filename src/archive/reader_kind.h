// What the program knows of one archive kind besides its reader's code: its
// names, its unpacker, how detection makes and pre-checks its reader, the
// sizes that bound a walk over it and the extensions its files carry. Each
// kind defines its own, beside its reader (ZipReader::Kind); the table of
// kinds (reader_table.h) gathers them in detection order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "archive/archive_reader.h"
#include "archive/member_decoding.h"
#include "archive/volume_naming.h"

namespace sb {

// Makes a fresh reader of one kind.
using ReaderMaker = std::unique_ptr<ArchiveReader> (*)();

// A kind's look at the detection buffer alone: false only where its reader
// would refuse the file, so that detection need not begin the reader on it.
using HeadCheck = bool (*)(DetectHead head, std::uint16_t count);

template <typename Reader>
std::unique_ptr<ArchiveReader> MakeReader() {
  return std::make_unique<Reader>();
}

// The reader's static MayBe, where it declares one.
template <typename Reader>
constexpr HeadCheck HeadCheckOf() {
  if constexpr (requires { &Reader::MayBe; }) {
    return &Reader::MayBe;
  } else {
    return nullptr;
  }
}

struct ReaderKind {
  // Lower-case and stable whatever the classes are called: --json's
  // archive.kind, the key of --summary's counts, the unpacker table's key
  // and a row name of SB_UNPACK.DAT.
  std::string_view Name = {};
  // How --summary shows the kind to a user ("ZIP archive").
  std::string_view Words = {};
  // How the describer's description of an archive names it ("ZIP" of "ZIP
  // archive, 3 files, 1200 bytes").
  std::string_view Title = {};
  // The reader's defaults, which each detection restores: at most 4 and 20
  // characters.
  std::string_view ShortName = {};
  std::string_view LongName = {};
  // The number that stands for Name in SB_UNPACK.DAT (and the reader's
  // UnpackerRow); 0: none.
  std::uint16_t UnpackerRow = 0;
  // The fewest bytes one step of the walk can occupy in the file (the
  // shortest header or block that a walk step reads and steps past, never
  // more than the distance between two headers of a sound archive): a walk
  // reads at most FileSize / MinHeaderSize + 1 headers.
  std::uint32_t MinHeaderSize = 1;
  // The fewest bytes of the file that one listed member takes: a walk lists
  // at most FileSize / SmallestMember + 1 members.
  std::uint32_t SmallestMember = 1;
  // The extensions its files are given, upper case; '?' stands for any one
  // character (the CP/M kinds change a letter of the packed file's own).
  std::array<std::string_view, 3> Extensions = {};
  ReaderMaker Make = nullptr;
  // Null: the reader is asked about every file.
  HeadCheck MayBe = nullptr;
  // Makes what decodes the members of one archive; null: the kind's members
  // are not decoded, and a test of them answers Unsupported.
  DecodingMaker Decoding = nullptr;
  // The Crc column holds a CRC of the decoded bytes (CRC-16 or CRC-32 as
  // its width says), so a test can show a bad member's own beside it; false
  // where the check is a sum of another kind (Hyper's, over the packed bytes).
  bool CrcOfDecodedBytes = true;
  // How the files of the kind's volume sets are named, so that a member
  // that goes on into the next volume is read from the file beside it.
  VolumeNaming Volumes = VolumeNaming::None;
};

// True when the extension (without its dot, any case) is one that the
// kind's files are given.
bool SuggestsKind(const ReaderKind& kind, std::string_view extension);

}  // namespace sb
