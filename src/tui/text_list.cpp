/*
 * Runs a scrolling list inside whatever window is open, drawing through the shared console. Show
 * narrows the console region to the list area, then loops: draw the status line, read a key, and
 * either move the current line or pass the key to an overridable handler. After a move the row
 * hooks repaint as little as they can, and Show itself puts the highlight back. Init must come
 * before Add, because without its table every line is refused.
 */
#include "tui/text_list.h"

#include <new>

#include "common/helpers.h"
#include "tui/window.h"

namespace sb {

// The sum is taken in 64 bits so that a large top cannot wrap. With top 0 and lastRow 19, 20 lines
// give 19 < 19 and no down mark, while 21 lines give 19 < 20 and show it. Marks and blanks are
// equally long, so the text after them stays in place.
std::string ScrollMarks(std::uint32_t top, std::uint32_t lastRow, std::uint32_t count) {
  std::string marks = top > 0 ? " \x1E \xB3" : "   \xB3";
  bool below = count > 0 && std::int64_t{top} + lastRow < std::int64_t{count} - 1;
  marks += below ? " \x1F \xB3 " : "   \xB3 ";
  return marks;
}

void DrawStatusText(const TextRegion& interior, std::uint8_t attr, std::string_view text) {
  TextConsole& console = Console();
  const TextRegion savedRegion = console.Region();
  const int savedX = console.WhereX();
  const int savedY = console.WhereY();
  const std::uint8_t savedAttr = console.Attr();

  console.SetRegion(interior.Left, interior.Top + 1, interior.Right, interior.Bottom);
  const TextRegion& row = console.Region();
  console.GotoXY(1, row.Height());
  console.SetAttr(attr);
  console.WriteRow(text);

  // Cursor positions count from the region's corner, so the region goes back before the cursor.
  console.SetRegion(savedRegion);
  console.GotoXY(savedX, savedY);
  console.SetAttr(savedAttr);
}

void TextList::DrawLine(bool selected, std::uint32_t index) {
  TextConsole& console = Console();
  console.SetAttr(selected ? HighlightAttr : NormalAttr);
  // A line wider than the list area is cut at its edge instead of wrapping
  // into the next row, and the bytes of a line are all shown as glyphs.
  console.WriteRow(index < Count ? std::string_view(Lines[index]) : std::string_view());
}

bool TextList::ExtendedKey(std::uint8_t) {
  return false;
}

bool TextList::OrdinaryKey(std::uint8_t) {
  return false;
}

bool TextList::EnterKey() {
  return false;
}

void TextList::Help() {}

void TextList::Init(std::uint16_t capacity) {
  Done();
  Capacity = capacity < MinCapacity ? MinCapacity : capacity;
  // Room for the whole capacity is taken at once, so Add never has to move the table; after this
  // only the text of a single line can run out of memory.
  try {
    Lines.reserve(Capacity);
    hasTable_ = true;
  } catch (const std::bad_alloc&) {
    // Without a table the list is full and empty at once.
    hasTable_ = false;
  }
  Count = LastRow = Top = Current = Full = Result = 0;
  EnterEnds = false;
  NormalAttr = 0x0F;
  HighlightAttr = 0x70;
  StatusAttr = 0x70;
  StatusText.Clear();
}

void TextList::SetStatus(std::uint8_t normalAttr, std::uint8_t highlightAttr,
                         std::uint8_t statusAttr, std::string_view text) {
  NormalAttr = normalAttr;
  HighlightAttr = highlightAttr;
  StatusAttr = statusAttr;
  StatusText = text;
}

void TextList::Add(std::string_view line) {
  // Full records a refusal, not a full table: 200 lines in a list of 200 leave it 0, and the 201st
  // sets it.
  if (!hasTable_ || Count >= Capacity) {
    Full = 0xFFFF;
    return;
  }
  try {
    Lines.emplace_back(CutTo(line, LineMax));
    ++Count;
  } catch (const std::bad_alloc&) {
    Full = 0xFFFF;
  }
}

void TextList::Done() {
  while (!Lines.empty()) Lines.pop_back();
  // Emptying a vector keeps its storage; the swap with a temporary gives it back.
  std::vector<std::string>().swap(Lines);
  hasTable_ = false;
  Count = 0;
  Full = 0;
}

void TextList::DrawRow(int row) {
  TextConsole& console = Console();
  console.GotoXY(1, row);
  std::uint32_t index = Top + static_cast<std::uint32_t>(row - 1);
  DrawLine(index == Current, index);
}

void TextList::DrawVisibleRows() {
  for (int row = 1; row <= static_cast<int>(LastRow) + 1; ++row) DrawRow(row);
}

void TextList::RowsMovedDown() {
  TextConsole& console = Console();
  console.GotoXY(1, 1);
  console.InsertLine();
  console.GotoXY(1, 1);
  // Only the freed row is drawn, with Top already moved. It is drawn plain because Show highlights
  // the current line afterwards.
  DrawLine(false, Top);
}

void TextList::RowsMovedUp() {
  TextConsole& console = Console();
  console.GotoXY(1, 1);
  console.DeleteLine();
  console.GotoXY(1, static_cast<int>(LastRow) + 1);
  DrawLine(false, Top + LastRow);
}

void TextList::DrawStatusLine() {
  std::string text = ScrollMarks(Top, LastRow, Count);
  text += RightAligned(Current + 1, 4);
  text += '/';
  text += RightAligned(Count, 4);
  text += " \xB3 ";
  text += StatusText.view();
  DrawStatusText(Interior, StatusAttr, text);
}

void TextList::Show() {
  TextConsole& console = Console();
  Interior = console.Region();
  // A window too small for a single list row shows nothing to scroll.
  if (Interior.Width() < 3 || Interior.Height() < 4) {
    Result = 0;
    return;
  }
  console.SetRegion(Interior.Left + 1, Interior.Top + 1, Interior.Right - 1, Interior.Bottom - 2);
  // LastRow counts from 0: an interior 11 rows high leaves 8 list rows and LastRow 7.
  LastRow = static_cast<std::uint32_t>(console.Region().Height() - 1);
  KeepCurrentInView();
  DrawVisibleRows();

  bool done = false;
  while (!done) {
    DrawStatusLine();
    Key key = ReadKey();
    if (key.extended) {
      auto drawCurrent = [&](bool selected) {
        console.GotoXY(1, static_cast<int>(Current - Top) + 1);
        DrawLine(selected, Current);
      };
      // The highlight goes before the key acts, since scrolling shifts rows as they stand on the
      // screen and would carry it along. The lambda reads Current and Top when called, so the
      // second call draws the new line.
      drawCurrent(false);
      if (!MoveByKey(key.code)) {
        if (key.code == ScanF1) {
          Help();
        } else {
          done = ExtendedKey(key.code);
        }
      }
      drawCurrent(true);
    } else if (key.code == KeyEscape) {
      Result = 0;
      done = true;
    } else if (key.code == KeyEnter) {
      // Counted from 1, so that 0 is left to mean Escape. It is set even when EnterKey lets the
      // loop go on.
      Result = Current + 1;
      done = EnterEnds || EnterKey();
    } else {
      done = OrdinaryKey(key.code);
    }
  }
}

}  // namespace sb
