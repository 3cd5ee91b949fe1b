// Each coder is a stage that pulls from the stage below it; the packed
// stream is the lowest. LZMA and LZMA2 take the liblzma filters above them
// into one liblzma decoder; a filter above any other coder gets that coder's
// output wrapped as the uncompressed chunks of an LZMA2 stream, which
// liblzma passes through its filters as they are.
#include "decode/sevenz_coders.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "decode/bcj2.h"
#include "decode/ppmd_h.h"
#include "decode/zip_methods.h"

namespace sb::decode::sevenz {

namespace {

// One buffer size with two uses: how much a Feed asks of the stage below in one go, and the most
// output asked of zlib or bzip2 per call. Those libraries count in unsigned ints, so the cap also
// keeps a large count from being cut when it is narrowed.
constexpr std::size_t kBlock = 64 * 1024;

constexpr std::uint64_t IdCopy = 0x00;
constexpr std::uint64_t IdDelta = 0x03;
constexpr std::uint64_t IdBcjX86 = 0x04;
constexpr std::uint64_t IdPpc = 0x05;
constexpr std::uint64_t IdIa64 = 0x06;
constexpr std::uint64_t IdArm = 0x07;
constexpr std::uint64_t IdArmThumb = 0x08;
constexpr std::uint64_t IdSparc = 0x09;
constexpr std::uint64_t IdArm64 = 0x0A;
constexpr std::uint64_t IdRiscV = 0x0B;
constexpr std::uint64_t IdLzma2 = 0x21;
constexpr std::uint64_t IdLzma = 0x030101;
// The IDs ending in Old name the same filters as the short IDs above: FilterOf sends both forms to
// one liblzma filter and the table gives both one name. A new filter ID needs an entry in both
// places.
constexpr std::uint64_t IdBcjX86Old = 0x03030103;
// FilterOf has no case for this ID, so it is not handled as a filter of one stream.
// OpenFolderGraph takes it as a coder of four in streams; in a plain chain it ends in Build's
// refusal.
constexpr std::uint64_t IdBcj2 = 0x0303011B;
constexpr std::uint64_t IdPpcOld = 0x03030205;
constexpr std::uint64_t IdIa64Old = 0x03030401;
constexpr std::uint64_t IdArmOld = 0x03030501;
constexpr std::uint64_t IdArmThumbOld = 0x03030701;
constexpr std::uint64_t IdSparcOld = 0x03030805;
constexpr std::uint64_t IdPpmd = 0x030401;
constexpr std::uint64_t IdDeflate = 0x040108;
constexpr std::uint64_t IdDeflate64 = 0x040109;
constexpr std::uint64_t IdBzip2 = 0x040202;
constexpr std::uint64_t IdAes = 0x06F10701;

struct Named {
  std::uint64_t Id;
  std::string_view Name;
};

constexpr Named Names[] = {
    {IdCopy, "Copy"},        {IdLzma2, "LZMA2"},     {IdLzma, "LZMA"},
    {IdPpmd, "PPMd"},        {IdDeflate, "Deflate"}, {IdDeflate64, "Deflate64"},
    {IdBzip2, "BZip2"},      {IdDelta, "Delta"},     {IdBcjX86, "BCJ"},
    {IdPpc, "PPC"},          {IdIa64, "IA64"},       {IdArm, "ARM"},
    {IdArmThumb, "ARMT"},    {IdSparc, "SPARC"},     {IdArm64, "ARM64"},
    {IdRiscV, "RISCV"},      {IdBcjX86Old, "BCJ"},   {IdBcj2, "BCJ2"},
    {IdPpcOld, "PPC"},       {IdIa64Old, "IA64"},    {IdArmOld, "ARM"},
    {IdArmThumbOld, "ARMT"}, {IdSparcOld, "SPARC"},  {IdAes, "AES"},
};

// LZMA's properties: lc, lp and pb in one byte, the dictionary's size in
// four. LZMA2's: one byte for the dictionary's size.
constexpr std::size_t kLzmaProperties = 5;
// The byte holds (pb * 5 + lp) * 9 + lc, with lc below 9 and lp and pb below 5, so 224 is the
// largest value and 225 the first one refused.
constexpr unsigned kPackedPropertiesEnd = 9 * 5 * 5;
constexpr unsigned kLzma2LargestSize = 40;
// The dictionary the LZMA2 stream around a filter's input needs: its chunks
// are uncompressed, so nothing reaches back into it.
constexpr std::uint32_t kChunkDictionary = 1u << 16;
// The chunk header keeps the size less one in 16 bits, so 65536 bytes is the most one chunk can
// carry.
constexpr std::size_t kChunkMax = 1u << 16;
constexpr std::uint8_t kChunkEnd = 0x00;
constexpr std::uint8_t kChunkResetUncompressed = 0x01;
constexpr std::uint8_t kChunkUncompressed = 0x02;

// Rounds up, so that a size just over a limit does not print as the limit itself: 1.5 MiB gives
// (1572864 + 1048575) >> 20 = 2.
std::string MiB(std::uint64_t bytes) {
  return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

Outcome Refuse(Result result, std::string detail) {
  return Outcome{result, std::move(detail), 0};
}

// The first fault of any stage: the stream stops there.
struct Faults {
  // The code counts on a default Outcome holding Result::Ok; otherwise Failed() would be true
  // before anything was read.
  Outcome first;
  bool Failed() const { return first.result != Result::Ok; }
  // Later notes are dropped. When a lower stage fails it returns 0, and the stage above may then
  // complain that its input ended early; keeping the first note leaves the real cause in place.
  void Note(Result result, std::string detail) {
    if (!Failed()) first = Refuse(result, std::move(detail));
  }
};

class Stage {
 public:
  virtual ~Stage() = default;
  // Up to count bytes; 0 at the stage's end or at a fault.
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t count) = 0;
};

class PackStage final : public Stage {
 public:
  explicit PackStage(PackedInput& in) : in_(in) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
    return in_.Read(buffer, count);
  }

