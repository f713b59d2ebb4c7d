// A browser view over a real folder, end to end: the table-backed browser view controller of
// tests/support inside a browser view container and its split view, in an offscreen window, over
// the data source. Files are created, renamed and deleted while the folder is shown, and the
// picture is checked after each step (each row's name drawn exactly as the name alone, the rows
// in the data source's order); pending selections are applied once their items are listed; a
// rename runs through the inline name editor; bad input (a folder deleted or unreadable, late
// notifications, a redraw after tear-down) breaks nothing.
//
// Pictures go to the test's folder and, with ROVAN_SNAPSHOT_DIR set, there as well.
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBrowserSplitViewController.h"
#include "Browser/RV_TBrowserViewContainerController.h"
#include "Operations/RV_TFileSystemOperation.h"
#include "Operations/UAlerts.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TShrinkToFitTextView.h"
#include "Shared/Tavin/RV_TView.h"
#include "support/AlertSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TableBrowserViewController.h"
#include "support/TestBrowserContainerController.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

constexpr NodeNotificationOptions kObserve = kNodeNotifyNode | kNodeNotifyChildren;

std::string NameOf(const TRENode& node) {
    KFStringRef name = node.Name().StringRef();
    return name ? name->utf8() : std::string("?");
}

Names NamesOf(const TRENodeVector& nodes) {
    Names names;
    for (const TRENode& node : nodes)
        names.push_back(NameOf(node));
    return names;
}

std::string Join(const Names& names) {
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return "[" + out + "]";
}

void Touch(const fs::path& path) {
    std::ofstream(path) << path.filename().string();
}

// The name drawn alone with the attributes of the rows' names into a picture of the given size:
// a label of the rows' font on the table's white, in a window of its own.
std::vector<drawingtest::RGBA> NameDrawnAlone(const std::string& name, QOSize size) {
    QOAutoreleasePool pool;
    TQORef<QOWindow> window =
        rvtabletest::MakeWindow(QOMakeRect(0, 0, size.width, size.height), QOWindowStyleMaskBorderless);
    window->setBackgroundColor(QOColor::whiteColor());
    QOTextField* label = QOTextField::labelWithString(rvtabletest::Str(name));
    label->setFont(RVTestTableBrowserViewController::nameFont());
    label->setFrame(QOMakeRect(0, 0, size.width, size.height));
    window->contentView()->addSubview(label);
    window->orderFront(nullptr);
    QOBitmapImageRep* picture = QOOffscreenBackend::Current()->imageOfWindow(window);
    std::vector<drawingtest::RGBA> pixels =
        picture ? drawingtest::RegionPixels(picture, QOMakeRect(0, 0, size.width, size.height))
                : std::vector<drawingtest::RGBA>{};
    window->orderOut(nullptr);
    return pixels;
}

// One browser pane: the container's content view in a window, the box around the browser view,
// the test container, the data source and the table-backed browser view controller, built and
// torn down as the window container does.
class BrowserPane {
public:
    BrowserPane(const TRENode& target, QORect content = QOMakeRect(100, 100, 480, 400)) : fTarget(target) {
        fWindow = rvtabletest::MakeWindow(content);
        fWindow->setBackgroundColor(QOColor::whiteColor());
        fContent = AdoptQORef(static_cast<RV_TView*>(
            (new RV_TView)->initWithFrame(QOMakeRect(0, 0, content.size.width, content.size.height))));
        fWindow->setContentView(fContent);
        fManager = AdoptQORef(
            (new RV_TContainerLayoutManager)
                ->initWithContentView_toolbarBottomAnchor_bottomViewTopAnchor(fContent, nullptr, nullptr));
        fBox = AdoptQORef((new RV_TBrowserViewContainerController)
                              ->initWithContentView_containerLayoutManager(fContent, fManager));
        fContainer = rovantest::MakeTestContainer();
        fContainer->answers.targetPath = TRENodeVector{target};
        fDataSource = AdoptQORef(
            (new RV_TBrowserViewDataSource)
                ->initWithSortBy_sortInIncreasingOrder_sortFoldersFirst_groupBy_checkChildrenForTags(
                    'dnam', true, false, 0, false));
        fBrowser = AdoptQORef(static_cast<RVTestTableBrowserViewController*>(
            (new RVTestTableBrowserViewController)
                ->initWithTargetPath_containerLayoutManager_containerController(TRENodeVector{target},
                                                                                fManager, fContainer)));
        fBrowser->setDataSource(fDataSource);
        fBrowser->bindViewSettings();
        fBox->configureBrowserSplitViewWithBrowserViewController(fBrowser);
        fWindow->makeKeyAndOrderFront(nullptr);
    }
    ~BrowserPane() { Close(); }

