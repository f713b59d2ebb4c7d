/*
 * Builds a real list view controller in a window over a folder's data source, and records what the
 * controller asks of its view. ListViewHost creates the window, settings, container, data source
 * and controller in dependency order, and Close() takes them down again. The controller names a
 * nib whose builder makes a RecordingListView, which notes each overridden call and then forwards
 * it to the real list. The controller subclass can hold back change lists and population slices,
 * and times those it applies. Tests wait with WaitIdle or WaitPopulated, then compare RowNodes
 * with ExpectedRowNodes.
 */
#include "support/ListViewTestSupport.h"

#include "Browser/ListView/ListViewNib.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Nodes/TNodeEvent.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TThread.h"
#include "Shared/UDefaults.h"
#include "support/RunLoopSupport.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace rovantest {

namespace {

// "_RXSortFoldersFirst".
constexpr UDefaults::RegistryID kSortFoldersFirstPref = UDefaults::RegistryID(171);

const char* const kRecordingNibName = "RovanTestRecordingListView";

// Reads as 0 outside an animation group, so an op with a duration above 0 was made inside a group
// that set one.
double CurrentDuration() {
    return QOAnimationContext::groupingDepth() > 0 ? QOAnimationContext::currentContext()->duration() : 0;
}

// Flattens the set in ascending order, so {7, 2, 3} reads as 2, 3, 7; a null set gives an empty
// list. The walk ends when no greater index is left and the set answers kQONotFound.
std::vector<int64_t> IndexesOf(QOIndexSet* indexes) {
    std::vector<int64_t> out;
    if (!indexes) return out;
    for (QOUInteger i = indexes->firstIndex(); i != QOUInteger(kQONotFound);
         i = indexes->indexGreaterThanIndex(i))
        out.push_back(static_cast<int64_t>(i));
    return out;
}

// Registers the builder once per process, however many controllers ask for their nib name. The
// factory passed to BuildListViewNib is what puts a recording view in the place of the plain list.
void RegisterRecordingNib() {
    static std::once_flag sOnce;
    std::call_once(sOnce, [] {
        QONibBuilderRegistry::Register(kRecordingNibName, [](QOObject* owner, QOBundle*) {
            return BuildListViewNib(owner, [] {
                return static_cast<RV_TListView*>(
                    (new RecordingListView)->initWithCoder(QOCoder::coderWithDictionary(nullptr)));
            });
        });
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ListFixtureContainer

QO_DEFINE_CLASS(ListFixtureContainer, TestBrowserContainerController)
// The list asks its container for a grouping by selector.
QO_METHOD(setGroupBy, "setGroupBy:")
QO_END_CLASS

TQORef<ListFixtureContainer> MakeListFixtureContainer() {
    return AdoptQORef(static_cast<ListFixtureContainer*>((new ListFixtureContainer)->init()));
}

// Keeps the history for the test and also changes the container's answer, so later questions about
// the grouping agree with what was just set.
void ListFixtureContainer::setGroupBy(TGroupBy groupBy) {
    groupBySet.push_back(groupBy);
    answers.groupBy = groupBy;
}

// A test's own answer comes first, then the view settings; without either the order is ascending.
bool ListFixtureContainer::shouldSortInIncreasingOrderForSortBy(TSortBy sortBy) const {
    if (answers.sortInIncreasingOrder) return answers.sortInIncreasingOrder(sortBy);
    RV_TNodeViewSettings* settings = viewSettings();
    return !settings || settings->listViewSortOrderAscending();
}

// A test's own answer wins. Sorting by 'dnam' follows the user default whatever the grouping:
// 'dnam' with groupBy 'kind' returns at the preference and never reaches the last line, while
// another sort with groupBy 'kind' puts folders first.
bool ListFixtureContainer::shouldSortFoldersFirstForSortBy_groupBy(TSortBy sortBy, TGroupBy groupBy) const {
    if (answers.sortFoldersFirst) return answers.sortFoldersFirst(sortBy, groupBy);
    if (sortBy == 'dnam') return RV_TUserDefaults::boolForRegID(kSortFoldersFirstPref);
    return sortBy == 'kipl' || groupBy == 'kind';
}

// ---------------------------------------------------------------------------------------------
// RecordingListView

QO_DEFINE_CLASS(RecordingListView, RV_TListView)
QO_END_CLASS

std::vector<RecordingListView::Op> RecordingListView::OpsOf(Kind kind) const {
    std::vector<Op> out;
    for (const Op& op : ops)
        if (op.kind == kind) out.push_back(op);
    return out;
}

// Like the other overrides, records before forwarding. If the base implementation calls another
// recorded method, that op then follows the one that caused it, and the parent's node is read
// before the list changes.
void RecordingListView::insertItemsAtIndexes_inParent_withAnimation(QOIndexSet* indexes, QOObject* parent,
                                                                    QOTableViewAnimationOptions options) {
    ops.push_back(
        {Kind::Insert, IndexesOf(indexes), ListViewItemNode(parent), options, false, CurrentDuration()});
    RV_TListView::insertItemsAtIndexes_inParent_withAnimation(indexes, parent, options);
}

void RecordingListView::removeItemsAtIndexes_inParent_withAnimation(QOIndexSet* indexes, QOObject* parent,
                                                                    QOTableViewAnimationOptions options) {
    ops.push_back(
        {Kind::Remove, IndexesOf(indexes), ListViewItemNode(parent), options, false, CurrentDuration()});
    RV_TListView::removeItemsAtIndexes_inParent_withAnimation(indexes, parent, options);
}

void RecordingListView::moveItemAtIndex_inParent_toIndex_inParent(QOInteger fromIndex, QOObject* oldParent,
                                                                  QOInteger toIndex, QOObject* newParent) {
    // The two indexes are the source and the destination, so a move from 4 to 1 records {4, 1}.
    // Only the old parent's node is kept; a move between parents does not show the new one.
    ops.push_back(
        {Kind::Move, {fromIndex, toIndex}, ListViewItemNode(oldParent), 0, false, CurrentDuration()});
    RV_TListView::moveItemAtIndex_inParent_toIndex_inParent(fromIndex, oldParent, toIndex, newParent);
}

void RecordingListView::reloadItem_reloadChildren(QOObject* item, bool reloadChildren) {
    ops.push_back({Kind::ReloadItem, {}, ListViewItemNode(item), 0, reloadChildren, CurrentDuration()});
    RV_TListView::reloadItem_reloadChildren(item, reloadChildren);
}

void RecordingListView::reorderChildrenOfItem(QOObject* item) {
    ops.push_back({Kind::Reorder, {}, ListViewItemNode(item), 0, true, CurrentDuration()});
    RV_TListView::reorderChildrenOfItem(item);
}

void RecordingListView::reorderChildrenOfItem_withChildOrders(QOObject* item, const ChildOrders& orders) {
    std::vector<int64_t> order;
    // Both the function and its answer for this item may be missing; the op then has an empty
    // order. The numbers are copied, so the record does not depend on the caller's order staying
    // alive.
    if (const ChildOrder* own = orders ? orders(item) : nullptr) order.assign(own->begin(), own->end());
    ops.push_back(
        {Kind::ReorderInGivenOrder, std::move(order), ListViewItemNode(item), 0, true, CurrentDuration()});
    RV_TListView::reorderChildrenOfItem_withChildOrders(item, orders);
}

void RecordingListView::reloadData() {
    // A full reload has no single item, hence the nil node.
    ops.push_back({Kind::ReloadData, {}, TRENode(), 0, false, CurrentDuration()});
    RV_TListView::reloadData();
}

void RecordingListView::expandItem_expandChildren(QOObject* item, bool expandChildren) {
    ops.push_back({Kind::Expand, {}, ListViewItemNode(item), 0, expandChildren, CurrentDuration()});
    RV_TListView::expandItem_expandChildren(item, expandChildren);
}

// ---------------------------------------------------------------------------------------------
// RVTestListViewController

QO_DEFINE_CLASS(RVTestListViewController, RV_TListViewController)
QO_END_CLASS

const QOString* RVTestListViewController::nibName() const {
    // The builder has to be registered before the name is handed out, since the name is what the
    // nib is looked up by.
    RegisterRecordingNib();
    // Must match kRecordingNibName, the name the builder is registered under.
    static QOString* const name = QOSTR("RovanTestRecordingListView");
    return name;
}

// While holding, a change list is only stored: it is not counted or timed, and afterChange does
// not run. Otherwise the base applies it and the time taken is added to the totals before
// afterChange runs, so the callback sees up-to-date figures.
void RVTestListViewController::dataSourceChanged(const TDataSourceChangeList& changes) {
    if (holdChanges) {
        held.push_back(changes);
        return;
    }
    ++appliedChangeLists;
    // Read before the base call so that a change from false to true shows that this very change
    // list started a sliced population; its time then becomes the opening time.
    const bool slicing = populationSlicesPending();
    const auto start = std::chrono::steady_clock::now();
    RV_TListViewController::dataSourceChanged(changes);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    applySeconds += took;
    longestApplySeconds = std::max(longestApplySeconds, took);
    if (!slicing && populationSlicesPending()) openingApplySeconds = took;
    if (afterChange) afterChange();
}

QOObject* RVTestListViewController::outlineView_child_ofItem(QOOutlineView* outline, QOInteger index,
                                                             QOObject* item) {
    ++childQuestions;
    return RV_TListViewController::outlineView_child_ofItem(outline, index, item);
}

// Notes the answer before the base acts on it. The counter tells a repeated answer of the same
// node from no new answer.
void RVTestListViewController::typeSelectNode(const TRENode& node) {
    typeSelectAnswer = node;
    ++typeSelectAnswers;
    RV_TListViewController::typeSelectNode(node);
}

// Counts a due slice even while slices are held, so a test can see that one was asked for although
// nothing was applied.
void RVTestListViewController::populationSliceIsDue() {
    ++dueSlices;
    if (holdSlices) return;
    // Read before the base call, because the slice may itself complete the opening.
    const bool opening = populationOpeningPending();
    const auto start = std::chrono::steady_clock::now();
    RV_TListViewController::populationSliceIsDue();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    applySeconds += took;
    longestApplySeconds = std::max(longestApplySeconds, took);
    // Keeps the longest step of the opening, not the sum: 0.004 s from the change list, then
    // opening slices of 0.010 s and 0.006 s, leave 0.010.
    if (opening) openingApplySeconds = std::max(openingApplySeconds, took);
}

RecordingListView* RVTestListViewController::recordingOutline() const {
    return qo_cast<RecordingListView>(listView());
}

// ---------------------------------------------------------------------------------------------
// The hosts' window

BrowserHostFrame MakeBrowserHostFrame(const QORect& content) {
    BrowserHostFrame frame;
    frame.window = AdoptQORef((new QOWindow)
                                  ->initWithContentRect_styleMask_backing_defer(
                                      content, QOWindowStyleMaskTitled | QOWindowStyleMaskResizable,
                                      QOBackingStoreBuffered, false));
    frame.window->setBackgroundColor(QOColor::whiteColor());
    // The content rectangle places the window, while the content view starts at the window's own
    // origin: {{100, 100}, {640, 400}} gives a view of {{0, 0}, {640, 400}}.
    const QORect bounds{{0, 0}, content.size};
    frame.content = AdoptQORef(static_cast<RV_TView*>((new RV_TView)->initWithFrame(bounds)));
    frame.window->setContentView(frame.content.get());
    frame.manager = AdoptQORef(
        (new RV_TContainerLayoutManager)
            ->initWithContentView_toolbarBottomAnchor_bottomViewTopAnchor(frame.content.get(), nullptr, nullptr));
    frame.box = AdoptQORef((new RV_TBrowserViewContainerController)
                               ->initWithContentView_containerLayoutManager(frame.content.get(), frame.manager.get()));
    return frame;
}

// ---------------------------------------------------------------------------------------------
// ListViewHost

ListViewHost::ListViewHost(const TRENode& folder) : ListViewHost(folder, Options{}) {}

ListViewHost::ListViewHost(const TRENode& folder, const Options& options,
                           const std::function<void(RV_TNodeViewSettings*)>& editSettings)
    : fFolder(folder) {
    // Counted: the destructor's finalizeCounted() balances this call.
    RVRovanViewGutsController::initializeCounted();
    QOAutoreleasePool pool;
    {
        BrowserHostFrame frame = MakeBrowserHostFrame(options.content);
        fWindow = frame.window;
        fContent = frame.content;
        fManager = frame.manager;
        fBox = frame.box;
    }

    fSettings = AdoptQORef((new RV_TNodeViewSettings)->initWithNode(folder));
    fSettings->setGroupBy(options.groupBy);
    fSettings->setSortBy(options.sortBy);
    fSettings->setListViewSortColumn(options.sortBy);
    fSettings->setListViewSortOrderAscending(options.ascending);
    // Runs after the options are stored, so the test's edits win, and before the container hands
    // the settings out. The data source below still takes its sort key and grouping from the
    // options.
    if (editSettings) editSettings(fSettings.get());
    fContainer = MakeListFixtureContainer();
    fContainer->answers.targetPath = TRENodeVector{folder};
    fContainer->answers.viewSettings = fSettings;
    fContainer->answers.groupBy = options.groupBy;

    // The direction and folders-first come from the container, so its answers, above all the view
    // settings, must be filled in before this point.
    fDataSource = AdoptQORef(
        (new RV_TBrowserViewDataSource)
            ->initWithSortBy_sortInIncreasingOrder_sortFoldersFirst_groupBy_checkChildrenForTags(
                options.sortBy, fContainer->shouldSortInIncreasingOrderForSortBy(options.sortBy),
                fContainer->shouldSortFoldersFirstForSortBy_groupBy(options.sortBy, options.groupBy),
                options.groupBy, false));
    fController = AdoptQORef(static_cast<RVTestListViewController*>(
        (new RVTestListViewController)
            ->initWithTargetPath_containerLayoutManager_containerController(
                TRENodeVector{folder}, fManager.get(), fContainer.get())));
    // Tests can choose either order of the data source and the view. The call to view() is made
    // for its effect of loading the view; the settings are bound only once both are in place.
    if (options.dataSourceBeforeView) fController->setDataSource(fDataSource.get());
    fController->view();
    if (!options.dataSourceBeforeView) fController->setDataSource(fDataSource.get());
    fController->bindViewSettings();
    fBox->configureBrowserSplitViewWithBrowserViewController(fController.get());
    fWindow->makeKeyAndOrderFront(nullptr);
}

ListViewHost::~ListViewHost() {
    Close();
    RVRovanViewGutsController::finalizeCounted();
}

// Null once Close() has dropped the controller.
RecordingListView* ListViewHost::outline() const {
    return fController ? fController->recordingOutline() : nullptr;
}

// Needs a live controller, so it must not be called after Close().
void ListViewHost::Open() {
    fController->openTarget();
    fController->refreshNodeSettings(false);
}

bool ListViewHost::SpinUntil(const std::function<bool()>& condition, double seconds) {
    return SpinWithNodeEventsUntil(condition, seconds);
}

// The result is taken before the drain, so it tells whether the data source became idle in time,
// not whether work run by the drain made it busy again.
bool ListViewHost::WaitIdle(double seconds) {
    const bool idle = SpinUntil([this] { return !fDataSource->isBusy(); }, seconds);
    DrainMainRunLoop();
    return idle;
}

bool ListViewHost::WaitPopulated(double seconds) {
    const bool populated = SpinUntil(
        [this] {
            // A listed folder is not enough, as its rows may still arrive in slices. Pending
            // slices are waited for unless the test holds them, when they would never finish and
            // the wait would run to its timeout.
            return fDataSource->containerNodeIsPopulated(fFolder) && !fDataSource->isBusy() &&
                   !(fController && !fController->holdSlices && fController->populationSlicesPending());
        },
        seconds);
    DrainMainRunLoop();
    return populated;
}

// One node per row from the top, so a position in the result is the row number; RowOf relies on
// this. Empty after Close().
TRENodeVector ListViewHost::RowNodes() const {
    TRENodeVector nodes;
    RV_TListView* outline = fController ? fController->listView() : nullptr;
    if (!outline) return nodes;
    for (QOInteger row = 0; row < outline->numberOfRows(); ++row)
        nodes.push_back(ListViewItemNode(outline->itemAtRow(row)));
    return nodes;
}

// The first matching row wins when names repeat. Rows with a nil node or no name text are passed
// over, and -1 means that no row matched.
QOInteger ListViewHost::RowOf(const std::string& name) const {
    const TRENodeVector rows = RowNodes();
    for (size_t i = 0; i < rows.size(); ++i) {
        KFStringRef text = rows[i] ? rows[i].Name().StringRef() : nullptr;
        if (text && text->utf8() == name) return static_cast<QOInteger>(i);
    }
    return -1;
}

TRENode ListViewHost::NodeOf(const std::string& name) const {
    const QOInteger row = RowOf(name);
    return row < 0 ? TRENode() : RowNodes()[size_t(row)];
}

// Lays the window out, tiles the list to that size, then lays out again for whatever the tiling
// changed before drawing. The drain runs work that these steps queued on the main loop.
void ListViewHost::Realise() {
    fWindow->layoutIfNeeded();
    if (RV_TListView* list = outline()) list->_tileIfNeeded();
    fWindow->layoutIfNeeded();
    fWindow->displayIfNeeded();
    DrainMainRunLoop();
}

// Without grouping, the fake header row comes first, then the children: header, a, b. With
// grouping there is no header row and each group is followed by its members: A, a, b, B, c.
// Contents of expanded folders are not included, so a comparison with RowNodes needs the folders
// collapsed and the groups expanded.
TRENodeVector ListViewHost::ExpectedRowNodes() const {
    TRENodeVector nodes;
    if (!fController) return nodes;
    const bool grouping = fController->isGrouping();
    if (!grouping) nodes.push_back(fController->fakeHeaderRowNode());
    // Held over the whole walk, so the groups and their members are read from one state of the
    // data source.
    StQOReadLock lock(fDataSource.get());
    for (const TRENode& child : fDataSource->sortedChildrenForContainerNode(fFolder)) {
        nodes.push_back(child);
        if (grouping)
            for (const TRENode& member : fDataSource->sortedChildrenForContainerNode(child))
                nodes.push_back(member);
    }
    return nodes;
}

std::string ListViewHost::MirrorMapInconsistency() const {
    RV_TListView* outline = fController ? fController->listView() : nullptr;
    return outline ? outline->mirrorMapInconsistency() : std::string("no outline");
}

void ListViewHost::Close() {
    // Lets a test close the host itself; the destructor's call then does nothing.
    if (!fController) return;
    fController->unbindViewSettings();
    fController->closeTarget();
    fController->aboutToTearDown();
    fBox->aboutToTearDown();
    // Asks without loading, so a view that was never made is not created just to be removed.
    if (QOView* view = fController->viewNoLoad()) view->removeFromSuperview();
    fDataSource->aboutToTearDown();
    // Work already under way may end after the teardown call, so the loop runs until the data
    // source is idle, for at most 30 seconds.
    SpinMainRunLoopUntil([this] { return !fDataSource->isBusy(); }, 30.0);
    fWindow->orderOut(nullptr);
    // Comes last because the steps above use the controller. From here on the row queries answer
    // with nothing.
    fController = nullptr;
}

} // namespace rovantest
