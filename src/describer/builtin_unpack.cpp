#include "describer/builtin_unpack.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/archive_test.h"
#include "archive/reader_kind.h"
#include "archive/reader_table.h"
#include "archive/volumes.h"
#include "common/helpers.h"
#include "describer/describer_run.h"
#include "describer/description_import.h"
#include "describer/extract_archive.h"
#include "describer/member_frames.h"
#include "describer/run_notes.h"
#include "host/clock.h"
#include "host/file_head.h"
#include "host/local_time.h"
#include "host/private_dir.h"
#include "host/sealed_child.h"
#include "host/tree_check.h"
#include "host/upload_guard.h"

namespace sb {

namespace {

using decode::Outcome;
using decode::Result;

constexpr std::uint64_t MaxSeconds = 24 * 60 * 60;
// The decoding child's processor time is bounded well below the clock's
// limit, as an unpacker's is.
constexpr unsigned CpuShare = 2;
// After its last frame the child has only to end.
constexpr std::int64_t EndingMs = 2000;
constexpr std::size_t MaxPayload = 17 + MaxStoredPath + 255;

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t done = 0; done < size;) {
    ssize_t put = ::write(fd, bytes + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  return WriteAll(fd, bytes.data(), bytes.size());
}

// The child's side: a member's decoded bytes go to the pipe in Data frames.
class PipeSink final : public decode::Sink {
 public:
  PipeSink(int fd, std::uint32_t index) : fd_(fd), index_(index) {}

  bool Write(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      const std::size_t piece = bytes.size() < MaxDataBytes ? bytes.size() : MaxDataBytes;
      if (!WriteAll(fd_, DataFrameHeader(index_, piece)) || !WriteAll(fd_, bytes.data(), piece)) {
        failed_ = true;
        return false;
      }
      written_ += piece;
      bytes = bytes.subspan(piece);
    }
    return true;
  }
  std::uint64_t Written() const { return written_; }
  bool Failed() const { return failed_; }

 private:
  int fd_;
  std::uint32_t index_;
  std::uint64_t written_ = 0;
  bool failed_ = false;
};

// The work of the decoding child: the walk over the archive, each member
// that names a file decoded, everything told through the pipe. The exit
// code is 0 when it told all.
int DecodeMembers(ArchiveReader& archive, ArchiveBytes& bytes, MemberDecoding& decoding,
                  std::uint64_t byteLimit, int fd) {
  ArchiveEntry entry;
  std::uint32_t index = 0;
  std::uint64_t written = 0;
  archive.FirstEntry();
  while (!archive.AtEnd) {
    archive.CopyEntry(entry);
    if (!WriteAll(fd, MemberFrame(index, entry))) return 1;
    MemberEndRecord end;
    // A size that the header does not keep (-1, a squeezed file's) is no
    // fault: such a member is decoded to its end. A link or a special
    // file is never written, so its bytes are not decoded either.
    if (entry.Directory || entry.Type != EntryType::File || entry.Deleted || entry.Encrypted ||
        (entry.OrigSize < 0 && !entry.OrigSizeUnknown) || entry.PackedBytes < 0 ||
        FlatMemberName(entry.StoredPath).empty()) {
      end.Decoded = false;
    } else if (entry.DataOffset < 0 && entry.OrigSize == 0 && !entry.OrigSizeUnknown) {
      // An empty member: the kind keeps no data for it to decode.
    } else {
      decode::Limits limits;
      // One byte over what is left, so that the member that goes over is
      // seen to.
      const std::uint64_t left = byteLimit > written ? byteLimit - written : 0;
      if (left < limits.maxOutput) limits.maxOutput = left + 1;
      PipeSink sink(fd, index);
      Outcome outcome = decoding.Decode(entry, bytes, sink, limits);
      if (sink.Failed()) return 1;
      written += sink.Written();
      end.Result = outcome.result;
      end.Detail = outcome.detail;
    }
    if (!WriteAll(fd, MemberEndFrame(index, end))) return 1;
    ++index;
    archive.NextEntry();
  }
  WalkEndRecord walked{archive.WalkEnded(),
                       index == 0 ? HiddenMembersOf(archive.Traits) : HiddenMembers::None};
  return WriteAll(fd, WalkEndFrame(index, walked)) ? 0 : 1;
}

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
std::string HiddenWords(HiddenMembers hidden) {
  switch (hidden) {
    case HiddenMembers::None:
      break;
    case HiddenMembers::EncryptedHeaders:
      return "the archive's headers are encrypted";
    case HiddenMembers::MissingHeaders:
      return "the archive's headers are not in this file (a volume of a split archive)";
    case HiddenMembers::CompressedHeaders:
      return "the archive's packed headers are not read";
    case HiddenMembers::OversizedHeaders:
      return "the archive's headers are larger than they are read";
  }
  return "";
}

// Why a member that is no regular file is left out.
std::string_view EntryTypeWords(EntryType type) {
  switch (type) {
    case EntryType::File:
      break;
    case EntryType::Link:
      return "a symbolic link";
    case EntryType::HardLink:
      return "a link to another member";
    case EntryType::Special:
      return "a device, FIFO or socket";
  }
  return "";
}

// The describer's side: what the child tells, checked, made into the
// members' files in the run's directory, within the run's limits.
struct Unpacking {
  Unpacking(DescriberRun& ofRun, std::string_view kind, std::int64_t until, unsigned cpu)
      : run(ofRun), kindName(kind), deadline(until), cpuSeconds(cpu) {}