 private:
  // Held by reference, so the packed input has to outlive the stream built over it.
  PackedInput& in_;
};

// A stage's input in blocks from the stage below.
class Feed {
 public:
  explicit Feed(Stage& below) : below_(below), buffer_(std::make_unique<std::uint8_t[]>(kBlock)) {}
  // The bytes not yet taken, reading a block when none are left; empty at
  // the end.
  std::span<const std::uint8_t> Held() {
    // ended_ stays set once the stage below has returned 0, so that stage is not asked again and
    // Held() goes on returning an empty span. The decoders take an empty span as the end of input.
    // A span is good until the next Held() that reads a new block into the same buffer.
    if (at_ == size_ && !ended_) {
      size_ = below_.Read(buffer_.get(), kBlock);
      at_ = 0;
      if (size_ == 0) ended_ = true;
    }
    return {buffer_.get() + at_, size_ - at_};
  }
  // count may not exceed the size of the last Held() span. The decoders pass the bytes their
  // library consumed, so what it left is offered again in the next round.
  void Take(std::size_t count) { at_ += count; }
  bool Ended() const { return ended_ && at_ == size_; }

 private:
  Stage& below_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  bool ended_ = false;
};

// liblzma's raw decoder over a chain of filters that ends in LZMA or LZMA2.
class LzmaStage final : public Stage {
 public:
  LzmaStage(Stage& below, Faults& faults) : feed_(below), faults_(faults) {}
  ~LzmaStage() override { lzma_end(&stream_); }
  // Has to succeed before the first Read. A failure is written to the shared faults, from which
  // AddLzma copies the refusal.
  bool Open(const lzma_filter* filters) {
    lzma_ret status = lzma_raw_decoder(&stream_, filters);
    if (status == LZMA_OK) return true;
    if (status == LZMA_MEM_ERROR)
      faults_.Note(Result::OverLimit, "no memory for the LZMA dictionary");
    else if (status == LZMA_OPTIONS_ERROR)
      faults_.Note(Result::Unsupported, "LZMA options no decoder reads");
    else
      faults_.Note(Result::Damaged, "LZMA properties no decoder takes");
    return false;
  }
  // Runs the decoder until it makes some output, ends or fails. One round may make nothing, as
  // when the input held is too little to finish a symbol, so the loop goes on to the next block
  // instead of returning a 0 that would be read as the end.
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
    while (!ended_ && !faults_.Failed()) {
      std::span<const std::uint8_t> held = feed_.Held();
      stream_.next_in = held.data();
      stream_.avail_in = held.size();
      stream_.next_out = buffer;
      stream_.avail_out = count;
      // liblzma wants LZMA_FINISH repeated once it has been given. That holds here because an
      // empty span from Held() stays empty on later calls.
      lzma_ret status = lzma_code(&stream_, held.empty() ? LZMA_FINISH : LZMA_RUN);
      feed_.Take(held.size() - stream_.avail_in);
      std::size_t made = count - stream_.avail_out;
      if (status == LZMA_STREAM_END) {
        ended_ = true;
      } else if (status == LZMA_BUF_ERROR || (status == LZMA_OK && held.empty() && made == 0)) {
        // liblzma reports LZMA_BUF_ERROR only after a second call in a row without progress. The
        // first such call returns LZMA_OK, so with no input left and nothing made it is counted as
        // the early end too.
        faults_.Note(Result::CutShort, "the packed data ends early");
      } else if (status == LZMA_MEM_ERROR || status == LZMA_MEMLIMIT_ERROR) {
        faults_.Note(Result::OverLimit, "no memory for the LZMA dictionary");
      } else if (status != LZMA_OK) {
        faults_.Note(Result::Damaged, "damaged LZMA data");
      }
      // Bytes made in the same call that hit the end or a fault are still handed out. The next
      // Read then finds ended_ or the fault and returns 0.
      if (made > 0) return made;
    }
    return 0;
  }

 private:
  Feed feed_;
  Faults& faults_;
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool ended_ = false;
};

// The output of the stage below as the uncompressed chunks of an LZMA2
// stream, for liblzma's filters.
class ChunkStage final : public Stage {
 public:
  explicit ChunkStage(Stage& below)
      : below_(below), chunk_(std::make_unique<std::uint8_t[]>(kChunkMax)) {}
  // Works in turns: the rest of the header, then the rest of the chunk, then a refill that
  // prepares the next header. The positions live in members, so a Read may stop anywhere, even
  // inside a header. An input of 70000 bytes comes out as 01 FF FF and 65536 bytes, 02 11 6F and
  // 4464 bytes, then 00.
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
    std::size_t given = 0;
    while (given < count) {
      if (headerAt_ < headerSize_) {
        std::size_t n = std::min(count - given, headerSize_ - headerAt_);
        std::memcpy(buffer + given, header_ + headerAt_, n);
        headerAt_ += n;
        given += n;
        continue;
      }
      if (at_ < size_) {
        std::size_t n = std::min(count - given, size_ - at_);
        std::memcpy(buffer + given, chunk_.get() + at_, n);
        at_ += n;
        given += n;
        continue;
      }
      // Set once the end byte has been prepared. It is tested after the header copy, so that byte
      // still goes out before the stage reports its end.
      if (done_) break;
      size_ = 0;
      // The stage below may give short counts, so the chunk is filled by repeated reads; without
      // that, each short read would cost a header of its own.
      while (size_ < kChunkMax) {
        std::size_t got = below_.Read(chunk_.get() + size_, kChunkMax - size_);
        if (got == 0) break;
        size_ += got;
      }
      at_ = 0;
      headerAt_ = 0;
      // A size of zero cannot be written as size less one, so an empty refill becomes the end
      // byte. An empty input therefore makes a stream of that single byte, which is a valid empty
      // LZMA2 stream.
      if (size_ == 0) {
        header_[0] = kChunkEnd;
        headerSize_ = 1;
        done_ = true;
      } else {
        // An LZMA2 stream has to begin with a chunk that resets the dictionary, or the decoder
        // rejects it. Later chunks leave the dictionary as it is.
        header_[0] = first_ ? kChunkResetUncompressed : kChunkUncompressed;
        // High byte first: a chunk of 65536 bytes is stored as FF FF, one of a single byte as 00
        // 00.
        header_[1] = static_cast<std::uint8_t>((size_ - 1) >> 8);
        header_[2] = static_cast<std::uint8_t>(size_ - 1);
        headerSize_ = 3;
        first_ = false;
      }
    }
    return given;
  }

 private:
  Stage& below_;
  std::unique_ptr<std::uint8_t[]> chunk_;
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  std::uint8_t header_[3] = {};
  std::size_t headerAt_ = 0;
  std::size_t headerSize_ = 0;
  bool first_ = true;
  bool done_ = false;
};

