// The signatures with which the archive kinds that carry one begin their
// files. Archive detection asks the kind they name before the chain (a RAR
// or a stored cabinet that holds a ZIP is the RAR or the cabinet, not the
// ZIP whose end record lies inside it), and identification's strong
// signatures name the same kinds; both build on this, so that the two never
// disagree about a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace sb {

enum class ArchiveSignature : std::uint8_t {
  None,
  SevenZip,
  Rar,
  Ace,
  Cab,
  Arj,
  Lha,
};

// The kind whose signature the head starts with (for LHA: whose first
// header's method stands at 2), checked with the structure behind it; None
// for most files. A switch on the first byte and a few compares; a CRC
// only over the short headers whose first bytes already match.
ArchiveSignature ArchiveSignatureOf(std::span<const std::uint8_t> head, std::size_t count);

// The single tests, for callers that ask them where their own order puts
// them.
bool IsSevenZipSignature(std::span<const std::uint8_t> head, std::size_t count);
bool IsRarSignature(std::span<const std::uint8_t> head, std::size_t count);
bool IsAceSignature(std::span<const std::uint8_t> head, std::size_t count);
bool IsCabSignature(std::span<const std::uint8_t> head, std::size_t count);
bool IsArjSignature(std::span<const std::uint8_t> head, std::size_t count);
bool IsLhaSignature(std::span<const std::uint8_t> head, std::size_t count);

}  // namespace sb
