/*
 * Runs the list's outline beside a mirror map that holds the ordered children of each disclosed
 * parent and answers index questions without asking the outline. Inserts, removals and moves first
 * announce that rows may change, then update the mirror and then the outline, so that questions
 * asked during the outline's work meet the new state; reloads have the delegate rebuild the mirror
 * in between. A collapse trims the mirror after the outline instead. The delegate is held weakly
 * and watched for its teardown. The remaining methods adjust cell geometry, find typed cell views
 * and pass view moves on to the shared view helper.
 */
#include "Browser/ListView/RV_TListView.h"

#include "Browser/ListView/RV_TListBaseCellView.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListRowView.h"
#include "Browser/ListView/RV_TListTableColumn.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/RunLoop/QOLaterFreeing.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOTableHeaderView.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/Tavin/RV_TFloatingInputWindow.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/StChangeValueForKeyHelper.h"
#include "Shared/Tavin/TViewUtils.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <type_traits>
#include <utility>
#include <vector>

QO_DEFINE_PROTOCOL(TListViewDelegate, {}, {TableView_Common_Delegate::Protocol()})

QO_DEFINE_CLASS_META(RV_TListView, QOOutlineView, RV_TListViewClass, ::qo_detail::InheritTypeID)
QO_METHOD(reloadData, "reloadData")
QO_READONLY_PROPERTY("delegate", delegate)
QO_READONLY_PROPERTY("isAutoSizingColumns", isAutoSizingColumns)
// -- begin: header registrations
// -- end: header registrations

// -- begin: selection registrations
// -- end: selection registrations

// -- begin: sizing registrations
// -- end: sizing registrations

// -- begin: rename registrations
QO_ADOPTS(TShrinkToFitDelegateProtocol)
QO_ADOPTS(TShrinkToFitEditorControllerAccessible)
QO_ADOPTS(TShrinkToFitCellTitles)
QO_METHOD(shrinkToFitTextViewAboutToOpen, "shrinkToFitTextViewAboutToOpen")
QO_METHOD(shrinkToFitTextViewEditingComplete, "shrinkToFitTextViewEditingComplete:")
QO_METHOD(shrinkToFitTextViewAboutToClose, "shrinkToFitTextViewAboutToClose")
QO_METHOD(stfEditorController, "stfEditorController")
QO_METHOD(renameSelectedItem, "renameSelectedItem")
QO_METHOD(updateSTFEditorLocation, "updateSTFEditorLocation")
// -- end: rename registrations

// -- begin: pressure registrations
// -- end: pressure registrations

// -- begin: columns registrations
// -- end: columns registrations

QO_END_CLASS

namespace {

// Distance from the leading edge of the list at which a name cell starts before any indentation is
// added.
constexpr double kNameCellLeadingOffset = 26;
// The in-memory tunable that allows responsive scrolling.
constexpr UDefaults::RegistryID kResponsiveScrollingID = static_cast<UDefaults::RegistryID>(147);

} // namespace

bool RV_TListViewClass::isCompatibleWithResponsiveScrolling() const {
    // The setting is read at each call, so no answer is kept here.
    return RV_TUserDefaults::boolForRegID(kResponsiveScrollingID);
}

TRENode ListViewItemNode(const QOObject* item) {
    // An item that is not an RVNode becomes the empty node, which is also the mirror's key for the
    // root.
    RVNode* node = qo_cast<RVNode>(const_cast<QOObject*>(item));
    return node ? TRENode(node) : TRENode();
}

void DisposeListMirrorEntries(TListParentToChildrenMap&& entries) {
    // Moving the entries out first leaves the caller's map empty before any node is released, so
    // code run by a release cannot meet half-destroyed entries. The clear is needed because a
    // moved-from container is not guaranteed to be empty.
    TListParentToChildrenMap taken(std::move(entries));
    entries.clear();
    // Long child lists are handed over for later freeing; the shorter ones are freed with the
    // local map when the function returns.
    for (auto& [parent, children] : taken)
        if (children.Size() >= QOLaterFreeing::kLeastDeferred) QOLaterFreeing::Dispose(children.TakeNodes());
}

