// Drags out of the sidebar and drops onto it. A row dragged out writes its item on the drag
// pasteboard (its file, so that other views take it as the file it names, and the sidebar-item
// type); dragged far enough away for long enough, its letting go removes the item, and the
// pasteboard then holds only the sidebar-item type, so that nothing else takes it. Drops reorder
// the zones (a dragged header), move or add items, and move, copy or tag files dropped on an item.
//
// Main thread only.
#include "Sidebar/RV_TSidebarViewController.h"

#include "Cloud/RV_TNimbraAccountManager.h"
#include "ItemInfo/StIconFetcherHelper.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TTagContainerNode.h"
#include "Operations/RV_TDragAndDrop.h"
#include "Operations/RV_TRENodePasteboardItem.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Platform/Toolkit/Tessen.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRunAfter.h"
#include "Shared/Tavin/RV_TScreen.h"
#include "Shared/Tavin/StCoreAnimationGrouper.h"
#include "Sidebar/RV_TSidebarView.h"
#include "Sidebar/TSidebarController.h"
#include "Tags/TSidebarTags.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// The removal rule's distances, in points, and its time, in seconds.
constexpr double kSidebarDragRemoveSideways = 80;
// The distance up or down is the larger one: 100 points sideways are far enough, 100 points up or
// down are not.
constexpr double kSidebarDragRemoveUpDown = 150;
constexpr double kSidebarDragEdgeMargin = 60;
constexpr double kSidebarDragRemoveDelay = 0.5;
// No menu bar is drawn here: the strip the rule keeps clear is the screen's top row of points.
constexpr double kSidebarDragMenuBarHeight = 1;
// Command alone among Shift, Control, Option and Command.
constexpr QOEventModifierFlags kSidebarDragModifierMask = 0x1E0000;

QOPasteboard* SidebarDragPasteboard() {
    return QOPasteboard::pasteboardWithName(QOPasteboardNameDrag);
}

// Gives the position of the first equal node, or -1 when the list does not hold it; callers test
// for zero or above.
int32_t SidebarIndexOfNode(const TRENodeVector& list, const TRENode& node) {
    const auto found = std::find(list.begin(), list.end(), node);
    return found == list.end() ? -1 : int32_t(found - list.begin());
}

// The keys of the drag now, in the toolkit's flags after the drag's mapping (Shift gives
// Command), wherever the pointer is: the toolkit's current flags follow the drag's only while it
// is over one of our windows. A drag the private drag framework does not know (none, or one a
// test's runner carries) has the toolkit's current flags.
QOEventModifierFlags SidebarDragKeys(QOInteger drag) {
    uint32_t current = 0;
    if (drag != 0 && TessenGetModifiers(drag, &current, nullptr, nullptr) == kTessenNoErr)
        return QOEventModifierFlags(current);
    return QOEvent::modifierFlags(QOClassMsg{});
}

// What a drop on an item lands on: the place the item stands for (the item itself is an alias
// of it, no folder), or the item when it stands for none.
TRENode SidebarItemDropTarget(const TRENode& item) {
    const TRENode target = TSidebarController::TargetNodeForSidebarNode(item);
    return target ? target : item;
}

} // namespace

// -- The drag source.

bool RV_TSidebarViewController::outlineView_writeItems_toPasteboard(QOOutlineView* outline, QOArray* items,
                                                                    QOPasteboard* pasteboard) {
    (void)outline;
    (void)pasteboard; // the drag pasteboard is taken by its name
    // Only the first item is dragged, however many are passed. An empty or null array refuses the
    // drag.
    QOObject* item = items && items->count() > 0 ? items->objectAtIndex(0) : nullptr;
    if (!item) return false;
    const TRENode node = nodeForItem(item);
    // Zone headers can always be dragged; other rows need the model's consent.
    if (!itemIsZoneHeader(item) && !TSidebarController::CanMove(node)) return false;

    if (RV_TSidebarView* view = sidebar()) view->mouseDraggedWorkaround();
    // From here until outlineView_draggingEndedAt_operation these fields describe the running
    // drag. _privateDrag set with a null _privateDragNode means that a zone header is being
    // dragged, and the drop methods branch on exactly that.
    _dragClickStartZone = zoneForItem(item);
    _privateDragNode = node;
    _privateDrag = true;
    _isCurrentDragARemove = false;
    if (RV_TSidebarView* view = sidebar())
        view->setDraggingDestinationFeedbackStyle(QOTableViewDraggingDestinationFeedbackStyleGap);
    // A sidebar item names its file through its target (a favourite's item has no file of its
    // own), so that the item can also be dropped elsewhere as that file.
    TRENode file = node;
    if (file && !file.FilePathURL()) file = TSidebarController::TargetNodeForSidebarNode(node);
    // A node with no file, not even through its target, and a Wavelo node leave this null. The
    // pasteboard then gets the sidebar-item type alone from the start.
    _nodeToIncludeInDrop = file && file.FilePathURL() && !node.IsWaveloNode() ? file : TRENode();
    updatePasteboardToMatchDragState_dropNode_dragRemove(SidebarDragPasteboard(), _nodeToIncludeInDrop,
                                                         false);
    return true;
}

