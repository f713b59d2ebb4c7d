// The container's answers about cloud locations: where a node stands in the cloud storage's
// internal tree (the mobile-documents folder, its cloud-documents container and one container per
// application library), which node the user sees for it, the chain of places the path pop-up
// shows above a node, and the folder to open as a node's parent.
#include "Browser/RV_TBrowserContainerController.h"

#include "Browser/RV_TBrowserViewController.h"
#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Cloud/StorlinkDomainPredicates.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/TNimbraNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeIterator.h"
#include "Shared/FileNames.h"

namespace {

// The kind flags these questions read.
constexpr NodeKindFlags kNotInCloudKinds = 0x10011; // queries, aliases, virtual nodes
// Kept apart from the kinds above so that nodeIsInNimbra_allowQueryHits can leave out this one bit
// when its caller accepts search hits.
constexpr NodeKindFlags kSearchHitKind = 0x40000;
constexpr NodeKindFlags kCloudLibraryKind = 0x1000000000000;
constexpr NodeKindFlags kNoEnclosingFolderKinds = 0x8004000; // the computer, a placeholder target

// The raw name of the cloud-documents container inside the mobile-documents folder.
constexpr const char* kVaultineFolderName = "com~meridane~Vaultine";

// The aggregate mapping options of the pop-up path, inside the system folder or not.
constexpr uint32_t kAggOptionsInSystemFolder = 2;
constexpr uint32_t kAggOptionsElsewhere = 10;

// A node counts as lying within itself, and a null on either side gives false, so a folder lookup
// that found nothing can be passed in unchecked.
bool IsOrIsAncestorOfNode(const TRENode& ancestor, const TRENode& node) {
    return ancestor && node && (ancestor == node || ancestor.IsAncestorOf(node));
}

} // namespace

// -- The cloud drive node.

bool RV_TBrowserContainerController::isTheNimbraNode(const TRENode& node) const {
    if (!node) return false;
    // Inside a backup snapshot only the custom node can identify the drive; a node without one is
    // not the drive, and the live test is not tried for it.
    if (node.IsInsideBackupSnapshot()) {
        const TCustomNode* custom = TCustomNode::Find(node);
        return custom && custom->IsNimbraTop();
    }
    return TNimbraNode::IsLiveNimbraNode(node);
}

TRENode RV_TBrowserContainerController::theNimbraNode() const {
    return TNimbraNode::LiveNimbraNode();
}

bool RV_TBrowserContainerController::targetHasCloudLibraries() const {
    return true;
}

bool RV_TBrowserContainerController::isNimbra() const {
    return nodeIsInNimbra_allowQueryHits(target(), false);
}

bool RV_TBrowserContainerController::isShowingNimbraDriveContent() const {
    const RV_TBrowserViewController* controller = browserViewController();
    return controller && controller->isShowingNimbraDriveContent();
}

// -- The cloud's folders.

TRENode RV_TBrowserContainerController::mobileDocumentsFolderForNode(const TRENode& node) const {
    (void)node;
    // The argument plays no part: the live folder is looked up and then passed through the backup
    // mapping. Callers compare nodes with the mapped result and must expect null when there is no
    // live folder.
    const TRENode folder = TRENodeFactory::LiveMobileDocumentsFolder();
    return folder ? TNimbraNode::MapLiveNodeWithBackupNode(folder) : TRENode();
}

TRENode RV_TBrowserContainerController::vaultineNodeForNode(const TRENode& node) const {
    (void)node;
    const TRENode vaultine = TRENodeFactory::LiveVaultine();
    return vaultine ? TNimbraNode::MapLiveNodeWithBackupNode(vaultine) : TRENode();
}

TRENode RV_TBrowserContainerController::cloudLibrariesContainer() const {
    // Unlike the two lookups above, this one hands out the live node without the backup mapping.
    return TRENodeFactory::LiveVaultineRepositoryContainer();
}

TRENode RV_TBrowserContainerController::mapToUserVisibleCloudLocation(const TRENode& node) const {
    return node ? MapToUserVisibleCloudLocation(node) : TRENode();
}

// -- Where a node stands.

