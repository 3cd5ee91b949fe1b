// What one examination reads: the regular file at a path, opened once by the
// examination (host::FileHead) and read through that descriptor from then on,
// or bytes in memory (a member decoded out of an archive), which are read
// where they lie and never written anywhere. The readers and recognisers
// read through the examination, never by a path of their own, so both give
// the same answers for the same bytes.
//
//   host::FileHead head;
//   head.Open(host::ByteSource::Memory(std::move(decoded), "README.DOC"));
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/file.h"

namespace host {

class ByteSource {
 public:
  // Nothing: an examination of it opens nothing.
  ByteSource() = default;

  // The regular file at path, opened by the examination that takes it.
  static ByteSource File(std::string path, Links links = Links::Follow);
  // Bytes in memory, shown under name (its extension is what the
  // recognisers that go by one see). The source and every file opened on
  // it share the bytes, which live as long as the last of them.
  static ByteSource Memory(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                           std::string name);
  static ByteSource Memory(std::vector<std::uint8_t> bytes, std::string name);
  static ByteSource Memory(std::string_view bytes, std::string name);
  // Bytes in memory that are not copied: their owner keeps them until every
  // file opened on this source is closed.
  static ByteSource Borrowed(std::span<const std::uint8_t> bytes, std::string name);

  bool InMemory() const { return inMemory_; }
  // The path of a file, or the name that bytes in memory are shown under.
  const std::string& Name() const { return name_; }
  Links LinkRule() const { return links_; }
  // The bytes in memory; empty for a file.
  std::span<const std::uint8_t> Bytes() const { return bytes_; }
  // What keeps the bytes in memory alive; null for borrowed ones and files.
  const std::shared_ptr<const void>& Owner() const { return owner_; }

 private:
  std::string name_;
  Links links_ = Links::Follow;
  bool inMemory_ = false;
  std::span<const std::uint8_t> bytes_;
  std::shared_ptr<const void> owner_;
};

}  // namespace host
