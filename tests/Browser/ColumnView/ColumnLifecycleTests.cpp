// The column view controller's lifecycle without its view: optimizer scopes and what their ends
// open and close, delayed opening on the fake clock, the path trims it refuses, the alias table
// and the containers it maps, and the settings the row heights follow. Real folders, no data
// source: the controller's counted opens are what is checked.
#include "Browser/ColumnView/RV_TColumnViewController.h"
#include "Browser/ColumnView/TAliasesTargets.h"
#include "Browser/ColumnView/TColumnOptimizer.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOException.h"
#include "Shared/TOpenContainerManager.h"
#include "support/RunLoopSupport.h"
#include "support/TestBrowserContainerController.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

// Checks the controller through what it counts: a subclass logs its opens and closes, and each
// test compares that log, the open state and the number of synchronisations with what it expects.
// The fixture builds a temporary folder tree, and Make() gives a controller on it, replacing the
// one before. A StColumnOptimizer records counts per column and node and acts on them only in its
// destructor, so scopes sit in braces of their own and the checks follow the closing brace. A log
// entry reads "action asked>returned", built here from node names. Two tests at the end check the
// alias table and the container map alone.
static std::string NamesOf(const TRENodeVector& nodes) {
    std::string out;
    for (const TRENode& node : nodes) {
        if (!out.empty()) out += ",";
        // A null node, or a node whose name has no string, still takes a place as "-", so a list
        // of two nodes prints two entries, such as "a,-".
        KFStringRef name = node ? node.Name().StringRef() : nullptr;
        out += name ? name->utf8() : std::string("-");
    }
    return out;
}

// Records every counted open and close with what it opened or closed for good, and every
// synchronisation; can throw in one, and run a function inside the next open.
class RVLifecycleColumnController : public RV_TColumnViewController {
    QO_CLASS(RVLifecycleColumnController, RV_TColumnViewController)
public:
    std::vector<std::string> log;
    int syncs = 0;
    bool throwInSync = false;
    std::function<void()> insideNextOpen;

    TRENodeVector openContainers(const TRENodeVector& nodes) override {
        // The function is moved out before it runs. It may therefore set insideNextOpen again for
        // a deeper open without destroying itself while running, and an open it causes does not
        // call it a second time. It runs before the base class opens anything, so nested opens are
        // logged ahead of this one.
        if (auto inside = std::exchange(insideNextOpen, {})) inside();
        TRENodeVector opened = RV_TColumnViewController::openContainers(nodes);
        // An empty request leaves no entry. The part after ">" is what the base class returned:
        // "open a>" means that a gained a user but was open already, while "open a>a" means that
        // this call opened it.
        if (!nodes.empty()) log.push_back("open " + NamesOf(nodes) + ">" + NamesOf(opened));
        return opened;
    }
    TRENodeVector closeContainers(const TRENodeVector& nodes) override {
        TRENodeVector closed = RV_TColumnViewController::closeContainers(nodes);
        // Read like the opens: "close a>" took one user away and left a open, "close a>a" took the
        // last one.
        if (!nodes.empty()) log.push_back("close " + NamesOf(nodes) + ">" + NamesOf(closed));
        return closed;
    }
    bool syncPathWithColumns_delayOpening_forwardKeydownsToNextColumn(const TColumnOptimizerContainers& containers,
                                                                      bool delay, bool forward) override {
        // Counted before the throw, so an interrupted synchronisation still shows up as one.
        ++syncs;
        if (throwInSync) QOException::raise_reason("RVColumnTestException", "thrown inside a scope's end");
        return RV_TColumnViewController::syncPathWithColumns_delayOpening_forwardKeydownsToNextColumn(containers,
                                                                                                      delay, forward);
    }
    // Returns the controller's own table by reference, so that entries a test adds or removes are
    // the ones openContainers and closeContainers then work with.
    TAliasesTargets& aliasTable() { return _resolvedAliasTable; }

protected:
    ~RVLifecycleColumnController() override = default;
};