    void Open() {
        fBrowser->openTarget();
        fBrowser->refreshNodeSettings(false);
    }
    bool Populated() const {
        return fDataSource->containerNodeIsPopulated(fTarget) && !fDataSource->isBusy();
    }
    bool WaitPopulated() {
        return rovantest::SpinMainRunLoopUntil([this] { return Populated(); }, 30.0);
    }
    // The names the rows' fields show, in row order ("" for a row without a view).
    Names ShownNames() const {
        Names names;
        for (int64_t row = 0; row < static_cast<int64_t>(fBrowser->rowCount()); ++row) {
            QOTableCellView* cell = fBrowser->cellViewAtRow(row);
            QOString* text = cell && cell->textField() ? cell->textField()->stringValue() : nullptr;
            names.push_back(text ? text->utf8() : std::string());
        }
        return names;
    }
    // Waits until the rows show these names (in any order), as their nodes are named now, and
    // the data source is idle.
    bool WaitForNames(std::set<std::string> names) {
        return rovantest::SpinMainRunLoopUntil(
            [&] {
                const Names shown = ShownNames();
                return !fDataSource->isBusy() && shown == NamesOf(DataSourceOrder()) &&
                       std::set<std::string>(shown.begin(), shown.end()) == names &&
                       shown.size() == names.size();
            },
            20.0);
    }
    TRENodeVector DataSourceOrder() const {
        StQOReadLock lock(fDataSource.get());
        return fDataSource->sortedChildrenForContainerNode(fTarget);
    }
    TRENodeVector Selected() const {
        TRENodeVector nodes;
        fBrowser->getSelectedNodes_upTo(nodes, UINT64_MAX);
        return nodes;
    }
    // A click in the middle of a row's name, as the user makes it.
    void ClickRow(int64_t row) {
        QOTableView* table = fBrowser->tableView();
        const QORect rect = table->rectOfRow(row);
        const QOPoint inWindow =
            table->convertPoint_toView(QOMakePoint(QORectGetMidX(rect), QORectGetMidY(rect)), nullptr);
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, inWindow, fWindow), false);
        QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, inWindow, fWindow));
        rovantest::DrainMainRunLoop();
    }

    // As the window container ends a browser: unbind, end editing, close the target, tear down.
    void Close() {
        if (!fBrowser) return;
        fBrowser->unbindViewSettings();
        fBrowser->stopEditing(false);
        fBrowser->closeTarget();
        fBrowser->aboutToTearDown();
        fBox->aboutToTearDown();
        if (QOView* view = fBrowser->viewNoLoad()) view->removeFromSuperview();
        fDataSource->aboutToTearDown();
        rovantest::SpinMainRunLoopUntil([this] { return !fDataSource->isBusy(); }, 30.0);
        fWindow->orderOut(nullptr);
        fBrowser = nullptr;
    }

    TRENode fTarget;
    TQORef<QOWindow> fWindow;
    TQORef<RV_TView> fContent;
    TQORef<RV_TContainerLayoutManager> fManager;
    TQORef<RV_TBrowserViewContainerController> fBox;
    TQORef<rovantest::TestBrowserContainerController> fContainer;
    TQORef<RV_TBrowserViewDataSource> fDataSource;
    TQORef<RVTestTableBrowserViewController> fBrowser;
};

class BrowserViewEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        RVRovanViewGutsController::initializeCounted();
        fRoot = fs::canonical(fDir.path());
        fs::create_directory(fRoot / "shown");
        fs::create_directory(fRoot / "staging");
        fFolder = nodetest::NodeAt(fRoot / "shown");
        ASSERT_TRUE(fFolder);
        fAlerts = std::make_unique<rovantest::AlertRecorder>();
    }
    void TearDown() override {
        fPane.reset();
        fAlerts.reset();
        fFolder = TRENode();
        rovantest::DrainMainRunLoop();
        RVRovanViewGutsController::finalizeCounted();
        toolkittest::ResetApplication();
    }

    BrowserPane& MakePane() {
        fPane = std::make_unique<BrowserPane>(fFolder);
        return *fPane;
    }
    fs::path Shown(const std::string& name) const { return fRoot / "shown" / name; }

    // The picture of the pane: each row's name equals, pixel for pixel, the name drawn alone, and
    // the rows run in the data source's order.
    void CheckPicture(const std::string& step) {
        SCOPED_TRACE(step);
        BrowserPane& pane = *fPane;
        EXPECT_EQ(pane.ShownNames(), NamesOf(pane.DataSourceOrder()));
        QOOffscreenBackend* backend = QOOffscreenBackend::Current();
        ASSERT_TRUE(backend);
        pane.fWindow->displayIfNeeded();
        ASSERT_EQ(drawingtest::WriteSnapshot(backend, pane.fWindow, fRoot, "browser-view-" + step + ".png"),
                  0);
        QOBitmapImageRep* picture = backend->imageOfWindow(pane.fWindow);
        ASSERT_TRUE(picture);
        const TRENodeVector rows = pane.DataSourceOrder();
        ASSERT_EQ(pane.fBrowser->rowCount(), rows.size());
        for (int64_t row = 0; row < static_cast<int64_t>(rows.size()); ++row) {
            const std::string name = NameOf(rows[row]);
            QOTableCellView* cell = pane.fBrowser->cellViewAtRow(row);
            ASSERT_TRUE(cell) << "no view for the row of " << name;
            EXPECT_EQ(cell->textField()->stringValue()->utf8(), name);
            const QORect region = pane.fBrowser->nameFrameInWindowAtRow(row);
            ASSERT_EQ(region.origin.x, std::floor(region.origin.x)) << name;
            ASSERT_EQ(region.origin.y, std::floor(region.origin.y)) << name;
            const std::vector<drawingtest::RGBA> shown = drawingtest::RegionPixels(picture, region);
            const std::vector<drawingtest::RGBA> alone = NameDrawnAlone(name, region.size);
            ASSERT_EQ(shown.size(), alone.size()) << name;
            size_t differing = 0;
            for (size_t i = 0; i < shown.size(); ++i)
                differing += !(shown[i] == alone[i]);
            EXPECT_EQ(differing, 0u) << "row " << row << " (" << name
                                     << ") differs from its name drawn alone";
            EXPECT_TRUE(std::any_of(alone.begin(), alone.end(),
                                    [](const drawingtest::RGBA& p) { return !(p == drawingtest::kWhite); }))
                << "nothing of " << name << " was drawn";
        }
    }

    QOAutoreleasePool fPool;
    rovantest::TempDir fDir;
    fs::path fRoot;
    TRENode fFolder;
    std::unique_ptr<BrowserPane> fPane;
    std::unique_ptr<rovantest::AlertRecorder> fAlerts; // the messages the user is told
};

