// RV_TBaseCollectionViewController: the selection operations every view style offers, the
// coalescing of selection notices around one mouse-up or key-down, the items' active appearance,
// and the keys the collection view hands to its controller.
#include "Browser/IconView/RV_TBaseCollectionViewController.h"

#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TCollectionViewItem.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOCollectionView.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/Tavin/StChangeValueForKeyHelper.h"
#include "Shared/Tavin/TGeometry.h"

namespace {

// The collection view's selection as a set, never null (an empty set without a view).
QOSet* CollectionSelectionPaths(RV_TCollectionView* view) {
    QOSet* paths = view ? view->selectionIndexPaths() : nullptr;
    return paths ? paths : QOSet::set();
}

// The controller's collection view when it is selectable, else nil.
RV_TCollectionView* SelectableCollectionView(const RV_TBaseCollectionViewController* controller) {
    RV_TCollectionView* view = controller->collectionView();
    return view && view->isSelectable() ? view : nullptr;
}

// Keys compare as signed 16-bit values, so the function keys (0xF700 and up) count as small.
constexpr int16_t CollectionKeyAsSigned(uint16_t key) {
    // The switch value in handleKeyDown_currentKey and its function-key labels must both pass
    // through this conversion. 0xF700 is 63232 unsigned and 63232 - 65536 = -2304 signed, so a
    // label left unsigned would never match. Plain characters such as '/' (47) come out unchanged.
    return static_cast<int16_t>(key);
}

} // namespace

// =============================================================================================
// Selection

uint64_t RV_TBaseCollectionViewController::selectedNodesCount() {
    RV_TCollectionView* view = collectionView();
    return view ? CollectionSelectionPaths(view)->count() : 0;
}

// The result is the size of the whole selection, not of outNodes. With 50 items selected and a
// limit of 10, the paths are turned into nodes up to the limit while 50 is returned, so a caller
// can tell that the list was cut short.
uint64_t RV_TBaseCollectionViewController::getSelectedNodesFromView_upTo(TRENodeVector& outNodes,
                                                                         uint64_t limit) {
    // Cleared before the first return, so a view that is missing or not selectable leaves an empty
    // list and not the caller's old nodes.
    outNodes.clear();
    if (!SelectableCollectionView(this)) return 0;
    QOSet* paths = CollectionSelectionPaths(collectionView());
    outNodes = nodesForIndexPaths_upTo(paths, limit);
    return paths->count();
}

// The node is turned into its index path and that path is looked up in the selected set, so a node
// without a path in the view counts as not selected.
bool RV_TBaseCollectionViewController::nodeIsSelected(const TRENode& node) const {
    if (!node) return false;
    QOIndexPath* path = indexPathForNode(node);
    return path && CollectionSelectionPaths(collectionView())->containsObject(path);
}

// Replaces the whole selection with the paths of the given nodes. It does not call
// selectionChangedByUserAction itself; setSelectedNodeIfAllowed and revealNodes_select do that
// after it returns.
void RV_TBaseCollectionViewController::setSelectedNodes_byExtendingSelection(const TRENodeVector& nodes,
                                                                             bool) {
    if (!SelectableCollectionView(this)) return;
    // Made before the selection is touched and alive until the method returns, so the change of
    // the selection falls inside the announced change of selectedNodesCount.
    StChangeValueForKeyHelper change(this, TString("selectedNodesCount"));
    RV_TCollectionView* view = collectionView();
    QOSet* paths = indexPathsForNodes_upTo(nodes, nodes.size());
    // None of the nodes shown: nothing stays selected.
    view->setSelectionIndexPaths(paths ? paths : QOSet::set());
}

// Puts one node through the same should-select question that the collection view's delegate method
// answers, then selects what that method let through. The return value tells whether a node was
// selected.
bool RV_TBaseCollectionViewController::setSelectedNodeIfAllowed(const TRENode& node) {
    if (!SelectableCollectionView(this)) return false;
    // The old selection goes before the question is asked, so the delegate method judges the node
    // against an empty selection, and a refusal leaves nothing selected.
    deselectAllNodes();
    RV_TCollectionView* view = collectionView();
    QOSet* proposed = indexPathsForNodes_upTo(TRENodeVector{node}, 1);
    QOSet* allowed = proposed ? collectionView_shouldSelectItemsAtIndexPaths(view, proposed) : nullptr;
    const TRENodeVector chosen = allowed ? nodesForIndexPaths_upTo(allowed, 1) : TRENodeVector();
    // Two things can fail here: no path was allowed, or the allowed path leads to a nil node. Both
    // end in an empty selection and a false result.
    const bool found = !chosen.empty() && chosen.front();
    setSelectedNodes_byExtendingSelection(found ? chosen : TRENodeVector(), false);
    // Reported also when nothing was allowed: the selection was emptied.
    selectionChangedByUserAction(true);
    return found;
}

