// Short strings: byte strings in code page 437 with a maximum length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sb {

// The one place where a value is stored cut at a field's maximum.
inline std::string_view CutTo(std::string_view value, std::size_t max) {
  return value.substr(0, max < value.size() ? max : value.size());
}

// A byte string of at most Max characters. Zero bytes are ordinary
// characters; storing a longer value keeps its first Max characters.
template <std::size_t Max>
class ShortString {
 public:
  static constexpr std::size_t MaxLength = Max;

  ShortString() = default;
  ShortString(std::string_view value) { Assign(value); }    // NOLINT: implicit by design
  ShortString(const char* value) { Assign(value); }         // NOLINT
  ShortString(const std::string& value) { Assign(value); }  // NOLINT

  ShortString& operator=(std::string_view value) {
    Assign(value);
    return *this;
  }
  ShortString& operator=(const char* value) { return *this = std::string_view(value); }
  ShortString& operator=(const std::string& value) { return *this = std::string_view(value); }

  void Assign(std::string_view value) { text_.assign(CutTo(value, Max)); }
  void Append(std::string_view value) { text_.append(CutTo(value, Max - text_.size())); }
  ShortString& operator+=(std::string_view value) {
    Append(value);
    return *this;
  }
  void Clear() { text_.clear(); }

  const std::string& str() const { return text_; }
  std::string_view view() const { return text_; }
  operator std::string_view() const { return text_; }  // NOLINT
  const char* data() const { return text_.data(); }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  char operator[](std::size_t i) const { return text_[i]; }

  friend bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const ShortString& a, const ShortString& b) { return a.text_ == b.text_; }

 private:
  std::string text_;
};

}  // namespace sb
