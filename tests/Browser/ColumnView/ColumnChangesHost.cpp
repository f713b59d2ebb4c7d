/*
 * Hosts a column view controller in a window with a test container and a data source of its own,
 * so that tests can watch how columns react to changes. The controller subclass records what
 * passes through its overrides, and can hold change lists back, before handing over to the base
 * class. The constructor builds and connects the parts; OpenAndWait then opens the target and runs
 * the main run loop until the columns of the path are there. After that the row helpers read the
 * tables by column. Close takes everything down in order and drops the controller, after which the
 * row helpers answer as for a missing column.
 */
#include "tests/Browser/ColumnView/ColumnChangesHost.h"

#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Browser/ColumnView/RV_TColumnView.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "support/RunLoopSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

QO_DEFINE_CLASS(RVChangesColumnViewController, RV_TColumnViewController)
QO_END_CLASS

void RVChangesColumnViewController::dataSourceChanged(const TDataSourceChangeList& changes) {
    // A held list is not counted, does not reach the base class and does not run afterEachChange.
    // Clear holdChanges before passing a held list back in here, or it is queued again.
    if (holdChanges) {
        held.push_back(changes);
        return;
    }
    // Counted before the base class applies the list, so code called during the update already
    // sees it in the count.
    ++appliedChangeLists;
    RV_TColumnViewController::dataSourceChanged(changes);
    // Runs once the base class has returned, so it sees the columns with this list applied.
    if (afterEachChange) afterEachChange();
}

void RVChangesColumnViewController::updateScrollPosition() {
    // Read before the base class runs, so it is the duration of the animation context the caller
    // had set up.
    scrollUpdateDurations.push_back(QOAnimationContext::currentContext()->duration());
    RV_TColumnViewController::updateScrollPosition();
}

void RVChangesColumnViewController::selectionChangedByUserAction(bool byUser) {
    selectionReports.push_back(byUser);
    RV_TColumnViewController::selectionChangedByUserAction(byUser);
}

double RVChangesColumnViewController::browser_sizeToFitWidthOfColumn(QOBrowser* browser, QOInteger column) {
    // A width that is set wins even when it is 0, and applies to every column alike.
    if (fittingWidth) return *fittingWidth;
    return RV_TColumnViewController::browser_sizeToFitWidthOfColumn(browser, column);
}

