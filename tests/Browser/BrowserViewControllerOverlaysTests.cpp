// The browser view controller's overlays, layout and scroll state: the cloud-drive placeholder,
// the loading placeholder and the window it waits for, the minimum size that follows the content
// insets, the scroll position from the top and the leading edge, and a provider's failed sign-in.
#include "Browser/RV_TStandardViewSettings.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Cloud/RV_TNimbraNoDocumentsViewController.h"
#include "Nodes/TRENodeFactory.h"
#include "Operations/UAlerts.h"
#include "Platform/FileProvider/SLUIActionViewController.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TProgressIndicator.h"
#include "Shared/Tavin/RV_TScrollView.h"
#include "support/AlertSupport.h"
#include "tests/Browser/BrowserViewControllerTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace bvctest;

namespace {

// The controller's view: a root holding a scroll view that announces its window moves, around a
// document view (the browser view).
class OverlaysController : public TestBrowserViewController {
    QO_CLASS(OverlaysController, TestBrowserViewController)
public:
    // The document is 800 × 600 inside a 400 × 300 scroll view, so it can scroll by up to 400
    // points across and 300 down. The scroll position test works out its expected points from
    // these sizes, so changing one means changing the other.
    void loadView() override {
        TQORef<QOView> root = rvtabletest::MakeView(QORect{{0, 0}, {400, 300}});
        TQORef<RV_TScrollView> scroller = rvtabletest::MakeView<RV_TScrollView>(QORect{{0, 0}, {400, 300}});
        TQORef<QOView> document = rvtabletest::MakeView(QORect{{0, 0}, {800, 600}});
        scroller->setDocumentView(document.get());
        root->addSubview(scroller.get());
        fDocument = document;
        setBrowserView(document.get());
        setView(root.get());
    }
    // Lends the inherited constraint list to the tests, which look up overlay constraints in it by
    // identifier. The controller keeps ownership.
    QOMutableArray* LayoutConstraints() const { return _layoutConstraints.get(); }
};

QO_DEFINE_CLASS(OverlaysController, TestBrowserViewController)
QO_END_CLASS

std::string Text(const QOString* s) {
    // A null string becomes an empty one, so a constraint without an identifier can be compared in
    // WithIdentifier and simply fails to match.
    return s ? s->utf8() : "";
}

// Counts direct subviews only and does not descend. The overlays are expected right under the
// controller's root view, so one nested deeper would count as zero.
template <class V> int CountSubviewsOfClass(QOView* view) {
    int count = 0;
    for (QOObject* subview : *view->subviews())
        if (qo_cast<V>(subview)) ++count;
    return count;
}

// The active constraint between the two items on the attribute, or null.
QOLayoutConstraint* ConstraintBetween(QOView* holder, QOObject* first, QOObject* second,
                                      QOLayoutAttribute attribute) {
    // Only the constraints held by this view are searched, and the order of the items matters: a
    // constraint written from second to first is not found. The second item's attribute is not
    // compared.
    for (QOObject* object : *holder->constraints()) {
        auto* constraint = qo_cast<QOLayoutConstraint>(object);
        if (constraint && constraint->isActive() && constraint->firstItem() == first &&
            constraint->secondItem() == second && constraint->firstAttribute() == attribute)
            return constraint;
    }
    return nullptr;
}

// Returns the first constraint with this identifier whose first item uses the attribute. Unlike
// ConstraintBetween it also returns inactive ones, so callers check isActive themselves.
QOLayoutConstraint* WithIdentifier(QOArray* constraints, const char* identifier,
                                   QOLayoutAttribute attribute) {
    for (QOObject* object : *constraints) {
        auto* constraint = qo_cast<QOLayoutConstraint>(object);
        if (constraint && Text(constraint->identifier()) == identifier &&
            constraint->firstAttribute() == attribute)
            return constraint;
    }
    return nullptr;
}

class BrowserOverlaysTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Paired with finalizeCounted at the end of TearDown; everything a test builds lives
        // between the two calls.
        RVRovanViewGutsController::initializeCounted();
        // Resolves symbolic links in the temporary path, so the node is made from the real
        // location of the folder.
        fRoot = fs::canonical(fDir.path());
        fFolder = nodetest::NodeAt(fRoot);
        fWindow = rvtabletest::MakeWindow(QOMakeRect(100, 100, 400, 300));
        fContent = rvtabletest::MakeView(QOMakeRect(0, 0, 400, 300));
        // One layout manager serves every controller of a test. Inset changes made on it reach the
        // controllers, and its layout guide is what the overlays attach to vertically.
        fLayoutManager = AdoptQORef((new RV_TContainerLayoutManager)
                                        ->initWithContentView_toolbarBottomAnchor_bottomViewTopAnchor(
                                            fContent.get(), nullptr, nullptr));
    }
    void TearDown() override {
        // Controllers are torn down first, while their containers, the layout manager and the
        // window still exist.
        for (auto& controller : fControllers)
            bvctest::TearDown(controller.get(), nullptr);
        fControllers.clear();
        // The account state, the view settings hooks and the log sink are set through static or
        // free functions and outlive the fixture object. Resetting them here keeps one test's
        // settings from reaching the next, even when an ASSERT ended the test early.
        RV_TNimbraAccountManager::SetStateForTesting({});
        RVStandardViewSettingsSeams::SetNimbraTestHooks({});
        QOLogSetSinkForTesting(nullptr);
        fLayoutManager = nullptr;
        fWindow->close();
        // Runs the work still queued on the main loop after the window closes and before
        // finalizeCounted, so that it does not run during a later test.
        rovantest::DrainMainRunLoop();
        RVRovanViewGutsController::finalizeCounted();
    }
    // A controller of the target in the content view (outside the window unless `inWindow`).
    OverlaysController* Controller(const TRENode& target, TViewStyle style = 'icnv', bool inWindow = true) {
        // Containers outlive their controllers, as they do when they tear them down.
        fContainer = MakeContainer(target);
        // fContainer names only the latest container, so this list is what keeps the earlier ones
        // alive when a test makes several controllers.
        fContainers.push_back(fContainer);
        // The object is allocated and initialised in two steps so that fStyle is already set while
        // the initialiser runs.
        auto* made = new OverlaysController;
        made->fStyle = style;
        TQORef<OverlaysController> controller = AdoptQORef(static_cast<OverlaysController*>(
            made->initWithTargetPath_containerLayoutManager_containerController(
                {target}, fLayoutManager.get(), fContainer.get())));
        fContent->addSubview(controller->view());
        // False only skips entering the window. If an earlier call already put the content view in
        // the window, the new controller's view is in it as well.
        if (inWindow) EnterWindow();
        fControllers.push_back(controller);
        // The raw pointer stays valid until TearDown because fControllers holds a reference.
        return controller.get();
    }
    void EnterWindow() {
        // Does nothing when the content view already has a window. After removeFromSuperview it
        // has none, so a second call puts it back, which the loading view test relies on.
        if (!fContent->window()) fWindow->contentView()->addSubview(fContent.get());
    }

    // Members are destroyed in reverse order of declaration, so the pool, declared first, goes
    // last, after all the references below it.
    QOAutoreleasePool fPool;
    rovantest::TempDir fDir;
    fs::path fRoot;
    TRENode fFolder;
    TQORef<QOWindow> fWindow;
    TQORef<QOView> fContent;
    TQORef<RV_TContainerLayoutManager> fLayoutManager;
    // Set by each call to Controller. A test that changes the container's answers must do so after
    // that call, or it changes the previous container.
    TQORef<TestContainer> fContainer;
    std::vector<TQORef<TestContainer>> fContainers;
    std::vector<TQORef<OverlaysController>> fControllers;
};

