#include "Cloud/RV_TNimbraAccountManager.h"

#include <atomic>

QO_DEFINE_CLASS(RV_TNimbraAccountManager, QOObject)
QO_END_CLASS

namespace {
std::atomic<bool> gDesktopIsInTheCloud{false};
std::atomic<bool> gDocumentsIsInTheCloud{false};
std::atomic<bool> gShowNimbraDriveContent{false};
} // namespace

bool RV_TNimbraAccountManager::desktopIsInTheCloud() {
    return gDesktopIsInTheCloud.load(std::memory_order_relaxed);
}

bool RV_TNimbraAccountManager::documentsIsInTheCloud() {
    return gDocumentsIsInTheCloud.load(std::memory_order_relaxed);
}

bool RV_TNimbraAccountManager::showNimbraDriveContent() {
    return gShowNimbraDriveContent.load(std::memory_order_relaxed);
}

void RV_TNimbraAccountManager::SetStateForTesting(const StateForTesting& state) {
    gDesktopIsInTheCloud.store(state.desktopIsInTheCloud, std::memory_order_relaxed);
    gDocumentsIsInTheCloud.store(state.documentsIsInTheCloud, std::memory_order_relaxed);
    gShowNimbraDriveContent.store(state.showNimbraDriveContent, std::memory_order_relaxed);
}

bool RV_TNimbraAccountManager::userIsSynchingDocuments() { return documentsIsInTheCloud(); }
