#include "describer/options.h"

#include "common/helpers.h"

namespace sb {

namespace {

// True when the parameter, in upper case, holds the name (cut to 10
// characters, in upper case) from its second character on.
bool MatchesAt1(const std::string& parameter, std::string_view name) {
  std::string key = UpperCased(CutTo(name, OptionNameMax));
  // The size test has to come first: for an empty parameter, compare at position 1 would throw.
  std::string text = UpperCased(CutTo(parameter, ParameterMax));
  return text.size() >= 1 + key.size() && text.compare(1, key.size(), key) == 0;
}

// From their second character these read -auto and -output=, which match no entry of KnownOptions,
// so they need comparisons of their own.
constexpr std::string_view LongAuto = "--auto";
constexpr std::string_view LongOutput = "--output=";
constexpr const char* DefaultTarget = "{SB}";
// The options in their own form, matched from a parameter's second
// character.
constexpr const char* KnownOptions[] = {"EXT:", "DESCLEN:", "-QUIET", "AUTO", "OUT:"};

}  // namespace

CommandLineRequest RequestOf(const std::vector<std::string>& parameters, bool firstNameExists) {
  if (parameters.size() != 1 || firstNameExists) return CommandLineRequest::Describe;
  if (parameters[0] == "--help" || parameters[0] == "-h") return CommandLineRequest::Help;
  if (parameters[0] == "--version") return CommandLineRequest::Version;
  return CommandLineRequest::Describe;
}

const std::string* CommandLine::FindOption(std::string_view name) const {
  // The first parameter is the upload, named by whoever uploaded it: an
  // upload called xEXT:EVIL is a file, never an option.
  for (std::size_t i = 1; i < parameters_.size(); ++i)
    if (MatchesAt1(parameters_[i], name)) return &parameters_[i];
  return nullptr;
}

bool CommandLine::OptionPresent(std::string_view name) const {
  return FindOption(name) != nullptr;
}

ShortString<OptionValueMax> CommandLine::OptionValue(std::string_view name) const {
  const std::string* parameter = FindOption(name);
  if (parameter == nullptr) return {};
  std::string text = UpperCased(CutTo(*parameter, ParameterMax));
  return std::string_view(text).substr(1 + CutTo(name, OptionNameMax).size());
}

std::string CommandLine::OptionText(std::string_view name) const {
  const std::string* parameter = FindOption(name);
  if (parameter == nullptr) return "";
  return parameter->substr(1 + CutTo(name, OptionNameMax).size());
}

bool CommandLine::UnattendedRun() const {
  const std::vector<std::string>& parameters = parameters_;
  for (std::size_t i = 1; i < parameters.size(); ++i)
    if (parameters[i] == LongAuto) return true;
  return OptionPresent("AUTO");
}

std::string CommandLine::DescriptionTarget() const {
  const std::vector<std::string>& parameters = parameters_;
  for (std::size_t i = 1; i < parameters.size(); ++i)
    if (parameters[i].compare(0, LongOutput.size(), LongOutput) == 0)
      return parameters[i].substr(LongOutput.size());
  return OptionPresent("OUT:") ? OptionText("OUT:") : DefaultTarget;
}

std::string CommandLine::UnknownParameter() const {
  const std::vector<std::string>& parameters = parameters_;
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
  // A '+' may lead as a '-' may, but only before a digit.
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text[0] == '-') return 0;
  }
  return DecimalValue<std::int32_t>(text).value_or(0);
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
