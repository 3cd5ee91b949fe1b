// nc_sb --print over a whole collection: file arguments, directory trees
// and lists of names, examined on several threads, each file's record
// (a text block or a JSON line) written whole and in the order the files
// were named.
//
//   CollectOptions options;  options.Recursive = true;  options.Jobs = 8;
//   int code = PrintCollection(operands, options, sink);
//
// The order: the operands in their order, then the names of the list; a
// directory walked (with Recursive) gives its entries sorted by name, each
// subdirectory's entries in its place. Operands that are links are
// followed; links met inside a walked directory are reported, not
// followed, unless FollowLinks is set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/decoder.h"
#include "examine/deep_examine.h"

namespace sb {

enum class ProgressMode { Auto, On, Off };

struct CollectOptions {
  bool Recursive = false;
  bool FollowLinks = false;
  bool Json = false;
  // One line a file, "PATH: what it is" (BriefRecordWriter), instead of the
  // text; not with Json.
  bool Brief = false;
  // What an operand "-" reads: the bytes of standard input, read whole (at
  // most StandardInputBytes) once for the run, examined as a file called "-".
  int InputDescriptor = 0;
  // Where more names come from (one a line, or NUL-separated with
  // NulNames); null for none.
  std::istream* NameList = nullptr;
  bool NulNames = false;
  // The list as its messages name it.
  std::string NameListName;
  // Threads that examine files; 0: one per online processor.
  unsigned Jobs = 0;
  ProgressMode Progress = ProgressMode::Auto;
  // Every text record gets its "==> NAME <==" heading (else only when more
  // than one operand is named, as for a plain list of files).
  bool Headings = false;
  // At the end, the counts of what the run met: a table on the error
  // side, or with Json a last object on the output side.
  bool Summary = false;
  // Every archive's members are tested within these limits (--test).
  std::optional<decode::Limits> Test;
  // Every member is examined too, inside archives inside archives, within
  // these bounds (--deep; it tests, within Test or the default limits).
  std::optional<DeepBounds> Deep;
};

// The most that a FILE "-" reads of standard input: as much as a member
// of an archive may decode to (decode::Limits). More is not examined.
inline constexpr std::uint64_t StandardInputBytes = decode::Limits{}.maxOutput;

// Where the records go. Out and Err each take whole records (or, for a
// listing too long to hold, consecutive pieces of one, between Lock and
// Unlock); they are called by one thread at a time.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual void Out(std::string_view bytes) = 0;
  virtual void Err(std::string_view bytes) = 0;
  // The pieces, in order, as one piece of output.
  virtual void OutPieces(std::span<const std::string_view> pieces) {
    for (std::string_view piece : pieces) Out(piece);
  }
  // Around every write to Out: other processes that write to the same
  // output wait meanwhile, and it waits for them.
  virtual void Lock() {}
  virtual void Unlock() {}
  // The progress line goes to the error side; true when it may.
  virtual bool ShowsProgress(ProgressMode) const { return false; }
};

// Standard output and error of the process.
class StandardSink : public RecordSink {
 public:
  void Out(std::string_view bytes) override;
  void Err(std::string_view bytes) override;
  void OutPieces(std::span<const std::string_view> pieces) override;
  void Lock() override;
  void Unlock() override;
  bool ShowsProgress(ProgressMode mode) const override;
};

// Two streams (the tests, and callers that print into a text).
class StreamSink : public RecordSink {
 public:
  StreamSink(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
  void Out(std::string_view bytes) override { out_ << bytes; }
  void Err(std::string_view bytes) override { err_ << bytes; }

 private:
  std::ostream& out_;
  std::ostream& err_;
};

// Examines every file the operands and the name list give and writes their
// records to sink. The exit code: 0 when every file was examined, 1 when any
// was missing or could not be read (the others are still written). With
// Test, also 1 when a member of an archive failed its test, and 3 when none
// failed but some could not be tested.
int PrintCollection(const std::vector<std::string>& operands, const CollectOptions& options,
                    RecordSink& sink);

}  // namespace sb