void RV_TSidebarViewController::outlineView_draggingSession_willBeginAtPoint_forItems(QOOutlineView* outline,
                                                                                      QOObject* session,
                                                                                      QOPoint screenPoint,
                                                                                      QOArray* items) {
    (void)outline;
    (void)items;
    auto* dragging = qo_cast<QODraggingSession>(session);
    // A session of another class gives 0, which makes SidebarDragKeys read the toolkit's current
    // flags.
    _privateDragNumber = dragging ? dragging->draggingSequenceNumber() : 0;
    _dragStartGlobalPoint = screenPoint;
    _dragStartTime = QOClockNow();
    // The time test alone may turn the cursor while the mouse stays still.
    TQOWeakPtr<RV_TSidebarViewController> weak(this);
    // The post may outlive both the controller and the drag. The weak pointer covers the first;
    // for the second, dragShouldRemove is false once _privateDrag is cleared, so at most a
    // leftover removal cursor is turned back into the arrow.
    TRunAfter::Post(std::chrono::duration<double>(kSidebarDragRemoveDelay), [weak] {
        if (TQORef<RV_TSidebarViewController> self = weak.Lock()) self->updateCursorToMatchDragPoofState();
    });
}

void RV_TSidebarViewController::outlineView_draggedImage_movedTo(QOOutlineView* outline, QOImage* image,
                                                                 QOPoint screenPoint) {
    (void)outline;
    (void)image;
    (void)screenPoint; // the rule reads the mouse where it is now
    updateCursorToMatchDragPoofState();
    updatePasteboardToMatchDragStateIfNeeded();
    // updateCursorToMatchDragPoofState leaves the cursor alone when it is already the removal one;
    // this sets it on every move regardless.
    if (dragShouldRemove()) QOCursor::disappearingItemCursor()->set();
}

void RV_TSidebarViewController::outlineView_draggingEndedAt_operation(QOOutlineView* outline,
                                                                      QOPoint screenPoint,
                                                                      QODragOperation operation) {
    (void)outline;
    (void)screenPoint;
    // The rule is read once, before the drag's fields are cleared below, since it answers false
    // without them. The pasteboard and the removal then follow the same answer even if the mouse
    // moves on.
    const bool remove = dragShouldRemove();
    _isCurrentDragARemove = remove;
    updatePasteboardToMatchDragState_dropNode_dragRemove(SidebarDragPasteboard(), _nodeToIncludeInDrop,
                                                         remove);
    if (operation == QOOutlineView::kUserCancelledDragOperation) {
        // A cancelled drag removes nothing, whatever the rule says.
        _suspendRepopulation = false;
        // Reads the lists again so that the rows go back to the stored state.
        repopulateReadZoneOrderFromPrefs(false);
    } else {
        // A dragged header never gets here with a removal, because dragShouldRemove refuses a null
        // node.
        if (remove)
            if (std::shared_ptr<TSidebarController> model = TSidebarController::Instance(false))
                model->DragRemoveItems({_privateDragNode}, _dragClickStartZone);
        // Accepting a drop of our own raises the suspension and clears the pending mark. A mark
        // found here was therefore set since then, and the lists are read again once to catch up.
        const bool wasSuspended = _suspendRepopulation;
        _suspendRepopulation = false;
        if (wasSuspended && _suspendedRepopulationPending) repopulateReadZoneOrderFromPrefs(false);
    }
    // Clearing these ends the private drag, so the next drag to come in is judged as one from
    // elsewhere unless outlineView_writeItems_toPasteboard runs first.
    _dragClickStartZone = 0;
    _privateDragNode = TRENode();
    _privateDrag = false;
    _privateDragNumber = 0;
}

