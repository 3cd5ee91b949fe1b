// Importing the description that an archive carries: FILE_ID.DIZ, DESC.SDI
// and {SDA.ID} as text, VENDINFO.DIZ through its VENDDATA record.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sb {

class CommandLine;
class DescriberRun;

constexpr std::size_t DescriptionFileCount = 4;
extern const std::array<const char*, DescriptionFileCount> DescriptionFileNames;

// The file the import writes, in the current directory.
constexpr const char* DescriptionOutputName = "{SB}";

constexpr std::size_t ImportLineMax = 255;
constexpr std::size_t VendDataSize = 9116;
constexpr std::size_t VendTextMax = 1500;
constexpr int VendVariantCount = 6;
constexpr int DefaultVendVariant = 4;

// The VENDDATA record of the last VENDINFO.DIZ read in this run.
extern std::array<std::uint8_t, VendDataSize> VendDataRecord;

struct VendVariant {
  std::size_t Offset;
  std::size_t Room;  // zero byte included
};
// Variants 1 to 6 at indexes 0 to 5.
extern const std::array<VendVariant, VendVariantCount> VendVariants;

// True when the name and extension of the path, in upper case, are one of
// the description-file names.
bool IsDescriptionFile(std::string_view path);

// Copies the text file line by line, each line cut at 255 characters and
// ended by CR LF. A source that cannot be opened or a target that cannot be
// created: nothing happens. At most the run's ImportBytes are read and its
// ImportLines written. A read or write error: the target is deleted
// and "Error while copying file." shown. True when the copy was written.
bool CopyDescriptionFile(const DescriberRun& run, const std::string& source,
                         const std::string& target);

// The position of the text's first zero byte counted from 1, that is its
// length plus one; 1501 when none comes within its first 1500 bytes.
std::size_t ZeroTextLength(std::span<const std::uint8_t> text);

// The variant chosen by "DESCLEN:": 4 by default, the low 8 bits of the
// value otherwise, 4 again above 6; 0 chooses none.
int ChosenVendVariant(const CommandLine& args);

// What "{SB}" receives for variant n (1 to 6) of a record: its text and the
// zero byte after it. Empty for any other n.
std::string VendVariantBytes(std::span<const std::uint8_t, VendDataSize> record, int n);

// Unpacks the VENDINFO.DIZ named name in directory (ending in '/') into
// the run's directory, reads VENDDATA from there into VendDataRecord and deletes it.
// True when the whole record was read.
bool ExtractVendData(DescriberRun& run, const std::string& directory,
                     const std::string& name = "VENDINFO.DIZ");

enum class VendImport { Written, NoRecord, NotWritten };

// Writes the chosen description variant of the VENDINFO.DIZ at path to
// "{SB}" (or where /OUT: says), or shows "Couldn't extract VendInfo
// datarecord".
VendImport ImportVendInfo(DescriberRun& run, const std::string& path);

}  // namespace sb