// -- The cloud-drive placeholder.

TEST_F(BrowserOverlaysTest, ThePlaceholderByStyleAndByTheFoldersKeptInTheCloud) {
    // The two folders are created in the test home first, and the ASSERT below stops the test if
    // either node is still invalid.
    fs::create_directories(rovantest::TestHome() / "Desktop");
    fs::create_directories(rovantest::TestHome() / "Documents");
    const TRENode desktop = TRENodeFactory::DesktopFolderNode(false);
    const TRENode documents = TRENodeFactory::Documents(false);
    ASSERT_TRUE(desktop && documents);
    struct Case {
        const char* what;
        TRENode target;
        TViewStyle style;
        // Going by the cases, the first flag keeps the desktop in the cloud and the second the
        // documents. The last case sets the second flag for the desktop target, so the placeholder
        // must still be shown: each flag counts for its own folder only.
        RV_TNimbraAccountManager::StateForTesting account;
        bool shown;
    } cases[] = {
        {"a folder in icons", fFolder, 'icnv', {}, true},
        {"a folder in a list", fFolder, 'Nlsv', {}, true},
        {"a folder in columns", fFolder, 'clmv', {}, false},
        {"a folder in the gallery", fFolder, 'glyv', {}, false},
        {"the desktop kept in the cloud", desktop, 'icnv', {true, false, false}, false},
        {"the documents kept in the cloud", documents, 'Nlsv', {false, true, false}, false},
        {"the desktop while only documents are in the cloud", desktop, 'icnv', {false, true, false}, true},
    };
    for (const Case& k : cases) {
        RV_TNimbraAccountManager::SetStateForTesting(k.account);
        OverlaysController* controller = Controller(k.target, k.style);
        QOScrollView* scroll = controller->scrollView();
        // Both scrollers start switched on so that the checks can tell the outcomes apart: a
        // placeholder that is shown turns them off, and one that is refused leaves them on.
        scroll->setHasVerticalScroller(true);
        scroll->setHasHorizontalScroller(true);
        controller->configureForNoDocuments(true);
        EXPECT_EQ(controller->showingNoDocumentsUI(), k.shown) << k.what;
        EXPECT_EQ(CountSubviewsOfClass<RV_TNimbraNoDocumentsView>(controller->view()), k.shown ? 1 : 0)
            << k.what;
        EXPECT_EQ(scroll->hasVerticalScroller(), !k.shown) << k.what;
        EXPECT_EQ(scroll->hasHorizontalScroller(), !k.shown) << k.what;
        controller->configureForNoDocuments(false);
        // Takes this case's view out of the shared content view before the next case adds its own.
        // The controller itself stays in fControllers until TearDown.
        controller->view()->removeFromSuperview();
    }
}

