// The ARC/PAK, ZOO and CP/M decoders on the archives that the DOS and CP/M
// programs made themselves (../shared): one case for each method, every
// member of the real files decoding to its stored size and CRC as lsar
// finds it, and damaged members ending with a reason and no more bytes than
// the stored size.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "decode/arc_methods.h"
#include "decode/arc_zoo_members.h"
#include "decode/cpm_methods.h"
#include "decode/lha_methods.h"
#include "decode/zoo_methods.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using sb::decode::DecodeArcMember;
using sb::decode::DecodeCpmFile;
using sb::decode::DecodeZooMember;
using sb::decode::Limits;
using sb::decode::MemoryInput;
using sb::decode::NullSink;
using sb::decode::Outcome;
using sb::decode::Result;
using sb::decode::StringSink;
using sbtest::ArcZooMember;

const fs::path SharedRoot = fs::path(SB_SOURCE_DIR) / ".." / "shared";
const fs::path Methods = SharedRoot / "methods";
const fs::path RealArchives = SharedRoot / "realfiles" / "archives";

// The LICENSE that most of the method archives hold, 11357 bytes.
constexpr std::uint64_t LicenseSize = 11357;

bool IsZoo(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
  return extension == ".zoo";
}

std::vector<ArcZooMember> Members(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  return IsZoo(path) ? sbtest::ZooMembers(bytes) : sbtest::ArcMembers(bytes);
}

Outcome Decode(const fs::path& path, std::span<const std::uint8_t> packed,
               const ArcZooMember& member, sb::decode::Sink& sink, const Limits& limits = {}) {
  MemoryInput in(packed);
  return IsZoo(path) ? DecodeZooMember(member.method, in, member.storedSize, packed.size(),
                                       member.crc, sink, limits)
                     : DecodeArcMember(member.method, in, member.storedSize, packed.size(),
                                       member.crc, sink, limits);
}

std::string Bytes(const std::vector<std::uint8_t>& bytes, const ArcZooMember& member) {
  const auto packed = sbtest::MemberBytes(bytes, member);
  return std::string(packed.begin(), packed.end());
}

// The LICENSE as it is, from the stored ARC.
std::string License() {
  const auto bytes = sbtest::FileBytes(Methods / "arc" / "store.arc");
  const auto members = sbtest::ArcMembers(bytes);
  return members.empty() ? std::string() : Bytes(bytes, members[0]);
}

struct MethodCase {
  const char* file;
  unsigned method;
  Result result;
};

// One archive for each method, and the reason its member ends with.
const MethodCase MethodCases[] = {
    {"arc/store.arc", 2, Result::Ok},
    {"arc/cpm.arc", 3, Result::Ok},
    {"arc/cpm.arc", 4, Result::Ok},
    {"arc/crunch.arc", 8, Result::Ok},
    {"arc/crunch2.arc", 8, Result::Ok},
    {"arc/squashed.arc", 9, Result::Ok},
    {"arc/wrongcrc16.arc", 2, Result::BadCrc},
    {"arc/license_cypted.arc", 8, Result::Encrypted},
    {"pak/license_crunched.pak", 8, Result::Ok},
    {"pak/license_squashed.pak", 9, Result::Ok},
    {"pak/license_crushed.pak", 10, Result::Ok},
    {"pak/license.pak", 11, Result::Ok},
    {"zoo/store.zoo", 0, Result::Ok},
    {"zoo/default.zoo", 1, Result::Ok},
    {"zoo/high_per.zoo", 2, Result::Ok},
    {"zoo/wrongcrc16.zoo", 0, Result::BadCrc},
};

