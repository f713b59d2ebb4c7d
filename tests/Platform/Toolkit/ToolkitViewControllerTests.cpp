// View and window controllers: loading a view through the code builder registered for the nib
// name (decoding initialisers, setView, awakeFromNib order), unknown and empty names, children,
// and window controllers.

#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Platform/Toolkit/QOViewController.h"

#include "Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace toolkittest;

namespace {

// One log takes the entries of the builder, the view, the helper and the controller, so a single
// comparison checks the order across all four. It outlives a test, so SetUp clears it.
std::vector<std::string> gLog;

class TVCView : public QOView {
    QO_CLASS(TVCView, QOView)
public:
    // Tells a view that came through the coder from one made with a frame.
    bool decoded = false;
    QOView* initWithCoder(QOCoder* coder) override {
        decoded = true;
        gLog.push_back("view.initWithCoder");
        return QOView::initWithCoder(coder);
    }
    void awakeFromNib() override { gLog.push_back("view.awakeFromNib"); }
};
QO_DEFINE_CLASS(TVCView, QOView)
QO_END_CLASS

class TVCHelper : public QOResponder {
    QO_CLASS(TVCHelper, QOResponder)
public:
    void awakeFromNib() override { gLog.push_back("helper.awakeFromNib"); }
};
QO_DEFINE_CLASS(TVCHelper, QOResponder)
QO_END_CLASS

class TVCController : public QOViewController {
    QO_CLASS(TVCController, QOViewController)
public:
    void setView(QOView* view) override {
        // Clearing the view gets an entry of its own, so it cannot pass for setting one.
        gLog.push_back(view ? "controller.setView" : "controller.setView(nil)");
        QOViewController::setView(view);
    }
    void awakeFromNib() override { gLog.push_back("controller.awakeFromNib"); }
    void viewDidLoad() override { gLog.push_back("controller.viewDidLoad"); }
};
QO_DEFINE_CLASS(TVCController, QOViewController)
QO_END_CLASS

class TVCWindowController : public QOWindowController {
    QO_CLASS(TVCWindowController, QOWindowController)
public:
    int loads = 0;
    void loadWindow() override {
        // This reference ends with the function; afterwards the window lives only through what
        // setWindow passed it to.
        QOStrong<QOWindow> w = MakeWindow(QOMakeRect(0, 0, 100, 100));
        setWindow(w);
    }
    void windowDidLoad() override { loads++; }
};
QO_DEFINE_CLASS(TVCWindowController, QOWindowController)
QO_END_CLASS

// Builds a view with one subview and a helper object, the way an interface file would.
QOArray* BuildTestNib(QOObject* owner, QOBundle*) {
    gLog.push_back("builder");
    // The three keys written here are read back while the view decodes. The first test checks each
    // on the finished view: the 300 by 200 frame, the width-sizable mask and the identifier
    // "main".
    QOCoder* coder = QOCoder::coderWithDictionary(nullptr);
    coder->encodeRect_forKey(QOMakeRect(0, 0, 300, 200), QOSTR("frame"));
    coder->encodeInteger_forKey(QOViewWidthSizable, QOSTR("autoresizingMask"));
    coder->encodeObject_forKey(QOSTR("main"), QOSTR("identifier"));
    QOStrong<TVCView> view =
        QOStrong<TVCView>::Adopt(static_cast<TVCView*>((new TVCView)->initWithCoder(coder)));
    QOStrong<TVCHelper> helper = QOStrong<TVCHelper>::Adopt(new TVCHelper);
    // The cast is unchecked, so the name may be registered only for owners that are view
    // controllers. Setting the view inside the builder puts "controller.setView" in the log before
    // any awakeFromNib.
    static_cast<QOViewController*>(owner)->setView(view);
    // The expected awakeFromNib entries come in the order of this array, with the owner last. The
    // array also has to carry the helper, whose local reference ends here, until it is awakened.
    return QOArray::arrayWithObjects({view.get(), helper.get(), owner});
}

class ToolkitViewController : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        gLog.clear();
        // The registry is shared by the whole process, hence the matching Unregister in TearDown.
        // The name must equal the one the tests pass to Controller.
        QONibBuilderRegistry::Register("TVCTestNib", BuildTestNib);
    }
    void TearDown() override {
        QONibBuilderRegistry::Unregister("TVCTestNib");
        // The sink of the unknown-name test captures a local vector by reference, so it must not
        // stay installed once that test is over. TearDown runs after a failed ASSERT too.
        QOLogSetSinkForTesting(nullptr);
        ToolkitFixture::TearDown();
    }
};

// A null argument becomes a null nib name, which gives a controller that has nothing to load. The
// cast is needed because the initialiser returns a base type.
QOStrong<TVCController> Controller(const char* nib) {
    return QOStrong<TVCController>::Adopt(static_cast<TVCController*>(
        (new TVCController)
            ->initWithNibName_bundle(nib ? QOString::stringWithUTF8String(nib) : nullptr, nullptr)));
}