TEST_F(BrowserOverlaysTest,
       ThePlaceholderCoversTheScrollViewBetweenTheInsetsGuideAndDropsIntoTheBrowserView) {
    OverlaysController* controller = Controller(fFolder);
    controller->configureForNoDocuments(true);
    controller->configureForNoDocuments(true); // twice: one placeholder
    QOView* root = controller->view();
    ASSERT_EQ(CountSubviewsOfClass<RV_TNimbraNoDocumentsView>(root), 1);
    // The last subview is the one drawn on top, so this cast also checks the stacking: it gives
    // null if the scroll view lies above the placeholder.
    auto* placeholder = qo_cast<RV_TNimbraNoDocumentsView>(root->subviews()->lastObject());
    ASSERT_NE(placeholder, nullptr); // above the scroll view
    EXPECT_EQ(placeholder->dropTargetView(), controller->browserView());
    EXPECT_NE(ConstraintBetween(root, placeholder, root, QOLayoutAttributeLeading), nullptr);
    EXPECT_NE(ConstraintBetween(root, placeholder, root, QOLayoutAttributeTrailing), nullptr);
    // The sides are pinned to the root view, but top and bottom go to this guide, so the
    // placeholder follows the vertical content insets instead of lying under the bars.
    QOLayoutGuide* guide = fLayoutManager->browserScrollViewVerticalContentInsetsLayoutGuide();
    // The top and bottom constraints share one identifier, so the attribute is what tells them
    // apart.
    QOLayoutConstraint* top =
        WithIdentifier(controller->LayoutConstraints(), "NimbraNoDocViewConstraint", QOLayoutAttributeTop);
    QOLayoutConstraint* bottom =
        WithIdentifier(controller->LayoutConstraints(), "NimbraNoDocViewConstraint", QOLayoutAttributeBottom);
    ASSERT_TRUE(top && bottom);
    EXPECT_TRUE(top->isActive() && bottom->isActive());
    EXPECT_EQ(top->firstItem(), placeholder);
    EXPECT_EQ(top->secondItem(), guide);
    EXPECT_EQ(bottom->secondItem(), guide);

    // Hidden: the view goes, the scrollers come back, nothing is dropped into the browser any more.
    controller->configureForNoDocuments(false);
    EXPECT_FALSE(controller->showingNoDocumentsUI());
    EXPECT_EQ(placeholder->superview(), nullptr);
    EXPECT_EQ(placeholder->dropTargetView(), nullptr);
    EXPECT_TRUE(controller->scrollView()->hasVerticalScroller());
    EXPECT_TRUE(controller->scrollView()->hasHorizontalScroller());
}

