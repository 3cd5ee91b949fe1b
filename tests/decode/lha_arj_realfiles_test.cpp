// Every LHA, LArc, PMarc and ARJ member in the shared real files, made by
// the DOS (and Amiga, Atari, OS/2, Unix) archivers themselves: each decodes
// to its stored size and its stored CRC, or ends with the reason its file
// is known for.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "decode/arj_methods.h"
#include "decode/lha_arj_archives.h"
#include "decode/lha_methods.h"

namespace {

namespace fs = std::filesystem;
using sb::decode::MemoryInput;
using sb::decode::NullSink;
using sb::decode::Outcome;
using sb::decode::Result;

const fs::path SharedRoot = "/work/shared";

bool IsLhaName(const std::string& extension) {
  return extension == ".lzh" || extension == ".lha" || extension == ".lzs" || extension == ".pma" ||
         extension == ".exe" || extension == ".com" || extension == ".run" || extension == ".tos" ||
         extension == ".x";
}

// The files whose members do not all decode, and why: they were made so.
// Each member of these ends with one of the reasons given.
const std::map<std::string, std::vector<Result>> KnownFaults = {
    {"arj/wrongcrc32.arj", {Result::BadCrc}},
    // LHark writes its own -lh7-, which lhasa does not read either.
    {"lhark04d/lh7.lzh", {Result::Damaged, Result::BadCrc}},
    {"lhark04d/lh7_long.lzh", {Result::Damaged, Result::BadCrc}},
};

struct Tally {
  int ok = 0;
  std::map<std::string, int> unsupported;
  int known = 0;
  std::map<std::string, int> byMethod;
};

void CheckMember(const fs::path& path, const std::vector<std::uint8_t>& file,
                 const sbtest::PackedMember& member, bool arj, Tally& tally) {
  MemoryInput in(sbtest::PackedBytes(file, member));
  NullSink none;
  const Outcome outcome =
      arj ? sb::decode::DecodeArjMember(member.arjMethod, in, member.storedSize, member.packedSize,
                                        member.crc, none, {})
          : sb::decode::DecodeLhaMember(member.method, in, member.storedSize, member.packedSize,
                                        static_cast<std::uint16_t>(member.crc), none, {});
  const std::string method = arj ? "arj-m" + std::to_string(member.arjMethod) : member.method;
  const std::string what = path.string() + " member " + member.name + " (" + method + ")";
  if (outcome.result == Result::Unsupported) {
    ++tally.unsupported[method];
    return;
  }
  auto known =
      KnownFaults.find(path.parent_path().filename().string() + "/" + path.filename().string());
  if (known != KnownFaults.end()) {
    std::printf("  known: %s: %s\n", what.c_str(), outcome.detail.c_str());
    ++tally.known;
    EXPECT_NE(std::find(known->second.begin(), known->second.end(), outcome.result),
              known->second.end())
        << what << ": " << sb::decode::ResultName(outcome.result) << " " << outcome.detail;
    return;
  }
  EXPECT_EQ(outcome.result, Result::Ok) << what << ": " << outcome.detail;
  if (outcome.result != Result::Ok) return;
  EXPECT_EQ(outcome.written, member.storedSize) << what;
  ++tally.ok;
  ++tally.byMethod[method];
}

TEST(LhaArjRealFiles, EveryMemberDecodesToItsCrc) {
  if (!fs::exists(SharedRoot)) GTEST_SKIP() << "no " << SharedRoot;
  Tally tally;
  for (const char* tree : {"realfiles/archives", "methods/arj"}) {
    const fs::path root = SharedRoot / tree;
    if (!fs::exists(root)) continue;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file()) paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
      std::string extension = path.extension().string();
      std::transform(extension.begin(), extension.end(), extension.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      const bool arj = extension == ".arj";
      if (!arj && !IsLhaName(extension)) continue;
      const std::vector<std::uint8_t> file = sbtest::ReadWholeFile(path.string());
      const std::vector<sbtest::PackedMember> members =
          arj ? sbtest::ArjMembers(file) : sbtest::LhaMembers(file);
      for (const sbtest::PackedMember& member : members) {
        if (member.encrypted || member.splitVolume || member.directory) continue;
        CheckMember(path, file, member, arj, tally);
      }
    }
  }
  for (const auto& [method, count] : tally.byMethod) {
    std::printf("  %s: %d members decoded to their CRC\n", method.c_str(), count);
  }
  for (const auto& [method, count] : tally.unsupported) {
    std::printf("  %s: %d members no decoder reads\n", method.c_str(), count);
  }
  std::printf("  %d decoded, %d with a known fault\n", tally.ok, tally.known);
  // Every method that the decoders read has real members here.
  for (const char* method : {"-lh0-", "-lh1-", "-lh4-", "-lh5-", "-lh6-", "-lh7-", "-lzs-", "-lz5-",
                             "-lz4-", "-pm0-", "arj-m0", "arj-m1", "arj-m2", "arj-m3", "arj-m4"}) {
    EXPECT_GT(tally.byMethod[method], 0) << method;
  }
}

}  // namespace
