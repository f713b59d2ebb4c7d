// The model's lifetime, zones, zone order, posting and its reactions to node events.
#include "Sidebar/TSidebarController.h"

#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/NodeServices/NodeSidebarContainers.h"
#include "Platform/Defaults/QODistributedNotificationCenter.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QOClock.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/MakeShared.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TBaseFormatter.h"
#include "Sidebar/TMediaGroupNode.h"
#include "Sidebar/TSharedFileList.h"

#include <algorithm>
#include <chrono>

QOString* const kSidebarItemsAddedNotification = QOSTR("sidebarItemsAdded");
QOString* const kSidebarItemsReorderedNotification = QOSTR("sidebarItemsReordered");
QOString* const kSidebarItemsChangedNotification = QOSTR("sidebarItemsChanged");
QOString* const kSidebarItemsRemovedNotification = QOSTR("sidebarItemsRemoved");
QOString* const kSidebarMiscVisibilityChangedNotification = QOSTR("sidebarMiscVisibilityChanged");
QOString* const kSidebarSharedSectionEnabledChangedNotification = QOSTR("sidebarSharedSectionEnabledChanged");

// Guards the gSidebarInstance pointer, not the model's own state.
std::mutex gSidebarInstanceGuard;

namespace {

std::shared_ptr<TSidebarController> gSidebarInstance;

constexpr UDefaults::RegistryID kZoneOrderRegID = UDefaults::RegistryID(304);
// Starting and stopping an observation pass the same options, so that each stop matches its start.
constexpr NodeNotificationOptions kSidebarObserveOptions = 3;
constexpr NodeKindFlags kNodeIsAppLibraryKind = 0x40000000000000;

struct ZoneName {
    TSidebarZone zone;
    const char* name;
};
// The zone-order names, in the table's order.
constexpr ZoneName kZoneToPrefMap[] = {
    {2, "favorites"}, {1, "devices"}, {4, "nimbra_drive"}, {3, "tags"}, {5, "media_browser"}};

// Empty means not read yet. That works as a marker because SidebarZoneOrderFromStoredValue returns
// all five zones whatever was stored.
std::vector<TSidebarZone> gZoneOrderPrefCache;

// Order counts: the same nodes in another sequence are a different list, so a reordering is
// reported as a change. The size test comes first because std::equal with three iterators would
// read past the end of a shorter b.
bool SameList(const TRENodeVector& a, const TRENodeVector& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

} // namespace

// -- Zone order.

std::vector<TSidebarZone> SidebarZoneOrderFromStoredValue(const QOObject* stored) {
    // Stored names come first in their stored order, then the missing zones are put in. Stored
    // "tags", "devices" gives 3, 1; zone 2 goes to the end (3, 1, 2), zone 4 to index 1 (3, 4, 1,
    // 2) and zone 5 to the end, so the result is 3, 4, 1, 2, 5. A value that is no array gives 2,
    // 4, 1, 5, 3.
    std::vector<TSidebarZone> order;
    if (QOArray* names = qo_cast<QOArray>(const_cast<QOObject*>(stored))) {
        for (QOUInteger i = 0; i < names->count(); ++i) {
            QOString* text = qo_cast<QOString>(names->objectAtIndex(i));
            if (!text) continue;
            const TString name(text);
            // Unknown names match no entry and are dropped. A name stored twice keeps its first
            // place.
            for (const ZoneName& entry : kZoneToPrefMap)
                if (name == TString(entry.name) &&
                    std::find(order.begin(), order.end(), entry.zone) == order.end())
                    order.push_back(entry.zone);
        }
    }
    const auto insertMissing = [&order](TSidebarZone zone, size_t index) {
        if (std::find(order.begin(), order.end(), zone) != order.end()) return;
        // The index is clamped to the size, so the huge `end` value means append and index 1 is
        // valid even for a short list.
        order.insert(order.begin() + static_cast<long>(std::min(index, order.size())), zone);
    };
    const size_t end = static_cast<size_t>(-1);
    // The order of these calls shapes the default. Zone 2 goes in before zone 4 so that there is
    // an entry for zone 4 to follow.
    insertMissing(2, end);
    insertMissing(4, 1);
    insertMissing(1, end);
    insertMissing(5, end);
    insertMissing(3, end);
    return order;
}

// The result refers to the cache itself, so a later forced read or SetSidebarZoneOrder changes
// what the caller sees. Copy it to keep an order.
const std::vector<TSidebarZone>& SidebarZoneOrder(bool force) {
    if (force) gZoneOrderPrefCache.clear();
    if (!gZoneOrderPrefCache.empty()) return gZoneOrderPrefCache;
    RV_TUserDefaults::synchronize(QOClassMsg{});
    gZoneOrderPrefCache =
        SidebarZoneOrderFromStoredValue(RV_TUserDefaults::objectForRegID(QOClassMsg{}, kZoneOrderRegID));
    return gZoneOrderPrefCache;
}

TString SidebarZoneOrderName(TSidebarZone zone) {
    for (const ZoneName& entry : kZoneToPrefMap)
        if (entry.zone == zone) return TString(entry.name);
    return TString();
}

// The cache takes the order as given, while zones without a name in the table are left out of the
// stored array.
void SetSidebarZoneOrder(const std::vector<TSidebarZone>& order) {
    gZoneOrderPrefCache = order;
    std::vector<TString> names;
    std::vector<const QOObject*> objects;
    for (TSidebarZone zone : order) {
        names.push_back(SidebarZoneOrderName(zone));
        if (names.back().Length() == 0) names.pop_back();
    }
    // The pointers are borrowed from `names`, so that vector must be complete before this loop and
    // stay alive until the array has been built.
    for (const TString& name : names)
        objects.push_back(reinterpret_cast<const QOObject*>(name.StringRef()));
    QOArray* array = QOArray::arrayWithObjects_count(objects.data(), objects.size());
    RV_TUserDefaults::setArray_forRegID(reinterpret_cast<KFArrayRef>(array), kZoneOrderRegID);
    RV_TUserDefaults::synchronize(QOClassMsg{});
    // Posted last, after the value has been stored and synchronized, so that a process that
    // rereads the order on this notification finds the new one.
    QODistributedNotificationCenter::defaultCenter()->postNotificationName_object(
        QOSTR("kRovanPreferencesChangedNotification"), QOSTR("SidebarZoneOrder1"));
}

// -- Lifetime.

std::shared_ptr<TSidebarController> TSidebarController::Instance(bool create) {
    // The lock is held through the whole construction, so two first callers get the same model.
    // The mutex is not recursive: a call to Instance from the construction steps would lock it
    // twice on one thread. With `create` false the result is null while no model exists.
    std::lock_guard<std::mutex> lock(gSidebarInstanceGuard);
    if (!gSidebarInstance && create) gSidebarInstance = MakeShared<TSidebarController>();
    return gSidebarInstance;
}

void TSidebarController::Finalize() {
    // Takes over the global reference. If someone else still holds the model, it lives until that
    // holder lets go, and meanwhile Instance(true) would make a second one.
    std::shared_ptr<TSidebarController> last;
    {
        std::lock_guard<std::mutex> lock(gSidebarInstanceGuard);
        last.swap(gSidebarInstance);
    }
    // Released outside the guard: the destructor stops observations.
}

TSidebarController::TSidebarController(TMakeSharedSteps& steps) : TNodeObserver(steps) {
    // Keeps UpdateSidebarLists from posting until PostConstruction has finished and clears the
    // flag.
    fConstructing = true;
    fVolumesContainer = TRENodeFactory::SidebarVolumesContainer();
    fFavoritesContainer = TRENodeFactory::SidebarFavoritesContainer();
    fTagsContainer = TRENodeFactory::SidebarTagsContainer();
    fAllTagsContainer = TRENodeFactory::AllTagsContainer();
    fNimbraDriveContainer = TRENodeFactory::NimbraDriveContainer();
    // Read here so that the first UpdateSidebarLists has a state to compare with and does not take
    // the initial sign-in for a change.
    fSignedIn = RV_TNimbraAccountManager::signedInNimbra();
    // Put off to a later step because PostConstruction uses SharedSelf, which needs the owning
    // shared pointer, and that does not exist while the constructor runs.
    steps.push_back([this] { PostConstruction(); });
}

void TSidebarController::PostConstruction() {
    // Runs under gSidebarInstanceGuard: nothing here asks for the model.
    for (const TRENode& node :
         {fVolumesContainer, fFavoritesContainer, TRENodeFactory::Computer(), fTagsContainer,
          fAllTagsContainer, fNimbraDriveContainer, TRENodeFactory::ContainersOnMySolenNode(true)})
        if (node) StartObservingNode(node, kSidebarObserveOptions);

    // The callbacks below hold the model weakly. Those kept in fObservers would otherwise form a
    // cycle with it, and a timer that fires late simply finds nothing to lock.
    std::weak_ptr<TSidebarController> weak = SharedSelf<TSidebarController>();
    {
        TNotificationCenterObserver observer;
        observer.StartObservingPriv(
            TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>([weak] {
                if (std::shared_ptr<TSidebarController> model = weak.lock()) model->UpdateSidebarLists();
            })),
            TString(kSidebarMiscVisibilityChangedNotification), TString(),
            QONotificationSuspensionBehaviorDeliverImmediately);
        fObservers.push_back(std::move(observer));
    }
    StartObserving(
        fObservers, TString(kNimbraLoginChangeNotification),
        [weak] {
            if (std::shared_ptr<TSidebarController> model = weak.lock()) model->NimbraIdentityChanged();
        },
        nullptr);

