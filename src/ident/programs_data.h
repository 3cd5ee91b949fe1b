// Program files, programmers' files and a few data files: Norton Guide
// databases, dBase tables, Turbo Pascal units, BGI drivers, executables,
// ANSI/AVATAR graphics and plain text, and the trivia, cookie, pick list and
// voice files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ident/file_kind.h"

namespace sb {

class NortonGuideKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;
};

// The largest year byte (years since 1900) that a dBase table's date of last
// change may hold: that of the current year. A later one is no date.
std::uint8_t DbfLatestYearByte();

class DbfKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;

 private:
  // The field descriptors within the header's headerLength bytes, up to
  // the byte that ends them; nothing when none does.
  std::optional<std::uint32_t> CountFields(std::uint16_t headerLength) const;
};

class TpuKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;
};

class BgiKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;

 private:
  // The version that the driver's first line gives, as written; empty
  // when it gives none.
  std::string DriverVersion() const;
};

// An MZ executable: line 1 from the DOS header and the packers' marks, line
// 2 naming the Windows or OS/2 executable behind the stub where there is one.
class ExeKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;

 private:
  void DescribeDosHeader();
};

// The sub-kinds TextArtKind's Check leaves in SubKind.
enum TextArtSubKind : std::uint8_t { NoTextArt = 0, AnsiText = 1, AvatarText = 2, AsciiText = 3 };

class TextArtKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

// The sub-kinds DataFileKind's Check leaves in SubKind.
enum DataFileSubKind : std::uint8_t {
  NoDataFile = 0,
  TriviaData = 1,
  CookieData = 2,
  PickList = 3,
  VoiceFile = 4
};

class DataFileKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;
};

}  // namespace sb
