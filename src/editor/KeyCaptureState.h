#pragma once
// Whether a shortcut is being recorded anywhere in the process. The settings window's own key
// commands stand aside while it is so, so that Delete or Ctrl+Z reach the recorder. Captures are
// counted, not flagged: stopping one recording never frees the keys while another still runs.
// Main thread only.

namespace corvane::keyCaptureState {

bool isCapturing();
// How many captures run now.
int running();
// Called by a capture as it starts and as it stops; each stop matches one start.
void captureStarted();
void captureStopped();

} // namespace corvane::keyCaptureState
