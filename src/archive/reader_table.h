// The archive kinds, in the order detection asks them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "archive/reader_kind.h"
// ZIP, ARJ, LHA:
#include "archive/arj_reader.h"
#include "archive/lha_reader.h"
#include "archive/zip_reader.h"

// SQZ, ARC, HYP, DWC, MDCD, ZOO:
#include "archive/arc_reader.h"
#include "archive/dwc_reader.h"
#include "archive/hyp_reader.h"
#include "archive/mdcd_reader.h"
#include "archive/sqz_reader.h"
#include "archive/zoo_reader.h"

// RAR, ACE, 7z, CAB, HA and the CP/M kinds LBR, SQ and CRUNCH:
#include "archive/ace_reader.h"
#include "archive/cab_reader.h"
#include "archive/crunch_reader.h"
#include "archive/ha_reader.h"
#include "archive/lbr_reader.h"
#include "archive/rar_reader.h"
#include "archive/sevenz_reader.h"
#include "archive/sq_reader.h"

// The MS-DOS COMPRESS.EXE files SZDD and KWAJ:
#include "archive/kwaj_reader.h"
#include "archive/szdd_reader.h"

// UltraCompressor II:
#include "archive/uc2_reader.h"

namespace sb {

// A chain of kinds that detection asks in turn.
using ArchiveKindChain = std::span<const ReaderKind* const>;

// One line per kind. The order decides between kinds that could both accept
// a file: the DOS kinds first, in the order their programs asked, then the
// others.
inline constexpr const ReaderKind* ArchiveKinds[] = {
    &ZipReader::Kind,       // PK(un)zip
    &ArjReader::Kind,       // ARJ
    &LhaReader::Kind,       // LHArc, LHA and LArc
    &SqzReader::Kind,       // Squeeze It
    &ArcReader::Kind,       // ARC and PAK
    &HypReader::Kind,       // Hyper
    &DwcReader::Kind,       // DWC
    &MdcdReader::Kind,      // MDCD
    &ZooReader::Kind,       // ZOO
    &RarReader::Kind,       // RAR
    &AceReader::Kind,       // ACE
    &SevenZipReader::Kind,  // 7-Zip
    &CabReader::Kind,       // Microsoft Cabinet
    &LbrReader::Kind,       // CP/M library
    &HaReader::Kind,        // HA
    &SqReader::Kind,        // CP/M squeezed file
    &CrunchReader::Kind,    // CP/M crunched file, CrLZH
    &SzddReader::Kind,      // MS-DOS COMPRESS.EXE
    &KwajReader::Kind,      // MS-DOS COMPRESS.EXE, later forms
    &Uc2Reader::Kind,       // UltraCompressor II
};

inline constexpr std::size_t ArchiveKindCount = std::size(ArchiveKinds);

// The table's index of the kind, ArchiveKindCount for one not in it.
std::size_t ArchiveKindIndex(const ReaderKind& kind);

// The kind of that public name (any case), null for none.
const ReaderKind* ArchiveKindNamed(std::string_view name);

// The kind that SB_UNPACK.DAT's row number stands for, null for none.
const ReaderKind* ArchiveKindOfRow(std::uint16_t row);

}  // namespace sb
