// Walking archives in the tests as the screens do.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_lines.h"
#include "archive/archive_registry.h"
#include "archive/archive_routines.h"
#include "archive/archive_test.h"
#include "archive/member_decoding.h"
#include "archive/reader_kind.h"
#include "archive/reader_table.h"
#include "decode/decoder.h"
#include "host/file_head.h"
#include "support/test_support.h"

namespace sbtest {

struct Walked {
  sb::ArchiveReader* reader = nullptr;  // null when no kind accepted the file
  std::vector<sb::ArchiveEntry> entries;
};

// DetectArchive, then the walk protocol, collecting every member record.
inline Walked DetectAndWalk(const std::string& path) {
  Walked walked;
  if (!sb::DetectArchive(path, walked.reader)) return walked;
  walked.reader->FirstEntry();
  while (!walked.reader->AtEnd) {
    walked.entries.emplace_back();
    walked.reader->CopyEntry(walked.entries.back());
    walked.reader->NextEntry();
  }
  return walked;
}

inline std::string ArchiveFixture(const std::string& name) {
  return FixturePath("archive/" + name);
}

inline std::vector<std::string> Names(const Walked& walked) {
  std::vector<std::string> names;
  for (const sb::ArchiveEntry& entry : walked.entries) names.push_back(entry.Name.str());
  return names;
}

// The CRC-32 of a byte string (ARJ basic headers, ZIP members).
inline std::uint32_t Crc32Of(const std::string& bytes) {
  return sb::Crc32(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// A DOS program stub of length bytes: "MZ" and zeros.
inline std::string MzStub(std::size_t length) {
  std::string stub(length, '\0');
  stub[0] = 'M';
  stub[1] = 'Z';
  return stub;
}

// Sets the time zone for the life of the object (children inherit it).
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    hadZone_ = old != nullptr;
    if (old) saved_ = old;
    Set(zone);
  }
  ~TimeZone() {
    if (hadZone_)
      ::setenv("TZ", saved_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  void Set(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
  }

 private:
  bool hadZone_ = false;
  std::string saved_;
};

// Detection with the program's table of kinds; each test leaves no reader behind.
class ReadersTest : public ::testing::Test {
 protected:
  void TearDown() override { sb::ReleaseReaders(); }
  Walked WalkBytes(const std::string& name, const std::string& bytes) {
    return DetectAndWalk(dir_.Write(name, bytes));
  }
  ScratchDir dir_;
};

// Readers' tests whose archives hold times that are shown in UTC: Unix
// times (LHA levels 2 and 3), and the DOS times of fixtures made in UTC.
class UtcReadersTest : public ReadersTest {
 protected:
  void SetUp() override {
    ReadersTest::SetUp();
    zone_ = std::make_unique<TimeZone>("UTC");
  }
  void TearDown() override {
    zone_.reset();
    ReadersTest::TearDown();
  }
  std::unique_ptr<TimeZone> zone_;
};

// A solid member of the archive at path, asked for twice by one decoding,
// decodes to its size each time (its run decoded again from the start),
// and an entry whose data lies where no header leads is refused as no
// member of the run.
inline void ExpectSolidMemberAskedAgain(const sb::ReaderKind& kind, const std::string& path,
                                        const sb::ArchiveEntry& member, std::size_t size) {
  host::FileHead head;
  ASSERT_TRUE(head.Open(path)) << path;
  sb::FileHeadBytes bytes(head);
  std::unique_ptr<sb::MemberDecoding> decoding = kind.Decoding();
  for (int pass = 0; pass < 2; ++pass) {
    sb::decode::StringSink sink(size + 100);
    sb::decode::Outcome outcome = decoding->Decode(member, bytes, sink, {});
    EXPECT_EQ(outcome.result, sb::decode::Result::Ok) << path << ": " << outcome.detail;
    EXPECT_EQ(sink.Bytes().size(), size) << path;
  }
  sb::ArchiveEntry astray = member;
  astray.DataOffset += 3;
  sb::decode::NullSink sink;
  sb::decode::Outcome outcome = decoding->Decode(astray, bytes, sink, {});
  EXPECT_EQ(outcome.result, sb::decode::Result::Unsupported) << path;
  EXPECT_NE(outcome.detail.find("solid"), std::string::npos) << outcome.detail;
}

}  // namespace sbtest
