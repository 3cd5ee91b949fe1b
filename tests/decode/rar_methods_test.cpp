// The RAR members of the shared files, decoded through one state an archive
// against their stored sizes and CRCs and against the bytes that unar
// extracts; a member across volumes from its chained parts; then members cut
// short and with bytes flipped, which end with a reason.
#include "decode/rar_methods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "decode/rar_blake2.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using sb::decode::Limits;
using sb::decode::MemoryInput;
using sb::decode::Outcome;
using sb::decode::RarMethodFields;
using sb::decode::RarSolidState;
using sb::decode::Result;
using sb::decode::StringSink;

const fs::path SharedRoot = "/work/shared";
const fs::path Methods = SharedRoot / "methods";
const fs::path RealFiles = SharedRoot / "realfiles";
const fs::path Volumes = Methods / "rar/multi";
const fs::path Fixtures = fs::path(SB_FIXTURE_DIR) / "decode/rar";
constexpr char NoShared[] = "the real files (../shared) are not beside the checkout";

constexpr std::size_t Marker15Size = 7;
constexpr std::size_t Marker50Size = 8;
constexpr std::uint8_t FileBlock15 = 0x74;
constexpr std::uint8_t EndBlock15 = 0x7B;
constexpr std::uint16_t LongBlock15 = 0x8000;
constexpr std::uint16_t LargeFile15 = 0x0100;
constexpr std::uint16_t DirectoryBits15 = 0x00E0;
constexpr std::uint64_t FileHeader50 = 2;
constexpr std::uint64_t EndHeader50 = 5;
constexpr std::uint64_t HasExtra50 = 0x01;
constexpr std::uint64_t HasData50 = 0x02;
constexpr std::uint64_t Directory50 = 0x01;
constexpr std::uint64_t HasTime50 = 0x02;
constexpr std::uint64_t HasCrc50 = 0x04;
constexpr std::uint64_t EncryptionRecord50 = 1;

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  const std::string bytes = sbtest::ReadFile(path.string());
  return {bytes.begin(), bytes.end()};
}

// count bytes at at, low byte first.
std::uint64_t Le(const std::vector<std::uint8_t>& bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int shift = 0; shift < 8 * count; shift += 8) {
    value |= std::uint64_t{bytes.at(at++)} << shift;
  }
  return value;
}

// A file header and where its packed bytes lie.
struct RarMember {
  std::string name;
  RarMethodFields fields;
  std::uint64_t storedSize = 0;
  std::uint64_t packedSize = 0;
  std::uint32_t crc = 0;
  std::size_t dataAt = 0;
  bool directory = false;
};

std::vector<RarMember> ReadMembers15(const std::vector<std::uint8_t>& file) {
  std::vector<RarMember> members;
  std::size_t at = Marker15Size;
  while (at + 7 <= file.size()) {
    const std::uint8_t type = file[at + 2];
    const auto flags = static_cast<std::uint16_t>(Le(file, at + 3, 2));
    const std::size_t headSize = Le(file, at + 5, 2);
    if (headSize < 7 || type == EndBlock15) break;
    std::uint64_t dataSize = (flags & LongBlock15) ? Le(file, at + 7, 4) : 0;
    if (type == FileBlock15) {
      RarMember member;
      const bool large = (flags & LargeFile15) != 0;
      member.packedSize = dataSize + (large ? Le(file, at + 32, 4) << 32 : 0);
      dataSize = member.packedSize;
      member.storedSize = Le(file, at + 11, 4) + (large ? Le(file, at + 36, 4) << 32 : 0);
      member.crc = static_cast<std::uint32_t>(Le(file, at + 16, 4));
      member.fields = sb::decode::RarFieldsOf15(flags, file[at + 24], file[at + 25]);
      const std::size_t nameSize = Le(file, at + 26, 2);
      const std::size_t nameAt = at + (large ? 40 : 32);
      std::string name(file.begin() + static_cast<std::ptrdiff_t>(nameAt),
                       file.begin() + static_cast<std::ptrdiff_t>(nameAt + nameSize));
      name = name.substr(0, name.find('\0'));  // a Unicode form may follow
      for (char& c : name) c = c == '\\' ? '/' : c;
      member.name = name;
      member.directory = (flags & DirectoryBits15) == DirectoryBits15;
      member.dataAt = at + headSize;
      members.push_back(member);
    }
    at += headSize + dataSize;
  }
  return members;
}

// RAR 5's numbers: 7 bits a byte, low first.
std::uint64_t Var(const std::vector<std::uint8_t>& bytes, std::size_t& at) {
  std::uint64_t value = 0;
  for (unsigned shift = 0; shift < 64; shift += 7) {
    const std::uint8_t byte = bytes.at(at++);
    value |= std::uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) break;
  }
  return value;
}