    fReachabilityToken = VTAddNetworkReachabilityObserverGlue([weak](signed char reachable) {
        // The field is written and the notification posted inside the main-thread block, whatever
        // thread the reachability callback arrives on. The model is locked only there, so a
        // callback queued before its destruction does nothing.
        CallOnMainThreadHelper(rstd::unique_function<void()>([weak, reachable] {
                                   if (std::shared_ptr<TSidebarController> model = weak.lock()) {
                                       model->fNetworkReachable = reachable != 0;
                                       model->PostSidebarUpdateNotification(kSidebarItemsAddedNotification, 0,
                                                                            TRENode());
                                   }
                               }),
                               true);
    });

    // The network counts as reachable until the observer reports otherwise.
    fNetworkReachable = true;
    UpdateSidebarLists();
    // The lists read while constructing post nothing, and so skip the cache of cloud entries too.
    UpdateNimbraSidebarNodeCache();

    // Sets a limit on the wait for slow zones. PostUpdatesIfNeeded drops changes until the model
    // is fully populated, so without this timer one zone that does not answer would hold back the
    // others.
    fCompletionTimer = TRunAfter::Post(std::chrono::milliseconds(100), [weak] {
        if (std::shared_ptr<TSidebarController> model = weak.lock())
            if (!model->FullyPopulated()) model->ForceFullyPopulated();
    });
    fConstructing = false;
}

