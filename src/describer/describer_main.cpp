#include "describer/describer_main.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "archive/archive_registry.h"
#include "common/helpers.h"
#include "common/short_string.h"
#include "describer/auto_describe.h"
#include "describer/beep.h"
#include "describer/builtin_unpack.h"
#include "describer/describer_run.h"
#include "describer/describer_screens.h"
#include "describer/description_import.h"
#include "describer/description_output.h"
#include "describer/description_target.h"
#include "describer/error_window.h"
#include "describer/extract_archive.h"
#include "describer/file_utils.h"
#include "describer/keystrokes.h"
#include "describer/options.h"
#include "describer/run_notes.h"
#include "describer/unpacker_table.h"
#include "host/dir_search.h"
#include "host/entry_kind.h"
#include "host/file.h"
#include "host/file_ops.h"
#include "host/system.h"
#include "host/terminal_input.h"
#include "host/tree_check.h"
#include "ident/ext_table.h"
#include "ident/identify.h"
#include "tui/console.h"
#include "tui/info_windows.h"
#include "tui/key_wait.h"
#include "tui/path_text.h"
#include "tui/session.h"
#include "tui/window.h"

namespace sb {

const std::string_view DescriberBanner =
    "EXT_SB " SB_VERSION
    " - upload describer\n"
    "Leaves the description of an uploaded file in {SB} for the upload processor.\n"
    "Started with the upload's path and the options EXT:, DESCLEN: and -QUIET.\n";

const std::string_view DescriberUsage =
    "Usage: ext_sb FILE [xEXT:NAME] [xDESCLEN:N] [x-QUIET] [xAUTO] [xOUT:PATH]\n"
    "Describe an uploaded file for a bulletin-board system in the file {SB} of\n"
    "the current directory. An archive is unpacked below ./$TMP$/ and one of its\n"
    "files is picked in a window; a description file is imported, any other\n"
    "file is described by its contents.\n"
    "\n"
    "  xEXT:NAME     push the keystrokes of the profile NAME.EXT at the end\n"
    "  xDESCLEN:N    take description variant N (1-6) from a VENDINFO.DIZ\n"
    "  x-QUIET       do not ring the bell\n"
    "  xAUTO, --auto the unattended run: no terminal, no window, no keys;\n"
    "                an archive is described by its own FILE_ID.DIZ, DESC.SDI,\n"
    "                {SDA.ID} or VENDINFO.DIZ, else its only file, else its\n"
    "                listing and main file\n"
    "  xOUT:PATH, --output=PATH\n"
    "                write the description to PATH instead of {SB} (- for\n"
    "                standard output)\n"
    "  -h, --help    show this help and exit (as the only parameter, when no\n"
    "                file is so named)\n"
    "      --version show the version and exit (likewise)\n"
    "\n"
    "An option is found when its name starts at a parameter's second\n"
    "character, whatever the first is: /EXT:BBS, -EXT:BBS, --QUIET. FILE is\n"
    "never taken for an option.\n"
    "Unpackers run in bubblewrap when it works, within the limits of\n"
    "SB_UNPACK.DAT (LIMIT lines, SB_LIMIT_* variables); see man ext_sb.\n"
    "Exit status: 0 normally, also when the operator aborts; 1 when the\n"
    "unpacker fails or goes over a limit, FILE is no regular file, the picked\n"
    "file cannot be opened, or ./$TMP$/ cannot be used or emptied.\n"
    "Unattended: 0 described; 1 a bad upload (damaged, encrypted, over a\n"
    "limit, missing); 2 a fault of the set-up (an unknown option, a malformed\n"
    "line of SB_UNPACK.DAT or SB_LIMIT_* value, no unpacker program,\n"
    "bubblewrap missing or failing while SB_SANDBOX is not off, an upload\n"
    "that cannot be read, no place to write the description).\n";

std::string UnsafeTempDirLead(const std::string& directory) {
  std::string what = host::EntryWords(directory);
  // Another user's directory stays theirs; anything else of that name is
  // in the way.
  const bool others = what.rfind("a directory", 0) == 0;
  return "Refused $TMP$ (" + (what.empty() ? std::string("gone") : what) +
         (others ? "; run elsewhere" : "; remove it") + "): ";
}

std::string DescriberVersionLine() {
  return "ext_sb " SB_VERSION "\n";
}

namespace {

constexpr int InfoScheme = 1;
constexpr int WaitWidth = 40;
constexpr const char* DefaultTargetName = "{SB}";
// The longest message the "(ERROR)" window has room for on the screen.
constexpr std::size_t ErrorRoom = 76;

void WriteBanner() {
  TextConsole& console = Console();
  console.SetAttr(0x07);
  console.Clear();
  console.GotoXY(1, 3);
  std::string_view rest = DescriberBanner;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    console.WriteLine(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
}

const std::string NotAFileMessage = "Not a regular file: ";
const std::string TargetRule =
    " (a regular file is replaced, a FIFO or a character device written into)";
const std::string CannotOpenMessage = "Can't open file: ";

// A message that ends in a path, fitted to the "(ERROR)" window: a path too
// long for it keeps its end, where the name is.
std::string FittedMessage(const std::string& lead, const std::string& path) {
  const std::string cut = "...";
  if (lead.size() + path.size() <= ErrorRoom || lead.size() + cut.size() >= ErrorRoom)
    return (lead + path).substr(0, ErrorRoom);
  return lead + cut + path.substr(path.size() - (ErrorRoom - lead.size() - cut.size()));
}

// The "(ERROR)" window (with shown, when given, as its text), and the whole
// message on standard error once the screen is gone; unattended, standard
// error alone.
void ReportError(const CommandLine& args, const std::string& message,
                 const std::string& shown = "") {
  if (args.UnattendedRun()) {
    AddNote(message);
    return;
  }
  ShowError(args, shown.empty() ? CutTo(ShownName(message), ErrorRoom) : shown);
  AddNote(message);
}

// The file to describe can be read: the upload when it is open, one of the
// unpacked files only as itself, never through a link.
bool CanBeOpened(const DescriberRun& run, const std::string& path) {
  if (!run.Dir().Holds(path)) return run.Upload().IsOpen();
  host::InputFile file;
  return file.Open(path, host::Links::DoNotFollow);
}

std::string WithoutTrailingSlash(const std::string& directory) {
  return directory.empty() || directory.back() != '/' ? directory
                                                      : directory.substr(0, directory.size() - 1);
}

// The operator picks one of the unpacked files. Empty when the
// operator aborts or nothing can be taken.
std::string ChooseUnpackedFile(const RunDirectory& dir) {
  UploadBrowser browser;
  const ColourScheme& scheme = ColourSchemes[InfoScheme];
  browser.SetColours(scheme.TextAttr, scheme.PromptAttr, "Press [F1] for help");
  browser.Init(dir.Path(), "*.*");
  browser.Read(dir.Path());
  // An archive that keeps all it holds in one directory (PROG\...) opens
  // inside it: the directory itself is nothing to describe. Each one
  // descended is the root, so that no way leads back to the lone entry.
  for (int depth = 0; depth < host::MaxTreeDepth && browser.Count == 1 &&
                      IsDirectoryEntry(browser.Entry(0)) && browser.Entry(0).DiskName != "..";
       ++depth) {
    const std::string inside = browser.FullName(0) + "/";
    browser.Init(inside, "*.*");
    browser.Read(inside);
  }
  std::string selected;
  if (browser.Count > 1) {
    TextWindow window;
    OpenWindow(window, 2, 3, 53, 19, "(Directory info)", InfoScheme);
    HideCursor();
    browser.Show();
    ShowCursor();
    if (browser.Current >= 0)
      selected = browser.FullName(static_cast<std::uint16_t>(browser.Current));
    CloseWindow(window);
  } else if (browser.Count == 1) {
    // A lone link or other odd entry is never taken: the run aborts.
    const DirEntry& only = browser.Entry(0);
    if (IsPlainFileEntry(only)) selected = browser.FullName(0);
  }
  browser.Done();
  return selected;
}

// No byte of the upload is other than zero (or it has none): what a
// transfer that broke off leaves, a file no description is true of. A read
// that fails counts as a byte that is something.
bool IsEmptyUpload(const host::FileHead& upload) {
  constexpr std::size_t Piece = 65536;
  std::vector<std::uint8_t> bytes(Piece);
  const std::int64_t size = upload.File().Size();
  for (std::int64_t at = 0; at < size;) {
    long got = upload.File().ReadDirect(at, bytes.data(), bytes.size());
    if (got <= 0) return false;
    for (long i = 0; i < got; ++i)
      if (bytes[static_cast<std::size_t>(i)] != 0) return false;
    at += got;
  }
  return true;
}

enum class Described { Written, BadUpload, NotWritten };

// The import or the identification of the chosen file, written to target.
Described DescribeSelected(DescriberRun& run, const std::string& selected,
                           const std::string& target) {
  // Upper case for comparing and showing only: the file is opened by its
  // own name.
  const std::string upper = UpperCased(selected);
  // Whatever came out of the upload is read without following links.
  const bool unpacked = run.Dir().Holds(selected);
  if (IsDescriptionFile(upper)) {
    if (NameOf(upper) == "VENDINFO.DIZ") {
      VendImport imported = ImportVendInfo(run, selected);
      ShowWait();
      return imported == VendImport::Written    ? Described::Written
             : imported == VendImport::NoRecord ? Described::BadUpload
                                                : Described::NotWritten;
    }
    ShowWait();
    SetWaitText("Import " + ShownName(NameOf(upper)));
    return CopyDescriptionFile(run, selected, target) ? Described::Written : Described::NotWritten;
  }
  ShowWait();
  SetWaitText("Determining file info");
  // The upload itself is read through the descriptor that is open already.
  if (unpacked)
    IdentifyFile(selected, true);
  else
    IdentifyFile(run.Upload());
  SetWaitText("Writing temp. file");
  if (WriteDescriptionLines(target)) return Described::Written;
  Beep(run.Args());
  Beep(run.Args());
  return Described::NotWritten;
}

// The unattended choice among the unpacked files: the archive's own
// description file, else its only file; empty when there is neither, and
// the description is composed instead.
std::string ChooseUnattended(const RunDirectory& dir) {
  std::string description = TopDescriptionFile(dir);
  if (!description.empty()) return description;
  std::vector<UnpackedFile> files = UnpackedFiles(dir);
  return files.size() == 1 ? files[0].Path : "";
}

// The description of an archive of several files, or none: its listing and
// the identification of the file that tells most.
bool WriteComposedDescription(const RunDirectory& dir, const ArchiveSummary& summary,
                              const std::string& target) {
  std::vector<UnpackedFile> files = UnpackedFiles(dir);
  const UnpackedFile* main = MostTellingFile(files);
  std::vector<std::string> identification;
  if (main != nullptr) {
    IdentifyFile(main->Path, true);
    for (std::size_t number = 1; number <= DescriptionLineCount; ++number)
      if (!DescriptionLines[number].empty())
        identification.push_back(DescriptionLines[number].str());
  }
  return WriteLines(target, ComposedDescription(summary, main ? main->Name : "", identification));
}

// An old description goes first, so that a failed run leaves none. An
// upload that is itself the target is no old description but the file to
// describe: it stays until the description is written in its place, which
// is where the upload processor reads it.
void DeleteOldDescription(const std::string& target, const std::string& upload) {
  if (target != StandardOutputTarget && host::IsSameFile(upload, target, false)) return;
  // A FIFO or a device is written into as it is, never replaced.
  if (host::IsStreamEntry(target)) return;
  if (target == DefaultTargetName)
    DeleteFiles("", target);
  else if (target != StandardOutputTarget)
    host::EraseFile(target);
}

// The terminal's screen from StartScreen on: put back on every way out of
// the run, or earlier by End.
class TerminalScreen {
 public:
  explicit TerminalScreen(bool started) : started_(started) {}
  ~TerminalScreen() { End(); }
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;
  void End() {
    if (started_) EndScreen();
    started_ = false;
  }

 private:
  bool started_;
};

// Whichever way the run ends, a wait window that is still open closes
// first, as the flow closes it.
class WaitClosing {
 public:
  WaitClosing() = default;
  ~WaitClosing() {
    if (WaitWindow().IsOpen) CloseWait();
  }
  WaitClosing(const WaitClosing&) = delete;
  WaitClosing& operator=(const WaitClosing&) = delete;
};

}  // namespace

void StartDescriber() {
  // Allocation failures are results from here on; the callers that can
  // meet one check for it.
  SetupDisplay();
  SetupWindowManager();
  LoadExtTable();
  // The program runner needs no preparation: nothing is swapped.
}

void EndDescriber() {
  ReleaseReaders();
  ExtTable.Release();
}

void SetWaitText(std::string_view text) {
  TextConsole& console = Console();
  console.Clear();
  console.WriteLine();
  console.Write(CentreText(CutTo(text, WaitWidth), WaitWidth));
  PresentScreen();
}

int RunDescriber(DescriberRun& run, std::ostream& out, bool useTerminal) {
  const CommandLine& args = run.Args();
  const std::vector<std::string>& parameters = args.Parameters();
  if (MonoDisplay) {
    UseMonoSchemes();
  } else {
    UseColourSchemes();
  }
  if (parameters.empty()) {
    // The terminal's alternate screen would take the banner away at once.
    out << DescriberBanner;
    out.flush();
    return 0;
  }
  const bool unattended = args.UnattendedRun();
  // The interactive run keeps its two codes; the unattended one tells a bad
  // upload from a fault of the set-up.
  const int badUpload = unattended ? ExitBadUpload : 1;
  const int setupError = unattended ? ExitSetupError : 1;
  if (unattended && !args.UnknownParameter().empty()) {
    AddNote("unknown option " + args.UnknownParameter() + " (see ext_sb --help)");
    return ExitSetupError;
  }
  const std::string target = args.DescriptionTarget();
  if (target.empty()) {
    AddNote("/OUT: and --output= need a path, or - for standard output");
    return setupError;
  }
  // "{SB}" is the describer's own file in the work directory: whatever is
  // in its place goes, or (a directory) makes the writing fail.
  const std::string targetProblem = target == DefaultTargetName ? "" : TargetProblem(target);
  if (!targetProblem.empty()) {
    AddNote("the description cannot go to " + target + ": " + targetProblem + TargetRule);
    return setupError;
  }
  std::string terminalError;
  if (useTerminal && !StartScreen(terminalError)) {
    // A BBS that starts the describer without a terminal wants the run
    // that needs none.
    AddNote(terminalError + "; add /AUTO for an unattended run (see ext_sb --help)");
    return 1;
  }
  TerminalScreen screen(useTerminal);
  WaitClosing waitClosing;
  WriteBanner();

  ShowWait();
  SetWaitText("Initializing");
  const std::vector<std::string> setupProblems = InitUnpackerTable(run.Unpackers(), run.Limits());
  // Told on every run until they are mended; unattended, nothing is
  // described with a set-up that is not what the sysop wrote.
  for (const std::string& problem : setupProblems) AddNote(problem);
  if (!unattended) LoadKeystrokeProfile(args);
  DeleteOldDescription(target, parameters[0]);
  if (unattended && !setupProblems.empty()) return ExitSetupError;
  const std::string& upload = parameters[0];
  if (!FileExists(upload)) {
    // The path as it was given: the name alone could be anywhere.
    ShowError(args, FittedMessage("File not found: ", ShownName(upload)));
    return unattended ? ExitBadUpload : 0;
  }
  // A directory, a FIFO or a device is no upload to describe.
  if (!host::IsExistingRegularFile(upload)) {
    ReportError(args, NotAFileMessage + NameExt(upload));
    return badUpload;
  }
  std::string tempBase = TempBaseFor(upload);
  FullDirPath(tempBase);
  RunDirectory& dir = run.Dir();
  dir.SetParent(WithoutTrailingSlash(tempBase));
  CloseWait();
  // What is unpacked there and later deleted must stay inside it: a link in
  // its place, or a directory of another user, is not used at all.
  if (host::KindOfEntry(dir.Parent()) != host::EntryKind::Missing &&
      !host::IsOwnDirectory(dir.Parent())) {
    const std::string lead = UnsafeTempDirLead(dir.Parent());
    ReportError(args, lead + dir.Parent(), FittedMessage(lead, ShownName(dir.Parent())));
    return setupError;
  }

  // The upload is opened here once; detection, the identification and the
  // unpacker all read it through this descriptor. One that is there but
  // cannot be read (its permissions) is no bad upload: the BBS keeps it,
  // and the sysop mends the set-up.
  std::unique_ptr<ArchiveReader> archive;
  if (!run.OpenUpload(upload)) {
    const bool gone = host::KindOfEntry(upload) == host::EntryKind::Missing;
    ReportError(args, CannotOpenMessage + upload +
                          (gone ? " (it is gone)" : " (ext_sb's user may not read it)"));
    return gone ? badUpload : setupError;
  }
  if (unattended && IsEmptyUpload(run.Upload())) {
    AddNote(NameExt(upload) + ": empty upload");
    return ExitBadUpload;
  }
  archive = DetectArchive(run.Upload());

  // An archive of a kind that neither the describer itself nor a Linux
  // program unpacks is still described unattended, from what its listing
  // says.
  ArchiveSummary summary;
  if (unattended && archive) {
    summary = SummarizeArchive(*archive);
    if (!UnpacksBuiltIn(run.Unpackers(), summary.Name) &&
        !HasHostUnpacker(run.Unpackers(), summary.Name)) {
      bool written = WriteLines(target, ListingDescription(summary));
      return written ? ExitDescribed : ExitSetupError;
    }
  }

  ScreenSave saved;
  SaveScreenRect(saved, 0, 0, GridColumns - 1, GridRows - 1);
  Extraction extraction = ExtractArchive(run, archive.get(), run.Upload(), tempBase);
  RestoreScreenRect(saved);
  if (extraction.Outcome == ExtractOutcome::UnpackerFailed) {
    // Nothing of a failed upload stays for the next run to meet: what the
    // unpacker left is gone already, the directory goes with the run.
    AddNote(NameExt(upload) + ": " + extraction.Message);
    BeepTwiceApart(args);
    const bool setup = extraction.Status == UnpackStatus::NoProgram ||
                       extraction.Status == UnpackStatus::NoDirectory ||
                       extraction.Status == UnpackStatus::NoSandbox;
    return setup ? setupError : badUpload;
  }
  std::string selected;
  if (extraction.Outcome == ExtractOutcome::NotAnArchive)
    selected = upload;
  else
    selected = unattended ? ChooseUnattended(dir) : ChooseUnpackedFile(dir);

  bool described = false;
  int code = 0;
  if (selected.empty() && unattended) {
    described = true;
    if (!WriteComposedDescription(dir, summary, target)) code = ExitSetupError;
  } else if (selected.empty()) {
    ShowWait();
    SetWaitText("Aborted");
    Delay(1000);
  } else if (!CanBeOpened(run, selected)) {
    // Gone since it was listed (another program removed it), or unreadable:
    // an empty description would pass for a good one.
    ReportError(args, CannotOpenMessage + NameOf(selected));
    return badUpload;
  } else {
    Described result = DescribeSelected(run, selected, target);
    described = true;
    if (unattended && result != Described::Written)
      code = result == Described::BadUpload ? ExitBadUpload : ExitSetupError;
  }
  SetWaitText("Deleting temp. directory");
  if (!dir.Remove()) return setupError;
  CloseWait();
  if (unattended) return code;

  DiscardKeys();
  if (useTerminal) {
    screen.End();
    host::FlushTerminalInput();
  }
  if (described) {
    if (!StuffKeys(KeyString.view()))
      AddNote(
          "the kernel refuses to push keystrokes into the terminal (TIOCSTI; "
          "dev.tty.legacy_tiocsti is 0): the profile's keys were not pushed");
    Beep(args);
  }
  return 0;
}

}  // namespace sb
