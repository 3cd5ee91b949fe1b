#include "describer/temp_dir.h"

#include "describer/describer_main.h"
#include "host/private_dir.h"
#include "host/system.h"

namespace sb {

std::string TempParent;
std::string TempDir;

namespace {

host::PrivateDir& RunDirectory() {
  static host::PrivateDir directory;
  return directory;
}

}  // namespace

std::string TempBaseFor(const std::string& upload) {
  std::string base = TempDirName;
  base.pop_back();
  return host::IsSameFile(upload, base, true) ? base + ".DIR/" : base + "/";
}

TempDirState PrepareTempDir() {
  host::PrivateDir& directory = RunDirectory();
  if (directory.IsMade()) return TempDirState::Ready;
  std::string parent = TempParent;
  if (parent.empty()) {
    parent = host::FullPath(TempDirName);
    if (!parent.empty() && parent.back() == '/') parent.pop_back();
  }
  switch (directory.Make(parent)) {
    case host::PrivateDir::Outcome::Made:
      TempDir = directory.Path();
      return TempDirState::Ready;
    case host::PrivateDir::Outcome::ParentRefused:
      return TempDirState::Refused;
    case host::PrivateDir::Outcome::Failed:
      break;
  }
  return TempDirState::Failed;
}

bool IsBelowTempDir(const std::string& path) {
  return !TempDir.empty() && path.compare(0, TempDir.size(), TempDir) == 0;
}

int TempDirFd() {
  return RunDirectory().Fd();
}

bool RemoveTempDir() {
  TempDir.clear();
  return RunDirectory().Remove();
}

}  // namespace sb
