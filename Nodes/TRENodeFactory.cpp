/*
 * Keeps one process-wide set of nodes for well-known places, such as home, desktop, applications
 * folders, built-in searches and sidebar containers, and answers questions about them. Initialize
 * creates the slots, AboutToTearDown stops the observers while the slots still exist, and Finalize
 * takes the slots away. In between, getters fill slots on first use through one of two helpers:
 * Validated checks the kept node again on each call, Cached trusts it once found. Slot access is
 * serialised by a recursive local node mutex, and where the cloud node mutex is needed too, it is
 * taken second. Without a factory, slot getters answer an empty node, except for a few basic
 * places that are looked up directly.
 */
#include "Nodes/TRENodeFactory.h"

#include "Cloud/NimbraDrivePredicates.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Nodes/TApplicationsNode.h"
#include "Nodes/TBootAndHomeDeviceList.h"
#include "Nodes/TComputerNode.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Nodes/TFindFolder.h"
#include "Nodes/TNimbraNode.h"
#include "Platform/NodeServices/NodeSidebarContainers.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Types/QOTypeRegistry.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/UBundle.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>

namespace {

// One row of the locator table. symbol is what SymbolForIdentityURL answers, make produces the
// node for a locator, and matches is the reverse test that IdentityURLForNode runs to get from a
// node back to its locator.
struct TWellKnownNode {
    int32_t symbol;
    std::function<TRENode()> make;
    std::function<bool(const TRENode&)> matches;
};

// Filled at load time; read without a lock.
const std::map<TString, TWellKnownNode>& WellKnownNodes() {
    // A function-local static: the first caller builds the map while concurrent first callers
    // wait. It is const afterwards, which is why lookups need no mutex.
    static const std::map<TString, TWellKnownNode> sWellKnownNodes = {
        {TString("x-rovan:OnMySolen"),
         {37, [] { return TRENodeFactory::ContainersOnMySolenNode(true); },
          [](const TRENode& node) { return node == TRENodeFactory::ContainersOnMySolenNode(false); }}},
        {TString("x-rovan:Trash"), {90, [] { return TRENode(); }, [](const TRENode&) { return false; }}},
    };
    return sWellKnownNodes;
}

// The status of the lookup is not examined: found starts as null, so a lookup that sets nothing
// ends in a handle made from null. Callers test the handle.
TRENode SpecialFolder(OSType code) {
    NodeRef found = nullptr;
    NodeCopySpecialFolder(code, &found, nullptr, 0);
    return TRENode(found, false);
}

TRENode NodeForPath(const char* path) {
    return TRENode(TString(path), kKFURLPOSIXPathStyle, 0);
}

// Where the local and system domains live: "/" except in tests.
std::mutex gSystemRootMutex;
// Must end in a slash, because DomainFolderPath appends "usr/..." directly.
// SetSystemRootForTesting keeps this true for other roots.
std::string gSystemRoot = "/"; // guarded by gSystemRootMutex

// Returns a copy, so the caller can build its path after the mutex is released.
std::string SystemRoot() {
    std::lock_guard lock(gSystemRootMutex);
    return gSystemRoot;
}

// The standard folders of the local (2) and system (8) domains. Applications are the
// desktop-entry folders of the local and the distribution's shared data; there is no developer
// applications folder.
std::string DomainFolderPath(uint32_t directory, uint32_t domainMask) {
    // Directory 1 is the one directory with a path here; other numbers give an empty string, which
    // NodeForSearchPathDirectory turns into an empty node.
    if (directory != 1) return {};
    // The local bit is tested first, so a mask of 10 (2 and 8 together) gives the local folder.
    // With the root "/", mask 2 gives "/usr/local/share/applications" and mask 8 gives
    // "/usr/share/applications".
    if (domainMask & 2) return SystemRoot() + "usr/local/share/applications";
    if (domainMask & 8) return SystemRoot() + "usr/share/applications";
    return {};
}

} // namespace

// An empty slot means "not looked up yet" or "not found"; the two are not told apart, so a getter
// that finds its slot empty looks again.
struct TFactorySlots {
    TRENode root, computer, startupDisk, home, volumes;
    TRENode documents, desktop, userLibrary, caches, downloads, pictures, music, movies, userApplications;
    TRENode system, sidebarApplications, deviceApplications, systemApplications, deviceUtilities,
        systemUtilities, developerApplications, extraApplications;
    TRENode resources, builtInSearches, recents, sharedWithMe, sharedByMe, allShared, smartPlist,
        newDocumentButton;
    // mobileDocuments is read and changed with both the local and the cloud node mutex held. The
    // other slots need just the local one.
    TRENode sidebarTags, allTags, favorites, cloudDrive, cloudLibraries, mobileDocuments;
    // Shared, so that a caller who copied the pointer through DeviceList() can finish its call
    // even if Finalize drops the factory's own reference meanwhile.
    std::shared_ptr<TBootAndHomeDeviceList> deviceList;
};

