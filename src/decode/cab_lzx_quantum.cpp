/*
 * Decodes an LZX or Quantum folder by giving libmspack a cabinet made in memory: a header built
 * here, then the folder's real data blocks. The constructor fixes the number of pieces and the
 * memory bound, and the first Read opens the cabinet. Each time the held piece is used up, Read
 * has the library extract the next one into PieceWriter and copies from there. A fault is kept in
 * State and stops further decoding, but bytes already extracted are still handed out.
 */
#include "decode/cab_lzx_quantum.h"

#include <mspack.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decode/mspack_host.h"

namespace sb::decode::cab {

namespace {

// The cabinet header made for the library, from the published layout: the
// 36 fixed bytes (with the reserve flag, the three reserve sizes after
// them), one folder entry, then a file entry for each piece, then the data.
constexpr std::size_t HeaderFixedSize = 36;
// Byte offsets in the header; its numbers are stored low byte first.
constexpr std::size_t CabinetSizeAt = 8;
constexpr std::size_t FilesOffsetAt = 16;
constexpr std::size_t VersionMinorAt = 24;
constexpr std::size_t VersionMajorAt = 25;
constexpr std::size_t FolderCountAt = 26;
constexpr std::size_t FileCountAt = 28;
constexpr std::size_t FlagsAt = 30;
// The last of the four reserve bytes at 36 to 39; the other three stay zero.
constexpr std::size_t DataReserveAt = 39;
constexpr std::size_t ReserveSizesSize = 4;
constexpr std::uint16_t FlagReservePresent = 0x0004;
constexpr std::size_t FolderEntrySize = 8;
constexpr std::size_t FolderDataAt = 0;
constexpr std::size_t FolderBlocksAt = 4;
constexpr std::size_t FolderTypeAt = 6;
// A file entry: size, offset in the folder, folder index, date, time,
// attributes, then a name of one letter and its zero.
constexpr std::size_t FileEntrySize = 16 + 2;
// These offsets count from the start of a file entry, not of the cabinet.
constexpr std::size_t FileSizeAt = 0;
constexpr std::size_t FileFolderStartAt = 4;
constexpr std::size_t FileNameAt = 16;

// The pieces are as long as a block's unpacked bytes, so that a folder's
// pieces never outnumber its blocks, which a 16-bit count holds.
constexpr std::size_t PieceSize = 32 * 1024;

// In a type of 0x1503 the low four bits, 3, say LZX, and 0x15 = 21 gives a window of 2 MB.
constexpr unsigned WindowShift = 8;
constexpr unsigned WindowMask = 0x1F;

void PutU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  PutU16(bytes, at, value & 0xFFFF);
  PutU16(bytes, at + 2, value >> 16);
}

// Fields not set here keep the vector's zeros. With two pieces and no reserve, the folder entry is
// at 36, the files at 44, and the data starts at 44 + 2 * 18 = 80; a reserve moves each of these
// by 4.
std::vector<std::uint8_t> CabinetHeader(const FolderLayout& layout, std::size_t pieces) {
  const bool reserve = layout.dataReserve != 0;
  const std::size_t folderAt = HeaderFixedSize + (reserve ? ReserveSizesSize : 0);
  const std::size_t filesAt = folderAt + FolderEntrySize;
  const std::size_t size = filesAt + pieces * FileEntrySize;
  std::vector<std::uint8_t> header(size);
  std::copy_n("MSCF", 4, header.begin());
  PutU32(header, CabinetSizeAt, static_cast<std::uint32_t>(size + layout.dataBytes));
  PutU32(header, FilesOffsetAt, static_cast<std::uint32_t>(filesAt));
  header[VersionMinorAt] = 3;
  header[VersionMajorAt] = 1;
  PutU16(header, FolderCountAt, 1);
  PutU16(header, FileCountAt, static_cast<std::uint32_t>(pieces));
  if (reserve) {
    PutU16(header, FlagsAt, FlagReservePresent);
    header[DataReserveAt] = static_cast<std::uint8_t>(layout.dataReserve);
  }
  // The folder's data starts right where the header ends, so the blocks must follow it without a
  // gap.
  PutU32(header, folderAt + FolderDataAt, static_cast<std::uint32_t>(size));
  PutU16(header, folderAt + FolderBlocksAt, layout.blocks);
  PutU16(header, folderAt + FolderTypeAt, layout.type);
  for (std::size_t i = 0; i < pieces; ++i) {
    const std::size_t at = filesAt + i * FileEntrySize;
    // The constructor's piece count keeps start below unpackedBytes, so the subtraction cannot
    // wrap. 70000 bytes make pieces of 32768, 32768 and 4464. A count of at most 65535 keeps start
    // within 32 bits.
    const std::uint64_t start = std::uint64_t{i} * PieceSize;
    PutU32(header, at + FileSizeAt,
           static_cast<std::uint32_t>(
               std::min<std::uint64_t>(PieceSize, layout.unpackedBytes - start)));
    PutU32(header, at + FileFolderStartAt, static_cast<std::uint32_t>(start));
    // The zero that ends the name is already there from the vector's filling.
    header[at + FileNameAt] = 'p';
  }
  return header;
}

// Collects one piece.
class PieceWriter final : public mspack::Writer {
 public:
  // Refuses what would overrun the piece instead of growing it, so held never passes PieceSize.
  bool Write(std::span<const std::uint8_t> bytes) override {
    if (bytes.size() > piece.size() - held) return false;
    std::copy(bytes.begin(), bytes.end(), piece.begin() + static_cast<std::ptrdiff_t>(held));
    held += bytes.size();
    return true;
  }
  std::vector<std::uint8_t> piece = std::vector<std::uint8_t>(PieceSize);
  // Only the first held bytes belong to the current piece; those after them may be left from an
  // earlier one.
  std::size_t held = 0;
};

}  // namespace