void DisposeListItems(TListItemMap&& items) {
    QOLaterFreeing::Dispose(items.takeItems());
}

bool TListItemMap::erase(const TRENode& node) {
    // Removal fills the hole instead of shifting the items, so their order is not kept. Erasing B
    // from A, B, C, D moves D to position 1 and leaves A, D, C. A node that is not in the map
    // gives false and changes nothing.
    auto* slot = fIndex.Find(node);
    if (!slot) return false;
    const size_t position = slot->position;
    if (position + 1 != fItems.size()) {
        // The last item takes the hole, and its slot the new position.
        TQORef<RVNode>& last = fItems.back();
        // The slot is corrected before the item is moved, because the key is read through `last`,
        // which is given up on the next line.
        fIndex.Find(reinterpret_cast<uintptr_t>(last->nodeRef()))->position = position;
        fItems[position] = std::move(last);
    }
    fItems.pop_back();
    fIndex.Erase(node);
    return true;
}

QOObject* ListViewItemForNode(const TRENode& node) {
    // The empty node stands for the root, whose outline item is null.
    return node ? node.GetRVNode() : nullptr;
}

// -- Life cycle.

RV_TListView* RV_TListView::initWithFrame(QORect frame) {
    if (!QOOutlineView::initWithFrame(frame)) return nullptr;
    initCommon();
    return this;
}

RV_TListView* RV_TListView::initWithCoder(QOCoder* coder) {
    if (!QOOutlineView::initWithCoder(coder)) return nullptr;
    initCommon();
    return this;
}

void RV_TListView::initCommon() {
    _currentDropNode = TRENode();
    _disabledTrackingRow = -1;
    _setUpImmediateActionGestureRecognizers();
}

RV_TListView::~RV_TListView() = default;

void RV_TListView::dealloc() {
    // Gesture recognizers, editing and the delegate observation are ended while the outline is
    // still whole; the base class is torn down last.
    _tearDownImmediateActionGestureRecognizers();
    stopEditing(false);
    stopObservingDelegate();
    QOOutlineView::dealloc();
}

// -- Delegate.

TListViewDelegate* RV_TListView::delegate() const {
    return fDelegate.Lock();
}

void RV_TListView::_heightsOfRowsFromDelegate(QORange rows, double* heights) {
    TListViewDelegate* d = delegate();
    // The shortcut rests on the delegate's promise that only row 0 is special. Without a delegate
    // or that promise, the base class answers for the whole range.
    if (rows.length == 0 || !d || !d->rowsAfterTheHeaderRowAreOrdinary()) {
        QOOutlineView::_heightsOfRowsFromDelegate(rows, heights);
        return;
    }
    size_t from = 0;
    // Heights are indexed from the start of the range, not by row. For rows 0 to 499 the base
    // class fills the first value and the other 499 get the common height; for a range starting at
    // row 40 all of them do.
    if (rows.location == 0) {
        QOOutlineView::_heightsOfRowsFromDelegate({0, 1}, heights);
        from = 1;
    }
    std::fill(heights + from, heights + rows.length, rowHeight());
}

void RV_TListView::_groupRowsFromDelegate(QORange rows, std::vector<QOInteger>& groupRows) {
    TListViewDelegate* d = delegate();
    if (rows.length == 0 || !d || !d->rowsAfterTheHeaderRowAreOrdinary()) {
        QOOutlineView::_groupRowsFromDelegate(rows, groupRows);
        return;
    }
    // Under the same promise only row 0 can be a group row, so a range that starts later adds
    // nothing.
    if (rows.location == 0) QOOutlineView::_groupRowsFromDelegate({0, 1}, groupRows);
}

TableView_Common_Delegate* RV_TListView::tvcDelegate() const {
    return delegate();
}

