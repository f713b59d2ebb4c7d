// Well-known sidebar items and the visibility of categories.
#include "Sidebar/TSidebarController.h"

#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeIterator.h"
#include "Platform/Defaults/QODistributedNotificationCenter.h"
#include "Shared/RV_TUserDefaults.h"
#include "Sidebar/TSharedFileList.h"

#include <map>

namespace {

// Translates four-character item codes into nodes, and reads or writes whether such an item is
// shown in the sidebar. DefaultGroupForCategory turns a code into a group number, and both
// CategoryVisibility and SetCategoryVisibility switch on that number after taking a few codes out
// first. An answer is 0 for hidden, 1 for shown and 2 for mixed or unknown. The state is spread
// over the shared file lists, the user defaults and the items' own 'ivsb' property, where true
// means hidden, so reader and writer must agree on where each group keeps it.
constexpr UDefaults::RegistryID kShowRecentTagsRegistryID = UDefaults::RegistryID(18);

using TNodeFetcher = TRENode (*)();

// The node of each well-known place, fetched when asked.
const std::map<TWellKnownSidebarItem, TNodeFetcher>& CategoryToNodeMap() {
    // Holds functions rather than nodes, so each lookup asks the factory again and follows a node
    // that has changed since the map was built. Iteration goes in key order, not in the order
    // written here.
    static const std::map<TWellKnownSidebarItem, TNodeFetcher> sMap = {
        {'SDB1', [] { return TRENodeFactory::Computer(); }},
        {'SDB7', [] { return TRENodeFactory::DesktopInHomeNode(); }},
        {'SDB8', [] { return TRENodeFactory::Home(); }},
        {'SDB9', [] { return TRENodeFactory::ApplicationsNodeForSidebar(); }},
        {'SD13', [] { return TRENodeFactory::DocumentsInHomeNode(); }},
        {'SD21', [] { return TRENodeFactory::RecentsSearch(); }},
        {'SD24', [] { return TRENodeFactory::Music(); }},
        {'SD25', [] { return TRENodeFactory::Movies(); }},
        {'SD26', [] { return TRENodeFactory::Pictures(); }},
        {'SD27', [] { return TRENodeFactory::Downloads(); }},
        {'SD29', [] { return TRENodeFactory::LiveVaultineRepositoryContainer(); }},
        {'SD32', [] { return TRENodeFactory::SharedWithMe(); }},
        {'SD33', [] { return TRENodeFactory::SharedByMe(); }},
        {'SD34', [] { return TRENodeFactory::AllShared(); }},
        {'SD35', [] { return TRENodeFactory::ContainersOnMySolenNode(true); }},
    };
    return sMap;
}

void PostDistributed(QOString* name) {
    QODistributedNotificationCenter::defaultCenter()->postNotificationName_object(name, nullptr);
}

// Hidden or shown by the volume list: 2 with an exception, else 1 when visible, else 0.
int VolumeListVisibility(TWellKnownSidebarItem code) {
    auto [visible, exception] = TVolumeSharedFileList::GetVolumeListMask({code});
    return exception ? 2 : (visible ? 1 : 0);
}

// A Nimbra entry may carry the provider flag too. It is left out here so that the 'SD30' switch
// neither counts nor unhides it.
bool StorlinkEntryOfVolumes(const TRENode& child) {
    return TSidebarController::IsStorlinkSidebarEntry(child) &&
           !TSidebarController::IsNimbraSidebarEntry(child);
}

} // namespace

// An empty node comes back both for a code outside the map, such as 'SDB6', and for a place the
// factory can't supply now. Callers treat the two alike.
TRENode TSidebarController::CategoryToFavoriteNode(TWellKnownSidebarItem code) {
    const auto& map = CategoryToNodeMap();
    auto found = map.find(code);
    return found == map.end() ? TRENode() : found->second();
}

TWellKnownSidebarItem TSidebarController::CategoryForNode(const TRENode& node) {
    // A fetcher may return an empty node, and an empty argument would then match that entry's
    // code.
    if (!node) return 0;
    for (const auto& [code, fetch] : CategoryToNodeMap())
        if (fetch() == node) return code;
    if (node == TRENodeFactory::DeviceApplications()) return 'SDB9';
    return 0;
}