std::vector<RarMember> ReadMembers50(const std::vector<std::uint8_t>& file) {
  std::vector<RarMember> members;
  std::size_t at = Marker50Size;
  while (at + 7 <= file.size()) {
    std::size_t field = at + 4;
    const std::uint64_t size = Var(file, field);
    const std::size_t headerEnd = field + size;
    const std::uint64_t type = Var(file, field);
    const std::uint64_t flags = Var(file, field);
    const std::uint64_t extraSize = (flags & HasExtra50) ? Var(file, field) : 0;
    const std::uint64_t dataSize = (flags & HasData50) ? Var(file, field) : 0;
    if (type == EndHeader50) break;
    if (type == FileHeader50) {
      RarMember member;
      const std::uint64_t fileFlags = Var(file, field);
      member.storedSize = Var(file, field);
      Var(file, field);  // attributes
      if (fileFlags & HasTime50) field += 4;
      if (fileFlags & HasCrc50) {
        member.crc = static_cast<std::uint32_t>(Le(file, field, 4));
        field += 4;
      }
      const std::uint64_t compression = Var(file, field);
      Var(file, field);  // host system
      const std::size_t nameSize = Var(file, field);
      member.name.assign(file.begin() + static_cast<std::ptrdiff_t>(field),
                         file.begin() + static_cast<std::ptrdiff_t>(field + nameSize));
      bool encrypted = false;
      for (std::size_t record = headerEnd - extraSize; record < headerEnd;) {
        const std::uint64_t recordSize = Var(file, record);
        std::size_t recordType = record;
        if (Var(file, recordType) == EncryptionRecord50) encrypted = true;
        record += recordSize;
      }
      member.fields = sb::decode::RarFieldsOf50(compression, flags, fileFlags, encrypted);
      sb::decode::RarBlake2Of50(std::span<const std::uint8_t>(file).subspan(
                                    headerEnd - extraSize, static_cast<std::size_t>(extraSize)),
                                member.fields);
      member.directory = (fileFlags & Directory50) != 0;
      member.packedSize = dataSize;
      member.dataAt = headerEnd;
      members.push_back(member);
    }
    at = headerEnd + dataSize;
  }
  return members;
}

std::vector<RarMember> ReadMembers(const std::vector<std::uint8_t>& file) {
  if (file.size() >= Marker50Size && file[6] == 1) return ReadMembers50(file);
  return ReadMembers15(file);
}

std::span<const std::uint8_t> Packed(const std::vector<std::uint8_t>& file,
                                     const RarMember& member) {
  // A header may claim more than the file holds.
  const std::size_t at = std::min(member.dataAt, file.size());
  const auto size =
      static_cast<std::size_t>(std::min<std::uint64_t>(member.packedSize, file.size() - at));
  return std::span<const std::uint8_t>(file).subspan(at, size);
}

// What unar extracts, by the names in the archive. A member that unar
// fails on (it stops inside one of acid-70a.rar's pictures, whose bytes our
// decoding matches to the header's CRC) is left out: its CRC is the check.
std::map<std::string, std::string> ReferenceBytes(const fs::path& archive) {
  sbtest::ScratchDir out;
  const sbtest::RunOutput run = sbtest::RunCommand(
      sbtest::NeededProgram("unar"), {"-f", "-D", "-o", out.path(), archive.string()});
  std::map<std::string, std::string> bytes;
  for (const auto& entry : fs::recursive_directory_iterator(out.path())) {
    if (!entry.is_regular_file()) continue;
    bytes[fs::relative(entry.path(), out.path()).string()] =
        sbtest::ReadFile(entry.path().string());
  }
  std::istringstream lines(run.out + run.err);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t failed = line.find("... Failed!");
    const std::size_t size = line.rfind("  (", failed);
    if (failed == std::string::npos || size == std::string::npos) continue;
    const std::size_t name = line.find_first_not_of(' ');
    bytes.erase(line.substr(name, size - name));
  }
  return bytes;
}

// What a decoding made, and how it ended.
struct Decoded {
  std::string bytes;
  Outcome outcome;
};

Decoded Decode(RarSolidState& state, const RarMember& member, std::span<const std::uint8_t> packed,
               const Limits& limits = {}) {
  MemoryInput in(packed);
  StringSink sink(static_cast<std::size_t>(member.storedSize) + 1);
  Decoded decoded;
  decoded.outcome = sb::decode::DecodeRarMember(state, member.fields, in, member.storedSize,
                                                member.packedSize, member.crc, sink, limits);
  decoded.bytes = sink.Bytes();
  return decoded;
}

// The RAR files of the shared trees that are whole archives of one volume.
std::vector<fs::path> SingleArchives() {
  std::vector<fs::path> archives = {Methods / "acid-70a.rar"};
  for (const auto& entry : fs::recursive_directory_iterator(RealFiles)) {
    std::string extension = entry.path().extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (entry.is_regular_file() && extension == ".rar") archives.push_back(entry.path());
  }
  return archives;
}

