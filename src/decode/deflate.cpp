#include "decode/deflate.h"

#include <zlib.h>

#include <memory>

#include "decode/zip_methods.h"

namespace sb::decode {

using namespace zip;

namespace {

constexpr int kRawDeflateWindowBits = -15;  // negative: no zlib or gzip wrapper
constexpr std::size_t kOutBlock = 64 * 1024;

// One stream and one output block for each thread, kept from member to
// member and reset for each: a ZIP of 20,000 small members would otherwise
// take and give back some 100 KiB for every one, and glibc hands the top of
// its heap to the system and takes it back each time.
struct ThreadInflater {
  z_stream stream{};
  bool open = false;
  std::unique_ptr<std::uint8_t[]> block;
  ~ThreadInflater() {
    if (open) inflateEnd(&stream);
  }
};

ThreadInflater& Inflater() {
  thread_local ThreadInflater inflater;
  return inflater;
}

}  // namespace

Outcome zip::InflateRaw(ByteSource& source, Output& out, InflateTally& tally) {
  ThreadInflater& z = Inflater();
  if (z.open) {
    inflateReset(&z.stream);
  } else if (inflateInit2(&z.stream, kRawDeflateWindowBits) == Z_OK) {
    z.open = true;
  } else {
    return Failed(Result::OverLimit, "no memory for the deflate window", out);
  }
  const bool keepCrc = tally.keepCrc;
  tally = InflateTally{};
  tally.keepCrc = keepCrc;
  tally.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  // Written before it is read: no need to clear 64 KiB.
  if (!z.block) z.block = std::make_unique_for_overwrite<std::uint8_t[]>(kOutBlock);
  std::uint8_t* const block = z.block.get();
  for (;;) {
    std::span<const std::uint8_t> held = source.Available();
    z.stream.next_in = const_cast<Bytef*>(held.data());
    z.stream.avail_in = static_cast<uInt>(held.size());
    z.stream.next_out = block;
    z.stream.avail_out = kOutBlock;
    int status = inflate(&z.stream, Z_NO_FLUSH);
    source.Consume(held.size() - z.stream.avail_in);
    std::size_t made = kOutBlock - z.stream.avail_out;
    if (made > 0) {
      if (keepCrc)
        tally.crc =
            static_cast<std::uint32_t>(crc32(tally.crc, block, static_cast<uInt>(made)));
      tally.made += made;
      if (!out.Put(std::span<const std::uint8_t>(block, made))) return out.Stop();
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
