// What the LHA and ARJ decoder tests share: decoding a member found by
// lha_arj_archives.h, the fixtures' place, and packing samples again with
// the archivers installed here.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "decode/arj_methods.h"
#include "decode/lha_arj_archives.h"
#include "decode/lha_arj_samples.h"
#include "decode/lha_methods.h"

namespace sbtest {

enum class Family { Lha, Arj };

inline std::filesystem::path LhaArjFixtureDir() {
  return std::filesystem::path(SB_FIXTURE_DIR) / "decode" / "lha_arj";
}

inline std::vector<PackedMember> MembersOf(Family family, const std::vector<std::uint8_t>& file) {
  return family == Family::Arj ? ArjMembers(file) : LhaMembers(file);
}

// Decodes the member from packed (its packed bytes, or some changed copy of
// them) into sink, checking its CRC.
inline sb::decode::Outcome DecodeMember(Family family, const PackedMember& member,
                                        std::span<const std::uint8_t> packed,
                                        sb::decode::Sink& sink,
                                        const sb::decode::Limits& limits = {}) {
  sb::decode::MemoryInput in(packed);
  if (family == Family::Arj) {
    return sb::decode::DecodeArjMember(member.arjMethod, in, member.storedSize, member.packedSize,
                                       member.crc, sink, limits);
  }
  return sb::decode::DecodeLhaMember(member.method, in, member.storedSize, member.packedSize,
                                     static_cast<std::uint16_t>(member.crc), sink, limits);
}

inline std::string AsString(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The sample a member holds: its name without ".dat".
inline std::string SampleOf(const PackedMember& member) {
  std::string name = member.name;
  const std::size_t slash = name.find_last_of("/\\\xFF");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.size() > 4) name.resize(name.size() - 4);
  return name;
}

// Writes the samples into dir and runs command there (the archive and the
// sample files named after it); true where it made the archive.
inline bool PackSamples(const std::filesystem::path& dir, const std::vector<std::string>& samples,
                        const std::string& command, const std::filesystem::path& archive) {
  std::filesystem::create_directories(dir);
  std::string files;
  for (const std::string& sample : samples) {
    const std::vector<std::uint8_t> bytes = Sample(sample);
    std::ofstream(dir / SampleFileName(sample), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    files += " " + SampleFileName(sample);
  }
  std::filesystem::remove(archive);
  const std::string line = "cd '" + dir.string() + "' && " + command + " '" + archive.string() +
                           "'" + files + " >/dev/null 2>&1 </dev/null";
  return std::system(line.c_str()) == 0 && std::filesystem::exists(archive);
}

}  // namespace sbtest

namespace sbtest {

// The committed fixtures: what packed them, from which samples, and the
// method the packer was asked for (which it keeps for the samples that it
// can pack smaller; "random" and "empty" it may store).
struct LhaArjFixture {
  const char* file;
  Family family;
  const char* command;  // run with the archive and the sample files after it
  std::vector<std::string> samples;
  std::string method;  // LHA's five bytes, or ARJ's method as a digit
};

inline const std::vector<LhaArjFixture>& LhaArjFixtures() {
  static const std::vector<LhaArjFixture> fixtures = {
      {"lha_lh0.lzh", Family::Lha, "lha az", {"text", "binary", "random", "empty"}, "-lh0-"},
      {"lha_lh5.lzh",
       Family::Lha,
       "lha ao5",
       {"text", "binary", "runs", "random", "empty", "window8192"},
       "-lh5-"},
      {"lha_lh6.lzh", Family::Lha, "lha ao6", {"text", "binary", "runs", "window32768"}, "-lh6-"},
      {"lha_lh7.lzh", Family::Lha, "lha ao7", {"text", "runs", "window65536"}, "-lh7-"},
      {"arj_m0.arj", Family::Arj, "arj a -m0 -y", {"text", "binary", "random", "empty"}, "0"},
      {"arj_m1.arj",
       Family::Arj,
       "arj a -m1 -y",
       {"text", "binary", "runs", "random", "empty", "window26624"},
       "1"},
      {"arj_m2.arj", Family::Arj, "arj a -m2 -y", {"text", "binary", "runs"}, "2"},
      {"arj_m3.arj", Family::Arj, "arj a -m3 -y", {"text", "runs", "window26624"}, "3"},
      {"arj_m4.arj",
       Family::Arj,
       "arj a -m4 -y",
       {"text", "binary", "runs", "random", "window26624"},
       "4"},
  };
  return fixtures;
}

inline std::string MethodOf(Family family, const PackedMember& member) {
  return family == Family::Arj ? std::to_string(member.arjMethod) : member.method;
}

}  // namespace sbtest
