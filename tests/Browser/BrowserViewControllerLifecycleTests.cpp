// The browser view controller's life cycle and data-source hook-up, its open containers and
// observer options, and its sorting and grouping, on real temporary folders and a real data
// source.
#include "Browser/RV_TArrangeByMenuItem.h"
#include "Browser/DataSource/RV_TBVDSChangedNotificationData.h"
#include "Nodes/TCustomNode.h"
#include "Platform/NodeServices/NodeServicesTypes.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Shared/MakeShared.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TOpenContainerManager.h"
#include "Shared/TThread.h"
#include "Shared/UDefaults.h"
#include "tests/Browser/BrowserViewControllerTestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace bvctest;
using rovantest::SpinMainRunLoopUntil;

namespace {

// Looks the node up in the shared manager's list of open containers; a node that is not listed
// counts as 0. This is the use seen across controllers, not a controller's own use count: one
// controller opening a folder twice has useCount 2 in its record and 1 here.
int64_t ManagerCount(const TRENode& node) {
    const TOpenContainerManager::OpenContainers open = TOpenContainerManager::Instance()->GetOpenContainers();
    auto found = open.find(node);
    return found == open.end() ? 0 : found->second;
}

// Posts the data source's change notification with an empty change record, as its install does.
void PostDataSourceChange(RV_TBrowserViewDataSource* dataSource) {
    QOAutoreleasePool pool;
    // The data object is held by this reference until the post has returned. The callers check
    // their counters right after the call, so they rely on the observers having run inside it.
    TQORef<RV_TBVDSChangedNotificationData> data = AdoptQORef(
        static_cast<RV_TBVDSChangedNotificationData*>((new RV_TBVDSChangedNotificationData)->init()));
    data->mutableDataSourceChangedList().emplace_back();
    QODictionary* info = QODictionary::dictionaryWithObject_forKey(
        data.get(), QOString::stringWithUTF8String(kBrowserViewDataSourceChangedNotificationDataKey));
    QONotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
        QOString::stringWithUTF8String(kBrowserViewDataSourceChangedNotification), dataSource, info);
}

// Posts the change notice with the preference's string key as its object and writes no preference.
// A test therefore has to change the answer the controller will read, such as sortFoldersFirst,
// before calling this.
void PostPreferenceChange(UDefaults::RegistryID id) {
    QONotificationCenter::defaultCenter()->postNotificationName_object(kRovanPreferencesChangedNotification,
                                                                       UDefaults::StrKey(id).StringRef());
}

// Waits until the data source has applied everything asked of it so far.
void Flush(RV_TBrowserViewDataSource* dataSource) {
    bool done = false;
    rstd::unique_function<void()> completion([&done] { done = true; });
    dataSource->flushPendingEvents(&completion);
    // ASSERT_TRUE needs a function returning void, which is why Flush reports nothing back. A wait
    // that runs out is recorded as a fatal failure and ends Flush, not the test that called it.
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return done; }));
}

// Keeps every controller, container and data source a test makes through its helpers, so a loop
// over cases can make a new set each round. The raw pointers the helpers return stay valid while
// the vectors hold the references; growing a vector moves the references, not the objects.
class BrowserViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Paired with finalizeCounted(), the last step of TearDown().
        RVRovanViewGutsController::initializeCounted();
        // The temporary directory's path may itself run through symbolic links. canonical()
        // resolves them, so fFolder and the paths built from fRoot start from the real location.
        fRoot = fs::canonical(fDir.path());
        fFolder = nodetest::NodeAt(fRoot);
        ASSERT_TRUE(fFolder);
    }
    // The order matters: controllers are torn down while their containers and data sources still
    // exist, then released, then the containers go, then the data sources are told and released.
    // Draining the main run loop afterwards lets work already queued there run before
    // finalizeCounted(). A controller that a test has torn down itself but left in fControllers
    // gets a second call here, which has to be harmless.
    void TearDown() override {
        for (auto& controller : fControllers)
            bvctest::TearDown(controller.get(), nullptr);
        fControllers.clear();
        fContainers.clear();
        for (auto& dataSource : fDataSources)
            dataSource->aboutToTearDown();
        fDataSources.clear();
        rovantest::DrainMainRunLoop();
        RVRovanViewGutsController::finalizeCounted();
    }

    // Makes a controller together with a container for the last node of the path, or for the nil
    // node when the path is empty. Each call replaces fContainer, so a test that makes several
    // controllers reaches the newest one's container through it; the earlier ones stay alive in
    // fContainers.
    TestBrowserViewController* Controller(const TRENodeVector& path, TGroupBy groupBy = 0,
                                          TViewStyle style = 'icnv') {
        // Containers outlive their controllers' tear-down, as the window's containers do.
        fContainer = MakeContainer(path.empty() ? TRENode() : path.back(), groupBy);
        fContainers.push_back(fContainer);
        fControllers.push_back(MakeController(path, fContainer.get(), style));
        return fControllers.back().get();
    }
    // Makes a data source without connecting it; the test calls setDataSource() itself. The
    // grouping is given separately from the controller's, so a grouped test passes the same key to
    // Controller() and DataSource().
    RV_TBrowserViewDataSource* DataSource(TSortBy sortBy = 'dnam', TGroupBy groupBy = 0) {
        fDataSources.push_back(MakeDataSource(sortBy, groupBy));
        return fDataSources.back().get();
    }
    // Creates the folder on disk in the temporary directory. Loops call it again with the same
    // name and get the folder that is already there.
    TRENode Folder(const char* name) { return nodetest::NodeAt(fDir.dir(name)); }
    TRENode File(const char* name) { return nodetest::NodeAt(fDir.file(name)); }

    rovantest::TempDir fDir;
    fs::path fRoot;
    TRENode fFolder;
    // The container of the latest Controller() call; tests change its answers and read its
    // notices.
    TQORef<TestContainer> fContainer;
    std::vector<TQORef<TestContainer>> fContainers;
    std::vector<TQORef<TestBrowserViewController>> fControllers;
    std::vector<TQORef<RV_TBrowserViewDataSource>> fDataSources;
};