bool RV_TSidebarViewController::outlineViewShouldSlideBackAfterDragFailed(QOOutlineView* outline) {
    (void)outline;
    if (RV_TSidebarView* view = sidebar()) view->cancelPendingInvoke();
    // Refused for every drag, so the picture does not fly back to its row, which would look wrong
    // after a removal.
    return false;
}

void RV_TSidebarViewController::updatePasteboardToMatchDragState_dropNode_dragRemove(QOPasteboard* pasteboard,
                                                                                     const TRENode& dropNode,
                                                                                     bool dragRemove) {
    if (!pasteboard) return;
    // The file form needs both a node and a drag that is not a removal. If the writer cannot be
    // made, control falls through to the bare sidebar-item type, so the board never keeps what an
    // earlier call wrote.
    if (!dragRemove && dropNode) {
        TQORef<RV_TRENodePBWriterForDrag> writer =
            AdoptQORef((new RV_TRENodePBWriterForDrag)->initWithNode(dropNode));
        if (writer) {
            writer->setIsSidebarItem(true);
            // The board has to be cleared before objects are written to it; the write then
            // supplies its whole contents.
            pasteboard->clearContents();
            pasteboard->writeObjects(QOArray::arrayWithObject(writer.get()));
            return;
        }
    }
    // The removal form: the sidebar-item type alone, no data.
    pasteboard->declareTypes_owner(QOArray::arrayWithObjects({kRovanSidebarItemPasteboardType}), this);
}

void RV_TSidebarViewController::updatePasteboardToMatchDragStateIfNeeded() {
    const bool remove = dragShouldRemove();
    // This runs on every move, so the board is rewritten only when the answer flips, for instance
    // when the mouse passes the last threshold or comes back.
    if (remove == _isCurrentDragARemove) return;
    _isCurrentDragARemove = remove;
    updatePasteboardToMatchDragState_dropNode_dragRemove(SidebarDragPasteboard(), _nodeToIncludeInDrop,
                                                         remove);
}

void RV_TSidebarViewController::updateCursorToMatchDragPoofState() {
    QOCursor* poof = QOCursor::disappearingItemCursor();
    if (dragShouldRemove()) {
        if (QOCursor::currentCursor() != poof) poof->set();
    } else if (QOCursor::currentCursor() == poof) {
        QOCursor::arrowCursor()->set();
    }
}

// -- The removal rule.

QOPoint RV_TSidebarViewController::dragMouseScreenPoint() const {
    RV_TSidebarView* outline = sidebar();
    QOWindow* window = outline ? outline->window() : nullptr;
    if (!window) return QOEvent::mouseLocation();
    // Asks the window for the mouse's present place rather than that of the last event handled,
    // then converts it to the screen coordinates used by the drag's start point.
    return window->convertPointToScreen(window->mouseLocationOutsideOfEventStream());
}

bool RV_TSidebarViewController::dragShouldRemove() {
    if (!_privateDrag || !_privateDragNode) return false;
    // Holding Command turns removal off for as long as the key is down, wherever the mouse is.
    if (SidebarDragKeys(_privateDragNumber) & QOEventModifierFlagCommand) return false;
    const QOPoint point = dragMouseScreenPoint();
    // All of these must hold at once. With a drag begun at x 100 and a sidebar spanning x 0 to 200
    // on screen, a mouse moved level to x 250 has gone 150 sideways but is not past 260, so
    // nothing is removed; at x 300 both distance tests pass.
    return dragPastRemovalThresholdDistance(point) && dragPastSidebarEdgeThresholdDistance(point) &&
           draggingLongEnough() && !isDragOverQuayline() && !isDragInsideView() && !isDragOverMenuBar() &&
           TSidebarController::CanRemove(_privateDragNode);
}

bool RV_TSidebarViewController::dragPastRemovalThresholdDistance(QOPoint point) const {
    // Either direction alone is enough, and the comparison is strict: exactly 80 points sideways
    // does not count.
    return std::fabs(point.x - _dragStartGlobalPoint.x) > kSidebarDragRemoveSideways ||
           std::fabs(point.y - _dragStartGlobalPoint.y) > kSidebarDragRemoveUpDown;
}

