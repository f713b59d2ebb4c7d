// The sidebar view controller and its outline in an offscreen window, over the sidebar model on
// scripted sidebar containers, on the fake clock: zones in their order and stored disclosure, the
// local copy that a collapsed zone keeps until it is expanded, a zone that empties, suspended and
// nested repopulation, the scroll position and zone states across a repopulation, disclosure keys
// written by hand only, the zone order changed by another process, the media types mask; and the
// outline's clicks (in an inactive window, with Command, never taking the keyboard focus) and its
// accessibility write.

#include "Cloud/RV_TNimbraAccountManager.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Defaults/QODistributedNotificationCenter.h"
#include "Platform/Defaults/QOPreferences.h"
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/NodeServices/NSSidebarStores.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAccessibility.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOPanel.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/UDefaults.h"
#include "Sidebar/RV_TSidebarItemCell.h"
#include "Sidebar/RV_TSidebarView.h"
#include "Sidebar/RV_TSidebarViewController.h"
#include "Sidebar/TSidebarController.h"
#include "support/ChildProcess.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace nodetest;

namespace {

using RegistryID = UDefaults::RegistryID;

// The second process's roles (ROVAN_SIDEBARVIEW_CHILD), run before the test framework starts:
// "order" stores the zone order devices, tags, favorites, cloud drive, media browser and
// announces it as every process does; "otherkey" stores the same order without announcing it and
// then announces a change of another key. Each ends with 0 for success.
struct SbViewRoleDispatch {
    // The namespace-scope object declared with this struct runs the constructor during static
    // initialisation, so a child process does its work and leaves through _exit before main is
    // reached. In the ordinary test process the variable is unset and the constructor returns at
    // once.
    SbViewRoleDispatch() {
        const char* role = std::getenv("ROVAN_SIDEBARVIEW_CHILD");
        if (!role) return;
        const std::vector<TSidebarZone> order{1, 3, 2, 4, 5};
        if (std::string(role) == "order") {
            SetSidebarZoneOrder(order);
            _exit(0);
        }
        // This role stores the new order for real but announces a different key. A controller that
        // reloaded on any announcement would therefore pick up the new order, which is what makes
        // the "no reload" expectation in the zone order test meaningful.
        if (std::string(role) == "otherkey") {
            std::vector<TString> texts;
            std::vector<const QOObject*> names;
            for (TSidebarZone zone : order)
                texts.push_back(SidebarZoneOrderName(zone));
            // The array is built from bare pointers, so texts has to outlive names and stay
            // unchanged until arrayWithObjects_count has run.
            for (const TString& text : texts)
                names.push_back(text.StringRef());
            QOArray* array = QOArray::arrayWithObjects_count(names.data(), names.size());
            RV_TUserDefaults::setArray_forRegID(reinterpret_cast<KFArrayRef>(array), RegistryID(304));
            // The write has to reach the store before the announcement goes out. A failed write
            // ends with 1, which the waiting test sees as a non-zero exit code.
            if (!RV_TUserDefaults::synchronize(QOClassMsg{})) _exit(1);
            QODistributedNotificationCenter::defaultCenter()->postNotificationName_object(
                kRovanPreferencesChangedNotification, QOSTR("SidebarPlacesSectionDisclosedState"));
            _exit(0);
        }
        // An unknown role ends with 2 rather than falling through, so a misspelt role fails the
        // waiting test instead of running the whole suite again inside the child.
        _exit(2);
    }
} gSbViewRoleDispatch;

// Only the target is set; the other fields of the spec keep their defaults.
ns::SidebarItemSpec SbViewItem(const TRENode& target) {
    ns::SidebarItemSpec spec;
    spec.target = target.GetNodeRef();
    return spec;
}

// A delegate for the window: no recents question of its own, and a hook run whenever the
// favorites zone is read (the controller asks whether to show recents then).
class TSbViewDelegate : public QOObject, public TSidebarViewControllerDelegate {
    QO_CLASS(TSbViewDelegate, QOObject)
public:
    // The window reports no target and no path, so the selections these tests check come from the
    // clicks they send and not from a location the window shows.
    TRENode target() const override { return TRENode(); }
    TRENode originalNodeForNode(const TRENode& node) const override { return node; }
    TRENode targetForOriginalNode(const TRENode& node) const override { return node; }
    TRENode sidebarTarget() const override { return TRENode(); }
    TRENodeVector targetPath() const override { return {}; }
    // This is the tests' probe for whether the favorites were read: they compare the counter
    // before and after an action. The method is const, hence the mutable counter. The count goes
    // up before the hook runs, so a hook that causes another read is counted as well.
    bool shouldShowRecents() const override {
        ++fFavoritesReads;
        if (fOnFavoritesRead) fOnFavoritesRead();
        return true;
    }
    bool tagsColumnIsVisible() const override { return false; }
    bool isBackupBrowser() const override { return false; }
    bool isSnapshotImageBrowser() const override { return false; }
    TString backupBrowserSnapshotPath() const override { return TString(); }
    bool isTheNimbraNode(const TRENode&) const override { return false; }
    bool handleOptivWithEvent(QOEvent*) override { return false; }
    // Opening does nothing, so a click cannot change a target and the tests can look at selection
    // and reported rows alone.
    void openLocation_origin(const TRENode&, ISpawnOrigin*) override {}
    TRENodeVector reduceRootedPath(const TRENodeVector& path) const override { return path; }
    uint32_t viewStyle() const override { return 'Nlsv'; }

