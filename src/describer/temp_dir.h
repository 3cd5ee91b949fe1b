// The describer's temporary directory.
#pragma once

#include <string>

namespace sb {

// ./$TMP$/ as a full path ending in '/'; set by the main flow before the
// first extraction.
extern std::string TempDir;

}  // namespace sb