TSidebarController::~TSidebarController() {
    TRunAfter::Cancel(fCompletionTimer, true);
    TRunAfter::Cancel(fSuspensionTimer, true);
    // Notifications still waiting for the end of a suspension are discarded, not posted.
    fDeferredNotifications.clear();
    if (fReachabilityToken) VTRemoveNetworkReachabilityObserverGlue(fReachabilityToken.get());
    for (const TRENode& node :
         {fTagsContainer, fAllTagsContainer, fVolumesContainer, fFavoritesContainer,
          TRENodeFactory::Computer(), fNimbraDriveContainer, TRENodeFactory::ContainersOnMySolenNode(false)})
        if (node) StopObservingNode(node, kSidebarObserveOptions);
    // The network node is observed only between StartObservingNetwork and its last matching stop,
    // so the count decides whether there is an observation to end.
    if (fSharedNetworkNode && fNetworkObservationCount > 0)
        StopObservingNode(fSharedNetworkNode, kSidebarObserveOptions);
    TVolumeSharedFileList::Finalize();
    // The group holds its media nodes and each media node holds its parent. Emptying the children
    // undoes that mutual hold.
    if (fMediaGroupNode) TMediaGroupNode::AboutToTearDown(fMediaGroupNode);
}

// -- Zones.

TString TSidebarController::NameForZone(TSidebarZone zone) {
    const char* key = nullptr;
    switch (zone) {
    case 1:
        key = "SD5";
        break;
    case 2:
        key = "SD8.1";
        break;
    case 3:
        key = "SD8.3";
        break;
    case 4:
        key = "SD8.4";
        break;
    case 5:
        key = "SD8.2";
        break;
    default:
        return TString();
    }
    return LocalizedStringOrKey(TString(key));
}

