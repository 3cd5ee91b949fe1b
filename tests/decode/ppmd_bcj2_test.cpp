// PPMd variant H and BCJ2 against what 7-Zip makes and unpacks: the packed
// streams are read out of 7z archives with plain headers, decoded here, and
// checked against the fixtures' recorded sums and, where 7z is installed,
// against 7z's own output byte for byte, on archives made now too.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "decode/bcj2.h"
#include "decode/decoder.h"
#include "decode/ppmd_h.h"
#include "decode/sevenz_coders.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using sb::decode::Bcj2Decoder;
using sb::decode::CrcSink;
using sb::decode::DecodeBcj2;
using sb::decode::DecodePpmdH7z;
using sb::decode::Limits;
using sb::decode::MemoryInput;
using sb::decode::NullSink;
using sb::decode::Outcome;
using sb::decode::Output;
using sb::decode::PpmdH7zDecoder;
using sb::decode::Result;
using sb::decode::ResultName;
using sb::decode::StringSink;
using Bytes = std::vector<std::uint8_t>;

// Takes the packed streams out of 7z archives and runs the PPMd and BCJ2 decoders on them.
// ParseArchive turns the header into packs and folders, from which PpmdOf and Bcj2Of pick one
// folder's streams. RunPpmd, RunBcj2 and RunGraph decode those into memory and return the outcome
// with the bytes made. The tests hold these against recorded sums, text made again by MadeText, or
// 7z's own output, then damage copies of the streams or of the folder graph and check how decoding
// ends.
const std::string kFixtures = std::string(SB_FIXTURE_DIR) + "/decode/ppmd/";
// Coder ids in the form ParseArchive builds them, first byte highest: the bytes 03 04 01 become
// 0x030401.
constexpr std::uint64_t kIdCopy = 0x00;
constexpr std::uint64_t kIdPpmd = 0x030401;
constexpr std::uint64_t kIdBcj2 = 0x0303011B;
// Offsets in a 7z file count from the end of this header, so it is added to both the next header's
// offset and the pack position.
constexpr std::size_t kSignatureHeaderSize = 32;

// A file that cannot be opened gives an empty vector, which ParseArchive then refuses as shorter
// than the signature header.
Bytes ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The text make_fixtures.sh writes: words drawn by the same generator.
std::string MadeText(unsigned lines) {
  static const char* const kWords[] = {
      "the",   "of",     "and",   "to",    "in",     "is",    "that",  "it",     "was",  "for",
      "on",    "are",    "as",    "with",  "his",    "they",  "at",    "be",     "this", "from",
      "have",  "or",     "by",    "one",   "had",    "not",   "but",   "what",   "all",  "were",
      "when",  "we",     "there", "can",   "an",     "your",  "which", "their",  "said", "if",
      "do",    "will",   "each",  "about", "how",    "up",    "out",   "them",   "then", "she",
      "many",  "some",   "so",    "these", "would",  "other", "into",  "has",    "more", "her",
      "two",   "like",   "him",   "see",   "time",   "could", "no",    "make",   "than", "first",
      "been",  "its",    "who",   "now",   "people", "my",    "made",  "over",   "did",  "down",
      "only",  "way",    "find",  "use",   "may",    "water", "long",  "little", "very", "after",
      "words", "called", "just",  "where", "most",   "know"};
  constexpr unsigned kWordCount = sizeof kWords / sizeof kWords[0];
  // The seed and the order of draws are part of the fixtures: first the count of words for a line,
  // then one draw a word. Another order or one draw more changes the text, and the recorded size
  // and CRC no longer fit. The 32-bit state wraps by design, and a draw is 15 bits of it.
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  };
  std::string text;
  for (unsigned line = 0; line < lines; ++line) {
    // From 4 to 14 words a line.
    const unsigned words = 4 + next() % 11;
    std::string row;
    for (unsigned w = 0; w < words; ++w) {
      if (w > 0) row += ' ';
      row += kWords[next() % kWordCount];
    }
    // Relies on the words starting with a lower-case ASCII letter: "the" becomes "The".
    row[0] = static_cast<char>(row[0] - 'a' + 'A');
    text += row + ".\n";
  }
  return text;
}

// ---- just enough of a 7z header: the pack streams and the folders ----

struct Reader {
  // Held by reference, so the file's bytes must outlive the Reader.
  const Bytes& bytes;
  std::size_t at;
  // One past the header's last byte, not the file's, so a damaged count cannot make Byte run on
  // into what follows the header.
  std::size_t end;
  // Turns false at the first read past the end and stays so. Byte gives 0 from then on, which lets
  // ParseArchive read ahead and check once at its end.
  bool ok = true;
  std::uint8_t Byte() {
    if (at >= end) {
      ok = false;
      return 0;
    }
    return bytes[at++];
  }
  // Reads 7z's variable-length number. The leading one bits of the first byte tell how many bytes
  // follow, lowest first, and the bits left over in the first byte go on top. 7F is 127 by itself.
  // 81 02 has one leading one bit: 02 is the low byte and the remaining 1 is shifted by 8, which
  // makes 258. FF is followed by eight full bytes.
  std::uint64_t Number() {
    const std::uint8_t first = Byte();
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> i);
      if ((first & bit) == 0) return value | (std::uint64_t{first & (bit - 1u)} << (8 * i));
      value |= std::uint64_t{Byte()} << (8 * i);
    }
    return value;
  }
  // Steps over a list of CRCs without keeping them. A nonzero first byte means that all streams
  // have one; otherwise a bit for each stream follows, high bit first, and only the set ones have
  // 4 bytes here. For a count of 10, two bytes of bits are read and the low six of the second are
  // ignored.
  void SkipDigests(std::uint64_t count) {
    const bool all = Byte() != 0;
    std::uint64_t defined = count;
    if (!all) {
      defined = 0;
      for (std::uint64_t i = 0; i < count; i += 8) {
        const std::uint8_t bits = Byte();
        for (int b = 0; b < 8 && i + b < count; ++b) defined += (bits >> (7 - b)) & 1;
      }
    }
    at += 4 * defined;
  }
};

struct FolderCoder {
  std::uint64_t id = 0;
  Bytes properties;
  // The header writes these two counts only for coders with flag 10h; one in and one out holds for
  // the rest.
  unsigned ins = 1;
  unsigned outs = 1;
};

