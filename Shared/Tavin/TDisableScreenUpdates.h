// Freezing the process's screen updates: for the length of a scope (StDisableScreenUpdates), or
// for one window rectangle until a time-out (TDisableScreenUpdatesInWindow), so that drawing that
// must appear together reaches the screen at once. Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOBackend.h"
#include "Shared/TRunAfter.h"

#include <memory>

class QOWindow;

// The process's connection to the display: the backend in use, made on first use and kept.
QOBackend* KCGSDefault();

// Stops screen updates while it lives; its end resumes them (freezes nest). Not copied or moved:
// a freeze is given back exactly once, by its one owner.
class StDisableScreenUpdates {
public:
    StDisableScreenUpdates();
    ~StDisableScreenUpdates();
    StDisableScreenUpdates(const StDisableScreenUpdates&) = delete;
    StDisableScreenUpdates& operator=(const StDisableScreenUpdates&) = delete;

private:
    QOBackend* fBackend;
};

// Keeps screen updates frozen while a window's rectangle is being prepared: from Make until
// Cancel, the release of the last shared owner, or the time-out, whichever comes first. Once the
// drawing sent before the freeze has reached the display, that rectangle of the window is flushed
// to the screen (when the window still exists).
class TDisableScreenUpdatesInWindow {
public:
    // Null (and nothing frozen) unless the time-out and the rectangle's width and height are all
    // positive.
    static std::shared_ptr<TDisableScreenUpdatesInWindow> Make(QOWindow* window, QORect rect,
                                                               double timeoutSeconds);

    // Cancels the delayed re-enable and resumes updates now. Later calls do nothing.
    void Cancel();

    // Cancels the delayed call and resumes updates if they are still frozen.
    ~TDisableScreenUpdatesInWindow();
    TDisableScreenUpdatesInWindow(const TDisableScreenUpdatesInWindow&) = delete;
    TDisableScreenUpdatesInWindow& operator=(const TDisableScreenUpdatesInWindow&) = delete;

private:
    TDisableScreenUpdatesInWindow(QOWindow* window, QORect rect);

    std::weak_ptr<TDisableScreenUpdatesInWindow> fWeakThis;
    std::unique_ptr<StDisableScreenUpdates> fDisabler;
    TRunAfterToken fReenableToken;
};
