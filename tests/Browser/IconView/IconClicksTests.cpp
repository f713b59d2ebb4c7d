// The icon view's clicks, rename and pressure clicks, on a real folder shown by the icon
// controller offscreen, with input through the window's dispatch and the run loop turning on a
// fake clock: which clicks open the name editor (after its delay) or the item, what a drag past
// the threshold forgets, the drag after an aborted pressure click, which pressure gestures exist,
// and what a firm press on an icon or a title does.
#include "IconControllerSupport.h"

#include "Browser/IconView/RV_TIconCollectionViewController.h"
#include "Browser/RV_TBrowserImmediateActionGestureRecognizerDelegate.h"
#include "Browser/RV_TOVPreviewWindowController.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOGestureRecognizer.h"
#include "Shared/Tavin/RV_TShrinkToFitController.h"
#include "Shared/Tavin/RV_TShrinkToFitTextView.h"
#include "support/AlertSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "support/TypedNameSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using rovantest::IconControllerHost;

// The reader installed below tells these three ids apart and answers true for any other id, so a
// further switch the controller asks for counts as on.
constexpr int32_t kIconClickPresselID = 110, kIconClickOptivID = 116, kIconClickRenameID = 117;

// Answers the three pressure-click switches for its lifetime.
class ScopedIconPresselPreferences {
public:
    // The reader captures the three values by copy, so it does not depend on this object's
    // address. It has to be in place before the controller is made: the test that uses it
    // constructs it ahead of Show().
    ScopedIconPresselPreferences(bool click, bool optiv, bool rename) {
        RV_TIconOrGalleryCollectionViewController::_setPresselPreferenceReaderForTesting([=](int32_t id) {
            return id == kIconClickPresselID ? click : id == kIconClickOptivID ? optiv : id == kIconClickRenameID ? rename : true;
        });
    }
    // An empty reader goes in, not the one that was there before. Nested scopes would therefore
    // lose the outer one's answers as soon as the inner one ends.
    ~ScopedIconPresselPreferences() { RV_TIconOrGalleryCollectionViewController::_setPresselPreferenceReaderForTesting({}); }
};

// The debug messages of the pressure-click category while it lives.
class IconPresselLog {
public:
    // The sink keeps a pointer to this object, so the log has to stay where it was constructed.
    // Records of other categories are dropped.
    IconPresselLog() {
        QOLogSetSinkForTesting([this](const QOLogRecord& r) {
            if (r.category == "PresselClick") messages.push_back(r.message);
        });
    }
    // The destructor's body runs before the members are destroyed, so the sink is gone before the
    // vector it appends to.
    ~IconPresselLog() { QOLogSetSinkForTesting({}); }
    // Matches a whole message exactly; a part of one does not count.
    bool Has(const std::string& message) const {
        for (const std::string& m : messages)
            if (m == message) return true;
        return false;
    }
    std::vector<std::string> messages;
};

