// The node iterator: which children the preferences leave out, the waiting form off the main
// thread (the open-sync wait, its cancel, a folder that grows while it is listed), the forms that
// never wait, and a folder that cannot be listed.
#include "Nodes/TChildrenIterator.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Nodes/TRENodeIterator.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/rovan_algorithm_extras.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <fcntl.h>
#include <set>
#include <thread>
#include <unistd.h>

using namespace nodetest;

namespace {

std::set<std::string> Names(const TRENodeIterator& it) {
    std::set<std::string> names;
    for (const TRENode& child : it)
        names.insert(child.Name().c_str());
    return names;
}

// Makes `count` empty files named f0, f1, ... in the folder.
void MakeFiles(const std::filesystem::path& folder, int from, int count) {
    for (int i = from; i < from + count; ++i) {
        const int fd =
            ::open((folder / ("f" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
}

struct InlineLimit {
    explicit InlineLimit(size_t n) { ns::SetInlineListingLimitForTesting(n); }
    ~InlineLimit() { ns::SetInlineListingLimitForTesting(4096); }
};

struct ShowAllFiles {
    explicit ShowAllFiles(bool on) { RV_TUserDefaults::setShowAllFiles(on); }
    ~ShowAllFiles() { RV_TUserDefaults::setShowAllFiles(false); }
};

class NodeIteratorTest : public NodeEventsTest {
protected:
    // Lists `folder` on a background thread with the cancel flag while the main thread serves its
    // run loop (where the open-sync event arrives) until the thread is done.
    std::set<std::string> ListInBackground(const TRENode& folder, std::atomic<bool>& cancel, bool* full,
                                           size_t* size, bool serveEvents = true) {
        std::atomic<bool> done{false};
        std::set<std::string> names;
        std::thread worker([&] {
            TRENodeIterator it(folder, 0, 0, &cancel);
            *full = it.IsFullyPopulated();
            *size = it.EstimatedSize();
            names = Names(it);
            done = true;
        });
        if (serveEvents) {
            EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
                [&] {
                    TNodeEventHandler::HandleNodeEvents();
                    return done.load();
                },
                60.0));
        }
        worker.join();
        Drain();
        return names;
    }
    rovantest::TempDir fDir;
};

TEST_F(NodeIteratorTest, PreferencesDecideWhichChildrenAreLeftOut) {
    fDir.tree({"a", ".dot", "listed", "sub/", ".localized"});
    std::ofstream(fDir / ".hidden") << "listed\n";
    const TRENode folder = NodeAt(fDir.path());
    const std::set<std::string> all{"a", ".dot", "listed", "sub", ".hidden", ".localized"};
    const std::set<std::string> visible{"a", "sub"};
    const std::set<std::string> allButSystem{"a", ".dot", "listed", "sub", ".hidden"};
    struct Case {
        const char* name;
        bool showAll;
        int over;
        std::set<std::string> expected;
        bool skips;
        size_t listed;
    } cases[] = {
        {"visible only: the library leaves them out", false, 1, visible, false, visible.size()},
        {"all children", false, 0, all, false, all.size()},
        // Show-all-files lists everything and passes over only the system items (system files
        // are never shown here).
        {"show all files with visible only", true, 1, allButSystem, true, all.size()},
        {"show all files", true, 0, allButSystem, true, all.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowAllFiles show(c.showAll);
        TRENodeIterator it(folder, 0, c.over);
        EXPECT_EQ(Names(it), c.expected);
        EXPECT_EQ(it.SkipsInvisible(), c.skips);
        EXPECT_TRUE(it.IsFullyPopulated());
        // The size is what the library listed, before anything is passed over here.
        EXPECT_EQ(it.EstimatedSize(), c.listed);
    }
}

TEST_F(NodeIteratorTest, ABigFolderListedInTheBackgroundWaitsForTheWholeListing) {
    constexpr int kCount = 100000;
    MakeFiles(fDir.path(), 0, kCount);
    const TRENode folder = NodeAt(fDir.path());
    InlineLimit limit(1000);
    std::atomic<bool> cancel{false};
    bool full = false;
    size_t size = 0;
    const std::set<std::string> names = ListInBackground(folder, cancel, &full, &size);
    EXPECT_TRUE(full);
    EXPECT_EQ(size, size_t(kCount));
    EXPECT_EQ(names.size(), size_t(kCount));
    EXPECT_TRUE(names.count("f0") && names.count("f99999"));
}

TEST_F(NodeIteratorTest, AFolderThatGrowsWhileListedEndsWithTheCompleteSetTsan) {
    MakeFiles(fDir.path(), 0, 20000);
    const TRENode folder = NodeAt(fDir.path());
    InlineLimit limit(100);
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::set<std::string> names;
    bool full = false;
    std::thread worker([&] {
        TRENodeIterator it(folder, 0, 0, &cancel);
        full = it.IsFullyPopulated();
        names = Names(it);
        done = true;
    });
    // New items arrive while the listing runs (or right after it: the watched folder's kept
    // listing follows them).
    MakeFiles(fDir.path(), 20000, 500);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            TNodeEventHandler::HandleNodeEvents();
            return done.load();
        },
        60.0));
    worker.join();
    EXPECT_TRUE(full);
    // A listing that ended before the last files were made holds what existed then: never less
    // than the first 20,000, never a name twice, never one that does not exist.
    EXPECT_GE(names.size(), 20000u);
    EXPECT_LE(names.size(), 20500u);
    EXPECT_TRUE(names.count("f19999"));
    // The watched folder's kept listing follows the later files: a new listing has them all.
    std::set<std::string> again;
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            TNodeEventHandler::HandleNodeEvents();
            TRENodeIterator it(folder, 0, 0, &cancel);
            again = Names(it);
            return again.size() == 20500u;
        },
        60.0));
    EXPECT_EQ(again.size(), 20500u);
    EXPECT_TRUE(again.count("f20499"));
    Drain();
}