namespace {
// Guarded by LocalNodeMutex().
TFactorySlots* gInstance = nullptr;
} // namespace

// Recursive because lookups run with it held and call other getters that lock it again, for
// example SystemUtilities calling SystemApplications. It is allocated and not deleted, so it still
// exists while static objects are being destroyed at exit.
std::recursive_mutex& TRENodeFactory::LocalNodeMutex() {
    static std::recursive_mutex* const sMutex = new std::recursive_mutex;
    return *sMutex;
}

// Where both mutexes are held, this one is taken after LocalNodeMutex(). Taking them the other way
// round could deadlock with Finalize.
std::recursive_mutex& TRENodeFactory::CloudNodeMutex() {
    static std::recursive_mutex* const sMutex = new std::recursive_mutex;
    return *sMutex;
}

void TRENodeFactory::Initialize() {
    {
        std::lock_guard lock(LocalNodeMutex());
        // Leaves the whole function, not just this block: a repeated call makes no second device
        // list and does not start observing the tags container again.
        if (gInstance) return;
        gInstance = new TFactorySlots;
        gInstance->root = TRENode(GetRootNode(), true);
        gInstance->computer = TCustomNode::MakeInstance<TComputerNode>().first;
        gInstance->startupDisk = TRENode(GetBootNode(), true);
        // The same lookup Home() does when there is no factory. The third argument lets the folder
        // be created.
        gInstance->home = NodeForSearchPathDirectory(103, 0x10000, true, true);
        gInstance->volumes = NodeForPath("/Volumes");
    }
    // The device list starts observing the root in its deferred step: made outside the lock, so
    // its mutex is never taken under the factory's.
    std::shared_ptr<TBootAndHomeDeviceList> list =
        MakeShared<TBootAndHomeDeviceList>(TolvaneRoot(), StartupDisk());
    {
        std::lock_guard lock(LocalNodeMutex());
        // Checked again because the mutex was released while the list was made. If Finalize ran in
        // that gap, the list is not stored and goes away with the local pointer.
        if (gInstance) gInstance->deviceList = std::move(list);
    }
    // Needs the slots, since SidebarTagsContainer answers an empty node without a factory. The
    // node stays in its slot, so AboutToTearDown gets the same one and stops observing with the
    // same 3.
    if (TRENode tags = SidebarTagsContainer()) TNullObserver::NullObserver()->StartObservingNode(tags, 3);
    ResetVaultine();
}

// Has to run before Finalize. The device list and the tags container both come from the slots;
// once those are gone, neither would be found and the steps for them would be skipped.
void TRENodeFactory::AboutToTearDown() {
    std::shared_ptr<TBootAndHomeDeviceList> list;
    {
        std::lock_guard lock(LocalNodeMutex());
        // Copied under the mutex and called after it is released, so the list's own locking does
        // not happen under the factory's.
        if (gInstance) list = gInstance->deviceList;
    }
    if (list) list->AboutToTearDown();
    if (TComputerNode::Singleton()) TComputerNode::Finalize();
    TNimbraNode::Finalize();
    if (TRENode tags = SidebarTagsContainer()) TNullObserver::NullObserver()->StopObservingNode(tags, 3);
}

void TRENodeFactory::Finalize() {
    // Done first, so LiveVaultine already answers an empty node while the slots are being taken
    // away.
    FinalizeVaultine();
    TFactorySlots* old = nullptr;
    std::shared_ptr<TBootAndHomeDeviceList> list;
    {
        // Holding both mutexes makes Finalize wait for getters that are still using a slot,
        // including the one guarded by both. Once the pointer is null, later getters see no
        // factory.
        std::lock_guard lock(LocalNodeMutex());
        std::lock_guard cloudLock(CloudNodeMutex());
        old = gInstance;
        gInstance = nullptr;
        if (old) list = std::move(old->deviceList);
    }
    // The list and the slots are released outside the locks.
    list.reset();
    // Without a prior Initialize, or on a second call, old is null and deleting it does nothing.
    delete old;
}

// A snapshot: the factory can come or go as soon as the mutex is released, so getters that touch a
// slot check gInstance again under the lock.
bool TRENodeFactory::Exists() {
    std::lock_guard lock(LocalNodeMutex());
    return gInstance != nullptr;
}

// -- Constructor slots. Without a factory the handle's own four are looked up on each call.

TRENode TRENodeFactory::StartupDisk() {
    std::lock_guard lock(LocalNodeMutex());
    return gInstance ? gInstance->startupDisk : TRENode(GetBootNode(), true);
}

TRENode TRENodeFactory::TolvaneRoot() {
    std::lock_guard lock(LocalNodeMutex());
    return gInstance ? gInstance->root : TRENode(GetRootNode(), true);
}

TRENode TRENodeFactory::Computer() {
    std::lock_guard lock(LocalNodeMutex());
    // Without a factory this is the root node, not a TComputerNode instance.
    return gInstance ? gInstance->computer : TRENode(GetRootNode(), true);
}

