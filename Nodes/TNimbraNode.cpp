/*
 * Makes, hands out and tears down the process's one node for the cloud drive, and merges the cloud
 * libraries into the listing of the documents folder it proxies. LiveNimbraNode picks between the
 * root and the placeholder and makes either one on first need. The root registers with the folder,
 * the libraries container, the cloud roots and each library's resolved target. Their events arrive
 * in the same Node... methods, which update the library state under fLibrariesLock and then
 * forward events naming the client node. NewIterator and the size answers read that state.
 * TearDown undoes the registrations and has to run with sNimbraNodeMutex held.
 */
#include "Nodes/TNimbraNode.h"

#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TNodeIterator.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeIterator.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/TDropOperation.h"
#include "Shared/TString.h"
#include "Shared/Tavin/TImageUtilities.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Guards the root, its client node and the placeholder, and their making and tear-down. Never
// destroyed (it may be asked while the process exits).
std::mutex& sNimbraNodeMutex() {
    static std::mutex* const sMutex = new std::mutex;
    return *sMutex;
}

// The placeholder's client node: nil until first needed, then kept for the process.
TRENode& sNimbraPlaceHolderClientNode() {
    // Callers hold sNimbraNodeMutex while they use the returned reference, so the lazy fill in
    // LiveNimbraNode needs no guard of its own.
    static TRENode* const sNode = new TRENode;
    return *sNode;
}

// The options the root and the library observer register with: the node, its children and
// their properties; the documents folder also asks for open syncs; containers the node and its
// children.
constexpr NodeNotificationOptions kCloudRootOptions = 7;
constexpr NodeNotificationOptions kCloudDocumentsOptions = 0x13;
constexpr NodeNotificationOptions kContainerOptions = 3;

// A cloud library container (a folder that stands for an application's library).
constexpr NodeKindFlags kCloudLibraryContainerKind = 0x1000000000000ull;

} // namespace

// A plain pointer that owns nothing: the constructor sets it, TearDown clears it, and
// sNimbraClientNode holds the reference that keeps the root alive.
TNimbraNode* TNimbraNode::sNimbraNode = nullptr;
TRENode* const TNimbraNode::sNimbraClientNode = new TRENode;

// -- The library observer

TNimbraNode::TLibraryObserver::TLibraryObserver(TMakeSharedSteps& steps, TNimbraNode* node)
    : TNodeObserver(steps), fNimbraNode(node) {
    SetClearObserversOnNodeDeleted(false);
}

// This and the next three handlers pass events of the cloud roots and library targets to the
// methods that also take events of the folder and the container. Those methods therefore have to
// tell the sources apart by comparing the nodes they are given.
void TNimbraNode::TLibraryObserver::NodeAdded(const TRENode& parent, const TRENode& child) {
    fNimbraNode->NodeAdded(parent, child);
}

void TNimbraNode::TLibraryObserver::NodeChanged(const TRENode& parent, const TRENode& child,
                                                unsigned int property) {
    fNimbraNode->NodeChanged(parent, child, property);
}

void TNimbraNode::TLibraryObserver::NodeDeleted(const TRENode& parent, const TRENode& child) {
    fNimbraNode->NodeDeleted(parent, child);
}

void TNimbraNode::TLibraryObserver::NodeOpenSyncCompleted(const TRENode& node) {
    fNimbraNode->NodeOpenSyncCompleted(node);
}

// -- Class operations

TRENode TNimbraNode::LiveNimbraNode() {
    // Held while the root is built as well, so two threads cannot each make one. The mutex is not
    // recursive: nothing the constructor runs on this thread may call back into a function that
    // takes it.
    std::lock_guard lock(sNimbraNodeMutex());
    if (RV_TNimbraAccountManager::showNimbraDriveContent()) {
        if (sNimbraNode) return *sNimbraClientNode;
        const TRENode folder = TRENodeFactory::LiveVaultine();
        if (!folder) return TRENode();
        *sNimbraClientNode = MakeInstance<TNimbraNode>(folder).first;
        return *sNimbraClientNode;
    }
    TRENode& placeholder = sNimbraPlaceHolderClientNode();
    if (!placeholder) {
        auto made = MakeInstance<TNimbraPlaceHolder>();
        // The name is set only when the placeholder is made; later calls return the same node
        // without looking the text up again.
        if (made.second) made.second->SetEmptyName(NimbraName());
        placeholder = std::move(made.first);
    }
    return placeholder;
}

