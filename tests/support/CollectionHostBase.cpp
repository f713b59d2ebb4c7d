/*
 * Builds a window, container, view settings and data source around one folder, and later takes
 * them apart in a fixed order. The constructor makes everything but the controller, which
 * InstallController puts in place; Open and WaitPopulated rely on it being there. fController also
 * marks whether the host is open: Close clears it, so the destructor's own Close does nothing
 * after an explicit one.
 */
#include "support/CollectionHostBase.h"

#include "Browser/RVRovanViewGutsController.h"
#include "Platform/Object/QOString.h"
#include "Shared/TThread.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"

namespace rovantest {

CollectionHostBase::CollectionHostBase(const TRENode& folder, const Arrangement& arrangement,
                                       TestBrowserContainerController* container)
    : fFolder(folder) {
    // Comes before any controller is installed; the destructor makes the matching finalizeCounted
    // call only after Close has let the controller go.
    RVRovanViewGutsController::initializeCounted();
    QOAutoreleasePool pool;
    {
        BrowserHostFrame frame = MakeBrowserHostFrame(arrangement.content);
        fWindow = frame.window;
        fContent = frame.content;
        fManager = frame.manager;
        fBox = frame.box;
    }
    fSettings = AdoptQORef((new RV_TNodeViewSettings)->initWithNode(folder));
    fSettings->setGroupBy(arrangement.groupBy);
    fSettings->setSortBy(arrangement.sortBy);
    fContainer = TQORef<TestBrowserContainerController>(container);
    fContainer->answers.targetPath = TRENodeVector{folder};
    fContainer->answers.viewSettings = fSettings;
    fContainer->answers.groupBy = arrangement.groupBy;
    // A local copy, captured by value: the container keeps the lambda after the constructor has
    // returned, when the caller's Arrangement may be gone.
    const bool ascending = arrangement.ascending;
    fContainer->answers.sortInIncreasingOrder = [ascending](TSortBy) { return ascending; };
    fContainer->answers.sortFoldersFirst = [](TSortBy, TGroupBy) { return false; };
    fDataSource = AdoptQORef(
        (new RV_TBrowserViewDataSource)
            ->initWithSortBy_sortInIncreasingOrder_sortFoldersFirst_groupBy_checkChildrenForTags(
                arrangement.sortBy, ascending, false, arrangement.groupBy, false));
}

CollectionHostBase::~CollectionHostBase() {
    Close();
    RVRovanViewGutsController::finalizeCounted();
}

void CollectionHostBase::InstallController(RV_TBaseCollectionViewController* controller, const Install& install) {
    QOAutoreleasePool pool;
    fController = TQORef<RV_TBaseCollectionViewController>(controller);
    if (install.viewBeforeDataSource) {
        fController->view();
        fController->setDataSource(fDataSource.get());
    } else {
        fController->setDataSource(fDataSource.get());
        fController->view();
    }
    if (install.bindViewSettings) {
        fController->bindViewSettings();
        // Remembered for Open, which then refreshes the node settings, and for Close, which
        // unbinds.
        fBound = true;
    }
    fPopulatedWhenShown = install.populatedWhenShown;
    fBox->configureBrowserSplitViewWithBrowserViewController(fController.get());
    fWindow->makeKeyAndOrderFront(nullptr);
}

void CollectionHostBase::Open() {
    fController->openTarget();
    if (fBound) fController->refreshNodeSettings(false);
}

bool CollectionHostBase::SpinUntil(const std::function<bool()>& condition, double seconds) {
    return SpinWithNodeEventsUntil(condition, seconds);
}

bool CollectionHostBase::WaitPopulated(double seconds) {
    // Here the listing alone decides the answer; nothing is tiled or drawn.
    if (!fPopulatedWhenShown) {
        const bool listed = SpinUntil([this] { return IsListed(); }, seconds);
        DrainMainRunLoop();
        return listed;
    }
    const bool shown = SpinUntil([this] { return IsShown(); }, seconds);
    Realise();
    return shown;
}

bool CollectionHostBase::IsListed() const {
    return fDataSource->containerNodeIsPopulated(fFolder) && !fDataSource->isBusy();
}

bool CollectionHostBase::IsShown() const {
    if (!IsListed()) return false;
    RV_TCollectionView* shown = collectionView();
    if (!shown) return false;
    // Held over all the counts below, so that they describe one state of the data source.
    StQOReadLock lock(fDataSource.get());
    if (fController->isGrouping()) {
        size_t children = 0;
        // Groups are sections, not items: groups of 3 and 2 nodes ask for 5 items in the view.
        for (const TRENode& group : fDataSource->sortedChildrenForContainerNode(fFolder))
            children += fDataSource->numberOfSortedChildrenForContainerNode(group);
        return static_cast<size_t>(shown->numberOfItems()) == children;
    }
    // Without grouping the leading items count too: 5 nodes and an offset of 1 ask for 6 items.
    return static_cast<size_t>(shown->numberOfItems()) ==
           fDataSource->numberOfSortedChildrenForContainerNode(fFolder) +
               static_cast<size_t>(fController->insertOrResortIndexOffset());
}

void CollectionHostBase::Realise() {
    fWindow->layoutIfNeeded();
    if (RV_TCollectionView* v = collectionView()) v->_tileIfNeeded();
    fWindow->displayIfNeeded();
    DrainMainRunLoop();
    // What the drain served may have changed the layout, so tiling and drawing are done once more.
    if (RV_TCollectionView* v = collectionView()) v->_tileIfNeeded();
    fWindow->displayIfNeeded();
}

TRENode CollectionHostBase::NodeOf(const std::string& name) const {
    RV_TCollectionView* v = collectionView();
    const QOInteger count = v ? v->numberOfItems() : 0;
    // The first match in flat order wins when several items share the name; without a view the
    // count is 0 and the answer is nil.
    for (QOInteger i = 0; i < count; ++i) {
        const TRENode node = fController->nodeAtIndex(i);
        if (node && node.Name().StringRef()->utf8() == name) return node;
    }
    return TRENode();
}

std::vector<std::string> CollectionHostBase::SelectedNames() const {
    std::vector<std::string> names;
    RV_TCollectionView* v = collectionView();
    const QOInteger count = v ? v->numberOfItems() : 0;
    for (QOInteger i = 0; i < count; ++i) {
        const TRENode node = fController->nodeAtIndex(i);
        if (node && fController->nodeIsSelected(node)) names.push_back(node.Name().StringRef()->utf8());
    }
    return names;
}

// Undoes InstallController and then stops the data source, which gets up to 30 seconds to become
// idle before the window is ordered out. The window, settings and data source stay referenced, so
// their accessors still answer after Close, while baseController() and collectionView() answer
// null.
void CollectionHostBase::Close() {
    if (!fController) return;
    if (fBound) fController->unbindViewSettings();
    fController->closeTarget();
    fController->aboutToTearDown();
    fBox->aboutToTearDown();
    if (QOView* v = fController->viewNoLoad()) v->removeFromSuperview();
    fDataSource->aboutToTearDown();
    SpinMainRunLoopUntil([this] { return !fDataSource->isBusy(); }, 30.0);
    fWindow->orderOut(nullptr);
    fController = nullptr;
    fBound = false;
}

} // namespace rovantest
