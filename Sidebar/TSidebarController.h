// TSidebarController: the one process-wide model of the sidebar. Every sidebar view reads its
// item lists from it and reloads when it posts a sidebar notification. It watches the node layer's
// sidebar containers (favourites, volumes, tags, cloud drive), rebuilds a zone's lists when one of
// them changes, decides when the sidebar is complete enough to show, and turns every change into
// one notification that names the zone ("sectionID"; none for the whole sidebar).
//
// The model never edits its lists itself: edits are requests to the node layer, whose events come
// back as node events and rebuild the zone. Each rebuild is one pass over the container's cached
// children, compared with the stored list by length and identity.
//
// Main thread, except Instance and Finalize (any thread, under gSidebarInstanceGuard) and the class
// predicates marked "any thread".
#pragma once

#include "Nodes/TNodeObserver.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodePropertyList.h"
#include "Nodes/TRENodeVector.h"
#include "Shared/TRunAfter.h"
#include "Shared/TString.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"
#include "Shared/optional_err.h"
#include "Shared/unique_function.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

class QOArray;
class QOString;
class RV_TSidebarViewController;

// A section of the sidebar: 0 the whole sidebar (in notifications), 1 devices, 2 favorites,
// 3 tags, 4 cloud drive, 5 media browser.
using TSidebarZone = int32_t;
// A well-known place or category, a four-character code (0: none).
using TWellKnownSidebarItem = uint32_t;
// The button an item shows: 0 none, 1 eject, 4 cloud progress.
using TSidebarActionKind = int32_t;

// The notification names (local centre unless said).
extern QOString* const kSidebarItemsAddedNotification;     // "sidebarItemsAdded"
extern QOString* const kSidebarItemsReorderedNotification; // "sidebarItemsReordered"
extern QOString* const kSidebarItemsChangedNotification;   // "sidebarItemsChanged"
extern QOString* const kSidebarItemsRemovedNotification;   // "sidebarItemsRemoved"
// Distributed, object nil: every process rebuilds its lists / starts or stops network observation.
extern QOString* const kSidebarMiscVisibilityChangedNotification; // "sidebarMiscVisibilityChanged"
extern QOString* const
    kSidebarSharedSectionEnabledChangedNotification; // "sidebarSharedSectionEnabledChanged"

// The guard of the process's model. Not recursive: the post-construction steps run under it and
// never ask for the model.
extern std::mutex gSidebarInstanceGuard;

// The zone order: the stored names read into zones (a name not in the table is skipped, a value
// that is no array, or an entry that is no string, adds nothing), then every missing zone inserted
// (favorites at the end, cloud drive at index 1, devices, media browser and tags at the end).
// `stored` is the preference value as read (any object, or null).
std::vector<TSidebarZone> SidebarZoneOrderFromStoredValue(const QOObject* stored);
// The zone order in use ("SidebarZoneOrder1", read once; `force` reads the store again after
// synchronizing it), and its write (stores, synchronizes, and posts
// "kRovanPreferencesChangedNotification" on the distributed centre with the key as object).
const std::vector<TSidebarZone>& SidebarZoneOrder(bool force);
void SetSidebarZoneOrder(const std::vector<TSidebarZone>& order);
// The zone-order name of a zone ("favorites", "devices", "nimbra_drive", "tags", "media_browser"),
// empty for any other value.
TString SidebarZoneOrderName(TSidebarZone zone);

// Whether the node stands for the target in a zone's item: by path in file-provider mode, else by
// identity with the item's alias target (`aliasOnly`) or its resolved node.
bool TargetAndVirtualNodeMatch(const TRENode& target, const TRENode& item, bool aliasOnly,
                               const TString& path);
// Whether the item is the favourite of the home folder's Desktop.
bool VirtualNodeIsDesktop(const TRENode& item);
// Whether a favourite is usable in this process: no raw URL, a URL that names no well-known place,
// or a well-known place that exists here.
bool SidebarEntryCompatibleWithRovanKIT(const TRENode& node);
// The URL an item stands for: its raw URL, else (an item that is no file) its 'kind'; empty for none.
TString SidebarItemURLString(const TRENode& node);
// Whether the node is the computer, or a sidebar item whose target is.
bool SidebarItemIsComputer(const TRENode& node);

