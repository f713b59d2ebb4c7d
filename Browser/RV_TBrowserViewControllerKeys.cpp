// RV_TBrowserViewController: commands narrowed by what the container allows, the tag commands
// of grouping by tags, Return and arrow keys, the preview-pane delay, swipes, the preview panel
// and the drag hooks.
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Browser/RV_TOVPreviewWindowController.h"
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Cloud/NimbraSharing.h"
#include "Operations/RV_TDragAndDrop.h"
#include "Operations/TDragSource.h"
#include "Shared/DebugPrint.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOException.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TThread.h"
#include "Shared/Tavin/TEventUtils.h"

namespace {

// Any one of these bits on the target is enough for validateSortBy to refuse sorting, because the
// test there is NodeIsAny.
constexpr NodeKindFlags kNoSortingKindFlag = 0x40000000000000;
// Holding any one of these keys during an arrow press turns the preview delay off for that press.
constexpr QOEventModifierFlags kNoPreviewDelayModifiers =
    QOEventModifierFlagShift | QOEventModifierFlagControl | QOEventModifierFlagCommand;

// The "Localizable" table's text for the key, or the key itself when the table has none.
TString KeysLocalizedText(const char* key) {
    const TString keyText(key);
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(keyText, LocalizationTable(1)));
    return text.get() ? TString(text.get()) : keyText;
}

// An item that does not conform to the validation protocol yields an empty selector, which
// validateRemoveTag passes on as it is.
QOSel ItemAction(QOObject* item) {
    auto* validated = qo_protocol_cast<QOValidatedUserInterfaceItem>(item);
    return validated ? validated->action() : QOSel();
}

// Clearing the two low bits folds four consecutive key codes onto the first, so one comparison
// covers the up arrow and the three codes after it. This relies on the up arrow's own code having
// both low bits clear.
bool IsArrowKey(uint16_t key) {
    return (key & ~uint16_t{3}) == QOUpArrowFunctionKey;
}

} // namespace

// -- The container's answers and actions.

bool RV_TBrowserViewController::panelDisableNode(const TRENode& node) {
    // Without a container the answer is false, so the node stays enabled. The strong reference
    // keeps the container alive for the length of the call.
    TQORef<RV_TBrowserContainerController> container = containerController();
    return container && container->panelDisableNode(node);
}

void RV_TBrowserViewController::openOptivNode(const TRENode& node) {
    if (TQORef<RV_TBrowserContainerController> container = containerController())
        container->openOptivNode(node);
}

bool RV_TBrowserViewController::optivShouldShowOpenButtonForNode(const TRENode& node) {
    TQORef<RV_TBrowserContainerController> container = containerController();
    return container && container->optivShouldShowOpenButtonForNode(node);
}

void RV_TBrowserViewController::openSelectionWithModifiers_allowTabs(QOEventModifierFlags modifiers,
                                                                     bool allowTabs) {
    (void)modifiers;
    (void)allowTabs;
    if (TQORef<RV_TBrowserContainerController> container = containerController()) container->openSelection();
}

// -- Validation.

bool RV_TBrowserViewController::validateSelectAll(QOObject* item) {
    (void)item;
    // Select All is offered while something is left to select: 5 items with 3 selected gives true,
    // 5 with 5 gives false, and an empty view gives false because 0 > 0 fails.
    return itemCount() > selectedNodesCount();
}

bool RV_TBrowserViewController::validateDeselectAll(QOObject* item) {
    (void)item;
    return selectedNodesCount() != 0;
}

bool RV_TBrowserViewController::validateSortBy(QOObject* item) {
    // The base class is asked before the target is looked at, so whatever it does with the item
    // happens even when the answer is then overruled. The checks below can only turn a yes into a
    // no.
    const bool answer = RV_TBaseBrowserViewController::validateSortBy(item);
    const TRENode shown = target();
    if (shown.IsWaveloNode() || shown.NodeIsAny(kNoSortingKindFlag)) return false;
    return answer;
}

bool RV_TBrowserViewController::validateDuplicate(QOObject* item) {
    // The container can only narrow the answer. The base class is asked last, and not at all when
    // there is no container or it refuses.
    TQORef<RV_TBrowserContainerController> container = containerController();
    return container && container->canDuplicateItems() &&
           RV_TBaseBrowserViewController::validateDuplicate(item);
}

bool RV_TBrowserViewController::validateRename(QOObject* item) {
    TQORef<RV_TBrowserContainerController> container = containerController();
    return container && container->canRenameItems() && RV_TBaseBrowserViewController::validateRename(item);
}