bool RV_TSidebarViewController::dragPastSidebarEdgeThresholdDistance(QOPoint point) const {
    RV_TSidebarView* outline = sidebar();
    QOWindow* window = outline ? outline->window() : nullptr;
    // Without a window there is no edge to measure from, so this test passes and leaves the
    // decision to the others.
    if (!window) return true;
    // The outline's whole bounds are used, rows scrolled out of sight included, while
    // isDragInsideView goes by the visible part. The null view stands for window coordinates,
    // which are then taken to the screen.
    const QORect frame = window->convertRectToScreen(outline->convertRect_toView(outline->bounds(), nullptr));
    return point.x < frame.origin.x - kSidebarDragEdgeMargin ||
           point.x > frame.origin.x + frame.size.width + kSidebarDragEdgeMargin ||
           point.y < frame.origin.y - kSidebarDragEdgeMargin ||
           point.y > frame.origin.y + frame.size.height + kSidebarDragEdgeMargin;
}

bool RV_TSidebarViewController::draggingLongEnough() const {
    // The clock starts when the session begins, not when the items are written to the pasteboard.
    return QOClockNow() - _dragStartTime > kSidebarDragRemoveDelay;
}

bool RV_TSidebarViewController::isDragOverQuayline() const {
    // Zero as the window number starts the search at the front, so this finds the topmost window
    // under the mouse.
    const long number = QOWindow::windowNumberAtPoint_belowWindowWithWindowNumber(dragMouseScreenPoint(), 0);
    return IsQuaylineWindow(number);
}

bool RV_TSidebarViewController::isDragInsideView() const {
    RV_TSidebarView* outline = sidebar();
    QOWindow* window = outline ? outline->window() : nullptr;
    if (!window) return false;
    const QOPoint inView =
        outline->convertPoint_fromView(window->convertPointFromScreen(dragMouseScreenPoint()), nullptr);
    return QOPointInRect(inView, outline->visibleRect());
}

bool RV_TSidebarViewController::isDragOverMenuBar() const {
    const QORect screen = RV_TScreen::primaryScreenFrame();
    const double height = kSidebarDragMenuBarHeight;
    // Screen y grows upwards. With an origin of 0 and a height of 900, the strip starts at 900 - 1
    // + 1 = 900 and is one point high, so it catches a mouse pushed against the top edge.
    const QORect strip = {{screen.origin.x, screen.origin.y + screen.size.height - height + 1},
                          {screen.size.width, height}};
    return QOPointInRect(dragMouseScreenPoint(), strip);
}

// -- Entering and leaving.

QODragOperation RV_TSidebarViewController::sidebarView_draggingEntered(RV_TSidebarView* view,
                                                                       QODraggingInfo* info) {
    // This opens the drop operation that draggedNode, validation and acceptance later read as the
    // current one. Leaving the view and the end of the drag both close it.
    const QODragOperation operation = RV_TDragAndDrop::beginDropWithDraggingInfo(info);
    if (operation != QODragOperationNone && view)
        view->setDraggingDestinationFeedbackStyle(_privateDrag
                                                      ? QOTableViewDraggingDestinationFeedbackStyleGap
                                                      : QOTableViewDraggingDestinationFeedbackStyleRegular);
    return operation;
}

void RV_TSidebarViewController::sidebarView_draggingExited(RV_TSidebarView* view, QODraggingInfo* info) {
    (void)view;
    (void)info;
    RV_TDragAndDrop::endDrop();
}

void RV_TSidebarViewController::sidebarView_draggingEnded(RV_TSidebarView* view, QODraggingInfo* info) {
    (void)view;
    (void)info;
    RV_TDragAndDrop::endDrop();
}

// -- What a drag stands for.

TRENode RV_TSidebarViewController::draggedNode() {
    // A drag of our own is answered from the stored node without reading the pasteboard; for a
    // header that is null.
    if (_privateDrag) return _privateDragNode;
    TDropOperation* drop = RV_TDragAndDrop::currentDropOperation();
    QODraggingInfo* info = drop ? drop->DraggingInfo() : nullptr;
    // A single tag is looked for before the drop's files. If the sidebar has no node for its name
    // the result is null, and outlineView_acceptDrop_item_childIndex then creates one.
    if (TQORef<QOURL> url = tagURLForSingleTagOnPasteboard(info))
        return SidebarNodeForTagName(tagNameFromURL(url.get()));
    if (!drop) return TRENode();
    const TRENodeVector nodes = drop->AllNodes();
    // Only a drag of exactly one node has an answer; two files together give null.
    return nodes.size() == 1 ? nodes[0] : TRENode();
}

