// The ACE members of the shared real files, decoded through one solid state
// an archive, against their stored sizes and CRCs and against the bytes
// that the reference reader (acefile.py) extracts; then the same members cut
// short and with bytes flipped, which end with a reason.
#include "decode/ace_methods.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using sb::decode::AceMethodFields;
using sb::decode::AceSolidState;
using sb::decode::Limits;
using sb::decode::MemoryInput;
using sb::decode::Outcome;
using sb::decode::Result;
using sb::decode::StringSink;

// Reads ACE file headers with a small parser of its own, decodes each member's packed bytes
// through DecodeAceMember, and compares the outcome with the headers and with the files that a
// Python run of the reference extracts. The solid state is passed by reference from member to
// member, so an archive's members must be decoded in order, starting from a fresh state. The
// damage tests take first members only and give each try a new state. Tests on real files are
// skipped when the shared directory is absent; the last test builds its fields by hand.
const fs::path SharedRoot = "/work/shared";
const fs::path AceMethods = SharedRoot / "methods/ace";
const fs::path Reference = SharedRoot / "tools/acefile.py";
// Kept apart from the other archives: SingleArchives leaves this directory out, and VolumeSet
// reads its parts as one set.
const fs::path Volumes = AceMethods / "multi";

constexpr std::uint8_t File32Type = 1;
constexpr std::uint8_t File64Type = 3;
// When this flag is set, a size follows the flags and tells how many bytes of data come after the
// header.
constexpr std::uint16_t FlagAddSize = 0x0001;
constexpr std::uint32_t AttributeDirectory = 0x10;

// A file that cannot be opened gives an empty vector, not an error, and ReadMembers then finds no
// members in it.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Reads count bytes, lowest first, by starting at the highest: 34 12 in hex gives 0x12, then
// 0x1234. A read past the end throws, since at() checks the index.
std::uint64_t Le(const std::vector<std::uint8_t>& bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int i = count; i-- > 0;) value = (value << 8) | bytes.at(at + static_cast<std::size_t>(i));
  return value;
}

// One file header and where its packed bytes lie.
struct AceMember {
  std::string name;
  AceMethodFields fields;
  std::uint32_t attributes = 0;
  // The length after unpacking; packedSize is the length in the archive.
  std::uint64_t storedSize = 0;
  std::uint64_t packedSize = 0;
  std::uint32_t crc = 0;
  std::size_t dataAt = 0;
};

// The file headers of an archive that starts with its main header.
std::vector<AceMember> ReadMembers(const std::vector<std::uint8_t>& file) {
  std::vector<AceMember> members;
  std::size_t at = 0;
  // Seven bytes cover the fixed start of a block: two that are not read here, two of size, one of
  // type and two of flags. With fewer left, the walk ends.
  while (at + 7 <= file.size()) {
    const std::size_t size = Le(file, at + 2, 2);
    const std::uint8_t type = file[at + 4];
    const std::uint16_t flags = static_cast<std::uint16_t>(Le(file, at + 5, 2));
    const bool wide = type == File64Type;
    std::uint64_t addSize = 0;
    // Read for every block type, not just files, because the step to the next block needs it.
    // Without the flag it stays 0.
    if (flags & FlagAddSize) addSize = Le(file, at + 7, wide ? 8 : 4);
    if (type == File32Type || type == File64Type) {
      // Two sizes follow the flags, packed first and then unpacked, of 8 bytes each in the wide
      // form and 4 in the other. So rest is at + 23 or at + 15.
      const std::size_t sizes = wide ? 16 : 8;
      const std::size_t rest = at + 7 + sizes;  // time, attributes, CRC, method...
      AceMember member;
      member.packedSize = addSize;
      // The second of the two sizes: 4 bytes at at + 11, or 8 bytes at at + 15 in the wide form.
      member.storedSize = Le(file, at + 7 + sizes / 2, static_cast<int>(sizes / 2));
      member.attributes = static_cast<std::uint32_t>(Le(file, rest + 4, 4));
      member.crc = static_cast<std::uint32_t>(Le(file, rest + 8, 4));
      member.fields.method = file.at(rest + 12);
      member.fields.quality = file.at(rest + 13);
      member.fields.parameters = static_cast<unsigned>(Le(file, rest + 14, 2));
      member.fields.flags = flags;
      const std::size_t nameSize = Le(file, rest + 18, 2);
      member.name.assign(file.begin() + static_cast<std::ptrdiff_t>(rest + 20),
                         file.begin() + static_cast<std::ptrdiff_t>(rest + 20 + nameSize));
      // The names are later looked up among relative paths from the file system, which use forward
      // slashes.
      for (char& c : member.name) {
        if (c == '\\') c = '/';
      }
      // The header size counts from the type byte, 4 bytes into the block. With a size of 31 and
      // 100 packed bytes, data starts at at + 35 and the next block at at + 135.
      member.dataAt = at + 4 + size;
      members.push_back(member);
    }
    at += 4 + size + addSize;
  }
  return members;
}