TEST_F(ToolkitViewController, TheBuilderMakesTheViewAndEveryObjectAwakesBeforeTheController) {
    QOStrong<TVCController> controller = Controller("TVCTestNib");
    // Loading is lazy: neither making the controller nor these two queries may start it. Only
    // view() does.
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_EQ(controller->viewIfLoaded(), nullptr);
    QOView* view = controller->view();
    ASSERT_NE(view, nullptr);
    // The builder runs first, and its decoding and setView happen inside it. The awakeFromNib
    // calls follow once it has returned its array, and viewDidLoad closes the sequence.
    EXPECT_EQ(gLog, (std::vector<std::string>{"builder", "view.initWithCoder", "controller.setView",
                                              "view.awakeFromNib", "helper.awakeFromNib",
                                              "controller.awakeFromNib", "controller.viewDidLoad"}));
    EXPECT_TRUE(static_cast<TVCView*>(view)->decoded);
    EXPECT_EQ(view->frame(), QOMakeRect(0, 0, 300, 200));
    EXPECT_EQ(view->autoresizingMask(), QOViewWidthSizable);
    EXPECT_TRUE(view->identifier()->isEqual(QOSTR("main")));
    EXPECT_EQ(view->nextResponder(), controller.get());
    // Loaded once.
    gLog.clear();
    EXPECT_EQ(controller->view(), view);
    EXPECT_TRUE(gLog.empty());
}

TEST_F(ToolkitViewController, UnknownAndEmptyNibNamesLeaveNoView) {
    std::vector<std::string> errors;
    // Only errors are collected, so messages of other levels do not disturb the counts below.
    QOLogSetSinkForTesting([&](const QOLogRecord& r) {
        if (r.level == QOLogLevel::Error) errors.push_back(r.message);
    });
    QOStrong<TVCController> unknown = Controller("TVCNoSuchNib");
    EXPECT_EQ(unknown->view(), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("TVCNoSuchNib"), std::string::npos);
    QOStrong<TVCController> empty = Controller(nullptr);
    EXPECT_EQ(empty->view(), nullptr);
    // Still the one error from the unknown name: a controller without a nib name reports nothing.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(gLog.empty()); // no awakeFromNib, no viewDidLoad without a view
    // A view set by hand loads nothing.
    QOStrong<QOView> v = MakeView(QOMakeRect(0, 0, 1, 1));
    // This adds "controller.setView" to the log, so the check for an empty log has to come before
    // it.
    empty->setView(v);
    EXPECT_EQ(empty->view(), v.get());
}

TEST_F(ToolkitViewController, SetViewKeepsTheControllerInTheChainOfItsView) {
    QOStrong<TVCController> controller = Controller(nullptr);
    QOStrong<QOView> super = MakeView(QOMakeRect(0, 0, 10, 10));
    QOStrong<QOView> a = MakeView(QOMakeRect(0, 0, 1, 1));
    QOStrong<QOView> b = MakeView(QOMakeRect(0, 0, 1, 1));
    // The view is in its superview before the controller takes it, so setView has to insert the
    // controller into an existing chain: a, then the controller, then super.
    super->addSubview(a);
    controller->setView(a);
    EXPECT_EQ(a->nextResponder(), controller.get());
    EXPECT_EQ(controller->nextResponder(), super.get());
    // Moving the view moves the controller with it.
    QOStrong<QOView> other = MakeView(QOMakeRect(0, 0, 10, 10));
    other->addSubview(a);
    EXPECT_EQ(a->nextResponder(), controller.get());
    EXPECT_EQ(controller->nextResponder(), other.get());
    // Replacing the view gives the old one its place in the chain back.
    controller->setView(b);
    EXPECT_EQ(a->nextResponder(), other.get());
    EXPECT_EQ(b->nextResponder(), controller.get());
}

TEST_F(ToolkitViewController, ChildrenHaveOneParent) {
    QOStrong<TVCController> parent = Controller(nullptr);
    QOStrong<TVCController> other = Controller(nullptr);
    QOStrong<TVCController> child = Controller(nullptr);
    parent->addChildViewController(child);
    EXPECT_EQ(child->parentViewController(), parent.get());
    // There is no removal from the first parent here; adding to the second one has to do it, or
    // the child would be listed twice.
    other->addChildViewController(child);
    EXPECT_EQ(parent->childViewControllers()->count(), 0u);
    EXPECT_EQ(other->childViewControllers()->count(), 1u);
    child->removeFromParentViewController();
    EXPECT_EQ(child->parentViewController(), nullptr);
    EXPECT_EQ(other->childViewControllers()->count(), 0u);
    parent->addChildViewController(parent); // never its own child
    EXPECT_EQ(parent->childViewControllers()->count(), 0u);
}

TEST_F(ToolkitViewController, WindowControllersLoadAndShowTheirWindow) {
    QOStrong<TVCWindowController> controller = QOStrong<TVCWindowController>::Adopt(new TVCWindowController);
    controller->init();
    EXPECT_FALSE(controller->isWindowLoaded());
    // Nothing is loaded until the window is needed. Showing runs loadWindow and then windowDidLoad
    // once, and afterwards orders the window in and makes it key.
    controller->showWindow(nullptr);
    QOWindow* w = controller->windowIfLoaded();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(controller->loads, 1);
    EXPECT_EQ(w->windowController(), controller.get());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isKeyWindow());
    controller->close();
    EXPECT_FALSE(w->isVisible());
    // Closing takes the window off screen but the controller keeps it, so asking again returns the
    // same window and the load count stays at 1.
    EXPECT_EQ(controller->window(), w);
    EXPECT_EQ(controller->loads, 1);
}

} // namespace