TEST(ArcZooCpmMethodsTest, OneCaseForEachMethod) {
  if (!fs::is_directory(Methods))
    GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  const std::string license = License();
  ASSERT_EQ(license.size(), LicenseSize);
  for (const MethodCase& item : MethodCases) {
    const fs::path path = Methods / item.file;
    const auto bytes = sbtest::FileBytes(path);
    bool found = false;
    for (const ArcZooMember& member : Members(path, bytes)) {
      if (member.method != item.method) continue;
      found = true;
      StringSink sink(member.storedSize + 1);
      const Outcome outcome = Decode(path, sbtest::MemberBytes(bytes, member), member, sink);
      EXPECT_EQ(outcome.result, item.result) << item.file << ": " << outcome.detail;
      EXPECT_EQ(outcome.written, sink.Bytes().size()) << item.file;
      if (item.result == Result::Ok) {
        EXPECT_EQ(outcome.written, member.storedSize) << item.file;
      }
      if (item.result == Result::Encrypted) {
        EXPECT_EQ(outcome.written, 0u);
      }
      // Every LICENSE is the same text; the COM files of cpm.arc lie
      // beside it as they were.
      if (item.result == Result::Ok && member.name == "LICENSE") {
        EXPECT_EQ(sink.Bytes(), license) << item.file;
      }
      if (item.result == Result::Ok && std::string(item.file) == "arc/cpm.arc") {
        EXPECT_EQ(sink.Bytes(), sbtest::ReadFile((Methods / "arc" / member.name).string()));
      }
    }
    EXPECT_TRUE(found) << item.file << " has no member of method " << item.method;
  }
}

// What unar extracts from a file of one member; empty where it fails.
std::string UnarBytes(const fs::path& archive) {
  sbtest::ScratchDir out;
  const sbtest::RunOutput run = sbtest::RunCommand(
      sbtest::NeededProgram("unar"), {"-f", "-D", "-o", out.path(), archive.string()});
  if (run.out.find("Failed!") != std::string::npos) return {};
  for (const auto& entry : fs::recursive_directory_iterator(out.path())) {
    if (entry.is_regular_file()) return sbtest::ReadFile(entry.path().string());
  }
  return {};
}

// Where unar reads the method, its bytes are ours. (unar's distilled PAK
// fails its CRC: it starts the window with zeros where PAK had spaces, so
// that file is checked by its CRC and the LICENSE text alone.)
TEST(ArcZooCpmMethodsTest, DecodedBytesAreUnars) {
  if (!fs::is_directory(Methods))
    GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  SB_NEED_PROGRAM("unar");
  for (const char* file : {"arc/squashed.arc", "arc/crunch.arc", "pak/license_crushed.pak",
                           "pak/license_squashed.pak", "zoo/high_per.zoo", "qqq/license.sq"}) {
    const fs::path path = Methods / file;
    const auto bytes = sbtest::FileBytes(path);
    StringSink sink(LicenseSize + 1);
    Outcome outcome;
    if (path.extension() == ".sq") {
      MemoryInput in(bytes);
      outcome = DecodeCpmFile(in, bytes.size(), sink, {});
    } else {
      const auto members = Members(path, bytes);
      ASSERT_EQ(members.size(), 1u) << file;
      outcome = Decode(path, sbtest::MemberBytes(bytes, members[0]), members[0], sink);
    }
    EXPECT_EQ(outcome.result, Result::Ok) << file << ": " << outcome.detail;
    const std::string unar = UnarBytes(path);
    EXPECT_EQ(unar.size(), LicenseSize) << file;
    EXPECT_TRUE(sink.Bytes() == unar) << file << " differs from unar's bytes";
  }
}

// LHice's file (ice/, from unarc-rs's tests) is no archive: four bytes of
// the original size, then an -lh1- stream with no LHA header, no name and
// no check value. LHA's -lh1- decoder reads it whole, to the LICENSE text.
TEST(ArcZooCpmMethodsTest, LhIceIsAHeaderlessLh1Stream) {
  if (!fs::is_directory(Methods))
    GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  const auto bytes = sbtest::FileBytes(Methods / "ice" / "license_lha.ice");
  ASSERT_GT(bytes.size(), 4u);
  const std::uint64_t size =
      bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint64_t{bytes[3]} << 24;
  EXPECT_EQ(size, LicenseSize);
  MemoryInput in(std::span<const std::uint8_t>(bytes).subspan(4));
  StringSink sink(LicenseSize + 1);
  sb::decode::Output out(sink, size, bytes.size() - 4, {});
  const Outcome outcome = sb::decode::DecodeLha("-lh1-", in, out);
  EXPECT_EQ(outcome.result, Result::Ok) << outcome.detail;
  EXPECT_EQ(sink.Bytes(), License());
}

