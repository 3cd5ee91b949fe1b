// Micro-benchmarks of the engine's inner steps, so that a slow change shows
// where it is: Identify's walk over the kind table for a head already in
// memory, detection, one walk step of each reader kind, and the start-up work.
// The inputs are the test fixtures, one benchmark per file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_registry.h"
#include "archive/reader_table.h"
#include "common/helpers.h"
#include "host/file.h"
#include "host/file_head.h"
#include "ident/ext_table.h"
#include "ident/file_kind.h"
#include "ident/identify.h"

namespace {

namespace fs = std::filesystem;

// The paths come back sorted because directory_iterator promises no order, and benchmarks are
// registered in this order. A missing directory makes the iterator throw, which ends the program.
std::vector<std::string> FixtureFiles(const char* subsystem) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(fs::path(SB_FIXTURE_DIR) / subsystem)) {
    if (entry.is_regular_file() && entry.path().extension() != ".md") {
      files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string NameOf(const std::string& path) {
  return fs::path(path).filename().string();
}

// The path goes along with the bytes because some kinds look at the extension or re-open the file;
// for those the time includes more than the table walk.
void IdentifyHeadBench(benchmark::State& state, const std::string& path, const sb::HeadBytes& head,
                       std::uint16_t count) {
  for (auto _ : state) {
    sb::Identification found = sb::IdentifyHead(path, head, count);
    benchmark::DoNotOptimize(found.Lines[1].size());
  }
}

// Unlike IdentifyHeadBench, each iteration starts from the path alone, so reading the head is part
// of the time.
void IdentifyFileBench(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    sb::Identification found = sb::Identify(path);
    benchmark::DoNotOptimize(found.Lines[1].size());
  }
}

void DetectBench(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    sb::ArchiveReader* reader = nullptr;
    benchmark::DoNotOptimize(sb::DetectArchive(path, reader));
  }
}

// One iteration walks the archive from its first member to its end; the
// "step" counter is the time of one FirstEntry or NextEntry.
void WalkBench(benchmark::State& state, const std::string& path) {
  host::FileHead file;
  file.Open(path);
  std::unique_ptr<sb::ArchiveReader> reader = sb::DetectArchive(file);
  if (!reader) {
    state.SkipWithError("not an archive");
    return;
  }
  const std::int32_t start = reader->Position;
  const bool selfExtracting = reader->SelfExtracting;
  std::int64_t steps = 0;
  sb::ArchiveEntry entry;
  for (auto _ : state) {
    reader->BeginFile(file);
    reader->Position = start;
    reader->SelfExtracting = selfExtracting;
    reader->FirstEntry();
    ++steps;
    while (!reader->AtEnd) {
      reader->CopyEntry(entry);
      reader->NextEntry();
      ++steps;
    }
  }
  state.counters["step"] = benchmark::Counter(
      static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void LoadExtTableBench(benchmark::State& state) {
  for (auto _ : state) {
    sb::LoadExtTable();
    benchmark::DoNotOptimize(sb::ExtTable.ExtCount());
  }
}

// The widest search of detection: an ARJ self-extractor's three windows in a
// program file that holds none of them.
void SelfExtractorSearchBench(benchmark::State& state) {
  // Neither signature byte occurs in the fill, so no match cuts the search short.
  std::vector<std::uint8_t> buffer(sb::DetectBufferSize, 0x90);
  buffer[0] = 'M';
  buffer[1] = 'Z';
  for (auto _ : state) {
    benchmark::DoNotOptimize(sb::FindSignature(buffer, "\x60\xEA", 10950, 17000));
  }
}

void RegisterAll() {
  for (const std::string& path : FixtureFiles("ident")) {
    sb::HeadBytes head{};
    host::InputFile file;
    if (!file.Open(path)) continue;
    long got = file.Read(head.data(), sb::HeadSize);
    if (got < 0) continue;
    benchmark::RegisterBenchmark(("IdentifyHead/" + NameOf(path)).c_str(), IdentifyHeadBench, path,
                                 head, static_cast<std::uint16_t>(got));
  }
  benchmark::RegisterBenchmark("IdentifyHead/zeros.xyz", IdentifyHeadBench, "zeros.xyz",
                               sb::HeadBytes{}, std::uint16_t{sb::HeadSize});
  for (const char* name : {"exe_plain.exe", "truetype_dejavu_sans.ttf", "jpeg_comment.jpg"}) {
    std::string path = std::string(SB_FIXTURE_DIR) + "/ident/" + name;
    if (fs::exists(path)) {
      benchmark::RegisterBenchmark(("Identify/" + NameOf(path)).c_str(), IdentifyFileBench, path);
    }
  }
  for (const std::string& path : FixtureFiles("archive")) {
    sb::ArchiveReader* reader = nullptr;
    std::string kind = sb::DetectArchive(path, reader) ? reader->ShortName.str() : "none";
    benchmark::RegisterBenchmark(("DetectArchive/" + NameOf(path)).c_str(), DetectBench, path);
    if (reader) {
      benchmark::RegisterBenchmark(("WalkStep/" + kind + "/" + NameOf(path)).c_str(), WalkBench,
                                   path);
    }
  }
  benchmark::RegisterBenchmark("Startup/LoadExtTable", LoadExtTableBench);
  benchmark::RegisterBenchmark("FindSignature/ArjSelfExtractorWindow", SelfExtractorSearchBench);
}

}  // namespace

int main(int argc, char** argv) {
  sb::LoadExtTable();
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  sb::ReleaseReaders();
  return 0;
}
