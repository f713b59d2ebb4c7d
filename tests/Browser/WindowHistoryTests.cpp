// The back-and-forward history of a pane on real folders: adding, skipping and dropping invalid
// entries, removal of deleted folders (with the position following), moves rewriting entries,
// unreadable folders leaving, stale positions, and the container's side (back, forward, a chosen
// position, the validations).
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TWindowHistory.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nodetest::NodeAt;

// A pane that records what the history and its own history members do.
class HistoryTestContainer : public RV_TBrowserContainerController {
    QO_CLASS(HistoryTestContainer, RV_TBrowserContainerController)
public:
    void historyChanged() override { ++historyChanges; }
    TRENodeVector reduceRootedPath(const TRENodeVector& path) const override {
        return reduce ? reduce(path) : path;
    }
    void setTargetPath_withViewStyle_rebuildView(const TRENodeVector& path, TViewStyle style,
                                                 bool rebuild) override {
        shown.push_back(path);
        styles.push_back(style);
        (void)rebuild;
        current = path;
    }
    TRENodeVector targetPath() const override { return current; }
    QODictionary* windowState() const override { return state.get(); }

    int historyChanges = 0;
    std::function<TRENodeVector(const TRENodeVector&)> reduce;
    std::vector<TRENodeVector> shown;
    std::vector<TViewStyle> styles;
    TRENodeVector current;
    TQORef<QODictionary> state;

protected:
    ~HistoryTestContainer() override = default;
};

QO_DEFINE_CLASS(HistoryTestContainer, RV_TBrowserContainerController)
QO_END_CLASS

namespace {

// Whether any live node observer observes the node.
bool Observed(const TRENode& node) {
    for (const auto& weak : GObserverRegistry().Observers())
        if (auto observer = weak.lock(); observer && observer->IsObservingNode(node)) return true;
    return false;
}

QODictionary* StateWithStyle(const char* style) {
    return QODictionary::dictionaryWithObject_forKey(QOString::stringWithUTF8String(style),
                                                     QOSTR("ViewStyle"));
}

class WindowHistory : public nodetest::NodeFactoryTest {
protected:
    void SetUp() override {
        NodeFactoryTest::SetUp();
        fDir.tree({"A/", "A/B/", "A/B/C/", "D/", "E/", "F/"});
        for (const char* name : {"A", "A/B", "A/B/C", "D", "E", "F"}) {
            fNodes[name] = NodeAt(fDir / name);
            fLabels.Set(fNodes[name], name);
        }
        fContainer = static_cast<HistoryTestContainer*>((new HistoryTestContainer)->init());
        fHistory = fContainer->history();
    }
    void TearDown() override {
        fContainer->aboutToTearDown();
        fContainer->release();
        fNodes.clear();
        NodeFactoryTest::TearDown();
    }
    TRENodeVector PathOf(const char* name) { return TRENodeVector(fNodes.at(name).GetTargetPath()); }
    void Add(std::initializer_list<const char*> names) {
        for (const char* name : names)
            fHistory->addToHistory_windowState(PathOf(name), StateWithStyle("List"));
    }
    // The targets of the entries, by label, with the current one marked.
    std::string Entries() {
        std::string out;
        for (int64_t i = 0; i < fHistory->entryCount(); ++i) {
            const TRENodeVector& path = fHistory->entryAtPosition(i)->targetPath();
            out += (i ? " " : "") + (path.empty() ? std::string("<empty>") : fLabels(path.back()));
            if (i == fHistory->historyPosition()) out += "*";
        }
        return out;
    }
    std::string Label(RV_TWindowHistoryEntry* entry) {
        return entry ? fLabels(entry->targetPath().back()) : "none";
    }

