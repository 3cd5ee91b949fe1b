#include "decode/ms_compress.h"

#include <mspack.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "decode/cab_mszip.h"
#include "decode/mspack_host.h"

namespace sb::decode {

namespace {

constexpr std::size_t WindowSize = 4096;
constexpr std::size_t MsZipBlock = 32768;

// The packed bytes a byte at a time, read in blocks.
class ByteStream {
 public:
  explicit ByteStream(PackedInput& in) : in_(in) {}
  // False at the end of the packed bytes.
  bool Next(std::uint8_t& byte) {
    if (at_ == got_) {
      got_ = in_.Read(buffer_.data(), buffer_.size());
      at_ = 0;
      if (got_ == 0) return false;
    }
    byte = buffer_[at_++];
    return true;
  }
  // Up to count bytes; fewer at the end.
  std::size_t Take(std::uint8_t* to, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      if (at_ == got_) {
        got_ = in_.Read(buffer_.data(), buffer_.size());
        at_ = 0;
        if (got_ == 0) break;
      }
      std::size_t step = std::min(count - done, got_ - at_);
      std::copy_n(buffer_.data() + at_, step, to + done);
      at_ += step;
      done += step;
    }
    return done;
  }

 private:
  PackedInput& in_;
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t at_ = 0;
  std::size_t got_ = 0;
};

// Gathers decoded bytes and hands them to the output in pieces.
class Pending {
 public:
  explicit Pending(Output& out) : out_(out) {}
  // False when the output takes no more.
  bool Add(std::uint8_t byte) {
    bytes_[count_++] = byte;
    return count_ < bytes_.size() || Flush();
  }
  bool Flush() {
    std::size_t count = count_;
    count_ = 0;
    if (count == 0) return !out_.Done();
    return out_.Put(std::span<const std::uint8_t>(bytes_.data(), count));
  }

 private:
  Output& out_;
  std::array<std::uint8_t, 4096> bytes_{};
  std::size_t count_ = 0;
};

Outcome Finish(const Output& out, bool sizeKnown, std::string_view method) {
  if (out.Done()) return {Result::Ok, {}, out.Written()};
  Outcome stop = out.Stop();
  if (stop.result != Result::Ok) return stop;
  if (!sizeKnown) return {Result::Ok, {}, out.Written()};
  return {Result::CutShort, std::string(method) + ": the packed bytes end early", out.Written()};
}

Outcome CopyBytes(ByteStream& in, Output& out, bool sizeKnown, std::uint8_t mask,
                  std::string_view method) {
  Pending pending(out);
  std::uint8_t byte = 0;
  while (!out.Done() && in.Next(byte)) {
    if (!pending.Add(static_cast<std::uint8_t>(byte ^ mask))) return Finish(out, sizeKnown, method);
  }
  pending.Flush();
  return Finish(out, sizeKnown, method);
}

// A flag byte, low bit first, says of each of the eight items after it
// whether it is a literal (1) or a match of two bytes: twelve bits of
// window position (the high four in the second byte's high nibble) and
// the length less three in its low nibble. The window starts as spaces.
Outcome Lzss(ByteStream& in, Output& out, bool sizeKnown, std::size_t start) {
  std::vector<std::uint8_t> window(WindowSize, ' ');
  std::size_t at = start;
  Pending pending(out);
  std::uint8_t flags = 0;
  while (!out.Done()) {
    if (!in.Next(flags)) break;
    for (unsigned bit = 0; bit < 8; ++bit) {
      std::uint8_t first = 0;
      if (!in.Next(first)) break;
      if (flags & (1u << bit)) {
        window[at] = first;
        at = (at + 1) & (WindowSize - 1);
        if (!pending.Add(first)) return Finish(out, sizeKnown, "LZSS");
        continue;
      }
      std::uint8_t second = 0;
      if (!in.Next(second)) {
        pending.Flush();
        return {Result::CutShort, "LZSS: the packed bytes end inside a match", out.Written()};
      }
      std::size_t from = first | static_cast<std::size_t>(second & 0xF0) << 4;
      unsigned length = (second & 0x0F) + 3u;
      for (unsigned i = 0; i < length; ++i) {
        std::uint8_t byte = window[from];
        from = (from + 1) & (WindowSize - 1);
        window[at] = byte;
        at = (at + 1) & (WindowSize - 1);
        if (!pending.Add(byte)) return Finish(out, sizeKnown, "LZSS");
      }
    }
  }
  pending.Flush();
  return Finish(out, sizeKnown, "LZSS");
}

// Blocks of a 16-bit length, then "CK" and a deflate stream that may reach
// back into the 32 KB before it; each makes 32 KB but the last.
Outcome MsZip(ByteStream& in, Output& out, bool sizeKnown) {
  if (!sizeKnown) return {Result::Unsupported, "MSZIP without its stored size", 0};
  cab::MsZipInflater inflater;
  std::vector<std::uint8_t> packed;
  std::vector<std::uint8_t> made(MsZipBlock);
  while (!out.Done()) {
    std::array<std::uint8_t, 2> lengthBytes{};
    if (in.Take(lengthBytes.data(), 2) != 2) break;
    std::size_t length = lengthBytes[0] | std::size_t{lengthBytes[1]} << 8;
    packed.resize(length);
    if (in.Take(packed.data(), length) != length) break;
    std::size_t size =
        static_cast<std::size_t>(std::min<std::uint64_t>(MsZipBlock, out.Remaining()));
    if (!inflater.Block(packed, std::span<std::uint8_t>(made.data(), size)))
      return {Result::Damaged, "MSZIP: a damaged block", out.Written()};
    if (!out.Put(std::span<const std::uint8_t>(made.data(), size))) break;
  }
  return Finish(out, sizeKnown, "MSZIP");
}

// Jeff Johnson's LZ+Huffman, through libmspack: it reads a KWAJ header made
// here (method 3, the data straight after it, no optional field) and then
// the packed bytes, which run to the end of the file: there is no end mark,
// so the stored size, where the header keeps one, ends the decoding.
constexpr std::array<std::uint8_t, 8> KwajSignature = {'K', 'W', 'A', 'J', 0x88, 0xF0, 0x27, 0xD1};
constexpr std::size_t KwajHeaderSize = 14;
constexpr std::size_t KwajMethodAt = 8;
constexpr std::size_t KwajDataOffsetAt = 10;
// Its window of 4 KB, its tables and its input buffer, with room to spare.
constexpr std::size_t LzHuffmanMemory = std::size_t{1} << 20;

class OutputWriter final : public mspack::Writer {
 public:
  explicit OutputWriter(Output& out) : out_(out) {}
  bool Write(std::span<const std::uint8_t> bytes) override { return out_.Put(bytes); }

