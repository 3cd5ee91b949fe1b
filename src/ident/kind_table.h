// The recogniser kinds in the order they are offered a file.
#pragma once

#include <cstddef>
#include <new>
#include <string_view>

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
#include "ident/strong_signatures.h"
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

// One row of a chain of kinds: how to make its kind, and its names. The
// name is lower-case and stable whatever the class is called: --json's kind
// and the key of --summary's counts. The words are what --summary shows.
struct RecogniserKind {
  KindFactory Make = nullptr;
  std::string_view Name = {};
  std::string_view Words = {};
};

// The index of the first row after the data-file kind: those rows are
// offered only the files that every row before them refuses.
inline constexpr std::size_t FirstRowAfterDataFile = 25;

// The earlier row wins where two kinds could both accept a file; the last
// row accepts every file.
inline constexpr RecogniserKind KindTable[] = {
    {MakeKind<ModKind>, "mod", "MOD music module"},  // 1, by the extension MOD
    {MakeKind<CmfKind>, "cmf", "CMF music file"},
    {MakeKind<MidiKind>, "midi", "MIDI file"},
    {MakeKind<AdlibBankKind>, "adlib_bank", "AdLib instrument bank"},
    {MakeKind<RolKind>, "rol", "ROL music file"},  // 5, by the extension ROL
    {MakeKind<TrueTypeKind>, "truetype", "TrueType font"},
    {MakeKind<TgaKind>, "tga", "TGA image"},
    {MakeKind<JpegKind>, "jpeg", "JPEG/JFIF image"},
    {MakeKind<GifKind>, "gif", "GIF image"},
    {MakeKind<PcxKind>, "pcx", "PCX image"},  // 10
    {MakeKind<BmpKind>, "bmp", "BMP image"},
    {MakeKind<TiffKind>, "tiff", "TIFF image"},
    {MakeKind<FlicKind>, "flic", "Autodesk Animator flic"},
    {MakeKind<AniFontKind>, "ani_font", "Autodesk Animator font"},
    {MakeKind<CelPicKind>, "cel_pic", "Autodesk Animator CEL or PIC"},  // 15
    {MakeKind<AniRecordKind>, "ani_record", "Autodesk Animator record file"},
    {MakeKind<AniOpticsKind>, "ani_optics", "Autodesk Animator optics file"},
    {MakeKind<NortonGuideKind>, "norton_guide", "Norton Guide database"},
    {MakeKind<DbfKind>, "dbf", "dBase table"},                       // by the extension DBF
    {MakeKind<WordPerfectKind>, "wordperfect", "WordPerfect file"},  // 20
    {MakeKind<TpuKind>, "tpu", "Turbo Pascal unit"},
    {MakeKind<BgiKind>, "bgi", "Borland BGI driver"},
    {MakeKind<ExeKind>, "exe", "DOS or Windows executable"},
    // ANSI or AVATAR graphics, ASCII text:
    {MakeKind<TextArtKind>, "text_art", "ANSI/ASCII text"},
    // Trivia and cookie files, pick lists, voice files:
    {MakeKind<DataFileKind>, "data_file", "BBS data or voice file"},  // 25
    // The kinds added since see only the files that the rows above leave.
    {MakeKind<PngKind>, "png", "PNG image"},
    // RIFF WAVE sound, AVI video and the other RIFF forms:
    {MakeKind<RiffKind>, "riff", "RIFF sound, video or other form"},
    {MakeKind<XmKind>, "xm", "FastTracker 2 module"},
    {MakeKind<S3mKind>, "s3m", "Scream Tracker 3 module"},
    {MakeKind<ItKind>, "it", "Impulse Tracker module"},  // 30
    {MakeKind<MtmKind>, "mtm", "MultiTracker module"},
    {MakeKind<Composer669Kind>, "composer_669", "Composer 669 or UNIS 669 module"},
    {MakeKind<StmKind>, "stm", "Scream Tracker 2 module"},
    {MakeKind<UltKind>, "ult", "UltraTracker module"},
    {MakeKind<MedKind>, "med", "MED or OctaMED module"},  // 35
    {MakeKind<IconKind>, "icon", "Windows icon or cursor"},
    {MakeKind<IlbmKind>, "ilbm", "IFF ILBM or PBM image"},
    {MakeKind<AiffKind>, "aiff", "AIFF or AIFF-C sound"},
    {MakeKind<DcxKind>, "dcx", "DCX multi-page PCX image"},
    {MakeKind<XbinKind>, "xbin", "XBin text-mode picture"},  // 40
    {MakeKind<HlpKind>, "hlp", "Windows Help file"},
    {MakeKind<WriKind>, "wri", "Windows Write document"},
    // The next three where the head is not text:
    {MakeKind<PdfKind>, "pdf", "PDF document"},
    {MakeKind<PostScriptKind>, "postscript", "PostScript or DOS binary EPS"},
    {MakeKind<RipscripKind>, "ripscrip", "RIPscrip graphics"},  // 45
    {MakeKind<GzipKind>, "gzip", "gzip compressed file"},
    {MakeKind<Bzip2Kind>, "bzip2", "bzip2 compressed file"},
    {MakeKind<TarKind>, "tar", "tar archive"},
    // An empty file; the strong signatures name it before any row is asked.
    {MakeKind<EmptyKind>, "empty", "empty file"},
    // Last: every file, by its extension.
    {MakeKind<FileKind>, "by_extension", "described by its extension"},
};

}  // namespace sb