bool TNimbraNode::IsLiveNimbraNode(const TRENode& node) {
    if (!node) return false;
    std::lock_guard lock(sNimbraNodeMutex());
    // Both singletons are tested whichever is currently shown, so a root made earlier still counts
    // while the placeholder stands in. After TearDown sNimbraNode is null and the old client node
    // no longer matches.
    if (sNimbraNode && node == *sNimbraClientNode) return true;
    const TRENode& placeholder = sNimbraPlaceHolderClientNode();
    return placeholder && node == placeholder;
}

bool TNimbraNode::IsAnNimbraDriveNode(const TRENode& node) {
    // Asks the custom node itself instead of comparing with the singletons, so no mutex is needed
    // and a root that has been torn down still answers true.
    if (const TCustomNode* custom = TCustomNode::Find(node); custom && custom->IsNimbraTop()) return true;
    if (UseStorlinkFramework()) return TRENodeFactory::IsNimbraStorlinkRootNode(node);
    return false;
}

TRENodeVector TNimbraNode::TheOriginalNimbraLibraries() {
    // Keeps the root from being torn down during the copy. NimbraLibraries takes fLibrariesLock
    // inside, which is the permitted order of the two locks.
    std::lock_guard lock(sNimbraNodeMutex());
    return sNimbraNode ? sNimbraNode->NimbraLibraries() : TRENodeVector();
}

TString TNimbraNode::NimbraName() {
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(KFSTR("NE85.2"), LocalizationTable(1)));
    return text ? TString(text.get()) : TString("NE85.2");
}

void TNimbraNode::Finalize() {
    TRENode client;
    {
        std::lock_guard lock(sNimbraNodeMutex());
        // Sets fTornDown, so the NodeAboutToBeDeleted that follows the last release does not stop
        // the registrations a second time.
        if (sNimbraNode) sNimbraNode->TearDown();
        client = std::move(*sNimbraClientNode);
        *sNimbraClientNode = TRENode();
    }
    // Outside the mutex: the last release runs NodeAboutToBeDeleted, which takes it.
    client = TRENode();
}

// -- Making the root

TNimbraNode::TNimbraNode(const TRENode& folder)
    : TProxyNode(folder), fLibraryObserver(MakeShared<TLibraryObserver>(this)) {
    // Published before construction ends; LiveNimbraNode holds sNimbraNodeMutex around the making,
    // so functions that take the mutex do not see a half-built root.
    sNimbraNode = this;
    ObserverAdaptorForObserving().SetClearObserversOnNodeDeleted(false);
    if (folder) ObserverAdaptorForObserving().StartObservingNode(folder, kCloudDocumentsOptions);
    const TRENode container = TRENodeFactory::LiveVaultineRepositoryContainer();
    {
        std::lock_guard lock(fLibrariesLock);
        fLibrariesContainer = container;
    }
    // Observed only after fLibrariesContainer is stored, because NodeAdded, NodeDeleted and
    // NodeChanged recognise the container's events by comparing with that field.
    if (container) ObserverAdaptorForObserving().StartObservingNode(container, kContainerOptions);
    UpdateNimbraRoots();
    // Fills the first listing without sending child-added events for it.
    PopulateLibraries(false);
}

TNimbraNode::~TNimbraNode() = default;

bool TNimbraNode::UpdateNimbraRoots() {
    TRENodeVector roots;
    if (TRENode mobile = TRENodeFactory::LiveMobileDocumentsFolder()) roots.push_back(std::move(mobile));
    if (RV_TNimbraAccountManager::desktopIsInTheCloud())
        if (TRENode desktop = TRENodeFactory::DesktopFolderNode(true)) roots.push_back(std::move(desktop));
    if (RV_TNimbraAccountManager::documentsIsInTheCloud())
        if (TRENode documents = TRENodeFactory::Documents(true)) roots.push_back(std::move(documents));
    // The comparison includes order, which is dependable because the list is always gathered as
    // mobile documents, Desktop, Documents, with nil folders left out. If Desktop joins, [mobile]
    // becomes [mobile, desktop]: both are registered, then the earlier registration of mobile is
    // dropped.
    if (roots == fRoots) return false;
    // The new ones first, so that a root in both lists stays observed without a gap.
    for (const TRENode& root : roots)
        fLibraryObserver->StartObservingNode(root, kCloudRootOptions);
    for (const TRENode& root : fRoots)
        fLibraryObserver->StopObservingNode(root, kCloudRootOptions);
    fRoots = std::move(roots);
    return true;
}