// ---------------------------------------------------------------------------------------------
// Life cycle and data-source hook-up

TEST_F(BrowserViewControllerTest, ResolvedPathKeepsWhatCannotBeResolvedWithoutWaiting) {
    const TRENode inner = Folder("inner");
    fDir.symlink("to inner", fRoot / "inner");
    fDir.symlink("to nothing", fRoot / "missing");
    struct Case {
        const char* element;
        TRENode expected; // the nil node: the element itself
    } cases[] = {
        {"inner", TRENode()},
        {"to inner", inner},
        {"to nothing", TRENode()},
    };
    for (const Case& c : cases) {
        const TRENode element = nodetest::NodeAt(fRoot / c.element);
        // The link with a missing target must still give a node of its own, otherwise that case
        // would have nothing to keep.
        ASSERT_TRUE(element) << c.element;
        TestBrowserViewController* controller = Controller({fFolder, element});
        // The path as given keeps the link; the resolved path differs from it where a link could
        // be followed. For "to inner" targetPath() ends in the link while target() is the folder
        // inner; for "to nothing" both are the link.
        EXPECT_EQ(controller->targetPath(), (TRENodeVector{fFolder, element})) << c.element;
        EXPECT_EQ(controller->resolvedTargetPath().front(), fFolder) << c.element;
        EXPECT_EQ(controller->target(), c.expected ? c.expected : element) << c.element;
        EXPECT_EQ(controller->settingsNode(), controller->target()) << c.element;
    }
}

TEST_F(BrowserViewControllerTest, GroupingByNameCountsAsNoGrouping) {
    const std::pair<TGroupBy, bool> cases[] = {{0, false}, {'pnam', false}, {'kind', true}, {'ludt', true}};
    for (const auto& [groupBy, grouping] : cases) {
        TestBrowserViewController* controller = Controller({fFolder}, groupBy);
        // The key is an integer made of its four characters, so a failure message shows a number:
        // 'kind' prints as 1802071652, which is 0x6B696E64.
        EXPECT_EQ(controller->isGrouping(), grouping) << groupBy;
    }
}

TEST_F(BrowserViewControllerTest, TheSameDataSourceIsObservedOnceAndNilStops) {
    TestBrowserViewController* controller = Controller({fFolder});
    RV_TBrowserViewDataSource* dataSource = DataSource();
    controller->setDataSource(dataSource);
    controller->setDataSource(dataSource);
    EXPECT_EQ(controller->dataSource(), dataSource);
    PostDataSourceChange(dataSource);
    // Setting the same data source twice must not add a second observer; if it did, this one post
    // would be counted as 2.
    EXPECT_EQ(controller->fChanges, 1);
    EXPECT_EQ(controller->fBatches, 1u);
    EXPECT_EQ(fContainer->notices.viewDidSyncToDataSource.size(), 1u); // after dataSourceChanged:

    // Another data source's notifications do not reach the controller.
    PostDataSourceChange(DataSource());
    // The second data source posts the same notification name, so the count staying at 1 shows
    // that the controller listens by sender and not by name alone.
    EXPECT_EQ(controller->fChanges, 1);

    controller->setDataSource(nullptr);
    EXPECT_EQ(controller->dataSource(), nullptr);
    // The former data source is still alive and still posts; what has gone is the controller's
    // observation of it.
    PostDataSourceChange(dataSource);
    EXPECT_EQ(controller->fChanges, 1);
    EXPECT_EQ(fContainer->notices.viewDidSyncToDataSource.size(), 1u);
}

TEST_F(BrowserViewControllerTest, TheViewSettingsFollowOnlyTheCurrentContainer) {
    TestBrowserViewController* controller = Controller({fFolder});
    // Both containers are made for the same folder, so their settings differ as objects and not by
    // node. The comparisons below depend on that identity.
    TQORef<TestContainer> first = fContainer;
    EXPECT_EQ(controller->viewSettings(), first->viewSettings());
    TQORef<TestContainer> second = MakeContainer(fFolder);
    fContainers.push_back(second);
    controller->setContainerController(second.get());
    EXPECT_EQ(controller->viewSettings(), second->viewSettings());

    // The former container's replaced settings no longer reach the controller; the current one's do.
    auto replace = [](TestContainer* container, const TRENode& node) {
        TQORef<RV_TNodeViewSettings> settings = AdoptQORef((new RV_TNodeViewSettings)->initWithNode(node));
        // The new settings are assigned inside the change block so that observers of the
        // "viewSettings" key hear of it. Assigning answers.viewSettings by itself would tell
        // nobody, and the controller could not follow.
        QOChangeValueForKey(container, QOSTR("viewSettings"),
                            [&] { container->answers.viewSettings = settings; });
    };
    replace(first.get(), fFolder);
    EXPECT_EQ(controller->viewSettings(), second->viewSettings());
    replace(second.get(), fFolder);
    EXPECT_EQ(controller->viewSettings(), second->viewSettings());
    EXPECT_NE(controller->viewSettings(), first->viewSettings());
}

