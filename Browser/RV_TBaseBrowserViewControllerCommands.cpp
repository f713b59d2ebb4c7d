// RV_TBaseBrowserViewController: command targets, command validation and the simple commands.
//
// A command's target is what it acts on: the context menu's nodes while one is open, the nearest
// container at or above the shown folder for the commands that act on the folder itself, and
// otherwise the selection (with the shown folder when nothing is selected, for the commands that
// include it). Validation looks at no more than 10 nodes, so that menu updates never walk a huge
// selection; the handlers ask for the full target.
#include "Browser/RV_TBaseBrowserViewController.h"

#include "Browser/RV_TOVPreviewWindowController.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Commands/TContextMenuState.h"
#include "Nodes/TAggregateNode.h"
#include "Nodes/TCoalescingNodeObserver.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodePropertyList.h"
#include "Operations/TAppManagedFilesInfo.h"
#include "Operations/TNodeOperations.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Shared/Tavin/RV_TCommandValidation.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace {

// Bit 48 of the kind flags, so the type that holds the flags must be wider than 32 bits.
// InfoCommandNode uses it as a cheap first test before it fetches a node's container object.
constexpr NodeKindFlags kNimbraContainerKindFlag = 0x1000000000000;
// Validation samples at most this many nodes.
constexpr uint64_t kValidationSampleCount = 10;

// Gets the command from whatever kind of item is being validated. An item without the protocol
// gives an empty selector, which matches none of the command lists here, so its target falls
// through to the plain selection.
QOSel ItemAction(QOObject* item) {
    auto* validated = qo_protocol_cast<QOValidatedUserInterfaceItem>(item);
    return validated ? validated->action() : QOSel();
}

// The "Localizable" table's text for the key, or the key itself when the table has none.
TString CommandsLocalizedText(const char* key) {
    const TString keyText(key);
    // The Copy call hands over a reference, and TAutoRef gives it up at the end of the function,
    // after the returned TString has been built.
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(keyText, LocalizationTable(1)));
    return text.get() ? TString(text.get()) : keyText;
}

// The commands that act on the folder being shown rather than on the selection.
bool ActsOnShownFolder(QOSel command) {
    // Built on the first call and kept, since validation asks this often. A command listed here
    // never looks at the selection in getCommandTarget_outNodes_upTo; it gets the shown folder or
    // the nearest container above it.
    static const std::unordered_set<QOSel> sCommands = {QOSel("cmdRovanViewOptions:"),
                                                        QOSel("cmdNewFolder:"),
                                                        QOSel("cmdNewFolderAtMouseLocation:"),
                                                        QOSel("cmdNewBurnableFolder:"),
                                                        QOSel("paste:"),
                                                        QOSel("cmdMoveItemsHere:"),
                                                        QOSel("cmdPasteExactly:"),
                                                        QOSel("importFromDevice:"),
                                                        QOSel("cmdDeselectAll:"),
                                                        QOSel("selectAll:")};
    return sCommands.contains(command);
}

// These three commands get the extra step in getCommandTarget_outNodes_upTo that can replace the
// selection with the shown volume. They are also listed as "on" in
// includeTargetForCommandSelector, and the two lists need to agree.
bool IsEjectCommand(QOSel command) {
    return command == QOSel("cmdEject:") || command == QOSel("cmdEjectOne:") ||
           command == QOSel("cmdEjectAll:");
}

// The identifier of a cloud-documents container object.
TString ContainerIdentifier(QOObject* container) {
    static const QOSel sIdentifier("identifier");
    // The container comes as a plain object, so the selector is tested before it is sent. A null
    // container, one without the selector and an answer that is not a string all end as an empty
    // string, which InfoCommandNode treats as no match.
    if (!container || !container->respondsToSelector(sIdentifier)) return TString();
    QOString* identifier = qo_cast<QOString>(container->performSelector(sIdentifier).object);
    return identifier ? TString(identifier) : TString();
}

// The node whose information the info commands show for a node.
TRENode InfoCommandNode(const TRENode& node) {
    // The result can be missing, or present but a nil node, so both are tested before the
    // aggregate is asked for its info node. This case comes first and wins over the container case
    // below.
    if (std::optional<TRENode> aggregate = TRENodeFactory::MapToVirtualAggNode(node, 3, 2);
        aggregate && *aggregate)
        return aggregate->GetInfoNode();
    if (node.NodeIsAny(kNimbraContainerKindFlag)) {
        const TQORef<QOObject> container = CopyVTContainerForNode(node);
        const TString identifier = ContainerIdentifier(container.get());
        // Only the desktop and documents containers are resolved. The empty identifier is ruled
        // out before the comparisons, so a container that could not be identified is shown as
        // itself.
        if (container && identifier.Length() != 0 &&
            (identifier == VTDesktopContainerID() || identifier == VTDocumentsContainerID()))
            return ResolveIfNimbraContainer(node);
    }
    return node;
}

} // namespace

