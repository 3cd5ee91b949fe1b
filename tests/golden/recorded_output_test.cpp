// Every file the project has at hand, shown as both programs show it, against
// what an earlier build showed: the windows (every screen a key finds, in
// the viewer's and the describer's style), the print mode's text and the
// description lines of "{SB}". The files are the fixtures, the real files
// beside the checkout (../shared/realfiles) and the benchmark's generated
// corpus. A change in any byte of any of them fails here, with the file
// named.
//
// The recording holds a digest of each output per file (and of each group
// of 100 corpus files, which are many and alike), so that it stays small.
// To record afresh after a change that is meant to show:
//
//   SB_RECORD_OUTPUTS=1 build/tests/golden_tests
//
// which rewrites tests/golden/recorded_outputs.txt from what the build shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "describer/description_output.h"
#include "support/engines_test.h"
#include "support/test_support.h"
#include "tui/headless.h"
#include "tui/info_windows.h"
#include "viewer/collection.h"
#include "viewer/print_mode.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;

const fs::path RecordPath = fs::path(SB_SOURCE_DIR) / "tests" / "golden" / "recorded_outputs.txt";
constexpr std::size_t CorpusGroup = 100;

class Digest {
 public:
  void Add(std::string_view bytes) {
    for (unsigned char byte : bytes) {
      value_ ^= byte;
      value_ *= 0x100000001b3ULL;
    }
    // The length too, so that moving a byte from one part to the next shows.
    std::uint64_t length = bytes.size();
    for (int i = 0; i < 8; ++i) {
      value_ ^= (length >> (8 * i)) & 0xFF;
      value_ *= 0x100000001b3ULL;
    }
  }
  std::string Hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value_));
    return text;
  }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

std::string PrintOutput(const std::string& path) {
  std::ostringstream out, err;
  int code = sb::PrintFileInfo({path}, out, err);
  return out.str() + "\n--\n" + err.str() + "\n--" + std::to_string(code);
}

// Every screen that a key finds while the window runs: the first, after End
// (the last page of a long list) and before Escape closes it.
std::string WindowOutput(const std::string& path, const sb::InfoWindowStyle& style) {
  sb::HeadlessScreen screen;
  std::string seen;
  screen.keys.OnKey = [&seen](const sb::Key&) {
    for (const sb::Cell& cell : sb::HeadlessScreen::Snapshot()) {
      seen += static_cast<char>(cell.ch);
      seen += static_cast<char>(cell.attr);
    }
  };
  screen.keys.PressExtended(sb::ScanEnd).Press(sb::KeyEscape);
  fs::path file(path);
  try {
    sb::ShowArchiveInfo(file.parent_path().string() + "/", file.filename().string(), style);
  } catch (const sb::KeyScriptEnded&) {
    seen += "(the window waited for more keys)";
  }
  return seen;
}

std::string DescriptionOutput(const std::string& path, const ScratchDir& scratch) {
  sb::IdentifyFile(path, false);
  std::string written = scratch / "FILE_ID.SB";
  if (!sb::WriteDescriptionLines(written)) return "(not written)";
  return ReadFile(written);
}

struct Outputs {
  std::string print, windows, description;
};

Outputs OutputsOf(const std::string& path, const ScratchDir& scratch) {
  Outputs outputs;
  outputs.print = PrintOutput(path);
  outputs.windows = WindowOutput(path, sb::ViewerInfoStyle) + "\n--\n" +
                    WindowOutput(path, sb::DescriberInfoStyle);
  outputs.description = DescriptionOutput(path, scratch);
  return outputs;
}

// Key (a name relative to its root, with the root's label) to its digests.
using Record = std::map<std::string, std::string>;

