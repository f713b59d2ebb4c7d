// The embeddable view over a real folder, as a host uses it: made with its options in an
// offscreen window with a recording delegate, ordered in, it shows the folder in the list view,
// tells the host the folder and then the selection (both under the in-callback mark), selects by
// URL through the host's select question, reads the selection back, opens a selected folder as
// the host decides, and retargets both ways; the same in save mode. Snapshots go to the test's folder and, with ROVAN_SNAPSHOT_DIR set, there as well.
#include "Browser/RVBrowserOverlayStackViewController.h"
#include "Browser/RVContainerController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Nodes/TNodeEvent.h"
#include "tests/Browser/RovanViewTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/support/RunLoopSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

namespace Sel = RVRovanViewDelegateSelectors;
using rovantest::PathsOf;
using rovantest::URLOf;

class RovanViewIntegration : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        fFolder.file("Alpha.txt", "alpha");
        fFolder.file("Beta.txt", "beta");
        fFolder.file("Gamma.txt", "gamma");
        fFolder.dir("Sub");
        fFolder.file("Sub/Inner.txt", "inner");
        fFolder.symlink("Link to Alpha", fFolder / "Alpha.txt");

        QODictionary* options =
            QODictionary::dictionaryWithPairs({{QOSTR("saveMode"), QONumber::numberWithBool(GetParam())},
                                               {QOSTR("viewStyle"), QONumber::numberWithInteger(1)},
                                               {QOSTR("defaultDirectory"), URLOf(fFolder.path())}});
        if (GetParam())
            options = QODictionary::dictionaryWithPairs({{QOSTR("saveMode"), QONumber::numberWithBool(true)},
                                                         {QOSTR("defaultDirectory"), URLOf(fFolder.path())}});
        fWindow = rovantest::MakeHostWindow();
        fView = rovantest::MakeRovanView(options);
        fHost = rovantest::MakeRecordingDelegate();
        fView->setDelegate(fHost.get());
        fWindow->setContentView(fView.get());
        fView->setExpanded(true); // a panel shows its browser expanded
        fWindow->makeKeyAndOrderFront(nullptr);
        fView->windowOrderedIn();
    }
    void TearDown() override {
        fView->windowOrderedOut();
        fWindow->orderOut(nullptr);
    }

    bool SpinUntil(const std::function<bool()>& condition, double seconds = 30.0) {
        return rovantest::SpinWithNodeEventsUntil(condition, seconds);
    }
    bool ShowsFolder(const std::filesystem::path& folder) { return rovantest::DirectoryIs(fView.get(), folder); }
    void Snapshot(const std::string& name) {
        QOOffscreenBackend* backend = QOOffscreenBackend::Current();
        ASSERT_TRUE(backend);
        fWindow->displayIfNeeded();
        EXPECT_EQ(drawingtest::WriteSnapshot(backend, fWindow.get(), fFolder.path(), name), 0);
    }

    rovantest::TempDir fFolder;
    TQORef<QOWindow> fWindow;
    TQORef<RVRovanView> fView;
    TQORef<RVRecordingRovanViewDelegate> fHost;
};

