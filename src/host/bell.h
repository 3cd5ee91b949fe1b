// The terminal bell and plain waits, standing in for the PC speaker.
#pragma once

#include <functional>

namespace host {

// Rings the controlling terminal's bell.
void RingBell();

// Waits the given number of milliseconds.
void Pause(unsigned milliseconds);

// Test hook: ring calls sound instead of the terminal bell; an empty
// function restores the bell.
void OverrideBell(std::function<void()> sound);

}  // namespace host
