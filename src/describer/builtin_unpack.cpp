#include "describer/builtin_unpack.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "archive/archive_reader.h"
#include "archive/archive_test.h"
#include "archive/reader_kind.h"
#include "archive/reader_table.h"
#include "common/helpers.h"
#include "describer/describer_run.h"
#include "describer/extract_archive.h"
#include "describer/run_notes.h"
#include "host/clock.h"
#include "host/file_head.h"
#include "host/private_dir.h"
#include "host/tree_check.h"
#include "host/upload_guard.h"

namespace sb {

namespace {

using decode::Outcome;
using decode::Result;

constexpr std::uint64_t MaxSeconds = 24 * 60 * 60;

// A file of the run's directory that one member is decoded into, and the
// run's bounds on all of them together: the bytes left and the clock.
class MemberFile final : public decode::Sink {
 public:
  MemberFile(int fd, std::uint64_t bytesLeft, std::int64_t deadline)
      : fd_(fd), bytesLeft_(bytesLeft), deadline_(deadline) {}

  bool Write(std::span<const std::uint8_t> bytes) override {
    if (bytes.size() > bytesLeft_) {
      overBytes_ = true;
      return false;
    }
    if (host::SteadyMilliseconds() > deadline_) {
      overTime_ = true;
      return false;
    }
    for (std::size_t done = 0; done < bytes.size();) {
      ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        writeFailed_ = true;
        return false;
      }
      done += static_cast<std::size_t>(put);
    }
    bytesLeft_ -= bytes.size();
    written_ += bytes.size();
    return true;
  }

  std::uint64_t Written() const { return written_; }
  bool OverBytes() const { return overBytes_; }
  bool OverTime() const { return overTime_; }
  bool WriteFailed() const { return writeFailed_; }

 private:
  int fd_;
  std::uint64_t bytesLeft_;
  std::int64_t deadline_;
  std::uint64_t written_ = 0;
  bool overBytes_ = false;
  bool overTime_ = false;
  bool writeFailed_ = false;
};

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

// Why a walk that did not end at the archive's end stopped.
std::string WalkEndWords(WalkEnd end) {
  switch (end) {
    case WalkEnd::Complete:
      break;
    case WalkEnd::CutShort:
      return "the archive is cut short";
    case WalkEnd::DamagedHeader:
      return "the archive has a damaged header";
    case WalkEnd::StepBound:
      return "the archive has more headers than its size can hold";
  }
  return "";
}

// What keeps the walk from listing the members at all.
std::string HiddenMembers(const ArchiveTraits& traits) {
  if (traits.EncryptedHeaders) return "the archive's headers are encrypted";
  if (traits.MissingHeaders)
    return "the archive's headers are not in this file (a volume of a split archive)";
  if (traits.CompressedHeaders) return "the archive's packed headers are not read";
  if (traits.OversizedHeaders) return "the archive's headers are larger than they are read";
  return "";
}

struct Unpacking {
  DescriberRun& run;
  ArchiveBytes& bytes;
  MemberDecoding& decoding;
  std::string_view kindName;
  std::int64_t deadline;
  std::uint64_t files = 0;
  std::uint64_t bytesWritten = 0;
  UnpackReport report;

  bool Fail(UnpackStatus status, std::string message) {
    report.Status = status;
    report.Message = std::move(message);
    return false;
  }
  bool OverLimit(UnpackLimit over, std::string_view at) {
    std::string message =
        "the upload unpacks to " + OverLimitText(run.Limits(), over) + "; unpacking was stopped";
    if (!at.empty()) message += " at " + HarmlessText(at);
    return Fail(UnpackStatus::OverLimit, std::move(message));
  }
  bool OverTime() {
    return Fail(UnpackStatus::OverLimit, "unpacking took longer than " +
                                             std::to_string(run.Limits().Seconds) +
                                             " seconds and was stopped");
  }

  // Decodes one member of the walk into its file; false, with the report
  // set, when the upload fails there.
  bool Member(const ArchiveEntry& entry) {
    // A directory's own record holds nothing, and a ZOO's deleted member is
    // no longer part of the archive.
    if (entry.Directory || entry.Deleted) return true;
    const std::string name = FlatMemberName(entry.StoredPath);
    if (name.empty()) return true;
    const std::string shown = HarmlessText(TrimRight(entry.Name.view()));
    // An encrypted member is never decoded: no program here asks for a
    // password, and its description would be lost.
    if (entry.Encrypted) return Fail(UnpackStatus::Failed, shown + ": encrypted");
    if (entry.OrigSize < 0 || entry.PackedBytes < 0)
      return Fail(UnpackStatus::Failed, shown + ": damaged (the header gives a negative size)");
    const UnpackLimits& limits = run.Limits();
    if (files >= limits.Files) return OverLimit(UnpackLimit::Files, entry.Name.view());
    if (host::SteadyMilliseconds() > deadline) return OverTime();

    const int dirFd = run.Dir().Fd();
    // The later of two members of one name takes the name, as the flat
    // unpackers overwrite. Only this code writes in the directory, and
    // only plain files, so what goes is a member's file.
    if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT)
      return Fail(UnpackStatus::Unsafe, shown + " could not take the place of an earlier member");
    Descriptor file(
        ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.Get() < 0)
      return Fail(UnpackStatus::Failed, shown + " could not be written in the run's directory");
    ++files;