class TSidebarController : public TNodeObserver {
public:
    ~TSidebarController() override;

    // -- Lifetime.
    // The process-wide model, made (with its post-construction steps, under the guard) when
    // `create` is set; empty while none exists and `create` is false.
    static std::shared_ptr<TSidebarController> Instance(bool create);
    // Drops the process's reference (the last counted teardown).
    static void Finalize();

    // -- Zones.
    static TString NameForZone(TSidebarZone zone);
    TRENode ContainerForZone(TSidebarZone zone) const;
    TRENodeVector VisibleNodeListForZone(TSidebarZone zone) const;
    bool ZoneShowing(TSidebarZone zone) const;
    bool FullyPopulated() const;
    bool HidesSharedNodes() const { return fHidesSharedNodes; }
    void SetHidesSharedNodes(bool hides);
    bool IsNimbraOffline() const { return !fNetworkReachable; }
    // Tests: the network's reachability as the cloud library would report it (nothing is posted).
    void SetNimbraOfflineForTesting(bool offline) { fNetworkReachable = !offline; }
    bool IsNimbraOutOfQuota() const;
    TRENode MediaBrowserNode() const { return fMediaGroupNode; }
    bool SignedInToNimbra() const { return fSignedIn; }

    // -- Network observation (the shared section).
    void StartObservingNetwork(bool expanded);
    void StopObservingNetwork(bool expanded);

    // -- Rebuilding and posting.
    void UpdateSidebarLists();
    void PostSidebarUpdateNotification(QOString* name, TSidebarZone zone, const TRENode& node);
    void PostSidebarUpdateNotification(QOString* name, const TRENode& container, const TRENode& node);
    void PostUpdatesIfNeeded(QOString* name, const std::vector<std::pair<TSidebarZone, TRENode>>& changes);
    void SuspendNotificationsFor(double seconds);
    bool TryUpdatingFullyPopulatedState();
    bool TryUpdatingShared();
    void ForceFullyPopulated();
    void NimbraIdentityChanged();
    void UpdateIconForFavoritesNode(const TRENode& node);
    void UpdateBackupDiskList();

    // -- Node events.
    void NodeAdded(const TRENode& parent, const TRENode& child) override;
    void NodeChanged(const TRENode& parent, const TRENode& node, unsigned int property) override;
    void NodeDeleted(const TRENode& parent, const TRENode& child) override;
    void AliasTargetChanged(const TRENode& node) override;
    void NodeOpenSyncCompleted(const TRENode& node) override;
    void NodeOpenChildListUpdated(const TRENode& node) override;

    // -- List builds: (visible, all children, ejectable).
    using TNodeLists = std::tuple<TRENodeVector, TRENodeVector, TRENodeVector>;
    TNodeLists GetUpdatedFavoritesNodeList();
    TNodeLists GetUpdatedLocationNodeList();
    TRENodeVector GetUpdatedSharedNodeList();
    TRENodeVector GetUpdatedNimbraDesktopNodeList();
    TRENodeVector GetUpdatedTagNodeList();

    // -- Accessors for the views.
    TRENodeVector FavoriteNodes(bool includeAll) const;
    TRENodeVector LocationNodes() const { return fLocationNodes; }
    const TRENodeVector& TagNodes() const { return fTagNodes; }
    TRENodeVector NimbraDriveNodes() const;
    static TRENodeVector AppLibraryNodes();
    static TRENode ShowMoreTagsNode();
    void SetMediaBrowserShownTypes(unsigned long mask);
    TRENodeVector MediaBrowserNodes(unsigned long mask);
    static bool SharedSectionIsEnabled();

    // -- Item predicates (any node; any thread).
    static bool IsNimbraSidebarEntry(const TRENode& node);
    static bool IsStorlinkSidebarEntry(const TRENode& node);
    // Whether a storage-provider entry is shown: its domain is enabled and its storage location
    // not yet in `storageURLs` (which it joins). Any thread.
    static bool ShouldShowProvider(const TRENode& item, std::set<TString>& storageURLs);
    static bool IsNimbraLibrarySidebarEntry(const TRENode& node);
    TRENode NimbraSidebarEntry() const;