TEST(ArcZooCpmMethodsTest, SqueezedFilesAndTheirSums) {
  if (!fs::is_directory(Methods))
    GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  const std::string license = License();
  for (const char* name : {"license.sq", "license.sq2"}) {
    auto bytes = sbtest::FileBytes(Methods / "qqq" / name);
    StringSink sink(LicenseSize + 1);
    MemoryInput in(bytes);
    Outcome outcome = DecodeCpmFile(in, bytes.size(), sink, {});
    EXPECT_EQ(outcome.result, Result::Ok) << name << ": " << outcome.detail;
    EXPECT_EQ(sink.Bytes(), license) << name;
    // The sum sits in the header: a changed one no longer matches.
    const std::size_t sumAt = std::string(name) == "license.sq" ? 2 : 19;
    bytes[sumAt] ^= 0x01;
    MemoryInput changed(bytes);
    NullSink none;
    EXPECT_EQ(DecodeCpmFile(changed, bytes.size(), none, {}).result, Result::BadCrc) << name;
  }
}

TEST(ArcZooCpmMethodsTest, CpmFilesOfNoKnownHeader) {
  NullSink none;
  for (int second : {0x00, 0xFC, 0xFA}) {
    const std::string bytes = sbtest::Bytes({0x76, second, 'A', '.', 'Z', 'Z', 'Z', 0, 0x20, 0x20});
    MemoryInput in(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    const Outcome outcome = DecodeCpmFile(in, bytes.size(), none, {});
    EXPECT_EQ(outcome.result, Result::Unsupported) << second;
    EXPECT_EQ(outcome.written, 0u);
  }
}

// --- CRUNCH and CrLZH ---------------------------------------------------------
// No real crunched file was at hand: tests/fixtures/decode/cpm holds files
// made by our own packers (tools/make_crunch_fixtures.py) from the public
// descriptions, each with the sum of its original bytes after the codes.

const fs::path CpmFixtures = fs::path(SB_SOURCE_DIR) / "tests" / "fixtures" / "decode" / "cpm";

Outcome DecodeCpmBytes(std::span<const std::uint8_t> bytes, sb::decode::Sink& sink,
                       const Limits& limits = {}) {
  MemoryInput in(bytes);
  return DecodeCpmFile(in, bytes.size(), sink, limits);
}

std::string DecodedCpm(const fs::path& path) {
  const auto bytes = sbtest::FileBytes(path);
  StringSink sink(1u << 20);
  const Outcome outcome = DecodeCpmBytes(bytes, sink);
  EXPECT_EQ(outcome.result, Result::Ok) << path << ": " << outcome.detail;
  return sink.Bytes();
}

struct CrunchCase {
  const char* file;
  std::uint64_t size;
  // unar reads it as the description does (below: where not).
  bool unarAgrees;
};

// The text, the binary (whose table fills: CRUNCH 2's then reuses codes,
// starts again at a reset code and passes filler codes), runs of 90h and
// of other bytes, and an empty file, for each method.
const CrunchCase CrunchCases[] = {
    {"text.tzt", 1076, true},  {"data.bzn", 12000, true},  {"runs.dzt", 1906, true},
    {"empty.tzt", 0, true},    {"text1.tzt", 1076, true},  {"data1.bzn", 12000, true},
    {"runs1.dzt", 1906, true}, {"abab1.tzt", 1076, false}, {"text.tyt", 1076, true},
    {"data.byn", 5000, true},  {"runs.dyt", 1906, true},   {"empty.tyt", 0, true},
    {"text1.tyt", 1076, true}, {"data1.byn", 5000, true},
};

TEST(ArcZooCpmMethodsTest, CrunchedFilesDecodeToTheirSums) {
  for (const CrunchCase& item : CrunchCases) {
    const auto bytes = sbtest::FileBytes(CpmFixtures / item.file);
    ASSERT_FALSE(bytes.empty()) << item.file;
    StringSink sink(item.size + 1);
    const Outcome outcome = DecodeCpmBytes(bytes, sink);
    EXPECT_EQ(outcome.result, Result::Ok) << item.file << ": " << outcome.detail;
    EXPECT_EQ(outcome.written, item.size) << item.file;
    EXPECT_EQ(sink.Bytes().size(), item.size) << item.file;
    // The sum after the codes is what tells: a changed one no longer
    // matches.
    if (item.size > 0) {
      auto changed = bytes;
      changed.back() ^= 0x40;
      NullSink none;
      EXPECT_EQ(DecodeCpmBytes(changed, none).result, Result::BadCrc) << item.file;
    }
  }
  // The same text through all four methods, and both versions of CRUNCH
  // with and without the codes of the strings being made.
  const std::string text = DecodedCpm(CpmFixtures / "text.tzt");
  for (const char* file : {"text1.tzt", "abab1.tzt", "text.tyt", "text1.tyt"}) {
    EXPECT_TRUE(DecodedCpm(CpmFixtures / file) == text) << file;
  }
  EXPECT_TRUE(DecodedCpm(CpmFixtures / "data.bzn") == DecodedCpm(CpmFixtures / "data1.bzn"));
  EXPECT_EQ(DecodedCpm(CpmFixtures / "data.byn"),
            DecodedCpm(CpmFixtures / "data.bzn").substr(0, 5000));
}

// unar's bytes are ours, but for one case: its CRUNCH 1.x drops a byte at
// each code of the string about to be made (the previous string and its own
// first byte, "abab..." packs so), where the description repeats that first
// byte; its check of the sum then fails, where ours passes.
TEST(ArcZooCpmMethodsTest, CrunchedBytesAreUnars) {
  SB_NEED_PROGRAM("unar");
  for (const CrunchCase& item : CrunchCases) {
    const fs::path path = CpmFixtures / item.file;
    const std::string ours = DecodedCpm(path);
    const std::string unar = UnarBytes(path);
    if (item.unarAgrees) {
      EXPECT_TRUE(ours == unar) << item.file << " differs from unar's bytes";
    } else {
      EXPECT_TRUE(unar.empty() || unar != ours) << item.file;
    }
  }
}

class CountingSink final : public sb::decode::Sink {
 public:
  bool Write(std::span<const std::uint8_t> bytes) override {
    count += bytes.size();
    return true;
  }
  std::uint64_t count = 0;
};

// Every cut ends short of the sum, and seeded damage ends with a reason and
// within the limits.
TEST(ArcZooCpmMethodsTest, DamagedCrunchedFilesEndWithAReason) {
  std::mt19937 random(19830801);
  Limits limits;
  limits.maxOutput = 1u << 16;
  for (const CrunchCase& item : CrunchCases) {
    const auto bytes = sbtest::FileBytes(CpmFixtures / item.file);
    const std::size_t step = std::max<std::size_t>(1, bytes.size() / 500);
    for (std::size_t cut = 0; cut < bytes.size(); cut += step) {
      NullSink none;
      const Outcome outcome = DecodeCpmBytes(std::span(bytes).first(cut), none);
      EXPECT_EQ(outcome.result, Result::CutShort) << item.file << " cut at " << cut;
      EXPECT_FALSE(outcome.detail.empty());
    }
    auto changed = bytes;
    for (int round = 0; round < 300; ++round) {
      const std::size_t at = random() % changed.size();
      const auto flip = static_cast<std::uint8_t>(1u << (random() % 8));
      changed[at] ^= flip;
      CountingSink counted;
      const Outcome outcome = DecodeCpmBytes(changed, counted, limits);
      EXPECT_EQ(outcome.written, counted.count) << item.file;
      EXPECT_LE(outcome.written, limits.maxOutput) << item.file;
      if (outcome.result != Result::Ok) {
        EXPECT_FALSE(outcome.detail.empty()) << item.file;
      }
      changed[at] ^= flip;
    }
  }
}

// Codes high bit first, widths as given, after a CRUNCH or CrLZH header.
std::string CrunchStream(int mark, int significant, int check,
                         std::initializer_list<std::pair<unsigned, unsigned>> codes) {
  std::string bytes = sbtest::Bytes({0x76, mark, 'A', '.', 'B', 0, 0x20, significant, check, 0});
  std::uint32_t held = 0;
  unsigned count = 0;
  for (const auto& [code, width] : codes) {
    held = held << width | code;
    count += width;
    while (count >= 8) {
      count -= 8;
      bytes += static_cast<char>(held >> count & 0xFF);
    }
  }
  if (count > 0) bytes += static_cast<char>(held << (8 - count) & 0xFF);
  return bytes;
}

struct StreamCase {
  const char* what;
  std::string bytes;
  Result result;
  std::string decoded;
};

TEST(ArcZooCpmMethodsTest, CrunchedStreamsMadeByHand) {
  const StreamCase cases[] = {
      // No check after the codes where the error detection is not 0.
      {"CRUNCH 2 without a sum", CrunchStream(0xFE, 0x20, 1, {{'A', 9}, {'B', 9}, {0x100, 9}}),
       Result::Ok, "AB"},
      // CRUNCH's runs also read 90h 01h as the byte 90h.
      {"90h 01h", CrunchStream(0xFE, 0x20, 1, {{'A', 9}, {0x90, 9}, {0x01, 9}, {0x100, 9}}),
       Result::Ok, "A\x90"},
      {"a run", CrunchStream(0xFE, 0x20, 1, {{'A', 9}, {0x90, 9}, {0x04, 9}, {0x100, 9}}),
       Result::Ok, "AAAA"},
      // The code being made, right after the first: "A" then "AA".
      {"the code being made", CrunchStream(0xFE, 0x20, 1, {{'A', 9}, {0x104, 9}, {0x100, 9}}),
       Result::Ok, "AAA"},
      // A reset starts the table again: after it 0x104 is not yet made.
      {"a reset", CrunchStream(0xFE, 0x20, 1, {{'A', 9}, {'B', 9}, {0x101, 9}, {0x104, 9}}),
       Result::Damaged, "AB"},
      {"a code ahead", CrunchStream(0xFE, 0x20, 1, {{'A', 9}, {0x105, 9}}), Result::Damaged, "A"},
      {"the first code a string's", CrunchStream(0xFE, 0x20, 1, {{0x104, 9}}), Result::Damaged, ""},
      {"filler codes", CrunchStream(0xFE, 0x20, 1, {{0x102, 9}, {'A', 9}, {0x103, 9}, {0x100, 9}}),
       Result::Ok, "A"},
      {"no end code", CrunchStream(0xFE, 0x20, 1, {{'A', 9}, {'B', 9}}), Result::CutShort, "AB"},
      // CRUNCH 1: 12-bit codes, 0 the end; the first code must be a byte's.
      // 3A9h is where the hash put the byte 8Bh.
      {"CRUNCH 1 ends at 0", CrunchStream(0xFE, 0x10, 1, {{0x3A9, 12}, {0, 12}}), Result::Ok,
       "\x8B"},
      {"CRUNCH 1 starts with no byte", CrunchStream(0xFE, 0x10, 1, {{0x001, 12}, {0, 12}}),
       Result::Damaged, ""},
      // The sum of "AB" is 83h: low byte first, from the next whole byte.
      {"a sum", CrunchStream(0xFE, 0x20, 0, {{'A', 9}, {'B', 9}, {0x100, 9}, {0x83, 13}, {0, 8}}),
       Result::Ok, "AB"},
      {"a sum cut off", CrunchStream(0xFE, 0x20, 0, {{'A', 9}, {'B', 9}, {0x100, 9}, {0x83, 13}}),
       Result::CutShort, "AB"},
  };
  for (const StreamCase& item : cases) {
    StringSink sink(100);
    const auto* data = reinterpret_cast<const std::uint8_t*>(item.bytes.data());
    const Outcome outcome = DecodeCpmBytes(std::span(data, item.bytes.size()), sink);
    EXPECT_EQ(outcome.result, item.result) << item.what << ": " << outcome.detail;
    EXPECT_EQ(sink.Bytes(), item.decoded) << item.what;
  }
}

TEST(ArcZooCpmMethodsTest, LimitsStopACrunchedRunBomb) {
  // CRUNCH 2: a byte, then one code for a run of 255 of it again and again.
  std::string bytes = CrunchStream(0xFE, 0x20, 1, {{'A', 9}, {0x90, 9}, {0xFF, 9}});
  // 90h FFh is now code 0x105 ("A" 90h is 0x104); it repeats the run. The
  // 27 bits above left three in the last byte; 200 codes more stay 9 bits
  // wide.
  unsigned count = 3;
  std::uint32_t held = static_cast<unsigned char>(bytes.back()) >> 5;
  bytes.pop_back();
  for (int i = 0; i < 200; ++i) {
    held = held << 9 | 0x105;
    count += 9;
    while (count >= 8) {
      count -= 8;
      bytes += static_cast<char>(held >> count & 0xFF);
    }
  }
  NullSink none;
  Limits limits;
  limits.maxOutput = 30000;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const Outcome outcome = DecodeCpmBytes(std::span(data, bytes.size()), none, limits);
  EXPECT_EQ(outcome.result, Result::OverLimit) << outcome.detail;
  EXPECT_LE(outcome.written, limits.maxOutput);
}

// What lsar says of each file: whether all its members test whole. Its
// runs now and then stop in the middle of the listing (on these ARC files
// too), so a run counts only once it reaches its summary.
bool LsarPasses(const fs::path& path) {
  constexpr int Tries = 8;
  for (int i = 0; i < Tries; ++i) {
    const sbtest::RunOutput run = sbtest::RunCommand("/usr/bin/lsar", {"-t", path.string()});
    const std::size_t summary = run.out.find(" passed, ");
    if (summary == std::string::npos) continue;
    return run.out.find(" 0 failed.", summary) != std::string::npos &&
           run.out.find("\n0 passed") == std::string::npos;
  }
  ADD_FAILURE() << "lsar never finished its test of " << path;
  return false;
}

TEST(ArcZooCpmMethodsTest, EveryRealArchiveAgreesWithLsar) {
  if (!fs::is_directory(RealArchives))
    GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  SB_NEED_PROGRAM("/usr/bin/lsar") << " (package unar)";
  int members = 0;
  for (const auto& item : fs::recursive_directory_iterator(RealArchives)) {
    if (!item.is_regular_file()) continue;
    const fs::path& path = item.path();
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (extension != ".arc" && extension != ".zoo" && extension != ".pak") continue;
    // FreeArc's .arc shares only the extension.
    if (path.parent_path().filename() == "negatives") continue;
    const auto bytes = sbtest::FileBytes(path);
    bool allOk = true;
    for (const ArcZooMember& member : Members(path, bytes)) {
      ++members;
      NullSink none;
      const Outcome outcome = Decode(path, sbtest::MemberBytes(bytes, member), member, none);
      EXPECT_TRUE(outcome.result == Result::Ok || outcome.result == Result::BadCrc)
          << path << " " << member.name << ": " << outcome.detail;
      if (outcome.result == Result::Ok) {
        EXPECT_EQ(outcome.written, member.storedSize) << path;
      }
      allOk = allOk && outcome.result == Result::Ok;
    }
    EXPECT_EQ(allOk, LsarPasses(path)) << path;
  }
  EXPECT_GT(members, 20);
}

// Damage: members cut at every length, and with bytes changed here and
// there; each ends with a reason and no more than its stored size.
TEST(ArcZooCpmMethodsTest, DamagedMembersEndWithAReason) {
  if (!fs::is_directory(Methods))
    GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  const char* files[] = {"arc/cpm.arc",     "arc/crunch.arc",          "arc/squashed.arc",
                         "pak/license.pak", "pak/license_crushed.pak", "zoo/default.zoo",
                         "zoo/high_per.zoo"};
  std::mt19937 random(20240516);
  for (const char* file : files) {
    const fs::path path = Methods / file;
    const auto bytes = sbtest::FileBytes(path);
    for (const ArcZooMember& member : Members(path, bytes)) {
      const auto packed = sbtest::MemberBytes(bytes, member);
      const std::size_t step = std::max<std::size_t>(1, packed.size() / 700);
      for (std::size_t cut = 0; cut < packed.size(); cut += step) {
        NullSink none;
        const Outcome outcome = Decode(path, packed.first(cut), member, none);
        EXPECT_LE(outcome.written, member.storedSize);
        // The last bytes may hold no more than the padding of a code.
        if (cut + 4 < packed.size()) {
          EXPECT_NE(outcome.result, Result::Ok) << file << " cut at " << cut;
        }
      }
      std::vector<std::uint8_t> changed(packed.begin(), packed.end());
      for (int round = 0; round < 300; ++round) {
        const std::size_t at = random() % changed.size();
        const std::uint8_t flip = static_cast<std::uint8_t>(1u << (random() % 8));
        changed[at] ^= flip;
        NullSink none;
        const Outcome outcome = Decode(path, changed, member, none);
        EXPECT_LE(outcome.written, member.storedSize) << file;
        changed[at] ^= flip;
      }
    }
  }
  for (const char* name : {"license.sq", "license.sq2"}) {
    const auto bytes = sbtest::FileBytes(Methods / "qqq" / name);
    for (std::size_t cut = 0; cut + 4 < bytes.size(); cut += 7) {
      MemoryInput in(std::span<const std::uint8_t>(bytes).first(cut));
      NullSink none;
      EXPECT_NE(DecodeCpmFile(in, cut, none, {}).result, Result::Ok) << name << " cut at " << cut;
    }
  }
}

// Streams that no packer makes but damage does: each ends with its reason.
TEST(ArcZooCpmMethodsTest, BrokenRulesAreDamage) {
  struct Broken {
    unsigned method;
    bool zoo;
    std::string packed;
  };
  const Broken cases[] = {
      // Method 4: 300 nodes, more than a tree of 257 leaves has.
      {4, false, sbtest::Bytes({0x2C, 0x01, 0, 0, 0, 0})},
      // Method 4: node 0 leads to node 5 of a tree of one node.
      {4, false, sbtest::Bytes({0x01, 0x00, 0x05, 0x00, 0xFE, 0xFF, 0x00})},
      // Method 8: after the width, code 300, which nothing has defined.
      {8, false, sbtest::Bytes({0x0C, 0x2C, 0x01, 0x00})},
      // Method 9: the first code a string's.
      {9, false, sbtest::Bytes({0x01, 0x03, 0x00})},
      // Method 10: a string's code first, 257, before any string is made.
      {10, false, sbtest::Bytes({0x03})},
      // Method 11: a tree of one entry, less than a pair.
      {11, false, sbtest::Bytes({0x01, 0x00, 0x08, 0x00})},
      // Method 11: a tree whose one pair leads back to itself.
      {11, false, sbtest::Bytes({0x02, 0x00, 0x08, 0x00, 0x00, 0x00})},
      // ZOO method 1: a literal, then code 400.
      {1, true, sbtest::Bytes({0x41, 0x20, 0x03, 0x00})},
  };
  for (const Broken& item : cases) {
    MemoryInput in(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(item.packed.data()), item.packed.size()));
    NullSink none;
    const Outcome outcome =
        item.zoo ? DecodeZooMember(item.method, in, 100, item.packed.size(), 0, none, {})
                 : DecodeArcMember(item.method, in, 100, item.packed.size(), 0, none, {});
    EXPECT_EQ(outcome.result, Result::Damaged) << item.method << ": " << outcome.detail;
  }
}