// -- Dispatch and validation.

QOArg RV_TBaseBrowserViewController::performSelector_withObject(QOSel sel, QOArg object) {
    // Node changes held back for smooth display are applied before any command runs, so that the
    // command sees the items they add.
    if (sel && std::string_view(sel.name()).starts_with("cmd"))
        TCoalescingNodeObserver::CancelAllDelayedNodeEventHandling();
    // Only names beginning with "cmd" cause the flush above; selectAll:, paste: and
    // importFromDevice: arrive here with held-back changes still waiting. The null test on the
    // selector comes first because its name is read right after.
    return RV_TViewController::performSelector_withObject(sel, object);
}

bool RV_TBaseBrowserViewController::validateMenuItem(QOMenuItem* item) {
    return RV_TCommandValidation::validateMenuItem_forTarget(item, this);
}

// -- Command targets.

uint64_t RV_TBaseBrowserViewController::getCommandTarget_outNodes_upTo(QOSel command, TRENodeVector& outNodes,
                                                                       uint64_t limit) {
    // The vector and the answer are separate results: the vector holds at most `limit` nodes,
    // while the answer is the full count. With 25 items selected and a limit of 10, the caller
    // gets 10 nodes and 25, and can tell that the list was cut.
    outNodes.clear();
    uint64_t count = 0;
    TContextMenuState* contextMenu = TContextMenuState::Current();
    // An open context menu decides the target before anything else, even for commands that
    // otherwise act on the shown folder. The one command named here is exempt and goes on to the
    // branches below.
    if (contextMenu && command != QOSel("cmdDummyCommandForTivra:")) {
        outNodes = contextMenu->Target(command);
        count = outNodes.size();
    } else if (ActsOnShownFolder(command)) {
        TRENode node = target();
        // Climbs from the shown item to the first container, for instance from a search that is no
        // container to its parent. If the climb runs out of parents the node is nil, nothing is
        // added and the count is 0.
        while (node && !node.IsContainer())
            node = node.GetParent();
        if (node) {
            const bool selectionCommand =
                command == QOSel("cmdDeselectAll:") || command == QOSel("selectAll:");
            // Commands that put something into the folder or show its options use the live
            // Vaultine node in place of a live Nimbra node. Select All and Deselect All keep the
            // shown node, since they concern what the view lists.
            if (!selectionCommand && RVStandardViewSettingsSeams::IsLiveNimbraNode(node))
                node = TRENodeFactory::LiveVaultine();
            // Done after the replacement above, so that a replaced node which is an aggregate is
            // also turned into the node that file operations work on.
            if (TAggregateNode* aggregate = TCustomNode::FindWithType<TAggregateNode>(node))
                node = aggregate->FileOpNode();
            outNodes.push_back(node);
        }
        count = outNodes.size();
    } else {
        // Only "on" brings in the shown folder; "off" and "not set" are treated alike here.
        const bool include = includeTargetForCommandSelector(command) == kTriStateOn;
        count = getTargetSelection_includeTarget_upTo(outNodes, include, limit);
        if (IsEjectCommand(command)) {
            outNodes = TRENodeVector::FileOpNodes(outNodes);
            const TRENode shown = target();
            // When the selection holds nothing to eject but the window shows a volume, that volume
            // is the target: with a plain folder selected at the top level of a disk, Eject acts
            // on the disk. The desktop is left out, and there the selection stays as it is.
            if (!outNodes.ContainsVolumes() && !outNodes.ContainsPBF() && shown.IsVolume() &&
                !isDesktopBrowser()) {
                outNodes = TRENodeVector{shown};
                count = 1;
            }
        }
    }

    // Runs after the target is settled, so nodes from a context menu and from the selection are
    // mapped alike. Each node is replaced in place, which keeps the order and the count.
    if (command == QOSel("cmdShowStaticInfo:") || command == QOSel("cmdShowInspector:"))
        for (TRENode& node : outNodes)
            node = InfoCommandNode(node);

    if (canHaveRedundantReplicaNodes()) {
        const uint64_t size = outNodes.size();
        outNodes.RemoveRedundantReplicaNodes();
        // The count may shrink only if the vector held the whole selection. Three entries with one
        // item listed twice give size 3 and count 3, and both become 2. With 10 of 25 nodes
        // fetched, size 10 is below count 25, so 25 stands, because repeats among the other 15 are
        // unknown.
        if (size >= count && outNodes.size() < count) count = outNodes.size();
    }
    // The context-menu branch ignores the limit, so its list is cut here. Replicas are removed
    // first, so that repeats do not take up places within the limit, and `count` is left alone
    // because it reports the full target.
    if (outNodes.size() > limit) outNodes.resize(limit);
    return count;
}

