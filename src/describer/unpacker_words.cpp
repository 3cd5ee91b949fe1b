/*
 * Turns an unpacker's way of ending and its output into words a sysop can use.
 * UnpackerFailureWords reduces the program's name to its family and takes the first row of a fixed
 * table that fits the family, the end and the output. WithArchiveNamed works on its own and puts
 * the archive's known name into the output. Neither keeps any state between calls.
 */
#include "describer/unpacker_words.h"

namespace sb {

namespace {

// How a program ended, as a row matches it.
constexpr int AnyEnd = -1;
// Both wildcards are negative, so they can never be mistaken for an exit code.
constexpr int AnySignal = -2;
// Added to the signal's number, this keeps signals apart from exit codes: signal 9 is 0109h, exit
// code 9 is 0009h.
constexpr int BySignal = 0x0100;

// These words, like those in the table, start with a verb and have no full stop, so that they can
// follow the program's name in a sentence.
constexpr std::string_view Encrypted = "could not unpack an encrypted member: no password is given";
constexpr std::string_view BadCrc = "found a damaged member: its CRC does not match";
constexpr std::string_view CutShort = "could not read the archive: it ends too early";
constexpr std::string_view UnknownMethod = "met a member packed by a method it does not know";

// A row fits only when program, said and ended all fit. program must be a name that FamilyOf
// returns: a row for "lhasa" would never match, as that name becomes "lha" first. An empty program
// fits any.
struct FailureRow {
  std::string_view program;  // the family: unzip, arj, lha, 7z, unar, unace
  std::string_view said;     // in what it wrote; empty: anything
  int ended;                 // its exit code, AnyEnd or AnySignal
  std::string_view words;
};

// Looked at in order; the first row that fits tells. The more telling
// messages come before the exit codes, which say less (unzip ends with 9
// both for an archive cut short and for one that is missing).
constexpr FailureRow FailureRows[] = {
    {"unzip", "End-of-central-directory signature not found", AnyEnd,
     "could not read the archive: it ends before its directory"},
    {"unzip", "unable to get password", AnyEnd, Encrypted},
    {"unzip", "incorrect password", AnyEnd, Encrypted},
    {"unzip", "bad CRC", AnyEnd, BadCrc},
    {"unzip", "unsupported compression method", AnyEnd, UnknownMethod},
    {"unzip", "invalid compressed data", AnyEnd,
     "found a damaged member: its data does not decode"},
    {"unzip", "", 82, Encrypted},
    {"unzip", "", 81, UnknownMethod},
    {"unzip", "", 51, CutShort},
    {"unzip", "", 50, "could not write what it unpacked: the disk is full"},
    {"unzip", "", 3, "could not read the archive: it is badly damaged"},
    {"unzip", "", 2, "found the archive damaged"},
    {"arj", "password encrypted", AnyEnd, Encrypted},
    {"arj", "", 3, BadCrc},
    {"arj", "", 5, "could not write what it unpacked: the disk is full"},
    {"arj", "", 6, "could not open the archive or a file"},
    {"arj", "", 9, "could not read the archive: it is no ARJ archive"},
    {"7z", "Wrong password", AnyEnd, Encrypted},
    {"7z", "CRC Failed", AnyEnd, BadCrc},
    {"7z", "Unexpected end of archive", AnyEnd, CutShort},
    {"7z", "Unsupported Method", AnyEnd, UnknownMethod},
    {"7z", "Data Error", AnyEnd, "found a damaged member: its data does not decode"},
    {"7z", "Can't open as archive", AnyEnd,
     "could not read the archive: it is damaged or cut short"},
    {"7z", "Can not open the file as archive", AnyEnd,
     "could not read the archive: it is damaged or cut short"},
    {"unar", "requires a password", AnyEnd, Encrypted},
    {"unar", "Wrong checksum", AnyEnd, BadCrc},
    {"unar", "Attempted to read more data than was available", AnyEnd, CutShort},
    {"unar", "Archive parsing failed", AnyEnd,
     "could not read the archive: its headers are damaged"},
    {"unar", "Failed!", AnyEnd, "found a damaged member: it does not decode"},
    {"lha", "CRC", AnyEnd, BadCrc},
    {"lha", "nknown method", AnyEnd, UnknownMethod},
    {"unace", "CRC", AnyEnd, BadCrc},
    {"", "", AnySignal, "broke down on the archive (it may be damaged or cut short)"},
};

// The family a program belongs to: 7-Zip's and LHA's programs go by
// several names.
std::string_view FamilyOf(std::string_view program) {
  // The names are compared exactly and without a directory, so the caller must have cut that off.
  if (program == "7za" || program == "7zr" || program == "7zz") return "7z";
  if (program == "jlha" || program == "lhasa") return "lha";
  if (program == "lsar") return "unar";
  return program;
}

bool EndFits(int rowEnd, int ended) {
  if (rowEnd == AnyEnd) return true;
  // The high byte alone decides: signal 11 arrives as 010Bh, and masking leaves 0100h.
  if (rowEnd == AnySignal) return (ended & 0xFF00) == BySignal;
  return (ended & 0xFF00) == 0 && ended == rowEnd;
}

}  // namespace

// For unzip ending with 2, output holding "bad CRC" gives the CRC words, and output no row knows
// gives "found the archive damaged". Rows with AnyEnd fit exit code 0 too, so this is meant to be
// asked only after a failure. The signal row stands last so that a known message wins over it.
std::string UnpackerFailureWords(std::string_view program, int ended, std::string_view said) {
  const std::string_view family = FamilyOf(program);
  for (const FailureRow& row : FailureRows) {
    if (!row.program.empty() && row.program != family) continue;
    if (!EndFits(row.ended, ended)) continue;
    // The search minds case, which is why a row may leave out a first letter: "nknown method" fits
    // both "Unknown method" and "unknown method".
    if (!row.said.empty() && said.find(row.said) == std::string_view::npos) continue;
    return std::string(row.words);
  }
  return "";
}

std::string WithArchiveNamed(std::string_view said, std::string_view given,
                             std::string_view shown) {
  // An empty given would be found at every position with length 0, and the loop would never move
  // on.
  if (given.empty()) return std::string(said);
  std::string result;
  for (std::size_t at = 0; at < said.size();) {
    std::size_t found = said.find(given, at);
    // The end of said stands for "no further match". The tail is then copied below and the loop
    // ends.
    if (found == std::string_view::npos) found = said.size();
    result.append(said.substr(at, found - at));
    if (found == said.size()) break;
    result.append(shown);
    // The search goes on in said behind the match, so a shown that itself holds given is not
    // replaced again.
    at = found + given.size();
  }
  return result;
}

}  // namespace sb