// What the reference reader extracts from archive (with its volumes), by
// member name.
std::map<std::string, std::string> ReferenceBytes(const fs::path& archive) {
  // The process id keeps test processes that run side by side apart. Archives with equal file
  // names within one process share the directory, so it is emptied before each use.
  const fs::path out =
      fs::temp_directory_path() /
      ("sb_ace_reference_" + std::to_string(::getpid()) + "_" + archive.filename().string());
  fs::remove_all(out);
  fs::create_directories(out);
  const sbtest::RunOutput run =
      sbtest::RunCommand(sbtest::NeededProgram("python3"),
                         {Reference.string(), "-x", "-b", "-d", out.string(), archive.string()});
  // Not fatal: after a failed run the map holds whatever was extracted, and the comparisons that
  // follow report what is missing.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::map<std::string, std::string> bytes;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    // Directories get no entry in the map, so callers must not look them up.
    if (!entry.is_regular_file()) continue;
    bytes[fs::relative(entry.path(), out).string()] = sbtest::ReadFile(entry.path().string());
  }
  fs::remove_all(out);
  return bytes;
}

struct Decoded {
  Outcome outcome;
  std::string bytes;
};

// The state is changed by the call and carries over to the next member. The length given to the
// decoder comes from member.packedSize, not from the span, so a caller that shortens the bytes has
// to set both.
Decoded Decode(AceSolidState& state, const AceMember& member, std::span<const std::uint8_t> packed,
               const Limits& limits = {}) {
  MemoryInput in(packed);
  StringSink sink(static_cast<std::size_t>(member.storedSize) + 1);
  Decoded decoded;
  decoded.outcome = sb::decode::DecodeAceMember(state, member.fields, in, member.storedSize,
                                                member.packedSize, member.crc, sink, limits);
  decoded.bytes = sink.Bytes();
  return decoded;
}

// A view into file, not a copy, so file must outlive it. The member's range has to lie within
// file, as subspan does not check it.
std::span<const std::uint8_t> Packed(const std::vector<std::uint8_t>& file,
                                     const AceMember& member) {
  return std::span<const std::uint8_t>(file).subspan(member.dataAt,
                                                     static_cast<std::size_t>(member.packedSize));
}

// The archives of one volume each.
std::vector<fs::path> SingleArchives() {
  std::vector<fs::path> archives;
  for (const fs::path& root : {AceMethods, SharedRoot / "realfiles"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      std::string extension = entry.path().extension().string();
      // Lower-cased so that .ACE files are found as well; the cast to unsigned char is needed
      // because tolower is undefined for negative values.
      for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (entry.is_regular_file() && extension == ".ace" && entry.path().parent_path() != Volumes)
        archives.push_back(entry.path());
    }
  }
  // Directory iteration has no fixed order, so sorting gives the same sequence on each run.
  std::sort(archives.begin(), archives.end());
  return archives;
}

void CheckArchive(const fs::path& path, int& decodedMembers) {
  const std::vector<std::uint8_t> file = ReadBytes(path);
  const std::map<std::string, std::string> expected = ReferenceBytes(path);
  // One state for the whole archive: a solid member may refer back to data of the members before
  // it.
  AceSolidState state;
  for (const AceMember& member : ReadMembers(file)) {
    const Decoded decoded = Decode(state, member, Packed(file, member));
    const std::string what = path.string() + " member " + member.name;
    EXPECT_EQ(decoded.outcome.result, Result::Ok) << what << ": " << decoded.outcome.detail;
    EXPECT_EQ(decoded.outcome.written, member.storedSize) << what;
    // Directories are decoded like the rest, so the state sees each member, but the reference map
    // has no bytes to compare them with.
    if (member.attributes & AttributeDirectory) continue;
    auto found = expected.find(member.name);
    ASSERT_NE(found, expected.end()) << what << " is not among the reference's files";
    // Compared inside EXPECT_TRUE so that a mismatch prints one line and not the full content of
    // both files.
    EXPECT_TRUE(decoded.bytes == found->second) << what << " differs from the reference's bytes";
    ++decodedMembers;
  }
}