// SetUp only prepares the surroundings. Each test calls Show() itself, so it can first install
// preferences, or show the folder again after closing the host.
class IconClicks : public ::testing::Test {
protected:
    // The clicks run on a fake clock; a rename through the node operations on the real one.
    virtual bool OnFakeClock() const { return true; }
    // The clock comes first, so that whatever is scheduled from here on is timed by it. The
    // preview window's controller is shared by the process, so an active view controller left by
    // another test is cleared here.
    void SetUp() override {
        if (OnFakeClock()) fClock = std::make_unique<rovantest::ScopedFakeClock>();
        toolkittest::ResetApplication();
        RV_TOVPreviewWindowController::controller()->setActiveViewController(nullptr);
    }
    // Leaves the window showing four items, three files and the folder "delta", with the view
    // ready for clicks. fRoot has its symbolic links resolved, and both the shown node and the
    // checks on disk start from it.
    void Show(const IconControllerHost::Options& options = {}) {
        fRoot = fs::canonical(fDir.path());
        for (const char* name : {"alpha.txt", "beta.txt", "gamma.txt"}) fDir.file(name, name);
        fs::create_directory(fRoot / "delta");
        fHost = std::make_unique<IconControllerHost>(nodetest::NodeAt(fRoot), options);
        ASSERT_TRUE(fHost->OpenAndWait());
        ASSERT_EQ(fHost->view()->numberOfItems(), 4);
        // A title click renames only in the key window, so without this step the rename tests
        // would see no editor.
        fHost->window()->makeKeyAndOrderFront(nullptr);
        fHost->window()->makeFirstResponder(fHost->view());
        fHost->PaintIcons();
    }
    // The host may already be gone, as after the preferences test, which closes it in its loop.
    // The run loop is drained after the host's release and before the clock's, so leftover work
    // still runs on the fake clock.
    void TearDown() override {
        if (fHost) fHost->Close();
        fHost.reset();
        rovantest::DrainMainRunLoop();
        RV_TOVPreviewWindowController::controller()->setActiveViewController(nullptr);
        QOEventSetCurrentModifierFlags(0);
        toolkittest::ResetApplication();
        fClock.reset();
    }
    RV_TIconCollectionViewController* Controller() const { return fHost->controller(); }
    TRENode Node(const char* name) const { return fHost->NodeOf(name); }
    // Replaces the selection instead of extending it, so a case starts from exactly the named
    // items whatever the previous one left. The layout is brought up to date before a caller asks
    // for a title's or an icon's position.
    void Select(const std::vector<const char*>& names) {
        TRENodeVector nodes;
        for (const char* name : names) nodes.push_back(Node(name));
        Controller()->setSelectedNodes_byExtendingSelection(nodes, false);
        Controller()->selectionChangedByUserAction(false);
        fHost->Realise();
    }
    RV_TShrinkToFitController* Editor() const { return fHost->view()->stfController(); }
    // The view may have no editor controller yet, which counts as not editing.
    bool Editing() const { return Editor() && Editor()->isEditing(); }
    // Past the editor's delay (the double-click interval) on the fake clock.
    void WaitPastTheEditorsDelay() { rovantest::SpinMainRunLoopFor(QOEventDoubleClickInterval() + 0.2); }

    // Stays null in a fixture that overrides OnFakeClock() to answer false; the waits then take
    // real time.
    std::unique_ptr<rovantest::ScopedFakeClock> fClock;
    QOAutoreleasePool fPool;
    nodetest::CustomNodeReleases fReleases;
    rovantest::TempDir fDir;
    fs::path fRoot;
    std::unique_ptr<IconControllerHost> fHost;
};

