#include "Sidebar/TSidebarController.h"

#include <mutex>

std::shared_ptr<TSidebarController> TSidebarController::Instance(bool create) {
    static std::mutex sMutex;
    static std::shared_ptr<TSidebarController> sInstance;
    std::lock_guard<std::mutex> lock(sMutex);
    if (!sInstance && create) sInstance = std::make_shared<TSidebarController>();
    return sInstance;
}

bool TSidebarController::Contains(const TRENode& node) const {
    (void)node;
    return false;
}