 private:
  Output& out_;
};

Outcome LzHuffman(PackedInput& in, Output& out, bool sizeKnown, std::uint64_t packedSize) {
  std::vector<std::uint8_t> header(KwajHeaderSize);
  std::copy(KwajSignature.begin(), KwajSignature.end(), header.begin());
  header[KwajMethodAt] = KwajLzHuffman;
  header[KwajDataOffsetAt] = KwajHeaderSize;
  OutputWriter writer(out);
  mspack::Host host(std::move(header), in, packedSize, writer, LzHuffmanMemory);
  if (!host.Usable()) return {Result::Unsupported, "LZ+Huffman: libmspack of another build", 0};
  int error = MSPACK_ERR_OK;
  {
    mspack::Host::Calling calling(host);
    mskwaj_decompressor* decompressor = mspack_create_kwaj_decompressor(host.System());
    if (decompressor == nullptr) return {Result::OverLimit, "LZ+Huffman: no memory", 0};
    error =
        decompressor->decompress(decompressor, mspack::Host::InputName, mspack::Host::OutputName);
    mspack_destroy_kwaj_decompressor(decompressor);
  }
  if (out.Done()) return {Result::Ok, {}, out.Written()};
  Outcome stop = out.Stop();
  if (stop.result != Result::Ok) return stop;
  if (host.MemoryRefused())
    return {Result::OverLimit, "LZ+Huffman: more memory than the limit", out.Written()};
  if (error == MSPACK_ERR_OK || error == MSPACK_ERR_READ || host.DataCutShort())
    return Finish(out, sizeKnown, "LZ+Huffman");
  return {mspack::ResultOf(error) == Result::Ok ? Result::Damaged : mspack::ResultOf(error),
          "LZ+Huffman: damaged data", out.Written()};
}

}  // namespace

Outcome DecodeMsCompressed(unsigned method, PackedInput& in, std::uint64_t storedSize,
                           bool sizeKnown, std::uint64_t packedSize, Sink& sink,
                           const Limits& limits) {
  if (method > KwajMsZip && method != SzddLzss)
    return {Result::Unsupported, "an unknown method", 0};
  // Without a stored size, one byte more than the limit lets the limit stop it.
  Output out(sink, sizeKnown ? storedSize : limits.maxOutput + 1, packedSize, limits);
  if (sizeKnown && storedSize == 0) return {Result::Ok, {}, 0};
  if (method == KwajLzHuffman) return LzHuffman(in, out, sizeKnown, packedSize);
  ByteStream bytes(in);
  switch (method) {
    case KwajStored:
      return CopyBytes(bytes, out, sizeKnown, 0x00, "stored");
    case KwajXor:
      return CopyBytes(bytes, out, sizeKnown, 0xFF, "XOR");
    case KwajLzss:
      return Lzss(bytes, out, sizeKnown, WindowSize - 18);
    case KwajMsZip:
      return MsZip(bytes, out, sizeKnown);
    default:
      return Lzss(bytes, out, sizeKnown, WindowSize - 16);
  }
}

}  // namespace sb::decode
