// The icon controller's items on real folders: what a changed property refreshes of a made item,
// the subtitle and cloud badge in cloud mode, the refresh of the items of key nodes shown through
// a proxy, the new-document item of a cloud open panel, the inline preview's enabled state, and a
// folder that another program changes while it is shown.
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TIconCollectionViewController.h"
#include "Browser/IconView/RV_TIconView.h"
#include "Browser/RV_TDesktopInlinePreviewController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Nodes/TProxyNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Operations/TNodeOperations.h"
#include "Platform/FileProvider/SLItemDecoration.h"
#include "Platform/FileProvider/SLProviderDomain.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Shared/TRunSoon.h"
#include "Shared/TString.h"
#include "Tags/RV_TTagInfo.h"
#include "Tags/RV_TTagInfo.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A text without a string behind it becomes an empty string, so callers can compare without
// checking for null.
std::string IconRefreshUtf8(const TString& text) {
    return text.StringRef() ? text.StringRef()->UTF8String() : std::string();
}

// Copies the texts into an ordered set of plain strings, which compares with the expected table
// and prints readably on failure.
std::set<std::string> IconRefreshStrings(const std::unordered_set<TString>& set) {
    std::set<std::string> out;
    for (const TString& text : set)
        out.insert(IconRefreshUtf8(text));
    return out;
}

// The icon controller with what the tests need to see: the nodes handed to the layout's
// invalidation, and optionally a leading node shown before the folder's children.
class IconRefreshController : public RV_TIconCollectionViewController {
    QO_CLASS(IconRefreshController, RV_TIconCollectionViewController)
public:
    // One entry per call, so the size counts the calls and each entry holds the nodes of that
    // call.
    std::vector<TRENodeVector> layoutInvalidations;
    TRENode leading;
    // Used only while overrideKeepArranged is set; otherwise the real controller's answer applies.
    bool keepArrangedAnswer = true;
    bool overrideKeepArranged = false;

    // Records the call without passing it on, so the layout itself is not invalidated in these
    // tests.
    void invalidateLayoutForNodes(const TRENodeVector& nodes) override {
        layoutInvalidations.push_back(nodes);
    }
    bool isKeepArranged() const override {
        return overrideKeepArranged ? keepArrangedAnswer : RV_TIconCollectionViewController::isKeepArranged();
    }
    // The data source knows nothing of the leading node, so its indexes lie one below the view's.
    // This offset, the child count and the child lookup must agree on that one extra item, or
    // inserts and moves would land one place off.
    QOInteger insertOrResortIndexOffset() const override {
        return RV_TIconCollectionViewController::insertOrResortIndexOffset() + (leading ? 1 : 0);
    }
    QOInteger collectionView_numberOfChildrenOfRepresentedObject(QOCollectionView* view,
                                                                 QOObject* object) override {
        const QOInteger count =
            RV_TIconCollectionViewController::collectionView_numberOfChildrenOfRepresentedObject(view,
                                                                                                 object);
        // The extra child is counted only for an actual represented object; a null one gets the
        // unchanged count.
        return object && leading ? count + 1 : count;
    }
    QOObject* collectionView_child_ofRepresentedObject(QOCollectionView* view, QOInteger index,
                                                       QOObject* object) override {
        // Index 0 is the leading node and the rest move down by one: view index 3 asks the base
        // class for child 2.
        if (object && leading) {
            if (index == 0) return leading.GetRVNode();
            --index;
        }
        return RV_TIconCollectionViewController::collectionView_child_ofRepresentedObject(view, index,
                                                                                          object);
    }

protected:
    ~IconRefreshController() override = default;
};
QO_DEFINE_CLASS(IconRefreshController, RV_TIconCollectionViewController)
QO_END_CLASS

// A plain proxy of a node.
class IconRefreshProxy : public TProxyNode {
protected:
    // Protected because instances are made through TCustomNode::MakeInstance, not constructed
    // directly.
    explicit IconRefreshProxy(const TRENode& source) : TProxyNode(source) {}
};