    mutable int fFavoritesReads = 0;
    std::function<void()> fOnFavoritesRead;

protected:
    ~TSbViewDelegate() override = default;
};

QO_DEFINE_CLASS(TSbViewDelegate, QOObject)
QO_ADOPTS(TSidebarViewControllerDelegate)
QO_END_CLASS

// The controller with its clicks and accessibility selections recorded.
class TSbViewRecordingController : public RV_TSidebarViewController {
    QO_CLASS(TSbViewRecordingController, RV_TSidebarViewController)
public:
    // Neither override calls the base class, so a hit is recorded but opens nothing. The selection
    // itself is made by the outline and can still be checked after a click.
    void rowHit(QOInteger row) override { fRowHits.push_back(row); }
    void axRowHit(QOInteger row) override { fAxRowHits.push_back(row); }
    std::vector<QOInteger> fRowHits;
    std::vector<QOInteger> fAxRowHits;

protected:
    ~TSbViewRecordingController() override = default;
};

QO_DEFINE_CLASS(TSbViewRecordingController, RV_TSidebarViewController)
QO_END_CLASS

constexpr RegistryID kSbViewDisclosureIDs[] = {RegistryID(50), RegistryID(52), RegistryID(56), RegistryID(57),
                                               RegistryID(58)};

// One sidebar in a window of its own.
struct SbViewWindow {
    // Members are destroyed in reverse order, so the controller's reference is dropped before the
    // window's. The outline is borrowed from the controller and must not be used once the
    // controller is gone.
    TQORef<QOWindow> window;
    TQORef<TSbViewRecordingController> controller;
    RV_TSidebarView* outline() const { return controller->sidebar(); }
};

// A test fills the scripted containers, calls Open for one or more windows over the one shared
// model, changes something, calls Settle and then compares the outline, the controller's local
// copy and the model. Preferences that decide the first state have to be stored before Open,
// because the controller populates itself there.
class SidebarViewController : public NodeFactoryTest {
protected:
    void SetUp() override {
        NodeFactoryTest::SetUp();
        toolkittest::ResetApplication();
        // The fake clock is in place before the model and the controllers are made, and TearDown
        // removes it after they are gone, so their delayed work runs on it for their whole life.
        fClock = std::make_unique<rovantest::ScopedFakeClock>();
        RV_TNimbraAccountManager::SetStateForTesting({});
        for (OSType code : kCodes)
            ns::UseScriptedSidebarContainerForTesting(code, true);
        // The disclosure keys must be absent, not just true: one test expects objectForRegID to
        // give null until a zone is opened or closed by hand. As the tests use them, 50 belongs to
        // zone 1, 52 to zone 2 and 57 to zone 3.
        for (RegistryID id : kSbViewDisclosureIDs)
            RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, id);
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, RegistryID(304));
        RV_TUserDefaults::synchronize(QOClassMsg{});
        // The result is dropped; the call is made for its effect and has to come after key 304 is
        // removed, so that an order stored by an earlier test does not carry over. TearDown
        // repeats the same pair of steps.
        SidebarZoneOrder(true);
        // The names run from F100 to F139. Three digits throughout keep the alphabetical order
        // equal to the index order, and the display name test relies on index 0 being F100.
        for (int i = 0; i < 40; i++) {
            const std::string name = "F" + std::to_string(100 + i);
            fDir.tree({name + "/"});
            fFolders.push_back(NodeAt(fDir / name));
        }
        fDelegate = AdoptQORef(new TSbViewDelegate);
    }
    void TearDown() override {
        // The order matters: controllers are torn down while their windows and the model still
        // exist, then the windows go, then the fixture's model reference and the shared instance.
        // The containers lose their scripts last, after a drain has run what was still queued, so
        // no late change reaches a live controller.
        for (SbViewWindow& w : fWindows) {
            TearDownViewController(w.controller.get());
            w.window->orderOut(nullptr);
        }
        fWindows.clear();
        fModel.reset();
        TSidebarController::Finalize();
        Drain();
        for (OSType code : kCodes)
            ns::UseScriptedSidebarContainerForTesting(code, false);
        RV_TNimbraAccountManager::SetStateForTesting({});
        for (RegistryID id : kSbViewDisclosureIDs)
            RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, id);
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, RegistryID(304));
        SidebarZoneOrder(true);
        fClock.reset();
        toolkittest::ResetApplication();
        NodeFactoryTest::TearDown();
    }

    // The given list replaces the container's whole content, so an empty vector empties it. The
    // change is not waited for: once the model exists, the caller has to call Settle before
    // expecting the model or an outline to show it.
    static void Fill(OSType code, const std::vector<TRENode>& targets) {
        std::vector<ns::SidebarItemSpec> items;
        for (const TRENode& target : targets)
            items.push_back(SbViewItem(target));
        ns::ReplaceSidebarItems(ns::SidebarContainer(code), items);
    }
    // The range is not checked, so from + count must not exceed the 40 folders made in SetUp.
    // Folders(30, 2), for example, gives F130 and F131.
    std::vector<TRENode> Folders(size_t from, size_t count) const {
        return std::vector<TRENode>(fFolders.begin() + static_cast<long>(from),
                                    fFolders.begin() + static_cast<long>(from + count));
    }
    // The first drain handles what is already queued, the spin lets delayed work fall due on the
    // fake clock, and the second drain handles what that work queued in turn.
    void Settle(double seconds = 0.2) {
        Drain();
        rovantest::SpinMainRunLoopFor(seconds);
        Drain();
    }
    // The model is made on first use, so a test can fill containers and store preferences before
    // it exists. The wait after creation lets it read them before anyone asks for its lists.
    TSidebarController& Model() {
        if (!fModel) {
            fModel = TSidebarController::Instance(true);
            Settle();
        }
        return *fModel;
    }
    // A sidebar in a key window (or in a panel that becomes key only when it must), populated.
    SbViewWindow& Open(double height = 400, bool inactivePanel = false) {
        Model();
        SbViewWindow w;
        // Each further window is moved 50 points to the right: the first starts at x = 100, the
        // second at x = 150.
        const QORect content = QOMakeRect(100 + 50.0 * fWindows.size(), 100, 220, height);
        if (inactivePanel) {
            auto* panel = static_cast<QOPanel*>(
                (new QOPanel)
                    ->initWithContentRect_styleMask_backing_defer(content, QOWindowStyleMaskTitled,
                                                                  QOBackingStoreBuffered, false));
            // With this flag a click on a row does not make the panel the key window, which lets a
            // test click into an inactive window and have it stay inactive.
            panel->setBecomesKeyOnlyIfNeeded(true);
            w.window = AdoptQORef(static_cast<QOWindow*>(panel));
        } else {
            w.window = AdoptQORef((new QOWindow)
                                      ->initWithContentRect_styleMask_backing_defer(
                                          content, QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
        }
        w.controller = AdoptQORef(static_cast<TSbViewRecordingController*>(
            (new TSbViewRecordingController)
                ->init_frame_containerLayoutManager(fDelegate.get(), w.window->contentView()->bounds(),
                                                    nullptr)));
        w.window->contentView()->addSubview(w.controller->view());
        // orderFront shows the panel without making it key, while the ordinary window is made key.
        // The click tests depend on this difference.
        if (inactivePanel)
            w.window->orderFront(nullptr);
        else
            w.window->makeKeyAndOrderFront(nullptr);
        // Population comes after the view is in a visible window, and the wait after it lets the
        // rows settle before the test measures or clicks them.
        w.controller->initialSidebarPopulation();
        Settle();
        fWindows.push_back(std::move(w));
        return fWindows.back();
    }

    // The zones of the outline's top level, in order.
    static std::vector<TSidebarZone> TopZones(const SbViewWindow& w) {
        // A null item stands for the outline's root. Children that are not numbers are left out,
        // so the result holds zone headers alone, in display order.
        std::vector<TSidebarZone> zones;
        RV_TSidebarView* outline = w.outline();
        for (QOInteger i = 0; i < outline->numberOfChildrenOfItem(nullptr); i++)
            if (QONumber* number = qo_cast<QONumber>(outline->child_ofItem(i, nullptr)))
                zones.push_back(number->intValue());
        return zones;
    }
    // The nodes the outline shows under a zone (none while it is collapsed).
    static std::vector<TRENode> Shown(const SbViewWindow& w, TSidebarZone zone) {
        std::vector<TRENode> nodes;
        RV_TSidebarView* outline = w.outline();
        QONumber* item = QONumber::numberWithInt(zone);
        // A missing zone and a collapsed one both give an empty list, so a test that has to tell
        // them apart also checks TopZones or Expanded. The lookup relies on a number made here
        // matching the outline's own item for the same zone.
        if (outline->rowForItem(item) < 0 || !outline->isItemExpanded(item)) return nodes;
        for (QOInteger i = 0; i < outline->numberOfChildrenOfItem(item); i++)
            nodes.push_back(w.controller->nodeForItem(outline->child_ofItem(i, item)));
        return nodes;
    }
    static bool Expanded(const SbViewWindow& w, TSidebarZone zone) {
        QONumber* item = QONumber::numberWithInt(zone);
        // The row is checked first, so a zone that is not shown counts as not expanded. The
        // controller's isZoneExpanded answers true in that case, and the two must not be swapped
        // in a test.
        return w.outline()->rowForItem(item) >= 0 && w.outline()->isItemExpanded(item);
    }
    // The centre of a row's rectangle (or of a part of it) in the window.
    static QOPoint InWindow(const SbViewWindow& w, QORect rect) {
        // Converting to a null view gives window coordinates, which mouse events use. A converted
        // rectangle at (10, 40) of size 200 by 20 gives the point (110, 50).
        const QORect r = w.outline()->convertRect_toView(rect, nullptr);
        return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
    }
    static void ClickRow(const SbViewWindow& w, QOInteger row, QOEventModifierFlags flags = 0) {
        const QOPoint p = InWindow(w, w.outline()->rectOfRow(row));
        // The mouse-up is queued before the mouse-down is sent, because handling the mouse-down
        // may track the mouse and wait for further events before it returns. With no mouse-up
        // waiting, that tracking would have nothing to end it.
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, p, w.window.get(), flags), false);
        QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, p, w.window.get(), flags));
        rovantest::DrainMainRunLoop();
    }
    // A click on a zone header's disclosure triangle, as the user opens or closes a zone.
    static void ClickDisclosure(const SbViewWindow& w, TSidebarZone zone) {
        RV_TSidebarView* outline = w.outline();
        const QOInteger row = outline->rowForItem(QONumber::numberWithInt(zone));
        // A failed assertion here returns from this helper and not from the calling test, so
        // callers check the zone's state again after the click.
        ASSERT_GE(row, 0) << "zone " << zone;
        const QORect triangle = outline->frameOfOutlineCellAtRow(row);
        ASSERT_FALSE(QORectIsEmpty(triangle)) << "zone " << zone;
        toolkittest::Click(InWindow(w, triangle), w.window.get());
        rovantest::DrainMainRunLoop();
    }
    // The row comes straight from the outline and is negative when the node has none, for instance
    // in a collapsed zone. Not going through the controller lets a test compare the controller's
    // own row lookup with it.
    static QOInteger RowOf(const SbViewWindow& w, const TRENode& node) {
        return w.outline()->rowForItem(node.GetRVNode());
    }

    // As the tests use them, 'vols' feeds zone 1, 'favs' zone 2, 'proj' and 'dtag' together zone
    // 3, and 'cldd' zone 4. Zone 5, the media browser, has no container here and is driven by the
    // media types mask.
    static constexpr OSType kCodes[] = {'favs', 'vols', 'proj', 'dtag', 'cldd'};
    std::unique_ptr<rovantest::ScopedFakeClock> fClock;
    rovantest::TempDir fDir;
    std::vector<TRENode> fFolders;
    std::shared_ptr<TSidebarController> fModel;
    TQORef<TSbViewDelegate> fDelegate;
    std::deque<SbViewWindow> fWindows; // references stay valid as windows are added
};

