/*
 * Supplies what the browser views have in common: the selection in the order it was made, window
 * tracking, drop registration, the look of dragged items and teardown. Questions that depend on
 * the kind of view get neutral answers here, such as the nil node, a zero rectangle or no
 * selection, and the shared code builds on those hooks. selectionChanged brings _orderedSelection
 * up to date, and the selection getters read it before they ask the view. configureView installs
 * the observers of the view, whose move notices in turn switch the four window observers; a
 * delayed call adds the modifier-key monitor. aboutToTearDown takes these down again, along with
 * the pending double-click timer.
 */
#include "Browser/RV_TBaseBrowserViewController.h"

#include "Browser/RV_TBrowserContainerController.h"
#include "Commands/TContextMenuState.h"
#include "Nodes/TRENodePropertyList.h"
#include "Operations/RV_TDragAndDrop.h"
#include "Operations/RV_TRENodePasteboardItem.h"
#include "Operations/TDragSource.h"
#include "Operations/RV_TFileSystemOperation.h"
#include "Operations/TNodeOperations.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Types/QOTypeRegistry.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "Shared/TRunAfter.h"
#include "Shared/Tavin/RV_TScreen.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TEventUtils.h"
#include "Shared/Tavin/TViewUtils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_set>
#include <utility>

// Selectors are looked up by these strings. "_dropNodeToDoubleClick:" is one that this code
// schedules by name, and "viewSettings" and "tornDown" are the keys the setters announce, so a
// renamed entry has to be renamed at its use as well.
QO_DEFINE_CLASS(RV_TBaseBrowserViewController, RV_TViewController)
QO_ADOPTS(TBrowserViewDelegate)
QO_ADOPTS(TDropOperationDelegateProtocol)
QO_ADOPTS(TNodeTaskDelegateProtocol)
QO_ADOPTS(TOVPreviewWindowControllerProtocol)
QO_ADOPTS(TTypeSelectDelegate)
QO_ADOPTS(TMarkTornDown)
QO_ADOPTS(TFloatingInputWindowDelegateProtocol)
QO_ADOPTS(TContextMenuDelegate)
QO_ADOPTS(QODraggingSource)
QO_ADOPTS(QOSharingServiceDelegate)
QO_ADOPTS(QOSharingServicePickerDelegate)
QO_ADOPTS(QOTouchStripDelegate)
QO_METHOD(isTornDown, "isTornDown")
QO_METHOD(setTornDown, "setTornDown:")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(configureView, "configureView")
QO_METHOD(_dropNodeToDoubleClick, "_dropNodeToDoubleClick:")
QO_METHOD(openSelection, "openSelection")
QO_METHOD(selectAllNodes, "selectAllNodes")
QO_METHOD(deselectAllNodes, "deselectAllNodes")
QO_METHOD(selectionChanged, "selectionChanged")
QO_METHOD(reloadIconsInView, "reloadIconsInView")
QO_METHOD(windowDidBecomeMain, "windowDidBecomeMain:")
QO_METHOD(windowDidResignMain, "windowDidResignMain:")
QO_METHOD(windowDidBecomeKey, "windowDidBecomeKey:")
QO_METHOD(windowDidResignKey, "windowDidResignKey:")
QO_METHOD(optivSharedPreviewView, "optivSharedPreviewView")
QO_RESPONDS("ignoreModifierKeysForDraggingSession:")
QO_RESPONDS("draggingSession:sourceOperationMaskForDraggingContext:")
QO_RESPONDS("draggingSession:endedAtPoint:operation:")
QO_RESPONDS("draggingEntered:dropTargetView:")
QO_RESPONDS("draggingExited:dropTargetView:")
QO_RESPONDS("draggingEnded:dropTargetView:")
QO_RESPONDS("performDragOperation:dropTargetView:")
QO_RESPONDS("updateDraggingItemsForDrag:dropTargetView:")
QO_RESPONDS("getDropTargetNode:fromDraggingInfo:inDropTargetView:")
QO_METHOD(anchoringViewForSharingService, "anchoringViewForSharingService")
QO_METHOD(setAnchoringViewForSharingService, "setAnchoringViewForSharingService:")
QO_RESPONDS("globalZoomRectForNode:")
QO_RESPONDS("zoomImageForNode:contentRect:")
QO_RESPONDS("openOptivNode:")
QO_READONLY_PROPERTY("viewSettings", viewSettings)
QO_READONLY_PROPERTY("tornDown", isTornDown)
// -- begin: keys registrations
QO_METHOD(typeSelectCandidateNodes, "typeSelectCandidateNodes")
QO_METHOD(typeSelectGetSelectedNodes, "typeSelectGetSelectedNodes:")
QO_METHOD(typeSelectNode, "typeSelectNode:")
QO_METHOD(handleUnicodeTextInput_atTime, "handleUnicodeTextInput:atTime:")
QO_METHOD(clearTypeSelectBuffer, "clearTypeSelectBuffer")
QO_METHOD(commandTarget, "commandTarget:")
QO_METHOD(getCommandTarget_outNodes_upTo, "getCommandTarget:outNodes:upTo:")
QO_METHOD(validateMenuItem, "validateMenuItem:")
QO_METHOD(selectAll, "selectAll:")
QO_METHOD(validateSelectAll, "validateSelectAll:")
QO_METHOD(cmdDeselectAll, "cmdDeselectAll:")
QO_METHOD(validateDeselectAll, "validateDeselectAll:")
QO_METHOD(cmdOpen, "cmdOpen:")
QO_METHOD(validateOpen, "validateOpen:")
QO_METHOD(cmdOpenParent, "cmdOpenParent:")
QO_METHOD(validateOpenParent, "validateOpenParent:")
QO_METHOD(cmdRename, "cmdRename:")
QO_METHOD(validateRename, "validateRename:")
QO_METHOD(cmdSortBy, "cmdSortBy:")
QO_METHOD(validateSortBy, "validateSortBy:")
QO_METHOD(cmdArrange, "cmdArrange:")
QO_METHOD(validateArrange, "validateArrange:")
QO_METHOD(cmdMoveToTrash, "cmdMoveToTrash:")
QO_METHOD(validateMoveToTrash, "validateMoveToTrash:")
QO_METHOD(cmdMoveToTrashFromToolbar, "cmdMoveToTrashFromToolbar:")
QO_METHOD(validateMoveToTrashFromToolbar, "validateMoveToTrashFromToolbar:")
QO_METHOD(cmdDeleteImmediately, "cmdDeleteImmediately:")
QO_METHOD(validateDeleteImmediately, "validateDeleteImmediately:")
QO_METHOD(cmdDuplicate, "cmdDuplicate:")
QO_METHOD(validateDuplicate, "validateDuplicate:")
QO_METHOD(validateShare, "validateShare:")
QO_METHOD(cmdRemoveTag, "cmdRemoveTag:")
QO_METHOD(validateRemoveTag, "validateRemoveTag:")
QO_METHOD(showingTagsPopover, "showingTagsPopover:")
// -- end: keys registrations

// -- begin: pressure registrations
// -- end: pressure registrations

QO_END_CLASS

