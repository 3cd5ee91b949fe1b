#include "describer/unpack_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "describer/describer_run.h"
#include "describer/run_notes.h"
#include "describer/unpacker_words.h"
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

// A descriptor of the archive: one of the caller's, or one of its own that
// it closes.
class Descriptor {
 public:
  Descriptor(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~Descriptor() {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
  bool owned_;
};

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare name comes back whole.
std::string NameOfProgram(const std::string& program) {
  return program.substr(program.rfind('/') + 1);
}

// The last few lines the unpacker wrote, for the sysop.
std::string LastWords(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    // Either character ends a line, so progress text rewritten with carriage returns is split too.
    // The empty piece between "\r\n" is dropped below as blank.
    std::size_t end = output.find_first_of("\r\n", start);
    if (end == std::string::npos) end = output.size();
    std::string line = HarmlessText(output.substr(start, end - start));
    start = end + 1;
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    if (line.size() > SaidLineMax) line = line.substr(0, SaidLineMax);
    lines.push_back(line);
  }
  std::string words;
  // With five lines kept, first is 2 and the last three are joined.
  std::size_t first = lines.size() > SaidLines ? lines.size() - SaidLines : 0;
  for (std::size_t i = first; i < lines.size(); ++i)
    words += (words.empty() ? "" : " / ") + lines[i];
  return words;
}

bool OverTheLimits(const DescriberRun& run) {
  host::TreeCount count;
  return !host::CountTree(run.Dir().Fd(), run.Limits().Files, run.Limits().Bytes, count);
}

std::string SecondsText(unsigned seconds) {
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// The archive as the unpacker is given it outside the sandbox: a file of
// the run's own directory by its name there (the unpacker works in it),
// any other by its full path, through a link of a plain name beside the
// run's directory where its own name could be taken for a wildcard
// (ArchiveArgument).
std::string PlainArchivePath(const RunDirectory& dir, const std::string& archive) {
  if (dir.Holds(archive)) return WorkDirArgument + archive.substr(dir.Path().size());
  return host::FullPath(archive);
}

}  // namespace

UnpackReport RunUnpacker(DescriberRun& run, const UnpackerEntry& entry, const std::string& archive,
                         int archiveFd) {
  RunDirectory& dir = run.Dir();
  const UnpackLimits& limits = run.Limits();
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
  if (dir.Prepare() != TempDirState::Ready) {
    report.Status = UnpackStatus::NoDirectory;
    report.Message = "no directory of its own could be made in $TMP$";
    return report;
  }
  const bool inside = dir.Holds(archive);
  const bool ownInput = archiveFd < 0;
  Descriptor input(ownInput
                       ? ::open(archive.c_str(), O_PATH | O_CLOEXEC | (inside ? O_NOFOLLOW : 0))
                       : archiveFd,
                   ownInput);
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
    if (run.Args().UnattendedRun()) {
      report.Status = UnpackStatus::NoSandbox;
      report.Message = sandbox.problem +
                       "; the upload is not unpacked without it (SB_SANDBOX=off unpacks "
                       "without bubblewrap, fenced by seccomp and the limits alone)";
      return report;
    }
    AddNote(sandbox.problem +
            ": unpackers run without their sandbox, fenced by seccomp and the limits alone");
  }

  host::FencedRun fenced;
  fenced.program = program;
  fenced.workDirFd = dir.Fd();
  fenced.inputFd = input.Get();
  fenced.sandbox = sandbox.path;
  // One byte over the limit, so that a file cut off there counts as over.
  fenced.maxFileBytes = limits.Bytes + 1;
  // A limit too large to count in seconds is a day: never none.
  const unsigned seconds =
      static_cast<unsigned>(limits.Seconds < MaxSeconds ? limits.Seconds : MaxSeconds);
  const unsigned cpuSeconds = seconds / CpuShare > 0 ? seconds / CpuShare : 1;
  fenced.cpuSeconds = cpuSeconds;
  fenced.wallSeconds = seconds;
  fenced.overLimit = [&run] { return OverTheLimits(run); };
  host::FencedResult result;
  // The path the unpacker is handed the archive by, which its messages name.
  std::string given = host::SandboxInput;
  if (fenced.sandbox.empty()) {
    ArchiveArgument argument(PlainArchivePath(dir, archive), dir.Fd());
    if (!argument.Ready()) {
      report.Status = UnpackStatus::Failed;
      report.Message = "the archive cannot be handed to the unpacker";
      return report;
    }
    // While the link is there, a signal that ends the program waits for
    // it to go; the unpacker is stopped as soon as one came.
    fenced.overLimit = [&run] { return host::SideLink::SignalWaiting() || OverTheLimits(run); };
    fenced.args = BuildArguments(entry.FlatTemplate, argument.Path(), WorkDirArgument);
    given = argument.Path();
    result = host::RunFenced(fenced);
  } else {
    fenced.args = BuildArguments(entry.FlatTemplate, host::SandboxInput, WorkDirArgument);
    result = host::RunFenced(fenced);
  }

  const std::string name = NameOfProgram(program);
  // bubblewrap ends with 128 + the signal that ended the program in it.
  const bool fileTooLarge = result.code == (0x0100 | SIGXFSZ) ||
                            (!fenced.sandbox.empty() && result.code == 128 + SIGXFSZ);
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
        name + " ran longer than " + std::to_string(limits.Seconds) + " seconds and was stopped";
  } else if (result.overCpu) {
    report.Status = UnpackStatus::OverLimit;
    report.Message =
        name + " used more than " + SecondsText(cpuSeconds) + " of processor time and was stopped";
  } else if (result.stopped || fileTooLarge || OverTheLimits(run)) {
    report.Status = UnpackStatus::OverLimit;
    const UnpackLimit over = fileTooLarge ? UnpackLimit::Bytes : LimitReachedIn(dir.Fd(), limits);
    report.Message =
        "the upload unpacks to " + OverLimitText(limits, over) + "; " + name + " was stopped";
  } else if (result.code == 0x0201 || (result.code & 0xFF00) == 0x0300) {
    report.Status = UnpackStatus::NoProgram;
    report.Message = name + " could not be started";
  } else if (result.code != entry.ExpectedExit) {
    report.Status = UnpackStatus::Failed;
    // What it means first, then what the program said, naming the archive
    // as the sysop knows it.
    const std::string words = UnpackerFailureWords(name, result.code, result.output);
    report.Message = words.empty() ? "" : name + " " + words + "; ";
    report.Message += (result.code & 0xFF00) == 0x0100
                          ? name + " ended by signal " + std::to_string(result.code & 0xFF)
                          : name + " ended with exit code " + std::to_string(result.code);
    const std::string shown = inside ? archive.substr(dir.Path().size()) : archive;
    std::string said = LastWords(WithArchiveNamed(result.output, given, shown));
    if (!said.empty()) report.Message += ": " + said;
  } else {
    host::TreeRepairs repairs = host::MakeTreeSafe(dir.Fd());
    if (!repairs.complete) {
      report.Status = UnpackStatus::Unsafe;
      report.Message = "what " + name + " unpacked could not all be made safe";
    }
  }
  if (report.Status != UnpackStatus::Done) host::RemoveTreeContents(dir.Fd());
  return report;
}

}  // namespace sb
