// RV_TIconOrGalleryCollectionViewController: clicks, rename and pressure clicks.
//
// A press goes through the mouse-down (the node under it, whether it is the second click of a
// double click, whether its release may rename), any number of drags (the first one past the
// drag threshold forgets the press) and the mouse-up (a double click opens the selection, a
// click on the only selected item's title starts a delayed rename). The next mouse-down clears
// the state again.
#include "Browser/IconView/RV_TIconOrGalleryCollectionViewController.h"

#include "Browser/RV_TBrowserImmediateActionGestureRecognizerDelegate.h"
#include "Browser/RV_TOVPreviewWindowController.h"
#include "Browser/TBrowserImmediateActionGestureRecognizerHandler.h"
#include "Operations/UDragging.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOGestureRecognizer.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/DebugPrint.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TString.h"

#include <functional>
#include <memory>
#include <utility>

namespace {

// Shift, Control, Option and Command of the flags.
QOEventModifierFlags IconClickModifierKeys(QOEventModifierFlags flags) {
    // Removes bits such as Caps Lock, which would otherwise defeat the equality test in
    // IconClickIsShiftOrCommandAlone.
    return flags & (QOEventModifierFlagShift | QOEventModifierFlagControl | QOEventModifierFlagOption |
                    QOEventModifierFlagCommand);
}

bool IconClickIsShiftOrCommandAlone(QOEventModifierFlags keys) {
    // Compares the whole set and not single bits: Shift alone or Command alone is true, while
    // Shift with Command, or Command with Option, is false.
    return keys == QOEventModifierFlagShift || keys == QOEventModifierFlagCommand;
}

using TIconClickPresselHandler = TBrowserImmediateActionGestureRecognizerHandler<const TRENode&, const TRENode>;
using TIconClickWeakController = TQOWeakPtr<RV_TIconOrGalleryCollectionViewController>;

// A point of the collection view in its superview's coordinates (the item views' hit tests take
// those).
QOPoint IconClickOuterPoint(RV_TIconOrGalleryCollectionView* view, QOPoint local) {
    QOView* superview = view->superview();
    return superview ? superview->convertPoint_fromView(local, view) : local;
}

} // namespace

// =============================================================================================
// Set-up and tear-down

void RV_TIconOrGalleryCollectionViewController::configureView() {
    RV_TBaseCollectionViewController::configureView();
    _setUpImmediateActionGestureRecognizers();
}

void RV_TIconOrGalleryCollectionViewController::aboutToTearDown() {
    if (_optivImmediateActionGestureRecognizer) _optivImmediateActionGestureRecognizer->setAnimationController(nullptr);
    if (_renameImmediateActionGestureRecognizer)
        _renameImmediateActionGestureRecognizer->setAnimationController(nullptr);
    // Closing the editor stops this observer too; stopping it here covers a tear-down while an
    // editor is still open.
    _clipViewBoundsDidChangeObserver.StopObserving();
    RV_TBaseCollectionViewController::aboutToTearDown();
}

// =============================================================================================
// Rename

bool RV_TIconOrGalleryCollectionViewController::startEditingWithNode_renameOp(const TRENode& node,
                                                                               RV_TRenameOperation* renameOp) {
    return startEditingWithNode_renameOp_afterDelay(node, renameOp, false);
}

bool RV_TIconOrGalleryCollectionViewController::startEditingWithNode_renameOp_afterDelay(
    const TRENode& node, RV_TRenameOperation* renameOp, bool afterDelay) {
    RV_TIconOrGalleryCollectionView* view = iconOrGalleryView();
    return view && view->startEditingWithNode_renameOp_afterDelay(node, renameOp, afterDelay);
}

void RV_TIconOrGalleryCollectionViewController::updateSTFEditorLocation() {
    if (RV_TIconOrGalleryCollectionView* view = iconOrGalleryView()) view->updateSTFEditorLocation();
}

void RV_TIconOrGalleryCollectionViewController::renameSelectedItem() {
    // Comes before the selection is examined, so it applies even when no editor opens.
    if (QOApp) QOApp->preventWindowOrdering();
    TRENodeVector selected;
    if (getSelectedNodesFromView_upTo(selected, 1) == 1 && !selected.empty())
        startEditingWithNode_renameOp(selected.front(), nullptr);
}