struct Folder {
  std::vector<FolderCoder> coders;
  // Streams are numbered across the whole folder, in the order of its coders, not from zero in
  // each coder.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bindPairs;  // in, out
  // The order matters: entry p is the in stream that pack p feeds, which packOf in Bcj2Of relies
  // on.
  std::vector<std::uint64_t> packedIns;
  std::vector<std::uint64_t> unpackSizes;  // one a coder's output
};

struct Archive {
  // In file order and for all folders together. PpmdOf and Bcj2Of accept a single folder, so that
  // they can index packs without an offset.
  std::vector<Bytes> packs;
  std::vector<Folder> folders;
};

// Reads the pack streams, the folders and their sizes, and stops there: what comes after in the
// header, such as the file names, is not looked at. Gives nullopt when a part is missing, out of
// the expected order or outside the file. A compressed header starts with another id than 01h and
// is refused too, which is why the archives made below use -mhc=off.
std::optional<Archive> ParseArchive(const Bytes& file) {
  if (file.size() < kSignatureHeaderSize) return std::nullopt;
  // Little-endian, taken from the highest byte down. The size check above covers both uses, as the
  // last byte read is at 27 of the first 32.
  auto le64 = [&file](std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | file[at + i];
    return v;
  };
  const std::uint64_t nextOffset = le64(12);
  const std::uint64_t nextSize = le64(20);
  if (kSignatureHeaderSize + nextOffset + nextSize > file.size()) return std::nullopt;
  Reader r{file, static_cast<std::size_t>(kSignatureHeaderSize + nextOffset),
           static_cast<std::size_t>(kSignatureHeaderSize + nextOffset + nextSize)};
  // The three ids of a plain header, its main streams and the pack streams. The || operator keeps
  // the reads in order and stops at the first mismatch.
  if (r.Byte() != 0x01 || r.Byte() != 0x04 || r.Byte() != 0x06) return std::nullopt;
  Archive archive;
  const std::uint64_t packPos = r.Number();
  const std::uint64_t packCount = r.Number();
  std::vector<std::uint64_t> packSizes;
  // An id of 0 ends the pack section. A header that runs out ends the loop as well, since Byte
  // then returns 0 and clears ok.
  for (std::uint8_t id = r.Byte(); id != 0x00 && r.ok; id = r.Byte()) {
    if (id == 0x09) {
      for (std::uint64_t i = 0; i < packCount; ++i) packSizes.push_back(r.Number());
    } else if (id == 0x0A) {
      r.SkipDigests(packCount);
    } else {
      return std::nullopt;
    }
  }
  // The packs lie back to back from here, so one running position and the sizes are enough to cut
  // them out.
  std::uint64_t at = kSignatureHeaderSize + packPos;
  for (std::uint64_t size : packSizes) {
    if (at + size > file.size()) return std::nullopt;
    archive.packs.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                               file.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  }
  if (r.Byte() != 0x07 || r.Byte() != 0x0B) return std::nullopt;
  const std::uint64_t folderCount = r.Number();
  // Nonzero would mean that the folders are described in another stream, which this reader does
  // not follow.
  if (r.Byte() != 0) return std::nullopt;
  for (std::uint64_t f = 0; f < folderCount && r.ok; ++f) {
    Folder folder;
    const std::uint64_t coderCount = r.Number();
    unsigned ins = 0;
    unsigned outs = 0;
    for (std::uint64_t c = 0; c < coderCount && r.ok; ++c) {
      FolderCoder coder;
      const std::uint8_t flags = r.Byte();
      // The low four bits of the flags are the length of the id, 10h says that stream counts
      // follow and 20h that properties do. Flags of 23h with 03 04 01, then 05 and five bytes, is
      // a PPMd coder with its five bytes of properties.
      for (int i = 0; i < (flags & 0x0F); ++i) coder.id = (coder.id << 8) | r.Byte();
      if (flags & 0x10) {
        coder.ins = static_cast<unsigned>(r.Number());
        coder.outs = static_cast<unsigned>(r.Number());
      }
      if (flags & 0x20) {
        const std::uint64_t size = r.Number();
        for (std::uint64_t i = 0; i < size; ++i) coder.properties.push_back(r.Byte());
      }
      ins += coder.ins;
      outs += coder.outs;
      folder.coders.push_back(coder);
    }
    // One out stream is the folder's result and the others are bound, so there is one pair fewer
    // than outs. Written as i + 1 < outs because outs - 1 would wrap for a folder of no outs.
    for (unsigned i = 0; i + 1 < outs; ++i) {
      // Read into a variable first: as two arguments of one call, the two numbers could be read in
      // either order.
      const std::uint64_t in = r.Number();
      folder.bindPairs.emplace_back(in, r.Number());
    }
    // In streams that no bind feeds come from packs. BCJ2 over three coders of one input has 7 ins
    // and 4 outs, hence 3 binds and 4 packed streams.
    const unsigned packed = ins - (outs - 1);
    // With a single packed stream the header leaves its number out, so it is found as the in
    // stream that no pair names.
    if (packed == 1) {
      for (unsigned i = 0; i < ins; ++i) {
        bool bound = false;
        for (const auto& pair : folder.bindPairs) bound = bound || pair.first == i;
        if (!bound) folder.packedIns.push_back(i);
      }
    } else {
      for (unsigned i = 0; i < packed; ++i) folder.packedIns.push_back(r.Number());
    }
    archive.folders.push_back(folder);
  }
  if (r.Byte() != 0x0C) return std::nullopt;
  // The sizes of all folders come together after the last folder, one for each out stream, so they
  // need a second pass in the same order.
  for (Folder& folder : archive.folders) {
    unsigned outs = 0;
    for (const FolderCoder& coder : folder.coders) outs += coder.outs;
    for (unsigned i = 0; i < outs; ++i) folder.unpackSizes.push_back(r.Number());
  }
  // Zeros that Byte handed out after the end may have passed for real values until now; this check
  // throws such an archive away.
  if (!r.ok) return std::nullopt;
  return archive;
}

// The one folder's PPMd coder, its packed stream and its size.
struct PpmdStream {
  Bytes properties;
  Bytes packed;
  std::uint64_t size = 0;
};