// -- Libraries

void TNimbraNode::PopulateLibraries(bool announce) {
    TRENode container;
    {
        // Only the copy is made under the lock; the iteration below runs without it, so event
        // handlers and NewIterator are not held up by a slow listing.
        std::lock_guard lock(fLibrariesLock);
        container = fLibrariesContainer;
    }
    if (!container) return;
    TRENodeVector listed;
    bool complete = false;
    {
        TRENodeIterator iterator(*this, container, kIterateOverVisible);
        for (const TRENode& child : iterator)
            listed.push_back(child);
        // False while the container is still being filled. NewIterator's waiting callers then keep
        // polling, and NodeOpenSyncCompleted for the container runs this method again.
        complete = iterator.IsFullyPopulated();
    }
    TRENodeVector oldLibraries;
    TRENodeVector newLibraries;
    {
        std::lock_guard lock(fLibrariesLock);
        fLibrariesComplete = complete;
        std::map<TRENode, TRENode> oldTargets = std::move(fLibraryTargets);
        // A moved-from map is valid but its content is unspecified, so it is emptied explicitly
        // before AddLibrary fills it.
        fLibraryTargets.clear();
        oldLibraries = std::move(fLibraries);
        fLibraries.clear();
        for (const TRENode& library : listed)
            AddLibrary(library);
        // The old registrations end only after AddLibrary has started the new ones, so a target
        // present in both listings is not left unobserved in between.
        for (const auto& [library, target] : oldTargets) {
            (void)library;
            fLibraryObserver->StopObservingNode(target, kCloudRootOptions);
        }
        newLibraries = fLibraries;
    }
    if (!announce) return;
    const TRENode client = ClientNode();
    // Runs on the two copies, after the lock is released. With old libraries A, B and new ones B,
    // C, this loop announces C as added, the next announces A as deleted, and B causes no event.
    for (const TRENode& library : newLibraries)
        if (std::find(oldLibraries.begin(), oldLibraries.end(), library) == oldLibraries.end())
            ForwardNodeEvent(TNodeEvent(client, library, kNodeEventChildAdded, 0));
    for (const TRENode& library : oldLibraries)
        if (std::find(newLibraries.begin(), newLibraries.end(), library) == newLibraries.end())
            ForwardNodeEvent(TNodeEvent(client, library, kNodeEventChildDeleted, 0));
}

void TNimbraNode::AddLibrary(const TRENode& library) {
    // A child that resolves to nothing is left out entirely, so fLibraries and the keys of
    // fLibraryTargets name the same libraries.
    const TRENode target = ResolveIfNimbraContainer(library);
    if (!target) return;
    fLibraryTargets[library] = target;
    fLibraryObserver->StartObservingNode(target, kCloudRootOptions);
    fLibraries.push_back(library);
}

void TNimbraNode::LibraryAdded(const TRENode& library) {
    // A library can be reported twice, for example as added and then as visible. Adding it again
    // would list it twice and start a second registration, while the map has room for one target
    // to stop.
    if (std::find(fLibraries.begin(), fLibraries.end(), library) != fLibraries.end()) return;
    AddLibrary(library);
}

void TNimbraNode::LibraryDeleted(const TRENode& library) {
    // A library that was hidden first is already gone from the map, so its later deletion ends
    // here without effect.
    const auto found = fLibraryTargets.find(library);
    if (found == fLibraryTargets.end()) return;
    fLibraryObserver->StopObservingNode(found->second, kCloudRootOptions);
    fLibraryTargets.erase(found);
    if (const auto at = std::find(fLibraries.begin(), fLibraries.end(), library); at != fLibraries.end())
        fLibraries.erase(at);
}

TRENodeVector TNimbraNode::NimbraLibraries() const {
    std::lock_guard lock(fLibrariesLock);
    return fLibraries;
}

TRENode TNimbraNode::CloudLibrariesContainer() const {
    std::lock_guard lock(fLibrariesLock);
    return fLibrariesContainer;
}

// -- Events

