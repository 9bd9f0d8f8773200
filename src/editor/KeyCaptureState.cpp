/*
 * One counter shared by the process backs these queries; a stop at zero changes nothing.
 */
#include "editor/KeyCaptureState.h"

namespace corvane::keyCaptureState {

namespace {
int count = 0;
}

bool isCapturing()
{
    return count > 0;
}

int running()
{
    return count;
}

void captureStarted()
{
    ++count;
}

void captureStopped()
{
    if (count > 0)
        --count;
}

} // namespace corvane::keyCaptureState
