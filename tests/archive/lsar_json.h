// Just enough JSON to read what `lsar -j` prints: objects, arrays, strings,
// numbers, true, false and null.
#pragma once

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sbtest {

// Turns the text printed by lsar into a tree of JsonValue nodes by recursive descent. Parse calls
// ParseValue, which picks a branch by the next character and calls itself for the values inside
// arrays and objects, each child being filled in place inside its parent. The methods share one
// read position, at_, which only moves forward. The caller then walks the tree with Find, which
// yields nullptr for a missing key and for a value that is no object.
struct JsonValue {
  enum class Type { Null, Boolean, Number, String, Array, Object } type = Type::Null;
  // Holds booleans too, as 1 and 0. A double is exact for integers up to 2^53, so 32-bit CRCs
  // survive.
  double number = 0;
  std::string text;  // strings as UTF-8
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  const JsonValue* Find(const std::string& key) const {
    auto it = members.find(key);
    return it == members.end() ? nullptr : &it->second;
  }
};

// Keeps a reference to the text, which must outlive the parser, and never resets at_, so one
// parser serves one Parse.
class JsonParser {
 public:
  explicit JsonParser(const std::string& text) : text_(text) {}
  // False when the text is no JSON value.
  bool Parse(JsonValue& value) {
    bool ok = ParseValue(value);
    SkipBlanks();
    // Only blanks may follow the value: "[1] x" fails although the array itself was read.
    return ok && at_ == text_.size();
  }

 private:
  void SkipBlanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }
  // Skips blanks even when it then returns false, so a failed Take costs no more than blanks.
  bool Take(char c) {
    SkipBlanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Word(const char* word) {
    std::string w(word);
    if (text_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }
  // Four hex digits give at most 0xFFFF, so three bytes suffice. Example: 0xE9 becomes C3 A9.
  static void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  bool ParseString(std::string& out) {
    if (!Take('"')) return false;
    while (at_ < text_.size() && text_[at_] != '"') {
      char c = text_[at_++];
      // Where lsar cannot write a name (one of 130 characters, a directory's
      // one character before its separator) it writes a NUL and one byte of
      // stray memory before the closing quote; that byte may be a quote or
      // a backslash, and both bytes are kept as the name's end.
      if (c == '\0' && at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
        out += c;
        out += text_[at_];
        // Passes the stray byte and the closing quote.
        at_ += 2;
        return true;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      char e = text_[at_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          if (at_ + 4 > text_.size()) return false;
          AppendUtf8(out, static_cast<unsigned>(std::stoul(text_.substr(at_, 4), nullptr, 16)));
          at_ += 4;
          break;
        }
        default:
          // Quote, backslash and slash stand for themselves after a backslash.
          out += e;
      }
    }
    return Take('"');
  }
  bool ParseValue(JsonValue& value) {
    SkipBlanks();
    if (at_ >= text_.size()) return false;
    char c = text_[at_];
    if (c == '{') {
      ++at_;
      value.type = JsonValue::Type::Object;
      // The empty object is taken first, since the loop demands a key.
      if (Take('}')) return true;
      do {
        std::string key;
        SkipBlanks();
        // The || order matters: the key is complete before members[key] is evaluated.
        if (!ParseString(key) || !Take(':') || !ParseValue(value.members[key])) return false;
      } while (Take(','));
      return Take('}');
    }
    if (c == '[') {
      ++at_;
      value.type = JsonValue::Type::Array;
      if (Take(']')) return true;
      do {
        value.items.emplace_back();
        if (!ParseValue(value.items.back())) return false;
      } while (Take(','));
      return Take(']');
    }
    if (c == '"') {
      value.type = JsonValue::Type::String;
      return ParseString(value.text);
    }
    if (Word("true") || Word("false")) {
      value.type = JsonValue::Type::Boolean;
      // Both words end in "e"; the letter before it, "u" or "s", tells true from false.
      value.number = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
      return true;
    }
    if (Word("null")) return true;
    std::size_t used = 0;
    value.type = JsonValue::Type::Number;
    try {
      // Text that starts no number makes stod throw, which becomes a failed parse.
      value.number = std::stod(text_.substr(at_), &used);
    } catch (...) {
      return false;
    }
    at_ += used;
    return true;
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

}  // namespace sbtest
