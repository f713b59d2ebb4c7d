// What the window container's tests share: a recording delegate of the container's three
// protocols, and a pane (a container in an offscreen window) over a path.
#pragma once

#include "Browser/BrowserContainerProtocols.h"
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Nodes/TNodeEvent.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Toolkit/QOSearchField.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TConstraintUtils.h"
#include "support/RunLoopSupport.h"

#include <functional>
#include <vector>

namespace containertest {

using rovantest::SpinMainRunLoopUntil;

// Records what a container tells its owner; a test may rewrite proposed paths.
class RecordingContainerDelegate : public QOObject,
                                   public BrowserContainerTargeting,
                                   public BrowserContainerSearching,
                                   public BrowserContainerDelegate {
    // The matching definition is in WindowContainerSupport.cpp, where QO_ADOPTS names the same
    // three protocols as the base list here. Change both together.
    QO_CLASS(RecordingContainerDelegate, QOObject)
public:
    // The counters are never reset, and building the container may already have raised some. A
    // test that checks one action should keep the value from before and compare with that.
    int viewStyleChanged = 0, targetWillChange = 0, targetDidChange = 0, historyDidChange = 0, adjusted = 0,
        forgetSpring = 0, selectionChanged = 0, contentChanged = 0, windowDidChange = 0, closeContainer = 0,
        connectBackup = 0;
    // Empty unless a test sets it. Pane makes its own delegate during set-up, so a test can
    // install this only after the container was built on its first path.
    std::function<void(TRENodeVector&)> rewrite;

    void containerViewStyleChanged(RV_TBrowserContainerController*) override { ++viewStyleChanged; }
    void containerTargetWillChange(RV_TBrowserContainerController*) override { ++targetWillChange; }
    void containerTargetDidChange(RV_TBrowserContainerController*) override { ++targetDidChange; }
    void containerHistoryDidChange(RV_TBrowserContainerController*) override { ++historyDidChange; }
    // Counts each proposal, rewritten or not. The path is changed in place, so the caller sees the
    // result as soon as this returns.
    void container_adjustProposedTargetPath(RV_TBrowserContainerController*, TRENodeVector& path) override {
        ++adjusted;
        if (rewrite) rewrite(path);
    }
    void containerForgetSpringState(RV_TBrowserContainerController*) override { ++forgetSpring; }
    QOArray* containerQuerySearchUTIs(RV_TBrowserContainerController*) override { return nullptr; }
    bool toolbarSearchItemIsVisible() override { return false; }
    // The owner's search field when a test gives one; focusing it makes it the first responder of
    // its window.
    TQORef<QOSearchField> searchField;
    QOSearchField* toolbarSearchField() override { return searchField.get(); }
    // Answers false without a field, or with one that is not in a window yet; otherwise the window
    // decides whether the focus moves.
    bool toolbarMakeSearchFieldFirstResponder() override {
        if (!searchField || !searchField->window()) return false;
        return searchField->window()->makeFirstResponder(searchField.get());
    }
    QOMenu* toolbarHistorySearchTemplate() override { return nullptr; }
    void searchDidBeginWithScopes_selectedScopeIndex(const std::vector<TString>&, int64_t) override {}
    void searchWasChanged() override {}
    // Hands the question back to the container, so the state comes from the container itself and
    // not from a canned answer.
    QODictionary* containerWindowState(RV_TBrowserContainerController* container) override {
        return container->containerState(nullptr);
    }
    bool containerInBrowseMode(RV_TBrowserContainerController*) override { return true; }
    void containerSelectionChanged(RV_TBrowserContainerController*) override { ++selectionChanged; }
    void containerContentChanged(RV_TBrowserContainerController*) override { ++contentChanged; }
    void containerWindowDidChange(RV_TBrowserContainerController*) override { ++windowDidChange; }
    void containerCloseContainer(RV_TBrowserContainerController*) override { ++closeContainer; }
    void containerConnectBackupDelegate(RV_TBrowserContainerController*) override { ++connectBackup; }
    bool containerValidateToolbarItem(QOToolbarItem*) override { return true; }
    RV_TBrowserViewContainerController* browserViewContainerControllerForContainer(RV_TBrowserContainerController*) override {
        return nullptr;
    }
    void containerTitleSeparatorChanged(RV_TBrowserContainerController*) override {}
    bool shouldShowRecents() override { return false; }

protected:
    // Protected, so a test can neither put a delegate on the stack nor delete one directly; its
    // lifetime goes through references such as Pane's.
    ~RecordingContainerDelegate() override = default;
};

// A pane: window, content view, layout manager, delegate and container on a path.
class Pane {
public:
    // `containerClass` must be RV_TBrowserContainerController or a subclass, since SetUp casts the
    // new instance without a check.
    explicit Pane(const TRENodeVector& path, QODictionary* state = nullptr,
                  QOClass* containerClass = RV_TBrowserContainerController::Class()) {
        // Drains what set-up autoreleases when the constructor ends. Whatever has to last is held
        // by the members.
        QOAutoreleasePool pool;
        const QORect content = QOMakeRect(100, 100, 640, 480);
        fWindow = AdoptQORef((new QOWindow)
                                 ->initWithContentRect_styleMask_backing_defer(
                                     content, QOWindowStyleMaskTitled | QOWindowStyleMaskResizable,
                                     QOBackingStoreBuffered, false));
        fWindow->setBackgroundColor(QOColor::whiteColor());
        SetUp(QOMakeSize(640, 480), path, state, containerClass);
    }
    // A pane in a window that is already there, filling a content view of `size`.
    Pane(QOWindow* window, QOSize size, const TRENodeVector& path, QODictionary* state = nullptr,
         QOClass* containerClass = RV_TBrowserContainerController::Class())
        : fWindow(window) {
        QOAutoreleasePool pool;
        // This replaces the content view of the caller's window, and Close later orders that
        // window out as well.
        SetUp(size, path, state, containerClass);
    }
    ~Pane() { Close(); }