namespace {

// A controller's class, tested by name, so that the answer is right once the class exists.
bool IsKindOfClassNamed(const QOObject* object, std::string_view name) {
    if (!object) return false;
    // The lookup is made on each call and not kept, because a class that is not registered yet
    // gives null, and a stored null would make the answer false for good. A null object is no
    // instance of anything.
    const QOClass* cls = QOClass::Lookup(name);
    return cls && object->isKindOfClass(cls);
}

// targetIsSearch tests the first flag alone; focusedOnSearchResults accepts a node that carries
// either one.
constexpr NodeKindFlags kSearchKindFlag = 0x10000;
constexpr NodeKindFlags kSearchResultKindFlag = 0x40000;

} // namespace

// -- Views and container.

QOView* RV_TBaseBrowserViewController::browserView() {
    return view();
}

QOScrollView* RV_TBaseBrowserViewController::scrollView() {
    QOView* view = browserView();
    return view ? view->enclosingScrollView() : nullptr;
}

RV_TBrowserContainerController* RV_TBaseBrowserViewController::containerController() const {
    // Null once the container has gone or aboutToTearDown has cleared the link. Callers either
    // test the result or pass it to IsKindOfClassNamed, which takes null.
    return _weakContainerController.Lock();
}

void RV_TBaseBrowserViewController::setContainerController(RV_TBrowserContainerController* container) {
    _weakContainerController = TQOWeakPtr<RV_TBrowserContainerController>(container);
}

bool RV_TBaseBrowserViewController::isBrowseBySize() {
    return IsKindOfClassNamed(containerController(), "RVBrowseBySizeContainerController");
}

bool RV_TBaseBrowserViewController::isLTRLocalization() {
    return IsLTRLocalization(browserView());
}

// -- Hooks: the neutral answers.

TRENode RV_TBaseBrowserViewController::target() {
    return TRENode();
}

TRENode RV_TBaseBrowserViewController::focusNode() {
    // Focus and target are the same node unless a view tells them apart, so focusedOnSearchResults
    // looks at the target by default.
    return target();
}

TRENodeVector RV_TBaseBrowserViewController::resolvedTargetPath() {
    return TRENodeVector();
}

TString RV_TBaseBrowserViewController::searchString() {
    return TString();
}

uint64_t RV_TBaseBrowserViewController::itemCount() {
    return 0;
}

bool RV_TBaseBrowserViewController::isDesktopBrowser() {
    return false;
}

bool RV_TBaseBrowserViewController::isChronarBrowser() {
    return false;
}

bool RV_TBaseBrowserViewController::isBackupBrowser() {
    return false;
}

bool RV_TBaseBrowserViewController::inBrowseMode() {
    return true;
}

bool RV_TBaseBrowserViewController::includeBadgeInIconImage() {
    return false;
}

bool RV_TBaseBrowserViewController::useSpecialInFlightAnimation() {
    return false;
}

bool RV_TBaseBrowserViewController::groupingByTag() {
    return false;
}

TRENode RV_TBaseBrowserViewController::nodeAtPoint_includeTarget(QOPoint point, bool includeTarget) {
    (void)point;
    (void)includeTarget;
    return TRENode();
}

TRENode RV_TBaseBrowserViewController::nextNodeInViewAfter(const TRENodeVector& nodes) {
    (void)nodes;
    return TRENode();
}

QORect RV_TBaseBrowserViewController::frameForNode(const TRENode& node) {
    (void)node;
    return QOZeroRect;
}

QOView* RV_TBaseBrowserViewController::popoverAnchorViewForNode(const TRENode& node) {
    (void)node;
    return nullptr;
}

TRENodeVector RV_TBaseBrowserViewController::pendingNodesToSelectUpTo(uint64_t limit) {
    (void)limit;
    return TRENodeVector();
}

// What the other selection methods expect of this hook: outNodes filled in view order, and a count
// that exceeds kMaxOrderedSelectionCount when the selection does and one node more than that was
// asked for. The neutral answer empties the vector, so leftovers of a reused one are not mistaken
// for a selection.
uint64_t RV_TBaseBrowserViewController::getSelectedNodesFromView_upTo(TRENodeVector& outNodes,
                                                                      uint64_t limit) {
    (void)limit;
    outNodes.clear();
    return 0;
}

bool RV_TBaseBrowserViewController::startEditingNodeNowOrLater_renameOp(const TRENode& node,
                                                                        RV_TRenameOperation* renameOp) {
    (void)node;
    (void)renameOp;
    return false;
}

bool RV_TBaseBrowserViewController::startEditingWithNode_renameOp(const TRENode& node,
                                                                  RV_TRenameOperation* renameOp) {
    (void)node;
    (void)renameOp;
    return false;
}

bool RV_TBaseBrowserViewController::waitingForThumbnailForNode(const TRENode& node) {
    (void)node;
    return false;
}

bool RV_TBaseBrowserViewController::ignoreModifierKeysForDraggingSession(QODraggingSession* session) {
    (void)session;
    return false;
}

QOView* RV_TBaseBrowserViewController::optivSharedPreviewView() {
    return nullptr;
}

QOView* RV_TBaseBrowserViewController::anchoringViewForSharingService_showRelativeToRect_preferredEdge(
    QOSharingService* service, QORect* rect, QORectEdge* edge) {
    (void)service;
    (void)rect;
    (void)edge;
    return nullptr;
}

void RV_TBaseBrowserViewController::reloadIconsInView() {}

void RV_TBaseBrowserViewController::browserViewDidMoveToWindow() {}

void RV_TBaseBrowserViewController::windowDidBecomeKey(QONotification* note) {
    (void)note;
}

void RV_TBaseBrowserViewController::windowDidResignKey(QONotification* note) {
    (void)note;
}

void RV_TBaseBrowserViewController::updateSTFEditorLocation() {}

void RV_TBaseBrowserViewController::attemptToSelectPendingNodes() {}

void RV_TBaseBrowserViewController::openSelectionWithModifiers_allowTabs(QOEventModifierFlags modifiers,
                                                                         bool allowTabs) {
    (void)modifiers;
    (void)allowTabs;
}

void RV_TBaseBrowserViewController::openSelectedNodes_modifiers_allowTabs(const TRENodeVector& nodes,
                                                                          QOEventModifierFlags modifiers,
                                                                          bool allowTabs) {
    (void)nodes;
    (void)modifiers;
    (void)allowTabs;
}

void RV_TBaseBrowserViewController::delayNodeEventHandling(double seconds) {
    (void)seconds;
}

void RV_TBaseBrowserViewController::cancelDelayedNodeEventHandling() {}

void RV_TBaseBrowserViewController::addSpatialDataForLocationInView_toPropertyList(
    QOPoint location, TRENodePropertyList& propertyList) {
    (void)location;
    (void)propertyList;
}

void RV_TBaseBrowserViewController::addOffsetSpatialDataFromNodes_toPropertyList(
    const TRENodeVector& nodes, std::vector<TRENodePropertyList>& propertyLists) {
    (void)nodes;
    (void)propertyLists;
}

void RV_TBaseBrowserViewController::prepareSnapToGridForNode(const TRENode& node) {
    (void)node;
}

void RV_TBaseBrowserViewController::stopEditing(bool commit) {
    (void)commit;
}

