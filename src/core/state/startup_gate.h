#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Work the start-up puts off until the first page is on screen (opening files, system
// watches). Until the gate is armed (as the application does at start) work runs at once.
namespace StartupGate {

// From now on work waits for release, or for fallbackMs at the latest.
void arm(int fallbackMs);
// Releases the waiting work once a widget inside root has painted and that frame is out.
void releaseAfterPaintOf(QWidget* root);
// Runs work now, or after the release when the gate is armed (one job per event-loop turn, in
// the order given); nothing when context has gone.
void run(QObject* context, std::function<void()> work);
bool isWaiting();
// As run, but ahead of the work given with run (after the work given with runFirst before it).
void runFirst(QObject* context, std::function<void()> work);

// Runs work once a widget inside root has painted and that frame is out (after whatever the
// frame's paints posted); nothing when root goes first.
void afterPaintOf(QWidget* root, std::function<void()> work);

// Runs work once a shown window has painted its next frame and that frame is out; on the next
// event-loop turn when no window is shown, after fallbackMs at the latest; nothing when
// context has gone.
void afterNextFrame(QObject* context, std::function<void()> work, int fallbackMs);

} // namespace StartupGate