TEST_F(BrowserOverlaysTest, ABackupBrowserRemovesThePlaceholderAndHidingAMissingOneChangesNothing) {
    OverlaysController* controller = Controller(fFolder);
    QOScrollView* scroll = controller->scrollView();
    // Hiding what is not there leaves the scrollers as they are.
    scroll->setHasVerticalScroller(true);
    // The two scrollers get different values on purpose: code that wrote the same value to both,
    // on or off, would fail one of the two checks.
    scroll->setHasHorizontalScroller(false);
    controller->configureForNoDocuments(false);
    EXPECT_TRUE(scroll->hasVerticalScroller());
    EXPECT_FALSE(scroll->hasHorizontalScroller());

    controller->configureForNoDocuments(true);
    ASSERT_TRUE(controller->showingNoDocumentsUI());
    // The answer changes after the placeholder is up, and the next call still asks for it with
    // true. The backup state must win over the argument and remove what is already there.
    fContainer->answers.isBackupBrowser = true;
    controller->configureForNoDocuments(true);
    EXPECT_FALSE(controller->showingNoDocumentsUI());
    EXPECT_EQ(CountSubviewsOfClass<RV_TNimbraNoDocumentsView>(controller->view()), 0);
    EXPECT_TRUE(scroll->hasVerticalScroller());
    // Horizontal scrolling was off before the placeholder appeared and is on now: removing the
    // placeholder turns both scrollers on and does not restore their earlier values.
    EXPECT_TRUE(scroll->hasHorizontalScroller());
}

// Stands in for the real test of whether a node lies in the drive and says yes for every node, so
// the temporary folder counts as drive content.
bool InTheDrive(const TRENode&) {
    return true;
}

TEST_F(BrowserOverlaysTest, CloudDriveContentIsShownWhenThePlaceholderIsNot) {
    RVStandardViewSettingsSeams::NimbraTestHooks hooks;
    hooks.isInOriginal = &InTheDrive;
    RVStandardViewSettingsSeams::SetNimbraTestHooks(hooks);
    OverlaysController* controller = Controller(fFolder);
    // Set after Controller, which creates the container. Only the test folder is reported as the
    // drive's own node.
    fContainer->answers.isTheNimbraNode = [this](const TRENode& node) { return node == fFolder; };
    EXPECT_TRUE(controller->shouldShowNoDocumentsUI()); // the drive's content is not shown yet
    // shouldShowNoDocumentsUI only answers a question; reusingDataSource is the call that applies
    // the answer to the views.
    controller->reusingDataSource();
    EXPECT_TRUE(controller->showingNoDocumentsUI());
    EXPECT_FALSE(controller->isShowingNimbraDriveContent());
    // The first sync completes: the rebuilt view shows the content.
    RV_TNimbraAccountManager::SetStateForTesting({false, false, true});
    // The answer follows the account state at once, while the placeholder stays up until
    // reusingDataSource runs again. After that the two states have swapped: content shown,
    // placeholder gone.
    EXPECT_FALSE(controller->shouldShowNoDocumentsUI());
    controller->reusingDataSource();
    EXPECT_FALSE(controller->showingNoDocumentsUI());
    EXPECT_TRUE(controller->isShowingNimbraDriveContent());
}