void RV_TBaseBrowserViewController::setSelectedNodes_byExtendingSelection(const TRENodeVector& nodes,
                                                                          bool extend) {
    (void)nodes;
    (void)extend;
}

void RV_TBaseBrowserViewController::selectNodesNowOrLater(const TRENodeVector& nodes) {
    (void)nodes;
}

void RV_TBaseBrowserViewController::selectAllNodes() {}

void RV_TBaseBrowserViewController::deselectAllNodes() {}

void RV_TBaseBrowserViewController::revealNodes_select(const TRENodeVector& nodes, bool select) {
    (void)nodes;
    (void)select;
}

void RV_TBaseBrowserViewController::openOptivNode(const TRENode& node) {
    (void)node;
}

// -- Node events.

void RV_TBaseBrowserViewController::flushNodeEvents() {
    flushNodeEventsWithCompletion(rstd::unique_function<void()>());
}

void RV_TBaseBrowserViewController::flushNodeEventsWithCompletion(rstd::unique_function<void()> completion) {
    // With no queue of events to wait for, the completion runs at once, before this call returns.
    // An empty function is skipped, which is what flushNodeEvents relies on when it passes one.
    if (completion) completion();
}

// -- Opening.

TRENode RV_TBaseBrowserViewController::parentNodeToOpen(const TRENode& node) {
    return node.ParentOriginalNodeToOpen();
}

void RV_TBaseBrowserViewController::openSelection() {
    openSelectionWithModifiers_allowTabs(QOEvent::modifierFlags(QOClassMsg{}), true);
}

void RV_TBaseBrowserViewController::setAccessibilityForNode_inView(const TRENode& node, QOView* view) {
    if (!view) return;
    const TQORef<QOURL> url = node.URL();
    // A node without a URL is passed on as null and so replaces the URL of the node the view
    // showed before.
    view->setAccessibilityURL(url.get());
}

bool RV_TBaseBrowserViewController::targetIsSearch() {
    return target().NodeIsAny(kSearchKindFlag);
}

bool RV_TBaseBrowserViewController::focusedOnSearchResults() {
    return focusNode().NodeIsAny(kSearchKindFlag | kSearchResultKindFlag);
}

// -- Sizes and appearance.

// NaN goes to the lower limit.
void RV_TBaseBrowserViewController::setIconSize(double size) {
    // Sizes are cut to whole points before the limits apply: 47.9 gives 47, 3 gives 16 and 600
    // gives 512. NaN is tested separately because each comparison with it is false, and clamp
    // would let it through.
    _iconSize = std::isnan(size) ? 16.0 : std::clamp(std::floor(size), 16.0, 512.0);
}

void RV_TBaseBrowserViewController::setTextSize(double size) {
    // The same scheme with the limits 10 and 16: 12.8 gives 12 and 20 gives 16.
    _textSize = std::isnan(size) ? 10.0 : std::clamp(std::floor(size), 10.0, 16.0);
}

double RV_TBaseBrowserViewController::scaleFactor() {
    QOView* view = browserView();
    QOWindow* window = view ? view->window() : nullptr;
    // Zero stands for "not known", either because the view is in no window or because the window
    // reports no scale; the primary screen's factor then serves instead.
    const double scale = window ? window->backingScaleFactor() : 0;
    if (scale != 0) return scale;
    return RV_TScreen::primaryScreenGXScaleFactor();
}

void RV_TBaseBrowserViewController::checkDarkBackground() {
    _darkBackground = ViewUsesDarkBackground(browserView());
}

void RV_TBaseBrowserViewController::browserViewBackingPropertiesChanged() {
    reloadIconsInView();
}

void RV_TBaseBrowserViewController::browserViewEffectiveAppearanceChanged() {
    // The flag is brought up to date first, so that icons reloaded by the next call can go by the
    // new background.
    checkDarkBackground();
    reloadIconsInView();
}

// -- The window the view sits in.

void RV_TBaseBrowserViewController::stopWindowObservers() {
    _browserWindowDidBecomeMainObserver.StopObserving();
    _browserWindowDidResignMainObserver.StopObserving();
    _browserWindowDidBecomeKeyObserver.StopObserving();
    _browserWindowDidResignKeyObserver.StopObserving();
}

// Called while the view still sits in its old window, so the old and the new window can be
// compared here. From window A to B the four observers stop and start again on B; from A to none
// they only stop; from none to B they only start. A move within the same window leaves them
// running.
void RV_TBaseBrowserViewController::browserViewWillMoveToWindow(QOWindow* window) {
    QOView* view = browserView();
    QOWindow* current = view ? view->window() : nullptr;
    if (current == window) return;
    if (current) stopWindowObservers();
    if (!window) return;

    // The observers belong to the controller, so a strong reference in their handlers would keep
    // it alive through its own members. Each call takes a strong reference for its own length
    // only.
    const TQOWeakPtr<RV_TBaseBrowserViewController> weakThis(this);
    using Handler = void (RV_TBaseBrowserViewController::*)(QONotification*);
    auto observe = [&](TNotificationCenterObserver& observer, QOString* name, Handler handler) {
        auto glue = TNotificationCenterObserver::CreateObserverGlue(
            rstd::unique_function<void(QONotification*)>([weakThis, handler](QONotification* note) {
                if (TQORef<RV_TBaseBrowserViewController> strong = weakThis.LockRef())
                    (strong.get()->*handler)(note);
            }));
        // The window is passed as the notification's object, so that notices from other windows do
        // not reach this controller.
        observer.StartObservingPriv(glue, TString(name), window);
    };
    observe(_browserWindowDidBecomeMainObserver, QOWindowDidBecomeMainNotification,
            &RV_TBaseBrowserViewController::windowDidBecomeMain);
    observe(_browserWindowDidResignMainObserver, QOWindowDidResignMainNotification,
            &RV_TBaseBrowserViewController::windowDidResignMain);
    observe(_browserWindowDidBecomeKeyObserver, QOWindowDidBecomeKeyNotification,
            &RV_TBaseBrowserViewController::windowDidBecomeKey);
    observe(_browserWindowDidResignKeyObserver, QOWindowDidResignKeyNotification,
            &RV_TBaseBrowserViewController::windowDidResignKey);
}

void RV_TBaseBrowserViewController::windowDidBecomeMain(QONotification* note) {
    (void)note;
    becomeActiveOVWindowController();
}

void RV_TBaseBrowserViewController::windowDidResignMain(QONotification* note) {
    (void)note;
    // Letters typed before the window lost its main state must not join those typed after it
    // returns.
    clearTypeSelectBuffer();
}

// -- Selection.

void RV_TBaseBrowserViewController::selectionChanged() {
    // The order is settled before the preview panel is updated, so that a panel which asks for the
    // selection gets the new one.
    updateOrderedSelection();
    updatePreviewPanel();
}

