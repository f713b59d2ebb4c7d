// The embeddable browser's pane: the stored media browser type, history that can be switched off,
// renames heard by the host, the panel's own answers and commands, and the open-panel variant.
#include "Browser/DataSource/RV_TBVDSChangedNotificationData.h"
#include "Browser/RVContainerController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RVRovanViewOpenPanelGutsController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Browser/RV_TIconSizeSliderValueTransformer.h"
#include "Browser/RV_TWindowHistory.h"
#include "Nodes/TNodeEvent.h"
#include "Platform/Defaults/QOUserDefaults.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Object/QOValueTransformer.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Platform/Workspace/QOWorkspace.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TRef.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "WindowContainerSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace containertest;

// Key of the stored media browser type. Both the fixture's TearDown and the plain tests that write
// it remove it again, so each test starts with the key absent.
QOString* const kMediaTypeKey = QOSTR(kQONavPanelMediaBrowserTypeForOpenModeKey);

// A panel window that counts the cancels it performs.
class RVCancelCountingWindow : public QOWindow {
    // The superclass named here and in the class definition below must be the C++ base, QOWindow.
    QO_CLASS(RVCancelCountingWindow, QOWindow)
public:
    // Runs on across all cases of a test, so a test compares the count before and after a key, not
    // the total.
    int cancels = 0;
    // Registered below under the selector "cancel:", so a cancel sent by selector also lands here.
    // It only counts: the window stays as it is and can serve the next case.
    void cancel(QOObject*) { ++cancels; }

protected:
    // Protected, so a window can't be made on the stack or deleted directly; the tests hold it
    // through an adopted reference.
    ~RVCancelCountingWindow() override = default;
};

QO_DEFINE_CLASS(RVCancelCountingWindow, QOWindow)
QO_METHOD(cancel, "cancel:")
QO_END_CLASS

// Open-panel guts whose first target a test chooses.
class RVRecordingOpenPanelGuts : public RVRovanViewOpenPanelGutsController {
    QO_CLASS(RVRecordingOpenPanelGuts, RVRovanViewOpenPanelGutsController)
public:
    // Set by the test before the first search cancel, because the override below hands out
    // whatever is stored here.
    TRENode initial;
    // Mutable because the overridden question is const and still has to count.
    mutable int initialAsked = 0;
    // Replaces the guts' own choice of first folder. The count tells a caller that asked the guts
    // from one that reached the same folder by way of the history.
    TRENode _initialTargetNode() const override {
        ++initialAsked;
        return initial;
    }

protected:
    ~RVRecordingOpenPanelGuts() override = default;
};

QO_DEFINE_CLASS(RVRecordingOpenPanelGuts, RVRovanViewOpenPanelGutsController)
QO_END_CLASS

QOEvent* KeyEvent(char16_t c, QOEventModifierFlags flags) {
    // One UTF-16 unit, used for both character strings of the event. With Shift in the flags the
    // characters stay a lower-case "w", and the key code is 0 for every key, so only the
    // characters and flags tell these events apart.
    QOString* s = QOString::stringWithCharacters(&c, 1);
    return QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOZeroPoint, flags, 0, 0, nullptr, s, s, false, 0);
}

// Gives each test a small folder tree on disk, a known default view style, and the counted set-up
// that has to be balanced after it.
class PanelContainer : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first, before any pane exists, and is matched by finalizeCounted at the end of
        // TearDown.
        RVRovanViewGutsController::initializeCounted();
        // canonical resolves symbolic links and throws if the directory does not exist. Nodes
        // looked up from fRoot therefore have link-free absolute paths.
        fRoot = fs::canonical(fDir.path());
        // "A" stands before "A/inner", so the parent is there when the child is made; the files
        // follow once all the folders exist.
        for (const char* name : {"A", "A/inner", "B", "C"}) fDir.dir(name);
        fDir.file("A/alpha.txt", "a");
        fDir.file("A/beta.txt", "b");
        fDir.file("A/inner/deep.txt", "d");
        fDir.file("B/bravo.txt", "b");
        fDir.file("C/charlie.txt", "c");
        // A new pane opens in the style stored under this ID. A test that needs another style
        // overwrites it before it makes its pane.
        RV_TUserDefaults::setFourCharCode_forRegID('Nlsv', UDefaults::RegistryID(184));
    }
    void TearDown() override {
        // Defaults outlive the test's objects, so the style and the media type are both removed
        // here, even for tests that never wrote the latter.
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(184));
        QOUserDefaults::standardUserDefaults()->removeObjectForKey(kMediaTypeKey);
        RVRovanViewGutsController::finalizeCounted();
    }
    // The path runs from an ancestor down to the item: back() is the item itself and the entry
    // before it is its parent folder. The renames test relies on that order.
    TRENodeVector PathTo(const fs::path& path) const {
        return TRENodeVector(nodetest::NodeAt(path).GetTargetPath());
    }
    // An unchecked cast. It holds only for panes made with RVContainerController::Class(), as all
    // those in this fixture's tests are.
    static RVContainerController* Panel(const Pane& pane) { return static_cast<RVContainerController*>(pane.get()); }

    rovantest::TempDir fDir{"rovan-panel-container"};
    fs::path fRoot;
};

