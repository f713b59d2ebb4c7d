#include "Cloud/CloudLibraryBinding.h"

#include "Nodes/TRENode.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Shared/RV_TUserDefaults.h"

#include <atomic>

namespace {

// Neither cloud library exists for this platform, so no lookup is ever made: each constant is its
// default, each class getter answers null and each library function is absent.

std::atomic<int> gStorlinkOverride{-1};

// The stand-ins tests bind (null: nothing bound).
std::atomic<QOClass*> gContainerClassForTesting{nullptr};
std::atomic<KFStringRef> gContainersRootFolderNameForTesting{nullptr};
std::atomic<QOClass*> gFetchQuotaClassForTesting{nullptr};

} // namespace

bool UseStorlinkFramework() {
    if (const int forced = gStorlinkOverride.load(); forced >= 0) return forced != 0;
    static const bool sAnswer = (NodeDSFeatures() & 0x4) != 0;
    return sAnswer;
}

void SetUseStorlinkFrameworkForTesting(int answer) {
    gStorlinkOverride.store(answer < 0 ? -1 : (answer ? 1 : 0));
}

bool UseSLItems() {
    static const bool sAnswer = !RV_TUserDefaults::boolForRegID(UDefaults::RegistryID(160));
    return sAnswer;
}

KFStringRef VTNimbraLibraryDocumentFolderName() {
    return KFSTR("Documents");
}

KFStringRef VTContainersRootFolderName() {
    return gContainerClassForTesting.load() ? gContainersRootFolderNameForTesting.load() : nullptr;
}

KFStringRef VTDefaultContainerID() {
    return nullptr;
}

KFStringRef VTContainerListDidChangeNotificationName() {
    return KFSTR("VTContainerListDidChangeNotification");
}

KFStringRef VTNimbraAccountTokenDidChangeNotification() {
    return KFSTR("VTAccountTokenDidChangeNotification");
}

TString VTDesktopContainerID() {
    return TString();
}

TString VTDocumentsContainerID() {
    return TString();
}

TString VTCorporateContainerID() {
    return TString();
}

TString VTErrorDomain() {
    return TString();
}

KFStringRef VTVaultineFailedURLsKey() {
    return nullptr;
}

KFStringRef RovanVTAccountIsServiceEnabledKey() {
    return nullptr;
}

KFStringRef RovanVTAccountDidCompleteFirstSyncDownKey() {
    return nullptr;
}

KFStringRef RovanVTAccountMigrationStatusKey() {
    return nullptr;
}

KFStringRef RovanVTAccountIsSynchronizingDesktopKey() {
    return nullptr;
}

KFStringRef RovanVTAccountIsSynchronizingDocumentsKey() {
    return nullptr;
}

QOClass* VTContainerClass() {
    return gContainerClassForTesting.load();
}

QOClass* VTFetchQuotaOperationClass() {
    return gFetchQuotaClassForTesting.load();
}

void SetVTContainerClassForTesting(QOClass* containerClass, KFStringRef containersRootFolderName) {
    // The name is kept for the process (tests pass constant strings).
    gContainersRootFolderNameForTesting.store(containerClass ? containersRootFolderName : nullptr);
    gContainerClassForTesting.store(containerClass);
}

void SetVTFetchQuotaOperationClassForTesting(QOClass* operationClass) {
    gFetchQuotaClassForTesting.store(operationClass);
}

QO_DEFINE_CLASS(RV_VTFetchQuotaOperation, QOOperation)
QO_END_CLASS

void RV_VTFetchQuotaOperation::CallFetchQuotaCompletion(QONumber* quota, QOError* error) {
    Completion completion = std::move(fCompletion);
    fCompletion = nullptr;
    if (completion) completion(quota, error);
}

QOClass* SLItemClass() {
    return nullptr;
}

QOClass* SLItemManagerClass() {
    return nullptr;
}

TQORef<QOURL> LogicalURLForNode(const TRENode& node) {
    return node.FilePathURL();
}

TQORef<QOURL> CopyPhysicalURLFromLogicalURL(KFURLRef logical) {
    // The side-fault name comes from the cloud-documents library, which is missing.
    (void)logical;
    return {};
}

bool IsInVaultineSyncedLocation(KFURLRef url) {
    // No URL answers the library's synced-location operation here.
    (void)url;
    return false;
}

TQORef<QOObject> CopyContainerForID(const TString& identifier) {
    // No container class, no containers.
    (void)identifier;
    return {};
}

TQORef<QOObject> CopyVTContainerForNode(const TRENode& node) {
    // No container class, no containers.
    (void)node;
    return {};
}

TQORef<QOURL> CopyVTTheoreticalContainerURLForID(const audit_token_t* token) {
    // Without the library's function there is nothing to wait for.
    (void)token;
    return {};
}

namespace {
std::atomic<void (*)(KFURLRef)> gEvictHookForTesting{nullptr};
} // namespace

void VTEvictItemAtURL(KFURLRef url) {
    // Without the library nothing is kept in the cloud, so there is no local copy to remove.
    if (auto hook = gEvictHookForTesting.load()) hook(url);
}

void SetVTEvictItemAtURLHookForTesting(void (*hook)(KFURLRef url)) {
    gEvictHookForTesting.store(hook);
}

TQORef<QOObject> VTAddNetworkReachabilityObserverGlue(std::function<void(signed char)> callback) {
    (void)callback;
    return {};
}

void VTRemoveNetworkReachabilityObserverGlue(QOObject* token) {
    (void)token;
}
