// Collection views, the interaction side: selection (programmatic and by the user, with the
// delegate's questions), mouse gestures (click, Shift, Command, the rubber band, drags from items),
// arrows in layout order, scrolling to items, drops, and the headers' collapse buttons.
//
// Mouse gestures are handled event by event (down, dragged, up), so a subclass sees each one: the
// down shows the proposed change as highlights, the up applies it. A drag past 3 points from an
// item asks the delegate to write the items and begins a dragging session; a drag from empty space
// draws a rubber band.
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOCollectionViewPrivate.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOWindow.h"

#include <algorithm>
#include <cmath>
#include <set>

using QOCollectionViewSupport::ElementKey;
using QOCollectionViewSupport::ItemOfKey;
using QOCollectionViewSupport::SectionOfKey;
using QOCollectionViewSupport::SetOfPaths;
using QOCollectionViewSupport::SortedItemPaths;
using QOTableSupport::Log;

namespace {

// Modifier flags are bit masks tested with &, so other modifiers held at the same time make no
// difference.
constexpr QOEventModifierFlags kQOCVShift = 0x20000;
constexpr QOEventModifierFlags kQOCVCommand = 0x100000;
constexpr double kQOCVDragThreshold = 3;

using QOCVPath = std::pair<QOUInteger, QOUInteger>;

// The caller passes a strong reference and must keep it for as long as it uses the raw pointer
// returned here. The result is null when the object is null or does not answer to the protocol, so
// callers test it before each use.
QOCollectionViewDelegate* QOCVEventsDelegateOf(const QOStrong<QOObject>& o) {
    return qo_protocol_cast<QOCollectionViewDelegate>(o.get());
}

// Returns a new set, so neither argument changes. A null a gives an empty set and a null b takes
// nothing away, which also makes subtraction of an empty set a way to copy.
QOSet* QOCVMinus(QOSet* a, QOSet* b) {
    QOMutableSet* out = QOMutableSet::setWithCapacity(a ? a->count() : 0);
    if (a)
        for (QOObject* o : *a)
            if (!b || !b->containsObject(o)) out->addObject(o);
    return out;
}

// Like QOCVMinus this builds a new set and reads null as empty; a path present in both arguments
// ends up in the result once.
QOSet* QOCVUnion(QOSet* a, QOSet* b) {
    QOMutableSet* out = QOMutableSet::setWithCapacity((a ? a->count() : 0) + (b ? b->count() : 0));
    if (a)
        for (QOObject* o : *a)
            out->addObject(o);
    if (b)
        for (QOObject* o : *b)
            out->addObject(o);
    return out;
}

// The null view stands for window coordinates, which is what locationInWindow gives.
QOPoint QOCVLocation(QOEvent* event, QOView* view) {
    return view->convertPoint_fromView(event->locationInWindow(), nullptr);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Selection

bool QOCollectionView::Impl::validPath(const QOIndexPath* path) const {
    // The order of the tests matters: the section is checked against the table before it is used
    // as an index into it. A path whose item is kNotFound, as used for drops on the background,
    // fails here.
    return path && path->length() == 2 && path->section() < sections.size() &&
           path->item() < sections[path->section()].count;
}

// Objects that are not index paths are left out along with the paths out of range, and null gives
// an empty set, so callers can use the result without further tests.
QOSet* QOCollectionView::Impl::validPaths(QOSet* paths) const {
    QOMutableSet* out = QOMutableSet::setWithCapacity(paths ? paths->count() : 0);
    if (paths)
        for (QOObject* o : *paths)
            if (auto* p = QOAsKind<QOIndexPath>(o); validPath(p)) out->addObject(p);
    return out;
}

// Walks the realised items and not the selection, so items that lost their place in the selection
// are unmarked in the same pass. The section and item are unpacked from the map's key to build a
// path that can be looked up.
void QOCollectionView::Impl::refreshSelectionMarks() {
    for (auto& [k, r] : realised) {
        QOIndexPath* p = QOIndexPath::indexPathForItem_inSection(static_cast<QOInteger>(ItemOfKey(k)),
                                                                 static_cast<QOInteger>(SectionOfKey(k)));
        r.item->setSelected(view->fSelection->containsObject(p));
    }
}

// Selection changes in this code, by program and by user, end here. Nothing is asked of the
// delegate and paths are not validated, so callers do both beforehand. An equal set returns early,
// which spares observers a notification without a change.
void QOCollectionView::_replaceSelection(QOSet* selection) {
    // A copy is taken because callers pass mutable sets, and a later change to one must not alter
    // the selection behind the observers' backs. Both branches yield an owned reference, which
    // Adopt takes over without another retain.
    QOStrong<QOSet> next =
        QOStrong<QOSet>::Adopt(static_cast<QOSet*>(selection ? selection->copy() : QOSet::set()->retain()));
    if (next->isEqualToSet(fSelection.get())) return;
    willChangeValueForKey(QOSTR("selectionIndexPaths"));
    fSelection = next;
    // The selected items' objects are read now, while the data source answers for the model: a
    // batch that finds objects unread still knows what was selected.
    if (fImpl->unreadCount && !fImpl->unreadStale)
        for (QOObject* o : *fSelection)
            if (auto* p = QOAsKind<QOIndexPath>(o); p && p->length() == 2) fImpl->objectAt(p->section(), p->item());
    // The marks are brought up to date before didChangeValueForKey, so an observer that looks at
    // the items sees them agree with the new selection.
    fImpl->refreshSelectionMarks();
    didChangeValueForKey(QOSTR("selectionIndexPaths"));
}

// Only the flag changes; what is selected stays selected. The flag gates the user's ways in
// (mouse, arrows, select all), while the programmatic setters do not look at it.
void QOCollectionView::setSelectable(bool flag) {
    if (flag == fSelectable) return;
    fSelectable = flag;
}

// Replaces the whole selection without asking or telling the delegate. Paths out of range are
// logged and dropped, and the rest still take effect.
void QOCollectionView::setSelectionIndexPaths(QOSet* indexPaths) {
    QOSet* valid = fImpl->validPaths(indexPaths);
    if (indexPaths && valid->count() != indexPaths->count())
        QOLogError(Log(), "setSelectionIndexPaths: paths outside the items are left out");
    _replaceSelection(valid);
}

// With multiple selection the valid paths join what is selected. With single selection one of them
// replaces it, and if none is valid the current selection is passed back, so nothing changes. A
// position of zero means no scrolling.
void QOCollectionView::selectItemsAtIndexPaths_scrollPosition(QOSet* indexPaths,
                                                              QOCollectionViewScrollPosition position) {
    QOSet* valid = fImpl->validPaths(indexPaths);
    _replaceSelection(fAllowsMultipleSelection
                          ? QOCVUnion(fSelection.get(), valid)
                          : (valid->count() ? QOSet::setWithObject(valid->anyObject()) : fSelection.get()));
    if (position) scrollToItemsAtIndexPaths_scrollPosition(valid, position);
}

// Paths that are not selected have no effect on the subtraction, so they need no validation.
void QOCollectionView::deselectItemsAtIndexPaths(QOSet* indexPaths) {
    _replaceSelection(QOCVMinus(fSelection.get(), indexPaths));
}

// Takes the user's route, so the delegate has its say. Only paths not yet selected are handed
// over, and the empty second set leaves the present selection alone.
void QOCollectionView::selectAll(QOObject*) {
    if (!fSelectable || !fAllowsMultipleSelection) return;
    std::vector<QOCVPath> all;
    all.reserve(fImpl->totalItems());
    for (size_t s = 0; s < fImpl->sections.size(); ++s)
        for (QOUInteger i = 0; i < fImpl->sections[s].count; ++i)
            all.emplace_back(s, i);
    _applyUserSelection(QOCVMinus(SetOfPaths(all), fSelection.get()), QOSet::set());
}

// Where an empty selection is not allowed, _applyUserSelection turns this request into no change,
// because it would remove everything and select nothing.
void QOCollectionView::deselectAll(QOObject*) {
    if (!fSelectable) return;
    _applyUserSelection(QOSet::set(), fSelection.get());
}

// The user's change: the delegate filters what may be deselected, then what may be selected (it
// sees the deselection done), then hears what was.
void QOCollectionView::_applyUserSelection(QOSet* toSelect, QOSet* toDeselect) {
    // The delegate is called up to four times below and may let go of the view or of itself; these
    // two strong references keep both alive until the method returns.
    QOStrong<QOCollectionView> keep(this);
    QOStrong<QOObject> d = fDelegate.lock();
    QOCollectionViewDelegate* p = QOCVEventsDelegateOf(d);
    QOStrong<QOSet> deselect(fImpl->validPaths(toDeselect));
    // Subtracting twice gives the intersection with the selection. With {1, 2, 5} to deselect and
    // {2, 5, 7} selected, the inner difference is {1} and the result {2, 5}.
    deselect = QOStrong<QOSet>(QOCVMinus(deselect.get(), QOCVMinus(deselect.get(), fSelection.get())));
    // A request that would empty the selection without selecting anything is dropped whole when an
    // empty selection is not allowed. This comes before the delegate's question, so it is not
    // asked about a change that will not happen.
    if (!fAllowsEmptySelection && deselect->count() == fSelection->count() &&
        (!toSelect || !toSelect->count()))
        deselect = QOSet::set();
    if (deselect->count() && p && fImpl->answers.shouldDeselect)
        deselect = p->collectionView_shouldDeselectItemsAtIndexPaths(this, deselect.get());
    // A null or empty answer from the delegate means that nothing may be deselected; the method
    // still goes on to the selecting half.
    if (deselect && deselect->count()) {
        _replaceSelection(QOCVMinus(fSelection.get(), deselect.get()));
        if (p && fImpl->answers.didDeselect)
            p->collectionView_didDeselectItemsAtIndexPaths(this, deselect.get());
    }
    // Worked out after the deselection, against the selection as it now stands. Items that are
    // still selected fall out, so the delegate is asked only about additions.
    QOStrong<QOSet> select(QOCVMinus(fImpl->validPaths(toSelect), fSelection.get()));
    // With single selection the set is cut to one path before the question, and again after it,
    // since the delegate may answer with a set of its own.
    if (!fAllowsMultipleSelection && select->count() > 1) select = QOSet::setWithObject(select->anyObject());
    if (select->count() && p && fImpl->answers.shouldSelect)
        select = p->collectionView_shouldSelectItemsAtIndexPaths(this, select.get());
    if (select && select->count()) {
        // The answer is validated again: the delegate may return paths it was not asked about, or
        // the items may have changed during the call.
        select = fImpl->validPaths(select.get());
        if (!fAllowsMultipleSelection && select->count() > 1)
            select = QOSet::setWithObject(select->anyObject());
        QOSet* next = fAllowsMultipleSelection ? QOCVUnion(fSelection.get(), select.get()) : select.get();
        if (!fAllowsMultipleSelection && fSelection->count()) {
            // One selection: the new item replaces what stayed selected.
            QOStrong<QOSet> dropped(QOCVMinus(fSelection.get(), select.get()));
            // The old item goes and the new one comes in a single replacement, so observers see
            // one change and no empty selection between. If the delegate kept A selected and B is
            // now chosen, dropped is {A}: the delegate hears of A's deselection although it had
            // declined it, then of B's selection.
            _replaceSelection(next);
            if (dropped->count() && p && fImpl->answers.didDeselect)
                p->collectionView_didDeselectItemsAtIndexPaths(this, dropped.get());
        } else {
            _replaceSelection(next);
        }
        if (select->count() && p && fImpl->answers.didSelect)
            p->collectionView_didSelectItemsAtIndexPaths(this, select.get());
    }
}

// Shows a proposed change on the items and leaves the selection itself alone. The delegate may
// narrow the set, and a null or empty answer shows nothing.
void QOCollectionView::_setHighlightState_forIndexPaths(QOCollectionViewItemHighlightState state,
                                                        QOSet* indexPaths) {
    if (!indexPaths || !indexPaths->count()) return;
    QOStrong<QOObject> d = fDelegate.lock();
    QOCollectionViewDelegate* p = QOCVEventsDelegateOf(d);
    QOStrong<QOSet> paths(indexPaths);
    if (p && fImpl->answers.shouldHighlight)
        paths = p->collectionView_shouldChangeItemsAtIndexPaths_toHighlightState(this, paths.get(), state);
    if (!paths || !paths->count()) return;
    for (QOObject* o : *paths)
        if (QOCollectionViewItem* item = itemAtIndexPath(QOAsKind<QOIndexPath>(o)))
            item->setHighlightState(state);
    // Paths are recorded whether or not an item exists for them now. clearHighlights looks the
    // items up again, so it also reaches one that was created in the meantime.
    for (QOObject* o : *paths)
        fImpl->highlighted.emplace_back(QOAsKind<QOIndexPath>(o));
    if (p && fImpl->answers.didHighlight)
        p->collectionView_didChangeItemsAtIndexPaths_toHighlightState(this, paths.get(), state);
}

// Undoes what _setHighlightState_forIndexPaths recorded, finding each item by its path. The
// delegate is not told of this reset.
void QOCollectionView::Impl::clearHighlights() {
    for (auto& p : highlighted)
        if (QOCollectionViewItem* item = view->itemAtIndexPath(p.get()))
            item->setHighlightState(QOCollectionViewItemHighlightNone);
    highlighted.clear();
}

// Counts the items in the sections before the path and adds its item. With sections of 3 and 4
// items, section 1 item 2 gives 3 + 2 = 5. A section past the end adds only the counts that exist.
QOUInteger QOCollectionView::Impl::flatIndex(QOCVPath p) const {
    QOUInteger n = 0;
    for (size_t s = 0; s < p.first && s < sections.size(); ++s)
        n += sections[s].count;
    return n + p.second;
}

// Both ends are included and may come in either order. With sections of 3, 0 and 4 items, the span
// from (0, 1) to (2, 1) is (0, 1), (0, 2), (2, 0), (2, 1).
QOSet* QOCollectionView::Impl::span(QOIndexPath* a, QOIndexPath* b) const {
    QOCVPath pa{a->section(), a->item()}, pb{b->section(), b->item()};
    if (pb < pa) std::swap(pa, pb);
    std::vector<QOCVPath> out;
    for (QOUInteger s = pa.first; s <= pb.first && s < sections.size(); ++s) {
        const QOUInteger first = s == pa.first ? pa.second : 0;
        // The count is unsigned, so an empty section falls back to 0 here instead of wrapping
        // below zero; the test against the count in the loop then keeps item 0 of that section
        // out.
        const QOUInteger last = s == pb.first ? pb.second : (sections[s].count ? sections[s].count - 1 : 0);
        for (QOUInteger i = first; i <= last && i < sections[s].count; ++i)
            out.emplace_back(s, i);
    }
    return SetOfPaths(out);
}

// ---------------------------------------------------------------------------------------------
// Mouse

void QOCollectionView::mouseDown(QOEvent* event) {
    if (!event) return;
    Impl::Gesture& g = fImpl->gesture;
    // Starting from a fresh gesture drops whatever an earlier one left if its up never arrived.
    // The active flag is what lets mouseDragged and mouseUp act at all.
    g = Impl::Gesture{};
    g.active = true;
    // The event is kept because a dragging session started later begins from the down, not from
    // the move that crossed the threshold.
    g.down = event;
    g.start = QOCVLocation(event, this);
    // Done before the test for selectable, so the view takes the keyboard focus even when its
    // items cannot be selected.
    if (QOWindow* w = window()) w->makeFirstResponder(this);
    // Returning here leaves g.hit null, so a later drag neither starts from an item nor draws a
    // band.
    if (!fSelectable) return;
    const QOEventModifierFlags flags = event->modifierFlags();
    // With single selection Shift is ignored, and a Shift-click goes through the plain branches
    // below.
    const bool shift = (flags & kQOCVShift) && fAllowsMultipleSelection;
    const bool command = flags & kQOCVCommand;
    QOIndexPath* hit = indexPathForItemAtPoint(g.start);
    // A point inside an item's frame that its view does not hit (between an icon and its title)
    // is empty space.
    if (hit) {
        QOCollectionViewItem* item = itemAtIndexPath(hit);
        QOView* itemView = item ? item->viewIfLoaded() : nullptr;
        QOView* parent = itemView ? itemView->superview() : nullptr;
        // hitTest expects a point in the coordinates of the superview, hence the conversion to the
        // parent. When the item has no loaded view or the view has no parent, the hit by frame
        // stands.
        if (parent && !itemView->hitTest(parent->convertPoint_fromView(g.start, this))) hit = nullptr;
    }
    g.hit = hit;
    if (!hit) {
        // Empty space: a plain click deselects everything at the up; a drag draws a rubber band.
        g.rubberBase = (shift || command) ? fSelection.get() : QOSet::set();
        // Command alone inverts the items in the band; Shift, with or without Command, adds them.
        // In both cases the two proposal sets stay null, so a mere click with a modifier in empty
        // space changes nothing at the up.
        g.toggle = command && !shift;
        if (!shift && !command) {
            g.toDeselect = fSelection.get();
            g.toSelect = QOSet::set();
            _setHighlightState_forIndexPaths(QOCollectionViewItemHighlightForDeselection, g.toDeselect.get());
        }
        return;
    }
    const bool selected = fSelection->containsObject(hit);
    if (command && !shift) {
        if (selected) {
            g.toDeselect = QOSet::setWithObject(hit);
            g.toSelect = QOSet::set();
        } else {
            g.toSelect = QOSet::setWithObject(hit);
            // A Command-click on an unselected item adds it, except with single selection, where
            // the current item has to give way.
            g.toDeselect = fAllowsMultipleSelection ? QOSet::set() : fSelection.get();
        }
        // The anchor moves even when the click deselects the item, so a following Shift-click
        // measures its span from here.
        fAnchor = hit;
    } else if (shift && fAnchor && fImpl->validPath(fAnchor.get())) {
        // The span from the anchor replaces the last one; what was selected beside it stays.
        QOSet* base = fImpl->shiftBase ? fImpl->shiftBase.get() : QOCVMinus(fSelection.get(), QOSet::set());
        // Say 2 and 9 are selected, the anchor is 2 and there is no earlier base. Shift-clicking 5
        // takes {2, 9} as base and proposes 3, 4 and 5. Shift-clicking 3 next starts from the same
        // base, so 4 and 5 are proposed for deselection while 9 stays.
        QOSet* next = QOCVUnion(base, fImpl->span(fAnchor.get(), hit));
        g.toSelect = QOCVMinus(next, fSelection.get());
        g.toDeselect = QOCVMinus(fSelection.get(), next);
        // Held in the gesture for now; mouseUp makes it the view's base, and a gesture that became
        // a drag leaves the earlier base in place.
        g.shiftBase = base;
    } else if (selected && fSelection->count() > 1 && event->clickCount() < 2) {
        // The items stay selected for a drag; a click makes the item the selection at the up.
        g.toDeselect = QOCVMinus(fSelection.get(), QOSet::setWithObject(hit));
        g.toSelect = QOSet::set();
        fAnchor = hit;
    } else {
        // The clicked item is kept out of the set to deselect, so clicking the one selected item
        // yields two empty sets and the selection does not blink off and on.
        g.toDeselect = QOCVMinus(fSelection.get(), QOSet::setWithObject(hit));
        g.toSelect = selected ? QOSet::set() : QOSet::setWithObject(hit);
        fAnchor = hit;
    }
    // A click on an item without Shift ends the run of spans; the next Shift-click takes its base
    // from the selection of that moment.
    if (!shift) fImpl->shiftBase = nullptr;
    _setHighlightState_forIndexPaths(QOCollectionViewItemHighlightForDeselection, g.toDeselect.get());
    _setHighlightState_forIndexPaths(QOCollectionViewItemHighlightForSelection, g.toSelect.get());
}

void QOCollectionView::mouseDragged(QOEvent* event) {
    Impl::Gesture& g = fImpl->gesture;
    // Once a dragging session has taken over, further moves belong to it and are ignored here.
    if (!event || !g.active || g.dragging) return;
    const QOPoint p = QOCVLocation(event, this);
    // The moved flag latches: after the threshold is crossed once, coming back near the start does
    // not turn the gesture into a click again, and a band can shrink to nothing.
    if (!g.moved && std::hypot(p.x - g.start.x, p.y - g.start.y) < kQOCVDragThreshold) return;
    g.moved = true;
    if (g.hit) {
        _beginDragFromEvent(event, g.hit.get());
        return;
    }
    // A band can catch several items, so it is offered only with multiple selection.
    if (!fSelectable || !fAllowsMultipleSelection) return;
    _trackRubberBandTo(p);
}

// Each move works out the whole proposal anew from the selection held at the down, so items the
// band has left return to their former state without any bookkeeping.
void QOCollectionView::_trackRubberBandTo(QOPoint p) {
    Impl::Gesture& g = fImpl->gesture;
    const QORect old = fRubberBand;
    // Dragging left or up gives a negative width or height, which standardizing turns round. From
    // (100, 80) to (60, 90) the raw width is -40, and the band becomes origin (60, 80), size 40 by
    // 10.
    fRubberBand = QORectStandardize(QOMakeRect(g.start.x, g.start.y, p.x - g.start.x, p.y - g.start.y));
    // The old band is part of the redrawn area, or its outline would remain where the band has
    // shrunk.
    setNeedsDisplayInRect(QOUnionRect(old, fRubberBand));
    // The items opaque in the band, laid out there.
    std::vector<QOCVPath> inBand;
    QOArray* attributes =
        fLayout ? fLayout->layoutAttributesForElementsInRect(fRubberBand) : QOArray::array();
    for (QOUInteger i = 0; i < attributes->count(); ++i) {
        auto* a = static_cast<QOCollectionViewLayoutAttributes*>(attributes->objectAtIndex(i));
        // The layout also returns elements that are not items, such as headers, and these cannot
        // be selected.
        if (a->representedElementCategory() != QOCollectionElementCategoryItem ||
            !fImpl->validPath(a->indexPath()))
            continue;
        QOCollectionViewItem* item = itemAtIndexPath(a->indexPath());
        QOView* itemView = item ? item->viewIfLoaded() : nullptr;
        const QORect met = QOIntersectionRect(fRubberBand, a->frame());
        // An item with a view decides for itself whether the overlap touches something opaque, and
        // needs the rectangle in its view's own coordinates. For one without a view, any overlap
        // with its frame counts.
        if (itemView ? item->_isOpaqueInRect(itemView->convertRect_fromView(met, this)) : !QORectIsEmpty(met))
            inBand.emplace_back(a->indexPath()->section(), a->indexPath()->item());
    }
    QOSet* band = SetOfPaths(inBand);
    // The toggled form is the symmetric difference: with {1, 2} selected at the down and {2, 3} in
    // the band, the result is {1, 3}. Without toggling it is {1, 2, 3}.
    QOSet* next = g.toggle
                      ? QOCVUnion(QOCVMinus(g.rubberBase.get(), band), QOCVMinus(band, g.rubberBase.get()))
                      : QOCVUnion(g.rubberBase.get(), band);
    // The highlights of the previous move go first; otherwise items that have left the band would
    // keep theirs. The new sets are differences from the untouched selection, so mouseUp can apply
    // them as they are.
    fImpl->clearHighlights();
    g.toSelect = QOCVMinus(next, fSelection.get());
    g.toDeselect = QOCVMinus(fSelection.get(), next);
    _setHighlightState_forIndexPaths(QOCollectionViewItemHighlightForDeselection, g.toDeselect.get());
    _setHighlightState_forIndexPaths(QOCollectionViewItemHighlightForSelection, g.toSelect.get());
}

void QOCollectionView::mouseUp(QOEvent* event) {
    (void)event;
    Impl::Gesture& g = fImpl->gesture;
    if (!g.active) return;
    // The delegate is called at the end of this method and may release the view.
    QOStrong<QOCollectionView> keep(this);
    g.active = false;
    fImpl->clearHighlights();
    // The band's area is marked for redrawing before the rectangle is zeroed, while it is still
    // known.
    if (!QORectIsEmpty(fRubberBand)) setNeedsDisplayInRect(fRubberBand);
    fRubberBand = QOZeroRect;
    // After a dragging session the selection stays as the drag left it, and no click is applied.
    if (g.dragging || !fSelectable) return;
    if (g.shiftBase) fImpl->shiftBase = g.shiftBase;
    // The sets move to locals and the gesture is cleared before the delegate can be called, so a
    // callback that leads to another mouse event finds no gesture half done.
    QOStrong<QOSet> toSelect = g.toSelect, toDeselect = g.toDeselect;
    g = Impl::Gesture{};
    // Null sets mean that nothing was proposed, as after a modified click in empty space or a drag
    // the delegate declined.
    if (!toSelect && !toDeselect) return;
    _applyUserSelection(toSelect.get(), toDeselect.get());
}

void QOCollectionView::_beginDragFromEvent(QOEvent* event, QOIndexPath* hit) {
    Impl::Gesture& g = fImpl->gesture;
    // The delegate is asked once per gesture.
    if (g.dragAsked || !fImpl->answers.write) return;
    // Set before the call, because mouseDragged comes here again on every further move when no
    // session has begun.
    g.dragAsked = true;
    QOStrong<QOObject> d = fDelegate.lock();
    QOCollectionViewDelegate* p = QOCVEventsDelegateOf(d);
    if (!p) return;
    QOStrong<QOCollectionView> keep(this);
    // The dragged items: the selection when the item is in it, else the item (which becomes the
    // selection first).
    fImpl->clearHighlights();
    // This goes through the delegate, which may refuse the selection. The next step therefore
    // looks at the selection again and falls back to dragging the hit item alone.
    if (!fSelection->containsObject(hit) && fSelectable)
        _applyUserSelection(QOSet::setWithObject(hit), fSelection.get());
    QOStrong<QOSet> dragged(fSelection->containsObject(hit) ? fSelection.get() : QOSet::setWithObject(hit));
    // The click's proposal is void from here on. If the delegate declines to write, mouseUp finds
    // both sets null and leaves the selection as it is.
    g.toSelect = nullptr;
    g.toDeselect = nullptr;
    QOPasteboard* pasteboard = QOPasteboard::pasteboardWithName(QOPasteboardNameDrag);
    pasteboard->clearContents();
    // Remembered so that a session the delegate begins during the write can be told from one that
    // was already current.
    QODraggingSession* const sessionBefore = QODraggingSession::_current();
    if (!p->collectionView_writeItemsAtIndexPaths_toPasteboard(this, dragged.get(), pasteboard)) return;
    g.dragging = true;
    ++fDragsBegun;
    // A dragging session the delegate began of its own while writing takes the rest of the
    // gesture; the view begins none over what was written.
    if (QODraggingSession* own = QODraggingSession::_current(); own && own != sessionBefore) {
        // A session that the backend does not run has to be tracked from here until it ends, and
        // the strong reference keeps it alive meanwhile. The same is done below for the view's own
        // session.
        if (!own->isEnded() && !own->_isRunByBackend()) {
            QOStrong<QODraggingSession> keepSession(own);
            own->_trackUntilEnded();
        }
        return;
    }
    QOMutableArray* items = QOMutableArray::mutableArray();
    QOArray* written = pasteboard->pasteboardItems();
    // Written items are matched to paths by position, in sorted order, so the frames fit when the
    // delegate writes in that order. If it writes one item for three paths, that item gets the
    // first path's frame.
    std::vector<QOCVPath> paths = SortedItemPaths(dragged.get());
    for (QOUInteger i = 0; written && i < written->count(); ++i) {
        // The session carries its own pasteboard: each written item goes over as a copy.
        auto* from = static_cast<QOPasteboardItem*>(written->objectAtIndex(i));
        QOStrong<QOPasteboardItem> copy = QOStrong<QOPasteboardItem>::Adopt(new QOPasteboardItem);
        QOArray* types = from->types();
        for (QOUInteger t = 0; types && t < types->count(); ++t) {
            auto* type = static_cast<QOString*>(types->objectAtIndex(t));
            // A type without data is skipped, so the copy does not promise something it cannot
            // deliver.
            if (QOData* data = from->dataForType(type)) copy->setData_forType(data, type);
        }
        QOStrong<QODraggingItem> item =
            QOStrong<QODraggingItem>::Adopt((new QODraggingItem)->initWithPasteboardWriter(copy.get()));
        // Used when more items were written than paths dragged, or when the layout has no
        // attributes for the path: a point-sized frame where the mouse went down.
        QORect frame = QOMakeRect(g.start.x, g.start.y, 1, 1);
        if (i < paths.size())
            if (QOCollectionViewLayoutAttributes* a =
                    layoutAttributesForItemAtIndexPath(QOIndexPath::indexPathForItem_inSection(
                        static_cast<QOInteger>(paths[i].second), static_cast<QOInteger>(paths[i].first))))
                frame = a->frame();
        item->setDraggingFrame(frame);
        items->addObject(item.get());
    }
    // The view is the source, so the session's question about allowed operations and the news of
    // its end come to the two methods that follow.
    QODraggingSession* session =
        beginDraggingSessionWithItems_event_source(items, g.down ? g.down.get() : event, this);
    if (session && !session->isEnded() && !session->_isRunByBackend()) {
        QOStrong<QODraggingSession> keepSession(session);
        session->_trackUntilEnded();
    }
    // The end of the session may already have reset the gesture. That assigns to the same member,
    // so the reference g still holds, and a late mouseUp finds nothing active.
    g.active = false;
}

QODragOperation
QOCollectionView::draggingSession_sourceOperationMaskForDraggingContext(QODraggingSession*,
                                                                        QODraggingContext context) {
    return draggingSourceOperationMaskForLocal(context == QODraggingContextWithinApplication);
}

void QOCollectionView::draggingSession_endedAtPoint_operation(QODraggingSession* session, QOPoint screenPoint,
                                                              QODragOperation operation) {
    // The gesture is cleared whether or not the delegate wants to hear of the end, since the mouse
    // up may have gone to the session and not to this view.
    fImpl->gesture = Impl::Gesture{};
    if (!fImpl->answers.dragEnded) return;
    QOStrong<QOObject> d = fDelegate.lock();
    if (auto* p = QOCVEventsDelegateOf(d))
        p->collectionView_draggingSession_endedAtPoint_dragOperation(this, session, screenPoint, operation);
}

void QOCollectionView::setDraggingSourceOperationMask_forLocal(QODragOperation mask, bool isLocal) {
    (isLocal ? fLocalDragMask : fNonLocalDragMask) = mask;
}

QODragOperation QOCollectionView::draggingSourceOperationMaskForLocal(bool isLocal) const {
    return isLocal ? fLocalDragMask : fNonLocalDragMask;
}

// ---------------------------------------------------------------------------------------------
// Keys

void QOCollectionView::keyDown(QOEvent* event) {
    if (!event) return;
    QOString* chars = event->charactersIgnoringModifiers();
    // Missing or empty characters give 0, which matches no case and falls through to the
    // superclass.
    const char16_t c = chars && chars->length() ? chars->characterAtIndex(0) : 0;
    const bool shift = event->modifierFlags() & kQOCVShift;
    switch (c) {
    case QOUpArrowFunctionKey:
        return shift ? moveUpAndModifySelection(nullptr) : moveUp(nullptr);
    case QODownArrowFunctionKey:
        return shift ? moveDownAndModifySelection(nullptr) : moveDown(nullptr);
    case QOLeftArrowFunctionKey:
        return shift ? moveLeftAndModifySelection(nullptr) : moveLeft(nullptr);
    case QORightArrowFunctionKey:
        return shift ? moveRightAndModifySelection(nullptr) : moveRight(nullptr);
    case QOPageUpFunctionKey:
        // Without a scroll view the key is not used up here; the break leads to the superclass's
        // handling.
        if (QOScrollView* sv = enclosingScrollView()) return sv->pageUp(nullptr);
        break;
    case QOPageDownFunctionKey:
        if (QOScrollView* sv = enclosingScrollView()) return sv->pageDown(nullptr);
        break;
    default:
        break;
    }
    // Both cases are accepted because Shift or Caps Lock can make the letter a capital. The key
    // counts as handled even when selectAll finds that it may not act.
    if ((event->modifierFlags() & kQOCVCommand) && (c == u'a' || c == u'A')) return selectAll(nullptr);
    QOView::keyDown(event);
}

// This and the seven methods after it differ only in direction and in whether the selection is
// extended from the anchor; the sender is not used.
void QOCollectionView::moveUp(QOObject*) {
    _moveSelectionInDirection(QOCollectionViewNavigationUp, false);
}
void QOCollectionView::moveDown(QOObject*) {
    _moveSelectionInDirection(QOCollectionViewNavigationDown, false);
}
void QOCollectionView::moveLeft(QOObject*) {
    _moveSelectionInDirection(QOCollectionViewNavigationLeft, false);
}
void QOCollectionView::moveRight(QOObject*) {
    _moveSelectionInDirection(QOCollectionViewNavigationRight, false);
}
void QOCollectionView::moveUpAndModifySelection(QOObject*) {
    _moveSelectionInDirection(QOCollectionViewNavigationUp, true);
}
void QOCollectionView::moveDownAndModifySelection(QOObject*) {
    _moveSelectionInDirection(QOCollectionViewNavigationDown, true);
}
void QOCollectionView::moveLeftAndModifySelection(QOObject*) {
    _moveSelectionInDirection(QOCollectionViewNavigationLeft, true);
}
void QOCollectionView::moveRightAndModifySelection(QOObject*) {
    _moveSelectionInDirection(QOCollectionViewNavigationRight, true);
}

void QOCollectionView::_moveSelectionInDirection(QOCollectionViewNavigation direction, bool extend) {
    if (!fSelectable || !fLayout) return;
    extend = extend && fAllowsMultipleSelection;
    // The cursor is the target of the last arrow move and counts only while it is valid and still
    // selected. After a click elsewhere it usually is not, and the start is taken from the
    // selection instead.
    QOStrong<QOIndexPath> from = fImpl->cursor && fImpl->validPath(fImpl->cursor.get()) &&
                                         fSelection->containsObject(fImpl->cursor.get())
                                     ? fImpl->cursor
                                     : nullptr;
    if (!from && fSelection->count()) {
        std::vector<QOCVPath> sel = SortedItemPaths(fSelection.get());
        const bool back =
            direction == QOCollectionViewNavigationUp || direction == QOCollectionViewNavigationLeft;
        // The start is the edge of the selection that faces the movement: with items 2 and 5
        // selected, Down and Right start from 5, Up and Left from 2.
        const QOCVPath p = back ? sel.front() : sel.back();
        from = QOIndexPath::indexPathForItem_inSection(static_cast<QOInteger>(p.second),
                                                       static_cast<QOInteger>(p.first));
    }
    QOIndexPath* next = nullptr;
    if (!from) {
        // Nothing selected: the first item (down, right) or the last (up, left).
        const bool back =
            direction == QOCollectionViewNavigationUp || direction == QOCollectionViewNavigationLeft;
        // Empty sections are passed over. With counts 3, 0 and 0, going back looks at sections 2,
        // 1 and 0 and settles on item 2 of section 0.
        for (size_t k = 0; k < fImpl->sections.size() && !next; ++k) {
            const size_t s = back ? fImpl->sections.size() - 1 - k : k;
            if (const QOUInteger n = fImpl->sections[s].count)
                next = QOIndexPath::indexPathForItem_inSection(static_cast<QOInteger>(back ? n - 1 : 0),
                                                               static_cast<QOInteger>(s));
        }
    } else {
        next = fLayout->_indexPathForItemInDirection_fromIndexPath(direction, from.get());
    }
    // No neighbour in that direction, or no items at all: the selection, anchor and cursor stay as
    // they are.
    if (!next) return;
    QOStrong<QOIndexPath> target(next);
    if (extend && fAnchor && fImpl->validPath(fAnchor.get())) {
        // Without a base the span alone is the wanted selection. With the anchor at 2 and items 2
        // to 5 selected, Shift-Up from 5 to 4 wants {2, 3, 4} and deselects 5. A base left by a
        // Shift-click is kept, so items selected beside the span survive.
        QOSet* base = fImpl->shiftBase ? fImpl->shiftBase.get() : QOSet::set();
        QOSet* wanted = QOCVUnion(base, fImpl->span(fAnchor.get(), target.get()));
        fImpl->shiftBase = base;
        _applyUserSelection(QOCVMinus(wanted, fSelection.get()), QOCVMinus(fSelection.get(), wanted));
    } else {
        // A plain move starts afresh: the target becomes the anchor from which a later Shift-arrow
        // or Shift-click extends.
        fImpl->shiftBase = nullptr;
        fAnchor = target;
        _applyUserSelection(QOSet::setWithObject(target.get()),
                            QOCVMinus(fSelection.get(), QOSet::setWithObject(target.get())));
    }
    // Set even if the delegate refused the target. In that case the cursor is not in the
    // selection, and the next arrow press falls back to the selection's edge.
    fImpl->cursor = target;
    scrollToItemsAtIndexPaths_scrollPosition(QOSet::setWithObject(target.get()),
                                             QOCollectionViewScrollPositionNearestHorizontalEdge |
                                                 QOCollectionViewScrollPositionNearestVerticalEdge);
}

// ---------------------------------------------------------------------------------------------
// Scrolling

void QOCollectionView::scrollToItemsAtIndexPaths_scrollPosition(QOSet* indexPaths,
                                                                QOCollectionViewScrollPosition position) {
    // Scrolling needs the clip view as direct superview; without one, or without a layout or
    // paths, the call does nothing.
    auto* clip = QOAsKind<QOClipView>(superview());
    if (!clip || !fLayout || !indexPaths || !indexPaths->count()) return;
    // Pending layout work is done first, because the item frames and the view's own size are read
    // below.
    _tileIfNeeded();
    bool any = false;
    QORect rect{};
    for (QOObject* o : *indexPaths) {
        QOCollectionViewLayoutAttributes* a =
            fLayout->layoutAttributesForItemAtIndexPath(QOAsKind<QOIndexPath>(o));
        if (!a) continue;
        // The first frame replaces the starting rectangle, which is not an item's, and later
        // frames are united with it. If no path has attributes, any stays false and nothing
        // scrolls.
        rect = any ? QOUnionRect(rect, a->frame()) : a->frame();
        any = true;
    }
    if (!any) return;
    // The two axes are settled separately, and on each the first flag that matches wins. An axis
    // without a flag keeps its present origin.
    const QORect visible = clip->documentVisibleRect();
    QOPoint origin = visible.origin;
    // Vertical placement.
    if (position & QOCollectionViewScrollPositionTop)
        origin.y = rect.origin.y;
    else if (position & QOCollectionViewScrollPositionBottom)
        origin.y = QORectGetMaxY(rect) - visible.size.height;
    else if (position & QOCollectionViewScrollPositionCenteredVertically)
        origin.y = QORectGetMidY(rect) - visible.size.height / 2;
    else if (position & QOCollectionViewScrollPositionNearestHorizontalEdge) {
        // Scrolls as little as needed. With 100 to 300 visible and items from 280 to 340, the
        // origin becomes min(280, 140) = 140. Items from 280 to 600 do not fit, and min(280, 400)
        // = 280 shows their top edge. Items already in view cause no move.
        if (rect.origin.y < visible.origin.y)
            origin.y = rect.origin.y;
        else if (QORectGetMaxY(rect) > QORectGetMaxY(visible))
            origin.y = std::min(rect.origin.y, QORectGetMaxY(rect) - visible.size.height);
    }
    // Horizontal placement.
    if (position & QOCollectionViewScrollPositionLeft)
        origin.x = rect.origin.x;
    else if (position & QOCollectionViewScrollPositionRight)
        origin.x = QORectGetMaxX(rect) - visible.size.width;
    else if (position & QOCollectionViewScrollPositionCenteredHorizontally)
        origin.x = QORectGetMidX(rect) - visible.size.width / 2;
    else if (position & QOCollectionViewScrollPositionNearestVerticalEdge) {
        // The same rule along x, where the nearest vertical edge is the left or the right one.
        if (rect.origin.x < visible.origin.x)
            origin.x = rect.origin.x;
        else if (QORectGetMaxX(rect) > QORectGetMaxX(visible))
            origin.x = std::min(rect.origin.x, QORectGetMaxX(rect) - visible.size.width);
    }
    const QOSize size = frame().size;
    // The inner max keeps the upper bound from going below the lower one, which std::clamp
    // requires. A view 150 wide in a visible width of 200 gives a bound of 0, so the origin is 0.
    origin.x = std::clamp(origin.x, 0.0, std::max(0.0, size.width - visible.size.width));
    origin.y = std::clamp(origin.y, 0.0, std::max(0.0, size.height - visible.size.height));
    if (origin == visible.origin) return;
    clip->scrollToPoint(origin);
    // The scroll view is told after the clip view has moved, so that its scrollers show the new
    // position.
    if (QOScrollView* sv = enclosingScrollView()) sv->reflectScrolledClipView(clip);
}

// ---------------------------------------------------------------------------------------------
// Drops

QODraggingFormation QOCollectionView::_draggingFormationOf(QODraggingInfo* info) {
    // The sequence number ties the drop's info to the current session. A drag that is over, or
    // that did not come from that session, gets the default formation.
    QODraggingSession* s = QODraggingSession::_current();
    if (!info || !s || s->isEnded() || s->draggingSequenceNumber() != info->draggingSequenceNumber())
        return QODraggingFormationDefault;
    return s->draggingFormation();
}

// Makes the same match as _draggingFormationOf and does nothing when the drag is not the current
// session's.
void QOCollectionView::_setDraggingFormationOf(QODraggingInfo* info, QODraggingFormation formation) {
    QODraggingSession* s = QODraggingSession::_current();
    if (!info || !s || s->isEnded() || s->draggingSequenceNumber() != info->draggingSequenceNumber()) return;
    s->setDraggingFormation(formation);
}

// The highlight is removed only if it is still the one for drop targets, so a highlight set for
// selection in the meantime survives. Calling this again without a target just resets the same
// state.
void QOCollectionView::_clearDropTarget() {
    if (fDropIndexPath)
        if (QOCollectionViewItem* item = itemAtIndexPath(fDropIndexPath.get()))
            if (item->highlightState() == QOCollectionViewItemHighlightAsDropTarget)
                item->setHighlightState(QOCollectionViewItemHighlightNone);
    fDropIndexPath = nullptr;
    fDropOperation = QOCollectionViewDropOn;
    setNeedsDisplay(true);
}

void QOCollectionView::_proposeDropAtPoint(QOPoint point, QOStrong<QOIndexPath>* path,
                                           QOCollectionViewDropOperation* op) {
    *path = nullptr;
    *op = QOCollectionViewDropOn;
    // The proposals are tried in order: on the item under the point, before the next item in the
    // line, then on the background. If none fits, the path stays null and the drop is refused.
    if (QOIndexPath* hit = indexPathForItemAtPoint(point)) {
        *path = hit;
        return;
    }
    // Between two items of a line: before the next one.
    auto* flow = QOAsKind<QOCollectionViewFlowLayout>(fLayout.get());
    if (flow) {
        const bool vertical = flow->scrollDirection() == QOCollectionViewScrollDirectionVertical;
        // An item of width 100 with spacing 10 gives a reach of 110, probed every 2 points. Lines
        // run along x when the layout scrolls vertically and along y when it scrolls horizontally.
        const double step =
            (vertical ? flow->itemSize().width : flow->itemSize().height) + flow->minimumInteritemSpacing();
        // The nearest item ahead within one item and spacing.
        for (double d = 2; d <= step; d += 2) {
            QOPoint ahead = point;
            // Right to left, the next item of a row stands to the left.
            const bool rtl = userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
            (vertical ? ahead.x : ahead.y) += vertical && rtl ? -d : d;
            QOIndexPath* next = indexPathForItemAtPoint(ahead);
            if (!next) continue;
            *path = next;
            *op = QOCollectionViewDropBefore;
            return;
        }
    }
    if (_allowsDropsOnBackground()) {
        // Section 0 is the answer when the layout is not a flow layout or the point lies in no
        // section's frame.
        QOUInteger section = 0;
        if (flow)
            for (QOInteger s = 0; s < numberOfSections(); ++s)
                if (QOPointInRect(point, flow->_frameOfSection(static_cast<QOUInteger>(s))))
                    section = static_cast<QOUInteger>(s);
        // A path with kNotFound as its item stands for the section's background; _updateDrop looks
        // for that value before it highlights an item.
        const QOUInteger indexes[2] = {section, QOIndexPath::kNotFound};
        *path = QOIndexPath::indexPathWithIndexes_length(indexes, 2);
    }
}

QODragOperation QOCollectionView::_updateDrop(QODraggingInfo* info) {
    if (!info) return QODragOperationNone;
    // The proposal depends on where the items lie, so pending layout is finished before the point
    // is tested.
    _tileIfNeeded();
    QOStrong<QOIndexPath> path;
    QOCollectionViewDropOperation op = QOCollectionViewDropOn;
    _proposeDropAtPoint(convertPoint_fromView(info->draggingLocation(), nullptr), &path, &op);
    // Refusal is the starting value: with no proposed path, or a delegate that does not validate
    // drops, the answer stays none.
    QODragOperation answer = QODragOperationNone;
    QOStrong<QOObject> d = fDelegate.lock();
    if (path && fImpl->answers.validateDrop)
        if (auto* p = QOCVEventsDelegateOf(d)) {
            QOIndexPath* proposed = path.get();
            answer =
                p->collectionView_validateDrop_proposedIndexPath_dropOperation(this, info, &proposed, &op);
            // The delegate can change both the path and the operation through the pointers. A null
            // path counts as a refusal below, whatever operation was returned.
            path = proposed;
        }
    QOStrong<QOIndexPath> previous = fDropIndexPath;
    if (answer == QODragOperationNone || !path) {
        _clearDropTarget();
        return QODragOperationNone;
    }
    // The former target is cleared before the new path is stored, because _clearDropTarget finds
    // the item to reset through fDropIndexPath. An unchanged path is left alone, which avoids
    // switching its highlight off and on at each move.
    if (previous && !previous->isEqual(path.get())) _clearDropTarget();
    fDropIndexPath = path;
    fDropOperation = op;
    // Only a drop on a real item highlights it; a drop before an item or on the background has
    // none to mark.
    if (op == QOCollectionViewDropOn && path->item() != QOIndexPath::kNotFound) {
        if (QOCollectionViewItem* item = itemAtIndexPath(path.get()))
            item->setHighlightState(QOCollectionViewItemHighlightAsDropTarget);
        // Over an item, the dragged images gather into a stack.
        _setDraggingFormationOf(info, QODraggingFormationStack);
    }
    setNeedsDisplay(true);
    return answer;
}

QODragOperation QOCollectionView::draggingEntered(QODraggingInfo* info) {
    return _updateDrop(info);
}

// The delegate validates at every update, not only on entering, so its answer can follow the
// pointer.
QODragOperation QOCollectionView::draggingUpdated(QODraggingInfo* info) {
    return _updateDrop(info);
}

void QOCollectionView::draggingExited(QODraggingInfo*) {
    _clearDropTarget();
}

bool QOCollectionView::performDragOperation(QODraggingInfo* info) {
    QOStrong<QOCollectionView> keep(this);
    // Path and operation are copied first, since a callback that clears the drop target would
    // reset the members while the delegate still uses them.
    QOStrong<QOIndexPath> path = fDropIndexPath;
    const QOCollectionViewDropOperation op = fDropOperation;
    bool accepted = false;
    QOStrong<QOObject> d = fDelegate.lock();
    if (path && fImpl->answers.acceptDrop)
        if (auto* p = QOCVEventsDelegateOf(d))
            accepted = p->collectionView_acceptDrop_indexPath_dropOperation(this, info, path.get(), op);
    // The target is cleared whether or not the drop was accepted, so no highlight outlasts the
    // drag.
    _clearDropTarget();
    return accepted;
}

void QOCollectionView::draggingEnded(QODraggingInfo*) {
    _clearDropTarget();
}

// ---------------------------------------------------------------------------------------------
// Headers

void QOCollectionView::_wireCollapseButtonOf_section(QOView* header, QOUInteger section) {
    auto* h = qo_protocol_cast<QOCollectionViewSectionHeaderView>(header);
    QOButton* button = h ? h->sectionCollapseButton() : nullptr;
    if (!button) return;
    // A button the header wired itself keeps its action.
    if (button->action() && button->action() != QOSel("_toggleSectionCollapse:")) return;
    // The tag carries the section to _toggleSectionCollapse. A button wired here before passes the
    // test above, so a header reused for another section gets the new number.
    button->setTarget(this);
    button->setAction(QOSel("_toggleSectionCollapse:"));
    button->setTag(static_cast<long>(section));
}

void QOCollectionView::_toggleSectionCollapse(QOObject* sender) {
    auto* control = QOAsKind<QOControl>(sender);
    auto* flow = QOAsKind<QOCollectionViewFlowLayout>(fLayout.get());
    // A negative tag is turned away before the cast to unsigned, where -1 would become a huge
    // section number. Collapsing exists only in flow layouts, so with other layouts the button
    // does nothing.
    if (!control || !flow || control->tag() < 0) return;
    const auto section = static_cast<QOUInteger>(control->tag());
    if (flow->sectionAtIndexIsCollapsed(section))
        flow->expandSectionAtIndex(section);
    else
        flow->collapseSectionAtIndex(section);
}