// -- The loading placeholder.

TEST_F(BrowserOverlaysTest, TheLoadingViewAskedForBeforeAWindowAppearsWhenTheScrollViewEntersOne) {
    OverlaysController* controller = Controller(fFolder, 'icnv', false);
    QOView* root = controller->view();
    QOScrollView* scroll = controller->scrollView();
    controller->configureForLoadingUI(true);
    // This reports the request, not the view: it is already true while the root holds no loading
    // view.
    EXPECT_TRUE(controller->showingLoadingUI());
    EXPECT_EQ(CountSubviewsOfClass<RV_TLoadingView>(root), 0); // waiting for the window
    // The repeated request must not queue a second installation; the count of exactly one after
    // EnterWindow proves it.
    controller->configureForLoadingUI(true);                   // already asked for: nothing

    EnterWindow();
    // The view is there as soon as the window is entered, with no turn of the main loop between.
    ASSERT_EQ(CountSubviewsOfClass<RV_TLoadingView>(root), 1);
    auto* loading = qo_cast<RV_TLoadingView>(root->subviews()->lastObject());
    ASSERT_NE(loading, nullptr); // above the scroll view
    // Centred across on the scroll view but down on the insets guide, so the indicator sits in the
    // middle of the area the bars leave free.
    EXPECT_NE(ConstraintBetween(root, loading, scroll, QOLayoutAttributeCenterX), nullptr);
    QOLayoutConstraint* centreY =
        WithIdentifier(controller->LayoutConstraints(), "LoadingViewConstraint", QOLayoutAttributeCenterY);
    ASSERT_NE(centreY, nullptr);
    EXPECT_TRUE(centreY->isActive());
    EXPECT_EQ(centreY->firstItem(), loading);
    EXPECT_EQ(centreY->secondItem(), fLayoutManager->browserScrollViewVerticalContentInsetsLayoutGuide());

    // Moving to another window later installs nothing more.
    fContent->removeFromSuperview();
    // The content view lost its window with the removal, so this is a real second move into a
    // window. The installation waiting for the first one must have been used up, or a second view
    // would appear.
    EnterWindow();
    EXPECT_EQ(CountSubviewsOfClass<RV_TLoadingView>(root), 1);

    controller->configureForLoadingUI(false);
    EXPECT_FALSE(controller->showingLoadingUI());
    EXPECT_EQ(CountSubviewsOfClass<RV_TLoadingView>(root), 0);
}

TEST_F(BrowserOverlaysTest, ALoadingViewHiddenWhileItWaitsForTheWindowIsNeverInstalled) {
    OverlaysController* controller = Controller(fFolder, 'icnv', false);
    controller->configureForLoadingUI(true);
    controller->configureForLoadingUI(false);
    EXPECT_FALSE(controller->showingLoadingUI());
    // Hiding has to cancel the pending installation as well as the flag, otherwise this move into
    // the window would bring up a view nobody wants.
    EnterWindow();
    EXPECT_EQ(CountSubviewsOfClass<RV_TLoadingView>(controller->view()), 0);
    // Shown again in the window: at once.
    controller->configureForLoadingUI(true);
    EXPECT_EQ(CountSubviewsOfClass<RV_TLoadingView>(controller->view()), 1);
}

