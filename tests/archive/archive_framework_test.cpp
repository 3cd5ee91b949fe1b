#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "archive/archive_registry.h"
#include "archive/archive_routines.h"
#include "archive_test_support.h"
#include "host/local_time.h"
#include "host/walk_file.h"
#include "support/test_support.h"

namespace sb {
namespace {

using sbtest::ScratchDir;

std::vector<std::string> events;

// Accepts files that start with its letter; records what detection hands it.
class LetterReader : public ArchiveReader {
 public:
  explicit LetterReader(char letter) : letter_(letter) {
    SetKind(std::string(1, letter), std::string("Kind ") + letter, 3);
  }
  ~LetterReader() override { events.push_back(std::string("release ") + letter_); }
  bool Recognize(DetectHead head, std::uint16_t count) override {
    seenCount = count;
    seenHead.assign(head.begin(), head.end());
    seenState = AtEnd || Quiet || Secured || SelfExtracting || HasPaths || !ExtraLine.empty();
    seenNames = ShortName.str() + "|" + LongName.str();
    events.push_back(std::string("ask ") + letter_);
    if (head[0] != letter_) return false;
    Position = 7;
    SelfExtracting = head[1] == '!';
    return true;
  }
  std::uint16_t seenCount = 0;
  std::vector<std::uint8_t> seenHead;
  bool seenState = false;
  std::string seenNames;

 private:
  char letter_;
};

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { events.clear(); }
  void TearDown() override { ReleaseReaders(); }
  LetterReader* Add(char letter) {
    auto reader = std::make_unique<LetterReader>(letter);
    LetterReader* raw = reader.get();
    RegisterReader(std::move(reader));
    return raw;
  }
  ScratchDir dir_;
};

TEST_F(RegistryTest, WithoutReadersNothingIsAnArchive) {
  ArchiveReader* reader = nullptr;
  EXPECT_FALSE(DetectArchive(dir_.Write("A.BIN", "PK\x03\x04"), reader));
  EXPECT_EQ(reader, nullptr);
}

TEST_F(RegistryTest, SeventeenthRegistrationIsIgnoredAndReleaseGoesBackwards) {
  for (char letter = 'a'; letter < 'a' + 17; ++letter) Add(letter);
  EXPECT_EQ(RegisteredReaderCount(), MaxReaders);  // the 17th was dropped at once
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], "release q");
  events.clear();
  ReleaseReaders();
  EXPECT_EQ(RegisteredReaderCount(), 0u);
  ASSERT_EQ(events.size(), 16u);
  EXPECT_EQ(events.front(), "release p");
  EXPECT_EQ(events.back(), "release a");
}

TEST_F(RegistryTest, FirstAcceptingReaderInOrderWins) {
  Add('X');
  LetterReader* second = Add('B');
  Add('B');
  ArchiveReader* reader = nullptr;
  std::string path = dir_.Write("FILE.B", "B!rest");
  ASSERT_TRUE(DetectArchive(path, reader));
  EXPECT_EQ(reader, second);
  EXPECT_EQ(events, (std::vector<std::string>{"ask X", "ask B"}));
  EXPECT_EQ(reader->FileName, path);
  EXPECT_EQ(reader->Position, 7);
  EXPECT_TRUE(reader->SelfExtracting);
  EXPECT_EQ(reader->UnpackerRow, 3);
  EXPECT_EQ(reader->HeaderLine.view(), HeaderLineText);
}

TEST_F(RegistryTest, HeadIsTheFileStartZeroFilledWithItsCount) {
  LetterReader* only = Add('Z');
  ArchiveReader* reader = nullptr;
  EXPECT_FALSE(DetectArchive(dir_.Write("SHORT", "abc"), reader));
  EXPECT_EQ(only->seenCount, 3);
  ASSERT_EQ(only->seenHead.size(), DetectBufferSize);
  EXPECT_EQ(only->seenHead[2], 'c');
  EXPECT_TRUE(std::all_of(only->seenHead.begin() + 3, only->seenHead.end(),
                          [](std::uint8_t b) { return b == 0; }));

  std::string big(DetectBufferSize + 5000, 'y');
  big[DetectBufferSize - 1] = 'L';
  EXPECT_FALSE(DetectArchive(dir_.Write("BIG", big), reader));
  EXPECT_EQ(only->seenCount, DetectBufferSize);
  EXPECT_EQ(only->seenHead.back(), 'L');
}

TEST_F(RegistryTest, EmptyMissingAndSpecialFilesAreNoArchive) {
  Add('\0');  // would accept a head of zeros
  ArchiveReader* reader = nullptr;
  EXPECT_FALSE(DetectArchive(dir_.Write("EMPTY", ""), reader));
  EXPECT_FALSE(DetectArchive(dir_ / "MISSING", reader));
  EXPECT_FALSE(DetectArchive(dir_.path(), reader));
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(DetectArchive(dir_.Write("ZERO", std::string(1, '\0')), reader));
}

