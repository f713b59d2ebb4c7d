// Editing requests, item names, actions and opening.
#include "Sidebar/TSidebarController.h"

#include "Cloud/NimbraDrivePredicates.h"
#include "Cloud/NimbraFolderTypes.h"
#include "Cloud/RV_TNimbraProgressObserver.h"
#include "Nodes/TAggregateNode.h"
#include "Nodes/TAliasResolutionCallback.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/TNimbraNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TNodeServicesRefs.h"
#include "Operations/TNodeOperations.h"
#include "Operations/UAlerts.h"
#include "Platform/NodeServices/NodeSidebarContainers.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOURL.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/UBundle.h"
#include "Sidebar/RV_TSidebarViewController.h"
#include "Sidebar/TSharedFileList.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr NodeKindFlags kSidebarTagKind = 0x200000000000;
constexpr NodeKindFlags kSidebarSearchKind = 0x10000;
// Matters only in SelectItem, where it is the one view style in which a folder that is already the
// target may be opened again.
constexpr TViewStyle kColumnViewStyle = 'clmv';

TString NameWithoutExtensionOf(const TRENode& node) {
    return node.NameWithoutExtension();
}

// The notification's object is the placeholder node, so an observer can tell which pending open
// has ended. An empty `resolved` leaves the info dictionary null, so a failure shows as the
// missing key and not as a key with an empty value.
void PostDidResolve(const TRENode& node, const TRENode& resolved) {
    TQORef<RVNode> object(node.GetRVNode());
    QODictionary* info = nullptr;
    if (resolved)
        info =
            QODictionary::dictionaryWithObject_forKey(resolved.GetRVNode(), QOSTR("RVNodeResolvedNodeKey"));
    QONotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
        QOSTR("RVNodeDidResolveNotification"), object.get(), info);
}

void QueueOpenFailureAlert(const TRENode& node) {
    // The format takes five arguments here; the node's name is the first and empty strings fill
    // the rest.
    const TString text = TString::WithFormat(LocalizedStringOrKey(TString("N177.1")), node.Name(), TString(),
                                             TString(), TString(), TString());
    UAlerts::DisplayStdError(text, TString());
}

} // namespace

// -- Editing.

void TSidebarController::CreateVirtualChildAt(const TRENode& container, const TRENode& target, int index,
                                              TRENodePropertyList properties) {
    // A custom node is remembered by its identity URL: the relative string goes under 'kind',
    // which SidebarItemURLString reads back for an item that is no file. SelectItem can then find
    // the node again from that URL. The name is stored beside it under 'pnam'.
    if (TCustomNode* custom = TCustomNode::Find(target))
        if (TQORef<QOURL> identity = custom->IdentityURL()) {
            properties.SetPropertyAsString('kind', TString(identity->relativeString()));
            properties.SetPropertyAsString('pnam', target.Name());
        }
    TAutoRef<NodeRequestRef> request(NodeCreateNewRequest(0));
    // Starts null, so the child is wrapped only when the layer answers 0 and also hands one back.
    // The status goes no further: callers that return an index return the one asked for, not a
    // confirmation that the item exists.
    NodeRef child = nullptr;
    if (NodeCreateNewVirtualChildAtIndexWithProperties(container.GetNodeRef(), target.GetNodeRef(), index,
                                                       properties.GetPropertyListRef(), &child, request.get(),
                                                       0) == 0 &&
        child)
        TRENode adopted(child, false); // the change arrives as a node event
}

