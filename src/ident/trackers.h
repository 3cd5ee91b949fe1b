// Tracker music modules of the PC and the Amiga beyond ProTracker's MOD:
// FastTracker 2, Scream Tracker 3 and 2, Impulse Tracker, MultiTracker,
// Composer 669, UltraTracker and MED/OctaMED. Each gives its title, its
// channels, patterns or orders, instruments or samples, and the tracker
// that wrote it where the file says so.
#pragma once

#include "ident/file_kind.h"

namespace sb {

class XmKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

class S3mKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

class ItKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

class MtmKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

class Composer669Kind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

class StmKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

// Describe reads the sample and pattern counts behind the song text.
class UltKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

// Describe follows the module's pointers to its song, first block and name.
class MedKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

}  // namespace sb