TEST(AceMethods, RealArchivesDecodeAsTheReferenceReads) {
  if (!fs::exists(SharedRoot))
    GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  SB_NEED_PROGRAM("python3");
  int decodedMembers = 0;
  const std::vector<fs::path> archives = SingleArchives();
  // The lower bounds here and after the loop keep the test from passing when few or no archives
  // are found, or none of their members is compared.
  EXPECT_GE(archives.size(), 3u);
  for (const fs::path& path : archives) CheckArchive(path, decodedMembers);
  EXPECT_GE(decodedMembers, 3);
}

// The volumes of one set, in order: .ace, .c00, .c01, ...
std::vector<fs::path> VolumeSet() {
  std::vector<fs::path> volumes = {Volumes / "unarc.ace"};
  for (int n = 0;; ++n) {
    char extension[16];
    // At least two digits, so the names run .c00, .c01 and on. The first missing number ends the
    // set.
    std::snprintf(extension, sizeof extension, ".c%02d", n);
    fs::path next = Volumes / ("unarc" + std::string(extension));
    if (!fs::exists(next)) break;
    volumes.push_back(next);
  }
  return volumes;
}

// A member that spans volumes decodes from its parts chained; a part alone
// is left as continued in another volume.
TEST(AceMethods, MemberAcrossVolumesDecodesFromItsChainedParts) {
  if (!fs::exists(SharedRoot))
    GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  SB_NEED_PROGRAM("python3");
  const std::vector<fs::path> volumes = VolumeSet();
  ASSERT_GE(volumes.size(), 2u);
  std::vector<std::uint8_t> chained;
  AceMember whole;
  for (std::size_t v = 0; v < volumes.size(); ++v) {
    const std::vector<std::uint8_t> file = ReadBytes(volumes[v]);
    const std::vector<AceMember> members = ReadMembers(file);
    ASSERT_EQ(members.size(), 1u) << volumes[v];
    const AceMember& part = members.front();
    if (v == 0) {
      // Name, method and unpacked size are taken from the first part; the CRC and the packed size
      // are replaced further on.
      whole = part;
      // A state of its own, because the refused part leaves it broken and it could not serve for
      // the whole member.
      AceSolidState alone;
      const Decoded decoded = Decode(alone, part, Packed(file, part));
      EXPECT_EQ(decoded.outcome.result, Result::Unsupported);
      EXPECT_NE(decoded.outcome.detail.find("continued in another volume"), std::string::npos);
      EXPECT_TRUE(alone.Broken());
    }
    const auto bytes = Packed(file, part);
    chained.insert(chained.end(), bytes.begin(), bytes.end());
    whole.crc = part.crc;  // the last part's header holds the whole member's
  }
  whole.packedSize = chained.size();
  // The flags still come from the first part, which was refused on its own as continued. This
  // field tells the decoder that the bytes are the chained parts.
  whole.fields.partsChained = true;
  AceSolidState state;
  const Decoded decoded = Decode(state, whole, chained);
  EXPECT_EQ(decoded.outcome.result, Result::Ok) << decoded.outcome.detail;
  EXPECT_EQ(decoded.outcome.written, whole.storedSize);
  const std::map<std::string, std::string> expected = ReferenceBytes(volumes.front());
  ASSERT_EQ(expected.count(whole.name), 1u);
  EXPECT_TRUE(decoded.bytes == expected.at(whole.name));
}

// The members that the damage tests take: each archive's first file.
struct Victim {
  // Kept with the member because the packed bytes are taken as a view into it.
  std::vector<std::uint8_t> file;
  AceMember member;
};