// The click lands on beta.txt in all six cases, while the selection, the part hit and the
// modifiers vary. Only the first case meets every condition; each of the others breaks one.
TEST_F(IconClicks, OnlyAPlainClickOnTheOnlySelectedItemsTitleInTheKeyWindowOpensTheEditorAfterItsDelay) {
    Show();
    struct Case {
        const char* what;
        std::vector<const char*> selected;
        bool onTitle;
        QOEventModifierFlags flags;
        bool editor;
    };
    const Case cases[] = {
        {"the only selected item's title", {"beta.txt"}, true, 0, true},
        {"its icon", {"beta.txt"}, false, 0, false},
        {"an unselected item's title", {"alpha.txt"}, true, 0, false},
        {"two selected", {"alpha.txt", "beta.txt"}, true, 0, false},
        {"Shift alone", {"beta.txt"}, true, QOEventModifierFlagShift, false},
        {"Command alone", {"beta.txt"}, true, QOEventModifierFlagCommand, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select(c.selected);
        const TRENode beta = Node("beta.txt");
        const QOPoint at = c.onTitle ? fHost->TitlePointOf(beta) : fHost->IconPointOf(beta);
        // A zero point is taken as no place to click, and a click there would let the cases
        // without an editor pass for the wrong reason.
        ASSERT_NE(at, QOZeroPoint);
        fHost->ClickAt(at, 1, c.flags);
        // Checked before the run loop turns, so even the case that does rename has to show that
        // the editor waits.
        EXPECT_FALSE(Editing()) << "the editor opened at once";
        WaitPastTheEditorsDelay();
        EXPECT_EQ(Editing(), c.editor);
        if (Editing()) EXPECT_EQ(fHost->view()->nodeBeingEdited(), beta);
        Controller()->stopEditing(true);
        // Lets everything the click may have left pending run out, so that it cannot open an
        // editor during the next case.
        rovantest::SpinMainRunLoopFor(QOEventDoubleClickInterval() + 0.2);
    }
    // Counted over all the cases together: no single click may open the item, whatever its
    // modifiers.
    EXPECT_EQ(fHost->container()->notices.openSelection, 0);
}

TEST_F(IconClicks, APressInAWindowThatIsNotKeyMayNotRename) {
    Show();
    Select({"beta.txt"});
    // A click through the window's dispatch makes its window key first: the controller is
    // handed the press here while another window is key.
    TQORef<QOWindow> other = AdoptQORef((new QOWindow)
                                            ->initWithContentRect_styleMask_backing_defer(
                                                QORect{{700, 100}, {100, 100}}, QOWindowStyleMaskTitled,
                                                QOBackingStoreBuffered, false));
    other->makeKeyAndOrderFront(nullptr);
    // Ordering the window to the front may not make it key offscreen, so the application is told
    // directly. The assertion after it makes sure that the host's window really has lost the key
    // state.
    if (!other->isKeyWindow()) QOApp->_setKeyWindow(other.get());
    ASSERT_FALSE(fHost->window()->isKeyWindow());
    const QOPoint title = fHost->TitlePointOf(Node("beta.txt"));
    Controller()->handleMouseDown(toolkittest::Mouse(QOEventTypeLeftMouseDown, title, fHost->window()));
    // The press is still remembered as a press on the item. Only the permission to rename on
    // release is withheld.
    EXPECT_EQ(Controller()->nodeClickedOnMouseDown(), Node("beta.txt"));
    EXPECT_FALSE(Controller()->startEditingOnMouseUp());
    Controller()->handleMouseUp(toolkittest::Mouse(QOEventTypeLeftMouseUp, title, fHost->window()));
    WaitPastTheEditorsDelay();
    EXPECT_FALSE(Editing());
    // The same press with the window key may.
    fHost->window()->makeKeyAndOrderFront(nullptr);
    // The same fallback in the other direction, now that the other window holds the key state.
    if (!fHost->window()->isKeyWindow()) QOApp->_setKeyWindow(fHost->window());
    Controller()->handleMouseDown(toolkittest::Mouse(QOEventTypeLeftMouseDown, title, fHost->window()));
    EXPECT_TRUE(Controller()->startEditingOnMouseUp());
    Controller()->handleMouseUp(toolkittest::Mouse(QOEventTypeLeftMouseUp, title, fHost->window()));
    // The release uses up the remembered press, and an empty node stands for none.
    EXPECT_EQ(Controller()->nodeClickedOnMouseDown(), TRENode());
    WaitPastTheEditorsDelay();
    EXPECT_TRUE(Editing());
    other->close();
}

// The first click meets the conditions for a rename, since beta.txt is the only selected item. The
// second has to cancel that pending editor as well as open the item, and open it only once.
TEST_F(IconClicks, TwoQuickClicksOpenTheItemInsteadOfRenamingIt) {
    Show();
    Select({"beta.txt"});
    const QOPoint at = fHost->TitlePointOf(Node("beta.txt"));
    fHost->ClickAt(at, 1);
    // Sent with no wait after the first click, so the editor's delay has not yet passed when the
    // click count of 2 arrives.
    fHost->ClickAt(at, 2);
    WaitPastTheEditorsDelay();
    EXPECT_FALSE(Editing());
    EXPECT_EQ(fHost->container()->notices.openSelection, 1);
    EXPECT_EQ(fHost->SelectedNames(), std::vector<std::string>{"beta.txt"});
}

// A click count of 2 is not enough to open an item: both clicks have to land on the same one. Here
// the first is on beta.txt and the second on gamma.txt.
TEST_F(IconClicks, ASecondClickOnAnotherItemOpensNothing) {
    Show();
    Select({"beta.txt"});
    fHost->ClickAt(fHost->IconPointOf(Node("beta.txt")), 1);
    fHost->ClickAt(fHost->IconPointOf(Node("gamma.txt")), 2);
    rovantest::SpinMainRunLoopFor(QOEventDoubleClickInterval() + 0.2);
    EXPECT_EQ(fHost->container()->notices.openSelection, 0);
}

TEST_F(IconClicks, ADragPastFourPointsForgetsThePendingRenameAndDoubleClick) {
    Show();
    struct Case {
        double by;
        bool editor;
    };
    // Up to 4 points (2 here, below the view's own drag) the press may still rename.
    for (const Case& c : {Case{2, true}, Case{5, false}}) {
        SCOPED_TRACE(c.by);
        Select({"beta.txt"});
        const QOPoint at = fHost->TitlePointOf(Node("beta.txt"));
        // The drag goes sideways and comes back, so that the release is on the title again.
        fHost->DragAt(at, {QOPoint{at.x + c.by, at.y}, at});
        // Holds for both distances, because the release clears the pressed node whether or not a
        // rename follows.
        EXPECT_EQ(Controller()->nodeClickedOnMouseDown(), TRENode());
        // Asked only past the threshold. After the shorter movement the item may still be waiting
        // for a second click.
        if (!c.editor) EXPECT_EQ(Controller()->nodeToDoubleClick(), TRENode());
        WaitPastTheEditorsDelay();
        EXPECT_EQ(Editing(), c.editor);
        Controller()->stopEditing(true);
        rovantest::SpinMainRunLoopFor(QOEventDoubleClickInterval() + 0.2);
    }
}

TEST_F(IconClicks, APressWhoseReleaseNeverCameIsForgottenWhenTheNextPressGoesElsewhere) {
    Show();
    // Another control of the window, over a corner of the view.
    TQORef<QOView> other = AdoptQORef((new QOView)->initWithFrame(QORect{{0, 0}, {20, 20}}));
    // Added on top of the icon view's corner, so that the point (10, 10), inside its 20 by 20
    // frame, hits this view. Events sent there go past the icon controller's own press handling.
    fHost->window()->contentView()->addSubview(other.get());
    const QOPoint elsewhere{10, 10};
    ASSERT_EQ(fHost->window()->contentView()->hitTest(elsewhere), other.get());
    struct Case {
        const char* what;
        long clicks;
        QOEventModifierFlags flags;
    };
    const Case cases[] = {
        {"a press on the only selected item's title", 1, 0},
        {"a second press of a double click", 2, 0},
        {"a Command press", 1, QOEventModifierFlagCommand},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select({"beta.txt"});
        const QOPoint title = fHost->TitlePointOf(Node("beta.txt"));
        // An ordinary complete click comes first, so that the press below can be the second of a
        // double click in the case that needs it.
        fHost->ClickAt(title, 1);
        // With a click count of 1 the wait separates the two presses, and the editor may open
        // meanwhile, hence the stop that follows. With a count of 2 there is no wait, as the
        // presses must belong together.
        if (c.clicks < 2) rovantest::SpinMainRunLoopFor(QOEventDoubleClickInterval() + 0.2);
        Controller()->stopEditing(true);
        Select({"beta.txt"});
        fHost->SendMouse(QOEventTypeLeftMouseDown, title, c.clicks, c.flags);
        // Makes sure that there is something to forget; otherwise the empty node expected below
        // would prove nothing.
        ASSERT_TRUE(Controller()->nodeClickedOnMouseDown());
        // The release is lost; the next press and its release go to the other control.
        fHost->SendMouse(QOEventTypeLeftMouseDown, elsewhere);
        fHost->SendMouse(QOEventTypeLeftMouseUp, elsewhere);
        // The press elsewhere has to clear all three pieces of state: the node, the pending double
        // click and the pending rename. One left behind would act on the stray release below.
        EXPECT_EQ(Controller()->nodeClickedOnMouseDown(), TRENode());
        EXPECT_FALSE(Controller()->doubleClickOnMouseUp());
        EXPECT_FALSE(Controller()->startEditingOnMouseUp());
        // A stray release over the title later neither renames nor opens.
        fHost->SendMouse(QOEventTypeLeftMouseUp, title, c.clicks);
        WaitPastTheEditorsDelay();
        EXPECT_FALSE(Editing());
        EXPECT_EQ(fHost->container()->notices.openSelection, 0);
    }
}

// No run loop turns between the command and the check, so the editor must open without the delay
// that a click has. With two items selected the command does nothing.
TEST_F(IconClicks, TheRenameCommandOpensTheEditorAtOnceForOneSelectedItemOnly) {
    Show();
    Select({"alpha.txt", "beta.txt"});
    Controller()->renameSelectedItem();
    EXPECT_FALSE(Editing());
    Select({"gamma.txt"});
    Controller()->renameSelectedItem();
    EXPECT_TRUE(Editing());
    EXPECT_EQ(fHost->view()->nodeBeingEdited(), Node("gamma.txt"));
    EXPECT_EQ(Controller()->nodeBeingEdited(), Node("gamma.txt"));
    Controller()->stopEditing(true);
    // Stopping also clears the controller's record of the edited node, which then answers an empty
    // one.
    EXPECT_EQ(Controller()->nodeBeingEdited(), TRENode());
}

TEST_F(IconClicks, OpeningTheEditorMakesItsItemTheOnlySelection) {
    Show();
    Select({"alpha.txt", "beta.txt"});
    // Two items are selected beforehand, so the selection has to shrink to the edited one for the
    // check below to hold.
    EXPECT_TRUE(Controller()->startEditingWithNode_renameOp(Node("beta.txt"), nullptr));
    EXPECT_TRUE(Editing());
    EXPECT_EQ(fHost->SelectedNames(), std::vector<std::string>{"beta.txt"});
    // The target folder's own node is never an item: no editor for it.
    Controller()->stopEditing(true);
    EXPECT_FALSE(Controller()->startEditingWithNode_renameOp(fHost->folder(), nullptr));
    EXPECT_FALSE(Editing());
}

// On the real clock: the rename runs through the node operations.
class IconRenameOnDisk : public IconClicks {
protected:
    // File operations are waited for in real time here, so the tests poll for a result up to a
    // limit and do not move a clock forward.
    bool OnFakeClock() const override { return false; }
    // The recorder is made after the base has reset the application and before any test body runs,
    // so alerts raised by a rename are caught.
    void SetUp() override {
        IconClicks::SetUp();
        fAlerts = std::make_unique<rovantest::AlertRecorder>();
    }
    // The base closes the host first, while the recorder is still alive, so an alert raised during
    // closing is recorded too.
    void TearDown() override {
        IconClicks::TearDown();
        fAlerts.reset();
    }
    std::unique_ptr<rovantest::AlertRecorder> fAlerts;
};

TEST_F(IconRenameOnDisk, AClickOnTheSelectedTitleAPauseANewNameAndReturnRenameTheFile) {
    Show();
    Select({"beta.txt"});
    fHost->ClickAt(fHost->TitlePointOf(Node("beta.txt")), 1);
    EXPECT_FALSE(Editing()) << "the editor opened before its delay";
    // The 30 is the limit of the wait, not a fixed pause: the loop ends as soon as the editor is
    // open.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return Editing(); }, 30));
    RV_TShrinkToFitTextView* box = Editor()->stfTextView();
    ASSERT_TRUE(box);
    // The editor sits in a window of its own, and the keys have to be sent there, not to the
    // host's window.
    QOWindow* panel = box->stfWindow();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(box->string()->utf8(), "beta.txt");
    // Selects the extension as well, so the typed text replaces the whole of "beta.txt" and not
    // only its stem.
    box->setSelectedRange(QORange{0, box->string()->length()});
    panel->sendEvent(toolkittest::Key(QODeleteCharacter, 0, panel));
    for (char16_t c : std::u16string(u"omega report.txt")) panel->sendEvent(toolkittest::Key(c, 0, panel));
    panel->sendEvent(toolkittest::Key(QOCarriageReturnCharacter, 0, panel));
    // Return closes the editor at once, but the file is renamed later by the node operations. That
    // is why the checks on disk wait with node events running.
    EXPECT_FALSE(Editing());
    EXPECT_TRUE(rovantest::SpinWithNodeEventsUntil([&] { return fs::exists(fRoot / "omega report.txt"); }));
    EXPECT_FALSE(fs::exists(fRoot / "beta.txt"));
    EXPECT_EQ(fAlerts->Messages(), std::vector<std::string>{});
    // The file on disk is only half of the result: the view also has to learn of the new name
    // through the node events.
    EXPECT_TRUE(rovantest::SpinWithNodeEventsUntil([&] { return static_cast<bool>(fHost->NodeOf("omega report.txt")); }));
}

// A name typed with accents, composed or decomposed, names the file in composed form (its bytes
// the UTF-8 of normalization form C), so that it is the one file other programs know by that name.
TEST_F(IconRenameOnDisk, ATypedAccentedNameIsStoredComposed) {
    Show();
    const char* const items[] = {"beta.txt", "gamma.txt"};
    // Each item takes the accented name at the same index, so a name added to the shared table
    // needs a file here too.
    static_assert(std::size(items) == std::size(rovantest::kTypedAccentedNames));
    // Starts with the two entries that are never renamed. Each round adds the stored form of a
    // typed name, so the set ends as the folder's full expected content.
    std::set<std::string> listing{"alpha.txt", "delta"};
    for (size_t i = 0; i < std::size(items); ++i) {
        const char* item = items[i];
        const rovantest::TypedAccentedName& name = rovantest::kTypedAccentedNames[i];
        SCOPED_TRACE(item);
        Select({item});
        fHost->ClickAt(fHost->TitlePointOf(Node(item)), 1);
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return Editing(); }, 30));
        RV_TShrinkToFitTextView* box = Editor()->stfTextView();
        ASSERT_TRUE(box);
        QOWindow* panel = box->stfWindow();
        ASSERT_NE(panel, nullptr);
        box->setSelectedRange(QORange{0, box->string()->length()});
        panel->sendEvent(toolkittest::Key(QODeleteCharacter, 0, panel));
        // Goes by UTF-16 unit, so a decomposed letter arrives as two key events, the base letter
        // and then its accent.
        for (char16_t unit : name.typed) panel->sendEvent(toolkittest::Key(unit, 0, panel));
        panel->sendEvent(toolkittest::Key(QOCarriageReturnCharacter, 0, panel));
        // The old name's disappearance marks the end of the rename; only then is the stored name
        // looked up.
        EXPECT_TRUE(rovantest::SpinWithNodeEventsUntil([&] { return !fs::exists(fRoot / item); }));
        EXPECT_TRUE(fs::exists(fRoot / name.stored));
        EXPECT_TRUE(rovantest::SpinWithNodeEventsUntil([&] { return static_cast<bool>(fHost->NodeOf(name.stored)); }));
        listing.insert(name.stored);
    }
    // Comparing the whole listing also catches a file left under the old name or stored in another
    // form beside the expected one.
    EXPECT_EQ(rovantest::FolderListing(fRoot), listing);
    EXPECT_EQ(fAlerts->Messages(), std::vector<std::string>{});
}

