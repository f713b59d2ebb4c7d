// The run-time binding of the two cloud libraries (the cloud-documents library and the file
// provider framework) and the two process-wide switches that decide how cloud and provider
// storage is presented.
//
// Neither library exists on this platform, so nothing binds: every constant answers its default,
// every class getter answers null, every function does nothing or answers null, and the browser
// sees no cloud containers. File-provider mode is off (the node-services layer never reports the
// feature). Every operation may be called from any thread.
#pragma once

#include "Platform/Object/KFTypes.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <functional>

class QOClass;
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
// A reachability observer token, or null when the library cannot observe.
TQORef<QOObject> VTAddNetworkReachabilityObserverGlue(std::function<void(signed char)> callback);
void VTRemoveNetworkReachabilityObserverGlue(QOObject* token);