void RV_TListView::setDelegate(QOObject* delegateObject) {
    // An object that does not adopt the list's protocol clears the typed delegate, yet is still
    // handed to the outline below.
    TListViewDelegate* newDelegate = qo_protocol_cast<TListViewDelegate>(delegateObject);
    TQORef<TListViewDelegate> current = fDelegate.LockRef();
    if (newDelegate != current.get()) {
        // The helper lives to the end of this block, so the change it announces encloses both the
        // swap of observations and the new value.
        StChangeValueForKeyHelper announce(this, TString("delegate"));
        stopObservingDelegate();
        fDelegate = newDelegate;
        if (newDelegate) observeDelegateTornDown(delegateObject);
    }
    // This also runs when the typed delegate is unchanged, since the object given to the outline
    // may differ even then.
    QOOutlineView::setDelegate(delegateObject);
}

void RV_TListView::stopObservingDelegate() {
    if (!fObservedDelegate) return;
    // An observation can be removed properly only from a living object. loadRetained returns a
    // reference that has to be released here; if the object is already gone, the registration is
    // just abandoned.
    if (QOObject* alive = fObservedDelegate->loadRetained()) {
        _delegateTornDownObserver.StopObserving();
        alive->release();
    } else {
        _delegateTornDownObserver.AbandonObservation();
    }
    // With the box cleared, a second call returns at once, which lets dealloc, setDelegate and the
    // teardown notice all call this method.
    fObservedDelegate = nullptr;
}

void RV_TListView::observeDelegateTornDown(QOObject* delegateObject) {
    // The observed object has a weak box of its own, because fDelegate stops yielding a delegate
    // that is torn down but still alive, and the observation must still be taken off that object.
    fObservedDelegate = rovan_weak_details::MakeBox(delegateObject);
    // The view owns the observer, so a strong capture in its block would form a cycle and keep the
    // view alive.
    TQOWeakPtr<RV_TListView> weakThis(this);
    _delegateTornDownObserver.StartObservingPriv(
        TKeyValueObserver::CreateObserver(
            rstd::unique_function<void()>([weakThis] {
                // Holds the view for the whole notice. The teardown itself changes what delegate()
                // returns, without a call to setDelegate, so the change is announced from here.
                TQORef<RV_TListView> strong = weakThis.LockRef();
                if (!strong) return;
                { StChangeValueForKeyHelper announce(strong.get(), TString("delegate")); }
                // A torn-down controller stays so: nothing more to hear.
                if (!strong->fDelegate.LockRef()) strong->stopObservingDelegate();
            }),
            TKeyValueObserver::ObservedObjects{delegateObject}, TString("tornDown")),
        delegateObject, TString("tornDown"), QOKeyValueObservingOptions(0));
}

// -- Fixed answers.

void RV_TListView::_drawDropHighlightOutlineForRow(QOInteger) {}

bool RV_TListView::isLTRLocalization() {
    return IsLTRLocalization(this);
}

QOTextInputContext* RV_TListView::inputContext() const {
    // Text input is directed to the context of the floating input window; without its controller
    // there is none.
    RV_TFloatingInputWindowController* controller = RV_TFloatingInputWindowController::singleton();
    return controller ? controller->inputContext() : nullptr;
}

// -- The mirror map.

void RV_TListView::insertNodes_atIndexes_inParent_withAnimation(const TRENodeVector& nodes,
                                                                QOIndexSet* indexes, const TRENode& parent,
                                                                QOTableViewAnimationOptions options) {
    rowsMayHaveChanged();
    // The mirror takes the children first, so that one asked for while the outline inserts is
    // found. Indexing creates the entry of a parent that had none.
    _parentToChildrenInTableMap[parent].InsertNodes(nodes, indexes);
    insertItemsAtIndexes_inParent_withAnimation(indexes, ListViewItemForNode(parent), options);
}

void RV_TListView::insertNodes_atIndexes_inParent_withAnimation(TRENodeVector&& nodes, QOIndexSet* indexes,
                                                                const TRENode& parent,
                                                                QOTableViewAnimationOptions options) {
    rowsMayHaveChanged();
    // Same steps as the overload above, but the caller's vector is given up instead of copied.
    _parentToChildrenInTableMap[parent].InsertNodes(std::move(nodes), indexes);
    insertItemsAtIndexes_inParent_withAnimation(indexes, ListViewItemForNode(parent), options);
}

