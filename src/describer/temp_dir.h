// The describer's temporary directory: one of this run's own, made fresh
// inside ./$TMP$/ and held open, so that two runs never share files and
// nothing that happens to the names can redirect what is unpacked, read or
// removed.
#pragma once

#include <string>

namespace sb {

// Where the runs' own directories are made: ./$TMP$ as a full path without
// a trailing '/'; set by the main flow. When it is empty, ./$TMP$ of the
// current directory is taken.
extern std::string TempParent;

// This run's own directory as a path ending in '/', or empty while it is not
// made. Every path below it is resolved through the directory that is held
// open (host/private_dir.h).
extern std::string TempDir;

// Where the runs' own directories go for this upload, as a relative path
// ending in '/': ./$TMP$/, or ./$TMP$.DIR/ when the upload itself is what
// ./$TMP$ names, since an upload may have any name and is never in the way.
std::string TempBaseFor(const std::string& upload);

enum class TempDirState {
  Ready,
  Refused,  // ./$TMP$ is a link, no directory, or another user's
  Failed,   // it could not be made
};

// Makes this run's own directory when it is not made yet and sets TempDir.
TempDirState PrepareTempDir();

// True when path names something below this run's own directory, that is,
// something that came out of the upload.
bool IsBelowTempDir(const std::string& path);

// The open directory; -1 while it is not made.
int TempDirFd();

// Removes the run's directory with everything in it, and ./$TMP$ when it
// is empty; TempDir is empty afterwards. False when something stayed.
bool RemoveTempDir();

}  // namespace sb