// -- The stored media browser type.

TEST(PanelContainerMediaType, TheStoredTypeIsReadAsUnsignedAndCappedAtTwo) {
    QOAutoreleasePool pool;
    // The test writes the real standard defaults, the same store the reader under test consults.
    QOUserDefaults* defaults = QOUserDefaults::standardUserDefaults();
    const struct {
        QOObject* stored; // null: the key is absent
        // The smaller of the stored number, read as unsigned, and 2. So 7 gives 2, and -1 becomes
        // 18446744073709551615 and gives 2 as well; a signed comparison would have let -1 through.
        uint64_t expected;
    } cases[] = {
        {nullptr, 0},
        {QONumber::numberWithLongLong(0), 0},
        {QONumber::numberWithLongLong(1), 1},
        {QONumber::numberWithLongLong(2), 2},
        {QONumber::numberWithLongLong(3), 2},
        {QONumber::numberWithLongLong(7), 2},
        // Negative values are huge as unsigned ones.
        {QONumber::numberWithLongLong(-1), 2},
        // Not an integer at all: as if absent.
        {QOSTR("2"), 0},
    };
    for (const auto& c : cases) {
        // Each case sets or removes the key, so no case sees the value of the one before it.
        if (c.stored)
            defaults->setObject_forKey(c.stored, kMediaTypeKey);
        else
            defaults->removeObjectForKey(kMediaTypeKey);
        EXPECT_EQ(_QONavMediaBrowserTypeForOpenMode(), c.expected)
            << (c.stored ? c.stored->description()->utf8() : std::string("(absent)"));
    }
    // The writer stores what the reader reads back.
    _QONavSaveMediaBrowserType(1);
    EXPECT_EQ(_QONavMediaBrowserTypeForOpenMode(), 1u);
    // This test has no fixture, so no TearDown removes the key for it.
    defaults->removeObjectForKey(kMediaTypeKey);
}

// Both questions are static and need no pane. They must agree: where the type is "none", the path
// is not in a media browser.
TEST(PanelContainerMediaType, AnEmptyPathHasNoMediaBrowserType) {
    const TRENodeVector empty;
    EXPECT_EQ(RVContainerController::_mediaBrowserTypeForTargetPath(empty), RVContainerController::kNoMediaBrowserType);
    EXPECT_FALSE(RVContainerController::_isMediaBrowserInTargetPath(empty));
}

TEST_F(PanelContainer, AskingForTheMediaBrowserOutsideOneFallsBackToTheList) {
    // Replaces the fixture's 'Nlsv'. With the list as the starting style, falling back to the list
    // would look the same as doing nothing.
    RV_TUserDefaults::setFourCharCode_forRegID('icnv', UDefaults::RegistryID(184));
    _QONavSaveMediaBrowserType(0);
    Pane pane(PathTo(fRoot / "A"), nullptr, RVContainerController::Class());
    ASSERT_TRUE(pane.WaitPopulated());
    ASSERT_EQ(pane->viewStyle(), TViewStyle('icnv'));
    // No guts: no previous style, so the list is shown; the global preference is left alone.
    pane->setViewStyle('medv');
    EXPECT_EQ(pane->viewStyle(), TViewStyle('Nlsv'));
    // If the fallback had been written as the user's choice, this would now read 'Nlsv'.
    EXPECT_EQ(RV_TUserDefaults::fourCharCodeForRegID(UDefaults::RegistryID(184)), uint32_t('icnv'));
    ASSERT_TRUE(pane.WaitPopulated());
}

// -- History.

