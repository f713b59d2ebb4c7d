// Collection views, the model side: data source and delegate, the sections and represented
// objects with their lookup, registrations and reuse queues, the realised items and headers, and
// tiling. Batches are in QOCollectionViewUpdates.cpp; selection, events, scrolling, drags and drops
// in QOCollectionViewEvents.cpp.
#include "Platform/Toolkit/QOCollectionView.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/RunLoop/QOLaterFreeing.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOCollectionViewPrivate.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOViewController.h"

#include <algorithm>
#include <string>

using QOCollectionViewSupport::ElementKey;
using QOCollectionViewSupport::ItemOfKey;
using QOCollectionViewSupport::SectionOfKey;
using QOTableSupport::Log;

QO_DEFINE_PROTOCOL(QOCollectionViewDataSource, {})
QO_DEFINE_PROTOCOL(QOCollectionViewDelegate, {})
QO_DEFINE_PROTOCOL(QOCollectionViewDelegateFlowLayout, {}, {QOCollectionViewDelegate::Protocol()})

QOSize QOCollectionViewDelegateFlowLayout::collectionView_layout_referenceSizeForHeaderInSection(
    QOCollectionView*, QOCollectionViewLayout* layout, QOInteger) {
    // A delegate that leaves this member to its default gets the flow layout's own header size for
    // each section. With a layout of another kind the cast gives null, and the zero size stands
    // for no header.
    auto* flow = QOAsKind<QOCollectionViewFlowLayout>(layout);
    return flow ? flow->headerReferenceSize() : QOZeroSize;
}

// The strings are the selector names under which the members are found at run time.
// "_clipViewBoundsDidChange:" has to stay the same text that viewDidMoveToSuperview passes to
// QOSel, or the clip view's notifications would not reach the member.
QO_DEFINE_CLASS(QOCollectionView, QOView)
QO_PROPERTY("selectionIndexPaths", selectionIndexPaths, setSelectionIndexPaths)
QO_METHOD(moveUp, "moveUp:")
QO_METHOD(moveDown, "moveDown:")
QO_METHOD(moveLeft, "moveLeft:")
QO_METHOD(moveRight, "moveRight:")
QO_METHOD(moveUpAndModifySelection, "moveUpAndModifySelection:")
QO_METHOD(moveDownAndModifySelection, "moveDownAndModifySelection:")
QO_METHOD(moveLeftAndModifySelection, "moveLeftAndModifySelection:")
QO_METHOD(moveRightAndModifySelection, "moveRightAndModifySelection:")
QO_METHOD(selectAll, "selectAll:")
QO_METHOD(deselectAll, "deselectAll:")
QO_METHOD(_clipViewBoundsDidChange, "_clipViewBoundsDidChange:")
QO_METHOD(_toggleSectionCollapse, "_toggleSectionCollapse:")
QO_ADOPTS(QODraggingSource)
QO_END_CLASS

