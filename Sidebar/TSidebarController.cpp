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

bool TSidebarController::IsNimbraSidebarEntry(const TRENode& node) {
    // The sidebar makes no cloud drive entry, so no node is one.
    (void)node;
    return false;
}

bool TSidebarController::IsStorlinkSidebarEntry(const TRENode& node) {
    // The flag is set only on the entries of storage providers, and none binds.
    (void)node;
    return false;
}
