// TRENodeFactory: the process-wide cache of the nodes the rest of the program names by role
// instead of by path (the startup disk, the library's root, the computer, the home folder and its
// standard folders, the library's special containers), the volumes of the boot and home devices
// and the well-known node locators.
//
// One factory per process, made by Initialize in the counted set-up and destroyed by Finalize in
// the last teardown. Every operation is a class operation and works on any thread. Without a
// factory the accessors answer the nil node (the startup disk, the library's root, the computer
// and the home folder are then looked up on each call, for the node handle's own use), the volume
// list is empty and the predicates are false.
//
// Lock order: the local node mutex (recursive) before the cloud node mutex; the device list's
// mutex is never taken while the factory's is held, and the list never calls the factory while
// it holds its own.
#pragma once

#include "Nodes/TRENode.h"
#include "Shared/TString.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TBootAndHomeDeviceList;

class TRENodeFactory {
public:
    static void Initialize();
    static void AboutToTearDown();
    static void Finalize();
    static bool Exists();

    static std::recursive_mutex& LocalNodeMutex();
    static std::recursive_mutex& CloudNodeMutex();

    // -- Filled by the constructor.
    static TRENode StartupDisk();
    static TRENode TolvaneRoot();
    // The computer (a custom node whose children are the volumes); without a factory the
    // library's root, which it stands for.
    static TRENode Computer();
    static TRENode Home();
    static TRENode Volumes();

    // -- The user's standard folders. With `cached` false the lookup is made afresh, without
    // touching the cache.
    static TRENode Documents(bool cached = true);
    // The documents folder only when it exists: the kept one while it validates, else looked up
    // without making it (and kept when found). Nil when it is missing; the folder is never made.
    static TRENode ExistingDocuments();
    static TRENode DesktopFolderNode(bool cached = true);
    static TRENode DesktopInHomeNode();
    static TRENode DocumentsInHomeNode();
    static bool IsDesktopFolder(const TRENode& node);
    // There is no desktop view: always nil.
    static TRENode Desktop() { return TRENode(); }
    static TRENode UserLibrary();
    static TRENode CachesTemporaryFolder();
    static TRENode Downloads();
    static TRENode Pictures();
    static TRENode Music();
    static TRENode Movies();
    static TRENode UserApplications();
    static TRENode StartupDataVolume();
    // The operating system's own folder (/usr).
    static TRENode System();
    static void ResetDesktop();
    static void ResetDocuments();

    // -- Applications and utilities. The user's applications folder is the user's desktop-entry
    // folder; the local domain's and the system domain's are the desktop-entry folders of
    // /usr/local/share and /usr/share (Nodes/README.md has the whole mapping).
    static TRENode ApplicationsNodeForSidebar();
    static TRENode DeviceApplications();
    static TRENode SystemApplications();
    static TRENode DeviceUtilities();
    static TRENode SystemUtilities();
    // Given up for the process after one miss.
    static TRENode DeveloperApplications();
    // The folder named by the "ExtraApplicationsURL" preference, when it is a plain folder; the
    // preference is read once and forgotten for good once it names nothing usable.
    static TRENode ExtraApplications();
    // The merged Applications and Utilities folders (TApplicationsNode.h), made on first request;
    // nil where there are none (no system-domain folder holding "Utilities"). Not cached here.
    static TRENode VirtualApplications();
    static TRENode VirtualUtilities();
    static bool IsVirtualApplicationsNode(const TRENode& node);
    static bool IsVirtualUtilitiesNode(const TRENode& node);
    // The local domain's applications and utilities, the virtual ones, the user's applications
    // and the developer applications; never the system domain's.
    static bool IsAnApplicationsFolder(const TRENode& node);
    // The application registered for a bundle identifier (the first the registry names); nil for
    // an empty identifier or none registered.
    static TRENode AppNodeByBundleID(const TString& identifier);
    // Tests: where the local and system domains live ("/" by default), and forgetting the
    // one-time answers and the slots of DeveloperApplications and ExtraApplications.
    static void SetSystemRootForTesting(const TString& root);
    static void ResetOneTimeLookupsForTesting();

    // -- The file manager application's resources and its built-in searches. Without that
    // application (no bundle) they are nil.
    static TRENode RovanResourcesFolder();
    static TRENode BuiltInSearches();
    static TRENode RecentsSearch();
    static TRENode SharedWithMe();
    static TRENode SharedByMe();
    static TRENode AllShared();
    static TRENode SmartPlist();
    // The placeholder folder of the new-document button (a childless custom node).
    static TRENode NewDocumentButtonNode();

