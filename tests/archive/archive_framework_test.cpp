/*
 * Checks how an ordered chain of reader kinds settles which archive format a file has, and how a
 * reader then walks from header to header without looping or running off the file. Small invented
 * readers stand in for real formats, so that expected offsets can be worked out by hand. Detection
 * asks Recognize, which sets Position; FirstEntry calls StartWalk, and NextEntry reads a header
 * and either moves on or ends the walk. Readers found through a path are reached by a raw pointer
 * and freed with ReleaseReaders, while detection from a FileHead hands over ownership. The letter
 * readers log to two globals, which RegistryTest clears before each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

#include "archive/archive_registry.h"
#include "archive/archive_routines.h"
#include "archive/reader_kind.h"
#include "archive_test_support.h"
#include "common/helpers.h"
#include "host/byte_source.h"
#include "host/local_time.h"
#include "host/walk_file.h"
#include "support/test_support.h"

namespace sb {
namespace {

using sbtest::ScratchDir;

// Asks and releases in the order they happen. It is global because a reader that refuses a file is
// destroyed during detection, before the test could question it.
std::vector<std::string> events;

// What the readers of one letter saw when detection asked them: each
// detection asks a fresh reader, so this outlives them.
struct Seen {
  // The count handed to Recognize: the bytes that came from the file, not the size of the
  // zero-filled head.
  std::uint16_t count = 0;
  std::vector<std::uint8_t> head;
  // True if a flag or volume label was already set when the reader was asked, which would mean
  // that state leaked from an earlier file.
  bool state = false;
  std::string names;
};
// Kinds that share a letter share an entry, and a later ask overwrites an earlier one.
std::map<char, Seen> seen;

// Accepts files that start with its letter; records what detection hands it.
class LetterReader : public ArchiveReader {
 public:
  LetterReader(const ReaderKind& kind, char letter) : letter_(letter) { SetKind(kind); }
  ~LetterReader() override { events.push_back(std::string("release ") + letter_); }
  bool Recognize(DetectHead head, std::uint16_t count) override {
    // Recording comes before the letter is compared, so that a refused file leaves its trace too.
    Seen& mine = seen[letter_];
    mine.count = count;
    mine.head.assign(head.begin(), head.end());
    mine.state = AtEnd || Quiet || Secured || SelfExtracting || HasPaths || HasVolumeLabel ||
                 !VolumeLabel.empty();
    mine.names = ShortName.str() + "|" + LongName.str();
    events.push_back(std::string("ask ") + letter_);
    if (head[0] != letter_) return false;
    // An arbitrary non-zero value: finding it again after detection shows that what Recognize sets
    // is kept.
    Position = 7;
    SelfExtracting = head[1] == '!';
    return true;
  }

 private:
  char letter_;
};

// The kind of the readers of one letter; kinds of the same letter are told
// apart by their tag.
template <char Letter, char Tag = '1'>
struct LetterKind {
  // These arrays have no terminating zero, so Kind must give their lengths (2, 1 and 6)
  // explicitly.
  static constexpr char Name[] = {Letter, Tag};
  static constexpr char Short[] = {Letter};
  static constexpr char Long[] = {'K', 'i', 'n', 'd', ' ', Letter};
  static std::unique_ptr<ArchiveReader> Make() {
    return std::make_unique<LetterReader>(Kind, Letter);
  }
  // Each instantiation has a Kind object of its own, so its address tells two kinds of one letter
  // apart.
  static constexpr ReaderKind Kind{
      .Name = {Name, 2},
      .Words = "letter",
      .Title = "LETTER",
      .ShortName = {Short, 1},
      .LongName = {Long, 6},
      .UnpackerRow = 3,
      .Make = &Make,
  };
};

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    seen.clear();
  }
  // The destructors that run here still write to events; the next SetUp clears that.
  void TearDown() override { ReleaseReaders(); }
  // Keeps the address, so the kind must outlive the chain; the static Kind members do.
  void Add(const ReaderKind& kind) { chain_.push_back(&kind); }
  bool Detect(const std::string& path, ArchiveReader*& reader) {
    return DetectArchiveWith(path, chain_, reader);
  }
  std::unique_ptr<ArchiveReader> Detect(const host::FileHead& file) {
    return DetectArchive(file, chain_);
  }
  std::vector<const ReaderKind*> chain_;
  ScratchDir dir_;
};

TEST_F(RegistryTest, WithoutReadersNothingIsAnArchive) {
  ArchiveReader* reader = nullptr;
  EXPECT_FALSE(Detect(dir_.Write("A.BIN", "PK\x03\x04"), reader));
  EXPECT_EQ(reader, nullptr);
}

TEST_F(RegistryTest, FirstAcceptingReaderInOrderWins) {
  Add(LetterKind<'X'>::Kind);
  Add(LetterKind<'B'>::Kind);
  Add(LetterKind<'B', '2'>::Kind);
  ArchiveReader* reader = nullptr;
  std::string path = dir_.Write("FILE.B", "B!rest");
  ASSERT_TRUE(Detect(path, reader));
  EXPECT_EQ(&reader->ThisKind(), &LetterKind<'B'>::Kind);  // the second kind
  // X refuses and is released before B is asked. The second B kind never appears, because the
  // search stops at the first acceptance, and the accepted reader is not released while the test
  // holds it.
  EXPECT_EQ(events, (std::vector<std::string>{"ask X", "release X", "ask B"}));
  EXPECT_EQ(reader->FileName, path);
  EXPECT_EQ(reader->Position, 7);
  EXPECT_TRUE(reader->SelfExtracting);
  EXPECT_EQ(reader->UnpackerRow, 3);
  EXPECT_EQ(ArchiveInfoLines(*reader)[1], NarrowedHeading(HeaderLineText));
}

TEST_F(RegistryTest, TheCallerOwnsTheReaderForOneExamination) {
  Add(LetterKind<'X'>::Kind);
  Add(LetterKind<'B'>::Kind);
  host::FileHead first, second;
  ASSERT_TRUE(first.Open(dir_.Write("ONE.B", "B1")));
  ASSERT_TRUE(second.Open(dir_.Write("TWO.B", "B2")));
  std::unique_ptr<ArchiveReader> one = Detect(first);
  std::unique_ptr<ArchiveReader> two = Detect(second);
  ASSERT_TRUE(one && two);
  EXPECT_NE(one.get(), two.get());
  EXPECT_EQ(one->FileName, first.Path());
  EXPECT_EQ(two->FileName, second.Path());
  // Drops the entries of both detections, so that the release caused by one.reset() stands alone;
  // the reader in two stays alive.
  events.clear();
  one.reset();
  EXPECT_EQ(events, (std::vector<std::string>{"release B"}));
  EXPECT_EQ(Detect(host::FileHead()), nullptr);  // a file that is not open
}

TEST_F(RegistryTest, HeadIsTheFileStartZeroFilledWithItsCount) {
  Add(LetterKind<'Z'>::Kind);
  ArchiveReader* reader = nullptr;
  // No file here starts with Z, so each detection fails and what the reader saw is examined. For
  // "abc" the count is 3, head[2] is 'c' and the rest must be zero.
  EXPECT_FALSE(Detect(dir_.Write("SHORT", "abc"), reader));
  EXPECT_EQ(seen['Z'].count, 3);
  ASSERT_EQ(seen['Z'].head.size(), DetectBufferSize);
  EXPECT_EQ(seen['Z'].head[2], 'c');
  EXPECT_TRUE(std::all_of(seen['Z'].head.begin() + 3, seen['Z'].head.end(),
                          [](std::uint8_t b) { return b == 0; }));

  std::string big(DetectBufferSize + 5000, 'y');
  // Marks the last byte that fits the buffer. The 5000 bytes after it must not be counted, and a
  // head filled one byte short or shifted would not end in 'L'.
  big[DetectBufferSize - 1] = 'L';
  EXPECT_FALSE(Detect(dir_.Write("BIG", big), reader));
  EXPECT_EQ(seen['Z'].count, DetectBufferSize);
  EXPECT_EQ(seen['Z'].head.back(), 'L');

  // The same buffer after a longer file: zeros again after the short one.
  EXPECT_FALSE(Detect(dir_.Write("SHORT2", "de"), reader));
  EXPECT_EQ(seen['Z'].count, 2);
  EXPECT_TRUE(std::all_of(seen['Z'].head.begin() + 2, seen['Z'].head.end(),
                          [](std::uint8_t b) { return b == 0; }));
}

TEST_F(RegistryTest, EmptyMissingAndSpecialFilesAreNoArchive) {
  Add(LetterKind<'\0'>::Kind);  // would accept a head of zeros
  ArchiveReader* reader = nullptr;
  EXPECT_FALSE(Detect(dir_.Write("EMPTY", ""), reader));
  EXPECT_FALSE(Detect(dir_ / "MISSING", reader));
  EXPECT_FALSE(Detect(dir_.path(), reader));
  // This kind accepts a zero first byte, so an empty log proves that it was not even asked. The
  // one-byte file below has the same zero-filled head and is accepted: the length decides, not the
  // content.
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(Detect(dir_.Write("ZERO", std::string(1, '\0')), reader));
}

TEST_F(RegistryTest, EachDetectionStartsFromTheKindsDefaults) {
  Add(LetterKind<'S'>::Kind);
  ArchiveReader* reader = nullptr;
  ASSERT_TRUE(Detect(dir_.Write("ONE", "S!"), reader));
  // Together with the "S!" file, which sets SelfExtracting, this dirties each field that
  // Seen::state and Seen::names look at. The second detection overwrites the record, so the checks
  // below see the state at that later ask.
  reader->Secured = reader->HasPaths = reader->AtEnd = reader->Quiet = true;
  reader->HasVolumeLabel = true;
  reader->VolumeLabel = "X";
  reader->LongName = "Refined 2.0";
  reader->ShortName = "S2";
  ASSERT_TRUE(Detect(dir_.Write("TWO", "S."), reader));
  EXPECT_FALSE(seen['S'].state);
  EXPECT_EQ(seen['S'].names, "S|Kind S");
  EXPECT_FALSE(reader->SelfExtracting);
}

// A kind whose headers are 8 bytes: "HD", a 16-bit header length (0 ends the
// archive) and a signed 32-bit data size; the next header follows the data.
class ChainReader : public ArchiveReader {
 public:
  static constexpr ReaderKind Kind{
      .Name = "chain",
      .ShortName = "CHN",
      .LongName = "Chain",
      .MinHeaderSize = 8,
      .Make = MakeReader<ChainReader>,
  };
  ChainReader() { SetKind(Kind); }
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
    // A short read ends the walk whether nothing is left or part of a header is; the base class
    // tells the two apart in WalkEnded.
    if (ReadHeader(Position, header, sizeof header) < sizeof header) return EndWalk();
    std::int64_t length = header[2] | (header[3] << 8);
    if (length == 0) return EndWalk();
    // The top byte is widened to unsigned before the shift, since a byte of 80h or more shifted by
    // 24 would not fit an int. The cast then makes sizes negative where the top bit is set:
    // FFFFFFF8h becomes -8.
    std::int32_t data = static_cast<std::int32_t>(header[4] | (header[5] << 8) | (header[6] << 16) |
                                                  (static_cast<std::uint32_t>(header[7]) << 24));
    // Noted after both end checks, so neither the end mark nor a cut header counts as a start. The
    // list is not cleared between walks of the same reader.
    starts.push_back(Position);
    if (!Quiet) Entry.Name = "at " + std::to_string(Position);
    // length is 64 bits wide, so the sum cannot wrap before MoveTo judges it. MoveTo also gets the
    // header's length, against which a target inside the header can be told.
    MoveTo(Position + length + data, length);
  }
  std::vector<std::int32_t> starts;
};

// ChainHeader(8, 3) gives "HD" and then 08 00 03 00 00 00, low bytes first. A negative size is
// stored as its two's complement.
std::string ChainHeader(std::uint16_t length, std::int32_t data) {
  std::string header = "HD";
  sbtest::PutU16(header, 2, length);
  sbtest::PutU32(header, 4, static_cast<std::uint32_t>(data));
  return header;
}

class WalkRuleTest : public ::testing::Test {
 protected:
  void TearDown() override { ReleaseReaders(); }
  template <typename Reader>
  Reader* Detect(const std::string& name, const std::string& bytes) {
    static constexpr const ReaderKind* Chain[] = {&Reader::Kind};
    ArchiveReader* reader = nullptr;
    EXPECT_TRUE(DetectArchiveWith(dir_.Write(name, bytes), Chain, reader));
    // The chain holds just this one kind, whose Make builds a Reader, so the downcast is right.
    // After a failed detection the pointer may be null, which callers must check.
    return static_cast<Reader*>(reader);
  }
  // The reference is good until ReleaseReaders frees the reader, so read the results first.
  ChainReader& Walk(const std::string& bytes) {
    ChainReader* kind = Detect<ChainReader>("CHAIN", bytes);
    kind->FirstEntry();
    while (!kind->AtEnd) kind->NextEntry();
    return *kind;
  }
  ScratchDir dir_;
};

TEST_F(WalkRuleTest, SoundChainIsWalkedToItsEndMark) {
  std::string bytes = ChainHeader(8, 3) + "abc" + ChainHeader(8, 0) + ChainHeader(0, 0);
  ChainReader& kind = Walk(bytes);
  // The first header takes 8 bytes and its data 3, so the second starts at 11. The end mark at 19
  // is not listed.
  EXPECT_EQ(kind.starts, (std::vector<std::int32_t>{0, 11}));
  EXPECT_FALSE(kind.FileIsOpen());
}

// The damaged header lies at 8 and ends at 16. A size of -8 leads back to 8, -16 to 0, -4 to 12
// and FFFFFFE2h (-30) to -14. None goes past the header, so Position stays at 8.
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
  // The next header would be at 65535 + 2147483647 = 2147549182, more than a signed 32-bit
  // Position holds, so the move is refused and Position keeps its old value.
  ChainReader& kind = Walk(ChainHeader(0xFFFF, 0x7FFFFFFF) + ChainHeader(0, 0));
  EXPECT_EQ(kind.starts, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(kind.Position, 0);
}

// Steps one byte forward per header, as a damaged chain of tiny steps would.
class CrawlReader : public ArchiveReader {
 public:
  static constexpr ReaderKind Kind{
      .Name = "crawl",
      .MinHeaderSize = 8,
      .Make = MakeReader<CrawlReader>,
  };
  CrawlReader() { SetKind(Kind); }
  bool Recognize(DetectHead, std::uint16_t) override { return true; }
  void FirstEntry() override {
    StartWalk();
    NextEntry();
  }
  void NextEntry() override {
    std::uint8_t header[8];
    if (ReadHeader(Position, header, sizeof header) < sizeof header) return EndWalk();
    ++steps;
    // Claims a header of one byte, so that a step of one counts as progress and it is left to the
    // step bound to stop the walk.
    MoveTo(Position + 1, 1);
  }
  int steps = 0;
};

TEST_F(WalkRuleTest, StepBoundFollowsTheSmallestHeader) {
  CrawlReader* kind = Detect<CrawlReader>("CRAWL", std::string(100, 'x'));
  ASSERT_NE(kind, nullptr);
  for (int walk = 0; walk < 2; ++walk) {  // each walk has the whole bound
    // The walk before left Position and AtEnd where it ended, so both are put back by hand before
    // FirstEntry.
    kind->steps = 0;
    kind->Position = 0;
    kind->AtEnd = false;
    kind->FirstEntry();
    while (!kind->AtEnd) kind->NextEntry();
    // 100 / 8 + 1 is 13 steps. Without the bound the walk would read a whole header at each offset
    // from 0 to 92, which is 93 steps.
    EXPECT_EQ(kind->steps, 100 / 8 + 1);
  }
}

TEST_F(WalkRuleTest, EachWalkEndsWithItsReason) {
  // A file that ends exactly where a header would start is complete, while one that ends within a
  // header or its data is cut short. The size 7FFFFFFFh overflows Position, yet it points forward
  // past the file, so it counts as cut short and not as damage.
  struct Case {
    const char* what;
    std::string bytes;
    WalkEnd end;
  } cases[] = {
      {"the end mark", ChainHeader(8, 3) + "abc" + ChainHeader(0, 0), WalkEnd::Complete},
      {"the file's end, for a kind without an end mark", ChainHeader(8, 3) + "abc",
       WalkEnd::Complete},
      {"a header the file cuts", ChainHeader(8, 0) + ChainHeader(8, 0).substr(0, 5),
       WalkEnd::CutShort},
      {"data that runs past the file", ChainHeader(8, 0) + ChainHeader(8, 100), WalkEnd::CutShort},
      {"data past what Position holds and past the file", ChainHeader(8, 0x7FFFFFFF),
       WalkEnd::CutShort},
      {"a size that points back", ChainHeader(8, 0) + ChainHeader(8, -16) + ChainHeader(0, 0),
       WalkEnd::DamagedHeader},
  };
  for (const Case& c : cases) {
    ChainReader& kind = Walk(c.bytes);
    EXPECT_EQ(kind.WalkEnded(), c.end) << c.what;
    // A quiet walk after it leaves the listing walk's reason.
    kind.Summarize();
    EXPECT_EQ(kind.WalkEnded(), c.end) << c.what;
    ReleaseReaders();
  }
  CrawlReader* crawl = Detect<CrawlReader>("CRAWL", std::string(100, 'x'));
  ASSERT_NE(crawl, nullptr);
  crawl->FirstEntry();
  while (!crawl->AtEnd) crawl->NextEntry();
  EXPECT_EQ(crawl->WalkEnded(), WalkEnd::StepBound);
}

TEST_F(WalkRuleTest, SummarizeRestoresTheWalkStart) {
  ChainReader* kind =
      Detect<ChainReader>("CHAIN", ChainHeader(8, 0) + ChainHeader(8, 0) + ChainHeader(0, 0));
  ASSERT_NE(kind, nullptr);
  kind->Summarize();
  // Two starts prove that the quiet walk really ran; the checks after it show that the reader is
  // ready for a listing walk from the same place.
  EXPECT_EQ(kind->starts.size(), 2u);
  EXPECT_EQ(kind->Position, 0);
  EXPECT_FALSE(kind->AtEnd);
  EXPECT_FALSE(kind->Quiet);
  EXPECT_TRUE(kind->Entry.Name.empty());  // the quiet walk filled nothing
  EXPECT_FALSE(kind->FileIsOpen());
}

// Keeps the highest of the versions (in tenths) that its file's bytes
// give, one header a byte.
class VersionReader : public ArchiveReader {
 public:
  static constexpr ReaderKind Kind{
      .Name = "versions",
      .ShortName = "VER",
      .LongName = "Versions",
      .Make = MakeReader<VersionReader>,
  };
  VersionReader() { SetKind(Kind); }
  bool Recognize(DetectHead, std::uint16_t) override {
    Position = 0;
    return true;
  }
  void FirstEntry() override {
    StartWalk();
    NextEntry();
  }
  void NextEntry() override {
    std::uint8_t tenths = 0;
    if (ReadHeader(Position, &tenths, 1) < 1) return EndWalk();
    // Called in quiet walks too, since Summarize relies on it to find the compressor's name.
    NoteVersion("VER", tenths);
    MoveTo(Position + 1, 1);
  }
};

TEST_F(WalkRuleTest, TheHighestVersionNamesTheCompressor) {
  // The bytes are 20, 15, 29 and 10 tenths. The highest is neither first nor last, so keeping
  // either of those would not give 2.9.
  VersionReader* kind = Detect<VersionReader>("V", std::string("\x14\x0f\x1d\x0a", 4));
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->LongName.str(), "Versions");
  kind->Summarize();
  EXPECT_EQ(kind->LongName.str(), "VER 2.9");
  // The same reader on a later file starts again from none.
  host::FileHead later;
  // The length is given because the second byte is zero. 15 is below the 29 of the earlier file,
  // so "VER 1.5" appears only if BeginFile forgets the old maximum.
  ASSERT_TRUE(later.Open(host::ByteSource::Memory(std::string_view("\x0f\x00", 2), "V2")));
  kind->BeginFile(later);
  kind->Summarize();
  EXPECT_EQ(kind->LongName.str(), "VER 1.5");
}

// An archive that starts with "ARCV", found behind an "MZ" program as the
// self-extractor kinds find theirs.
class StubbedReader : public ArchiveReader {
 public:
  static constexpr std::size_t Slack = 16;
  static constexpr ReaderKind Kind{
      .Name = "stubbed",
      .ShortName = "SFX",
      .LongName = "Stubbed",
      .Make = MakeReader<StubbedReader>,
  };
  StubbedReader() { SetKind(Kind); }
  bool Recognize(DetectHead head, std::uint16_t count) override {
    Position = 0;
    // This method sets Position just to 0; the offset of the mark and SelfExtracting, which the
    // tests expect, come from the search. The callback looks for the mark from the start of the
    // bytes it is given up to the limit.
    return FindInSelfExtractor(head, count, Slack,
                               [](std::span<const std::uint8_t> bytes, std::size_t limit) {
                                 return FindSignature(bytes, "ARCV", 0, limit);
                               });
  }
};

// A DOS program whose header gives imageSize bytes, then zeros to at and
// the archive's mark, then trailing bytes.
std::string ProgramThenMark(std::size_t imageSize, std::size_t at, std::size_t trailing = 20) {
  std::string bytes(at, '\0');
  bytes.replace(0, 2, "MZ");
  // An MZ header gives the image size as the bytes used in the last 512-byte page and the number
  // of pages, the last one included. For 3000 these are 440 and 6: 5 * 512 + 440 = 3000.
  sbtest::PutU16(bytes, 2, static_cast<std::uint16_t>(imageSize % 512));
  sbtest::PutU16(bytes, 4, static_cast<std::uint16_t>((imageSize + 511) / 512));
  return bytes + "ARCV" + std::string(trailing, 'x');
}

// In the head up to its last Slack bytes; after an image that ends past
// them, within ImageEndWindow bytes of its end.
TEST_F(WalkRuleTest, SelfExtractorsInTheHeadAndAfterTheImage) {
  constexpr std::size_t Image = 30000;
  constexpr std::size_t Window = 4096;
  struct Case {
    std::size_t image, at;
    bool found;
    std::size_t trailing = 20;
  } cases[] = {
      {3000, 3000, true},
      {3000, 3000, true, 0},  // the mark is the file's last bytes
      {3000, DetectBufferSize - StubbedReader::Slack - 1, true, 0},
      {3000, DetectBufferSize - StubbedReader::Slack - 1, true},
      {3000, DetectBufferSize - StubbedReader::Slack, false},
      {Image, Image, true},
      {Image, Image + Window - 1, true},
      {Image, Image + Window, false},
  };
  static constexpr const ReaderKind* Chain[] = {&StubbedReader::Kind};
  for (const Case& c : cases) {
    ArchiveReader* reader = nullptr;
    bool found = DetectArchiveWith(
        dir_.Write("SFX.EXE", ProgramThenMark(c.image, c.at, c.trailing)), Chain, reader);
    EXPECT_EQ(found, c.found) << c.at;
    if (found) {
      EXPECT_TRUE(reader->SelfExtracting) << c.at;
      EXPECT_EQ(reader->Position, static_cast<std::int32_t>(c.at)) << c.at;
    }
    ReleaseReaders();
  }
  ArchiveReader* reader = nullptr;
  // The mark is at 102, well inside the head, but the file does not start with "MZ", so no search
  // may find it.
  EXPECT_FALSE(DetectArchiveWith(dir_.Write("PLAIN", "ZM" + std::string(100, '\0') + "ARCV"), Chain,
                                 reader));
}

TEST(BaseReaderTest, TheUnknownKind) {
  ArchiveReader reader;
  EXPECT_EQ(reader.ShortName.str(), "UNK");
  EXPECT_EQ(reader.LongName.str(), "* Unknown *");
  EXPECT_EQ(reader.UnpackerRow, 0);
  EXPECT_EQ(ArchiveInfoLines(reader)[2], NarrowedHeading(RuleLineText));
  EXPECT_TRUE(sb::ExtraPropertyLine(reader).empty());
  std::array<std::uint8_t, DetectBufferSize> head{};
  EXPECT_FALSE(reader.Recognize(head, 1));
  // The base reader's walk ends at once, so a loop that runs until AtEnd stops on it.
  reader.FirstEntry();
  EXPECT_TRUE(reader.AtEnd);
}

// A walk reads the examination's file, on disk or in memory alike, and
// nothing once the examination's file is closed.
TEST(WalkFileTest, ReadsTheAttachedFileAtOffsets) {
  ScratchDir dir;
  host::FileHead onDisk;
  ASSERT_TRUE(onDisk.Open(dir.Write("ONE", "0123456789")));
  host::FileHead inMemory;
  ASSERT_TRUE(inMemory.Open(host::ByteSource::Memory(std::string_view("0123456789"), "ONE")));
  for (const host::FileHead* head : {&onDisk, &inMemory}) {
    host::WalkFile file;
    char buffer[8] = {};
    EXPECT_EQ(file.ReadAt(0, buffer, 1), -1);  // nothing attached
    file.Attach(head);
    EXPECT_EQ(file.ReadAt(4, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "456");
    EXPECT_TRUE(file.IsOpen());
    // A read that crosses the end gives the bytes that remain, and one at the end gives 0; -1 is
    // kept for failures such as a negative offset or no file.
    EXPECT_EQ(file.ReadAt(8, buffer, 8), 2);
    EXPECT_EQ(file.ReadAt(10, buffer, 8), 0);
    EXPECT_EQ(file.ReadAt(-1, buffer, 8), -1);
    EXPECT_EQ(file.Size(), 10);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    // Close keeps the attachment, so the next read opens the file again by itself.
    EXPECT_EQ(file.ReadAt(1, buffer, 2), 2);  // opened again, with no call
    EXPECT_EQ(std::string(buffer, 2), "12");
  }
  onDisk.Close();
  host::WalkFile closed;
  // The attached FileHead is already closed, so both the read and the size report -1.
  closed.Attach(&onDisk);
  char byte = 0;
  EXPECT_EQ(closed.ReadAt(0, &byte, 1), -1);
  EXPECT_EQ(closed.Size(), -1);
}

TEST(LocalDosStampTest, UnixTimesInTheLocalZone) {
  sbtest::TimeZone zone("UTC");
  EXPECT_EQ(FormatStamp(host::LocalDosStamp(744163200)), "00:00:00 01 Aug 1993");
  EXPECT_EQ(FormatStamp(host::LocalDosStamp(1700000000)), "22:13:20 14 Nov 2023");
  // Outside the years a packed stamp holds: clamped.
  EXPECT_EQ(FormatStamp(host::LocalDosStamp(0)), "00:00:00 01 Jan 1980");
  // This time lies in 2128, past the last year, 2107. The seconds stop at 58 because a packed DOS
  // stamp counts them in twos.
  EXPECT_EQ(FormatStamp(host::LocalDosStamp(5000000000)), "23:59:58 31 Dec 2107");
  // In a POSIX zone string the sign is reversed: CET-1 is one hour ahead of UTC, so 22:13:20
  // becomes 23:13:20.
  zone.Set("CET-1");
  EXPECT_EQ(FormatStamp(host::LocalDosStamp(1700000000)), "23:13:20 14 Nov 2023");
}

}  // namespace
}  // namespace sb
