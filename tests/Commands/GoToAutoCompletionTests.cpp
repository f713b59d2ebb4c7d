// Go to Folder's auto-completion controller on real folders: what each typed path reports
// (validity, partial, the adjusted path, the auto-complete and completion calls), starts that
// change nothing, quitting during a pass, reuse by a copy, a folder changed between two
// completions, the path utilities, and many completions abandoned in quick succession while their
// passes run.
#include "Commands/RV_TGoToAutoCompletionController.h"
#include "Commands/TSmartGoto.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Shared/TRef.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using nodetest::NodeAt;

namespace {

using Controller = RV_TGoToAutoCompletionController;

// What one completion reported.
struct Report {
    int updates = 0;
    std::vector<std::string> offered; // what the auto-complete function was given
    int completions = 0;
    TRENode node;
    std::string leftover;
    bool updateSawAdjustedPath = false;
};

class GoToAutoCompletion : public nodetest::NodeFactoryTest {
protected:
    void SetUp() override {
        NodeFactoryTest::SetUp();
        InitializeStrings();
        // A saved search shows its name without the extension.
        fDir.tree({"Documents/", "Documents/Report/", "Documents/Recipes.txt", "Documents/Memo.cannedSearch",
                   "Pictures/", "Projects/", "Downloads/", "Downloads/one.zip"});
    }
    void TearDown() override {
        FinalizeStrings();
        NodeFactoryTest::TearDown();
    }
    TRENode Node(const char* rel) const { return NodeAt(fDir / rel); }
    TRENode Root() const { return NodeAt(fDir.path()); }

    static TQORef<Controller> Make() { return AdoptQORef((new Controller)->init()); }

    // Starts a completion whose auto-complete function answers `choose` (or nothing), and waits
    // until the controller is idle again.
    Report Complete(Controller* controller, const char* path, bool allowLeftover = true,
                    std::optional<std::string> choose = std::nullopt) {
        auto report = std::make_shared<Report>();
        controller
            ->autoCompletePath_relativeToNode_allowLeftoverLastPathComponent_updatePathHandler_autoCompleteHandler_completionHandler(
                path, Root(), allowLeftover,
                [report, controller] {
                    ++report->updates;
                    report->updateSawAdjustedPath = controller->adjustedPathToCompleteStr().Length() > 0;
                },
                [report, choose](const TString& only) {
                    report->offered.push_back(only.c_str());
                    return choose ? TString(choose->c_str()) : TString();
                },
                [report](const TRENode& node, const TString& leftover) {
                    ++report->completions;
                    report->node = node;
                    report->leftover = leftover.c_str();
                });
        EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !controller->isAutoCompleting(); }, 30));
        return *report;
    }

    rovantest::TempDir fDir{"rovan-goto-complete"};
};

