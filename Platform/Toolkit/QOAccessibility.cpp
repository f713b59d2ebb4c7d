#include "Platform/Toolkit/QOAccessibility.h"

#include <mutex>

namespace {
std::mutex gLock;
std::vector<QOAccessibilityPosted>& Posted() {
    static auto* sPosted = new std::vector<QOAccessibilityPosted>;
    return *sPosted;
}
} // namespace

void QOAccessibilityPostNotification(QOObject* element, QOString* notification) {
    if (!element || !notification) return;
    std::lock_guard<std::mutex> lock(gLock);
    // Kept for tests; a long-running process keeps only the recent ones.
    if (Posted().size() >= 1024) Posted().erase(Posted().begin(), Posted().begin() + 512);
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