TEST_F(PanelContainer, DisabledHistoryRecordsNothingAndNestedCallsRestoreTheOuterState) {
    const TRENodeVector a = PathTo(fRoot / "A"), b = PathTo(fRoot / "B"), c = PathTo(fRoot / "C");
    Pane pane(a, nullptr, RVContainerController::Class());
    ASSERT_TRUE(pane.WaitPopulated());
    RVContainerController* panel = Panel(pane);
    RV_TWindowHistory* history = panel->history();
    ASSERT_NE(history, nullptr);
    // Counts are compared with this one, since opening the pane on A may already have added an
    // entry.
    const int64_t before = history->entryCount();

    // Filled in order: inside the outer call, inside the inner call, then back in the outer one.
    std::vector<bool> seen;
    // The work runs before the call returns, which is why the flag, the count and the target can
    // be checked right after it.
    panel->disableHistoryAndDoWork([&] {
        seen.push_back(panel->historyDisabled());
        panel->setTargetPath(b);
        panel->disableHistoryAndDoWork([&] {
            seen.push_back(panel->historyDisabled());
            panel->setTargetPath(c);
        });
        // The inner call put back the outer call's state, not false.
        seen.push_back(panel->historyDisabled());
        // Asking for an entry outright adds none either while the history is disabled.
        panel->addCurrentTargetPathToHistory();
    });
    EXPECT_EQ(seen, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(panel->historyDisabled());
    EXPECT_EQ(history->entryCount(), before);
    // Only the recording is off; navigation still happens, so the pane ends on C, the last folder
    // set.
    EXPECT_EQ(panel->targetPath(), c);
    ASSERT_TRUE(pane.WaitPopulated());

    // A call made while disabled by the guts leaves it disabled.
    panel->setHistoryDisabled(true);
    // The state found on entry is put back, here true. Setting it to false at the end would switch
    // recording on behind the back of whoever disabled it.
    panel->disableHistoryAndDoWork([&] { panel->setTargetPath(b); });
    EXPECT_TRUE(panel->historyDisabled());
    EXPECT_EQ(history->entryCount(), before);
    ASSERT_TRUE(pane.WaitPopulated());

    // Recording again once enabled.
    panel->setHistoryDisabled(false);
    // Exactly one more entry: the moves to B and C made while disabled are not added afterwards.
    panel->setTargetPath(PathTo(fRoot / "A" / "inner"));
    EXPECT_EQ(history->entryCount(), before + 1);
    panel->addCurrentTargetPathToHistory();
    // The same target as the current entry is not added twice.
    EXPECT_EQ(history->entryCount(), before + 1);
    ASSERT_TRUE(pane.WaitPopulated());
}

// -- Renames.

TEST_F(PanelContainer, RenamesOfTheSelectionOrTheTargetPathReachTheHost) {
    const TRENodeVector path = PathTo(fRoot / "A" / "inner");
    Pane pane(path, nullptr, RVContainerController::Class());
    ASSERT_TRUE(pane.WaitPopulated());
    // The folder the pane shows, and below it in the path its parent, A. A rename of either
    // changes the target path.
    const TRENode inner = path.back();
    const TRENode folderA = path[path.size() - 2];
    const TRENode deep = nodetest::NodeAt(fRoot / "A" / "inner" / "deep.txt");
    const TRENode alpha = nodetest::NodeAt(fRoot / "A" / "alpha.txt");
    pane->selectNodesNowOrLater(TRENodeVector{deep});
    // The selection may be applied later, so the cases wait for it; without it the first case
    // would have no selected item to match.
    ASSERT_TRUE(pane.SpinUntil([&] {
        TRENodeVector selected;
        pane->getSelectedNodes_upTo(selected, 10);
        return selected.size() == 1;
    }));

    const struct {
        // Each case changes one property of one node and gives the number of host notices expected
        // from that single sync.
        const char* what;
        TRENode child;
        uint32_t code;
        int selectionNotices;
        int targetNotices;
    } cases[] = {
        {"selected item renamed", deep, 'pnam', 1, 0},
        {"target renamed", inner, 'pnam', 0, 1},
        {"ancestor of the target renamed", folderA, 'pnam', 0, 1},
        {"another item renamed", alpha, 'pnam', 0, 0},
        {"selected item changed otherwise", deep, 'lsmd', 0, 0},
    };
    // A reference to the pane's live delegate. Its counters keep growing, so the checks below use
    // differences.
    RecordingContainerDelegate& d = pane.delegate();
    for (const auto& c : cases) {
        TAutoRef<RV_TBVDSChangedNotificationData*> changes(new RV_TBVDSChangedNotificationData);
        TDataSourceChangeBatch batch;
        // Every batch is filed under the shown folder, even for A and alpha.txt, which do not lie
        // in it. What decides the notice is the changed node and the code 'pnam', not the folder
        // the batch is filed under.
        batch[inner].changedProperties[c.child].insert(c.code);
        // An unrelated code beside it changes nothing.
        batch[inner].changedProperties[c.child].insert('phys');
        changes->mutableDataSourceChangedList().push_back(std::move(batch));
        const int selection = d.selectionChanged, targets = d.targetDidChange;
        pane->viewDidSyncToDataSource(changes.get());
        EXPECT_EQ(d.selectionChanged - selection, c.selectionNotices) << c.what;
        EXPECT_EQ(d.targetDidChange - targets, c.targetNotices) << c.what;
    }
    // Several renames in one sync give one notice of each kind.
    TAutoRef<RV_TBVDSChangedNotificationData*> changes(new RV_TBVDSChangedNotificationData);
    // The selected item accounts for the selection notice. The target and its parent both call for
    // a target notice, yet the two must be merged into one.
    for (const TRENode& child : {deep, inner, folderA}) {
        TDataSourceChangeBatch batch;
        batch[inner].changedProperties[child].insert('pnam');
        changes->mutableDataSourceChangedList().push_back(std::move(batch));
    }
    const int selection = d.selectionChanged, targets = d.targetDidChange;
    pane->viewDidSyncToDataSource(changes.get());
    EXPECT_EQ(d.selectionChanged - selection, 1);
    EXPECT_EQ(d.targetDidChange - targets, 1);
}

// -- Panel answers and commands.

TEST_F(PanelContainer, ShowInTheFileManagerNeedsFileURLsAndRecordsThem) {
    const TRENodeVector path = PathTo(fRoot / "A");
    Pane pane(path, nullptr, RVContainerController::Class());
    ASSERT_TRUE(pane.WaitPopulated());
    RVContainerController* panel = Panel(pane);
    const TRENode alpha = nodetest::NodeAt(fRoot / "A" / "alpha.txt");
    const TRENode beta = nodetest::NodeAt(fRoot / "A" / "beta.txt");
    pane->selectNodesNowOrLater(TRENodeVector{alpha, beta});
    // Waits until both files are selected, since the command works on the selection and the
    // request must carry two items.
    ASSERT_TRUE(pane.SpinUntil([&] {
        TRENodeVector selected;
        pane->getSelectedNodes_upTo(selected, 10);
        return selected.size() == 2;
    }));
    TQORef<QOMenuItem> item = AdoptQORef((new QOMenuItem)->init());
    item->setAction(QOSel("cmdShowInRovan:"));
    (void)QOWorkspaceTakeRecordedRequests();
    EXPECT_TRUE(panel->validateShowInRovan(item));
    panel->cmdShowInRovan(item);
    const std::vector<QOWorkspaceRequest> requests = QOWorkspaceTakeRecordedRequests();
    // One request carries both files, rather than one request for each.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, QOWorkspaceRequest::kRevealInFileViewer);
    ASSERT_EQ(requests[0].items.size(), 2u);
    // rfind with position 0 can match only at the start, so this checks a prefix: the items are
    // full file URLs, not bare paths.
    for (const std::string& url : requests[0].items) EXPECT_EQ(url.rfind("file://", 0), 0u) << url;

    // The command reaches the pane itself, not the browser view.
    EXPECT_TRUE(panel->respondsToSelector(QOSel("cmdShowInRovan:")));
}

TEST(PanelContainerWorkspace, RevealingSkipsWhatIsNotAURL) {
    QOAutoreleasePool pool;
    (void)QOWorkspaceTakeRecordedRequests();
    QOMutableArray* urls = QOMutableArray::mutableArray();
    urls->addObject(QOURL::fileURLWithPath(QOSTR("/tmp/one")));
    // A plain string between two URLs: it must be dropped without ending the loop or changing the
    // order of the others.
    urls->addObject(QOSTR("/tmp/not-a-url"));
    urls->addObject(QOURL::fileURLWithPath(QOSTR("/tmp/two")));
    QOWorkspace::sharedWorkspace()->activateFileViewerSelectingURLs(urls);
    // A null list still records a request, one with no items, so two requests are expected below.
    QOWorkspace::sharedWorkspace()->activateFileViewerSelectingURLs(nullptr);
    const std::vector<QOWorkspaceRequest> requests = QOWorkspaceTakeRecordedRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].items, (std::vector<std::string>{"file:///tmp/one", "file:///tmp/two"}));
    EXPECT_EQ(requests[1].kind, QOWorkspaceRequest::kRevealInFileViewer);
    EXPECT_TRUE(requests[1].items.empty());
}