TEST_F(BrowserViewControllerTest, MinimumSizeConstraintsSitOnTheViewTheStyleSizes) {
    const std::pair<TViewStyle, bool> cases[] = {
        {'clmv', true}, {'medv', true}, {'icnv', false}, {'Nlsv', false}, {'none', false}};
    for (const auto& [style, onBrowserView] : cases) {
        TestBrowserViewController* controller = Controller({fFolder}, 0, style);
        // The styles 'clmv' and 'medv' carry the constraints on the browser view itself; the other
        // three carry them on the scroll view.
        QOView* expected = onBrowserView ? controller->browserView() : controller->scrollView();
        ASSERT_NE(expected, nullptr);
        QOArray* constraints = controller->minimumSizeConstraints();
        ASSERT_NE(constraints, nullptr) << style;
        ASSERT_EQ(constraints->count(), 2u) << style;
        // The width constraint comes first and the height second; the checks below rely on this
        // order.
        auto* width = qo_cast<QOLayoutConstraint>(constraints->objectAtIndex(0));
        auto* height = qo_cast<QOLayoutConstraint>(constraints->objectAtIndex(1));
        ASSERT_TRUE(width && height);
        EXPECT_EQ(width->firstItem(), expected) << style;
        EXPECT_EQ(height->firstItem(), expected) << style;
        EXPECT_EQ(TString(width->identifier()), TString("Browser View Min Width"));
        EXPECT_EQ(TString(height->identifier()), TString("Browser View Min Height"));
        // The width holds at 1000 while the height has 510, so the height can give way to a
        // stronger constraint and the width cannot.
        EXPECT_EQ(width->priority(), 1000);
        EXPECT_EQ(height->priority(), 510);
        EXPECT_EQ(width->relation(), QOLayoutRelationGreaterThanOrEqual);
        EXPECT_EQ(height->relation(), QOLayoutRelationGreaterThanOrEqual);
        EXPECT_TRUE(width->isActive() && height->isActive());
        const QOSize minimum = controller->minimumViewSize();
        EXPECT_EQ(width->constant(), minimum.width);
        EXPECT_EQ(height->constant(), minimum.height);
        // The scroll view's insets are the controller's from now on.
        EXPECT_FALSE(controller->scrollView()->automaticallyAdjustsContentInsets());
    }
}

TEST_F(BrowserViewControllerTest, AWindowGetsTheViewsMinimumSizeForFullScreen) {
    TestBrowserViewController* controller = Controller({fFolder});
    TQORef<QOWindow> window = rvtabletest::MakeWindow(QORect{{100, 100}, {500, 400}});
    // The full-screen sizes are not set by the test: moving the controller's view into the window
    // is what makes the controller pass them on.
    window->contentView()->addSubview(controller->view());
    const QOSize minimum = controller->minimumViewSize();
    EXPECT_EQ(window->minFullScreenContentSize().width, minimum.width);
    EXPECT_EQ(window->minFullScreenContentSize().height, minimum.height);
    // The largest finite double stands for no upper limit, so only the minimum restricts the
    // window.
    EXPECT_EQ(window->maxFullScreenContentSize().width, std::numeric_limits<double>::max());
    EXPECT_EQ(window->maxFullScreenContentSize().height, std::numeric_limits<double>::max());
    // The window is a local and goes away when the test body ends, before the fixture tears the
    // controller down. Taking the view out first keeps it from going away with its window still
    // around it.
    controller->view()->removeFromSuperview();
}

// The open-child-list events a recorder heard, sorted.
std::vector<std::string> ChildListUpdates(nodetest::RecordingObserver& recorder) {
    std::vector<std::string> updates;
    // rfind with start position 0 can match only at the beginning, so this is a starts-with test.
    // Sorting makes the result independent of the order of arrival. Duplicates are kept on
    // purpose: a folder relisted twice would appear twice and fail the comparison.
    for (const std::string& call : recorder.Calls())
        if (call.rfind("NodeOpenChildListUpdated", 0) == 0) updates.push_back(call);
    std::sort(updates.begin(), updates.end());
    return updates;
}

TEST_F(BrowserViewControllerTest, FlippingShowAllFilesRelistsEachOpenContainerOnce) {
    nodetest::Labels labels;
    const TRENode a = Folder("a"), b = Folder("b");
    labels.Set(a, "a");
    labels.Set(b, "b");
    labels.Set(fFolder, "root");
    auto recorder = MakeShared<nodetest::RecordingObserver>(labels);
    for (const TRENode& node : {fFolder, a, b})
        ASSERT_EQ(recorder->StartObservingNode(node, 0x3), kNodeNoErr);

    // Stays alive through the whole test, so the later flips reach two controllers. One without
    // open containers must add no events of its own.
    TestBrowserViewController* idle = Controller({fFolder});
    RV_TUserDefaults::toggleShowAllFilesWithoutWritingPref();
    rovantest::DrainMainRunLoop();
    EXPECT_TRUE(ChildListUpdates(*recorder).empty()) << "no container open";

    TestBrowserViewController* controller = Controller({fFolder});
    // The folder a is opened with two uses, yet each flip below has to give it one event and not
    // two.
    controller->openContainers({a, b, a});
    for (int flip = 0; flip < 2; ++flip) {
        // Drops the events of the previous flip, and in the first round anything that opening the
        // containers caused, so each comparison covers one flip.
        recorder->Clear();
        RV_TUserDefaults::toggleShowAllFilesWithoutWritingPref();
        rovantest::DrainMainRunLoop();
        EXPECT_EQ(ChildListUpdates(*recorder),
                  (std::vector<std::string>{"NodeOpenChildListUpdated(a)", "NodeOpenChildListUpdated(b)"}))
            << "flip " << flip;
    }
    // The setting is shared by the whole process. One flip with nothing open and two in the loop
    // make three; this fourth one makes the count even, which restores the starting value.
    RV_TUserDefaults::toggleShowAllFilesWithoutWritingPref(); // back to where the test began
    (void)idle;
    // Stops with the same 0x3 mask the observation was started with.
    recorder->StopObservingNodes({fFolder, a, b}, 0x3);
}