TRENode TRENodeFactory::Home() {
    {
        std::lock_guard lock(LocalNodeMutex());
        if (gInstance) return gInstance->home;
    }
    // Reached with the mutex already released, so this lookup, which may create the folder, does
    // not hold up other getters.
    return NodeForSearchPathDirectory(103, 0x10000, true, true);
}

TRENode TRENodeFactory::Volumes() {
    std::lock_guard lock(LocalNodeMutex());
    return gInstance ? gInstance->volumes : TRENode();
}

TRENode TRENodeFactory::StartupDataVolume() {
    // There is no separate data volume on Linux: the one lookup finds nothing.
    return TRENode();
}

// -- Standard folders.

namespace {

// A slot kept while it validates; looked up again otherwise.
TRENode Validated(TRENode TFactorySlots::*slot, const std::function<TRENode()>& lookUp) {
    // Held during lookUp as well, so two threads cannot fill the same slot at once. lookUp may
    // call other getters because the mutex is recursive.
    std::lock_guard lock(TRENodeFactory::LocalNodeMutex());
    if (!gInstance) return TRENode();
    TRENode& kept = gInstance->*slot;
    if (!kept || NodeValidate(kept.GetNodeRef()) != kNodeNoErr) {
        // The stale node is dropped before lookUp runs, so code reached from lookUp finds an empty
        // slot rather than the node that just failed. If lookUp finds nothing, the slot stays
        // empty and the next call tries again.
        kept = TRENode();
        kept = lookUp();
    }
    return kept;
}

// A slot filled on first use and kept.
TRENode Cached(TRENode TFactorySlots::*slot, const std::function<TRENode()>& lookUp) {
    std::lock_guard lock(TRENodeFactory::LocalNodeMutex());
    if (!gInstance) return TRENode();
    TRENode& kept = gInstance->*slot;
    // No validation here: a node once found is answered until the slot is replaced or the factory
    // goes, even if its folder disappears. An empty result is not remembered, so the next call
    // looks again.
    if (!kept) kept = lookUp();
    return kept;
}

} // namespace

// With cached false the slot is neither read nor updated, and the lookup works without a factory.
// Either way a missing folder may be created; ExistingDocuments is the variant that does not
// create it.
TRENode TRENodeFactory::Documents(bool cached) {
    auto lookUp = [] { return NodeForSearchPathDirectory(9, 0x10000, true, true); };
    return cached ? Validated(&TFactorySlots::documents, lookUp) : lookUp();
}

TRENode TRENodeFactory::ExistingDocuments() {
    std::lock_guard lock(LocalNodeMutex());
    if (!gInstance) return TRENode();
    TRENode& kept = gInstance->documents;
    if (kept && NodeValidate(kept.GetNodeRef()) == kNodeNoErr) return kept;
    TRENode found = NodeForSearchPathDirectory(9, 0x10000, false, true);
    // On a miss the slot keeps what it had. A stale node left there is not handed out, because
    // this method and Documents both validate the slot before using it.
    if (found) kept = found;
    return found;
}

TRENode TRENodeFactory::DesktopFolderNode(bool cached) {
    auto lookUp = [] { return NodeForSearchPathDirectory(12, 0x10000, false, true); };
    return cached ? Validated(&TFactorySlots::desktop, lookUp) : lookUp();
}

// Looks the folder up on each call and leaves the desktop slot alone.
TRENode TRENodeFactory::DesktopInHomeNode() {
    return NodeForSearchPathDirectory(12, 0x10000, false, false);
}

TRENode TRENodeFactory::DocumentsInHomeNode() {
    return NodeForSearchPathDirectory(9, 0x10000, false, false);
}

// The test for an empty node comes first: without a factory DesktopFolderNode answers an empty
// node, and an empty argument must not count as equal to it.
bool TRENodeFactory::IsDesktopFolder(const TRENode& node) {
    return node && node == DesktopFolderNode(true);
}

TRENode TRENodeFactory::UserLibrary() {
    return Validated(&TFactorySlots::userLibrary,
                     [] { return NodeForSearchPathDirectory(5, 0x10000, true, false); });
}

TRENode TRENodeFactory::CachesTemporaryFolder() {
    return Validated(&TFactorySlots::caches,
                     [] { return TFindFolder::FindUserFolder(kNodeFolderCaches, true); });
}

// Downloads, Pictures, Music and Movies may be created on first use and are not validated
// afterwards, unlike UserLibrary, which is checked on each call.
TRENode TRENodeFactory::Downloads() {
    return Cached(&TFactorySlots::downloads,
                  [] { return NodeForSearchPathDirectory(15, 0x10000, true, false); });
}

TRENode TRENodeFactory::Pictures() {
    return Cached(&TFactorySlots::pictures,
                  [] { return NodeForSearchPathDirectory(19, 0x10000, true, false); });
}

TRENode TRENodeFactory::Music() {
    return Cached(&TFactorySlots::music, [] { return NodeForSearchPathDirectory(18, 0x10000, true, false); });
}

