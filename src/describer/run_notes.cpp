/*
 * Collects message lines during the run and prints them at its end. HarmlessText cleans each line
 * on its way in, so WriteNotes can print the list as it stands and then empty it.
 */
#include "describer/run_notes.h"

#include <algorithm>
#include <vector>

namespace sb {

namespace {

std::vector<std::string>& Notes() {
  static std::vector<std::string> notes;
  return notes;
}

}  // namespace

void AddNote(std::string_view line) {
  std::string text = HarmlessText(line);
  std::vector<std::string>& notes = Notes();
  // Compared after cleaning, so lines that differ only in replaced bytes count as one.
  if (std::find(notes.begin(), notes.end(), text) == notes.end()) notes.push_back(text);
}

void WriteNotes(std::ostream& out) {
  for (const std::string& line : Notes()) out << "ext_sb: " << line << '\n';
  out.flush();
  Notes().clear();
}

std::string HarmlessText(std::string_view text) {
  std::string harmless(text);
  for (char& c : harmless) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == '\n' || byte == '\r' || byte == '\t')
      c = ' ';
    else if (byte < 0x20 || byte >= 0x7F)
      c = '?';
  }
  return harmless;
}

}  // namespace sb
