// The DWC test looks at a file's last three bytes: from the detection buffer
// when the file ended inside it, from the file otherwise. Both ways must give
// the same answer at and around the buffer's size.
#include <gtest/gtest.h>

#include <string>

#include "archive/archive_registry.h"
#include "archive/dwc_reader.h"
#include "archive/reader_walk.h"
#include "support/test_support.h"

namespace {

class DwcDetectionSizesTest : public sbtest::ReaderKindTest {};

TEST_F(DwcDetectionSizesTest, LastThreeBytesAtEverySize) {
  sbtest::ScratchDir dir;
  for (std::size_t size : {3u, 4u, 25598u, 25599u, 25600u, 25601u, 25603u, 40000u}) {
    for (const char* end : {"DWC", "DWc", "xDW"}) {
      std::string bytes(size - 3, 'x');
      bytes += end;
      std::string path = dir.Write("F" + std::to_string(size) + ".BIN", bytes);
      bool isDwc = dynamic_cast<sb::DwcReader*>(sbtest::Detect(path)) != nullptr;
      EXPECT_EQ(isDwc, std::string(end) == "DWC") << size << " " << end;
    }
  }
}

}  // namespace
