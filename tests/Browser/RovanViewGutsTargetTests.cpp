// The guts' targeting: the first target from the creation options (a file, a missing folder, a
// folder that answers too slowly), the mapping of requested nodes, retargeting and the media
// browser style rules.
#include "Browser/RVContainerController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Shared/TRef.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

// The node is returned by value and is built before the pool drains, so it outlives the temporary
// string and URL made for it.
TRENode NodeAt(const std::filesystem::path& path) {
    QOAutoreleasePool pool;
    return TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())));
}

// The returned reference takes its own hold on the guts before the local one lets go at the end of
// the function, so they survive the return.
TQORef<RVRovanViewGutsController> MakeGuts() {
    TAutoRef<RVRovanViewGutsController*> guts(
        static_cast<RVRovanViewGutsController*>((new RVRovanViewGutsController)->init()));
    return TQORef<RVRovanViewGutsController>(guts.get());
}

// Opens no pool of its own, because the dictionary it returns is not owned by the caller. A caller
// needs a pool that stays open for as long as it uses the options.
QODictionary* OptionsWithDirectory(const std::filesystem::path& path) {
    QOURL* url = QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str()));
    return QODictionary::dictionaryWithObject_forKey(url, QOSTR("defaultDirectory"));
}

// Atomic because the status call adds to it on a background thread while the test thread polls it.
// It is a global so that an answer can still be counted after the guts are destroyed.
std::atomic<int> sLateAnswers{0};
// Counts only after the sleep, so a count of 1 means that the slow call has run its full 300 ms.
int SlowStatus(const TString&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ++sLateAnswers;
    return 0;
}

// The hook is shared by all guts, so it is cleared on scope exit even when a failed ASSERT leaves
// the test early. Clearing sets null and does not bring back an earlier hook, so these scopes must
// not be nested.
struct TStatusHookScope {
    explicit TStatusHookScope(int (*status)(const TString&)) {
        RVRovanViewGutsController::SetFirstTargetStatusForTesting(status);
    }
    ~TStatusHookScope() { RVRovanViewGutsController::SetFirstTargetStatusForTesting(nullptr); }
};

class RovanViewGutsTarget : public ::testing::Test {
protected:
    // The trash folder's name carries the current user's id, and the tests build the same name
    // again to find it.
    void SetUp() override {
        fDir.file("folder/file.txt", "x");
        fDir.file(".Trash-" + std::to_string(getuid()) + "/files/gone/old.txt", "y");
    }
    rovantest::TempDir fDir;
};

TEST_F(RovanViewGutsTarget, FirstTargetFromTheDefaultDirectory) {
    const TRENode fallback = RVRovanViewGutsController::fallbackTargetNode();
    ASSERT_TRUE(fallback);
    struct Row {
        const char* what;
        QODictionary* options;
        TRENode shown;
    };
    // The rows hold plain pointers to the option dictionaries, so this pool has to outlive the
    // loop below.
    QOAutoreleasePool pool;
    const Row rows[] = {
        {"no options", nullptr, fallback},
        {"a folder", OptionsWithDirectory(fDir / "folder"), NodeAt(fDir / "folder")},
        // The file itself is the first target; showing it selects it in its parent.
        {"a file", OptionsWithDirectory(fDir / "folder/file.txt"), NodeAt(fDir / "folder/file.txt")},
        {"a missing folder: the fallback meanwhile", OptionsWithDirectory(fDir / "missing"), fallback},
        {"not a URL", QODictionary::dictionaryWithObject_forKey(QOSTR("/tmp"), QOSTR("defaultDirectory")),
         fallback},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row gets new guts, so a target set by one row cannot pass for the result of the
        // next.
        auto guts = MakeGuts();
        guts->setInitialTargetWithOptions(row.options);
        ASSERT_EQ(guts->targetPath().size(), 1u);
        EXPECT_EQ(guts->targetNode(), row.shown);
    }
}

TEST_F(RovanViewGutsTarget, ASlowFolderDoesNotHoldThePanelAndItsLateAnswerIsDropped) {
    TStatusHookScope hook(&SlowStatus);
    sLateAnswers = 0;
    const auto start = std::chrono::steady_clock::now();
    {
        auto guts = MakeGuts();
        QOAutoreleasePool pool;
        guts->setInitialTargetWithOptions(OptionsWithDirectory(fDir / "folder"));
        EXPECT_EQ(guts->targetNode(), RVRovanViewGutsController::fallbackTargetNode());
    }
    // Read after the block, so the time covers destroying the guts as well as targeting. Waiting
    // for the answer in either place would take at least 300 ms and break the 250 ms limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    // The background answer arrives after the guts are gone and lands in the shared slot.
    EXPECT_TRUE(rovantest::WaitUntil([] { return sLateAnswers.load() == 1; }, 30.0));
}

