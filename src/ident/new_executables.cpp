#include "ident/new_executables.h"

#include <cstdint>

#include "common/byte_reader.h"

namespace sb {

namespace {
// The MZ header's 32-bit offset of the new-style header.
constexpr std::size_t NewHeaderOffset = 60;
// Must cover the furthest field read, the PE subsystem, which ends at byte 94.
constexpr std::size_t HeaderRead = 128;

// PE: the signature, the COFF header, then the optional header.
constexpr std::size_t PeCharacteristics = 22;
constexpr std::size_t PeOptional = 24;
// Byte 92 of the block. The field has the same place in PE32 and PE32+, so it can be read without
// regard to the magic.
constexpr std::size_t PeSubsystem = PeOptional + 68;
constexpr std::uint16_t PeDll = 0x2000;
constexpr std::uint16_t Pe32 = 0x10B;
constexpr std::uint16_t Pe32Plus = 0x20B;

// NE.
constexpr std::size_t NeFlags = 0x0C;
constexpr std::uint16_t NeLibrary = 0x8000;
constexpr std::size_t NeTargetSystem = 0x36;

// LE and LX.
constexpr std::size_t LxProcessor = 0x08;
constexpr std::size_t LxSystem = 0x0A;
constexpr std::size_t LxModuleFlags = 0x10;
// Masks bits 15 to 17, which hold the module type: flags of 0x28200 leave 0x28000, a virtual
// device driver.
constexpr std::uint32_t LxModuleType = 0x38000;
constexpr std::uint16_t Lx286 = 1;

const char* PeSubsystemName(std::uint16_t subsystem) {
  switch (subsystem) {
    case 1:
      return "Windows NT native code";
    case 2:
      return "Windows";
    case 3:
      return "Windows console";
    case 5:
      return "OS/2 console";
    case 7:
      return "POSIX console";
    case 9:
      return "Windows CE";
    case 10:
      return "EFI";
    case 11:
    case 12:
      return "EFI firmware";
    default:
      return nullptr;
  }
}

// The target systems of NE files and of LE and LX files, which number them
// alike.
const char* OldSystemName(unsigned system) {
  switch (system) {
    case 1:
      return "OS/2";
    case 2:
      return "Windows";
    case 3:
      return "DOS 4";
    case 4:
      return "Windows 386";
    default:
      return nullptr;
  }
}

// A null system drops the "for" part, as in "NE DLL, 16 bit"; format and what must not be null.
std::string Line(const char* format, const char* what, const char* system, unsigned bits) {
  std::string line = std::string(format) + " " + what;
  if (system != nullptr) line += std::string(" for ") + system;
  return line + ", " + std::to_string(bits) + " bit";
}

std::string PeLine(const ByteReader& header) {
  const char* what = (header.U16(PeCharacteristics) & PeDll) != 0 ? "DLL" : "program";
  // The loader reads the optional header whatever size the COFF header
  // gives it (the smallest programs give 0 and let the sections overlap
  // it): its magic tells whether one is there.
  std::uint16_t magic = header.U16(PeOptional);
  if (magic != Pe32 && magic != Pe32Plus) return std::string("PE ") + what;
  const char* system = PeSubsystemName(header.U16(PeSubsystem));
  if (header.U16(PeSubsystem) == 1 && (header.U16(PeCharacteristics) & PeDll) == 0) {
    what = "driver";
  }
  return Line("PE", what, system, magic == Pe32Plus ? 64 : 32);
}

std::string NeLine(const ByteReader& header) {
  const char* what = (header.U16(NeFlags) & NeLibrary) != 0 ? "DLL" : "program";
  return Line("NE", what, OldSystemName(header.U8(NeTargetSystem)), 16);
}

std::string LxLine(const ByteReader& header, const char* format) {
  const char* what;
  switch (header.U32(LxModuleFlags) & LxModuleType) {
    case 0x00000:
      what = "program";
      break;
    case 0x08000:
    case 0x18000:
      what = "DLL";
      break;
    case 0x20000:
      what = "device driver";
      break;
    case 0x28000:
      what = "virtual device driver";
      break;
    default:
      what = "module";
      break;
  }
  // Any other processor value, even a zero from a cut-off header, counts as 32 bit.
  unsigned bits = header.U16(LxProcessor) == Lx286 ? 16 : 32;
  return Line(format, what, OldSystemName(header.U16(LxSystem)), bits);
}
}  // namespace

std::string NewStyleExecutableLine(host::InputFile& file) {
  std::uint8_t offsetBytes[4];
  if (file.ReadAt(NewHeaderOffset, offsetBytes, sizeof offsetBytes) != 4) return {};
  std::uint32_t offset = ByteReader(offsetBytes, sizeof offsetBytes).U32(0);
  if (offset == 0) return {};
  std::uint8_t bytes[HeaderRead] = {};
  long got = file.ReadAt(offset, bytes, sizeof bytes);
  if (got < 2) return {};
  // Fields past the end of a short file read as zero.
  ByteReader header(bytes, static_cast<std::size_t>(got));
  std::string signature = header.Bytes(0, 2);
  // Missing bytes read as zero too, so the count proves that the signature's two zero bytes were
  // really in the file.
  if (signature == "PE" && header.U16(2) == 0 && got >= 4) return PeLine(header);
  if (signature == "NE") return NeLine(header);
  if (signature == "LE") return LxLine(header, "LE");
  if (signature == "LX") return LxLine(header, "LX");
  return {};
}

}  // namespace sb
