/*
 * Plays the stored function, or the application's beep while it is empty; replacing it hands back
 * the previous one so the caller can restore it.
 */
#include "gui/canvas/Beep.h"

#include <QApplication>

namespace corvane {

namespace {
std::function<void()>& beepFunction()
{
    static std::function<void()> function;
    return function;
}
} // namespace

void beep()
{
    if (auto& f = beepFunction())
        f();
    else
        QApplication::beep();
}

std::function<void()> setBeepFunction(std::function<void()> function)
{
    auto previous = std::move(beepFunction());
    beepFunction() = std::move(function);
    return previous;
}

} // namespace corvane