    // -- Item queries.
    rstd::optional_err<TRENode> VirtualChild(const TRENode& container, const TRENode& target) const;
    TRENode VirtualNodeForTargetNode(TSidebarZone zone, const TRENode& target) const;
    TRENodeVector VirtualNodesForTargetNodes(TSidebarZone zone, const TRENodeVector& targets) const;
    TRENode ProxyNodeForFavoriteTargetNode(const TRENode& target) const;
    TRENode ProxyNodeForLocationTargetNode(const TRENode& target) const;
    TRENode ProxyNodeForNimbraDriveTargetNode(const TRENode& target) const;
    int32_t FindMatchingFavoriteNodeIndex(const TRENode& node) const;
    int32_t FindMatchingVolumeNodeIndex(const TRENode& node) const;
    int32_t FindMatchingNimbraDriveNodeIndex(const TRENode& node) const;
    int32_t FindMatchingNodeIndex(const TRENode& node, TSidebarZone zone) const;
    TRENode SidebarNodeForTargetNode(const TRENode& target) const;
    static TRENode NodeForTarget(const TRENode& target);
    static TRENode TargetNodeForSidebarNode(const TRENode& item);
    bool Match(const TRENode& a, const TRENode& b) const;
    bool Contains(const TRENode& node) const;
    static int32_t IndexOfComputer(const TRENodeVector& list);

    // -- Well-known items and category visibility.
    static TRENode CategoryToFavoriteNode(TWellKnownSidebarItem code);
    static TWellKnownSidebarItem CategoryForNode(const TRENode& node);
    int DefaultGroupForCategory(TWellKnownSidebarItem code) const;
    // 0 hidden, 1 shown, 2 mixed or not applicable.
    int CategoryVisibility(TWellKnownSidebarItem code) const;
    void SetCategoryVisibility(TWellKnownSidebarItem code, bool visible);
    static bool AllVolumeCategoriesAreVisible();
    bool HideComputerInRovanSidebar();
    void RemoveUserAddedNimbraNodeEntries(const TRENode& node);

    // -- Editing (requests to the node layer; the lists follow its events).
    void CreateVirtualChildAt(const TRENode& container, const TRENode& target, int index,
                              TRENodePropertyList properties);
    // An item for the node in the volumes container at `index` (-1: the end), no properties.
    void AddVolumeNode(const TRENode& node, int index);
    // These three answer the index used.
    int AddFavoriteNode(const TRENode& node, int index);
    int AddNimbraNode(const TRENode& node, int index, TSidebarZone zone);
    // Shows the tag in the sidebar's tags and moves it to `index` (negative: the end), one less
    // when it stands before that position now.
    int AddTagNode(const TRENode& tag, int index);
    // Each node to the zone it belongs in, unless that zone has it; a tag ends the whole call.
    void AddNodes(const TRENodeVector& nodes);
    // One dropped node added to `zone` before `before` (nil: at the end); false, with nothing
    // changed, when the zone may not take it or has it already.
    bool DropAddItems(const TRENode& node, int index, const TRENode& before, TSidebarZone zone);
    // The zone the node belongs in (0: none).
    TSidebarZone WouldAddToZone(const TRENode& node) const;
    // Whether the node may be dropped into the zone; `allowAnyFile` lets documents and
    // applications into the favourites and the cloud drive.
    bool CanDragAdd(const TRENode& node, TSidebarZone zone, bool allowAnyFile) const;
    // Moves an item of the zone to before `before` (nil: the end).
    void MoveItem(const TRENode& item, const TRENode& before, TSidebarZone zone);
    static bool CanMove(const TRENode& item);
    static bool CanRemove(const TRENode& item);
    bool Remove(const TRENode& node, TSidebarZone zone);
    bool RemoveFavoriteNode(const TRENode& item);
    bool RemoveVolumeNode(const TRENode& item);
    // The drag-out removal: Remove for each item in order.
    void DragRemoveItems(const TRENodeVector& items, TSidebarZone zone);
    // Whether the node is a volume that is the home folder (an encrypted home mounted on its own).
    static bool LooksLikeLockvarHome(const TRENode& node);
    // What a drop into the sidebar asks of the dropped node's view settings (installed by the
    // browser at set-up; without one nothing is written): mark the source as having a custom
    // view style (`markCustomViewStyle`), and set the dropped node's stored view-style version
    // to 1.
    using DroppedNodeViewStyleHook = void (*)(const TRENode& source, const TRENode& dropped,
                                              bool markCustomViewStyle);
    static void SetDroppedNodeViewStyleHook(DroppedNodeViewStyleHook hook);