void RV_TBaseBrowserViewController::updateOrderedSelection() {
    // A selection larger than the ordered one follows is answered in view order: one node past
    // the limit tells, so a select-all gathers no more nodes than that here.
    TRENodeVector viewSelection;
    const uint64_t count = getSelectedNodesFromView_upTo(viewSelection, kMaxOrderedSelectionCount + 1);
    // An empty list means "ask the view" to getSelectedNodes_upTo. Clearing it thus serves both
    // cases: nothing is selected, or too much is selected for the order to be tracked.
    if (count == 0 || count > kMaxOrderedSelectionCount) {
        _orderedSelection.clear();
        return;
    }
    // One node has no order to keep, and an empty list has no history to build on, so the view's
    // order is taken as it is.
    if (count == 1 || _orderedSelection.empty()) {
        _orderedSelection = viewSelection;
        return;
    }
    // Keep the order of what stays selected, then add the newly selected items in view order.
    const std::unordered_set<TRENode> selected(viewSelection.begin(), viewSelection.end());
    // For example, with an ordered selection of C, A and a view that now reports A, B, C, this
    // step keeps C, A and the loop below adds B, giving C, A, B. If the view reports B, C, then A
    // drops out and the result is C, B.
    std::erase_if(_orderedSelection, [&](const TRENode& node) { return !selected.contains(node); });
    std::unordered_set<TRENode> ordered(_orderedSelection.begin(), _orderedSelection.end());
    for (const TRENode& node : viewSelection)
        if (ordered.insert(node).second) _orderedSelection.push_back(node);
}

// The nodes are gathered just to be counted, so the cost grows with the selection. Where a yes or
// no will do, getSelectedNodes_upTo with a small limit is cheaper.
uint64_t RV_TBaseBrowserViewController::selectedNodesCount() {
    TRENodeVector scratch;
    return getSelectedNodes(scratch);
}

uint64_t RV_TBaseBrowserViewController::getSelectedNodes(TRENodeVector& outNodes) {
    return getSelectedNodes_upTo(outNodes, kUnlimitedNodeCount);
}

// The limit bounds the nodes copied, not the number returned: with five ordered nodes and a limit
// of two, outNodes holds the first two and the result is five. The ordered list answers whenever
// it has entries, so selectionChanged must run after a change in the view, or the former selection
// is returned.
uint64_t RV_TBaseBrowserViewController::getSelectedNodes_upTo(TRENodeVector& outNodes, uint64_t limit) {
    if (_orderedSelection.empty()) return getSelectedNodesFromView_upTo(outNodes, limit);
    const uint64_t copied = std::min<uint64_t>(limit, _orderedSelection.size());
    outNodes.assign(_orderedSelection.begin(), _orderedSelection.begin() + static_cast<ptrdiff_t>(copied));
    return _orderedSelection.size();
}

uint64_t RV_TBaseBrowserViewController::selectedNodesCountInFocus() {
    TRENodeVector scratch;
    return getSelectedNodesInFocus(scratch);
}

uint64_t RV_TBaseBrowserViewController::getSelectedNodesInFocus(TRENodeVector& outNodes) {
    return getSelectedNodesInFocus_upTo(outNodes, kUnlimitedNodeCount);
}

uint64_t RV_TBaseBrowserViewController::getSelectedNodesInFocus_upTo(TRENodeVector& outNodes,
                                                                     uint64_t limit) {
    // There is no separate focus here, so the selection in focus is the whole selection.
    return getSelectedNodes_upTo(outNodes, limit);
}

uint64_t RV_TBaseBrowserViewController::getTargetSelection_includeTarget(TRENodeVector& outNodes,
                                                                         bool includeTarget) {
    return getTargetSelection_includeTarget_upTo(outNodes, includeTarget, kUnlimitedNodeCount);
}

uint64_t RV_TBaseBrowserViewController::getTargetSelection_includeTarget_upTo(TRENodeVector& outNodes,
                                                                              bool includeTarget,
                                                                              uint64_t limit) {
    const uint64_t count = getSelectedNodes_upTo(outNodes, limit);
    // The target stands in for an empty selection and is never added to an existing one. With
    // includeTarget the result is therefore at least one, even when nothing is selected.
    if (includeTarget && count == 0) {
        outNodes.push_back(target());
        return outNodes.size();
    }
    return count;
}

uint64_t RV_TBaseBrowserViewController::getSelectedNodesForOptiv_includeTarget(TRENodeVector& outNodes,
                                                                              bool includeTarget) {
    return getSelectedNodesForOptiv_includeTarget_upTo(outNodes, includeTarget, kUnlimitedNodeCount);
}

// The preview wants the selection the other way round: an ordered selection of A, B, C comes back
// as C, B, A. The limit applies before the order is turned, so a limit of two gives B, A, not C,
// B, and the count returned is still three.
uint64_t RV_TBaseBrowserViewController::getSelectedNodesForOptiv_includeTarget_upTo(TRENodeVector& outNodes,
                                                                                  bool includeTarget,
                                                                                  uint64_t limit) {
    const size_t first = outNodes.size();
    const uint64_t count = getTargetSelection_includeTarget_upTo(outNodes, includeTarget, limit);
    std::reverse(outNodes.begin() + static_cast<std::ptrdiff_t>(first), outNodes.end());
    return count;
}

// Editing takes one name at a time, so only the first node goes to the editor and the others are
// left aside. An empty list passes the nil node on to the editing hook.
void RV_TBaseBrowserViewController::selectNodesForTask_startEditing(const TRENodeVector& nodes,
                                                                    bool startEditing) {
    if (startEditing)
        startEditingNodeNowOrLater_renameOp(nodes.empty() ? TRENode() : nodes.front(), nullptr);
    else
        selectNodesNowOrLater(nodes);
}

void RV_TBaseBrowserViewController::selectContextMenuTargetNodesForCommand(QOSel command) {
    // Without a context menu in progress the selection stays as it is. With one, the command's
    // nodes replace the selection instead of extending it.
    if (TContextMenuState* state = TContextMenuState::Current())
        setSelectedNodes_byExtendingSelection(state->Target(command), false);
}

// -- Rename.

void RV_TBaseBrowserViewController::titleOfNode_didChangeTo_renameOp(const TRENode& node, const TString& name,
                                                                     RV_TRenameOperation* renameOp) {
    TNodeOperations::RenameNodes(TRENodeVector{node}, std::vector<TString>{name}, true, false, true,
                                 renameOp);
}

// -- Geometry.

QORect RV_TBaseBrowserViewController::globalFrameForNode(const TRENode& node) {
    return ConvertRectToScreen(browserView(), frameForNode(node));
}

// By default the icon fills the item's whole frame. The zoom rectangle and the drag frames are
// built on this one, so a view that gives a narrower icon frame changes them as well.
QORect RV_TBaseBrowserViewController::iconFrameForNode(const TRENode& node) {
    return frameForNode(node);
}

QORect RV_TBaseBrowserViewController::globalIconFrameForNode(const TRENode& node) {
    return ConvertRectToScreen(browserView(), iconFrameForNode(node));
}

