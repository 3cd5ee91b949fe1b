#include "describer/unpack_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "describer/options.h"
#include "describer/run_notes.h"
#include "describer/temp_dir.h"
#include "describer/unpack_limits.h"
#include "host/fenced_run.h"
#include "host/private_dir.h"
#include "host/system.h"
#include "host/tree_check.h"
#include "host/upload_guard.h"

namespace sb {

namespace {

// The directory that "$T" names: the unpacker's working directory.
constexpr const char* WorkDirArgument = "./";
constexpr std::size_t SaidLines = 3;
constexpr std::size_t SaidLineMax = 160;
constexpr std::uint64_t MaxSeconds = 24 * 60 * 60;
// arj loops without end on some member names: the processor time of each
// process it starts is bounded well below the clock's limit, so that an
// upload cannot buy the whole time limit of processor time.
constexpr unsigned CpuShare = 2;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

std::string NameOfProgram(const std::string& program) {
  return program.substr(program.rfind('/') + 1);
}

// The last few lines the unpacker wrote, for the sysop.
std::string LastWords(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find_first_of("\r\n", start);
    if (end == std::string::npos) end = output.size();
    std::string line = HarmlessText(output.substr(start, end - start));
    start = end + 1;
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    if (line.size() > SaidLineMax) line = line.substr(0, SaidLineMax);
    lines.push_back(line);
  }
  std::string words;
  std::size_t first = lines.size() > SaidLines ? lines.size() - SaidLines : 0;
  for (std::size_t i = first; i < lines.size(); ++i)
    words += (words.empty() ? "" : " / ") + lines[i];
  return words;
}

std::string LimitText() {
  return std::to_string(Limits.Files) + " files or " + std::to_string(Limits.Bytes) + " bytes";
}

bool OverTheLimits() {
  host::TreeCount count;
  return !host::CountTree(TempDirFd(), Limits.Files, Limits.Bytes, count);
}

std::string SecondsText(unsigned seconds) {
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// The archive as the unpacker is given it outside the sandbox: a file of
// the run's own directory by its name there (the unpacker works in it),
// any other by its full path, through a link of a plain name beside the
// run's directory where its own name could be taken for a wildcard
// (ArchiveArgument).
std::string PlainArchivePath(const std::string& archive) {
  if (IsBelowTempDir(archive))
    return WorkDirArgument + archive.substr(TempDir.size());
  return host::FullPath(archive);
}

}  // namespace

UnpackReport RunUnpacker(const UnpackerEntry& entry, const std::string& archive) {
  UnpackReport report;
  std::string program = FindProgram(entry.Program);
  if (program.empty()) {
    report.Status = UnpackStatus::NoProgram;
    report.Message = "no unpacker " + entry.Program + " found along PATH";
    std::string package = DebianPackageOf(entry.Program);
    if (!package.empty())
      report.Message += " (Debian's package " + package + ")";
    else if (!entry.FromFile)
      report.Message += " (a DOS program: SB_UNPACK.DAT can name a Linux one for this kind)";
    return report;
  }
  if (PrepareTempDir() != TempDirState::Ready) {
    report.Status = UnpackStatus::NoDirectory;
    report.Message = "no directory of its own could be made in $TMP$";
    return report;
  }
  const bool inside = IsBelowTempDir(archive);
  Descriptor input(::open(archive.c_str(), O_PATH | O_CLOEXEC | (inside ? O_NOFOLLOW : 0)));
  struct stat st;
  host::FileStamp before;
  if (input.Get() < 0 || ::fstat(input.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !host::StampOf(input.Get(), before)) {
    report.Status = UnpackStatus::Failed;
    report.Message = "the archive cannot be read";
    return report;
  }
  const host::SandboxCheck sandbox = host::CheckSandbox();
  if (sandbox.path.empty() && !sandbox.turnedOff) {
    // A fence that is gone when the system is under load is no fence: an
    // unattended run stops; at the terminal the sysop reads why at the end.
    if (UnattendedRun()) {
      report.Status = UnpackStatus::NoSandbox;
      report.Message = sandbox.problem +
                       "; the upload is not unpacked without it (SB_SANDBOX=off unpacks "
                       "without bubblewrap, fenced by seccomp and the limits alone)";
      return report;
    }
    AddNote(sandbox.problem +
            ": unpackers run without their sandbox, fenced by seccomp and the limits alone");
  }

  host::FencedRun run;
  run.program = program;
  run.workDirFd = TempDirFd();
  run.inputFd = input.Get();
  run.sandbox = sandbox.path;
  // One byte over the limit, so that a file cut off there counts as over.
  run.maxFileBytes = Limits.Bytes + 1;
  // A limit too large to count in seconds is a day: never none.
  const unsigned seconds =
      static_cast<unsigned>(Limits.Seconds < MaxSeconds ? Limits.Seconds : MaxSeconds);
  const unsigned cpuSeconds = seconds / CpuShare > 0 ? seconds / CpuShare : 1;
  run.cpuSeconds = cpuSeconds;
  run.wallSeconds = seconds;
  run.overLimit = OverTheLimits;
  host::FencedResult result;
  if (run.sandbox.empty()) {
    ArchiveArgument argument(PlainArchivePath(archive), TempDirFd());
    if (!argument.Ready()) {
      report.Status = UnpackStatus::Failed;
      report.Message = "the archive cannot be handed to the unpacker";
      return report;
    }
    // While the link is there, a signal that ends the program waits for
    // it to go; the unpacker is stopped as soon as one came.
    run.overLimit = [] { return host::SideLink::SignalWaiting() || OverTheLimits(); };
    run.args = BuildArguments(entry.FlatTemplate, argument.Path(), WorkDirArgument);
    result = host::RunFenced(run);
  } else {
    run.args = BuildArguments(entry.FlatTemplate, host::SandboxInput, WorkDirArgument);
    result = host::RunFenced(run);
  }

  const std::string name = NameOfProgram(program);
  // bubblewrap ends with 128 + the signal that ended the program in it.
  const bool fileTooLarge =
      result.code == (0x0100 | SIGXFSZ) || (!run.sandbox.empty() && result.code == 128 + SIGXFSZ);
  host::FileStamp afterwards;
  host::FileStamp named;
  if (!host::StampOf(input.Get(), afterwards) || !(afterwards == before) ||
      !host::StampOfPath(archive, !inside, named) || !(named == before)) {
    // Written through some name that leads to it, or put in its place: what
    // the BBS keeps is not what was unpacked.
    report.Status = UnpackStatus::Unsafe;
    report.Message = "the upload was changed while " + name + " unpacked it";
  } else if (result.timedOut) {
    report.Status = UnpackStatus::OverLimit;
    report.Message =
        name + " ran longer than " + std::to_string(Limits.Seconds) + " seconds and was stopped";
  } else if (result.overCpu) {
    report.Status = UnpackStatus::OverLimit;
    report.Message =
        name + " used more than " + SecondsText(cpuSeconds) + " of processor time and was stopped";
  } else if (result.stopped || fileTooLarge || OverTheLimits()) {
    report.Status = UnpackStatus::OverLimit;
    report.Message =
        "the upload unpacks to more than " + LimitText() + "; " + name + " was stopped";
  } else if (result.code == 0x0201 || (result.code & 0xFF00) == 0x0300) {
    report.Status = UnpackStatus::NoProgram;
    report.Message = name + " could not be started";
  } else if (result.code != entry.ExpectedExit) {
    report.Status = UnpackStatus::Failed;
    report.Message = (result.code & 0xFF00) == 0x0100
                         ? name + " ended by signal " + std::to_string(result.code & 0xFF)
                         : name + " ended with exit code " + std::to_string(result.code);
    std::string said = LastWords(result.output);
    if (!said.empty()) report.Message += ": " + said;
  } else {
    host::TreeRepairs repairs = host::MakeTreeSafe(TempDirFd());
    if (!repairs.complete) {
      report.Status = UnpackStatus::Unsafe;
      report.Message = "what " + name + " unpacked could not all be made safe";
    }
  }
  if (report.Status != UnpackStatus::Done) host::RemoveTreeContents(TempDirFd());
  return report;
}

}  // namespace sb