TEST(PanelContainerOpenPanel, FirstUseRegistersTheIconSizeSliderTransformer) {
    // No fixture here, so the counted pair is called by hand. The inner block releases both
    // containers before finalizeCounted runs.
    RVRovanViewGutsController::initializeCounted();
    {
        TQORef<RV_TBrowserContainerController> container =
            AdoptQORef(static_cast<RV_TBrowserContainerController*>(
                           RVOpenPanelContainerController::Class()->createInstance())
                           ->init());
        // Looked up only after the first container's init. The pointer is kept to show that the
        // second init leaves the same object registered.
        QOValueTransformer* transformer = QOValueTransformer::valueTransformerForName(QOSTR("appCentric_IconSizeSlider"));
        ASSERT_NE(transformer, nullptr);
        EXPECT_TRUE(transformer->isKindOfClass(RV_TIconSizeSliderValueTransformer::Class()));
        // A second one registers nothing new.
        TQORef<RV_TBrowserContainerController> second =
            AdoptQORef(static_cast<RV_TBrowserContainerController*>(
                           RVOpenPanelContainerController::Class()->createInstance())
                           ->init());
        EXPECT_EQ(QOValueTransformer::valueTransformerForName(QOSTR("appCentric_IconSizeSlider")), transformer);
        EXPECT_TRUE(container->isAppCentric());
        EXPECT_TRUE(container->canShare());
        // Each container is told of the teardown while its reference still holds it, before the
        // block ends.
        second->aboutToTearDown();
        container->aboutToTearDown();
    }
    RVRovanViewGutsController::finalizeCounted();
}

