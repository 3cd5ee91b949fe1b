// The table of archive kinds: the order detection asks them in, and the
// names that the programs show or read, which stay as they are whatever the
// reader classes are called.
#include "archive/reader_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace sb {
namespace {

// Accepts lower-case ASCII letters, digits and underscores, with no underscore at either end, so
// "7z" passes and "_zip" does not. The empty name is turned away first because front() and back()
// need at least one character.
bool IsPublicName(std::string_view name) {
  if (name.empty() || name.front() == '_' || name.back() == '_') return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// Detection order and public names at once: --json's archive.kind, the
// counts of --summary and the unpacker rows of SB_UNPACK.DAT name them.
TEST(ReaderTableTest, KindsInDetectionOrderWithTheirPublicNames) {
  std::vector<std::string> names;
  for (const ReaderKind* kind : ArchiveKinds) names.emplace_back(kind->Name);
  // Comparing whole vectors pins the order and the count as well as the spelling, so a new kind
  // has to be entered here at its own place in the detection order.
  EXPECT_EQ(names, (std::vector<std::string>{"zip", "arj", "lha", "sqz", "arc", "hyp", "dwc",
                                             "mdcd", "zoo", "rar", "ace", "7z", "cab", "lbr", "ha",
                                             "sq", "crunch", "szdd", "kwaj", "uc2"}));
}

// What --summary shows, and the number each kind answers to in SB_UNPACK.DAT.
TEST(ReaderTableTest, WordsAndUnpackerRowsOfEachKind) {
  struct Row {
    std::string_view name, words;
    // 0 stands for no row. Several kinds share it, and ArchiveKindOfRow(0) finds none of them.
    std::uint16_t row;
  };
  const std::vector<Row> expected = {
      {"zip", "ZIP archive", 7},
      {"arj", "ARJ archive", 2},
      {"lha", "LHA or LArc archive", 5},
      {"sqz", "SQZ archive", 8},
      {"arc", "ARC or PAK archive", 1},
      {"hyp", "Hyper archive", 4},
      {"dwc", "DWC archive", 3},
      {"mdcd", "MDCD archive", 6},
      {"zoo", "ZOO archive", 9},
      {"rar", "RAR archive", 11},
      {"ace", "ACE archive", 12},
      {"7z", "7-Zip archive", 14},
      {"cab", "Cabinet archive", 15},
      {"lbr", "CP/M LBR library", 16},
      {"ha", "HA archive", 13},
      {"sq", "CP/M squeezed file", 17},
      {"crunch", "CP/M crunched file", 18},
      {"szdd", "MS-DOS COMPRESS file (SZDD)", 0},
      {"kwaj", "MS-DOS COMPRESS file (KWAJ)", 0},
      {"uc2", "UltraCompressor II archive", 0},
  };
  // Stops the test on a length mismatch, since the loop below indexes expected by the table's
  // count.
  ASSERT_EQ(expected.size(), ArchiveKindCount);
  for (std::size_t i = 0; i < ArchiveKindCount; ++i) {
    EXPECT_EQ(ArchiveKinds[i]->Name, expected[i].name);
    EXPECT_EQ(ArchiveKinds[i]->Words, expected[i].words) << expected[i].name;
    EXPECT_EQ(ArchiveKinds[i]->UnpackerRow, expected[i].row) << expected[i].name;
  }
}

TEST(ReaderTableTest, EveryKindIsWhole) {
  // Each set collects one property over the whole table. insert().second is false for a value
  // already there, which is how a duplicate shows.
  std::set<std::string_view> names, words, shortNames;
  std::set<std::uint16_t> rows;
  for (const ReaderKind* kind : ArchiveKinds) {
    EXPECT_TRUE(IsPublicName(kind->Name)) << kind->Name;
    EXPECT_TRUE(names.insert(kind->Name).second) << kind->Name << " twice";
    EXPECT_TRUE(words.insert(kind->Words).second) << kind->Words << " twice";
    EXPECT_TRUE(shortNames.insert(kind->ShortName).second) << kind->ShortName << " twice";
    EXPECT_FALSE(kind->Title.empty()) << kind->Name;
    EXPECT_FALSE(kind->ShortName.empty()) << kind->Name;
    EXPECT_LE(kind->ShortName.size(), 4u) << kind->Name;
    EXPECT_FALSE(kind->LongName.empty()) << kind->Name;
    EXPECT_LE(kind->LongName.size(), 20u) << kind->Name;
    // Only real rows must be unique; the zeros of kinds without a row would otherwise count as
    // duplicates.
    if (kind->UnpackerRow != 0) {
      EXPECT_TRUE(rows.insert(kind->UnpackerRow).second) << kind->Name;
    }
    EXPECT_GE(kind->MinHeaderSize, 1u) << kind->Name;
    EXPECT_GE(kind->SmallestMember, 1u) << kind->Name;
    // The first extension slot must be filled, while later slots may stay empty.
    EXPECT_FALSE(kind->Extensions[0].empty()) << kind->Name;
    EXPECT_NE(kind->Make, nullptr) << kind->Name;
  }
  // Checked after the loop, when names holds the whole table: the placeholder for no kind must not
  // share a name with a real one.
  EXPECT_FALSE(names.contains(ArchiveReader::UnknownKind.Name));
}

TEST(ReaderTableTest, KindsAreFoundByNameIndexAndRow) {
  for (std::size_t i = 0; i < ArchiveKindCount; ++i) {
    const ReaderKind* kind = ArchiveKinds[i];
    EXPECT_EQ(ArchiveKindIndex(*kind), i);
    EXPECT_EQ(ArchiveKindNamed(kind->Name), kind);
    // Lookup by name ignores case, so "ZIP" and "7Z" find the same kinds as "zip" and "7z".
    std::string upper(kind->Name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ArchiveKindNamed(upper), kind);
    if (kind->UnpackerRow != 0) {
      EXPECT_EQ(ArchiveKindOfRow(kind->UnpackerRow), kind);
    }
  }
  // A kind outside the table gets the count itself, one past the last valid index, so callers must
  // compare before indexing.
  EXPECT_EQ(ArchiveKindIndex(ArchiveReader::UnknownKind), ArchiveKindCount);
  EXPECT_EQ(ArchiveKindNamed(""), nullptr);
  // A name that merely begins with a kind's name must not match.
  EXPECT_EQ(ArchiveKindNamed("zip2"), nullptr);
  EXPECT_EQ(ArchiveKindNamed("unknown"), nullptr);
  EXPECT_EQ(ArchiveKindOfRow(0), nullptr);
  // The rows in use are 1 to 9 and 11 to 18, so 10 is a gap inside the range and 19 lies just past
  // its end.
  EXPECT_EQ(ArchiveKindOfRow(10), nullptr);
  EXPECT_EQ(ArchiveKindOfRow(19), nullptr);
}

TEST(ReaderTableTest, ExtensionsSuggestTheirKinds) {
  EXPECT_TRUE(SuggestsKind(ZipReader::Kind, "ZIP"));
  EXPECT_TRUE(SuggestsKind(ZipReader::Kind, "zip"));
  // An extension has to match in full, not as a prefix. The empty one suggests nothing, even
  // though a kind may have empty slots.
  EXPECT_FALSE(SuggestsKind(ZipReader::Kind, "ZI"));
  EXPECT_FALSE(SuggestsKind(ZipReader::Kind, ""));
  EXPECT_TRUE(SuggestsKind(ArcReader::Kind, "pak"));
  EXPECT_TRUE(SuggestsKind(LhaReader::Kind, "LZH"));
  // The middle letter tells these two kinds apart: TQT belongs to the squeezed files, TZT to the
  // crunched ones.
  EXPECT_TRUE(SuggestsKind(SqReader::Kind, "TQT"));
  EXPECT_FALSE(SuggestsKind(SqReader::Kind, "TZT"));
  EXPECT_TRUE(SuggestsKind(CrunchReader::Kind, "TZT"));
  EXPECT_TRUE(SuggestsKind(CrunchReader::Kind, "DYC"));
  EXPECT_TRUE(SuggestsKind(SzddReader::Kind, "EX_"));
  EXPECT_TRUE(SuggestsKind(KwajReader::Kind, "dl_"));
  EXPECT_TRUE(SuggestsKind(Uc2Reader::Kind, "uc2"));
  for (const ReaderKind* kind : ArchiveKinds) {
    for (std::string_view extension : kind->Extensions) {
      // Unused slots are passed over, as an empty extension suggests no kind.
      if (!extension.empty()) {
        EXPECT_TRUE(SuggestsKind(*kind, extension)) << kind->Name;
      }
    }
  }
}

}  // namespace
}  // namespace sb