TQORef<QOURL> RV_TSidebarViewController::tagURLForSingleTagOnPasteboard(QODraggingInfo* info) {
    return info ? TagURLForSingleTagOnPasteboard(info->draggingPasteboard()) : TQORef<QOURL>();
}

TString RV_TSidebarViewController::tagNameFromURL(QOURL* url) {
    return TagNameFromURL(url);
}

bool RV_TSidebarViewController::isSingleTagOnPasteboard(QODraggingInfo* info) {
    return bool(tagURLForSingleTagOnPasteboard(info));
}

// -- Drop validation.

QODragOperation RV_TSidebarViewController::validateNoZoneDrop() {
    if (_privateDrag) return QODragOperationNone;
    std::shared_ptr<TSidebarController> model = TSidebarController::Instance(false);
    if (!model) return QODragOperationNone;
    // Handles a drop on no item, or one that a zone has refused: the model names the zone the node
    // would join. The drop is taken only while that zone is hidden, since a visible zone can be
    // dropped on directly.
    const TSidebarZone zone = model->WouldAddToZone(draggedNode());
    if (zone == 0 || model->ZoneShowing(zone)) return QODragOperationNone;
    if (RV_TSidebarView* view = sidebar())
        view->setDropItem_dropChildIndex(nullptr, zoneIndexInController(zone));
    return QODragOperationMove;
}

QODragOperation RV_TSidebarViewController::validateZoneMove(QOOutlineView* outline, QOObject* item,
                                                            QOInteger childIndex) {
    const std::vector<TSidebarZone>& zones = localZones();
    const auto start = std::find(zones.begin(), zones.end(), _dragClickStartZone);
    // Both s and target count places among the shown zones; target is the gap to insert at, and -1
    // means no usable gap.
    const QOInteger s = start == zones.end() ? -1 : QOInteger(start - zones.begin());
    const TSidebarZone proposed = zoneForItem(item);
    QOInteger target = -1;
    bool matched = false;
    for (size_t i = 0; i < zones.size(); ++i) {
        if (zones[i] != proposed) continue;
        matched = true;
        target = QOInteger(i);
        // The zone's rows are split at half their number, rounded up. With 5 rows half is 3: child
        // index 2 puts the dragged zone before this one, 4 puts it after, and 3 is undecided and
        // refused. An index of 0 or less always means before.
        const QOInteger half = (QOInteger(zoneList(zones[i]).size()) + 1) / 2;
        if (childIndex > 0 && half < childIndex)
            target = QOInteger(i) + 1;
        else if (childIndex > 0 && half == childIndex)
            target = -1;
    }
    // Without an item or a matching zone the drop goes after the last zone, unless the child index
    // is -2.
    if (!matched && !item && childIndex != -2) target = QOInteger(zones.size());
    // The gaps just before and just after the dragged zone would leave it where it is. For a zone
    // at index 1 these are gaps 1 and 2.
    if (target == -1 || target == s || target == s + 1) return QODragOperationNone;
    outline->setDropItem_dropChildIndex(nullptr, target);
    return QODragOperationMove;
}