bool RV_TIconOrGalleryCollectionViewController::shrinkToFitTextViewAboutToOpenForNode(const TRENode& node) {
    // Refused before anything changes, so the selection and the observer stay as they were.
    if (!node || !node.CanRename()) return false;
    setSelectedNodes_byExtendingSelection({node}, false);
    setNodeBeingEdited(node);
    // Ends any earlier observation first, so a clip view followed for a previous edit cannot go on
    // moving the editor.
    _clipViewBoundsDidChangeObserver.StopObserving();
    QOScrollView* scroll = scrollView();
    QOClipView* clip = scroll ? scroll->contentView() : nullptr;
    if (clip) {
        // Scrolling changes the clip view's bounds, and the view announces that only while this
        // flag is set.
        clip->setPostsBoundsChangedNotifications(true);
        // The observer is a member of this controller, so a strong capture would form a cycle and
        // keep the controller alive. The lock inside the callback holds it just for the duration
        // of the update.
        TIconClickWeakController weak(this);
        _clipViewBoundsDidChangeObserver.StartObservingPriv(
            TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>([weak] {
                if (TQORef<RV_TIconOrGalleryCollectionViewController> self = weak.LockRef())
                    self->updateSTFEditorLocation();
            })),
            TString(QOViewBoundsDidChangeNotification), clip);
    }
    // Also reached without a scroll view: the editor may open, it just has no scrolling to follow.
    return true;
}

void RV_TIconOrGalleryCollectionViewController::shrinkToFitTextViewEditingComplete_forNode_renameOp(
    QOString* name, const TRENode& node, RV_TRenameOperation* renameOp) {
    if (!name || !node) return;
    titleOfNode_didChangeTo_renameOp(node, TString(name), renameOp);
}

void RV_TIconOrGalleryCollectionViewController::shrinkToFitTextViewAboutToCloseForNode(const TRENode& node) {
    (void)node;
    _clipViewBoundsDidChangeObserver.StopObserving();
    setNodeBeingEdited(TRENode());
}

// =============================================================================================
// Mouse

bool RV_TIconOrGalleryCollectionViewController::inlinePreviewMouseDown(QOEvent* event) {
    (void)event;
    return false;
}

bool RV_TIconOrGalleryCollectionViewController::handleMouseDown(QOEvent* event) {
    if (!event) return false;
    setMouseDownEventForDrag(event);
    // Cleared before the early return for an inline preview below, so a press taken by a preview
    // neither opens nor renames at its release.
    _doubleClickOnMouseUp = false;
    _startEditingOnMouseUp = false;
    setUserHasInteractedWithView(true);
    // An open or waiting editor is committed before the node and the selection are read, since its
    // callbacks can change both. This also stops a delayed rename when the second press of a
    // double click arrives.
    stopEditing(false);

    RV_TIconOrGalleryCollectionView* view = iconOrGalleryView();
    const QOPoint local = view ? view->convertPoint_fromView(event->locationInWindow(), nullptr) : QOPoint{};
    // Two forms of the same point: nodeAtPoint takes the view's own coordinates, the title hit
    // test takes those of its superview.
    const QOPoint outer = view ? IconClickOuterPoint(view, local) : local;

    const long clickCount = event->clickCount();
    const bool doubleClick = clickCount > 1;
    const QOEventModifierFlags keys = IconClickModifierKeys(event->modifierFlags());
    QOWindow* window = view ? view->window() : nullptr;
    const bool keyWindow = window && window->isKeyWindow();
    // Read before the collection view handles the event itself, so it is the selection as it was
    // before this click.
    const uint64_t selectedCount = selectedNodesCount();

    // Odd counts start a new pair. Counts 1 and 3 store the location, while count 2 keeps that of
    // the first press, so the drag threshold for a double click is measured from where the pair
    // began.
    if (clickCount % 2 == 1) _initialClickAt = event->locationInWindow();
    if (!IconClickIsShiftOrCommandAlone(keys) && inlinePreviewMouseDown(event)) return true;

    _nodeClickedOnMouseDown = view ? view->nodeAtPoint(local) : TRENode();
    _doubleClickOnMouseUp = doubleClick;
    if (_nodeClickedOnMouseDown) {
        // A release may rename only if the item was already the sole selection in the key window,
        // and a single click without Shift or Command alone hit its title. The first click on an
        // unselected title therefore just selects it; a later separate click on the title sets the
        // flag. The view needs no test here, because a node was found through it.
        _startEditingOnMouseUp = keyWindow && selectedCount == 1 && view->hitTestInIconViewText(&outer) &&
                                 nodeIsSelected(_nodeClickedOnMouseDown) && !IconClickIsShiftOrCommandAlone(keys) &&
                                 clickCount <= 1;
    }
    // Only a single press records the node. The second press leaves it alone so that handleMouseUp
    // can compare: a press on one item followed quickly by a press on another finds two different
    // nodes and opens nothing. A single press on empty space records null.
    if (!doubleClick) {
        TQORef<RVNode> nodeObject = _nodeClickedOnMouseDown ? _nodeClickedOnMouseDown.CopyRVNode() : TQORef<RVNode>();
        setNodeToDoubleClick(nodeObject.get());
    }
    return false;
}

