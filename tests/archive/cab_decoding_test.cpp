// The CAB kind's decoding of its members against what `cabextract -p`
// makes of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "archive/cab_reader.h"
#include "archive/reader_kind.h"
#include "archive_test_support.h"

namespace sbtest {
namespace {

using sb::MemoryBytes;

// What one member came to. The path keeps the cabinet's own separators, and bytes holds whatever
// was written, also when the outcome is a failure.
struct Decoded {
  std::string path;
  sb::decode::Outcome outcome;
  std::string bytes;
};

// Detection reads the file at path while decoding reads bytes, so both must hold the same content;
// tests that damage a cabinet write it to disk first. The result is empty when no kind accepts the
// file or the kind has no decoding, which is why callers check for that where members are
// expected.
std::vector<Decoded> DecodeAll(const std::string& path, const std::string& bytes) {
  std::vector<Decoded> all;
  Walked walked = DetectAndWalk(path);
  if (walked.reader == nullptr || walked.reader->ThisKind().Decoding == nullptr) return all;
  // One decoding serves all members in listing order, so members that share a folder also exercise
  // what it keeps from one call to the next.
  std::unique_ptr<sb::MemberDecoding> decoding = walked.reader->ThisKind().Decoding();
  MemoryBytes archive(bytes);
  for (const sb::ArchiveEntry& entry : walked.entries) {
    Decoded one;
    one.path = entry.StoredPath;
    sb::decode::StringSink sink(std::size_t{64} << 20);
    one.outcome = decoding->Decode(entry, archive, sink, {});
    one.bytes = sink.Bytes();
    all.push_back(std::move(one));
  }
  return all;
}

TEST(CabDecodingTest, MethodsAgreeWithCabextract) {
  SB_NEED_PROGRAM("cabextract");
  for (const char* fixture :
       {"stored.cab", "mszip.cab", "mszip_blocks.cab", "../../archive/cab_mszip.cab",
        "../../archive/cab_plain.cab", "../../describer/DIZ.CAB", "lzx_folders.cab",
        "lzx_members.cab", "lzx_e8.cab", "lzx_window15.cab", "lzx_literal_control.cab",
        "quantum_made.cab"}) {
    // The fixtures that begin with ../../ climb out of decode/cab/ again, so
    // ../../archive/cab_plain.cab is archive/cab_plain.cab.
    const std::string path = FixturePath(std::string("decode/cab/") + fixture);
    std::vector<Decoded> all = DecodeAll(path, ReadFile(path));
    // Without this a cabinet that is not recognised would pass, as the loop below would have
    // nothing to compare.
    ASSERT_FALSE(all.empty()) << fixture;
    for (const Decoded& one : all) {
      EXPECT_EQ(one.outcome.result, sb::decode::Result::Ok)
          << fixture << " " << one.path << ": " << one.outcome.detail;
      // cabextract names members with '/' where the cabinet has '\\'.
      std::string name = one.path;
      std::replace(name.begin(), name.end(), '\\', '/');
      // -p sends the member to standard output, -F picks it by name and -q keeps messages out of
      // the way, so the output is the member's bytes alone.
      RunOutput theirs = RunCommand(NeededProgram("cabextract"), {"-q", "-p", "-F", name, path});
      EXPECT_EQ(one.bytes, theirs.out) << fixture << " " << one.path;
    }
  }
}

// 7-Zip's own LZX decoder makes the same bytes as cabextract's.
TEST(CabDecodingTest, LzxAgreesWith7z) {
  SB_NEED_PROGRAM("7z");
  for (const char* fixture : {"lzx_folders.cab", "lzx_members.cab", "lzx_e8.cab"}) {
    const std::string path = FixturePath(std::string("decode/cab/") + fixture);
    for (const Decoded& one : DecodeAll(path, ReadFile(path))) {
      ASSERT_EQ(one.outcome.result, sb::decode::Result::Ok) << fixture << " " << one.path;
      std::string name = one.path;
      std::replace(name.begin(), name.end(), '\\', '/');
      // -so writes the member to standard output and -bd turns off the progress display.
      RunOutput theirs = RunCommand(NeededProgram("7z"), {"x", "-so", "-bd", path, name});
      EXPECT_EQ(one.bytes, theirs.out) << fixture << " " << one.path;
    }
  }
}

// An LZX or Quantum member whose folder has no data blocks is cut short, and
// the outcome names the method.
TEST(CabDecodingTest, LzxAndQuantumWithoutBlocksAreCutShort) {
  // The low four bits of the code choose the method: 3 is LZX and 2 is Quantum.
  for (auto [type, name] :
       {std::pair<std::uint16_t, const char*>{0x1503, "LZX"}, {0x0702, "Quantum"}}) {
    sb::ArchiveEntry entry;
    // Ten bytes are promised and the archive is empty, so the decoder must report the shortage and
    // not end with Ok and nothing written.
    entry.OrigSize = 10;
    entry.DataOffset = 0;
    entry.MethodCode = type;
    MemoryBytes bytes("");
    sb::decode::NullSink sink;
    // The decoding comes straight from the CAB kind, since there is no file to detect.
    sb::decode::Outcome outcome = sb::CabReader::Kind.Decoding()->Decode(entry, bytes, sink, {});
    EXPECT_EQ(outcome.result, sb::decode::Result::CutShort);
    // The detail has to begin with the method's name, ended by a colon.
    EXPECT_EQ(outcome.detail.substr(0, outcome.detail.find(':')), name);
  }
}

// The members of an LZX folder asked for out of order (the last first, then
// the first) are the ones a walk in order makes; what the library refuses
// ends with the reason cabextract gives, and a window over the limit is
// refused before anything is decoded.
TEST(CabDecodingTest, LzxOrderDamageAndLimits) {
  const std::string path = FixturePath("decode/cab/lzx_members.cab");
  const std::string bytes = ReadFile(path);
  std::vector<Decoded> inOrder = DecodeAll(path, bytes);
  // The loop below indexes entries up to 3, so a shorter list has to stop the test here.
  ASSERT_EQ(inOrder.size(), 4u);
  Walked walked = DetectAndWalk(path);
  std::unique_ptr<sb::MemberDecoding> decoding = walked.reader->ThisKind().Decoding();
  MemoryBytes archive(bytes);
  // A folder's LZX data is one continuous stream. Going from 3 back to 0 needs a fresh start of
  // it, and going from 0 to 2 has to pass over member 1; the same decoding object is used
  // throughout to test both.
  for (std::size_t i : {std::size_t{3}, std::size_t{0}, std::size_t{2}}) {
    sb::decode::StringSink sink(1 << 20);
    EXPECT_EQ(decoding->Decode(walked.entries[i], archive, sink, {}).result,
              sb::decode::Result::Ok);
    EXPECT_EQ(sink.Bytes(), inOrder[i].bytes) << i;
  }

  struct Case {
    const char* fixture;
    sb::decode::Limits limits;
    sb::decode::Result result;
  };
  sb::decode::Limits smallWindow;
  // 65536 bytes, less than the window this cabinet asks for. The same file decodes above with
  // default limits, so the refusal comes from the limit alone.
  smallWindow.maxDictionary = 1 << 16;
  for (const Case& one : {Case{"lzx_invalid_history.cab", {}, sb::decode::Result::Damaged},
                          Case{"lzx_members.cab", smallWindow, sb::decode::Result::OverLimit}}) {
    const std::string fixture = FixturePath(std::string("decode/cab/") + one.fixture);
    Walked damaged = DetectAndWalk(fixture);
    // The damage lies in the packed data, so the cabinet must still be recognised and list its
    // members.
    ASSERT_FALSE(damaged.entries.empty()) << one.fixture;
    MemoryBytes held(ReadFile(fixture));
    sb::decode::StringSink sink(1 << 20);
    sb::decode::Outcome outcome =
        damaged.reader->ThisKind().Decoding()->Decode(damaged.entries[0], held, sink, one.limits);
    EXPECT_EQ(outcome.result, one.result) << one.fixture << ": " << outcome.detail;
    // The count must match what reached the sink after a failure too, including a refusal before
    // the first byte.
    EXPECT_EQ(outcome.written, sink.Bytes().size()) << one.fixture;
  }
}

// A flipped byte under a block's checksum is found; cuts and flips end each
// member with a reason within its size.
TEST(CabDecodingTest, DamageEndsWithAReason) {
  ScratchDir dir;
  const std::string whole = ReadFile(FixturePath("decode/cab/mszip_blocks.cab"));
  std::string flipped = whole;
  // A hundred bytes from the end lies in block data and not in the headers, so the members are
  // still listed. One member with BadCrc is enough, as others may not need the changed block.
  flipped[whole.size() - 100] ^= 0x01;
  std::vector<Decoded> all = DecodeAll(dir.Write("F.CAB", flipped), flipped);
  ASSERT_FALSE(all.empty());
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const Decoded& one) {
    return one.outcome.result == sb::decode::Result::BadCrc;
  }));
  std::string lzx = ReadFile(FixturePath("decode/cab/lzx_members.cab"));
  lzx[lzx.size() - 100] ^= 0x01;
  all = DecodeAll(dir.Write("L.CAB", lzx), lzx);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front().outcome.result, sb::decode::Result::BadCrc) << all.front().outcome.detail;
  for (const char* fixture : {"stored.cab", "mszip_blocks.cab", "lzx_members.cab",
                              "lzx_folders.cab", "lzx_window15.cab"}) {
    const std::string bytes = ReadFile(FixturePath(std::string("decode/cab/") + fixture));
    // Cuts fall at 0, 211, 422 and so on, through headers and data alike. Where too little is left
    // to be recognised, DecodeAll returns nothing and the round passes; otherwise the count must
    // agree with the bytes received.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 211) {
      std::string part = bytes.substr(0, cut);
      for (const Decoded& one : DecodeAll(dir.Write("C.CAB", part), part))
        EXPECT_EQ(one.outcome.written, one.bytes.size()) << fixture << " " << cut;
    }
    // The fixed seed gives the same damage in each run, so the round number in a failure message
    // is enough to repeat it.
    std::mt19937 random(0xCAB);
    for (int round = 0; round < 60; ++round) {
      std::string part = bytes;
      // The XOR value runs from 1 to 255 and is never 0, so each flip really changes the byte it
      // hits.
      for (int flips = 0; flips < 3; ++flips)
        part[random() % part.size()] ^= static_cast<char>(1 + random() % 255);
      for (const Decoded& one : DecodeAll(dir.Write("C.CAB", part), part))
        EXPECT_EQ(one.outcome.written, one.bytes.size()) << fixture << " " << round;
    }
  }
}

TEST(CabDecodingTest, RealFilesDecode) {
  const std::filesystem::path shared = std::filesystem::path(SB_SOURCE_DIR) / ".." / "shared";
  if (!std::filesystem::exists(shared))
    GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  for (const auto& file : std::filesystem::recursive_directory_iterator(shared / "realfiles")) {
    std::string extension = file.path().extension().string();
    // Lower case lets .CAB files count as well.
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (!file.is_regular_file() || extension != ".cab") continue;
    // Unsupported is accepted because real cabinets may use what the decoder does not handle;
    // damage, a cut or a wrong checksum fails the test.
    for (const Decoded& one : DecodeAll(file.path().string(), ReadFile(file.path().string())))
      EXPECT_TRUE(one.outcome.result == sb::decode::Result::Ok ||
                  one.outcome.result == sb::decode::Result::Unsupported)
          << file.path() << " " << one.path << ": " << one.outcome.detail;
  }
}

}  // namespace
}  // namespace sbtest
