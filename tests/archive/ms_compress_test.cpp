// The MS-DOS COMPRESS files, SZDD (made by Debian's mscompress) and KWAJ
// (tests/fixtures/tools/make_mscompress_fixtures.py, make_kwaj_lzh.py): their one member as
// listed, and decoded against the originals and msexpand's output.
#include <gtest/gtest.h>

#include <memory>

#include "archive/archive_lines.h"
#include "archive/kwaj_reader.h"
#include "archive/reader_kind.h"
#include "archive/szdd_reader.h"
#include "archive_test_support.h"
#include "reader_walk.h"

namespace sbtest {
namespace {

// Tests the SZDD and KWAJ readers from detection to decoded bytes. A fixture is detected and
// walked to a list of entries, and DecodeOne then feeds an entry and the file's bytes to the
// decoding of the reader's kind. Results are held against the unpacked originals, msexpand's
// output or an expected failure. The damage tests change the bytes, the entry or the header first,
// so an entry must be walked before its DataOffset can be used to cut or flip.
std::string Fixture(const std::string& name) {
  return FixturePath("archive/" + name);
}

std::string Original(const std::string& name) {
  return FixturePath("decode/mscompress/" + name);
}

// The bytes are kept whatever the outcome, so tests can also check what a failed decoding wrote.
struct Decoded {
  sb::decode::Outcome outcome;
  std::string bytes;
};

// The one member of the file at path, decoded from bytes (the file's, or
// damaged ones).
Decoded DecodeOne(const sb::ReaderKind& kind, const sb::ArchiveEntry& entry,
                  const std::string& bytes) {
  // A new decoding for each call, so nothing carries over from an earlier, perhaps damaged, run.
  std::unique_ptr<sb::MemberDecoding> decoding = kind.Decoding();
  sb::MemoryBytes archive(bytes);
  // 64 << 20 is 67,108,864 bytes, far above the largest original here (56,520).
  sb::decode::StringSink sink(std::size_t{64} << 20);
  Decoded decoded;
  decoded.outcome = decoding->Decode(entry, archive, sink, {});
  decoded.bytes = sink.Bytes();
  return decoded;
}

TEST(MsCompressTest, ListsTheOneMember) {
  struct Case {
    const char* file;
    const sb::ReaderKind* kind;
    const char* row;
  } cases[] = {
      {"szdd_text.txt_", &sb::SzddReader::Kind,
       "szdd_text.txt|4140|714|SZDD LZSS | Unsupported format |        ||"},
      {"szdd_text.tx_", &sb::SzddReader::Kind,
       "szdd_text.txt|4140|714|SZDD LZSS | Unsupported format |        ||"},
      {"szdd_data.bin_", &sb::SzddReader::Kind,
       "szdd_data.bin|6280|4319|SZDD LZSS | Unsupported format |        ||"},
      {"kwaj_stored.tx_", &sb::KwajReader::Kind,
       "README.TXT|4140|4140|KWAJ store| Unsupported format |        ||"},
      {"kwaj_xor.tx_", &sb::KwajReader::Kind,
       "XORED|4140|4140|KWAJ XOR  | Unsupported format |        ||"},
      {"kwaj_lzss.tx_", &sb::KwajReader::Kind,
       "README.TXT|4140|590|KWAJ LZSS | Unsupported format |        ||"},
      {"kwaj_mszip.bi_", &sb::KwajReader::Kind,
       "DATA.BIN|56520|3674|KWAJ MSZIP| Unsupported format |        ||"},
      {"kwaj_noname.bi_", &sb::KwajReader::Kind,
       "kwaj_noname.bi_|-1|4285|KWAJ LZSS | Unsupported format |        ||"},
      {"kwaj_lzh.tx_", &sb::KwajReader::Kind,
       "kwaj_lzh.tx_|100|20|KWAJ LZH  | Unsupported format |        ||"},
      {"kwaj_lzh_text.tx_", &sb::KwajReader::Kind,
       "TEXT.TXT|4140|460|KWAJ LZH  | Unsupported format |        ||"},
  };
  // The rows also pin the naming: szdd_text.tx_ lists as szdd_text.txt, with its last letter
  // restored, while a KWAJ file without a stored name keeps its own, underscore included.
  for (const Case& c : cases) {
    Walked walked = DetectAndWalk(Fixture(c.file));
    ASSERT_NE(walked.reader, nullptr) << c.file;
    // Kinds are compared by address, so this checks which reader took the file, not just a
    // matching name.
    EXPECT_EQ(&walked.reader->ThisKind(), c.kind) << c.file;
    ASSERT_EQ(walked.entries.size(), 1u) << c.file;
    EXPECT_EQ(Row(walked.entries[0]), c.row) << c.file;
    EXPECT_EQ(walked.reader->WalkEnded(), sb::WalkEnd::Complete) << c.file;
    // The method fills a column of ten characters, so shorter ones are padded: "KWAJ XOR" carries
    // two trailing spaces.
    EXPECT_EQ(walked.entries[0].Method.size(), 10u) << c.file;
  }
}

TEST(MsCompressTest, DecodesToTheOriginals) {
  struct Case {
    const char* file;
    std::string original;
  } cases[] = {
      {"szdd_text.txt_", ReadFile(Original("TEXT.TXT"))},
      {"szdd_text.tx_", ReadFile(Original("TEXT.TXT"))},
      {"szdd_data.bin_", ReadFile(Original("DATA.BIN"))},
      {"kwaj_stored.tx_", ReadFile(Original("TEXT.TXT"))},
      {"kwaj_xor.tx_", ReadFile(Original("TEXT.TXT"))},
      {"kwaj_lzss.tx_", ReadFile(Original("TEXT.TXT"))},
      {"kwaj_noname.bi_", ReadFile(Original("DATA.BIN"))},
      {"kwaj_lzh_text.tx_", ReadFile(Original("TEXT.TXT"))},
      {"kwaj_lzh_data.bi_", ReadFile(Original("DATA.BIN"))},
  };
  // The MSZIP fixture holds DATA.BIN nine times over: 9 * 6280 = 56520, the size its row lists.
  // That is more than the 32,768 bytes one MSZIP block can hold, so the decoding must go on across
  // blocks.
  std::string data = ReadFile(Original("DATA.BIN"));
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += data;
  for (const Case& c : cases) {
    Walked walked = DetectAndWalk(Fixture(c.file));
    ASSERT_EQ(walked.entries.size(), 1u) << c.file;
    Decoded decoded =
        DecodeOne(walked.reader->ThisKind(), walked.entries[0], ReadFile(Fixture(c.file)));
    EXPECT_EQ(decoded.outcome.result, sb::decode::Result::Ok) << c.file << decoded.outcome.detail;
    EXPECT_EQ(decoded.bytes, c.original) << c.file;
  }
  Walked walked = DetectAndWalk(Fixture("kwaj_mszip.bi_"));
  ASSERT_EQ(walked.entries.size(), 1u);
  Decoded decoded =
      DecodeOne(sb::KwajReader::Kind, walked.entries[0], ReadFile(Fixture("kwaj_mszip.bi_")));
  EXPECT_EQ(decoded.outcome.result, sb::decode::Result::Ok) << decoded.outcome.detail;
  EXPECT_EQ(decoded.bytes, nine);
}

TEST(MsCompressTest, SzddAgreesWithMsexpand) {
  SB_NEED_PROGRAM("msexpand");
  for (const char* file : {"szdd_text.txt_", "szdd_data.bin_", "szdd_text.tx_"}) {
    Walked walked = DetectAndWalk(Fixture(file));
    ASSERT_EQ(walked.entries.size(), 1u) << file;
    // Decoded from the fixture itself; msexpand gets a copy in a new directory, so its output
    // can't land among the fixtures or be left from an earlier round.
    Decoded decoded = DecodeOne(sb::SzddReader::Kind, walked.entries[0], ReadFile(Fixture(file)));
    // msexpand writes the file's name without its '_' beside it.
    ScratchDir dir;
    std::string copy = dir.Write(file, ReadFile(Fixture(file)));
    RunOutput theirs = RunCommand(NeededProgram("msexpand"), {copy}, {}, dir.path());
    EXPECT_EQ(theirs.exitCode, 0) << file << theirs.err;
    // Dropping the last character gives the output's path: szdd_text.tx_ becomes szdd_text.tx,
    // without the letter our listing restores.
    EXPECT_EQ(decoded.bytes, ReadFile(copy.substr(0, copy.size() - 1))) << file;
  }
}

// The LZ+Huffman has no end mark: 20 zero bytes make fewer than the 100 the
// header names, and without a size the decoding ends with the packed bytes,
// the original first.
TEST(MsCompressTest, LzHuffmanEndsAtTheSizeOrTheBytes) {
  Walked walked = DetectAndWalk(Fixture("kwaj_lzh.tx_"));
  ASSERT_EQ(walked.entries.size(), 1u);
  Decoded decoded =
      DecodeOne(sb::KwajReader::Kind, walked.entries[0], ReadFile(Fixture("kwaj_lzh.tx_")));
  EXPECT_EQ(decoded.outcome.result, sb::decode::Result::CutShort);
  EXPECT_NE(decoded.outcome.detail.find("LZ+Huffman"), std::string::npos);
  // The count must match the bytes kept even when the decoding stops early.
  EXPECT_EQ(decoded.outcome.written, decoded.bytes.size());

  const std::string text = ReadFile(Fixture("kwaj_lzh_text.tx_"));
  walked = DetectAndWalk(Fixture("kwaj_lzh_text.tx_"));
  ASSERT_EQ(walked.entries.size(), 1u);
  // The same packed bytes behind a header of no optional field.
  std::string sizeless = text.substr(0, 14);
  // Bytes 10 and 11 hold the data's offset, low byte first, and byte 12 the flags of the optional
  // fields. With the flags cleared, the data follows the 14 fixed bytes directly.
  sizeless[10] = 14;
  sizeless[12] = 0;
  // DataOffset comes from the walk of the unchanged file, so this must run before walked is
  // assigned again below.
  sizeless += text.substr(static_cast<std::size_t>(walked.entries[0].DataOffset));
  ScratchDir dir;
  walked = DetectAndWalk(dir.Write("SIZELESS.TX_", sizeless));
  ASSERT_EQ(walked.entries.size(), 1u);
  // With a known size the decoding would stop there, and the end by packed bytes would go
  // untested.
  ASSERT_TRUE(walked.entries[0].OrigSizeUnknown);
  decoded = DecodeOne(sb::KwajReader::Kind, walked.entries[0], sizeless);
  EXPECT_EQ(decoded.outcome.result, sb::decode::Result::Ok) << decoded.outcome.detail;
  const std::string original = ReadFile(Original("TEXT.TXT"));
  EXPECT_EQ(decoded.bytes.substr(0, original.size()), original);
  // What is left after the text may decode to a few more bytes: up to 32 are allowed, so at most
  // 4172 for the 4140 of the original.
  EXPECT_LE(decoded.bytes.size(), original.size() + 32);
}

// Every truncation and a flip of each packed byte ends, and a cut one ends
// with a reason.
TEST(MsCompressTest, DamageEndsWithAReason) {
  for (const char* file :
       {"szdd_text.txt_", "szdd_data.bin_", "kwaj_lzss.tx_", "kwaj_mszip.bi_", "kwaj_stored.tx_",
        "kwaj_xor.tx_", "kwaj_lzh_text.tx_", "kwaj_lzh_data.bi_"}) {
    const std::string whole = ReadFile(Fixture(file));
    Walked walked = DetectAndWalk(Fixture(file));
    ASSERT_EQ(walked.entries.size(), 1u) << file;
    // Both references point into walked, which must outlive the loops below.
    const sb::ArchiveEntry& entry = walked.entries[0];
    const sb::ReaderKind& kind = walked.reader->ThisKind();
    // Starts with no packed bytes at all, then keeps 7 more each time; the whole file is never
    // reached, so Ok is always wrong here.
    for (std::size_t cut = static_cast<std::size_t>(entry.DataOffset); cut < whole.size();
         cut += 7) {
      sb::ArchiveEntry shorter = entry;
      // The entry is shortened along with the bytes, so the decoding meets the end of its packed
      // data and not an entry that runs past the file.
      shorter.PackedBytes = static_cast<std::int64_t>(cut) - entry.DataOffset;
      Decoded decoded = DecodeOne(kind, shorter, whole.substr(0, cut));
      EXPECT_NE(decoded.outcome.result, sb::decode::Result::Ok) << file << " cut at " << cut;
      EXPECT_FALSE(decoded.outcome.detail.empty()) << file << " cut at " << cut;
    }
    for (std::size_t at = static_cast<std::size_t>(entry.DataOffset); at < whole.size(); at += 13) {
      std::string flipped = whole;
      // XOR with 0x5A changes four bits, so the byte always differs: 0x00 becomes 0x5A.
      flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
      Decoded decoded = DecodeOne(kind, entry, flipped);
      // A flip may still end Ok, as one in stored data only changes a byte of the output. The size
      // bound is therefore checked each time, and the reason only on failure.
      EXPECT_LE(decoded.bytes.size(), static_cast<std::size_t>(entry.OrigSize)) << file;
      if (decoded.outcome.result != sb::decode::Result::Ok) {
        EXPECT_FALSE(decoded.outcome.detail.empty()) << file << " flipped at " << at;
      }
    }
  }
}

// A header that the file cuts, or whose fields run past its data, is no
// sound member.
TEST(MsCompressTest, DamagedHeaders) {
  ScratchDir dir;
  std::string kwaj = ReadFile(Fixture("kwaj_lzss.tx_"));
  // The data's offset points past the end of the file.
  std::string past = kwaj;
  // Read low byte first, FF 7F is 0x7FFF, or 32767. The member is still listed, and the walk's end
  // tells of the damage.
  past[10] = '\xFF';
  past[11] = '\x7F';
  Walked walked = DetectAndWalk(dir.Write("PAST.TX_", past));
  ASSERT_EQ(walked.entries.size(), 1u);
  EXPECT_EQ(walked.reader->WalkEnded(), sb::WalkEnd::CutShort);
  // The name has no NUL before the data.
  std::string unended = kwaj.substr(0, 14);
  // Flag 0x08 announces a name, and the data's offset of 23 leaves it 23 - 14 = 9 bytes.
  // "LONGERTHA" fills them without a NUL. The file is 28 bytes long, so the offset itself lies
  // inside it and only the name is at fault.
  unended[12] = '\x08';
  unended[13] = 0;
  unended[10] = 23;
  unended[11] = 0;
  unended += "LONGERTHANNINE";
  walked = DetectAndWalk(dir.Write("NAME.TX_", unended));
  ASSERT_EQ(walked.entries.size(), 1u);
  EXPECT_EQ(walked.reader->WalkEnded(), sb::WalkEnd::DamagedHeader);
  // Cut inside the fixed part: no kind takes it.
  for (const char* file : {"szdd_text.txt_", "kwaj_lzss.tx_"}) {
    // Twelve bytes keep the whole 8-byte signature but end two short of the 14-byte fixed part, so
    // the signature alone must not be enough.
    std::string head = ReadFile(Fixture(file)).substr(0, 12);
    sb::ArchiveReader* reader = Detect(dir.Write("CUT.XX_", head));
    EXPECT_EQ(reader, nullptr) << file;
  }
}

}  // namespace
}  // namespace sbtest