TEST_F(BrowserViewEndToEnd, TwelveFilesCreatedRenamedAndDeletedShowTheirNamesInOrder) {
    BrowserPane& pane = MakePane();
    pane.Open();
    ASSERT_TRUE(pane.WaitPopulated());
    EXPECT_EQ(pane.fBrowser->rowCount(), 0u);

    const Names twelve = {"almond.txt",  "Banana.txt", "cherry.txt", "date 10.txt",
                          "date 9.txt", "elder.txt",  "Fig.txt",    "grape.txt",
                          "kiwi.txt",   "lemon.txt",  "mango.txt",  "nectarine.txt"};
    std::set<std::string> expected;
    for (const std::string& name : twelve) {
        Touch(Shown(name));
        expected.insert(name);
    }
    ASSERT_TRUE(pane.WaitForNames(expected)) << Join(pane.ShownNames());
    CheckPicture("created");

    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"almond.txt", "zucchini.txt"}, {"kiwi.txt", "Avocado.txt"}, {"date 9.txt", "date 11.txt"}}) {
        fs::rename(Shown(from), Shown(to));
        expected.erase(from);
        expected.insert(to);
    }
    ASSERT_TRUE(pane.WaitForNames(expected)) << Join(pane.ShownNames());
    CheckPicture("renamed");

    for (const char* name : {"Banana.txt", "zucchini.txt", "grape.txt", "date 10.txt"}) {
        fs::remove(Shown(name));
        expected.erase(name);
    }
    ASSERT_TRUE(pane.WaitForNames(expected)) << Join(pane.ShownNames());
    CheckPicture("deleted");
}

TEST_F(BrowserViewEndToEnd, APendingSelectionIsAppliedOnceItsItemsAreListed) {
    Touch(Shown("alpha.txt"));
    Touch(Shown("delta.txt"));
    // B waits in a second watched folder, so that its node is the one listed once it is moved in.
    Touch(fRoot / "staging" / "bravo.txt");
    const TRENode a = nodetest::NodeAt(Shown("alpha.txt"));
    const TRENode b = nodetest::NodeAt(fRoot / "staging" / "bravo.txt");
    const TRENode staging = nodetest::NodeAt(fRoot / "staging");
    ASSERT_TRUE(a && b && staging);

    BrowserPane& pane = MakePane();
    pane.fDataSource->openContainerNodes({TOpenContainerOptions{staging, kObserve, false, false}});
    // Requested before the folder is listed: nothing to select yet.
    pane.fBrowser->selectNodesNowOrLater(TRENodeVector{a, b});
    EXPECT_TRUE(pane.Selected().empty());
    pane.Open();
    ASSERT_TRUE(pane.WaitForNames({"alpha.txt", "delta.txt"}));
    EXPECT_EQ(NamesOf(pane.Selected()), Names{"alpha.txt"});
    EXPECT_EQ(pane.fBrowser->pendingNodesToSelectUpTo(10), (TRENodeVector{a, b}));

    fs::rename(fRoot / "staging" / "bravo.txt", Shown("bravo.txt"));
    ASSERT_TRUE(pane.WaitForNames({"alpha.txt", "bravo.txt", "delta.txt"}));
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return pane.Selected().size() == 2; }, 30.0))
        << Join(NamesOf(pane.Selected()));
    EXPECT_EQ(pane.Selected(), (TRENodeVector{a, b}));
    EXPECT_EQ(pane.fBrowser->lastRevealedRow(), pane.fBrowser->indexForNode(b));
    EXPECT_FALSE(pane.fBrowser->hasPendingNodesToSelect());

    // A click drops a pending request; the same click while an animation holds requests does not.
    const TRENode never = nodetest::NodeAt(fRoot / "staging");
    for (bool suspended : {false, true}) {
        SCOPED_TRACE(suspended ? "suspended" : "not suspended");
        pane.fBrowser->selectNodesNowOrLater(TRENodeVector{never});
        ASSERT_TRUE(pane.fBrowser->hasPendingNodesToSelect());
        if (suspended) pane.fBrowser->suspendPendingNodeSelectionDuringAnimation();
        pane.ClickRow(2);
        EXPECT_EQ(NamesOf(pane.Selected()), Names{"delta.txt"});
        EXPECT_EQ(pane.fBrowser->hasPendingNodesToSelect(), suspended);
        pane.fBrowser->attemptToSelectPendingNodes(); // what the animation's end does
        pane.fBrowser->clearPendingNodesToSelect();
    }

    // The target itself alone is revealed and selects nothing.
    pane.fBrowser->selectNodesNowOrLater(TRENodeVector{fFolder});
    EXPECT_EQ(NamesOf(pane.Selected()), Names{"delta.txt"});
    pane.fDataSource->closeContainerNodes({TCloseContainerOptions{staging, kObserve}});
}