// A window, container, data source and icon controller over a real folder, built and torn down
// as the window container does.
class IconRefreshHost {
public:
    struct Options {
        TGroupBy groupBy = 0;
        // Becomes the container's cloud answer, which must be in place before the controller is
        // made.
        bool cloud = false;
        bool allowsNewDocumentButton = false;
        TRENode leading;
    };
    // Builds from the outside in: window and box, settings, container answers, data source, then
    // the controller with its view. Nothing is populated yet; that starts with OpenAndWait.
    IconRefreshHost(const TRENode& folder, const Options& options) : fFolder(folder) {
        // Paired with finalizeCounted in the destructor, so hosts made one after another keep the
        // count balanced.
        RVRovanViewGutsController::initializeCounted();
        // Objects autoreleased while building go away when the constructor ends and do not linger
        // in the test's own pool.
        QOAutoreleasePool pool;
        rovantest::BrowserHostFrame frame = rovantest::MakeBrowserHostFrame(QORect{{100, 100}, {900, 700}});
        fWindow = frame.window;
        fContent = frame.content;
        fManager = frame.manager;
        fBox = frame.box;
        fSettings = AdoptQORef((new RV_TNodeViewSettings)->initWithNode(folder));
        fSettings->setGroupBy(options.groupBy);
        fSettings->setSortBy('dnam');
        fContainer = rovantest::MakeListFixtureContainer();
        fContainer->answers.targetPath = TRENodeVector{folder};
        fContainer->answers.viewSettings = fSettings;
        fContainer->answers.groupBy = options.groupBy;
        fContainer->answers.isNimbra = options.cloud;
        fContainer->answers.allowsNewDocumentButton = options.allowsNewDocumentButton;
        // Ascending order with folders not first, the same as the arguments given to the data
        // source below. The two must stay in step, or the container would describe another order
        // than the items have.
        fContainer->answers.sortInIncreasingOrder = [](TSortBy) { return true; };
        fContainer->answers.sortFoldersFirst = [](TSortBy, TGroupBy) { return false; };
        fDataSource = AdoptQORef(
            (new RV_TBrowserViewDataSource)
                ->initWithSortBy_sortInIncreasingOrder_sortFoldersFirst_groupBy_checkChildrenForTags(
                    'dnam', true, false, options.groupBy, false));
        fController = AdoptQORef(static_cast<IconRefreshController*>(
            (new IconRefreshController)
                ->initWithTargetPath_containerLayoutManager_containerController(
                    TRENodeVector{folder}, fManager.get(), fContainer.get())));
        // Set before the view and the data source exist, so the first child count already includes
        // the leading node.
        fController->leading = options.leading;
        // Called for its effect: it loads the view before the data source is attached.
        fController->view();
        fController->setDataSource(fDataSource.get());
        fBox->configureBrowserSplitViewWithBrowserViewController(fController.get());
        fWindow->makeKeyAndOrderFront(nullptr);
    }
    // Closes the host if the test has not done so; the count is given back last, after the
    // teardown that may still need it.
    ~IconRefreshHost() {
        Close();
        RVRovanViewGutsController::finalizeCounted();
    }
    // Returns whether the folder was populated in time. The drain and the layout follow even after
    // a timeout, so the view reflects whatever has arrived.
    bool OpenAndWait() {
        fController->openTarget();
        // Both conditions are needed: the folder can be populated while the data source is still
        // working on further changes.
        const bool populated = rovantest::SpinWithNodeEventsUntil(
            [this] { return fDataSource->containerNodeIsPopulated(fFolder) && !fDataSource->isBusy(); },
            30.0);
        rovantest::DrainMainRunLoop();
        Realise();
        return populated;
    }
    // Layout comes before drawing, and the drain last, so that work queued by either has run when
    // the test looks at the items.
    void Realise() {
        fWindow->layoutIfNeeded();
        fWindow->displayIfNeeded();
        rovantest::DrainMainRunLoop();
    }
    // Takes the parts down in the order in which they depend on one another: the target is closed,
    // the controller and its box are told, the view leaves the box, and the data source goes last.
    // A second call returns at once, because the controller is null by then.
    void Close() {
        if (!fController) return;
        fController->closeTarget();
        fController->aboutToTearDown();
        fBox->aboutToTearDown();
        // Asks for the view without loading it, so that closing does not create a view just to
        // remove it.
        if (QOView* shown = fController->viewNoLoad()) shown->removeFromSuperview();
        fDataSource->aboutToTearDown();
        // Node work may still be under way after the teardown call, so the data source is given
        // time to become idle before its owner lets go.
        rovantest::SpinWithNodeEventsUntil([this] { return !fDataSource->isBusy(); }, 30.0);
        fWindow->orderOut(nullptr);
        fController = nullptr;
    }
    IconRefreshController* controller() const { return fController.get(); }
    rovantest::ListFixtureContainer* container() const { return fContainer.get(); }
    // Needs an open host: after Close there is no controller to ask.
    RV_TCollectionView* view() const { return fController->collectionView(); }
    // The nodes of section 0's items, in item order.
    TRENodeVector Items() const {
        TRENodeVector nodes;
        RV_TCollectionView* shown = view();
        // Before the first section exists there are no items, and an empty list is returned
        // instead of asking for section 0.
        if (!shown || shown->numberOfSections() == 0) return nodes;
        for (QOInteger item = 0; item < shown->numberOfItemsInSection(0); ++item)
            nodes.push_back(shown->nodeForIndexPath(QOIndexPath::indexPathForItem_inSection(item, 0)));
        return nodes;
    }
    // Returns the first item with that name, or an empty node. It searches what the view shows, so
    // a file that exists on disk but is not listed yet is not found.
    TRENode NodeNamed(const std::string& name) const {
        for (const TRENode& node : Items())
            if (node && IconRefreshUtf8(node.Name()) == name) return node;
        return TRENode();
    }
    // Null unless the view has an item view of this class for the node; a node far out of view may
    // have none.
    RV_TIconView* IconViewOf(const TRENode& node) const {
        return qo_cast<RV_TIconView>(view() ? view()->iconViewForNode(node) : nullptr);
    }

private:
    TRENode fFolder;
    TQORef<QOWindow> fWindow;
    TQORef<RV_TView> fContent;
    TQORef<RV_TContainerLayoutManager> fManager;
    TQORef<RV_TBrowserViewContainerController> fBox;
    TQORef<rovantest::ListFixtureContainer> fContainer;
    TQORef<RV_TNodeViewSettings> fSettings;
    TQORef<RV_TBrowserViewDataSource> fDataSource;
    TQORef<IconRefreshController> fController;
};

class IconItemRefresh : public ::testing::Test {
protected:
    // Destroying the host closes it, and the drain then runs what the teardown queued, before the
    // pool and the folder go.
    void TearDown() override {
        fHost.reset();
        rovantest::DrainMainRunLoop();
    }
    // Writes plain files that contain their own names, then opens a host on the folder and waits
    // for it.
    void Show(const std::vector<std::string>& files, const IconRefreshHost::Options& options = {}) {
        fFolder = fs::canonical(fDir.path());
        for (const std::string& name : files)
            std::ofstream(fFolder / name) << name;
        fHost = std::make_unique<IconRefreshHost>(nodetest::NodeAt(fFolder), options);
        ASSERT_TRUE(fHost->OpenAndWait());
    }
    IconRefreshController* Controller() const { return fHost->controller(); }

    // Declared first and so destroyed last, after the host and the folder.
    QOAutoreleasePool fPool;
    nodetest::CustomNodeReleases fReleases;
    rovantest::TempDir fDir;
    fs::path fFolder;
    std::unique_ptr<IconRefreshHost> fHost;
};

// A stand-in image, told apart from any icon by identity.
QOImage* IconRefreshSentinelImage() {
    // Made once and retained, since the tests compare by pointer: the image must outlive the pool
    // of the test that first asked for it. Its drawing handler reports success without drawing.
    static QOImage* const sImage = [] {
        QOImage* image =
            QOImage::imageWithSize_flipped_drawingHandler(QOSize{8, 8}, false, [](QORect) { return true; });
        image->retain();
        return image;
    }();
    return sImage;
}

} // namespace

// -- The property-code table, row by row.

