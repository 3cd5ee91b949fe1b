#include "viewer/print_mode.h"

#include "viewer/collection.h"

namespace sb {

int PrintFileInfo(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
  CollectOptions options;
  options.Jobs = 1;
  options.Progress = ProgressMode::Off;
  StreamSink sink(out, err);
  int code = PrintCollection(files, options, sink);
  out.flush();
  return code;
}

}  // namespace sb
