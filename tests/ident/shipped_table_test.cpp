// The SORBEL.DAT shipped with the programs, as the build tree holds it.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "ident/ext_table.h"
#include "support/test_support.h"

namespace sb {
namespace {

TEST(ShippedTable, EveryEntryLineLoadsWhole) {
  const std::string text = sbtest::ReadFile(std::string(SB_SOURCE_DIR) + "/data/SORBEL.DAT");
  ExtTableData table;
  table.LoadFrom(std::string(SB_BINARY_DIR) + "/");

  // A description past 40 characters would be cut and a duplicate key would
  // hide its earlier line, so each entry line must come back unchanged and
  // be the one FindExt answers for its key.
  std::istringstream lines(text);
  std::string line;
  std::set<std::string> keys;
  std::uint16_t number = 0;
  while (std::getline(lines, line)) {
    ASSERT_FALSE(line.empty()) << "after entry " << number;
    ASSERT_EQ(line.back(), '\r') << line;
    line.pop_back();
    if (line.empty() || line[0] == ':') continue;
    ++number;
    ASSERT_LE(number, table.ExtCount()) << line;
    const ExtEntry& entry = table.Entry(number);
    EXPECT_EQ(entry.Ext + " " + entry.Text.str(), line);
    EXPECT_TRUE(keys.insert(entry.Ext).second) << "second line for " << entry.Ext;
    EXPECT_EQ(table.FindExt(entry.Ext), number) << line;
  }
  EXPECT_EQ(table.ExtCount(), number);
  EXPECT_GE(number, 200);
  EXPECT_LT(number, MaxExtEntries);
}

TEST(ShippedTable, KnowsCommonExtensionsInBothCases) {
  ExtTableData table;
  table.LoadFrom(std::string(SB_BINARY_DIR) + "/");
  for (const char* key : {"ZIP", "zip", "ARJ", "LZH", "MD ", "XM ", "C  ", "c  ", "DIZ", "QWK",
                          "TTF", "EXE", "exe", "txt", "Z  "}) {
    EXPECT_NE(table.FindExt(key), 0) << '"' << key << '"';
  }
  EXPECT_EQ(table.FindExt("Zip"), 0);
}

}  // namespace
}  // namespace sb
