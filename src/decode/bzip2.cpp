// bzip2 through libbz2: ZIP's method 12 is one whole bzip2 stream, and a
// .bz2 file is one or more of them back to back (as bzip2 writes with
// several inputs, and as it reads).
#include <bzlib.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "decode/stream_kinds.h"
#include "decode/zip_input.h"
#include "decode/zip_methods.h"

namespace sb::decode {

using namespace zip;

namespace {

constexpr std::string_view kMagic = "BZh";
constexpr std::size_t kOutBlock = 64 * 1024;
constexpr int kFastDecoding = 0;  // not libbz2's small mode, which is slower

struct BzStream {
  bz_stream stream{};
  bool open = false;
  ~BzStream() {
    if (open) BZ2_bzDecompressEnd(&stream);
  }
};

// One bzip2 stream from source into out; ended tells that it reached its
// end (and its stream CRC was right).
Outcome DecodeOneStream(ByteSource& source, Output& out, bool& ended) {
  ended = false;
  BzStream bz;
  if (BZ2_bzDecompressInit(&bz.stream, 0, kFastDecoding) != BZ_OK) {
    return Failed(Result::OverLimit, "no memory for bzip2", out);
  }
  bz.open = true;
  auto block = std::make_unique<char[]>(kOutBlock);
  for (;;) {
    std::span<const std::uint8_t> held = source.Available();
    bz.stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(held.data()));
    bz.stream.avail_in = static_cast<unsigned>(held.size());
    bz.stream.next_out = block.get();
    bz.stream.avail_out = kOutBlock;
    int status = BZ2_bzDecompress(&bz.stream);
    source.Consume(held.size() - bz.stream.avail_in);
    std::size_t made = kOutBlock - bz.stream.avail_out;
    if (made > 0 && !out.Put(std::span<const std::uint8_t>(
                        reinterpret_cast<const std::uint8_t*>(block.get()), made))) {
      return out.Stop();
    }
    if (status == BZ_STREAM_END) {
      ended = true;
      return out.Stop();
    }
    if (status == BZ_DATA_ERROR_MAGIC) return Failed(Result::Damaged, "no bzip2 stream", out);
    if (status == BZ_DATA_ERROR) {
      return Failed(Result::Damaged, "damaged bzip2 data (or a CRC that differs)", out);
    }
    if (status == BZ_MEM_ERROR) return Failed(Result::OverLimit, "no memory for bzip2", out);
    if (status != BZ_OK) return Failed(Result::Damaged, "damaged bzip2 data", out);
    if (held.empty() && made == 0) return CutShortAt(out);
  }
}

}  // namespace

Outcome DecodeZipBzip2(PackedInput& in, Output& out) {
  ByteSource source(in);
  bool ended = false;
  Outcome outcome = DecodeOneStream(source, out, ended);
  if (outcome.result == Result::Ok && ended && !out.Done()) {
    return Failed(Result::Damaged, "the bzip2 stream ends before its stored size", out);
  }
  return outcome;
}

Outcome DecodeBzip2(PackedInput& in, std::uint64_t packedSize, Sink& sink, const Limits& limits) {
  Output out(sink, kNoStoredSize, packedSize, limits);
  ByteSource source(in);
  for (unsigned streams = 0;; ++streams) {
    // What follows the last stream is left alone, as bzip2 leaves it (with
    // a warning): it is not bzip2.
    std::span<const std::uint8_t> head = source.Peek(kMagic.size());
    if (streams > 0 &&
        (head.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), head.begin()))) {
      return out.Stop();
    }
    bool ended = false;
    Outcome outcome = DecodeOneStream(source, out, ended);
    if (outcome.result != Result::Ok || !ended) return outcome;
  }
}

}  // namespace sb::decode