uint64_t RV_TBaseBrowserViewController::getCommandTarget_outNodes(QOSel command, TRENodeVector& outNodes) {
    return getCommandTarget_outNodes_upTo(command, outNodes, kUnlimitedNodeCount);
}

TRENodeVector RV_TBaseBrowserViewController::commandTarget_upTo(QOSel command, uint64_t limit) {
    // Items still waiting to be selected get their chance first, so a command that follows at once
    // can act on them. getCommandTarget_outNodes_upTo does not do this, so callers that use it
    // directly see the selection as it stands. The full count is dropped here.
    attemptToSelectPendingNodes();
    TRENodeVector nodes;
    getCommandTarget_outNodes_upTo(command, nodes, limit);
    return nodes;
}

TRENodeVector RV_TBaseBrowserViewController::commandTarget(QOSel command) {
    return commandTarget_upTo(command, kUnlimitedNodeCount);
}

TRENodeVector RV_TBaseBrowserViewController::commandValidationTarget_isPartial(QOSel command,
                                                                               bool* isPartial) {
    // A lighter path than getCommandTarget_outNodes_upTo: it does not climb to a container,
    // replace eject targets or map info nodes, and it leaves pending items unselected, so that
    // updating a menu does not change the selection.
    bool partial = false;
    TRENodeVector result;
    if (TContextMenuState* contextMenu = TContextMenuState::Current()) {
        result = contextMenu->Target(command);
        if (result.size() > kValidationSampleCount) {
            result.resize(kValidationSampleCount);
            partial = true;
        }
    } else {
        // Pending items are asked for, not selected. If there are some, they stand for the
        // selection when Move to Trash is validated; otherwise the selection is sampled below.
        if (command == QOSel("cmdMoveToTrash:")) result = pendingNodesToSelectUpTo(kValidationSampleCount);
        if (result.empty()) {
            const bool include = includeTargetForCommandSelector(command) == kTriStateOn;
            const uint64_t count =
                getTargetSelection_includeTarget_upTo(result, include, kValidationSampleCount);
            // The answer is the full count, not the sample's size: 10 selected items give a
            // complete sample, 11 give a partial one.
            partial = count > kValidationSampleCount;
        }
    }
    // Removing replicas can leave fewer than 10 nodes in a partial sample, so callers must go by
    // `isPartial` and not by the size.
    if (canHaveRedundantReplicaNodes()) result.RemoveRedundantReplicaNodes();
    if (isPartial) *isPartial = partial;
    return result;
}

TRENodeVector RV_TBaseBrowserViewController::commandValidationTarget(QOSel command) {
    return commandValidationTarget_isPartial(command, nullptr);
}

// Says whether a command falls back to the shown folder when nothing is selected. Both target
// methods ask it, so validation and the command itself agree; a subclass that changes the answer
// changes both.
TriStateBool RV_TBaseBrowserViewController::includeTargetForCommandSelector(QOSel command) {
    static const std::unordered_set<QOSel> sOn = {QOSel("cmdEject:"),
                                                  QOSel("cmdEjectOne:"),
                                                  QOSel("cmdEjectAll:"),
                                                  QOSel("cmdBurn:"),
                                                  QOSel("cmdChangeDesktopBackground:"),
                                                  QOSel("cmdOpen:"),
                                                  QOSel("cmdOpenAltBrowse:"),
                                                  QOSel("cmdOpenWith:"),
                                                  QOSel("cmdAlwaysOpenWith:"),
                                                  QOSel("cmdAddToSidebar:"),
                                                  QOSel("cmdAddToQuayline:"),
                                                  QOSel("cmdShowStaticInfo:"),
                                                  QOSel("cmdShowStaticInfoSummary:"),
                                                  QOSel("cmdShowInspector:"),
                                                  QOSel("cmdOpenInNewTab:"),
                                                  QOSel("cmdCopyAsPathname:")};
    if (sOn.contains(command)) return kTriStateOn;
    if (command == QOSel("cmdDummyCommandForPlugIns:")) return kTriStateOff;
    if (command == QOSel("cmdSlideshow:") || command == QOSel("cmdOptiv:")) {
        // In an ordinary window the shown folder stands in for an empty selection. On the desktop
        // it does so only while the preview panel is already showing, so with the panel closed and
        // nothing selected these commands get no target.
        if (!isDesktopBrowser()) return kTriStateOn;
        return RV_TOVPreviewWindowController::panelIsShowing() ? kTriStateOn : kTriStateOff;
    }
    return kTriStateNotSet;
}