// Accepts an archive of exactly one folder, one pack and one coder, so that pack 0 and size 0
// belong to the PPMd coder without following any binds.
std::optional<PpmdStream> PpmdOf(const Bytes& file) {
  std::optional<Archive> archive = ParseArchive(file);
  if (!archive || archive->folders.size() != 1 || archive->packs.size() != 1) return std::nullopt;
  const Folder& folder = archive->folders[0];
  if (folder.coders.size() != 1 || folder.coders[0].id != kIdPpmd) return std::nullopt;
  return PpmdStream{folder.coders[0].properties, archive->packs[0], folder.unpackSizes[0]};
}

// The four inputs of the folder's BCJ2 coder, each decoded by its own
// coder (through the project's 7z coders) where it is bound to one.
struct Bcj2Streams {
  // In the order of BCJ2's in streams, which RunBcj2 keeps: main, call, jump, decisions.
  std::array<Bytes, 4> inputs;
  std::uint64_t size = 0;
};

// Undoes the layer under BCJ2, so that DecodeBcj2 can be tested apart from the folder code that
// RunGraph goes through. An in stream of BCJ2 is either a pack itself or the output of one coder
// fed by a pack; longer chains give nullopt.
std::optional<Bcj2Streams> Bcj2Of(const Bytes& file) {
  std::optional<Archive> archive = ParseArchive(file);
  if (!archive || archive->folders.size() != 1) return std::nullopt;
  const Folder& folder = archive->folders[0];
  // Where each coder's inputs and output are numbered among the folder's.
  std::vector<std::uint64_t> firstIn;
  std::vector<std::uint64_t> firstOut;
  std::uint64_t ins = 0;
  std::uint64_t outs = 0;
  // The count of coders stands for "not found", as no index can equal it.
  std::size_t bcj2 = folder.coders.size();
  // Running sums give the numbers. If a BCJ2 of four ins came first, followed by three coders of
  // one in, the first ins would be 0, 4, 5 and 6 and the outs 0, 1, 2 and 3.
  for (std::size_t c = 0; c < folder.coders.size(); ++c) {
    firstIn.push_back(ins);
    firstOut.push_back(outs);
    ins += folder.coders[c].ins;
    outs += folder.coders[c].outs;
    if (folder.coders[c].id == kIdBcj2 && folder.coders[c].ins == 4) bcj2 = c;
  }
  if (bcj2 == folder.coders.size()) return std::nullopt;
  // The position in packedIns is also the index in archive->packs, because there is one folder.
  auto packOf = [&folder](std::uint64_t in) -> std::optional<std::size_t> {
    for (std::size_t p = 0; p < folder.packedIns.size(); ++p)
      if (folder.packedIns[p] == in) return p;
    return std::nullopt;
  };
  Bcj2Streams streams;
  streams.size = folder.unpackSizes[firstOut[bcj2]];
  for (unsigned i = 0; i < 4; ++i) {
    const std::uint64_t in = firstIn[bcj2] + i;
    if (std::optional<std::size_t> pack = packOf(in)) {
      streams.inputs[i] = archive->packs[*pack];
      continue;
    }
    // Bound to the output of a coder of one input, which is packed.
    std::optional<std::size_t> coderIndex;
    // Goes from the in stream to the out stream bound to it, then to the coder that owns that out.
    // Coders of more than one in are passed over, since a single pack could not feed them.
    for (const auto& [boundIn, boundOut] : folder.bindPairs)
      if (boundIn == in)
        for (std::size_t c = 0; c < folder.coders.size(); ++c)
          if (firstOut[c] == boundOut && folder.coders[c].ins == 1) coderIndex = c;
    if (!coderIndex) return std::nullopt;
    std::optional<std::size_t> pack = packOf(firstIn[*coderIndex]);
    if (!pack) return std::nullopt;
    const FolderCoder& coder = folder.coders[*coderIndex];
    const Bytes& packed = archive->packs[*pack];
    const std::uint64_t size = folder.unpackSizes[firstOut[*coderIndex]];
    // A copied stream needs no decoder: its pack already holds the bytes BCJ2 reads.
    if (coder.id == kIdCopy) {
      streams.inputs[i] = packed;
      continue;
    }
    // The span passed to OpenFolder points at this local, which lives as long as the stream that
    // is opened from it.
    sb::decode::sevenz::Coder chain{coder.id, coder.properties};
    MemoryInput packedIn(packed);
    Outcome refusal;
    auto stream = sb::decode::sevenz::OpenFolder(std::span(&chain, 1), packedIn, size,
                                                 packed.size(), Limits{}, refusal);
    if (!stream) return std::nullopt;
    Bytes& bytes = streams.inputs[i];
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    // Read may give less than was asked for, so it is called until the size is reached. Zero
    // before that means the inner coder failed, and the streams are of no use to the test.
    while (got < bytes.size()) {
      const std::size_t n = stream->Read(bytes.data() + got, bytes.size() - got);
      if (n == 0) return std::nullopt;
      got += n;
    }
  }
  return streams;
}

struct Decoded {
  Outcome outcome;
  std::string bytes;
};

Decoded RunPpmd(const PpmdStream& stream, const Limits& limits = Limits{},
                std::uint64_t size = UINT64_MAX) {
  // The default stands for the archive's own size. FlippedBytesEndWithAReason passes a larger one
  // to push the decoder past the true end.
  if (size == UINT64_MAX) size = stream.size;
  MemoryInput in(stream.packed);
  // One byte more than the output, because a full sink ends decoding with Ok: filled exactly, it
  // could hide how the decoder itself stops.
  StringSink sink(static_cast<std::size_t>(size) + 1);
  Output out(sink, size, stream.packed.size(), limits);
  Decoded decoded;
  // The limits go in twice: Output holds the bytes made against them, and the decoder checks the
  // model's memory before it allocates.
  decoded.outcome = DecodePpmdH7z(stream.properties, in, out, limits);
  decoded.bytes = sink.Bytes();
  return decoded;
}

Decoded RunBcj2(const Bcj2Streams& streams, const Limits& limits = Limits{}) {
  MemoryInput main(streams.inputs[0]);
  MemoryInput call(streams.inputs[1]);
  MemoryInput jump(streams.inputs[2]);
  MemoryInput decisions(streams.inputs[3]);
  StringSink sink(static_cast<std::size_t>(streams.size) + 1);
  std::uint64_t packed = 0;
  // Output takes one packed size, so the four inputs count together as what the folder was packed
  // into.
  for (const Bytes& input : streams.inputs) packed += input.size();
  Output out(sink, streams.size, packed, limits);
  Decoded decoded;
  decoded.outcome = DecodeBcj2(main, call, jump, decisions, out);
  decoded.bytes = sink.Bytes();
  return decoded;
}