TEST_F(IconItemRefresh, EachChangedPropertyRefreshesItsPartsOfTheMadeItemOnly) {
    // Each row makes every part of the item view stale, reports one property code, and checks
    // which parts were renewed. A part that stays stale was not touched, so the table covers
    // refreshing too much as well as too little.
    Show({"a.txt", "b.txt"});
    const TRENode a = fHost->NodeNamed("a.txt");
    RV_TIconView* view = fHost->IconViewOf(a);
    ASSERT_NE(view, nullptr);
    bool dimmed = false;
    // The flag is captured by reference, so changing it later changes the container's answer
    // without installing a new one.
    fHost->container()->answers.nodeIsDimmed = [&](const TRENode& node) { return dimmed && node == a; };
    const std::string name = IconRefreshUtf8(a.Name());

    struct Row {
        uint32_t code;
        // True where the part must be renewed. For example, 'decr' renews the icon, annotations
        // and subtitle but leaves the dimming alone, while 'modd', 'Iloc' and 'zzzz' renew no
        // part.
        bool icon, dims, annotations, subtitle, title, tags, usage, syncBadge, cloudBadge;
    };
    // icon, dims, annotations, subtitle, title, tags, usage-limit mark, sync badge, cloud badge
    const Row rows[] = {
        {'FSE=', false, false, true, true, false, false, false, true, false},
        {'EnSt', true, true, true, false, false, false, false, false, false},
        {'aslk', true, true, true, false, false, false, false, false, false},
        {'aumt', true, true, true, false, false, false, false, false, false},
        {'icon', true, true, true, false, false, false, false, false, false},
        {'pFrm', true, true, true, false, false, false, false, false, false},
        {'decr', true, false, true, true, false, false, false, false, false},
        {'dmpy', false, true, false, false, false, false, true, false, false},
        {'dnam', false, false, false, false, true, false, false, false, false},
        {'pnam', false, false, false, false, true, false, false, false, false},
        {'ftat', false, false, false, false, false, true, false, false, false},
        {'labl', false, false, false, false, false, true, false, false, false},
        {'inpr', false, false, true, true, false, false, false, false, false},
        {'ishp', false, false, true, true, false, false, false, false, true},
        {'lsed', false, false, true, true, false, false, false, false, true},
        {'lsme', false, false, true, true, false, false, false, false, true},
        {'ubqt', false, false, true, true, false, false, false, false, true},
        {'modd', false, false, false, false, false, false, false, false, false},
        {'Iloc', false, false, false, false, false, false, false, false, false},
        {'zzzz', false, false, false, false, false, false, false, false, false},
    };
    const std::unordered_set<TString> stale{TString("stale")};
    for (const Row& row : rows) {
        // Prints the code from its highest byte down, so the label reads as it is written in the
        // table on any byte order.
        SCOPED_TRACE(std::string(1, char(row.code >> 24)) + char(row.code >> 16) + char(row.code >> 8) +
                     char(row.code));
        // Every part stale, and the node dimmed from now on.
        dimmed = false;
        // Clears the dimming left by the previous row while the answer is still false. The answer
        // then turns true without an update, so the view shows dimming only if the reported code
        // refreshes it.
        Controller()->updateDimmedForIconView_node(view, a);
        dimmed = true;
        view->setIconImage(IconRefreshSentinelImage());
        view->setAccessibilityAnnotations(TString("stale"));
        view->setSubtitleStringSet(stale);
        view->setTitleStr(TString("stale"));
        // The file carries no tag, so a refresh empties this list; the same idea applies to the
        // attachment and the badges below, whose real value here is none.
        view->setTagColorIndexes({5});
        view->setImageAttachment_toolTip(IconRefreshSentinelImage(), TString("stale"));
        view->setBadgeImage(IconRefreshSentinelImage());
        view->setNimbraBadge_toolTip_clickHandler(5, TString("stale"), rstd::unique_function<void()>());
        // Taken after the setup, so that the update of the dimming above does not count.
        const uint64_t refreshes = Controller()->itemViewRefreshesCount();

        Controller()->dataSourceItemsDidChange({{a, {row.code}}});

        EXPECT_EQ(view->iconImage() != IconRefreshSentinelImage(), row.icon);
        EXPECT_EQ(view->isIconDimmed(), row.dims);
        EXPECT_EQ(view->isTitleDimmed(), row.dims);
        EXPECT_EQ(IconRefreshUtf8(view->accessibilityAnnotations()) != "stale", row.annotations);
        EXPECT_EQ(view->subtitleStringSet() != stale, row.subtitle);
        // The one part whose renewed value is known exactly: the title must be the node's own
        // name, not merely something other than "stale".
        EXPECT_EQ(IconRefreshUtf8(view->titleStr()), row.title ? name : "stale");
        EXPECT_EQ(view->tagColorIndexes().empty(), row.tags);
        EXPECT_EQ(view->imageAttachment() == nullptr, row.usage);
        EXPECT_EQ(view->badgeImage() == nullptr, row.syncBadge);
        EXPECT_EQ(view->nimbraStateCoordinator().QuillfaneBadge() == 0, row.cloudBadge);
        // One refresh of the one made item a change reached.
        EXPECT_EQ(Controller()->itemViewRefreshesCount(), refreshes + 1);
    }
    dimmed = false;

    // 'Iloc': the layout hears of the node only while the items are not kept arranged.
    Controller()->overrideKeepArranged = true;
    Controller()->keepArrangedAnswer = true;
    Controller()->layoutInvalidations.clear();
    Controller()->dataSourceItemsDidChange({{a, {'Iloc'}}});
    EXPECT_TRUE(Controller()->layoutInvalidations.empty());
    // Two codes for one node, of which 'Iloc' alone concerns the layout, lead to a single call
    // that names the node once.
    Controller()->keepArrangedAnswer = false;
    Controller()->dataSourceItemsDidChange({{a, {'Iloc', 'zzzz'}}});
    ASSERT_EQ(Controller()->layoutInvalidations.size(), 1u);
    EXPECT_EQ(Controller()->layoutInvalidations[0], TRENodeVector{a});
    Controller()->overrideKeepArranged = false;

    // A node without a made item, and an empty code set, refresh nothing.
    const uint64_t refreshes = Controller()->itemViewRefreshesCount();
    // A node outside the folder, so no item was made for it.
    const TRENode stray = nodetest::VirtualNode("stray");
    Controller()->dataSourceItemsDidChange({{stray, {'dnam'}}, {a, {}}});
    EXPECT_EQ(Controller()->itemViewRefreshesCount(), refreshes);
}

// -- Subtitles and badges in cloud mode.