bool RV_TIconOrGalleryCollectionViewController::handleMouseDragged(QOEvent* event) {
    // Measured from the stored first press; smaller movements leave a pending double click or
    // rename in place.
    if (!event || !UDragging::CrossedDragThreshold(_initialClickAt, event->locationInWindow())) return false;
    // Comes before the remaining tests, so once the threshold is crossed the release does nothing,
    // even if no drag begins here.
    forgetPress();
    // Without a prepared pressure click, the drag is left to the collection view's own handling.
    if (!_immediateActionGestureRecognizerDidRecognize) return false;
    TRENodeVector selected;
    getSelectedNodes(selected);
    if (selected.empty()) return false;
    QOLogDebug(__RovanLogPresselClick(), "Starting drag from aborted PresselClick");
    // Uses the event saved at the mouse-down, which forgetPress leaves in place for this call.
    beginDraggingNodes_mouseDownEvent(selected, mouseDownEventForDrag());
    return true;
}

bool RV_TIconOrGalleryCollectionViewController::handleMouseUp(QOEvent* event) {
    // A null event gives the nil node, so nothing opens or is renamed, yet the press is still
    // cleared below.
    const TRENode node = event ? nodeAtEventPoint(event) : TRENode();
    bool opened = false;
    if (_doubleClickOnMouseUp) {
        // The release must count as a double click and fall on the node recorded by the first
        // press; moving to another item between the clicks opens nothing.
        if (event && event->clickCount() >= 2 && node && node == nodeToDoubleClick() && canDoubleClick(node)) {
            openSelection();
            opened = true;
        }
        // Cleared whether or not anything opened. The two branches cannot compete: one flag needs
        // a click count above 1, the other a count of at most 1.
        _doubleClickOnMouseUp = false;
        setNodeToDoubleClick(nullptr);
    } else if (_startEditingOnMouseUp) {
        // The release must be on the pressed item. The delay leaves time for a second click, whose
        // mouse-down closes the waiting editor, so a double click opens the item instead of
        // renaming it.
        if (_nodeClickedOnMouseDown && node == _nodeClickedOnMouseDown && !nodeIsDimmed(node))
            startEditingWithNode_renameOp_afterDelay(node, nullptr, true);
        _startEditingOnMouseUp = false;
    }
    setMouseDownEventForDrag(nullptr);
    _nodeClickedOnMouseDown = TRENode();
    return opened;
}

void RV_TIconOrGalleryCollectionViewController::handleMouseDownAbandoned(QOEvent* event) {
    (void)event;
    forgetPress();
    setMouseDownEventForDrag(nullptr);
}

void RV_TIconOrGalleryCollectionViewController::forgetPress() {
    // Does not touch the saved mouse-down event: handleMouseDragged still needs it afterwards, and
    // the release or an abandoned press clears it.
    _nodeClickedOnMouseDown = TRENode();
    setNodeToDoubleClick(nullptr);
    _doubleClickOnMouseUp = false;
    _startEditingOnMouseUp = false;
}

// =============================================================================================
// Pressure clicks

void RV_TIconOrGalleryCollectionViewController::_setPresselPreferenceReaderForTesting(
    std::function<bool(int32_t)> reader) {
    RV_TBrowserImmediateActionGestureRecognizerDelegate::setPresselPreferenceReaderForTesting(std::move(reader));
}

RV_TBrowserImmediateActionGestureRecognizerDelegate*
RV_TIconOrGalleryCollectionViewController::immediateActionGestureRecognizerDelegate() const {
    return _immediateActionGestureRecognizerDelegate.get();
}

