/*
 * Inflates a folder's MSZIP blocks one at a time with zlib, carrying the last 32 KB of output from
 * each block to the next. Blocks must be passed in folder order, since a match may reach back into
 * earlier ones.
 */
#include "decode/cab_mszip.h"

#include <zlib.h>

#include <vector>

namespace sb::decode::cab {

namespace {
constexpr std::size_t kWindow = 32 * 1024;
}

struct MsZipInflater::State {
  z_stream z{};
  bool open = false;
  std::vector<std::uint8_t> window;
};

MsZipInflater::MsZipInflater() : state_(std::make_unique<State>()) {}

MsZipInflater::~MsZipInflater() {
  if (state_->open) inflateEnd(&state_->z);
}

bool MsZipInflater::Block(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out) {
  State& s = *state_;
  if (packed.size() < 2 || packed[0] != 'C' || packed[1] != 'K') return false;
  if (!s.open) {
    // The negative value tells zlib to expect raw deflate without a header, with a 32 KB window.
    if (inflateInit2(&s.z, -15) != Z_OK) return false;
    s.open = true;
  } else {
    // A fresh stream each block, with the folder's history as its window.
    inflateReset(&s.z);
    if (!s.window.empty())
      inflateSetDictionary(&s.z, s.window.data(), static_cast<uInt>(s.window.size()));
  }
  s.z.next_in = const_cast<Bytef*>(packed.data() + 2);
  s.z.avail_in = static_cast<uInt>(packed.size() - 2);
  s.z.next_out = out.data();
  s.z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&s.z, Z_FINISH);
  // The block must end exactly when out is full; a shorter or longer one fails and adds nothing to
  // the history.
  if (status != Z_STREAM_END || s.z.avail_out != 0) return false;
  s.window.insert(s.window.end(), out.begin(), out.end());
  // 32768 bytes of history and a block of 10000 make 42768, so the oldest 10000 go.
  if (s.window.size() > kWindow)
    s.window.erase(s.window.begin(), s.window.end() - static_cast<std::ptrdiff_t>(kWindow));
  return true;
}

}  // namespace sb::decode::cab
