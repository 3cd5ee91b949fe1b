// A test of an archive's members: each one decoded into nothing and its
// check value compared, in the order the walk lists them, by the kind's own
// decoding (reader_kind.h). Made for one walk over one archive:
//
//   FileHeadBytes bytes(file);                      // the file the reader walks
//   ArchiveTest test(reader.ThisKind(), bytes, limits);
//   ...for each member of the walk: test.Member(entry);
//   test.ForEachLine(text, take);                   // after the property lines
//
// Nothing of a member is kept but a note of one that did not test OK, and
// only so many of those: an archive of any number of members costs no more.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_lines.h"
#include "archive/member_decoding.h"
#include "decode/decoder.h"
#include "host/file_head.h"

namespace sb {

struct ReaderKind;
class VolumeSource;

// What a member's result is called where a person reads it: "OK", "bad CRC",
// "unsupported method", ...
std::string_view ResultWords(decode::Result result);

// The bytes of the file that an examination holds open. Between the head
// and the tail, which the file object keeps, the members of an archive are
// read front to back in small pieces (a local header, then its data): they
// come from a block read ahead, one call for many members.
//
// The other volumes of its set are the files beside it (SiblingVolumes),
// unless the caller hands it others (UseVolumes).
class FileHeadBytes final : public ArchiveBytes {
 public:
  explicit FileHeadBytes(const host::FileHead& file);
  ~FileHeadBytes() override;
  std::size_t ReadAt(std::int64_t offset, std::uint8_t* buffer, std::size_t count) override;
  std::int64_t Size() const override { return file_.File().Size(); }
  VolumeSource* Volumes() override;
  // The volumes read instead of the files beside it; source outlives this
  // object's reads.
  void UseVolumes(VolumeSource& source) { given_ = &source; }

 private:
  static constexpr std::size_t BlockSize = 65536;
  const host::FileHead& file_;
  VolumeSource* given_ = nullptr;
  std::unique_ptr<VolumeSource> siblings_;
  std::unique_ptr<std::uint8_t[]> block_;
  std::int64_t blockStart_ = 0;
  std::size_t blockLength_ = 0;
};

// How an archive came through its test: every member OK; one failed (a bad
// CRC, damaged or cut short, or a walk that did not end complete); or none
// failed but some could not be tested (unsupported, encrypted, over the
// limits).
enum class TestVerdict : std::uint8_t { Sound, Damaged, Untestable };

// "sound", "damaged", "untestable".
std::string_view VerdictName(TestVerdict verdict);

// The results a member test ends with, one count each.
inline constexpr std::size_t ResultCount = 7;
std::size_t ResultIndex(decode::Result result);

// Where a deep examination (nc_sb --deep) keeps the bytes of the members
// that a test decodes, so that each member is decoded once, in the walk's
// order (a solid run too), for its test and its examination alike.
class MemberKeeper {
 public:
  virtual ~MemberKeeper() = default;
  // Before the member is decoded: the sink its bytes go to (null: into
  // nothing), the limits narrowed to what the keeper allows; or instead an
  // outcome, and the member is not decoded at all.
  virtual std::optional<decode::Outcome> Before(const ArchiveEntry& entry, decode::Limits& limits,
                                                decode::Sink*& sink) = 0;
  // The member's decoding ended; the keeper may say more in the detail.
  virtual void After(decode::Outcome& outcome) = 0;
};

class ArchiveTest {
 public:
  // At most this many members that did not test OK are noted by name; the
  // rest are counted.
  static constexpr std::size_t MaxNotes = 1000;

  ArchiveTest(const ReaderKind& kind, ArchiveBytes& bytes, const decode::Limits& limits);

  // Tests the member the walk is at.
  const decode::Outcome& Member(const ArchiveEntry& entry);
  // The decoded bytes of every member go to keeper (which outlives the
  // test) instead of into nothing.
  void KeepBytes(MemberKeeper* keeper) { keeper_ = keeper; }

  std::uint64_t Count(decode::Result result) const { return counts_[ResultIndex(result)]; }
  std::uint64_t Members() const { return members_; }
  TestVerdict Verdict(WalkEnd walkEnded) const;

  // " Tested    : 12 OK, 1 bad CRC, 1 unsupported method (Reduced 3)"
  std::string TestedLine() const;
  // The Tested line and a line for each noted member that did not test OK,
  // "  DIR/FILE.TXT: bad CRC (stored 1234ABCD, got 89EF0123)", handed to
  // take as text says.
  void ForEachLine(LineText text, const LineSink& take) const;

 private:
  struct Note {
    std::string name;      // code page 437, as the listing holds it
    std::string utf8Name;  // where the archive marks the name as UTF-8
    decode::Outcome outcome;
  };

  decode::Outcome Test(const ArchiveEntry& entry);
  // "ARC members are not decoded".
  std::string NotDecoded() const;
  // The CRC the member's bytes really have, by a second decoding.
  std::string CrcDifference(const ArchiveEntry& entry);

  const ReaderKind& kind_;
  ArchiveBytes& bytes_;
  decode::Limits limits_;
  std::unique_ptr<MemberDecoding> decoding_;
  MemberKeeper* keeper_ = nullptr;
  decode::Outcome last_;
  std::array<std::uint64_t, ResultCount> counts_{};
  std::uint64_t members_ = 0;
  std::vector<Note> notes_;
  std::uint64_t unnoted_ = 0;
  // The method texts of the members no decoder reads, a few of them.
  std::vector<std::string> unsupportedMethods_;
  bool moreMethods_ = false;
};

}  // namespace sb