TEST_F(NodeIteratorTest, ACancelEndsTheWaitWithinAFewPollsTsan) {
    MakeFiles(fDir.path(), 0, 5000);
    const TRENode folder = NodeAt(fDir.path());
    InlineLimit limit(10);
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        TRENodeIterator it(folder, 0, 0, &cancel);
        done = true;
    });
    // The main thread serves no events, so the open-sync event never reaches the waiting
    // observer: only the cancel ends the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
    const auto start = std::chrono::steady_clock::now();
    cancel = true;
    worker.join();
    // Without the cancel the wait would not end at all; the bound leaves room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    Drain();
}

TEST_F(NodeIteratorTest, FormsThatNeverWait) {
    MakeFiles(fDir.path(), 0, 50);
    const TRENode folder = NodeAt(fDir.path());
    InlineLimit limit(5);
    std::atomic<bool> cancel{false};
    {
        // On the main thread the waiting form does not wait; without an observer it reports a
        // complete listing.
        TRENodeIterator it(folder, 0, 0, &cancel);
        EXPECT_TRUE(it.IsFullyPopulated());
        EXPECT_EQ(Names(it).size(), 50u);
    }
    Drain();
    TRENode other = NodeAt(fDir.path());
    fDir.dir("second");
    MakeFiles(fDir / "second", 0, 50);
    const TRENode second = NodeAt(fDir / "second");
    {
        // With an observer the library's answer is kept: a listing in parts is not complete.
        auto observer = MakeShared<RecordingObserver>(fLabels);
        TRENodeIterator it(observer.get(), 0, second, 0);
        EXPECT_FALSE(it.IsFullyPopulated());
        EXPECT_LT(it.EstimatedSize(), 50u);
    }
    Drain();
}

// A custom node that lists two folders and records the scope it was asked for.
class ListingNode : public TEmptyCustomNode {
public:
    std::unique_ptr<ICustomNodeIterator> NewIterator(const TNodeObserver*, FetchProperties, IterateOver scope,
                                                     std::atomic<bool>*) const override {
        fScopes.push_back(scope);
        return std::make_unique<TChildrenIterator>(fChildren, scope, false);
    }
    TRENodeVector fChildren;
    mutable std::vector<IterateOver> fScopes;
};

TEST_F(NodeIteratorTest, ACustomNodeListsThroughItsOwnIterator) {
    fDir.tree({"shown/", ".dot/"});
    auto [client, custom] = TCustomNode::MakeInstance<ListingNode>();
    ASSERT_TRUE(custom);
    custom->fChildren = {NodeAt(fDir / "shown"), NodeAt(fDir / ".dot")};
    {
        TRENodeIterator it(client, 0, 1);
        EXPECT_FALSE(it.IsFullyPopulated()) << "the custom iterator's answer";
        EXPECT_TRUE(it.SkipsInvisible());
        EXPECT_EQ(it.EstimatedSize(), 2u);
        EXPECT_EQ(Names(it), (std::set<std::string>{"shown"}));
    }
    {
        // Show-all-files asks a node without kind bit 0x200000000000 for all its children.
        ShowAllFiles show(true);
        TRENodeIterator it(client, 0, 1);
        EXPECT_FALSE(it.SkipsInvisible());
    }
    EXPECT_EQ(custom->fScopes, (std::vector<IterateOver>{1, 0}));
}

TEST_F(NodeIteratorTest, CopyReadsFromTheFirstChildToTheEnd) {
    MakeFiles(fDir.path(), 0, 5);
    TRENodeIterator it(NodeAt(fDir.path()), 0, 0);
    const TRENode first = it.First();
    it.Next();
    it.Next(); // a walk under way does not change where a copy starts
    std::vector<TRENode> copied{TRENode()};
    rovan_algorithm_extras::copy(it, copied);
    ASSERT_EQ(copied.size(), 6u);
    EXPECT_FALSE(copied[0]) << "the destination is appended to";
    EXPECT_EQ(copied[1], first);
    std::set<TRENode> distinct(copied.begin() + 1, copied.end());
    EXPECT_EQ(distinct.size(), 5u);
    TRENodeIterator none(TRENode(), 0, 0);
    std::vector<TRENode> nothing;
    EXPECT_TRUE(rovan_algorithm_extras::copy(none, nothing).empty());
}

TEST_F(NodeIteratorTest, AFolderThatCannotBeListedHasNoChildren) {
    fDir.file("file", "");
    const TRENode file = NodeAt(fDir / "file");
    TRENodeIterator it(file, 0, 0);
    EXPECT_FALSE(it.IsFullyPopulated());
    EXPECT_EQ(it.First(), TRENode());
    EXPECT_EQ(it.EstimatedSize(), 0u);
    TRENodeIterator none(TRENode(), 0, 0);
    EXPECT_FALSE(none.IsFullyPopulated());
    EXPECT_EQ(none.begin(), none.end());
}

} // namespace