// The icon counts as a place to zoom from only if at least half of its area is visible. For an
// icon of 64 by 64, area 4096, a visible part of 64 by 40 gives 0.625 and the full icon frame is
// returned; 64 by 20 gives 0.3125 and the result is the zero rectangle.
QORect RV_TBaseBrowserViewController::zoomRectForNode(const TRENode& node) {
    QOView* view = browserView();
    if (!view || !view->window()) return QOZeroRect;
    const QORect iconFrame = iconFrameForNode(node);
    const double iconArea = iconFrame.size.width * iconFrame.size.height;
    // Written as "not greater than zero" so that a NaN area is turned away too; past this point
    // the division has a positive divisor.
    if (iconFrame == QOZeroRect || !(iconArea > 0)) return QOZeroRect;
    const QORect visible = QOIntersectionRect(iconFrame, view->visibleRect());
    const double visibleArea = visible.size.width * visible.size.height;
    return visibleArea / iconArea >= 0.5 ? iconFrame : QOZeroRect;
}

QORect RV_TBaseBrowserViewController::globalZoomRectForNode(const TRENode& node) {
    const QORect rect = zoomRectForNode(node);
    // Tested before the conversion, because a zero rectangle converted to the screen takes on the
    // view's position and would no longer read as "no zoom".
    if (rect == QOZeroRect) return QOZeroRect;
    return ConvertRectToScreen(browserView(), rect);
}

void RV_TBaseBrowserViewController::offsetSpatialData(IconSpatialData* spatialData) {
    if (!spatialData || !spatialData->IsSet()) return;
    // The sums are kept to 32 bits as the record stores them (wrapping, never undefined).
    const int64_t offset = static_cast<int64_t>(std::ceil(_iconSize * 0.5));
    spatialData->x = static_cast<int32_t>(static_cast<int64_t>(spatialData->x) + offset);
    spatialData->y = static_cast<int32_t>(static_cast<int64_t>(spatialData->y) + offset);
}

// -- Context menus.

QOObject* RV_TBaseBrowserViewController::contextMenuItemTarget() {
    RV_TBrowserContainerController* container = containerController();
    if (IsKindOfClassNamed(container, "RVContainerController")) {
        static const QOSel sGutsController("gutsController");
        if (container->respondsToSelector(sGutsController))
            return container->performSelector(sGutsController).object;
        return nullptr;
    }
    if (IsKindOfClassNamed(container, "RVBrowseBySizeContainerController")) return container;
    return this;
}

QOArray* RV_TBaseBrowserViewController::appCustomMenuItemsForNodes(const TRENodeVector& nodes) {
    // A container is asked only if it is of the named class; a missing one fails the class test,
    // so it is not called through null.
    RV_TBrowserContainerController* container = containerController();
    return IsKindOfClassNamed(container, "RVContainerController")
               ? container->appCustomMenuItemsForNodes(nodes)
               : nullptr;
}

// -- Drag and drop.

namespace {

// The installed modifier-key monitor: removed when this object goes.
class RV_TBrowserModifierFlagsTap : public QOObject {
    QO_CLASS(RV_TBrowserModifierFlagsTap, QOObject)
public:
    RV_TBrowserModifierFlagsTap* initWithToken(QOModifierFlagsMonitorToken token) {
        fToken = token;
        return this;
    }
    void invalidate() {
        // The token is set to zero before the monitor is removed, so an explicit invalidate
        // followed by the destructor removes it once, as does a call made during the removal.
        if (fToken) QOEventRemoveModifierFlagsMonitor(std::exchange(fToken, 0));
    }

protected:
    ~RV_TBrowserModifierFlagsTap() override { invalidate(); }

private:
    QOModifierFlagsMonitorToken fToken = 0;
};

constexpr QOEventModifierFlags kBrowserDropFileModifiers = QOEventModifierFlagCommand | QOEventModifierFlagOption;

} // namespace

QO_DEFINE_CLASS(RV_TBrowserModifierFlagsTap, QOObject)
QO_END_CLASS

void RV_TBaseBrowserViewController::configureModifierFlagsEventMonitor() {
    if (_modifierFlagsEventMonitor) return;
    // The monitor's one reference to the controller, let go when the monitor is torn down.
    TQORef<RV_TBaseBrowserViewController> controller(this);
    const QOModifierFlagsMonitorToken token = QOEventAddModifierFlagsMonitor([controller](uint64_t flags) {
        // Either key is enough. The handler may run for every key change, but
        // setAllowsDraggingFilesIn registers the view again only when the answer differs from the
        // last one.
        controller->setAllowsDraggingFilesIn((flags & kBrowserDropFileModifiers) != 0);
    });
    // A zero token means that no monitor was installed. The field stays empty, so a later call may
    // try again.
    if (!token) return;
    _modifierFlagsEventMonitor = AdoptQORef<QOObject>((new RV_TBrowserModifierFlagsTap)->initWithToken(token));
}

// The monitor holds the controller and the controller holds the tap that owns the monitor, so the
// destructor cannot be counted on to end it. The tap is told to let go explicitly, not just
// released, which removes the monitor even if something else still refers to the tap.
void RV_TBaseBrowserViewController::tearDownModifierFlagsMonitor() {
    if (!_modifierFlagsEventMonitor) return;
    if (auto* tap = qo_cast<RV_TBrowserModifierFlagsTap>(_modifierFlagsEventMonitor.get())) tap->invalidate();
    _modifierFlagsEventMonitor = TQORef<QOObject>();
    _modifierFlagsEventSource = TQORef<QOObject>();
}

void RV_TBaseBrowserViewController::setAllowsDraggingFilesIn(bool allows) {
    if (allows == _allowsDraggingFilesIn) return;
    _allowsDraggingFilesIn = allows;
    configureDraggedTypes();
}

QOArray* RV_TBaseBrowserViewController::draggedTypesForDropTargetView(QOView* view) {
    (void)view;
    // The empty list is how dropping is switched off: configureDraggedTypes registers the view
    // with it and no type matches.
    if (!_allowsDraggingFilesIn) return QOArray::array();
    return QOArray::arrayWithObjects({kQOTypeContent, QOSTR("com.meridane.pasteboard.promised-file-url"),
                                      QOFilenamesPboardType, QOSTR("com.meridane.rovan.node"),
                                      QOSTR("com.meridane.rovan.RovanKit.itemURL"), kQOTypeURL,
                                      QOPasteboardTypeURL});
}

void RV_TBaseBrowserViewController::configureDraggedTypes() {
    QOView* view = browserView();
    if (!view) return;
    // The former types go first, so that none of them stays registered when the new list is
    // shorter or empty.
    view->unregisterDraggedTypes();
    view->registerForDraggedTypes(draggedTypesForDropTargetView(view));
}

// The first two answers need their key alone, as they compare the whole set of four modifiers:
// Option gives copy and Command gives move. Both together, or either with Shift or Control, fall
// through to link, so Option with Shift is a link and not a copy. Shift or Control without those
// two gives none.
QODragOperation RV_TBaseBrowserViewController::dragOperationWhenMovingInsideTargetAndCheckingModifiers() {
    const QOEventModifierFlags flags =
        QOEvent::modifierFlags(QOClassMsg{}) & (QOEventModifierFlagShift | QOEventModifierFlagControl |
                                                QOEventModifierFlagOption | QOEventModifierFlagCommand);
    if (flags == QOEventModifierFlagOption) return QODragOperationCopy;
    if (flags == QOEventModifierFlagCommand) return QODragOperationMove;
    if (flags & kBrowserDropFileModifiers) return QODragOperationLink;
    return QODragOperationNone;
}