// -- The open-panel guts.

TEST_F(PanelContainer, TheOpenPanelsSearchCancelGoesBackOrToTheGutsFirstFolder) {
    QOAutoreleasePool pool;
    const TRENodeVector a = PathTo(fRoot / "A"), b = PathTo(fRoot / "B"), c = PathTo(fRoot / "C");
    TQORef<RVRecordingOpenPanelGuts> guts = AdoptQORef(
        static_cast<RVRecordingOpenPanelGuts*>((new RVRecordingOpenPanelGuts)->initWithView(nullptr)));
    // C is neither the folder the panel opens on nor its parent, so arriving there on the first
    // cancel shows that the guts were asked.
    guts->initial = c.back();
    TQORef<QOWindow> window = AdoptQORef(
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer(QOMakeRect(0, 0, 640, 480), QOWindowStyleMaskTitled,
                                                          QOBackingStoreBuffered, false));
    TQORef<RV_TView> content =
        AdoptQORef(static_cast<RV_TView*>((new RV_TView)->initWithFrame(QOMakeRect(0, 0, 640, 480))));
    window->setContentView(content);
    TQORef<RV_TContainerLayoutManager> manager = AdoptQORef(
        (new RV_TContainerLayoutManager)
            ->initWithContentView_toolbarBottomAnchor_bottomViewTopAnchor(content, nullptr, nullptr));
    // createInstance goes through the class object, hence the casts. The guts are passed as the
    // container delegate, and that is how the panel finds them.
    TQORef<RVOpenPanelContainerController> panel = AdoptQORef(static_cast<RVOpenPanelContainerController*>(
        static_cast<RV_TBrowserContainerController*>(
            RVOpenPanelContainerController::Class()->createInstance())
            ->initWithWindowState_targetPath_containerLayoutManager_containerDelegate(nullptr, a, manager,
                                                                                      guts)));
    ASSERT_NE(panel.get(), nullptr);
    content->addSubview(panel->view());
    // The questions reach these guts through both views of the delegate.
    EXPECT_EQ(panel->gutsController(), guts.get());
    EXPECT_EQ(panel->opGutsController(), guts.get());

    // At the history's beginning: the guts' first folder.
    panel->searchFieldCancel();
    EXPECT_EQ(guts->initialAsked, 1);
    EXPECT_EQ(panel->target(), c.back());
    // With earlier history: one step back, the guts not asked.
    panel->setTargetPath(b);
    // The panel has been to A, then C, then B, so one step back from B is C.
    panel->searchFieldCancel();
    EXPECT_EQ(panel->target(), c.back());
    // C is also the folder the guts would name, so the target alone proves nothing here. The count
    // staying at 1 shows that the step came from the history.
    EXPECT_EQ(guts->initialAsked, 1);

    // Another delegate is not guts.
    TQORef<RecordingContainerDelegate> other =
        AdoptQORef(static_cast<RecordingContainerDelegate*>((new RecordingContainerDelegate)->init()));
    panel->setDelegate(other);
    EXPECT_EQ(panel->gutsController(), nullptr);
    EXPECT_EQ(panel->opGutsController(), nullptr);
    // Taken before the teardown, so the data source stays alive and can be asked below whether it
    // is still busy.
    TQORef<RV_TBrowserViewDataSource> source(panel->dataSource());
    panel->aboutToTearDown();
    // Lets work already under way finish before the fixture goes. The wait is bounded, and its
    // result is not checked.
    if (source) SpinMainRunLoopUntil([&] { return !source->isBusy(); }, 30.0);
    window->orderOut(nullptr);
}