QODragOperation RV_TSidebarViewController::outlineView_validateDrop_proposedItem_proposedChildIndex(
    QOOutlineView* outline, QODraggingInfo* info, QOObject* item, QOInteger childIndex) {
    // The order of these tests matters: a header drag has no node and must branch off first, and a
    // drag from elsewhere counts only while a drop operation is open.
    if (_privateDrag && !_privateDragNode) return validateZoneMove(outline, item, childIndex);
    if (!_privateDrag && !RV_TDragAndDrop::isDropInProgress()) return QODragOperationNone;
    if (!item) return validateNoZoneDrop();

    std::shared_ptr<TSidebarController> model = TSidebarController::Instance(false);
    if (!model) return QODragOperationNone;
    const TSidebarZone zone = zoneForItem(item);
    if (!itemIsZoneHeader(item)) {
        const TRENode node = nodeForItem(item);
        if (zone != 3) {
            if (TSidebarController::IsNimbraSidebarEntry(node) &&
                !RV_TNimbraAccountManager::showNimbraDriveContent())
                return QODragOperationNone;
            TDropOperation* drop = RV_TDragAndDrop::currentDropOperation();
            // Acceptance and allowed actions are both asked of the target, the same one
            // outlineView_acceptDrop_item_childIndex later hands the files to.
            const TRENode target = SidebarItemDropTarget(node);
            if (!drop || !drop->NodeAcceptsDrop(target)) return QODragOperationNone;
            return drop->DropActionsForNode(target, QODragOperationEvery);
        }
        if (isSingleTagOnPasteboard(info)) {
            // A tag dropped on a tag row is not a file to be tagged, so the drop is moved to the
            // zone's header, where it inserts or reorders. Anything else on the row tags the
            // files, except on the container node.
            outline->setDropItem_dropChildIndex(zoneItemForKind(3), childIndex);
            return QODragOperationMove;
        }
        return TTagContainerNode::IsTagContainerNode(node) ? QODragOperationNone : QODragOperationGeneric;
    }

    const TRENode dragged = draggedNode();
    // A tag that has no sidebar node yet may still be dropped on zone 3, because accepting the
    // drop creates the node.
    if (!dragged)
        return isSingleTagOnPasteboard(info) && zone == 3 ? QODragOperationMove : QODragOperationNone;
    if (_privateDrag) {
        if (zone != _dragClickStartZone)
            return model->CanDragAdd(dragged, zone, true) ? QODragOperationMove : QODragOperationNone;
        const QOInteger count = QOInteger(zoneList(zone).size());
        // In zone 3 a drop at or past the end is pulled back to just before the last row: with 4
        // rows, index 4 becomes 3.
        if (zone == 3 && childIndex >= count) outline->setDropItem_dropChildIndex(item, count - 1);
        return QODragOperationMove;
    }
    // The other modifiers are masked in before comparing, so Command together with Shift, Control
    // or Option does not count as Command alone.
    const bool allowAnyFile = (SidebarDragKeys(info ? info->draggingSequenceNumber() : 0) &
                               kSidebarDragModifierMask) == QOEventModifierFlagCommand;
    if (model->CanDragAdd(dragged, zone, allowAnyFile)) return QODragOperationMove;
    // The zone under the mouse refused the node, but it may still belong to a hidden one.
    return validateNoZoneDrop();
}

// -- Performing a drop.

bool RV_TSidebarViewController::acceptHeaderDrop_childIndex(QODraggingInfo* info, QOInteger childIndex) {
    (void)info;
    const std::vector<TSidebarZone>& shown = localZones();
    // The child index counts shown zones only, while the stored order is searched by zone. The gap
    // is therefore remembered as the zone just above it; 0 stands for the very top.
    const TSidebarZone anchor =
        childIndex > 0 && size_t(childIndex - 1) < shown.size() ? shown[size_t(childIndex - 1)] : 0;
    std::vector<TSidebarZone> order = SidebarZoneOrder(false);
    // Taking the zone out first keeps it from appearing twice, and the insertion point must be
    // found afterwards, since erasing invalidates iterators. With stored order 1, 5, 4, 3 and zone
    // 3 dropped below zone 1, the list becomes 1, 5, 4 and then 1, 3, 5, 4.
    order.erase(std::remove(order.begin(), order.end(), _dragClickStartZone), order.end());
    auto at = order.begin();
    if (anchor != 0) {
        at = std::find(order.begin(), order.end(), anchor);
        // An anchor missing from the stored order leaves the position at the end, so the zone is
        // appended.
        if (at != order.end()) ++at;
    }
    order.insert(at, _dragClickStartZone);
    SetSidebarZoneOrder(order);
    return true;
}

