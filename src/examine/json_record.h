// The JSON form of a record: one object a line (JSON Lines), as nc_sb
// --json writes it and doc/nc_sb.schema.json describes it:
// {"version":1,"path":...,"what":"archive","archive":{"kind":...,
// "members":[...],...}}, {"version":1,"path":...,"what":"file",
// "kind":...,"lines":[...],"facts":{...}}, or the "what" of a name that
// is no file it could examine, with its "error".
//
//   JsonRecordWriter writer(out, StreamBytes, [&] { WriteAway(out); });
//   Examine(file, name, options, writer);
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <string>

#include "examine/record_writer.h"
#include "ident/file_kind.h"

namespace sb {

class JsonRecordWriter final : public RecordWriter {
 public:
  // Each record is appended to out. When a walk has made out longer than
  // growBytes, grown is called, to write it away and empty it.
  explicit JsonRecordWriter(std::string& out,
                            std::size_t growBytes = std::numeric_limits<std::size_t>::max(),
                            std::function<void()> grown = {});

  void BeginArchive(const Examination& examination) override;
  void Member(const ArchiveEntry& entry, const decode::Outcome* test) override;
  void End(const Examination& examination) override;

 private:
  void Begin(const Examination& examination);

  std::string& out_;
  std::size_t growBytes_;
  std::function<void()> grown_;
  bool firstMember_ = true;
};

// ,"facts":{...}: what a recogniser read as values, in the order it wrote
// them.
void AppendJsonFacts(std::string& out, const FactList& facts);

}  // namespace sb