void RV_TListView::removeNodes_atIndexes_inParent_withAnimation(const TRENodeVector& nodes,
                                                                QOIndexSet* indexes, const TRENode& parent,
                                                                QOTableViewAnimationOptions options) {
    // No caller removes under a parent without an entry; the outline is then left alone too, so
    // the two stay alike.
    auto entry = _parentToChildrenInTableMap.find(parent);
    if (entry == _parentToChildrenInTableMap.end()) return;
    rowsMayHaveChanged();
    // The mirror removes by node and the outline by index, so both arguments must describe the
    // same children.
    entry->second.RemoveNodes(nodes);
    // A removed folder that was disclosed takes its entry and those of its disclosed descendants
    // with it, as a collapse does; otherwise they would stay for ever, holding their nodes.
    for (const TRENode& node : nodes)
        if (node != parent) removeMapEntriesUnder(node);
    removeItemsAtIndexes_inParent_withAnimation(indexes, ListViewItemForNode(parent), options);
}

void RV_TListView::moveNode_fromIndex_inParent_toIndex_inParent(const TRENode& node, QOInteger fromIndex,
                                                                const TRENode& oldParent, QOInteger toIndex,
                                                                const TRENode& newParent) {
    // The indexes are checked before anything changes, because the destination is cast to an
    // unsigned type below.
    if (fromIndex < 0 || toIndex < 0) return;
    auto oldEntry = _parentToChildrenInTableMap.find(oldParent);
    if (oldEntry == _parentToChildrenInTableMap.end()) return;
    rowsMayHaveChanged();
    const QOIndexSet* destination = QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(toIndex));
    // Within one parent the entry is reordered; between two parents the node leaves one entry and
    // joins the other, which is created if needed.
    if (oldParent == newParent) {
        oldEntry->second.MoveNodes(TRENodeVector{node}, destination);
    } else {
        oldEntry->second.RemoveNodes({node});
        // Adding an entry may move the others, so oldEntry must not be used after this.
        _parentToChildrenInTableMap[newParent].InsertNodes(TRENodeVector{node}, destination);
    }
    moveItemAtIndex_inParent_toIndex_inParent(fromIndex, ListViewItemForNode(oldParent), toIndex,
                                              ListViewItemForNode(newParent));
}

TRENode RV_TListView::nodeAtChildIndex_inParent(QOInteger index, const TRENode& parent) const {
    auto entry = _parentToChildrenInTableMap.find(parent);
    // A negative index is refused here because the cast to size_t would turn it into a huge one.
    if (entry == _parentToChildrenInTableMap.end() || index < 0) return TRENode();
    return entry->second.NodeAtIndex(static_cast<size_t>(index));
}

QOInteger RV_TListView::childIndexForNode_inParent(const TRENode& node, const TRENode& parent) const {
    auto entry = _parentToChildrenInTableMap.find(parent);
    if (entry == _parentToChildrenInTableMap.end()) return -1;
    const size_t index = entry->second.IndexForNode(node);
    // The result is -1 both for a parent without an entry and for a node that is not among the
    // parent's children.
    return index == TRENodeOrderedSet::kNotFound ? -1 : static_cast<QOInteger>(index);
}

QOInteger RV_TListView::childCountInParent(const TRENode& parent) const {
    auto entry = _parentToChildrenInTableMap.find(parent);
    // A parent without an entry counts as having no children.
    return entry == _parentToChildrenInTableMap.end() ? 0 : static_cast<QOInteger>(entry->second.Size());
}

void RV_TListView::rowsMayHaveChanged() {
    // Callers do this before they touch the mirror or the outline, so the delegate hears of the
    // change while the old rows are still in place.
    ++_rowsChangeCount;
    if (TQORef<TListViewDelegate> d = fDelegate.LockRef()) d->listViewRowsMayHaveChanged();
}