bool RV_TSidebarViewController::outlineView_acceptDrop_item_childIndex(QOOutlineView* outline,
                                                                       QODraggingInfo* info, QOObject* item,
                                                                       QOInteger childIndex) {
    if (_privateDrag && !_privateDragNode) return acceptHeaderDrop_childIndex(info, childIndex);
    if (!_privateDrag && !RV_TDragAndDrop::isDropInProgress()) return false;
    std::shared_ptr<TSidebarController> model = TSidebarController::Instance(false);
    if (!model) return false;

    if (item && !itemIsZoneHeader(item)) {
        const TRENode node = nodeForItem(item);
        TDropOperation* drop = RV_TDragAndDrop::currentDropOperation();
        if (!node || node.IsRecentsSearch() || !drop) return false;
        // A drop on a row is a file operation and leaves the sidebar's lists to themselves. The
        // first part of the result is an error code, and zero means success.
        return drop->ReceiveDropOnNode(SidebarItemDropTarget(node), nullptr, true).first == 0;
    }

    TRENode node = draggedNode();
    if (!node) {
        if (TQORef<QOURL> url = tagURLForSingleTagOnPasteboard(info)) {
            // The new tag is placed by the name of the row just above the gap, when there is one.
            const TString before =
                childIndex > 0 ? nodeForItemAt_inZone(childIndex - 1, 3).Name() : TString();
            node = FindOrCreateSidebarNodeForTagName(tagNameFromURL(url.get()), 0, before);
        }
    }
    if (!node) return false;

    const TSidebarZone zone = item ? zoneForItem(item) : 0;
    if (_privateDrag) {
        // Raised before the model is changed, so that the lists are not rebuilt under a drag still
        // in progress; outlineView_draggingEndedAt_operation lowers it.
        _suspendRepopulation = true;
        _suspendedRepopulationPending = false;
    }
    // Our own drag already carries the sidebar's node. A node from elsewhere is first matched to
    // the sidebar entry that stands for it, so dropping a place already listed moves its row
    // instead of adding a second one.
    const TRENode lookedFor = _privateDrag ? node : model->SidebarNodeForTargetNode(node);
    const int32_t existing = SidebarIndexOfNode(zoneList(zone), lookedFor);
    // Read before the model changes anything, because moving or removing a row shifts the
    // positions after it.
    const TRENode atDrop = nodeForItemAt_inZone(childIndex, zone);
    if (existing >= 0) {
        model->MoveItem(lookedFor, atDrop, zone);
        if (_privateDrag) {
            model->SuspendNotificationsFor(0.5);
            StCoreAnimationGrouper group(0, {}, false);
            QOObject* header = outline->child_ofItem(zoneIndexInDataSourceCopy(zone), nullptr);
            // The child index was counted with the row still in place, but the move inserts after
            // taking it out. Row 1 dropped at gap 4 therefore goes to 3, while row 3 dropped at
            // gap 1 goes to 1.
            const QOInteger to = existing < childIndex ? childIndex - 1 : childIndex;
            outline->moveItemAtIndex_inParent_toIndex_inParent(existing, header, to, header);
        }
    } else if (_privateDrag) {
        // A row from another zone leaves its old zone before joining the new one. What is added is
        // the node it points to, not the old zone's entry.
        model->DragRemoveItems({node}, _dragClickStartZone);
        model->DropAddItems(node.GetTargetedNode(), int(childIndex), atDrop, zone);
    } else if (zone != 0) {
        model->DropAddItems(node, int(childIndex), atDrop, zone);
    } else {
        // No zone was given, as validateNoZoneDrop allows, so the model is left to find the place.
        model->AddNodes({node});
    }
    return true;
}

// -- The picture of a drag from elsewhere.

RV_TSidebarItemCell* RV_TSidebarViewController::makeCellViewForDrag(const TRENode& node) {
    RV_TSidebarView* outline = sidebar();
    if (!outline) return nullptr;
    auto* cell =
        qo_cast<RV_TSidebarItemCell>(outline->makeViewWithIdentifier_owner(kSidebarItemRowIdentifier, this));
    if (!cell) return nullptr;
    cell->setRowSizeStyle(outline->effectiveRowSizeStyle());
    cell->setEnabled(true);
    // Made with kind 0, so the picture carries no button. The closure holds the node by value and
    // does not hold the controller.
    cell->finishMakingWithNode_actionKind_iconGetter(
        node, 0, [node](bool, bool, bool, bool, QOTableViewRowSizeStyle, double size) -> QOImage* {
            StIconFetcherHelper noSynchronousFetch;
            // The user's applications folder has its code given here; other nodes ask the model. A
            // nonzero code decides the icon alone, even when it yields no image, and only code 0
            // falls back to the node's own image.
            const TWellKnownSidebarItem category = node == TRENodeFactory::UserApplications()
                                                       ? 'SDB9'
                                                       : TSidebarController::CategoryForNode(node);
            if (category != 0) return iconForCategory_optionalSize(category, {size, size});
            return node.SidebarImage(uint32_t(size), false);
        });
    finishUpdatingCell_forAction(cell, 0);
    // Laid out at once, so that its parts have their places before the caller takes the cell.
    cell->layoutSubtreeIfNeeded();
    return cell;
}