QODragOperation RV_TBaseBrowserViewController::draggingEntered_dropTargetView(QODraggingInfo* info, QOView*) {
    // Begins the drop that currentDropOperation later returns; leaving the view and the end of the
    // drag both close it with endDrop.
    return RV_TDragAndDrop::beginDropWithDraggingInfo(info);
}

void RV_TBaseBrowserViewController::draggingExited_dropTargetView(QODraggingInfo*, QOView*) {
    RV_TDragAndDrop::endDrop();
}

void RV_TBaseBrowserViewController::draggingEnded_dropTargetView(QODraggingInfo*, QOView*) {
    RV_TDragAndDrop::endDrop();
}

void RV_TBaseBrowserViewController::getDropTargetNode_fromDraggingInfo_inDropTargetView(TRENode& outNode,
                                                                                        QODraggingInfo* info,
                                                                                        QOView* view) {
    outNode = TRENode();
    QOView* browser = browserView();
    const TRENode target = this->target();
    if (view == browser || !browser || !info) {
        outNode = target;
        return;
    }
    // The dragging location is in window coordinates, which is what the null view says to the
    // conversion.
    const QOPoint point = browser->convertPoint_fromView(info->draggingLocation(), nullptr);
    const TRENode node = nodeAtPoint_includeTarget(point, true);
    TDropOperation* drop = RV_TDragAndDrop::isDropInProgress() ? RV_TDragAndDrop::currentDropOperation() : nullptr;
    // The node under the pointer takes the drop only if it is not the target itself, a drop is in
    // progress and that drop says the node accepts it. In all other cases the target is the
    // destination, so outNode is nil only when target() is.
    outNode = node && node != target && drop && drop->NodeAcceptsDrop(node) ? node : target;
}

bool RV_TBaseBrowserViewController::performDragOperation_dropTargetView(QODraggingInfo* info, QOView* view) {
    if (!info || !view) return true;
    const QOPoint location = view->convertPoint_fromView(info->draggingLocation(), nullptr);
    info->enumerateDraggingItemsWithOptions_forView_classes_searchOptions_usingBlock(
        0, view, {RV_TRENodePasteboardItem::Class(), QOURL::Class(), QOPasteboardItem::Class()}, nullptr,
        [&](QODraggingItem* item, QOInteger, bool*) {
            // Items that stand for nodes keep their frames; the others, such as plain URLs, are
            // drawn in to the size of this view's icons around the pointer.
            if (!item || nodeForDraggingItem(item)) return;
            item->setDraggingFrame(
                dragFlockingFrameForDraggingItem_dropTargetView_mouseLocationInView(item, view, location));
        });
    return true;
}

TRENode RV_TBaseBrowserViewController::nodeForDraggingItem(QODraggingItem* item) {
    return NodeForDraggingItem(item ? item->item() : nullptr);
}

// Resizes an item while the pointer keeps its relative place in it. With a frame at 100, 100 of
// 200 by 40 and the pointer at 150, 110, both fractions are 0.25; for a new size of 64 by 64 the
// origin becomes 134, 94, again a quarter of the way from the pointer.
QORect RV_TBaseBrowserViewController::dragFlockingFrameForDraggingItem_dropTargetView_mouseLocationInView(
    QODraggingItem* item, QOView* view, QOPoint mouse) {
    const QORect frame = item ? item->draggingFrame() : QORect{};
    // An axis without extent keeps the pointer at the item's middle.
    const double fx = frame.size.width > 0 ? (mouse.x - frame.origin.x) / frame.size.width : 0.5;
    const double fy = frame.size.height > 0 ? (mouse.y - frame.origin.y) / frame.size.height : 0.5;
    const QOSize size = dragFlockingFrameSizeForDropTargetView(view);
    return QORect{{mouse.x - size.width * fx, mouse.y - size.height * fy}, size};
}

QODraggingSession* RV_TBaseBrowserViewController::beginDraggingNodes_mouseDownEvent(const TRENodeVector& nodes,
                                                                                    QOEvent* event) {
    return beginDraggingNodes_mouseDownEvent_dragSourceView(nodes, event, browserView());
}

QODraggingSession* RV_TBaseBrowserViewController::beginDraggingNodes_mouseDownEvent_dragSourceView(
    const TRENodeVector& nodes, QOEvent* event, QOView* view) {
    // The two callbacks are handed to the drag source and may be asked after this call has
    // returned. They hold the controller weakly and answer with an empty rectangle or an empty
    // array once it, or the target view, has gone.
    const TQOWeakPtr<RV_TBaseBrowserViewController> weakThis(this);
    auto frame = [weakThis](const TRENode& node, QOView* target) {
        TQORef<RV_TBaseBrowserViewController> strong = weakThis.LockRef();
        return strong ? strong->dragFlockingFrameForNode_dropTargetView(node, target) : QORect{};
    };
    auto image = [weakThis](const TRENode& node, const TQOWeakPtr<QOView>& weakView) -> QOArray* {
        TQORef<RV_TBaseBrowserViewController> strong = weakThis.LockRef();
        TQORef<QOView> target = weakView.LockRef();
        if (!strong || !target) return QOArray::array();
        return strong->dragFlockingImageComponentsForNode_dropTargetView(node, target.get());
    };
    return TDragSource::BeginDraggingNodes(nodes, event, this, view, frame, image);
}

void RV_TBaseBrowserViewController::draggingSession_endedAtPoint_operation(QODraggingSession* session, QOPoint,
                                                                           QODragOperation) {
    TDragSource::DraggingEnded(session);
}

QODragOperation RV_TBaseBrowserViewController::draggingSession_sourceOperationMaskForDraggingContext(
    QODraggingSession*, QODraggingContext context) {
    return TDragSource::SourceOperationMaskForDraggingContext(context);
}

// Gives width divided by height of the first component with the icon key, so 128 by 64 gives 2.
// Zero means that no ratio is known: there is no item, no such component, or its height is zero.
double ImageAspectRatioFromDraggingItem(QODraggingItem* item) {
    QOArray* components = item ? item->imageComponents() : nullptr;
    for (QOUInteger i = 0; components && i < components->count(); ++i) {
        auto* component = qo_cast<QODraggingImageComponent>(components->objectAtIndex(i));
        if (!component || !component->key() || !component->key()->isEqualToString(QODraggingImageComponentIconKey))
            continue;
        const QORect frame = component->frame();
        return frame.size.height != 0 ? frame.size.width / frame.size.height : 0;
    }
    return 0;
}