TRENode TRENodeFactory::Movies() {
    return Cached(&TFactorySlots::movies,
                  [] { return NodeForSearchPathDirectory(17, 0x10000, true, false); });
}

// Does not create the folder. While it is missing the slot stays empty, so a folder made later is
// picked up by the next call.
TRENode TRENodeFactory::UserApplications() {
    return Validated(&TFactorySlots::userApplications,
                     [] { return NodeForSearchPathDirectory(1, 0x10000, false, false); });
}

TRENode TRENodeFactory::System() {
    return Cached(&TFactorySlots::system,
                  [] { return TFindFolder::FindUserFolder(kNodeFolderSystem, false); });
}

// -- Applications and utilities.

namespace {

// Set once the developer applications folder was looked up and not found.
std::atomic<bool> gDeveloperApplicationsGiveUp{false};

// The "ExtraApplicationsURL" preference, read once; guarded by the factory's local node mutex
// once read.
std::mutex gExtraAppsOnceMutex;
// Records that the preference was read, not that it held anything, so an unset preference is not
// read again.
bool gExtraAppsChecked = false; // guarded by gExtraAppsOnceMutex
// Guarded by LocalNodeMutex(); made once and never destroyed.
TQORef<QOURL>& ExtraAppsURL() {
    static TQORef<QOURL>* const sURL = new TQORef<QOURL>;
    return *sURL;
}

const TString& UtilitiesName() {
    static const TString* const sName = new TString("Utilities");
    return *sName;
}

TRENode LocalApplications() {
    return TRENodeFactory::NodeForSearchPathDirectory(1, 2, false, false);
}

TRENode SystemDomainApplications() {
    return TRENodeFactory::NodeForSearchPathDirectory(1, 8, false, false);
}

} // namespace

TRENode TRENodeFactory::ApplicationsNodeForSidebar() {
    TRENode found = Validated(&TFactorySlots::sidebarApplications, [] { return LocalApplications(); });
    // The fallback is not stored in the sidebarApplications slot, so the local folder is tried
    // again on the next call.
    return found ? found : UserApplications();
}

// With the pair of system-domain and local-domain folders the merged Applications folder is made
// of, the four are taken from the pair; without it, from the standard folders.
TRENode TRENodeFactory::DeviceApplications() {
    return Validated(&TFactorySlots::deviceApplications, [] {
        if (const auto pair = TApplicationsNode::GetSystemAndDeviceApplicationsNodes()) return pair->second;
        TRENode local = LocalApplications();
        // Unlike the sidebar getter, the fallback is stored: if the user's folder is taken here,
        // it stays the answer for as long as it validates, even if a local folder appears later.
        return local ? local : UserApplications();
    });
}

TRENode TRENodeFactory::SystemApplications() {
    return Validated(&TFactorySlots::systemApplications, [] {
        if (const auto pair = TApplicationsNode::GetSystemAndDeviceApplicationsNodes()) return pair->first;
        return SystemDomainApplications();
    });
}

TRENode TRENodeFactory::DeviceUtilities() {
    return Validated(&TFactorySlots::deviceUtilities, [] {
        if (const auto pair = TApplicationsNode::GetSystemAndDeviceApplicationsNodes()) {
            // The local Utilities folder wins over the system one. If neither folder of the pair
            // has such a child, the search falls through to the folder DeviceApplications answers.
            if (TRENode local = pair->second.FindChild(UtilitiesName())) return local;
            if (TRENode system = pair->first.FindChild(UtilitiesName())) return system;
        }
        return DeviceApplications().FindChild(UtilitiesName());
    });
}

TRENode TRENodeFactory::SystemUtilities() {
    return Validated(&TFactorySlots::systemUtilities, [] {
        // Looks only in the system half of the pair, so a local Utilities folder is not answered
        // from it.
        if (const auto pair = TApplicationsNode::GetSystemAndDeviceApplicationsNodes())
            if (TRENode system = pair->first.FindChild(UtilitiesName())) return system;
        return SystemApplications().FindChild(UtilitiesName());
    });
}

TRENode TRENodeFactory::DeveloperApplications() {
    // Directory 3 has no path in DomainFolderPath, so the first call with a factory finds nothing
    // and sets this flag. Later calls return here without taking the mutex.
    if (gDeveloperApplicationsGiveUp.load()) return TRENode();
    TRENode found = Validated(&TFactorySlots::developerApplications,
                              [] { return NodeForSearchPathDirectory(3, 8, false, false); });
    // Exists() matters: without a factory Validated answers empty without looking, and that must
    // not be recorded as "not found" for good.
    if (!found && Exists()) gDeveloperApplicationsGiveUp.store(true);
    return found;
}

