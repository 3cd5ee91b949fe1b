// What a run owns: its directory goes with it whichever way the run ends,
// and the upload is held open from the one open on.
#include "describer/describer_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "archive/archive_registry.h"
#include "describer_test_support.h"

namespace sb {
namespace {

namespace fs = std::filesystem;
using sbtest::ScratchDir;

TEST(DescriberRun, StartsWithTheBuiltInUnpackersAndLimits) {
  DescriberRun run({"UPLOAD.ZIP", "/AUTO"});
  EXPECT_TRUE(run.Args().UnattendedRun());
  EXPECT_EQ(UnpackerFor(run.Unpackers(), "zip")->Program, "PKUNZIP.EXE");
  EXPECT_EQ(run.Unpackers().VendInfo.Program, "PKUNZIP.EXE");
  EXPECT_EQ(run.Limits().Files, UnpackLimits{}.Files);
  EXPECT_TRUE(run.Dir().Path().empty());
  EXPECT_FALSE(run.Upload().IsOpen());
}

TEST(DescriberRun, ItsDirectoryGoesWithIt) {
  ScratchDir work;
  const std::string parent = work.path() + "/$TMP$";
  {
    DescriberRun run({"UPLOAD.ZIP"});
    run.Dir().SetParent(parent);
    ASSERT_EQ(run.Dir().Prepare(), TempDirState::Ready);
    const std::string made = run.Dir().Path();
    // What an unpacker leaves, a directory of its own included.
    fs::create_directories(made + "SUB");
    std::ofstream(made + "SUB/UNPACKED.TXT") << "left by an unpacker";
    ASSERT_TRUE(fs::exists(made + "SUB/UNPACKED.TXT"));
    ASSERT_TRUE(fs::is_directory(parent));
  }
  // The run's own directory and the empty $TMP$ are gone.
  EXPECT_FALSE(fs::exists(parent));
}

TEST(DescriberRun, TheUploadIsReadThroughItsOneOpen) {
  ScratchDir up;
  const std::string path =
      up.Write("A.ZIP", sbtest::ReadFile(sbtest::FixturePath("describer/ROWS.ZIP")));
  DescriberRun run({path});
  ASSERT_TRUE(run.OpenUpload(path));
  // Gone by its name, the upload is still the one that was opened.
  fs::remove(path);
  std::unique_ptr<ArchiveReader> reader = DetectArchive(run.Upload());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->ThisKind().Name, "zip");
  EXPECT_GE(run.Upload().File().Descriptor(), 0);
  EXPECT_FALSE(DescriberRun({"MISSING"}).OpenUpload(up.path() + "/MISSING"));
}

}  // namespace
}  // namespace sb