TEST_P(RovanViewIntegration, ShowsSelectsOpensAndRetargetsARealFolder) {
    ASSERT_TRUE(SpinUntil([&] { return fView->activeContainer() != nullptr; }, 30.0));
    const std::string mode = GetParam() ? "save" : "open";
    ASSERT_TRUE(SpinUntil([&] { return ShowsFolder(fFolder.path()); }));
    ASSERT_TRUE(SpinUntil([&] { return !fView->activeContainer()->isPopulationInProgress(); }));
    ASSERT_TRUE(SpinUntil([&] { return fView->activeContainer()->browserViewController()->itemCount() >= 5; }));
    Snapshot("rovan-view-" + mode + "-folder.png");
    // The bars follow the pane's style, and the host heard the population start and end.
    RVBrowserOverlayStackViewController* bars = fView->controller()->overlayStackViewController();
    ASSERT_TRUE(bars);
    EXPECT_EQ(bars->viewStyle(), fView->activeContainer()->viewStyle());
    EXPECT_GE(fHost->Count(Sel::kPopulationInProgress), 1u);

    // The folder, then the selection, both under the in-callback mark.
    ASSERT_TRUE(SpinUntil([&] { return fHost->Count(Sel::kSelectionDidChange) > 0; }));
    ASSERT_GE(fHost->calls.size(), 2u);
    EXPECT_EQ(fHost->calls[0].selector, Sel::kDidChangeToDirectoryURL);
    EXPECT_EQ(fHost->calls[0].argument, fFolder.path().string());
    EXPECT_TRUE(fHost->calls[0].marked);
    EXPECT_EQ(fHost->calls[1].selector, Sel::kSelectionDidChange);
    EXPECT_TRUE(fHost->calls[1].marked);

    // Selecting by URL asks the host; the refused file stays unselected. Only aliases read as their
    // targets: a symbolic link reads as itself, in both forms.
    fHost->unselectablePaths = {(fFolder / "Beta.txt").string()};
    fView->setAllowsMultipleSelection(true);
    fView->setSelectedURLs(QOArray::arrayWithObjects(
        {URLOf(fFolder / "Gamma.txt"), URLOf(fFolder / "Beta.txt"), URLOf(fFolder / "Link to Alpha")}));
    // Selected as soon as the rows are in (at once when the folder has been listed).
    const std::vector<std::string> chosen{(fFolder / "Gamma.txt").string(), (fFolder / "Link to Alpha").string()};
    EXPECT_TRUE(SpinUntil([&] { return PathsOf(fView->selectedURLs()) == chosen; }, 30.0));
    EXPECT_EQ(PathsOf(fView->selectedURLs()), chosen);
    EXPECT_EQ(PathsOf(fView->selectedRawURLs()), chosen);

    // Opening a selected folder: a host that handles it keeps the folder; one that does not sees
    // the view go into it. (A folder given to setSelectedURLs: is gone into, so the user's click is
    // played through the list.)
    fView->activeContainer()->browserViewController()->selectNodesNowOrLater(TRENodeVector{TRENode(URLOf(fFolder / "Sub"))});
    ASSERT_TRUE(SpinUntil([&] { return PathsOf(fView->selectedRawURLs()) == std::vector<std::string>{(fFolder / "Sub").string()}; }, 30.0));
    fHost->openSelectionAnswer = true;
    fView->activeContainer()->openSelection(); // as the container calls it
    EXPECT_EQ(fHost->Count(Sel::kOpenSelection), 1u);
    EXPECT_TRUE(ShowsFolder(fFolder.path()));
    fHost->openSelectionAnswer = false;
    fView->activeContainer()->openSelection(); // as the container calls it
    EXPECT_TRUE(SpinUntil([&] { return ShowsFolder(fFolder / "Sub"); }));

    // Retargeting by URL, there and back, each time with the directory notice.
    for (const auto& folder : {fFolder.path(), fFolder / "Sub", fFolder.path()}) {
        const size_t notices = fHost->Count(Sel::kDidChangeToDirectoryURL);
        fView->setDirectoryURL(URLOf(folder));
        EXPECT_TRUE(SpinUntil([&] { return ShowsFolder(folder); })) << folder;
        EXPECT_TRUE(SpinUntil([&] { return fHost->Count(Sel::kDidChangeToDirectoryURL) > notices; }))
            << folder;
        EXPECT_EQ(fHost->calls.back().selector == Sel::kSelectionDidChange ||
                      fHost->calls.back().selector == Sel::kDidChangeToDirectoryURL,
                  true);
    }
    Snapshot("rovan-view-" + mode + "-back.png");

    // A selected file reads back.
    fView->setSelectedURLs(QOArray::arrayWithObject(URLOf(fFolder / "Gamma.txt")));
    EXPECT_TRUE(SpinUntil([&] { return !PathsOf(fView->selectedURLs()).empty(); }, 30.0));
    EXPECT_EQ(PathsOf(fView->selectedURLs()), (std::vector<std::string>{(fFolder / "Gamma.txt").string()}));

    // A selection given while a reload is pending is applied once the folder is listed again.
    fView->refreshContents();
    fView->setSelectedURLs(QOArray::arrayWithObject(URLOf(fFolder / "Beta.txt")));
    fHost->unselectablePaths.clear();
    fView->setSelectedURLs(QOArray::arrayWithObject(URLOf(fFolder / "Alpha.txt")));
    EXPECT_TRUE(SpinUntil([&] {
        return PathsOf(fView->selectedURLs()) == std::vector<std::string>{(fFolder / "Alpha.txt").string()};
    }, 30.0));

    // A delegate set late learns the folder at once; clearing the delegate tells nobody anything.
    TQORef<RVRecordingRovanViewDelegate> late = rovantest::MakeRecordingDelegate();
    fView->setDelegate(nullptr);
    fView->setDelegate(late.get());
    ASSERT_FALSE(late->calls.empty());
    EXPECT_EQ(late->calls[0].selector, Sel::kDidChangeToDirectoryURL);
    EXPECT_EQ(late->calls[0].argument, fFolder.path().string());
}

INSTANTIATE_TEST_SUITE_P(OpenAndSave, RovanViewIntegration, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Save" : "Open";
                         });

} // namespace
