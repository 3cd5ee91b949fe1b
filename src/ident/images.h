// Recognisers of raster image files.
#pragma once

#include "ident/file_kind.h"

namespace sb {

// A Targa image, known by plausible header values alone.
class TgaKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;
};

// A JPEG/JFIF image. Describe walks the marker segments of the file to its
// baseline frame header.
class JpegKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;
};

// A GIF87a or GIF89a image.
class GifKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;
};

// A PCX image: every head that starts with byte 10 is taken.
class PcxKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;
};

// A Windows or OS/2 bitmap ("BM").
class BmpKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;
};

// A little-endian TIFF image. Describe reads its first image file directory.
class TiffKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;
};

}  // namespace sb