TEST_F(BrowserViewControllerTest, TearDownRunsOnceAndLaterNotificationsDoNothing) {
    TestBrowserViewController* controller = Controller({fFolder});
    RV_TBrowserViewDataSource* dataSource = DataSource();
    controller->setDataSource(dataSource);
    controller->bindViewSettings();
    const TRENode a = Folder("a");
    controller->openContainer(a);
    EXPECT_TRUE(controller->HasThumbnailController());
    // Kept for the comparison after tear-down, when the bound settings change to 'modd' and the
    // controller must not follow.
    const TSortBy sortBy = controller->sortBy();

    controller->aboutToTearDown();
    EXPECT_TRUE(controller->isTornDown());
    EXPECT_EQ(controller->dataSource(), nullptr);
    EXPECT_FALSE(controller->isContainerOpen(a)); // cleared without closing
    EXPECT_FALSE(controller->HasThumbnailController());
    EXPECT_EQ(controller->scrollView()->delegate(), nullptr);
    // Tear-down empties the controller's own records but does not give back the use in the shared
    // manager, so the count is still 1 and the test has to give it back at its end.
    EXPECT_EQ(ManagerCount(a), 1);

    PostDataSourceChange(dataSource);
    PostPreferenceChange(UDefaults::RegistryID(171));
    fContainer->viewSettings()->setSortBy('modd');
    EXPECT_EQ(controller->fChanges, 0);
    EXPECT_EQ(controller->sortBy(), sortBy);
    // The single query comes from openContainer(). A controller still following the new sort key
    // would have asked for the options again.
    EXPECT_EQ(controller->fOptionQueries, 1);

    // A second tear-down changes nothing.
    const TRENode edited = File("edited");
    // The edited node and the newly opened container are traces a second clean-up would wipe, as
    // the first one emptied the open containers. Finding both afterwards shows that the second
    // call returned early.
    controller->setNodeBeingEdited(edited);
    controller->openContainer(a);
    controller->aboutToTearDown();
    EXPECT_EQ(controller->nodeBeingEdited(), edited);
    EXPECT_TRUE(controller->isContainerOpen(a));
    controller->closeContainer(a);
    // The count goes 1, 2, 1: one use left by the first tear-down, a second from the open after
    // it, and closeContainer() gives back just its own.
    EXPECT_EQ(ManagerCount(a), 1); // the use left by the first tear-down
    // The manager is a shared instance that outlives the test, so the remaining use is closed by
    // hand to leave nothing for later tests.
    TOpenContainerManager::Instance()->CloseContainer(a);
    fControllers.clear();
}

TEST_F(BrowserViewControllerTest, DataSourceHookUpFollowsAFolderTsan) {
    for (int i = 0; i < 20; ++i)
        fDir.file("f" + std::to_string(i));
    TestBrowserViewController* controller = Controller({fFolder});
    RV_TBrowserViewDataSource* dataSource = DataSource();
    controller->setDataSource(dataSource);
    controller->openTarget();
    ASSERT_TRUE(SpinMainRunLoopUntil([&] {
        // The lock is taken inside the condition and released at the end of each check. Held
        // across the wait, it would keep the worker from writing the very children being waited
        // for.
        StQOReadLock lock(dataSource);
        return dataSource->numberOfSortedChildrenForContainerNode(fFolder) == 20;
    }));
    EXPECT_GE(controller->fChanges, 1);
    // Each handled change is followed by one sync notice to the container, so the two counts have
    // to agree at whatever number of changes the 20 files arrived in.
    EXPECT_EQ(fContainer->notices.viewDidSyncToDataSource.size(), size_t(controller->fChanges));

    // Changes on disk reach the controller through the worker.
    for (int i = 20; i < 40; ++i)
        fDir.file("f" + std::to_string(i));
    ASSERT_TRUE(SpinMainRunLoopUntil([&] {
        StQOReadLock lock(dataSource);
        return dataSource->numberOfSortedChildrenForContainerNode(fFolder) == 40;
    }));
    const int before = controller->fChanges;
    EXPECT_GT(before, 1);

    // Torn down while more is in flight: nothing reaches it afterwards.
    for (int i = 40; i < 60; ++i)
        fDir.file("f" + std::to_string(i));
    // Called straight after the files are written, without running the main loop in between, so
    // their changes are still to be delivered.
    bvctest::TearDown(controller, nullptr);
    const int atTearDown = controller->fChanges;
    // A second controller on the same data source proves that the late changes did go out: the
    // wait reaches 60 while the first controller's count stands still. It is not kept in
    // fControllers, so the test tears it down itself.
    auto other = MakeController({fFolder}, fContainer.get());
    other->setDataSource(dataSource);
    other->openTarget();
    ASSERT_TRUE(SpinMainRunLoopUntil([&] {
        StQOReadLock lock(dataSource);
        return dataSource->numberOfSortedChildrenForContainerNode(fFolder) == 60;
    }));
    EXPECT_EQ(controller->fChanges, atTearDown);
    bvctest::TearDown(other.get(), nullptr);
    fControllers.clear();
}