// Zone 5, the media browser, falls to the default and gets the nil node, since its group is kept
// apart in fMediaGroupNode.
TRENode TSidebarController::ContainerForZone(TSidebarZone zone) const {
    switch (zone) {
    case 1:
        return fVolumesContainer;
    case 2:
        return fFavoritesContainer;
    case 3:
        return fTagsContainer;
    case 4:
        return fNimbraDriveContainer;
    default:
        return TRENode();
    }
}

TRENodeVector TSidebarController::VisibleNodeListForZone(TSidebarZone zone) const {
    switch (zone) {
    case 1:
        return fLocationNodes;
    case 2:
        return fFavoriteNodes;
    case 3:
        return fTagNodes;
    case 4:
        return fNimbraDriveNodes;
    default:
        return TRENodeVector();
    }
}

// Only zones 1 to 4 have a node list here, so zone 5 reports false whatever the media group
// contains.
bool TSidebarController::ZoneShowing(TSidebarZone zone) const {
    if (zone < 1 || zone > 4) return false;
    return !VisibleNodeListForZone(zone).empty();
}

// The Nimbra list counts only while signed in. A sign-in can therefore turn this false again and
// hold back posts until that list has arrived or ForceFullyPopulated has run.
bool TSidebarController::FullyPopulated() const {
    return fDevicesPopulated && fFavoritesPopulated && fTagsPopulated && (!fSignedIn || fNimbraPopulated);
}

void TSidebarController::SetHidesSharedNodes(bool hides) {
    if (fHidesSharedNodes == hides) return;
    fHidesSharedNodes = hides;
    // Names zone 1 because the shared network's nodes are listed among the locations.
    PostSidebarUpdateNotification(kSidebarItemsAddedNotification, 1, TRENode());
}

bool TSidebarController::IsNimbraOutOfQuota() const {
    return RV_TNimbraAccountManager::accountIsOverQuota();
}

// -- Network observation.

void TSidebarController::StartObservingNetwork(bool expanded) {
    // Fetched on demand. If no node is available the call returns before counting, so the count
    // covers only starts that had a node.
    if (!fSharedNetworkNode) fSharedNetworkNode = TRENodeFactory::SidebarSharedNetwork();
    if (!fSharedNetworkNode) return;
    if (expanded)
        TNodeObserver::SetSidebarSharedSectionIsExpanded(true);
    else
        TNodeObserver::UpdateNetworkBrowserMode();
    // Starts are counted and only the first one observes. Two starts and two stops take the count
    // through 1, 2, 1, 0, with the observation ending at the last step.
    if (fNetworkObservationCount++ == 0) StartObservingNode(fSharedNetworkNode, kSidebarObserveOptions);
}

void TSidebarController::StopObservingNetwork(bool expanded) {
    if (fSharedNetworkNode) {
        // The first test keeps a surplus stop from taking the count below zero. The second
        // compares the value before the decrement, so it holds only for the last stop.
        if (fNetworkObservationCount > 0 && fNetworkObservationCount-- == 1) {
            StopObservingNode(fSharedNetworkNode, kSidebarObserveOptions);
            // With the member nil, late events from the old node no longer match it, and the next
            // start fetches the node afresh.
            fSharedNetworkNode = TRENode();
        }
        if (expanded) TNodeObserver::SetSidebarSharedSectionIsExpanded(false);
    }
    UpdateSidebarLists();
}

// -- Rebuilding and posting.

