// The ordered threads of an nc_sb --print run: every thread examines the
// next items of the source into records, and the records are written whole
// and in the order of the items, whichever thread finishes first, with the
// progress line on the error side between them.
//
//   int code = RunInOrder(operands, options, sink,
//                         [&] { return std::make_unique<MyExaminer>(...); });
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_test.h"
#include "viewer/collection.h"
#include "viewer/item_source.h"
#include "viewer/run_summary.h"

namespace sb {

struct Record {
  std::string out;  // for standard output
  std::string err;  // for standard error, after out
  bool hasOut = false;
  bool failed = false;  // missing or unreadable
  // How the archive came through its test; none for anything else.
  std::optional<TestVerdict> tested;
};

// Writes a record that has grown long, in its turn, and empties it.
using Spill = std::function<void(Record&)>;

// What one thread examines items with: made for the thread, used by it
// alone.
class ItemExaminer {
 public:
  virtual ~ItemExaminer() = default;
  // The record of item; a record that grows long goes to spill as it grows.
  virtual void Examine(const Item& item, Record& record, const Spill& spill) = 0;
  // What this thread's files were, so far (counted only when the run
  // counts them).
  virtual const RunSummary& Counts() const = 0;
};

using ExaminerMaker = std::function<std::unique_ptr<ItemExaminer>()>;

// Examines every item of the operands and the name list on options.Jobs
// threads, each with an examiner of its own from make, and writes the
// records to sink in order, then the summary when asked. The exit code is
// PrintCollection's.
int RunInOrder(const std::vector<std::string>& operands, const CollectOptions& options,
               RecordSink& sink, const ExaminerMaker& make);

}  // namespace sb
