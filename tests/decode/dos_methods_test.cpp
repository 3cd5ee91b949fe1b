// The real SQZ, HYP and HA archives beside the checkout, made by the DOS
// archivers with their check values kept: every member decodes to its
// stored size and check value, or ends with the reason its file is known
// for; and damaged copies of them end with a reason, never with more than
// the stored size.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "decode/dos_archives.h"

namespace {

namespace fs = std::filesystem;
using sb::decode::Limits;
using sb::decode::NullSink;
using sb::decode::Outcome;
using sb::decode::Result;
using sb::decode::StringSink;
using sbtest::DosKind;

const fs::path MethodsRoot = "/work/shared/methods";

struct KnownFile {
  const char* path;
  DosKind kind;
  // What each member of a method decoded here ends with: Ok where it
  // decodes to its check value.
  Result expected;
};

const std::vector<KnownFile> Files = {
    {"sqz/store.sqz", DosKind::Sqz, Result::Ok},
    {"sqz/license_m1.sqz", DosKind::Sqz, Result::Ok},
    {"sqz/license_m2.sqz", DosKind::Sqz, Result::Ok},
    {"sqz/license_m3.sqz", DosKind::Sqz, Result::Ok},
    {"sqz/license_m4.sqz", DosKind::Sqz, Result::Ok},
    {"sqz/wrongcrc.sqz", DosKind::Sqz, Result::BadCrc},
    {"hyp/stored.hyp", DosKind::Hyp, Result::Ok},
    {"hyp/license.hyp", DosKind::Hyp, Result::Ok},
    // Made so: the sum of its stored member's bytes differs.
    {"hyp/invalid.hyp", DosKind::Hyp, Result::BadCrc},
    {"ha/copy.ha", DosKind::Ha, Result::Ok},
    {"ha/asc.ha", DosKind::Ha, Result::Ok},
    {"ha/hsc.ha", DosKind::Ha, Result::Ok},
};

struct Loaded {
  const KnownFile* known;
  std::vector<std::uint8_t> file;
  std::vector<sbtest::DosMember> members;
};

std::vector<Loaded> LoadAll() {
  std::vector<Loaded> loaded;
  for (const KnownFile& known : Files) {
    Loaded one{&known, sbtest::ReadWholeFile((MethodsRoot / known.path).string()), {}};
    one.members = sbtest::DosMembersOf(known.kind, one.file);
    loaded.push_back(std::move(one));
  }
  return loaded;
}

#define SB_NEED_SHARED()                                                      \
  if (!fs::exists(MethodsRoot)) {                                             \
    GTEST_SKIP() << "the real files (../shared) are not beside the checkout"; \
  }

TEST(DosMethods, EveryRealMemberDecodesToItsCheck) {
  SB_NEED_SHARED();
  std::map<std::string, int> decoded;
  for (const Loaded& loaded : LoadAll()) {
    SCOPED_TRACE(loaded.known->path);
    ASSERT_FALSE(loaded.members.empty());
    for (const sbtest::DosMember& member : loaded.members) {
      StringSink kept(member.storedSize + 1);
      const Outcome outcome = sbtest::DecodeDosMember(
          loaded.known->kind, member, sbtest::DosPackedBytes(loaded.file, member), kept);
      const Result expected = loaded.known->expected;
      EXPECT_EQ(outcome.result, expected)
          << member.name << ": " << sb::decode::ResultName(outcome.result) << " " << outcome.detail;
      if (outcome.result == Result::Ok || outcome.result == Result::BadCrc) {
        EXPECT_EQ(outcome.written, member.storedSize) << member.name;
        EXPECT_EQ(kept.Bytes().size(), member.storedSize) << member.name;
      }
      if (outcome.result == Result::Ok) ++decoded[loaded.known->path];
    }
  }
  for (const auto& [path, count] : decoded) std::printf("  %s: %d decoded\n", path.c_str(), count);
}

TEST(DosMethods, TheSameTextComesOutOfEveryMethod) {
  // The SQZ and HA archives hold the same file, packed each way.
  SB_NEED_SHARED();
  std::map<std::string, std::string> byPath;
  for (const Loaded& loaded : LoadAll()) {
    if (loaded.known->expected != Result::Ok) continue;
    for (const sbtest::DosMember& member : loaded.members) {
      StringSink kept(member.storedSize);
      sbtest::DecodeDosMember(loaded.known->kind, member,
                              sbtest::DosPackedBytes(loaded.file, member), kept);
      byPath[loaded.known->path] = kept.Bytes();
    }
  }
  const std::string& stored = byPath["sqz/store.sqz"];
  ASSERT_FALSE(stored.empty());
  for (const char* path :
       {"sqz/license_m1.sqz", "sqz/license_m2.sqz", "sqz/license_m3.sqz", "sqz/license_m4.sqz",
        "ha/copy.ha", "ha/asc.ha", "ha/hsc.ha", "hyp/license.hyp"}) {
    EXPECT_EQ(byPath[path], stored) << path;
  }
}

TEST(DosMethods, HypersRunOfPairsSpellsItsBytes) {
  // Hyper's member of twelve a's and a line end: a byte, then pairs that
  // double what came before.
  SB_NEED_SHARED();
  const std::vector<std::uint8_t> file =
      sbtest::ReadWholeFile((MethodsRoot / "hyp/stored.hyp").string());
  const std::vector<sbtest::DosMember> members = sbtest::DosMembersOf(DosKind::Hyp, file);
  ASSERT_EQ(members.size(), 3u);
  ASSERT_EQ(members[1].method, sb::decode::HypCompressed);
  StringSink kept(members[1].storedSize + 1);
  const Outcome outcome = sbtest::DecodeDosMember(DosKind::Hyp, members[1],
                                                  sbtest::DosPackedBytes(file, members[1]), kept);
  EXPECT_EQ(outcome.result, Result::Ok) << outcome.detail;
  EXPECT_EQ(kept.Bytes(), std::string(12, 'a') + "\r\n");
}

// Every decoding of damaged bytes ends with a reason and keeps to the
// stored size.
void ExpectBounded(const Loaded& loaded, const sbtest::DosMember& member,
                   std::span<const std::uint8_t> packed, const std::string& what) {
  StringSink kept(member.storedSize + 1);
  const Outcome outcome = sbtest::DecodeDosMember(loaded.known->kind, member, packed, kept);
  EXPECT_LE(outcome.written, member.storedSize) << what;
  EXPECT_EQ(kept.Bytes().size(), outcome.written) << what;
  if (outcome.result == Result::Ok) {
    EXPECT_EQ(outcome.written, member.storedSize) << what;
  }
}

TEST(DosMethods, EveryTruncationEndsWithAReason) {
  SB_NEED_SHARED();
  int cuts = 0;
  for (const Loaded& loaded : LoadAll()) {
    if (loaded.known->expected != Result::Ok) continue;
    for (const sbtest::DosMember& member : loaded.members) {
      const std::span<const std::uint8_t> packed = sbtest::DosPackedBytes(loaded.file, member);
      for (std::size_t length = 0; length < packed.size(); ++length) {
        StringSink kept(member.storedSize + 1);
        const Outcome outcome =
            sbtest::DecodeDosMember(loaded.known->kind, member, packed.first(length), kept);
        ++cuts;
        // A decoder may read a few zero bytes past the end, as the DOS
        // programs did: a cut in the last of them can still decode, or
        // decode wrong.
        const bool nearEnd = length + 8 >= packed.size();
        if (!nearEnd) {
          EXPECT_NE(outcome.result, Result::Ok) << loaded.known->path << " cut at " << length;
        }
        EXPECT_LE(outcome.written, member.storedSize);
        if (outcome.result != Result::Ok && !nearEnd) {
          EXPECT_TRUE(outcome.result == Result::CutShort || outcome.result == Result::Damaged)
              << loaded.known->path << " cut at " << length << ": " << outcome.detail;
        }
      }
    }
  }
  EXPECT_GT(cuts, 0);
}

TEST(DosMethods, SeededByteFlipsEndWithAReason) {
  SB_NEED_SHARED();
  std::mt19937 random(20240601);
  int flips = 0;
  for (const Loaded& loaded : LoadAll()) {
    if (loaded.known->expected != Result::Ok) continue;
    for (const sbtest::DosMember& member : loaded.members) {
      const std::span<const std::uint8_t> packed = sbtest::DosPackedBytes(loaded.file, member);
      if (packed.empty()) continue;
      for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> changed(packed.begin(), packed.end());
        const int count = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < count; ++i) {
          changed[random() % changed.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
        }
        ExpectBounded(loaded, member, changed,
                      std::string(loaded.known->path) + " round " + std::to_string(round));
        ++flips;
      }
    }
  }
  EXPECT_GT(flips, 0);
}

TEST(DosMethods, ABombStopsAtTheLimit) {
  SB_NEED_SHARED();
  for (const Loaded& loaded : LoadAll()) {
    if (loaded.known->expected != Result::Ok) continue;
    for (const sbtest::DosMember& member : loaded.members) {
      if (member.storedSize <= 1000) continue;
      const Limits tight{1000, 20000, 0};
      NullSink none;
      const Outcome outcome = sbtest::DecodeDosMember(
          loaded.known->kind, member, sbtest::DosPackedBytes(loaded.file, member), none, tight);
      EXPECT_EQ(outcome.result, Result::OverLimit) << loaded.known->path;
      EXPECT_LE(outcome.written, 1000u);
    }
  }
}

TEST(DosMethods, UnknownMethodsAreUnsupported) {
  NullSink none;
  sb::decode::MemoryInput in({});
  EXPECT_EQ(sb::decode::DecodeSqzMember(5, in, 10, 0, 0, none, {}).result, Result::Unsupported);
  EXPECT_EQ(sb::decode::DecodeHaMember(7, in, 10, 0, 0, none, {}).result, Result::Unsupported);
}

}  // namespace
