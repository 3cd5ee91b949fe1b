/*
 * Keeps one table that pairs each limit's name with its field in UnpackLimits, and sets the fields
 * from two kinds of text: a LIMIT line and the SB_LIMIT_ variables. Both go through the same
 * amount parser, which stores nothing unless the whole text is good, so a bad setting leaves the
 * earlier value standing. The later of two good settings wins, so the order of the calls decides.
 * The rest words the file and byte limits for messages and tells which of them a directory goes
 * over.
 */
#include "describer/unpack_limits.h"

#include <array>
#include <limits>
#include <optional>
#include <string>

#include "common/helpers.h"
#include "describer/options.h"
#include "host/system.h"
#include "host/tree_check.h"

namespace sb {

namespace {

struct LimitName {
  const char* Name;
  std::uint64_t UnpackLimits::*Field;
};

// Lines and environment variables both look here, so an entry added here is accepted by both. The
// names must be in upper case, because FieldOf compares them with an upper-cased word.
constexpr std::array<LimitName, 5> LimitNames = {{
    {"BYTES", &UnpackLimits::Bytes},
    {"FILES", &UnpackLimits::Files},
    {"SECONDS", &UnpackLimits::Seconds},
    {"IMPORTBYTES", &UnpackLimits::ImportBytes},
    {"IMPORTLINES", &UnpackLimits::ImportLines},
}};

// Gives a pointer to member, not a value, so the caller can apply it to its own UnpackLimits; null
// when no name matches in full.
std::uint64_t UnpackLimits::*FieldOf(std::string_view name) {
  std::string upper = UpperCased(name);
  for (const LimitName& entry : LimitNames)
    if (upper == entry.Name) return entry.Field;
  return nullptr;
}

// 1 or more, with an optional K, M or G; false for anything else.
bool ReadAmount(std::string_view text, std::uint64_t& value) {
  unsigned shift = 0;
  if (!text.empty()) {
    switch (text.back()) {
      case 'k':
      case 'K':
        shift = 10;
        break;
      case 'm':
      case 'M':
        shift = 20;
        break;
      case 'g':
      case 'G':
        shift = 30;
        break;
      default:
        break;
    }
    if (shift > 0) text.remove_suffix(1);
  }
  // Counted without the letter, so twelve digits and a G still pass; leading zeros count too.
  if (text.size() > 12) return false;
  std::optional<std::uint64_t> read = DecimalValue<std::uint64_t>(text);
  if (!read) return false;
  const std::uint64_t number = *read;
  // Zero, or too large to be multiplied (which would wrap round to a small
  // limit or to none), is no limit a sysop meant.
  if (number == 0 || number > (std::numeric_limits<std::uint64_t>::max() >> shift)) return false;
  // With "64K" the shift is 10 and 64 becomes 65536; without a letter the shift is 0 and the
  // number stays.
  value = number << shift;
  return true;
}

// What an amount may be, as a message says it.
constexpr const char* AmountRule = "a whole number of 1 or more, K, M or G after it";

// Takes the next word off the front of line, which keeps the rest. The word is a view into the
// caller's text; an empty one means nothing was left.
std::string_view NextWord(std::string_view& line) {
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  std::size_t end = line.find_first_of(" \t");
  std::string_view word = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  return word;
}

}  // namespace

bool ApplyLimitLine(UnpackLimits& limits, std::string_view line, std::string* problem) {
  std::string_view rest = line;
  // Returns before problem is touched, so a caller can tell a line of another kind from a faulty
  // LIMIT line.
  if (UpperCased(NextWord(rest)) != "LIMIT") return false;
  std::string_view name = NextWord(rest);
  auto field = FieldOf(name);
  std::string_view amount = NextWord(rest);
  std::uint64_t value = 0;
  std::string why;
  if (field == nullptr)
    why = name.empty() ? "LIMIT needs a name and a number"
                       : "LIMIT " + std::string(name) + " names no limit";
  else if (!ReadAmount(amount, value))
    why = amount.empty() ? "LIMIT " + std::string(name) + " needs a number"
                         : "\"" + std::string(amount) + "\" is no amount";
  else if (!NextWord(rest).empty())
    why = "something follows the amount";
  // The field is written only after the whole line has passed: "LIMIT FILES 20 K" changes nothing,
  // since K follows the amount.
  if (why.empty()) {
    limits.*field = value;
    return true;
  }
  if (problem != nullptr) *problem = why + " (" + AmountRule + ")";
  return false;
}

std::vector<std::string> ApplyLimitEnvironment(UnpackLimits& limits) {
  std::vector<std::string> problems;
  for (const LimitName& entry : LimitNames) {
    const std::string variable = std::string("SB_LIMIT_") + entry.Name;
    const std::string text = host::GetEnv(variable);
    std::uint64_t value = 0;
    // An empty variable fails here as well, but is passed over without a message.
    if (ReadAmount(text, value))
      limits.*entry.Field = value;
    else if (!text.empty())
      problems.push_back(variable + "=" + text + ": no amount (" + AmountRule + "); LIMIT " +
                         entry.Name + " stays " + std::to_string(limits.*entry.Field));
  }
  return problems;
}

std::string LimitText(const UnpackLimits& limits) {
  return std::to_string(limits.Files) + " files or " + std::to_string(limits.Bytes) + " bytes";
}

std::string OverLimitText(const UnpackLimits& limits, UnpackLimit over) {
  return over == UnpackLimit::Files
             ? "more than " + std::to_string(limits.Files) + " files (LIMIT FILES)"
             : "more than " + std::to_string(limits.Bytes) + " bytes (LIMIT BYTES)";
}

UnpackLimit LimitReachedIn(int dirFd, const UnpackLimits& limits) {
  host::TreeCount count;
  host::CountTree(dirFd, limits.Files, limits.Bytes, count);
  // Exactly the limit is not over it. Bytes is also the answer when neither limit is passed, so
  // this is to be asked once an overrun is known.
  return count.entries > limits.Files ? UnpackLimit::Files : UnpackLimit::Bytes;
}

}  // namespace sb
