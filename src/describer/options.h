// The describer's command line: options found anywhere among the parameters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/short_string.h"

namespace sb {

constexpr std::size_t OptionNameMax = 10;
constexpr std::size_t ParameterMax = 255;
constexpr std::size_t OptionValueMax = 127;

// What a command line asks for. The first parameter is the upload, named by
// whoever uploaded it, so --help and --version count only as the one and
// only parameter and only while nothing of that name exists (-h as --help): an upload
// called --help is described like any other.
enum class CommandLineRequest { Describe, Help, Version };
CommandLineRequest RequestOf(const std::vector<std::string>& parameters, bool firstNameExists);

// The command-line parameters 1 to n (the program's name not included) and
// the options found among them.
class CommandLine {
 public:
  CommandLine() = default;
  explicit CommandLine(std::vector<std::string> parameters) : parameters_(std::move(parameters)) {}

  const std::vector<std::string>& Parameters() const { return parameters_; }

  // True when some parameter after the first (the upload), in upper case,
  // holds the name (cut to 10 characters, in upper case) from its second
  // character on. The first character is never looked at.
  bool OptionPresent(std::string_view name) const;

  // What follows the name in the first such parameter, in upper case; empty
  // when none matches.
  ShortString<OptionValueMax> OptionValue(std::string_view name) const;

  // What follows the name in the first such parameter, as it stands: the
  // case kept and nothing cut (for a path). Empty when none matches.
  std::string OptionText(std::string_view name) const;

  // The unattended run: /AUTO (any first character) or --auto.
  bool UnattendedRun() const;

  // Where the description goes: the path of --output=PATH or /OUT:PATH ("-"
  // for standard output; --output= first), else "{SB}" in the current
  // directory.
  std::string DescriptionTarget() const;

  // The first parameter after the upload that is none of the options, or
  // empty when all are known; the unattended run refuses such a parameter.
  std::string UnknownParameter() const;

 private:
  // The first parameter that matches, or null.
  const std::string* FindOption(std::string_view name) const;

  std::vector<std::string> parameters_;
};

// The text as a signed 32-bit decimal number; 0 when it is not one.
std::int32_t OptionNumber(std::string_view text);

// Letters a to z become A to Z; nothing else changes.
void UpperCase(std::string& text);
std::string UpperCased(std::string_view text);

}  // namespace sb