// -- Simple commands.

// The base swallows Select All into selectAllNodes, which the views implement.
void RV_TBaseBrowserViewController::selectAll(QOObject* sender) {
    (void)sender;
    selectAllNodes();
}

bool RV_TBaseBrowserViewController::validateSelectAll(QOObject* item) {
    (void)item;
    // The base refuses, so a presentation that implements selectAllNodes must override this too
    // for the command to be offered. Deselect All below works the same way.
    return false;
}

void RV_TBaseBrowserViewController::cmdDeselectAll(QOObject* sender) {
    (void)sender;
    deselectAllNodes();
}

bool RV_TBaseBrowserViewController::validateDeselectAll(QOObject* item) {
    (void)item;
    return false;
}

void RV_TBaseBrowserViewController::cmdOpen(QOObject* sender) {
    (void)sender;
}

bool RV_TBaseBrowserViewController::validateOpen(QOObject* item) {
    return commonValidateOpen(item);
}

bool RV_TBaseBrowserViewController::commonValidateOpen(QOObject* item) {
    // Takes the full target, not a sample of 10, because a single unresolvable alias anywhere in
    // the selection must turn the answer to NO.
    const TRENodeVector nodes = commandTarget(ItemAction(item));
    return !nodes.empty() && handleValidateOpen(nodes);
}

bool RV_TBaseBrowserViewController::handleValidateOpen(const TRENodeVector& nodes) {
    if (nodes.empty()) return false;
    bool openable = false;
    for (const TRENode& node : nodes) {
        // An alias whose original cannot be found opens nothing, whatever else is selected.
        if (node.IsPlaceholderAliasTarget()) return false;
        // One openable node is enough for YES, but the loop cannot stop there: later nodes must
        // still pass the alias test above. A document followed by an alias without its original
        // therefore gives NO.
        if (openable) continue;
        // An alias whose original was not ruled out above counts as openable without being
        // followed any further.
        if (node.IsAlias()) {
            openable = true;
            continue;
        }
        const TRENode toOpen = node.GetNodeToOpen(true);
        // A plain file or a package is enough; any other container must be one that can be
        // browsed. A folder that cannot be browsed does not spoil the selection, it merely does
        // not count.
        openable = (toOpen && !toOpen.IsContainer()) || toOpen.IsPackage() || toOpen.CanBrowse(false);
    }
    return openable;
}

void RV_TBaseBrowserViewController::cmdOpenParent(QOObject* sender) {
    (void)sender;
}

bool RV_TBaseBrowserViewController::validateOpenParent(QOObject* item) {
    return validateOpenParentCommon(item);
}

bool RV_TBaseBrowserViewController::validateOpenParentCommon(QOObject* item) {
    (void)item;
    const TRENode shown = target();
    const TRENode parent = shown.ParentOriginalNodeToOpen();
    if (!parent || !parent.CanBrowse(false)) return false;
    // Outside the original Nimbra location a parent that can be browsed is enough. Inside it the
    // parent must also be visible to the user, so that the command does not lead to a folder the
    // user is not meant to see.
    if (!RVStandardViewSettingsSeams::NodeIsInOriginalNimbra(shown)) return true;
    return OriginalNimbraNodeIsUserVisible(parent.GetSource());
}

void RV_TBaseBrowserViewController::cmdRename(QOObject* sender) {
    (void)sender;
    const TRENodeVector nodes = commandTarget(QOSel("cmdRename:"));
    // The count is tested again here because the command can be performed without validation. With
    // none or several nodes nothing happens, as only one name can be edited at a time.
    if (nodes.size() == 1) startEditingWithNode_renameOp(nodes.front(), nullptr);
}

