// The recogniser kinds in the order they are offered a file.
#pragma once

#include <cstddef>
#include <new>

#include "ident/aiff.h"
#include "ident/bzip2.h"
#include "ident/dcx.h"
#include "ident/file_kind.h"
#include "ident/gzip.h"
#include "ident/icons.h"
#include "ident/iff_images.h"
#include "ident/images.h"
#include "ident/pdf.h"
#include "ident/png.h"
#include "ident/postscript.h"
#include "ident/programs_data.h"
#include "ident/riff.h"
#include "ident/ripscrip.h"
#include "ident/sound_animation.h"
#include "ident/tar.h"
#include "ident/trackers.h"
#include "ident/truetype.h"
#include "ident/windows_help.h"
#include "ident/windows_write.h"
#include "ident/wordperfect.h"
#include "ident/xbin.h"

namespace sb {

// One recogniser object lives at a time, so each is built in the same place
// in turn (KindPlace, owned by Identify) and needs no allocation of its own.
constexpr std::size_t KindPlaceSize = 2048;
struct alignas(std::max_align_t) KindPlace {
  unsigned char bytes[KindPlaceSize];
};
// Makes a row's kind in place for a file with this head, count and path;
// null where the kind's head check has told that the file is none of its
// own, so that no kind is made for it.
using KindFactory = FileKind* (*)(KindPlace&, const HeadBytes&, std::uint16_t, std::string_view);

// A kind whose Check starts with a look at the head or the name declares it
// as static MayBe(head, count, path), false only where Check would refuse;
// Check then asks it first. Most files are refused by most rows that way.
template <typename Kind>
FileKind* MakeKind(KindPlace& place, const HeadBytes& head, std::uint16_t count,
                   std::string_view path) {
  static_assert(sizeof(Kind) <= KindPlaceSize && alignof(Kind) <= alignof(KindPlace));
  if constexpr (requires { Kind::MayBe(head, count, path); }) {
    if (!Kind::MayBe(head, count, path)) return nullptr;
  }
  return new (place.bytes) Kind;
}

// The index of the first row added after the data-file kind: those rows
// are offered only the files that every row before them refuses.
inline constexpr std::size_t FirstAddedRow = 25;

// The earlier row wins where two kinds could both accept a file; the last
// row accepts every file.
inline constexpr KindFactory KindTable[] = {
    MakeKind<ModKind>,          // 1: MOD music module (extension MOD)
    MakeKind<CmfKind>,          // 2: CMF music file
    MakeKind<MidiKind>,         // 3: MIDI file
    MakeKind<AdlibBankKind>,    // 4: AdLib instrument bank
    MakeKind<RolKind>,          // 5: ROL music file (extension ROL)
    MakeKind<TrueTypeKind>,     // 6: TrueType font
    MakeKind<TgaKind>,          // 7: TGA image
    MakeKind<JpegKind>,         // 8: JPEG/JFIF image
    MakeKind<GifKind>,          // 9: GIF image
    MakeKind<PcxKind>,          // 10: PCX image
    MakeKind<BmpKind>,          // 11: BMP image
    MakeKind<TiffKind>,         // 12: TIFF image
    MakeKind<FlicKind>,         // 13: Autodesk Animator flic
    MakeKind<AniFontKind>,      // 14: Autodesk Animator font
    MakeKind<CelPicKind>,       // 15: Autodesk Animator CEL or PIC
    MakeKind<AniRecordKind>,    // 16: Autodesk Animator record file
    MakeKind<AniOpticsKind>,    // 17: Autodesk Animator optics file
    MakeKind<NortonGuideKind>,  // 18: Norton Guide database
    MakeKind<DbfKind>,          // 19: dBase table (extension DBF)
    MakeKind<WordPerfectKind>,  // 20: WordPerfect prefixed file
    MakeKind<TpuKind>,          // 21: Turbo Pascal unit
    MakeKind<BgiKind>,          // 22: Borland BGI driver
    MakeKind<ExeKind>,          // 23: DOS or Windows executable
    MakeKind<TextArtKind>,      // 24: ANSI or AVATAR graphics, ASCII text
    MakeKind<DataFileKind>,     // 25: trivia and cookie files, pick list, voice file
    // The kinds added since see only the files that the rows above leave.
    MakeKind<PngKind>,          // 26: PNG image
    MakeKind<RiffKind>,         // 27: RIFF WAVE sound, AVI video, other RIFF forms
    MakeKind<XmKind>,           // 28: FastTracker 2 module
    MakeKind<S3mKind>,          // 29: Scream Tracker 3 module
    MakeKind<ItKind>,           // 30: Impulse Tracker module
    MakeKind<MtmKind>,          // 31: MultiTracker module
    MakeKind<Composer669Kind>,  // 32: Composer 669 or UNIS 669 module
    MakeKind<StmKind>,          // 33: Scream Tracker 2 module
    MakeKind<UltKind>,          // 34: UltraTracker module
    MakeKind<MedKind>,          // 35: MED or OctaMED module
    MakeKind<IconKind>,         // 36: Windows icon or cursor
    MakeKind<IlbmKind>,         // 37: IFF ILBM or PBM image
    MakeKind<AiffKind>,         // 38: AIFF or AIFF-C sound
    MakeKind<DcxKind>,          // 39: DCX multi-page PCX image
    MakeKind<XbinKind>,         // 40: XBin text-mode picture
    MakeKind<HlpKind>,          // 41: Windows Help file
    MakeKind<WriKind>,          // 42: Windows Write document
    MakeKind<PdfKind>,          // 43: PDF document whose head is not text
    MakeKind<PostScriptKind>,   // 44: DOS binary EPS, PostScript whose head is not text
    MakeKind<RipscripKind>,     // 45: RIPscrip graphics that are not text
    MakeKind<GzipKind>,         // 46: gzip compressed file
    MakeKind<Bzip2Kind>,        // 47: bzip2 compressed file
    MakeKind<TarKind>,          // 48: tar archive
    MakeKind<FileKind>,         // last: every file, by its extension
};

}  // namespace sb