void RV_TListView::reserveChildrenInParent(const TRENode& parent, size_t count) {
    // This creates an empty entry if the parent has none.
    _parentToChildrenInTableMap[parent].Reserve(count);
}

void RV_TListView::reloadData() {
    rowsMayHaveChanged();
    // Without a data source the outline shows no row, and the map mirrors none.
    if (!dataSource())
        DisposeListMirrorEntries(std::move(_parentToChildrenInTableMap));
    else if (TQORef<TListViewDelegate> d = fDelegate.LockRef())
        d->buildBrowserParentToChildrenMap_forContainerNode(_parentToChildrenInTableMap, TRENode());
    // The outline reloads last, when the mirror already describes the children it will ask for.
    QOOutlineView::reloadData();
}

void RV_TListView::reloadItem_reloadChildren(QOObject* item, bool reloadChildren) {
    if (reloadChildren) rowsMayHaveChanged();
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    const TRENode node = ListViewItemNode(item);
    if (!d) {
        QOOutlineView::reloadItem_reloadChildren(item, reloadChildren);
        return;
    }
    if (reloadChildren && node && node.IsContainer())
        d->buildBrowserParentToChildrenMap_forContainerNode(_parentToChildrenInTableMap, node);
    TListViewDelegate* delegate = d.get();
    // While the outline reloads, the delegate reports this node as the one being reloaded. The
    // earlier value returns when the switcher is destroyed, so a nested reload gives the outer
    // node back. The lambdas use a plain pointer, which `d` keeps valid because it was declared
    // earlier and is released later.
    TSelectorValueSwitcher<TRENode> switcher(
        [delegate] { return delegate->nodeBeingReloaded(); },
        [delegate](const TRENode& value) { delegate->setNodeBeingReloaded(value); }, node);
    QOOutlineView::reloadItem_reloadChildren(item, reloadChildren);
}

// The mirror's permutations are handed to the outline as they are.
static_assert(std::is_same_v<TListChildOrders::mapped_type, QOOutlineView::ChildOrder>);

void RV_TListView::reorderChildrenOfItem(QOObject* item) {
    rowsMayHaveChanged();
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    const TRENode node = ListViewItemNode(item);
    if (!d) {
        QOOutlineView::reorderChildrenOfItem(item);
        return;
    }
    // The mirror's entries reordered in place know the new orders: the outline takes them and
    // asks the data source for no child (those rebuilt whole are asked as before).
    TListChildOrders orders;
    if (node && node.IsContainer()) {
        // The member points at the local map only while the delegate rebuilds the mirror; the
        // inner scope resets it before `orders` is read or destroyed.
        TSelectorValueSwitcher<TListChildOrders*> recording(
            [this] { return _childOrdersBeingRecorded; },
            [this](TListChildOrders* value) { _childOrdersBeingRecorded = value; }, &orders);
        d->buildBrowserParentToChildrenMap_forContainerNode(_parentToChildrenInTableMap, node);
    }
    TListViewDelegate* delegate = d.get();
    TSelectorValueSwitcher<TRENode> switcher(
        [delegate] { return delegate->nodeBeingReloaded(); },
        [delegate](const TRENode& value) { delegate->setNodeBeingReloaded(value); }, node);
    // With no order recorded, the outline works the new order out by asking the data source.
    if (orders.empty()) {
        QOOutlineView::reorderChildrenOfItem(item);
        return;
    }
    // A null answer means that no order was recorded for that parent. The permutations are
    // borrowed from `orders`, which outlives the call.
    reorderChildrenOfItem_withChildOrders(item, [&orders](const QOObject* parent) -> const ChildOrder* {
        const auto found = orders.find(ListViewItemNode(parent));
        return found == orders.end() ? nullptr : &found->second;
    });
}

void RV_TListView::expandItem_expandChildren(QOObject* item, bool expandChildren) {
    rowsMayHaveChanged();
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    // The delegate hears of the expansion before the outline acts, and the name column is fitted
    // afterwards, when the newly shown rows count too.
    if (d) d->willExpandNode_recursively(ListViewItemNode(item), expandChildren);
    QOOutlineView::expandItem_expandChildren(item, expandChildren);
    if (d) d->adjustNameColumnWidth();
}