TEST_F(IconClicks, PreferencesDecideWhichPressureGesturesExist) {
    struct Case {
        bool click, optiv, rename;
        bool hasOptiv, hasRename;
    };
    // The first switch governs both gestures: with it off neither exists, though the other two are
    // on. With it on, each of the others decides its own gesture.
    const Case cases[] = {
        {true, true, true, true, true},
        {false, true, true, false, false},
        {true, false, true, false, true},
        {true, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.click << c.optiv << c.rename);
        ScopedIconPresselPreferences preferences(c.click, c.optiv, c.rename);
        Show();
        EXPECT_EQ(Controller()->optivImmediateActionGestureRecognizer() != nullptr, c.hasOptiv);
        EXPECT_EQ(Controller()->renameImmediateActionGestureRecognizer() != nullptr, c.hasRename);
        QOArray* recognizers = fHost->view()->gestureRecognizers();
        // A view without recognizers may answer null, which counts as 0. The total also shows that
        // the controller adds no recognizer besides these two.
        EXPECT_EQ(recognizers ? recognizers->count() : 0, QOUInteger(c.hasOptiv) + QOUInteger(c.hasRename));
        // The delegate and its handler exist in every case, even when neither gesture does.
        ASSERT_NE(Controller()->immediateActionGestureRecognizerDelegate(), nullptr);
        EXPECT_NE(Controller()->immediateActionGestureRecognizerDelegate()->handler(), nullptr);
        fHost->Close();
        fHost.reset();
        // The next round's Show() creates the same names again, "delta" included, so the folder is
        // emptied. It must exist again before then, because its canonical path is taken first.
        fs::remove_all(fRoot);
        fs::create_directory(fRoot);
    }
}