void TNimbraNode::DispatchNodeEvent(const TNodeEvent& event) {
    // CloudLibrariesContainer releases fLibrariesLock before it returns. That matters because
    // NodeChanged, reached through the dispatch, locks the same non-recursive mutex. Additions and
    // deletions in the container take the ordinary path below.
    if (event.Kind() == kNodeEventChanged && event.Parent() && event.Parent() == CloudLibrariesContainer()) {
        // The container's own change: only this node's event operations hear it.
        ObserverAdaptorForObserving().DispatchEventDetails(event);
        return;
    }
    TCustomNode::DispatchNodeEvent(event);
}

void TNimbraNode::NodeAdded(const TRENode& parent, const TRENode& child) {
    std::lock_guard lock(fLibrariesLock);
    // Nil is ruled out first because fLibrariesContainer is itself nil when there is no container
    // and after TearDown. Additions under other parents, such as the cloud roots, change nothing
    // here.
    if (parent && parent == fLibrariesContainer) LibraryAdded(child);
}

void TNimbraNode::NodeDeleted(const TRENode& parent, const TRENode& child) {
    std::lock_guard lock(fLibrariesLock);
    if (parent && parent == fLibrariesContainer) LibraryDeleted(child);
}

// Handles two kinds of source. A change under the libraries container can only alter the library
// list and ends there. Any other change may be a size change of a cloud root, a change of a
// library's target, or both, and each is forwarded as its own event.
void TNimbraNode::NodeChanged(const TRENode& parent, const TRENode& child, unsigned int property) {
    {
        std::lock_guard lock(fLibrariesLock);
        if (parent && parent == fLibrariesContainer) {
            // The listing covers visible children only, so a change of visibility acts as an
            // addition or a deletion. Other properties of the container's children are dropped by
            // the return below.
            if (property == 'vsbl') {
                if (child.IsVisible())
                    LibraryAdded(child);
                else
                    LibraryDeleted(child);
            }
            return;
        }
    }
    const TRENode client = ClientNode();
    // The root's own sizes are sums over fRoots, so a size change reported for one of them is
    // passed on as a change of the client node itself.
    if ((property == 'phys' || property == 'logs') &&
        std::find(fRoots.begin(), fRoots.end(), parent) != fRoots.end())
        ForwardNodeEvent(TNodeEvent(client, client, kNodeEventChanged, property));
    TRENode changedLibrary;
    {
        std::lock_guard lock(fLibrariesLock);
        // The map is keyed by library, so the target has to be searched for. The scan stops at the
        // first match, and the event is sent only after the lock is released.
        for (const auto& [library, target] : fLibraryTargets)
            if (target == child) {
                changedLibrary = library;
                break;
            }
    }
    if (changedLibrary)
        ForwardNodeEvent(TNodeEvent(client, changedLibrary, kNodeEventChildChanged, property));
}

void TNimbraNode::NodeOpenSyncCompleted(const TRENode& node) {
    // Lists the container again now that its contents have arrived, which can set
    // fLibrariesComplete and so release callers waiting in NewIterator. Differences from the
    // earlier, partial listing are announced.
    if (node && node == CloudLibrariesContainer()) PopulateLibraries(true);
}

// -- Answers

uint32_t TNimbraNode::GetPermissions(uint32_t requested) const {
    // The mask is applied to the folder's answer, not to the request: an answer of 0x7 comes back
    // as 0x4.
    return TProxyNode::GetPermissions(requested) & 0xffeddc04u;
}

namespace {

template <class Size> int64_t SumOfRootSizes(const TRENodeVector& roots, Size size) {
    int64_t total = 0;
    for (const TRENode& root : roots) {
        const int64_t one = size(root);
        // An unknown size must not enter the sum: for 100, -1 and 50 the result is -1, not 149.
        if (one < 0) return -1;
        total += one;
    }
    return total;
}

} // namespace

int64_t TNimbraNode::GetPhysicalSizeAsync() const {
    return SumOfRootSizes(fRoots, [](const TRENode& root) { return root.GetPhysicalSizeAsync(); });
}

int64_t TNimbraNode::GetLogicalSizeAsync() const {
    return SumOfRootSizes(fRoots, [](const TRENode& root) { return root.GetLogicalSizeAsync(); });
}

