#include "host/file_head.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/file.h"

namespace host {

namespace {

// Enough for the identification head; detection reads its buffer itself.
constexpr std::size_t KeptBytes = 4096;

struct KeptHead {
  bool valid = false;
  std::string path;
  FileIdentity identity;
  std::vector<unsigned char> bytes;
  bool wholeFile = false;  // bytes holds the file to its end
};

KeptHead& Kept() {
  static KeptHead kept;
  return kept;
}

long ReadHead(const std::string& path, void* buffer, std::size_t count, KeptHead* keep) {
  InputFile file;
  if (!file.Open(path)) return -1;
  long got = file.Read(buffer, count);
  if (got < 0 || keep == nullptr) return got;
  std::size_t length = std::min(static_cast<std::size_t>(got), KeptBytes);
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  keep->bytes.assign(bytes, bytes + length);
  keep->path = path;
  keep->identity = file.Identity();
  keep->wholeFile = std::int64_t{got} == file.Size() && length == static_cast<std::size_t>(got);
  keep->valid = true;
  return got;
}

}  // namespace

long ReadAndKeepFileHead(const std::string& path, void* buffer, std::size_t count) {
  KeptHead& kept = Kept();
  kept.valid = false;
  return ReadHead(path, buffer, count, &kept);
}

long ReadFileHead(const std::string& path, void* buffer, std::size_t count) {
  KeptHead& kept = Kept();
  bool usable = kept.valid && kept.path == path && (count <= kept.bytes.size() || kept.wholeFile);
  kept.valid = false;
  FileIdentity now;
  if (usable && IdentityOf(path, now) && now == kept.identity) {
    std::size_t length = std::min(count, kept.bytes.size());
    if (length > 0) std::memcpy(buffer, kept.bytes.data(), length);
    return static_cast<long>(length);
  }
  return ReadHead(path, buffer, count, nullptr);
}

}  // namespace host