TEST(RarMethods, RealArchivesDecodeAsUnarReadsThem) {
  if (!fs::exists(SharedRoot)) GTEST_SKIP() << NoShared;
  SB_NEED_PROGRAM("unar");
  int decoded = 0;
  int compared = 0;
  for (const fs::path& path : SingleArchives()) {
    const std::vector<std::uint8_t> file = ReadBytes(path);
    const std::map<std::string, std::string> expected = ReferenceBytes(path);
    RarSolidState state;
    for (const RarMember& member : ReadMembers(file)) {
      const std::string what = path.string() + " member " + member.name;
      const Decoded result = Decode(state, member, Packed(file, member));
      EXPECT_EQ(result.outcome.result, Result::Ok) << what << ": " << result.outcome.detail;
      EXPECT_EQ(result.outcome.written, member.storedSize) << what;
      if (member.directory) continue;
      const auto found = expected.find(member.name);
      ++decoded;
      if (found == expected.end()) continue;
      EXPECT_TRUE(result.bytes == found->second) << what << " differs from unar's bytes";
      ++compared;
    }
  }
  EXPECT_GE(decoded, 28);
  EXPECT_GE(compared, 27);
}

// A member that spans volumes decodes from its parts chained; a part alone
// is left as continued in another volume.
TEST(RarMethods, MemberAcrossVolumesDecodesFromItsChainedParts) {
  if (!fs::exists(SharedRoot)) GTEST_SKIP() << NoShared;
  SB_NEED_PROGRAM("unar");
  std::vector<std::uint8_t> chained;
  RarMember whole;
  for (int part = 1; fs::exists(Volumes / ("unarc.part" + std::to_string(part) + ".rar")); ++part) {
    const std::vector<std::uint8_t> file =
        ReadBytes(Volumes / ("unarc.part" + std::to_string(part) + ".rar"));
    const std::vector<RarMember> members = ReadMembers(file);
    ASSERT_EQ(members.size(), 1u);
    const RarMember& piece = members.front();
    if (part == 1) {
      whole = piece;
      RarSolidState alone;
      const Decoded decoded = Decode(alone, piece, Packed(file, piece));
      EXPECT_EQ(decoded.outcome.result, Result::Unsupported);
      EXPECT_NE(decoded.outcome.detail.find("continued in another volume"), std::string::npos);
      EXPECT_TRUE(alone.Broken());
    }
    const auto bytes = Packed(file, piece);
    chained.insert(chained.end(), bytes.begin(), bytes.end());
    whole.crc = piece.crc;  // the last part's header holds the whole member's
    whole.fields.hasCrc = piece.fields.hasCrc;
  }
  ASSERT_FALSE(chained.empty());
  whole.packedSize = chained.size();
  whole.fields.partsChained = true;
  RarSolidState state;
  const Decoded decoded = Decode(state, whole, chained);
  EXPECT_EQ(decoded.outcome.result, Result::Ok) << decoded.outcome.detail;
  EXPECT_EQ(decoded.outcome.written, whole.storedSize);
  const std::map<std::string, std::string> expected = ReferenceBytes(Volumes / "unarc.part1.rar");
  ASSERT_EQ(expected.count(whole.name), 1u);
  EXPECT_TRUE(decoded.bytes == expected.at(whole.name));
}

TEST(RarMethods, EncryptedAndHugeDictionariesAreRefused) {
  RarMethodFields fields = sb::decode::RarFieldsOf15(0x0004, 29, 0x33);
  RarMember member;
  member.fields = fields;
  member.storedSize = 10;
  member.packedSize = 4;
  const std::vector<std::uint8_t> packed(4, 0x55);
  RarSolidState state;
  EXPECT_EQ(Decode(state, member, packed).outcome.result, Result::Encrypted);
  EXPECT_TRUE(state.Broken());
  member.fields = sb::decode::RarFieldsOf15(0x00C0, 29, 0x33);  // 4 MiB
  Limits small;
  small.maxDictionary = std::uint64_t{1} << 20;
  RarSolidState other;
  EXPECT_EQ(Decode(other, member, packed, small).outcome.result, Result::OverLimit);
  member.fields = sb::decode::RarFieldsOf15(0, 13, 0x33);
  EXPECT_EQ(Decode(other, member, packed).outcome.result, Result::Unsupported);
}

// --- Streams made here, for the versions the shared files lack ----------
//
// No RAR 1.5 member and no RAR 2.0 audio block is among the shared files,
// and Debian has no RAR packer. So streams are made: arbitrary bits for RAR
// 1.5 (whose codes are fixed and complete, so that any bits decode, mostly
// to the end), and for RAR 2.0 complete tables followed
// by arbitrary bits. unar reads them too (it keeps what it made when the
// CRC differs), and where both make the whole stored size, or we stop on a
// fault, our bytes are unar's.

