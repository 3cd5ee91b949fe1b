// UltraCompressor II archives (Nico de Vries's UC2): a file header, the
// members' packed bytes, and at the end the central directory, itself
// packed, that lists the directories, the files and the masters (the
// dictionaries that files alike are packed against).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive/archive_reader.h"

namespace sb {

class Uc2Reader : public ArchiveReader {
 public:
  static const ReaderKind Kind;
  Uc2Reader();
  void FirstEntry() override;
  void NextEntry() override;
  void Summarize() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;
  static bool MayBe(DetectHead head, std::uint16_t count);

 private:
  // A directory the walk has met, by its index: its parent's and its name.
  struct Folder {
    std::uint32_t Parent = 0;
    std::string Name;
  };

  void ReadDirectory();
  // The path of a member in the directory of index parent.
  std::string PathIn(std::uint32_t parent, std::string_view name);

  std::vector<std::uint8_t> directory_;
  std::size_t next_ = 0;
  // How the decoding of the directory ended: Complete where it ended at
  // its own end mark; none where it was not begun.
  std::optional<WalkEnd> directoryEnd_;
  std::unordered_map<std::uint32_t, Folder> folders_;
  std::int64_t listed_ = 0;
  std::int64_t mostMembers_ = 0;
};

}  // namespace sb