void RV_TBaseCollectionViewController::selectAllNodes() {
    if (SelectableCollectionView(this)) collectionView()->selectAll(nullptr);
}

void RV_TBaseCollectionViewController::deselectAllNodes() {
    if (SelectableCollectionView(this)) collectionView()->deselectAll(nullptr);
}

// Scrolls to the first node only, even when several are selected. An empty list returns early, so
// it neither clears the selection nor marks the view as interacted with.
void RV_TBaseCollectionViewController::revealNodes_select(const TRENodeVector& nodes, bool select) {
    if (nodes.empty()) return;
    if (select) setSelectedNodes_byExtendingSelection(nodes, false);
    // The selection is set before the scroll and reported after it, so whoever hears of the change
    // finds the first node already scrolled to. A first node without an index path skips just the
    // scroll.
    if (RV_TCollectionView* view = collectionView())
        if (QOIndexPath* first = indexPathForNode(nodes.front()))
            view->scrollToItemsAtIndexPaths_scrollPosition(
                QOSet::setWithObject(first), QOCollectionViewScrollPositionNearestHorizontalEdge |
                                                 QOCollectionViewScrollPositionNearestVerticalEdge);
    setUserHasInteractedWithView(true);
    if (select) selectionChangedByUserAction(true);
}

// The answer follows the last node of the given list, in the order the caller gave, and not the
// one placed furthest down in the view.
TRENode RV_TBaseCollectionViewController::nextNodeInViewAfter(const TRENodeVector& nodes) {
    if (nodes.empty()) return TRENode();
    const int64_t index = indexForNode(nodes.back());
    if (index == kBrowserViewNodeNotFound) return TRENode();
    // nodeAtIndex answers the nil node past the last item.
    return nodeAtIndex(index + 1);
}

void RV_TBaseCollectionViewController::getVisibleNodes(TRENodeVector& nodes) const {
    nodes.clear();
    RV_TCollectionView* view = collectionView();
    if (!view) return;
    const QORect visible = view->visibleRect();
    view->enumerateAvailableItemsUsingBlock([&](RV_TCollectionViewItem* item, bool*) {
        // isViewLoaded is asked before view(), so that collecting the visible nodes does not
        // itself cause an item's view to be loaded.
        QOView* itemView = item && item->isViewLoaded() ? item->view() : nullptr;
        if (itemView && QOIncludesRect(visible, itemView->frame()))
            if (TRENode node = item->node()) nodes.push_back(node);
    });
}

QORect RV_TBaseCollectionViewController::frameForNode(const TRENode& node) {
    // Group nodes have no item frame of their own and get the zero rectangle; frameForSection
    // covers a whole section with its header.
    if (nodeIsGroupNode(node)) return QOZeroRect;
    RV_TCollectionView* view = collectionView();
    QOIndexPath* path = view ? indexPathForNode(node) : nullptr;
    QOCollectionViewLayoutAttributes* attributes =
        path ? view->layoutAttributesForItemAtIndexPath(path) : nullptr;
    return attributes ? attributes->frame() : QOZeroRect;
}

// Joins the frames of the section's first and last items with that of its header, if there is one.
// The items between are not asked for, so the cost does not grow with the section. For 40 items
// the layout is asked for items 0 and 39.
QORect RV_TBaseCollectionViewController::frameForSection(QOInteger section) {
    RV_TCollectionView* view = collectionView();
    if (!view || section < 0 || section >= view->numberOfSections()) return QOZeroRect;
    const QOInteger items = view->numberOfItemsInSection(section);
    // Without this check an empty section would ask the layout for item 0 and item -1. It also
    // means that an empty section gets the zero rectangle even if it has a header.
    if (items <= 0) return QOZeroRect;
    auto itemFrame = [&](QOInteger item) {
        QOCollectionViewLayoutAttributes* attributes =
            view->layoutAttributesForItemAtIndexPath(QOIndexPath::indexPathForItem_inSection(item, section));
        return attributes ? attributes->frame() : QOZeroRect;
    };
    QORect frame = QOUnionRect(itemFrame(0), itemFrame(items - 1));
    if (QOIndexPath* headerPath = view->indexPathForSectionIndex(section))
        if (QOCollectionViewLayoutAttributes* header =
                view->layoutAttributesForSupplementaryElementOfKind_atIndexPath(
                    QOCollectionElementKindSectionHeader, headerPath))
            frame = QOUnionRect(header->frame(), frame);
    return frame;
}