// ---------------------------------------------------------------------------------------------
// Open containers and observer options

TEST_F(BrowserViewControllerTest, AContainerIsOpenedOncePerController) {
    TestBrowserViewController* controller = Controller({fFolder});
    RV_TBrowserViewDataSource* dataSource = DataSource();
    controller->setDataSource(dataSource);
    const TRENode a = Folder("a"), b = Folder("b");

    // Open A twice, close once: still open with one use.
    EXPECT_TRUE(controller->openContainer(a));
    EXPECT_FALSE(controller->openContainer(a));
    EXPECT_FALSE(controller->closeContainer(a));
    EXPECT_EQ(controller->RecordOf(a).useCount, 1u);
    EXPECT_EQ(ManagerCount(a), 1);
    // The data source applies an open or close later than the call, so isContainerNode() is
    // meaningful only after a flush.
    Flush(dataSource);
    EXPECT_TRUE(dataSource->isContainerNode(a));
    EXPECT_TRUE(controller->closeContainer(a));
    EXPECT_FALSE(controller->isContainerOpen(a));

    // [B, B] in one call: opened once, counted twice.
    EXPECT_EQ(controller->openContainers({b, b}), (TRENodeVector{b}));
    EXPECT_EQ(controller->RecordOf(b).useCount, 2u);
    EXPECT_EQ(ManagerCount(b), 1);

    // Closing [A, B] with only B open, once: B closed for good, A ignored.
    EXPECT_TRUE(controller->closeContainers({a, b}).empty());
    EXPECT_EQ(controller->closeContainers({a, b}), (TRENodeVector{b}));
    EXPECT_EQ(ManagerCount(b), 0);
    EXPECT_TRUE(controller->openedContainers().empty());
    Flush(dataSource);
    EXPECT_FALSE(dataSource->isContainerNode(a));
    EXPECT_FALSE(dataSource->isContainerNode(b));
}

TEST_F(BrowserViewControllerTest, OpeningHandsTheOptionsToTheDataSourceAndClosingTheSameOnes) {
    TestBrowserViewController* controller = Controller({fFolder}, 0, 'icnv');
    RV_TBrowserViewDataSource* dataSource = DataSource();
    controller->setDataSource(dataSource);
    // Set before opening, so the key already counts when the options are worked out at the open
    // and no later adjustment is needed.
    controller->setSortBy('logs');
    controller->openTarget();
    // 0x3 is the part every folder gets in these tests; sorting the icon view by 'logs' adds 0x4,
    // which makes 0x7.
    EXPECT_EQ(controller->RecordOf(fFolder).notificationOptions, 0x3u | 0x4u);
    Flush(dataSource);
    EXPECT_TRUE(dataSource->isContainerNode(fFolder));
    // The library is asked to stop exactly what it was asked to start.
    controller->closeTarget();
    EXPECT_TRUE(controller->closingTarget());
    Flush(dataSource);
    EXPECT_FALSE(dataSource->isContainerNode(fFolder));
}

TEST_F(BrowserViewControllerTest, SortingIconsBySizeObservesFolderSizes) {
    const TRENode a = Folder("a");
    struct Case {
        TViewStyle style;
        TSortBy sortBy;
        bool calculateAllSizes;
        bool bit4;
    } cases[] = {
        {'icnv', 'logs', false, true}, {'icnv', 'modd', true, false}, {'Nlsv', 'logs', false, false},
        {'Nlsv', 'modd', true, true},  {'clmv', 'logs', true, false},
    };
    for (const Case& c : cases) {
        TestBrowserViewController* controller = Controller({fFolder}, 0, c.style);
        controller->setDataSource(DataSource()); // options are adjusted only with a data source
        controller->openContainer(a);
        // Taken before the key and the setting change, so a bit found later comes from the
        // adjustment and not from the open.
        EXPECT_EQ(controller->RecordOf(a).notificationOptions & 0x4u, 0u);
        fContainer->viewSettings()->setListViewCalculateAllSizes(c.calculateAllSizes);
        controller->setSortBy(c.sortBy); // adjusts the options of every open container
        EXPECT_EQ((controller->RecordOf(a).notificationOptions & 0x4u) != 0, c.bit4)
            << c.style << " " << c.sortBy;
        EXPECT_EQ(controller->RecordOf(a).notificationOptions & 0x3u, 0x3u);
    }
}