TEST_F(BrowserViewEndToEnd, ARenameThroughTheInlineEditor) {
    Touch(Shown("notes.txt"));
    BrowserPane& pane = MakePane();
    pane.Open();
    ASSERT_TRUE(pane.WaitForNames({"notes.txt"}));

    // Made a moment before: not listed yet, so the request waits.
    Touch(Shown("Draft.txt"));
    const ino_t inode = rovantest::InodeOf(Shown("Draft.txt"));
    const TRENode draft = nodetest::NodeAt(Shown("Draft.txt"));
    ASSERT_TRUE(draft);
    TQORef<RV_TRenameOperation> op = AdoptQORef((new RV_TRenameOperation)->init());
    EXPECT_TRUE(pane.fBrowser->startEditingNodeNowOrLater_renameOp(draft, op));
    EXPECT_FALSE(pane.fBrowser->nameEditor());

    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return pane.fBrowser->nameEditor() && pane.fBrowser->nameEditor()->isEditing(); }, 30.0));
    EXPECT_EQ(pane.Selected(), TRENodeVector{draft});
    EXPECT_EQ(pane.fBrowser->nodeBeingEdited(), draft);
    RV_TShrinkToFitTextView* box = pane.fBrowser->nameEditor()->stfTextView();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->string()->utf8(), "Draft.txt");
    QOWindow* panel = box->stfWindow();
    for (char16_t c : std::u16string(u"Report.txt"))
        panel->sendEvent(toolkittest::Key(c, 0, panel));
    panel->sendEvent(toolkittest::Key(QOCarriageReturnCharacter, 0, panel));

    EXPECT_EQ(pane.fBrowser->namesHandedOn, Names{"Report.txt"});
    ASSERT_TRUE(pane.WaitForNames({"notes.txt", "Report.txt"}));
    EXPECT_TRUE(fs::exists(Shown("Report.txt")));
    EXPECT_FALSE(fs::exists(Shown("Draft.txt")));
    EXPECT_EQ(rovantest::InodeOf(Shown("Report.txt")), inode);
    const int64_t row = pane.fBrowser->indexForNode(draft);
    ASSERT_NE(row, kBrowserViewNodeNotFound) << "the renamed file is still its node";
    EXPECT_EQ(pane.fBrowser->cellViewAtRow(row)->textField()->stringValue()->utf8(), "Report.txt");
    EXPECT_EQ(op->_cancelCount(), 0);
    EXPECT_FALSE(pane.fBrowser->nodeBeingEdited());

    // Escape renames nothing and gives the rename operation up.
    TQORef<RV_TRenameOperation> second = AdoptQORef((new RV_TRenameOperation)->init());
    ASSERT_TRUE(pane.fBrowser->startEditingNodeNowOrLater_renameOp(draft, second));
    ASSERT_TRUE(pane.fBrowser->nameEditor() && pane.fBrowser->nameEditor()->isEditing());
    panel = pane.fBrowser->nameEditor()->stfTextView()->stfWindow();
    for (char16_t c : std::u16string(u"Other.txt"))
        panel->sendEvent(toolkittest::Key(c, 0, panel));
    panel->sendEvent(toolkittest::Key(QOEscapeCharacter, 0, panel));
    EXPECT_EQ(pane.fBrowser->namesHandedOn.size(), 1u);
    EXPECT_EQ(second->_cancelCount(), 1);
    EXPECT_TRUE(fs::exists(Shown("Report.txt")));
    EXPECT_FALSE(fs::exists(Shown("Other.txt")));
}