// -- Zones: order, disclosure, adds, emptiness.

TEST_F(SidebarViewController, ZonesComeInTheirOrderAndStoredDisclosureAndAZoneThatGainsItemsJoinsAtItsPlace) {
    RV_TUserDefaults::setBool_forRegID(false, RegistryID(50)); // devices stored closed
    Fill('favs', Folders(0, 2));
    Fill('dtag', Folders(2, 2));
    Fill('proj', Folders(2, 2));
    SbViewWindow& w = Open();
    // Default order: favorites, cloud drive, devices, media browser, tags; zones with items only.
    EXPECT_EQ(TopZones(w), (std::vector<TSidebarZone>{2, 3}));
    EXPECT_EQ(w.controller->localZones(), (std::vector<TSidebarZone>{2, 3}));
    EXPECT_TRUE(Expanded(w, 2));
    EXPECT_TRUE(Expanded(w, 3));
    EXPECT_EQ(Shown(w, 2), Model().FavoriteNodes(true));
    EXPECT_EQ(w.controller->zoneIndexInDataSourceCopy(4), -1);
    EXPECT_TRUE(w.controller->isZoneExpanded(4)) << "a zone not shown answers as the root";
    EXPECT_EQ(w.controller->zoneList(4).size(), 0u);

    // Devices gain an item: the header goes between favorites and tags, closed as stored.
    Fill('vols', Folders(4, 1));
    Settle();
    // The full default order is 2, 4, 1, 5, 3. Zones 4 and 5 have no items and drop out, which
    // leaves 2, 1, 3: the new zone is inserted at its place and not appended.
    EXPECT_EQ(TopZones(w), (std::vector<TSidebarZone>{2, 1, 3}));
    EXPECT_FALSE(Expanded(w, 1));
    EXPECT_EQ(w.controller->zoneList(1), Model().LocationNodes());
    EXPECT_EQ(w.controller->zoneForItem(Model().LocationNodes()[0].GetRVNode()), 1);
    EXPECT_EQ(RV_TUserDefaults::boolForRegID(RegistryID(50)), false) << "the controller's own collapse";
}

