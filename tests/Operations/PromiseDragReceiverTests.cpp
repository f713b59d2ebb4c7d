// The receiver of promised files on a temporary folder, with the time-out shortened: files that
// appear at once or under a temporary name first, or were there before the watch; children that
// were not promised; a file never written; two children of one promised name. The source is the
// test's: it writes each file elsewhere and renames it into the folder the drag's paste location
// names, as a promising program does.
#include "Nodes/TRENodeFactory.h"
#include "Operations/RV_TPromiseDragReceiver.h"
#include "Operations/TPasteboard.h"
#include "Platform/Object/QOError.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Operations/ReceiveDropSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using nodetest::NodeAt;

class PromiseDragReceiver : public nodetest::NodeFactoryTest {
protected:
    void SetUp() override {
        nodetest::NodeFactoryTest::SetUp();
        toolkittest::ResetApplication();
        fDir.dir("to");
        fDir.dir("source");
        fTo = NodeAt(fDir / "to");
    }
    void TearDown() override {
        TPromiseDragReceiverThread::SetTimeoutForTesting(0);
        if (fReceiver) fReceiver->aboutToTearDown();
        fReceiver = nullptr;
        toolkittest::ResetApplication();
        nodetest::NodeFactoryTest::TearDown();
    }

    // Starts receiving the promised names into the target folder.
    void Receive(const std::vector<std::string>& names) {
        fDrag = std::make_unique<receivedrop::TestDrag>(receivedrop::kPromising, names);
        fDrop = fDrag->Drop();
        fReceiver = AdoptQORef((new RV_TPromiseDragReceiver)->initWithDropTargetNode(fTo));
        fReceiver->receivePromiseDrag_nodeAddedCallback_completionCallback(
            *fDrop,
            [this](const TRENode& node) {
                fAdded.push_back(node.RawName().c_str());
                if (fOnAdded) fOnAdded(node);
            },
            [this](const TRENodeVector& nodes, const TError& error) {
                std::lock_guard guard(fLock);
                for (const TRENode& node : nodes)
                    fCompleted.push_back(node.RawName().c_str());
                if (KFErrorRef e = error.GetErrorRef()) fErrorCode = e->code();
                fDone = true;
            });
    }
    // The source writes a file elsewhere and renames it into the target folder.
    void Write(const std::string& name, const std::string& finalName = {}) {
        const fs::path staged = fDir / "source" / name;
        std::ofstream(staged) << "promised " << name;
        fs::rename(staged, fDir / "to" / (finalName.empty() ? name : finalName));
    }
    bool WaitDone() {
        return rovantest::SpinMainRunLoopUntil([&] {
            std::lock_guard guard(fLock);
            return fDone;
        }, 30);
    }
    // What the worker reported, in name order (the folder's events come in batches of any order).
    std::vector<std::string> Completed() {
        std::lock_guard guard(fLock);
        std::vector<std::string> sorted = fCompleted;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
    std::vector<std::string> Added() const {
        std::vector<std::string> sorted = fAdded;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

    rovantest::TempDir fDir;
    TRENode fTo;
    std::unique_ptr<receivedrop::TestDrag> fDrag;
    std::shared_ptr<TDropOperation> fDrop;
    TQORef<RV_TPromiseDragReceiver> fReceiver;
    std::vector<std::string> fAdded;
    std::function<void(const TRENode&)> fOnAdded; // runs inside each node-added callback
    std::mutex fLock;
    std::vector<std::string> fCompleted;
    long fErrorCode = 0;
    bool fDone = false;
};

TEST_F(PromiseDragReceiver, FilesThatAllAppearAtOnceAreEachReportedThenTogether) {
    Receive({"one.txt", "two.txt"});
    // The drag's paste location names the target: where the source writes.
    TRENode location;
    TPasteboard(fDrop->GetDragRef()).GetPasteLocation(location);
    EXPECT_EQ(location, fTo);
    Write("one.txt");
    Write("two.txt");
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(Added(), (std::vector<std::string>{"one.txt", "two.txt"}));
    EXPECT_EQ(Completed(), (std::vector<std::string>{"one.txt", "two.txt"}));
    EXPECT_EQ(fErrorCode, 0);
}

TEST_F(PromiseDragReceiver, AFileWrittenUnderATemporaryNameIsFoundWhenItTakesThePromisedOne) {
    Receive({"report.pdf"});
    Write("report.pdf", "report.pdf.part");
    rovantest::DrainMainRunLoop();
    EXPECT_TRUE(fAdded.empty());
    fs::rename(fDir / "to/report.pdf.part", fDir / "to/report.pdf");
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(fAdded, std::vector<std::string>{"report.pdf"});
    EXPECT_EQ(Completed(), std::vector<std::string>{"report.pdf"});
    EXPECT_EQ(fErrorCode, 0);
}

TEST_F(PromiseDragReceiver, ChildrenThatWereNotPromisedAreIgnored) {
    Receive({"wanted.txt"});
    Write("stranger.txt");
    Write("wanted.txt");
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(fAdded, std::vector<std::string>{"wanted.txt"});
    EXPECT_EQ(Completed(), std::vector<std::string>{"wanted.txt"});
}

TEST_F(PromiseDragReceiver, AFileNeverWrittenGivesTheOthersAndTheTimeOut) {
    TPromiseDragReceiverThread::SetTimeoutForTesting(500'000);
    Receive({"written.txt", "never.txt"});
    Write("written.txt");
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(fAdded, std::vector<std::string>{"written.txt"});
    EXPECT_EQ(Completed(), std::vector<std::string>{"written.txt"});
    EXPECT_EQ(fErrorCode, QOURLErrorTimedOut);
}

TEST_F(PromiseDragReceiver, AFileWrittenBeforeTheWatchBeganIsTakenWithTheLaterOnes) {
    // The source wrote one file before the drop was received: the folder reports it neither as
    // added nor in a listing.
    Write("early.txt");
    Receive({"early.txt", "late.txt"});
    EXPECT_EQ(fAdded, std::vector<std::string>{"early.txt"});
    Write("late.txt");
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(Added(), (std::vector<std::string>{"early.txt", "late.txt"}));
    EXPECT_EQ(Completed(), (std::vector<std::string>{"early.txt", "late.txt"}));
    EXPECT_EQ(fErrorCode, 0);
}

TEST_F(PromiseDragReceiver, OfTwoChildrenOfOnePromisedNameOnlyTheFirstIsTaken) {
    fDir.file("elsewhere/1/same.txt", "1");
    fDir.file("elsewhere/2/same.txt", "2");
    Receive({"same.txt", "later.txt"});
    const TRENode first = NodeAt(fDir / "elsewhere/1/same.txt");
    const TRENode second = NodeAt(fDir / "elsewhere/2/same.txt");
    const TRENodeVector added{first, second};
    fReceiver->coalescingNodeObserver_nodesAdded_toObservedNode(nullptr, &added, &fTo);
    EXPECT_EQ(fAdded, std::vector<std::string>{"same.txt"});
    // The name is no longer awaited: the second child of it is not taken later either.
    const TRENodeVector again{second};
    fReceiver->coalescingNodeObserver_nodesAdded_toObservedNode(nullptr, &again, &fTo);
    EXPECT_EQ(fAdded.size(), 1u);
}

// A node-added callback may bring the folder's events back before it returns (marking a file of
// another program opened posts its change): every file is still taken once, and all of them
// complete.
TEST_F(PromiseDragReceiver, EventsThatComeBackDuringACallbackTakeEachFileOnce) {
    Write("first.txt");
    Write("second.txt");
    const TRENodeVector both{NodeAt(fDir / "to/first.txt"), NodeAt(fDir / "to/second.txt")};
    int reentered = 0;
    fOnAdded = [&](const TRENode&) {
        if (reentered++ < 3) fReceiver->coalescingNodeObserver_nodesAdded_toObservedNode(nullptr, &both, &fTo);
    };
    Receive({"first.txt", "second.txt"});
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(Added(), (std::vector<std::string>{"first.txt", "second.txt"}));
    EXPECT_EQ(Completed(), (std::vector<std::string>{"first.txt", "second.txt"}));
    EXPECT_EQ(fErrorCode, 0);
}

} // namespace