void TSidebarController::UpdateSidebarLists() {
    const bool wasSignedIn = fSignedIn;
    fSignedIn = RV_TNimbraAccountManager::signedInNimbra();
    const bool signedInChanged = wasSignedIn != fSignedIn;
    UpdateBackupDiskList();
    // Taken after fSignedIn has been refreshed, because FullyPopulated depends on it. Taken
    // earlier, a sign-in would itself look like a change of population at the end of this method.
    const bool wasPopulated = FullyPopulated();
    std::vector<std::pair<TSidebarZone, TRENode>> changes;

    {
        auto [visible, all, ejectable] = GetUpdatedFavoritesNodeList();
        if (!SameList(visible, fFavoriteNodes) || !SameList(ejectable, fEjectableFavoriteNodes) ||
            !SameList(all, fAllFavoriteNodes)) {
            fFavoriteNodes = std::move(visible);
            fAllFavoriteNodes = std::move(all);
            fEjectableFavoriteNodes = std::move(ejectable);
            changes.emplace_back(2, TRENode());
        }
    }
    if (!fSignedIn) {
        // While signed out, the app library leads the favourites. The index test keeps it from
        // being put in again when the list already has it.
        const TRENode appLibrary = TRENodeFactory::OnMySolenAppLibraryNode();
        if (appLibrary && FindMatchingFavoriteNodeIndex(appLibrary) == -1)
            fFavoriteNodes.insert(fFavoriteNodes.begin(), appLibrary);
    }
    {
        TRENodeVector nimbra = GetUpdatedNimbraDesktopNodeList();
        // A change of sign-in reports zones 4 and 1 even when their lists came out the same.
        if (!SameList(nimbra, fNimbraDriveNodes) || signedInChanged) {
            fNimbraDriveNodes = std::move(nimbra);
            changes.emplace_back(4, TRENode());
        }
    }
    {
        auto [visible, all, ejectable] = GetUpdatedLocationNodeList();
        const bool shown =
            !SameList(visible, fLocationNodes) || !SameList(ejectable, fEjectableLocationNodes);
        if (shown || signedInChanged || !SameList(all, fAllLocationNodes)) {
            fLocationNodes = std::move(visible);
            fAllLocationNodes = std::move(all);
            fEjectableLocationNodes = std::move(ejectable);
            // A difference in the full list alone is stored but not reported, since neither the
            // visible nor the ejectable locations changed. Favourites differ: there a change in
            // any of the three lists is reported.
            if (shown || signedInChanged) changes.emplace_back(1, TRENode());
        }
    }
    {
        TRENodeVector tags = GetUpdatedTagNodeList();
        if (!SameList(tags, fTagNodes)) {
            fTagNodes = std::move(tags);
            changes.emplace_back(3, TRENode());
        }
    }
    // Zone 0 stands for the whole sidebar. Changes dropped while a zone was missing are made good
    // by this entry once the last one arrives.
    if (FullyPopulated() != wasPopulated) changes.emplace_back(0, TRENode());
    if (!fConstructing && !changes.empty()) {
        // Refreshed before posting, because observers run during the post and may ask about the
        // new entries.
        UpdateNimbraSidebarNodeCache();
        PostUpdatesIfNeeded(kSidebarItemsAddedNotification, changes);
    }
}

void TSidebarController::PostUpdatesIfNeeded(QOString* name,
                                             const std::vector<std::pair<TSidebarZone, TRENode>>& changes) {
    // One change is posted with its own zone; two or more merge into a single zone 0 post. If the
    // tags complete the population, the changes are 3 and 0, and listeners get one notification
    // for everything.
    if (!FullyPopulated() || changes.empty()) return;
    if (changes.size() == 1)
        PostSidebarUpdateNotification(name, changes.front().first, changes.front().second);
    else
        PostSidebarUpdateNotification(name, 0, TRENode());
}

void TSidebarController::PostSidebarUpdateNotification(QOString* name, TSidebarZone zone,
                                                       const TRENode& node) {
    // Stays null for zone 0, so the notification carries no "sectionID" at all.
    TQORef<QODictionary> info;
    if (zone != 0)
        info = TQORef<QODictionary>(QODictionary::dictionaryWithObject_forKey(
            QONumber::numberWithUnsignedLongLong(static_cast<uint32_t>(zone)), QOSTR("sectionID")));
    TQORef<RVNode> object(node.GetRVNode());
    if (fSuspendedUntil > QOClockNow()) {
        // The node and the dictionary are kept alive by the captured references. The name is
        // captured as a bare pointer, so it must outlive the suspension, as the constants at the
        // top do.
        fDeferredNotifications.push_back([name, object, info] {
            QONotificationCenter::defaultCenter()->postNotificationName_object_userInfo(name, object.get(),
                                                                                        info.get());
        });
        return;
    }
    QONotificationCenter::defaultCenter()->postNotificationName_object_userInfo(name, object.get(),
                                                                                info.get());
}

void TSidebarController::PostSidebarUpdateNotification(QOString* name, const TRENode& container,
                                                       const TRENode& node) {
    // Only the tags container is turned into its own zone. Changes under any other container go
    // out as zone 0, with the node telling what changed.
    PostSidebarUpdateNotification(name, container == fTagsContainer ? 3 : 0, node);
}