TEST_F(SidebarViewController, ACollapsedZoneIgnoresAddsUntilTheUserExpandsIt) {
    Fill('favs', Folders(0, 2));
    SbViewWindow& w = Open();
    ASSERT_TRUE(Expanded(w, 2));
    ClickDisclosure(w, 2);
    ASSERT_FALSE(Expanded(w, 2));
    EXPECT_FALSE(RV_TUserDefaults::boolForRegID(RegistryID(52))) << "closed by hand: stored";

    int callbacks = 0;
    w.controller->setSidebarUpdateCallback([&] { ++callbacks; });
    Fill('favs', Folders(0, 3));
    Settle();
    // The model is checked first, to show that the change did arrive and that the shorter list
    // below is the controller's own copy holding back.
    ASSERT_EQ(Model().FavoriteNodes(true).size(), 3u);
    EXPECT_EQ(w.controller->zoneList(2).size(), 2u) << "the local copy keeps the old list";
    EXPECT_EQ(callbacks, 0) << "nothing at all happens for a collapsed zone";

    ClickDisclosure(w, 2);
    ASSERT_TRUE(Expanded(w, 2));
    EXPECT_EQ(Shown(w, 2), Model().FavoriteNodes(true)) << "expanding reads the fresh list";
    EXPECT_TRUE(RV_TUserDefaults::boolForRegID(RegistryID(52)));
}

TEST_F(SidebarViewController, AnEmptiedZoneGoesButExpandingItKeepsTheOldListWhenTheFreshOneIsEmpty) {
    Fill('favs', Folders(0, 1));
    Fill('vols', Folders(1, 2));
    SbViewWindow& w = Open();
    ASSERT_EQ(TopZones(w), (std::vector<TSidebarZone>{2, 1}));

    // Collapsed, the devices zone hears nothing; expanded again over an empty fresh list, it keeps
    // the rows it had.
    ClickDisclosure(w, 1);
    Fill('vols', {});
    Settle();
    // The fresh list is known to be empty here, so the two rows still shown after the zone is
    // expanded can only come from the controller's local copy.
    ASSERT_TRUE(Model().LocationNodes().empty());
    ClickDisclosure(w, 1);
    EXPECT_TRUE(Expanded(w, 1));
    EXPECT_EQ(Shown(w, 1).size(), 2u);

    // The next repopulation of the whole sidebar drops it.
    QONotificationCenter::defaultCenter()->postNotificationName_object(kNimbraOverQuotaChangeNotification,
                                                                       nullptr);
    Settle();
    EXPECT_EQ(TopZones(w), (std::vector<TSidebarZone>{2}));
    // The zone's entry is removed from the local copy altogether rather than left behind with an
    // empty list.
    EXPECT_EQ(w.controller->localDataSourceCopy().count(1), 0u);

    // An expanded zone that empties goes on its own notification.
    Fill('vols', Folders(3, 1));
    Settle();
    ASSERT_EQ(TopZones(w), (std::vector<TSidebarZone>{2, 1}));
    Fill('favs', {});
    Settle();
    EXPECT_EQ(TopZones(w), (std::vector<TSidebarZone>{1}));
    EXPECT_TRUE(Expanded(w, 1));
}

// -- Repopulation.

