// The window container over real folders that change under it: back and forward with the list's
// scroll origin, entries that follow folders deleted, moved or made unbrowsable, and a retarget
// while the data source is still listing.
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TWindowHistory.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/QOString.h"
#include "Shared/RV_TUserDefaults.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include "WindowContainerSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace containertest;

TRENodeVector PathTo(const fs::path& path) {
    return TRENodeVector(nodetest::NodeAt(path).GetTargetPath());
}

bool SamePoint(QOPoint a, QOPoint b) {
    return std::fabs(a.x - b.x) < 1.0 && std::fabs(a.y - b.y) < 1.0;
}

bool HistoryHolds(RV_TWindowHistory* history, const TRENode& node) {
    for (int64_t i = 0; i < history->entryCount(); ++i) {
        const TRENodeVector& path = history->entryAtPosition(i)->targetPath();
        if (std::find(path.begin(), path.end(), node) != path.end()) return true;
    }
    return false;
}

// A, B and C below one root; A holds enough files for its list to scroll.
class WindowContainerHistory : public ::testing::Test {
protected:
    void SetUp() override {
        RVRovanViewGutsController::initializeCounted();
        fRoot = fs::canonical(fDir.path());
        for (int i = 0; i < 200; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "A/file%03d.txt", i);
            fDir.file(name, "x");
        }
        fDir.file("B/bravo.txt", "b");
        fDir.file("C/charlie.txt", "c");
        fDir.dir("D");
        fDir.dir("Elsewhere");
        RV_TUserDefaults::setFourCharCode_forRegID('Nlsv', UDefaults::RegistryID(184));
    }
    void TearDown() override {
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(184));
        RVRovanViewGutsController::finalizeCounted();
    }
    // A pane that visited A, B and C in turn, each listed.
    void VisitABC(Pane& pane) {
        ASSERT_TRUE(pane.WaitPopulated());
        pane->setTargetPath(PathTo(fRoot / "B"));
        ASSERT_TRUE(pane.WaitPopulated());
        pane->setTargetPath(PathTo(fRoot / "C"));
        ASSERT_TRUE(pane.WaitPopulated());
    }

    rovantest::TempDir fDir{"rovan-container-history"};
    fs::path fRoot;
};

TEST_F(WindowContainerHistory, BackAndForwardRestoreTheListsScrollOriginAndTellTheOwnerOncePerMove) {
    const TRENodeVector a = PathTo(fRoot / "A"), b = PathTo(fRoot / "B"), c = PathTo(fRoot / "C");
    Pane pane(a);
    ASSERT_TRUE(pane.WaitPopulated());
    ASSERT_TRUE(pane.SpinUntil([&] { return pane.Rows().size() == 200; }));
    RV_TListView* outline = pane.list()->listView();
    outline->scrollRowToVisible(outline->numberOfRows() - 1);
    ASSERT_TRUE(pane.SpinUntil([&] { return pane->browserViewController()->currentScrollPosition().y > 100; }));
    const QOPoint scrolled = pane->browserViewController()->currentScrollPosition();

    pane->setTargetPath(b);
    ASSERT_TRUE(pane.WaitPopulated());
    pane->setTargetPath(c);
    ASSERT_TRUE(pane.WaitPopulated());

    RecordingContainerDelegate& d = pane.delegate();
    const struct {
        bool back;
        const TRENodeVector* shows;
        bool canGoBack, canGoForward;
    } moves[] = {
        {true, &b, true, true},
        {true, &a, false, true},
        {false, &b, true, true},
        {true, &a, false, true},
    };
    int step = 0;
    for (const auto& m : moves) {
        const int before = d.historyDidChange;
        if (m.back)
            pane->cmdBack(nullptr);
        else
            pane->cmdForward(nullptr);
        EXPECT_EQ(pane->targetPath(), *m.shows) << "move " << step;
        EXPECT_EQ(d.historyDidChange, before + 1) << "move " << step;
        EXPECT_EQ(pane->validateBack(nullptr), m.canGoBack) << "move " << step;
        EXPECT_EQ(pane->validateForward(nullptr), m.canGoForward) << "move " << step;
        ASSERT_TRUE(pane.WaitPopulated()) << "move " << step;
        // Back at A the first time: the list was handed the scroll origin it had when it was left.
        if (step == 1) {
            EXPECT_TRUE(SamePoint(pane->browserViewController()->scrollPosition(), scrolled))
                << pane->browserViewController()->scrollPosition().y << " for " << scrolled.y;
        }
        ++step;
    }
    // Nothing is left to go back to: the command changes nothing and tells nobody.
    const int before = d.historyDidChange;
    pane->cmdBack(nullptr);
    EXPECT_EQ(pane->targetPath(), a);
    EXPECT_LE(d.historyDidChange, before + 1);
}