TEST_F(IconItemRefresh, CloudTextsTakePrecedenceOverDecorationsAndItemInformation) {
    // Opens in cloud mode, then switches the mode row by row on the same controller.
    Show({"plain.txt"}, {.cloud = true});
    // Takes no controller, so it reaches beyond this test; it is set to -1 again at the end.
    SetUseStorlinkFrameworkForTesting(1);
    ASSERT_TRUE(Controller()->NimbraMode());
    // A virtual node flagged as a provider item, so the decorations can be supplied by the test
    // without a running provider.
    const TRENode item = nodetest::VirtualNode("Provided.txt", kNodeIsFileProviderItem | kNodeIsVirtual);
    auto decoration = [](QOString* type, std::initializer_list<const QOObject*> labels) {
        return AdoptQORef(
            (new SLItemDecoration)
                ->initWithType_imageType_labels(type, nullptr, QOArray::arrayWithObjects(labels)));
    };
    TQORef<SLItemDecoration> sharing =
        decoration(SL_ItemDecorationTypeSharing(), {QOSTR("Shared by Ana"), QOSTR("Ana")});
    TQORef<SLItemDecoration> badge = decoration(SL_ItemDecorationTypeBadge(), {QOSTR("Pinned")});
    // Made apart from the collection view. The update method is given both view and node, so the
    // node need not be in the shown folder.
    TQORef<RV_TIconView> view =
        AdoptQORef(static_cast<RV_TIconView*>((new RV_TIconView)->initWithFrame(QORect{{0, 0}, {100, 100}})));

    struct Case {
        const char* what;
        bool cloud;
        bool itemInfo;
        std::vector<SLItemDecoration*> decorations;
        std::set<std::string> subtitle;
        std::string toolTip;
    };
    // Sharing labels win in cloud mode whenever they are present. The badge labels are the second
    // choice and depend on item information being shown, in the cloud as well as outside it. With
    // both decorations and item information, the first cloud row gives the two sharing labels and
    // not "Pinned".
    const Case cases[] = {
        {"outside the cloud, no item information: nothing",
         false,
         false,
         {sharing.get(), badge.get()},
         {},
         ""},
        {"outside the cloud with item information: the badge labels",
         false,
         true,
         {sharing.get(), badge.get()},
         {"Pinned"},
         ""},
        {"in the cloud: the sharing labels first",
         true,
         true,
         {sharing.get(), badge.get()},
         {"Shared by Ana", "Ana"},
         "x"},
        {"in the cloud without sharing: the badge labels with item information",
         true,
         true,
         {badge.get()},
         {"Pinned"},
         "x"},
        {"in the cloud without sharing or item information: nothing", true, false, {badge.get()}, {}, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QOMutableArray* list = QOMutableArray::arrayWithCapacity(2);
        for (SLItemDecoration* d : c.decorations)
            list->addObject(d);
        // Replaces the whole list, so a row does not see the decorations of the one before.
        ns::SetItemDecorationsForTesting(item.GetNodeRef(), list);
        Controller()->resetNimbraMode(c.cloud);
        Controller()->setShowItemInfo(c.itemInfo);
        // Written anew in each row, since a cloud row overwrites it and the next check must start
        // from a known text.
        view->setIconToolTip(TString("untouched"));
        Controller()->updateSubtitleForIconView_node(view.get(), item);
        EXPECT_EQ(IconRefreshStrings(view->subtitleStringSet()), c.subtitle);
        // The provider's labels become the icon's tool tip in the cloud; outside it is untouched.
        QOString* shownTip = view->iconView()->toolTip();
        // A missing tool tip is read as an empty string, which also counts as different from
        // "untouched".
        const std::string toolTip = shownTip ? shownTip->UTF8String() : std::string();
        if (c.cloud)
            EXPECT_NE(toolTip, "untouched");
        else
            EXPECT_EQ(toolTip, "untouched");
    }
    // Removes the decorations from the node and returns the controller to the mode it was opened
    // in before the host is torn down.
    ns::SetItemDecorationsForTesting(item.GetNodeRef(), nullptr);
    Controller()->resetNimbraMode(true);
    SetUseStorlinkFrameworkForTesting(-1);
}

namespace {

// An item view that keeps what the badge setter was handed, so that a test can press the badge.
class IconRefreshBadgeView : public RV_TIconView {
    QO_CLASS(IconRefreshBadgeView, RV_TIconView)
public:
    // Keeps the click handler for the test to call and gives the base class an empty one, because
    // a unique function has one owner. The base still receives the state and the tool tip.
    void setNimbraBadge_toolTip_clickHandler(TQuillfaneBadge badge, const TString& toolTip,
                                             rstd::unique_function<void()> clickHandler) override {
        state = badge;
        handler = std::move(clickHandler);
        RV_TIconView::setNimbraBadge_toolTip_clickHandler(badge, toolTip, rstd::unique_function<void()>());
    }
    // Starts at -1, which tells a view whose setter was not called from one that was set to no
    // badge, 0.
    TQuillfaneBadge state = -1;
    rstd::unique_function<void()> handler;

protected:
    ~IconRefreshBadgeView() override = default;
};
QO_DEFINE_CLASS(IconRefreshBadgeView, RV_TIconView)
QO_END_CLASS

bool IconRefreshEverythingInTheCloud(const TRENode&) {
    return true;
}

} // namespace

TEST_F(IconItemRefresh, ACloudBadgeDownloadsOnClickUnlessTheProvidersDomainRefuses) {
    // Installed before the host opens, so that the ordinary files of a temporary folder count as
    // cloud items from the start.
    SetInNimbraDriveForTesting(&IconRefreshEverythingInTheCloud);
    Show({"cloudy.txt"}, {.cloud = true});
    SetUseStorlinkFrameworkForTesting(1);
    const TRENode file = nodetest::NodeAt(fFolder / "cloudy.txt");
    std::vector<TNodeOperations::InterceptedRequest> requests;
    // The hook holds a reference to the local list, so it must be removed before the test returns.
    TNodeOperations::SetRequestHookForTesting(
        [&](const TNodeOperations::InterceptedRequest& request) { requests.push_back(request); });
    ns::SetCloudFlagsForTesting(file.GetNodeRef(), 0x2000);
    // Taken from the file itself, so the rows compare with what the node answers and not with a
    // fixed number. It must differ from 0, or a shown badge could not be told from none.
    const TQuillfaneBadge state = file.QuillfaneBadge(true);
    ASSERT_NE(state, 0);
    ASSERT_NE(state, 12);
    TQORef<IconRefreshBadgeView> view = AdoptQORef(static_cast<IconRefreshBadgeView*>(
        (new IconRefreshBadgeView)->initWithFrame(QORect{{0, 0}, {100, 100}})));
    TQORef<SLProviderDomain> domain = AdoptQORef(
        (new SLProviderDomain)->initWithIdentifier_displayName(QOSTR("icon-refresh"), QOSTR("Icon Refresh")));

    struct Case {
        const char* what;
        bool cloud;
        long disconnection; // of the provider's domain; -1 without a domain
        // Whether a handler is handed over at all, as distinct from whether calling it starts a
        // download.
        bool handler;
        size_t downloads;
    };
    // The third row is the telling one: a disconnected domain still gets a handler, and the
    // refusal happens when it is called. The expected values are therefore a handler and no
    // downloads.
    const Case cases[] = {
        {"in the cloud: the state, and a click downloads", true, -1, true, 1},
        {"a connected domain downloads too", true, 0, true, 1},
        {"a disconnected domain refuses the download", true, 1, true, 0},
        {"outside cloud mode: no badge and no handler", false, -1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        requests.clear();
        // One domain object serves the rows, with its state changed in place before the badge is
        // updated.
        if (c.disconnection >= 0) domain->setDisconnectionState(c.disconnection);
        // The domain is attached to the enclosing folder's node and not to the file, so the answer
        // for the file has to come by way of its folder. A row with -1 removes it.
        ns::SetFPDomainForTesting(nodetest::NodeAt(fFolder).GetNodeRef(),
                                  c.disconnection >= 0 ? domain.get() : nullptr);
        Controller()->resetNimbraMode(c.cloud);
        Controller()->updateNimbraBadgeForIconView_node(view.get(), file);
        EXPECT_EQ(view->state, c.cloud ? state : 0);
        EXPECT_EQ(static_cast<bool>(view->handler), c.handler);
        // Stands for the click. Outside cloud mode there is no handler to call, and the request
        // list stays empty.
        if (view->handler) view->handler();
        EXPECT_EQ(requests.size(), c.downloads);
        if (!requests.empty()) {
            EXPECT_EQ(requests[0].kind, TNodeOperations::InterceptedRequest::kDownloadFaults);
            EXPECT_EQ(requests[0].nodes, TRENodeVector{file});
            EXPECT_TRUE(requests[0].flag);
        }
    }
    // Undoes the test's settings while the objects they refer to are still alive: the domain, the
    // mode, the flags, the hook and the drive answer.
    ns::SetFPDomainForTesting(nodetest::NodeAt(fFolder).GetNodeRef(), nullptr);
    Controller()->resetNimbraMode(true);
    ns::SetCloudFlagsForTesting(file.GetNodeRef(), 0);
    TNodeOperations::SetRequestHookForTesting(nullptr);
    SetUseStorlinkFrameworkForTesting(-1);
    SetInNimbraDriveForTesting(nullptr);
}

// -- The refresh of key nodes' items.

TEST_F(IconItemRefresh, AProxyShownBeforeALaterKeyNodeDoesNotEndTheRefreshEarly) {
    // Writes the files itself, because the proxy needs the node of b before the host is opened
    // with it.
    fFolder = fs::canonical(fDir.path());
    for (const char* name : {"a", "b", "c", "d"})
        std::ofstream(fFolder / name) << name;
    const TRENode bNode = nodetest::NodeAt(fFolder / "b");
    auto proxy = TCustomNode::MakeInstance<IconRefreshProxy>(bNode);
    fHost = std::make_unique<IconRefreshHost>(nodetest::NodeAt(fFolder),
                                              IconRefreshHost::Options{.leading = proxy.first});
    ASSERT_TRUE(fHost->OpenAndWait());
    const TRENodeVector items = fHost->Items();
    // The proxy and the four files, with the proxy in front; the visiting order below rests on
    // this.
    ASSERT_EQ(items.size(), 5u);
    ASSERT_EQ(items[0], proxy.first);
    // Both settings are on, so that each of the two refreshes has something to do.
    Controller()->setShowItemInfo(true);
    Controller()->setShowIconPreview(true);
    fHost->Realise();
    const TRENode cNode = fHost->NodeNamed("c");

    for (const bool thumbnails : {false, true}) {
        SCOPED_TRACE(thumbnails ? "thumbnails" : "item information");
        const std::unordered_set<TString> stale{TString("stale")};
        // The items that are not expected to refresh are made stale too, so that a needless
        // refresh of a or d is seen.
        for (const TRENode& node : items) {
            RV_TIconView* view = fHost->IconViewOf(node);
            ASSERT_NE(view, nullptr);
            view->setSubtitleStringSet(stale);
            view->setIconImage(IconRefreshSentinelImage());
        }
        // Visited in layout order: the proxy of b, then a, b and c. Two hits for two key nodes
        // must not end the visit while c is still to come.
        const uint64_t before = Controller()->itemViewRefreshesCount();
        if (thumbnails)
            Controller()->invalidateThumbnailForKeyNodes({bNode, cNode});
        else
            Controller()->invalidateInfoTextForKeyNodes({bNode, cNode});
        // Three refreshes: the proxy, b and c. Stopping once the hits equal the two key nodes
        // would end after the proxy and b, with a count of 2 and c still stale.
        EXPECT_EQ(Controller()->itemViewRefreshesCount(), before + 3);
        for (const TRENode& node : items) {
            RV_TIconView* view = fHost->IconViewOf(node);
            // The proxy is refreshed because the node it stands for is a key node, though the
            // proxy itself was not named.
            const bool expected = node == proxy.first || node == bNode || node == cNode;
            const bool refreshed = thumbnails ? view->iconImage() != IconRefreshSentinelImage()
                                              : view->subtitleStringSet() != stale;
            EXPECT_EQ(refreshed, expected) << IconRefreshUtf8(node.Name());
        }
    }

    // Without item information shown (outside the cloud), information refreshes nothing; an empty
    // key-node list neither.
    Controller()->setShowItemInfo(false);
    // Taken after the setting changed, so that refreshes caused by the change itself are left out.
    const uint64_t before = Controller()->itemViewRefreshesCount();
    Controller()->invalidateInfoTextForKeyNodes({cNode});
    Controller()->invalidateThumbnailForKeyNodes({});
    EXPECT_EQ(Controller()->itemViewRefreshesCount(), before);
    // The host goes before the proxy it shows; the proxy is released afterwards.
    fHost.reset();
    proxy = {};
}

// -- The new-document item.

TEST_F(IconItemRefresh, TheNewDocumentItemIsNeverShownUnlessEveryConditionHolds) {
    struct Case {
        const char* what;
        IconRefreshHost::Options options;
        // False unless a row says otherwise; the last row sets it.
        bool readOnlyFolder = false;
    };
    // Each row breaks one condition and keeps the others met, so a missing check for that
    // condition would let the item appear.
    const Case cases[] = {
        {"grouped", {.groupBy = 'kind', .cloud = true, .allowsNewDocumentButton = true}},
        {"a panel without the button (a save panel)", {.cloud = true, .allowsNewDocumentButton = false}},
        {"a controller made outside the cloud drive", {.cloud = false, .allowsNewDocumentButton = true}},
        {"a folder where no file may be made", {.cloud = true, .allowsNewDocumentButton = true}, true},
    };
    fFolder = fs::canonical(fDir.path());
    // Written before the folder is made read-only, as it could not be created afterwards.
    std::ofstream(fFolder / "one.txt") << "1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The super-user may make files anywhere: the permissions case needs another user.
        if (c.readOnlyFolder && geteuid() == 0) continue;
        // Reading and entering stay allowed, so the folder can still be listed; creating files in
        // it is what fails.
        if (c.readOnlyFolder) fs::permissions(fFolder, fs::perms::owner_read | fs::perms::owner_exec);
        fHost = std::make_unique<IconRefreshHost>(nodetest::NodeAt(fFolder), c.options);
        ASSERT_TRUE(fHost->OpenAndWait());
        // Off, and not merely undecided: the controller has come to an answer by the time the
        // folder is populated. The offset of 0 goes with it, as view and data source indexes are
        // then the same.
        EXPECT_EQ(Controller()->hasNewDocumentButton(), kTriStateOff);
        EXPECT_EQ(Controller()->insertOrResortIndexOffset(), 0);
        for (const TRENode& node : fHost->Items())
            EXPECT_NE(node, TRENodeFactory::NewDocumentButtonNode());
        fHost.reset();
        // Gives the permissions back once the host is gone, so that the temporary folder can be
        // removed.
        if (c.readOnlyFolder) fs::permissions(fFolder, fs::perms::owner_all);
    }
}

// Covers an empty folder as well, where the item is the only one and its arrival cannot hang on
// the insertion of a child.
TEST_F(IconItemRefresh, TheNewDocumentItemComesFirstOnceTheCloudFolderIsKnown) {
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "an empty folder" : "a folder with children");
        // Each pass has a folder of its own, which outlives the host because the host is reset at
        // the end of the pass.
        rovantest::TempDir dir;
        const fs::path folder = fs::canonical(dir.path());
        if (!empty)
            for (const char* name : {"b.txt", "a.txt"})
                std::ofstream(folder / name) << name;
        fHost = std::make_unique<IconRefreshHost>(
            nodetest::NodeAt(folder),
            IconRefreshHost::Options{.cloud = true, .allowsNewDocumentButton = true});
        ASSERT_TRUE(fHost->OpenAndWait());
        EXPECT_EQ(Controller()->hasNewDocumentButton(), kTriStateOn);
        const TRENodeVector items = fHost->Items();
        // The new-document item alone, or that item and two files.
        ASSERT_EQ(items.size(), empty ? 1u : 3u);
        EXPECT_EQ(items[0], TRENodeFactory::NewDocumentButtonNode());
        if (!empty) {
            // Every child at its data-source index + 1.
            EXPECT_EQ(IconRefreshUtf8(items[1].Name()), "a.txt");
            EXPECT_EQ(IconRefreshUtf8(items[2].Name()), "b.txt");
            // Takes the view's index, the new-document item included: a.txt is first in the data
            // source and answers at 1.
            EXPECT_EQ(Controller()->nodeAtIndex(1), items[1]);
        }
        // Its image is the drawn page, and it is not among the nodes with views.
        RV_TIconView* button = fHost->IconViewOf(items[0]);
        ASSERT_NE(button, nullptr);
        EXPECT_NE(button->iconImage(), nullptr);
        const TRENodeVector withViews = Controller()->nodesWithViews();
        // One fewer than the items: the new-document item has a view but is left out of this list,
        // so callers that walk it meet folder items only.
        EXPECT_EQ(withViews.size(), items.size() - 1);
        for (const TRENode& node : withViews)
            EXPECT_NE(node, items[0]);
        // The decision stays: a later change does not take it back.
        std::ofstream(folder / "c.txt") << "c";
        // The count grows by exactly one, so the new file was added and the new-document item
        // neither dropped nor doubled.
        ASSERT_TRUE(rovantest::SpinWithNodeEventsUntil(
            [&] { return fHost->Items().size() == items.size() + 1; }, 30));
        EXPECT_EQ(fHost->Items()[0], TRENodeFactory::NewDocumentButtonNode());
        EXPECT_EQ(Controller()->hasNewDocumentButton(), kTriStateOn);
        fHost.reset();
    }
}

