#include "describer/description_import.h"

#include "common/helpers.h"
#include "describer/describer_run.h"
#include "describer/description_filter.h"
#include "describer/description_target.h"
#include "describer/error_window.h"
#include "describer/options.h"
#include "describer/program_runner.h"
#include "describer/unpack_run.h"
#include "describer/unpacker_table.h"
#include "host/dir_search.h"
#include "host/file.h"
#include "host/file_ops.h"
#include "host/output_file.h"
#include "host/system.h"
#include "tui/console.h"
#include "tui/path_text.h"
#include "tui/window.h"

namespace sb {

const std::array<const char*, DescriptionFileCount> DescriptionFileNames = {
    "FILE_ID.DIZ", "DESC.SDI", "{SDA.ID}", "VENDINFO.DIZ"};

std::array<std::uint8_t, VendDataSize> VendDataRecord{};

const std::array<VendVariant, VendVariantCount> VendVariants = {{
    {564, 61},
    {625, 121},
    {746, 251},
    {997, 451},
    {1448, 751},
    {2199, 1501},
}};

bool IsDescriptionFile(std::string_view path) {
  std::string name = UpperCased(NameOf(path));
  for (std::size_t number = DescriptionFileCount; number > 0; --number) {
    if (name == DescriptionFileNames[number - 1]) return true;
  }
  return false;
}

bool CopyDescriptionFile(const DescriberRun& run, const std::string& source,
                         const std::string& target) {
  // The source comes out of an upload: a link there could point at any
  // file of ours, which would then be published as the description.
  host::TextReader reader;
  if (!reader.Open(source, host::Links::DoNotFollow)) return false;
  // A description is a few lines; an upload may hold a huge one.
  reader.LimitBytes(run.Limits().ImportBytes);
  host::OutputFile output;
  if (!CreateDescription(output, target)) return false;
  ControlStringFilter filter;
  std::string line;
  std::uint64_t lines = 0;
  bool failed = false;
  while (!failed && lines < run.Limits().ImportLines && reader.ReadLine(line, ImportLineMax)) {
    ++lines;
    failed = !output.Write(filter.FilterLine(line) + "\r\n");
  }
  if (reader.Failed()) failed = true;
  if (!output.Close()) failed = true;
  if (!failed) return true;
  DiscardDescription(target);
  ShowError(run.Args(), "Error while copying file.");
  return false;
}

std::size_t ZeroTextLength(std::span<const std::uint8_t> text) {
  std::size_t limit = text.size() < VendTextMax ? text.size() : VendTextMax;
  for (std::size_t i = 0; i < limit; ++i) {
    if (text[i] == 0) return i + 1;
  }
  return VendTextMax + 1;
}

int ChosenVendVariant(const CommandLine& args) {
  int n = DefaultVendVariant;
  if (args.OptionPresent("DESCLEN:"))
    n = static_cast<std::uint8_t>(OptionNumber(args.OptionValue("DESCLEN:").view()));
  if (n > VendVariantCount) n = DefaultVendVariant;
  return n;
}

std::string VendVariantBytes(std::span<const std::uint8_t, VendDataSize> record, int n) {
  if (n < 1 || n > VendVariantCount) return "";
  std::span<const std::uint8_t> text = record.subspan(VendVariants[n - 1].Offset);
  std::size_t length = ZeroTextLength(text);
  if (length > text.size()) length = text.size();
  return BytesText(text.data(), length);
}

bool ExtractVendData(DescriberRun& run, const std::string& directory, const std::string& name) {
  if (RunUnpacker(run, run.Unpackers().VendInfo, directory + name).Status != UnpackStatus::Done)
    return false;
  const std::string& unpacked = run.Dir().Path();
  // Any letter case, as DOS would have found it; never through a link, which
  // an archive can carry (none is left after unpacking).
  std::string record = host::FindNameIgnoringCase(unpacked, "VENDDATA");
  if (record.empty()) return false;
  host::InputFile input;
  long got = -1;
  if (input.Open(unpacked + record, host::Links::DoNotFollow)) {
    got = input.Read(VendDataRecord.data(), VendDataRecord.size());
    input.Close();
  }
  host::EraseFile(unpacked + record);
  return got == static_cast<long>(VendDataSize);
}

namespace {

// The unpacker's output starts on row 2; the top row stays as it is.
void ClearBelowTopRow() {
  TextConsole& console = Console();
  TextRegion previous = console.Region();
  console.SetRegion(1, 2, ScreenColumns, ScreenRows);
  console.Clear();
  console.SetRegion(previous);
  console.GotoXY(1, 2);
}

}  // namespace

VendImport ImportVendInfo(DescriberRun& run, const std::string& path) {
  ClearBelowTopRow();
  if (!ExtractVendData(run, DirOf(path), NameOf(path))) {
    ShowError(run.Args(), "Couldn't extract VendInfo datarecord");
    return VendImport::NoRecord;
  }
  int n = ChosenVendVariant(run.Args());
  host::OutputFile output;
  if (!CreateDescription(output, run.Args().DescriptionTarget())) return VendImport::NotWritten;
  // The text loses what no description needs; its zero byte stays, since
  // the upload processor reads the variant up to it.
  std::string bytes = VendVariantBytes(VendDataRecord, n);
  bool terminated = !bytes.empty() && bytes.back() == '\0';
  if (terminated) bytes.pop_back();
  ControlStringFilter filter;
  bytes = filter.FilterLine(bytes);
  if (terminated) bytes += '\0';
  output.Write(bytes);
  return output.Close() ? VendImport::Written : VendImport::NotWritten;
}

}  // namespace sb
