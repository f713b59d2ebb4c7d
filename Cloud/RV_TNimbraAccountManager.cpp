/*
 * Answers questions about the cloud account from eight process-wide flags, which start out false
 * and are written by SetStateForTesting. Most answers are a plain read of one flag. The exception
 * is shouldDisambiguateDesktopAndDocuments, which combines two flags with a look through the
 * children of the live cloud folder.
 */
#include "Cloud/RV_TNimbraAccountManager.h"

#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeIterator.h"
#include "Platform/Object/QOString.h"

#include <atomic>

QOString* const kNimbraLoginChangeNotification = QOSTR("kNimbraLoginChangeNotification");
QOString* const kNimbraOverQuotaChangeNotification = QOSTR("kNimbraOverQuotaChangeNotification");

QO_DEFINE_CLASS(RV_TNimbraAccountManager, QOObject)
QO_END_CLASS

namespace {
// Each flag is atomic by itself and read with relaxed order, so a read on another thread is well
// defined but says nothing about the other flags. Code that needs several flags to agree cannot
// get that from separate reads.
std::atomic<bool> gDesktopIsInTheCloud{false};
std::atomic<bool> gDocumentsIsInTheCloud{false};
std::atomic<bool> gShowNimbraDriveContent{false};
std::atomic<bool> gUserHasDeclinedUpgrade{false};
std::atomic<bool> gAccountIsOverQuota{false};
std::atomic<bool> gIsMaxTier{false};
std::atomic<bool> gSignedInNimbra{false};
std::atomic<bool> gNimbraAccountManagementAvailable{false};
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

// Replaces all eight flags, so a field left at its default goes back to false. The stores happen
// one after another, so a concurrent reader can see a mix of old and new, and neither change
// notification is posted here.
void RV_TNimbraAccountManager::SetStateForTesting(const StateForTesting& state) {
    gDesktopIsInTheCloud.store(state.desktopIsInTheCloud, std::memory_order_relaxed);
    gDocumentsIsInTheCloud.store(state.documentsIsInTheCloud, std::memory_order_relaxed);
    gShowNimbraDriveContent.store(state.showNimbraDriveContent, std::memory_order_relaxed);
    gUserHasDeclinedUpgrade.store(state.userHasDeclinedUpgrade, std::memory_order_relaxed);
    gAccountIsOverQuota.store(state.accountIsOverQuota, std::memory_order_relaxed);
    gIsMaxTier.store(state.isMaxTier, std::memory_order_relaxed);
    gSignedInNimbra.store(state.signedInNimbra, std::memory_order_relaxed);
    gNimbraAccountManagementAvailable.store(state.nimbraAccountManagementAvailable,
                                            std::memory_order_relaxed);
}

bool RV_TNimbraAccountManager::signedInNimbra() {
    return gSignedInNimbra.load(std::memory_order_relaxed);
}

bool RV_TNimbraAccountManager::NimbraAccountManagementAvailable() {
    return gNimbraAccountManagementAvailable.load(std::memory_order_relaxed);
}

// Documents alone decides: with just Desktop in the cloud the answer is false.
bool RV_TNimbraAccountManager::userIsSynchingDocuments() { return documentsIsInTheCloud(); }

bool RV_TNimbraAccountManager::shouldDisambiguateDesktopAndDocuments() {
    if (!userIsSynchingDocuments()) return false;
    // The flags are tested before the folder is opened, so the file system is not read when they
    // already settle the answer. With Documents in the cloud and Desktop local, the search goes
    // on.
    if (desktopIsInTheCloud() && documentsIsInTheCloud()) return false;
    const TRENode vaultine = TRENodeFactory::LiveVaultine();
    if (!vaultine) return false;
    TRENodeIterator children(vaultine, 0, 0);
    for (TRENode child = children.UnFilteredFirst(); child; child = children.UnFilteredNext()) {
        // The raw name is compared, not the display name. The first match ends the walk; a folder
        // with neither name is walked to its end.
        const TString name = child.RawName();
        if (name == TString("Desktop") || name == TString("Documents")) return true;
    }
    return false;
}

bool RV_TNimbraAccountManager::userHasDeclinedUpgrade() {
    return gUserHasDeclinedUpgrade.load(std::memory_order_relaxed);
}

bool RV_TNimbraAccountManager::accountIsOverQuota() {
    return gAccountIsOverQuota.load(std::memory_order_relaxed);
}

bool RV_TNimbraAccountManager::isMaxTier() {
    return gIsMaxTier.load(std::memory_order_relaxed);
}