    rovantest::TempDir fDir;
    std::map<std::string, TRENode> fNodes;
    HistoryTestContainer* fContainer = nullptr;
    // Held, so that the tests can ask a history its container has let go of.
    TQORef<RV_TWindowHistory> fHistory;
};

TEST_F(WindowHistory, VisitsAreRecordedOnceAndANewVisitDropsTheForwardEntries) {
    EXPECT_TRUE(fHistory->atBeginning());
    EXPECT_TRUE(fHistory->atEnd());
    EXPECT_EQ(fHistory->currentEntry(), nullptr);
    EXPECT_EQ(fHistory->previous(), nullptr);
    EXPECT_EQ(fHistory->next(), nullptr);
    EXPECT_EQ(fHistory->historyPosition(), -1);

    Add({"A", "D", "E"});
    EXPECT_EQ(Entries(), "A D E*");
    EXPECT_EQ(fContainer->historyChanges, 3);
    // The current folder again, even with another window state, records nothing and keeps the
    // entry's state.
    QODictionary* before = fHistory->currentEntry()->windowState();
    fHistory->addToHistory_windowState(PathOf("E"), StateWithStyle("Icon"));
    EXPECT_EQ(Entries(), "A D E*");
    EXPECT_EQ(fHistory->currentEntry()->windowState(), before);
    EXPECT_EQ(fContainer->historyChanges, 3);

    EXPECT_EQ(Label(fHistory->previous()), "D");
    EXPECT_EQ(Label(fHistory->previous()), "A");
    EXPECT_TRUE(fHistory->atBeginning());
    EXPECT_FALSE(fHistory->atEnd());
    EXPECT_EQ(fContainer->historyChanges, 3); // moving does not tell the container
    ASSERT_TRUE(Observed(fNodes["E"]));
    Add({"F"});
    EXPECT_EQ(Entries(), "A F*");
    EXPECT_FALSE(Observed(fNodes["D"]));
    EXPECT_FALSE(Observed(fNodes["E"]));
    EXPECT_TRUE(Observed(fNodes["A"]));
    EXPECT_TRUE(Observed(fNodes["F"]));
}

TEST_F(WindowHistory, TheSearchStateComesFromTheWindowState) {
    QOMutableDictionary* state = QOMutableDictionary::dictionary();
    QODictionary* search = QODictionary::dictionaryWithObject_forKey(QOSTR("x"), QOSTR("Text"));
    state->setObject_forKey(search, QOSTR("SearchViewState"));
    RV_TWindowHistoryEntry* entry =
        RV_TWindowHistoryEntry::historyEntryForTargetPath_windowState(PathOf("A"), state);
    EXPECT_EQ(entry->searchState(), search);
    EXPECT_EQ(entry->windowState(), state);
    state->setObject_forKey(QONull::null(), QOSTR("SearchViewState"));
    EXPECT_EQ(
        RV_TWindowHistoryEntry::historyEntryForTargetPath_windowState(PathOf("A"), state)->searchState(),
        nullptr);
    EXPECT_FALSE(
        RV_TWindowHistoryEntry::historyEntryForTargetPath_windowState(TRENodeVector(), state)->isValid());
    EXPECT_TRUE(entry->isValid());
}

// Folders deleted while no event was delivered yet: going back and forward skips their entries
// and drops them on the way.
TEST_F(WindowHistory, InvalidEntriesAreSkippedAndDropped) {
    struct Case {
        std::vector<const char*> entries;
        int64_t position;
        std::vector<const char*> gone;
        bool back;
        const char* returned;
        const char* after;
    };
    const Case cases[] = {
        {{"A", "D", "E"}, 2, {"D"}, true, "A", "A* E"},
        {{"A", "D"}, 0, {"D"}, false, "none", "A*"},
        {{"D", "A"}, 1, {"D"}, true, "none", "A*"},
        {{"A", "D", "E", "F"}, 1, {"E"}, false, "F", "A D F*"},
        {{"A", "D", "E", "F"}, 3, {"D", "E"}, true, "A", "A* F"},
        {{"A", "D", "E"}, 0, {"D", "E"}, false, "none", "A*"},
    };
    for (const Case& c : cases) {
        rovantest::TempDir dir;
        std::map<std::string, TRENode> nodes;
        nodetest::Labels labels;
        RV_TWindowHistory* history = (new RV_TWindowHistory)->initWithBrowserContainer(fContainer);
        for (const char* name : c.entries) {
            dir.dir(name);
            nodes[name] = NodeAt(dir / name);
            labels.Set(nodes[name], name);
            history->addToHistory_windowState(TRENodeVector(nodes[name].GetTargetPath()), nullptr);
        }
        history->setHistoryPosition(c.position);
        for (const char* name : c.gone)
            fs::remove(dir / name);
        RV_TWindowHistoryEntry* got = c.back ? history->previous() : history->next();
        std::string out;
        for (int64_t i = 0; i < history->entryCount(); ++i)
            out += (i ? " " : "") + labels(history->entryAtPosition(i)->targetPath().back()) +
                   (i == history->historyPosition() ? "*" : "");
        EXPECT_EQ(got ? labels(got->targetPath().back()) : "none", c.returned) << c.after;
        EXPECT_EQ(out, c.after);
        for (const char* name : c.gone)
            EXPECT_FALSE(Observed(nodes[name])) << name;
        history->aboutToTearDown();
        history->release();
    }
}

// The position after removing a node: the nearest surviving earlier entry, told only when it moved.
TEST_F(WindowHistory, RemovingANodeMovesThePositionToTheNearestEarlierSurvivor) {
    struct Case {
        int64_t position;
        const char* node;
        const char* after;
        int changes;
    };
    const Case cases[] = {
        {4, "F", "A A/B A/B/C D*", 1},   // the current entry: the one before it
        {1, "D", "A A/B* A/B/C F", 0},   // only a forward entry: no change is told
        {4, "A", "D F*", 1},             // an ancestor of three entries takes them all
        {1, "A", "D F", 1},              // the current one and all before it: -1
        {2, "E", "A A/B A/B/C* D F", 0}, // in no entry
    };
    for (const Case& c : cases) {
        RV_TWindowHistory* history = (new RV_TWindowHistory)->initWithBrowserContainer(fContainer);
        for (const char* name : {"A", "A/B", "A/B/C", "D", "F"})
            history->addToHistory_windowState(PathOf(name), nullptr);
        history->setHistoryPosition(c.position);
        fContainer->historyChanges = 0;
        history->removeNodeFromHistory(fNodes[c.node]);
        std::string out;
        for (int64_t i = 0; i < history->entryCount(); ++i)
            out += (i ? " " : "") + fLabels(history->entryAtPosition(i)->targetPath().back()) +
                   (i == history->historyPosition() ? "*" : "");
        EXPECT_EQ(out, c.after) << c.node;
        EXPECT_EQ(fContainer->historyChanges, c.changes) << c.node;
        if (std::string(c.after) == "D F") {
            EXPECT_EQ(history->historyPosition(), -1);
        }
        history->aboutToTearDown();
        history->release();
    }
}

TEST_F(WindowHistory, FoldersDeletedOnDiskLeaveTheHistory) {
    Add({"A/B/C", "D", "A/B", "E"});
    fHistory->previous(); // at A/B
    fContainer->historyChanges = 0;
    fs::remove_all(fDir / "A");
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        Drain();
        return fHistory->entryCount() == 2;
    }));
    EXPECT_EQ(Entries(), "D* E");
    EXPECT_GE(fContainer->historyChanges, 1);
    EXPECT_FALSE(Observed(fNodes["A/B/C"]));
}