class BitWriter {
 public:
  void Put(std::uint32_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) bits_.push_back(((value >> i) & 1) != 0);
  }
  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> bytes((bits_.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits_.size(); ++i) {
      if (bits_[i]) bytes[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    }
    return bytes;
  }

 private:
  std::vector<bool> bits_;
};

std::uint32_t Crc32Of(std::span<const std::uint8_t> bytes) {
  sb::decode::NullSink none;
  sb::decode::CrcSink crc(sb::decode::CrcSink::Kind::Crc32, none);
  crc.Write(bytes);
  return crc.Value();
}

void AppendBlock15(std::vector<std::uint8_t>& out, std::uint8_t type, std::uint16_t flags,
                   const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> header = {type, static_cast<std::uint8_t>(flags),
                                      static_cast<std::uint8_t>(flags >> 8)};
  const std::size_t size = 7 + body.size();
  header.push_back(static_cast<std::uint8_t>(size));
  header.push_back(static_cast<std::uint8_t>(size >> 8));
  header.insert(header.end(), body.begin(), body.end());
  const std::uint32_t crc = Crc32Of(header);
  out.push_back(static_cast<std::uint8_t>(crc));
  out.push_back(static_cast<std::uint8_t>(crc >> 8));
  out.insert(out.end(), header.begin(), header.end());
}

