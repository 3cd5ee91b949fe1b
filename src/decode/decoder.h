// What every decoder of a member's packed bytes shares: where the packed
// bytes come from, where the decoded bytes go, the bounds on both, and why a
// decoding ended.
//
// A decoder is a function of one method:
//
//   Outcome DecodeSomething(PackedInput& in, Output& out);
//
// It reads the packed bytes only through in, which ends where the member's
// packed bytes end, and writes only through out, which stops at the stored
// size and at the limits. It returns Ok once out holds the stored size (or,
// for a method that marks its own end, at that mark), and otherwise the
// first reason it met. Check values (CRCs) are the caller's: it wraps the
// sink it hands over (CrcSink below), since a kind decides which check it
// keeps. A decoder keeps no state between calls, allocates what its window
// needs and nothing that grows with the input, and never loops without
// reading or writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sb::decode {

enum class Result : std::uint8_t {
  Ok,
  BadCrc,       // decoded whole, but the check value differs
  Damaged,      // the packed bytes break the method's own rules
  CutShort,     // the packed bytes end before the stored size is made
  Unsupported,  // a method (or a variant of one) that no decoder reads
  Encrypted,    // never decoded: no program asks for a password
  OverLimit,    // the output or expansion limit was reached
};

// The result's name in the JSON output: "ok", "bad_crc", "damaged",
// "cut_short", "unsupported", "encrypted", "over_limit".
std::string_view ResultName(Result result);

// The CRC-32 of ZIP, 7z, ARJ and gzip (reflected 0xEDB88320, preset and
// inverted) of bytes, through zlib's, many times faster than a table a byte
// at a time: the packed 7z header of 20,000 members is checked with it.
std::uint32_t Crc32Of(std::span<const std::uint8_t> bytes);

struct Outcome {
  Result result = Result::Ok;
  std::string detail;  // for the user: the method's name, what was damaged
  std::uint64_t written = 0;
};

// The member's packed bytes, read front to back.
class PackedInput {
 public:
  virtual ~PackedInput() = default;
  // Up to count bytes into buffer; fewer only at the end of the packed bytes
  // (or where the file could not be read, which a decoder takes as the end).
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t count) = 0;
};

// Packed bytes held in memory.
class MemoryInput final : public PackedInput {
 public:
  explicit MemoryInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Where decoded bytes go. Write answers false when the sink wants no more
// (a viewer that has its screenful): the decoder then stops with Ok.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
};

// Counts and drops: a test of a member keeps none of its bytes.
class NullSink final : public Sink {
 public:
  bool Write(std::span<const std::uint8_t>) override { return true; }
};

// Keeps up to its capacity, then asks for no more.
class StringSink final : public Sink {
 public:
  explicit StringSink(std::size_t capacity) : capacity_(capacity) {}
  bool Write(std::span<const std::uint8_t> bytes) override;
  const std::string& Bytes() const { return bytes_; }

 private:
  std::size_t capacity_;
  std::string bytes_;
};

// The CRC-32 of ZIP, ARJ, 7z and gzip (reflected EDB88320h, preset and
// inverted), and the CRC-16 of LHA and ARC (reflected A001h, preset 0),
// computed over what passes through on its way to the next sink.
class CrcSink final : public Sink {
 public:
  enum class Kind { Crc32, Crc16 };
  CrcSink(Kind kind, Sink& next)
      : kind_(kind), next_(next), value_(kind == Kind::Crc32 ? ~0u : 0) {}
  bool Write(std::span<const std::uint8_t> bytes) override;
  std::uint32_t Value() const { return kind_ == Kind::Crc32 ? ~value_ : value_; }

 private:
  Kind kind_;
  Sink& next_;
  std::uint32_t value_;
};

// The bounds of one decoding. The defaults are far above any real member and
// far below what a bomb would make.
struct Limits {
  std::uint64_t maxOutput = std::uint64_t{4} << 30;  // bytes of one member
  std::uint64_t maxRatio = 20000;                    // output per packed byte
  // Below this much output the ratio is not looked at: a small member of
  // zeros packs into a few bytes.
  std::uint64_t ratioFloor = std::uint64_t{1} << 20;
  // The largest dictionary (LZMA's, xz's) a decoder allocates: a header
  // that asks for more is refused before anything is allocated.
  std::uint64_t maxDictionary = std::uint64_t{1} << 28;
};

// The decoded side of one member: what a decoder writes goes through here
// to the sink, and no further than the stored size and the limits allow.
class Output {
 public:
  Output(Sink& sink, std::uint64_t storedSize, std::uint64_t packedSize, const Limits& limits)
      : sink_(sink), storedSize_(storedSize), packedSize_(packedSize), limits_(limits) {}

  // Writes bytes, cut at the stored size; false when the decoder must stop:
  // Done() tells whether it stops with Ok (the stored size is made, or the
  // sink wants no more) or with Stop() (over a limit).
  bool Put(std::span<const std::uint8_t> bytes);
  bool Put(std::uint8_t byte) { return Put(std::span<const std::uint8_t>(&byte, 1)); }

  std::uint64_t Written() const { return written_; }
  std::uint64_t StoredSize() const { return storedSize_; }
  std::uint64_t Remaining() const { return storedSize_ - written_; }
  bool Done() const { return written_ == storedSize_ || sinkFull_; }
  // Why Put answered false when Done() is false.
  Outcome Stop() const;

 private:
  Sink& sink_;
  std::uint64_t storedSize_;
  std::uint64_t packedSize_;
  Limits limits_;
  std::uint64_t written_ = 0;
  bool sinkFull_ = false;
  bool overLimit_ = false;
};

}  // namespace sb::decode