QO_DEFINE_CLASS(RVLifecycleColumnController, RV_TColumnViewController)
QO_END_CLASS

namespace columnlifecycletest {
namespace {

using rovantest::SpinMainRunLoopFor;

class ColumnLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        RVRovanViewGutsController::initializeCounted();
        // A temporary path can run through a symbolic link. Resolving it once gives the nodes and
        // the link targets below the same root, with the links made here as the only ones in play.
        fRoot = fs::canonical(fDir.path());
        fDir.dir("a");
        fDir.dir("b");
        fDir.dir("c");
        fDir.file("plain.txt", "x");
        fDir.symlink("link-to-a", fRoot / "a");
        fDir.symlink("link-to-file", fRoot / "plain.txt");
        fDir.symlink("gone.wdgt", fRoot / "missing-target");
        fDir.symlink("gone.folder", fRoot / "missing-target-too");
        // Gives f00 to f19; the zero in front of a single digit keeps the names in number order.
        // The key test builds the same names, so the two must change together.
        for (int i = 0; i < 20; ++i) fDir.dir("f" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    }
    void TearDown() override {
        // The controller goes first, while the counted set-up from SetUp still holds; the drain
        // then lets work already queued on the main run loop finish before finalizeCounted.
        Dispose();
        rovantest::DrainMainRunLoop();
        RVRovanViewGutsController::finalizeCounted();
    }
    void Dispose() {
        if (!fController) return;
        // Some tests tear the controller down themselves. For those only the reference is dropped,
        // so closeTarget and aboutToTearDown are not called on a controller that is already torn
        // down.
        if (!fController->isTornDown()) {
            fController->closeTarget();
            fController->aboutToTearDown();
        }
        fController = nullptr;
    }

    TRENode Node(const std::string& rel) { return nodetest::NodeAt(fRoot / rel); }

    // A controller for the path (the root and the given entries), without a view.
    RVLifecycleColumnController* Make(const std::vector<std::string>& below = {}) {
        // A test may call Make more than once, as the loop over scope cases does. The fixture lets
        // go of the earlier controller here, so a pointer from an earlier call must not be used
        // any more.
        Dispose();
        TRENodeVector path{nodetest::NodeAt(fRoot)};
        for (const std::string& rel : below) path.push_back(Node(rel));
        fContainer = rovantest::MakeTestContainer();
        // The container answers with the same path the controller starts from, so the two agree
        // from the start.
        fContainer->answers.targetPath = path;
        fController = AdoptQORef(static_cast<RVLifecycleColumnController*>(
            (new RVLifecycleColumnController)
                ->initWithTargetPath_containerLayoutManager_containerController(path, nullptr, fContainer.get())));
        // The pointer is borrowed: fController keeps the reference until the next Make or
        // TearDown.
        return fController.get();
    }