// Answers -1 for an empty node, a search node, or a node whose target comes out empty. A target
// that already has an item in the favourites gets that item moved, and shown again if hidden, so
// no second one is created.
int TSidebarController::AddFavoriteNode(const TRENode& node, int index) {
    if (!node || node.NodeIsAny(kSidebarSearchKind)) return -1;
    TRENode target = node;
    // These replacements must come before the VirtualChild lookup. Several nodes stand for the
    // same folder, and looking up the unmapped one could miss the existing item and create a
    // duplicate.
    if (target == TRENodeFactory::LiveVaultine() || TNimbraNode::IsLiveNimbraNode(target))
        target = TRENodeFactory::LiveVaultineRepositoryContainer();
    else if (TAggregateNode* aggregate = TCustomNode::FindWithType<TAggregateNode>(target))
        target = aggregate->PrimaryFolder();
    target = ResolveIfNimbraContainer(target).GetSource();
    if (!target) return -1;
    const TRENode repository = TRENodeFactory::LiveVaultineRepositoryContainer();

    // An error from the lookup and a plain "not found" both become an empty node here, and both go
    // on to create an item.
    if (const TRENode item = VirtualChild(fFavoritesContainer, target).value_or(TRENode())) {
        // Read before the flag is cleared, because the choice of notification below depends on the
        // earlier state. Example: RemoveFavoriteNode hid the Desktop by setting 'ivsb' to true;
        // adding it again reads true here, clears the flag and posts "added". An item that was
        // visible all along posts "reordered".
        const bool hidden = item.PropertyAsBool('ivsb').value_or(false);
        if (hidden) item.SetPropertyAsBool('ivsb', false);
        // Shown at once; the layer's event may have rebuilt the list with it already.
        if (node != repository &&
            std::find(fFavoriteNodes.begin(), fFavoriteNodes.end(), item) == fFavoriteNodes.end())
            fFavoriteNodes.push_back(item);
        NodeSetVirtualNodeIndex(item.GetNodeRef(), index);
        // While the model is still being constructed, the item is changed but the cloud entry
        // cache is not refreshed and nothing is posted.
        if (!fConstructing) {
            UpdateNimbraSidebarNodeCache();
            // Zone 0 announces the change for the whole sidebar, not just for the favourites.
            PostSidebarUpdateNotification(
                hidden ? kSidebarItemsAddedNotification : kSidebarItemsReorderedNotification, 0, TRENode());
        }
        return index;
    }
    TRENodePropertyList properties;
    // Type and name are taken from the node as passed, since `target` may by now be a resolved
    // source with a different name.
    if (CloudFolderTypeForNode(node) == 7) {
        properties.SetPropertyAsString('pnam', node.Name());
        properties.SetPropertyAsBool('icap', true);
    }
    if (node == repository) properties.SetPropertyAsBool('icld', true);
    CreateVirtualChildAt(fFavoritesContainer, target, index, properties);
    return index;
}

// Makes no check for an existing item, except for the Desktop in the favourites, so a caller that
// must not create a duplicate has to look first. Answers -1 when the node or its target is empty.
int TSidebarController::AddNimbraNode(const TRENode& node, int index, TSidebarZone zone) {
    if (!node) return -1;
    TRENode target = node;
    const TRENode repository = TRENodeFactory::LiveVaultineRepositoryContainer();
    if (target == TRENodeFactory::LiveMobileDocumentsFolder()) target = repository;
    TRENodePropertyList properties;
    if (target && target == repository) properties.SetPropertyAsBool('icld', true);
    // Tested after the first replacement, so each of the routes to the repository container ends
    // with the same target and with 'icld' set.
    if (TRENodeFactory::IsNimbraStorlinkRootNode(target)) {
        target = repository;
        properties.SetPropertyAsBool('icld', true);
    }
    // RemoveFavoriteNode only hides the Desktop's item, so the item may still be in the container.
    // AddFavoriteNode finds it and shows it again, where a direct create would add a second one.
    if (zone == 2 && target == TRENodeFactory::Desktop()) return AddFavoriteNode(node, index);
    if (!target) return -1;
    CreateVirtualChildAt(ContainerForZone(zone), target, index, properties);
    return index;
}

bool TSidebarController::Remove(const TRENode& node, TSidebarZone zone) {
    // The tag's sidebar flag is the layer's own Boolean write; its status is the answer.
    if (zone == 3) return NodeSetPropertyAsBool(node.GetNodeRef(), 'vsbl', false, nullptr, 0) == 0;
    // The index is valid only for the list as it stands now. Nothing that could rebuild the zone
    // may come between this lookup and its use below.
    const int32_t index = FindMatchingNodeIndex(node, zone);
    if (index < 0) return false;
    // The list comes back by value, so the item is copied out of a temporary. It stays usable
    // while the removal edits the member lists.
    const TRENode item = VisibleNodeListForZone(zone)[static_cast<size_t>(index)];
    switch (zone) {
    case 4:
        return NodeRemoveVirtualNode(item.GetNodeRef()) == 0;
    case 2:
        return RemoveFavoriteNode(item);
    case 1:
        return RemoveVolumeNode(item);
    // Zones without a removal of their own, such as 0 and 5, are refused.
    default:
        return false;
    }
}

