#include "archive/volume_naming.h"

#include <cctype>

namespace sb {

namespace {

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool EndsWithNoCase(std::string_view name, std::string_view tail) {
  if (name.size() < tail.size()) return false;
  std::string_view end = name.substr(name.size() - tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (Lower(end[i]) != tail[i]) return false;
  return true;
}

// A letter in the case of the extension's first letter.
char InCaseOf(char letter, char model) {
  return std::isupper(static_cast<unsigned char>(model)) != 0
             ? static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))
             : letter;
}

std::string TwoDigits(unsigned number) {
  return {static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10)};
}

// NAME.partN.rar (or .exe, the set's self-extracting first volume): the
// same with N + 1, as wide as N at least; none where the name has no
// such number.
std::optional<std::string> NextPartName(std::string_view name) {
  constexpr std::string_view Part = ".part";
  if (!EndsWithNoCase(name, ".rar") && !EndsWithNoCase(name, ".exe")) return std::nullopt;
  std::string_view stem = name.substr(0, name.size() - 4);
  std::size_t digits = 0;
  while (digits < stem.size() && IsDigit(stem[stem.size() - 1 - digits])) ++digits;
  if (digits == 0 || digits > 9 || !EndsWithNoCase(stem.substr(0, stem.size() - digits), Part))
    return std::nullopt;
  std::string number(stem.substr(stem.size() - digits));
  // Counted up from the last digit, as a person counts: 0099 to 0100.
  std::size_t at = number.size();
  for (;;) {
    if (at == 0) {
      number.insert(number.begin(), '1');
      break;
    }
    --at;
    if (number[at] != '9') {
      ++number[at];
      break;
    }
    number[at] = '0';
  }
  const char model = name[name.size() - 3];
  std::string next(stem.substr(0, stem.size() - digits));
  next += number;
  next += '.';
  for (char c : std::string_view("rar")) next += InCaseOf(c, model);
  return next;
}

// NAME.ext of the set's first volume (or its .exe) gives NAME.<letter>
// and the first number; NAME.<letter>NN the next number, and after 99 the
// next letter's first where rollOver allows it, up to 'z'.
std::optional<std::string> NextLetterName(std::string_view name, std::string_view first,
                                          char letter, unsigned firstNumber, bool rollOver) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.size() - dot != 4) return std::nullopt;
  std::string_view extension = name.substr(dot + 1);
  std::string stem(name.substr(0, dot + 1));
  const char model = extension[0];
  if (EndsWithNoCase(name, first) || EndsWithNoCase(name, ".exe"))
    return stem + InCaseOf(letter, model) + TwoDigits(firstNumber);
  char at = Lower(extension[0]);
  if (!IsDigit(extension[1]) || !IsDigit(extension[2])) return std::nullopt;
  if (at < letter || at > (rollOver ? 'z' : letter)) return std::nullopt;
  unsigned number =
      static_cast<unsigned>(extension[1] - '0') * 10u + static_cast<unsigned>(extension[2] - '0');
  if (number < 99) return stem + extension[0] + TwoDigits(number + 1);
  if (!rollOver || at == 'z') return std::nullopt;
  return stem + InCaseOf(static_cast<char>(at + 1), model) + TwoDigits(0);
}

}  // namespace

std::optional<std::string> NextVolumeName(VolumeNaming naming, std::string_view name) {
  switch (naming) {
    case VolumeNaming::None:
      break;
    case VolumeNaming::Rar:
      if (std::optional<std::string> part = NextPartName(name)) return part;
      return NextLetterName(name, ".rar", 'r', 0, true);
    case VolumeNaming::Ace:
      return NextLetterName(name, ".ace", 'c', 0, false);
    case VolumeNaming::Arj:
      return NextLetterName(name, ".arj", 'a', 1, false);
  }
  return std::nullopt;
}

}  // namespace sb