    // Members are destroyed in reverse order, so the container goes before the folder is removed,
    // and fReleases, declared first, goes last.
    nodetest::CustomNodeReleases fReleases;
    rovantest::TempDir fDir{"rovan-column-lifecycle"};
    fs::path fRoot;
    TQORef<rovantest::TestBrowserContainerController> fContainer;
    TQORef<RVLifecycleColumnController> fController;
};

TEST_F(ColumnLifecycleTest, ScopeEndsApplyOpensBeforeClosesAndSynchroniseOnce) {
    struct Case {
        const char* name;
        std::function<void(RVLifecycleColumnController*, TRENode)> before;
        std::function<void(StColumnOptimizer&, TRENode)> record;
        std::vector<std::string> log;
        bool openAfter;
    };
    const std::vector<Case> cases = {
        {"opened and closed in one column: nothing happens", {},
         [](StColumnOptimizer& scope, TRENode a) {
             // Both calls use the key (1, a), so +1 and -1 leave 0 and the log stays empty. The
             // scope's end still synchronises once, as in the other cases.
             scope.OpenContainer(1, a);
             scope.CloseContainer(1, a);
         },
         {}, false},
        // +1 at column 2 and -1 at column 3: never at zero users, so never closed for good.
        {"a folder moving from column 3 to 2", [](RVLifecycleColumnController* c, TRENode a) { c->openContainer(a); },
         [](StColumnOptimizer& scope, TRENode a) {
             // The close is recorded first on purpose: the log must still show the open first.
             // With one user beforehand, the end goes 1, 2, 1 and both results are empty; closing
             // first would go 1, 0, 1 and log "close a>a".
             scope.CloseContainer(3, a);
             scope.OpenContainer(2, a);
         },
         {"open a>", "close a>"}, true},
        {"a folder leaving its column", [](RVLifecycleColumnController* c, TRENode a) { c->openContainer(a); },
         [](StColumnOptimizer& scope, TRENode a) { scope.CloseContainer(1, a); }, {"close a>a"}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RVLifecycleColumnController* controller = Make();
        const TRENode a = Node("a");
        if (test.before) test.before(controller, a);
        // Drops the open made by the case's preparation, so that the log and the count hold only
        // what the scope's end does.
        controller->log.clear();
        controller->syncs = 0;
        {
            StColumnOptimizer scope(controller, false, false);
            test.record(scope, a);
            EXPECT_TRUE(controller->log.empty()) << "nothing applies before the scope ends";
        }
        EXPECT_EQ(controller->log, test.log);
        EXPECT_EQ(controller->syncs, 1);
        EXPECT_EQ(controller->isContainerOpen(a), test.openAfter);
        EXPECT_FALSE(controller->hasDelayedContainerSynchingTimer());
        EXPECT_EQ(controller->optimizer(), nullptr);
    }
}

TEST_F(ColumnLifecycleTest, NestedScopesHandTheirCountsOutwardAndRetargetOnce) {
    RVLifecycleColumnController* controller = Make();
    const TRENode a = Node("a");
    const TRENode b = Node("b");
    {
        StColumnOptimizer outer(controller, false, false);
        {
            StColumnOptimizer middle(controller, false, false);
            {
                StColumnOptimizer inner(controller, false, false);
                // optimizer() is the innermost live scope. Each end puts the enclosing one back,
                // and the outermost end leaves null.
                EXPECT_EQ(controller->optimizer(), &inner);
                inner.OpenContainer(2, a);
                inner.SelectionChanged(true);
            }
            EXPECT_EQ(controller->optimizer(), &middle);
            middle.OpenContainer(1, b);
            // The middle scope never called SelectionChanged itself; the flag came from the inner
            // scope when that ended.
            EXPECT_TRUE(middle.selectionChanged());
            EXPECT_FALSE(middle.selectionByUser()) << "the by-user flag stays with the inner scope";
        }
        // Two scopes have ended by now, but both only passed their counts on, since the outer one
        // is still alive.
        EXPECT_TRUE(controller->log.empty());
        EXPECT_EQ(controller->syncs, 0);
    }
    // Three scopes ended, yet only the outermost end synchronises.
    EXPECT_EQ(controller->syncs, 1);
    // The rightmost column first.
    EXPECT_EQ(controller->log, (std::vector<std::string>{"open a,b>a,b"}));
}

TEST_F(ColumnLifecycleTest, AThirdNestedEndLosesNoCountAndAppliesOnTheNextTurn) {
    RVLifecycleColumnController* controller = Make();
    const TRENode a = Node("a");
    const TRENode b = Node("b");
    const TRENode c = Node("c");
    const TRENode f = Node("f00");
    // Gives f one user, so the third scope's close would end it for good. That makes a lost close
    // visible later: f would simply stay open.
    controller->openContainer(f);
    controller->log.clear();
    // The outer end opens a; inside that open a second scope ends (the second nested end) and
    // opens b; inside that open a third scope ends, nested in both.
    controller->insideNextOpen = [&] {
        StColumnOptimizer second(controller, false, false);
        second.OpenContainer(1, b);
        // Set while the second scope is still alive. That scope ends at the end of this function,
        // opens b, and so runs the function set here inside the open of b.
        controller->insideNextOpen = [&] {
            StColumnOptimizer third(controller, false, false);
            third.OpenContainer(2, c);
            third.CloseContainer(1, f);
        };
    };
    {
        StColumnOptimizer first(controller, false, false);
        first.OpenContainer(1, a);
    }
    // This global counts the ends in progress. Were it left above zero, later scopes would look
    // nested in an end that is long over.
    EXPECT_EQ(inSTColumnOptimizerDestructor, 0);
    EXPECT_EQ(controller->optimizer(), nullptr);
    EXPECT_TRUE(controller->isContainerOpen(a));
    EXPECT_TRUE(controller->isContainerOpen(b));
    EXPECT_FALSE(controller->isContainerOpen(c)) << "the third end applies nothing itself";
    // The close waits together with the open of c, so the third scope's counts are applied as a
    // whole or not yet.
    EXPECT_TRUE(controller->isContainerOpen(f));
    EXPECT_TRUE(controller->deferredContainerSynchingPending());
    // The held counts are applied from the main run loop, so the test has to spin it before
    // looking at c and f.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !controller->deferredContainerSynchingPending(); }));
    EXPECT_TRUE(controller->isContainerOpen(c)) << "its open was kept";
    EXPECT_FALSE(controller->isContainerOpen(f)) << "its close was kept";
    EXPECT_TRUE(controller->delayedContainers().empty());
}

TEST_F(ColumnLifecycleTest, AnEndInterruptedByAnExceptionRestoresTheDelayAndTheLink) {
    RVLifecycleColumnController* controller = Make();
    const TRENode a = Node("a");
    const TRENode b = Node("b");
    controller->throwInSync = true;
    {
        // A key's scope asks for the delay; its end throws in the synchronisation.
        StColumnOptimizer keys(controller, true, false);
        EXPECT_TRUE(controller->delayedOpening());
        keys.OpenContainer(1, a);
    }
    // The test gets here without catching anything, so the exception has to stay inside the
    // scope's end.
    EXPECT_EQ(controller->syncs, 1);
    EXPECT_FALSE(controller->delayedOpening()) << "a stuck delay would hold every later open back";
    EXPECT_EQ(controller->optimizer(), nullptr);
    EXPECT_EQ(inSTColumnOptimizerDestructor, 0);
    // Later scopes work as before.
    controller->throwInSync = false;
    {
        StColumnOptimizer next(controller, false, false);
        next.OpenContainer(1, b);
    }
    EXPECT_TRUE(controller->isContainerOpen(b));
}

TEST_F(ColumnLifecycleTest, HoldingDownOverTwentyFoldersOpensOnlyWhereTheKeysStop) {
    rovantest::ScopedFakeClock fake;
    RVLifecycleColumnController* controller = Make();
    EXPECT_TRUE(controller->shouldDelayNextPreviewPaneRetargetForCurrentKey(0xF701));
    EXPECT_TRUE(controller->shouldDelayNextPreviewPaneRetargetForCurrentKey(0xF700));
    EXPECT_FALSE(controller->shouldDelayNextPreviewPaneRetargetForCurrentKey(0xF702));
    EXPECT_FALSE(controller->shouldDelayNextPreviewPaneRetargetForCurrentKey(0xF703));
    std::vector<TRENode> folders;
    for (int i = 0; i < 20; ++i) folders.push_back(Node("f" + std::string(i < 10 ? "0" : "") + std::to_string(i)));
    {
        // The click that selected the first folder opens it at once.
        StColumnOptimizer click(controller, false, false);
        // An end without delay opens f00 right away, which gives the first key an open folder to
        // leave.
        click.OpenContainer(1, folders[0]);
    }
    ASSERT_TRUE(controller->isContainerOpen(folders[0]));
    controller->log.clear();
    for (size_t i = 1; i < folders.size(); ++i) {
        {
            StColumnOptimizer key(controller, true, false);
            // For i = 2 this closes f01, whose open is still waiting at the same column: +1 and -1
            // cancel, so f01 appears nowhere in the log. After the last key only the open of f19
            // is left.
            key.CloseContainer(1, folders[i - 1]);
            key.OpenContainer(1, folders[i]);
        }
        // The delay flag lasts only as long as the key's scope; after that the waiting opens
        // depend on the timer.
        EXPECT_FALSE(controller->delayedOpening());
        // Shorter than the 0.3 s delay, and each key starts the wait afresh. The 19 keys take 0.95
        // s in all, so a timer running on from the first key would have opened a folder on the
        // way.
        SpinMainRunLoopFor(0.05);
    }
    EXPECT_EQ(controller->log, (std::vector<std::string>{"close f00>f00"}))
        << "the opened folder closes at once; the folders passed over are never opened";
    // The loop already waited 0.05 s after the last key, so this makes 0.25 s, just under the
    // delay. The next 0.1 s makes 0.35 s and passes it.
    SpinMainRunLoopFor(0.2);
    EXPECT_FALSE(controller->isContainerOpen(folders.back())) << "0.3 s after the last key, not before";
    SpinMainRunLoopFor(0.1);
    EXPECT_EQ(controller->log, (std::vector<std::string>{"close f00>f00", "open f19>f19"}));
    for (size_t i = 0; i + 1 < folders.size(); ++i) EXPECT_FALSE(controller->isContainerOpen(folders[i])) << i;
    EXPECT_FALSE(controller->hasDelayedContainerSynchingTimer());
}

TEST_F(ColumnLifecycleTest, TheDelayTimerOfATornDownControllerDoesNothing) {
    rovantest::ScopedFakeClock fake;
    RVLifecycleColumnController* controller = Make();
    {
        StColumnOptimizer key(controller, true, false);
        key.OpenContainer(1, Node("a"));
    }
    EXPECT_TRUE(controller->hasDelayedContainerSynchingTimer());
    // Called without closeTarget, so that teardown alone has to cancel the timer.
    controller->aboutToTearDown();
    EXPECT_FALSE(controller->hasDelayedContainerSynchingTimer());
    // Longer than the 0.3 s delay, so a timer that survived would fire in this time and log an
    // open.
    SpinMainRunLoopFor(0.5);
    EXPECT_TRUE(controller->log.empty());
}

TEST_F(ColumnLifecycleTest, TrimPathRefusesLongerPathsOtherPathsAndAliases) {
    // The controller's path is the root and "a", two nodes. The first case is longer, and the
    // second has the same length but differs in its last node. In the third the path is a true
    // prefix, so only the alias node makes the trim refuse; that alias is then kept as the broken
    // one.
    RVLifecycleColumnController* controller = Make({"a"});
    const TRENode root = nodetest::NodeAt(fRoot);
    struct Case {
        const char* name;
        TRENodeVector path;
        TRENode node;
        bool brokenAfter;
    };
    const std::vector<Case> cases = {
        {"longer than the path", {root, Node("a"), Node("b")}, Node("b"), false},
        {"not a prefix", {root, Node("b")}, Node("b"), false},
        {"an alias", {root}, Node("link-to-a"), true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A copy that may be changed, as the table of cases is const.
        TRENodeVector path = test.path;
        EXPECT_FALSE(controller->trimPath_forNode(path, test.node));
        EXPECT_EQ(controller->brokenAlias() == test.node, test.brokenAfter);
        EXPECT_EQ(controller->targetPath().size(), 2u);
        EXPECT_EQ(controller->syncs, 0);
    }
}

TEST_F(ColumnLifecycleTest, WhichNodesShowChildren) {
    RVLifecycleColumnController* controller = Make();
    struct Case {
        const char* rel;
        bool shows;
    };
    const Case cases[] = {
        {"a", true},
        {"plain.txt", false},
        {"link-to-a", true},
        {"link-to-file", false},
        // A link whose target is missing: by its name's suffix, a package shows nothing.
        {"gone.wdgt", false},
        {"gone.folder", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.rel);
        const TRENode node = Node(test.rel);
        // A link with a missing target still has a valid node, so the answers for the two "gone"
        // entries are about a real node and not about a null one.
        ASSERT_TRUE(node);
        EXPECT_EQ(controller->shouldShowChildrenForNode(node), test.shows);
    }
    EXPECT_FALSE(controller->shouldShowChildrenForNode(TRENode()));
}

TEST_F(ColumnLifecycleTest, AnAliasOpensAndClosesItsTargetThroughTheTable) {
    RVLifecycleColumnController* controller = Make();
    const TRENode link = Node("link-to-a");
    const TRENode a = Node("a");
    // A target already in the table is used without a new resolution.
    controller->aliasTable().AddAliasTarget(link, a);
    EXPECT_EQ(controller->resolvedNodeForTarget(link), a.PresentationNode());
    EXPECT_EQ(controller->containerNodeForTarget(link), a.PresentationNode());
    // One removal empties the entry that one AddAliasTarget made, which shows that the two lookups
    // above took no use of their own.
    controller->aliasTable().RemoveAliasTarget(link);
    EXPECT_EQ(controller->aliasTable().count(link), 0u);

    controller->aliasTable().AddAliasTarget(link, a);
    // The table's count goes 1 from the line above, 2 with this open, 1 after the close and 0
    // after the second close, where the entry goes away. The returned nodes are the target's and
    // not the link's, since the target is what really opens.
    const TRENodeVector opened = controller->openContainers({link});
    EXPECT_EQ(opened, TRENodeVector{a.PresentationNode()});
    EXPECT_TRUE(controller->isContainerOpen(a.PresentationNode()));
    EXPECT_EQ(controller->aliasTable().UseCountOf(link), 2u);
    const TRENodeVector closed = controller->closeContainers({link});
    EXPECT_EQ(closed, TRENodeVector{a.PresentationNode()});
    EXPECT_EQ(controller->aliasTable().UseCountOf(link), 1u);
    // A close of what is not open drops the table's use and nothing else.
    EXPECT_TRUE(controller->closeContainers({link}).empty());
    EXPECT_EQ(controller->aliasTable().count(link), 0u);
}

TEST_F(ColumnLifecycleTest, AnAliasResolvedLaterOpensItsTargetOrBecomesBroken) {
    RVLifecycleColumnController* controller = Make();
    const TRENode link = Node("link-to-a");
    const TRENode a = Node("a");
    controller->alias_resolvedAs_temporaryNode(link, a, TRENode());
    EXPECT_EQ(controller->aliasTable().TargetOf(link), a);
    EXPECT_TRUE(controller->isContainerOpen(a.PresentationNode())) << "a folder target opens";
    EXPECT_FALSE(controller->brokenAlias());

    const TRENode gone = Node("gone.folder");
    // No target and no temporary node: the alias could not be resolved, so it becomes the broken
    // alias and is not observed.
    controller->alias_resolvedAs_temporaryNode(gone, TRENode(), TRENode());
    EXPECT_EQ(controller->brokenAlias(), gone);
    EXPECT_FALSE(controller->shouldObserveOrUnobserveNode_forColumn(gone, 0));

    // Torn down: nothing more happens.
    controller->aboutToTearDown();
    EXPECT_EQ(controller->ejectHelper(), nullptr);
    controller->log.clear();
    // The same folder as target was opened earlier in this test, so the empty log comes from the
    // teardown and not from the kind of target.
    controller->alias_resolvedAs_temporaryNode(Node("link-to-file"), a, TRENode());
    EXPECT_TRUE(controller->log.empty());
}

TEST(ColumnAliasTable, CountsUsesAndKeepsTheLastTarget) {
    nodetest::CustomNodeReleases releases;
    rovantest::TempDir dir("rovan-column-aliases");
    dir.dir("x");
    dir.dir("y");
    const TRENode x = nodetest::NodeAt(fs::canonical(dir.path()) / "x");
    const TRENode y = nodetest::NodeAt(fs::canonical(dir.path()) / "y");
    TAliasesTargets table;
    // Removing an alias the table does not hold is allowed and must not leave an entry behind.
    table.RemoveAliasTarget(x);
    EXPECT_TRUE(table.empty());
    table.AddAliasTarget(x, y);
    // A second add for the same alias raises the count to 2 and replaces the target, here y by x.
    // Two removals are then needed before the entry goes.
    table.AddAliasTarget(x, x);
    EXPECT_EQ(table.UseCountOf(x), 2u);
    EXPECT_EQ(table.TargetOf(x), x);
    table.RemoveAliasTarget(x);
    EXPECT_EQ(table.UseCountOf(x), 1u);
    table.RemoveAliasTarget(x);
    EXPECT_TRUE(table.empty());
    // Sets a target without taking a use, so an entry can have a target at count 0.
    table.SetTarget(y, x);
    EXPECT_EQ(table.UseCountOf(y), 0u);
    EXPECT_EQ(table.TargetOf(y), x);
}

TEST(ColumnOptimizerContainers, OrderRightmostFirstAndZeroCountsAreEmpty) {
    nodetest::CustomNodeReleases releases;
    rovantest::TempDir dir("rovan-column-containers");
    dir.dir("x");
    const TRENode x = nodetest::NodeAt(fs::canonical(dir.path()) / "x");
    TColumnOptimizerContainers map;
    // Indexing creates the entry even for a zero. empty() looks at the counts and entryCount() at
    // the entries, so this map is empty with two entries.
    map[{1, x}] = 0;
    map[{3, x}] = 0;
    EXPECT_TRUE(map.empty()) << "only zero counts";
    EXPECT_EQ(map.entryCount(), 2u);
    // The key is the pair of column and node. Column 3 comes first although it was added second.
    EXPECT_EQ(map.begin()->first.first, 3);
    TColumnOptimizerContainers other;
    other[{1, x}] = 2;
    other[{2, x}] = -1;
    map.Merge(other);
    EXPECT_FALSE(map.empty());
    // The extra parentheses keep the comma in {1, x} from splitting the macro's arguments. The
    // merge turned the zero at column 1 into 2 and added column 2 with its -1.
    EXPECT_EQ((map[{1, x}]), 2);
    EXPECT_EQ((map[{2, x}]), -1);
}

TEST_F(ColumnLifecycleTest, TextSizesGiveIconSizesAndRowHeights) {
    RVLifecycleColumnController* controller = Make();
    struct Case {
        double textSize;
        double iconSize;
        double rowHeight;
    };
    // In each case the row is 6 higher than the icon. The icon stays at 16 up to text size 13,
    // then grows to 18 at 14 and to 20 at 15 and 16.
    const Case cases[] = {{10, 16, 22}, {12, 16, 22}, {13, 16, 22}, {14, 18, 24}, {15, 20, 26}, {16, 20, 26}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.textSize);
        controller->setTextSize(test.textSize);
        EXPECT_EQ(controller->calculateIconSize(), test.iconSize);
        // The stored size follows setTextSize by itself; no other call is needed before the row
        // height is read.
        EXPECT_EQ(controller->iconSize(), test.iconSize);
        EXPECT_EQ(controller->rowHeightForVariableIconAndText(), test.rowHeight);
    }
    // The loop ended at text size 16, so setting 16 again is no change, and the same font pointer
    // must come back.
    QOFont* font = controller->cellViewFont();
    controller->setTextSize(16);
    EXPECT_EQ(controller->cellViewFont(), font) << "the same size again makes no new font";
}

} // namespace
} // namespace columnlifecycletest