bool RV_TBaseBrowserViewController::validateRename(QOObject* item) {
    TRENodeVector nodes;
    // A limit of 1 is enough because the answer is the full count: with three items selected, one
    // node comes back with count 3, and the test below refuses it without the other two being
    // listed.
    const uint64_t count = getCommandTarget_outNodes_upTo(ItemAction(item), nodes, 1);
    return count == 1 && !nodes.empty() && nodes.front().GetFileOpNode().CanRename();
}

void RV_TBaseBrowserViewController::cmdSortBy(QOObject* sender) {
    (void)sender;
}

bool RV_TBaseBrowserViewController::validateSortBy(QOObject* item) {
    RV_TNodeViewSettings* settings = viewSettings();
    // Missing settings are treated as no grouping, the same as a groupBy of 0. validateArrange
    // uses the same rule, and the two menu items depend on each other.
    const bool grouped = settings && settings->groupBy() != 0;
    if (QOMenuItem* menuItem = qo_cast<QOMenuItem>(item)) {
        const char* key = !grouped ? "N149.1" : isDesktopBrowser() ? "N148.6" : "N148.5";
        menuItem->setTitle(const_cast<QOString*>(CommandsLocalizedText(key).StringRef()));
        // While items are grouped, this item is the alternate that appears when Option is held,
        // beside the one validateArrange shows. Without grouping that other item is hidden, so
        // this one becomes an ordinary item with no modifier. Both properties are set on every
        // validation, since the grouping may have changed.
        menuItem->setAlternate(grouped);
        menuItem->setKeyEquivalentModifierMask(grouped ? QOEventModifierFlags(QOEventModifierFlagOption)
                                                       : QOEventModifierFlags(0));
    }
    return true;
}

void RV_TBaseBrowserViewController::cmdArrange(QOObject* sender) {
    (void)sender;
}

bool RV_TBaseBrowserViewController::validateArrange(QOObject* item) {
    if (QOMenuItem* menuItem = qo_cast<QOMenuItem>(item)) {
        menuItem->setTitle(
            const_cast<QOString*>(CommandsLocalizedText(isDesktopBrowser() ? "N148.4" : "N148.3").StringRef()));
        RV_TNodeViewSettings* settings = viewSettings();
        menuItem->setHidden(!settings || settings->groupBy() == 0);
    }
    return true;
}

bool RV_TBaseBrowserViewController::validateImportFromDevice() {
    const TRENodeVector nodes = commandTarget(QOSel("importFromDevice:"));
    // Without a context menu the target is the shown folder or its nearest container, so there is
    // one node or none. A context menu can supply several, and then there is no single place to
    // import to.
    if (nodes.size() != 1) return false;
    const TRENode container = nodes.front().GetContainerNodeForBrowsing(false);
    return container.CanAddItems(false, false);
}

// -- Duplicating.

void RV_TBaseBrowserViewController::cmdDuplicate(QOObject* sender) {
    (void)sender;
    // The command is named outright instead of being read from the sender, so the target is the
    // same whatever object triggers it.
    handleDuplicateCommand_exactly(commandTarget(QOSel("cmdDuplicate:")), false);
}

bool RV_TBaseBrowserViewController::validateDuplicate(QOObject* item) {
    const TRENodeVector nodes = commandTarget_upTo(ItemAction(item), kValidationSampleCount);
    // The test for an empty list is needed because all_of answers true when there is nothing to
    // check.
    return !nodes.empty() &&
           std::all_of(nodes.begin(), nodes.end(), [](const TRENode& n) { return n.CanDuplicate(); });
}

void RV_TBaseBrowserViewController::handleDuplicateCommand_exactly(const TRENodeVector& nodes, bool exactly) {
    // The conversion can change the list, so emptiness is tested on the result, and everything
    // below uses this list and not `nodes`.
    const TRENodeVector fileOpNodes = TRENodeVector::FileOpNodes(nodes);
    if (fileOpNodes.empty()) return;
    // One property list per node, which an icon view fills with the places beside the originals.
    std::vector<TRENodePropertyList> propertyLists(fileOpNodes.size());
    // Entry i belongs to fileOpNodes[i], so both must keep the same length and order. The lists
    // are filled before the operation starts because they are passed to it.
    addOffsetSpatialDataFromNodes_toPropertyList(fileOpNodes, propertyLists);
    TNodeOperations::Duplicate(fileOpNodes, propertyLists, nullptr, true, 'ask ', true, exactly, false, this);
}

// -- The Trash.

