// The path bar of a pane in a GTK window on the private X server (preference 43 on), driven with
// xdotool as a person does: a click on a folder's component shows that folder, a double click on
// the file's component shows its folder with the file selected, a folder of the path renamed on
// disk changes its title, and Tab never gives the path control the keyboard focus. Every test here
// needs the display: they skip unless scripts/run-tests started the private server.
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBrowserViewContainerController.h"
#include "Browser/RV_TPathBarController.h"
#include "Shared/RV_TUserDefaults.h"
#include "tests/Browser/WindowContainerSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/GTK/GtkDisplaySupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

class PathBarDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtktest::OnPrivateDisplay()) GTEST_SKIP() << "needs the private X server of scripts/run-tests";
        ASSERT_NE(gtktest::Backend(), nullptr);
        toolkittest::ResetApplication();
        RVRovanViewGutsController::initializeCounted();
        RV_TUserDefaults::setFourCharCode_forRegID('Nlsv', UDefaults::RegistryID(184));
        RV_TUserDefaults::setBool_forRegID(true, UDefaults::RegistryID(43));
        fRoot = fs::canonical(fDir.path());
        fDir.dir("Top/Middle");
        fDir.file("Top/Middle/note.txt", "n");
        fDir.file("Top/other.txt", "o");
        fWindow = toolkittest::MakeWindow({{100, 100}, {640, 400}});
        fPane = std::make_unique<containertest::Pane>(fWindow.get(), QOSize{640, 400},
                                                      TRENodeVector(Node("Top/Middle").GetTargetPath()));
        ASSERT_TRUE(fPane->WaitPopulated());
        ASSERT_TRUE(gtktest::ShowAndWaitForPaint(fWindow.get()));
        RV_TBrowserViewContainerController* box = (*fPane)->browserViewContainerController();
        fBar = box ? box->pathBarController() : nullptr;
        ASSERT_NE(fBar, nullptr);
    }
    void TearDown() override {
        if (fPane) fPane->Close();
        fPane.reset();
        if (fWindow) fWindow->orderOut(nullptr);
        fWindow = nullptr;
        rovantest::DrainMainRunLoop();
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(43));
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(184));
        if (gtktest::OnPrivateDisplay()) RVRovanViewGutsController::finalizeCounted();
        toolkittest::ResetApplication();
        QOBackend::SetCurrent(gtktest::Backend());
    }
    TRENode Node(const std::string& relative) const { return nodetest::NodeAt(fRoot / relative); }
    // The index of the component that stands for the node, or -1.
    long IndexOf(const TRENode& node) const {
        const TRENodeVector& path = fBar->commonPath();
        for (size_t i = 0; i < path.size(); ++i)
            if (path[i] == node) return long(i);
        return -1;
    }
    // Clicks (once or twice) the middle of a component through xdotool.
    void ClickComponent(long index, int clicks) {
        RV_TPathControl* control = fBar->pathControl();
        QOPathCell* cell = control->pathCell();
        ASSERT_GE(index, 0);
        const QORect r = cell->rectOfPathComponentCell_withFrame_inView(
            cell->componentList()[size_t(index)].get(), control->bounds(), control);
        const QOPoint at = control->convertPoint_toView({QORectGetMidX(r), QORectGetMidY(r)}, nullptr);
        int x = 0, y = 0;
        gtktest::XPositionOf(fWindow.get(), at, &x, &y);
        ASSERT_EQ(gtktest::Xdotool("mousemove --sync --window " +
                                   std::to_string(gtktest::XWindowOf(fWindow.get())) + " " +
                                   std::to_string(x) + " " + std::to_string(y) + " click --repeat " +
                                   std::to_string(clicks) + " --delay 80 1"),
                  0);
    }
    std::vector<std::string> Titles() const {
        std::vector<std::string> titles;
        for (QOPathComponentCell* c : fBar->pathControl()->pathCell()->componentList())
            titles.push_back(c->title()->utf8());
        return titles;
    }

    rovantest::TempDir fDir{"rovan-path-bar-display"};
    fs::path fRoot;
    QOStrong<QOWindow> fWindow;
    std::unique_ptr<containertest::Pane> fPane;
    RV_TPathBarController* fBar = nullptr;
};

} // namespace

TEST_F(PathBarDisplay, AClickOnAComponentShowsThatFolderAndADoubleClickOnTheFileSelectsIt) {
    const TRENode top = Node("Top"), middle = Node("Top/Middle"), note = Node("Top/Middle/note.txt");
    fBar->setTarget_selection(middle, {note});
    ASSERT_TRUE(gtktest::WaitForPaints());
    ClickComponent(IndexOf(top), 1);
    ASSERT_TRUE(fPane->SpinUntil([&] { return (*fPane)->target() == top; }));
    ASSERT_TRUE(fPane->WaitPopulated());
    // Its rows are shown and the bar ends there.
    EXPECT_TRUE(fPane->SpinUntil([&] { return fPane->Rows().size() == 2; }));
    EXPECT_TRUE(
        fPane->SpinUntil([&] { return !fBar->commonPath().empty() && fBar->commonPath().back() == top; }));

    // The file's component, double-clicked: its folder, the file selected.
    fBar->setTarget_selection(top, {note});
    ASSERT_TRUE(gtktest::WaitForPaints());
    ClickComponent(IndexOf(note), 2);
    EXPECT_TRUE(fPane->SpinUntil([&] {
        TRENodeVector selected;
        (*fPane)->getSelectedNodes_upTo(selected, 10);
        return (*fPane)->target() == middle && selected == TRENodeVector{note};
    }));
}

TEST_F(PathBarDisplay, AFolderRenamedOnDiskChangesItsTitleAndTabSkipsTheControl) {
    const TRENode middle = Node("Top/Middle"), note = Node("Top/Middle/note.txt");
    fBar->setTarget_selection(middle, {note});
    ASSERT_TRUE(gtktest::WaitForPaints());
    std::thread([&] { fs::rename(fRoot / "Top", fRoot / "Renamed"); }).join();
    EXPECT_TRUE(fPane->SpinUntil([&] {
        const std::vector<std::string> t = Titles();
        return t.size() >= 3 && t[t.size() - 3] == "Renamed";
    }));
    EXPECT_TRUE(gtktest::WaitForPaints());

    // Tab goes round the window's key views; the path control is never one of them.
    RV_TPathControl* control = fBar->pathControl();
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(
            gtktest::Xdotool("key --window " + std::to_string(gtktest::XWindowOf(fWindow.get())) + " Tab"),
            0);
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return QOApp->_queuedEventCount() == 0; }, 30));
        EXPECT_NE(fWindow->firstResponder(), control);
    }
}