void TSidebarController::SuspendNotificationsFor(double seconds) {
    // Suspending for 1 second at time 0 and for 5 seconds at 0.5 moves the end to 5.5. The first
    // timer still posts at 1.0 what has gathered so far, and what arrives after that waits for the
    // second.
    fSuspendedUntil = QOClockNow() + seconds;
    std::weak_ptr<TSidebarController> weak = SharedSelf<TSidebarController>();
    // A later suspension starts its own timer; this one still flushes at its own time.
    fSuspensionTimer = TRunAfter::Post(std::chrono::duration<double>(seconds), [weak] {
        std::shared_ptr<TSidebarController> model = weak.lock();
        if (!model) return;
        std::vector<rstd::unique_function<void()>> deferred;
        // Swapped out before the loop, because an observer may cause a new notification that is
        // deferred into the member vector while this one is being walked.
        deferred.swap(model->fDeferredNotifications);
        for (rstd::unique_function<void()>& post : deferred)
            post();
    });
}

bool TSidebarController::TryUpdatingFullyPopulatedState() {
    // Only zones not yet populated are read again; the others keep their lists. Nothing is posted
    // until all are ready, and then one zone 0 notification covers them.
    if (!fDevicesPopulated) {
        auto [visible, all, ejectable] = GetUpdatedLocationNodeList();
        fLocationNodes = std::move(visible);
        fAllLocationNodes = std::move(all);
        fEjectableLocationNodes = std::move(ejectable);
    }
    if (!fFavoritesPopulated) {
        auto [visible, all, ejectable] = GetUpdatedFavoritesNodeList();
        fFavoriteNodes = std::move(visible);
        fAllFavoriteNodes = std::move(all);
        fEjectableFavoriteNodes = std::move(ejectable);
    }
    if (!fTagsPopulated) fTagNodes = GetUpdatedTagNodeList();
    if (fSignedIn && !fNimbraPopulated) fNimbraDriveNodes = GetUpdatedNimbraDesktopNodeList();
    if (!FullyPopulated()) return false;
    PostSidebarUpdateNotification(kSidebarItemsAddedNotification, 0, TRENode());
    return true;
}

bool TSidebarController::TryUpdatingShared() {
    auto [visible, all, ejectable] = GetUpdatedLocationNodeList();
    // The result covers only the visible locations. All three lists are stored either way and
    // nothing is posted here, so a caller learns of other differences only by reading the lists.
    const bool changed = !SameList(visible, fLocationNodes);
    fLocationNodes = std::move(visible);
    fAllLocationNodes = std::move(all);
    fEjectableLocationNodes = std::move(ejectable);
    return changed;
}

void TSidebarController::ForceFullyPopulated() {
    fDevicesPopulated = fFavoritesPopulated = fTagsPopulated = true;
    // Left alone while signed out, so that a later sign-in still waits for a real Nimbra list.
    if (fSignedIn) fNimbraPopulated = true;
    PostSidebarUpdateNotification(kSidebarItemsAddedNotification, 0, TRENode());
}

void TSidebarController::NimbraIdentityChanged() {
    std::weak_ptr<TSidebarController> weak = SharedSelf<TSidebarController>();
    // Goes through a timer without delay, so the rebuild does not run inside the login
    // notification's own delivery.
    TRunAfter::Post(std::chrono::seconds(0), [weak] {
        if (std::shared_ptr<TSidebarController> model = weak.lock()) model->UpdateSidebarLists();
    });
}

void TSidebarController::UpdateIconForFavoritesNode(const TRENode& node) {
    // A node with no counterpart among the favourites gives the nil node, and then nothing is
    // posted.
    if (const TRENode item = VirtualChild(fFavoritesContainer, node).value_or(TRENode()))
        PostSidebarUpdateNotification(kSidebarItemsChangedNotification, 0, item);
}

void TSidebarController::UpdateBackupDiskList() {
    // Backup state changes empty the cache; the backup disks are found again on demand.
    fBackupDiskNode = TRENode();
    fBackupDisks.clear();
}