    // -- The network's containers (Nodes/TNetworkNodes.h), made from the library's special
    // folders on first use: the published folders, the shared network, its sidebar form and its
    // optical discs (nil: the library has none on Linux).
    static TRENode PublishedFoldersContainer();
    static TRENode SharedNetwork();
    static TRENode SidebarSharedNetwork();
    static TRENode NetworkOpticalDisc();
    // -- Wireless sharing has no node on this platform: nil (Nodes/README.md).
    static TRENode Wavelo() { return TRENode(); }
    // The cloud documents folder the cloud drive root shows: none without the cloud account's
    // default container (a test can set one); nil after FinalizeVaultine until ResetVaultine.
    static TRENode LiveVaultine();
    // Forget the cloud documents folder and look it up anew at the next request (Initialize
    // calls it), or answer nil from now on (Finalize calls it). Either works without a factory.
    static void ResetVaultine();
    static void FinalizeVaultine();
    // The account's identity changed: the cloud documents folder is reset; when documents are no
    // longer kept in sync the mobile-documents folder is forgotten; Desktop and Documents are
    // looked up again. Nothing without a factory.
    static void NimbraIdentityChanged();
    // The host application's cloud documents folder: none without the cloud drive (a test can
    // set one).
    static TRENode AppSpecificCloudDocuments();
    // Replaces the application's cloud documents node (the nil node clears it).
    static void SetAppSpecificCloudDocuments(const TRENode& node);
    // The host application's cloud container URLs and its 32-byte audit token (null: none), from
    // an embeddable view's creation options. Nothing is stored until the cloud nodes exist (no
    // cloud container is ever found here); the token is the host's claim and grants nothing.
    static void SetUbiquityContainerURLs(class QOArray* urls, const uint8_t* auditToken);
    // Tests: sees each call of SetUbiquityContainerURLs (null removes the hook).
    using UbiquityContainerURLsHook = void (*)(class QOArray* urls, const uint8_t* auditToken);
    static void SetUbiquityContainerURLsHookForTesting(UbiquityContainerURLsHook hook);
    static TRENode DocumentsWithContainersNode() { return TRENode(); }
    static TRENode OnMySolenAppLibraryNode() { return TRENode(); }
    static bool IsDocumentsWithContainersNode(const TRENode&) { return false; }
    static bool IsOnMySolenAppLibraryNode(const TRENode&) { return false; }

    // -- The library's special containers (nil where the library has none).
    static TRENode SidebarTagsContainer();
    static TRENode AllTagsContainer();
    static TRENode SidebarFavoritesContainer();
    static TRENode SidebarVolumesContainer();
    static TRENode StorlinksContainer();
    static TRENode NimbraDriveContainer();
    static TRENode LiveVaultineRepositoryContainer();
    static TRENode LiveMobileDocumentsFolder();
    static TRENode NimbraStorlinkRoot(bool) { return TRENode(); }
    static bool IsNimbraStorlinkRootNode(const TRENode&) { return false; }
    // The virtual folder of the document containers on this computer: there is none until the
    // cloud containers exist; with `create` false it is never made.
    static TRENode ContainersOnMySolenNode(bool create);
    // The merged folder that stands for a real one: `kinds` 1 applications, 2 utilities; `options`
    // 0x2 compares with the local domain's folder, 0x8 with the system domain's. Empty when the
    // node is none of those or there is no merged folder.
    static std::optional<TRENode> MapToVirtualAggNode(const TRENode& node, uint32_t kinds, uint32_t options);

    // The node of a standard directory by code (1 applications, 5 library, 9 documents,
    // 12 desktop, 15 downloads, 17 movies, 18 music, 19 pictures, 103 home) in a domain mask
    // (0x10000 the user's, 2 local, 8 system); not cached.
    static TRENode NodeForSearchPathDirectory(uint32_t directory, uint32_t domainMask, bool create,
                                              bool resolveLinks);
    // A sandboxed host's container path mapped back to the user's real folder; nullopt when the
    // path is not inside a container.
    static std::optional<TString> RemapContainerPath(const TString& path, uint32_t directory);

    // -- Volumes of the boot and home devices.
    static std::vector<TRENode> VolumeList();
    static TRENode VolumeForVRefNum(int16_t vRefNum, bool fetch);
    static bool RemoteVolumeMounted();
    // Tests: the factory's device list (null without a factory).
    static std::shared_ptr<TBootAndHomeDeviceList> DeviceListForTesting();

    // -- Well-known node locators ("x-rovan:Trash", "x-rovan:OnMySolen").
    // The symbol image number, -1 for a locator not in the table.
    static int32_t SymbolForIdentityURL(const TString& locator);
    // Empty for a locator not in the table; otherwise the node it names (present and nil when the
    // item has no node in this library).
    static std::optional<TRENode> NodeForIdentityURL(const TString& locator);
    static TString IdentityURLForNode(const TRENode& node);

private:
    TRENodeFactory() = delete;
};
