// The schema of --json lists every kind's public name, as the tables give
// them, so that a kind added to a table without its name in the schema, or
// a name changed in one of them, fails here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/reader_table.h"
#include "ident/kind_table.h"
#include "support/test_support.h"

namespace {

// The names of the enum that follows "kind": {"enum": in the schema, from
// the first such place at or after the text after.
std::vector<std::string> KindEnum(const std::string& schema, const std::string& after) {
  std::vector<std::string> names;
  std::size_t from = schema.find(after);
  if (from == std::string::npos) return names;
  const std::string lead = "\"kind\": {\"enum\": [";
  std::size_t at = schema.find(lead, from);
  if (at == std::string::npos) return names;
  std::size_t end = schema.find(']', at);
  std::string list = schema.substr(at + lead.size(), end - at - lead.size());
  for (std::size_t quote = list.find('"'); quote != std::string::npos;) {
    std::size_t close = list.find('"', quote + 1);
    names.push_back(list.substr(quote + 1, close - quote - 1));
    quote = list.find('"', close + 1);
  }
  return names;
}

const std::string Schema = sbtest::ReadFile(std::string(SB_SOURCE_DIR) + "/doc/nc_sb.schema.json");

TEST(PublicNamesTest, TheSchemaNamesEveryArchiveKind) {
  std::vector<std::string> names;
  for (const sb::ReaderKind* kind : sb::ArchiveKinds) names.emplace_back(kind->Name);
  EXPECT_EQ(KindEnum(Schema, "\"archive\": {\n      \"type\""), names);
}

TEST(PublicNamesTest, TheSchemaNamesEveryRecogniserRow) {
  std::vector<std::string> names;
  for (const sb::RecogniserKind& row : sb::KindTable) names.emplace_back(row.Name);
  EXPECT_EQ(KindEnum(Schema, "\"record\": {"), names);
}

// One name is never both an archive kind's and a recogniser's: the summary
// counts them apart, but a reader of the records need not know which.
TEST(PublicNamesTest, ArchiveAndRecogniserNamesDiffer) {
  for (const sb::ReaderKind* kind : sb::ArchiveKinds)
    for (const sb::RecogniserKind& row : sb::KindTable) EXPECT_NE(kind->Name, row.Name);
}

}  // namespace