namespace QOCollectionViewSupport {

// A null string gives the same key as an empty one, so null identifiers share one registration and
// one reuse queue and need no test in the callers.
std::u16string Key(const QOString* string) {
    return string ? std::u16string(string->view()) : std::u16string();
}

// Turns a set of index paths into (section, item) pairs in ascending order without duplicates.
// Objects that are no index path, and paths whose length is not 2, are dropped; a null set gives
// an empty vector. Paths (1,0), (0,5) and (0,2) come out as (0,2), (0,5), (1,0).
std::vector<std::pair<QOUInteger, QOUInteger>> SortedItemPaths(const QOSet* set) {
    std::vector<std::pair<QOUInteger, QOUInteger>> out;
    if (!set) return out;
    out.reserve(set->count());
    for (QOObject* o : *set)
        if (auto* p = QOAsKind<QOIndexPath>(o))
            if (p->length() == 2) out.emplace_back(p->section(), p->item());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The way back from SortedItemPaths. The pairs are section first, while the index path's maker
// takes the item first, hence the crossed arguments.
QOSet* SetOfPaths(const std::vector<std::pair<QOUInteger, QOUInteger>>& paths) {
    QOMutableSet* set = QOMutableSet::setWithCapacity(paths.size());
    for (auto [s, i] : paths)
        set->addObject(
            QOIndexPath::indexPathForItem_inSection(static_cast<QOInteger>(i), static_cast<QOInteger>(s)));
    return set;
}

} // namespace QOCollectionViewSupport

namespace {

// The line break between the two parts keeps pairs apart that would join to the same text: "ab"
// with "c" and "a" with "bc" get different keys. Registration, reuse queues and the table of made
// views all use this key.
std::u16string QOCVSupplementaryKey(const QOString* kind, const QOString* identifier) {
    return QOCollectionViewSupport::Key(kind) + u"\n" + QOCollectionViewSupport::Key(identifier);
}

// Takes the strong reference, not the bare object, because the result is a borrowed pointer: the
// caller keeps that reference in a local for as long as it calls through the pointer. The callers
// test the result for null.
QOCollectionViewDataSource* QOCVDataSourceOf(const QOStrong<QOObject>& o) {
    return qo_protocol_cast<QOCollectionViewDataSource>(o.get());
}

QOCollectionViewDelegate* QOCVDelegateOf(const QOStrong<QOObject>& o) {
    return qo_protocol_cast<QOCollectionViewDelegate>(o.get());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Life

QOCollectionView::QOCollectionView() : fImpl(std::make_unique<Impl>(this)) {}

// Defined here, where Impl is a complete type, since destroying the unique_ptr that holds it needs
// the full definition.
QOCollectionView::~QOCollectionView() = default;

QOCollectionView* QOCollectionView::initWithFrame(QORect frame) {
    QOView::initWithFrame(frame);
    fSelection = QOSet::set();
    fBackgroundColors = QOArray::arrayWithObject(QOColor::controlBackgroundColor());
    // Adopt takes over the reference that new and init return, so the local lets go of it at the
    // end of this function and the layout lives on through the view's own reference.
    QOStrong<QOCollectionViewFlowLayout> flow =
        QOStrong<QOCollectionViewFlowLayout>::Adopt((new QOCollectionViewFlowLayout)->init());
    setCollectionViewLayout(flow.get());
    return this;
}

// The layout and the realised items can be held by others and outlive the view, so their pointers
// back to it are cleared before the base class tears down. The notification centre is told only if
// a clip view was being watched.
void QOCollectionView::dealloc() {
    if (fImpl->watchedClip) QONotificationCenter::defaultCenter()->removeObserver(this);
    fImpl->watchedClip = nullptr;
    if (fLayout) fLayout->_setCollectionView(nullptr);
    for (auto& [key, r] : fImpl->realised)
        r.item->_setCollectionView(nullptr);
    QOView::dealloc();
}

// ---------------------------------------------------------------------------------------------
// Data source, delegate, layout

QOObject* QOCollectionView::dataSource() const {
    // The data source is held weakly, here and for the delegate: the view does not keep it alive,
    // and the answer is null once it is gone.
    return fDataSource.lock().get();
}

void QOCollectionView::setDataSource(QOObject* dataSource) {
    // Setting the same object again does nothing, so it does not reread the model; a caller whose
    // data changed has to ask for reloadData.
    if (dataSource == fDataSource.lock().get()) return;
    fDataSource = dataSource;
    // The answers must be refreshed before the reload, because readModel picks its mode and its
    // calls from them.
    fImpl->cacheAnswers();
    reloadData();
}

QOObject* QOCollectionView::delegate() const {
    return fDelegate.lock().get();
}

void QOCollectionView::setDelegate(QOObject* delegate) {
    if (delegate == fDelegate.lock().get()) return;
    fDelegate = delegate;
    fImpl->cacheAnswers();
    // The delegate can supply layout measures, such as the header size per section, so what the
    // layout worked out with the former delegate no longer holds.
    if (fLayout) fLayout->invalidateLayout();
}

// The former layout is cut off from the view before the new one is attached, so that only one
// layout at a time points at this view. The layout is then invalidated and a pass is requested;
// elements already realised stay until that pass decides which of them are still wanted.
void QOCollectionView::setCollectionViewLayout(QOCollectionViewLayout* layout) {
    if (layout == fLayout.get()) return;
    if (fLayout) fLayout->_setCollectionView(nullptr);
    fLayout = layout;
    if (fLayout) {
        fLayout->_setCollectionView(this);
        fLayout->invalidateLayout();
    }
    // With the marks forgotten, the next pass finds none on record and tells each header its
    // floating state afresh under the new layout.
    fImpl->headerFloating.clear();
    _setNeedsTile();
}

// Asks both objects once which optional members they implement, so that tiling and events test a
// flag instead of a selector. It has to run again after either object is replaced. A null object
// answers false throughout, which switches off the calls that depend on it.
void QOCollectionView::Impl::cacheAnswers() {
    QOStrong<QOObject> d = view->fDelegate.lock();
    QOStrong<QOObject> s = view->fDataSource.lock();
    auto ds = [&](const char* sel) { return s && s->respondsToSelector(QOSel(sel)); };
    auto dg = [&](const char* sel) { return d && d->respondsToSelector(QOSel(sel)); };
    answers.children = ds("collectionView:numberOfChildrenOfRepresentedObject:");
    answers.child = ds("collectionView:child:ofRepresentedObject:");
    answers.itemForObject = ds("collectionView:itemForRepresentedObject:atIndexPath:");
    answers.sections = ds("numberOfSectionsInCollectionView:");
    answers.items = ds("collectionView:numberOfItemsInSection:");
    answers.itemForPath = ds("collectionView:itemForRepresentedObjectAtIndexPath:");
    answers.supplementary = ds("collectionView:viewForSupplementaryElementOfKind:atIndexPath:");
    answers.shouldSelect = dg("collectionView:shouldSelectItemsAtIndexPaths:");
    answers.shouldDeselect = dg("collectionView:shouldDeselectItemsAtIndexPaths:");
    answers.shouldHighlight = dg("collectionView:shouldChangeItemsAtIndexPaths:toHighlightState:");
    answers.didSelect = dg("collectionView:didSelectItemsAtIndexPaths:");
    answers.didDeselect = dg("collectionView:didDeselectItemsAtIndexPaths:");
    answers.didHighlight = dg("collectionView:didChangeItemsAtIndexPaths:toHighlightState:");
    answers.willDisplay = dg("collectionView:willDisplayItem:forRepresentedObjectAtIndexPath:");
    answers.didEndDisplay = dg("collectionView:didEndDisplayingItem:forRepresentedObjectAtIndexPath:");
    answers.willDisplaySupp = dg("collectionView:willDisplaySupplementaryView:forElementKind:atIndexPath:");
    answers.didEndDisplaySupp =
        dg("collectionView:didEndDisplayingSupplementaryView:forElementOfKind:atIndexPath:");
    answers.write = dg("collectionView:writeItemsAtIndexPaths:toPasteboard:");
    answers.dragEnded = dg("collectionView:draggingSession:endedAtPoint:dragOperation:");
    answers.validateDrop = dg("collectionView:validateDrop:proposedIndexPath:dropOperation:");
    answers.acceptDrop = dg("collectionView:acceptDrop:indexPath:dropOperation:");
}

// ---------------------------------------------------------------------------------------------
// The model

void QOCollectionView::Impl::readModel() {
    // The strong reference is held to the end of the function, so the data source cannot go away
    // between the many calls made to it here.
    QOStrong<QOObject> s = view->fDataSource.lock();
    QOCollectionViewDataSource* ds = QOCVDataSourceOf(s);
    // The objects the model held are let go of over the next turns.
    for (QOCollectionViewSectionModel& sec : sections)
        QOLaterFreeing::Dispose(std::move(sec.items));
    sections.clear();
    // The lookup tables were built from the sections just cleared, so they are marked out of date
    // here and rebuilt when a lookup next needs them.
    lookupValid = false;
    unreadCount = 0;
    unreadCursorSection = unreadCursorItem = 0;
    unreadStale = false;
    // One member decides the mode: a data source that counts the children of represented objects
    // is read as a tree, even if it also implements the counts by section.
    byObject = ds && answers.children;
    if (!ds) return;
    if (byObject) {
        // The null object stands for the root, whose children are the sections; each section's
        // children are its items. Negative counts are raised to 0 before the cast to an unsigned
        // size. With two sections of 3 and 4 items, the items vectors get 3 and 4 null places and
        // unreadCount ends at 7.
        const QOInteger n =
            std::max<QOInteger>(0, ds->collectionView_numberOfChildrenOfRepresentedObject(view, nullptr));
        sections.resize(static_cast<size_t>(n));
        for (QOInteger si = 0; si < n; ++si) {
            QOCollectionViewSectionModel& sec = sections[static_cast<size_t>(si)];
            sec.object =
                answers.child ? ds->collectionView_child_ofRepresentedObject(view, si, nullptr) : nullptr;
            const QOInteger count = std::max<QOInteger>(
                0, ds->collectionView_numberOfChildrenOfRepresentedObject(view, sec.object.get()));
            sec.count = static_cast<QOUInteger>(count);
            sec.items.assign(sec.count, nullptr);
            // The items' objects: the visible ones when they are made, the others on the turns
            // after this one (a reload of a large folder stays within a frame).
            if (answers.child && sec.count) {
                // A separate flag per item is needed because a null place in items does not tell
                // whether the object is still to be read or the data source answered null.
                sec.unread.assign(sec.count, true);
                unreadCount += sec.count;
            }
        }
        if (unreadCount) scheduleReading();
        return;
    }
    // A data source without a section count is taken to have one section, and one without an item
    // count to have no items. In this mode items stays empty and only count is set, so objectAt
    // gives null.
    const QOInteger n =
        answers.sections ? std::max<QOInteger>(0, ds->numberOfSectionsInCollectionView(view)) : 1;
    sections.resize(static_cast<size_t>(n));
    for (QOInteger si = 0; si < n; ++si)
        sections[static_cast<size_t>(si)].count = static_cast<QOUInteger>(
            answers.items ? std::max<QOInteger>(0, ds->collectionView_numberOfItemsInSection(view, si)) : 0);
}

// Gives the object of one item, asking the data source for it the first time and keeping the
// answer. Indexes outside the model, and items of the mode without objects, give null. It is const
// because the stored objects, flags and counter serve as a cache.
QOObject* QOCollectionView::Impl::objectAt(size_t section, size_t item) const {
    if (section >= sections.size()) return nullptr;
    const QOCollectionViewSectionModel& sec = sections[section];
    if (item >= sec.items.size()) return nullptr;
    if (item < sec.unread.size() && sec.unread[item]) {
        // A batch began (or the data source changed) before it was read: the data source no
        // longer answers for the model shown.
        if (unreadStale) return nullptr;
        QOStrong<QOObject> s = view->fDataSource.lock();
        QOCollectionViewDataSource* ds = QOCVDataSourceOf(s);
        // The flag and the counter change before the call, so a data source that asks the view for
        // the same item from inside it gets the null place back instead of starting an endless
        // recursion. If the data source has gone, the item counts as read and stays null.
        sec.unread[item] = false;
        --unreadCount;
        if (ds)
            sec.items[item] =
                ds->collectionView_child_ofRepresentedObject(view, static_cast<QOInteger>(item), sec.object.get());
        // After the last read the flags are emptied in each section. The size test above then
        // fails at once and later calls go straight to the stored objects.
        if (!unreadCount)
            for (const QOCollectionViewSectionModel& each : sections)
                each.unread.clear();
    }
    return sec.items[item].get();
}

// Reads up to budget unread items from where the cursor stopped and tells whether a further turn
// is needed. Items already read on demand are passed over and cost no budget. For one section of
// 20000 unread items and a budget of 8192, three calls read 8192, 8192 and 3616, and the third
// returns false.
bool QOCollectionView::Impl::readSomeItems(size_t budget) const {
    while (unreadCount && !unreadStale && budget && unreadCursorSection < sections.size()) {
        const QOCollectionViewSectionModel& sec = sections[unreadCursorSection];
        for (; unreadCursorItem < sec.unread.size() && budget; ++unreadCursorItem)
            if (sec.unread[unreadCursorItem]) {
                objectAt(unreadCursorSection, unreadCursorItem);
                --budget;
                if (!unreadCount) break;
            }
        // If the budget ran out inside the section, the cursor stays for the next call. The
        // counter is tested first because reading the last item has emptied the flags, and the
        // cursor can no longer be compared with their size.
        if (!unreadCount || unreadCursorItem < sec.unread.size()) break;
        ++unreadCursorSection;
        unreadCursorItem = 0;
    }
    return unreadCount && !unreadStale;
}

// Starts again at the first item with the largest possible budget, so it reads whatever is left in
// one go. Items already read are skipped by their flags.
void QOCollectionView::Impl::readAllItems() const {
    unreadCursorSection = unreadCursorItem = 0;
    readSomeItems(~size_t(0));
}

// At most one block is waiting at a time. It holds the view weakly, so reading still to be done
// does not keep a closed view alive.
void QOCollectionView::Impl::scheduleReading() {
    if (readingScheduled) return;
    readingScheduled = true;
    QOWeak<QOCollectionView> weak(view);
    QORunLoop::mainRunLoop()->performBlock([weak] {
        QOStrong<QOCollectionView> v = weak.lock();
        if (!v) return;
        // Lowered before the reading, since scheduleReading would otherwise take this very block
        // for a waiting one and stop after a single turn.
        v->fImpl->readingScheduled = false;
        // About a few milliseconds' worth a turn.
        constexpr size_t kReadPerTurn = 8192;
        if (v->fImpl->readSomeItems(kReadPerTurn)) v->fImpl->scheduleReading();
    });
}

void QOCollectionView::Impl::rebuildLookup() const {
    itemLookup.clear();
    sectionLookup.clear();
    // Marked valid before the remaining items are read: that reading calls the data source, and a
    // lookup made from there would otherwise start this rebuild again.
    lookupValid = true;
    if (!byObject) return;
    // Outside a batch the data source answers for the model shown: what is left is read now.
    // In one (or once it changed) only the objects read are known.
    if (unreadCount && !unreadStale && !view->_inBatch()) readAllItems();
    itemLookup.reserve(totalItems());
    sectionLookup.reserve(sections.size());
    for (size_t s = 0; s < sections.size(); ++s) {
        const QOCollectionViewSectionModel& sec = sections[s];
        if (sec.object) sectionLookup.tryEmplace(sec.object.get(), static_cast<QOUInteger>(s));
        for (size_t i = 0; i < sec.items.size(); ++i)
            if (QOObject* o = sec.items[i].get()) itemLookup.tryEmplace(o, ElementKey(s, i));
    }
}

QOUInteger QOCollectionView::Impl::totalItems() const {
    QOUInteger n = 0;
    for (const auto& s : sections)
        n += s.count;
    return n;
}

void QOCollectionView::reloadData() {
    // Asked while elements are being made (from a delegate's will-display): after that pass.
    if (fImpl->tiling) {
        // A pass is walking over the realised elements, which a reload would take away beneath it.
        // The mark is picked up at the end of tile().
        fImpl->reloadAfterTile = true;
        return;
    }
    // The elements go before the model is read again, so that the delegate hears of each item's
    // end of display at the path it had in the old model.
    fImpl->recycleAll();
    fImpl->readModel();
    // A reload keeps the selected paths that still exist.
    QOSet* kept = fImpl->validPaths(fSelection.get());
    // The selection is kept by path, not by object. If (0,3) was selected and section 0 now has 10
    // items, whatever stands at (0,3) is selected; if it has 3 items, the path is dropped. The
    // kept set holds only paths from the old one, so comparing the counts is enough to see a
    // change.
    if (kept->count() != fSelection->count()) _replaceSelection(kept);
    if (fAnchor && !fImpl->validPath(fAnchor.get())) fAnchor = nullptr;
    if (fLayout) fLayout->invalidateLayout();
    _setNeedsTile();
    setNeedsDisplay(true);
}

QOInteger QOCollectionView::numberOfSections() const {
    return static_cast<QOInteger>(fImpl->sections.size());
}

QOInteger QOCollectionView::numberOfItemsInSection(QOInteger section) const {
    // A section outside the model has no items and is no error. The count is right even while the
    // items' objects are still being read, because readModel sets it first.
    if (section < 0 || static_cast<size_t>(section) >= fImpl->sections.size()) return 0;
    return static_cast<QOInteger>(fImpl->sections[static_cast<size_t>(section)].count);
}

bool QOCollectionView::_isRepresentedObjectMode() const {
    return fImpl->byObject;
}

QOObject* QOCollectionView::_representedObjectForSection(QOInteger section) const {
    if (section < 0 || static_cast<size_t>(section) >= fImpl->sections.size()) return nullptr;
    return fImpl->sections[static_cast<size_t>(section)].object.get();
}

QOObject* QOCollectionView::_representedObjectAtIndexPath(QOIndexPath* path) const {
    if (!path || path->length() < 2) return nullptr;
    const QOUInteger s = path->section(), i = path->item();
    if (s >= fImpl->sections.size()) return nullptr;
    // This can call the data source, as an item not read yet is read here. The item's range is
    // checked in objectAt.
    return fImpl->objectAt(s, i);
}

// To be called before the data source changes its contents. Unread items then give null, because
// an old position would bring a wrong object: once child 2 is deleted, asking for child 5 answers
// what used to be child 6. With everything already read there is nothing to protect.
void QOCollectionView::_dataSourceWillDescribeChanges() {
    if (fImpl->unreadCount) fImpl->unreadStale = true;
}

void QOCollectionView::_noteUndescribedChangeInBatch() {
    // Outside a batch there is nothing to note, and the call has no effect.
    if (fImpl->batch) fImpl->batch->undescribedChange = true;
}

QOIndexPath* QOCollectionView::_indexPathForRepresentedObject(const QOObject* object) const {
    if (!object || !fImpl->byObject) return nullptr;
    // The tables are built on the first lookup after a change, so a reload without lookups does
    // not pay for them. Building can read the remaining items from the data source, which makes
    // that first call the expensive one.
    if (!fImpl->lookupValid) fImpl->rebuildLookup();
    const uint64_t* key = fImpl->itemLookup.find(object);
    if (!key) return nullptr;
    return QOIndexPath::indexPathForItem_inSection(static_cast<QOInteger>(ItemOfKey(*key)),
                                                   static_cast<QOInteger>(SectionOfKey(*key)));
}

// The same lookup as _indexPathForRepresentedObject, but it hands back plain numbers and makes no
// index path object, which suits callers with many objects. On false, section and item are left as
// they were.
bool QOCollectionView::_itemForRepresentedObject(const QOObject* object, QOUInteger& section,
                                                 QOUInteger& item) const {
    if (!object || !fImpl->byObject) return false;
    if (!fImpl->lookupValid) fImpl->rebuildLookup();
    const uint64_t* key = fImpl->itemLookup.find(object);
    if (!key) return false;
    section = SectionOfKey(*key);
    item = ItemOfKey(*key);
    return true;
}

void QOCollectionView::_prefetchRepresentedObjectLookup(size_t hash) const {
    // Prefetching only speeds up a later lookup, so with tables out of date it is left out and
    // does not trigger a rebuild.
    if (fImpl->lookupValid) fImpl->itemLookup.prefetch(hash);
}

void QOCollectionView::_prefetchRepresentedObjectStored(size_t hash) const {
    if (fImpl->lookupValid) fImpl->itemLookup.prefetchStoredKey(hash);
}

// Only the objects of sections are found here; an item's object gives kQONotFound, unless it also
// stands for a section.
QOInteger QOCollectionView::_sectionForRepresentedObject(const QOObject* object) const {
    if (!object || !fImpl->byObject) return kQONotFound;
    if (!fImpl->lookupValid) fImpl->rebuildLookup();
    const QOUInteger* s = fImpl->sectionLookup.find(object);
    return s ? static_cast<QOInteger>(*s) : kQONotFound;
}

// ---------------------------------------------------------------------------------------------
// Registrations and reuse

void QOCollectionView::registerClass_forItemWithIdentifier(const QOClass* itemClass,
                                                           const QOString* identifier) {
    const std::u16string key = QOCollectionViewSupport::Key(identifier);
    // An identifier has one maker: registering a class removes the nib of the same identifier, and
    // registerNib removes the class. Passing null clears the registration.
    fImpl->itemNibs.erase(key);
    if (!itemClass) {
        fImpl->itemClasses.erase(key);
        return;
    }
    if (!itemClass->isSubclassOfClass(QOCollectionViewItem::Class())) {
        QOLogError(Log(), "registerClass:forItemWithIdentifier: the class is no collection view item; "
                          "nothing is registered");
        return;
    }
    fImpl->itemClasses[key] = itemClass;
}

void QOCollectionView::registerNib_forItemWithIdentifier(const QOString* nibName,
                                                         const QOString* identifier) {
    // The registration holds its own copy of the name, and Adopt takes over the reference that
    // copy returns.
    const std::u16string key = QOCollectionViewSupport::Key(identifier);
    fImpl->itemClasses.erase(key);
    if (!nibName)
        fImpl->itemNibs.erase(key);
    else
        fImpl->itemNibs[key] = QOStrong<QOString>::Adopt(static_cast<QOString*>(nibName->copy()));
}

void QOCollectionView::registerClass_forSupplementaryViewOfKind_withIdentifier(const QOClass* viewClass,
                                                                               const QOString* kind,
                                                                               const QOString* identifier) {
    const std::u16string key = QOCVSupplementaryKey(kind, identifier);
    fImpl->supplementaryNibs.erase(key);
    // Null and a class that is no view both end here and clear the registration for this kind and
    // identifier.
    if (!viewClass || !viewClass->isSubclassOfClass(QOView::Class())) {
        fImpl->supplementaryClasses.erase(key);
        return;
    }
    fImpl->supplementaryClasses[key] = viewClass;
}

void QOCollectionView::registerNib_forSupplementaryViewOfKind_withIdentifier(const QOString* nibName,
                                                                             const QOString* kind,
                                                                             const QOString* identifier) {
    const std::u16string key = QOCVSupplementaryKey(kind, identifier);
    fImpl->supplementaryClasses.erase(key);
    if (!nibName)
        fImpl->supplementaryNibs.erase(key);
    else
        fImpl->supplementaryNibs[key] = QOStrong<QOString>::Adopt(static_cast<QOString*>(nibName->copy()));
}

// Gives an item from the identifier's reuse queue if one is waiting, otherwise makes one from the
// registered class, otherwise from the registered nib builder. The result is autoreleased, so a
// caller that keeps it has to hold its own reference. Without any maker it logs and returns null.
QOCollectionViewItem* QOCollectionView::makeItemWithIdentifier_forIndexPath(const QOString* identifier,
                                                                            QOIndexPath* indexPath) {
    (void)indexPath;
    const std::u16string key = QOCollectionViewSupport::Key(identifier);
    auto q = fImpl->itemQueues.find(key);
    if (q != fImpl->itemQueues.end() && !q->second.empty()) {
        // The queue's reference is detached, not released, so the item survives pop_back;
        // autorelease then pays that reference back. The item put back last is used first.
        QOCollectionViewItem* item = q->second.back().detach();
        q->second.pop_back();
        item->autorelease();
        item->prepareForReuse();
        return item;
    }
    QOCollectionViewItem* made = nullptr;
    if (auto c = fImpl->itemClasses.find(key); c != fImpl->itemClasses.end()) {
        made = static_cast<QOCollectionViewItem*>(c->second->createInstance());
        if (made) made->init();
    } else if (auto n = fImpl->itemNibs.find(key); n != fImpl->itemNibs.end()) {
        QONibBuilder builder = QONibBuilderRegistry::Lookup(n->second->UTF8String());
        QOArray* objects = builder ? builder(this, nullptr) : nullptr;
        for (QOUInteger i = 0; objects && i < objects->count() && !made; i++)
            made = QOAsKind<QOCollectionViewItem>(objects->objectAtIndex(i));
        if (made) {
            // The array owns the builder's objects, while an instance made from a class comes with
            // a reference of its own. Retaining here puts both routes on the same footing for the
            // one autorelease at the end.
            made->retain();
            // The responders are woken in a second loop, after the builder has finished the whole
            // set, so each can rely on the others being there.
            for (QOUInteger i = 0; i < objects->count(); i++)
                if (auto* r = QOAsKind<QOResponder>(objects->objectAtIndex(i))) r->awakeFromNib();
        }
    }
    if (!made) {
        QOLogError(Log(), std::string("makeItemWithIdentifier:forIndexPath: nothing makes items for \"") +
                              (identifier ? identifier->UTF8String() : "") + "\"");
        return nullptr;
    }
    // recycleItem finds the queue through this identifier. An item without one is not queued but
    // let go when it leaves the view.
    made->_setReuseIdentifier(identifier);
    fItemsMade++;
    return static_cast<QOCollectionViewItem*>(made->autorelease());
}

QOView* QOCollectionView::makeSupplementaryViewOfKind_withIdentifier_forIndexPath(const QOString* kind,
                                                                                  const QOString* identifier,
                                                                                  QOIndexPath* indexPath) {
    (void)indexPath;
    // The steps are those for items, with kind and identifier joined into one key: the same kind
    // under two identifiers has two separate queues.
    const std::u16string key = QOCVSupplementaryKey(kind, identifier);
    auto q = fImpl->supplementaryQueues.find(key);
    if (q != fImpl->supplementaryQueues.end() && !q->second.empty()) {
        QOView* v = q->second.back().detach();
        q->second.pop_back();
        v->autorelease();
        if (auto* e = qo_protocol_cast<QOCollectionViewElement>(v)) e->prepareForReuse();
        return v;
    }
    QOView* made = nullptr;
    if (auto c = fImpl->supplementaryClasses.find(key); c != fImpl->supplementaryClasses.end()) {
        made = static_cast<QOView*>(c->second->createInstance());
        if (made) made->initWithFrame(QOZeroRect);
    } else if (auto n = fImpl->supplementaryNibs.find(key); n != fImpl->supplementaryNibs.end()) {
        QONibBuilder builder = QONibBuilderRegistry::Lookup(n->second->UTF8String());
        QOArray* objects = builder ? builder(this, nullptr) : nullptr;
        for (QOUInteger i = 0; objects && i < objects->count() && !made; i++)
            made = QOAsKind<QOView>(objects->objectAtIndex(i));
        if (made) {
            made->retain();
            for (QOUInteger i = 0; i < objects->count(); i++)
                if (auto* r = QOAsKind<QOResponder>(objects->objectAtIndex(i))) r->awakeFromNib();
        }
    }
    if (!made) {
        QOLogError(Log(),
                   std::string("makeSupplementaryViewOfKind:withIdentifier:forIndexPath: nothing makes \"") +
                       (identifier ? identifier->UTF8String() : "") + "\"");
        return nullptr;
    }
    // A plain view has no place for a reuse identifier, so this table remembers the key under
    // which it was made. recycleHeader looks there to find the queue.
    fImpl->supplementaryIdentifiers[made] = key;
    fSupplementaryMade++;
    return static_cast<QOView*>(made->autorelease());
}

size_t QOCollectionView::_queuedItemCount() const {
    size_t n = 0;
    for (auto& [k, q] : fImpl->itemQueues)
        n += q.size();
    return n;
}

size_t QOCollectionView::_realisedItemCount() const {
    return fImpl->realised.size();
}

// ---------------------------------------------------------------------------------------------
// Realised elements

QOCollectionViewItem* QOCollectionView::Impl::itemFromSource(QOUInteger section, QOUInteger item) {
    QOStrong<QOObject> s = view->fDataSource.lock();
    QOCollectionViewDataSource* ds = QOCVDataSourceOf(s);
    if (!ds) return nullptr;
    QOIndexPath* path = QOIndexPath::indexPathForItem_inSection(static_cast<QOInteger>(item),
                                                                static_cast<QOInteger>(section));
    if (byObject) {
        QOObject* object = objectAt(section, item);
        QOCollectionViewItem* made =
            answers.itemForObject
                ? ds->collectionView_itemForRepresentedObject_atIndexPath(view, object, path)
                : nullptr;
        // The object is set after the data source has made the item, so it replaces whatever the
        // data source put there itself. In the mode by path the item's represented object is left
        // alone.
        if (made) made->setRepresentedObject(object);
        return made;
    }
    return answers.itemForPath ? ds->collectionView_itemForRepresentedObjectAtIndexPath(view, path) : nullptr;
}

// Gets the item from the data source and brings it into the view: back pointer, selection state,
// loading its view, entry in both tables, word to the delegate, then adding the view. If the data
// source gives no item, nothing is recorded, and a later pass that wants the path asks again.
QOCollectionViewItem* QOCollectionView::Impl::realiseItem(QOUInteger section, QOUInteger item) {
    QOStrong<QOCollectionViewItem> made(itemFromSource(section, item));
    if (!made) return nullptr;
    const uint64_t key = ElementKey(section, item);
    made->_setCollectionView(view);
    QOIndexPath* path = QOIndexPath::indexPathForItem_inSection(static_cast<QOInteger>(item),
                                                                static_cast<QOInteger>(section));
    made->setSelected(view->fSelection->containsObject(path));
    QOView* v = made->view();
    // Both tables are filled before the delegate is told, so itemAtIndexPath and indexPathForItem
    // already answer for this item inside its will-display call.
    realised[key] = QOCollectionViewRealisedItem{made};
    realisedKeys[made.get()] = key;
    if (answers.willDisplay) {
        QOStrong<QOObject> d = view->fDelegate.lock();
        if (auto* p = QOCVDelegateOf(d))
            p->collectionView_willDisplayItem_forRepresentedObjectAtIndexPath(view, made.get(), path);
    }
    if (v && v->superview() != view) view->addSubview(v);
    return made.get();
}

// The header's counterpart of realiseItem. A header has no item of its own, so its path is given
// as item 0 of the section. Null from the data source leaves the section without a header for this
// pass.
QOView* QOCollectionView::Impl::realiseHeader(QOUInteger section) {
    QOStrong<QOObject> s = view->fDataSource.lock();
    QOCollectionViewDataSource* ds = QOCVDataSourceOf(s);
    if (!ds || !answers.supplementary) return nullptr;
    QOIndexPath* path = QOIndexPath::indexPathForItem_inSection(0, static_cast<QOInteger>(section));
    QOStrong<QOView> v(ds->collectionView_viewForSupplementaryElementOfKind_atIndexPath(
        view, QOCollectionElementKindSectionHeader, path));
    if (!v) return nullptr;
    headers[section] = v;
    // The mark told to a former header of this section must not count for the new view; otherwise
    // tile() would find it unchanged and not tell the new one.
    headerFloating.erase(section);
    view->_wireCollapseButtonOf_section(v.get(), section);
    if (answers.willDisplaySupp) {
        QOStrong<QOObject> d = view->fDelegate.lock();
        if (auto* p = QOCVDelegateOf(d))
            p->collectionView_willDisplaySupplementaryView_forElementKind_atIndexPath(
                view, v.get(), QOCollectionElementKindSectionHeader, path);
    }
    if (v->superview() != view) view->addSubview(v.get());
    return v.get();
}

void QOCollectionView::Impl::recycleItem(uint64_t key) {
    auto it = realised.find(key);
    if (it == realised.end()) return;
    // The local reference keeps the item alive while it is out of the tables. Inside the
    // did-end-display call the view therefore no longer finds the item at this path, though the
    // delegate still gets it along with the path it was shown at.
    QOStrong<QOCollectionViewItem> item = std::move(it->second.item);
    realised.erase(it);
    realisedKeys.erase(item.get());
    if (answers.didEndDisplay) {
        QOStrong<QOObject> d = view->fDelegate.lock();
        if (auto* p = QOCVDelegateOf(d))
            p->collectionView_didEndDisplayingItem_forRepresentedObjectAtIndexPath(
                view, item.get(),
                QOIndexPath::indexPathForItem_inSection(static_cast<QOInteger>(ItemOfKey(key)),
                                                        static_cast<QOInteger>(SectionOfKey(key))));
    }
    // viewIfLoaded avoids loading a view only to remove it.
    if (QOView* v = item->viewIfLoaded()) v->removeFromSuperviewWithoutNeedingDisplay();
    item->_setCollectionView(nullptr);
    if (QOString* id = item->_reuseIdentifier())
        itemQueues[QOCollectionViewSupport::Key(id)].push_back(std::move(item));
}

void QOCollectionView::Impl::recycleHeader(QOUInteger section) {
    auto it = headers.find(section);
    if (it == headers.end()) return;
    QOStrong<QOView> v = std::move(it->second);
    headers.erase(it);
    headerFloating.erase(section);
    if (answers.didEndDisplaySupp) {
        QOStrong<QOObject> d = view->fDelegate.lock();
        if (auto* p = QOCVDelegateOf(d))
            p->collectionView_didEndDisplayingSupplementaryView_forElementOfKind_atIndexPath(
                view, v.get(), QOCollectionElementKindSectionHeader,
                QOIndexPath::indexPathForItem_inSection(0, static_cast<QOInteger>(section)));
    }
    v->removeFromSuperviewWithoutNeedingDisplay();
    // Only views with a recorded key are queued. One the data source made in another way is let go
    // here when the local reference ends.
    auto id = supplementaryIdentifiers.find(v.get());
    if (id != supplementaryIdentifiers.end()) supplementaryQueues[id->second].push_back(std::move(v));
}

// Recycling erases from the tables and calls the delegate, so the keys are copied out first;
// erasing inside a loop over the table would spoil its iterator. Sorting the items gives the
// delegate a steady order in place of the table's own.
void QOCollectionView::Impl::recycleAll() {
    std::vector<uint64_t> keys;
    keys.reserve(realised.size());
    for (auto& [k, r] : realised)
        keys.push_back(k);
    std::sort(keys.begin(), keys.end());
    for (uint64_t k : keys)
        recycleItem(k);
    std::vector<QOUInteger> sections;
    for (auto& [s, v] : headers)
        sections.push_back(s);
    for (QOUInteger s : sections)
        recycleHeader(s);
}

// Inside a clip view the layout has to fit the visible part, since the view's own bounds grow with
// the content.
QOSize QOCollectionView::_layoutContainerSize() const {
    if (auto* clip = QOAsKind<QOClipView>(superview())) return clip->bounds().size;
    return bounds().size;
}

QORect QOCollectionView::_preparedRect() const {
    QORect visible;
    if (auto* clip = QOAsKind<QOClipView>(superview()))
        visible = clip->documentVisibleRect();
    else
        visible = bounds();
    auto* flow = QOAsKind<QOCollectionViewFlowLayout>(fLayout.get());
    const bool horizontal = flow && flow->scrollDirection() == QOCollectionViewScrollDirectionHorizontal;
    // Half a visible rectangle ahead and behind along the scrolling direction.
    if (horizontal) return QOInsetRect(visible, -visible.size.width / 2, 0);
    // A negative inset enlarges the rectangle: a visible part starting at y 1000 with height 600
    // becomes one starting at 700 with height 1200.
    return QOInsetRect(visible, 0, -visible.size.height / 2);
}

// In a clip view the frame is the content size, but at least the clip's size in each direction, so
// the view fills the clip even with few items: content of 300 by 200 in a clip of 400 by 500 gives
// 400 by 500. Outside a clip view the frame is left to whoever set it.
void QOCollectionView::Impl::updateFrameSize() {
    if (!view->fLayout) return;
    QOSize content = view->fLayout->collectionViewContentSize();
    if (auto* clip = QOAsKind<QOClipView>(view->superview())) {
        const QOSize c = clip->bounds().size;
        content = QOMakeSize(std::max(content.width, c.width), std::max(content.height, c.height));
        // Calls the base class directly, since this class's own setFrameSize can invalidate the
        // layout and request another pass. The comparison avoids a change of size that changes
        // nothing.
        if (view->frame().size != content) view->QOView::setFrameSize(content);
    }
}

void QOCollectionView::Impl::scheduleTile() {
    if (tileScheduled) return;
    tileScheduled = true;
    QOWeak<QOCollectionView> weak(view);
    QORunLoop::mainRunLoop()->performBlock([weak] {
        QOStrong<QOCollectionView> v = weak.lock();
        if (!v) return;
        v->fImpl->tileScheduled = false;
        // The mark is tested again because layout, drawing or scrolling may have run the pass
        // between the request and this turn.
        if (v->fImpl->needsTile) v->fImpl->tile();
    });
}

// Brings the realised elements in line with the layout: collects the attributes for the prepared
// rectangle, recycles what is no longer wanted, then realises what is missing and places
// everything. It calls the data source and delegate, who may call back into the view, so a nested
// call returns at once.
void QOCollectionView::Impl::tile() {
    if (tiling || !view->fLayout) return;
    tiling = true;
    // Cleared before the work, so that a request raised during the pass is not wiped out by it.
    needsTile = false;
    QOCollectionViewLayout* layout = view->fLayout.get();
    // The layout is prepared first, because the content size and the attributes below both come
    // from it.
    layout->_prepareIfNeeded();
    updateFrameSize();
    const QORect rect = view->_preparedRect();
    QOArray* attributes = layout->layoutAttributesForElementsInRect(rect);
    std::unordered_map<uint64_t, QOCollectionViewLayoutAttributes*> wantedItems;
    std::unordered_map<QOUInteger, QOCollectionViewLayoutAttributes*> wantedHeaders;
    wantedItems.reserve(attributes->count());
    for (QOUInteger i = 0; i < attributes->count(); i++) {
        auto* a = static_cast<QOCollectionViewLayoutAttributes*>(attributes->objectAtIndex(i));
        QOIndexPath* p = a->indexPath();
        if (!p) continue;
        if (a->representedElementCategory() == QOCollectionElementCategoryItem) {
            // Attributes that point outside the model are dropped, so the data source is not asked
            // for an item that does not exist: with 5 items in the section, an attribute for item
            // 7 is passed over.
            if (p->length() == 2 && p->section() < sections.size() &&
                p->item() < sections[p->section()].count)
                wantedItems[ElementKey(p->section(), p->item())] = a;
        } else if (a->representedElementKind() &&
                   a->representedElementKind()->isEqual(QOCollectionElementKindSectionHeader)) {
            wantedHeaders[p->section()] = a;
        }
    }
    // Leavers are recycled before arrivals are made, so that their items wait in the queues for
    // this same pass. If four items scroll out and four with the same identifier scroll in, no new
    // item has to be made.
    std::vector<uint64_t> leaving;
    for (auto& [k, r] : realised)
        if (!wantedItems.count(k)) leaving.push_back(k);
    std::sort(leaving.begin(), leaving.end());
    for (uint64_t k : leaving)
        recycleItem(k);
    std::vector<QOUInteger> leavingHeaders;
    for (auto& [s, v] : headers)
        if (!wantedHeaders.count(s)) leavingHeaders.push_back(s);
    for (QOUInteger s : leavingHeaders)
        recycleHeader(s);
    // Arrivals in layout order.
    std::vector<std::pair<uint64_t, QOCollectionViewLayoutAttributes*>> order(wantedItems.begin(),
                                                                              wantedItems.end());
    std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [k, a] : order) {
        QOCollectionViewItem* item = nullptr;
        if (auto it = realised.find(k); it != realised.end())
            item = it->second.item.get();
        else
            item = realiseItem(SectionOfKey(k), ItemOfKey(k));
        if (!item) continue;
        if (QOView* v = item->view()) {
            // An item under animation keeps its current frame, as setting the final one here would
            // cut the movement short. Its hidden state and attributes are still applied.
            if (!view->_isAnimatingItem(item)) v->setFrame(a->frame());
            v->setHidden(a->isHidden());
        }
        item->applyLayoutAttributes(a);
    }
    for (auto& [s, a] : wantedHeaders) {
        QOView* h = nullptr;
        if (auto it = headers.find(s); it != headers.end())
            h = it->second.get();
        else
            h = realiseHeader(s);
        if (!h) continue;
        h->setFrame(a->frame());
        auto* header = qo_protocol_cast<QOCollectionViewSectionHeaderView>(h);
        if (header) header->applyLayoutAttributes(a);
        // A header hears its floating mark when it arrives and whenever it changes.
        auto known = headerFloating.find(s);
        if (known == headerFloating.end() || known->second != a->_isFloating()) {
            headerFloating[s] = a->_isFloating();
            if (header) header->setFloating(a->_isFloating());
        }
        // Headers stay above the items that pass under them.
        if (h->superview() == view) view->addSubview_positioned_relativeTo(h, QOWindowAbove, nullptr);
    }
    // Lowered before the reload, which would otherwise only set its mark again and return. For the
    // same reason the pass that the reload requests can now be scheduled.
    tiling = false;
    if (reloadAfterTile) {
        reloadAfterTile = false;
        view->reloadData();
    }
}

void QOCollectionView::_tileIfNeeded() {
    // Either reason is enough: a request to the view, or a layout that was invalidated without
    // one.
    if (fImpl->needsTile || (fLayout && fLayout->_needsPrepare())) fImpl->tile();
}

void QOCollectionView::_setNeedsTile() {
    fImpl->needsTile = true;
    // During a pass only the mark is set and no block is queued; it stays for the next
    // _tileIfNeeded or scroll.
    if (!fImpl->tiling) fImpl->scheduleTile();
}

void QOCollectionView::layout() {
    QOView::layout();
    _tileIfNeeded();
}

void QOCollectionView::setFrameSize(QOSize size) {
    QOView::setFrameSize(size);
    // A change of size made from within a pass asks for no further one; otherwise the layout
    // decides whether the new bounds make it out of date.
    if (!fImpl->tiling) {
        if (fLayout && fLayout->shouldInvalidateLayoutForBoundsChange(bounds())) fLayout->invalidateLayout();
        _setNeedsTile();
    }
}

void QOCollectionView::viewDidMoveToSuperview() {
    QOView::viewDidMoveToSuperview();
    auto* clip = QOAsKind<QOClipView>(superview());
    QONotificationCenter* center = QONotificationCenter::defaultCenter();
    // Observation follows the superview: the former clip view is dropped before the new one is
    // watched, and moving within the same clip view does not register twice. Both notifications,
    // for scrolling and for a change of the clip's size, lead to the same member.
    if (fImpl->watchedClip && fImpl->watchedClip != clip) {
        center->removeObserver_name_object(this, QOViewBoundsDidChangeNotification, fImpl->watchedClip);
        center->removeObserver_name_object(this, QOViewFrameDidChangeNotification, fImpl->watchedClip);
        fImpl->watchedClip = nullptr;
    }
    if (clip && clip != fImpl->watchedClip) {
        center->addObserver_selector_name_object(this, QOSel("_clipViewBoundsDidChange:"),
                                                 QOViewBoundsDidChangeNotification, clip);
        center->addObserver_selector_name_object(this, QOSel("_clipViewBoundsDidChange:"),
                                                 QOViewFrameDidChangeNotification, clip);
        fImpl->watchedClip = clip;
    }
    // The container size comes from the superview, so a layout worked out for the former one is no
    // longer valid.
    if (fLayout) fLayout->invalidateLayout();
    _setNeedsTile();
}

void QOCollectionView::_clipViewBoundsDidChange(QONotification*) {
    if (fLayout && fImpl->watchedClip) {
        QORect b = fImpl->watchedClip->bounds();
        if (fLayout->shouldInvalidateLayoutForBoundsChange(b)) {
            auto* flow = QOAsKind<QOCollectionViewFlowLayout>(fLayout.get());
            const QOSize before = flow ? flow->collectionViewContentSize() : QOZeroSize;
            (void)before;
            fLayout->invalidateLayout();
        }
    }
    // Scrolling tiles at once, so the items arriving are there for the frame being drawn.
    fImpl->needsTile = true;
    // If a pass is already running or there is no layout, this returns at once, and the mark set
    // before it remains for later.
    fImpl->tile();
}

QOCollectionViewItem* QOCollectionView::itemAtIndexPath(QOIndexPath* path) const {
    // Only realised items are found. An item scrolled well out of sight gives null even though its
    // path is in the model.
    if (!path || path->length() != 2) return nullptr;
    auto it = fImpl->realised.find(ElementKey(path->section(), path->item()));
    return it == fImpl->realised.end() ? nullptr : it->second.item.get();
}

QOCollectionViewItem* QOCollectionView::itemAtIndex(QOInteger index) const {
    if (index < 0) return nullptr;
    // A plain index means an item of section 0; other sections are reached by index path.
    return itemAtIndexPath(QOIndexPath::indexPathForItem_inSection(index, 0));
}

QOIndexPath* QOCollectionView::indexPathForItem(QOCollectionViewItem* item) const {
    auto it = fImpl->realisedKeys.find(item);
    if (it == fImpl->realisedKeys.end()) return nullptr;
    return QOIndexPath::indexPathForItem_inSection(static_cast<QOInteger>(ItemOfKey(it->second)),
                                                   static_cast<QOInteger>(SectionOfKey(it->second)));
}

// The realised items in order of their keys. They include those in the margin that _preparedRect
// adds, so some of them can lie just outside what the user sees.
QOArray* QOCollectionView::visibleItems() const {
    std::vector<uint64_t> keys;
    keys.reserve(fImpl->realised.size());
    for (auto& [k, r] : fImpl->realised)
        keys.push_back(k);
    std::sort(keys.begin(), keys.end());
    QOMutableArray* out = QOMutableArray::arrayWithCapacity(keys.size());
    for (uint64_t k : keys)
        out->addObject(fImpl->realised.at(k).item.get());
    return out;
}

QOSet* QOCollectionView::indexPathsForVisibleItems() const {
    std::vector<std::pair<QOUInteger, QOUInteger>> paths;
    paths.reserve(fImpl->realised.size());
    for (auto& [k, r] : fImpl->realised)
        paths.emplace_back(SectionOfKey(k), ItemOfKey(k));
    return QOCollectionViewSupport::SetOfPaths(paths);
}

QOView* QOCollectionView::supplementaryViewForElementKind_atIndexPath(const QOString* kind,
                                                                      QOIndexPath* path) const {
    // Section headers are the only kind kept here; any other kind gives null. Only the section of
    // the path matters, and its item is ignored.
    if (!kind || !path || path->length() < 1 || !kind->isEqual(QOCollectionElementKindSectionHeader))
        return nullptr;
    auto it = fImpl->headers.find(path->section());
    return it == fImpl->headers.end() ? nullptr : it->second.get();
}

QOArray* QOCollectionView::visibleSupplementaryViewsOfKind(const QOString* kind) const {
    QOMutableArray* out = QOMutableArray::mutableArray();
    if (!kind || !kind->isEqual(QOCollectionElementKindSectionHeader)) return out;
    std::vector<QOUInteger> sections;
    for (auto& [s, v] : fImpl->headers)
        sections.push_back(s);
    std::sort(sections.begin(), sections.end());
    for (QOUInteger s : sections)
        out->addObject(fImpl->headers.at(s).get());
    return out;
}

QOIndexPath* QOCollectionView::indexPathForItemAtPoint(QOPoint point) {
    return fLayout ? fLayout->_indexPathForItemAtPoint(point) : nullptr;
}

QOCollectionViewLayoutAttributes* QOCollectionView::layoutAttributesForItemAtIndexPath(QOIndexPath* path) {
    // The question goes to the layout, not to the realised items, unlike itemAtIndexPath.
    return fLayout ? fLayout->layoutAttributesForItemAtIndexPath(path) : nullptr;
}

QOCollectionViewLayoutAttributes*
QOCollectionView::layoutAttributesForSupplementaryElementOfKind_atIndexPath(const QOString* kind,
                                                                            QOIndexPath* path) {
    return fLayout ? fLayout->layoutAttributesForSupplementaryViewOfKind_atIndexPath(kind, path) : nullptr;
}

QORect QOCollectionView::frameForItemAtIndex(QOInteger index) {
    // As with itemAtIndex, the index counts within section 0. A negative index or an item without
    // attributes gives the zero rectangle.
    if (index < 0) return QOZeroRect;
    QOCollectionViewLayoutAttributes* a =
        layoutAttributesForItemAtIndexPath(QOIndexPath::indexPathForItem_inSection(index, 0));
    return a ? a->frame() : QOZeroRect;
}

// ---------------------------------------------------------------------------------------------
// Background and drawing

QOArray* QOCollectionView::backgroundColors() const {
    return fBackgroundColors ? fBackgroundColors.get() : QOArray::array();
}

void QOCollectionView::setBackgroundColors(QOArray* colors) {
    // Null and an empty array both bring back the default colour, so drawing finds a colour to
    // fill with.
    fBackgroundColors =
        colors && colors->count() ? colors : QOArray::arrayWithObject(QOColor::controlBackgroundColor());
    setNeedsDisplay(true);
}

void QOCollectionView::setBackgroundView(QOView* view) {
    if (view == fBackgroundView.get()) return;
    if (fBackgroundView) fBackgroundView->removeFromSuperview();
    fBackgroundView = view;
    if (view) {
        view->setFrame(bounds());
        // Placed below the other subviews, so items and headers are drawn over it.
        addSubview_positioned_relativeTo(view, QOWindowBelow, nullptr);
    }
    setNeedsDisplay(true);
}

void QOCollectionView::setBackgroundViewScrollsWithContent(bool flag) {
    fBackgroundScrolls = flag;
    setNeedsDisplay(true);
}

void QOCollectionView::drawRect(QORect dirtyRect) {
    // A pass still due is run before drawing, so that what is drawn fits the current layout.
    _tileIfNeeded();
    // Only the first colour is used, and only the dirty part is filled. If the first entry is no
    // colour, nothing is filled.
    if (QOArray* colors = backgroundColors(); colors->count())
        if (auto* c = QOAsKind<QOColor>(colors->objectAtIndex(0)))
            QOControlSupport::FillRoundedRect(dirtyRect, 0, c);
    // The selection rectangle is drawn over the background at a quarter of the colour's strength,
    // and skipped when it is empty or outside the dirty part.
    if (!QORectIsEmpty(fRubberBand) && QOIntersectsRect(fRubberBand, dirtyRect)) {
        QOColor* sel = QOColor::selectedContentBackgroundColor();
        QOControlSupport::FillRoundedRect(fRubberBand, 0, sel->colorWithAlphaComponent(0.25));
    }
}