// Owns the library's objects and the piece being read. The writer is declared before the host
// because the host's constructor takes it, and the destructor's body closes the library's objects
// while both still exist.
struct LzxQuantumFolder::State {
  State(PackedInput& blocks, const FolderLayout& folder, std::size_t pieceCount,
        std::size_t memoryBound)
      : layout(folder),
        pieces(pieceCount),
        host(CabinetHeader(folder, pieceCount), blocks, folder.dataBytes, writer, memoryBound) {}
  ~State() {
    mspack::Host::Calling calling(host);
    if (decompressor != nullptr) {
      // The cabinet belongs to the decompressor, so it is closed before that is destroyed.
      if (cabinet != nullptr) decompressor->close(decompressor, cabinet);
      mspack_destroy_cab_decompressor(decompressor);
    }
  }

  bool Fail(Result result, std::string detail) {
    fault = {result, std::move(detail), 0};
    return false;
  }
  std::string Method() const { return (layout.type & 0x0F) == TypeLzx ? "LZX" : "Quantum"; }

  // Opens the made cabinet: false, with the fault, where the library refuses it.
  bool Start() {
    started = true;
    if (!host.Usable()) return Fail(Result::Unsupported, Method() + ": libmspack of another build");
    if (pieces == 0) return Fail(Result::CutShort, Method() + ": the folder has no data blocks");
    mspack::Host::Calling calling(host);
    decompressor = mspack_create_cab_decompressor(host.System());
    if (decompressor == nullptr) return Fail(Result::OverLimit, Method() + ": no memory");
    cabinet = decompressor->open(decompressor, mspack::Host::InputName);
    if (cabinet == nullptr || cabinet->files == nullptr)
      return Failed(decompressor->last_error(decompressor));
    // The library lists the files in header order, which is the folder's order from front to back.
    next = cabinet->files;
    return true;
  }

