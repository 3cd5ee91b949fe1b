// Recognisers of music files and of the Autodesk Animator file formats.
#pragma once

#include "ident/file_kind.h"

namespace sb {

// A MOD module, known by its name's extension MOD and a printable title.
class ModKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;
};

// A Creative Music File ("CTMF") with its title, composer and remarks.
class CmfKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;
};

// A standard MIDI file ("MThd").
class MidiKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;
};

// An AdLib instrument bank ("ADLIB-" after the version bytes).
class AdlibBankKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;
};

// An AdLib Visual Composer song, known by its extension ROL.
class RolKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;
};

// An Animator flic, known by the type of its first frame chunk.
class FlicKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;
};

// An Animator font. Its fields bound the values weakly: a head of zeros and
// a file shorter than the header are refused apart from them.
class AniFontKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;
};

// An Animator CEL or PIC image (type word 9119h).
class CelPicKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;
};

// An Animator record file (type word 0713h).
class AniRecordKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;
};

// An Animator optics file (type word 1A3Fh).
class AniOpticsKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  static bool MayBe(const HeadBytes& head, std::uint16_t count, std::string_view path);
  void Describe() override;
};

}  // namespace sb