class InflateStage final : public Stage {
 public:
  InflateStage(Stage& below, Faults& faults) : feed_(below), faults_(faults) {}
  ~InflateStage() override {
    // inflateEnd is called just for a stream that inflateInit2 set up; Open may have failed, or
    // not have been called.
    if (open_) inflateEnd(&stream_);
  }
  bool Open() {
    // Negative window bits make zlib read raw deflate, with no zlib or gzip header and no checksum
    // at the end; 15 stands for the full 32 KiB window.
    open_ = inflateInit2(&stream_, -15) == Z_OK;
    if (!open_) faults_.Note(Result::OverLimit, "no memory for the deflate window");
    return open_;
  }
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
    while (!ended_ && !faults_.Failed()) {
      std::span<const std::uint8_t> held = feed_.Held();
      stream_.next_in = const_cast<Bytef*>(held.data());
      stream_.avail_in = static_cast<uInt>(held.size());
      stream_.next_out = buffer;
      // The output of one call is capped at kBlock, so a Read may return less than count even in
      // the middle of the stream. room keeps the capped size, since the bytes made are counted
      // from it and not from count.
      stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(count, kBlock));
      const uInt room = stream_.avail_out;
      int status = inflate(&stream_, Z_NO_FLUSH);
      feed_.Take(held.size() - stream_.avail_in);
      std::size_t made = room - stream_.avail_out;
      if (status == Z_STREAM_END) {
        // Input after the end of the deflate stream is left unread; the stage does not look for
        // another stream.
        ended_ = true;
      } else if (status == Z_DATA_ERROR) {
        faults_.Note(Result::Damaged, stream_.msg ? stream_.msg : "damaged deflate data");
      } else if (status == Z_MEM_ERROR) {
        // Z_BUF_ERROR is not treated as a fault by itself, because zlib returns it whenever a call
        // could make no progress. It counts as an early end in the next test, when the input is
        // used up and nothing came out.
        faults_.Note(Result::OverLimit, "no memory for inflating");
      } else if (held.empty() && made == 0) {
        faults_.Note(Result::CutShort, "the packed data ends early");
      }
      if (made > 0) return made;
    }
    return 0;
  }

 private:
  Feed feed_;
  Faults& faults_;
  z_stream stream_{};
  bool open_ = false;
  bool ended_ = false;
};

// bzip2 streams back to back, as 7-Zip's encoder may write them.
class Bzip2Stage final : public Stage {
 public:
  Bzip2Stage(Stage& below, Faults& faults) : feed_(below), faults_(faults) {}
  ~Bzip2Stage() override { Close(); }
  // Unlike the other decoders here there is no ended_ flag: the end of one stream closes the
  // decoder, and the next round either opens a new one on the bytes left or finds the input empty
  // and returns 0.
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
    while (!faults_.Failed()) {
      if (!open_) {
        // An empty input at the very start returns 0 here as well, with no fault. If the folder
        // still owes bytes, Chain::Read reports that.
        if (feed_.Held().empty()) return 0;  // no stream after the last
        if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) {
          faults_.Note(Result::OverLimit, "no memory for bzip2");
          return 0;
        }
        open_ = true;
      }
      std::span<const std::uint8_t> held = feed_.Held();
      stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(held.data()));
      stream_.avail_in = static_cast<unsigned>(held.size());
      stream_.next_out = reinterpret_cast<char*>(buffer);
      stream_.avail_out = static_cast<unsigned>(std::min<std::size_t>(count, kBlock));
      const unsigned room = stream_.avail_out;
      int status = BZ2_bzDecompress(&stream_);
      feed_.Take(held.size() - stream_.avail_in);
      std::size_t made = room - stream_.avail_out;
      if (status == BZ_STREAM_END) {
        // Any bytes after this stream are still in the feed, since Take counted just what the
        // decoder consumed; the next stream starts from them. Bytes that do not start a bzip2
        // stream end as damaged data.
        Close();
      } else if (status == BZ_MEM_ERROR) {
        faults_.Note(Result::OverLimit, "no memory for bzip2");
      } else if (status != BZ_OK) {
        faults_.Note(Result::Damaged, "damaged bzip2 data");
      } else if (held.empty() && made == 0) {
        faults_.Note(Result::CutShort, "the packed data ends early");
      }
      if (made > 0) return made;
    }
    return 0;
  }

 private:
  void Close() {
    if (open_) BZ2_bzDecompressEnd(&stream_);
    open_ = false;
    // Cleared so that the next BZ2_bzDecompressInit finds null allocator pointers, which make
    // bzip2 use malloc and free.
    stream_ = bz_stream{};
  }
  Feed feed_;
  Faults& faults_;
  bz_stream stream_{};
  bool open_ = false;
};

// The stage below as a decoder's packed input.
class StageInput final : public PackedInput {
 public:
  explicit StageInput(Stage& stage) : stage_(stage) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
    return stage_.Read(buffer, count);
  }

 private:
  Stage& stage_;
};

// Appends and never refuses, so nothing here bounds the vector. Build refuses a folder with too
// large an unpacked size before a Deflate64 stage is made.
class VectorSink final : public Sink {
 public:
  explicit VectorSink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  bool Write(std::span<const std::uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return true;
  }

 private:
  std::vector<std::uint8_t>& bytes_;
};