TEST(ArcZooCpmMethodsTest, LimitsStopARunBomb) {
  // Method 3: a byte and then runs of 255 of it, far more than the limit.
  std::string packed = "A";
  for (int i = 0; i < 1000; ++i) packed += sbtest::Bytes({0x90, 0xFF});
  MemoryInput in(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(packed.data()),
                                               packed.size()));
  NullSink none;
  Limits limits;
  limits.maxOutput = 10000;
  const Outcome outcome = DecodeArcMember(3, in, 1u << 20, packed.size(), 0, none, limits);
  EXPECT_EQ(outcome.result, Result::OverLimit);
  EXPECT_LE(outcome.written, limits.maxOutput);
}

TEST(ArcZooCpmMethodsTest, HashedCrunchEndsWithAReason) {
  // Methods 5 to 7 have no archive among the real files: random codes must
  // still end, as damage, cut short or with the stored size made.
  std::mt19937 random(5);
  for (unsigned method : {5u, 6u, 7u}) {
    for (int round = 0; round < 200; ++round) {
      std::vector<std::uint8_t> packed(1 + random() % 3000);
      for (auto& byte : packed) byte = static_cast<std::uint8_t>(random());
      MemoryInput in(packed);
      NullSink none;
      const Outcome outcome = DecodeArcMember(method, in, 20000, packed.size(), 0, none, {});
      EXPECT_LE(outcome.written, 20000u);
      EXPECT_NE(outcome.result, Result::Unsupported);
    }
  }
}

}  // namespace
