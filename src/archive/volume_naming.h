// How the volumes of a set are named, kind by kind: the name of the file
// that holds the next volume is made from the name of the one before, as
// the archivers themselves name them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sb {

enum class VolumeNaming : std::uint8_t {
  None,
  // RAR 1.5 to 4.x: NAME.rar, NAME.r00 ... NAME.r99, NAME.s00 ...; and
  // (RAR 3's new numbering, every RAR 5 set) NAME.part1.rar, NAME.part2.rar
  // ..., the number as wide as the first one's at least.
  Rar,
  // ACE: NAME.ace, NAME.c00 ... NAME.c99.
  Ace,
  // ARJ: NAME.arj, NAME.a01 ... NAME.a99.
  Arj,
};

// The most volumes a member is read across: more than any set the
// archivers were asked for.
inline constexpr std::size_t MaxVolumes = 999;

// The file name of the volume after the one named name (a file name, no
// directory; a self-extractor's .exe counts as the set's first), in the
// case its extension has; none where the naming has no next name for it.
std::optional<std::string> NextVolumeName(VolumeNaming naming, std::string_view name);

}  // namespace sb