TEST_F(IconClicks, AFirmPressOnAnIconSelectsItAndMakesTheControllerThePreviewPanels) {
    Show();
    Select({"alpha.txt"});
    // The press goes up to 2 here; the test of the aborted click stops at 1.
    fHost->PressAt(fHost->IconPointOf(Node("gamma.txt")), 2);
    EXPECT_EQ(fHost->SelectedNames(), std::vector<std::string>{"gamma.txt"});
    EXPECT_TRUE(Controller()->immediateActionGestureRecognizerDidRecognize());
    auto* active = RV_TOVPreviewWindowController::controller()->activeViewController();
    // The active controller is held through another type, whose pointer may differ from the
    // object's own address, so both sides are compared as QOObject pointers.
    EXPECT_TRUE(active && active->qoObject() == static_cast<QOObject*>(Controller()));
    WaitPastTheEditorsDelay();
    EXPECT_FALSE(Editing());
}

TEST_F(IconClicks, AFirmPressOnARenamableTitleIsRefusedByTheRenamePolicy) {
    Show();
    // Another item selected, so that the press is no rename click.
    Select({"alpha.txt"});
    QOImmediateActionGestureRecognizer* rename = Controller()->renameImmediateActionGestureRecognizer();
    ASSERT_NE(rename, nullptr);
    auto* handler = Controller()->immediateActionGestureRecognizerDelegate()->handler();
    const QOPoint title = fHost->TitlePointOf(Node("beta.txt"));
    // Shows that the file itself allows a rename, so the refusal below comes from the gesture's
    // policy and not from the file.
    ASSERT_TRUE(Node("beta.txt").GetFileOpNode().CanRename());
    EXPECT_FALSE(handler->ShouldAttemptToRecognizeWithEvent(
        rename, toolkittest::Mouse(QOEventTypeLeftMouseDown, title, fHost->window())));
    // The handler was asked directly above; this sends the whole press through the window, to show
    // that no editor opens that way either.
    fHost->PressAt(title, 2);
    WaitPastTheEditorsDelay();
    EXPECT_FALSE(Editing());
    // The preview gesture does not take a press on a title either.
    EXPECT_FALSE(handler->ShouldAttemptToRecognizeWithEvent(
        Controller()->optivImmediateActionGestureRecognizer(),
        toolkittest::Mouse(QOEventTypeLeftMouseDown, title, fHost->window())));
}

