// The lines of the information windows. The screens and the viewer's print
// mode compose them with the same code.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_lines.h"
#include "archive/archive_registry.h"
#include "archive/archive_test.h"
#include "decode/decoder.h"
#include "host/byte_source.h"
#include "host/file_head.h"
#include "ident/file_kind.h"

namespace sb {

// What gave a window its lines: an archive reader kind or a recogniser.
struct InfoSource {
  bool Archive = false;
  // The kind's public name: the reader kind's (zip) or the recogniser row's
  // (gif; by_extension for the extension table).
  std::string Kind;
};

// A test of an archive's members, asked for (nc_sb --test), and how the
// archive came through it.
struct InfoTest {
  decode::Limits Limits;
  // None for a file that is no archive.
  std::optional<TestVerdict> Verdict;
};

// The "(File info)" lines of the file called name with the description
// that its identification found. Without unknownLine a file with no
// description gets no line of its own (the describer's window).
std::vector<std::string> FileInfoLines(const std::string& name, const DescriptionBlock& description,
                                       bool unknownLine = true);

// Identifies directory + name and composes its "(File info)" lines.
std::vector<std::string> IdentifyAndComposeFileInfo(const std::string& directory,
                                                    const std::string& name,
                                                    bool unknownLine = true);

// The same for a file already opened (or that could not be opened).
std::vector<std::string> IdentifyAndComposeFileInfo(const host::FileHead& file,
                                                    const std::string& name,
                                                    bool unknownLine = true);

// The lines of the window that the viewer opens for directory + name: the
// "(Compressed file info)" lines of an archive, else the "(File info)" lines,
// handed to take one by one as text says.
void ForEachInfoLine(const std::string& directory, const std::string& name, const LineSink& take,
                     LineText text = LineText::Cp437);
// The same for a file already opened (or that could not be opened), shown
// under name: detection and identification read it through its one open.
// A caller that examines many files may hand in a detector that it keeps
// from one to the next; source, when given, tells what gave the lines.
// With test, an archive's members are tested and its lines end in the
// test's.
void ForEachInfoLine(const host::FileHead& file, std::string_view name, const LineSink& take,
                     LineText text = LineText::Cp437, ArchiveDetector* detector = nullptr,
                     InfoSource* source = nullptr, InfoTest* test = nullptr);

// The same for what source names, opened here once: a file, or bytes in
// memory (a member decoded out of an archive), examined with the same chain
// as a file on disk (detection with every kind of ArchiveKinds, then
// identification with KindTable) and reading nothing but those bytes: the
// lines, the kind and the test are those that a file on disk with the same
// bytes and the same name gets. Examinations of members inside members each
// use a detector of their own (or none): a detector's reader serves one
// file at a time.
//
//   ExamineBytes(host::ByteSource::Memory(std::move(decoded), entry.StoredPath),
//                HostNamePart(entry.StoredPath), take, LineText::Utf8);
void ExamineBytes(const host::ByteSource& source, std::string_view name, const LineSink& take,
                  LineText text = LineText::Cp437, ArchiveDetector* detector = nullptr,
                  InfoSource* kind = nullptr, InfoTest* test = nullptr);

}  // namespace sb
