/*
 * Keeps two bounded in-memory lists, one of posted notifications and one of refused attribute
 * values, both guarded by the same mutex. Writers append an element pointer with UTF-8 text, and
 * readers get a copy made under the lock, so they can walk it while other threads append. The
 * element pointers are stored without a retain and serve for comparison only.
 */
#include "Platform/Toolkit/QOAccessibility.h"

#include "Platform/Toolkit/QOTableSupport.h"

#include <mutex>

namespace {
std::mutex gLock;
std::vector<QOAccessibilityPosted>& Posted() {
    // Never freed, so the vector outlives static destructors that may still post.
    static auto* sPosted = new std::vector<QOAccessibilityPosted>;
    return *sPosted;
}
} // namespace

void QOAccessibilityPostNotification(QOObject* element, QOString* notification) {
    if (!element || !notification) return;
    std::lock_guard<std::mutex> lock(gLock);
    // Kept for tests; a long-running process keeps only the recent ones.
    if (Posted().size() >= 1024) Posted().erase(Posted().begin(), Posted().begin() + 512);
    // At 1024 entries the oldest 512 have just been dropped, so this one becomes the 513th.
    Posted().push_back({element, notification->utf8()});
}

std::vector<QOAccessibilityPosted> QOAccessibilityPostedNotifications() {
    std::lock_guard<std::mutex> lock(gLock);
    return Posted();
}

void QOAccessibilityClearPostedNotifications() {
    std::lock_guard<std::mutex> lock(gLock);
    Posted().clear();
}

namespace {
std::vector<QOAccessibilityPosted>& BadArguments() {
    static std::vector<QOAccessibilityPosted> reports;
    return reports;
}
} // namespace

void QOAccessibilityReportBadArgument(QOObject* element, QOString* attribute, QOObject* value) {
    const std::string name = attribute ? attribute->utf8() : std::string("(no attribute)");
    const std::string kind = value ? value->qoClass()->name() : std::string("nothing");
    QOLogError(QOTableSupport::Log(), "accessibilitySetValue:forAttribute: " + name + " takes no " + kind +
                                          "; the value is refused and nothing changes");
    // Taken only after the log call, so logging never runs with the lock held.
    std::lock_guard<std::mutex> lock(gLock);
    if (BadArguments().size() >= 1024)
        BadArguments().erase(BadArguments().begin(), BadArguments().begin() + 512);
    BadArguments().push_back({element, name});
}

std::vector<QOAccessibilityPosted> QOAccessibilityBadArgumentReports() {
    std::lock_guard<std::mutex> lock(gLock);
    return BadArguments();
}

void QOAccessibilityClearBadArgumentReports() {
    std::lock_guard<std::mutex> lock(gLock);
    BadArguments().clear();
}