TEST_F(BrowserViewControllerTest, OnlyNameSortingLeavesBit32OffForNodesOutsideTheFileSystem) {
    const TRENode search = nodetest::VirtualNode("search", kNodeIsQuery | kNodeIsContainer);
    const TRENode folder = Folder("a");
    // The case rests on the search being a virtual node; without that the 0x20 check below would
    // test nothing.
    ASSERT_TRUE(search.NodeIsAll(kNodeIsVirtual));
    const std::pair<TSortBy, bool> cases[] = {
        {'dnam', false}, {'modd', true}, {'logs', true}, {'kind', true}};
    for (const auto& [sortBy, bit32] : cases) {
        TestBrowserViewController* controller = Controller({fFolder});
        controller->setDataSource(DataSource());
        controller->openContainers({search, folder});
        controller->setSortBy(sortBy);
        // The folder is opened in the same call as the search but lies in the file system, so it
        // must stay without 0x20 for all four keys.
        EXPECT_EQ((controller->RecordOf(search).notificationOptions & 0x20u) != 0, bit32) << sortBy;
        EXPECT_EQ(controller->RecordOf(folder).notificationOptions & 0x20u, 0u) << sortBy;
    }
}

TEST_F(BrowserViewControllerTest, ASearchIsNeverObservedForSizesOrSearchAttributes) {
    const TRENode search = nodetest::VirtualNode("search", kNodeIsQuery | kNodeIsContainer);
    struct Case {
        TViewStyle style;
        TSortBy sortBy;
        TGroupBy groupBy;
        bool listSettings;
    } cases[] = {
        {'icnv', 'logs', 0, false},
        {'icnv', 'ludt', 0, false},
        {'Nlsv', 'dnam', 0, true},
        {'Nlsv', 'dnam', 'ludt', false},
    };
    for (const Case& c : cases) {
        TestBrowserViewController* controller = Controller({search}, c.groupBy, c.style);
        RV_TBrowserViewDataSource* dataSource = DataSource('dnam', c.groupBy);
        controller->setDataSource(dataSource);
        // Settings and sort key are in place before the containers open, so the options come
        // straight from the open.
        fContainer->viewSettings()->setListViewCalculateAllSizes(c.listSettings);
        fContainer->viewSettings()->setListViewShowDateLastOpened(c.listSettings);
        controller->setSortBy(c.sortBy);
        const TRENode folder = Folder("a");
        controller->openContainers({search, folder});
        // 0xC covers the two bits 0x4 and 0x8. The search must have neither; for the folder it is
        // enough that the case turns on one of them.
        EXPECT_EQ(controller->RecordOf(search).notificationOptions & 0xCu, 0u) << c.style << " " << c.sortBy;
        // The same settings do turn the bits on for a folder.
        EXPECT_NE(controller->RecordOf(folder).notificationOptions & 0xCu, 0u) << c.style << " " << c.sortBy;
        // Every round uses the same two nodes with a new controller, so the uses are given back
        // before the next round.
        controller->closeContainers({search, folder});
    }
}

// A container of its own that needs a forced refresh and counts the refreshes it is asked for.
class RemoteNode : public TCustomNode {
public:
    TRENode GetSource() const override { return ClientNode(); }
    TRENode FindChild(const TString&) const override { return TRENode(); }
    // Returns just those of the asked-for flags that apply. For a node made with false, asking for
    // kNodeIsQuery gives 0; made with true, the same question gives the flag back.
    NodeKindFlags NodeIs(NodeKindFlags mask) const override {
        return mask & (kNodeIsVirtual | kNodeIsVisible | kNodeIsFullyFormed | kNodeIsContainer |
                       (fSearch ? NodeKindFlags(kNodeIsQuery) : NodeKindFlags(0)));
    }
    TRENode GetParent() const override { return TRENode(); }
    TRENode GetVolume() const override { return TRENode(); }
    TString Name() const override { return TString("remote"); }
    TIconRef Icon(uint32_t, uint32_t, int16_t*, bool) const override { return TIconRef(); }
    bool IconIsFetched() const override { return true; }
    // There is no iterator to hand out: the node counts as a container but lists no children.
    std::unique_ptr<ICustomNodeIterator> NewIterator(const TNodeObserver*, FetchProperties, IterateOver,
                                                     std::atomic<bool>*) const override {
        return nullptr;
    }
    bool RequiresForcedSynching() const override { return true; }
    void Sync() override { ++fSyncs; }

    int fSyncs = 0;
    bool fSearch = false;

protected:
    // Protected, so instances come from TCustomNode::MakeInstance. It returns the node as first
    // and this object as second, which is how the test reads the counter.
    explicit RemoteNode(bool search) : fSearch(search) {}
};

// What decides is the controller's target, not the kind of the open containers. With the search as
// target even the plain remote node is left alone; with an ordinary folder as target the open
// search is synchronised as well.
TEST_F(BrowserViewControllerTest, ActivatingTheWindowOfASearchSynchronisesNothing) {
    auto remote = TCustomNode::MakeInstance<RemoteNode>(false);
    auto search = TCustomNode::MakeInstance<RemoteNode>(true);
    const TRENode local = Folder("local");
    for (bool searching : {true, false}) {
        // Both nodes are shared by the two rounds, so the counters start again at 0 each time.
        remote.second->fSyncs = search.second->fSyncs = 0;
        TestBrowserViewController* controller = Controller({searching ? search.first : fFolder});
        controller->openContainers({remote.first, search.first, local});
        controller->windowDidBecomeMain(nullptr);
        EXPECT_EQ(remote.second->fSyncs, searching ? 0 : 1);
        EXPECT_EQ(search.second->fSyncs, searching ? 0 : 1);
        controller->closeContainers({remote.first, search.first, local});
    }
}

// ---------------------------------------------------------------------------------------------
// Sorting and grouping