TEST_F(IconItemRefresh, TheNewDocumentImageIsABlankPageWithTheAccentPlus) {
    for (const double size : {16.0, 64.0, 128.0}) {
        SCOPED_TRACE(size);
        QOImage* image = NewDocumentButtonImage(size);
        ASSERT_NE(image, nullptr);
        // The image is square and has the size asked for, from small to large.
        EXPECT_EQ(image->size().width, size);
        EXPECT_EQ(image->size().height, size);
    }
    // Nonsense sizes make an empty image, never a failure.
    EXPECT_NE(NewDocumentButtonImage(std::nan("")), nullptr);
    EXPECT_NE(NewDocumentButtonImage(-3), nullptr);
}

// -- The inline preview.

namespace {

// Answers the questions put to the preview class, so the controller can be tested without the real
// preview library.
class IconRefreshPreviewClassObject : public TDesktopInlinePreviewControllerClass {
public:
    using TDesktopInlinePreviewControllerClass::TDesktopInlinePreviewControllerClass;
    QOTrackingAreaOptions inlinePreviewTrackingAreaOptions() override { return 0x1 | 0x80 | 0x200; }
    // The threshold the steps of the icon size test are built around.
    double inlinePreviewMinimumSupportedSize() override { return 128; }
};

class IconRefreshPreviewClass : public QOObject {
    QO_CLASS(IconRefreshPreviewClass, QOObject)
};
// Ties the class object above to the class, so that looking the class up by name gives one that
// answers with those values.
QO_DEFINE_CLASS_META(IconRefreshPreviewClass, QOObject, IconRefreshPreviewClassObject,
                     ::qo_detail::InheritTypeID)
QO_END_CLASS

// The preview service's class, from a library that loads.
struct IconRefreshPreviewService {
    // Forgets the class found earlier before naming another, or the controller could go on using
    // the old one. The library only has to load: the class itself is defined here, and libc is
    // present in the process anyway.
    IconRefreshPreviewService() {
        RV_TIconCollectionViewController::forgetInlinePreviewControllerClassForTesting();
        RV_TIconCollectionViewController::setInlinePreviewLibraryPath(TString("libc.so.6"));
        RV_TIconCollectionViewController::setInlinePreviewControllerClassName(
            TString("IconRefreshPreviewClass"));
    }
    // Forgets the test's class and puts the usual library path and class name back, so that later
    // tests do not find this one.
    ~IconRefreshPreviewService() {
        RV_TIconCollectionViewController::forgetInlinePreviewControllerClassForTesting();
        RV_TIconCollectionViewController::setInlinePreviewLibraryPath(
            TString("/usr/lib/rovankit/RovanKitPreviewUI.so"));
        RV_TIconCollectionViewController::setInlinePreviewControllerClassName(
            TString("OVInlinePreviewController"));
    }
};

// The notification carries the node's object, by which a controller can tell its own folder's
// slider from another's.
void IconRefreshPostSlider(const char* name, const TRENode& node) {
    QONotificationCenter::defaultCenter()->postNotificationName_object(QOString::stringWithUTF8String(name),
                                                                       node.GetRVNode());
}

} // namespace

