// The appearance calls of view controllers, sent by the toolkit itself: a controller whose view
// comes into sight in an on-screen window (the window ordered in, the view added to it, the view
// or an ancestor shown again, a split pane expanded) hears viewWillAppear and viewDidAppear, and
// one whose view goes out of sight hears viewWillDisappear and viewDidDisappear; once each, parent
// before child, the will-call before the change and the did-call after it.

#include "Platform/Toolkit/QOSplitView.h"
#include "Platform/Toolkit/QOSplitViewController.h"
#include "Platform/Toolkit/QOViewController.h"

#include "Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace toolkittest;

namespace {

std::vector<std::string> gCalls;

// Records each call with whether the view was in sight at that moment ("+" in sight, "-" not).
class TAppearanceController : public QOViewController {
    QO_CLASS(TAppearanceController, QOViewController)
public:
    std::string name;
    std::function<void()> onWillAppear;

    void viewWillAppear() override {
        Record("willAppear");
        if (onWillAppear) onWillAppear();
    }
    void viewDidAppear() override { Record("didAppear"); }
    void viewWillDisappear() override { Record("willDisappear"); }
    void viewDidDisappear() override { Record("didDisappear"); }

private:
    void Record(const char* what) {
        QOView* v = viewIfLoaded();
        const bool inSight =
            v && v->window() && v->window()->isVisible() && !v->isHiddenOrHasHiddenAncestor();
        gCalls.push_back(name + " " + what + (inSight ? " +" : " -"));
    }
};
QO_DEFINE_CLASS(TAppearanceController, QOViewController)
QO_END_CLASS

QOStrong<TAppearanceController> MakeController(const std::string& name, QORect frame) {
    QOStrong<TAppearanceController> c = MakeObject<TAppearanceController>();
    c->name = name;
    c->setView(MakeView(frame));
    return c;
}

// Each call of the four, for every name in order.
std::vector<std::string> Calls(const std::vector<std::string>& names, bool appearing) {
    std::vector<std::string> calls;
    for (const char* phase : {"will", "did"})
        for (const std::string& n : names) {
            const bool didPhase = std::string(phase) == "did";
            // In sight after an appearance and before a disappearance.
            const bool inSight = appearing == didPhase;
            calls.push_back(n + " " + phase + (appearing ? "Appear" : "Disappear") + (inSight ? " +" : " -"));
        }
    return calls;
}

class ToolkitViewAppearance : public ToolkitFixture {
public: // the cases' steps reach the window and the controllers
    void SetUp() override {
        ToolkitFixture::SetUp();
        Build();
    }
    void TearDown() override {
        fWindow->orderOut(nullptr);
        ToolkitFixture::TearDown();
    }
    // The window off screen, its content view empty; the parent's view holding the child's view
    // one level down, in no window; nothing recorded.
    void Build() {
        if (fWindow) fWindow->orderOut(nullptr);
        gCalls.clear();
        fWindow = MakeWindow(QOMakeRect(100, 100, 400, 300));
        // The parent's view holds the child's view, one level down.
        fParent = MakeController("parent", QOMakeRect(0, 0, 400, 300));
        fChild = MakeController("child", QOMakeRect(10, 10, 100, 100));
        fParent->addChildViewController(fChild);
        fHolder = MakeView(QOMakeRect(0, 0, 200, 200));
        fHolder->addSubview(fChild->view());
        fParent->view()->addSubview(fHolder);
    }
    std::vector<std::string> Take() {
        std::vector<std::string> calls = std::move(gCalls);
        gCalls.clear();
        return calls;
    }

    QOStrong<QOWindow> fWindow;
    QOStrong<TAppearanceController> fParent, fChild;
    QOStrong<QOView> fHolder;
};

} // namespace