TEST_F(BrowserViewControllerTest, TheSortKeyFollowsTheViewSettingsAndTheSameKeyChangesNothing) {
    TestBrowserViewController* controller = Controller({fFolder});
    controller->setDataSource(DataSource());
    controller->openContainer(Folder("a"));
    // Opening the folder already asked for its options, so later counts are taken relative to
    // this. With one container open, each key change that takes effect adds one query.
    const int afterOpen = controller->fOptionQueries;
    // Changed before binding, so binding itself has to pick up the current key and not wait for
    // the next change.
    fContainer->viewSettings()->setSortBy('modd');
    controller->bindViewSettings();
    EXPECT_EQ(controller->sortBy(), TSortBy('modd'));
    EXPECT_EQ(controller->fOptionQueries, afterOpen + 1);
    // The controller already holds this key, so nothing is adjusted and the query count stays put.
    controller->setSortBy('modd');
    EXPECT_EQ(controller->fOptionQueries, afterOpen + 1);

    fContainer->viewSettings()->setSortBy('logs');
    EXPECT_EQ(controller->sortBy(), TSortBy('logs'));
    EXPECT_EQ(controller->fOptionQueries, afterOpen + 2);

    // While the first settings are applied, the key is stored without effect.
    controller->setInitialConfigInProgress(true);
    controller->setSortBy('kind');
    controller->setInitialConfigInProgress(false);
    EXPECT_EQ(controller->sortBy(), TSortBy('kind'));
    EXPECT_EQ(controller->fOptionQueries, afterOpen + 2);

    controller->unbindViewSettings();
    // After unbinding, the container's settings no longer reach the controller, which keeps
    // 'kind'.
    fContainer->viewSettings()->setSortBy('dnam');
    EXPECT_EQ(controller->sortBy(), TSortBy('kind'));
}

TEST_F(BrowserViewControllerTest, OnlyAGroupedViewReSortsFromHereAndRevealsNothing) {
    const TRENode file = File("a.txt");
    for (TGroupBy groupBy : {TGroupBy('kind'), TGroupBy(0)}) {
        TestBrowserViewController* controller = Controller({fFolder}, groupBy);
        RV_TBrowserViewDataSource* dataSource = DataSource('dnam', groupBy);
        controller->setDataSource(dataSource);
        // Gives a reveal something to show; with an empty selection the check at the end would
        // prove nothing.
        controller->fSelection = {file};
        controller->setSortBy('modd');
        // With grouping the controller passes the new key on to its data source. Without grouping
        // the data source keeps 'dnam', even though the controller itself has taken 'modd'.
        EXPECT_EQ(dataSource->sortBy(), groupBy ? TSortBy('modd') : TSortBy('dnam')) << groupBy;
        Flush(dataSource);
        rovantest::DrainMainRunLoop();
        EXPECT_TRUE(controller->fRevealed.empty()) << groupBy;
    }
}

TEST_F(BrowserViewControllerTest, AReSortWithNothingToChangeOnlyCallsTheCompletion) {
    struct Case {
        const char* what;
        bool dataSource;
        TSortBy sortBy;
        bool increasing;
        // True when the completion has to run before the call returns, which happens when key and
        // direction both match what the data source holds.
        bool completedAtOnce;
        TSortBy sortByAfter;
    } cases[] = {
        {"equal", true, 'dnam', true, true, 'dnam'},
        {"another key", true, 'modd', true, false, 'modd'},
        {"another direction", true, 'dnam', false, false, 'dnam'},
        {"no data source", false, 'modd', true, false, 0},
    };
    for (const Case& c : cases) {
        TestBrowserViewController* controller = Controller({fFolder});
        RV_TBrowserViewDataSource* dataSource = DataSource();
        if (c.dataSource) controller->setDataSource(dataSource);
        const bool increasing = c.increasing;
        // The answer holds its own copy of the direction. The container lives until the fixture's
        // TearDown, longer than the table of cases.
        fContainer->answers.sortInIncreasingOrder = [increasing](TSortBy) { return increasing; };
        int completions = 0;
        controller->resortDataSource_withSortBy_completionHandler(false, c.sortBy,
                                                                  [&completions] { ++completions; });
        EXPECT_EQ(completions, c.completedAtOnce ? 1 : 0) << c.what;
        if (!c.dataSource) {
            // Without a data source the completion is dropped, not delayed: flushing the
            // unconnected one does not bring it out either.
            Flush(dataSource);
            EXPECT_EQ(completions, 0) << c.what;
            continue;
        }
        // A busy count of zero means that no re-sort was started. In the other cases the work is
        // still under way here, although the new key and direction can already be read.
        EXPECT_EQ(dataSource->busyStateRefCountForTesting() == 0, c.completedAtOnce) << c.what;
        EXPECT_EQ(dataSource->sortBy(), c.sortByAfter) << c.what;
        EXPECT_EQ(dataSource->isSortInIncreasingOrder(), c.increasing) << c.what;
        ASSERT_TRUE(SpinMainRunLoopUntil([&] { return completions == 1; })) << c.what;
        // A second run of the completion could still be on its way when the wait ends, so
        // everything is flushed before the count is checked again.
        Flush(dataSource);
        EXPECT_EQ(completions, 1) << c.what;
    }
}