void TSidebarController::UpdateNimbraSidebarNodeCache() {
    // Rebuilt from the visible favourites and the drive list, so it has to run after either of
    // them changes. An entry present in both lists is cached twice.
    fNimbraEntryCache.clear();
    for (const TRENodeVector* list : {&fFavoriteNodes, &fNimbraDriveNodes})
        for (const TRENode& item : *list)
            if (IsNimbraSidebarEntry(item)) fNimbraEntryCache.push_back(item);
}

// -- Node events.

void TSidebarController::NodeAdded(const TRENode& parent, const TRENode& child) {
    (void)child;
    NodeAddedRemovedResortedDelayingShared(parent);
}

void TSidebarController::NodeOpenSyncCompleted(const TRENode& node) {
    NodeAddedRemovedResortedDelayingShared(node);
}

void TSidebarController::NodeOpenChildListUpdated(const TRENode& node) {
    NodeAddedRemovedResortedDelayingShared(node);
}

void TSidebarController::NodeDeleted(const TRENode& parent, const TRENode& child) {
    (void)child;
    // Removals skip the delay that additions under the network node get, so a vanished server
    // leaves the lists at once.
    NodeAddedRemovedResortedCommon(parent);
}

void TSidebarController::NodeAddedRemovedResortedDelayingShared(const TRENode& parent) {
    if (parent && parent == fSharedNetworkNode) {
        std::weak_ptr<TSidebarController> weak = SharedSelf<TSidebarController>();
        // Copied because the parameter is a reference that need not outlive this call. Each event
        // starts its own timer; of several passes in a row, those that find the same lists post
        // nothing. If the observation has ended meanwhile, the node matches no container and only
        // the Nimbra list is checked.
        TRENode node = parent;
        TRunAfter::Post(std::chrono::milliseconds(300), [weak, node] {
            if (std::shared_ptr<TSidebarController> model = weak.lock())
                model->NodeAddedRemovedResortedCommon(node);
        });
        return;
    }
    NodeAddedRemovedResortedCommon(parent);
}

void TSidebarController::NodeAddedRemovedResortedCommon(const TRENode& parent) {
    const bool wasPopulated = FullyPopulated();
    std::vector<std::pair<TSidebarZone, TRENode>> changes;
    // Each comparison first tests that the parent is not nil, because members such as
    // fSharedNetworkNode can be nil too and would otherwise match a nil parent.
    if (parent && (parent == fTagsContainer || parent == fAllTagsContainer)) {
        TRENodeVector tags = GetUpdatedTagNodeList();
        if (!SameList(tags, fTagNodes)) {
            fTagNodes = std::move(tags);
            changes.emplace_back(3, TRENode());
        }
    } else if (parent && parent == fFavoritesContainer) {
        auto [visible, all, ejectable] = GetUpdatedFavoritesNodeList();
        if (!SameList(visible, fFavoriteNodes) || !SameList(ejectable, fEjectableFavoriteNodes) ||
            !SameList(all, fAllFavoriteNodes)) {
            fFavoriteNodes = std::move(visible);
            fAllFavoriteNodes = std::move(all);
            fEjectableFavoriteNodes = std::move(ejectable);
            changes.emplace_back(2, TRENode());
        }
    } else if (parent && (parent == fSharedNetworkNode || parent == fVolumesContainer)) {
        auto [visible, all, ejectable] = GetUpdatedLocationNodeList();
        const bool shown =
            !SameList(visible, fLocationNodes) || !SameList(ejectable, fEjectableLocationNodes);
        if (shown || !SameList(all, fAllLocationNodes)) {
            fLocationNodes = std::move(visible);
            fAllLocationNodes = std::move(all);
            fEjectableLocationNodes = std::move(ejectable);
            if (shown) changes.emplace_back(1, TRENode());
        }
    }
    {
        // Checked for every event, whatever the parent, so even an event with an unknown or nil
        // parent can report zone 4.
        TRENodeVector nimbra = GetUpdatedNimbraDesktopNodeList();
        if (!SameList(nimbra, fNimbraDriveNodes)) {
            fNimbraDriveNodes = std::move(nimbra);
            changes.emplace_back(4, TRENode());
        }
    }
    if (FullyPopulated() != wasPopulated) changes.emplace_back(0, TRENode());
    UpdateNimbraSidebarNodeCache();
    PostUpdatesIfNeeded(kSidebarItemsAddedNotification, changes);
}

