// The committed LHA and ARJ fixtures, packed by the archivers from samples
// that the test makes again: each member decodes to its sample byte for
// byte, with its CRC. Where the archivers are installed, the samples are
// packed again and the new archives decoded the same way (with
// SB_REMAKE_LHA_ARJ_FIXTURES set, they replace the committed ones).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "decode/lha_arj_checks.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using sb::decode::Outcome;
using sb::decode::Result;
using sb::decode::StringSink;
using sbtest::LhaArjFixture;

// Every member is one of the fixture's samples, each sample is there once,
// and the samples the packer can shrink use the method it was asked for.
void CheckArchive(const LhaArjFixture& fixture, const fs::path& path) {
  SCOPED_TRACE(path.string());
  const std::vector<std::uint8_t> file = sbtest::ReadWholeFile(path.string());
  const std::vector<sbtest::PackedMember> members = sbtest::MembersOf(fixture.family, file);
  std::set<std::string> seen;
  for (const sbtest::PackedMember& member : members) {
    const std::string sample = sbtest::SampleOf(member);
    SCOPED_TRACE(sample);
    EXPECT_TRUE(seen.insert(sample).second);
    const std::vector<std::uint8_t> expected = sbtest::Sample(sample);
    EXPECT_EQ(member.storedSize, expected.size());
    if (sample == "text" || sample == "runs" || sample.starts_with("window")) {
      EXPECT_EQ(sbtest::MethodOf(fixture.family, member), fixture.method);
    }
    StringSink kept(expected.size() + 1);
    const Outcome outcome =
        sbtest::DecodeMember(fixture.family, member, sbtest::PackedBytes(file, member), kept);
    EXPECT_EQ(outcome.result, Result::Ok) << outcome.detail;
    EXPECT_EQ(outcome.written, expected.size());
    EXPECT_TRUE(kept.Bytes() == sbtest::AsString(expected));
  }
  EXPECT_EQ(seen, std::set<std::string>(fixture.samples.begin(), fixture.samples.end()));
}

TEST(LhaArjFixtures, EachMemberDecodesToItsSample) {
  for (const LhaArjFixture& fixture : sbtest::LhaArjFixtures()) {
    CheckArchive(fixture, sbtest::LhaArjFixtureDir() / fixture.file);
  }
}

TEST(LhaArjFixtures, TheArchiversPackTheSamplesAgainAlike) {
  const bool haveLha = sbtest::HaveProgram("lha");
  const bool haveArj = sbtest::HaveProgram("arj");
  if (!haveLha && !haveArj) GTEST_SKIP() << sbtest::MissingProgramMark << "lha and arj";
  const fs::path work = fs::temp_directory_path() / ("sb_lha_arj_" + std::to_string(getpid()));
  const bool remake = std::getenv("SB_REMAKE_LHA_ARJ_FIXTURES") != nullptr;
  int packed = 0;
  for (const LhaArjFixture& fixture : sbtest::LhaArjFixtures()) {
    if (!(fixture.family == sbtest::Family::Lha ? haveLha : haveArj)) continue;
    const fs::path dir = work / fs::path(fixture.file).stem();
    const fs::path archive = work / fixture.file;
    ASSERT_TRUE(sbtest::PackSamples(dir, fixture.samples, fixture.command, archive))
        << fixture.command;
    CheckArchive(fixture, archive);
    ++packed;
    if (remake) {
      fs::copy_file(archive, sbtest::LhaArjFixtureDir() / fixture.file,
                    fs::copy_options::overwrite_existing);
    }
  }
  fs::remove_all(work);
  EXPECT_GT(packed, 0);
}

}  // namespace
