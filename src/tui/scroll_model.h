// Where a list stands in its window, and the keys that move it: the model
// that the text list and the directory browser share. Each supplies only
// its rows (how a row is drawn, and what the rows do when the model scrolls
// them) and its own keys.
#pragma once

#include <cstdint>

#include "tui/key_wait.h"

namespace sb {

// Count entries; Top is the first one shown, Current the highlighted one,
// LastRow the last row of the list area counted from 0. While a list runs,
// Top <= Current <= Top + LastRow. Position is the width of the counts and
// Cursor that of Current (a list may keep -1 there for "nothing picked").
template <typename Position, typename Cursor = Position>
class ScrollModel {
 public:
  virtual ~ScrollModel() = default;

  Position Count = 0;
  Position LastRow = 0;
  Position Top = 0;
  Cursor Current = 0;

  // Home, End, Up, Down, PgUp and PgDn: the keys MoveByKey handles.
  static bool IsMovementKey(std::uint8_t scanCode) {
    return scanCode == ScanHome || scanCode == ScanEnd || scanCode == ScanUp ||
           scanCode == ScanDown || scanCode == ScanPgUp || scanCode == ScanPgDn;
  }

 protected:
  // The rows moved down by one: row 1 is to show the new Top.
  virtual void RowsMovedDown() = 0;
  // The rows moved up by one: the last row is to show Top + LastRow.
  virtual void RowsMovedUp() = 0;
  // Top jumped: every row is to be drawn again.
  virtual void RowsChanged() = 0;

  // A Current below the first screenful (from an earlier run) is kept in view.
  void KeepCurrentInView() {
    Top = 0;
    if (Current > LastRow) Top = static_cast<Position>(Current - LastRow);
  }

  void StepUp() {
    if (!(Current > 0)) return;
    --Current;
    if (Current < Top) {
      --Top;
      RowsMovedDown();
    }
  }

  void StepDown() {
    if (Count == 0 || Current >= Count - 1) return;
    ++Current;
    if (Current > Top + LastRow) {
      ++Top;
      RowsMovedUp();
    }
  }

  // Moves by a movement key (PgUp and PgDn by half the area, a line at a
  // time, so that the rows scroll as they do for single steps). False, and
  // nothing moved, for any other key.
  bool MoveByKey(std::uint8_t scanCode) {
    switch (scanCode) {
      case ScanHome:
        Current = 0;
        Top = 0;
        RowsChanged();
        return true;
      case ScanEnd:
        Current = static_cast<Cursor>(Count > 0 ? Count - 1 : 0);
        Top = static_cast<Position>(Count > LastRow + 1 ? Count - LastRow - 1 : 0);
        RowsChanged();
        return true;
      case ScanUp:
        StepUp();
        return true;
      case ScanDown:
        StepDown();
        return true;
      case ScanPgUp:
        for (Position i = 0; i < LastRow / 2; ++i) StepUp();
        return true;
      case ScanPgDn:
        for (Position i = 0; i < LastRow / 2; ++i) StepDown();
        return true;
      default:
        return false;
    }
  }
};

}  // namespace sb