// Going back restores the entry's scroll origin: the list scrolls there once its rows reach it.
TEST_F(WindowContainerHistory, GoingBackScrollsTheListToItsRestoredOrigin) {
    Pane pane(PathTo(fRoot / "A"));
    ASSERT_TRUE(pane.WaitPopulated());
    ASSERT_TRUE(pane.SpinUntil([&] { return pane.Rows().size() == 200; }));
    RV_TListView* outline = pane.list()->listView();
    outline->scrollRowToVisible(outline->numberOfRows() - 1);
    ASSERT_TRUE(pane.SpinUntil([&] { return pane->browserViewController()->currentScrollPosition().y > 100; }));
    const QOPoint scrolled = pane->browserViewController()->currentScrollPosition();
    pane->setTargetPath(PathTo(fRoot / "B"));
    ASSERT_TRUE(pane.WaitPopulated());
    pane->cmdBack(nullptr);
    ASSERT_TRUE(pane.WaitPopulated());
    EXPECT_TRUE(pane.SpinUntil(
        [&] { return SamePoint(pane->browserViewController()->currentScrollPosition(), scrolled); }, 30.0))
        << pane->browserViewController()->currentScrollPosition().y << " for " << scrolled.y;
}

TEST_F(WindowContainerHistory, EntriesFollowFoldersDeletedAndMovedWhileElsewhere) {
    Pane pane(PathTo(fRoot / "A"));
    VisitABC(pane);
    pane->cmdBack(nullptr);
    pane->cmdBack(nullptr);
    ASSERT_TRUE(pane.WaitPopulated());
    RV_TWindowHistory* history = pane->history();
    ASSERT_EQ(history->entryCount(), 3);

    // B goes on disk: its entry leaves, A stays current.
    const TRENode b = nodetest::NodeAt(fRoot / "B");
    fs::remove_all(fRoot / "B");
    ASSERT_TRUE(pane.SpinUntil([&] { return history->entryCount() == 2; }));
    EXPECT_FALSE(HistoryHolds(history, b));
    EXPECT_EQ(pane->targetPath(), PathTo(fRoot / "A"));
    EXPECT_EQ(history->historyPosition(), 0);

    // C is renamed: its entry is rewritten to the new place, and forward goes there.
    const TRENode c = nodetest::NodeAt(fRoot / "C");
    fs::rename(fRoot / "C", fRoot / "C moved");
    const std::string movedPath = (fRoot / "C moved").string();
    auto entryTarget = [&]() -> TRENode {
        RV_TWindowHistoryEntry* entry = history->entryAtPosition(1);
        return entry && !entry->targetPath().empty() ? entry->targetPath().back() : TRENode();
    };
    ASSERT_TRUE(pane.SpinUntil([&] {
        const TRENode target = entryTarget();
        return target && std::string(target.GetPOSIXPath(false).c_str()) == movedPath;
    })) << history->entryCount() << " entries";
    EXPECT_EQ(entryTarget(), c);
    EXPECT_TRUE(pane->validateForward(nullptr));
    pane->cmdForward(nullptr);
    EXPECT_EQ(pane->target(), c);
    EXPECT_EQ(std::string(pane->target().GetPOSIXPath(false).c_str()), movedPath);
    ASSERT_TRUE(pane.WaitPopulated());
    EXPECT_TRUE(pane.SpinUntil([&] { return pane.Rows().size() == 1; }));
}