// Each typed path: validity, partial, the adjusted path, what the auto-complete function is
// offered and what the completion function receives.
TEST_F(GoToAutoCompletion, WhatEachTypedPathReports) {
    struct Case {
        const char* typed;
        bool allowLeftover;
        bool valid;
        bool partial;
        const char* adjusted;
        std::vector<std::string> offered;
        const char* node; // "" the relative folder itself, null for the nil node
        const char* leftover;
    };
    const Case cases[] = {
        {"Documents/", true, true, false, "Documents/", {}, "Documents", ""}, // a trailing "/"
        {"Documents", true, true, false, "Documents", {}, "Documents", ""},
        {"Documents/new name",
         true,
         true,
         true,
         "Documents/new name",
         {},
         "Documents",
         "new name"},                                                                     // leftover
        {"Documents/new name", false, true, true, "Documents/new name", {}, nullptr, ""}, // not allowed
        {"Documents/Rec",
         true,
         true,
         true,
         "Documents/Rec",
         {"Recipes.txt"},
         "Documents",
         "Rec"},                                                                     // one candidate
        {"Documents/Re", true, true, true, "Documents/Re", {""}, "Documents", "Re"}, // several
        {"Nothere/x", true, false, false, "Nothere/x", {}, "", ""}, // missing middle: deepest node
        {"documents/report", true, true, false, "Documents/Report", {}, "Documents/Report", ""}, // display
                                                                                                 // names
        {"documents/memo", true, true, false, "Documents/Memo", {}, "Documents/Memo.cannedSearch", ""},
        {"documents/memo.cannedsearch",
         true,
         true,
         false,
         "Documents/Memo.cannedSearch",
         {},
         "Documents/Memo.cannedSearch",
         ""}, // an extension typed is kept
        {"  Downloads/one.zip  ", true, true, false, "Downloads/one.zip", {}, "Downloads/one.zip", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TQORef<Controller> controller = Make();
        const Report report = Complete(controller.get(), c.typed, c.allowLeftover);
        EXPECT_EQ(controller->adjustedPathToCompleteIsValid(), c.valid);
        EXPECT_EQ(IsPartialPath(controller->adjustedPathToCompleteStr().StringRef()->pathComponents(),
                                controller->nodesInPath(), Root()),
                  c.partial);
        EXPECT_EQ(std::string(controller->adjustedPathToCompleteStr().c_str()), c.adjusted);
        EXPECT_EQ(report.updates, 1);
        EXPECT_TRUE(report.updateSawAdjustedPath); // stored before the update call
        EXPECT_EQ(report.offered, c.offered);
        EXPECT_EQ(report.completions, 1);
        EXPECT_EQ(report.node, c.node ? (c.node[0] ? Node(c.node) : Root()) : TRENode());
        EXPECT_EQ(report.leftover, c.leftover);
        if (!c.partial) {
            EXPECT_TRUE(controller->completionNodesAndNames().empty());
            EXPECT_TRUE(controller->filteredSortedCompletionNodesAndNames().empty());
        }
    }
}

TEST_F(GoToAutoCompletion, TheRootAndAChosenCandidate) {
    TQORef<Controller> root = Make();
    const Report slash = Complete(root.get(), "/");
    EXPECT_TRUE(root->adjustedPathToCompleteIsValid());
    EXPECT_EQ(std::string(root->adjustedPathToCompleteStr().c_str()), "/");
    EXPECT_TRUE(slash.offered.empty());
    EXPECT_EQ(slash.node, TRENodeFactory::StartupDisk());
    EXPECT_TRUE(root->completionNodesAndNames().empty());

    // A name chosen from several candidates reports its node; one not among them reports none.
    TQORef<Controller> several = Make();
    const Report chosen = Complete(several.get(), "Documents/re", true, "Report");
    EXPECT_EQ(chosen.offered, std::vector<std::string>{""});
    EXPECT_EQ(chosen.node, Node("Documents/Report"));
    EXPECT_EQ(chosen.leftover, "");
    QOAutoreleasePool pool;
    QOArray* names = several->completionNamesForPartialWord("ignored");
    ASSERT_EQ(names->count(), 2u);
    EXPECT_EQ(TString(static_cast<KFStringRef>(names->objectAtIndex(0))), "Recipes.txt");
    EXPECT_EQ(TString(static_cast<KFStringRef>(names->objectAtIndex(1))), "Report");
    EXPECT_EQ(several->completionNodesAndNames().size(), 3u); // every child of Documents

    TQORef<Controller> unknown = Make();
    EXPECT_FALSE(Complete(unknown.get(), "Documents/re", true, "Rex").node);
}

// Starts that change nothing: a second one while a completion runs, one of white space, one on
// a quit controller.
TEST_F(GoToAutoCompletion, StartsThatChangeNothing) {
    TQORef<Controller> controller = Make();
    int secondCalls = 0;
    auto count = [&secondCalls] { ++secondCalls; };
    controller
        ->autoCompletePath_relativeToNode_allowLeftoverLastPathComponent_updatePathHandler_autoCompleteHandler_completionHandler(
            "Documents/Re", Root(), true, nullptr, nullptr, nullptr);
    EXPECT_TRUE(controller->isAutoCompleting());
    controller
        ->autoCompletePath_relativeToNode_allowLeftoverLastPathComponent_updatePathHandler_autoCompleteHandler_completionHandler(
            "Pictures", Root(), true, count, [&](const TString&) { return TString(); },
            [&](const TRENode&, const TString&) { ++secondCalls; });
    EXPECT_EQ(std::string(controller->pathToCompleteStr().c_str()), "Documents/Re");
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !controller->isAutoCompleting(); }, 30));
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(std::string(controller->adjustedPathToCompleteStr().c_str()), "Documents/Re");

    TQORef<Controller> blank = Make();
    blank
        ->autoCompletePath_relativeToNode_allowLeftoverLastPathComponent_updatePathHandler_autoCompleteHandler_completionHandler(
            " \t\n ", Root(), true, count, nullptr, nullptr);
    EXPECT_FALSE(blank->isAutoCompleting());
    EXPECT_FALSE(rovantest::SpinMainRunLoopUntil([&] { return secondCalls > 0; }, 0.2));
    EXPECT_EQ(blank->pathToCompleteStr().Length(), 0);

    controller->quit();
    controller
        ->autoCompletePath_relativeToNode_allowLeftoverLastPathComponent_updatePathHandler_autoCompleteHandler_completionHandler(
            "Pictures", Root(), true, count, nullptr, nullptr);
    EXPECT_FALSE(controller->isAutoCompleting());
    EXPECT_FALSE(rovantest::SpinMainRunLoopUntil([&] { return secondCalls > 0; }, 0.2));
}