void RV_TIconOrGalleryCollectionViewController::_setUpImmediateActionGestureRecognizers() {
    RV_TIconOrGalleryCollectionView* view = iconOrGalleryView();
    // Set-up runs in a fixed order: the delegate makes the recognizers, the handler is built from
    // their pointers, and the delegate receives the handler last.
    TQORef<RV_TBrowserImmediateActionGestureRecognizerDelegate> delegateObject =
        AdoptQORef((new RV_TBrowserImmediateActionGestureRecognizerDelegate)->init());
    _immediateActionGestureRecognizerDelegate = delegateObject;

    const RV_TBrowserImmediateActionGestureRecognizerDelegate::Recognizers made =
        delegateObject->addRecognizersToView_target(view, this);
    _optivImmediateActionGestureRecognizer = made.optiv;
    _renameImmediateActionGestureRecognizer = made.rename;

    // This controller owns the delegate, which is given the handler with all these callbacks, so
    // strong captures would form a cycle. Each callback locks the pointer for its own run; once
    // the controller is gone, it answers with the nil node or false, or does nothing.
    TIconClickWeakController weak(this);
    // The node under a point of the view; the nil node without the controller or its view.
    auto nodeAtPoint = [weak](QOPoint point) -> const TRENode {
        TQORef<RV_TIconOrGalleryCollectionViewController> self = weak.LockRef();
        RV_TIconOrGalleryCollectionView* shown = self ? self->iconOrGalleryView() : nullptr;
        return shown ? shown->nodeAtPoint(point) : TRENode();
    };
    // Whether a point of the view is on an item's icon (or title), for a node.
    auto onPart = [weak](bool title) {
        // Builds one test per part: onPart(true) checks titles and onPart(false) icons. The nil
        // node fails before any view is consulted.
        return [weak, title](const TRENode& node, QOPoint point) {
            if (!node) return false;
            TQORef<RV_TIconOrGalleryCollectionViewController> self = weak.LockRef();
            RV_TIconOrGalleryCollectionView* shown = self ? self->iconOrGalleryView() : nullptr;
            if (!shown) return false;
            // Pressure-click points arrive in the view's own coordinates, but its hit tests expect
            // those of its superview.
            const QOPoint outer = IconClickOuterPoint(shown, point);
            return (title ? shown->hitTestInIconViewText(&outer) : shown->hitTestInIconViewIcon(&outer)) != nullptr;
        };
    };
    auto onTitle = onPart(true);
    auto onIcon = onPart(false);
    // The same tests serve several questions. A press on an icon may preview but not rename; a
    // press on a title may rename, if the file allows it, but not preview.
    auto handler = std::make_unique<TIconClickPresselHandler>(
        /*selectOnBeginAnimation*/ true, /*selectOnlyNotNameOrIcon*/ false,
        _optivImmediateActionGestureRecognizer.get(), _renameImmediateActionGestureRecognizer.get(), nodeAtPoint,
        [nodeAtPoint](QOPoint point) -> TRENode { return nodeAtPoint(point); },
        // May preview: on an item's icon.
        onIcon,
        // May rename: on the title of an item whose file can be renamed.
        [onTitle](const TRENode& node, QOPoint point) {
            // The title test comes first and is false for the nil node, so GetFileOpNode is asked
            // only of a real node.
            return onTitle(node, point) && node.GetFileOpNode().CanRename();
        },
        onTitle, onIcon,
        [weak](const TRENode& node, QOPoint) {
            TQORef<RV_TIconOrGalleryCollectionViewController> self = weak.LockRef();
            return self && self->nodeIsSelected(node);
        },
        [weak](const TRENode& node, QOPoint) {
            if (TQORef<RV_TIconOrGalleryCollectionViewController> self = weak.LockRef())
                self->setSelectedNodeIfAllowed(node);
        },
        // Prepared: a later drag starts from the selection; a preview makes this controller the
        // preview panel's.
        [weak](const TRENode&, bool isOptivRecognizer, bool) {
            TQORef<RV_TIconOrGalleryCollectionViewController> self = weak.LockRef();
            if (!self) return;
            // Read by handleMouseDragged, which then begins the drag itself with the selected
            // nodes.
            self->_immediateActionGestureRecognizerDidRecognize = true;
            if (isOptivRecognizer)
                RV_TOVPreviewWindowController::controller()->setActiveViewController(
                    qo_protocol_cast<TOVPreviewWindowControllerProtocol>(self.get()));
        },
        [](const TRENode&, bool, bool) {},
        // Completed: a rename press renames the selected item; the preview is the panel's.
        [weak](const TRENode&, bool isOptivAction) {
            TQORef<RV_TIconOrGalleryCollectionViewController> self = weak.LockRef();
            // Acts on the selection and ignores the node passed in, so it relies on the pressed
            // item being the one selected. Unlike the rename after a click, the editor opens
            // without the delay.
            if (self && !isOptivAction) self->renameSelectedItem();
        });
    delegateObject->setHandler(std::move(handler));
}