  DescriberRun& run;
  std::string_view kindName;
  std::int64_t deadline;
  unsigned cpuSeconds;
  std::uint64_t files = 0;
  std::uint64_t bytesWritten = 0;
  // A description file was unpacked whole: a member that cannot be
  // decoded because of its method or its password is left out then.
  bool descriptionFound = false;
  UnpackReport report;
  // The member the child is at.
  bool inMember = false;
  MemberRecord member;
  std::string name;
  std::string shown;
  Descriptor file;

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
  bool Misbehaved(std::string_view what) {
    return Fail(UnpackStatus::Failed, "the decoder of " + Current() + " " + std::string(what) +
                                          "; unpacking was stopped");
  }
  std::string Current() const {
    return inMember ? shown : "the " + std::string(kindName) + " archive";
  }
  // A member that is left out because the description is there already.
  void LeaveOut(std::string_view why) {
    AddNote(shown + " was left out (" + std::string(why) +
            "); the archive's description was unpacked before it");
  }
  void DropFile() {
    if (file.Get() < 0) return;
    file.Close();
    ::unlinkat(run.Dir().Fd(), name.c_str(), 0);
  }

  bool Member(const MemberRecord& record) {
    member = record;
    inMember = true;
    name = FlatMemberName(member.StoredPath);
    shown = HarmlessText(TrimRight(member.Name));
    // A directory's own record holds nothing, and a ZOO's deleted member is
    // no longer part of the archive.
    if (member.Directory || member.Deleted || name.empty()) return true;
    // Only regular files are unpacked: a link is never made or followed
    // (its target could lie anywhere), nor a device, FIFO or socket.
    if (member.Type != EntryType::File) {
      AddNote(shown + " was left out (" + std::string(EntryTypeWords(member.Type)) + ")");
      return true;
    }
    // An encrypted member is never decoded: no program here asks for a
    // password, and its description would be lost.
    if (member.Encrypted) {
      if (descriptionFound) {
        LeaveOut("encrypted");
        return true;
      }
      return Fail(UnpackStatus::Failed, shown + ": encrypted");
    }
    if (member.NegativeSize)
      return Fail(UnpackStatus::Failed, shown + ": damaged (the header gives a negative size)");
    if (files >= run.Limits().Files) return OverLimit(UnpackLimit::Files, member.Name);
    if (host::SteadyMilliseconds() > deadline) return OverTime();

    const int dirFd = run.Dir().Fd();
    // The later of two members of one name takes the name, as the flat
    // unpackers overwrite. Only this code writes in the directory, and
    // only plain files, so what goes is a member's file.
    if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT)
      return Fail(UnpackStatus::Unsafe, shown + " could not take the place of an earlier member");
    file.Reset(
        ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.Get() < 0)
      return Fail(UnpackStatus::Failed, shown + " could not be written in the run's directory");
    ++files;
    return true;
  }