TEST_F(BrowserViewEndToEnd, RefusedNamesLeaveTheFileAndShowItsNameAgain) {
    Touch(Shown("item.txt"));
    Touch(Shown("sibling.txt"));
    BrowserPane& pane = MakePane();
    pane.Open();
    ASSERT_TRUE(pane.WaitForNames({"item.txt", "sibling.txt"}));
    const TRENode item = nodetest::NodeAt(Shown("item.txt"));
    const ino_t inode = rovantest::InodeOf(Shown("item.txt"));

    struct Case {
        const char* what;
        std::u16string name;
        bool said;      // reported through the standard error path
        bool touchesFs; // gets past the name check to the file system
    } cases[] = {
        {"empty", u"", false, false},
        {"unchanged", u"item.txt", false, false},
        {"a slash", u"a/b", true, false},
        {"a NUL", std::u16string(u"a\0b", 3), true, false},
        {"a dot", u".", true, false},
        {"two dots", u"..", true, false},
        {"256 UTF-8 bytes", std::u16string(254, u'x') + u"\u00e9", true, false},
        {"an existing sibling", u"sibling.txt", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t row = pane.fBrowser->indexForNode(item);
        ASSERT_NE(row, kBrowserViewNodeNotFound);
        // The name field shows what was typed, as the editor left it.
        QOTextField* field = pane.fBrowser->cellViewAtRow(row)->textField();
        field->setStringValue(QOString::stringWithCharacters(u"typed", 5));
        const int changesBefore = pane.fBrowser->appliedChangeLists();
        const unsigned reachedBefore = ns::RenamesReachingFileSystemForTesting();
        fAlerts->Clear();

        pane.fBrowser->titleOfNode_didChangeTo_renameOp(
            item, TString(QOString::stringWithCharacters(c.name.data(), c.name.size())), nullptr);
        // The file system's refusal comes back from the rename's own thread.
        if (c.touchesFs) {
            EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return fAlerts->Count() >= 1; }));
        }
        rovantest::DrainMainRunLoop();
        EXPECT_EQ(ns::RenamesReachingFileSystemForTesting() - reachedBefore, c.touchesFs ? 1u : 0u);
        EXPECT_TRUE(fs::exists(Shown("item.txt")));
        EXPECT_EQ(rovantest::InodeOf(Shown("item.txt")), inode);
        EXPECT_TRUE(fs::exists(Shown("sibling.txt")));
        EXPECT_EQ(fAlerts->Count(), c.said ? 1u : 0u) << Join(fAlerts->Messages());
        if (c.said) {
            // The 'pnam' event brings the current name back into the row.
            ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
                [&] { return pane.fBrowser->appliedChangeLists() > changesBefore; }, 30.0));
            QOTableCellView* cell = pane.fBrowser->cellViewAtRow(pane.fBrowser->indexForNode(item));
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->textField()->stringValue()->utf8(), "item.txt");
        }
    }
    EXPECT_EQ(pane.ShownNames(), (Names{"item.txt", "sibling.txt"}));
}

TEST_F(BrowserViewEndToEnd, TheShownFolderDeletedWhileShown) {
    Touch(Shown("one.txt"));
    Touch(Shown("two.txt"));
    Touch(fRoot / "staging" / "later.txt");
    const TRENode later = nodetest::NodeAt(fRoot / "staging" / "later.txt");
    BrowserPane& pane = MakePane();
    pane.Open();
    ASSERT_TRUE(pane.WaitForNames({"one.txt", "two.txt"}));
    pane.fBrowser->selectNodesNowOrLater(TRENodeVector{later});
    ASSERT_TRUE(pane.fBrowser->hasPendingNodesToSelect());

    fs::remove_all(fRoot / "shown");
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return pane.fBrowser->rowCount() == 0; }, 30.0))
        << Join(pane.ShownNames());
    EXPECT_TRUE(pane.fBrowser->hasPendingNodesToSelect());
    EXPECT_EQ(pane.fBrowser->pendingNodesToSelectUpTo(5), TRENodeVector{later});
    pane.Close(); // closeTarget and tear-down on a folder that is gone
    fPane.reset();
}