void RV_TListView::collapseItem_collapseChildren(QOObject* item, bool collapseChildren) {
    rowsMayHaveChanged();
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    const TRENode node = ListViewItemNode(item);
    if (d) d->willCollapseNode_recursively(node, collapseChildren);
    QOOutlineView::collapseItem_collapseChildren(item, collapseChildren);
    // The entries go after the outline's collapse, so that children it asks about while collapsing
    // are still found.
    removeMapEntriesUnder(node);
    // The mirror lets go of the collapsed folder's children, so the outline does too: otherwise
    // it would show its old children again when the folder reopens, and refuse them when the
    // data source announces them anew.
    if (d && item && !isItemExpanded(item)) {
        TListViewDelegate* delegate = d.get();
        TSelectorValueSwitcher<TRENode> switcher(
            [delegate] { return delegate->nodeBeingReloaded(); },
            [delegate](const TRENode& value) { delegate->setNodeBeingReloaded(value); }, node);
        // The base class is called directly, because this class's own override would have the
        // delegate rebuild the mirror entry that was just removed.
        QOOutlineView::reloadItem_reloadChildren(item, true);
    }
    if (d) d->adjustNameColumnWidth();
}

void RV_TListView::removeMapEntriesUnder(const TRENode& node) {
    // Works depth first. If A holds B and B holds the file C, then C has no entry and returns at
    // once, B's entry is erased next and A's last.
    auto entry = _parentToChildrenInTableMap.find(node);
    if (entry == _parentToChildrenInTableMap.end()) return;
    // Copied: the recursion erases other entries, which may move this one.
    const TRENodeVector children = entry->second.Nodes();
    // A child equal to its own parent is skipped, as the recursion would not end otherwise.
    for (const TRENode& child : children)
        if (child != node) removeMapEntriesUnder(child);
    // Erased by key and not through `entry`, which the recursion may have made invalid.
    _parentToChildrenInTableMap.erase(node);
}

std::string RV_TListView::mirrorMapInconsistency() const {
    std::ostringstream out;
    // Every shown parent: the root, and every item in a row that the outline shows expanded.
    std::unordered_map<TRENode, QOObject*> shownParents;
    // The root has no row of its own, so it is entered by hand, with the null item the outline
    // uses for it.
    shownParents.emplace(TRENode(), nullptr);
    for (QOInteger row = 0; row < numberOfRows(); ++row) {
        QOObject* item = itemAtRow(row);
        if (item && isItemExpanded(item)) shownParents.emplace(ListViewItemNode(item), item);
    }
    // The check runs both ways: here each shown parent is compared with its entry, and further
    // down each entry is looked up among the shown parents. An empty result means that the two
    // agree.
    for (const auto& [parent, item] : shownParents) {
        const QOInteger count = numberOfChildrenOfItem(item);
        auto entry = _parentToChildrenInTableMap.find(parent);
        if (entry == _parentToChildrenInTableMap.end()) {
            // A missing entry is no difference for a parent without children, since
            // childCountInParent answers 0 for it as well.
            if (count > 0) out << "no entry for a parent showing " << count << " children; ";
            continue;
        }
        const TRENodeOrderedSet& children = entry->second;
        if (static_cast<QOInteger>(children.Size()) != count) {
            out << "an entry of " << children.Size() << " nodes for a parent showing " << count
                << " children; ";
            // With unequal counts, comparing child by child could read past the end of the shorter
            // list.
            continue;
        }
        for (QOInteger i = 0; i < count; ++i) {
            if (ListViewItemNode(child_ofItem(i, item)) != children.NodeAtIndex(static_cast<size_t>(i))) {
                out << "child " << i << " differs from the outline's; ";
                // One difference per parent is enough, because a single shifted child makes those
                // after it differ too.
                break;
            }
        }
    }
    // Finds leftovers that the first pass cannot see, such as the entry of a folder that has since
    // been collapsed.
    for (const auto& [parent, children] : _parentToChildrenInTableMap) {
        if (!shownParents.count(parent))
            out << "an entry of " << children.Size() << " nodes for a parent not shown expanded; ";
    }
    return out.str();
}