// Quitting from the update call (as the window does when the text changed meanwhile) suppresses
// the auto-complete and completion calls; the pass still ends.
TEST_F(GoToAutoCompletion, QuittingDuringThePassSuppressesEveryLaterCall) {
    TQORef<Controller> controller = Make();
    int updates = 0;
    int later = 0;
    Controller* raw = controller.get();
    controller
        ->autoCompletePath_relativeToNode_allowLeftoverLastPathComponent_updatePathHandler_autoCompleteHandler_completionHandler(
            "Documents/Re", Root(), true,
            [&updates, raw] {
                ++updates;
                raw->quit();
            },
            [&later](const TString&) {
                ++later;
                return TString();
            },
            [&later](const TRENode&, const TString&) { ++later; });
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !controller->isAutoCompleting(); }, 30));
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(later, 0);
    EXPECT_TRUE(controller->isQuit());
    EXPECT_TRUE(controller->filteredSortedCompletionNodesAndNames().empty());
}

// A copy given a path that differs in its last component keeps the nodes of the others and the
// folder's candidate list, and only filters again; a path into another folder builds a new list.
TEST_F(GoToAutoCompletion, ACopyReusesTheNodesAndTheCandidateList) {
    TQORef<Controller> first = Make();
    Complete(first.get(), "documents/Re");
    const uint64_t built = Controller::CandidateListsBuiltForTesting();
    ASSERT_EQ(first->filteredSortedCompletionNodesAndNames().size(), 2u);

    // The folder gains a child: a list built again would offer it.
    fDir.file("Documents/Reused.txt");
    EXPECT_TRUE(first->canReuseControllerWithPath("documents/Rec"));
    EXPECT_TRUE(first->canReuseControllerWithPath("Documents/Rec")); // the adjusted path's component
    EXPECT_FALSE(first->canReuseControllerWithPath("Pictures/x"));
    EXPECT_FALSE(Make()->canReuseControllerWithPath("documents/Rec"));
    TQORef<Controller> second = AdoptQORef(first->copyWithZone(nullptr));
    EXPECT_FALSE(second->isQuit());
    EXPECT_FALSE(second->isAutoCompleting());
    EXPECT_EQ(second->nodesInPath(), first->nodesInPath());
    const Report report = Complete(second.get(), "documents/Rec");
    EXPECT_EQ(Controller::CandidateListsBuiltForTesting(), built);
    EXPECT_EQ(report.offered, std::vector<std::string>{"Recipes.txt"});
    EXPECT_EQ(second->completionNodesAndNames().size(), 3u);
    EXPECT_EQ(std::string(second->adjustedPathToCompleteStr().c_str()), "Documents/Rec");
    EXPECT_EQ(second->nodesInPath(), TRENodeVector({Root(), Node("Documents")}));

    // Into the folder's child: nothing to reuse for the candidates.
    TQORef<Controller> third = AdoptQORef(second->copyWithZone(nullptr));
    const Report deeper = Complete(third.get(), "Documents/Report/");
    EXPECT_EQ(deeper.node, Node("Documents/Report"));
    TQORef<Controller> fourth = AdoptQORef(third->copyWithZone(nullptr));
    const Report inside = Complete(fourth.get(), "Documents/Report/x", true);
    EXPECT_EQ(Controller::CandidateListsBuiltForTesting(), built + 1);
    EXPECT_EQ(inside.node, Node("Documents/Report"));
    EXPECT_EQ(inside.leftover, "x");
}