QOView* RV_TBaseCollectionViewController::popoverAnchorViewForNode(const TRENode& node) {
    RV_TCollectionView* view = collectionView();
    return view ? view->popoverAnchorViewForNode(node) : nullptr;
}

// =============================================================================================
// Selection coalescing

void RV_TBaseCollectionViewController::startSelectionCoalescing(QOEvent*) {
    // A counter and not a flag, because coalescing can nest: each start needs one matching end,
    // and notices are held back until the outermost end.
    ++_selectionCoalescing;
}

void RV_TBaseCollectionViewController::endSelectionCoalescing(QOEvent*) {
    // The value before the decrement is kept, and the counter is already lowered when
    // selectionChanged runs. With two nested starts the first end sees 2 and stays silent; the
    // second sees 1 and reports, and selectionChanged then finds 0 and passes the notice on.
    const int32_t before = _selectionCoalescing--;
    if (before == 1 && _selectionChanged) selectionChanged();
}

void RV_TBaseCollectionViewController::selectionChanged() {
    if (_selectionCoalescing > 0) {
        // However many changes arrive while the counter is above zero, they leave just this one
        // mark, and so lead to one notice at the end.
        _selectionChanged = true;
        return;
    }
    // Cleared before the base class is told, so that a change made during that call, if coalesced,
    // can set the mark again without it being wiped afterwards.
    _selectionChanged = false;
    RV_TBrowserViewController::selectionChanged();
}

// =============================================================================================
// Active appearance

void RV_TBaseCollectionViewController::setUseActiveAppearance(bool active) {
    // The observer of the first responder calls this on each change of focus; an unchanged value
    // returns here without a walk over the items.
    if (_useActiveAppearance == active) return;
    _useActiveAppearance = active;
    if (RV_TCollectionView* view = collectionView())
        view->enumerateAvailableItemsUsingBlock([active](RV_TCollectionViewItem* item, bool*) {
            if (item) item->setUseActiveAppearance(active);
        });
}

// Follows the first responder of the window the view is now in, and turns it into the active
// appearance: active while the collection view or a view inside it has the focus.
void RV_TBaseCollectionViewController::browserViewDidMoveToWindow() {
    RV_TBrowserViewController::browserViewDidMoveToWindow();
    // Stopped before the window is checked, so that a view taken out of its window, or one that is
    // not selectable, no longer follows the old window.
    _windowFirstResponderObserver.StopObserving();
    RV_TCollectionView* view = collectionView();
    QOWindow* window = view ? view->window() : nullptr;
    if (!window || !view->isSelectable()) return;
    // The callback holds the controller weakly, so observing the window does not keep the
    // controller alive, and a notice that comes after it is gone does nothing.
    const TQOWeakPtr<RV_TBaseCollectionViewController> weakThis(this);
    auto glue = TKeyValueObserver::CreateObserver(
        [weakThis](QODictionary* change) {
            TQORef<RV_TBaseCollectionViewController> self = weakThis.LockRef();
            if (!self) return;
            QOObject* oldValue = change ? change->objectForKey(QOKeyValueChangeOldKey) : nullptr;
            QOObject* newValue = change ? change->objectForKey(QOKeyValueChangeNewKey) : nullptr;
            // The first responder need not be a view. Any other object becomes null here, which
            // the test below treats as focus outside the collection view.
            QOView* oldView = qo_cast<QOView>(oldValue);
            QOView* newView = qo_cast<QOView>(newValue);
            // The initial notice carries no old value: it always counts as a change.
            if (change && change->objectForKey(QOKeyValueChangeOldKey) && newView == oldView) return;
            RV_TCollectionView* collection = self->collectionView();
            self->setUseActiveAppearance(collection && newView &&
                                         (newView == collection || newView->isDescendantOf(collection)));
        },
        {window}, TString("firstResponder"));
    // The initial option delivers a notice for the present first responder too, so the appearance
    // is set without waiting for the focus to move.
    _windowFirstResponderObserver.StartObservingPriv(
        glue.get(), window, TString("firstResponder"),
        QOKeyValueObservingOptionNew | QOKeyValueObservingOptionOld | QOKeyValueObservingOptionInitial);
}

// =============================================================================================
// Keys