TEST_F(WindowHistory, MovedFoldersRewriteEveryEntryThroughThem) {
    Add({"A/B", "A/B/C", "D"});
    // The pane's own reduction applies to the moved node's new chain.
    fContainer->reduce = [&](const TRENodeVector& path) {
        TRENodeVector out = path;
        if (!out.empty()) out.erase(out.begin()); // drops the root, so the effect shows
        return out;
    };
    // The folder moved into is watched for its children (a pane shows it), so that the move is
    // seen whole; a move into a folder nobody watches is seen as the folder's deletion.
    auto destinationWatcher = MakeShared<nodetest::RecordingObserver>(fLabels);
    ASSERT_EQ(destinationWatcher->StartObservingNode(fNodes["D"], 0x2), kNodeNoErr);
    fs::rename(fDir / "A", fDir / "D/A2");
    const TRENode a = fNodes["A"];
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        Drain();
        RV_TWindowHistoryEntry* first = fHistory->entryAtPosition(0);
        const TRENodeVector p = first ? first->targetPath() : TRENodeVector();
        return fHistory->entryCount() != 3 || std::find(p.begin(), p.end(), fNodes["D"]) != p.end();
    }));
    ASSERT_EQ(fHistory->entryCount(), 3) << "a move is no deletion";
    TRENodeVector expectedB = TRENodeVector(a.GetTargetPath());
    expectedB.erase(expectedB.begin());
    expectedB.push_back(fNodes["A/B"]);
    TRENodeVector expectedC = expectedB;
    expectedC.push_back(fNodes["A/B/C"]);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        Drain();
        return fHistory->entryCount() == 3 && fHistory->entryAtPosition(1)->targetPath() == expectedC;
    }));
    EXPECT_EQ(fHistory->entryAtPosition(0)->targetPath(), expectedB);
    EXPECT_EQ(Entries(), "A/B A/B/C D*");
    // Still observed at the new place: deleting there removes both.
    fs::remove_all(fDir / "D/A2/B");
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        Drain();
        return fHistory->entryCount() == 1;
    }));
    EXPECT_EQ(Entries(), "D*");
    destinationWatcher->StopObservingNode(fNodes["D"], 0x2);
}

