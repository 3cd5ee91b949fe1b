// The describer's temporary directory: one of this run's own, made fresh
// inside ./$TMP$/ and held open, so that two runs never share files and
// nothing that happens to the names can redirect what is unpacked, read or
// removed.
#pragma once

#include <string>

#include "host/private_dir.h"

namespace sb {

// Where the runs' own directories go for this upload, as a relative path
// ending in '/': ./$TMP$/, or ./$TMP$.DIR/ when the upload itself is what
// ./$TMP$ names, since an upload may have any name and is never in the way.
std::string TempBaseFor(const std::string& upload);

enum class TempDirState {
  Ready,
  Refused,  // ./$TMP$ is a link, no directory, or another user's
  Failed,   // it could not be made
};

// This run's own directory. It goes with the object, with everything in
// it; the signal handlers of host/private_dir.h remove it when the program
// is ended by a signal.
class RunDirectory {
 public:
  RunDirectory() = default;
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;

  // Where the runs' own directories are made: ./$TMP$ as a full path
  // without a trailing '/'. While it is empty, ./$TMP$ of the current
  // directory is taken.
  void SetParent(std::string parent) { parent_ = std::move(parent); }
  const std::string& Parent() const { return parent_; }

  // Makes the directory when it is not made yet.
  TempDirState Prepare();

  // The directory as a path ending in '/', or empty while it is not made.
  // Every path below it is resolved through the directory that is held
  // open (host/private_dir.h).
  const std::string& Path() const { return path_; }

  // True when path names something below the directory, that is,
  // something that came out of the upload.
  bool Holds(const std::string& path) const;

  // The open directory; -1 while it is not made.
  int Fd() const { return directory_.Fd(); }

  // Removes the directory with everything in it, and ./$TMP$ when it is
  // empty; Path() is empty afterwards. False when something stayed.
  bool Remove();

 private:
  std::string parent_;
  std::string path_;
  host::PrivateDir directory_;
};

}  // namespace sb
