/*
 * Checks how ScrollModel moves Current and Top for the movement keys and which row updates it asks
 * for on the way. RecordingList sets the entry count and the area size, passes scan codes on to
 * the model and logs each row callback together with Top. The tests send keys and compare Current,
 * Top and that log, once with an unsigned cursor and once with a signed one that can hold -1.
 */
#include "tui/scroll_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sb {
namespace {

// A list of Count entries in an area of LastRow + 1 rows that records what
// the model asked of its rows.
template <typename Position, typename Cursor>
class RecordingList : public ScrollModel<Position, Cursor> {
 public:
  using Model = ScrollModel<Position, Cursor>;
  RecordingList(Position count, Position lastRow) {
    this->Count = count;
    this->LastRow = lastRow;
  }
  bool Key(std::uint8_t scanCode) { return this->MoveByKey(scanCode); }
  void Resume() { this->KeepCurrentInView(); }
  std::vector<std::string> asked;

 protected:
  void RowsMovedDown() override { asked.push_back("down " + std::to_string(this->Top)); }
  void RowsMovedUp() override { asked.push_back("up " + std::to_string(this->Top)); }
  void RowsChanged() override { asked.push_back("all " + std::to_string(this->Top)); }
};

TEST(ScrollModelTest, StepsScrollTheRowsOnlyAtTheEdgesOfTheArea) {
  RecordingList<std::uint32_t, std::uint32_t> list(10, 3);  // four rows
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(list.Key(ScanDown));
  EXPECT_EQ(list.Current, 3u);
  EXPECT_TRUE(list.asked.empty());
  list.Key(ScanDown);
  EXPECT_EQ(list.Top, 1u);
  // The fourth Down takes Current to 4, one past the last row, so the rows shift once instead of
  // being redrawn. The 1 in the entry shows that Top is already updated when the callback runs.
  EXPECT_EQ(list.asked, (std::vector<std::string>{"up 1"}));
  list.Key(ScanEnd);
  EXPECT_EQ(list.Current, 9u);
  EXPECT_EQ(list.Top, 6u);
  list.Key(ScanDown);  // at the end: nothing moves
  EXPECT_EQ(list.Current, 9u);
  list.asked.clear();
  list.Key(ScanPgUp);  // half the area, a step at a time
  // LastRow / 2 is 3 / 2 = 1, so Current goes from 9 to 8. That is still inside the visible
  // entries 6 to 9, and so no row has to move.
  EXPECT_EQ(list.Current, 9u - 3 / 2);
  EXPECT_TRUE(list.asked.empty());
  list.Key(ScanHome);
  EXPECT_EQ(list.Current, 0u);
  EXPECT_EQ(list.Top, 0u);
  EXPECT_EQ(list.asked, (std::vector<std::string>{"all 0"}));
  list.Key(ScanUp);  // at the start: nothing moves
  EXPECT_EQ(list.Current, 0u);
  EXPECT_FALSE(list.Key(ScanF1));
}

TEST(ScrollModelTest, ASignedCursorAndAnEmptyList) {
  RecordingList<std::uint16_t, std::int16_t> list(0, 5);
  list.Key(ScanDown);
  list.Key(ScanEnd);
  EXPECT_EQ(list.Current, 0);
  EXPECT_EQ(list.Top, 0);
  list.Current = -1;  // nothing picked
  list.Key(ScanUp);
  EXPECT_EQ(list.Current, -1);

  RecordingList<std::uint16_t, std::int16_t> longer(100, 9);
  longer.Current = 42;
  longer.Resume();
  // Entry 42 is put on the last of the ten rows: 42 - 9 = 33. PgDn then adds 9 / 2 = 4, which
  // gives 46 and a Top of 46 - 9 = 37.
  EXPECT_EQ(longer.Top, 33);
  longer.Key(ScanPgDn);
  EXPECT_EQ(longer.Current, 46);
  EXPECT_EQ(longer.Top, 37);
  EXPECT_TRUE(ScrollModel<std::uint16_t>::IsMovementKey(ScanPgDn));
  EXPECT_FALSE(ScrollModel<std::uint16_t>::IsMovementKey(ScanF1));
}

}  // namespace
}  // namespace sb