  bool Data(std::span<const std::uint8_t> bytes) {
    if (file.Get() < 0) return Misbehaved("sent bytes of a member it does not decode");
    if (bytes.size() > run.Limits().Bytes - bytesWritten) return OverLimit(UnpackLimit::Bytes, member.Name);
    if (!WriteAll(file.Get(), bytes.data(), bytes.size()))
      return Fail(UnpackStatus::Failed, shown + " could not be written in the run's directory");
    bytesWritten += bytes.size();
    return true;
  }

  bool MemberEnd(const MemberEndRecord& end) {
    inMember = false;
    if (!end.Decoded) {
      if (file.Get() >= 0) return Misbehaved("did not decode a member that names a file");
      return true;
    }
    if (file.Get() < 0) {
      if (member.Directory || member.Type != EntryType::File || member.Deleted ||
          member.Encrypted || name.empty())
        return Misbehaved("decoded a member that names no file");
      return true;
    }
    inMember = true;
    if (end.Result == Result::Ok) {
      SetStamp();
      file.Close();
      if (IsDescriptionFile(UpperCased(name))) descriptionFound = true;
      inMember = false;
      return true;
    }
    if (end.Result == Result::OverLimit) return OverLimit(UnpackLimit::Bytes, member.Name);
    std::string words = std::string(ResultWords(end.Result));
    if (!end.Detail.empty()) words += " (" + HarmlessText(end.Detail) + ")";
    if (descriptionFound &&
        (end.Result == Result::Unsupported || end.Result == Result::Encrypted)) {
      DropFile();
      LeaveOut(words);
      inMember = false;
      return true;
    }
    std::string message = shown + ": " + words;
    if (end.Result == Result::Unsupported)
      message += "; a line of SB_UNPACK.DAT can name a program for " + std::string(kindName);
    return Fail(UnpackStatus::Failed, std::move(message));
  }

  // The member's own time, as the unpackers set it: a DOS stamp is local
  // time, a later archiver's host time Unix seconds.
  void SetStamp() {
    std::optional<std::int64_t> when;
    if (member.DosStamp) when = host::UnixTimeOfDosStamp(*member.DosStamp);
    if (member.HostTime) when = member.HostTime;
    if (!when) return;
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(*when);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ::futimens(file.Get(), times);
  }

  // How the child's end reads when it ended before it told all.
  bool ChildEnded(const host::ChildEnd& end) {
    if (end.signal == SIGXCPU)
      return Fail(UnpackStatus::OverLimit, "the decoder of " + Current() + " used more than " +
                                               std::to_string(cpuSeconds) +
                                               (cpuSeconds == 1 ? " second" : " seconds") +
                                               " of processor time and was stopped");
    if (end.signal != 0) return Misbehaved("ended on signal " + std::to_string(end.signal));
    if (end.exited && end.exitCode != 0)
      return Misbehaved("ended with exit code " + std::to_string(end.exitCode));
    return Misbehaved("ended before the end of the archive");
  }