// Goes through the project's own CrcSink, with a NullSink behind it because only the sum is
// wanted.
std::uint32_t Crc32(const std::string& bytes) {
  NullSink none;
  CrcSink crc(CrcSink::Kind::Crc32, none);
  crc.Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return crc.Value();
}

struct Fixture {
  const char* file;
  std::uint64_t size;
  std::uint32_t crc;
  // When false, the fixture holds a program's bytes that cannot be made again here, so the size
  // and the CRC are what it is checked by.
  bool text = true;  // MadeText(900) whole
};

// The first four hold the same text under different orders and memory sizes, hence the same size
// and sum. The last adds 8 KiB of a program: 37441 + 8192 = 45633.
constexpr Fixture kPpmdFixtures[] = {
    {"ppmd_o6_16m.7z", 37441, 0xcd19ab34},
    {"ppmd_o2_64k.7z", 37441, 0xcd19ab34},
    {"ppmd_o32_64k.7z", 37441, 0xcd19ab34},  // the model fills its memory and starts again
    {"ppmd_o16_1m.7z", 37441, 0xcd19ab34},
    // The text and 8 KiB of a program: free blocks glued that were taken in
    // before their turn in the list.
    {"ppmd_o32_1m_ls.7z", 45633, 0x32e5b64e, false},
};

constexpr Fixture kBcj2Fixtures[] = {
    {"bcj2_true.7z", 35664, 0x13fec32d, false},    // LZMA2 and LZMA under BCJ2
    {"bcj2_copy_4k.7z", 4096, 0xdf125419, false},  // the four streams as they are
};

// What 7z makes of the archive, when it is installed.
std::optional<std::string> SevenZipOutput(const std::string& path) {
  // Without 7z the fixtures are still checked by their recorded sums; the callers skip just the
  // comparison.
  if (!sbtest::HaveProgram("7z")) return std::nullopt;
  return sbtest::CommandOutput("7z x -so '" + path + "'");
}

TEST(PpmdH, FixturesDecodeToTheirSums) {
  for (const Fixture& fixture : kPpmdFixtures) {
    SCOPED_TRACE(fixture.file);
    const std::string path = kFixtures + fixture.file;
    std::optional<PpmdStream> stream = PpmdOf(ReadBytes(path));
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->size, fixture.size);
    Decoded decoded = RunPpmd(*stream);
    EXPECT_EQ(decoded.outcome.result, Result::Ok) << decoded.outcome.detail;
    EXPECT_EQ(decoded.outcome.written, fixture.size);
    EXPECT_EQ(Crc32(decoded.bytes), fixture.crc);
    if (fixture.text) {
      EXPECT_EQ(decoded.bytes, MadeText(900));
    }
    // A second opinion that does not depend on the recorded sums, which could have been noted
    // wrongly.
    if (std::optional<std::string> reference = SevenZipOutput(path)) {
      EXPECT_EQ(decoded.bytes, *reference);
    }
  }
}

TEST(Bcj2, FixturesDecodeToTheirSums) {
  for (const Fixture& fixture : kBcj2Fixtures) {
    SCOPED_TRACE(fixture.file);
    const std::string path = kFixtures + fixture.file;
    std::optional<Bcj2Streams> streams = Bcj2Of(ReadBytes(path));
    ASSERT_TRUE(streams);
    ASSERT_EQ(streams->size, fixture.size);
    // DecodeBcj2 gets streams that were unpacked beforehand, so a failure here points at BCJ2 or
    // at the inner coders' output, not at the walk over the folder.
    Decoded decoded = RunBcj2(*streams);
    EXPECT_EQ(decoded.outcome.result, Result::Ok) << decoded.outcome.detail;
    EXPECT_EQ(Crc32(decoded.bytes), fixture.crc);
    if (std::optional<std::string> reference = SevenZipOutput(path)) {
      EXPECT_EQ(decoded.bytes, *reference);
    }
  }
}

// Input made now: text, with x86 programs' bytes amid it (the whole of
// /bin/ls, a megabyte of /bin/bash), at orders and memory sizes from the
// smallest to one that never fills.
std::string MixedInput() {
  const std::string text = MadeText(900);
  std::string bash = sbtest::ReadFile("/bin/bash");
  // Cuts a long file to a megabyte. The minimum matters for a shorter one, which resize would
  // otherwise fill up with zeros.
  bash.resize(std::min<std::size_t>(bash.size(), std::size_t{1} << 20));
  // The same text at both ends makes the model meet known contexts again after the programs have
  // filled it with others.
  return text + sbtest::ReadFile("/bin/ls") + bash + text;
}

// The programs' bytes differ from one machine to the next, so no sum can be recorded and 7z's own
// output is the measure.
TEST(PpmdH, ArchivesMadeNowMatchSevenZip) {
  SB_NEED_PROGRAM("7z");
  sbtest::ScratchDir dir;
  const std::string input = dir.Write("mixed.bin", MixedInput());
  // Small memory with a high order makes the model run out and start again, while 32 MiB is meant
  // to hold all of it.
  const char* const kSettings[] = {"mem=64k:o=2", "mem=64k:o=32", "mem=256k:o=3", "mem=1m:o=16",
                                   "mem=1m:o=32", "mem=4m:o=8",   "mem=16m:o=6",  "mem=32m:o=32"};
  for (const char* setting : kSettings) {
    SCOPED_TRACE(setting);
    const std::string archive = dir / (std::string("p_") + setting + ".7z");
    const std::string command = "7z a -mhc=off -m0=PPMd:" + std::string(setting) + " '" + archive +
                                "' '" + input + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::optional<PpmdStream> stream = PpmdOf(ReadBytes(archive));
    ASSERT_TRUE(stream);
    Decoded decoded = RunPpmd(*stream);
    EXPECT_EQ(decoded.outcome.result, Result::Ok) << decoded.outcome.detail;
    std::optional<std::string> reference = SevenZipOutput(archive);
    ASSERT_TRUE(reference);
    // Compared as a plain truth value, since EXPECT_EQ would print more than a megabyte of bytes
    // on a mismatch.
    EXPECT_TRUE(decoded.bytes == *reference) << "decoded bytes differ from 7z's";
  }
}

