// Short strings: byte strings in code page 437 with a maximum length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace sb {

// The one place where a value is stored cut at a field's maximum.
inline std::string_view CutTo(std::string_view value, std::size_t max) {
  return value.substr(0, max < value.size() ? max : value.size());
}

// A byte string of at most Max characters. Zero bytes are ordinary
// characters; storing a longer value keeps its first Max characters. The
// characters are held in the object itself, so that writing a value (a
// description line for every file of a collection) never allocates; a zero
// byte follows them.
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

  // The value may be a part of this string's own characters.
  void Assign(std::string_view value) {
    value = CutTo(value, Max);
    // An empty view may hold no pointer at all, which memmove may not be given.
    if (!value.empty()) std::memmove(text_, value.data(), value.size());
    SetSize(value.size());
  }
  void Append(std::string_view value) {
    value = CutTo(value, Max - size_);
    if (!value.empty()) std::memmove(text_ + size_, value.data(), value.size());
    SetSize(size_ + value.size());
  }
  ShortString& operator+=(std::string_view value) {
    Append(value);
    return *this;
  }
  void Clear() { SetSize(0); }

  std::string str() const { return std::string(view()); }
  std::string_view view() const { return {text_, size_}; }
  operator std::string_view() const { return view(); }  // NOLINT
  const char* data() const { return text_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char operator[](std::size_t i) const { return text_[i]; }

  friend bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const ShortString& a, const ShortString& b) {
    return a.view() == b.view();
  }

 private:
  void SetSize(std::size_t size) {
    size_ = static_cast<Size>(size);
    text_[size] = '\0';
  }
  using Size = std::conditional_t<(Max < 256), std::uint8_t, std::uint16_t>;
  static_assert(Max < 65536);

  Size size_ = 0;
  char text_[Max + 1] = {};
};

}  // namespace sb
