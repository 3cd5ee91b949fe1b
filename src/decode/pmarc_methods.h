// PMarc's own methods, -pm1- and -pm2- (its -pm0- is stored, as -lh0-).
// Both spell a byte as a count back along a list of the byte values kept
// in the order they were last made, and copy from a window preset to
// spaces; -pm2- codes its items with Huffman codes sent now and then, -pm1-
// with fixed codes that widen as the output grows. The LHA method lookup
// finds them by their five bytes.
#pragma once

#include "decode/decoder.h"

namespace sb::decode {

Outcome DecodePm1(PackedInput& in, Output& out);
Outcome DecodePm2(PackedInput& in, Output& out);

}  // namespace sb::decode