TEST(Bcj2, ArchivesMadeNowMatchSevenZip) {
  SB_NEED_PROGRAM("7z");
  sbtest::ScratchDir dir;
  const std::string program = dir.Write("ls.bin", sbtest::ReadFile("/bin/ls"));
  // The first leaves the inner coders to 7z. The other two name them and bind BCJ2's first three
  // streams to coders 1, 2 and 3. The fourth stream stays unbound, so Bcj2Of finds it among the
  // packs directly.
  const char* const kSwitches[] = {
      "-mf=BCJ2",
      "-m0=BCJ2 -m1=LZMA -m2=LZMA -m3=LZMA -mb0:1 -mb0s1:2 -mb0s2:3",
      "-m0=BCJ2 -m1=Copy -m2=Copy -m3=Copy -mb0:1 -mb0s1:2 -mb0s2:3",
  };
  int made = 0;
  for (const char* switches : kSwitches) {
    SCOPED_TRACE(switches);
    // A new name for each round, because 7z's "a" command adds to an archive that is already
    // there.
    const std::string archive = dir / ("b" + std::to_string(made++) + ".7z");
    const std::string command = "7z a -mhc=off " + std::string(switches) + " '" + archive + "' '" +
                                program + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::optional<Bcj2Streams> streams = Bcj2Of(ReadBytes(archive));
    ASSERT_TRUE(streams);
    Decoded decoded = RunBcj2(*streams);
    EXPECT_EQ(decoded.outcome.result, Result::Ok) << decoded.outcome.detail;
    std::optional<std::string> reference = SevenZipOutput(archive);
    ASSERT_TRUE(reference);
    EXPECT_TRUE(decoded.bytes == *reference) << "decoded bytes differ from 7z's";
  }
}

// Calls the decoder's Read directly, with no Output between. The pieces end at ever different
// places, so state that is lost between two calls shows up as wrong text.
TEST(PpmdH, ReadInPiecesGivesTheSameBytes) {
  std::optional<PpmdStream> stream = PpmdOf(ReadBytes(kFixtures + "ppmd_o32_64k.7z"));
  ASSERT_TRUE(stream);
  MemoryInput in(stream->packed);
  Outcome refusal;
  auto decoder = PpmdH7zDecoder::Open(stream->properties, in, Limits{}, refusal);
  ASSERT_TRUE(decoder) << refusal.detail;
  std::string bytes;
  std::uint8_t buffer[97];
  std::size_t piece = 1;
  while (bytes.size() < stream->size) {
    // The last piece is cut to what is left, so that the decoder is not asked to go past the end
    // of the output.
    const std::size_t want = std::min<std::size_t>(piece, stream->size - bytes.size());
    const std::size_t got = decoder->Read(buffer, want);
    bytes.append(reinterpret_cast<const char*>(buffer), got);
    // A short piece counts as a failure here, even if the bytes that came are right.
    ASSERT_EQ(got, want) << ResultName(decoder->Fault().result);
    // Runs through 1 to 97 and round again: 96 % 97 + 1 is 97, and 97 % 97 + 1 is 1.
    piece = piece % sizeof buffer + 1;
  }
  EXPECT_EQ(bytes, MadeText(900));
}

TEST(Bcj2, ReadInPiecesGivesTheSameBytes) {
  std::optional<Bcj2Streams> streams = Bcj2Of(ReadBytes(kFixtures + "bcj2_true.7z"));
  ASSERT_TRUE(streams);
  MemoryInput main(streams->inputs[0]);
  MemoryInput call(streams->inputs[1]);
  MemoryInput jump(streams->inputs[2]);
  MemoryInput decisions(streams->inputs[3]);
  Bcj2Decoder decoder(main, call, jump, decisions);
  std::string bytes;
  // Far smaller than the PPMd buffer, so that pieces often end inside the four-byte address after
  // a call or jump.
  std::uint8_t buffer[13];
  std::size_t piece = 1;
  while (bytes.size() < streams->size) {
    const std::size_t want = std::min<std::size_t>(piece, streams->size - bytes.size());
    const std::size_t got = decoder.Read(buffer, want);
    bytes.append(reinterpret_cast<const char*>(buffer), got);
    ASSERT_EQ(got, want) << ResultName(decoder.Fault().result);
    piece = piece % sizeof buffer + 1;
  }
  EXPECT_EQ(Crc32(bytes), 0x13fec32du);
}

TEST(PpmdH, PropertiesAreChecked) {
  // Zeros that would start a valid stream, so that what is refused below is the properties and not
  // these bytes.
  const Bytes packed = {0, 0, 0, 0, 0, 0};
  auto refusalOf = [&packed](Bytes properties, const Limits& limits = Limits{}) {
    MemoryInput in(packed);
    NullSink sink;
    Output out(sink, 100000, packed.size(), limits);
    return DecodePpmdH7z(properties, in, out, limits);
  };
  EXPECT_EQ(refusalOf({6, 0, 0, 0}).result, Result::Damaged);                 // too short
  // The properties are one byte of order and four of memory size, lowest first. 00 00 01 00 is 64
  // KiB, a size that is allowed, so the order alone is at fault here and on the next line.
  EXPECT_EQ(refusalOf({1, 0, 0, 1, 0}).result, Result::Damaged);              // order 1
  EXPECT_EQ(refusalOf({65, 0, 0, 1, 0}).result, Result::Damaged);             // order 65
  EXPECT_EQ(refusalOf({6, 0, 4, 0, 0}).result, Result::Damaged);              // 1 KiB
  EXPECT_EQ(refusalOf({6, 0xFF, 0xFF, 0xFF, 0xFF}).result, Result::Damaged);  // over 4 GiB - 36
  // More than the limit is refused before anything is allocated.
  Outcome big = refusalOf({6, 0xDB, 0xFF, 0xFF, 0xFF});
  // DB FF FF FF is FFFFFFDBh, one below 4 GiB - 36. The size is therefore valid in itself, and it
  // is the default limit that refuses it.
  EXPECT_EQ(big.result, Result::OverLimit) << big.detail;
  Limits tight;
  tight.maxDictionary = 1 << 20;
  EXPECT_EQ(refusalOf({6, 0, 0, 0x20, 0}, tight).result, Result::OverLimit);  // 2 MiB
  // Exactly at the limit is still allowed: the model is set up, and decoding then fails because
  // six bytes are too few for 100000.
  EXPECT_EQ(refusalOf({6, 0, 0, 0x10, 0}, tight).result, Result::CutShort);   // 1 MiB
}

