// The numbers and names that a kind read from a file, typed, for the
// callers that want them as values (the JSON output's "facts"). The
// description lines keep their own text, DOS-era quirks and all (a GIF's
// flags byte, a colour count that wraps at 16 bits); the facts are the
// values themselves.
//
// Each kind writes its own facts, in its own order, through a FactsWriter:
//
//   facts.Image(width, height, bits);    // width, height, bits_per_pixel, colours
//   facts.Text("title", title);          // code page 437; an empty text is left out
//   facts.Number("tracks", tracks);
//
// A FactList keeps what a kind wrote, in that order, for the
// identification to hand on; WriteTo gives it to another writer (the JSON
// record's).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

class FactsWriter {
 public:
  // key is one of the program's own names (a literal): it is not copied.
  virtual void Number(std::string_view key, std::uint64_t value) = 0;
  virtual void Text(std::string_view key, std::string_view cp437) = 0;
  // The facts from here to EndGroup are the fields of one named group
  // (the SAUCE record's).
  virtual void BeginGroup(std::string_view key) = 0;
  virtual void EndGroup() = 0;

  // A value that may be absent: nothing is written for none.
  template <typename Value>
  void Number(std::string_view key, const std::optional<Value>& value) {
    if (value) Number(key, std::uint64_t{*value});
  }
  // An image's width, height and bits per pixel, and its true number of
  // colours, 2 to the power of the bits (where that fits in 64 bits).
  void Image(std::uint32_t width, std::uint32_t height, std::uint32_t bits);

 protected:
  ~FactsWriter() = default;
};

class FactList;

// One fact as a kind wrote it.
struct Fact {
  enum class Type : std::uint8_t { Number, Text, Group };
  std::string_view Key;
  Type Is = Type::Number;
  std::uint64_t Value = 0;
  std::string Cp437;
  std::vector<Fact> Group;
  friend bool operator==(const Fact&, const Fact&) = default;
};

class FactList final : public FactsWriter {
 public:
  using FactsWriter::Number;
  void Number(std::string_view key, std::uint64_t value) override;
  void Text(std::string_view key, std::string_view cp437) override;
  void BeginGroup(std::string_view key) override;
  void EndGroup() override;

  const std::vector<Fact>& Facts() const { return facts_; }
  bool Empty() const { return facts_.empty(); }
  // Writes the facts again, in their order, to writer.
  void WriteTo(FactsWriter& writer) const;

  // The value written under key, at the top level or, as "group.key",
  // within a group; none when no such fact was written.
  std::optional<std::uint64_t> NumberOf(std::string_view key) const;
  std::optional<std::string> TextOf(std::string_view key) const;
  bool HasGroup(std::string_view key) const;

 private:
  // Where the next fact goes: the innermost group still open.
  std::vector<Fact>& Target();
  const Fact* Find(std::string_view key) const;

  std::vector<Fact> facts_;
  // How many groups are open, each the last fact of the one around it.
  unsigned open_ = 0;
};

}  // namespace sb