TEST(PanelContainerOpenPanel, CtrlWCancelsOnlyWhileTheBrowserShows) {
    QOAutoreleasePool pool;
    TQORef<RVCancelCountingWindow> window = AdoptQORef(static_cast<RVCancelCountingWindow*>(
        (new RVCancelCountingWindow)
            ->initWithContentRect_styleMask_backing_defer(QOMakeRect(0, 0, 400, 300), QOWindowStyleMaskTitled,
                                                          QOBackingStoreBuffered, false)));
    // The guts' view sits inside another view, so that a case can hide the ancestor while the view
    // itself is not marked hidden.
    TQORef<QOView> outer = AdoptQORef((new QOView)->initWithFrame(QOMakeRect(0, 0, 400, 300)));
    TQORef<QOView> gutsView = AdoptQORef((new QOView)->initWithFrame(QOMakeRect(0, 0, 400, 300)));
    outer->addSubview(gutsView);
    window->setContentView(outer);
    // Never added to a window, for the case where there is nothing to cancel.
    TQORef<QOView> loose = AdoptQORef((new QOView)->initWithFrame(QOMakeRect(0, 0, 10, 10)));

    // The case names say Ctrl; the events carry the Command flag.
    constexpr QOEventModifierFlags kCmd = QOEventModifierFlagCommand;
    const struct {
        const char* what;
        QOView* view;
        bool hideView, hideOuter;
        char16_t key;
        QOEventModifierFlags flags;
        // Three answers: true when the key was taken and a window cancelled, false when it was
        // taken but there was no window, and no value when the key is not the panel's and may go
        // elsewhere.
        std::optional<bool> answer;
        int cancels;
    } cases[] = {
        {"shown, Ctrl+W", gutsView.get(), false, false, u'w', kCmd, true, 1},
        {"shown, Ctrl+Shift+W", gutsView.get(), false, false, u'w', kCmd | QOEventModifierFlagShift, true, 1},
        {"shown, W alone", gutsView.get(), false, false, u'w', 0, std::nullopt, 0},
        {"shown, Ctrl+Q", gutsView.get(), false, false, u'q', kCmd, std::nullopt, 0},
        {"view hidden", gutsView.get(), true, false, u'w', kCmd, std::nullopt, 0},
        {"inside a hidden view", gutsView.get(), false, true, u'w', kCmd, std::nullopt, 0},
        // The key is the panel's, but no window can cancel.
        {"no window", loose.get(), false, false, u'w', kCmd, false, 0},
    };
    for (const auto& c : cases) {
        // Both views are set for every case, so the view hidden for one case is shown again for
        // the next.
        gutsView->setHidden(c.hideView);
        outer->setHidden(c.hideOuter);
        const int before = window->cancels;
        EXPECT_EQ(RVRovanViewOpenPanelGutsController::PerformCancelKey(c.view, KeyEvent(c.key, c.flags)), c.answer)
            << c.what;
        EXPECT_EQ(window->cancels - before, c.cancels) << c.what;
    }
    window->orderOut(nullptr);
}

} // namespace