// PPMd (variant H) over the stage below, with 7z's range decoder.
class PpmdStage final : public Stage {
 public:
  PpmdStage(Stage& below, Faults& faults) : input_(below), faults_(faults) {}
  // Must succeed before Read, which uses decoder_ without a test. The decoder's own refusal goes
  // into the shared faults, so Build handles it like that of the other stages.
  bool Open(std::span<const std::uint8_t> properties, const Limits& limits) {
    Outcome refusal;
    decoder_ = PpmdH7zDecoder::Open(properties, input_, limits, refusal);
    if (!decoder_) faults_.Note(refusal.result, refusal.detail);
    return decoder_ != nullptr;
  }
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
    if (faults_.Failed()) return 0;
    // The decoder's fault is looked at when it gives less than asked for. Bytes from before the
    // fault are returned, and the next Read stops at the shared fault.
    const std::size_t got = decoder_->Read(buffer, count);
    // An end mark before the folder's size is told by the folder's own check.
    if (got < count && decoder_->Fault().result != Result::Ok)
      faults_.Note(decoder_->Fault().result, decoder_->Fault().detail);
    return got;
  }

 private:
  // Declared before decoder_, which is opened over it, so the decoder is destroyed first.
  StageInput input_;
  Faults& faults_;
  std::unique_ptr<PpmdH7zDecoder> decoder_;
};

// The project's Deflate64 decoder runs a whole stream in one call, so a
// folder of it is decoded whole into memory, within a bound of its own.
constexpr std::uint64_t kLargestDeflate64Folder = std::uint64_t{64} << 20;

class Deflate64Stage final : public Stage {
 public:
  Deflate64Stage(Stage& below, Faults& faults, std::uint64_t unpackSize, std::uint64_t packedSize,
                 const Limits& limits)
      : below_(below),
        faults_(faults),
        unpackSize_(unpackSize),
        packedSize_(packedSize),
        limits_(limits) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
    if (!decoded_) {
      // Set before decoding, so that a failed run is not started again over a stage that is
      // already partly read.
      decoded_ = true;
      StageInput in(below_);
      VectorSink sink(bytes_);
      Output out(sink, unpackSize_, packedSize_, limits_);
      Outcome outcome = DecodeDeflate64(in, out);
      if (outcome.result != Result::Ok) faults_.Note(outcome.result, outcome.detail);
    }
    // After the single decoding run each Read copies on from at_. Once the vector is used up n is
    // 0, which is the end. After a fault the bytes that reached the sink can still be copied out
    // here, but Chain::Read stops at its next call.
    std::size_t n = std::min(count, bytes_.size() - at_);
    if (n == 0) return 0;
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  Stage& below_;
  Faults& faults_;
  std::uint64_t unpackSize_;
  std::uint64_t packedSize_;
  Limits limits_;
  std::vector<std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool decoded_ = false;
};

// The liblzma filter of a 7z filter ID; 0 for none.
lzma_vli FilterOf(std::uint64_t id) {
  switch (id) {
    case IdDelta:
      return LZMA_FILTER_DELTA;
    case IdBcjX86:
    case IdBcjX86Old:
      return LZMA_FILTER_X86;
    case IdPpc:
    case IdPpcOld:
      return LZMA_FILTER_POWERPC;
    case IdIa64:
    case IdIa64Old:
      return LZMA_FILTER_IA64;
    case IdArm:
    case IdArmOld:
      return LZMA_FILTER_ARM;
    case IdArmThumb:
    case IdArmThumbOld:
      return LZMA_FILTER_ARMTHUMB;
    case IdSparc:
    case IdSparcOld:
      return LZMA_FILTER_SPARC;
#ifdef LZMA_FILTER_ARM64
    case IdArm64:
      return LZMA_FILTER_ARM64;
#endif
#ifdef LZMA_FILTER_RISCV
    case IdRiscV:
      return LZMA_FILTER_RISCV;
#endif
    default:
      return 0;
  }
}

// Little-endian, and needs at least four bytes; the callers check the size first. The top byte is
// widened before its shift because a shift into the sign bit of an int would go wrong. 00 00 10 00
// gives 0x00100000, that is 1 MiB.
std::uint32_t Le32(std::span<const std::uint8_t> bytes) {
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t{bytes[3]} << 24);
}

// The options of one filter, kept beside the chain that points at them.
struct FilterOptions {
  lzma_options_delta Delta{};
  lzma_options_bcj Bcj{};
};

// Owns the stages of one folder or of one BCJ2 input, and holds the rules for the whole: how many
// bytes come out, at what ratio, and which fault is reported. The stages keep references to
// faults_, so a Chain has to stay at one address while they live; it is made on the heap.
class Chain final : public FolderStream {
 public:
  Chain(std::uint64_t unpackSize, std::uint64_t packedSize, const Limits& limits)
      : unpackSize_(unpackSize), packedSize_(packedSize), limits_(limits) {}