bool RV_TBrowserContainerController::isCloudDesktopOrDocumentsNode(const TRENode& node) const {
    if (!node) return false;
    // Each of the two folders counts only while the account manager reports it in the cloud, so
    // the answer for the same node can change with that setting.
    if (RV_TNimbraAccountManager::desktopIsInTheCloud() && node == TRENodeFactory::DesktopFolderNode(true))
        return true;
    return RV_TNimbraAccountManager::documentsIsInTheCloud() &&
           (node == TRENodeFactory::Documents(true) || TRENodeFactory::IsDocumentsWithContainersNode(node));
}

// The Desktop and Documents folders themselves pass as well as what lies below them, because the
// helper accepts equality.
bool RV_TBrowserContainerController::isCloudDesktopOrDocumentsDescendantNode(const TRENode& node) const {
    if (!node) return false;
    if (RV_TNimbraAccountManager::desktopIsInTheCloud() &&
        IsOrIsAncestorOfNode(TRENodeFactory::DesktopFolderNode(true), node))
        return true;
    return RV_TNimbraAccountManager::documentsIsInTheCloud() &&
           IsOrIsAncestorOfNode(TRENodeFactory::Documents(true), node);
}

bool RV_TBrowserContainerController::nodeIsInNimbra_allowQueryHits(const TRENode& node,
                                                                   bool allowQueryHits) const {
    if (!node) return false;
    if (isTheNimbraNode(node)) return true;
    // The documents-with-containers node is replaced by its source, so the kind, path and ancestor
    // tests below all judge the source node.
    const TRENode item = TRENodeFactory::IsDocumentsWithContainersNode(node) ? node.GetSource() : node;
    // This stands before the kind test, so such an item is accepted even if it also carries one of
    // the refused kinds.
    if (item.IsSLItem(true)) return true;
    // With hits refused the mask is 0x10011 | 0x40000 = 0x50011. With hits allowed it stays
    // 0x10011, so a node whose only flag of these is 0x40000 goes on to the location tests.
    if (item.NodeIsAny(kNotInCloudKinds | (allowQueryHits ? 0 : kSearchHitKind))) return false;
    const TRENode mobileDocuments = mobileDocumentsFolderForNode(item);
    if (!mobileDocuments) return false;
    // Desktop and Documents have to be accepted before the path test, since their paths need not
    // begin with the mobile-documents path.
    if (isCloudDesktopOrDocumentsDescendantNode(item)) return true;
    // The path test keeps nodes whose browsing parents lead elsewhere (a custom node) out.
    const TString path = item.GetPOSIXPath(true);
    const TString folderPath = mobileDocuments.GetPOSIXPath(true);
    // An empty folder path would be a prefix of every path, so it is refused first. A prefix alone
    // is not enough either: "/a/Docs2" begins with "/a/Docs", and the ancestor test below is what
    // keeps such a sibling out.
    if (folderPath.Length() == 0 || !path.BeginsWith(folderPath)) return false;
    return IsOrIsAncestorOfNode(mobileDocuments, item);
}

bool RV_TBrowserContainerController::NimbraNodeIsUserVisible(const TRENode& node) const {
    if (!node) return false;
    if (node.IsSLItem(true)) return true;
    // Search hits are allowed here, so a hit can be visible to the user although isNimbra refuses
    // it.
    if (!nodeIsInNimbra_allowQueryHits(node, true)) return false;
    if (isTheNimbraNode(node) || isCloudDesktopOrDocumentsDescendantNode(node)) return true;
    const TRENode mobileDocuments = mobileDocumentsFolderForNode(node);
    if (!mobileDocuments) return false;
    const TString libraryDocuments(VTNimbraLibraryDocumentFolderName());
    // Climbs from the node to the mobile-documents folder looking for a visible place on the way.
    // For mobile-documents/lib/D/a, where D has the library document folder's name, a fails and D
    // succeeds, so a is visible; lib itself, or another item directly in it, reaches the top and
    // is not.
    for (TRENode walk = node; walk && walk != mobileDocuments; walk = walk.GetParent()) {
        const TString rawName = walk.RawName();
        const TRENode parent = walk.GetParent();
        // The grandparent check ties the name to its level: a folder of the same name deeper in
        // the tree does not make its contents visible by itself.
        if (rawName == libraryDocuments && parent && parent.GetParent() == mobileDocuments) return true;
        if (rawName == kVaultineFolderName && parent == mobileDocuments) return true;
    }
    return false;
}