    // Shuts the pane down in a fixed order. A second call returns at once, so a test may close
    // early and the destructor then does nothing.
    void Close() {
        if (!fContainer) return;
        // Keeps its own reference, taken before tear-down, so the source can still be asked
        // whether it is busy whatever the container lets go of.
        TQORef<RV_TBrowserViewDataSource> source(fContainer->dataSource());
        fContainer->aboutToTearDown();
        // Lets running work finish while the container still exists. The wait ends after 30
        // seconds at the latest, and closing goes on either way.
        if (source) SpinMainRunLoopUntil([&] { return !source->isBusy(); }, 30.0);
        fWindow->orderOut(nullptr);
        fContainer = nullptr;
    }

    // Null after Close, while the delegate and the window remain reachable until the pane itself
    // is destroyed.
    RV_TBrowserContainerController* operator->() const { return fContainer.get(); }
    RV_TBrowserContainerController* get() const { return fContainer.get(); }
    RecordingContainerDelegate& delegate() const { return *fDelegate.get(); }
    QOWindow* window() const { return fWindow.get(); }

    // Null when the container shows something other than a list. The container itself must still
    // be there, so do not call this after Close.
    RV_TListViewController* list() const {
        return qo_cast<RV_TListViewController>(fContainer->browserViewController());
    }
    // The data source has listed the target and is idle.
    bool WaitPopulated(double seconds = 30.0) const {
        const bool done = SpinMainRunLoopUntil(
            [this] {
                // Node events are handled on every pass, before the state is checked, so changes
                // waiting in the queue can count towards the condition.
                TNodeEventHandler::HandleNodeEvents();
                // Source and browser are fetched again on each pass, because a retarget during the
                // wait could leave earlier pointers stale.
                RV_TBrowserViewDataSource* source = fContainer->dataSource();
                RV_TBrowserViewController* browser = fContainer->browserViewController();
                // Both checks are needed: the target can be populated while the source is still at
                // work, and an idle source alone does not show that this target was listed.
                return source && browser && source->containerNodeIsPopulated(browser->target()) && !source->isBusy();
            },
            seconds);
        // Runs what is already queued on the main run loop before the caller looks at the pane,
        // after a timeout too.
        rovantest::DrainMainRunLoop();
        return done;
    }
    // The list has taken in every row of its population slices (none pending).
    bool WaitSlicesDone(double seconds = 30.0) const {
        // Without a list the condition stays false, so in another view this uses up the whole time
        // and returns false.
        return SpinUntil([this] { return list() && !list()->populationSlicesPending(); }, seconds);
    }
    // Handles node events before each check, which a bare run loop wait would not do. Returns
    // false if the condition has not held in time.
    bool SpinUntil(const std::function<bool()>& condition, double seconds = 30.0) const {
        return SpinMainRunLoopUntil(
            [&] {
                TNodeEventHandler::HandleNodeEvents();
                return condition();
            },
            seconds);
    }
    // The nodes of the list's rows below its header row.
    TRENodeVector Rows() const {
        TRENodeVector nodes;
        RV_TListViewController* controller = list();
        RV_TListView* outline = controller ? controller->listView() : nullptr;
        // No list gives an empty result, so a wait on the row count simply goes on.
        if (!outline) return nodes;
        for (QOInteger row = 0; row < outline->numberOfRows(); ++row) {
            const TRENode node = ListViewItemNode(outline->itemAtRow(row));
            // Rows without a node and the header row are left out, so 200 listed files count as
            // 200 with or without a header.
            if (node && node != controller->fakeHeaderRowNode()) nodes.push_back(node);
        }
        return nodes;
    }

private:
    // Expects fWindow to be set already, as both constructors do. The content view comes before
    // the layout manager, and manager and delegate before the container, because each is passed to
    // the next initializer.
    void SetUp(QOSize size, const TRENodeVector& path, QODictionary* state, QOClass* containerClass) {
        const QORect bounds = QOMakeRect(0, 0, size.width, size.height);
        fContent = AdoptQORef(static_cast<RV_TView*>((new RV_TView)->initWithFrame(bounds)));
        fWindow->setContentView(fContent);
        // The two null anchors mean that the window has neither a toolbar nor a bottom view to lay
        // out against.
        fManager = AdoptQORef(
            (new RV_TContainerLayoutManager)
                ->initWithContentView_toolbarBottomAnchor_bottomViewTopAnchor(fContent, nullptr, nullptr));
        fDelegate =
            AdoptQORef(static_cast<RecordingContainerDelegate*>((new RecordingContainerDelegate)->init()));
        fContainer = AdoptQORef(static_cast<RV_TBrowserContainerController*>(containerClass->createInstance())
                                    ->initWithWindowState_targetPath_containerLayoutManager_containerDelegate(
                                        state, path, fManager, fDelegate));
        QOView* paneView = fContainer->view();
        paneView->setFrame(bounds);
        fContent->addSubview(paneView);
        // Comes after addSubview because it ties the view's edges to those of its superview. From
        // then on the pane follows the size of the content view.
        ResizeWithSuperview(paneView, TString("Pane"), kViewEdgeAll);
        fWindow->makeKeyAndOrderFront(nullptr);
    }

    // Members are destroyed from the last to the first, so the container goes before the delegate,
    // layout manager, content view and window it was built on. Keep this order when adding
    // members.
    TQORef<QOWindow> fWindow;
    TQORef<RV_TView> fContent;
    TQORef<RV_TContainerLayoutManager> fManager;
    TQORef<RecordingContainerDelegate> fDelegate;
    TQORef<RV_TBrowserContainerController> fContainer;
};

} // namespace containertest