TEST(PpmdH, OutputLimitStopsIt) {
  std::optional<PpmdStream> stream = PpmdOf(ReadBytes(kFixtures + "ppmd_o6_16m.7z"));
  ASSERT_TRUE(stream);
  Limits limits;
  limits.maxOutput = 1000;
  // The size asked for stays the full 37441, so it is the limit of 1000 that ends the run and not
  // the end of the data.
  Decoded decoded = RunPpmd(*stream, limits);
  EXPECT_EQ(decoded.outcome.result, Result::OverLimit);
  EXPECT_LE(decoded.outcome.written, 1000u);
}

TEST(PpmdH, EveryTruncationEndsCutShortOrDamaged) {
  for (const Fixture& fixture : kPpmdFixtures) {
    SCOPED_TRACE(fixture.file);
    std::optional<PpmdStream> stream = PpmdOf(ReadBytes(kFixtures + fixture.file));
    ASSERT_TRUE(stream);
    // The reference is this decoder's own full output, which FixturesDecodeToTheirSums checks
    // separately.
    const std::string whole = RunPpmd(*stream).bytes;
    // Each length up to 8, then wider steps, 8 to 10 for instance, as one decode of a whole model
    // for every length would take too long. The full length is never reached.
    for (std::size_t keep = 0; keep < stream->packed.size(); keep += 1 + keep / 8) {
      PpmdStream cut = *stream;
      cut.packed.resize(keep);
      Decoded decoded = RunPpmd(cut);
      ASSERT_TRUE(decoded.outcome.result == Result::CutShort ||
                  decoded.outcome.result == Result::Damaged)
          << keep << ": " << ResultName(decoded.outcome.result);
      ASSERT_EQ(decoded.outcome.written, decoded.bytes.size());
      // No cut may pass for complete, not even one that takes off just the last bytes.
      ASSERT_LT(decoded.outcome.written, fixture.size);
      // What was made before the end is right.
      ASSERT_EQ(decoded.bytes, whole.substr(0, decoded.bytes.size())) << keep;
    }
  }
}

TEST(PpmdH, FlippedBytesEndWithAReason) {
  std::mt19937 random(20270104);
  for (const Fixture& fixture : kPpmdFixtures) {
    SCOPED_TRACE(fixture.file);
    std::optional<PpmdStream> stream = PpmdOf(ReadBytes(kFixtures + fixture.file));
    ASSERT_TRUE(stream);
    for (int round = 0; round < 60; ++round) {
      PpmdStream bad = *stream;
      const int flips = 1 + round % 4;
      // The xor value is from 1 to 255 and never 0, so a flip always changes the byte it lands on.
      for (int f = 0; f < flips; ++f)
        bad.packed[random() % bad.packed.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
      Limits limits;
      // Well above the largest size asked for, 45633 + 59000, so it is a backstop and does not
      // decide how a round ends.
      limits.maxOutput = 1 << 20;
      // Later rounds ask for up to 59000 bytes beyond the real end, where the damaged model has to
      // go on without valid data.
      Decoded decoded = RunPpmd(bad, limits, fixture.size + round * 1000);
      ASSERT_EQ(decoded.outcome.written, decoded.bytes.size());
      ASSERT_LE(decoded.outcome.written, fixture.size + round * 1000);
      // PPMd has no checksum, so damage may decode to other bytes and still end Ok. What Ok must
      // mean is that the full size was made.
      if (decoded.outcome.result == Result::Ok) {
        ASSERT_EQ(decoded.outcome.written, fixture.size + round * 1000);
      }
    }
  }
}

TEST(PpmdH, RandomModelsOnRandomBytesEndWithAReason) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    PpmdStream stream;
    // Orders from 2 to 64, the whole allowed range. The fourth byte counts units of 64 KiB, so the
    // memory is 0, 64 or 128 KiB, and the next line turns 0 into 2 KiB.
    stream.properties = {static_cast<std::uint8_t>(2 + random() % 63), 0, 0,
                         static_cast<std::uint8_t>(random() % 3), 0};
    if (stream.properties[3] == 0) stream.properties[2] = 0x08;  // 2 KiB, the smallest
    stream.packed.resize(1 + random() % 4000);
    for (std::uint8_t& b : stream.packed) b = static_cast<std::uint8_t>(random());
    // The range coder of a 7z stream starts with a zero byte. A random one could end the round
    // before the model has decoded anything.
    stream.packed[0] = 0;
    Decoded decoded = RunPpmd(stream, Limits{}, 100000);
    // At most 4000 random bytes would have to yield 100000, so the input is expected to run out or
    // turn out damaged first.
    ASSERT_NE(decoded.outcome.result, Result::Ok) << round;
    ASSERT_EQ(decoded.outcome.written, decoded.bytes.size());
  }
}

TEST(Bcj2, TruncationsAndFlipsEndWithAReason) {
  std::optional<Bcj2Streams> streams = Bcj2Of(ReadBytes(kFixtures + "bcj2_true.7z"));
  ASSERT_TRUE(streams);
  for (unsigned which = 0; which < 4; ++which) {
    SCOPED_TRACE(which);
    const std::size_t size = streams->inputs[which].size();
    for (std::size_t keep = 0; keep < size; keep += 1 + keep / 4) {
      Bcj2Streams cut = *streams;
      // Shortens one of the four and leaves the others whole, so that running out is tested for
      // each stream by itself.
      cut.inputs[which].resize(keep);
      Decoded decoded = RunBcj2(cut);
      ASSERT_EQ(decoded.outcome.written, decoded.bytes.size());
      // The decisions may end before their last byte is needed.
      if (decoded.outcome.result == Result::Ok) {
        // Index 3 is the decisions, and at most their last 4 bytes may be missing. A cut in the
        // main, call or jump bytes has to be noticed.
        ASSERT_EQ(which, 3u);
        ASSERT_GE(keep + 4, size);
      } else {
        ASSERT_TRUE(decoded.outcome.result == Result::CutShort ||
                    decoded.outcome.result == Result::Damaged)
            << keep;
      }
    }
  }
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    Bcj2Streams bad = *streams;
    Bytes& input = bad.inputs[round % 4];
    // The remainder by a size of zero in the next line would be undefined.
    if (input.empty()) continue;
    input[random() % input.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
    Decoded decoded = RunBcj2(bad);
    ASSERT_EQ(decoded.outcome.written, decoded.bytes.size());
    ASSERT_LE(decoded.outcome.written, streams->size);
  }
}

