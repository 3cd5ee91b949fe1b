// nc_sb --deep, run as the program: every member examined in memory as a
// file on disk is, archives inside archives down to the depth bound; the
// members' lines against those of the files unar unpacks; one record per
// member, valid against the schema; nested bombs stopped at the bounds with
// the next file described; the summary's members.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using sbtest::RunCommand;
using sbtest::RunOutput;
using sbtest::ScratchDir;

const std::string Python = "/usr/bin/python3";

std::string Nc() {
  return sbtest::BinaryPath("nc_sb");
}

std::string Script(const std::string& name) {
  return std::string(SB_SOURCE_DIR) + "/tests/e2e/" + name;
}

std::string Nested() {
  return sbtest::FixturePath("archive/deep/nested.zip");
}

fs::path RealArchives() {
  return fs::path(SB_SOURCE_DIR) / ".." / "shared" / "realfiles" / "archives";
}

// The lines of a --print run from the heading that names path to the next
// heading.
std::vector<std::string> Block(const std::string& text, const std::string& path) {
  std::vector<std::string> lines;
  const std::string heading = "==> " + path + " <==\n";
  std::size_t at = text.find(heading);
  if (at == std::string::npos) return lines;
  at += heading.size();
  while (at < text.size() && text.compare(at, 4, "==> ") != 0) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// Checks JSON Lines against the schema; the number of objects.
long ValidObjects(const std::string& jsonLines, const ScratchDir& dir) {
  std::string file = dir.Write("check.jsonl", jsonLines);
  RunOutput check =
      RunCommand(Python, {std::string(SB_SOURCE_DIR) + "/scripts/check_nc_sb_json.py", file});
  EXPECT_EQ(check.exitCode, 0) << check.err;
  return check.exitCode == 0 ? std::stol(check.out) : -1;
}

// A ZIP of one stored member, itself a ZIP of one, levels deep, made by
// Python's zipfile: the innermost holds a line of text.
std::string NestedZips(const ScratchDir& dir, int levels) {
  std::string path = dir.path() + "/nested" + std::to_string(levels) + ".zip";
  RunOutput made = RunCommand(
      Python, {"-c",
               "import io, sys, zipfile\n"
               "data, name = b'the innermost text\\r\\n', 'INNER.TXT'\n"
               "for level in range(int(sys.argv[2])):\n"
               "    out = io.BytesIO()\n"
               "    with zipfile.ZipFile(out, 'w') as z:\n"
               "        z.writestr(zipfile.ZipInfo(name, (1995, 3, 4, 12, 30, 10)), data)\n"
               "    data, name = out.getvalue(), 'L%05d.ZIP' % level\n"
               "open(sys.argv[1], 'wb').write(data)\n",
               path, std::to_string(levels)});
  EXPECT_EQ(made.exitCode, 0) << made.err;
  return path;
}

TEST(DeepInventory, TheModInsideAnLhaInsideAnArjInsideAZipShowsAtDepthThree) {
  RunOutput text = RunCommand(Nc(), {"--deep", Nested()});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  const std::string mod = Nested() + "//SETUP.ARJ//MUSIC.LZH//MUSIC.MOD";
  EXPECT_EQ(
      Block(text.out, mod),
      (std::vector<std::string>{"", " MUSIC.MOD:", "    MOD music file title: Tiny test tune"}));
  // The same lines as the module on disk.
  RunOutput alone = RunCommand(Nc(), {"--print", sbtest::FixturePath("ident/song.MOD")});
  EXPECT_EQ(alone.out, "\n song.MOD:\n    MOD music file title: Tiny test tune\n");
  // Each archive's block is its listing, as of the archive on disk, with
  // its test; the blocks go outermost first, each member before those
  // inside it, then the one after it.
  std::vector<std::string> order = {Nested() + "//SETUP.ARJ",
                                    Nested() + "//SETUP.ARJ//MUSIC.LZH",
                                    mod,
                                    Nested() + "//SETUP.ARJ//MUSIC.LZH//PLAY.TXT",
                                    Nested() + "//SETUP.ARJ//SETUP.TXT",
                                    Nested() + "//README.TXT"};
  std::size_t last = 0;
  for (const std::string& path : order) {
    std::size_t at = text.out.find("==> " + path + " <==\n");
    ASSERT_NE(at, std::string::npos) << path;
    EXPECT_GT(at, last) << path;
    last = at;
  }
  EXPECT_EQ(Block(text.out, Nested() + "//SETUP.ARJ//MUSIC.LZH").back(), " Tested    : 2 OK");
  // Without --deep nothing of it changes: the listing is the same, the
  // test's lines apart.
  RunOutput plain = RunCommand(Nc(), {"--print", "--test", Nested()});
  EXPECT_EQ(text.out.substr(0, plain.out.size()), plain.out);
  EXPECT_EQ(text.out.substr(plain.out.size(), 4), "==> ");

  RunOutput json = RunCommand(Nc(), {"--deep", "--json", Nested()});
  EXPECT_NE(json.out.find("{\"version\":1,\"path\":\"" + Nested() +
                          "\",\"member\":[\"SETUP.ARJ\",\"MUSIC.LZH\",\"MUSIC.MOD\"],\"depth\":3,"
                          "\"what\":\"file\",\"kind\":\"mod\",\"lines\":[\"MOD music file title: "
                          "Tiny test tune\"],"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"test\":{\"result\":\"ok\",\"detail\":\"\"}}\n"), std::string::npos);
  ScratchDir dir;
  EXPECT_EQ(ValidObjects(json.out, dir), 7);
}

TEST(DeepInventory, TheDepthBoundListsTheArchiveThereAndNamesItForItsMembers) {
  RunOutput text = RunCommand(Nc(), {"--depth=2", Nested()});
  EXPECT_EQ(Block(text.out, Nested() + "//SETUP.ARJ//MUSIC.LZH//MUSIC.MOD"),
            (std::vector<std::string>{
                "", " MUSIC.MOD:", "    Not examined: the deep bound of depth 2 is reached."}));
  EXPECT_EQ(Block(text.out, Nested() + "//SETUP.ARJ//MUSIC.LZH").back(), " Tested    : 2 OK");
  RunOutput json = RunCommand(Nc(), {"--depth=2", "--json", Nested()});
  EXPECT_NE(json.out.find("\"member\":[\"SETUP.ARJ\",\"MUSIC.LZH\",\"MUSIC.MOD\"],\"depth\":3,"
                          "\"what\":\"not_examined\",\"reason\":\"the deep bound of depth 2 is "
                          "reached\",\"test\":{\"result\":\"ok\",\"detail\":\"\"}}\n"),
            std::string::npos)
      << json.out;
  for (const char* wrong : {"--depth=0", "--depth=65", "--deep-bytes=x", "--deep-members=-1",
                            "--deep-seconds=", "--max-dictionary=1Q"}) {
    RunOutput run = RunCommand(Nc(), {wrong, Nested()});
    EXPECT_EQ(run.exitCode, 2) << wrong;
    EXPECT_NE(run.err.find("needs a"), std::string::npos) << wrong << run.err;
  }
}

TEST(DeepInventory, AMemberThatDoesNotDecodeIsListedWithItsReason) {
  const std::string encrypted = sbtest::FixturePath("archive/7z_encrypted_members.7z");
  RunOutput json = RunCommand(Nc(), {"-z", "--json", encrypted});
  EXPECT_NE(json.out.find("\"what\":\"not_examined\",\"reason\":\"encrypted"), std::string::npos)
      << json.out;
  EXPECT_EQ(json.out.find("\"what\":\"file\""), std::string::npos);
  ScratchDir dir;
  EXPECT_GE(ValidObjects(json.out, dir), 2);
  RunOutput text = RunCommand(Nc(), {"-z", encrypted});
  EXPECT_NE(text.out.find("    Not examined: encrypted"), std::string::npos) << text.out;
}

// 42.zip's shape (tests/fixtures/tools/make_deep_bomb.py) and 10,000 ZIPs
// inside each other: each stops at its bound, says which, and the file
// after it is described.
TEST(DeepInventory, NestedBombsStopAtTheBoundsAndTheNextFileIsDescribed) {
  ScratchDir dir;
  const std::string bomb = sbtest::FixturePath("archive/deep/bomb.zip");
  const std::string gif = sbtest::FixturePath("ident/gif87.gif");
  RunOutput run = RunCommand(Nc(), {"--deep", "--json", bomb, gif});
  EXPECT_GT(Count(run.out, "\"reason\":\"the deep bound of 256 MiB decoded is reached\""), 100u);
  EXPECT_GT(Count(run.out, "\"reason\":\"the deep bound of depth 4 is reached\""), 10u);
  EXPECT_NE(run.out.find("\"path\":\"" + gif + "\",\"what\":\"file\",\"kind\":\"gif\""),
            std::string::npos);
  EXPECT_EQ(ValidObjects(run.out, dir), static_cast<long>(Count(run.out, "\n")));
  // A bound of the option's: fewer bytes, fewer members examined.
  RunOutput small = RunCommand(Nc(), {"--deep-bytes=1M", "--json", bomb});
  EXPECT_GT(Count(small.out, "\"reason\":\"the deep bound of 1 MiB decoded is reached\""), 10u);
  RunOutput few = RunCommand(Nc(), {"--deep-members=5", "--json", bomb, gif});
  EXPECT_EQ(Count(few.out, "\"member\":") - Count(few.out, "\"what\":\"not_examined\""), 5u);
  EXPECT_NE(few.out.find("\"reason\":\"the deep bound of 5 members examined is reached\""),
            std::string::npos);
  EXPECT_NE(few.out.find("\"kind\":\"gif\""), std::string::npos);

  const std::string deep = NestedZips(dir, 10000);
  RunOutput zips = RunCommand(Nc(), {"--deep", deep, gif});
  EXPECT_NE(zips.out.find("//L09995.ZIP//L09994.ZIP <==\n\n L09994.ZIP:\n    Not examined: the "
                          "deep bound of depth 4 is reached.\n"),
            std::string::npos);
  EXPECT_NE(zips.out.find("==> " + gif + " <==\n\n gif87.gif:\n"), std::string::npos);
  RunOutput deeper = RunCommand(Nc(), {"--depth=64", "--json", deep});
  EXPECT_EQ(Count(deeper.out, "\n"), 66u);
  EXPECT_NE(deeper.out.find("\"depth\":65,\"what\":\"not_examined\",\"reason\":\"the deep bound "
                            "of depth 64 is reached\""),
            std::string::npos);
  // The innermost text, at a depth the bound reaches.
  const std::string shallow = NestedZips(dir, 3);
  RunOutput inner = RunCommand(Nc(), {"--deep", "--json", shallow});
  EXPECT_NE(inner.out.find("\"member\":[\"L00001.ZIP\",\"L00000.ZIP\",\"INNER.TXT\"],\"depth\":3,"
                           "\"what\":\"file\",\"kind\":\"text_art\""),
            std::string::npos)
      << inner.out;
}

TEST(DeepInventory, TheSummaryCountsTheMembersApartFromTheFiles) {
  RunOutput json = RunCommand(Nc(), {"--deep", "--json", "--summary", Nested()});
  std::string last = json.out.substr(json.out.rfind('{', json.out.rfind("\"summary\"")));
  EXPECT_NE(last.find("\"total\":1,\"tested\":{\"sound\":1,\"damaged\":0,\"untestable\":0},"
                      "\"members\":{\"archives\":{\"arj\":1,\"lha\":1},\"files\":{\"mod\":1,"
                      "\"text_art\":3},\"unknown\":0,\"not_examined\":0,\"total\":6,\"tested\":{"
                      "\"sound\":2,\"damaged\":0,\"untestable\":0}}}}\n"),
            std::string::npos)
      << last;
  ScratchDir dir;
  EXPECT_EQ(ValidObjects(json.out, dir), 8);
  RunOutput table = RunCommand(Nc(), {"--deep", "--summary", Nested()});
  EXPECT_NE(table.err.find("  total                    1\n"
                           "  members                  6\n"
                           "    archives               2\n"
                           "      ARJ archive          1\n"
                           "      LHA or LArc archive  1\n"
                           "    archives sound         2\n"
                           "    archives damaged       0\n"
                           "    archives untestable    0\n"
                           "    files                  4\n"
                           "      ANSI/ASCII text      3\n"
                           "      MOD music module     1\n"
                           "    unknown                0\n"
                           "    not examined           0\n"),
            std::string::npos)
      << table.err;
}

TEST(DeepInventory, ManyThreadsWriteWhatOneDoes) {
  const std::string fixtures = sbtest::FixturePath("archive");
  RunOutput one = RunCommand(Nc(), {"--deep", "-r", "-j", "1", fixtures});
  RunOutput eight = RunCommand(Nc(), {"--deep", "-r", "-j", "8", fixtures});
  EXPECT_EQ(one.out, eight.out);
  EXPECT_GT(Count(one.out, "//"), 100u);
}

// Every record of every archive's members among the fixtures and the real
// files is valid, and each archive's is followed by one for each member.
TEST(DeepInventory, EveryMemberGetsARecordTheSchemaAccepts) {
  std::vector<std::string> args = {"--deep", "-r", "--json", sbtest::FixturePath("")};
  if (fs::is_directory(RealArchives().parent_path()))
    args.push_back(RealArchives().parent_path().string());
  RunOutput run = RunCommand(Nc(), args);
  ScratchDir dir;
  std::string file = dir.Write("deep.jsonl", run.out);
  EXPECT_EQ(ValidObjects(run.out, dir), static_cast<long>(Count(run.out, "\n")));
  RunOutput check = RunCommand(
      "/bin/sh", {"-c", Python + " " + Script("deep_records_check.py") + " 4 < " + file});
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_GT(std::atol(check.out.c_str()), 1000) << check.out;
}

// For the archives that unar unpacks too, each member's lines against
// those of nc_sb --print over the file that unar wrote
// (tests/e2e/deep_unar_check.py).
TEST(DeepInventory, TheMembersShowAsTheFilesThatUnarUnpacks) {
  SB_NEED_PROGRAM("unar");
  ScratchDir dir;
  std::vector<std::string> args = {Script("deep_unar_check.py"), Nc(), dir.path()};
  const bool real = fs::is_directory(RealArchives());
  std::vector<fs::path> archives;
  for (const fs::path& root : {fs::path(sbtest::FixturePath("archive")), RealArchives()}) {
    if (!fs::is_directory(root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root))
      // The bomb's members differ by the bytes the bound leaves.
      if (entry.is_regular_file() && entry.path().filename() != "bomb.zip")
        archives.push_back(entry.path());
  }
  std::sort(archives.begin(), archives.end());
  for (const fs::path& archive : archives) args.push_back(archive.string());
  RunOutput check = RunCommand(Python, args);
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_GT(std::atol(check.out.c_str()), real ? 400 : 20) << check.out;
  if (!real) GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
}

}  // namespace