TEST_F(RovanViewGutsTarget, RemappingRequestedNodes) {
    auto guts = MakeGuts();
    const TRENode folder = NodeAt(fDir / "folder");
    const TRENode trashed = NodeAt(fDir / (".Trash-" + std::to_string(getuid()) + "/files/gone"));
    // Checked first, since the redirect to Home expected below depends on the node being
    // recognised as trashed.
    ASSERT_TRUE(trashed.IsInsideTrash());
    EXPECT_FALSE(guts->remapIfNeeded(TRENode()));
    EXPECT_EQ(guts->remapIfNeeded(folder), folder);
    EXPECT_EQ(guts->remapIfNeeded_programmatically(folder, true), folder);
    EXPECT_EQ(guts->remapIfNeeded(trashed), TRENodeFactory::Home());
}

TEST_F(RovanViewGutsTarget, RetargetingToANode) {
    auto guts = MakeGuts();
    const TRENode folder = NodeAt(fDir / "folder");
    const TRENode file = NodeAt(fDir / "folder/file.txt");
    const TRENode trashed = NodeAt(fDir / (".Trash-" + std::to_string(getuid()) + "/files/gone"));

    // The beep count lives on the shared application object, so earlier beeps are cleared before
    // counting.
    QOApp->_resetBeepCount();
    guts->setTargetNode(TRENode());
    EXPECT_EQ(QOApp->_beepCount(), 1);
    EXPECT_TRUE(guts->targetPath().empty());

    guts->setTargetNode(file);
    EXPECT_EQ(guts->targetNode(), folder) << "a file shows its parent";
    ASSERT_EQ(guts->pendingTargetSelection().size(), 1u);
    EXPECT_EQ(guts->pendingTargetSelection().front(), file);

    guts->setTargetNode(trashed);
    EXPECT_EQ(guts->targetNode(), TRENodeFactory::Home());
    // Still the one beep from the empty node: neither the file nor the redirect from the trash to
    // Home added another.
    EXPECT_EQ(QOApp->_beepCount(), 1);
}

TEST_F(RovanViewGutsTarget, MediaBrowserStyleRules) {
    auto guts = MakeGuts();
    const TRENodeVector plainPath = NodeAt(fDir / "folder").GetTargetPath();
    // No media browser folder exists: leaving 'medv' without a remembered style gives the list.
    struct Row {
        TViewStyle asked;
        TViewStyle answer;
    };
    const Row rows[] = {{'medv', 'Nlsv'}, {'icnv', 'icnv'}, {'Nlsv', 'Nlsv'}, {'none', 'clmv'}};
    for (const Row& row : rows)
        EXPECT_EQ(guts->_convertViewStyle_forTargetPath(row.asked, plainPath), row.answer) << row.asked;

    // Has to come before the pending style is set, because without a container the guts report the
    // pending style, and 'clmv' only when there is none.
    EXPECT_EQ(guts->viewStyle(), TViewStyle('clmv')) << "no container and no pending style";
    EXPECT_TRUE(guts->viewSwitcherEnabled());
    guts->setPendingViewStyle('medv');
    EXPECT_FALSE(guts->viewSwitcherEnabled());
    EXPECT_FALSE(guts->arrangeByEnabled());
}

// Guts that count as shown, as the life cycle marks them when the window orders in.
class TShownGuts : public RVRovanViewGutsController {
public:
    // Sets just the flag, without going through a window order-in, so the test can switch between
    // the hidden and shown cases by itself.
    void markShown() { _showing = true; }
};

TEST_F(RovanViewGutsTarget, TheFirstTargetOfAShowMakesTheContainerLaterOnesReachIt) {
    TAutoRef<TShownGuts*> guts(static_cast<TShownGuts*>((new TShownGuts)->init()));
    const TRENode folder = NodeAt(fDir / "folder");
    // The internal setter is expected to land on this folder itself, with no redirect to Home such
    // as setTargetNode makes for a trashed folder.
    const TRENode other = NodeAt(fDir / (".Trash-" + std::to_string(getuid())));
    guts->_internalSetTargetPath_withViewStyle(folder.GetTargetPath(), 'Nlsv');
    EXPECT_FALSE(guts->activeContainer()) << "not shown: no container";
    EXPECT_EQ(guts->viewStyle(), TViewStyle('Nlsv')) << "the style waits as the pending one";

    guts->markShown();
    guts->_internalSetTargetPath_withViewStyle(folder.GetTargetPath(), 'Nlsv');
    ASSERT_TRUE(guts->activeContainer());
    EXPECT_EQ(guts->activeContainer()->target(), folder);
    EXPECT_EQ(guts->viewStyle(), TViewStyle('Nlsv'));

    // Kept to compare identity: the second target must reach this same container and not a
    // replacement with an equal target.
    RVContainerController* first = guts->activeContainer();
    guts->_internalSetTargetPath_withViewStyle(other.GetTargetPath(), 'Nlsv');
    EXPECT_EQ(guts->activeContainer(), first) << "one container per show";
    EXPECT_EQ(guts->activeContainer()->target(), other);
    EXPECT_EQ(guts->targetNode(), other);
}

} // namespace