TEST_F(SidebarViewController, ASuspendedRepopulationIsOwedAndANestedOneDoesNotNest) {
    Fill('favs', Folders(0, 2));
    SbViewWindow& w = Open();
    // The zone is expanded, so without the hold its local list would have grown from two items to
    // four. The pending flag is what remembers that a repopulation is owed.
    w.controller->setSuspendRepopulation(true);
    Fill('favs', Folders(0, 4));
    Settle();
    EXPECT_EQ(w.controller->zoneList(2).size(), 2u);
    EXPECT_TRUE(w.controller->suspendedRepopulationPending());
    w.controller->setSuspendRepopulation(false);
    EXPECT_FALSE(w.controller->suspendedRepopulationPending());
    // There is no wait between lifting the hold and this check, so the owed repopulation has to
    // run inside setSuspendRepopulation(false).
    EXPECT_EQ(Shown(w, 2), Model().FavoriteNodes(true)) << "the owed repopulation ran when the hold ended";

    // Reading the favorites asks the delegate, which repopulates again from inside.
    int inner = 0;
    // The hook asks for a repopulation from within one. If that request ran, it would read the
    // favorites again and call the hook again without end; the bound of two calls below allows for
    // repeated reads in a single pass but not for recursion.
    fDelegate->fOnFavoritesRead = [&] {
        ++inner;
        EXPECT_TRUE(w.controller->isRepopulating());
        const size_t before = w.controller->localZones().size();
        w.controller->repopulateReadZoneOrderFromPrefs(true);
        EXPECT_EQ(w.controller->localZones().size(), before) << "nothing ran inside";
    };
    w.controller->repopulateReadZoneOrderFromPrefs(true);
    // The hook refers to locals of this test, so it is removed before they go out of scope and
    // before later reads of the favorites could call it.
    fDelegate->fOnFavoritesRead = nullptr;
    EXPECT_GE(inner, 1);
    EXPECT_LE(inner, 2);
    EXPECT_FALSE(w.controller->isRepopulating());
    // A nested request is dropped and not noted as owed, unlike one made during a hold.
    EXPECT_FALSE(w.controller->suspendedRepopulationPending());
    EXPECT_EQ(Shown(w, 2), Model().FavoriteNodes(true));
}

TEST_F(SidebarViewController, TheScrollPositionAndEveryZoneStateSurviveRepopulation) {
    Fill('favs', Folders(0, 30));
    Fill('vols', Folders(30, 2));
    Fill('dtag', Folders(32, 2));
    Fill('proj', Folders(32, 2));
    // At 160 points high the window cannot show more than thirty rows at once, so there is
    // something to scroll.
    SbViewWindow& w = Open(160);
    ASSERT_EQ(TopZones(w), (std::vector<TSidebarZone>{2, 1, 3}));
    // The tags header lies below the visible part, so it is scrolled into view before its triangle
    // is clicked.
    w.outline()->scrollRowToVisible(w.outline()->rowForItem(QONumber::numberWithInt(3)));
    ClickDisclosure(w, 3);
    ASSERT_FALSE(Expanded(w, 3));
    QOClipView* clip = w.outline()->enclosingScrollView()->contentView();
    clip->scrollToPoint({0, 120});
    // The position is read back instead of assumed to be 120, since the clip view may adjust the
    // point it is given. Being greater than zero shows that the outline really scrolled, without
    // which the comparisons below would prove nothing.
    const QOPoint origin = clip->bounds().origin;
    ASSERT_GT(origin.y, 0);

    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"one zone", [&] { Fill('favs', Folders(0, 31)); }},
        {"the whole sidebar",
         [] {
             QONotificationCenter::defaultCenter()->postNotificationName_object(
                 kNimbraOverQuotaChangeNotification, nullptr);
         }},
        {"a forced zone-order read", [&] { w.controller->repopulateReadZoneOrderFromPrefs(true); }},
    };
    // The cases build on each other: the 31st favorite added by the first is still there for the
    // other two, and the tags zone stays closed throughout.
    for (const Case& c : cases) {
        c.change();
        Settle();
        EXPECT_EQ(clip->bounds().origin.y, origin.y) << c.what;
        EXPECT_TRUE(Expanded(w, 2)) << c.what;
        EXPECT_TRUE(Expanded(w, 1)) << c.what;
        EXPECT_FALSE(Expanded(w, 3)) << c.what;
        EXPECT_EQ(Shown(w, 2), Model().FavoriteNodes(true)) << c.what;
    }
    // The key was written when the zone was closed by hand. It still reads false after three
    // repopulations, so restoring the zones did not overwrite it.
    EXPECT_FALSE(RV_TUserDefaults::boolForRegID(RegistryID(57)));
}

// -- Disclosure keys.

TEST_F(SidebarViewController, HandExpansionWritesItsKeyAndTheControllersOwnRestoringDoesNot) {
    Fill('favs', Folders(0, 1));
    Fill('dtag', Folders(1, 2));
    Fill('proj', Folders(1, 2));
    SbViewWindow& a = Open();
    SbViewWindow& b = Open();
    ASSERT_TRUE(Expanded(a, 3));
    ASSERT_TRUE(Expanded(b, 3));
    // The controllers opened every zone themselves, and a zone that appears later too: nothing
    // was written.
    Fill('vols', Folders(3, 1));
    Settle();
    ASSERT_TRUE(Expanded(a, 1));
    // The object is asked for and not the boolean, because a boolean alone could not tell a key
    // that was never written from one holding a value.
    for (RegistryID id : kSbViewDisclosureIDs)
        EXPECT_EQ(RV_TUserDefaults::objectForRegID(QOClassMsg{}, id), nullptr) << id;

    // Closed by hand in one window: the tags key, spelt as the store spells it, reads false.
    a.window->makeKeyAndOrderFront(nullptr);
    ClickDisclosure(a, 3);
    EXPECT_FALSE(Expanded(a, 3));
    // A stored disclosure is not pushed to windows that are already open: the second window keeps
    // its zone open until updateZoneExpandedState is called on it.
    EXPECT_TRUE(Expanded(b, 3));
    EXPECT_EQ(UDefaults::StrKey(RegistryID(57)), TString("SidebarTagsSctionDisclosedState"));
    QONumber* stored = qo_cast<QONumber>(RV_TUserDefaults::objectForRegID(QOClassMsg{}, RegistryID(57)));
    ASSERT_NE(stored, nullptr);
    EXPECT_FALSE(stored->boolValue());
    EXPECT_EQ(RV_TUserDefaults::objectForRegID(QOClassMsg{}, RegistryID(52)), nullptr);

    // The other window reloads everything and keeps its own states; the key stays.
    QONotificationCenter::defaultCenter()->postNotificationName_object(kNimbraOverQuotaChangeNotification,
                                                                       nullptr);
    Settle();
    EXPECT_TRUE(Expanded(b, 3));
    EXPECT_FALSE(Expanded(a, 3));
    EXPECT_FALSE(RV_TUserDefaults::boolForRegID(RegistryID(57)));

    // updateZoneExpandedState follows the stored states; opened by hand there, the key is true.
    b.controller->updateZoneExpandedState();
    EXPECT_FALSE(Expanded(b, 3));
    // Applying the stored states to every zone writes nothing either, so the key of the untouched
    // favorites zone is still absent.
    EXPECT_EQ(RV_TUserDefaults::objectForRegID(QOClassMsg{}, RegistryID(52)), nullptr);
    b.window->makeKeyAndOrderFront(nullptr);
    ClickDisclosure(b, 3);
    EXPECT_TRUE(Expanded(b, 3));
    EXPECT_TRUE(RV_TUserDefaults::boolForRegID(RegistryID(57)));
}