bool RV_TBrowserContainerController::nodeIsAnNimbraRoot(const TRENode& node) const {
    if (!node || !node.IsContainer()) return false;
    if (node.NodeIsAny(kCloudLibraryKind) || TNimbraNode::IsLiveNimbraNode(node)) return true;
    // Has to come before the refusal of virtual nodes below, which would otherwise turn this node
    // away if it is virtual.
    if (TRENodeFactory::IsDocumentsWithContainersNode(node) && isCloudDesktopOrDocumentsNode(node))
        return true;
    if (node.NodeIsAll(kNodeIsVirtual)) return false;
    if (isCloudDesktopOrDocumentsNode(node)) return true;
    const TRENode mobileDocuments = mobileDocumentsFolderForNode(node);
    if (!mobileDocuments) return false;
    const TRENode parent = node.GetParent();
    if (node == mobileDocuments || parent == mobileDocuments) return true;
    // Roots reach two levels down: mobile-documents/lib and mobile-documents/lib/D are both roots,
    // while mobile-documents/lib/D/x is not. The cloud-documents container is the exception on the
    // next line: it is a root itself, but its children are ordinary folders.
    if (!parent || parent.GetParent() != mobileDocuments) return false;
    return parent != vaultineNodeForNode(node);
}

// Answers 0 for a non-container or a node outside the cloud, 1 for the mobile-documents folder, 2
// for the drive, 3 for the cloud-documents container and 5 below it, 6 for the folder's other
// children, 7 for a library or its root and 8 below such a root, and 4 for the rest. The first
// test that matches decides, so the order matters.
RV_TBrowserContainerController::CloudFolderType
RV_TBrowserContainerController::cloudFolderTypeForNode(const TRENode& node) const {
    if (!node || !node.IsContainer()) return 0;
    if (isTheNimbraNode(node)) return 2;
    if (node.NodeIsAny(kCloudLibraryKind)) return 7;
    if (!nodeIsInNimbra_allowQueryHits(node, false)) return 0;
    const TRENode mobileDocuments = mobileDocumentsFolderForNode(node);
    if (node == mobileDocuments) return 1;
    const TRENode vaultine = vaultineNodeForNode(node);
    // Decided before the library scan, so a direct child of the mobile-documents folder gets 3 or
    // 6 even if a library resolves to it.
    if (node.GetParent() == mobileDocuments) return node == vaultine ? 3 : 6;
    if (vaultine && vaultine.IsAncestorOf(node)) return 5;
    const TRENode libraries = cloudLibrariesContainer();
    if (!libraries) return 4;
    TRENodeIterator iterator(libraries, 0, 0);
    // The libraries are walked anew on every call that gets this far, and the first one whose root
    // is or contains the node decides. Children that resolve to nothing are skipped.
    for (TRENode child = iterator.Next(); child; child = iterator.Next()) {
        const TRENode root = ResolveIfNimbraContainer(child);
        if (!root) continue;
        if (node == root) return 7;
        if (root.IsAncestorOf(node)) return 8;
    }
    return 4;
}

TRENode RV_TBrowserContainerController::cloudContainerForNode(const TRENode& node) const {
    for (TRENode walk = node; walk; walk = walk.GetParent()) {
        if (!nodeIsInNimbra_allowQueryHits(walk, false)) return TRENode();
        if (!nodeIsAnNimbraRoot(walk)) continue;
        const TRENode parent = walk.GetParent();
        // Of two nested roots the outer one is the container: from mobile-documents/lib/D/x the
        // climb stops at D, whose parent lib is also a root, and lib is returned. For lib the
        // parent is the mobile-documents folder, which is too high, so lib itself is returned.
        if (!nodeIsAnNimbraRoot(parent) || parent == mobileDocumentsFolderForNode(walk)) return walk;
        return parent;
    }
    return TRENode();
}

TString RV_TBrowserContainerController::titleForNimbraContainer(const TRENode& node) const {
    const TRENode container = cloudContainerForNode(ResolveIfNimbraContainer(node));
    // The title comes from the node that originalNodeForNode gives for the container, not from the
    // container; without such a node it is empty.
    const TRENode original = originalNodeForNode(container);
    return original ? original.Name() : TString();
}