TEST_F(BrowserOverlaysTest, TearDownTakesBothOverlaysAway) {
    OverlaysController* controller = Controller(fFolder);
    controller->configureForNoDocuments(true);
    controller->configureForLoadingUI(true);
    // The root is fetched before the teardown, so the counts afterwards do not depend on what the
    // controller returns for its view by then.
    QOView* root = controller->view();
    ASSERT_EQ(CountSubviewsOfClass<RV_TNimbraNoDocumentsView>(root), 1);
    ASSERT_EQ(CountSubviewsOfClass<RV_TLoadingView>(root), 1);
    // The target is closed before the controller is told of its teardown. Neither overlay is
    // hidden by the test, so their removal comes from these two calls.
    controller->closeTarget();
    controller->aboutToTearDown();
    EXPECT_FALSE(controller->showingNoDocumentsUI());
    EXPECT_FALSE(controller->showingLoadingUI());
    EXPECT_EQ(CountSubviewsOfClass<RV_TNimbraNoDocumentsView>(root), 0);
    EXPECT_EQ(CountSubviewsOfClass<RV_TLoadingView>(root), 0);
}

// -- Sizes and insets.

TEST_F(BrowserOverlaysTest, TheMinimumSizeAddsTheContentInsetsAndFollowsThemOutsideALiveResize) {
    struct Case {
        double top, bottom;
        QOSize minimum;
    } cases[] = {{0, 0, {316, 100}}, {52, 22, {316, 174}}, {10, 0, {316, 110}}};
    OverlaysController* controller = Controller(fFolder);
    // The constraints are fetched once, width first and then height, and reused for every case.
    // The controller must therefore update the constants of these same objects and not replace
    // them.
    QOArray* constraints = controller->minimumSizeConstraints();
    ASSERT_TRUE(constraints && constraints->count() == 2);
    auto* width = qo_cast<QOLayoutConstraint>(constraints->objectAtIndex(0));
    auto* height = qo_cast<QOLayoutConstraint>(constraints->objectAtIndex(1));
    for (const Case& k : cases) {
        // The last case goes down from 174 to 110, which shows that each height is computed from
        // the base of 100 and not added to the previous one.
        fLayoutManager->setBrowserViewContentInsets(QOEdgeInsets{k.top, 0, k.bottom, 0});
        EXPECT_EQ(controller->scrollView()->contentInsets().top, k.top);
        EXPECT_EQ(controller->minimumViewSize(), k.minimum) << k.top << "/" << k.bottom;
        EXPECT_EQ(width->constant(), k.minimum.width);
        EXPECT_EQ(height->constant(), k.minimum.height);
    }
    // During a live resize the insets change and the constants wait for a later refresh.
    fWindow->_startLiveResize();
    fLayoutManager->setBrowserViewContentInsets(QOEdgeInsets{52, 0, 22, 0});
    EXPECT_EQ(controller->scrollView()->contentInsets().top, 52);
    // The scroll view already has the new insets, but the constant is still the 110 left by the
    // last case, 100 plus 10.
    EXPECT_EQ(height->constant(), 110);
    fWindow->_endLiveResize();
    // With the live resize over, this refresh brings the constant up to the insets set meanwhile:
    // 100 + 52 + 22 = 174.
    controller->refreshSubviewContentInsets();
    EXPECT_EQ(height->constant(), 174);

    EXPECT_EQ(controller->idealContentSize(), QOMakeSize(400, 300));
    // The height is the larger of 80 and 120 plus the vertical insets, 120 + 52 + 22 = 194. The
    // width is the larger one, 200, and the side insets of 5 are not added to it.
    EXPECT_EQ(
        IdealBrowserScrollViewSize(QOMakeSize(200, 80), QOMakeSize(150, 120), QOEdgeInsets{52, 5, 22, 5}),
        QOMakeSize(200, 194));
}

// -- Scroll state.