// -- Zone order and preferences.

TEST_F(SidebarViewController, AZoneOrderChangeFromAnotherProcessReordersAndAnotherKeyDoesNot) {
    Fill('favs', Folders(0, 1));
    Fill('vols', Folders(1, 1));
    Fill('dtag', Folders(2, 1));
    Fill('proj', Folders(2, 1));
    SbViewWindow& w = Open();
    ASSERT_EQ(TopZones(w), (std::vector<TSidebarZone>{2, 1, 3}));
    // This process writes out its own pending preference changes before a child starts, so a later
    // change of the stored order is the child's doing.
    ASSERT_TRUE(QOPreferences::SynchronizeAllPendingChanges());

    // The test's own observer shows that the first announcement has arrived. Without it, the
    // unchanged order could simply mean that nothing had been delivered yet.
    int heard = 0;
    QOObject* token = QODistributedNotificationCenter::defaultCenter()
                          ->addObserverForName_object_suspensionBehavior_usingBlock(
                              kRovanPreferencesChangedNotification, nullptr,
                              QONotificationSuspensionBehaviorDeliverImmediately, [&heard] { ++heard; });
    {
        rovantest::ChildProcess child("ROVAN_SIDEBARVIEW_CHILD", "otherkey", {});
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.wait(30), 0);
    }
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return heard >= 1; }, 30));
    Settle();
    // The store already holds the order 1, 3, 2, 4, 5 at this point, so the old order on screen
    // shows that the announced key was looked at.
    EXPECT_EQ(TopZones(w), (std::vector<TSidebarZone>{2, 1, 3})) << "another key: no reload";

    {
        rovantest::ChildProcess child("ROVAN_SIDEBARVIEW_CHILD", "order", {});
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.wait(30), 0);
    }
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Drain();
            // The stored order is 1, 3, 2, 4, 5; zones 4 and 5 have no items, which leaves 1, 3,
            // 2.
            return TopZones(w) == std::vector<TSidebarZone>{1, 3, 2};
        },
        30));
    // The observer's block refers to the local counter, so it has to be removed before the test
    // returns.
    QODistributedNotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(w.controller->localZones(), (std::vector<TSidebarZone>{1, 3, 2}));
    EXPECT_TRUE(Expanded(w, 1));
    EXPECT_TRUE(Expanded(w, 2));
    EXPECT_TRUE(Expanded(w, 3));
}

TEST_F(SidebarViewController, AStoredZoneOrderOfTheWrongTypeIsTheDefaultOrder) {
    RV_TUserDefaults::setObject_forRegID(QOClassMsg{}, QOSTR("tags"), RegistryID(304));
    Fill('favs', Folders(0, 1));
    Fill('vols', Folders(1, 1));
    Fill('dtag', Folders(2, 1));
    Fill('proj', Folders(2, 1));
    SbViewWindow& w = Open();
    // The forced read makes the controller go back to the stored value, a string where a list
    // belongs, and not rely on an order it already knows.
    w.controller->repopulateReadZoneOrderFromPrefs(true);
    EXPECT_EQ(TopZones(w), (std::vector<TSidebarZone>{2, 1, 3}));
}

TEST_F(SidebarViewController, TheMediaTypesMaskSetToItsValueDoesNothing) {
    Fill('favs', Folders(0, 1));
    SbViewWindow& w = Open();
    const int reads = fDelegate->fFavoritesReads;
    w.controller->setMediaBrowserShownTypes(w.controller->mediaBrowserShownTypes());
    EXPECT_FALSE(w.controller->isRepopulating());
    // A new value reloads the media browser zone only: the favorites are not read again.
    w.controller->setMediaBrowserShownTypes(1);
    // Nothing waits between the new mask and these checks, so the reload has to be finished when
    // the setter returns. An unchanged count shows that zone 2 was not read along with zone 5.
    EXPECT_EQ(fDelegate->fFavoritesReads, reads);
    EXPECT_EQ(w.controller->mediaBrowserShownTypes(), 1u);
    const TRENodeVector media = Model().MediaBrowserNodes(1);
    ASSERT_FALSE(media.empty());
    EXPECT_EQ(TopZones(w), (std::vector<TSidebarZone>{2, 5}));
    EXPECT_EQ(w.controller->zoneList(5), media);
    EXPECT_TRUE(Expanded(w, 5)) << "shown in its stored disclosure";
    // A mask of 0 leaves the media zone without items, and it is dropped like any other empty
    // zone.
    w.controller->setMediaBrowserShownTypes(0);
    EXPECT_EQ(TopZones(w), (std::vector<TSidebarZone>{2}));
}