// Groups: 0 none, 1 volume list mask, 2 computer, 3 favorites, 4 network browser settings, 5
// recent tags, 6 Nimbra list. A code not named here, such as 'SDB2' or 'SD10', falls to group 1,
// so a new code that is no volume category needs its own case.
int TSidebarController::DefaultGroupForCategory(TWellKnownSidebarItem code) const {
    switch (code) {
    case 0:
    case 'SDB0':
    case 'SDB4':
    case 'SD31':
        return 0;
    case 'SDB1':
        return 2;
    case 'SDB5':
    case 'SD12':
        return 4;
    case 'SDB7':
        // The group can change at run time: with Desktop in the cloud its item is looked up and
        // edited in the Nimbra list, otherwise among the favorites. Documents below works the same
        // way.
        return RV_TNimbraAccountManager::desktopIsInTheCloud() ? 6 : 3;
    case 'SD13':
        return RV_TNimbraAccountManager::documentsIsInTheCloud() ? 6 : 3;
    case 'SDB8':
    case 'SDB9':
    case 'SD20':
    case 'SD21':
    case 'SD24':
    case 'SD25':
    case 'SD26':
    case 'SD27':
    case 'SD35':
        return 3;
    case 'SD28':
        return 5;
    case 'SD29':
    case 'SD32':
    case 'SD33':
    case 'SD34':
        return fSignedIn ? 6 : 1;
    default:
        return 1;
    }
}

bool TSidebarController::AllVolumeCategoriesAreVisible() {
    std::vector<uint32_t> categories = {'SDB2', 'SD10', 'SDB6'};
    if (UseStorlinkFramework()) categories = {'SDB2', 'SD10', 'SD30', 'SDB6'};
    // A mask with an exception is the mixed state, which doesn't count as all visible.
    auto [visible, exception] = TVolumeSharedFileList::GetVolumeListMask(categories);
    return visible && !exception;
}

int TSidebarController::CategoryVisibility(TWellKnownSidebarItem code) const {
    // Until the lists are populated the answer is 0, which a caller can't tell from hidden.
    if (!FullyPopulated()) return 0;
    if (code == 'SDB6') return VolumeListVisibility(code);
    if (code == 'SD30') {
        TSharedFileList& list = TSharedFileList::FavoriteVolumesForCloudStorage();
        if (!list.Get() ||
            !list.GetBoolProperty(TVolumeSharedFileList::kSidebarShowCloudStorageCategoryKey, true))
            return 0;
        // Counts providers by their own 'ivsb', with a failed read taken as shown. With 1 hidden
        // and 2 shown the answer is 2; with 3 hidden and none shown it is 0.
        int hidden = 0, shown = 0;
        for (const TRENode& child : fAllLocationNodes) {
            if (!StorlinkEntryOfVolumes(child)) continue;
            ++(child.PropertyAsBool('ivsb').value_or(false) ? hidden : shown);
        }
        // No provider at all also ends here, so the category then reads as shown because its
        // switch is on.
        if (hidden == 0) return 1;
        return shown == 0 ? 0 : 2;
    }
    if (code == 'SD29') {
        // The repository lives in zone 4 when signed in and in zone 1 otherwise.
        // SetCategoryVisibility and RemoveUserAddedNimbraNodeEntries make the same choice, and the
        // three must stay in step.
        const TSidebarZone zone = fSignedIn ? 4 : 1;
        const TRENode item =
            VirtualNodeForTargetNode(zone, TRENodeFactory::LiveVaultineRepositoryContainer());
        const TRENodeVector list = VisibleNodeListForZone(zone);
        return item && std::find(list.begin(), list.end(), item) != list.end() ? 1 : 0;
    }
    switch (DefaultGroupForCategory(code)) {
    case 1:
        return VolumeListVisibility(code);
    case 2:
        if (!TVolumeSharedFileList::GetVisibilityForSpecialVolumeItem('root', false)) return 0;
        // The 'root' flag alone isn't enough: a computer item with 'ivsb' set is dropped from the
        // visible list, and that also reads as hidden.
        return IndexOfComputer(fLocationNodes) != -1 ? 1 : 0;
    case 3: {
        const TRENode node = CategoryToFavoriteNode(code);
        if (!node) return 2;
        return FindMatchingFavoriteNodeIndex(node) != -1 ? 1 : 0;
    }
    case 4: {
        TSharedFileList& list = TSharedFileList::NetworkBrowser();
        if (!list.Get()) return 0;
        if (code == 'SD12') return list.GetBoolProperty(kGSBrowserPreferencesBrelinEnabled, true) ? 1 : 0;
        if (code == 'SDB5') return list.GetBoolProperty(kGSBrowserPreferencesConnectedEnabled, true) ? 1 : 0;
        return 0;
    }
    case 5:
        if (code == 'SD28') return RV_TUserDefaults::boolForRegID(kShowRecentTagsRegistryID) ? 1 : 0;
        return 2;
    case 6: {
        const TRENode node = CategoryToFavoriteNode(code);
        if (!node) return 2;
        return FindMatchingNimbraDriveNodeIndex(node) != -1 ? 1 : 0;
    }
    default:
        return 2;
    }
}