std::vector<Victim> Victims() {
  std::vector<Victim> victims;
  for (const char* name : {"license1.ace", "license2.ace"}) {
    Victim victim;
    victim.file = ReadBytes(AceMethods / name);
    // The first member has nothing before it in the archive, so it decodes from a fresh state.
    // at() throws if the archive gave no members.
    victim.member = ReadMembers(victim.file).at(0);
    victims.push_back(victim);
  }
  return victims;
}

TEST(AceMethods, EveryTruncationEndsWithAReason) {
  if (!fs::exists(SharedRoot))
    GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  for (const Victim& victim : Victims()) {
    const auto packed = Packed(victim.file, victim.member);
    AceSolidState first;
    const std::string whole = Decode(first, victim.member, packed).bytes;
    for (std::size_t cut = 0; cut < packed.size(); ++cut) {
      AceSolidState state;
      AceMember member = victim.member;
      // Set along with the shortened span, so the decoder is told of a shorter member and is not
      // left to run past the given bytes.
      member.packedSize = cut;
      const Decoded decoded = Decode(state, member, packed.first(cut));
      ASSERT_LE(decoded.outcome.written, member.storedSize);
      ASSERT_EQ(decoded.outcome.written, decoded.bytes.size());
      // Success is allowed only within the last 4 bytes: of 1000 packed bytes, a cut at 996 may
      // still decode in full, but one at 995 must end as CutShort.
      if (decoded.outcome.result == Result::Ok) {
        // Only the padding of the last word may go.
        ASSERT_GE(cut + 4, packed.size()) << victim.member.name << " cut at " << cut;
        ASSERT_TRUE(decoded.bytes == whole);
      } else {
        ASSERT_EQ(decoded.outcome.result, Result::CutShort)
            << "cut at " << cut << ": " << decoded.outcome.detail;
      }
    }
  }
}

TEST(AceMethods, FlippedBytesEndWithAReason) {
  if (!fs::exists(SharedRoot))
    GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  // A fixed seed gives the same flips on every run, so a failing round can be repeated.
  std::mt19937 random(20240516);
  std::map<Result, int> seen;
  for (const Victim& victim : Victims()) {
    const auto packed = Packed(victim.file, victim.member);
    for (int round = 0; round < 400; ++round) {
      std::vector<std::uint8_t> bytes(packed.begin(), packed.end());
      // One to three flips of a single bit each. Two may hit the same bit and cancel out, and a
      // flip in unused padding may do nothing, so no round is required to fail.
      const int flips = 1 + static_cast<int>(random() % 3);
      for (int f = 0; f < flips; ++f)
        bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      AceSolidState state;
      const Decoded decoded = Decode(state, victim.member, bytes);
      ASSERT_LE(decoded.outcome.written, victim.member.storedSize);
      ++seen[decoded.outcome.result];
    }
  }
  // Only over all 800 rounds together must some damage be noticed; the subscript gives 0 for a
  // result that did not occur.
  EXPECT_GT(seen[Result::Damaged] + seen[Result::BadCrc], 0);
}

TEST(AceMethods, RefusesWhatItMustNotDecode) {
  AceSolidState state;
  const std::vector<std::uint8_t> packed(16, 0);
  AceMember member;
  member.storedSize = 100;
  member.packedSize = packed.size();
  member.fields.method = 1;
  // The password flag alone decides this case, since the packed bytes are just zeros.
  member.fields.flags = sb::decode::AceFlagPassword;
  EXPECT_EQ(Decode(state, member, packed).outcome.result, Result::Encrypted);
  member.fields.flags = 0;
  member.fields.parameters = 15;  // 32 MiB
  Limits limits;
  // 2 to the 24th is 16 MiB, half of the 32 MiB that the member asks for.
  limits.maxDictionary = std::uint64_t{1} << 24;
  EXPECT_EQ(Decode(state, member, packed, limits).outcome.result, Result::OverLimit);
  member.fields.method = 7;
  // The default limits apply again here, so the answer comes from the unknown method and not from
  // the lowered dictionary limit.
  EXPECT_EQ(Decode(state, member, packed).outcome.result, Result::Unsupported);
  member.fields.method = 0;
  member.fields.parameters = 0;
  // With method 0, the 16 packed bytes run out before the 100 that the member should give.
  EXPECT_EQ(Decode(state, member, packed).outcome.result, Result::CutShort);
}

}  // namespace