TEST_F(WindowHistory, AStalePositionChangesNothing) {
    Add({"A", "D", "E"});
    fHistory->previous();
    fContainer->historyChanges = 0;
    for (int64_t position : {int64_t(-1), int64_t(3), int64_t(100), std::numeric_limits<int64_t>::min()}) {
        EXPECT_EQ(fHistory->entryAtPosition(position), nullptr) << position;
        fHistory->setHistoryPosition(position);
        EXPECT_EQ(Entries(), "A D* E") << position;
        // From a menu built before the history shrank.
        QOMenuItem* item = (new QOMenuItem)->init();
        item->setTag(static_cast<long>(position));
        fContainer->cmdGotoHistoryPosition(item);
        item->release();
        EXPECT_EQ(Entries(), "A D* E") << position;
    }
    EXPECT_EQ(fContainer->historyChanges, 0);
    EXPECT_TRUE(fContainer->shown.empty());

    // A position whose entry is no longer valid changes nothing either; a valid one is shown.
    fs::remove(fDir / "E");
    QOMenuItem* item = (new QOMenuItem)->init();
    item->setTag(2);
    fContainer->cmdGotoHistoryPosition(item);
    EXPECT_EQ(Entries(), "A D* E");
    EXPECT_TRUE(fContainer->shown.empty());
    item->setTag(0);
    fContainer->cmdGotoHistoryPosition(item);
    item->release();
    EXPECT_EQ(Entries(), "A* D E");
    EXPECT_EQ(fContainer->historyChanges, 1);
    ASSERT_EQ(fContainer->shown.size(), 1u);
    EXPECT_EQ(fContainer->shown[0], PathOf("A"));
}

TEST_F(WindowHistory, BackAndForwardThroughTheContainer) {
    fHistory->addToHistory_windowState(PathOf("A"), StateWithStyle("List"));
    fHistory->addToHistory_windowState(PathOf("D"), nullptr);
    fHistory->addToHistory_windowState(PathOf("E"), StateWithStyle("Column"));
    fContainer->historyChanges = 0;
    EXPECT_TRUE(fContainer->validateBack(nullptr));
    EXPECT_FALSE(fContainer->validateForward(nullptr));

    // Leaving E stores the pane's state in its entry.
    fContainer->state = StateWithStyle("Icon");
    fContainer->cmdBack(nullptr);
    EXPECT_EQ(fHistory->entryAtPosition(2)->windowState(), fContainer->state.get());
    fContainer->cmdBack(nullptr);
    EXPECT_FALSE(fContainer->validateBack(nullptr));
    EXPECT_TRUE(fContainer->validateForward(nullptr));
    fContainer->cmdForward(nullptr);
    EXPECT_EQ(fContainer->historyChanges, 3); // once per move
    ASSERT_EQ(fContainer->shown.size(), 3u);
    EXPECT_EQ(fContainer->shown[0], PathOf("D"));
    EXPECT_EQ(fContainer->shown[1], PathOf("A"));
    EXPECT_EQ(fContainer->shown[2], PathOf("D"));
    // D's entry had no style: the icon view; A's was the list.
    EXPECT_EQ(fContainer->styles[0], TViewStyle('icnv'));
    EXPECT_EQ(fContainer->styles[1], TViewStyle('Nlsv'));
    // Nothing further back: nothing is shown, the change is still told.
    fContainer->cmdBack(nullptr);
    fContainer->cmdBack(nullptr);
    EXPECT_EQ(fContainer->shown.size(), 4u);
    EXPECT_EQ(fContainer->historyChanges, 5);

    // A reset keeps only the current target.
    fContainer->resetHistory();
    EXPECT_NE(fContainer->history(), fHistory.get());
    fHistory = fContainer->history();
    EXPECT_EQ(fHistory->entryCount(), 1);
    EXPECT_EQ(fHistory->currentEntry()->targetPath(), fContainer->current);
}

