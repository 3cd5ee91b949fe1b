// Members read across the volumes of a set: the names of the next volumes,
// the decoded bytes of the real sets against unar's and arj's extraction of
// them, and what a member answers where a volume is missing, of another
// set, cut or damaged.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_registry.h"
#include "archive/archive_test.h"
#include "archive/reader_kind.h"
#include "archive/volume_naming.h"
#include "decode/decoder.h"
#include "host/file_head.h"
#include "support/test_support.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;
using sb::VolumeNaming;
using sb::decode::Result;

const fs::path SharedMethods = fs::path(SB_SOURCE_DIR) / "../shared/methods";

TEST(VolumeNamingTest, EachKindNamesItsNextVolumeAsItsArchiverDoes) {
  struct Case {
    VolumeNaming naming;
    const char* name;
    const char* next;  // "" for none
  };
  const Case cases[] = {
      {VolumeNaming::Rar, "SET.RAR", "SET.R00"},
      {VolumeNaming::Rar, "set.rar", "set.r00"},
      {VolumeNaming::Rar, "set.r00", "set.r01"},
      {VolumeNaming::Rar, "set.r99", "set.s00"},
      {VolumeNaming::Rar, "SET.R99", "SET.S00"},
      {VolumeNaming::Rar, "set.z99", ""},
      {VolumeNaming::Rar, "set.exe", "set.r00"},
      {VolumeNaming::Rar, "set.part1.rar", "set.part2.rar"},
      {VolumeNaming::Rar, "set.part09.rar", "set.part10.rar"},
      {VolumeNaming::Rar, "set.part99.rar", "set.part100.rar"},
      {VolumeNaming::Rar, "SET.PART1.EXE", "SET.PART2.RAR"},
      {VolumeNaming::Rar, "set.part.rar", "set.part.r00"},
      {VolumeNaming::Rar, "set.zip", ""},
      {VolumeNaming::Ace, "UNARC.ACE", "UNARC.C00"},
      {VolumeNaming::Ace, "unarc.c00", "unarc.c01"},
      {VolumeNaming::Ace, "unarc.c98", "unarc.c99"},
      {VolumeNaming::Ace, "unarc.c99", ""},
      {VolumeNaming::Ace, "unarc.exe", "unarc.c00"},
      {VolumeNaming::Arj, "test_file.arj", "test_file.a01"},
      {VolumeNaming::Arj, "TEST.A01", "TEST.A02"},
      {VolumeNaming::Arj, "test.a99", ""},
      {VolumeNaming::Arj, "test.a1x", ""},
      {VolumeNaming::Arj, "arj", ""},
      {VolumeNaming::None, "test.arj", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> next = sb::NextVolumeName(c.naming, c.name);
    EXPECT_EQ(next.value_or(""), c.next);
  }
}

struct Decoded {
  std::string name;  // the member's stored path
  sb::decode::Outcome outcome;
  std::string bytes;
};

// Every member of the walk over path decoded whole, as a test of it walks.
std::vector<Decoded> DecodeAll(const std::string& path) {
  std::vector<Decoded> decoded;
  host::FileHead file;
  if (!file.Open(path)) return decoded;
  std::unique_ptr<sb::ArchiveReader> reader = sb::DetectArchive(file);
  if (!reader) return decoded;
  sb::FileHeadBytes bytes(file);
  std::unique_ptr<sb::MemberDecoding> decoding = reader->ThisKind().Decoding();
  reader->FirstEntry();
  while (!reader->AtEnd) {
    sb::ArchiveEntry entry;
    reader->CopyEntry(entry);
    sb::decode::StringSink sink(std::size_t{64} << 20);
    Decoded one{entry.StoredPath, decoding->Decode(entry, bytes, sink, {}), ""};
    one.bytes = sink.Bytes();
    decoded.push_back(std::move(one));
    reader->NextEntry();
  }
  return decoded;
}

std::string LastComponent(const std::string& path) {
  std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The sets' members that begin in the first volume decode to what the
// archivers extract of the whole set; the ACE set holds the same file as
// the RAR set, which its own header's CRC confirms.
TEST(VolumesTest, TheMembersOfARealSetDecodeAsItsArchiverExtractsThem) {
  if (!fs::exists(SharedMethods / "rar/multi/unarc.part1.rar"))
    GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  SB_NEED_PROGRAM("/usr/bin/unar");
  SB_NEED_PROGRAM("/usr/bin/arj");
  ScratchDir scratch;
  // The RAR 2.0 set under the old names, copied beside each other.
  const std::string rar20 = FixturePath("archive/volumes/rar20_set.part");
  fs::copy_file(rar20 + "1.rar", scratch / "old.rar");
  fs::copy_file(rar20 + "2.rar", scratch / "old.r00");
  fs::copy_file(rar20 + "3.rar", scratch / "old.r01");
  struct Case {
    std::string first;
    // "unar", or "arj" (arj x -v); "": none here reads the set (unar fails
    // on this solid RAR 5 set, p7zip has no RAR 5), its headers' CRCs alone
    // check it.
    std::string extractor;
    std::string extracted;  // the set the extractor reads, when it is another
    std::size_t members;    // that begin in the first volume
  };
  const Case cases[] = {
      {(SharedMethods / "rar/multi/unarc.part1.rar").string(), "unar", "", 1},
      {(SharedMethods / "ace/multi/unarc.ace").string(), "unar",
       (SharedMethods / "rar/multi/unarc.part1.rar").string(), 1},
      {(SharedMethods / "arj/multi/test_file.arj").string(), "arj", "", 1},
      {rar20 + "1.rar", "unar", "", 1},
      // unar reads the copies under the old names only with some
      // environments: it extracts the set under its own.
      {scratch / "old.rar", "unar", rar20 + "1.rar", 1},
      {FixturePath("archive/volumes/rar50_solid.part01.rar"), "", "", 9},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    const std::string out = scratch / ("out" + std::to_string(run++));
    fs::create_directories(out);
    const std::string source = c.extracted.empty() ? c.first : c.extracted;
    if (!c.extractor.empty()) {
      RunOutput extracted =
          c.extractor == "unar"
              ? RunCommand("/usr/bin/unar", {"-q", "-f", "-D", "-o", out, source})
              : RunCommand("/usr/bin/arj", {"x", "-v", "-y", fs::absolute(source).string()}, {},
                           out);
      ASSERT_EQ(extracted.exitCode, 0) << extracted.out << extracted.err;
    }
    std::vector<Decoded> decoded = DecodeAll(c.first);
    ASSERT_EQ(decoded.size(), c.members);
    for (const Decoded& member : decoded) {
      SCOPED_TRACE(member.name);
      EXPECT_EQ(member.outcome.result, Result::Ok) << member.outcome.detail;
      if (c.extractor.empty()) continue;
      std::string theirs = ReadFile(out + "/" + LastComponent(member.name));
      if (theirs.empty()) {
        // unar names the ACE set's member as the RAR set's, in lower case.
        for (const auto& file : fs::directory_iterator(out)) theirs = ReadFile(file.path());
      }
      EXPECT_FALSE(theirs.empty());
      EXPECT_TRUE(member.bytes == theirs)
          << member.bytes.size() << " bytes, theirs " << theirs.size();
    }
  }
}

// Copies of the sets with a volume taken away, cut, replaced or damaged:
// the member names the file, and a later volume alone keeps its answer.
TEST(VolumesTest, AVolumeMissingCutForeignOrDamagedIsNamed) {
  if (!fs::exists(SharedMethods / "arj/multi/test_file.arj"))
    GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  struct Case {
    const char* what;
    std::vector<std::string> files;  // the set, its first volume first
    std::string change;              // the volume changed
    enum class Do { Remove, Cut, FirstAgain, Link, Damage, Alone } how;
    Result result;
    std::string detail;  // its start
  };
  const std::string rar20 = FixturePath("archive/volumes/rar20_set.part");
  const std::string rar50 = FixturePath("archive/volumes/rar50_solid.part0");
  const std::string arj = (SharedMethods / "arj/multi/test_file.").string();
  const std::vector<std::string> rar20Set = {rar20 + "1.rar", rar20 + "2.rar", rar20 + "3.rar"};
  const std::vector<std::string> rar50Set = {rar50 + "1.rar", rar50 + "2.rar", rar50 + "3.rar",
                                             rar50 + "4.rar"};
  const std::vector<std::string> arjSet = {arj + "arj", arj + "a01", arj + "a02"};
  using Do = Case::Do;
  const Case cases[] = {
      {"missing", rar20Set, "rar20_set.part2.rar", Do::Remove, Result::Unsupported,
       "continued in rar20_set.part2.rar, which is missing"},
      {"last missing", rar20Set, "rar20_set.part3.rar", Do::Remove, Result::Unsupported,
       "continued in rar20_set.part3.rar, which is missing"},
      {"a link", rar20Set, "rar20_set.part2.rar", Do::Link, Result::Unsupported,
       "continued in rar20_set.part2.rar, which is missing"},
      {"cut", rar20Set, "rar20_set.part2.rar", Do::Cut, Result::CutShort,
       "rar20_set.part2.rar is cut short"},
      // The first volume again: RAR 3, which made the set, marks it so.
      {"a first volume", rar20Set, "rar20_set.part2.rar", Do::FirstAgain, Result::Unsupported,
       "continued in rar20_set.part2.rar, which is not the next volume of its set"},
      {"another member", arjSet, "test_file.a01", Do::FirstAgain, Result::Unsupported,
       "continued in test_file.a01, which does not go on with it"},
      {"damaged", rar20Set, "rar20_set.part2.rar", Do::Damage, Result::BadCrc, ""},
      {"a first volume", rar50Set, "rar50_solid.part02.rar", Do::FirstAgain, Result::Unsupported,
       "continued in rar50_solid.part02.rar, which is not the next volume of its set"},
      {"cut", rar50Set, "rar50_solid.part03.rar", Do::Cut, Result::CutShort,
       "rar50_solid.part03.rar is cut short"},
      {"damaged", rar50Set, "rar50_solid.part03.rar", Do::Damage, Result::BadCrc, ""},
      {"missing", arjSet, "test_file.a02", Do::Remove, Result::Unsupported,
       "continued in test_file.a02, which is missing"},
      {"damaged", arjSet, "test_file.a01", Do::Damage, Result::BadCrc, ""},
      {"alone", rar20Set, "rar20_set.part1.rar", Do::Alone, Result::Unsupported,
       "continued in another volume"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.change);
    ScratchDir scratch;
    ScratchDir elsewhere;
    for (const std::string& file : c.files) {
      fs::copy_file(file, scratch / LastComponent(file));
      fs::permissions(scratch / LastComponent(file), fs::perms::owner_write, fs::perm_options::add);
    }
    const std::string changed = scratch / c.change;
    std::string bytes = ReadFile(changed);
    std::string first = scratch / LastComponent(c.files.front());
    switch (c.how) {
      case Do::Remove:
        fs::remove(changed);
        break;
      case Do::Cut:
        fs::resize_file(changed, bytes.size() / 2);
        break;
      case Do::FirstAgain:
        fs::remove(changed);
        fs::copy_file(first, changed);
        break;
      case Do::Link:
        fs::rename(changed, elsewhere / c.change);
        fs::create_symlink(elsewhere / c.change, changed);
        break;
      case Do::Damage:
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
        scratch.Write(c.change, bytes);
        break;
      case Do::Alone:
        // The second volume without the first: its member begins before it.
        first = scratch / LastComponent(c.files[1]);
        break;
    }
    std::vector<Decoded> decoded = DecodeAll(first);
    ASSERT_FALSE(decoded.empty());
    const Decoded& spanning = decoded.back();
    EXPECT_EQ(spanning.outcome.result, c.result) << spanning.outcome.detail;
    EXPECT_EQ(spanning.outcome.detail.substr(0, c.detail.size()), c.detail);
  }
}

}  // namespace
}  // namespace sbtest