// -- The path pop-up.

TRENodeVector RV_TBrowserContainerController::popupPathForNode(const TRENode& node) const {
    // Filled from the node upwards, so the topmost place comes last; pathPrettyStringForNode
    // relies on this when it reads the path backwards.
    TRENodeVector result;
    TRENode walk = node;
    if (const TRENode targeted = walk ? walk.GetTargetedNode() : TRENode()) walk = targeted;
    const bool inSystemFolder = isBrowsingSystemFolder();
    const uint32_t aggOptions = inSystemFolder ? kAggOptionsInSystemFolder : kAggOptionsElsewhere;
    while (walk) {
        if (IsStorlinkDomainRoot(walk)) {
            result.push_back(walk);
            break;
        }
        // Must precede the root test, which also accepts the cloud-documents container and the
        // live drive and would list the container, or the drive twice. For container/folder/x the
        // usual result is x, folder, drive, with the container never shown.
        if (walk == vaultineNodeForNode(walk) || isTheNimbraNode(walk)) {
            if (const TRENode drive = theNimbraNode()) result.push_back(drive);
            break;
        }
        if (nodeIsAnNimbraRoot(walk)) {
            result.push_back(walk);
            if (const TRENode drive = theNimbraNode()) result.push_back(drive);
            break;
        }
        if (const auto aggregate = TRENodeFactory::MapToVirtualAggNode(walk, 1, aggOptions);
            aggregate && *aggregate) {
            result.push_back(*aggregate);
            result.push_back(TRENodeFactory::StartupDisk());
            break;
        }
        if (const auto aggregate = TRENodeFactory::MapToVirtualAggNode(walk, 2, aggOptions);
            aggregate && *aggregate) {
            const TRENode applications = TRENodeFactory::VirtualApplications();
            // Without a virtual Applications node nothing is added and the walk goes on with the
            // ordinary step below.
            if (applications) {
                result.push_back(*aggregate);
                result.push_back(applications);
                result.push_back(TRENodeFactory::StartupDisk());
                break;
            }
        }
        // The parent is then taken from the presentation node, not from the node it replaced, and
        // a node without one ends the path.
        if (!inSystemFolder) walk = walk.PresentationNode();
        if (!walk) break;
        result.push_back(walk);
        // No package is shown as a folder, so no walk goes through a package's source node.
        walk = inSystemFolder ? walk.GetParentWithoutAggNodes() : walk.GetParent();
    }
    return result;
}

TString RV_TBrowserContainerController::pathPrettyStringForNode(const TRENode& node) const {
    const TRENodeVector path = popupPathForNode(node);
    std::vector<TString> names;
    names.reserve(path.size());
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        // The computer is left out of the text although it may be in the pop-up path.
        if (it->NodeIsAny(kNodeIsComputer)) continue;
        names.push_back(it->Name());
    }
    return PathWithDirectionalFormatting(names);
}

TRENode RV_TBrowserContainerController::parentNodeToOpen(const TRENode& node) const {
    if (!node || node.NodeIsAny(kNoEnclosingFolderKinds)) return TRENode();
    if (TMDQueryAliasNode::IsAllMyFilesSearch(node)) return TRENodeFactory::Home();
    TRENode parent = node.GetParent();
    // A cloud root opens the cloud drive; while there is no cloud drive node, its own parent.
    const TRENode drive = theNimbraNode();
    // The drive counts as a root too, so without the last condition it would be given as its own
    // parent.
    if (drive && nodeIsAnNimbraRoot(node) && !isTheNimbraNode(node)) return drive;
    if (UseStorlinkFramework() && parent && parent == TRENodeFactory::StorlinksContainer()) return TRENode();
    // Items at the top of the cloud-documents container open the drive, in line with the pop-up
    // path; without a drive they fall through to the container.
    if (drive && parent && parent == vaultineNodeForNode(node)) return drive;
    // No package is shown as a folder (no package node to stand for a parent), and the
    // virtual Applications and Utilities folders do not exist, so the parent stands.
    return parent;
}
