// Unpacking an archive without an outside program: each member decoded by
// the archive kind's own decoding (archive/member_decoding.h), in the order
// the walk lists them, into a file of the run's own directory.
//
// The walk and the decoders read the hostile bytes in a sealed child
// (host/sealed_child.h) that can only read the upload and write frames to
// a pipe (member_frames.h); this process checks every frame and writes the
// files itself, through the directory's descriptor, under names it made,
// within the run's limits. A decoder that crashes, hangs or is made to do
// anything else ends its child only, and the upload fails with the reason.
//
// It unpacks flat, as the external unpackers are run with their flat
// templates: a member's file is named after its stored name's last
// component (FlatMemberName). Of two members of one name the later one
// overwrites the earlier, as unzip -o, arj e -y and lha e do.
#pragma once

#include <string>
#include <string_view>

#include "archive/member_decoding.h"
#include "describer/unpack_run.h"
#include "host/file_head.h"

namespace sb {

class ArchiveReader;
class DescriberRun;
struct ReaderKind;

// True when the describer unpacks archives of the kind itself: the kind's
// members are decoded, and no line of the sysop's own SB_UNPACK.DAT names a
// program for it (a sysop's line wins, so a program can always take over a
// kind; the lines of the file that came with the program do not).
bool UnpacksBuiltIn(const UnpackerTable& table, const ReaderKind& kind);
// The same by the kind's public name; false for a name of no kind.
bool UnpacksBuiltIn(const UnpackerTable& table, std::string_view kind);

// The longest name a member's file is given, in bytes: what Linux allows.
constexpr std::size_t FlatNameMax = 255;

// The name under which a member with that stored path is written: the path's
// last component after '/', '\' or ':' (all three separate a DOS
// archive's names), every control byte (NUL, below 20h, 7Fh) made '_', "."
// and ".." made "_" and "__", cut to FlatNameMax bytes. Empty where the path
// ends in a separator: such a member names no file.
std::string FlatMemberName(std::string_view storedPath);

// Unpacks the archive (the reader detection handed out for the open upload)
// into the run's own directory, which it makes when needed, within the
// run's limits, then makes what is there safe as after an unpacker. Each
// file takes its member's time. When it does not end well, everything it
// wrote is removed again. The report's status and message are those an
// unpacker's run would give: OverLimit with the same message, Failed for a
// member that does not decode ("README.TXT: bad CRC (stored 1234ABCD)") or
// is encrypted, and for a decoder that ends before the walk does ("the
// decoder of README.TXT ended on signal 11; unpacking was stopped"). Once
// a description file (FILE_ID.DIZ, ...) is unpacked whole, a later member
// that is encrypted or of a method no decoder reads is left out, with a
// note, instead of failing the upload.
//
// decodingMaker stands in for the kind's own decoding where it is given
// (the tests' decoders that crash or hang on purpose).
UnpackReport UnpackBuiltIn(DescriberRun& run, ArchiveReader& archive, const host::FileHead& upload,
                           DecodingMaker decodingMaker = nullptr);

}  // namespace sb
