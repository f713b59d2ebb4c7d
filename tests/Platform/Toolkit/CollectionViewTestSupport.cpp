/*
 * Builds a window with a scrolled collection view, feeds it from an in-memory table of strings and
 * drives it with synthetic mouse and key events. CVScene::make wires the view to a TCVSource,
 * which answers the view's questions out of `items` and writes what it is asked and told into
 * plain vectors and counters. Click, Drag and Key send events through the application object and
 * then settle the scene, so a caller reads finished state. Index paths cross between the view's
 * sets and sorted vectors of pairs through P, Paths and SetOf. The match functions compare the
 * view with the same `items` table, so a test that edits the table must also tell the view before
 * comparing.
 */
#include "tests/Platform/Toolkit/CollectionViewTestSupport.h"

#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOControlSupport.h"

#include <algorithm>

namespace cvtest {

using toolkittest::Adopt;

QO_DEFINE_CLASS(TCVItem, QOCollectionViewItem)
QO_END_CLASS

void TCVItem::loadView() {
    // Counted when a view is loaded, not when an item is constructed. The counter is static and
    // shared by the items of every scene, so a test needs a starting value to compare with.
    sMade++;
    // The size equals the item size set in CVScene::make, so `opaque` can be given in the same 50
    // × 50 space the layout uses.
    setView(Adopt((new QOView)->initWithFrame({{0, 0}, {50, 50}})).get());
}

void TCVItem::prepareForReuse() {
    QOCollectionViewItem::prepareForReuse();
    reuses++;
}

// Records transitions only: the states 1, 1, 0 on a fresh item leave {1, 0}. The comparison has to
// come before the base call, which takes over the new state; afterwards the old one could no
// longer be told apart.
void TCVItem::setHighlightState(QOCollectionViewItemHighlightState state) {
    if (state != highlightState()) highlights.push_back(state);
    QOCollectionViewItem::setHighlightState(state);
}

// An empty `opaque` means no override, so the base class decides. Otherwise touching is enough:
// with {{0, 40}, {10, 10}} a rectangle over y 0 to 30 misses, while one over x 5 to 20 and y 45 to
// 50 hits.
bool TCVItem::_isOpaqueInRect(QORect rect) {
    if (QORectIsEmpty(opaque)) return QOCollectionViewItem::_isOpaqueInRect(rect);
    return QOIntersectsRect(opaque, rect);
}

QO_DEFINE_CLASS(TCVHeader, QOView)
QO_ADOPTS(QOCollectionViewSectionHeaderView)
QO_METHOD(setFloating, "setFloating:")
QO_END_CLASS

TCVHeader* TCVHeader::initWithFrame(QORect frame) {
    QOView::initWithFrame(frame);
    // The button is kept as a member as well as a subview because sectionCollapseButton hands it
    // out. A header that did not go through this initialiser has a null button.
    button = Adopt((new QOButton)->initWithFrame({{0, 0}, {20, 20}}));
    addSubview(button);
    return this;
}

QO_DEFINE_CLASS(TCVDropSource, TCVSource)
QO_METHOD(collectionView_validateDrop_proposedIndexPath_dropOperation,
          "collectionView:validateDrop:proposedIndexPath:dropOperation:")
QO_METHOD(collectionView_acceptDrop_indexPath_dropOperation,
          "collectionView:acceptDrop:indexPath:dropOperation:")
QO_METHOD(collectionView_writeItemsAtIndexPaths_toPasteboard,
          "collectionView:writeItemsAtIndexPaths:toPasteboard:")
QO_METHOD(collectionView_draggingSession_endedAtPoint_dragOperation,
          "collectionView:draggingSession:endedAtPoint:dragOperation:")
QO_END_CLASS


QO_DEFINE_CLASS(TCVBackgroundDropView, QOCollectionView)
QO_END_CLASS

namespace {
// Gives the short form used in the drop log: "0.3" for item 3 of section 0, "1.-" for a path that
// names section 1 but no item, and "none" for a null path.
std::string CVPathText(const QOIndexPath* p) {
    if (!p) return "none";
    const QOUInteger item = p->item();
    return std::to_string(p->section()) + "." +
           (item == QOIndexPath::kNotFound ? std::string("-") : std::to_string(item));
}
} // namespace

QODragOperation TCVDropSource::collectionView_validateDrop_proposedIndexPath_dropOperation(
    QOCollectionView*, QODraggingInfo*, QOIndexPath** path, QOCollectionViewDropOperation* operation) {
    // The proposal is logged before any retargeting overwrites it, so the log shows what the view
    // offered, for example "validate 0.3 before".
    drops.push_back("validate " + CVPathText(*path) +
                    (*operation == QOCollectionViewDropOn ? " on" : " before"));
    // `path` and `operation` are in-out parameters, and the view reads the new target from them.
    // The pointer handed back is owned by `retarget`, so that member must stay set while the view
    // still uses the path. Without a retarget the proposal stands, and `answer` is returned either
    // way.
    if (retarget) {
        *path = retarget.get();
        *operation = retargetOperation;
    }
    return answer;
}

bool TCVDropSource::collectionView_acceptDrop_indexPath_dropOperation(
    QOCollectionView*, QODraggingInfo*, QOIndexPath* path, QOCollectionViewDropOperation operation) {
    // This logs the target the view settled on, so after a retarget it can differ from the
    // preceding "validate" entry. Accepting changes nothing in `items`.
    drops.push_back("accept " + CVPathText(path) + (operation == QOCollectionViewDropOn ? " on" : " before"));
    return true;
}

bool TCVDropSource::collectionView_writeItemsAtIndexPaths_toPasteboard(QOCollectionView*, QOSet* paths,
                                                                       QOPasteboard* pasteboard) {
    // The request is recorded even when `writes` is false, so a test can see that the view asked
    // although the source then refused. Refusing returns before the pasteboard is cleared and
    // leaves its contents alone.
    written.push_back(Paths(paths));
    if (!writes) return false;
    pasteboard->clearContents();
    // From here on `written` is the local array of pasteboard items and hides the member of the
    // same name, which was filled above.
    QOMutableArray* written = QOMutableArray::mutableArray();
    // One pasteboard item is made per path, in section and item order because Paths sorts. Each
    // path must lie inside `items`, as the lookup is not range checked.
    for (Path p : Paths(paths)) {
        auto item = Adopt(new QOPasteboardItem);
        item->setString_forType(items[p.first][p.second].get(), QOSTR("public.utf8-plain-text"));
        written->addObject(item.get());
    }
    return pasteboard->writeObjects(written);
}

// The selector strings for the three represented-object questions must stay identical to those
// TCVIndexSource::respondsToSelector compares with; a change on one side alone would make the
// index source claim them again.
QO_DEFINE_CLASS(TCVSource, QOObject)
QO_ADOPTS(QOCollectionViewDataSource)
QO_ADOPTS(QOCollectionViewDelegateFlowLayout)
QO_METHOD(collectionView_numberOfChildrenOfRepresentedObject,
          "collectionView:numberOfChildrenOfRepresentedObject:")
QO_METHOD(collectionView_child_ofRepresentedObject, "collectionView:child:ofRepresentedObject:")
QO_METHOD(collectionView_itemForRepresentedObject_atIndexPath,
          "collectionView:itemForRepresentedObject:atIndexPath:")
QO_METHOD(collectionView_viewForSupplementaryElementOfKind_atIndexPath,
          "collectionView:viewForSupplementaryElementOfKind:atIndexPath:")
QO_METHOD(collectionView_shouldSelectItemsAtIndexPaths, "collectionView:shouldSelectItemsAtIndexPaths:")
QO_METHOD(collectionView_shouldDeselectItemsAtIndexPaths, "collectionView:shouldDeselectItemsAtIndexPaths:")
QO_METHOD(collectionView_didSelectItemsAtIndexPaths, "collectionView:didSelectItemsAtIndexPaths:")
QO_METHOD(collectionView_didDeselectItemsAtIndexPaths, "collectionView:didDeselectItemsAtIndexPaths:")
QO_METHOD(collectionView_willDisplayItem_forRepresentedObjectAtIndexPath,
          "collectionView:willDisplayItem:forRepresentedObjectAtIndexPath:")
QO_METHOD(collectionView_didEndDisplayingItem_forRepresentedObjectAtIndexPath,
          "collectionView:didEndDisplayingItem:forRepresentedObjectAtIndexPath:")
QO_METHOD(collectionView_layout_referenceSizeForHeaderInSection,
          "collectionView:layout:referenceSizeForHeaderInSection:")
QO_END_CLASS

QO_DEFINE_CLASS(TCVIndexSource, TCVSource)
QO_METHOD(numberOfSectionsInCollectionView, "numberOfSectionsInCollectionView:")
QO_METHOD(collectionView_numberOfItemsInSection, "collectionView:numberOfItemsInSection:")
QO_METHOD(collectionView_itemForRepresentedObjectAtIndexPath,
          "collectionView:itemForRepresentedObjectAtIndexPath:")
QO_END_CLASS

namespace {
QOString* CVStr(const std::string& s) {
    return QOString::stringWithUTF8String(s.c_str());
}
} // namespace

// Replaces the whole table: {3, 4} gives sections "S0" and "S1", with "s0-0" to "s0-2" and "s1-0"
// to "s1-3". `sectionObjects` and `items` must keep the same length, since the lookups find a
// section in the first and use its position in the second. No view is told of the change.
void TCVSource::setCounts(const std::vector<size_t>& counts) {
    sectionObjects.clear();
    items.clear();
    for (size_t s = 0; s < counts.size(); ++s) {
        sectionObjects.emplace_back(CVStr("S" + std::to_string(s)));
        items.emplace_back();
        for (size_t i = 0; i < counts[s]; ++i)
            items.back().emplace_back(CVStr("s" + std::to_string(s) + "-" + std::to_string(i)));
    }
}

std::string TCVSource::name(Path p) const {
    return items[p.first][p.second]->UTF8String();
}

// The data is a tree of two levels. A null object stands for the root and yields the number of
// sections, a section object yields its item count, and anything else, such as an item string, is
// a leaf with 0 children.
QOInteger TCVSource::collectionView_numberOfChildrenOfRepresentedObject(QOCollectionView*, QOObject* object) {
    if (!object) return static_cast<QOInteger>(sectionObjects.size());
    for (size_t s = 0; s < sectionObjects.size(); ++s)
        if (sectionObjects[s]->isEqual(object)) return static_cast<QOInteger>(items[s].size());
    return 0;
}

QOObject* TCVSource::collectionView_child_ofRepresentedObject(QOCollectionView*, QOInteger index,
                                                              QOObject* object) {
    // The same root and section cases as in the child count. An index that is negative or past the
    // end gives null rather than reading outside the vectors.
    if (!object)
        return index >= 0 && static_cast<size_t>(index) < sectionObjects.size() ? sectionObjects[index].get()
                                                                                : nullptr;
    for (size_t s = 0; s < sectionObjects.size(); ++s)
        if (sectionObjects[s]->isEqual(object))
            return index >= 0 && static_cast<size_t>(index) < items[s].size() ? items[s][index].get()
                                                                              : nullptr;
    return nullptr;
}

QOCollectionViewItem* TCVSource::collectionView_itemForRepresentedObject_atIndexPath(QOCollectionView* view,
                                                                                     QOObject*,
                                                                                     QOIndexPath* path) {
    // The represented object is not set here, unlike in TCVIndexSource. In this mode
    // realisedMatchSource therefore also checks that the view assigned it.
    return view->makeItemWithIdentifier_forIndexPath(QOSTR("item"), path);
}

QOView* TCVSource::collectionView_viewForSupplementaryElementOfKind_atIndexPath(QOCollectionView* view,
                                                                                const QOString* kind,
                                                                                QOIndexPath* path) {
    return view->makeSupplementaryViewOfKind_withIdentifier_forIndexPath(kind, QOSTR("header"), path);
}

QOSet* TCVSource::collectionView_shouldSelectItemsAtIndexPaths(QOCollectionView* view, QOSet* paths) {
    // Taken before any filtering, so a test can tell whether the view had already deselected the
    // old items when it asked.
    selectionSizeAtShouldSelect.push_back(view->selectionIndexPaths()->count());
    std::vector<Path> out;
    for (Path p : Paths(paths))
        if (!refused.count(p)) out.push_back(p);
    // Applied after `refused`. Since Paths sorts, the survivor is the lowest allowed path: with
    // {0, 2} refused and {0, 2}, {0, 5}, {0, 7} proposed, the answer is {0, 5}. If anything is
    // selected already the answer is an empty set.
    if (singleFilter) {
        if (view->selectionIndexPaths()->count() || out.empty())
            out.clear();
        else
            out.resize(1);
    }
    // The number logged is that of the paths proposed, not of those allowed, so "shouldSelect 10"
    // can be followed by "didSelect 9".
    log.push_back("shouldSelect " + std::to_string(paths->count()));
    return SetOf(out);
}

QOSet* TCVSource::collectionView_shouldDeselectItemsAtIndexPaths(QOCollectionView*, QOSet* paths) {
    log.push_back("shouldDeselect " + std::to_string(paths->count()));
    return paths;
}

void TCVSource::collectionView_didSelectItemsAtIndexPaths(QOCollectionView*, QOSet* paths) {
    log.push_back("didSelect " + std::to_string(paths->count()));
}

void TCVSource::collectionView_didDeselectItemsAtIndexPaths(QOCollectionView*, QOSet* paths) {
    log.push_back("didDeselect " + std::to_string(paths->count()));
}

void TCVSource::collectionView_willDisplayItem_forRepresentedObjectAtIndexPath(QOCollectionView* view,
                                                                               QOCollectionViewItem*,
                                                                               QOIndexPath*) {
    // Counted before the callback runs, so a callback that makes the view display more items sees
    // this one included already.
    willDisplay++;
    if (onWillDisplay) onWillDisplay(view);
}

void TCVSource::collectionView_didEndDisplayingItem_forRepresentedObjectAtIndexPath(QOCollectionView*,
                                                                                    QOCollectionViewItem*,
                                                                                    QOIndexPath*) {
    didEndDisplay++;
}

QOInteger TCVIndexSource::numberOfSectionsInCollectionView(QOCollectionView*) {
    return static_cast<QOInteger>(items.size());
}

QOInteger TCVIndexSource::collectionView_numberOfItemsInSection(QOCollectionView*, QOInteger section) {
    return section >= 0 && static_cast<size_t>(section) < items.size()
               ? static_cast<QOInteger>(items[section].size())
               : 0;
}

QOCollectionViewItem*
TCVIndexSource::collectionView_itemForRepresentedObjectAtIndexPath(QOCollectionView* view,
                                                                   QOIndexPath* path) {
    // In index mode the source attaches the string itself, because realisedMatchSource compares
    // items by represented object. The path must lie inside `items`.
    QOCollectionViewItem* item = view->makeItemWithIdentifier_forIndexPath(QOSTR("item"), path);
    if (item) item->setRepresentedObject(items[path->section()][path->item()].get());
    return item;
}

// The three methods are inherited from TCVSource, so they have to be denied explicitly for the
// view to see a source that works by index. Other selectors, the delegate ones among them, get the
// inherited answer.
bool TCVIndexSource::respondsToSelector(QOSel selector) const {
    if (selector == QOSel("collectionView:numberOfChildrenOfRepresentedObject:") ||
        selector == QOSel("collectionView:child:ofRepresentedObject:") ||
        selector == QOSel("collectionView:itemForRepresentedObject:atIndexPath:"))
        return false;
    return TCVSource::respondsToSelector(selector);
}

// Takes the section first, like Path, while the factory takes the item first; the swap here is
// intended.
QOIndexPath* P(QOUInteger section, QOUInteger item) {
    return QOIndexPath::indexPathForItem_inSection(static_cast<QOInteger>(item),
                                                   static_cast<QOInteger>(section));
}

// Sorting by section and then item makes the result comparable with a literal list, as a set
// promises no order. A null set gives an empty vector, and members that are not index paths are
// skipped.
std::vector<Path> Paths(QOSet* set) {
    std::vector<Path> out;
    if (set)
        for (QOObject* o : *set)
            if (auto* p = QOAsKind<QOIndexPath>(o)) out.emplace_back(p->section(), p->item());
    std::sort(out.begin(), out.end());
    return out;
}

QOSet* SetOf(const std::vector<Path>& paths) {
    QOMutableSet* set = QOMutableSet::set();
    for (Path p : paths)
        set->addObject(P(p.first, p.second));
    return set;
}

void CVScene::make(TCVSource* dataSource, QOSize clipSize, QOCollectionView* collectionView,
                   bool registerClasses) {
    // The window is 100 points larger than the clip both ways, so the scroll view fits inside it
    // at exactly the size asked for.
    window = toolkittest::MakeWindow({{100, 100}, {clipSize.width + 100, clipSize.height + 100}});
    scroll = Adopt((new QOScrollView)->initWithFrame({{0, 0}, clipSize}));
    // Without a vertical scroller the clip keeps its full width, on which the line lengths depend:
    // at 400 points, (400 + 10) / 60 leaves 6 items per line.
    scroll->setHasVerticalScroller(false);
    window->contentView()->addSubview(scroll);
    // A view passed in keeps the frame it came with; only one made here gets the clip's size.
    view = collectionView ? QOStrong<QOCollectionView>(collectionView)
                          : Adopt((new QOCollectionView)->initWithFrame({{0, 0}, clipSize}));
    source = dataSource;
    // Registration comes before the data source is set, so that "item" and "header" can already be
    // resolved when the view first asks for them.
    if (registerClasses) {
        view->registerClass_forItemWithIdentifier(TCVItem::Class(), QOSTR("item"));
        view->registerClass_forSupplementaryViewOfKind_withIdentifier(
            TCVHeader::Class(), QOCollectionElementKindSectionHeader, QOSTR("header"));
    }
    // A view passed in must already have a flow layout, because the result of the cast is used
    // without a null check.
    QOCollectionViewFlowLayout* f = flow();
    f->setItemSize({50, 50});
    f->setMinimumInteritemSpacing(10);
    f->setMinimumLineSpacing(10);
    view->setSelectable(true);
    view->setAllowsMultipleSelection(true);
    scroll->setDocumentView(view);
    view->setDelegate(dataSource);
    view->setDataSource(dataSource);
    window->makeKeyAndOrderFront(nullptr);
    // Key sends its events to the window, and they reach the collection view only because it is
    // first responder.
    window->makeFirstResponder(view);
    settle();
}

QOCollectionViewFlowLayout* CVScene::flow() const {
    return QOAsKind<QOCollectionViewFlowLayout>(view->collectionViewLayout());
}

// The run loop is drained first so that work queued there has taken effect before the tiling. In
// the other order the tiling could rest on state that is about to change.
void CVScene::settle() {
    rovantest::DrainMainRunLoop();
    view->_tileIfNeeded();
}

// scrollToPoint moves just the clip view, so the scroll view is told separately. Settling then
// brings in the items of the new visible area.
void CVScene::scrollTo(QOPoint origin) {
    clip()->scrollToPoint(origin);
    scroll->reflectScrolledClipView(clip());
    settle();
}

// The point is in the view's coordinates, not the window's. In a 400 point wide scene item {0, 7}
// has the frame {70, 60, 50, 50}, so its centre is {95, 85}. A path without layout attributes
// gives the zero point, so a click on it lands at the view's origin instead of failing.
QOPoint CVScene::centreOf(Path p) const {
    QOCollectionViewLayoutAttributes* a = view->layoutAttributesForItemAtIndexPath(P(p.first, p.second));
    return a ? QOMakePoint(QORectGetMidX(a->frame()), QORectGetMidY(a->frame())) : QOZeroPoint;
}

std::vector<Path> CVScene::realised() const {
    return Paths(view->indexPathsForVisibleItems());
}

// The range test precedes the lookup in `items`, so a realised item that the source no longer has
// gives false instead of an invalid access. With nothing realised the answer is true.
bool CVScene::realisedMatchSource() const {
    for (Path p : realised()) {
        QOCollectionViewItem* item = view->itemAtIndexPath(P(p.first, p.second));
        if (!item || p.first >= source->items.size() || p.second >= source->items[p.first].size())
            return false;
        if (!item->representedObject() ||
            !item->representedObject()->isEqual(source->items[p.first][p.second].get()))
            return false;
    }
    return true;
}

// Section counts are compared first, so the loop asks the view only about sections it has. Objects
// are compared only in represented-object mode; with an index source the counts and the realised
// items decide.
bool CVScene::modelMatchesSource() const {
    if (view->numberOfSections() != static_cast<QOInteger>(source->items.size())) return false;
    for (size_t s = 0; s < source->items.size(); ++s) {
        if (view->numberOfItemsInSection(static_cast<QOInteger>(s)) !=
            static_cast<QOInteger>(source->items[s].size()))
            return false;
        if (!view->_isRepresentedObjectMode()) continue;
        for (size_t i = 0; i < source->items[s].size(); ++i) {
            QOObject* o = view->_representedObjectAtIndexPath(P(s, i));
            if (!o || !o->isEqual(source->items[s][i].get())) return false;
        }
    }
    return realisedMatchSource();
}

void Click(CVScene& scene, QOPoint at, QOEventModifierFlags flags) {
    QOPoint w = scene.windowPoint(at);
    // The up is queued before the down is sent, because handling the down may track the mouse
    // until an up arrives and would otherwise wait for one. The window point is computed once, so
    // both events share it even if the down scrolls the view.
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, w, scene.window, flags), false);
    QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, w, scene.window, flags));
    scene.settle();
}