  std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
    // Once unpackSize_ bytes are out the stages are not asked again, so data beyond that size
    // stays unread. This is also how a decoder without an end mark of its own gets stopped.
    if (faults_.Failed() || made_ >= unpackSize_) return 0;
    // Keeps made_ from passing unpackSize_. The minimum is taken in 64 bits and cannot exceed
    // count, so the cast back loses nothing.
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, unpackSize_ - made_));
    std::size_t got = top_->Read(buffer, count);
    made_ += got;
    // The whole folder keeps the ratio a member's output keeps, so that
    // skipping to a member far into it is bounded too.
    if (made_ > limits_.ratioFloor &&
        made_ / std::max<std::uint64_t>(packedSize_, 1) > limits_.maxRatio) {
      faults_.Note(Result::OverLimit, "more than the limit on decoded bytes");
      return 0;
    }
    // A stage that simply ran out leaves no fault, so the shortfall is found here. When a stage
    // has already noted a fault, that one stands.
    if (got == 0 && !faults_.Failed()) {
      faults_.Note(Result::Damaged, "the folder's data ends before its unpacked size");
    }
    return got;
  }
  const Outcome& Fault() const override { return faults_.first; }

  // Builds the stages from the bottom up, over bottom (the packed stream,
  // or a coder of several in streams).
  bool Build(std::span<const Coder> chain, std::unique_ptr<Stage> bottom, Outcome& refusal);
  // Lets a bottom stage that is made before Build, such as the BCJ2 stage, note its faults in the
  // same place as the stages put above it.
  Faults& StageFaults() { return faults_; }

 private:
  // The pointer returned stays good as the vector grows, because the vector moves the unique_ptrs
  // and not the stages.
  Stage* Add(std::unique_ptr<Stage> stage) {
    stages_.push_back(std::move(stage));
    return stages_.back().get();
  }
  // Puts one liblzma decoder over below and leaves it in top_, from where Build takes it. A null
  // compressor means filters alone, and then a ChunkStage goes in between.
  bool AddLzma(Stage* below, std::span<const Coder> filters, const Coder* compressor,
               Outcome& refusal);

  std::uint64_t unpackSize_;
  std::uint64_t packedSize_;
  Limits limits_;
  Faults faults_;
  std::vector<std::unique_ptr<Stage>> stages_;
  Stage* top_ = nullptr;
  std::uint64_t made_ = 0;
};

bool Chain::AddLzma(Stage* below, std::span<const Coder> filters, const Coder* compressor,
                    Outcome& refusal) {
  // Sized once before the loop, because the filters point into its elements and a growing vector
  // would move them. Both it and the LZMA options may go when the method returns: liblzma reads
  // them while the decoder is being set up in Open.
  std::vector<FilterOptions> options(filters.size());
  std::vector<lzma_filter> list;
  // The filters keep the chain's order, from the output down, and the LZMA entry is appended after
  // them. That is the order liblzma expects, with the compressor last even though it is decoded
  // first.
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const Coder& coder = filters[i];
    lzma_filter filter{FilterOf(coder.Id), nullptr};
    if (filter.id == LZMA_FILTER_DELTA) {
      if (coder.Properties.size() != 1) {
        refusal = Refuse(Result::Damaged, "Delta properties of the wrong size");
        return false;
      }
      options[i].Delta.type = LZMA_DELTA_TYPE_BYTE;
      // The byte stores the distance less one: 0 means a distance of 1 and 255 one of 256.
      options[i].Delta.dist = coder.Properties[0] + 1u;
      filter.options = &options[i].Delta;
    } else {
      // Without properties the options pointer stays null, which liblzma takes as a start offset
      // of 0. With four bytes they are the offset the filter counts its positions from.
      if (!coder.Properties.empty()) {
        if (coder.Properties.size() != 4) {
          refusal = Refuse(Result::Damaged,
                           std::string(CoderName(coder.Id)) + " properties of the wrong size");
          return false;
        }
        options[i].Bcj.start_offset = Le32(coder.Properties);
        filter.options = &options[i].Bcj;
      }
    }
    list.push_back(filter);
  }
  lzma_options_lzma lzma{};
  // Never below liblzma's minimum of 4096, so a folder of 100 bytes still asks for a dictionary
  // the decoder accepts.
  const std::uint64_t smallest = std::max<std::uint64_t>(unpackSize_, LZMA_DICT_SIZE_MIN);
  if (compressor == nullptr) {
    lzma.dict_size = kChunkDictionary;
    list.push_back({LZMA_FILTER_LZMA2, &lzma});
  } else if (compressor->Id == IdLzma) {
    const std::vector<std::uint8_t>& p = compressor->Properties;
    if (p.size() < kLzmaProperties || p[0] >= kPackedPropertiesEnd) {
      refusal = Refuse(Result::Damaged, "LZMA properties out of range");
      return false;
    }
    std::uint32_t dictionary = Le32(std::span(p).subspan(1, 4));
    // The limit is held against the size the properties declare, before it is cut to the folder's
    // length below. A tiny folder that declares a dictionary over the limit is refused too.
    if (dictionary > limits_.maxDictionary) {
      refusal = Refuse(Result::OverLimit,
                       "an LZMA dictionary of " + MiB(dictionary) + ", over the limit");
      return false;
    }
    // Undoes the packing: 93 gives lc = 93 % 9 = 3, lp = (93 / 9) % 5 = 0 and pb = 93 / 45 = 2.
    lzma.lc = p[0] % 9;
    lzma.lp = (p[0] / 9) % 5;
    lzma.pb = p[0] / 45;
    // No match reaches further back than the folder is long.
    lzma.dict_size = static_cast<std::uint32_t>(
        std::max<std::uint64_t>(LZMA_DICT_SIZE_MIN, std::min<std::uint64_t>(dictionary, smallest)));
#ifdef LZMA_FILTER_LZMA1EXT
    // Raw LZMA carries no length, so this filter is told the size, and the flag lets it also
    // accept an end marker. The size is passed as two 32-bit halves: 5 GiB goes in as low
    // 0x40000000 and high 1.
    lzma.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma.ext_size_low = static_cast<std::uint32_t>(unpackSize_);
    lzma.ext_size_high = static_cast<std::uint32_t>(unpackSize_ >> 32);
    list.push_back({LZMA_FILTER_LZMA1EXT, &lzma});
#else
    list.push_back({LZMA_FILTER_LZMA1, &lzma});
#endif
  } else {
    const std::vector<std::uint8_t>& p = compressor->Properties;
    if (p.size() != 1 || p[0] > kLzma2LargestSize) {
      refusal = Refuse(Result::Damaged, "LZMA2 properties out of range");
      return false;
    }
    // Sizes go up in steps of 2 and 3 times a power of two: 24 gives 2 << 23, or 16 MiB, and 25
    // gives 3 << 23, or 24 MiB. The value 40 would give 2 << 31, one more than 32 bits hold, so it
    // stands for the largest 32-bit size instead.
    std::uint64_t dictionary = p[0] == kLzma2LargestSize
                                   ? 0xFFFFFFFFu
                                   : std::uint64_t{2u | (p[0] & 1u)} << (p[0] / 2 + 11);
    if (dictionary > limits_.maxDictionary) {
      refusal = Refuse(Result::OverLimit,
                       "an LZMA2 dictionary of " + MiB(dictionary) + ", over the limit");
      return false;
    }
    // With 24 MiB declared and a folder of 1 MiB this asks for 1 MiB. The declared size has 32
    // bits at most and the minimum cannot exceed it, so the cast is exact even for a folder over 4
    // GiB.
    lzma.dict_size = static_cast<std::uint32_t>(
        std::max<std::uint64_t>(LZMA_DICT_SIZE_MIN, std::min(dictionary, smallest)));
    list.push_back({LZMA_FILTER_LZMA2, &lzma});
  }
  // liblzma has no count for the list; this entry marks its end and has to come last.
  list.push_back({LZMA_VLI_UNKNOWN, nullptr});
  if (compressor == nullptr) below = Add(std::make_unique<ChunkStage>(*below));
  auto stage = std::make_unique<LzmaStage>(*below, faults_);
  if (!stage->Open(list.data())) {
    refusal = faults_.first;
    return false;
  }
  top_ = Add(std::move(stage));
  return true;
}