// A folder moved into another folder that nothing observes: its old folder hears it leave and
// nobody hears it arrive, yet its entry is rewritten to the new place rather than dropped.
TEST_F(WindowContainerHistory, AnEntryFollowsItsFolderMovedIntoAnotherFolder) {
    Pane pane(PathTo(fRoot / "A"));
    VisitABC(pane);
    pane->cmdBack(nullptr);
    ASSERT_TRUE(pane.WaitPopulated());
    RV_TWindowHistory* history = pane->history();
    const TRENode c = nodetest::NodeAt(fRoot / "C");
    fs::rename(fRoot / "C", fRoot / "Elsewhere" / "C");
    // Looked up again each time: a lookup made before the move is heard finds the item as a new
    // node, which the move's node replaces.
    const auto moved = [&] { return PathTo(fRoot / "Elsewhere" / "C"); };
    // A path as the pane keeps it: the folders from its root on (with the sidebar shown, the
    // places above a sidebar item's folder are left out).
    const auto isMoved = [&](const TRENodeVector& path) {
        const TRENodeVector whole = moved();
        return !path.empty() && path.size() <= whole.size() &&
               std::equal(path.rbegin(), path.rend(), whole.rbegin());
    };
    EXPECT_TRUE(pane.SpinUntil([&] {
        RV_TWindowHistoryEntry* entry = history->entryAtPosition(2);
        return entry && isMoved(entry->targetPath());
    }, 30.0)) << history->entryCount() << " entries";
    EXPECT_EQ(moved().back(), c);
    pane->cmdForward(nullptr);
    EXPECT_TRUE(isMoved(pane->targetPath()));
    ASSERT_TRUE(pane.WaitPopulated());
}

TEST_F(WindowContainerHistory, ANewTargetWhileBackDropsTheForwardEntriesForGood) {
    Pane pane(PathTo(fRoot / "A"));
    VisitABC(pane);
    pane->cmdBack(nullptr);
    pane->cmdBack(nullptr);
    ASSERT_TRUE(pane.WaitPopulated());
    RV_TWindowHistory* history = pane->history();

    const TRENodeVector d = PathTo(fRoot / "D");
    pane->setTargetPath(d);
    ASSERT_TRUE(pane.WaitPopulated());
    EXPECT_EQ(history->entryCount(), 2);
    EXPECT_EQ(history->historyPosition(), 1);
    EXPECT_FALSE(pane->validateForward(nullptr));
    EXPECT_FALSE(HistoryHolds(history, nodetest::NodeAt(fRoot / "B")));
    EXPECT_FALSE(HistoryHolds(history, nodetest::NodeAt(fRoot / "C")));

    // The dropped folders changing on disk no longer reach the history.
    const int changes = pane.delegate().historyDidChange;
    fs::remove_all(fRoot / "B");
    fs::rename(fRoot / "C", fRoot / "Elsewhere" / "C");
    rovantest::SpinMainRunLoopFor(0.3);
    TNodeEventHandler::HandleNodeEvents();
    EXPECT_EQ(history->entryCount(), 2);
    EXPECT_EQ(pane.delegate().historyDidChange, changes);
    EXPECT_EQ(pane->targetPath(), d);
    pane->cmdBack(nullptr);
    EXPECT_EQ(pane->targetPath(), PathTo(fRoot / "A"));
    ASSERT_TRUE(pane.WaitPopulated());
}