bool TSidebarController::RemoveFavoriteNode(const TRENode& item) {
    if (!item) return false;
    // The Desktop's item is hidden, not removed, and this counts as success. AddFavoriteNode
    // undoes it by clearing the same flag.
    if (VirtualNodeIsDesktop(item)) {
        item.SetPropertyAsBool('ivsb', true);
        return true;
    }
    // Dropped here so that IsEjectableVolume stops answering yes for the item at once, without
    // waiting for the node event that rebuilds the lists.
    fEjectableFavoriteNodes.erase(
        std::remove(fEjectableFavoriteNodes.begin(), fEjectableFavoriteNodes.end(), item),
        fEjectableFavoriteNodes.end());
    return NodeRemoveVirtualNode(item.GetNodeRef()) == 0;
}

// Ends in one of three ways: a Storlink entry is hidden by its flag, the computer is hidden
// through HideComputerInRovanSidebar, and anything else is removed from its container. If hiding
// the computer answers false, its item falls through to the ordinary removal.
bool TSidebarController::RemoveVolumeNode(const TRENode& item) {
    if (!item) return false;
    fBackupDisks.erase(std::remove(fBackupDisks.begin(), fBackupDisks.end(), item), fBackupDisks.end());
    if (fBackupDiskNode == item) fBackupDiskNode = TRENode();
    // Taken before any request is made, because it is needed again after the item may have left
    // its container.
    const bool computer = SidebarItemIsComputer(item);
    bool hidden = false;
    if (computer) hidden = HideComputerInRovanSidebar();
    if (IsStorlinkSidebarEntry(item)) {
        item.SetPropertyAsBool('ivsb', true);
        return true;
    }
    if (hidden) return true;
    const bool removed = NodeRemoveVirtualNode(item.GetNodeRef()) == 0;
    // Removing some other volume also hides the computer when the 'root' item's visibility reads
    // false. The result of that call is ignored; only the removal decides the answer.
    if (!computer && !TVolumeSharedFileList::GetVisibilityForSpecialVolumeItem('root', false))
        HideComputerInRovanSidebar();
    // The removal's own answer: a refused removal leaves the item in the sidebar.
    return removed;
}

// -- Names.

TString TSidebarController::NameForNode(const TRENode& item) const {
    // The tests run from special to general and the first match wins, so their order is part of
    // the result.
    if (!item) return TString();
    if (const TRENode appDocuments = TRENodeFactory::AppSpecificCloudDocuments();
        appDocuments && item == appDocuments)
        return UBundle::MainBundleDisplayName();
    if (item == ShowMoreTagsNode()) return LocalizedStringOrKey(TString("SD10"));
    if (IsNimbraSidebarEntry(item)) {
        if (const TRENode root = TRENodeFactory::NimbraStorlinkRoot(false)) {
            TString name = root.Name();
            // Ordinary spaces (U+0020) become no-break spaces (U+00A0), which keeps the name from
            // being wrapped between words. The localized fallback below is returned unchanged.
            name.ReplaceCharacters(0x0020, 0x00A0);
            return name;
        }
        return LocalizedStringOrKey(TString("NE85.2"));
    }
    // No target here is an application's document container (there are no containers), so the
    // containers' own names never apply.
    const TRENode target = TargetNodeForSidebarNode(item);
    // A Storlink entry without a target is not named here and carries on to the later tests.
    if (IsStorlinkSidebarEntry(item) && target) return target.Name();
    if (item.IsSharedNetwork()) return LocalizedStringOrKey(TString("NE85.2.5"));
    // `look` only decides whether the extension is dropped. A plain virtual item is judged by its
    // target, but if no test matches, the name returned is still the item's own.
    const TRENode look =
        (item.NodeIsAny(kNodeIsVirtual) && !TCustomNode::Find(item) && target) ? target : item;
    if (TMDQueryAliasNode::IsCannedSearch(look) || TMDQueryAliasNode::IsSavedSearch(look) || look.IsPBF())
        return NameWithoutExtensionOf(look);
    return item.Name();
}