bool Chain::Build(std::span<const Coder> chain, std::unique_ptr<Stage> bottom, Outcome& refusal) {
  Stage* below = Add(std::move(bottom));
  // From the packed end up: a compressor, then the filters above it, which
  // go into one liblzma decoder with it when it is LZMA or LZMA2.
  std::size_t i = chain.size();
  // i is the number of coders not yet placed, and below is the stage that gives their input. For
  // Delta, BCJ, Deflate the first round places Deflate and leaves i at 2; the second takes both
  // filters together and sets i to 0.
  while (i > 0) {
    const Coder& coder = chain[i - 1];
    std::size_t filtersFrom = i - 1;
    while (filtersFrom > 0 && FilterOf(chain[filtersFrom - 1].Id) != 0) --filtersFrom;
    // The filters directly above this coder. They are used when it is LZMA or LZMA2; after any
    // other compressor the next round finds them again as filters without one.
    std::span<const Coder> filters = chain.subspan(filtersFrom, i - 1 - filtersFrom);
    if (FilterOf(coder.Id) != 0) {
      // Filters straight over the packed stream or a compressor of another
      // kind (the stage below).
      filtersFrom = i - 1;
      while (filtersFrom > 0 && FilterOf(chain[filtersFrom - 1].Id) != 0) --filtersFrom;
      // The run includes the current coder, which is itself a filter here, so the count is i -
      // filtersFrom and not one less as above.
      if (!AddLzma(below, chain.subspan(filtersFrom, i - filtersFrom), nullptr, refusal))
        return false;
      below = top_;
      i = filtersFrom;
      continue;
    }
    switch (coder.Id) {
      case IdLzma:
      case IdLzma2:
        if (!AddLzma(below, filters, &coder, refusal)) return false;
        below = top_;
        // Skips the filters along with the compressor, since they already run inside its decoder.
        // The continue passes over the --i below, which is for coders that take one place each.
        i = filtersFrom;
        continue;
      case IdCopy:
        // Copy adds no stage: the next coder reads straight from the one below.
        break;
      case IdDeflate: {
        auto stage = std::make_unique<InflateStage>(*below, faults_);
        if (!stage->Open()) {
          refusal = faults_.first;
          return false;
        }
        below = Add(std::move(stage));
        break;
      }
      case IdDeflate64:
        // Checked before the stage is made, because the stage gathers its whole output in memory
        // at the first Read.
        if (unpackSize_ > std::min(kLargestDeflate64Folder, limits_.maxOutput)) {
          refusal = Refuse(Result::Unsupported,
                           "Deflate64 folder over " + MiB(kLargestDeflate64Folder) + " unpacked");
          return false;
        }
        below = Add(
            std::make_unique<Deflate64Stage>(*below, faults_, unpackSize_, packedSize_, limits_));
        break;
      case IdBzip2:
        below = Add(std::make_unique<Bzip2Stage>(*below, faults_));
        break;
      case IdPpmd: {
        auto stage = std::make_unique<PpmdStage>(*below, faults_);
        if (!stage->Open(coder.Properties, limits_)) {
          refusal = faults_.first;
          return false;
        }
        below = Add(std::move(stage));
        break;
      }
      case IdAes:
        refusal = Refuse(Result::Encrypted, "AES");
        return false;
      default: {
        std::string_view name = CoderName(coder.Id);
        refusal =
            Refuse(Result::Unsupported,
                   name.empty() ? "a coder of ID " + std::to_string(coder.Id) : std::string(name));
        return false;
      }
    }
    --i;
  }
  // Needed where the last coder placed was no LZMA decoder, and where the chain is empty or holds
  // nothing but Copy; the bottom stage is then the top as well.
  top_ = below;
  return true;
}

}  // namespace

// Returns an empty view for an ID outside the table; the callers then print the number, in
// decimal.
std::string_view CoderName(std::uint64_t id) {
  for (const Named& named : Names)
    if (named.Id == id) return named.Name;
  return {};
}

// The chain runs from the output down: its first coder gives the folder's data and its last reads
// packed. On a null return refusal holds the reason; on success it stays cleared, and faults met
// later are read from the stream's Fault(). packed has to outlive the stream.
std::unique_ptr<FolderStream> OpenFolder(std::span<const Coder> chain, PackedInput& packed,
                                         std::uint64_t unpackSize, std::uint64_t packedSize,
                                         const Limits& limits, Outcome& refusal) {
  refusal = Outcome{};
  if (chain.empty()) {
    refusal = Refuse(Result::Damaged, "a folder without coders");
    return nullptr;
  }
  // AES anywhere means no key: nothing is read.
  for (const Coder& coder : chain)
    if (coder.Id == IdAes) {
      refusal = Refuse(Result::Encrypted, "AES");
      return nullptr;
    }
  auto stream = std::make_unique<Chain>(unpackSize, packedSize, limits);
  if (!stream->Build(chain, std::make_unique<PackStage>(packed), refusal)) return nullptr;
  return stream;
}