// Every way into and out of sight, from the same start: the parent's view in the content view of
// the window, the window off screen.
TEST_F(ToolkitViewAppearance, EachWayIntoAndOutOfSightSendsTheCallsOnceParentFirst) {
    struct Case {
        const char* what;
        std::function<void(ToolkitViewAppearance&)> setUp; // takes what it made appear itself
        std::function<void(ToolkitViewAppearance&)> in;
        std::function<void(ToolkitViewAppearance&)> out;
        std::vector<std::string> names;
    };
    auto order = [](ToolkitViewAppearance& t) { t.fWindow->orderFront(nullptr); };
    auto contentHolds = [](ToolkitViewAppearance& t) {
        t.fWindow->contentView()->addSubview(t.fParent->view());
    };
    const Case cases[] = {
        {"the window ordered in and out",
         contentHolds,
         order,
         [](ToolkitViewAppearance& t) { t.fWindow->orderOut(nullptr); },
         {"parent", "child"}},
        {"made key and ordered in, then closed",
         contentHolds,
         [](ToolkitViewAppearance& t) { t.fWindow->makeKeyAndOrderFront(nullptr); },
         [](ToolkitViewAppearance& t) { t.fWindow->close(); },
         {"parent", "child"}},
        {"the view added to and removed from an on-screen window",
         order,
         contentHolds,
         [](ToolkitViewAppearance& t) { t.fParent->view()->removeFromSuperview(); },
         {"parent", "child"}},
        {"the view made the content view and replaced",
         order,
         [](ToolkitViewAppearance& t) { t.fWindow->setContentView(t.fParent->view()); },
         [](ToolkitViewAppearance& t) { t.fWindow->setContentView(MakeView(QOMakeRect(0, 0, 10, 10))); },
         {"parent", "child"}},
        {"the parent's view shown and hidden",
         [](ToolkitViewAppearance& t) {
             t.fWindow->contentView()->addSubview(t.fParent->view());
             t.fParent->view()->setHidden(true);
             t.fWindow->orderFront(nullptr);
         },
         [](ToolkitViewAppearance& t) { t.fParent->view()->setHidden(false); },
         [](ToolkitViewAppearance& t) { t.fParent->view()->setHidden(true); },
         {"parent", "child"}},
        {"an ancestor of the child's view shown and hidden",
         [](ToolkitViewAppearance& t) {
             t.fWindow->contentView()->addSubview(t.fParent->view());
             t.fHolder->setHidden(true);
             t.fWindow->orderFront(nullptr);
             t.Take(); // the parent appeared
         },
         [](ToolkitViewAppearance& t) { t.fHolder->setHidden(false); },
         [](ToolkitViewAppearance& t) { t.fHolder->setHidden(true); },
         {"child"}},
        {"the child's view added to and removed from a view in sight",
         [](ToolkitViewAppearance& t) {
             t.fWindow->contentView()->addSubview(t.fParent->view());
             t.fChild->view()->removeFromSuperview();
             t.fWindow->orderFront(nullptr);
             t.Take();
         },
         [](ToolkitViewAppearance& t) { t.fHolder->addSubview(t.fChild->view()); },
         [](ToolkitViewAppearance& t) { t.fChild->view()->removeFromSuperview(); },
         {"child"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Build();
        c.setUp(*this);
        EXPECT_TRUE(Take().empty()) << "nothing of the controllers under test in sight yet";
        c.in(*this);
        EXPECT_EQ(Take(), Calls(c.names, true));
        // Once each: the same step again sends nothing.
        c.in(*this);
        EXPECT_TRUE(Take().empty());
        c.out(*this);
        EXPECT_EQ(Take(), Calls(c.names, false));
        c.out(*this);
        EXPECT_TRUE(Take().empty());
    }
}

// Nothing is in sight in a window that is off screen, or under a hidden view; the calls come when
// the last obstacle goes.
TEST_F(ToolkitViewAppearance, OutOfSightChangesSendNothingUntilTheViewComesIntoSight) {
    fWindow->contentView()->addSubview(fParent->view());
    fParent->view()->setHidden(true);
    fParent->view()->setHidden(false);
    fParent->view()->removeFromSuperview();
    fWindow->contentView()->addSubview(fParent->view());
    EXPECT_TRUE(Take().empty());
    // Hidden while the window orders in: the parent's view shows when unhidden.
    fParent->view()->setHidden(true);
    fWindow->orderFront(nullptr);
    EXPECT_TRUE(Take().empty());
    fWindow->orderOut(nullptr);
    EXPECT_TRUE(Take().empty());
    fWindow->orderFront(nullptr);
    fParent->view()->setHidden(false);
    EXPECT_EQ(Take(), Calls({"parent", "child"}, true));
    // The child's view hidden on its own takes only the child away; hiding the parent's view then
    // takes only the parent, and showing it again brings only the parent back.
    fChild->view()->setHidden(true);
    EXPECT_EQ(Take(), Calls({"child"}, false));
    fParent->view()->setHidden(true);
    EXPECT_EQ(Take(), Calls({"parent"}, false));
    fParent->view()->setHidden(false);
    EXPECT_EQ(Take(), Calls({"parent"}, true));
}

// A controller whose view enters during another's will-call (a view made while appearing) still
// hears both calls once, after the views that were there.
TEST_F(ToolkitViewAppearance, AViewAddedWhileTheWindowOrdersInAppearsOnce) {
    fWindow->contentView()->addSubview(fParent->view());
    QOStrong<TAppearanceController> late = MakeController("late", QOMakeRect(0, 0, 50, 50));
    fParent->onWillAppear = [&] { fParent->view()->addSubview(late->view()); };
    fWindow->orderFront(nullptr);
    const std::vector<std::string> calls = Take();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 1),
              std::vector<std::string>{"parent willAppear -"});
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "late willAppear -"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "late didAppear +"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "parent didAppear +"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "child didAppear +"), 1);
}

