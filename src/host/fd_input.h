// A descriptor read as a std::istream (standard input as a list of names),
// for a program that never sets up the standard streams: std::cin costs
// every start the construction of all eight of them and of their locales.
#pragma once

#include <cstddef>
#include <streambuf>

namespace host {

class FdInputBuffer : public std::streambuf {
 public:
  // fd stays open: it is the caller's.
  explicit FdInputBuffer(int fd) : fd_(fd) {}

 protected:
  int_type underflow() override;

 private:
  // As much as a pipe holds at once.
  static constexpr std::size_t Size = 64 * 1024;
  int fd_;
  char bytes_[Size];
};

}  // namespace host