void AppendLe(std::vector<std::uint8_t>& out, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

struct MadeMember {
  std::vector<std::uint8_t> packed;
  std::uint32_t storedSize = 0;
  std::uint32_t crc = 0;
  std::uint16_t flags = 0;
};

constexpr std::uint16_t SolidArchive15 = 0x0008;
constexpr std::uint16_t SolidMember15 = 0x0010;

// An archive of members named a.bin, b.bin, ...
std::vector<std::uint8_t> Archive15(const std::vector<MadeMember>& members, unsigned version,
                                    std::uint16_t mainFlags) {
  constexpr std::uint8_t MainBlock = 0x73;
  constexpr std::uint16_t Method = 0x33;
  constexpr std::uint32_t Stamp = 0x21210000;
  constexpr std::uint32_t Archive = 0x20;
  std::vector<std::uint8_t> out = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
  AppendBlock15(out, MainBlock, mainFlags, std::vector<std::uint8_t>(6, 0));
  char name = 'a';
  for (const MadeMember& member : members) {
    std::vector<std::uint8_t> body;
    AppendLe(body, member.packed.size(), 4);
    AppendLe(body, member.storedSize, 4);
    AppendLe(body, 0, 1);  // host system
    AppendLe(body, member.crc, 4);
    AppendLe(body, Stamp, 4);
    AppendLe(body, version, 1);
    AppendLe(body, Method, 1);
    AppendLe(body, 5, 2);
    AppendLe(body, Archive, 4);
    body.insert(body.end(), {static_cast<std::uint8_t>(name++), '.', 'b', 'i', 'n'});
    AppendBlock15(out, FileBlock15, LongBlock15 | member.flags, body);
    out.insert(out.end(), member.packed.begin(), member.packed.end());
  }
  AppendBlock15(out, EndBlock15, 0, {});
  return out;
}

std::vector<std::uint8_t> Archive15(const std::vector<std::uint8_t>& packed,
                                    std::uint32_t storedSize, unsigned version) {
  // The CRC: no stream made from arbitrary bits matches one.
  return Archive15({{packed, storedSize, 0, 0}}, version, 0);
}

// Complete tables for RAR 2.0: the length code has lengths 4, 5, 6, 8 and
// 9 and the repeat (of 3 to 6), in 2 and 3 bits; each run is its length
// and then repeats of it.
struct LengthRun {
  unsigned length;
  unsigned count;
};

// RAR 2.9's length code has 20 lengths and repeats of 3 to 10.
void PutLengthRuns(BitWriter& bits, const std::vector<LengthRun>& runs, bool rar29 = false) {
  const std::map<unsigned, std::pair<unsigned, unsigned>> codes = {
      {4, {0, 2}}, {5, {1, 2}}, {6, {4, 3}}, {8, {5, 3}}, {9, {6, 3}}, {16, {7, 3}}};
  for (unsigned symbol = 0; symbol < (rar29 ? 20u : 19u); ++symbol) {
    bits.Put(codes.count(symbol) ? codes.at(symbol).second : 0, 4);
  }
  for (const LengthRun& run : runs) {
    bits.Put(codes.at(run.length).first, codes.at(run.length).second);
    for (unsigned left = run.count - 1; left > 0;) {
      const unsigned repeat = std::min(left, rar29 ? 10u : 6u);
      if (repeat >= 3) {
        bits.Put(codes.at(16).first, codes.at(16).second);
        bits.Put(repeat - 3, rar29 ? 3 : 2);
        left -= repeat;
      } else {
        bits.Put(codes.at(run.length).first, codes.at(run.length).second);
        --left;
      }
    }
  }
}

std::vector<std::uint8_t> MadeStream(unsigned version, unsigned channels, std::mt19937& random) {
  BitWriter bits;
  if (version == 20) {
    bits.Put(channels > 0 ? 1 : 0, 1);
    bits.Put(0, 1);
    if (channels > 0) {
      bits.Put(channels - 1, 2);
      std::vector<LengthRun> runs;
      for (unsigned i = 0; i < channels; ++i) runs.insert(runs.end(), {{8, 255}, {9, 2}});
      PutLengthRuns(bits, runs);
    } else {
      PutLengthRuns(bits, {{8, 214}, {9, 84}, {5, 16}, {6, 32}, {4, 4}, {5, 24}});
    }
  }
  constexpr unsigned ArbitraryBits = 60000;
  for (unsigned i = 0; i < ArbitraryBits; ++i) bits.Put(random() & 1, 1);
  return bits.Bytes();
}

struct Agreement {
  int whole = 0;   // both made the stored size
  int prefix = 0;  // we stopped on a fault, with unar's bytes up to there
};

void CheckMadeStreams(unsigned version, unsigned channels, std::uint32_t storedSize, int streams,
                      Agreement& agreed) {
  std::mt19937 random(version * 100 + channels);
  sbtest::ScratchDir scratch;
  for (int seed = 0; seed < streams; ++seed) {
    const std::vector<std::uint8_t> packed = MadeStream(version, channels, random);
    const std::vector<std::uint8_t> archive = Archive15(packed, storedSize, version);
    const std::string path = scratch.Write("s.rar", std::string(archive.begin(), archive.end()));
    sbtest::ScratchDir out;
    sbtest::RunCommand(sbtest::NeededProgram("unar"), {"-f", "-D", "-o", out.path(), path});
    const std::string theirs = fs::exists(out / "a.bin") ? sbtest::ReadFile(out / "a.bin") : "";
    RarMember member;
    member.fields = sb::decode::RarFieldsOf15(0, version, 0x33);
    member.storedSize = storedSize;
    member.packedSize = packed.size();
    RarSolidState state;
    const Decoded ours = Decode(state, member, packed);
    const std::string what = "version " + std::to_string(version) + " seed " + std::to_string(seed);
    EXPECT_NE(ours.outcome.result, Result::Ok) << what;  // the CRC is never right
    if (theirs.size() != storedSize) continue;
    if (ours.outcome.written == storedSize) {
      EXPECT_TRUE(ours.bytes == theirs) << what;
      ++agreed.whole;
    } else if (ours.outcome.result == Result::Damaged) {
      EXPECT_TRUE(ours.bytes == theirs.substr(0, ours.bytes.size())) << what;
      ++agreed.prefix;
    }
  }
}

TEST(RarMethods, MadeRar15StreamsDecodeAsUnarReadsThem) {
  SB_NEED_PROGRAM("unar");
  Agreement agreed;
  CheckMadeStreams(15, 0, 3000, 40, agreed);
  EXPECT_GE(agreed.whole, 15);
}

TEST(RarMethods, MadeRar20StreamsDecodeAsUnarReadsThem) {
  SB_NEED_PROGRAM("unar");
  Agreement lz;
  CheckMadeStreams(20, 0, 1200, 40, lz);
  EXPECT_GE(lz.whole, 8);
  Agreement audio;
  for (unsigned channels = 1; channels <= 4; ++channels) {
    CheckMadeStreams(20, channels, 1500, 20, audio);
  }
  EXPECT_GE(audio.whole, 3);
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string hex;
  for (std::uint8_t byte : bytes) {
    hex += "0123456789abcdef"[byte >> 4];
    hex += "0123456789abcdef"[byte & 15];
  }
  return hex;
}

// The values Python's hashlib gives for a BLAKE2sp tree of blake2s nodes.
TEST(RarMethods, Blake2spHashesAsTheReferenceDoes) {
  sb::decode::NullSink none;
  sb::decode::rar::Blake2spSink empty(none);
  EXPECT_EQ(Hex(empty.Digest()),
            "dd0e891776933f43c7d032b08a917e25741f8aa9a12c12e1cac8801500f2ca4f");
  std::vector<std::uint8_t> counting(1000);
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i);
  sb::decode::rar::Blake2spSink pieces(none);
  for (std::size_t at = 0, step = 1; at < counting.size(); at += step, step += 7) {
    pieces.Write(
        std::span<const std::uint8_t>(counting).subspan(at, std::min(step, counting.size() - at)));
  }
  EXPECT_EQ(Hex(pieces.Digest()),
            "7e2830f74fc7c4d224a201b46f95e37ebbfb56dddc492f8227e4d905201734b8");
}