  // Reads the child's frames to the end; false, with the report set, when
  // the upload fails. walked is set from the last frame.
  bool ReadFrames(host::SealedChild& child, WalkEndRecord& walked) {
    FrameOrder order;
    std::vector<std::uint8_t> payload(MaxPayload > MaxDataBytes ? MaxPayload : MaxDataBytes);
    std::array<std::uint8_t, FrameHeaderBytes> head;
    for (;;) {
      host::SealedChild::Read got = child.ReadExactly(head.data(), head.size(), deadline);
      if (got == host::SealedChild::Read::TimedOut) return OverTime();
      if (got != host::SealedChild::Read::Done) {
        host::ChildEnd end = child.Finish(host::SteadyMilliseconds() + EndingMs);
        return ChildEnded(end);
      }
      const FrameHeader header = ParseFrameHeader(head);
      if (!order.Accept(header)) return Misbehaved("sent a frame out of order");
      std::span<const std::uint8_t> bytes(payload.data(), header.Length);
      got = child.ReadExactly(payload.data(), header.Length, deadline);
      if (got == host::SealedChild::Read::TimedOut) return OverTime();
      if (got != host::SealedChild::Read::Done) {
        host::ChildEnd end = child.Finish(host::SteadyMilliseconds() + EndingMs);
        return ChildEnded(end);
      }
      switch (header.Type) {
        case FrameType::Member: {
          std::optional<MemberRecord> record = ParseMember(bytes);
          if (!record) return Misbehaved("sent a member it cannot have read");
          if (!Member(*record)) return false;
          break;
        }
        case FrameType::Data:
          if (!Data(bytes)) return false;
          break;
        case FrameType::MemberEnd: {
          std::optional<MemberEndRecord> record = ParseMemberEnd(bytes);
          if (!record) return Misbehaved("sent an end it cannot have met");
          if (!MemberEnd(*record)) return false;
          break;
        }
        case FrameType::WalkEnd: {
          std::optional<WalkEndRecord> record = ParseWalkEnd(bytes);
          if (!record) return Misbehaved("sent an end it cannot have met");
          walked = *record;
          host::ChildEnd end = child.Finish(host::SteadyMilliseconds() + EndingMs);
          if (!end.exited || end.exitCode != 0) return ChildEnded(end);
          return true;
        }
      }
    }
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

UnpackReport UnpackBuiltIn(DescriberRun& run, ArchiveReader& archive, const host::FileHead& upload,
                           DecodingMaker decodingMaker) {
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
  std::unique_ptr<MemberDecoding> decoding =
      decodingMaker != nullptr ? decodingMaker() : kind.Decoding();
  FileHeadBytes bytes(upload);
  // The volumes after the upload that are beside it, regular files of the
  // same directory reached through no link, are opened here: the child
  // can open nothing, and reads them through the descriptors it keeps.
  std::optional<OpenedVolumes> volumes;
  std::vector<int> readFds = {upload.File().Descriptor()};
  if (kind.Volumes != VolumeNaming::None) {
    volumes.emplace(upload, kind.Volumes);
    bytes.UseVolumes(*volumes);
    for (int fd : volumes->Descriptors()) readFds.push_back(fd);
  }
  const std::uint64_t seconds =
      run.Limits().Seconds < MaxSeconds ? run.Limits().Seconds : MaxSeconds;
  const unsigned cpuSeconds =
      seconds / CpuShare > 0 ? static_cast<unsigned>(seconds / CpuShare) : 1;
  Unpacking unpacking(run, kind.Name,
                      host::SteadyMilliseconds() + static_cast<std::int64_t>(seconds) * 1000,
                      cpuSeconds);

  // The walk and the decoders read hostile bytes: they run in a child that
  // can do nothing but read the upload and tell this process what it found.
  host::SealedChild child;
  const std::uint64_t byteLimit = run.Limits().Bytes;
  bool going = child.Start(readFds, cpuSeconds, [&](int fd) {
    return DecodeMembers(archive, bytes, *decoding, byteLimit, fd);
  });
  WalkEndRecord walked;
  if (!going) {
    unpacking.Fail(UnpackStatus::Failed, "no process could be started to decode the archive");
  } else {
    going = unpacking.ReadFrames(child, walked);
  }
  // On every way out the child is gone before the directory is looked at.
  child.Stop();
  unpacking.file.Close();
  report = unpacking.report;

  host::FileStamp afterwards;
  if (!host::StampOf(upload.File().Descriptor(), afterwards) || !(afterwards == before)) {
    report.Status = UnpackStatus::Unsafe;
    report.Message = "the upload was changed while it was unpacked";
  } else if (going && walked.End != WalkEnd::Complete) {
    // A member that the cut takes away, or one behind a damaged header,
    // may be the very description: the upload is no sound one.
    report.Status = UnpackStatus::Failed;
    report.Message = WalkEndWords(walked.End);
  } else if (going && walked.Hidden != HiddenMembers::None) {
    report.Status = UnpackStatus::Failed;
    report.Message = HiddenWords(walked.Hidden);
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
