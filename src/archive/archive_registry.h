// The registered readers and the detection that asks them.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "archive/archive_reader.h"

namespace sb {

constexpr std::size_t MaxReaders = 16;

// Appends the reader; the registry owns it until ReleaseReaders. A reader
// beyond the sixteenth is dropped without a word.
void RegisterReader(std::unique_ptr<ArchiveReader> reader);

// Releases the readers, the last registered first, and empties the registry.
void ReleaseReaders();

std::size_t RegisteredReaderCount();
ArchiveReader& RegisteredReader(std::size_t index);

// Reads the head of the file once (at most DetectBufferSize bytes) and asks
// the readers in registration order. On true, reader is the first that
// accepted, borrowed from the registry, ready for a walk; on false it is null.
bool DetectArchive(std::string_view path, ArchiveReader*& reader);

}  // namespace sb