bool RV_TBaseCollectionViewController::handleKeyDown_currentKey(QOEvent* event, uint16_t currentKey) {
    RV_TCollectionView* view = collectionView();
    switch (CollectionKeyAsSigned(currentKey)) {
    case CollectionKeyAsSigned(QOTabCharacter):
    case CollectionKeyAsSigned(QOBackTabCharacter):
    case CollectionKeyAsSigned(QOEscapeCharacter):
    case '/':
    case '~':
        // These keys are handed to the responder after the collection view. The result is true
        // even if there is none, so that the collection view does not act on them as well.
        if (QOResponder* next = view ? view->nextResponder() : nullptr) next->keyDown(event);
        return true;
    case CollectionKeyAsSigned(QOEnterCharacter):
    case CollectionKeyAsSigned(QOCarriageReturnCharacter):
        return RV_TBrowserViewController::handleKeyDown_currentKey(event, currentKey);
    case CollectionKeyAsSigned(QOUpArrowFunctionKey):
    case CollectionKeyAsSigned(QODownArrowFunctionKey):
    case CollectionKeyAsSigned(QOLeftArrowFunctionKey):
    case CollectionKeyAsSigned(QORightArrowFunctionKey):
        // Arrows are taken over only while nothing is selected, when there is no item to move
        // from. Once something is selected the base class handles them.
        if (SelectableCollectionView(this) && selectedNodesCount() == 0) {
            // The distance from the up arrow is the direction that firstNodeToSelectFromDirection
            // expects: up is 0, down 1, left 2 and right 3.
            selectFirstIconFromDirection(static_cast<int>(currentKey - QOUpArrowFunctionKey));
            return true;
        }
        return RV_TBrowserViewController::handleKeyDown_currentKey(event, currentKey);
    case CollectionKeyAsSigned(QOHomeFunctionKey):
        moveToBeginningOfDocument(nullptr);
        return true;
    case CollectionKeyAsSigned(QOEndFunctionKey):
        moveToEndOfDocument(nullptr);
        return true;
    case CollectionKeyAsSigned(QOPageUpFunctionKey):
    case CollectionKeyAsSigned(QOPageDownFunctionKey):
        if (QOScrollView* scroll = scrollView()) {
            if (currentKey == QOPageUpFunctionKey)
                scroll->pageUp(this);
            else
                scroll->pageDown(this);
        }
        return true;
    default:
        break;
    }
    // Type-select.
    const QOEventModifierFlags flags = event ? event->modifierFlags() : 0;
    // Command and Control combinations are left out of type-select so that they can reach the base
    // class as shortcuts. The event must exist because its timestamp goes along with the text.
    if (event && SelectableCollectionView(this) &&
        !(flags & (QOEventModifierFlagCommand | QOEventModifierFlagControl))) {
        const char16_t character = currentKey;
        QOString* text = QOString::stringWithCharacters(&character, 1);
        if (handleUnicodeTextInput_atTime(text, event->timestamp())) return true;
    }
    return RV_TBrowserViewController::handleKeyDown_currentKey(event, currentKey);
}

TRENode RV_TBaseCollectionViewController::firstNodeToSelectFromDirection(int direction) {
    RV_TCollectionView* view = collectionView();
    const QOInteger items = view ? view->numberOfItems() : 0;
    if (items <= 0) return TRENode();
    // Down and right start at the first item, up and left at the last.
    const bool fromStart = direction == 1 || direction == 3;
    // The index runs over the items of all sections. With 12 items, down or right gives index 0
    // and up or left gives index 11.
    return nodeAtIndex(fromStart ? 0 : items - 1);
}

// An empty view yields the nil node, which leads to deselecting instead. The direction matters
// only for which end is chosen.
void RV_TBaseCollectionViewController::selectFirstIconFromDirection(int direction) {
    if (const TRENode node = firstNodeToSelectFromDirection(direction))
        revealNodes_select(TRENodeVector{node}, true);
    else
        deselectAllNodes();
}

// Scrolls only; the selection stays as it is. The one-point rectangle names the spot that has to
// come into view.
void RV_TBaseCollectionViewController::moveToBeginningOfDocument(QOObject*) {
    QOScrollView* scroll = scrollView();
    QOView* document = scroll ? scroll->documentView() : nullptr;
    if (document) document->scrollRectToVisible(QORect{{0, 0}, {1, 1}});
}

void RV_TBaseCollectionViewController::moveToEndOfDocument(QOObject*) {
    QOScrollView* scroll = scrollView();
    QOView* document = scroll ? scroll->documentView() : nullptr;
    // The document's frame is needed to find its far corner, so without a scroll view or a
    // document there is nothing to scroll.
    if (!document) return;
    const QORect frame = document->frame();
    document->scrollRectToVisible(
        QORect{{frame.origin.x + frame.size.width, frame.origin.y + frame.size.height}, {1, 1}});
}