// A copy made before the last pass built its candidates (in its update call, where the window
// abandons a completion whose text changed) builds them itself.
TEST_F(GoToAutoCompletion, ACopyMadeBeforeTheCandidatesWereBuiltBuildsThem) {
    TQORef<Controller> first = Make();
    TQORef<Controller> copy;
    Controller* raw = first.get();
    first
        ->autoCompletePath_relativeToNode_allowLeftoverLastPathComponent_updatePathHandler_autoCompleteHandler_completionHandler(
            "Documents/R", Root(), true,
            [raw, &copy] {
                copy = AdoptQORef(raw->copyWithZone(nullptr));
                raw->quit();
            },
            nullptr, nullptr);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !first->isAutoCompleting(); }, 30));
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->canReuseControllerWithPath("Documents/Rec"));
    const Report report = Complete(copy.get(), "Documents/Rec");
    EXPECT_EQ(report.offered, std::vector<std::string>{"Recipes.txt"});
    EXPECT_EQ(copy->completionNodesAndNames().size(), 3u);
}

// The nodes of a path that climbs with ".." or stays with "." do not stand one for one for its
// components: the typed text is left as it is rather than renamed component by component.
TEST_F(GoToAutoCompletion, APathWithDotComponentsKeepsItsText) {
    for (const char* typed : {"Documents/../pictures", "./documents", "Documents/./report"}) {
        SCOPED_TRACE(typed);
        TQORef<Controller> controller = Make();
        Complete(controller.get(), typed);
        EXPECT_EQ(std::string(controller->adjustedPathToCompleteStr().c_str()), typed);
    }
    // Nor does a copy take their nodes over component by component.
    TQORef<Controller> first = Make();
    Complete(first.get(), "Documents/../Pictures");
    TQORef<Controller> copy = AdoptQORef(first->copyWithZone(nullptr));
    TQORef<Controller> fresh = Make();
    Complete(copy.get(), "Documents/../Pic");
    Complete(fresh.get(), "Documents/../Pic");
    EXPECT_EQ(copy->nodesInPath(), fresh->nodesInPath());
}

// A remainder that the resolution would read as a home folder is resolved from the start.
TEST_F(GoToAutoCompletion, AReusedPrefixNeverMakesAFolderNamedLikeAHomeAHome) {
    fDir.dir("Documents/~root/inner");
    TQORef<Controller> first = Make();
    Complete(first.get(), "Documents/x");
    TQORef<Controller> second = AdoptQORef(first->copyWithZone(nullptr));
    const Report report = Complete(second.get(), "Documents/~root/inner");
    EXPECT_EQ(report.node, Node("Documents/~root/inner"));
    EXPECT_EQ(second->nodesInPath(), TRENodeVector({Root(), Node("Documents"), Node("Documents/~root"),
                                                    Node("Documents/~root/inner")}));
}

