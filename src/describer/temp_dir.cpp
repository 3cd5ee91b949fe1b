#include "describer/temp_dir.h"

#include "describer/describer_main.h"
#include "host/system.h"

namespace sb {

namespace {
constexpr int MakeAttempts = 5;
}  // namespace

std::string TempBaseFor(const std::string& upload) {
  std::string base = TempDirName;
  base.pop_back();
  return host::IsSameFile(upload, base, true) ? base + ".DIR/" : base + "/";
}

TempDirState RunDirectory::Prepare() {
  if (directory_.IsMade()) return TempDirState::Ready;
  std::string parent = parent_;
  if (parent.empty()) {
    parent = host::FullPath(TempDirName);
    if (!parent.empty() && parent.back() == '/') parent.pop_back();
  }
  // Another run that ends removes the parent when it is left empty, which
  // can come between this run's making the parent and its directory in it:
  // the parent is made again, a few times.
  for (int attempt = 0; attempt < MakeAttempts; ++attempt) {
    switch (directory_.Make(parent)) {
      case host::PrivateDir::Outcome::Made:
        path_ = directory_.Path();
        return TempDirState::Ready;
      case host::PrivateDir::Outcome::ParentRefused:
        return TempDirState::Refused;
      case host::PrivateDir::Outcome::Failed:
        break;
    }
  }
  return TempDirState::Failed;
}

bool RunDirectory::Holds(const std::string& path) const {
  return !path_.empty() && path.compare(0, path_.size(), path_) == 0;
}

bool RunDirectory::Remove() {
  path_.clear();
  return directory_.Remove();
}

}  // namespace sb