TEST_F(IconClicks, ADragAfterAnAbortedPressureClickStartsFromTheSelectionAndIsLogged) {
    Show();
    Select({"alpha.txt"});
    IconPresselLog log;
    const QOPoint icon = fHost->IconPointOf(Node("gamma.txt"));
    // Stops at 1, short of the firm press, and then moves 30 points each way, far past the 4
    // points that turn a press into a drag.
    fHost->PressAt(icon, 1, QOPoint{icon.x + 30, icon.y + 30});
    // The gesture counts as recognized although it was aborted, and this is what sets the drag
    // apart from the plain one in the next test.
    EXPECT_TRUE(Controller()->immediateActionGestureRecognizerDidRecognize());
    EXPECT_TRUE(log.Has("Starting drag from aborted PresselClick"));
}

TEST_F(IconClicks, APlainDragLogsNoAbortedPressureClick) {
    Show();
    Select({"alpha.txt"});
    IconPresselLog log;
    const QOPoint icon = fHost->IconPointOf(Node("alpha.txt"));
    // The same movement of 30 points as above but with no pressure, so the missing message can
    // only be due to the missing gesture.
    fHost->DragAt(icon, {QOPoint{icon.x + 30, icon.y + 30}});
    EXPECT_FALSE(Controller()->immediateActionGestureRecognizerDidRecognize());
    EXPECT_FALSE(log.Has("Starting drag from aborted PresselClick"));
}

} // namespace
