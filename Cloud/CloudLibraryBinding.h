// The run-time binding of the two cloud libraries (the cloud-documents library and the file
// provider framework) and the two process-wide switches that decide how cloud and provider
// storage is presented.
//
// Neither library exists on this platform, so nothing binds (tests bind stand-ins of the container
// and quota-fetch classes through the hooks below): every constant answers its default,
// every class getter answers null, every function does nothing or answers null, and the browser
// sees no cloud containers. File-provider mode is off (the node-services layer never reports the
// feature). Every operation may be called from any thread.
#pragma once

#include "Platform/Object/KFTypes.h"
#include "Platform/RunLoop/QOOperation.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <functional>
#include <utility>

class QOClass;
class QOError;
class QONumber;
class TRENode;
struct audit_token_t;

// -- Switches, each decided on its first call and kept for the process.
// Whether the node-services layer reports the file-provider feature (bit 4 of its features).
bool UseStorlinkFramework();
// Whether file-provider items are used: preference 160 ("FileSystemBasedSLFS") is not set.
bool UseSLItems();
// Tests: forces UseStorlinkFramework's answer (1 true, 0 false); -1 goes back to the layer's.
void SetUseStorlinkFrameworkForTesting(int answer);

// -- Constants of the cloud-documents library, with their defaults.
KFStringRef VTNimbraLibraryDocumentFolderName(); // "Documents"
KFStringRef VTContainersRootFolderName();        // null
KFStringRef VTDefaultContainerID();              // null
KFStringRef VTContainerListDidChangeNotificationName();
KFStringRef VTNimbraAccountTokenDidChangeNotification();
TString VTDesktopContainerID();                          // empty
TString VTDocumentsContainerID();                        // empty
TString VTCorporateContainerID();                        // empty
TString VTErrorDomain();                                 // empty
KFStringRef VTVaultineFailedURLsKey();                   // null
KFStringRef RovanVTAccountIsServiceEnabledKey();         // null
KFStringRef RovanVTAccountDidCompleteFirstSyncDownKey(); // null
KFStringRef RovanVTAccountMigrationStatusKey();          // null
KFStringRef RovanVTAccountIsSynchronizingDesktopKey();   // null
KFStringRef RovanVTAccountIsSynchronizingDocumentsKey(); // null

// -- Classes of the two libraries; null when the library is missing. Most callers only test the
// container class for null to learn whether the cloud drive exists.
QOClass* VTContainerClass();
QOClass* VTFetchQuotaOperationClass();
QOClass* SLItemClass();
QOClass* SLItemManagerClass();

// Tests: binds a stand-in container class, with the containers root folder name that
// VTContainersRootFolderName then answers (null class: unbound again, the name null).
void SetVTContainerClassForTesting(QOClass* containerClass, KFStringRef containersRootFolderName);
// Tests: binds a stand-in quota-fetch class, a subclass of RV_VTFetchQuotaOperation (null:
// unbound again).
void SetVTFetchQuotaOperationClassForTesting(QOClass* operationClass);

// The quota-fetch operation as the browser drives it: an instance of VTFetchQuotaOperationClass
// made by the class's factory, given a completion, and added to an operation queue. Its `main`
// ends by calling the completion once, with the account's free bytes or an error (one of them
// null), on the queue's thread.
class RV_VTFetchQuotaOperation : public QOOperation {
    QO_CLASS(RV_VTFetchQuotaOperation, QOOperation)
public:
    using Completion = std::function<void(QONumber* quota, QOError* error)>;
    void setFetchQuotaCompletionBlock(Completion completion) { fCompletion = std::move(completion); }

protected:
    // Calls the completion (once; later calls do nothing).
    void CallFetchQuotaCompletion(QONumber* quota, QOError* error);

private:
    Completion fCompletion;
};

// -- URL operations that wrap library calls.
// The node's file-path URL (a not-downloaded cloud placeholder would answer its promised
// item's URL; there are none here).
TQORef<QOURL> LogicalURLForNode(const TRENode& node);
// Null unless the cloud-documents library is present.
TQORef<QOURL> CopyPhysicalURLFromLogicalURL(KFURLRef logical);
bool IsInVaultineSyncedLocation(KFURLRef url);
TQORef<QOObject> CopyContainerForID(const TString& identifier);
// The cloud-documents container the node lies in (its identifier answers "identifier"); null
// without the library, so never here.
TQORef<QOObject> CopyVTContainerForNode(const TRENode& node);
// The default cloud container of the application with the token; null for a null token and
// without the library.
TQORef<QOURL> CopyVTTheoreticalContainerURLForID(const audit_token_t* token);
void VTEvictItemAtURL(KFURLRef url);
// Tests: called with each URL VTEvictItemAtURL is given (null: nothing called).
void SetVTEvictItemAtURLHookForTesting(void (*hook)(KFURLRef url));
// A reachability observer token, or null when the library cannot observe.
TQORef<QOObject> VTAddNetworkReachabilityObserverGlue(std::function<void(signed char)> callback);
void VTRemoveNetworkReachabilityObserverGlue(QOObject* token);