// Root passes every access check: the unreadable folder is shown to another user, in a child.
void UnreadableFolderInChild() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    char dir[] = "/tmp/rovan-unreadable-XXXXXX";
    if (!mkdtemp(dir)) _exit(77);
    const fs::path locked = fs::path(dir) / "locked";
    mkdir(locked.c_str(), 0700);
    Touch(locked / "inside.txt");
    chmod(locked.c_str(), 0300); // may be entered, not listed
    int failures = 0;
    {
        QOAutoreleasePool pool;
        RVRovanViewGutsController::initializeCounted();
        const TRENode folder = nodetest::NodeAt(locked);
        failures += !folder;
        if (folder) {
            BrowserPane pane(folder);
            pane.Open();
            failures += !rovantest::SpinMainRunLoopUntil(
                [&] {
                    return pane.fContainer->notices.viewDidSyncToDataSource.size() >= 1 && pane.Populated();
                },
                20.0);
            rovantest::DrainMainRunLoop();
            failures += pane.fContainer->notices.viewDidSyncToDataSource.size() != 1;
            failures += pane.fBrowser->rowCount() != 0;
            pane.Close();
        }
        RVRovanViewGutsController::finalizeCounted();
    }
    chmod(locked.c_str(), 0700);
    fs::remove_all(dir);
    _exit(failures ? 1 : 0);
}

// Not on the fixture: the child starts from a process that has made no node and no window (CTest
// runs each test in a process of its own; a child forked after other tests lacks their threads).
TEST(BrowserViewEndToEndChild, AFolderTheUserCannotReadShowsNoRows) {
    const int status = rovantest::RunInChild(UnreadableFolderInChild);
    if (status == 77) GTEST_SKIP() << "cannot run as a user without privileges here";
    EXPECT_EQ(status, 0);
}

TEST_F(BrowserViewEndToEnd, NothingHappensAfterTearDown) {
    Touch(Shown("one.txt"));
    BrowserPane& pane = MakePane();
    pane.Open();
    ASSERT_TRUE(pane.WaitForNames({"one.txt"}));
    const TRENode one = nodetest::NodeAt(Shown("one.txt"));
    TQORef<RVTestTableBrowserViewController> browser = pane.fBrowser;
    TQORef<RV_TBrowserViewDataSource> dataSource = pane.fDataSource;
    const int applied = browser->appliedChangeLists();

    browser->unbindViewSettings();
    browser->closeTarget();
    browser->aboutToTearDown();
    EXPECT_TRUE(browser->isTornDown());
    EXPECT_EQ(browser->thumbnailController(), nullptr);

    // A redraw before the view is removed: the node's own icon, no waiting, the setters inert.
    EXPECT_TRUE(browser->iconImageForNode(one));
    EXPECT_FALSE(browser->waitingForThumbnailForNode(one));
    browser->setIconSize(128);
    browser->setShowIconPreview(true);
    browser->tableView()->reloadData();
    pane.fWindow->display();

    // A change notification of the data source finds nothing, nor do the folder's later changes.
    QONotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
        QOString::stringWithUTF8String(kBrowserViewDataSourceChangedNotification), dataSource, nullptr);
    Touch(Shown("two.txt"));
    rovantest::SpinMainRunLoopFor(0.3);
    EXPECT_EQ(browser->appliedChangeLists(), applied);

    // A pane torn down before its delayed set-up (0.5 s after its view was configured) ran.
    {
        BrowserPane early(fFolder);
        early.Close();
    }
    rovantest::SpinMainRunLoopFor(0.6);

    browser->aboutToTearDown(); // a second time: nothing
    EXPECT_TRUE(browser->isTornDown());
    pane.fBox->aboutToTearDown();
    browser->view()->removeFromSuperview();
    dataSource->aboutToTearDown();
    rovantest::SpinMainRunLoopUntil([&] { return !dataSource->isBusy(); }, 30.0);
    pane.fBrowser = nullptr;
    fPane.reset();
}

} // namespace
