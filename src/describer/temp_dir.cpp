#include "describer/temp_dir.h"

namespace sb {

std::string TempDir;

}  // namespace sb