TEST_F(WindowHistory, OnlyAnIconChangeOfAFolderTheUserCannotListRemovesIt) {
    Add({"A", "D"});
    // A readable folder's icon change, and other properties, leave everything as it was.
    const TRENode d = fNodes["D"];
    for (uint32_t property : {uint32_t('icon'), uint32_t('prvs'), uint32_t('pnam')})
        fHistory->nodeObserver_nodeChanged_inObservedNode_property(nullptr, &d, nullptr, property);
    EXPECT_EQ(Entries(), "A D*");
}

TEST_F(WindowHistory, TearDownLetsGoOfEveryObservation) {
    Add({"A/B/C", "D"});
    ASSERT_TRUE(Observed(fNodes["A/B"]));
    fContainer->aboutToTearDown();
    EXPECT_EQ(fHistory->entryCount(), 0);
    EXPECT_FALSE(Observed(fNodes["A/B"]));
    EXPECT_FALSE(Observed(fNodes["D"]));
    // Adding after teardown records nothing, and events find nobody.
    Add({"E"});
    EXPECT_EQ(fHistory->entryCount(), 0);
    fs::remove_all(fDir / "D");
    rovantest::SpinMainRunLoopFor(0.05);
    Drain();
}

// -- A folder made unreadable (root passes every access check: a child drops its uid) ----------

int UnreadableFailures(HistoryTestContainer* container, RV_TWindowHistory* history, const TRENode& locked,
                       const TRENode& open, const std::string& lockedPath, const std::string& openPath) {
    int failures = 0;
    history->addToHistory_windowState(TRENodeVector(open.GetTargetPath()), nullptr);
    history->addToHistory_windowState(TRENodeVector(locked.GetTargetPath()), nullptr);
    // A readable folder whose icon-relevant bits change: nothing leaves.
    chmod(openPath.c_str(), 0775);
    chmod(lockedPath.c_str(), 0);
    const bool gone = rovantest::SpinMainRunLoopUntil([&] {
        TNodeEventHandler::HandleNodeEvents();
        return history->entryCount() == 1;
    });
    failures += !gone;
    failures += 10 * (history->historyPosition() != 0);
    failures += 100 * (history->entryCount() >= 1 && history->currentEntry()->targetPath().back() != open);
    failures += 1000 * (container->historyChanges < 3);
    return failures;
}

void UnreadableFolderInChild() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    char base[] = "/tmp/rovan-history-XXXXXX";
    if (!mkdtemp(base)) _exit(77);
    const std::string lockedPath = std::string(base) + "/locked", openPath = std::string(base) + "/open";
    mkdir(lockedPath.c_str(), 0755);
    mkdir(openPath.c_str(), 0755);
    int failures = 0;
    TMainEventHandler::SetUpNodeEventHandling();
    {
        HistoryTestContainer* container =
            static_cast<HistoryTestContainer*>((new HistoryTestContainer)->init());
        failures = UnreadableFailures(container, container->history(), NodeAt(lockedPath), NodeAt(openPath),
                                      lockedPath, openPath);
        container->aboutToTearDown();
        container->release();
    }
    chmod(lockedPath.c_str(), 0755);
    rmdir(lockedPath.c_str());
    rmdir(openPath.c_str());
    rmdir(base);
    if (failures) fprintf(stderr, "unreadable history entry: failures %d\n", failures);
    _exit(failures ? 1 : 0);
}

TEST(WindowHistoryPermissions, AFolderMadeUnreadableLeavesTheHistory) {
    const int status = rovantest::RunInChildWithNodeEvents(UnreadableFolderInChild);
    if (status == 77) GTEST_SKIP() << "cannot run as a user without privileges here";
    EXPECT_EQ(status, 0);
}

} // namespace