bool RV_TBrowserViewController::validateMoveToTrash(QOObject* item) {
    // Besides the container's permission this command needs the focus in the browser view, so the
    // shortcut does not trash the selection while the user works elsewhere in the window.
    TQORef<RV_TBrowserContainerController> container = containerController();
    return container && container->canMoveItemsToTrash() && container->browserViewHasFocus() &&
           RV_TBaseBrowserViewController::validateMoveToTrash(item);
}

bool RV_TBrowserViewController::validateShare(QOObject* item) {
    TQORef<RV_TBrowserContainerController> container = containerController();
    return container && container->canShare() && RV_TBaseBrowserViewController::validateShare(item);
}

bool RV_TBrowserViewController::validateRemoveTag(QOObject* item) {
    // The group's name replaces the plain title only when the view groups by tags and exactly one
    // tagged node is targeted. Other cases go to the base class, except that any number of nodes
    // other than one disables the command while grouping.
    if (!groupingByTag()) return RV_TBaseBrowserViewController::validateRemoveTag(item);
    const TRENodeVector nodes = commandValidationTarget(ItemAction(item));
    if (nodes.size() != 1) return false;
    const TRENode& node = nodes.front();
    // The node layer answers an item without tags with an empty list rather than none.
    const TRef<KFArrayRef> tags = node.RovanTagsAndAttributes(false).first;
    // Both a missing list and an empty one mean that the node has no tags, so the base class
    // decides, as it does without grouping.
    if (!tags || KFArrayGetCount(tags.get()) == 0)
        return RV_TBaseBrowserViewController::validateRemoveTag(item);

    TString groupName;
    {
        // The group is looked up under the data source's read lock and its name is kept in a local
        // string, so the lock is released before the menu item is touched.
        StQOReadLock lock(_dataSource.get());
        groupName = groupNodeOfNode(node).Name();
    }
    // Only a menu item has its title replaced. Another kind of control, such as a toolbar item, is
    // still enabled by the return below but keeps its label.
    if (QOMenuItem* menuItem = qo_cast<QOMenuItem>(item)) {
        const TString title = TString::WithFormat(KeysLocalizedText("N160.1"), groupName, TString(), TString(),
                                                  TString(), TString());
        menuItem->setTitle(const_cast<QOString*>(title.StringRef()));
    }
    return true;
}

bool RV_TBrowserViewController::validateEditTags(QOObject* item) {
    return handleValidateEditTags(item);
}

// -- Tag commands.

void RV_TBrowserViewController::cmdRemoveTag(QOObject* sender) {
    // The tag a group stands for is not removed here: the command does what the base class does.
    RV_TBaseBrowserViewController::cmdRemoveTag(sender);
}

void RV_TBrowserViewController::cmdEditTags(QOObject* sender) {
    handleCmdEditTags(sender);
}

void RV_TBrowserViewController::editTagsForNodes_withPopoverBelowView_verticalInset(
    const TRENodeVector& nodes, QOView* view, double verticalInset) {
    // No tagging popover is shown.
    (void)nodes;
    (void)view;
    (void)verticalInset;
}

// -- Questions about single items.

bool RV_TBrowserViewController::canDoubleClick(const TRENode& node) {
    // The order of the tests matters: a node that is not downloaded accepts the double click even
    // if it is dimmed, since the download test comes before the dimming test.
    if (!node) return false;
    // Double-clicking a cloud item that is not downloaded starts its download.
    if (node.UbiquityDataNotPresent()) return true;
    return !nodeIsDimmed(node);
}

bool RV_TBrowserViewController::canAllNodesBeOpened(const TRENodeVector& nodes) {
    // One dimmed node refuses the whole list. An empty list passes, so callers that need at least
    // one node must check that themselves.
    for (const TRENode& node : nodes)
        if (nodeIsDimmed(node)) return false;
    return true;
}

bool RV_TBrowserViewController::showEjectButtonForNode(const TRENode& node) {
    // A node that is being ejected keeps its button even if it no longer reports that it can be
    // ejected.
    return (node.CanEject() || node.IsEjecting()) && !node.IsPBF();
}

// -- Keys.