TRENode TRENodeFactory::ExtraApplications() {
    {
        // Taken before LocalNodeMutex(), the same order as in ResetOneTimeLookupsForTesting. It is
        // released before the slot is examined below.
        std::lock_guard once(gExtraAppsOnceMutex);
        if (!gExtraAppsChecked) {
            gExtraAppsChecked = true;
            QOAutoreleasePool pool;
            QOString* text = RV_TUserDefaults::stringForRegID(UDefaults::RegistryID(292));
            if (text && text->length() > 0) {
                std::lock_guard lock(LocalNodeMutex());
                ExtraAppsURL() = QOURL::URLWithString(text);
            }
        }
    }
    std::lock_guard lock(LocalNodeMutex());
    // Without a factory the URL is kept, so a call after Initialize can still use it.
    if (!ExtraAppsURL() || !gInstance) return TRENode();
    TRENode& kept = gInstance->extraApplications;
    if (kept && NodeValidate(kept.GetNodeRef()) == kNodeNoErr) return kept;
    // Aliases, links, queries, placeholders and file-provider items are not folders to list.
    constexpr NodeKindFlags kNotAPlainFolder = 0x20200008010030ULL;
    TRENode node(ExtraAppsURL().get());
    if (node && node.IsContainer() && !node.NodeIsAny(kNotAPlainFolder)) {
        kept = node;
        return kept;
    }
    // One failure is final: with the URL dropped, later calls return an empty node at the check
    // above until ResetOneTimeLookupsForTesting allows the preference to be read again.
    ExtraAppsURL() = TQORef<QOURL>();
    return kept;
}

bool TRENodeFactory::IsAnApplicationsFolder(const TRENode& node) {
    // Several getters below can answer an empty node, so an empty argument must not reach the
    // comparisons.
    if (!node) return false;
    return node == DeviceApplications() || node == DeviceUtilities() || IsVirtualApplicationsNode(node) ||
           IsVirtualUtilitiesNode(node) || node == UserApplications() || node == DeveloperApplications();
}

TRENode TRENodeFactory::AppNodeByBundleID(const TString& identifier) {
    if (identifier.Length() == 0) return TRENode();
    QOAutoreleasePool pool;
    QOArray* urls = QOApplicationURLsForBundleIdentifier(identifier.StringRef());
    if (!urls || urls->count() == 0) return TRENode();
    // Only the first URL is considered. If it is not a QOURL the cast gives null and the answer is
    // an empty node; later entries are not tried.
    auto* url = qo_cast<QOURL>(urls->objectAtIndex(0));
    return url ? TRENode(url) : TRENode();
}

// An empty root stands for "/", and a missing final slash is added: "/tmp/t" becomes "/tmp/t/",
// giving "/tmp/t/usr/share/applications" for the system domain. Nodes already in slots are not
// cleared and stay in use while they validate.
void TRENodeFactory::SetSystemRootForTesting(const TString& root) {
    std::string text = root.Length() ? root.c_str() : "/";
    if (text.back() != '/') text += '/';
    std::lock_guard lock(gSystemRootMutex);
    gSystemRoot = text;
}

void TRENodeFactory::ResetOneTimeLookupsForTesting() {
    gDeveloperApplicationsGiveUp.store(false);
    std::lock_guard once(gExtraAppsOnceMutex);
    gExtraAppsChecked = false;
    std::lock_guard lock(LocalNodeMutex());
    ExtraAppsURL() = TQORef<QOURL>();
    if (gInstance) {
        // Cleared along with the URL: otherwise an old node that still validates would be answered
        // in place of the folder named by a newly read preference.
        gInstance->extraApplications = TRENode();
        gInstance->developerApplications = TRENode();
    }
}

// -- The file manager application's resources and built-in searches.

// The file manager application's bundle does not exist on this platform: without it the
// library's own resources hold the built-in searches and the default saved search.
TRENode TRENodeFactory::RovanResourcesFolder() {
    return Cached(&TFactorySlots::resources, [] {
        KFBundleRef bundle = UBundle::Rovan();
        if (!bundle) bundle = UBundle::Main();
        if (!bundle) return TRENode();
        QOAutoreleasePool pool;
        QOString* path = bundle->resourcePath();
        return path ? TRENode(TString(path), kKFURLPOSIXPathStyle, 0) : TRENode();
    });
}

TRENode TRENodeFactory::BuiltInSearches() {
    return Cached(&TFactorySlots::builtInSearches,
                  [] { return RovanResourcesFolder().FindChild(TString("MyLibraries")); });
}

namespace {
TRENode BuiltInSearch(TRENode TFactorySlots::*slot, const char* name) {
    // Capturing the bare pointer is enough because Validated runs the lambda before it returns.
    // The searches are validated on each call, while the folder holding them is cached without
    // checks.
    return Validated(slot, [name] { return TRENodeFactory::BuiltInSearches().FindChild(TString(name)); });
}
} // namespace

TRENode TRENodeFactory::RecentsSearch() {
    return BuiltInSearch(&TFactorySlots::recents, "myDocuments.cannedSearch");
}

TRENode TRENodeFactory::SharedWithMe() {
    return BuiltInSearch(&TFactorySlots::sharedWithMe, "SharedWithMe.cannedSearch");
}