// --- A solid archive made here -------------------------------------------
//
// Two members of RAR 2.0 or 2.9 through the tables above: literals and a
// match in the first; in the second, made with the first's tables, a match
// that reaches back into the first and literals.

// The canonical codes of lengths: (code, length) by symbol.
std::vector<std::pair<unsigned, unsigned>> CanonicalCodes(const std::vector<LengthRun>& runs,
                                                          std::size_t from, std::size_t count) {
  std::vector<unsigned> lengths;
  for (const LengthRun& run : runs) lengths.insert(lengths.end(), run.count, run.length);
  lengths = std::vector<unsigned>(lengths.begin() + static_cast<std::ptrdiff_t>(from),
                                  lengths.begin() + static_cast<std::ptrdiff_t>(from + count));
  std::vector<std::pair<unsigned, unsigned>> codes(count);
  unsigned code = 0;
  for (unsigned length = 1; length <= 16; ++length, code <<= 1) {
    for (std::size_t symbol = 0; symbol < count; ++symbol) {
      if (lengths[symbol] == length) codes[symbol] = {code++, length};
    }
  }
  return codes;
}

class SolidMaker {
 public:
  explicit SolidMaker(unsigned version) : version_(version) {
    const bool rar29 = version == 29;
    runs_ = rar29 ? std::vector<LengthRun>{{8, 213}, {9, 86}, {5, 4}, {6, 56},
                                           {4, 15},  {5, 2},  {4, 4}, {5, 24}}
                  : std::vector<LengthRun>{{8, 214}, {9, 84}, {5, 16}, {6, 32}, {4, 4}, {5, 24}};
    const std::size_t literals = rar29 ? 299 : 298;
    literals_ = CanonicalCodes(runs_, 0, literals);
    distances_ = CanonicalCodes(runs_, literals, rar29 ? 60 : 48);
  }
  void Tables() {
    if (version_ == 29) bits_.Put(0, 2);  // no PPMd, no old lengths
    if (version_ == 20) bits_.Put(0, 2);  // no audio, no old lengths
    PutLengthRuns(bits_, runs_, version_ == 29);
  }
  void Literals(const std::string& text) {
    for (char c : text) {
      Put(literals_[static_cast<std::uint8_t>(c)]);
      made_ += c;
    }
  }
  // A match of 3 bytes from distance 1 to 32 back: the slots whose extra
  // bits come as they are in both versions.
  void Match(unsigned distance) {
    constexpr unsigned PlainSlots = 10;
    unsigned base = 0;
    for (unsigned slot = 0; slot < PlainSlots; ++slot) {
      const unsigned extra = slot < 4 ? 0 : slot / 2 - 1;
      if (distance <= base + (1u << extra)) {
        Put(literals_[version_ == 29 ? 271 : 270]);
        Put(distances_[slot]);
        bits_.Put(distance - base - 1, extra);
        break;
      }
      base += 1u << extra;
    }
    for (int i = 0; i < 3; ++i) made_ += made_[made_.size() - distance];
  }
  // The member ends: RAR 2.9 says so, and whether the next brings tables.
  MadeMember End(std::uint16_t flags, bool newTables = false) {
    if (version_ == 29) {
      Put(literals_[256]);
      bits_.Put(0, 1);
      bits_.Put(newTables ? 1 : 0, 1);
    }
    MadeMember member;
    member.packed = bits_.Bytes();
    const std::string text = made_.substr(start_);
    member.storedSize = static_cast<std::uint32_t>(text.size());
    member.crc =
        Crc32Of(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    member.flags = flags;
    bits_ = BitWriter();
    start_ = made_.size();
    return member;
  }

 private:
  void Put(std::pair<unsigned, unsigned> code) { bits_.Put(code.first, code.second); }

  unsigned version_;
  std::vector<LengthRun> runs_;
  std::vector<std::pair<unsigned, unsigned>> literals_, distances_;
  BitWriter bits_;
  std::string made_;
  std::size_t start_ = 0;
};

TEST(RarMethods, MadeSolidMembersGoOnFromTheOneBefore) {
  SB_NEED_PROGRAM("unar");
  // RAR 2.0 goes on with the tables; RAR 2.9 either way.
  for (const auto& [version, newTables] : {std::pair{20u, false}, {29u, false}, {29u, true}}) {
    SolidMaker maker(version);
    maker.Tables();
    maker.Literals("solid goes on ");
    maker.Match(8);
    maker.Literals(" from");
    const MadeMember first = maker.End(0, newTables);
    if (newTables) maker.Tables();
    maker.Match(first.storedSize);
    maker.Literals(" and then some");
    const MadeMember second = maker.End(SolidMember15);
    const std::vector<std::uint8_t> archive = Archive15({first, second}, version, SolidArchive15);
    sbtest::ScratchDir scratch;
    const std::string path = scratch.Write("s.rar", std::string(archive.begin(), archive.end()));
    const std::map<std::string, std::string> expected = ReferenceBytes(path);
    const std::vector<RarMember> members = ReadMembers(archive);
    ASSERT_EQ(members.size(), 2u);
    ASSERT_EQ(expected.size(), 2u) << "unar reads the made archive of version " << version;
    RarSolidState state;
    for (const RarMember& member : members) {
      const Decoded decoded = Decode(state, member, Packed(archive, member));
      const std::string what = "version " + std::to_string(version) + " " + member.name;
      EXPECT_EQ(decoded.outcome.result, Result::Ok) << what << ": " << decoded.outcome.detail;
      EXPECT_TRUE(decoded.bytes == expected.at(member.name)) << what;
    }
    // Alone, the second member lacks the tables and window it goes on from.
    RarSolidState fresh;
    EXPECT_NE(Decode(fresh, members[1], Packed(archive, members[1])).outcome.result, Result::Ok);
  }
}

// The members the damage tests take: small ones of each version there is.
struct Victim {
  std::vector<std::uint8_t> file;
  RarMember member;
};

std::vector<Victim> Victims() {
  std::vector<Victim> victims;
  const std::vector<std::uint8_t> acid = ReadBytes(Methods / "acid-70a.rar");
  for (const RarMember& member : ReadMembers(acid)) {
    if (member.name == "AcidView/AcidView.bat" || member.name == "file_id.diz" ||
        member.name == "AcidView/AcidView.fnt")
      victims.push_back({acid, member});
  }
  const std::vector<std::uint8_t> small = ReadBytes(RealFiles / "archives/negatives/t.rar");
  for (const RarMember& member : ReadMembers(small)) {
    if (!member.directory) victims.push_back({small, member});
  }
  return victims;
}

void ExpectWithinBounds(const Decoded& decoded, const RarMember& member, const std::string& whole,
                        const std::string& what) {
  EXPECT_LE(decoded.outcome.written, member.storedSize) << what;
  EXPECT_EQ(decoded.outcome.written, decoded.bytes.size()) << what;
  if (decoded.outcome.result == Result::Ok) {
    EXPECT_TRUE(decoded.bytes == whole) << what;
  }
}

// RAR 2.9's PPMd blocks: libarchive's test archives (tests/fixtures/decode/
// rar/README.md), made by RAR itself. Every member of each decodes to its
// CRC, and to the bytes unar extracts.
struct PpmdCase {
  const char* file;
  int members;  // with data, all of them Ok
};
const PpmdCase PpmdCases[] = {
    // Three PPMd members, each a block of its own, and a stored link.
    {"rar29_ppmd_best.rar", 4},
    // 230 MiB of text in PPMd blocks and LZ blocks by turns, the PPMd ones
    // going on with the model of the one before.
    {"rar29_ppmd_lz_switch.rar", 1},
};

TEST(RarMethods, PpmdBlocksDecodeAsUnarReadsThem) {
  for (const PpmdCase& c : PpmdCases) {
    const fs::path path = Fixtures / c.file;
    const std::vector<std::uint8_t> file = ReadBytes(path);
    std::map<std::string, std::string> expected;
    if (sbtest::HaveProgram("unar")) expected = ReferenceBytes(path);
    RarSolidState state;
    int decoded = 0;
    for (const RarMember& member : ReadMembers(file)) {
      if (member.directory) continue;
      const std::string what = std::string(c.file) + " member " + member.name;
      const Decoded result = Decode(state, member, Packed(file, member));
      EXPECT_EQ(result.outcome.result, Result::Ok) << what << ": " << result.outcome.detail;
      EXPECT_EQ(result.bytes.size(), member.storedSize) << what;
      ++decoded;
      const auto found = expected.find(member.name);
      if (found != expected.end()) {
        EXPECT_TRUE(result.bytes == found->second) << what << " differs from unar's bytes";
      } else {
        EXPECT_FALSE(sbtest::HaveProgram("unar") && member.storedSize > 0 &&
                     member.fields.method != 0x30)
            << what << ": unar extracted no such file";
      }
    }
    EXPECT_EQ(decoded, c.members) << c.file;
  }
}

// A PPMd model larger than the limit is refused before it is allocated;
// the same member within a larger limit decodes.
TEST(RarMethods, PpmdModelOverTheLimitIsRefused) {
  const std::vector<std::uint8_t> file = ReadBytes(Fixtures / "rar29_ppmd_best.rar");
  const std::vector<RarMember> members = ReadMembers(file);
  ASSERT_FALSE(members.empty());
  Limits limits;
  limits.maxDictionary = std::uint64_t{1} << 20;
  RarSolidState state;
  const Decoded small = Decode(state, members[0], Packed(file, members[0]), limits);
  EXPECT_EQ(small.outcome.result, Result::OverLimit) << small.outcome.detail;
  EXPECT_EQ(small.outcome.written, 0u);
  RarSolidState fresh;
  EXPECT_EQ(Decode(fresh, members[0], Packed(file, members[0])).outcome.result, Result::Ok);
}

// Cut short anywhere, or with bytes flipped, a PPMd member ends with a
// reason, within its stored size; Ok only with the right bytes. The long
// member is cut only within its first blocks, where the decodings stay
// short.
TEST(RarMethods, DamagedPpmdMembersEndWithAReason) {
  struct Victim {
    const char* file;
    std::size_t cutsUpTo;  // 0: to the end
    std::size_t cutStep;
  };
  const Victim victims[] = {{"rar29_ppmd_best.rar", 0, 29}, {"rar29_ppmd_lz_switch.rar", 2000, 61}};
  std::mt19937 random(2029);
  for (const Victim& victim : victims) {
    const std::vector<std::uint8_t> file = ReadBytes(Fixtures / victim.file);
    const RarMember member = ReadMembers(file).front();
    const auto packed = Packed(file, member);
    RarSolidState first;
    const std::string whole = Decode(first, member, packed).bytes;
    ASSERT_EQ(whole.size(), member.storedSize) << victim.file;
    const std::size_t cutsUpTo = victim.cutsUpTo == 0 ? packed.size() : victim.cutsUpTo;
    // One state for all, as for the members of one archive that are not
    // solid: each starts afresh, with the model's memory kept.
    RarSolidState state;
    for (std::size_t cut = 0; cut < cutsUpTo; cut += victim.cutStep) {
      const Decoded decoded = Decode(state, member, packed.first(cut));
      const std::string what = std::string(victim.file) + " cut at " + std::to_string(cut);
      ExpectWithinBounds(decoded, member, whole, what);
      // The last bytes hold the code that ends the member, after its last
      // byte, and what the range coder flushes.
      if (cut + 16 < packed.size()) {
        EXPECT_NE(decoded.outcome.result, Result::Ok) << what;
      }
    }
    // Flips within the first bytes, so that each decoding stays short.
    const std::size_t reach = std::min<std::size_t>(packed.size(), 2000);
    for (int trial = 0; trial < 60; ++trial) {
      std::vector<std::uint8_t> damaged(packed.begin(), packed.begin() + reach);
      for (int flip = 0; flip < 1 + trial % 4; ++flip)
        damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      const Decoded decoded = Decode(state, member, damaged);
      ExpectWithinBounds(decoded, member, whole,
                         std::string(victim.file) + " trial " + std::to_string(trial));
    }
  }
}

TEST(RarMethods, EveryTruncationEndsWithAReason) {
  if (!fs::exists(SharedRoot)) GTEST_SKIP() << NoShared;
  const std::vector<Victim> victims = Victims();
  ASSERT_GE(victims.size(), 3u);
  for (const Victim& victim : victims) {
    const auto packed = Packed(victim.file, victim.member);
    RarSolidState first;
    const std::string whole = Decode(first, victim.member, packed).bytes;
    ASSERT_EQ(whole.size(), victim.member.storedSize) << victim.member.name;
    for (std::size_t cut = 0; cut < packed.size(); ++cut) {
      RarSolidState state;
      const Decoded decoded = Decode(state, victim.member, packed.first(cut));
      const std::string what = victim.member.name + " cut at " + std::to_string(cut);
      ExpectWithinBounds(decoded, victim.member, whole, what);
      // The last bytes may be padding the decoding never needs.
      if (cut + 2 < packed.size()) {
        EXPECT_NE(decoded.outcome.result, Result::Ok) << what;
      }
    }
  }
}

TEST(RarMethods, FlippedBytesEndWithAReason) {
  if (!fs::exists(SharedRoot)) GTEST_SKIP() << NoShared;
  std::mt19937 random(1998);
  for (const Victim& victim : Victims()) {
    const auto packed = Packed(victim.file, victim.member);
    RarSolidState first;
    const std::string whole = Decode(first, victim.member, packed).bytes;
    for (int trial = 0; trial < 200; ++trial) {
      std::vector<std::uint8_t> damaged(packed.begin(), packed.end());
      for (int flip = 0; flip < 1 + trial % 4; ++flip) {
        damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      }
      RarSolidState state;
      const Decoded decoded = Decode(state, victim.member, damaged);
      const std::string what = victim.member.name + " trial " + std::to_string(trial);
      EXPECT_LE(decoded.outcome.written, victim.member.storedSize) << what;
      EXPECT_EQ(decoded.outcome.written, decoded.bytes.size()) << what;
      if (decoded.outcome.result == Result::Ok) {
        EXPECT_TRUE(decoded.bytes == whole) << what;
      }
    }
  }
}

}  // namespace
