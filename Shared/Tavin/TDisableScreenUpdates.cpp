#include "Shared/Tavin/TDisableScreenUpdates.h"

#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TQOWeakPtr.h"

QOBackend* KCGSDefault() {
    return QOBackend::Current();
}

StDisableScreenUpdates::StDisableScreenUpdates() : fBackend(KCGSDefault()) {
    fBackend->freezeUpdates();
}

StDisableScreenUpdates::~StDisableScreenUpdates() {
    // A backend replaced meanwhile (its owner may have freed it) is not touched.
    if (QOBackend::Current() == fBackend) fBackend->resumeUpdates();
}

std::shared_ptr<TDisableScreenUpdatesInWindow>
TDisableScreenUpdatesInWindow::Make(QOWindow* window, QORect rect, double timeoutSeconds) {
    if (!(timeoutSeconds > 0 && rect.size.width > 0 && rect.size.height > 0)) return nullptr;
    std::shared_ptr<TDisableScreenUpdatesInWindow> freeze(new TDisableScreenUpdatesInWindow(window, rect));
    freeze->fWeakThis = freeze;
    freeze->fReenableToken = TRunAfter::PostDetails(timeoutSeconds, true, [weak = freeze->fWeakThis] {
        if (std::shared_ptr<TDisableScreenUpdatesInWindow> strong = weak.lock()) strong->fDisabler.reset();
    });
    return freeze;
}

TDisableScreenUpdatesInWindow::TDisableScreenUpdatesInWindow(QOWindow* window, QORect rect)
    : fDisabler(std::make_unique<StDisableScreenUpdates>()) {
    TQOWeakPtr<QOWindow> weakWindow(window);
    KCGSDefault()->barrier([weakWindow, rect] {
        QOAutoreleasePool pool;
        if (QOWindow* alive = weakWindow.Lock()) KCGSDefault()->flushWindowRect(alive, rect);
    });
}

void TDisableScreenUpdatesInWindow::Cancel() {
    TRunAfter::Cancel(fReenableToken, true);
    fReenableToken = TRunAfterToken();
    fDisabler.reset();
}

TDisableScreenUpdatesInWindow::~TDisableScreenUpdatesInWindow() {
    TRunAfter::Cancel(fReenableToken, true);
    fDisabler.reset();
}