Record ReadRecord() {
  Record record;
  std::ifstream in(RecordPath);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t blank = line.rfind(' ');
    if (blank == std::string::npos) continue;
    record[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return record;
}

bool Recording() {
  const char* value = std::getenv("SB_RECORD_OUTPUTS");
  return value != nullptr && *value != '\0';
}

// The lines of one root, merged into the recording under its label.
void WriteRecord(const std::string& label, const Record& lines) {
  Record record = ReadRecord();
  for (auto it = record.begin(); it != record.end();) {
    it = it->first.starts_with(label + "/") ? record.erase(it) : std::next(it);
  }
  record.insert(lines.begin(), lines.end());
  std::ofstream out(RecordPath);
  out << "# Digests of what each file shows: print mode, windows, description lines.\n"
         "# Made with SB_RECORD_OUTPUTS=1 (tests/golden/recorded_output_test.cpp).\n";
  for (const auto& [key, value] : record) out << key << ' ' << value << '\n';
}

std::vector<fs::path> FilesUnder(const fs::path& root) {
  std::vector<fs::path> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_symlink() && item.is_regular_file()) files.push_back(item.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class RecordedOutputTest : public sbtest::EnginesTest {
 protected:
  // Digests every file, one line each, or one line per group of groupSize
  // files; compares them with the recording or records them.
  void Check(const std::string& label, const fs::path& root, std::size_t groupSize = 1) {
    Record made;
    std::vector<fs::path> files = FilesUnder(root);
    ASSERT_FALSE(files.empty()) << root;
    Digest print, windows, description;
    for (std::size_t i = 0; i < files.size(); ++i) {
      Outputs outputs = OutputsOf(files[i].string(), scratch_);
      if (groupSize == 1) print = windows = description = Digest();
      print.Add(outputs.print);
      windows.Add(outputs.windows);
      description.Add(outputs.description);
      if ((i + 1) % groupSize != 0 && i + 1 != files.size()) continue;
      std::string key = label + "/" + fs::relative(files[i], root).generic_string();
      if (groupSize > 1) key = label + "/" + std::to_string(i / groupSize) + "-group";
      made[key] = print.Hex() + ":" + windows.Hex() + ":" + description.Hex();
      if (groupSize > 1) print = windows = description = Digest();
    }
    if (Recording()) {
      WriteRecord(label, made);
      return;
    }
    Record recorded = ReadRecord();
    std::size_t known = 0;
    for (const auto& [key, value] : recorded) known += key.starts_with(label + "/") ? 1 : 0;
    EXPECT_EQ(known, made.size()) << "files under " << root << " came or went";
    for (const auto& [key, value] : made) {
      auto found = recorded.find(key);
      if (found == recorded.end()) {
        ADD_FAILURE() << key << ": not in the recording";
      } else {
        // print:windows:description
        EXPECT_EQ(value, found->second) << key << " shows otherwise than recorded";
      }
    }
  }

  ScratchDir scratch_;
};

// The print mode keeps its buffer and its readers from one file to the
// next: a run over many files shows each as a run over it alone does.
TEST_F(RecordedOutputTest, ARunOverManyFilesShowsEachAsAlone) {
  std::vector<std::string> files;
  for (const fs::path& file : FilesUnder(fs::path(SB_FIXTURE_DIR))) files.push_back(file.string());
  fs::path real = fs::path(SB_SOURCE_DIR) / ".." / "shared" / "realfiles";
  if (fs::is_directory(real))
    for (const fs::path& file : FilesUnder(real)) files.push_back(file.string());
  std::string expected;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::ostringstream alone, err;
    ASSERT_EQ(sb::PrintFileInfo({files[i]}, alone, err), 0) << files[i];
    expected += (i > 0 ? "\n==> " : "==> ") + files[i] + " <==\n" + alone.str();
  }
  std::ostringstream together, err;
  EXPECT_EQ(sb::PrintFileInfo(files, together, err), 0);
  EXPECT_EQ(err.str(), "");
  EXPECT_TRUE(together.str() == expected) << "the run over " << files.size() << " files differs";
}

TEST_F(RecordedOutputTest, EveryFixture) {
  Check("fixtures", fs::path(SB_FIXTURE_DIR));
}

TEST_F(RecordedOutputTest, EveryRealFile) {
  fs::path root = fs::path(SB_SOURCE_DIR) / ".." / "shared" / "realfiles";
  if (!fs::is_directory(root))
    GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  Check("realfiles", fs::canonical(root));
}

// The benchmark's corpus, made once in the build tree (it takes a while)
// and reused by later runs; a lock keeps two tests that run at once from
// making it together. Empty when it cannot be made, with why in reason.
fs::path GeneratedCorpus(std::string& reason) {
  fs::path scratch = fs::path(SB_BINARY_DIR) / "golden-corpus";
  fs::create_directories(scratch);
  std::string script =
      "import fcntl, sys; sys.dont_write_bytecode = True; sys.path.insert(0, sys.argv[1] + "
      "'/bench');"
      "import corpus, pathlib; s = pathlib.Path(sys.argv[2]);"
      "lock = open(sys.argv[2] + '.lock', 'w'); fcntl.flock(lock, fcntl.LOCK_EX);"
      "corpus.made_before(s) or corpus.make_all(pathlib.Path(sys.argv[1]), s)";
  RunOutput made =
      RunCommand("/usr/bin/env", {"python3", "-c", script, SB_SOURCE_DIR, scratch.string()});
  if (made.exitCode != 0) {
    reason = "the corpus could not be made (python3, zip, arj and jlha are needed): " + made.err;
    return {};
  }
  return scratch;
}

// On eight threads the print mode writes the corpus byte for byte as on
// one, as text and as JSON.
TEST_F(RecordedOutputTest, EightThreadsPrintTheCorpusAsOneDoes) {
  for (const char* tool : {"python3", "zip", "arj", "jlha"}) SB_NEED_PROGRAM(tool);
  std::string reason;
  fs::path scratch = GeneratedCorpus(reason);
  if (scratch.empty()) GTEST_SKIP() << reason;
  for (bool json : {false, true}) {
    std::string output[2];
    unsigned jobs[2] = {1, 8};
    for (int run = 0; run < 2; ++run) {
      sb::CollectOptions options;
      options.Recursive = true;
      options.Json = json;
      options.Jobs = jobs[run];
      std::ostringstream out, err;
      sb::StreamSink sink(out, err);
      EXPECT_EQ(sb::PrintCollection({scratch.string()}, options, sink), 0) << err.str();
      output[run] = out.str();
    }
    EXPECT_GT(output[0].size(), 1000000u);
    EXPECT_TRUE(output[0] == output[1]) << (json ? "JSON" : "text");
  }
}

TEST_F(RecordedOutputTest, TheGeneratedCorpus) {
  for (const char* tool : {"python3", "zip", "arj", "jlha"}) SB_NEED_PROGRAM(tool);
  std::string reason;
  fs::path scratch = GeneratedCorpus(reason);
  if (scratch.empty()) GTEST_SKIP() << reason;
  Check("corpus-ident", scratch / "ident", CorpusGroup);
  for (const char* archive : {"zip", "arj", "lha"})
    Check(std::string("corpus-") + archive, scratch / archive);
}

}  // namespace
}  // namespace sbtest