    const std::uint64_t bytesLeft = limits.Bytes - bytesWritten;
    MemberFile sink(file.Get(), bytesLeft, deadline);
    Outcome outcome;
    if (entry.DataOffset < 0 && entry.OrigSize == 0 && !entry.OrigSizeUnknown) {
      // An empty member: the kind keeps no data for it to decode.
    } else {
      decode::Limits memberLimits;
      // One byte over what is left, so that the member that goes over is
      // seen to.
      if (bytesLeft < memberLimits.maxOutput) memberLimits.maxOutput = bytesLeft + 1;
      outcome = decoding.Decode(entry, bytes, sink, memberLimits);
    }
    bytesWritten += sink.Written();
    if (sink.OverBytes()) return OverLimit(UnpackLimit::Bytes, entry.Name.view());
    if (sink.OverTime()) return OverTime();
    if (sink.WriteFailed())
      return Fail(UnpackStatus::Failed, shown + " could not be written in the run's directory");
    if (outcome.result == Result::OverLimit)
      return OverLimit(UnpackLimit::Bytes, entry.Name.view());
    if (outcome.result == Result::Ok) return true;
    std::string message = shown + ": " + std::string(ResultWords(outcome.result));
    if (!outcome.detail.empty()) message += " (" + HarmlessText(outcome.detail) + ")";
    if (outcome.result == Result::Unsupported)
      message += "; a line of SB_UNPACK.DAT can name a program for " + std::string(kindName);
    return Fail(UnpackStatus::Failed, std::move(message));
  }
};

}  // namespace

bool UnpacksBuiltIn(const UnpackerTable& table, const ReaderKind& kind) {
  if (kind.Decoding == nullptr) return false;
  const UnpackerEntry& entry = table[ArchiveKindIndex(kind)];
  return !entry.FromFile || entry.Shipped || entry.Program.empty();
}

bool UnpacksBuiltIn(const UnpackerTable& table, std::string_view kind) {
  const ReaderKind* named = ArchiveKindNamed(kind);
  return named != nullptr && UnpacksBuiltIn(table, *named);
}

std::string FlatMemberName(std::string_view storedPath) {
  std::size_t cut = storedPath.find_last_of("/\\:");
  std::string_view last = cut == std::string_view::npos ? storedPath : storedPath.substr(cut + 1);
  if (last.size() > FlatNameMax) last = last.substr(0, FlatNameMax);
  std::string name(last);
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '_';
  }
  if (name == ".") return "_";
  if (name == "..") return "__";
  return name;
}

UnpackReport UnpackBuiltIn(DescriberRun& run, ArchiveReader& archive,
                           const host::FileHead& upload) {
  UnpackReport report;
  RunDirectory& dir = run.Dir();
  if (dir.Prepare() != TempDirState::Ready) {
    report.Status = UnpackStatus::NoDirectory;
    report.Message = "no directory of its own could be made in $TMP$";
    return report;
  }
  host::FileStamp before;
  if (!upload.IsOpen() || !host::StampOf(upload.File().Descriptor(), before)) {
    report.Status = UnpackStatus::Failed;
    report.Message = "the archive cannot be read";
    return report;
  }
  const ReaderKind& kind = archive.ThisKind();
  std::unique_ptr<MemberDecoding> decoding = kind.Decoding();
  FileHeadBytes bytes(upload);
  const std::uint64_t seconds =
      run.Limits().Seconds < MaxSeconds ? run.Limits().Seconds : MaxSeconds;
  Unpacking unpacking{run,
                      bytes,
                      *decoding,
                      kind.Name,
                      host::SteadyMilliseconds() + static_cast<std::int64_t>(seconds) * 1000,
                      0,
                      0,
                      {}};

  ArchiveEntry entry;
  bool going = true;
  std::uint64_t listed = 0;
  const std::int32_t start = archive.Position;
  archive.FirstEntry();
  while (!archive.AtEnd) {
    archive.CopyEntry(entry);
    ++listed;
    going = unpacking.Member(entry);
    if (!going) break;
    archive.NextEntry();
  }
  const WalkEnd walkEnded = archive.WalkEnded();
  const std::string hidden = listed == 0 ? HiddenMembers(archive.Traits) : "";
  archive.CloseFile();
  archive.Position = start;
  archive.AtEnd = false;
  report = unpacking.report;

  host::FileStamp afterwards;
  if (!host::StampOf(upload.File().Descriptor(), afterwards) || !(afterwards == before)) {
    report.Status = UnpackStatus::Unsafe;
    report.Message = "the upload was changed while it was unpacked";
  } else if (going && walkEnded != WalkEnd::Complete) {
    // A member that the cut takes away, or one behind a damaged header,
    // may be the very description: the upload is no sound one.
    report.Status = UnpackStatus::Failed;
    report.Message = WalkEndWords(walkEnded);
  } else if (going && !hidden.empty()) {
    report.Status = UnpackStatus::Failed;
    report.Message = hidden;
  } else if (going) {
    // Nothing but plain files of ours is there; the same repairs as after
    // an unpacker keep the later steps' view of the directory one.
    host::TreeRepairs repairs = host::MakeTreeSafe(dir.Fd());
    if (!repairs.complete) {
      report.Status = UnpackStatus::Unsafe;
      report.Message = "what was unpacked could not all be made safe";
    }
  }
  if (report.Status != UnpackStatus::Done) host::RemoveTreeContents(dir.Fd());
  return report;
}

}  // namespace sb
