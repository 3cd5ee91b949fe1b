/*
 * Keeps facts as a tree in the order written, replays them into another writer and looks them up
 * by key. Writes land in the vector that Target picks from the count of open groups, so BeginGroup
 * and EndGroup must pair up. Keys are views, so their text has to outlive the list.
 */
#include "ident/kind_facts.h"

namespace sb {

void FactsWriter::Image(std::uint32_t width, std::uint32_t height, std::uint32_t bits) {
  Number("width", width);
  Number("height", height);
  Number("bits_per_pixel", bits);
  // Shifting a 64-bit value by 64 or more is undefined, so such depths get no count; 8 bits give
  // 256.
  if (bits < 64) Number("colours", std::uint64_t{1} << bits);
}

// Steps into the last fact once per open group; the reference holds only until the next push_back,
// which may move the facts.
std::vector<Fact>& FactList::Target() {
  std::vector<Fact>* at = &facts_;
  for (unsigned depth = 0; depth < open_; ++depth) at = &at->back().Group;
  return *at;
}

void FactList::Number(std::string_view key, std::uint64_t value) {
  Fact fact;
  fact.Key = key;
  fact.Value = value;
  Target().push_back(std::move(fact));
}

void FactList::Text(std::string_view key, std::string_view cp437) {
  if (cp437.empty()) return;
  Fact fact;
  fact.Key = key;
  fact.Is = Fact::Type::Text;
  fact.Cp437 = cp437;
  Target().push_back(std::move(fact));
}

void FactList::BeginGroup(std::string_view key) {
  Fact fact;
  fact.Key = key;
  fact.Is = Fact::Type::Group;
  Target().push_back(std::move(fact));
  // Raised after the push, or Target would step into a group not yet there.
  ++open_;
}

void FactList::EndGroup() {
  if (open_ > 0) --open_;
}

namespace {

void WriteFacts(const std::vector<Fact>& facts, FactsWriter& writer) {
  for (const Fact& fact : facts) {
    switch (fact.Is) {
      case Fact::Type::Number:
        writer.Number(fact.Key, fact.Value);
        break;
      case Fact::Type::Text:
        writer.Text(fact.Key, fact.Cp437);
        break;
      case Fact::Type::Group:
        writer.BeginGroup(fact.Key);
        WriteFacts(fact.Group, writer);
        writer.EndGroup();
        break;
    }
  }
}

}  // namespace

void FactList::WriteTo(FactsWriter& writer) const {
  WriteFacts(facts_, writer);
}

// Only the first dot splits: "a.b.c" seeks key "b.c" in group a, which the recursive call finds at
// the top level. Among duplicate keys the first written wins.
const Fact* FactList::Find(std::string_view key) const {
  const std::vector<Fact>* in = &facts_;
  std::size_t dot = key.find('.');
  if (dot != std::string_view::npos) {
    const Fact* group = Find(key.substr(0, dot));
    if (group == nullptr || group->Is != Fact::Type::Group) return nullptr;
    in = &group->Group;
    key = key.substr(dot + 1);
  }
  for (const Fact& fact : *in) {
    if (fact.Key == key) return &fact;
  }
  return nullptr;
}

std::optional<std::uint64_t> FactList::NumberOf(std::string_view key) const {
  const Fact* fact = Find(key);
  if (fact == nullptr || fact->Is != Fact::Type::Number) return std::nullopt;
  return fact->Value;
}

std::optional<std::string> FactList::TextOf(std::string_view key) const {
  const Fact* fact = Find(key);
  if (fact == nullptr || fact->Is != Fact::Type::Text) return std::nullopt;
  return fact->Cp437;
}

bool FactList::HasGroup(std::string_view key) const {
  const Fact* fact = Find(key);
  return fact != nullptr && fact->Is == Fact::Type::Group;
}

}  // namespace sb