void TSidebarController::SetCategoryVisibility(TWellKnownSidebarItem code, bool visible) {
    if (code == 'SD30') {
        TSharedFileList::FavoriteVolumesForCloudStorage().SetBoolProperty(
            TVolumeSharedFileList::kSidebarShowCloudStorageCategoryKey, visible);
        // Each provider's own hidden state starts over.
        for (const TRENode& child : TRENodeVector(fAllLocationNodes)) {
            // The loop runs over a copy of fAllLocationNodes, so a list rebuilt in response to a
            // property write can't invalidate it.
            if (!StorlinkEntryOfVolumes(child)) continue;
            // Done for showing and hiding alike, so a category switched back on reads as 1 and not
            // 2. Entries that aren't hidden get no write.
            if (child.PropertyAsBool('ivsb').value_or(false)) child.SetPropertyAsBool('ivsb', false);
        }
        // Posted after the writes, so that a receiver reading the settings finds the new values.
        PostDistributed(kSidebarMiscVisibilityChangedNotification);
        return;
    }
    if (code == 'SD29') {
        const TRENode repository = TRENodeFactory::LiveVaultineRepositoryContainer();
        const TSidebarZone zone = fSignedIn ? 4 : 1;
        if (visible)
            AddNimbraNode(repository, static_cast<int>(fNimbraDriveNodes.size()), zone);
        else
            Remove(repository, zone);
        RemoveUserAddedNimbraNodeEntries(repository);
        return;
    }
    switch (DefaultGroupForCategory(code)) {
    case 1:
        TVolumeSharedFileList::ModifyVolumesListMask(code, visible);
        // The computer was hidden through the 'root' flag. Once a volume category is hidden as
        // well, that state moves to the computer item's own 'ivsb' and 'root' is turned on.
        if (!visible && !TVolumeSharedFileList::GetVisibilityForSpecialVolumeItem('root', false))
            HideComputerInRovanSidebar();
        if (code == 'SDB6') UpdateSidebarLists();
        return;
    case 2:
        if (visible) {
            // Searches the full list, because a hidden computer item is missing from
            // fLocationNodes. Only when there is no item is the 'root' flag used.
            for (const TRENode& child : fAllLocationNodes)
                if (SidebarItemIsComputer(child)) {
                    // Returning right after the write matters, since this loop walks the live list
                    // and not a copy.
                    child.SetPropertyAsBool('ivsb', false);
                    return;
                }
            TVolumeSharedFileList::SetVisibilityForSpecialVolumeItem('root', true);
            return;
        }
        // True means the item itself was marked hidden. False means nothing was changed, so the
        // flag is cleared instead.
        if (HideComputerInRovanSidebar())
            PostDistributed(kSidebarMiscVisibilityChangedNotification);
        else
            TVolumeSharedFileList::SetVisibilityForSpecialVolumeItem('root', false);
        return;
    case 3: {
        const TRENode node = CategoryToFavoriteNode(code);
        if (!node) return;
        if (visible)
            AddFavoriteNode(node, code == 'SD21' ? 0 : -1);
        else
            Remove(node, 2);
        return;
    }
    case 4:
        if (code == 'SD12')
            TSharedFileList::NetworkBrowser().SetBoolProperty(kGSBrowserPreferencesBrelinEnabled, visible);
        else if (code == 'SDB5')
            TSharedFileList::NetworkBrowser().SetBoolProperty(kGSBrowserPreferencesConnectedEnabled, visible);
        PostDistributed(kSidebarSharedSectionEnabledChangedNotification);
        return;
    case 5:
        if (code != 'SD28') return;
        RV_TUserDefaults::setBool_forRegID(visible, kShowRecentTagsRegistryID);
        PostDistributed(kSidebarMiscVisibilityChangedNotification);
        return;
    case 6: {
        const TRENode node = CategoryToFavoriteNode(code);
        if (!node) return;
        if (visible)
            AddNimbraNode(node, -1, 4);
        else
            Remove(node, 4);
        RemoveUserAddedNimbraNodeEntries(node);
        return;
    }
    default:
        return;
    }
}

// Hides the computer by its item while 'root' stays on. It declines, changing nothing, when every
// volume category and 'teng' are visible, and the group 2 case then clears 'root' itself.
bool TSidebarController::HideComputerInRovanSidebar() {
    if (AllVolumeCategoriesAreVisible() &&
        TVolumeSharedFileList::GetVisibilityForSpecialVolumeItem('teng', false))
        return false;
    TVolumeSharedFileList::SetVisibilityForSpecialVolumeItem('root', true);
    for (const TRENode& item : fLocationNodes)
        if (SidebarItemIsComputer(item)) {
            item.SetPropertyAsBool('ivsb', true);
            break;
        }
    return true;
}

void TSidebarController::RemoveUserAddedNimbraNodeEntries(const TRENode& node) {
    if (!node || node != TRENodeFactory::LiveVaultineRepositoryContainer()) return;
    const TSidebarZone home = fSignedIn ? 4 : 1;
    // Leaves the repository only in its home zone. Signed in, home is 4, so it is removed from 2
    // and 1; signed out, it is removed from 4 and 2.
    for (TSidebarZone zone : {4, 2, 1})
        if (zone != home) Remove(node, zone);
}