void AdjustComponentsForAspectRatio(QOArray* components, double ratio) {
    // A ratio of zero means unknown and a ratio of one means the square already fits; both leave
    // the components untouched.
    if (ratio == 0 || ratio == 1 || !components) return;
    QODraggingImageComponent* icon = nullptr;
    for (QOUInteger i = 0; i < components->count() && !icon; ++i) {
        auto* component = qo_cast<QODraggingImageComponent>(components->objectAtIndex(i));
        if (component && component->key() && component->key()->isEqualToString(QODraggingImageComponentIconKey))
            icon = component;
    }
    if (!icon) return;
    QORect frame = icon->frame();
    // Only a square frame is narrowed, around its own centre. A frame of 64 by 64 becomes 64 by 32
    // and moves by 16 along y for a ratio of 2; for 0.5 it becomes 32 by 64 and moves by 16 along
    // x. A frame that is not square is taken to have its proportions already.
    if (frame.size.width == frame.size.height) {
        if (ratio > 1) {
            const double height = frame.size.height / ratio;
            frame.origin.y += (frame.size.height - height) / 2;
            frame.size.height = height;
        } else {
            const double width = frame.size.width * ratio;
            frame.origin.x += (frame.size.width - width) / 2;
            frame.size.width = width;
        }
    }
    icon->setFrame(frame);
    QOImage* old = qo_cast<QOImage>(icon->contents());
    if (!old) return;
    const QOSize oldSize = old->size();
    const QOSize newSize = frame.size;
    // The drawing handler may run after this function has returned, so it carries its own
    // reference to the old image.
    TQORef<QOImage> keep(old);
    icon->setContents(QOImage::imageWithSize_flipped_drawingHandler(newSize, false, [keep, oldSize, newSize](QORect) {
        // The old image is drawn at its old size and centred, not squeezed into the new frame. For
        // 64 by 64 in 64 by 32 its origin is 0, -16, so 16 points fall outside at the top and at
        // the bottom.
        keep->drawInRect(QORect{{(newSize.width - oldSize.width) / 2, (newSize.height - oldSize.height) / 2}, oldSize});
        return true;
    }));
}

QOSize RV_TBaseBrowserViewController::dragFlockingFrameSizeForDropTargetView(QOView*) {
    return QOSize{iconSize(), iconSize()};
}

QORect RV_TBaseBrowserViewController::dragFlockingFrameForNode_dropTargetView(const TRENode& node, QOView* view) {
    QORect frame = iconFrameForNode(node);
    // A node with no visible icon still needs something to draw, so it gets the default size while
    // the origin stays as reported.
    if (frame.size.width == 0 || frame.size.height == 0) frame.size = dragFlockingFrameSizeForDropTargetView(view);
    QOView* browser = browserView();
    if (!view || !browser || view == browser) return frame;
    // Views in one window convert directly. Across windows the two coordinate systems have only
    // the screen in common, so the frame goes through it.
    if (view->window() == browser->window()) return view->convertRect_fromView(frame, browser);
    return ConvertRectFromScreen(view, ConvertRectToScreen(browser, frame));
}

QOArray* RV_TBaseBrowserViewController::dragFlockingImageComponentsForNode_dropTargetView(const TRENode&,
                                                                                          QOView*) {
    return QOArray::array();
}

void RV_TBaseBrowserViewController::updateDraggingItemsForDrag_dropTargetView(QODraggingInfo* info,
                                                                              QOView* view) {
    updateDraggingItemsForDrag_dropTargetView_nodesToUpdate(info, view, nullptr);
}

void RV_TBaseBrowserViewController::updateDraggingItemsForDrag_dropTargetView_nodesToUpdate(
    QODraggingInfo* info, QOView* view, const std::unordered_set<TRENode>* nodes) {
    // 1. This view's own items keep their images; nothing without a drop.
    if (!info || !view || info->draggingSource() == this || !RV_TDragAndDrop::isDropInProgress()) return;
    TDropOperation* drop = RV_TDragAndDrop::currentDropOperation();
    // 2. Sidebar items keep theirs.
    if (!drop || drop->ContainsAnySidebarItems()) return;
    // 3. Promised files pile up.
    if (drop->ContainsAnyPromiseStrataFlavors()) {
        SetDraggingFormationOfDrag(info, QODraggingFormationPile);
        return;
    }
    // 4. The other items take this view's look.
    const QOPoint location = view->convertPoint_fromView(info->draggingLocation(), nullptr);
    // Counts the wanted nodes still to be met, so that the enumeration can stop at the last one.
    // With a null set every node item is updated and the counter is not used.
    size_t remaining = nodes ? nodes->size() : 0;
    const TQOWeakPtr<RV_TBaseBrowserViewController> weakThis(this);
    const TQOWeakPtr<QOView> weakView(view);
    info->enumerateDraggingItemsWithOptions_forView_classes_searchOptions_usingBlock(
        0, view, {RV_TRENodePasteboardItem::Class(), QOURL::Class(), QOPasteboardItem::Class()}, nullptr,
        [&](QODraggingItem* item, QOInteger, bool* stop) {
            const TRENode node = nodeForDraggingItem(item);
            if (!node) return;
            if (nodes) {
                // Tested before the counter goes down, so an empty set cannot take it below zero:
                // no node passes this line.
                if (!nodes->count(node)) return;
                if (--remaining == 0) *stop = true;
            }
            const bool internal = TDragSource::IsInternalDrag();
            // For a drag from outside, an item whose thumbnail is still on its way keeps its
            // present look. It has been counted above all the same, so it does not hold up the end
            // of the enumeration.
            if (!internal && waitingForThumbnailForNode(node)) return;
            item->setDraggingFrame(
                dragFlockingFrameForDraggingItem_dropTargetView_mouseLocationInView(item, view, location));
            // The ratio has to be read now, from the components the item arrived with; once the
            // provider below is set, the item gives this view's components instead.
            const double ratio = !internal && showIconPreview() ? ImageAspectRatioFromDraggingItem(item) : 0;
            // The provider is called when the images are needed, perhaps after the drag has left
            // this view. It holds the controller and the view weakly, and takes the node and the
            // ratio by value since the item's own state may have changed by then.
            item->setImageComponentsProvider([weakThis, weakView, node, ratio]() -> QOArray* {
                TQORef<RV_TBaseBrowserViewController> strong = weakThis.LockRef();
                TQORef<QOView> target = weakView.LockRef();
                if (!strong || !target) return QOArray::array();
                QOArray* components = strong->dragFlockingImageComponentsForNode_dropTargetView(node, target.get());
                AdjustComponentsForAspectRatio(components, ratio);
                return components;
            });
        });
}

void SetDraggingFormationOfDrag(QODraggingInfo* info, QODraggingFormation formation) {
    QODraggingSession* session = QODraggingSession::_current();
    // The formation is changed only if the current session is the very drag described by info,
    // which the sequence numbers show. Without a session, or with one for another drag, nothing
    // happens.
    if (info && session && session->draggingSequenceNumber() == info->draggingSequenceNumber())
        session->setDraggingFormation(formation);
}

void RV_TBaseBrowserViewController::becomeActiveOVWindowController() {}

void RV_TBaseBrowserViewController::resignActiveOVWindowController() {}

bool RV_TBaseBrowserViewController::isActiveOVWindowController() {
    return false;
}

void RV_TBaseBrowserViewController::updatePreviewPanel() {}

QOImage* RV_TBaseBrowserViewController::zoomImageForNode_contentRect(const TRENode& node,
                                                                     QORect* contentRect) {
    (void)node;
    // Only the size is cleared; the origin stays as the caller had it. A null image with an empty
    // content size says that there is nothing to zoom.
    if (contentRect) contentRect->size = QOSize{0, 0};
    return nullptr;
}

// -- Properties.

RV_TNodeViewSettings* RV_TBaseBrowserViewController::viewSettings() {
    return _viewSettings.get();
}

