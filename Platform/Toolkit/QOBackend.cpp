/*
 * Resolves the current backend afresh on each call from two process-wide pointers and a registered
 * maker, and implements the base barrier and window list on the main run loop and the
 * application's window order.
 */
#include "Platform/Toolkit/QOBackend.h"

#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOWindow.h"

#include <unistd.h>

#include <utility>

namespace {
// Built on first call, so a registration made during another source file's static initialisation
// finds it constructed.
std::function<QOBackend*()>& DefaultMaker() {
    static std::function<QOBackend*()> sMaker;
    return sMaker;
}
QOBackend* gInstalled = nullptr;
QOBackend* gDefault = nullptr;
} // namespace

void QOBackend::barrier(std::function<void()> callback) {
    if (!callback) return;
    QORunLoop::mainRunLoop()->performBlock([cb = std::move(callback)] { cb(); });
}

std::vector<QOBackendWindowInfo> QOBackend::onScreenWindowList() {
    std::vector<QOBackendWindowInfo> list;
    const auto pid = static_cast<int32_t>(getpid());
    for (QOWindow* w : QOApp->_orderedWindows())
        if (w->isVisible()) list.push_back({w->windowNumber(), pid});
    return list;
}

QOBackend* QOBackend::Null() {
    static QOBackend* const sNull = new QOBackend;
    return sNull;
}

QOBackend* QOBackend::Current() {
    if (gInstalled) return gInstalled;
    // A missing maker or null result is retried on the next call; after a success, a newly
    // registered maker has no effect.
    if (!gDefault && DefaultMaker()) gDefault = DefaultMaker()();
    return gDefault ? gDefault : Null();
}

void QOBackend::SetCurrent(QOBackend* backend) {
    gInstalled = backend;
}

void QOBackend::RegisterDefault(std::function<QOBackend*()> maker) {
    DefaultMaker() = std::move(maker);
}