TEST_F(BrowserOverlaysTest, TheScrollPositionFromTheTopAndFromTheLeadingEdge) {
    struct Case {
        const char* what;
        bool rightToLeft;
        QOPoint clipOrigin; // the clip view's bounds origin (400 × 300 of an 800 × 600 document)
        // Vertically the expected value is the distance to the top, 600 - 300 - y, so an origin of
        // 200 gives 100. Horizontally it is x itself from left to right, and 800 - 400 - x from
        // right to left, so there an x of 400 gives 0.
        QOPoint expected;
    } cases[] = {
        {"left to right at the origin", false, {0, 0}, {0, 300}},
        {"left to right scrolled", false, {120, 200}, {120, 100}},
        {"right to left at the leading edge", true, {400, 300}, {0, 0}},
        {"right to left at the trailing edge", true, {0, 300}, {400, 0}},
    };
    OverlaysController* controller = Controller(fFolder);
    QOClipView* clip = controller->scrollView()->contentView();
    for (const Case& k : cases) {
        // The direction is set on the browser view, the document inside the scroll view, and is
        // set again for each case because the controller is shared.
        controller->browserView()->setUserInterfaceLayoutDirection(
            k.rightToLeft ? QOUserInterfaceLayoutDirectionRightToLeft
                          : QOUserInterfaceLayoutDirectionLeftToRight);
        clip->setBoundsOrigin(k.clipOrigin);
        EXPECT_EQ(controller->currentScrollPosition(), k.expected) << k.what;
    }
    // A scroll the user made marks the view as touched.
    EXPECT_FALSE(controller->userHasInteractedWithView());
    // Moving the clip view directly in the loop above did not count as interaction; only this
    // callback sets the mark.
    controller->didScrollInScrollView(controller->scrollView());
    EXPECT_TRUE(controller->userHasInteractedWithView());
}

// -- A provider's sign-in.

TEST_F(BrowserOverlaysTest, AFailedSignInIsLoggedOnceAndShownOnTheNextTurnUnlessTheUserCancelled) {
    OverlaysController* controller = Controller(fFolder);
    std::vector<QOLogRecord> records;
    QOLogSetSinkForTesting([&records](const QOLogRecord& r) {
        // Only errors are kept, so other messages logged along the way do not disturb the exact
        // count below.
        if (r.level == QOLogLevel::Error) records.push_back(r);
    });
    rovantest::AlertRecorder recorder;
    // A reference to the recorder's own list, so alerts recorded later show up in it without
    // asking again.
    const std::vector<QOAlertRecord>& alerts = recorder.Records();
    TQORef<SLUIActionViewController> action = AdoptQORef(
        (new SLUIActionViewController)
            ->initWithProviderIdentifier_domainIdentifier(QOSTR("com.example.provider"), QOSTR("work")));
    // The localized description put in the user info is the text expected later as the alert's
    // informative text.
    auto errorOf = [](long code) {
        return QOError::errorWithDomain_code_userInfo(
            QOSTR("TestDomain"), code,
            QODictionary::dictionaryWithObject_forKey(QOSTR("The server is unreachable."),
                                                      QOLocalizedDescriptionKey));
    };

    // A null error means success, and the cancelled code means the user backed out. Neither may
    // log or alert, and the loop is drained before checking so that a postponed alert would be
    // caught too.
    controller->actionControllerDidFinishAction_error(action.get(), nullptr);
    controller->actionControllerDidFinishAction_error(action.get(), errorOf(SLUIUserCancelledErrorCode));
    rovantest::DrainMainRunLoop();
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(alerts.empty());

    // Reported through the controller's own delegate registration, as the provider's side does.
    action->setDelegate(controller);
    action->finishActionWithError(errorOf(-1000));
    // The log record is written inside the callback, before the main loop turns, while the alert
    // waits for the next turn.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].category, "General");
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(records[0].message.rfind("SL Authentication action finished with error ", 0), 0u);
    EXPECT_NE(records[0].message.find("from provider com.example.provider, domain work"), std::string::npos);
    EXPECT_TRUE(alerts.empty()); // not inside the callback
    rovantest::DrainMainRunLoop();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, "The account couldn’t be signed in.");
    EXPECT_EQ(alerts[0].informativeText, "The server is unreachable.");
    EXPECT_EQ(alerts[0].titles, std::vector<std::string>{"OK"});
    EXPECT_EQ(controller->viewToCoverWithAuthenticationUI(), controller->scrollView());
}

} // namespace