namespace {

// A packed stream that feeds a coder of several in streams as it is.
class RawStream final : public FolderStream {
 public:
  explicit RawStream(PackedInput& in) : in_(in) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
    return in_.Read(buffer, count);
  }
  const Outcome& Fault() const override { return none_; }

 private:
  PackedInput& in_;
  Outcome none_;
};

class StreamInput final : public PackedInput {
 public:
  explicit StreamInput(FolderStream& stream) : stream_(stream) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
    return stream_.Read(buffer, count);
  }

 private:
  FolderStream& stream_;
};

constexpr std::size_t kBcj2Inputs = 4;

// BCJ2 over its four inputs, each a stream of its own. A fault of an input
// is the reason before BCJ2's own (which then only sees the input end).
class Bcj2Stage final : public Stage {
 public:
  Bcj2Stage(std::array<std::unique_ptr<FolderStream>, kBcj2Inputs> inputs, Faults& faults)
      : streams_(std::move(inputs)),
        inputs_{StreamInput(*streams_[0]), StreamInput(*streams_[1]), StreamInput(*streams_[2]),
                StreamInput(*streams_[3])},
        decoder_(inputs_[0], inputs_[1], inputs_[2], inputs_[3]),
        faults_(faults) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
    if (faults_.Failed()) return 0;
    const std::size_t got = decoder_.Read(buffer, count);
    // The inputs are Chains with faults of their own, so a fault has to be copied into this
    // stage's shared faults to reach the caller. With two failed inputs, the one earlier in the
    // array is reported.
    if (got < count) {
      for (const auto& stream : streams_) {
        if (stream->Fault().result != Result::Ok) {
          faults_.Note(stream->Fault().result, stream->Fault().detail);
          return got;
        }
      }
      if (decoder_.Fault().result != Result::Ok)
        faults_.Note(decoder_.Fault().result, decoder_.Fault().detail);
    }
    return got;
  }

 private:
  std::array<std::unique_ptr<FolderStream>, kBcj2Inputs> streams_;
  std::array<StreamInput, kBcj2Inputs> inputs_;
  Bcj2Decoder decoder_;
  Faults& faults_;
};

// The walk through a folder's graph: each step goes from an out stream to
// the coder that makes it and on to what feeds that coder's in stream.
class GraphWalk {
 public:
  GraphWalk(const FolderGraph& graph, Outcome& refusal) : graph_(graph), refusal_(refusal) {}

  // Numbers the streams; false (with the refusal) where the graph breaks
  // the format's rules or takes a way no decoder here knows.
  bool Index(std::size_t packs) {
    // Bounds the arithmetic below: 64 coders of at most 64 in streams give 4096 in all, so the
    // sums cannot overflow and the vectors stay small.
    constexpr std::uint64_t kMostStreams = 64;
    if (graph_.coders.size() > kMostStreams) return Damaged("a folder of too many coders");
    std::uint64_t ins = 0;
    for (const FolderGraph::Node& node : graph_.coders) {
      if (node.ins == 0 || node.ins > kMostStreams || node.outs == 0 || node.outs > kMostStreams)
        return Damaged("a coder of no streams or too many");
      if (node.outs != 1) return Unsupported("a coder of several out streams");
      ins += node.ins;
    }
    const std::uint64_t outs = graph_.coders.size();
    if (graph_.coders.empty()) return Damaged("a folder without coders");
    if (graph_.outSizes.size() != outs) return Damaged("a folder's sizes do not match its coders");
    if (graph_.packedIns.size() != packs) return Damaged("a folder of other packed streams");
    inFirst_.clear();
    std::uint64_t next = 0;
    for (const FolderGraph::Node& node : graph_.coders) {
      // In streams are numbered straight through the coders. With a BCJ2 coder of four in streams
      // followed by three coders of one, the first numbers are 0, 4, 5 and 6.
      inFirst_.push_back(next);
      next += node.ins;
    }
    feeder_.assign(static_cast<std::size_t>(ins), kUnfed);
    outUsed_.assign(static_cast<std::size_t>(outs), false);
    for (const FolderGraph::Bind& bind : graph_.binds) {
      // The range tests come first, as the two lookups after them would otherwise read outside the
      // vectors.
      if (bind.in >= ins || bind.out >= outs || feeder_[bind.in] != kUnfed || outUsed_[bind.out])
        return Damaged("a folder that binds a stream twice or to nothing");
      feeder_[bind.in] = bind.out;
      outUsed_[bind.out] = true;
    }
    for (std::size_t p = 0; p < packs; ++p) {
      const std::uint64_t in = graph_.packedIns[p];
      if (in >= ins || feeder_[in] != kUnfed)
        return Damaged("a folder that binds a stream twice or to nothing");
      // Out streams number at most 64, far below kPackBase, so one value tells both kinds apart: 2
      // is out stream 2, kPackBase + 2 is packed stream 2. p stays below the number of in streams,
      // so it cannot come near kUnfed.
      feeder_[in] = kPackBase + p;
    }
    for (std::uint64_t feeder : feeder_)
      if (feeder == kUnfed) return Damaged("a coder's in stream that nothing feeds");
    // outs is one past the last out stream and stands for none found. The folder's output is the
    // single out stream that no bind uses; if every one is used, the coders must form a loop
    // somewhere.
    main_ = outs;
    for (std::uint64_t out = 0; out < outs; ++out) {
      if (outUsed_[out]) continue;
      if (main_ != outs) return Damaged("a folder of several outputs");
      main_ = out;
    }
    if (main_ == outs) return Damaged("coders bound in a loop");
    visited_.assign(graph_.coders.size(), false);
    return true;
  }

