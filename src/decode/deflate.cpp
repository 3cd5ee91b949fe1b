#include "decode/deflate.h"

#include <zlib.h>

#include <memory>

#include "decode/zip_methods.h"

namespace sb::decode {

using namespace zip;

namespace {

constexpr int kRawDeflateWindowBits = -15;  // negative: no zlib or gzip wrapper
constexpr std::size_t kOutBlock = 64 * 1024;

struct InflateStream {
  z_stream stream{};
  bool open = false;
  ~InflateStream() {
    if (open) inflateEnd(&stream);
  }
};

}  // namespace

Outcome zip::InflateRaw(ByteSource& source, Output& out, InflateTally& tally) {
  InflateStream z;
  if (inflateInit2(&z.stream, kRawDeflateWindowBits) != Z_OK) {
    return Failed(Result::OverLimit, "no memory for the deflate window", out);
  }
  z.open = true;
  tally = InflateTally{};
  tally.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  // Written before it is read: no need to clear 64 KiB for every member.
  auto block = std::make_unique_for_overwrite<std::uint8_t[]>(kOutBlock);
  for (;;) {
    std::span<const std::uint8_t> held = source.Available();
    z.stream.next_in = const_cast<Bytef*>(held.data());
    z.stream.avail_in = static_cast<uInt>(held.size());
    z.stream.next_out = block.get();
    z.stream.avail_out = kOutBlock;
    int status = inflate(&z.stream, Z_NO_FLUSH);
    source.Consume(held.size() - z.stream.avail_in);
    std::size_t made = kOutBlock - z.stream.avail_out;
    if (made > 0) {
      tally.crc =
          static_cast<std::uint32_t>(crc32(tally.crc, block.get(), static_cast<uInt>(made)));
      tally.made += made;
      if (!out.Put(std::span<const std::uint8_t>(block.get(), made))) return out.Stop();
    }
    if (status == Z_STREAM_END) {
      tally.ended = true;
      return out.Stop();
    }
    if (status == Z_DATA_ERROR) {
      return Failed(Result::Damaged, z.stream.msg ? z.stream.msg : "damaged deflate data", out);
    }
    if (status == Z_MEM_ERROR) return Failed(Result::OverLimit, "no memory for inflating", out);
    // Z_BUF_ERROR or no progress with nothing more to read: the stream is cut.
    if (held.empty() && made == 0) return CutShortAt(out);
  }
}

Outcome DecodeDeflate(PackedInput& in, Output& out) {
  ByteSource source(in);
  InflateTally tally;
  Outcome outcome = InflateRaw(source, out, tally);
  if (outcome.result == Result::Ok && tally.ended && !out.Done()) {
    return Failed(Result::Damaged, "the deflate stream ends before its stored size", out);
  }
  return outcome;
}

}  // namespace sb::decode