TRENode TRENodeFactory::SharedByMe() {
    return BuiltInSearch(&TFactorySlots::sharedByMe, "SharedByMe.cannedSearch");
}

TRENode TRENodeFactory::AllShared() {
    return BuiltInSearch(&TFactorySlots::allShared, "AllShared.cannedSearch");
}

TRENode TRENodeFactory::SmartPlist() {
    return Cached(&TFactorySlots::smartPlist, [] {
        QOAutoreleasePool pool;
        QOString* path = nullptr;
        // The process's main bundle is asked first and the first bundle that has the file wins. A
        // null bundle is skipped, leaving path null for the next round.
        for (KFBundleRef bundle : {KFBundleGetMainBundle(), UBundle::Main()}) {
            if (bundle) path = bundle->pathForResource_ofType(QOSTR("default_smart"), QOSTR("plist"));
            if (path) break;
        }
        return path ? TRENode(TString(path), kKFURLPOSIXPathStyle, 0) : TRENode();
    });
}

TRENode TRENodeFactory::NewDocumentButtonNode() {
    return Cached(&TFactorySlots::newDocumentButton, [] {
        auto made = TCustomNode::MakeInstance<TEmptyCustomNode>();
        if (made.second) {
            TAutoRef<KFStringRef> text(TString::CopyLocalizedString(KFSTR("RV36"), LocalizationTable(1)));
            // If there is no localized text, the key "RV36" itself becomes the name, so the
            // button's node is not left unnamed.
            made.second->SetEmptyName(text ? TString(text.get()) : TString("RV36"));
        }
        return made.first;
    });
}

void TRENodeFactory::ResetDesktop() {
    std::lock_guard lock(LocalNodeMutex());
    // Replaces the slot even when the lookup finds nothing. The slot is then empty, and
    // DesktopFolderNode(true) looks again on its next call.
    if (gInstance) gInstance->desktop = NodeForSearchPathDirectory(12, 0x10000, false, true);
}

void TRENodeFactory::ResetDocuments() {
    std::lock_guard lock(LocalNodeMutex());
    // May create the folder, as Documents() does.
    if (gInstance) gInstance->documents = NodeForSearchPathDirectory(9, 0x10000, true, true);
}

TRENode TRENodeFactory::NodeForSearchPathDirectory(uint32_t directory, uint32_t domainMask, bool create,
                                                   bool) {
    // Bit 0x10000 selects the user's own folders, and create has an effect only there. Without it
    // the mask goes to DomainFolderPath: directory 1 with mask 8 gives the system applications
    // folder, directory 3 with mask 8 an empty node.
    if (!(domainMask & 0x10000)) {
        // The other domains are the system's own folders: never made here.
        const std::string path = DomainFolderPath(directory, domainMask);
        return path.empty() ? TRENode() : NodeForPath(path.c_str());
    }
    // The layer's lookup already answers the folder a link in the user directories names.
    NodeRef found = nullptr;
    // A reference can be set even when the call reports an error, so it is disposed here. On
    // success it is handed to the returned handle instead.
    if (NodeFindStandardDirectory(directory, domainMask, create, &found) != kNodeNoErr) {
        if (found) DisposeNode(found);
        return TRENode();
    }
    return TRENode(found, false);
}

// Turns a path inside a container into the matching path outside it. For
// "/home/a/Library/Containers/x/Data/Documents" and directory 9, prefix is "/home/a", remainder is
// "Documents", and the result is "/home/a/Documents". Directory 5 gives "/home/a/Library" and 103
// gives "/home/a".
std::optional<TString> TRENodeFactory::RemapContainerPath(const TString& path, uint32_t directory) {
    const std::string text = path.c_str();
    static const std::string kContainers = "/Library/Containers/";
    const size_t at = text.find(kContainers);
    // A match at position 0 leaves no home folder in front of it, so it is refused like a path
    // with no container part.
    if (at == std::string::npos || at == 0) return std::nullopt;
    const std::string prefix = text.substr(0, at);
    std::string remainder;
    static const std::string kDataEnd = "/Data";
    if (text.size() >= kDataEnd.size() &&
        text.compare(text.size() - kDataEnd.size(), kDataEnd.size(), kDataEnd) == 0) {
        // The path is the data folder itself, so nothing is left to append. For directories other
        // than 5 and 103 the result then ends in a slash: "/home/a/".
        remainder.clear();
    } else {
        // The search starts behind "/Library/Containers/", so a "/Data/" earlier in the path, as
        // part of the prefix, is not mistaken for the container's data folder. Without a data part
        // there is no result, even for directories 5 and 103, which ignore the remainder.
        const size_t data = text.find("/Data/", at + kContainers.size());
        if (data == std::string::npos) return std::nullopt;
        // 6 is the length of "/Data/".
        remainder = text.substr(data + 6);
    }
    if (directory == 5) return TString((prefix + "/Library").c_str());
    if (directory == 103) return TString(prefix.c_str());
    return TString((prefix + "/" + remainder).c_str());
}

// -- Special containers.