void Drag(CVScene& scene, QOPoint from, QOPoint to, QOEventModifierFlags flags, int steps) {
    for (int i = 1; i <= steps; ++i) {
        // Counting from 1 leaves out the start, where the down goes, and ends exactly on `to`.
        // From {55, 30} to {75, 65} in 4 steps the points are {60, 38.75}, {65, 47.5}, {70, 56.25}
        // and {75, 65}. They are converted before the down is sent, so they do not follow
        // scrolling during the drag.
        QOPoint p{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
        QOApp->postEvent_atStart(
            toolkittest::Mouse(QOEventTypeLeftMouseDragged, scene.windowPoint(p), scene.window, flags),
            false);
    }
    QOApp->postEvent_atStart(
        toolkittest::Mouse(QOEventTypeLeftMouseUp, scene.windowPoint(to), scene.window, flags), false);
    // Sent last, once the dragged events and the up are queued in that order for the tracking to
    // consume.
    QOApp->sendEvent(
        toolkittest::Mouse(QOEventTypeLeftMouseDown, scene.windowPoint(from), scene.window, flags));
    scene.settle();
}

void Key(CVScene& scene, char16_t c, QOEventModifierFlags flags) {
    QOApp->sendEvent(toolkittest::Key(c, flags, scene.window));
    scene.settle();
}

} // namespace cvtest