void RV_TBaseBrowserViewController::cmdMoveToTrash(QOObject* sender) {
    (void)sender;
    handleMoveToTrashOrPutBackCommand(commandTarget(QOSel("cmdMoveToTrash:")));
}

bool RV_TBaseBrowserViewController::validateMoveToTrash(QOObject* item) {
    // Uses the fixed command name, not the item's action, because
    // commandValidationTarget_isPartial considers pending items for exactly this selector.
    const TRENodeVector nodes = commandValidationTarget(QOSel("cmdMoveToTrash:"));
    // The shown folder, not the selected items, decides whether the item offers Move to Trash or
    // Put Back, and which test the nodes must pass.
    const bool insideTrash = target().IsInsideTrash();
    if (QOMenuItem* menuItem = qo_cast<QOMenuItem>(item))
        menuItem->setTitle(const_cast<QOString*>(CommandsLocalizedText(insideTrash ? "N153.1" : "N153").StringRef()));
    if (insideTrash)
        return std::all_of(nodes.begin(), nodes.end(), [](const TRENode& n) { return n.CanPutBack(); });
    return nodes.CanMoveToTrash(int(kValidationSampleCount));
}

void RV_TBaseBrowserViewController::cmdMoveToTrashFromToolbar(QOObject* sender) {
    (void)sender;
    handleMoveToTrashCommand_immediately(commandTarget(QOSel("cmdMoveToTrash:")), false);
}

bool RV_TBaseBrowserViewController::validateMoveToTrashFromToolbar(QOObject* item) {
    (void)item;
    // The toolbar command only moves items to the Trash and has no Put Back form, so it is refused
    // inside a trash, where the menu item changes its title instead.
    if (target().IsInsideTrash()) return false;
    return commandValidationTarget(QOSel("cmdMoveToTrash:")).CanMoveToTrash(int(kValidationSampleCount));
}

void RV_TBaseBrowserViewController::cmdDeleteImmediately(QOObject* sender) {
    (void)sender;
    handleMoveToTrashCommand_immediately(commandTarget(QOSel("cmdDeleteImmediately:")), true);
}

bool RV_TBaseBrowserViewController::validateDeleteImmediately(QOObject* item) {
    const TRENodeVector nodes = commandTarget_upTo(ItemAction(item), kValidationSampleCount);
    // Inside a trash any selected item may be deleted. Elsewhere the sample must pass the same
    // test as a move to the Trash.
    if (target().IsInsideTrash() && !nodes.empty()) return true;
    return nodes.CanMoveToTrash(int(kValidationSampleCount));
}

void RV_TBaseBrowserViewController::handleMoveToTrashOrPutBackCommand(const TRENodeVector& nodes) {
    if (!nodes.empty()) handleMoveToTrashCommand_immediately(nodes, false);
}

void RV_TBaseBrowserViewController::handleMoveToTrashCommand_immediately(const TRENodeVector& nodes,
                                                                         bool immediately) {
    if (nodes.empty()) return;
    // Editing is ended with its change committed before the view is asked for the next item, so
    // that the answer does not come from a view in the middle of a rename.
    stopEditing(true);
    // Must be asked before the move, while the nodes still have a place in the view: for A, B, C
    // with B removed, the presentation can answer C. A nil answer leaves `toSelect` empty.
    const TRENode next = nextNodeInViewAfter(nodes);
    TRENodeVector toSelect;
    if (next) toSelect.push_back(next);
    // The controller may have no view, and then the operation gets a null window.
    QOWindow* window = view() ? view()->window() : nullptr;
    const TAppManagedFilesInfo managed(nodes);
    TNodeOperations::MoveToTrash(nodes, nullptr, true, 'ask ', 0, false, toSelect, this, false, immediately,
                                 &managed, window, target());
}

// -- The other file and tag commands: each does nothing and each validation answers NO.

bool RV_TBaseBrowserViewController::validateShare(QOObject* item) {
    (void)item;
    return false;
}

void RV_TBaseBrowserViewController::cmdRemoveTag(QOObject* sender) {
    (void)sender;
}

bool RV_TBaseBrowserViewController::validateRemoveTag(QOObject* item) {
    (void)item;
    return false;
}

void RV_TBaseBrowserViewController::handleCmdEditTags(QOObject* sender) {
    (void)sender;
}

bool RV_TBaseBrowserViewController::handleValidateEditTags(QOObject* item) {
    (void)item;
    return false;
}

void RV_TBaseBrowserViewController::showingTagsPopover(QOObject* popoverController) {
    (void)popoverController;
}
