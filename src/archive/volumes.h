// The other volumes of a set: a member that begins in the archive being
// read and goes on into the next volumes is read across them.
//
// The next volume is the file that the kind's naming (volume_naming.h)
// names after the one before, in the same directory, opened read-only as a
// regular file and never through a link. Before any of its bytes are used
// it is read by the kind's own reader: it must be a volume of the same
// kind, of the next number where the kind numbers its volumes, and its
// first member the same member, marked as begun in the volume before. A
// member read across more than MaxVolumes volumes, or one whose next
// volume is missing or of another set, is not decoded, and the reason says
// which file it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/member_decoding.h"
#include "archive/volume_naming.h"
#include "decode/decoder.h"
#include "host/file_head.h"

namespace sb {

struct ReaderKind;

class VolumeSource {
 public:
  virtual ~VolumeSource() = default;
  // The file name (no directory) of the archive being read, which the next
  // volume's name is made from.
  virtual const std::string& OwnName() const = 0;
  // The archive being read, as the file it is.
  virtual const host::FileHead& Own() const = 0;
  // The volume of that file name, opened; null where there is none that can
  // be read. Valid until the next call.
  virtual const host::FileHead* Open(const std::string& name) = 0;
};

// The files beside the archive, in its directory, opened when asked for.
class SiblingVolumes final : public VolumeSource {
 public:
  explicit SiblingVolumes(const host::FileHead& own);
  const std::string& OwnName() const override { return name_; }
  const host::FileHead& Own() const override { return own_; }
  const host::FileHead* Open(const std::string& name) override;

 private:
  const host::FileHead& own_;
  std::string directory_;  // with its closing '/', or empty
  std::string name_;
  host::FileHead volume_;
  std::string opened_;  // the name volume_ holds
};

// The volumes that follow the archive, each opened at once while the next
// is there (the describer opens them before its decoding child can open
// nothing): the child reads them through the descriptors it keeps.
class OpenedVolumes final : public VolumeSource {
 public:
  // Opens the volumes after own's file, beside it, by the kind's naming.
  OpenedVolumes(const host::FileHead& own, VolumeNaming naming);
  const std::string& OwnName() const override { return name_; }
  const host::FileHead& Own() const override { return own_; }
  const host::FileHead* Open(const std::string& name) override;
  // The descriptors of the files opened, for the child to keep.
  std::vector<int> Descriptors() const;

 private:
  const host::FileHead& own_;
  std::string name_;
  std::vector<std::string> names_;
  std::vector<std::unique_ptr<host::FileHead>> files_;
};

// One part of a member: the volume it lies in and its own header there.
struct MemberPart {
  std::string Volume;  // the file name; empty: the archive being read
  ArchiveEntry Entry;
};

// A member's parts in order, its own first; or the outcome it answers with
// where they cannot all be read.
struct MemberParts {
  std::vector<MemberPart> Parts;
  std::optional<decode::Outcome> Refusal;
  const ArchiveEntry& Last() const { return Parts.back().Entry; }
  std::int64_t PackedBytes() const;
};

// The parts of entry, a member of the archive in bytes that goes on into
// later volumes. wholeSize: every part's header gives the whole member's
// original size (RAR, ACE), which must then be the same in each.
MemberParts FindParts(const ReaderKind& kind, const ArchiveEntry& entry, ArchiveBytes& bytes,
                      bool wholeSize);

// The parts' packed bytes as one input, read from the volumes in turn.
class PartsInput final : public decode::PackedInput {
 public:
  PartsInput(const MemberParts& parts, ArchiveBytes& bytes);
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
    return chain_.Read(buffer, count);
  }

 private:
  std::unique_ptr<ArchiveBytes> volume_;
  ChainedInput chain_;
};

// A member whose parts are each packed on their own and checked by their
// own header's CRC (ARJ): decoded part by part into sink, within limits for
// the whole member.
decode::Outcome DecodePartsApart(const MemberParts& parts, ArchiveBytes& bytes,
                                 MemberDecoder decoder, decode::Sink& sink,
                                 const decode::Limits& limits);

}  // namespace sb
