/*
 * Keeps the tally of a run by kind and by outcome, and turns it into a text table or one JSON
 * line. The counting methods take one item at a time, Add folds one summary into another, and
 * SummaryTable and SummaryJson only read the result. Totals are worked out from the fields on
 * request, so there is no stored total to keep in step. Members found inside archives have counts
 * of their own that stay out of the files' total. The Tested and Deep flags do not stop any
 * counting; they decide which sections are written.
 */
#include "viewer/run_summary.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "archive/reader_table.h"
#include "common/helpers.h"
#include "examine/json_text.h"
#include "ident/kind_table.h"

namespace sb {

namespace {

// The row at the end of the chain, which takes every file that the others
// leave and describes it by its extension.
constexpr std::string_view ExtensionKind = std::end(KindTable)[-1].Name;

// What a user reads for a kind's public name; the name itself for one that
// no table holds.
std::string ArchiveWords(std::string_view name) {
  const ReaderKind* kind = ArchiveKindNamed(name);
  return std::string(kind != nullptr ? kind->Words : name);
}

std::string FileWords(std::string_view name) {
  for (const RecogniserKind& row : KindTable)
    if (row.Name == name) return std::string(row.Words);
  return std::string(name);
}

// The kinds met, in words, in the order of their words.
std::vector<std::pair<std::string, std::uint64_t>> InWords(
    const std::map<std::string, std::uint64_t, std::less<>>& counts,
    std::string (*words)(std::string_view)) {
  // The map is ordered by public name, which need not be the order of the words, so the rows are
  // sorted again. Pairs compare by words first and by count second; two kinds with the same words
  // stay two rows.
  std::vector<std::pair<std::string, std::uint64_t>> rows;
  for (const auto& [kind, count] : counts) rows.emplace_back(words(kind), count);
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::uint64_t Sum(const std::map<std::string, std::uint64_t, std::less<>>& counts) {
  std::uint64_t sum = 0;
  for (const auto& [kind, count] : counts) sum += count;
  return sum;
}

// The map's transparent comparison lets find take the string_view as it is, so a std::string is
// built only when a kind is first met. A new kind starts at 0 and is raised with the rest: the
// first "zip" gives 1, the second 2.
void Count(std::map<std::string, std::uint64_t, std::less<>>& counts, std::string_view kind) {
  auto at = counts.find(kind);
  if (at == counts.end()) at = counts.emplace(std::string(kind), 0).first;
  ++at->second;
}

// Writes one object with its key and no comma before it, so the caller separates it from what came
// earlier. The key goes out unescaped and has to be plain text, while the kinds pass through
// AppendJsonString, which also supplies their quotes. Two gif and one zip under "files" give
// "files":{"gif":2,"zip":1}; an empty map gives "files":{}.
void AppendJsonCounts(std::string& out, std::string_view key,
                      const std::map<std::string, std::uint64_t, std::less<>>& counts) {
  out += '"';
  out += key;
  out += "\":{";
  bool first = true;
  for (const auto& [kind, count] : counts) {
    if (!first) out += ',';
    first = false;
    AppendJsonString(out, kind);
    out += ':';
    out += std::to_string(count);
  }
  out += '}';
}

}  // namespace

void RunSummary::CountArchive(std::string_view kind) {
  Count(Archives, kind);
}

void RunSummary::CountFile(std::string_view kind) {
  // The catch-all row accepts whatever reaches it, so its name says nothing about the content and
  // must not appear as a kind of its own.
  if (kind.empty() || kind == ExtensionKind) {
    ++Unknown;
  } else {
    Count(Files, kind);
  }
}

// Each call raises exactly one of the kind counts, Unknown or NotExamined, which keeps
// MemberCounts::Total equal to the number of members counted. A verdict is counted in addition to
// that.
void RunSummary::CountMember(const Examination& member) {
  switch (member.What) {
    case Examined::Archive:
      Count(Members.Archives, member.KindName());
      break;
    case Examined::File:
      if (member.KindName().empty() || member.KindName() == ExtensionKind) {
        ++Members.Unknown;
      } else {
        Count(Members.Files, member.KindName());
      }
      break;
    default:
      ++Members.NotExamined;
      break;
  }
  if (std::optional<TestVerdict> tested = member.Tested()) {
    switch (*tested) {
      case TestVerdict::Sound:
        ++Members.Sound;
        break;
      case TestVerdict::Damaged:
        ++Members.Damaged;
        break;
      case TestVerdict::Untestable:
        ++Members.Untestable;
        break;
    }
  }
}

// The verdict counts are left out because a member that has one was already counted by its kind or
// as not examined.
std::uint64_t RunSummary::MemberCounts::Total() const {
  return Sum(Archives) + Sum(Files) + Unknown + NotExamined;
}

// Raises the verdict alone: the archive itself is counted through CountArchive, and the rows
// appear only when Tested is set.
void RunSummary::CountTested(TestVerdict verdict) {
  switch (verdict) {
    case TestVerdict::Sound:
      ++Sound;
      break;
    case TestVerdict::Damaged:
      ++Damaged;
      break;
    case TestVerdict::Untestable:
      ++Untestable;
      break;
  }
}

// Counts are added and flags are joined with "or", so the order in which summaries are merged does
// not matter and a fresh one changes nothing. Indexing a map creates a missing kind at 0 first: 2
// zip here and 3 there give 5, and a kind met only in other is copied over. A new field has to be
// added here too, or its counts are lost in the merge.
void RunSummary::Add(const RunSummary& other) {
  Tested = Tested || other.Tested;
  Sound += other.Sound;
  Damaged += other.Damaged;
  Untestable += other.Untestable;
  for (const auto& [kind, count] : other.Archives) Archives[kind] += count;
  for (const auto& [kind, count] : other.Files) Files[kind] += count;
  Unknown += other.Unknown;
  Directories += other.Directories;
  Links += other.Links;
  Special += other.Special;
  Missing += other.Missing;
  Unreadable += other.Unreadable;
  Deep = Deep || other.Deep;
  for (const auto& [kind, count] : other.Members.Archives) Members.Archives[kind] += count;
  for (const auto& [kind, count] : other.Members.Files) Members.Files[kind] += count;
  Members.Unknown += other.Members.Unknown;
  Members.NotExamined += other.Members.NotExamined;
  Members.Sound += other.Members.Sound;
  Members.Damaged += other.Members.Damaged;
  Members.Untestable += other.Members.Untestable;
}

std::uint64_t RunSummary::ArchiveCount() const {
  return Sum(Archives);
}

std::uint64_t RunSummary::FileCount() const {
  return Sum(Files);
}

// Sound, Damaged and Untestable describe archives that ArchiveCount covers, and adding them would
// count those twice.
std::uint64_t RunSummary::Total() const {
  return ArchiveCount() + FileCount() + Unknown + Directories + Links + Special + Missing +
         Unreadable;
}

std::string SummaryTable(const RunSummary& summary) {
  // (label, count), the kinds indented under their group.
  std::vector<std::pair<std::string, std::uint64_t>> rows;
  rows.emplace_back("archives", summary.ArchiveCount());
  for (const auto& [words, count] : InWords(summary.Archives, ArchiveWords))
    rows.emplace_back("  " + words, count);
  if (summary.Tested) {
    rows.emplace_back("archives sound", summary.Sound);
    rows.emplace_back("archives damaged", summary.Damaged);
    rows.emplace_back("archives untestable", summary.Untestable);
  }
  rows.emplace_back("files", summary.FileCount());
  for (const auto& [words, count] : InWords(summary.Files, FileWords))
    rows.emplace_back("  " + words, count);
  rows.emplace_back("unknown", summary.Unknown);
  rows.emplace_back("directories", summary.Directories);
  rows.emplace_back("links", summary.Links);
  rows.emplace_back("special files", summary.Special);
  rows.emplace_back("missing", summary.Missing);
  rows.emplace_back("unreadable", summary.Unreadable);
  rows.emplace_back("total", summary.Total());
  // The verdict rows of the members depend on Deep alone, not on Tested.
  if (summary.Deep) {
    // The members inside the archives, which the files' total leaves out.
    const RunSummary::MemberCounts& members = summary.Members;
    rows.emplace_back("members", members.Total());
    rows.emplace_back("  archives", Sum(members.Archives));
    for (const auto& [words, count] : InWords(members.Archives, ArchiveWords))
      rows.emplace_back("    " + words, count);
    rows.emplace_back("  archives sound", members.Sound);
    rows.emplace_back("  archives damaged", members.Damaged);
    rows.emplace_back("  archives untestable", members.Untestable);
    rows.emplace_back("  files", Sum(members.Files));
    for (const auto& [words, count] : InWords(members.Files, FileWords))
      rows.emplace_back("    " + words, count);
    rows.emplace_back("  unknown", members.Unknown);
    rows.emplace_back("  not examined", members.NotExamined);
  }
  // The widths need every row, so the rows are collected first and written in a second pass. If
  // "special files" (13 characters) is the longest label, labels are padded to 15, which leaves at
  // least two spaces before the number.
  std::size_t labelWidth = 0;
  std::size_t countWidth = 0;
  for (const auto& [label, count] : rows) {
    labelWidth = std::max(labelWidth, label.size());
    countWidth = std::max(countWidth, std::to_string(count).size());
  }
  std::string table = "nc_sb: summary\n";
  for (const auto& [label, count] : rows) {
    table += "  " + PadRight(label, labelWidth + 2) +
             RightAligned(static_cast<std::int64_t>(count), static_cast<unsigned>(countWidth)) +
             "\n";
  }
  return table;
}

// Kinds keep their public names here, where the table turns them into words, so a program reading
// the line does not depend on the wording.
std::string SummaryJson(const RunSummary& summary, int version) {
  std::string out = "{\"version\":" + std::to_string(version) + ",\"summary\":{";
  AppendJsonCounts(out, "archives", summary.Archives);
  out += ',';
  AppendJsonCounts(out, "files", summary.Files);
  const std::pair<const char*, std::uint64_t> counts[] = {
      {"unknown", summary.Unknown}, {"directories", summary.Directories},
      {"links", summary.Links},     {"special", summary.Special},
      {"missing", summary.Missing}, {"unreadable", summary.Unreadable},
      {"total", summary.Total()},
  };
  // Two objects have been written already, so each of these can begin with a comma without a check
  // for the first.
  for (const auto& [key, count] : counts) {
    out += ",\"";
    out += key;
    out += "\":";
    out += std::to_string(count);
  }
  if (summary.Tested) {
    out += ",\"tested\":{\"sound\":" + std::to_string(summary.Sound) +
           ",\"damaged\":" + std::to_string(summary.Damaged) +
           ",\"untestable\":" + std::to_string(summary.Untestable) + '}';
  }
  // The "tested" object inside "members" is written in every deep run, even when the one for the
  // files is absent. The last two braces close "tested" and "members".
  if (summary.Deep) {
    const RunSummary::MemberCounts& members = summary.Members;
    out += ",\"members\":{";
    AppendJsonCounts(out, "archives", members.Archives);
    out += ',';
    AppendJsonCounts(out, "files", members.Files);
    out += ",\"unknown\":" + std::to_string(members.Unknown) +
           ",\"not_examined\":" + std::to_string(members.NotExamined) +
           ",\"total\":" + std::to_string(members.Total()) +
           ",\"tested\":{\"sound\":" + std::to_string(members.Sound) +
           ",\"damaged\":" + std::to_string(members.Damaged) +
           ",\"untestable\":" + std::to_string(members.Untestable) + "}}";
  }
  // Closes "summary" and the outer object; the line end completes the JSON line.
  out += "}}\n";
  return out;
}

}  // namespace sb