// -- Actions.

TSidebarActionKind TSidebarController::ActionForNode(const TRENode& item) const {
    // The order settles overlaps: a mounted share answers 1 even if it is also in the cloud cache,
    // and a cached cloud entry answers 4 even if it is also in an ejectable list.
    if (TargetNodeForSidebarNode(item).IsMountedSharePoint()) return 1;
    if (std::find(fNimbraEntryCache.begin(), fNimbraEntryCache.end(), item) != fNimbraEntryCache.end())
        return 4;
    return IsEjectableVolume(item) ? 1 : 0;
}

void TSidebarController::PostAction(TSidebarActionKind kind, const TRENode& item) {
    if (kind != 1) return;
    const TRENode target = TargetNodeForSidebarNode(item);
    if (!target) return;
    // Posted with no delay instead of called directly, so the eject does not run inside the
    // caller's own event handling. The lambda holds the target by value and neither `this` nor the
    // item, so it does not depend on either still being there.
    TRunAfter::Post(std::chrono::seconds(0), [target] { TNodeOperations::Eject(target, true, nullptr); });
}

bool TSidebarController::IsEjectableVolume(const TRENode& item) const {
    const auto in = [&item](const TRENodeVector& list) {
        return std::find(list.begin(), list.end(), item) != list.end();
    };
    return in(fEjectableLocationNodes) || in(fEjectableFavoriteNodes);
}

// Asks the target itself, whereas IsEjectableVolume looks the item up in lists made at the last
// rebuild, so the two can differ for a while.
bool TSidebarController::ShouldOfferEjectButton(const TRENode& item) {
    return TargetNodeForSidebarNode(item).CanEject();
}

double TSidebarController::ProgressPercentageForNode(const TRENode& item) const {
    if (std::find(fNimbraEntryCache.begin(), fNimbraEntryCache.end(), item) == fNimbraEntryCache.end())
        return 0;
    RV_TNimbraProgressObserver* observer = RV_TNimbraProgressObserver::singleton();
    return observer ? observer->percentageComplete() : 0;
}

bool TSidebarController::CanTarget(const TRENode& item) const {
    if (!item) return false;
    // The group node is tested first because, while it is empty, an item without a parent could
    // otherwise compare equal to it.
    if (fMediaGroupNode && item.GetParent() == fMediaGroupNode) return true;
    if (item.NodeIsAny(kSidebarTagKind)) return true;
    // An item with no target is judged as its own target.
    const TRENode target = TargetNodeForSidebarNode(item) ? TargetNodeForSidebarNode(item) : item;
    return target.IsContainer() || target.IsMDSavedQuery() || TMDQueryAliasNode::IsCannedSearch(target);
}

bool TSidebarController::IsBackupDisk(const TRENode& node) {
    // No volume here carries the backup role or the backup volume's resource property.
    (void)node;
    return false;
}

// -- Opening.

TRENode TSidebarController::ClientTarget(RV_TSidebarViewController* viewController) {
    TSidebarViewControllerDelegate* delegate = viewController ? viewController->delegate() : nullptr;
    return delegate ? delegate->target() : TRENode();
}

uint32_t TSidebarController::ClientViewStyle(RV_TSidebarViewController* viewController) {
    TSidebarViewControllerDelegate* delegate = viewController ? viewController->delegate() : nullptr;
    // With no controller or delegate the style is 0, which SelectItem treats as not being the
    // column view.
    return delegate ? delegate->viewStyle() : 0;
}

TRENodeVector TSidebarController::ClientTargetPath(RV_TSidebarViewController* viewController) {
    TSidebarViewControllerDelegate* delegate = viewController ? viewController->delegate() : nullptr;
    return delegate ? delegate->targetPath() : TRENodeVector();
}

TRENodeVector TSidebarController::ReduceRootedPath(RV_TSidebarViewController* viewController,
                                                   const TRENodeVector& path) {
    TSidebarViewControllerDelegate* delegate = viewController ? viewController->delegate() : nullptr;
    return delegate ? delegate->reduceRootedPath(path) : path;
}