    // -- Names, actions and opening.
    TString NameForNode(const TRENode& item) const;
    TSidebarActionKind ActionForNode(const TRENode& item) const;
    void PostAction(TSidebarActionKind kind, const TRENode& item);
    bool IsEjectableVolume(const TRENode& item) const;
    static bool ShouldOfferEjectButton(const TRENode& item);
    double ProgressPercentageForNode(const TRENode& item) const;
    bool ProgressCancellableForNode(const TRENode& item) const {
        (void)item;
        return false;
    }
    bool CanTarget(const TRENode& item) const;
    static bool IsBackupDisk(const TRENode& node);
    TRENode GetOpenNode(const TRENode& item, RV_TSidebarViewController* viewController) const;
    bool SelectItem(const TRENode& item, RV_TSidebarViewController* viewController) const;
    static TRENode ClientTarget(RV_TSidebarViewController* viewController);
    static uint32_t ClientViewStyle(RV_TSidebarViewController* viewController);
    static TRENodeVector ClientTargetPath(RV_TSidebarViewController* viewController);
    static TRENodeVector ReduceRootedPath(RV_TSidebarViewController* viewController,
                                          const TRENodeVector& path);
    static void OpenLocation(RV_TSidebarViewController* viewController, const TRENode& node);

    // Tests: the background resolutions of devices items started so far.
    size_t ResolutionsStartedForTesting() const { return fResolutionsStarted; }

protected:
    explicit TSidebarController(TMakeSharedSteps& steps);

private:
    void PostConstruction();
    void NodeAddedRemovedResortedDelayingShared(const TRENode& parent);
    void NodeAddedRemovedResortedCommon(const TRENode& parent);
    void UpdateNimbraSidebarNodeCache();
    void StartResolvingDeviceItem(const TRENode& item);
    // The tags container's children in its order (hidden tags included).
    TRENodeVector TagContainerChildren() const;

    // The lists, in the order the views read them.
    TRENodeVector fFavoriteNodes, fLocationNodes, fTagNodes, fNimbraDriveNodes;
    TRENode fFavoritesContainer;
    std::set<TRENode> fRemoteTargetFavorites;
    unsigned long fMediaBrowserTypes = 0;
    TRENode fMediaGroupNode;
    TRENode fVolumesContainer;
    TRENode fBackupDiskNode;
    TRENodeVector fBackupDisks;
    TRENodeVector fAllLocationNodes, fEjectableLocationNodes;
    TRENodeVector fAllFavoriteNodes, fEjectableFavoriteNodes;
    TRENodeVector fNimbraEntryCache;
    TRENode fSharedNetworkNode;
    uint64_t fNetworkObservationCount = 0;
    bool fHidesSharedNodes = false;
    TRENode fTagsContainer, fAllTagsContainer, fNimbraDriveContainer;
    bool fDevicesPopulated = false, fFavoritesPopulated = false, fTagsPopulated = false,
         fNimbraPopulated = false, fSignedIn = false;
    TRunAfterToken fCompletionTimer;
    std::vector<TNotificationCenterObserver> fObservers;
    bool fConstructing = true;
    double fSuspendedUntil = 0;
    TRunAfterToken fSuspensionTimer;
    std::vector<rstd::unique_function<void()>> fDeferredNotifications;
    TQORef<QOObject> fReachabilityToken;
    bool fNetworkReachable = false;
    // The devices items whose background resolution has not come back (main thread).
    std::set<TRENode> fResolutionsInFlight;
    size_t fResolutionsStarted = 0;
};
