// Writing files on the host.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// A file created (or replaced) for writing. A symbolic link in its place is
// refused, so a write never lands anywhere but at the path itself.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Close(); }

  bool Create(const std::string& path);
  // Writes into text instead of a file (for a description that goes to
  // standard output once the screen is gone); text is emptied first.
  void CreateInMemory(std::string& text);
  bool IsOpen() const { return fd_ >= 0 || memory_ != nullptr; }
  // False once any write has failed; the bytes are buffered, so a failure
  // may show only at a later Write or at Close.
  bool Write(std::string_view bytes);
  // Writes what is buffered and closes; false when anything failed.
  bool Close();

 private:
  bool Flush();
  int fd_ = -1;
  std::string* memory_ = nullptr;
  bool failed_ = false;
  std::string buffer_;
};

}  // namespace host