// -- Columns and cells.

RV_TListTableColumn* RV_TListView::listTableColumnWithColumnProperty(TSortBy key) const {
    // A column of another class gives null; 'dnam' is passed as the fallback for the identifier
    // lookup.
    return qo_cast<RV_TListTableColumn>(tableColumnWithIdentifier(SortByToIdentifier(key, 'dnam')));
}

QOInteger RV_TListView::columnIndexWithColumnProperty(TSortBy key) const {
    return columnWithIdentifier(SortByToIdentifier(key, 'dnam'));
}

RV_TListRowView* RV_TListView::listRowViewAtRow_makeIfNecessary(QOInteger row, bool makeIfNecessary) {
    return qo_cast<RV_TListRowView>(rowViewAtRow_makeIfNecessary(row, makeIfNecessary));
}

RV_TListBaseCellView* RV_TListView::baseCellViewForColumnProperty_row(TSortBy key, QOInteger row) {
    const QOInteger column = columnIndexWithColumnProperty(key);
    if (column < 0) return nullptr;
    // The final false asks for existing views only, so a cell that has not been made yet gives
    // null.
    return qo_cast<RV_TListBaseCellView>(viewAtColumn_row_makeIfNecessary(column, row, false));
}

RV_TListCellView* RV_TListView::cellViewForColumnProperty_row(TSortBy key, QOInteger row) {
    return qo_cast<RV_TListCellView>(baseCellViewForColumnProperty_row(key, row));
}

RV_TListNameCellView* RV_TListView::nameCellViewAtRow(QOInteger row) {
    return qo_cast<RV_TListNameCellView>(baseCellViewForColumnProperty_row('dnam', row));
}

void RV_TListView::enumerateAvailableBaseCellViewsUsingBlock(
    const std::function<void(RV_TListBaseCellView*, QOInteger, QOInteger)>& block) {
    // Visits the row views the outline has at the moment; cells that are not base cell views are
    // left out.
    enumerateAvailableRowViewsUsingBlock([&](QOTableRowView* rowView, QOInteger row) {
        const QOInteger columns = rowView->numberOfColumns();
        for (QOInteger column = 0; column < columns; ++column)
            if (RV_TListBaseCellView* cellView = qo_cast<RV_TListBaseCellView>(rowView->viewAtColumn(column)))
                block(cellView, row, column);
    });
}

QOCell* RV_TListView::preparedCellAtColumn_row(QOInteger column, QOInteger row) {
    // Unlike the lookups above, this one makes the cell view if it does not exist yet.
    QOView* view = viewAtColumn_row_makeIfNecessary(column, row, true);
    if (!view) return nullptr;
    // Tested before the general table cell view, so that a name cell answers with its title cell
    // whatever its base class.
    if (RV_TListNameCellView* nameCell = qo_cast<RV_TListNameCellView>(view)) return nameCell->titleCell();
    if (QOTableCellView* cellView = qo_cast<QOTableCellView>(view)) {
        QOTextField* field = cellView->textField();
        return field ? field->cell() : nullptr;
    }
    QOControl* control = qo_cast<QOControl>(view);
    return control ? control->cell() : nullptr;
}

QOInteger RV_TListView::lastVisibleColumnIndex() const {
    const auto& columns = _tableColumns();
    // The index is signed so that an empty list starts at -1 and the loop can end below 0. For
    // shown, shown, hidden the result is 1.
    for (QOInteger i = static_cast<QOInteger>(columns.size()) - 1; i >= 0; --i)
        if (!columns[static_cast<size_t>(i)]->isHidden()) return i;
    return -1;
}

// -- Geometry.