int16_t TNimbraNode::DropAction(const TDropOperation& drop, int16_t modifiers) const {
    for (const TRENode& dragged : drop.AllNodes())
        if (dragged.NodeIsAll(kCloudLibraryContainerKind)) return 8;
    return TProxyNode::DropAction(drop, modifiers);
}

OSStatus TNimbraNode::GetExtendedListViewSettings(OSType code, TRef<KFMutableDictionaryRef>& out) const {
    return TCustomNode::GetExtendedListViewSettings(code, out);
}

OSStatus TNimbraNode::SetExtendedListViewSettings(OSType code, KFDictionaryRef dictionary) {
    return TCustomNode::SetExtendedListViewSettings(code, dictionary);
}

std::unique_ptr<ICustomNodeIterator> TNimbraNode::NewIterator(const TNodeObserver* observer,
                                                              FetchProperties fetch, IterateOver scope,
                                                              std::atomic<bool>* cancel) const {
    // The main thread must not wait here, because the event that completes the listing is
    // delivered on it. A caller with an observer, or without a cancel flag to end the wait, gets
    // the libraries known so far.
    if (!observer && cancel && !IsMainThread()) {
        for (;;) {
            if (cancel->load()) return nullptr;
            {
                // Locked only for the test and released before the sleep, since PopulateLibraries
                // needs the same lock to set the flag.
                std::lock_guard lock(fLibrariesLock);
                if (fLibrariesComplete) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    TRENodeVector libraries;
    bool complete = false;
    {
        // The flag and the list are read under one lock, so the iterator is not told that a list
        // is complete when it comes from an earlier, partial listing.
        std::lock_guard lock(fLibrariesLock);
        complete = fLibrariesComplete;
        libraries = fLibraries;
    }
    if (observer)
        return std::make_unique<TNodeWithExtraChildrenIterator>(GetSource(), libraries, scope, complete,
                                                                *observer);
    return std::make_unique<TNodeWithExtraChildrenIterator>(GetSource(), libraries, fetch, scope, complete,
                                                            cancel);
}

// -- Tear-down

void TNimbraNode::NodeAboutToBeDeleted() {
    TProxyNode::NodeAboutToBeDeleted();
    std::lock_guard lock(sNimbraNodeMutex());
    TearDown();
}

// Reached from both Finalize and NodeAboutToBeDeleted; fTornDown makes the deregistration happen
// once, whichever comes first.
void TNimbraNode::TearDown() {
    if (!fTornDown) {
        fTornDown = true;
        for (const TRENode& root : fRoots)
            fLibraryObserver->StopObservingNode(root, kCloudRootOptions);
        TRENode container;
        {
            // Held just for the copy, so the observer adaptor's registrations are stopped without
            // it; it is taken again below for the library state.
            std::lock_guard lock(fLibrariesLock);
            container = fLibrariesContainer;
        }
        if (container) ObserverAdaptorForObserving().StopObservingNode(container, kContainerOptions);
        if (const TRENode folder = GetSource()) ObserverAdaptorForObserving().StopObservingNode(folder, kCloudDocumentsOptions);
        std::lock_guard lock(fLibrariesLock);
        // With the container nil, a late container event no longer matches in the handlers, and
        // PopulateLibraries returns before it lists anything.
        fLibrariesContainer = TRENode();
        for (const auto& [library, target] : fLibraryTargets) {
            (void)library;
            fLibraryObserver->StopObservingNode(target, kCloudRootOptions);
        }
        fLibraryTargets.clear();
        fLibraries.clear();
    }
    // The comparison keeps a root that goes away late from clearing the pointer to a newer one.
    if (sNimbraNode == this) sNimbraNode = nullptr;
}

// -- The placeholder

NodeKindFlags TNimbraPlaceHolder::NodeIs(NodeKindFlags mask) const {
    // The bit is removed from the answer even when it is the only one asked for: a mask of
    // 0x8000000 yields 0.
    return TEmptyCustomNode::NodeIs(mask) & ~NodeKindFlags(0x8000000);
}

TQORef<QOImage> TNimbraPlaceHolder::IconImage(uint32_t size, double scale, bool flag) const {
    (void)size;
    (void)scale;
    (void)flag;
    return TQORef<QOImage>(ImageWithName(TString("QONimbraLocation")));
}

int16_t TNimbraPlaceHolder::DropAction(const TDropOperation& drop, int16_t modifiers) const {
    (void)drop;
    (void)modifiers;
    return 0;
}