void TSidebarController::OpenLocation(RV_TSidebarViewController* viewController, const TRENode& node) {
    if (TSidebarViewControllerDelegate* delegate = viewController ? viewController->delegate() : nullptr)
        delegate->openLocation_origin(node, nullptr);
}

// The special items are answered directly. Any other item goes through an asynchronous open, whose
// immediate answer may be a placeholder that the callbacks report on later. An empty result means
// there is nothing to open.
TRENode TSidebarController::GetOpenNode(const TRENode& item,
                                        RV_TSidebarViewController* viewController) const {
    if (SidebarItemIsComputer(item)) return TRENodeFactory::Computer();
    if (item.IsSharedNetwork()) return item.GetTargetedNode();
    if (IsNimbraSidebarEntry(item)) return TNimbraNode::LiveNimbraNode();
    if (item.NodeIsAny(kSidebarTagKind)) {
        TSidebarViewControllerDelegate* delegate = viewController ? viewController->delegate() : nullptr;
        return TMDQueryAliasNode::QueryNodeForTag(item, delegate ? delegate->isBackupBrowser() : false,
                                                  delegate ? delegate->backupBrowserSnapshotPath()
                                                           : TString());
    }
    // The callbacks capture nothing, since they may run after this method has returned and the
    // view controller has gone.
    TAliasResolutionCallback callback;
    callback.onResolved = [](const TRENode&, const TRENode& placeholder, const TRENode& target) {
        // A target that is no container posts nothing, so observers of the placeholder hear only
        // of folders and of failures.
        if (target.IsContainer()) PostDidResolve(placeholder, target);
    };
    callback.onFailed = [](int32_t, const TRENode& alias, const TRENode& placeholder) {
        // The empty node tells observers of the placeholder that the resolution has ended without
        // a result; the user is then told separately.
        PostDidResolve(placeholder, TRENode());
        QueueOpenFailureAlert(alias);
    };
    const TRENode answer = item.GetOpenNodeAsync(true, std::move(callback));
    if (!answer) {
        QueueOpenFailureAlert(item);
        return TRENode();
    }
    if (answer == TRENodeFactory::DeviceApplications() ||
        answer == TRENodeFactory::ApplicationsNodeForSidebar())
        return TRENodeFactory::VirtualApplications();
    // The replacement is used only if it exists; otherwise the plain answer is kept. The search
    // case below works the same way.
    if (answer == TRENodeFactory::Documents(true))
        if (const TRENode documents = TRENodeFactory::DocumentsWithContainersNode()) return documents;
    if (answer.NodeIsAny(kSidebarSearchKind))
        if (const TRENode query = TMDQueryAliasNode::QueryNodeForSearch(answer)) return query;
    return answer;
}

// False means that the client already shows the item and nothing was opened. True covers the rest,
// including an item that gave no node, so it is not proof that a location opened.
bool TSidebarController::SelectItem(const TRENode& item, RV_TSidebarViewController* viewController) const {
    TRENode node;
    if (const TString url = SidebarItemURLString(item); url.Length())
        if (std::optional<TRENode> known = TRENodeFactory::NodeForIdentityURL(url)) node = *known;
    // Reached with an empty node when the item has no URL, when the URL is not known, or when it
    // is known but stands for an empty node.
    if (!node) node = GetOpenNode(item, viewController);
    if (!node) return true;
    if (!node.IsContainer() || node != ClientTarget(viewController)) {
        OpenLocation(viewController, node);
        return true;
    }
    // The same folder is already the target. Only in column view can the path leading to it still
    // differ, so any other style has nothing to do.
    if (ClientViewStyle(viewController) != kColumnViewStyle) return false;
    const TRENodeVector path = ReduceRootedPath(viewController, TRENodeVector(node.GetTargetPath()));
    const TRENodeVector current = ClientTargetPath(viewController);
    // The sizes are compared first because this form of std::equal reads as many elements from
    // `current` as `path` has. Example: a reduced path of two nodes against a current path of
    // three is unequal by size alone, so the location is opened again.
    if (path.size() == current.size() && std::equal(path.begin(), path.end(), current.begin())) return false;
    OpenLocation(viewController, node);
    return true;
}
