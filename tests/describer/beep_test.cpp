#include "describer/beep.h"

#include <gtest/gtest.h>

#include "describer/options.h"
#include "host/bell.h"

namespace sb {
namespace {

TEST(Beep, RingsUnlessQuietIsAmongTheOptions) {
  int rings = 0;
  host::OverrideBell([&] { ++rings; });
  struct Case {
    std::vector<std::string> parameters;
    int rings;
  } cases[] = {
      {{"FILE.ZIP"}, 1},           {{"FILE.ZIP", "/-QUIET"}, 0}, {{"FILE.ZIP", "/-quiet"}, 0},
      {{"FILE.ZIP", "-QUIET"}, 1},  // the name must start at the second character
      {{"X-QUIET.ZIP"}, 1},         // the upload's own name is no option
  };
  for (const Case& c : cases) {
    rings = 0;
    Beep(CommandLine(c.parameters));
    EXPECT_EQ(rings, c.rings) << c.parameters.back();
  }
  host::OverrideBell({});
}

}  // namespace
}  // namespace sb