bool RV_TBrowserViewController::handleKeyDown_currentKey(QOEvent* event, uint16_t currentKey) {
    // Return and Enter leave before the delay flag is touched and before the base class sees them.
    // The key counts as handled even when there is no next responder to take it.
    if (currentKey == QOCarriageReturnCharacter || currentKey == QOEnterCharacter) {
        // The view does not open the selection itself: a panel's default button gets the key.
        QOView* view = browserView();
        if (QOResponder* next = view ? view->nextResponder() : nullptr) next->keyDown(event);
        return true;
    }
    // The flag is set before the base class handles the key, so whatever that handling triggers
    // finds the answer for this key and not for the one before. Keys other than arrows set it to
    // false.
    setDelayNextPreviewPaneRetarget(
        shouldDelayNextPreviewPaneRetargetForKeyDownEvent_currentKey(event, currentKey));
    return RV_TBaseBrowserViewController::handleKeyDown_currentKey(event, currentKey);
}

bool RV_TBrowserViewController::shouldDelayNextPreviewPaneRetargetForCurrentKey(uint16_t currentKey) {
    return IsArrowKey(currentKey);
}

double RV_TBrowserViewController::previewPaneDisplayDelay() {
    // The value is compared with a difference of two QOClockNow readings, so it must be in the
    // same unit as that clock. Remote targets have a setting of their own.
    return RV_TUserDefaults::doubleForRegID(UDefaults::RegistryID(target().IsRemote() ? 248 : 247));
}

bool RV_TBrowserViewController::shouldDelayNextPreviewPaneRetargetForKeyDownEvent_currentKey(
    QOEvent* event, uint16_t currentKey) {
    // Other keys return before the time is stored, so typing a letter between two arrow presses
    // does not change the measured interval.
    if (!IsArrowKey(currentKey)) return false;
    // Only the interval between two presses counts, so the run loop's clock serves (a test's
    // fake clock drives it).
    const double now = QOClockNow();
    bool delay = false;
    // A held key delays through isARepeat whatever the interval. A separate press delays when it
    // follows the last one closely: with a delay of 0.5, a press at 100.3 after one at 100.0 gives
    // 0.5 >= 0.3 and is delayed, while one at 101.0 is not. A null event is judged by the interval
    // alone.
    if (!event || !(event->modifierFlags() & kNoPreviewDelayModifiers))
        delay = (event && event->isARepeat()) ||
                previewPaneDisplayDelay() >= now - _lastArrowKeyDownTimeSince1970;
    // The time is stored for presses with modifiers too, so a plain arrow press soon after a
    // modified one still counts as quick.
    _lastArrowKeyDownTimeSince1970 = now;
    return delay;
}

// -- Gestures and mouse.

void RV_TBrowserViewController::swipeWithEvent(QOEvent* event) {
    TQORef<RV_TBrowserContainerController> container = containerController();
    if (!event || !container) return;
    // Only a horizontal delta of exactly 1 or -1 navigates; any other value, including the 0 of a
    // vertical swipe, is ignored.
    if (event->deltaX() == 1.0)
        container->cmdBack(nullptr);
    else if (event->deltaX() == -1.0)
        container->cmdForward(nullptr);
}

void RV_TBrowserViewController::commonPostMouseDown(QOEvent* event) {
    (void)event;
    setSelectionHasBeenHandled(false);
}

// -- Preview panel.

bool RV_TBrowserViewController::optivHandleEvent(QOEvent* event) {
    // The type is checked first, so only key events reach CurrentKeyDown. A false answer tells the
    // caller that the event was not handled here.
    if (!event || (event->type() != QOEventTypeKeyDown && event->type() != QOEventTypeKeyUp)) return false;
    if (!IsArrowKey(CurrentKeyDown(event))) return false;
    return RV_TBaseBrowserViewController::optivHandleEvent(event);
}

void RV_TBrowserViewController::openPreviewPanelInFullScreen(bool fullScreen) {
    RV_TOVPreviewWindowController* panel = RV_TOVPreviewWindowController::controller();
    // The panel is given this controller before it is shown, so it does not appear while still
    // tied to another view.
    panel->setActiveViewController(this);
    panel->showFullScreen(fullScreen);
}

// -- Drags and drops.