namespace columnchangestest {

ColumnChangesHost::ColumnChangesHost(const TRENodeVector& path) : ColumnChangesHost(path, Options{}) {}

ColumnChangesHost::ColumnChangesHost(const TRENodeVector& path, const Options& options) : fPath(path) {
    // Counted, so each host must be matched by the finalizeCounted call in the destructor.
    RVRovanViewGutsController::initializeCounted();
    QOAutoreleasePool pool;
    fWindow = AdoptQORef((new QOWindow)
                             ->initWithContentRect_styleMask_backing_defer(
                                 options.content, QOWindowStyleMaskTitled | QOWindowStyleMaskResizable,
                                 QOBackingStoreBuffered, false));
    fWindow->setBackgroundColor(QOColor::whiteColor());
    const QORect bounds{{0, 0}, options.content.size};
    fContent = AdoptQORef(static_cast<RV_TView*>((new RV_TView)->initWithFrame(bounds)));
    fWindow->setContentView(fContent.get());
    fManager = AdoptQORef((new RV_TContainerLayoutManager)
                              ->initWithContentView_toolbarBottomAnchor_bottomViewTopAnchor(fContent.get(), nullptr,
                                                                                           nullptr));
    fBox = AdoptQORef((new RV_TBrowserViewContainerController)
                          ->initWithContentView_containerLayoutManager(fContent.get(), fManager.get()));

    // An empty path is allowed and gives the settings a null node.
    const TRENode target = path.empty() ? TRENode() : path.back();
    fSettings = AdoptQORef((new RV_TNodeViewSettings)->initWithNode(target));
    // The same grouping goes to the settings, the container's answers and the data source. Keep
    // the three equal, or the controller would be told different groupings by different parts.
    fSettings->setGroupBy(options.groupBy);
    fContainer = rovantest::MakeTestContainer();
    fContainer->answers.targetPath = path;
    fContainer->answers.viewSettings = fSettings;
    fContainer->answers.groupBy = options.groupBy;
    fDataSource = AdoptQORef(
        (new RV_TBrowserViewDataSource)
            ->initWithSortBy_sortInIncreasingOrder_sortFoldersFirst_groupBy_checkChildrenForTags(
                'dnam', true, false, options.groupBy, false));
    fController = AdoptQORef(static_cast<RVChangesColumnViewController*>(
        (new RVChangesColumnViewController)
            ->initWithTargetPath_containerLayoutManager_containerController(path, fManager.get(), fContainer.get())));
    // Called for its effect, not its result: the view is loaded before the data source and the
    // settings are attached.
    fController->view();
    fController->setDataSource(fDataSource.get());
    fController->bindViewSettings();
    if (options.showIconPreview) fController->setShowIconPreview(true);
    fBox->configureBrowserSplitViewWithBrowserViewController(fController.get());
    fWindow->makeKeyAndOrderFront(nullptr);
}

ColumnChangesHost::~ColumnChangesHost() {
    // Returns at once if the test has already closed the host.
    Close();
    RVRovanViewGutsController::finalizeCounted();
}

bool ColumnChangesHost::SpinUntil(const std::function<bool()>& condition, double seconds) {
    return rovantest::SpinWithNodeEventsUntil(condition, seconds);
}

bool ColumnChangesHost::WaitIdle(double seconds) {
    // The answer is taken before the run loop is drained, so it tells whether the data source
    // became idle in time, not whether it still is after the queued work has run.
    const bool idle = SpinUntil([this] { return !fDataSource->isBusy(); }, seconds);
    rovantest::DrainMainRunLoop();
    return idle;
}

bool ColumnChangesHost::OpenAndWait(double seconds) {
    fController->openTarget();
    fController->refreshNodeSettings(false);
    const bool shown = SpinUntil(
        [this] {
            // An idle data source is not enough: each container on the path must be populated and
            // its column must exist as well.
            if (fDataSource->isBusy()) return false;
            for (const TRENode& node : fPath)
                if (!fDataSource->containerNodeIsPopulated(fController->containerNodeForTarget(node))) return false;
            // Columns count from 0, so a path of three nodes needs a last column of at least 2.
            return fController->lastContainerColumn() + 1 >= static_cast<int64_t>(fPath.size());
        },
        seconds);
    rovantest::DrainMainRunLoop();
    return shown;
}

void ColumnChangesHost::Realise() {
    // Layout comes before display so that drawing uses the final frames; the drain then runs what
    // either of them queued.
    fWindow->layoutIfNeeded();
    fWindow->displayIfNeeded();
    rovantest::DrainMainRunLoop();
}

RV_TBrowserTableView* ColumnChangesHost::Table(int64_t column) const {
    return fController ? fController->browserTableAt(column) : nullptr;
}

std::string ColumnChangesHost::RowNames(int64_t column) const {
    RV_TBrowserTableView* table = Table(column);
    // "-" means there is no table at that column, while an empty string means a table without
    // rows.
    if (!table) return "-";
    std::string out;
    for (QOInteger row = 0; row < table->numberOfRows(); ++row) {
        const TRENode& node = table->nodeAtRow(row);
        KFStringRef name = node ? node.Name().StringRef() : nullptr;
        if (row) out += ",";
        out += name ? name->utf8() : std::string("?");
    }
    return out;
}

int64_t ColumnChangesHost::RowOf(int64_t column, const std::string& name) const {
    RV_TBrowserTableView* table = Table(column);
    if (!table) return -1;
    for (QOInteger row = 0; row < table->numberOfRows(); ++row) {
        const TRENode& node = table->nodeAtRow(row);
        KFStringRef own = node ? node.Name().StringRef() : nullptr;
        // The first match wins, and a node without a name never matches.
        if (own && own->utf8() == name) return row;
    }
    return -1;
}

TRENode ColumnChangesHost::NodeOf(int64_t column, const std::string& name) const {
    const int64_t row = RowOf(column, name);
    RV_TBrowserTableView* table = Table(column);
    return row >= 0 && table ? table->nodeAtRow(row) : TRENode();
}

void ColumnChangesHost::Close() {
    // The controller is dropped at the end, so a second call does nothing.
    if (!fController) return;
    fController->unbindViewSettings();
    fController->closeTarget();
    fController->aboutToTearDown();
    fBox->aboutToTearDown();
    // Asks without loading, so that closing does not create a view only to remove it.
    if (QOView* view = fController->viewNoLoad()) view->removeFromSuperview();
    fDataSource->aboutToTearDown();
    // Waits at most 30 seconds and ignores the outcome, so closing goes on even if the data source
    // stays busy. The controller is kept until the wait is over.
    rovantest::SpinMainRunLoopUntil([this] { return !fDataSource->isBusy(); }, 30.0);
    fWindow->orderOut(nullptr);
    fController = nullptr;
}

TDataSourceChangeList ChangeListFor(const TRENode& container, TBVDSChangedPayload payload) {
    TDataSourceChangeList list;
    AppendSinglePayloadBatch(list, container, std::move(payload));
    return list;
}

// Gives the root and then one node per name, each inside the one before: "A" and "B" give root,
// root/A and root/A/B.
TRENodeVector ColumnPathOf(const std::filesystem::path& root, const std::vector<std::string>& below) {
    TRENodeVector path{nodetest::NodeAt(root)};
    std::filesystem::path at = root;
    for (const std::string& name : below) {
        at /= name;
        path.push_back(nodetest::NodeAt(at));
    }
    return path;
}

} // namespace columnchangestest