QORect RV_TListView::frameOfCellAtColumn_row(QOInteger column, QOInteger row) {
    QORect frame = QOOutlineView::frameOfCellAtColumn_row(column, row);
    if (column != 0) return frame;
    const bool leftToRight = isLTRLocalization();
    if (leftToRight) {
        // The width gains what the origin loses, so the trailing edge stays in place: x 60 and
        // width 200 become x 26 and width 234. The width comes first because it needs the old
        // origin.
        frame.size.width += frame.origin.x - kNameCellLeadingOffset;
        frame.origin.x = kNameCellLeadingOffset;
    } else {
        // From right to left the origin stays and the right edge is set: with bounds 500 wide and
        // x 100 the width is 374, which ends 26 short of the right side.
        frame.size.width = bounds().size.width - frame.origin.x - kNameCellLeadingOffset;
    }
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    // Grouped rows are left without indentation, as in the outline cell's frame below.
    if (!(d && d->isGrouping())) {
        // Level 1 adds nothing. With 14.3 per level, level 3 gives 28.6, cut to 28. From left to
        // right the origin moves and the width shrinks; from right to left only the width shrinks,
        // which moves the leading edge.
        const double indentation =
            std::trunc(static_cast<double>(levelForRow(row) - 1) * indentationPerLevel());
        if (leftToRight) frame.origin.x += indentation;
        frame.size.width -= indentation;
    }
    return frame;
}

QORect RV_TListView::frameOfOutlineCellAtRow(QOInteger row) {
    QORect frame = QOOutlineView::frameOfOutlineCellAtRow(row);
    // A row without a triangle keeps the empty rectangle.
    if (QORectIsEmpty(frame)) return frame;
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    if (d && d->isGrouping()) return frame;
    // Moves the triangle one level toward the leading edge, matching the level minus one used for
    // name cells.
    const double step = std::trunc(indentationPerLevel());
    frame.origin.x += isLTRLocalization() ? -step : step;
    return frame;
}

// -- Selection.

void RV_TListView::selectRowIndexes_byExtendingSelection(QOIndexSet* indexes, bool extend) {
    TQORef<TListViewDelegate> d = fDelegate.LockRef();
    // Without a live delegate the selection stays as it is, even for calls made by the toolkit.
    if (!d) return;
    // The count is a property of the delegate, so the change is announced on the delegate and
    // encloses the outline's update.
    StChangeValueForKeyHelper announce(QOObjectOf(d.get()), TString("selectedNodesCount"));
    QOOutlineView::selectRowIndexes_byExtendingSelection(indexes, extend);
}

// -- Moves between windows and superviews.

void RV_TListView::viewWillMoveToWindow(QOWindow* window) {
    // In the methods below, the helper hears of a coming move before the base class and of a
    // completed one after it.
    RV_TView::notifyView_willMoveToWindow(this, window);
    if (QOTableHeaderView* header = headerView()) {
        // The list shows its header as a row, so the toolkit's header view is reduced to no
        // height, again at each move because the toolkit may have resized it.
        QORect frame = header->frame();
        frame.size.height = 0;
        header->setFrame(frame);
    }
    QOOutlineView::viewWillMoveToWindow(window);
}

void RV_TListView::viewDidMoveToWindow() {
    QOOutlineView::viewDidMoveToWindow();
    RV_TView::notifyViewDidMoveToWindow(this);
}

void RV_TListView::viewWillMoveToSuperview(QOView* superview) {
    RV_TView::notifyView_willMoveToSuperview(this, superview);
    QOOutlineView::viewWillMoveToSuperview(superview);
}

void RV_TListView::viewDidMoveToSuperview() {
    QOOutlineView::viewDidMoveToSuperview();
    RV_TView::notifyViewDidMoveToSuperview(this);
}

void RV_TListView::viewDidChangeBackingProperties() {
    QOOutlineView::viewDidChangeBackingProperties();
    RV_TView::notifyViewDidChangeBackingProperties(this);
}

// -- Drops and state.

void RV_TListView::setCurrentDropNode(const TRENode& node) {
    // Only the node is stored; no redisplay is requested here.
    _currentDropNode = node;
}