TRENode TRENodeFactory::SidebarTagsContainer() {
    return Cached(&TFactorySlots::sidebarTags, [] { return SpecialFolder(kNodeSpecialFolderTags); });
}

TRENode TRENodeFactory::AllTagsContainer() {
    return Cached(&TFactorySlots::allTags, [] { return SpecialFolder(kNodeSpecialFolderAllTags); });
}

TRENode TRENodeFactory::SidebarFavoritesContainer() {
    // Runs again only while the favorites slot is empty. RecentsSearch locks the local node mutex
    // a second time, which its recursion allows.
    return Cached(&TFactorySlots::favorites, [] {
        // A user's first favourites start with the Recents search when there is one.
        NodeSetSidebarRecentsSearch(RecentsSearch().GetNodeRef());
        return SpecialFolder(kNodeSpecialFolderFavorites);
    });
}

TRENode TRENodeFactory::SidebarVolumesContainer() {
    // Not kept in a slot: the container is looked up on each call, and the factory's existence is
    // just a precondition. StorlinksContainer works the same way.
    return Exists() ? SpecialFolder(kNodeSpecialFolderVolumes) : TRENode();
}

TRENode TRENodeFactory::StorlinksContainer() {
    return Exists() ? SpecialFolder(kNodeSpecialFolderFileProviders) : TRENode();
}

TRENode TRENodeFactory::NimbraDriveContainer() {
    return Cached(&TFactorySlots::cloudDrive, [] { return SpecialFolder(kNodeSpecialFolderCloudDrive); });
}

namespace {
// Whether the cloud documents folder was finalized (it answers nil until the next reset). Its
// maker needs the default cloud container, which no library gives here, so only the folder a test
// sets is ever found and nothing else is cached.
std::atomic<bool> gVaultineFinalized{false};
} // namespace

TRENode TRENodeFactory::LiveVaultine() {
    // Tested before the folder set for tests, so even that one is hidden between FinalizeVaultine
    // and the next ResetVaultine.
    if (gVaultineFinalized.load()) return TRENode();
    return CloudFoldersSetForTesting().vaultine;
}

void TRENodeFactory::ResetVaultine() {
    gVaultineFinalized.store(false);
}

void TRENodeFactory::FinalizeVaultine() {
    gVaultineFinalized.store(true);
}

void TRENodeFactory::NimbraIdentityChanged() {
    // Asked before locking, so the account manager is not called with the factory's mutex held.
    const bool synching = RV_TNimbraAccountManager::userIsSynchingDocuments();
    {
        std::lock_guard lock(LocalNodeMutex());
        // Leaves the whole method: without a factory the desktop and documents lookups below are
        // skipped too, and with them the possible creation of the documents folder.
        if (!gInstance) return;
        ResetVaultine();
        if (!synching) {
            std::lock_guard cloudLock(CloudNodeMutex());
            // Emptied rather than looked up: LiveMobileDocumentsFolder fills it again when next
            // asked. While documents are synching the kept node stays.
            gInstance->mobileDocuments = TRENode();
        }
    }
    // These two look their folders up at once instead of waiting for the next use. They lock for
    // themselves, so the cloud node mutex is not held during the lookups.
    ResetDesktop();
    ResetDocuments();
}

TRENode TRENodeFactory::AppSpecificCloudDocuments() {
    return AppCloudDocumentsSetForTesting();
}

void TRENodeFactory::SetAppSpecificCloudDocuments(const TRENode& node) {
    SetAppCloudDocumentsForTesting(node);
}

TRENode TRENodeFactory::LiveVaultineRepositoryContainer() {
    // A folder set for tests wins and is not stored in the slot, so taking it away brings back the
    // normal lookup.
    if (TRENode set = CloudFoldersSetForTesting().libraries) return set;
    return Cached(&TFactorySlots::cloudLibraries,
                  [] { return SpecialFolder(kNodeSpecialFolderCloudLibraries); });
}

TRENode TRENodeFactory::LiveMobileDocumentsFolder() {
    if (TRENode set = CloudFoldersSetForTesting().mobileDocuments) return set;
    // In the order Finalize takes them: the local node mutex, then the cloud node mutex.
    std::lock_guard lock(LocalNodeMutex());
    std::lock_guard cloudLock(CloudNodeMutex());
    if (!gInstance) return TRENode();
    // Filled by hand rather than through Cached, which takes only the local node mutex; this slot
    // needs both.
    if (!gInstance->mobileDocuments)
        gInstance->mobileDocuments = SpecialFolder(kNodeSpecialFolderMobileDocuments);
    return gInstance->mobileDocuments;
}

TRENode TRENodeFactory::ContainersOnMySolenNode(bool) {
    // There is no document containers folder.
    return TRENode();
}

TRENode TRENodeFactory::VirtualApplications() {
    const TApplicationsNode* applications = TApplicationsNode::ApplicationsNode();
    return applications ? applications->GetSource() : TRENode();
}

