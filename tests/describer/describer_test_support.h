// Helpers for the describer's tests: small programs written as scripts.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace sbtest {

// Writes an executable shell script name into dir and returns its path.
inline std::string WriteScript(const ScratchDir& dir, const std::string& name,
                               const std::string& body) {
  std::string path = dir.Write(name, "#!/bin/sh\n" + body);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// A stand-in unpacker that writes its arguments, each ended by a zero byte,
// to the file record.
inline std::string WriteArgumentRecorder(const ScratchDir& dir, const std::string& name,
                                         const std::string& record) {
  return WriteScript(
      dir, name, "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + record + "'\nexit 0\n");
}

inline std::vector<std::string> ReadRecordedArguments(const std::string& record) {
  std::vector<std::string> args;
  std::string all = ReadFile(record);
  std::size_t start = 0;
  for (std::size_t zero; (zero = all.find('\0', start)) != std::string::npos; start = zero + 1)
    args.push_back(all.substr(start, zero - start));
  return args;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// Changes the current directory for the life of the object.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCurrentDir() { std::filesystem::current_path(old_); }
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace sbtest
