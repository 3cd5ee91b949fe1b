#include "describer/options.h"

#include <limits>

namespace sb {

namespace {

std::vector<std::string>& ParameterList() {
  static std::vector<std::string> parameters;
  return parameters;
}

// True when the parameter, in upper case, holds the name (cut to 10
// characters, in upper case) from its second character on.
bool MatchesAt1(const std::string& parameter, std::string_view name) {
  std::string key = UpperCased(CutTo(name, OptionNameMax));
  std::string text = UpperCased(CutTo(parameter, ParameterMax));
  return text.size() >= 1 + key.size() && text.compare(1, key.size(), key) == 0;
}

// The first parameter that matches, or null.
const std::string* FindOption(std::string_view name) {
  // The first parameter is the upload, named by whoever uploaded it: an
  // upload called xEXT:EVIL is a file, never an option.
  const std::vector<std::string>& parameters = ParameterList();
  for (std::size_t i = 1; i < parameters.size(); ++i)
    if (MatchesAt1(parameters[i], name)) return &parameters[i];
  return nullptr;
}

constexpr std::string_view LongAuto = "--auto";
constexpr std::string_view LongOutput = "--output=";
constexpr const char* DefaultTarget = "{SB}";
// The options in their own form, matched from a parameter's second
// character.
constexpr const char* KnownOptions[] = {"EXT:", "DESCLEN:", "-QUIET", "AUTO", "OUT:"};

}  // namespace

CommandLineRequest RequestOf(const std::vector<std::string>& parameters, bool firstNameExists) {
  if (parameters.size() != 1 || firstNameExists) return CommandLineRequest::Describe;
  if (parameters[0] == "--help") return CommandLineRequest::Help;
  if (parameters[0] == "--version") return CommandLineRequest::Version;
  return CommandLineRequest::Describe;
}

void SetParameters(std::vector<std::string> parameters) {
  ParameterList() = std::move(parameters);
}

const std::vector<std::string>& Parameters() {
  return ParameterList();
}

bool OptionPresent(std::string_view name) {
  return FindOption(name) != nullptr;
}

ShortString<OptionValueMax> OptionValue(std::string_view name) {
  const std::string* parameter = FindOption(name);
  if (parameter == nullptr) return {};
  std::string text = UpperCased(CutTo(*parameter, ParameterMax));
  return std::string_view(text).substr(1 + CutTo(name, OptionNameMax).size());
}

std::string OptionText(std::string_view name) {
  const std::string* parameter = FindOption(name);
  if (parameter == nullptr) return "";
  return parameter->substr(1 + CutTo(name, OptionNameMax).size());
}

bool UnattendedRun() {
  const std::vector<std::string>& parameters = ParameterList();
  for (std::size_t i = 1; i < parameters.size(); ++i)
    if (parameters[i] == LongAuto) return true;
  return OptionPresent("AUTO");
}

std::string DescriptionTarget() {
  const std::vector<std::string>& parameters = ParameterList();
  for (std::size_t i = 1; i < parameters.size(); ++i)
    if (parameters[i].compare(0, LongOutput.size(), LongOutput) == 0)
      return parameters[i].substr(LongOutput.size());
  return OptionPresent("OUT:") ? OptionText("OUT:") : DefaultTarget;
}

std::string UnknownParameter() {
  const std::vector<std::string>& parameters = ParameterList();
  for (std::size_t i = 1; i < parameters.size(); ++i) {
    const std::string& parameter = parameters[i];
    if (parameter == LongAuto || parameter.compare(0, LongOutput.size(), LongOutput) == 0) continue;
    bool known = false;
    for (const char* option : KnownOptions) known = known || MatchesAt1(parameter, option);
    if (!known) return parameter;
  }
  return "";
}

std::int32_t OptionNumber(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return 0;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return 0;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(value);
}

void UpperCase(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

std::string UpperCased(std::string_view text) {
  std::string result(text);
  UpperCase(result);
  return result;
}

}  // namespace sb
