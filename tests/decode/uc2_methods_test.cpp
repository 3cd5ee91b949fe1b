// UltraCompressor II's method on the streams of UC2's own archives
// (../shared/methods/uc2): each LICENSE file packed against a master, the
// master packed against UC2's built-in SuperMaster. The SuperMaster is not
// ours to have, but where a master's stream does not reach into it, its
// bytes are the licence text itself; and the file decodes to the licence
// from a master that holds it.
#include "decode/uc2_methods.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "decode/decoder.h"
#include "support/test_support.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;
using sb::decode::Result;

const fs::path SharedMethods = fs::path(SB_SOURCE_DIR) / ".." / "shared" / "methods";

// The SuperMaster's size: the window's first 48 KiB before a stream packed
// against it.
constexpr std::size_t SuperMasterSize = 49152;
constexpr std::size_t MasterSize = 11776;
constexpr std::size_t LicenseSize = 11357;
constexpr std::uint16_t LicenseCheck = 0x9206;

// Where each archive keeps its streams (its directory says so; the reader
// tests hold the directory to the listing): LICENSE's own after the 29
// bytes of headers, the master's after it.
struct Streams {
  const char* file;
  std::size_t fileBytes;
  std::size_t masterBytes;
};
constexpr Streams Archives[] = {
    {"fast.uc2", 10, 3902},
    {"normal.uc2", 10, 3762},
    {"tight.uc2", 12, 3742},
    {"stight.uc2", 10, 3758},
};
constexpr std::size_t FileAt = 29;

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

struct Decoded {
  sb::decode::Outcome outcome;
  std::string bytes;
};

Decoded Decode(const std::string& packed, const std::vector<std::uint8_t>& master,
               std::size_t size) {
  std::vector<std::uint8_t> in = Bytes(packed);
  sb::decode::MemoryInput input(in);
  sb::decode::StringSink sink(size + 1);
  sb::decode::Output out(sink, size, in.size(), {});
  Decoded decoded;
  decoded.outcome = sb::decode::DecodeUc2(input, master, true, out);
  decoded.bytes = sink.Bytes();
  return decoded;
}

class Uc2MethodsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(SharedMethods / "uc2"))
      GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
    license_ = ReadFile((SharedMethods / "arj/stored.arj").string());
    // ARJ stores it whole after its headers: the text starts with its
    // centred title.
    std::size_t at = license_.find("                                 Apache License");
    ASSERT_NE(at, std::string::npos);
    license_ = license_.substr(at, LicenseSize);
  }
  std::string license_;
};

TEST_F(Uc2MethodsTest, TheChecksOfTheLicense) {
  sb::decode::Uc2Check check;
  std::vector<std::uint8_t> bytes = Bytes(license_);
  // In two pieces, the first of odd length: the pairs go on across them.
  check.Update(std::span(bytes).first(101));
  check.Update(std::span(bytes).subspan(101));
  EXPECT_EQ(check.Value(), LicenseCheck);
  EXPECT_EQ(sb::decode::Uc2Check().Value(), 0xA55A);
}

// Each level's master stream, decoded over a window of zeros where the
// SuperMaster would be: every byte it makes from its own literals (and
// copies of them) is the licence's, at its place.
TEST_F(Uc2MethodsTest, AMastersOwnBytesAreTheLicence) {
  const std::vector<std::uint8_t> zeros(SuperMasterSize, 0);
  for (const Streams& archive : Archives) {
    SCOPED_TRACE(archive.file);
    std::string file = ReadFile((SharedMethods / "uc2" / archive.file).string());
    Decoded master =
        Decode(file.substr(FileAt + archive.fileBytes, archive.masterBytes), zeros, MasterSize);
    ASSERT_EQ(master.outcome.result, Result::Ok) << master.outcome.detail;
    ASSERT_EQ(master.bytes.size(), MasterSize);
    std::size_t own = 0;
    for (std::size_t i = 0; i < LicenseSize; ++i) {
      if (master.bytes[i] == 0) continue;
      ++own;
      ASSERT_EQ(master.bytes[i], license_[i]) << "at " << i;
    }
    EXPECT_GT(own, 900u);
  }
}

// LICENSE's own stream over a master that holds the licence (and zeros to
// the master's size) makes the licence, with UC2's check.
TEST_F(Uc2MethodsTest, TheFileDecodesFromItsMaster) {
  std::vector<std::uint8_t> master = Bytes(license_);
  master.resize(MasterSize, 0);
  for (const Streams& archive : Archives) {
    SCOPED_TRACE(archive.file);
    std::string file = ReadFile((SharedMethods / "uc2" / archive.file).string());
    std::vector<std::uint8_t> packed = Bytes(file.substr(FileAt, archive.fileBytes));
    sb::decode::MemoryInput in(packed);
    sb::decode::StringSink sink(LicenseSize + 1);
    sb::decode::Outcome outcome =
        sb::decode::DecodeUc2Member(in, master, LicenseSize, packed.size(), LicenseCheck, sink, {});
    EXPECT_EQ(outcome.result, Result::Ok) << outcome.detail;
    EXPECT_EQ(sink.Bytes(), license_);
    // Another check is a bad one.
    sb::decode::MemoryInput again(packed);
    sb::decode::NullSink none;
    EXPECT_EQ(sb::decode::DecodeUc2Member(again, master, LicenseSize, packed.size(),
                                          LicenseCheck ^ 1, none, {})
                  .result,
              Result::BadCrc);
  }
}

// Every cut of a master stream and a thousand copies with bytes changed end
// with a reason, no more bytes made than the size, as many as they say.
TEST_F(Uc2MethodsTest, TruncationsAndDamageEndWithAReason) {
  const std::vector<std::uint8_t> zeros(SuperMasterSize, 0);
  std::string file = ReadFile((SharedMethods / "uc2/fast.uc2").string());
  const std::string packed = file.substr(FileAt + 10, 3902);
  // Its last word holds the block's end, which comes after the size is made.
  for (std::size_t length = 0; length < packed.size(); length += 3) {
    Decoded cut = Decode(packed.substr(0, length), zeros, MasterSize);
    if (length + 2 < packed.size()) {
      EXPECT_NE(cut.outcome.result, Result::Ok) << length;
    }
    EXPECT_EQ(cut.outcome.written, cut.bytes.size()) << length;
  }
  std::mt19937 random(0x0C2u);
  for (int copy = 0; copy < 1000; ++copy) {
    std::string damaged = packed;
    for (unsigned i = 0, changes = 1 + random() % 6; i < changes; ++i)
      damaged[random() % damaged.size()] = static_cast<char>(random() & 0xFF);
    Decoded made = Decode(damaged, zeros, MasterSize);
    EXPECT_LE(made.bytes.size(), MasterSize);
    EXPECT_EQ(made.outcome.written, made.bytes.size());
    if (made.outcome.result == Result::Ok) {
      EXPECT_EQ(made.bytes.size(), MasterSize);
    }
  }
}

}  // namespace
}  // namespace sbtest