TEST_F(RegistryTest, EachDetectionStartsFromTheKindsDefaults) {
  LetterReader* kind = Add('S');
  ArchiveReader* reader = nullptr;
  ASSERT_TRUE(DetectArchive(dir_.Write("ONE", "S!"), reader));
  reader->Secured = reader->HasPaths = reader->AtEnd = reader->Quiet = true;
  reader->ExtraLine = "Vol. Label: X";
  reader->LongName = "Refined 2.0";
  reader->ShortName = "S2";
  ASSERT_TRUE(DetectArchive(dir_.Write("TWO", "S."), reader));
  EXPECT_FALSE(kind->seenState);
  EXPECT_EQ(kind->seenNames, "S|Kind S");
  EXPECT_FALSE(reader->SelfExtracting);
}

// A kind whose headers are 8 bytes: "HD", a 16-bit header length (0 ends the
// archive) and a signed 32-bit data size; the next header follows the data.
class ChainReader : public ArchiveReader {
 public:
  ChainReader() {
    SetKind("CHN", "Chain", 0);
    MinHeaderSize = 8;
  }
  bool Recognize(DetectHead head, std::uint16_t) override {
    Position = 0;
    return head[0] == 'H' && head[1] == 'D';
  }
  void FirstEntry() override {
    StartWalk();
    NextEntry();
  }
  void NextEntry() override {
    std::uint8_t header[8];
    if (ReadHeader(Position, header, sizeof header) < sizeof header) return EndWalk();
    std::int64_t length = header[2] | (header[3] << 8);
    if (length == 0) return EndWalk();
    std::int32_t data = static_cast<std::int32_t>(header[4] | (header[5] << 8) | (header[6] << 16) |
                                                  (static_cast<std::uint32_t>(header[7]) << 24));
    starts.push_back(Position);
    if (!Quiet) Entry.Name = "at " + std::to_string(Position);
    MoveTo(Position + length + data, length);
  }
  std::vector<std::int32_t> starts;
};

std::string ChainHeader(std::uint16_t length, std::int32_t data) {
  std::string header = "HD";
  sbtest::PutU16(header, 2, length);
  sbtest::PutU32(header, 4, static_cast<std::uint32_t>(data));
  return header;
}

class WalkRuleTest : public ::testing::Test {
 protected:
  void TearDown() override { ReleaseReaders(); }
  ChainReader& Walk(const std::string& bytes) {
    auto owned = std::make_unique<ChainReader>();
    ChainReader* kind = owned.get();
    RegisterReader(std::move(owned));
    ArchiveReader* reader = nullptr;
    EXPECT_TRUE(DetectArchive(dir_.Write("CHAIN", bytes), reader));
    kind->FirstEntry();
    while (!kind->AtEnd) kind->NextEntry();
    return *kind;
  }
  ScratchDir dir_;
};

TEST_F(WalkRuleTest, SoundChainIsWalkedToItsEndMark) {
  std::string bytes = ChainHeader(8, 3) + "abc" + ChainHeader(8, 0) + ChainHeader(0, 0);
  ChainReader& kind = Walk(bytes);
  EXPECT_EQ(kind.starts, (std::vector<std::int32_t>{0, 11}));
  EXPECT_FALSE(kind.FileIsOpen());
}

TEST_F(WalkRuleTest, SizesThatMoveBackOrStayEndTheWalk) {
  struct Case {
    const char* what;
    std::int32_t data;
    std::vector<std::int32_t> starts;
    std::int32_t position;
  } cases[] = {
      {"cancels its header", -8, {0, 8}, 8},
      {"points back", -16, {0, 8}, 8},
      {"lands inside its header", -4, {0, 8}, 8},
      {"like FFFFFFE2h", static_cast<std::int32_t>(0xFFFFFFE2u), {0, 8}, 8},
  };
  for (const Case& c : cases) {
    ChainReader& kind = Walk(ChainHeader(8, 0) + ChainHeader(8, c.data) + ChainHeader(0, 0));
    EXPECT_EQ(kind.starts, c.starts) << c.what;
    EXPECT_EQ(kind.Position, c.position) << c.what;
    ReleaseReaders();
  }
}