TEST_F(SidebarViewController, AChangedItemReloadsItsRowAndOneWithoutARowReloadsEverything) {
    Fill('favs', Folders(0, 3));
    SbViewWindow& w = Open();
    int callbacks = 0;
    w.controller->setSidebarUpdateCallback([&] { ++callbacks; });
    const int reads = fDelegate->fFavoritesReads;
    const TRENode shown = Model().FavoriteNodes(true)[1];
    QONotificationCenter::defaultCenter()->postNotificationName_object(kSidebarItemsChangedNotification,
                                                                       shown.GetRVNode());
    // The notification is handled while it is being posted, so the counter can be compared at once
    // without a Settle.
    EXPECT_EQ(fDelegate->fFavoritesReads, reads) << "one row: the lists are not read again";
    EXPECT_EQ(RowOf(w, shown), w.controller->rowForNode(shown));

    // Folder 20 is in none of the filled containers and so has no row to reload, which sends the
    // controller down the path that reads everything again.
    QONotificationCenter::defaultCenter()->postNotificationName_object(kSidebarItemsChangedNotification,
                                                                       fFolders[20].GetRVNode());
    EXPECT_GT(fDelegate->fFavoritesReads, reads) << "no row: everything is read again";
    EXPECT_EQ(Shown(w, 2), Model().FavoriteNodes(true));
    EXPECT_EQ(callbacks, 0) << "the update callback is for added, removed and reordered items";
}

// Searches show under their names without the package's extension: the built-in Recents search
// under the name its package gives itself, a search of the user's under its file's name.
TEST_F(SidebarViewController, SearchFavouritesShowTheirDisplayNames) {
    const TRENode recents = TRENodeFactory::RecentsSearch();
    ASSERT_TRUE(recents);
    fDir.tree({"Notes.cannedSearch/Resources/"});
    const TRENode notes = NodeAt(fDir / "Notes.cannedSearch");
    Fill('favs', {recents, notes, fFolders[0]});
    SbViewWindow& w = Open();
    // The cells are brought up to date first because the lookup below passes false for
    // makeIfNecessary: it checks the views the outline made for itself and creates none for the
    // test.
    w.window->displayIfNeeded();
    const TRENodeVector favorites = Model().FavoriteNodes(true);
    ASSERT_EQ(favorites.size(), 3u);
    const std::vector<std::string> expected{"Recents", "Notes", "F100"};
    for (size_t i = 0; i < favorites.size(); i++) {
        const QOInteger row = RowOf(w, favorites[i]);
        ASSERT_GE(row, 0) << i;
        auto* cell =
            qo_cast<RV_TSidebarItemCell>(w.outline()->viewAtColumn_row_makeIfNecessary(0, row, false));
        ASSERT_TRUE(cell && cell->textField()) << i;
        QOString* shown = cell->textField()->stringValue();
        EXPECT_EQ(shown ? shown->utf8() : std::string(), expected[i]);
        // The model's name for the node must equal the text in the cell, so the display name rule
        // is checked at its source as well as on screen.
        KFStringRef named = Model().NameForNode(favorites[i]);
        EXPECT_EQ(named ? named->utf8() : std::string(), expected[i]);
    }
}

TEST_F(SidebarViewController, TearDownEndsTheObservationsAndTheOutlinesCalls) {
    Fill('favs', Folders(0, 1));
    SbViewWindow& w = Open();
    // The fixture's TearDown calls this again for the same controller, so tearing down has to
    // tolerate being repeated.
    TearDownViewController(w.controller.get());
    EXPECT_TRUE(w.controller->isTornDown());
    EXPECT_EQ(w.controller->delegate(), nullptr);
    EXPECT_EQ(w.outline()->dataSource(), nullptr);
    Fill('favs', Folders(0, 3));
    Settle();
    // The container now holds three items, but the local copy keeps the one it had, because the
    // controller no longer listens to the model.
    EXPECT_EQ(w.controller->zoneList(2).size(), 1u);
}

// -- The outline's clicks.

TEST_F(SidebarViewController, AClickInTheKeyWindowOpensAndInAnInactiveOneOnlySelects) {
    Fill('favs', Folders(0, 3));
    for (bool inactive : {false, true}) {
        SbViewWindow& w = Open(400, inactive);
        ASSERT_EQ(w.window->isKeyWindow(), !inactive);
        const TRENode second = Model().FavoriteNodes(true)[1];
        const QOInteger row = RowOf(w, second);
        // Row 0 is the favorites header, so the second favorite is at row 2 and a result of 0
        // could not be an item.
        ASSERT_GT(row, 0);
        ClickRow(w, row);
        EXPECT_EQ(w.controller->selectedNode(), second) << inactive;
        EXPECT_EQ(w.outline()->keyOnMouseDown(), !inactive);
        // In the key window the click is reported once with its row. In the inactive panel the row
        // is selected but nothing is reported, so nothing would be opened.
        EXPECT_EQ(w.controller->fRowHits, inactive ? std::vector<QOInteger>{} : std::vector<QOInteger>{row})
            << inactive;
        EXPECT_FALSE(w.outline()->handlingItemClick());
    }
}