  // Turns a library error into a fault. The host's own flags are asked along with the codes, input
  // before memory, so a cut input is reported as such even where the library names another error.
  bool Failed(int error) {
    if (host.DataCutShort() || error == MSPACK_ERR_READ)
      return Fail(Result::CutShort, Method() + ": the folder's data blocks end early");
    if (host.MemoryRefused() || error == MSPACK_ERR_NOMEMORY)
      return Fail(Result::OverLimit, Method() + ": more memory than the limit");
    if (error == MSPACK_ERR_CHECKSUM)
      return Fail(Result::BadCrc, "a data block's checksum differs");
    if (error == MSPACK_ERR_DATAFORMAT)
      return Fail(Result::Damaged, Method() + ": a data block of impossible sizes");
    // A failure must not leave an Ok fault, or NextPiece would go on; a code that maps to Ok
    // becomes Damaged.
    return Fail(mspack::ResultOf(error) == Result::Ok ? Result::Damaged : mspack::ResultOf(error),
                Method() + ": damaged data");
  }

  // Decodes the next piece; false at the end or at a fault.
  bool NextPiece() {
    if (fault.result != Result::Ok) return false;
    if (!started && !Start()) return false;
    if (next == nullptr) return false;
    mscabd_file* piece = next;
    next = piece->next;
    // Both are reset before extracting, as the writer appends at held and Read takes equal values
    // to mean that the piece is used up.
    writer.held = 0;
    taken = 0;
    mspack::Host::Calling calling(host);
    int error = decompressor->extract(decompressor, piece, mspack::Host::OutputName);
    if (error != MSPACK_ERR_OK) {
      Failed(error);
      // True with a fault set lets Read deliver what was decoded before the damage; the next call
      // stops at the fault.
      return writer.held > 0;
    }
    // The library reported success, yet the piece must also have the length that the made header
    // gave it.
    if (writer.held != piece->length) {
      Fail(Result::Damaged, Method() + ": a block of another size");
      return writer.held > 0;
    }
    return writer.held > 0;
  }

  FolderLayout layout;
  std::size_t pieces;
  PieceWriter writer;
  mspack::Host host;
  mscab_decompressor* decompressor = nullptr;
  mscabd_cabinet* cabinet = nullptr;
  mscabd_file* next = nullptr;
  std::size_t taken = 0;
  bool started = false;
  Outcome fault;
};

LzxQuantumFolder::LzxQuantumFolder(PackedInput& blocks, const FolderLayout& layout,
                                   const Limits& limits) {
  // Rounds up, but to no more pieces than blocks. If two blocks claim 100000 bytes, four pieces
  // become two, and unpackedBytes is cut to 65536 below to match the header.
  const std::size_t pieces = static_cast<std::size_t>(
      std::min<std::uint64_t>((layout.unpackedBytes + PieceSize - 1) / PieceSize, layout.blocks));
  const unsigned windowBits = (layout.type >> WindowShift) & WindowMask;
  // The mask allows up to 31 bits, so the shift is done in 64 bits.
  const std::uint64_t window = std::uint64_t{1} << windowBits;
  // The window, the library's tables and buffers, and its entry for each piece.
  const std::size_t memoryBound =
      static_cast<std::size_t>(2 * window + (std::size_t{1} << 20) + pieces * 256);
  FolderLayout within = layout;
  within.unpackedBytes =
      std::min<std::uint64_t>(layout.unpackedBytes, std::uint64_t{pieces} * PieceSize);
  state_ = std::make_unique<State>(blocks, within, pieces, memoryBound);
  // The fault needs a State to live in, so the check comes after it is made. NextPiece sees the
  // fault before it starts the library, and the first Read returns 0.
  if (window > limits.maxDictionary)
    state_->Fail(Result::OverLimit, state_->Method() + ": a window over the limit");
}

LzxQuantumFolder::~LzxQuantumFolder() = default;

// Gives at most the rest of one piece, so fewer bytes than asked for is not the end; callers must
// read on until 0.
std::size_t LzxQuantumFolder::Read(std::uint8_t* buffer, std::size_t count) {
  State& s = *state_;
  // Both are 0 at first, so the first call opens the cabinet and decodes a piece.
  if (s.taken == s.writer.held && !s.NextPiece()) return 0;
  std::size_t n = std::min(count, s.writer.held - s.taken);
  std::copy_n(s.writer.piece.data() + s.taken, n, buffer);
  s.taken += n;
  return n;
}

const Outcome& LzxQuantumFolder::Fault() const {
  return state_->fault;
}

}  // namespace sb::decode::cab