TEST_F(WalkRuleTest, PositionsBeyondSigned32BitsEndTheWalk) {
  ChainReader& kind = Walk(ChainHeader(0xFFFF, 0x7FFFFFFF) + ChainHeader(0, 0));
  EXPECT_EQ(kind.starts, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(kind.Position, 0);
}

// Steps one byte forward per header, as a damaged chain of tiny steps would.
class CrawlReader : public ArchiveReader {
 public:
  CrawlReader() { MinHeaderSize = 8; }
  bool Recognize(DetectHead, std::uint16_t) override { return true; }
  void FirstEntry() override {
    StartWalk();
    NextEntry();
  }
  void NextEntry() override {
    std::uint8_t header[8];
    if (ReadHeader(Position, header, sizeof header) < sizeof header) return EndWalk();
    ++steps;
    MoveTo(Position + 1, 1);
  }
  int steps = 0;
};

TEST_F(WalkRuleTest, StepBoundFollowsTheSmallestHeader) {
  auto owned = std::make_unique<CrawlReader>();
  CrawlReader* kind = owned.get();
  RegisterReader(std::move(owned));
  ArchiveReader* reader = nullptr;
  ASSERT_TRUE(DetectArchive(dir_.Write("CRAWL", std::string(100, 'x')), reader));
  for (int walk = 0; walk < 2; ++walk) {  // each walk has the whole bound
    kind->steps = 0;
    kind->Position = 0;
    kind->AtEnd = false;
    kind->FirstEntry();
    while (!kind->AtEnd) kind->NextEntry();
    EXPECT_EQ(kind->steps, 100 / 8 + 1);
  }
}

TEST_F(WalkRuleTest, SummarizeRestoresTheWalkStart) {
  auto owned = std::make_unique<ChainReader>();
  ChainReader* kind = owned.get();
  RegisterReader(std::move(owned));
  ArchiveReader* reader = nullptr;
  ASSERT_TRUE(DetectArchive(
      dir_.Write("CHAIN", ChainHeader(8, 0) + ChainHeader(8, 0) + ChainHeader(0, 0)), reader));
  kind->Summarize();
  EXPECT_EQ(kind->starts.size(), 2u);
  EXPECT_EQ(kind->Position, 0);
  EXPECT_FALSE(kind->AtEnd);
  EXPECT_FALSE(kind->Quiet);
  EXPECT_TRUE(kind->Entry.Name.empty());  // the quiet walk filled nothing
  EXPECT_FALSE(kind->FileIsOpen());
}

TEST(BaseReaderTest, TheUnknownKind) {
  ArchiveReader reader;
  EXPECT_EQ(reader.ShortName.str(), "UNK");
  EXPECT_EQ(reader.LongName.str(), "* Unknown *");
  EXPECT_EQ(reader.UnpackerRow, 0);
  EXPECT_EQ(reader.RuleLine.str(), RuleLineText);
  EXPECT_TRUE(reader.ExtraLine.empty());
  std::array<std::uint8_t, DetectBufferSize> head{};
  EXPECT_FALSE(reader.Recognize(head, 1));
  reader.FirstEntry();
  EXPECT_TRUE(reader.AtEnd);
}

TEST(WriteEntryTest, OneLineOfTheRecord) {
  ArchiveReader reader;
  reader.Entry.OrigSize = 1234567;
  reader.Entry.CompSize = 42;
  reader.Entry.Method = "DeflateN  ";
  reader.Entry.Stamp = "DWC";
  reader.Entry.Crc = "0A3F    ";
  reader.Entry.Name = "SRC/VERYLONGNAME.PAS";
  reader.Entry.Security = "-AV";
  testing::internal::CaptureStdout();
  reader.WriteEntry();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "1234567 DeflateN       42                  DWC 0A3F     ...\\VERYLONG.PAS -AV\n");
}

TEST(WalkFileTest, ReadsAtOffsetsAndFollowsTheNamedFile) {
  ScratchDir dir;
  std::string first = dir.Write("ONE", "0123456789");
  std::string second = dir.Write("TWO", "abcdef");
  host::WalkFile file;
  char buffer[8] = {};
  EXPECT_EQ(file.ReadAt(first, 4, buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "456");
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(file.ReadAt(first, 8, buffer, 8), 2);
  EXPECT_EQ(file.ReadAt(first, 10, buffer, 8), 0);
  EXPECT_EQ(file.ReadAt(first, -1, buffer, 8), -1);
  EXPECT_EQ(file.ReadAt(second, 1, buffer, 2), 2);
  EXPECT_EQ(std::string(buffer, 2), "bc");
  EXPECT_EQ(file.Size(second), 6);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.ReadAt(dir.path(), 0, buffer, 1), -1);
}

TEST(LocalDosStampTest, UnixTimesInTheLocalZone) {
  sbtest::TimeZone zone("UTC");
  EXPECT_EQ(FormatStamp(host::LocalDosStamp(744163200)), "00:00:00 01 Aug 1993");
  EXPECT_EQ(FormatStamp(host::LocalDosStamp(1700000000)), "22:13:20 14 Nov 2023");
  // Outside the years a packed stamp holds: clamped.
  EXPECT_EQ(FormatStamp(host::LocalDosStamp(0)), "00:00:00 01 Jan 1980");
  EXPECT_EQ(FormatStamp(host::LocalDosStamp(5000000000)), "23:59:58 31 Dec 2107");
  zone.Set("CET-1");
  EXPECT_EQ(FormatStamp(host::LocalDosStamp(1700000000)), "23:13:20 14 Nov 2023");
}

}  // namespace
}  // namespace sb