TEST_F(SidebarViewController, ACommandClickKeepsTheSelectedPlaceAndADragIsNoCommandClick) {
    Fill('favs', Folders(0, 3));
    SbViewWindow& w = Open();
    const TRENodeVector favorites = Model().FavoriteNodes(true);
    const QOInteger first = RowOf(w, favorites[0]);
    ClickRow(w, first);
    ASSERT_EQ(w.controller->selectedNode(), favorites[0]);

    // In a table a Command-click on a selected row usually deselects it; here the selection has to
    // stay.
    ClickRow(w, first, QOEventModifierFlagCommand);
    EXPECT_EQ(w.controller->selectedNode(), favorites[0]) << "Command-click on the selected place";
    EXPECT_TRUE(w.outline()->shouldHandleCommandClickOnMouseUp());

    const QOInteger third = RowOf(w, favorites[2]);
    ClickRow(w, third, QOEventModifierFlagCommand);
    // The controller refuses a Command-click's selection (the window's target moves it later);
    // the clicked place is reported.
    EXPECT_EQ(w.controller->selectedNode(), favorites[0]) << "Command-click on another place";
    EXPECT_EQ(w.controller->fRowHits.back(), third);

    // A Command-press that moves before it is let go is a drag, not a Command-click; the click is
    // still reported when the mouse goes up.
    const QOPoint p = InWindow(w, w.outline()->rectOfRow(first));
    w.controller->fRowHits.clear();
    // Each event is posted at the front of the queue, so they are posted in reverse: the mouse-up
    // first, then the drag ahead of it. The outline receives mouse-down, drag, mouse-up. The 12
    // points are horizontal, so the pointer stays level with the same row.
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, {p.x + 12, p.y}, w.window.get(),
                                                QOEventModifierFlagCommand),
                             false);
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDragged, {p.x + 12, p.y}, w.window.get(),
                                                QOEventModifierFlagCommand),
                             false);
    QOApp->sendEvent(
        toolkittest::Mouse(QOEventTypeLeftMouseDown, p, w.window.get(), QOEventModifierFlagCommand));
    rovantest::DrainMainRunLoop();
    EXPECT_FALSE(w.outline()->shouldHandleCommandClickOnMouseUp());
    EXPECT_EQ(w.controller->fRowHits.size(), 1u);
}

TEST_F(SidebarViewController, AMouseDownNeverTakesTheKeyboardFocusButAKeyOrAProgramMay) {
    Fill('favs', Folders(0, 2));
    SbViewWindow& w = Open();
    auto field = AdoptQORef((new QOTextField)->initWithFrame(QOMakeRect(0, 0, 50, 20)));
    field->setEditable(true);
    w.window->contentView()->addSubview(field.get());
    ASSERT_TRUE(w.window->makeFirstResponder(field.get()));
    // The current responder is read back and not taken to be the field itself, since an editable
    // field may hand the focus to an editor of its own.
    QOResponder* before = w.window->firstResponder();

    ClickRow(w, RowOf(w, Model().FavoriteNodes(true)[1]));
    EXPECT_EQ(w.window->firstResponder(), before) << "the click selected but left the focus";
    EXPECT_EQ(w.controller->selectedNode(), Model().FavoriteNodes(true)[1]);
    EXPECT_TRUE(w.window->makeFirstResponder(w.outline())) << "a program may give it the focus";
    EXPECT_EQ(w.window->firstResponder(), w.outline());
}

TEST_F(SidebarViewController, TheSelectedRowsWriteSelectsOneRowAndReportsANonList) {
    Fill('favs', Folders(0, 3));
    SbViewWindow& w = Open();
    // The rows are laid out before their views are asked for, so that both row views exist when
    // they are passed as accessibility values.
    w.outline()->_tileIfNeeded();
    const QOInteger row = RowOf(w, Model().FavoriteNodes(true)[1]);
    QOTableRowView* rowView = w.outline()->rowViewAtRow_makeIfNecessary(row, true);
    QOTableRowView* other = w.outline()->rowViewAtRow_makeIfNecessary(row + 1, true);
    ASSERT_NE(rowView, nullptr);
    QOAccessibilityClearBadArgumentReports();
    struct Case {
        const char* what;
        QOObject* value;
        std::vector<QOInteger> hits;
        size_t reports;
    } cases[] = {
        {"one row", QOArray::arrayWithObject(rowView), {row}, 0},
        {"two rows", QOArray::arrayWithObjects({rowView, other}), {}, 0},
        {"no rows", QOArray::array(), {}, 0},
        {"no list", QOSTR("row"), {}, 1},
    };
    for (const Case& c : cases) {
        // Hits and reports are both cleared for each case, so every expected count stands for a
        // single write.
        w.controller->fAxRowHits.clear();
        QOAccessibilityClearBadArgumentReports();
        w.outline()->accessibilitySetValue_forAttribute(c.value, QOAccessibilitySelectedRowsAttribute);
        EXPECT_EQ(w.controller->fAxRowHits, c.hits) << c.what;
        EXPECT_EQ(QOAccessibilityBadArgumentReports().size(), c.reports) << c.what;
    }
}

TEST_F(SidebarViewController, RowViewsSelectionRectAndTheCaptureSwitch) {
    Fill('favs', Folders(0, 2));
    SbViewWindow& w = Open();
    RV_TSidebarView* outline = w.outline();
    EXPECT_TRUE(QORectIsEmpty(outline->selectionRect()));
    const QOInteger row = RowOf(w, Model().FavoriteNodes(true)[0]);
    ClickRow(w, row);
    const QORect selection = outline->selectionRect();
    // The selection rectangle spans the outline's full width, not just the cell's, while its top
    // edge is that of the selected row's cell.
    EXPECT_EQ(selection.size.width, outline->bounds().size.width);
    EXPECT_EQ(selection.origin.y, outline->frameOfCellAtColumn_row(0, row).origin.y);

    EXPECT_NE(qo_cast<RV_TSidebarItemCell>(outline->viewAtColumn_row_makeIfNecessary(0, row, true)), nullptr);
    EXPECT_NE(
        qo_cast<QOTextField>(outline->makeViewWithIdentifier_owner(kSidebarHeaderRowIdentifier, nullptr)),
        nullptr);
    // An identifier the outline does not know gives null, whereas the header identifier above
    // gives a text field even with a null owner.
    EXPECT_EQ(outline->makeViewWithIdentifier_owner(QOSTR("xSomethingElse"), nullptr), nullptr);
    EXPECT_TRUE(outline->_wantsUserCancelledOperationForDraggingSession(nullptr));
}

} // namespace
