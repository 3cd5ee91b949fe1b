/*
 * Builds descriptions of what to read, without opening anything. The Memory overloads narrow down
 * to the shared-pointer one, which adds an owner to a borrowed view.
 */
#include "host/byte_source.h"

#include <utility>

namespace host {

ByteSource ByteSource::File(std::string path, Links links) {
  ByteSource source;
  source.name_ = std::move(path);
  source.links_ = links;
  return source;
}

ByteSource ByteSource::Memory(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                              std::string name) {
  ByteSource source =
      Borrowed(bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>(),
               std::move(name));
  // Moved only after the span is taken from it. The move hands over the pointer and leaves the
  // vector where it is, so the span stays valid.
  source.owner_ = std::move(bytes);
  return source;
}

ByteSource ByteSource::Memory(std::vector<std::uint8_t> bytes, std::string name) {
  return Memory(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)),
                std::move(name));
}

ByteSource ByteSource::Memory(std::string_view bytes, std::string name) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // Copies the text, so the caller's buffer may go afterwards.
  return Memory(std::vector<std::uint8_t>(data, data + bytes.size()), std::move(name));
}

ByteSource ByteSource::Borrowed(std::span<const std::uint8_t> bytes, std::string name) {
  ByteSource source;
  source.name_ = std::move(name);
  source.inMemory_ = true;
  source.bytes_ = bytes;
  return source;
}

}  // namespace host