void TSidebarController::NodeChanged(const TRENode& parent, const TRENode& node, unsigned int property) {
    if (node.IsWaveloNode()) return;
    if (parent && parent == fSharedNetworkNode) {
        // Changes to the network node itself are ignored; only its children appear as items.
        if (node == parent) return;
        switch (property) {
        case 'dnam':
        case 'icon':
        case 'msrp':
        case 'pnam':
        case 'stgr':
        case 'sbic':
            break;
        default:
            return;
        }
        auto [visible, all, ejectable] = GetUpdatedLocationNodeList();
        (void)all;
        // The fresh lists serve only for comparison. If they match, the item alone is reported as
        // changed. If not, the common pass reads them again, stores them and reports the zone, so
        // the stored lists stay untouched here for it to find the difference.
        if (SameList(visible, fLocationNodes) && SameList(ejectable, fEjectableLocationNodes))
            PostSidebarUpdateNotification(kSidebarItemsChangedNotification, parent, node);
        else
            NodeAddedRemovedResortedCommon(parent);
        return;
    }
    switch (property) {
    case 'aumt':
        PostSidebarUpdateNotification(kSidebarItemsChangedNotification, parent, node);
        return;
    case 'bUpS':
        // The cache is emptied for every node with this property, even one outside the volumes.
        // Such a node then goes on to the container checks below.
        UpdateBackupDiskList();
        if (parent && parent == fVolumesContainer) {
            PostSidebarUpdateNotification(kSidebarItemsChangedNotification, parent,
                                          SidebarNodeForTargetNode(node));
            return;
        }
        break;
    case 'ivsb':
    case 'tsbr':
        // This property can change which items are listed, not just how one looks, so the parent's
        // lists are compared in full.
        NodeAddedRemovedResortedCommon(parent);
        return;
    case 'inpr':
        PostSidebarUpdateNotification(kSidebarItemsChangedNotification, parent,
                                      SidebarNodeForTargetNode(node));
        return;
    default:
        break;
    }
    if (!parent) return;
    if (parent == fTagsContainer) {
        // A tag that is not among the visible ones has no item to redraw, so its change is
        // dropped.
        if (std::find(fTagNodes.begin(), fTagNodes.end(), node) != fTagNodes.end())
            PostSidebarUpdateNotification(kSidebarItemsChangedNotification, parent, node);
        return;
    }
    // Serves only as a found marker: -1 means that the node has no item in its container's list,
    // and the position itself is not used.
    int32_t index = -1;
    if (parent == fFavoritesContainer)
        index = FindMatchingFavoriteNodeIndex(node);
    else if (parent == fVolumesContainer)
        index = FindMatchingVolumeNodeIndex(node);
    else if (parent == fNimbraDriveContainer)
        index = FindMatchingNimbraDriveNodeIndex(node);
    else
        return;
    // Before full population no single item is reported; the zone 0 notification that ends that
    // phase covers them all.
    if (index != -1 && FullyPopulated())
        PostSidebarUpdateNotification(kSidebarItemsChangedNotification, parent, node);
}

void TSidebarController::AliasTargetChanged(const TRENode& node) {
    if (node.IsWaveloNode()) return;
    if (node.NodeIsAny(kNodeIsAppLibraryKind)) {
        UpdateSidebarLists();
        return;
    }
    const TRENode parent = node.GetParent();
    const bool favorite = parent && parent == fFavoritesContainer;
    const bool nimbra = parent && parent == fNimbraDriveContainer;
    if (!favorite && !nimbra) return;
    if (const TRENode target = TargetNodeForSidebarNode(node)) {
        if (nimbra) return;
        if (target.IsRemote()) {
            // Remembers that this favourite once led to a remote target, for the time when the
            // target can no longer be resolved.
            fRemoteTargetFavorites.insert(node);
            UpdateSidebarLists();
        }
        return;
    }
    // Reached only when the target does not resolve. A favourite recorded as remote stays, since
    // its server may just be disconnected: one that once resolved to a server folder is kept,
    // while one whose local folder is gone is removed. Nimbra entries are removed without that
    // test.
    if (nimbra)
        NodeRemoveVirtualNode(node.GetNodeRef());
    else if (!fRemoteTargetFavorites.count(node))
        RemoveFavoriteNode(node);
    UpdateSidebarLists();
}