TEST_F(BrowserViewControllerTest, ToggleFoldersFirstReSortsAndRevealsTheSelection) {
    const TRENode file = File("a.txt");
    for (bool selected : {true, false}) {
        TestBrowserViewController* controller = Controller({fFolder});
        RV_TBrowserViewDataSource* dataSource = DataSource();
        controller->setDataSource(dataSource);
        controller->openTarget();
        Flush(dataSource);
        if (selected) controller->fSelection = {file};
        // The container's answer has to change first: the notification carries no value and just
        // makes the controller ask again.
        fContainer->answers.sortFoldersFirst = [](TSortBy, TGroupBy) { return true; };
        PostPreferenceChange(UDefaults::RegistryID(171));
        EXPECT_TRUE(dataSource->isSortFoldersFirst());
        if (selected) {
            ASSERT_TRUE(SpinMainRunLoopUntil([&] { return !controller->fRevealed.empty(); }));
            // One reveal of the selected file, with the select flag false: the row is brought into
            // view and the selection itself is not set again.
            EXPECT_EQ(controller->fRevealed, (std::vector<TRENodeVector>{{file}}));
            EXPECT_EQ(controller->fRevealSelects, (std::vector<bool>{false}));
        } else {
            Flush(dataSource);
            rovantest::DrainMainRunLoop();
            EXPECT_TRUE(controller->fRevealed.empty());
        }
        // Once torn down, the completion of a re-sort in flight reveals nothing.
        controller->fRevealed.clear();
        controller->fSelection = {file};
        // The opposite of the first answer, so that there is a real change and a re-sort is under
        // way when the controller is torn down on the next lines.
        fContainer->answers.sortFoldersFirst = [](TSortBy, TGroupBy) { return false; };
        PostPreferenceChange(UDefaults::RegistryID(171));
        bvctest::TearDown(controller, nullptr);
        Flush(dataSource);
        rovantest::DrainMainRunLoop();
        EXPECT_TRUE(controller->fRevealed.empty());
    }
}

TEST_F(BrowserViewControllerTest, GroupNodeOfNodeIsTheGroupThatListsIt) {
    const TRENode text = File("a.txt");
    Folder("sub");
    // Lies in sub, which is never opened here, so no group of the target can list it.
    const TRENode elsewhere = nodetest::NodeAt(fDir.file("sub/b.txt"));
    TestBrowserViewController* controller = Controller({fFolder}, 'kind');
    RV_TBrowserViewDataSource* dataSource = DataSource('dnam', 'kind');
    controller->setDataSource(dataSource);
    controller->openTarget();
    ASSERT_TRUE(SpinMainRunLoopUntil([&] {
        StQOReadLock lock(dataSource);
        // The folder holds two items, a.txt and sub; looking up a group before both are listed
        // could find none.
        return dataSource->numberOfGroupedChildrenForContainerNode_countGroups(fFolder, false) == 2;
    }));
    // Held to the end of the test, so that all lookups read the same state and the group returned
    // by reference is not changed by the worker meanwhile.
    StQOReadLock lock(dataSource);
    const TRENode& group = controller->groupNodeOfNode(text);
    ASSERT_TRUE(group);
    EXPECT_TRUE(controller->nodeIsGroupNode(group));
    EXPECT_TRUE(controller->isKnownContainer(group));
    EXPECT_TRUE(dataSource->isNode_childOfContainerNode(text, group));
    EXPECT_FALSE(controller->groupNodeOfNode(elsewhere));
    EXPECT_FALSE(controller->groupNodeOfNode(TRENode()));
    controller->setGrouping(false);
    // Switching grouping off takes effect at once: the same file has no group any more, and the
    // node that was a group a moment ago no longer counts as one.
    EXPECT_FALSE(controller->groupNodeOfNode(text));
    EXPECT_FALSE(controller->nodeIsGroupNode(group));
}

TEST(ArrangeByMenuItem, AHiddenItemGetsItsTitleBackUnlessANewOneWasSet) {
    struct Case {
        const char* what;
        const char* setWhileHidden; // null: none
        const char* titleAfterShowing;
    } cases[] = {
        {"hidden and shown", nullptr, "Name"},
        {"retitled while hidden", "Kind", "Kind"},
    };
    for (const Case& c : cases) {
        TQORef<RV_TArrangeByMenuItem> item = AdoptQORef(static_cast<RV_TArrangeByMenuItem*>(
            (new RV_TArrangeByMenuItem)
                ->initWithTitle_action_keyEquivalent(QOSTR("Name"), QOSel(), nullptr)));
        // Hiding blanks the visible title and sets the old one aside for showing again.
        item->setHidden(true);
        EXPECT_TRUE(item->isHidden());
        EXPECT_EQ(TString(item->title()), TString("")) << c.what;
        // A second hide must not set the title aside again: it is blank by now and would replace
        // "Name", so showing the item would bring back an empty title.
        item->setHidden(true); // no change: nothing more is kept
        // A title set while the item is hidden wins over the one set aside: "Kind" stays and
        // "Name" is not brought back.
        if (c.setWhileHidden) item->setTitle(QOString::stringWithUTF8String(c.setWhileHidden));
        item->setHidden(false);
        EXPECT_FALSE(item->isHidden());
        EXPECT_EQ(TString(item->title()), TString(c.titleAfterShowing)) << c.what;
        EXPECT_EQ(item->attributedTitle(), nullptr) << c.what;
        // Shown twice: nothing is restored a second time.
        item->setTitle(QOSTR(""));
        // The item is already visible and its title is empty on purpose. If the old title were
        // still set aside, or an empty title were taken as the sign of a hidden item, "Name" would
        // come back here.
        item->setHidden(false);
        EXPECT_EQ(TString(item->title()), TString("")) << c.what;
    }
}

} // namespace