  // From out stream out down through coders of one in stream: their chain
  // (from the top down), and where it ends, a packed stream or a coder of
  // several in streams.
  struct Way {
    std::vector<Coder> chain;
    std::optional<std::size_t> pack;
    std::size_t many = 0;  // the coder, where pack is none
  };
  // Needs a successful Index first, for the tables it reads. A coder of several in streams is not
  // put into the chain but returned in many, so the chain may be empty, as when BCJ2 gives the
  // folder's output directly.
  std::optional<Way> Walk(std::uint64_t out) {
    Way way;
    // With one out stream a coder, out stream i is coder i's.
    for (std::size_t c = static_cast<std::size_t>(out);;) {
      // The marks are kept from one walk to the next, so no coder is entered twice across the
      // walks of a folder and each walk has to end.
      if (visited_[c]) {
        Damaged("coders bound in a loop");
        return std::nullopt;
      }
      visited_[c] = true;
      const FolderGraph::Node& node = graph_.coders[c];
      if (node.ins != 1) {
        way.many = c;
        return way;
      }
      way.chain.push_back(node.coder);
      const std::uint64_t feeder = feeder_[inFirst_[c]];
      if (feeder >= kPackBase) {
        way.pack = static_cast<std::size_t>(feeder - kPackBase);
        return way;
      }
      c = static_cast<std::size_t>(feeder);
    }
  }
  // What feeds in stream k of coder c: an out stream, or a packed stream
  // (kPackBase and on).
  std::uint64_t Feeder(std::size_t c, std::uint64_t k) const { return feeder_[inFirst_[c] + k]; }
  std::uint64_t Main() const { return main_; }

  static constexpr std::uint64_t kPackBase = std::uint64_t{1} << 32;

 private:
  static constexpr std::uint64_t kUnfed = ~std::uint64_t{0};
  bool Damaged(std::string why) {
    refusal_ = Refuse(Result::Damaged, std::move(why));
    return false;
  }
  bool Unsupported(std::string why) {
    refusal_ = Refuse(Result::Unsupported, std::move(why));
    return false;
  }

  const FolderGraph& graph_;
  Outcome& refusal_;
  std::vector<std::uint64_t> inFirst_;
  std::vector<std::uint64_t> feeder_;
  std::vector<bool> outUsed_;
  std::vector<bool> visited_;
  std::uint64_t main_ = 0;
};

// Names a coder for a refusal, falling back to its ID where the table has no name.
std::string NameOf(const Coder& coder) {
  const std::string_view name = CoderName(coder.Id);
  return name.empty() ? "a coder of ID " + std::to_string(coder.Id) : std::string(name);
}

}  // namespace

// Finds the coder that gives the folder's output and walks down from it. Either that way ends at a
// packed stream and a plain Chain is built, or it ends at a BCJ2 coder whose four inputs are built
// first and which then becomes the bottom stage of the Chain. The packed inputs are kept by
// reference and have to outlive the stream.
std::unique_ptr<FolderStream> OpenFolderGraph(const FolderGraph& graph,
                                              std::span<PackedInput* const> packs,
                                              std::uint64_t packedSize, const Limits& limits,
                                              Outcome& refusal) {
  refusal = Outcome{};
  // Comes before the graph is checked, so an encrypted folder is reported as such even if its
  // binds are also broken.
  for (const FolderGraph::Node& node : graph.coders)
    if (node.coder.Id == IdAes) {
      refusal = Refuse(Result::Encrypted, "AES");
      return nullptr;
    }
  GraphWalk walk(graph, refusal);
  if (!walk.Index(packs.size())) return nullptr;
  std::optional<GraphWalk::Way> top = walk.Walk(walk.Main());
  if (!top) return nullptr;
  // Index has made sure there is one size per out stream, so the lookup stays in range here and
  // for the inputs below.
  const std::uint64_t unpackSize = graph.outSizes[static_cast<std::size_t>(walk.Main())];
  auto stream = std::make_unique<Chain>(unpackSize, packedSize, limits);
  if (top->pack) {
    if (!stream->Build(top->chain, std::make_unique<PackStage>(*packs[*top->pack]), refusal))
      return nullptr;
    return stream;
  }
  const FolderGraph::Node& many = graph.coders[top->many];
  // The count is tested along with the ID, because the loop below asks the walk for exactly four
  // feeders of this coder.
  if (many.coder.Id != IdBcj2 || many.ins != kBcj2Inputs) {
    refusal = Refuse(Result::Unsupported, NameOf(many.coder) + " of several in streams");
    return nullptr;
  }
  std::array<std::unique_ptr<FolderStream>, kBcj2Inputs> inputs;
  for (std::size_t k = 0; k < kBcj2Inputs; ++k) {
    // Each input is either a packed stream, read as it is, or the output of a chain of its own.
    // The order of k is the coder's in stream order and has to be kept, since the decoder tells
    // its inputs apart by position.
    const std::uint64_t feeder = walk.Feeder(top->many, k);
    if (feeder >= GraphWalk::kPackBase) {
      inputs[k] = std::make_unique<RawStream>(
          *packs[static_cast<std::size_t>(feeder - GraphWalk::kPackBase)]);
      continue;
    }
    std::optional<GraphWalk::Way> below = walk.Walk(feeder);
    if (!below) return nullptr;
    if (!below->pack) {
      refusal = Refuse(Result::Unsupported, "BCJ2 over another coder of several in streams");
      return nullptr;
    }
    // Each input chain is held to its own out stream's size, but its ratio is measured against the
    // packed size of the whole folder.
    auto input = std::make_unique<Chain>(graph.outSizes[static_cast<std::size_t>(feeder)],
                                         packedSize, limits);
    if (!input->Build(below->chain, std::make_unique<PackStage>(*packs[*below->pack]), refusal))
      return nullptr;
    inputs[k] = std::move(input);
  }
  // Takes its fault holder from stream, so stream has to exist before this stage. Build then moves
  // the stage into stream, which keeps the two together.
  auto bcj2 = std::make_unique<Bcj2Stage>(std::move(inputs), stream->StageFaults());
  if (!stream->Build(top->chain, std::move(bcj2), refusal)) return nullptr;
  return stream;
}

}  // namespace sb::decode::sevenz