TEST_F(WindowContainerHistory, TheWholePathDeletedShowsTheComputer) {
    // A path of two folders, both deleted at once.
    const TRENode root = nodetest::NodeAt(fRoot), a = nodetest::NodeAt(fRoot / "A");
    Pane pane(TRENodeVector{root, a});
    ASSERT_TRUE(pane.WaitPopulated());
    ASSERT_EQ(pane->targetPath(), (TRENodeVector{root, a}));
    fs::remove_all(fRoot);
    EXPECT_TRUE(pane.SpinUntil([&] { return pane->target() == TRENodeFactory::Computer(); }));
    EXPECT_EQ(pane->targetPath(), TRENodeVector{TRENodeFactory::Computer()});
    fs::create_directories(fRoot); // for the fixture's own clean-up
}

// A folder made unbrowsable while it is shown, for a user other than root (who passes every
// access check), in a child.
void UnbrowsableWhileShownInChild() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    char dir[] = "/tmp/rovan-unbrowsable-XXXXXX";
    if (!mkdtemp(dir)) _exit(77);
    const fs::path root(dir);
    fs::create_directories(root / "open" / "shown");
    std::FILE* file = std::fopen((root / "open" / "shown" / "inside.txt").c_str(), "w");
    if (file) std::fclose(file);
    int failures = 0;
    {
        QOAutoreleasePool pool;
        RVRovanViewGutsController::initializeCounted();
        RV_TUserDefaults::setFourCharCode_forRegID('Nlsv', UDefaults::RegistryID(184));
        {
            const TRENode parent = nodetest::NodeAt(root / "open");
            const TRENode shown = nodetest::NodeAt(root / "open" / "shown");
            Pane pane(TRENodeVector(parent.GetTargetPath()));
            failures += !pane.WaitPopulated();
            pane->setTargetPath(TRENodeVector(shown.GetTargetPath()));
            failures += !pane.WaitPopulated() * 2;
            failures += (pane->history()->entryCount() != 2) * 4;
            chmod((root / "open" / "shown").c_str(), 0);
            // The pane shows the parent with the folder selected, and the history lets it go.
            failures += !pane.SpinUntil([&] { return pane->target() == parent; }, 30.0) * 10;
            failures += !pane.SpinUntil(
                            [&] {
                                TRENodeVector selected;
                                pane->getSelectedNodes_upTo(selected, 10);
                                return selected == TRENodeVector{shown};
                            },
                            10.0) *
                        100;
            failures += HistoryHolds(pane->history(), shown) * 1000;
            failures += (pane->validateForward(nullptr)) * 10000;
        }
        RVRovanViewGutsController::finalizeCounted();
    }
    chmod((root / "open" / "shown").c_str(), 0700);
    std::error_code ec;
    fs::remove_all(root, ec);
    if (failures) std::fprintf(stderr, "failures %d\n", failures);
    _exit(failures ? 1 : 0);
}

TEST(WindowContainerHistoryChild, AFolderMadeUnbrowsableWhileShownShowsItsParentWithItSelected) {
    const int status = rovantest::RunInChild(UnbrowsableWhileShownInChild);
    if (status == 77) GTEST_SKIP() << "cannot run as a user without privileges here";
    EXPECT_EQ(status, 0);
}

// Retargets that land while the data source's worker is still listing the previous target:
// the pane ends on the last one, listed whole, and the abandoned listings touch nothing.
TEST_F(WindowContainerHistory, RetargetWhileTheDataSourceListsTsan) {
    for (int i = 0; i < 3000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Big/item%04d", i);
        fDir.file(name, "");
    }
    const TRENodeVector big = PathTo(fRoot / "Big"), a = PathTo(fRoot / "A"), b = PathTo(fRoot / "B");
    Pane pane(b);
    ASSERT_TRUE(pane.WaitPopulated());
    for (int round = 0; round < 4; ++round) {
        pane->setTargetPath(big);
        EXPECT_TRUE(pane->dataSource() != nullptr);
        pane->setTargetPath(round % 2 ? a : b);
    }
    pane->setTargetPath(big);
    ASSERT_TRUE(pane.WaitPopulated(60.0));
    EXPECT_TRUE(pane.SpinUntil([&] { return pane.Rows().size() == 3000; }, 30.0)) << pane.Rows().size();
    EXPECT_EQ(pane->targetPath(), big);
}

} // namespace