// The folder of a partial component is read once while it stays unchanged; a file another
// thread makes between two completions is offered by the second, also before the event source
// has read the kernel's record of it.
TEST_F(GoToAutoCompletion, AFileMadeBetweenTwoCompletionsIsOffered) {
    static std::atomic<int> readings{0};
    ns::SetListingReadHookForTesting([](NodeRef) { readings.fetch_add(1); });
    auto offered = [&] {
        TQORef<Controller> controller = Make();
        Complete(controller.get(), "Documents/Re");
        std::vector<std::string> names;
        for (const TCompletionNodeAndNames& entry : controller->filteredSortedCompletionNodesAndNames())
            names.push_back(entry.fName.c_str());
        return names;
    };
    EXPECT_EQ(offered(), (std::vector<std::string>{"Recipes.txt", "Report"}));
    EXPECT_TRUE(rovantest::WaitUntil(
        [&] {
            readings = 0;
            return offered() == std::vector<std::string>{"Recipes.txt", "Report"} && readings.load() == 0;
        },
        30))
        << "the unchanged folder is read again";

    std::thread([&] { fDir.file("Documents/Reused.txt"); }).join();
    EXPECT_EQ(offered(), (std::vector<std::string>{"Recipes.txt", "Report", "Reused.txt"}));
    ns::SetHoldingRecordsForTesting(true);
    std::thread([&] { fDir.file("Documents/Rent.txt"); }).join();
    EXPECT_EQ(offered(), (std::vector<std::string>{"Recipes.txt", "Rent.txt", "Report", "Reused.txt"}));
    ns::SetHoldingRecordsForTesting(false);
    ns::SetListingReadHookForTesting(nullptr);
}

// A file another thread renames between two completions is offered by the second under its new
// name only, also before the event source has read the kernel's records of the rename.
TEST_F(GoToAutoCompletion, AFileRenamedBetweenTwoCompletionsIsOfferedUnderItsNewName) {
    auto offered = [&] {
        TQORef<Controller> controller = Make();
        const Report report = Complete(controller.get(), "Documents/Re");
        std::vector<std::string> names;
        for (const TCompletionNodeAndNames& entry : controller->filteredSortedCompletionNodesAndNames())
            names.push_back(entry.fName.c_str());
        EXPECT_EQ(report.completions, 1);
        return names;
    };
    const auto rename = [&](const char* from, const char* to) {
        std::thread([&] { std::filesystem::rename(fDir / from, fDir / to); }).join();
    };
    EXPECT_EQ(offered(), (std::vector<std::string>{"Recipes.txt", "Report"}));
    rename("Documents/Recipes.txt", "Documents/Reading.txt");
    EXPECT_EQ(offered(), (std::vector<std::string>{"Reading.txt", "Report"}));
    ns::SetHoldingRecordsForTesting(true);
    rename("Documents/Reading.txt", "Documents/Rest.txt");
    rename("Documents/Memo.cannedSearch", "Documents/Remo.cannedSearch");
    EXPECT_EQ(offered(), (std::vector<std::string>{"Remo", "Report", "Rest.txt"}));
    ns::SetHoldingRecordsForTesting(false);
}

TEST(GoToPathUtilities, CountsOfComponentsAndNodes) {
    QOAutoreleasePool pool;
    const TRENode a = nodetest::VirtualNode("a");
    const TRENode b = nodetest::VirtualNode("b");
    const TRENode c = nodetest::VirtualNode("c");
    struct Case {
        const char* path;
        TRENodeVector nodes;
        bool relative;
        size_t validComponents;
        size_t validNodes; // relative to `a`
        bool partial;
    };
    const Case cases[] = {
        {"/", {a}, false, 1, 1, false},
        {"/Users/", {a, b}, false, 2, 2, false},
        {"/Users/jd", {a, b}, false, 3, 2, true},
        {"~", {a}, false, 1, 1, false},
        {"~jdoe/x", {b}, false, 2, 1, true},
        {"Documents/Notes", {a, b}, true, 2, 1, true},
        {"Documents/Notes", {b, c}, true, 2, 2, false}, // the chain does not begin at `a`
        {"Documents/", {a, b}, true, 1, 1, false},
        {"Documents/Notes", {}, true, 2, 0, false},
        {"x/y/z", {a}, true, 3, 0, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.path);
        QOArray* components = TString(t.path).StringRef()->pathComponents();
        EXPECT_EQ(IsRelativePath(components), t.relative);
        EXPECT_EQ(NumberOfValidPathComponents(components), t.validComponents);
        EXPECT_EQ(NumberOfValidNodesInPath(components, t.nodes, a), t.validNodes);
        EXPECT_EQ(IsPartialPath(components, t.nodes, a), t.partial);
    }
}

