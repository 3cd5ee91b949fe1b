// What one nc_sb --print run met, counted: nc_sb --summary. Every thread
// of a run counts its own files and the counts are added at its end, so
// the threads share nothing while they examine.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "archive/archive_test.h"
#include "examine/examination.h"

namespace sb {

struct RunSummary {
  // Archives by the public name of the kind that listed them, as a record's
  // archive.kind gives it (zip).
  std::map<std::string, std::uint64_t, std::less<>> Archives;
  // Other files by the public name of the recogniser row that accepted them
  // (gif), all but the last row of the chain: what it accepts is counted as
  // Unknown.
  std::map<std::string, std::uint64_t, std::less<>> Files;
  // Described by the extension alone, or not at all.
  std::uint64_t Unknown = 0;
  std::uint64_t Directories = 0;
  std::uint64_t Links = 0;
  std::uint64_t Special = 0;  // FIFOs, sockets, devices
  std::uint64_t Missing = 0;
  std::uint64_t Unreadable = 0;
  // A run that tests archives (--test) counts them by their verdicts; the
  // counts are shown only then.
  bool Tested = false;
  std::uint64_t Sound = 0;
  std::uint64_t Damaged = 0;
  std::uint64_t Untestable = 0;

  // A --deep run counts the members inside archives apart from the files,
  // by the same kinds, with the archives among them by their verdicts.
  bool Deep = false;
  struct MemberCounts {
    std::map<std::string, std::uint64_t, std::less<>> Archives;
    std::map<std::string, std::uint64_t, std::less<>> Files;
    std::uint64_t Unknown = 0;
    std::uint64_t NotExamined = 0;
    std::uint64_t Sound = 0;
    std::uint64_t Damaged = 0;
    std::uint64_t Untestable = 0;
    std::uint64_t Total() const;
  } Members;

  void CountArchive(std::string_view kind);
  // A member's examination (Examined::Archive, File or NotExamined).
  void CountMember(const Examination& member);
  void CountTested(TestVerdict verdict);
  // The row's public name; the extension table's row and an empty name
  // count as unknown.
  void CountFile(std::string_view kind);
  void Add(const RunSummary& other);
  std::uint64_t ArchiveCount() const;
  std::uint64_t FileCount() const;
  std::uint64_t Total() const;
};

// The counts as a small table for standard error: one row for each count
// and for each kind met, named in words ("ZIP archive", "GIF image") and in
// their order, the numbers right-aligned in one column.
std::string SummaryTable(const RunSummary& summary);

// The counts as the last JSON line of a --json run:
// {"version":N,"summary":{"archives":{...},"files":{...},"unknown":N,...}},
// with "tested":{"sound":N,"damaged":N,"untestable":N} in a run that tests.
std::string SummaryJson(const RunSummary& summary, int version);

}  // namespace sb