// ---- BCJ2 folders opened whole, over their packed streams ----

sb::decode::sevenz::FolderGraph GraphOf(const Folder& folder) {
  // Carries the parsed header over into the decoder's own type. The numbering of streams and the
  // order of coders are kept, so indices found in one hold in the other.
  sb::decode::sevenz::FolderGraph graph;
  for (const FolderCoder& coder : folder.coders)
    graph.coders.push_back({{coder.id, coder.properties}, coder.ins, coder.outs});
  for (const auto& [in, out] : folder.bindPairs) graph.binds.push_back({in, out});
  graph.packedIns = folder.packedIns;
  graph.outSizes = folder.unpackSizes;
  return graph;
}

// The folder's output through OpenFolderGraph, read until it stops.
Decoded RunGraph(const sb::decode::sevenz::FolderGraph& graph, const std::vector<Bytes>& packs,
                 std::uint64_t size) {
  // On the heap, so that the addresses kept in pointers stay valid as this vector grows. Declared
  // before the stream, the inputs are also destroyed after it.
  std::vector<std::unique_ptr<MemoryInput>> inputs;
  std::vector<sb::decode::PackedInput*> pointers;
  std::uint64_t packed = 0;
  for (const Bytes& pack : packs) {
    inputs.push_back(std::make_unique<MemoryInput>(pack));
    pointers.push_back(inputs.back().get());
    packed += pack.size();
  }
  Decoded decoded;
  auto stream =
      sb::decode::sevenz::OpenFolderGraph(graph, pointers, packed, Limits{}, decoded.outcome);
  // The outcome already holds the reason OpenFolderGraph gave, and no bytes come with it.
  if (!stream) return decoded;
  std::vector<std::uint8_t> block(4093);
  while (decoded.bytes.size() < size) {
    // Asks for a full block even near the end, instead of what is left. A stream that gave more
    // than its size would then show in the count of bytes, which the callers check.
    const std::size_t got = stream->Read(block.data(), block.size());
    if (got == 0) break;
    decoded.bytes.append(reinterpret_cast<const char*>(block.data()), got);
  }
  // Asked for once reading has stopped, as a Read of 0 alone does not tell an ordinary end from a
  // failure.
  decoded.outcome = stream->Fault();
  decoded.outcome.written = decoded.bytes.size();
  return decoded;
}

TEST(Bcj2, FoldersOpenWholeOverTheirPackedStreams) {
  for (const Fixture& fixture : kBcj2Fixtures) {
    SCOPED_TRACE(fixture.file);
    std::optional<Archive> archive = ParseArchive(ReadBytes(kFixtures + fixture.file));
    ASSERT_TRUE(archive && archive->folders.size() == 1);
    const Folder& folder = archive->folders[0];
    // The packs go in as they are stored, so OpenFolderGraph has to find the inner coders and
    // connect them, which Bcj2Of does by hand for the tests above.
    Decoded decoded = RunGraph(GraphOf(folder), archive->packs, fixture.size);
    EXPECT_EQ(decoded.outcome.result, Result::Ok) << decoded.outcome.detail;
    EXPECT_EQ(decoded.bytes.size(), fixture.size);
    EXPECT_EQ(Crc32(decoded.bytes), fixture.crc);
  }
}

// Where the folder's output comes out: the out stream no bind takes.
std::uint64_t MainOut(const sb::decode::sevenz::FolderGraph& graph) {
  // A graph whose outs are all bound has no such stream, and 0 is returned; the callers pass
  // graphs from a fixture, where one is free.
  for (std::uint64_t out = 0; out < graph.outSizes.size(); ++out) {
    bool bound = false;
    for (const auto& bind : graph.binds) bound = bound || bind.out == out;
    if (!bound) return out;
  }
  return 0;
}

