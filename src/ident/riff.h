// Files of the Resource Interchange File Format: WAVE sound, AVI video and
// the other RIFF forms.
#pragma once

#include <cstdint>
#include <string>

#include "ident/file_kind.h"

namespace sb {

// A RIFF file. Describe walks a WAVE file's chunks to its format and data.
class RiffKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;

 private:
  void DescribeWave();
  void DescribeAvi();
};

// The line of a sampled sound's shape: "Stereo, 44100 Hz, 16 bits, 2.5
// seconds"; a duration below 0 is left out, and so is a width of 0 bits.
std::string SoundShapeLine(unsigned channels, std::uint32_t rate, unsigned bits, double seconds);

// A number of tenths or hundredths as digits with that many decimals, the
// zeros at its end left out: 2.50 gives 2.5, 15.00 gives 15.
std::string Decimal(double value, int decimals);

}  // namespace sb