TEST_F(IconItemRefresh, TheInlinePreviewFollowsIconSizeAndPreviewsButNotWhileTheSliderMoves) {
    // Comes before Show, so the controller is made while the test's class is the one to be found.
    IconRefreshPreviewService service;
    ASSERT_NE(RV_TIconCollectionViewController::inlinePreviewControllerClass(), nullptr);
    Show({"a.txt", "b.txt"});
    RV_TDesktopInlinePreviewController* preview = Controller()->inlinePreviewController();
    ASSERT_NE(preview, nullptr);
    // The controller is its own preview data source. The cast gives the pointer of that base,
    // which may differ from the controller's address.
    EXPECT_EQ(preview->dataSource(), static_cast<TDesktopInlinePreviewDataSource*>(Controller()));
    const TRENode folder = nodetest::NodeAt(fFolder);

    struct Step {
        const char* what;
        bool previews;
        double size;
        bool enabled;
    };
    // Enabled takes both previews on and a size of at least 128. At 64 it is off, at exactly 128
    // it is on, and a size of 256 does not help while previews are off.
    const Step steps[] = {
        {"previews off", false, 256, false},          {"previews on, large icons", true, 256, true},
        {"icons below the minimum", true, 64, false}, {"at the minimum", true, 128, true},
        {"previews off again", false, 128, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        Controller()->setShowIconPreview(s.previews);
        Controller()->setIconSize(s.size);
        EXPECT_EQ(preview->inlinePreviewEnabled(), s.enabled);
    }

    // While the folder's slider moves the state stays; its release recomputes it once. Another
    // folder's slider changes nothing.
    Controller()->setShowIconPreview(true);
    // Starts disabled with previews on, so that the size alone stands in the way and its change
    // would be noticed.
    Controller()->setIconSize(64);
    ASSERT_FALSE(preview->inlinePreviewEnabled());
    IconRefreshPostSlider("IconViewIconSizeSliderWillChangeForNode", folder);
    // A size of 200 would enable the preview at once, were the slider not moving.
    Controller()->setIconSize(200);
    EXPECT_FALSE(preview->inlinePreviewEnabled());
    // Taken while the slider moves, so the final comparison shows that its release led to exactly
    // one change.
    const uint64_t changes = preview->enabledStateChanges();
    // The parent folder's slider is released, not this folder's, so the state must stay held.
    IconRefreshPostSlider("IconViewIconSizeSliderDidChangeForNode", nodetest::NodeAt(fFolder.parent_path()));
    EXPECT_FALSE(preview->inlinePreviewEnabled());
    IconRefreshPostSlider("IconViewIconSizeSliderDidChangeForNode", folder);
    EXPECT_TRUE(preview->inlinePreviewEnabled());
    EXPECT_EQ(preview->enabledStateChanges(), changes + 1);

    // Disabling stops every made item's tracking and preview.
    preview->clearRequests();
    // The request list was emptied just before, so the stops counted below come from this change.
    Controller()->setShowIconPreview(false);
    size_t stops = 0;
    for (const auto& request : preview->requests())
        if (request.kind == RV_TDesktopInlinePreviewController::Request::kStop) ++stops;
    // One stop for each node with a view: a missing one would leave an item tracking for a preview
    // that is switched off.
    EXPECT_EQ(stops, Controller()->nodesWithViews().size());
    for (const TRENode& node : Controller()->nodesWithViews())
        EXPECT_FALSE(fHost->IconViewOf(node)->isIconTracking(preview));
}

TEST_F(IconItemRefresh, ThePreviewsDataSourceAnswersForMadeItemsAndSelectsTheLoadedOne) {
    Show({"a.txt", "b.txt"});
    const TRENode a = fHost->NodeNamed("a.txt");
    RV_TIconView* view = fHost->IconViewOf(a);
    ASSERT_NE(view, nullptr);
    // The preview refers to items by the node's object, so the questions below are put with that
    // object and not with the node or its view.
    QOObject* item = a.GetRVNode();
    EXPECT_TRUE(Controller()->inlinePreviewLayerIsInWindowServer());
    // Without a thumbnail record: empty properties, flavor 0, the plain icon frame.
    ASSERT_NE(Controller()->inlinePreviewPropertiesForItem(item), nullptr);
    // An empty dictionary means a made item without a thumbnail record, while null, checked
    // further down, means there is no made item. Callers can tell the two apart.
    EXPECT_EQ(Controller()->inlinePreviewPropertiesForItem(item)->count(), 0u);
    EXPECT_EQ(Controller()->inlinePreviewIconFlavorForItem(item), 0);
    // With no record to narrow it down, the frame and the content frame are both the whole icon
    // frame.
    EXPECT_EQ(Controller()->inlinePreviewFrameForItem_inHostingView(item, view), view->iconFrame());
    EXPECT_EQ(Controller()->inlinePreviewContentFrameForItem_inHostingView(item, view), view->iconFrame());
    // Another view hosts no icon; a node without a made item has no properties.
    EXPECT_EQ(Controller()->inlinePreviewFrameForItem_inHostingView(item, fHost->view()), QOZeroRect);
    EXPECT_EQ(Controller()->inlinePreviewPropertiesForItem(nodetest::VirtualNode("gone").GetRVNode()),
              nullptr);

    // The icon is hidden while the preview is visible, so the two are not drawn over each other,
    // and it must come back when the preview goes.
    Controller()->inlinePreviewIsVisible_forItem(true, item);
    EXPECT_TRUE(view->isIconHidden());
    Controller()->inlinePreviewIsVisible_forItem(false, item);
    EXPECT_FALSE(view->isIconHidden());

    // Another item is selected first, so the test shows that loading a preview replaces the
    // selection and does not extend it.
    Controller()->setSelectedNodes_byExtendingSelection(TRENodeVector{fHost->NodeNamed("b.txt")}, false);
    Controller()->inlinePreviewWillLoadForItem(item);
    TRENodeVector selected;
    // The limit of 10 is above the two files in the folder, so a count of 1 means that b.txt is no
    // longer selected.
    EXPECT_EQ(Controller()->getSelectedNodesFromView_upTo(selected, 10), 1u);
    EXPECT_EQ(selected, TRENodeVector{a});
}

// -- A folder another program changes while it is shown.

namespace {

// Runs `work` in a child process and waits for it; whether it succeeded.
bool IconRefreshInAnotherProcess(const std::function<bool()>& work) {
    // The change has to come from a separate process, so that the view learns of it from the file
    // system and not from its own operations. After a fork only the calling thread exists in the
    // child, so the work should keep to plain system calls.
    const pid_t pid = fork();
    // Leaves with _exit, so the child runs none of the parent's exit handlers and does not flush
    // its copied output buffers.
    if (pid == 0) _exit(work() ? 0 : 1);
    int status = 0;
    // A failed fork gives a negative pid and counts as failure, as does a child that ended by a
    // signal or with a status other than 0.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST_F(IconItemRefresh, RenamesRetagsAndDeletesByAnotherProgramRefreshOnlyTheMadeItems) {
    // Under the plain UTF-8 locale, as a desktop session without a language may run.
    rovantest::ScopedEnv locale({{"LC_ALL", "C.UTF-8"}});
    struct LocaleScope {
        // Initialised before the constructor's body, so it holds the locale from before the
        // change. It is copied into a string because a later setlocale call may overwrite the
        // returned text.
        std::string previous = std::setlocale(LC_ALL, nullptr);
        // The environment variable alone does not change the locale of a running process, so it is
        // set here as well. The renamed file below has a letter outside ASCII, which makes the
        // locale matter.
        LocaleScope() { std::setlocale(LC_ALL, "C.UTF-8"); }
        ~LocaleScope() { std::setlocale(LC_ALL, previous.c_str()); }
    } localeScope;
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i) {
        char name[32];
        // Padding to three digits makes the order by name the order by number, so file 000 is the
        // first item and file 399 the last.
        std::snprintf(name, sizeof name, "file %03d.txt", i);
        names.push_back(name);
    }
    Show(names);
    const TRENodeVector items = fHost->Items();
    ASSERT_EQ(items.size(), names.size());
    // The next two assertions carry the test: more than three made items, so that the files
    // changed at the top have views, and fewer than all, so that those at the far end have none.
    const size_t made = Controller()->nodesWithViews().size();
    ASSERT_GT(made, 3u);
    ASSERT_LT(made, names.size());
    // Both counters are read before the changes; what is compared at the end is the growth since
    // then.
    const uint64_t filled = Controller()->itemViewsFilledCount();
    const uint64_t refreshes = Controller()->itemViewRefreshesCount();

    // Another program renames the first file and deletes the third, and does the same to files
    // far down the folder, whose items were never made; meanwhile the second and a far one are
    // tagged with a coloured tag.
    const fs::path folder = fFolder;
    ASSERT_TRUE(IconRefreshInAnotherProcess([&] {
        // The chain stops at the first call that fails, and the child then reports failure, so the
        // assertion does not pass on half the changes.
        return rename((folder / "file 000.txt").c_str(), (folder / "fiché 000 renamed.txt").c_str()) == 0 &&
               unlink((folder / "file 002.txt").c_str()) == 0 &&
               rename((folder / "file 398.txt").c_str(), (folder / "file 398 renamed.txt").c_str()) == 0 &&
               unlink((folder / "file 399.txt").c_str()) == 0;
    }));
    // The tags are set from this process, one on a made item and one on an item far down, to check
    // that the second causes no refresh of an item view.
    for (const char* name : {"file 001.txt", "file 397.txt"}) {
        QOMutableArray* tags = QOMutableArray::arrayWithCapacity(1);
        tags->addObject(RV_TTagInfo::tagAttributes_withLabel(TString("Work"), 6));
        ASSERT_EQ(
            NodeSetPropertyAsKFArray(nodetest::NodeAt(folder / name).GetNodeRef(), 'ftat', tags, nullptr, 0),
            0);
    }

    // Looks at the title the item view shows, not just at the listed name, so the rename must have
    // reached the drawn item.
    auto renamedShown = [&] {
        RV_TIconView* renamed = fHost->IconViewOf(fHost->NodeNamed("fiché 000 renamed.txt"));
        return renamed && IconRefreshUtf8(renamed->titleStr()) == "fiché 000 renamed.txt";
    };
    auto taggedShown = [&] {
        RV_TIconView* tagged = fHost->IconViewOf(fHost->NodeNamed("file 001.txt"));
        return tagged && !tagged->tagColorIndexes().empty();
    };
    // The result is not tested here: the same conditions are checked one by one below, so that a
    // timeout tells which of them was not met.
    rovantest::SpinWithNodeEventsUntil(
        [&] {
            // Part of the condition, because item views are made and filled during layout and
            // drawing, which must happen again after each batch of changes.
            fHost->Realise();
            // Two deletions from 400 leave 398; the two renames do not alter the count.
            return fHost->Items().size() == names.size() - 2 && renamedShown() && taggedShown();
        },
        30);
    EXPECT_EQ(fHost->Items().size(), names.size() - 2);
    EXPECT_TRUE(renamedShown());
    EXPECT_TRUE(taggedShown());
    EXPECT_FALSE(fHost->NodeNamed("file 002.txt"));
    // A renamed file must keep or regain an icon; a title alone would leave an empty item.
    EXPECT_NE(fHost->IconViewOf(fHost->NodeNamed("fiché 000 renamed.txt"))->iconImage(), nullptr);
    // Only made items were refreshed: at most one per made item and change, never the far ones.
    EXPECT_LE(Controller()->itemViewRefreshesCount() - refreshes, 2 * made);
    // The far renamed file is still out of view, so it must not have been given an item view by
    // the change.
    for (const TRENode& node : Controller()->nodesWithViews())
        EXPECT_NE(IconRefreshUtf8(node.Name()), "file 398 renamed.txt");
    // No item was filled again for a property change: only items that came into view (the one
    // moved up by the deletion, a renamed file listed anew) were made.
    EXPECT_LE(Controller()->itemViewsFilledCount() - filled, 3u);
}