TRENode TRENodeFactory::VirtualUtilities() {
    const TUtilitiesNode* utilities = TUtilitiesNode::UtilitiesNode();
    return utilities ? utilities->GetSource() : TRENode();
}

bool TRENodeFactory::IsVirtualApplicationsNode(const TRENode& node) {
    return TApplicationsNode::IsApplicationsNode(node);
}

bool TRENodeFactory::IsVirtualUtilitiesNode(const TRENode& node) {
    return TUtilitiesNode::IsUtilitiesNode(node);
}

// kinds selects what to map: 1 applications, 2 utilities. options selects which real folders
// count: 0x2 the device one, 0x8 the system one. With kinds 3 and options 0x2, the node of
// DeviceUtilities() fails the applications test and then maps to the merged utilities folder. With
// neither option bit set, nothing maps.
std::optional<TRENode> TRENodeFactory::MapToVirtualAggNode(const TRENode& node, uint32_t kinds,
                                                           uint32_t options) {
    // The merged folder is asked first: without one (this platform) the real folders are not
    // looked up, which listings would pay for on every container.
    const auto map = [&](TRENode (*device)(), TRENode (*system)(), TRENode (*merged)()) -> TRENode {
        TRENode mergedNode = merged();
        if (!mergedNode) return TRENode();
        // The option bit is tested before the getter is called, so a folder that was not asked for
        // is not looked up.
        if (((options & 0x2) && node == device()) || ((options & 0x8) && node == system())) return mergedNode;
        return TRENode();
    };
    if (kinds & 1)
        if (TRENode applications = map(&DeviceApplications, &SystemApplications, &VirtualApplications))
            return applications;
    if (kinds & 2)
        if (TRENode utilities = map(&DeviceUtilities, &SystemUtilities, &VirtualUtilities)) return utilities;
    // No match is reported as nullopt; a returned optional does not hold an empty node, because
    // both results are tested first.
    return std::nullopt;
}

// -- Volumes. The list is copied under the factory's mutex and asked outside it.

namespace {
// The copied pointer keeps the list alive for the caller's whole call, even if Finalize runs
// meanwhile. It is null without a factory, and also during Initialize until the list is stored.
std::shared_ptr<TBootAndHomeDeviceList> DeviceList() {
    std::lock_guard lock(TRENodeFactory::LocalNodeMutex());
    return gInstance ? gInstance->deviceList : nullptr;
}
} // namespace

std::vector<TRENode> TRENodeFactory::VolumeList() {
    std::vector<TRENode> volumes;
    // Without a list the result is an empty vector, so callers cannot tell "no factory" from "no
    // volumes".
    if (auto list = DeviceList()) list->GetVolumeList(volumes);
    return volumes;
}

TRENode TRENodeFactory::VolumeForVRefNum(int16_t vRefNum, bool fetch) {
    auto list = DeviceList();
    return list ? list->VolumeForVRefNum(vRefNum, fetch) : TRENode();
}

std::shared_ptr<TBootAndHomeDeviceList> TRENodeFactory::DeviceListForTesting() {
    return DeviceList();
}

bool TRENodeFactory::RemoteVolumeMounted() {
    auto list = DeviceList();
    return list && list->RemoteVolumeMounted();
}

// -- Well-known node locators.

int32_t TRENodeFactory::SymbolForIdentityURL(const TString& locator) {
    auto found = WellKnownNodes().find(locator);
    // -1 marks an unknown locator; "x-rovan:Trash", for example, gives 90.
    return found == WellKnownNodes().end() ? -1 : found->second.symbol;
}

std::optional<TRENode> TRENodeFactory::NodeForIdentityURL(const TString& locator) {
    auto found = WellKnownNodes().find(locator);
    // Unknown locators give nullopt, while a known one can still hold an empty node:
    // "x-rovan:Trash" gives an optional with an empty TRENode. Callers need to test both.
    if (found == WellKnownNodes().end()) return std::nullopt;
    return found->second.make();
}

TString TRENodeFactory::IdentityURLForNode(const TRENode& node) {
    // Empty nodes leave early: the "x-rovan:OnMySolen" entry compares with
    // ContainersOnMySolenNode, which is empty itself, so an empty argument must not reach that
    // comparison.
    if (!node) return TString();
    for (const auto& [locator, entry] : WellKnownNodes()) {
        if (entry.matches(node)) return locator;
    }
    return TString();
}

namespace {
std::atomic<TRENodeFactory::UbiquityContainerURLsHook> gUbiquityContainerURLsHook{nullptr};
} // namespace

void TRENodeFactory::SetUbiquityContainerURLs(QOArray* urls, const uint8_t* auditToken) {
    // The pointer is loaded once and then both tested and called, so a concurrent change to null
    // cannot slip in between. Without a hook the call does nothing.
    if (auto hook = gUbiquityContainerURLsHook.load()) hook(urls, auditToken);
}

void TRENodeFactory::SetUbiquityContainerURLsHookForTesting(UbiquityContainerURLsHook hook) {
    gUbiquityContainerURLsHook.store(hook);
}
