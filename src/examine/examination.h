// What a file is, found out once for every presenter: an archive's listing
// (its kind, the typed records of its members, how the walk ended, its
// properties and, when asked, how its members came through a test), or the
// identification of any other file (its lines, its kind's public name and
// facts), or what a name that could not be examined as a file was. The
// window, nc_sb --print, --json and --summary and ext_sb's Alt-I all look
// at a file through Examine; a RecordWriter (record_writer.h) turns the
// examination into the output.
//
//   TextRecordWriter writer(style, take);
//   Examination found = Examine(file, name, options, writer);
//   if (found.What == Examined::Archive) ... found.Archive->Walk ...
//
// The members of an archive are handed to the writer as the walk passes
// them and are not kept (unless KeepMembers asks): an archive of any number
// of members costs the examination no more than one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_lines.h"
#include "archive/archive_reader.h"
#include "archive/archive_registry.h"
#include "archive/archive_test.h"
#include "decode/decoder.h"
#include "host/file_head.h"
#include "ident/identify.h"

namespace sb {

class RecordWriter;

// What an examined name turned out to be; NotExamined: a member inside an
// archive that a deep examination could not examine (deep_examine.h).
enum class Examined : std::uint8_t {
  Archive,
  File,
  Directory,
  Link,
  Special,
  Missing,
  Unreadable,
  NotExamined
};

// "archive", "file", "directory", "link", "special", "missing", "unreadable",
// "not_examined".
std::string_view ExaminedName(Examined what);

// How an archive's members came through their test, as it ended.
struct TestReport {
  TestVerdict Verdict = TestVerdict::Sound;
  std::uint64_t Members = 0;
  // By result, in the order of decode::Result (ResultIndex).
  std::array<std::uint64_t, ResultCount> Counts{};
  // " Tested    : 12 OK, 1 bad CRC", in code page 437.
  std::string TestedLine;
  // The Tested line and a line for each noted member that did not test OK
  // (ArchiveTest::ForEachLine), as code page 437 and as UTF-8 text.
  std::vector<std::string> Lines;
  std::vector<std::string> Utf8Lines;
};

// A member as the walk listed it, with its test's outcome when tested.
struct ExaminedMember {
  ArchiveEntry Entry;
  std::optional<decode::Outcome> Test;
};

// An archive, listed.
struct ArchiveListing {
  const ReaderKind* Kind = nullptr;  // Kind->Name is its public name (zip)
  // The reader's texts, in code page 437.
  std::string Compressor;
  bool Secured = false;
  bool SelfExtracting = false;
  bool HasPaths = false;
  std::optional<std::string> VolumeLabel;
  ArchiveTraits Traits;
  // The members the walk listed, and of them those marked encrypted.
  WalkTally Tally;
  WalkEnd Walk = WalkEnd::Complete;
  // The property lines after the listing (PropertyLines), code page 437.
  std::vector<std::string> PropertyLines;
  std::optional<TestReport> Test;
  // The archive's comment, where it keeps one (the reader's, after the walk).
  std::optional<ArchiveComment> Comment;
  // The members, only where the examination was asked to keep them.
  std::vector<ExaminedMember> Members;
};

// Where a member examined inside an archive lies (nc_sb --deep): the file
// on disk that holds it, the chain of members down to it, and how it came
// out of its archive.
struct MemberOrigin {
  std::string OuterPath;
  // The stored paths, outermost first, in UTF-8: "SETUP.ARJ", "MUSIC.MOD".
  std::vector<std::string> Chain;
  // How its decoding ended.
  decode::Outcome Decoded;
  // Why it was not examined (UTF-8): "encrypted (ZipCrypto)", a bound.
  std::string Reason;
};

struct Examination {
  Examined What = Examined::File;
  // The path as it was named, and the name that the lines show for it.
  std::string Path;
  std::string Name;
  // The system's reason: why a name that is there did not open, why a
  // directory could not be read; for a link not followed, why not.
  std::string Error;
  // The listing of an archive.
  std::optional<ArchiveListing> Archive;
  // The identification of a file that is no archive; an empty one (no kind
  // asked) for a name that was opened as a file and did not open.
  std::optional<Identification> File;
  // A member examined inside an archive; null for a file on disk.
  const MemberOrigin* Inside = nullptr;

  // The name could not be examined: missing, a directory that could not be
  // read, or a name that is there but did not open or read for the
  // system's reason (not a FIFO, socket or device, which is never read
  // anyway).
  bool Failed() const;
  // The public name of the archive kind or recogniser row that took the
  // file (zip, gif; by_extension); empty for anything else.
  std::string_view KindName() const;
  // How an archive came through its test; none when it was not tested.
  std::optional<TestVerdict> Tested() const;
};

struct ExamineOptions {
  // Every member of an archive is tested within these limits.
  std::optional<decode::Limits> Test;
  // The members are kept in the listing too (for a caller that holds a
  // small archive whole; a walk of any size keeps none by default).
  bool KeepMembers = false;
  // The tested members' decoded bytes go to the keeper (nc_sb --deep).
  MemberKeeper* Keep = nullptr;
  // The file is a member inside an archive: its record says where.
  const MemberOrigin* Inside = nullptr;
};

// Examines the open file (or one that could not be opened: it is
// identified as none), shown under name: detection, the walk over an
// archive's members, their test, or identification, all through the one
// open. The writer is handed the record as it is made (BeginArchive, each
// Member, End). A caller that examines many files hands in a detector
// that it keeps from one to the next; without one, a reader is made for
// this file.
Examination Examine(const host::FileHead& file, std::string_view name,
                    const ExamineOptions& options, RecordWriter& writer,
                    ArchiveDetector* detector = nullptr);

// Writes an examination that is already made through writer: one that
// names no file it opened (a directory, a missing name), or an archive
// whose members were kept.
void WriteExamination(const Examination& examination, RecordWriter& writer);

}  // namespace sb