QODraggingSession*
RV_TBrowserViewController::beginDraggingNodes_mouseDownEvent_dragSourceView(const TRENodeVector& nodes,
                                                                            QOEvent* event, QOView* view) {
    // 1. Items shared with the user from the cloud drive are not dragged.
    if (NimbraMode())
        for (const TRENode& node : nodes)
            if (NodeIsSharedWithMe(node, true, false)) return nullptr;
    // 2.
    QODraggingSession* session =
        RV_TBaseBrowserViewController::beginDraggingNodes_mouseDownEvent_dragSourceView(nodes, event, view);
    if (!session) return nullptr;
    // 3. The tag groups the nodes were dragged from.
    TRENodeVector origins;
    if (groupingByTag())
        if (RV_TBrowserViewDataSource* source = dataSource()) {
            // One lock spans the whole loop, so all the groups come from the same state of the
            // data source. The groups are added in the order of the nodes, one for each.
            StQOReadLock lock(source);
            for (const TRENode& node : nodes)
                origins.push_back(groupNodeOfNode(node));
        }
    // The list is handed over even when it is empty, so a drag from an ungrouped view does not
    // keep the groups of an earlier drag.
    TDragSource::SetOriginGroupNodes(origins);
    return session;
}

void RV_TBrowserViewController::draggingSession_endedAtPoint_operation(QODraggingSession* session,
                                                                       QOPoint point,
                                                                       QODragOperation operation) {
    RV_TBaseBrowserViewController::draggingSession_endedAtPoint_operation(session, point, operation);
    // The list is emptied after the base class has finished, which can therefore still use it
    // while ending the session.
    _nodesBeingDragged.clear();
}

QOArray* RV_TBrowserViewController::dragFlockingImageComponentsForNode_dropTargetView(const TRENode& node,
                                                                                      QOView* view) {
    // The array is created outside the pool below, so it outlives the temporary images and
    // components that the pool releases.
    TQORef<QOMutableArray> components = AdoptQORef((new QOMutableArray)->initWithCapacity(2));
    {
        QOAutoreleasePool pool;
        // A missing image or an empty frame is skipped, so the result holds between zero and two
        // components.
        auto add = [&](QOImage* image, QORect frame, const QOString* key) {
            if (!image || frame.size.width <= 0 || frame.size.height <= 0 || image->size().width <= 0 ||
                image->size().height <= 0)
                return;
            QODraggingImageComponent* component = QODraggingImageComponent::draggingImageComponentWithKey(key);
            component->setContents(image);
            component->setFrame(frame);
            components->addObject(component);
        };
        // The frame starts at zero. If the label call leaves it unset, the size test in the helper
        // drops the label.
        QORect labelFrame{};
        QOImage* label = dragFlockLabelImageForNode_outFrame_inView(node, &labelFrame, view);
        add(label, labelFrame, QODraggingImageComponentLabelKey);
        const QORect iconFrame{{0, 0}, dragFlockingFrameSizeForDropTargetView(view)};
        add(dragFlockIconImageForNode_atIconSize_inView(node, iconFrame.size.width, view), iconFrame,
            QODraggingImageComponentIconKey);
    }
    // The extra retain offsets the release made when the local reference goes out of scope; the
    // autorelease then leaves the array to the caller's pool.
    return static_cast<QOArray*>(components.get()->retain()->autorelease());
}

bool RV_TBrowserViewController::performDrop() {
    try {
        TDropOperation* drop = RV_TDragAndDrop::currentDropOperation();
        if (!drop) return false;
        const TRENode target = drop->GetCurrentDropTargetItem();
        if (!drop->NodeAcceptsDrop(target)) return false;
        // The last argument is true when this view does not have the target open as a container,
        // as when items are dropped on a closed folder inside it.
        return ReceiveDrag(drop, this, target, !isContainerOpen(target)).first;
    } catch (QOException* exception) {
        LogAndAbort(exception);
    }
    // Reached only through the catch block, since each path through the try block returns.
    return false;
}

std::pair<bool, std::shared_ptr<TUndoableAction>> ReceiveDrag(TDropOperation* drop,
                                                              RV_TBrowserViewController* controller,
                                                              const TRENode& target, bool targetNotOpen) {
    if (!drop) return {false, nullptr};
    // The controller is told of the drag and made the delegate before the drop runs, so it is
    // prepared for calls that arrive during ReceiveDropOnNode. A null controller skips the notice
    // and leaves the operation without a delegate.
    if (controller) controller->receivingDrag();
    drop->SetDelegate(controller);
    auto [status, action] = drop->ReceiveDropOnNode(target, nullptr, targetNotOpen);
    // Two status values count as accepted and are not reported to the user. The action is returned
    // in either case, so callers must look at the flag first.
    const bool accepted = status == 0 || status == 7;
    if (!accepted) drop->ReportStatus(target, status);
    return {accepted, action};
}