// Fifty paths typed in quick succession, each keystroke abandoning the last completion while
// its pass runs (as the window does): no function object of a quit controller is ever called, and
// the main thread never waits for a pass (it types the whole burst without turning its run loop,
// while every pass waits for its update call on the main thread).
TEST_F(GoToAutoCompletion, KeystrokesThatAbandonRunningCompletionsTsan) {
    constexpr int kCount = 50;
    struct Slot {
        TQORef<Controller> controller;
        std::atomic<bool> quit{false};
    };
    std::vector<std::unique_ptr<Slot>> slots;
    std::atomic<int> callsAfterQuit{0};
    std::atomic<int> calls{0};
    const std::string base = "Documents/";
    const std::string word = "Recipes";
    TQORef<Controller> last;
    for (int i = 0; i < kCount; ++i) {
        const std::string typed =
            base + word.substr(0, static_cast<size_t>(1 + i % static_cast<int>(word.size())));
        auto slot = std::make_unique<Slot>();
        Slot* s = slot.get();
        if (last) {
            s->controller = last->canReuseControllerWithPath(typed.c_str())
                                ? AdoptQORef(last->copyWithZone(nullptr))
                                : Make();
            slots.back()->quit = true;
            last->quit();
        } else {
            s->controller = Make();
        }
        auto check = [s, &callsAfterQuit, &calls] {
            ++calls;
            if (s->quit) ++callsAfterQuit;
        };
        const bool quitInUpdate = i % 7 == 3 && i + 1 < kCount;
        s->controller
            ->autoCompletePath_relativeToNode_allowLeftoverLastPathComponent_updatePathHandler_autoCompleteHandler_completionHandler(
                typed.c_str(), Root(), true,
                [check, s, quitInUpdate] {
                    check();
                    if (quitInUpdate) {
                        s->quit = true;
                        s->controller->quit();
                    }
                },
                [check](const TString&) {
                    check();
                    return TString();
                },
                [check](const TRENode&, const TString&) { check(); });
        last = s->controller;
        slots.push_back(std::move(slot));
        // Now and then the run loop turns between keystrokes, so that quits land before, during
        // and after the update calls, and after a pass posted its last calls.
        if (i % 5 == 4) rovantest::DrainMainRunLoop();
        if (i % 5 == 2 && !quitInUpdate && i + 1 < kCount) {
            ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
                [s] { return !s->controller->filteredSortedCompletionNodesAndNames().empty(); }, 30))
                << typed << " adjusted " << s->controller->adjustedPathToCompleteStr().c_str()
                << " completing " << s->controller->isAutoCompleting() << " quit " << s->controller->isQuit()
                << " nodes " << s->controller->nodesInPath().size();
        }
    }
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            for (const auto& slot : slots)
                if (slot->controller->isAutoCompleting()) return false;
            return true;
        },
        60));
    EXPECT_EQ(callsAfterQuit.load(), 0);
    EXPECT_GE(calls.load(), 3); // the last completion reported
    EXPECT_FALSE(slots.back()->controller->isQuit());
    EXPECT_EQ(std::string(slots.back()->controller->adjustedPathToCompleteStr().c_str()),
              base + word.substr(0, static_cast<size_t>(1 + (kCount - 1) % static_cast<int>(word.size()))));
}

} // namespace