// A hostile folder graph is refused with a reason before anything is read:
// no walk loops, no stream is read twice, none outside the packed ones.
TEST(Bcj2, HostileFolderGraphsAreRefused) {
  std::optional<Archive> archive = ParseArchive(ReadBytes(kFixtures + "bcj2_true.7z"));
  ASSERT_TRUE(archive && archive->folders.size() == 1);
  using Graph = sb::decode::sevenz::FolderGraph;
  const Graph good = GraphOf(archive->folders[0]);
  ASSERT_EQ(good.coders.size(), 4u);
  // With one out stream a coder, out stream i is coder i's.
  const std::size_t bcj2 = MainOut(good);
  // Makes sure that the coder at the end of the folder is BCJ2, since the cases below change it by
  // this index.
  ASSERT_EQ(good.coders[bcj2].coder.Id, kIdBcj2);
  const std::size_t other = (bcj2 + 1) % good.coders.size();
  // The number of BCJ2's first in stream. Its decisions are therefore firstIn + 3.
  std::uint64_t firstIn = 0;
  for (std::size_t c = 0; c < bcj2; ++c) firstIn += good.coders[c].ins;
  struct Case {
    const char* what;
    // Applied to a new copy of the good graph each time, so the changes do not add up.
    std::function<void(Graph&)> change;
    Result result;
  };
  const Case cases[] = {
      {"a bind to an out stream that is not there", [](Graph& g) { g.binds[0].out = 9; },
       Result::Damaged},
      {"an out stream bound twice", [](Graph& g) { g.binds[1].out = g.binds[0].out; },
       Result::Damaged},
      {"an in stream fed twice", [](Graph& g) { g.packedIns[0] = g.binds[0].in; }, Result::Damaged},
      {"an in stream fed by nothing", [](Graph& g) { g.packedIns.pop_back(); }, Result::Damaged},
      {"a packed stream into no in stream", [](Graph& g) { g.packedIns[1] = 99; }, Result::Damaged},
      {"the output fed back into BCJ2",
       [&](Graph& g) {
         // BCJ2's decisions taken from its own output: every out stream is
         // bound and the walk would go round.
         for (std::size_t p = 0; p < g.packedIns.size(); ++p)
           if (g.packedIns[p] == firstIn + 3) g.packedIns.erase(g.packedIns.begin() + p);
         // The packed entry for this in stream was taken out just above, so the stream is not fed
         // twice as well.
         g.binds.push_back({firstIn + 3, bcj2});
       },
       Result::Damaged},
      {"no sizes", [](Graph& g) { g.outSizes.clear(); }, Result::Damaged},
      {"no coders", [](Graph& g) { g = Graph{}; }, Result::Damaged},
      {"a coder of two out streams",
       [&](Graph& g) {
         g.coders[other].outs = 2;
         // The list of sizes grows along with the outs, so the counts still agree and the answer
         // concerns the kind of coder.
         g.outSizes.push_back(0);
       },
       Result::Unsupported},
      {"a coder of no in streams", [&](Graph& g) { g.coders[other].ins = 0; }, Result::Damaged},
      {"BCJ2 with three in streams", [&](Graph& g) { g.coders[bcj2].ins = 3; }, Result::Damaged},
      {"another coder of four in streams", [&](Graph& g) { g.coders[bcj2].coder.Id = kIdPpmd; },
       Result::Unsupported},
      {"AES anywhere", [&](Graph& g) { g.coders[other].coder.Id = 0x06F10701; }, Result::Encrypted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Graph graph = good;
    c.change(graph);
    Decoded decoded = RunGraph(graph, archive->packs, 35664);
    EXPECT_EQ(decoded.outcome.result, c.result) << decoded.outcome.detail;
    // Even a single byte would mean that the graph was opened and read before it was refused.
    EXPECT_TRUE(decoded.bytes.empty());
  }
  // A second BCJ2 whose output is the first one's decisions: a way this
  // decoder does not take.
  Graph nested = good;
  // The in streams before the second BCJ2 is added, 7 here, so its own become 7 to 10 and its
  // decisions ins + 3 = 10.
  std::uint64_t ins = 0;
  for (const auto& node : nested.coders) ins += node.ins;
  nested.coders.push_back(nested.coders[bcj2]);
  nested.outSizes.push_back(nested.outSizes[bcj2]);
  std::vector<Bytes> packs = archive->packs;
  for (std::size_t p = 0; p < nested.packedIns.size(); ++p)
    if (nested.packedIns[p] == firstIn + 3) nested.packedIns[p] = ins + 3;
  // The added coder has one out stream, numbered like its own index. The pack that used to feed
  // the first one's decisions now feeds those of the second.
  nested.binds.push_back({firstIn + 3, nested.coders.size() - 1});
  // The remaining three in streams get empty packs, added to both lists together so that entry p
  // still goes with pack p. With all streams fed once the graph is sound, so Unsupported is
  // expected and not Damaged.
  for (std::uint64_t k = 0; k < 3; ++k) {
    nested.packedIns.push_back(ins + k);
    packs.push_back({});
  }
  Decoded decoded = RunGraph(nested, packs, 35664);
  EXPECT_EQ(decoded.outcome.result, Result::Unsupported) << decoded.outcome.detail;
}

// A packed stream cut short, or flipped, ends the folder with a reason and
// never more than its size.
TEST(Bcj2, DamagedPackedStreamsEndWithAReason) {
  std::optional<Archive> archive = ParseArchive(ReadBytes(kFixtures + "bcj2_true.7z"));
  ASSERT_TRUE(archive && archive->folders.size() == 1);
  const sb::decode::sevenz::FolderGraph graph = GraphOf(archive->folders[0]);
  // The size of the unbound out stream, as the inner coders' sizes stand in the same list.
  const std::uint64_t size = graph.outSizes[MainOut(graph)];
  Decoded whole = RunGraph(graph, archive->packs, size);
  ASSERT_EQ(whole.outcome.result, Result::Ok) << whole.outcome.detail;
  for (std::size_t which = 0; which < archive->packs.size(); ++which) {
    SCOPED_TRACE(which);
    const std::size_t packSize = archive->packs[which].size();
    for (std::size_t keep = 0; keep < packSize; keep += 1 + keep / 3) {
      std::vector<Bytes> packs = archive->packs;
      packs[which].resize(keep);
      Decoded decoded = RunGraph(graph, packs, size);
      ASSERT_LE(decoded.bytes.size(), size);
      // A cut at the very end of a stream may take off bytes that are never needed. Ok is then
      // accepted, but only with the complete output.
      if (decoded.outcome.result == Result::Ok) {
        ASSERT_TRUE(decoded.bytes == whole.bytes) << keep;
      } else {
        ASSERT_TRUE(decoded.outcome.result == Result::CutShort ||
                    decoded.outcome.result == Result::Damaged)
            << keep << " " << decoded.outcome.detail;
      }
    }
  }
  std::mt19937 random(23);
  for (int round = 0; round < 200; ++round) {
    std::vector<Bytes> packs = archive->packs;
    Bytes& pack = packs[static_cast<std::size_t>(round) % packs.size()];
    if (pack.empty()) continue;
    pack[random() % pack.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
    Decoded decoded = RunGraph(graph, packs, size);
    // The outcome is left open here: a flipped byte may go unnoticed, since the folder is decoded
    // without comparing its CRC.
    ASSERT_LE(decoded.bytes.size(), size);
    ASSERT_EQ(decoded.outcome.written, decoded.bytes.size());
  }
}

TEST(Bcj2, EmptyOutputReadsNothing) {
  // All four inputs are empty and the size is 0. Ok is expected, so the decoder may not ask for
  // the decisions' first bytes before it needs output.
  Bcj2Streams streams;
  Decoded decoded = RunBcj2(streams);
  EXPECT_EQ(decoded.outcome.result, Result::Ok);
  streams.size = 5;
  // E8h is the x86 call opcode, after which BCJ2 needs a decision, and there is none. Both bytes
  // must still come out before CutShort.
  streams.inputs[0] = {0x90, 0xE8};
  decoded = RunBcj2(streams);
  EXPECT_EQ(decoded.outcome.result, Result::CutShort);
  EXPECT_EQ(decoded.bytes, std::string("\x90\xE8", 2));
}

}  // namespace
