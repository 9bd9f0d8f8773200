#pragma once
// The warning sound of a refused drop. Tests replace it to count the beeps.

#include <functional>

namespace corvane {

// Sounds the warning (QApplication::beep unless replaced).
void beep();
// Replaces the sound; an empty function restores QApplication::beep. Returns the previous one.
std::function<void()> setBeepFunction(std::function<void()> function);

} // namespace corvane
