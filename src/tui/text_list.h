// The scrolling text list: a bounded list of lines shown inside an open
// window, scrolled with the cursor keys, with a status line at the bottom.
//
//   TextList list;                 // or a derived type with its own Help
//   list.Init(200);
//   list.SetStatus(scheme.TextAttr, scheme.PromptAttr, scheme.PromptAttr, text);
//   list.Add(line);                // until list.Full, as the caller likes
//   OpenWindow(window, ...);
//   list.Show();                   // runs until Escape (or Enter with EnterEnds)
//   CloseWindow(window);
//   list.Done();
//
// Inside the window's interior (W columns, H rows) the list area is columns
// 2 to W - 1 and rows 2 to H - 2; the status line is row H. Show keeps the
// list area as the console region while it runs and leaves it so.
//
// Derived types override the virtual operations: DrawLine (how a row looks),
// ExtendedKey and OrdinaryKey (keys Show does not handle itself; true ends
// Show), EnterKey (Enter where it does not end Show), Help (F1). The
// protected movement steps and the status line are there for types that run
// their own loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/short_string.h"
#include "tui/console.h"
#include "tui/key_wait.h"
#include "tui/scroll_model.h"

namespace sb {

// The positions are 32 bits wide, so that a list whose lines are paged in
// (an archive's members) can hold more than 65535 of them.
class TextList : public ScrollModel<std::uint32_t> {
 public:
  static constexpr std::uint16_t MinCapacity = 25;
  static constexpr std::size_t LineMax = 255;
  static constexpr std::size_t StatusTextMax = 50;

  virtual ~TextList() = default;

  // Draws the line at index (or an empty row when there is none) at
  // the cursor, which stands in column 1 of a row of the list area. A type
  // that pages its lines in from elsewhere draws them here, with Count set
  // to the number of lines it has.
  virtual void DrawLine(bool selected, std::uint32_t index);
  // An extended key that Show does not handle; true ends Show.
  virtual bool ExtendedKey(std::uint8_t key);
  // An ordinary key other than Escape and Enter; true ends Show.
  virtual bool OrdinaryKey(std::uint8_t key);
  // Enter on the line at Current, when EnterEnds is not set; true ends
  // Show. The base type does nothing.
  virtual bool EnterKey();
  // F1.
  virtual void Help();

  void Init(std::uint16_t capacity);
  void SetStatus(std::uint8_t normalAttr, std::uint8_t highlightAttr, std::uint8_t statusAttr,
                 std::string_view text);
  void Add(std::string_view line);
  void Show();
  void Done();

  // The line at index (index < Count).
  const std::string& Line(std::uint32_t index) const { return Lines[index]; }

  std::vector<std::string> Lines;  // the table: Count lines, room for Capacity
  std::uint16_t Capacity = 0;
  std::uint16_t Full = 0;  // 0, or FFFFh once a line was refused
  std::uint8_t HighlightAttr = 0x70;
  std::uint8_t NormalAttr = 0x0F;
  std::uint8_t StatusAttr = 0x70;
  ShortString<StatusTextMax> StatusText;
  bool EnterEnds = false;
  std::uint32_t Result = 0;

 protected:
  // Draws row r of the list area (1-based) with the line Top + r - 1.
  void DrawRow(int row);
  void DrawVisibleRows();
  void OneLineUp() { StepUp(); }
  void OneLineDown() { StepDown(); }
  void DrawStatusLine();

  void RowsMovedDown() override;
  void RowsMovedUp() override;
  void RowsChanged() override { DrawVisibleRows(); }

  // The window interior that Show found as the console region.
  TextRegion Interior;

 private:
  bool hasTable_ = false;
};

// The up and down marks that open the status lines of the list and the
// directory browser: " " 1Eh " " B3h (or three blanks and B3h), then
// " " 1Fh " " B3h " " (or three blanks, B3h and a blank).
std::string ScrollMarks(std::uint32_t top, std::uint32_t lastRow, std::uint32_t count);

// Writes text as the status line: the last row of interior (less its first
// row, so that nothing above it moves) in attr from column 1, the rest of the
// row cleared. The console's cursor, attribute and region are kept. A text
// as wide as the row fills it without scrolling; a wider one is cut.
void DrawStatusText(const TextRegion& interior, std::uint8_t attr, std::string_view text);

}  // namespace sb