// A sheet's and a child window's controllers come and go with their windows.
TEST_F(ToolkitViewAppearance, SheetsAndChildWindowsBringTheirControllersWithThem) {
    fWindow->orderFront(nullptr);
    QOStrong<QOWindow> sheet = MakeWindow(QOMakeRect(0, 0, 200, 100));
    QOStrong<TAppearanceController> inSheet = MakeController("sheet", QOMakeRect(0, 0, 200, 100));
    sheet->contentView()->addSubview(inSheet->view());
    fWindow->beginSheet_completionHandler(sheet, nullptr);
    EXPECT_EQ(Take(), Calls({"sheet"}, true));
    fWindow->endSheet_returnCode(sheet, QOModalResponseStop);
    EXPECT_EQ(Take(), Calls({"sheet"}, false));

    QOStrong<QOWindow> child = MakeWindow(QOMakeRect(120, 120, 100, 100));
    QOStrong<TAppearanceController> inChild = MakeController("childWindow", QOMakeRect(0, 0, 100, 100));
    child->contentView()->addSubview(inChild->view());
    fWindow->addChildWindow_ordered(child, QOWindowAbove);
    EXPECT_EQ(Take(), Calls({"childWindow"}, true));
    fWindow->orderOut(nullptr);
    EXPECT_EQ(Take(), Calls({"childWindow"}, false));
    fWindow->orderFront(nullptr);
    EXPECT_EQ(Take(), Calls({"childWindow"}, true));
    fWindow->removeChildWindow(child);
    child->orderOut(nullptr);
    EXPECT_EQ(Take(), Calls({"childWindow"}, false));
}

// A split view controller's pane: collapsing it takes its controller out of sight, expanding it
// brings it back; the other pane stays.
TEST_F(ToolkitViewAppearance, ACollapsedSplitPaneDisappearsAndComesBackExpanded) {
    QOStrong<QOSplitViewController> split = MakeObject<QOSplitViewController>();
    QOStrong<TAppearanceController> left = MakeController("left", QOMakeRect(0, 0, 150, 300));
    QOStrong<TAppearanceController> right = MakeController("right", QOMakeRect(0, 0, 250, 300));
    QOSplitViewItem* leftItem = QOSplitViewItem::splitViewItemWithViewController(left);
    leftItem->setCanCollapse(true);
    split->addSplitViewItem(leftItem);
    split->addSplitViewItem(QOSplitViewItem::splitViewItemWithViewController(right));
    split->view()->setFrame(QOMakeRect(0, 0, 400, 300));
    fWindow->contentView()->addSubview(split->view());
    fWindow->orderFront(nullptr);
    EXPECT_EQ(Take(), Calls({"left", "right"}, true));
    leftItem->setCollapsed(true);
    EXPECT_EQ(Take(), Calls({"left"}, false));
    leftItem->setCollapsed(false);
    EXPECT_EQ(Take(), Calls({"left"}, true));
}