void RV_TBaseBrowserViewController::setViewSettings(RV_TNodeViewSettings* settings) {
    // Setting the same object again sends no change notice, which spares observers of the key
    // needless work.
    if (settings == _viewSettings.get()) return;
    QOChangeValueForKey(this, QOSTR("viewSettings"), [&] { _viewSettings = settings; });
}

void RV_TBaseBrowserViewController::setMouseDownEventForDrag(QOEvent* event) {
    _mouseDownEventForDrag = event;
}

TRENode RV_TBaseBrowserViewController::nodeToDoubleClick() const {
    return _nodeToDoubleClick;
}

void RV_TBaseBrowserViewController::setNodeToDoubleClick(RVNode* nodeObject) {
    static const QOSel sDrop("_dropNodeToDoubleClick:");
    // The timer of the previous node is cancelled first, or it would clear the new one too early.
    // With an interval of 0.5 seconds, a node set 0.3 seconds after another would be lost at 0.5
    // and not at 0.8.
    QOCancelPreviousPerformRequestsWithTarget_selector_object(this, sDrop, QOArg());
    _nodeToDoubleClick = nodeObject ? TRENode(nodeObject) : TRENode();
    // Setting null only clears the node and the timer, which is how aboutToTearDown uses it.
    if (!_nodeToDoubleClick) return;
    // The modal panel mode is listed as well, because a timer in the default mode alone would not
    // fire while a panel runs modally, and the node would outlive the double-click interval.
    QOPerformSelector_withObject_afterDelay_inModes(this, sDrop, QOArg(), QOEventDoubleClickInterval(),
                                                    {kQODefaultRunLoopMode, kQOModalPanelRunLoopMode});
}

void RV_TBaseBrowserViewController::_dropNodeToDoubleClick(QOObject*) {
    _nodeToDoubleClick = TRENode();
}

QOView* RV_TBaseBrowserViewController::anchoringViewForSharingService() {
    return _anchoringViewForSharingService.get();
}

void RV_TBaseBrowserViewController::setAnchoringViewForSharingService(QOView* view) {
    _anchoringViewForSharingService = view;
}

// -- Life cycle.

void RV_TBaseBrowserViewController::configureView() {
    RV_TViewController::configureView();

    // The handlers below outlive this call, and most are kept by members of the controller itself,
    // so they hold it weakly and take a strong reference only while they run.
    const TQOWeakPtr<RV_TBaseBrowserViewController> weakThis(this);
    TRunAfter::Post(std::chrono::duration<double>(kModifierFlagsMonitorDelay), [weakThis] {
        if (TQORef<RV_TBaseBrowserViewController> strong = weakThis.LockRef())
            strong->configureModifierFlagsEventMonitor();
    });

    // Registers the view for the present state. Later changes come through
    // setAllowsDraggingFilesIn, which does nothing as long as the flag stays the same.
    configureDraggedTypes();

    QOView* view = browserView();
    if (!view) return;

    // Each observer is stopped before it is started, so that configuring the view a second time
    // does not leave two registrations behind.
    _browserViewWillMoveToWindowObserver.StopObserving();
    _browserViewWillMoveToWindowObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(
            rstd::unique_function<void(QONotification*)>([weakThis](QONotification* note) {
                TQORef<RV_TBaseBrowserViewController> strong = weakThis.LockRef();
                if (!strong) return;
                QODictionary* info = note ? note->userInfo() : nullptr;
                // A missing dictionary or a missing window entry gives null, which
                // browserViewWillMoveToWindow takes as leaving the window.
                QOWindow* window =
                    info
                        ? qo_cast<QOWindow>(info->objectForKey(kViewWillMoveToWindowNotificationNewWindowKey))
                        : nullptr;
                strong->browserViewWillMoveToWindow(window);
            })),
        TString(kViewWillMoveToWindowNotification), view);

    _browserViewDidMoveToWindowObserver.StopObserving();
    _browserViewDidMoveToWindowObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>([weakThis] {
            if (TQORef<RV_TBaseBrowserViewController> strong = weakThis.LockRef())
                strong->browserViewDidMoveToWindow();
        })),
        TString(kViewDidMoveToWindowNotification), view);

    // The initial option makes the handler run once on registration. That sets _darkBackground for
    // the appearance the view starts with, without a separate call here.
    _browserViewEffectiveAppearanceObserver.StopObserving();
    _browserViewEffectiveAppearanceObserver.StartObservingPriv(
        TKeyValueObserver::CreateObserver(
            rstd::unique_function<void()>([weakThis] {
                if (TQORef<RV_TBaseBrowserViewController> strong = weakThis.LockRef())
                    strong->browserViewEffectiveAppearanceChanged();
            }),
            TKeyValueObserver::ObservedObjects{view}, TString("effectiveAppearance")),
        view, TString("effectiveAppearance"), QOKeyValueObservingOptionInitial);

    _browserViewBackingPropertiesObserver.StopObserving();
    _browserViewBackingPropertiesObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>([weakThis] {
            if (TQORef<RV_TBaseBrowserViewController> strong = weakThis.LockRef())
                strong->browserViewBackingPropertiesChanged();
        })),
        TString(kViewDidChangeBackingPropertiesNotification), view);
}

void RV_TBaseBrowserViewController::setTornDown(bool tornDown) {
    if (tornDown == _isTornDown) return;
    // The change is announced under the "tornDown" key registered above, and the test before it
    // keeps an unchanged value from being announced.
    QOChangeValueForKey(this, QOSTR("tornDown"), [&] { _isTornDown = tornDown; });
}

// Ends what the controller has started, once; a second call returns at the first line. A subclass
// hook called from here, such as stopEditing or resignActiveOVWindowController, already finds the
// container link cleared and must not depend on it.
void RV_TBaseBrowserViewController::aboutToTearDown() {
    if (MarkTornDown(this)) return;
    // This also cancels the delayed _dropNodeToDoubleClick, which would otherwise still be due
    // after the teardown.
    setNodeToDoubleClick(nullptr);
    setContainerController(nullptr);
    // False drops an edit in progress instead of committing it, so closing a view does not rename
    // anything.
    stopEditing(false);
    // The picker may live on after this controller has finished, so it must not go on calling it
    // as its delegate.
    if (_toolbarSharingServicePicker) _toolbarSharingServicePicker->setDelegate(nullptr);
    resignActiveOVWindowController();
    // Removing the monitor gives up its strong reference to this controller. The caller needs a
    // reference of its own, as the steps below still use the members.
    tearDownModifierFlagsMonitor();
    // The observers of the view go before those of the window, so a move notice cannot start the
    // window observers again in between.
    _browserViewDidMoveToWindowObserver.StopObserving();
    _browserViewWillMoveToWindowObserver.StopObserving();
    _browserViewEffectiveAppearanceObserver.StopObserving();
    _browserViewBackingPropertiesObserver.StopObserving();
    _browserWindowDidBecomeMainObserver.StopObserving();
    _browserWindowDidResignMainObserver.StopObserving();
    _browserWindowDidBecomeKeyObserver.StopObserving();
    _browserWindowDidResignKeyObserver.StopObserving();
    _tagsPopoverDidCloseObserver.StopObserving();
}
