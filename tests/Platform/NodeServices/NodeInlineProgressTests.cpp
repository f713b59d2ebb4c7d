// Inline progress: published in memory per node, read back as 'inpr', one change event per change,
// and cancelled through the operation's handler exactly once.
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace nstest;

namespace {

// Follows the progress of an operation on a node from beginning through updates to its end, as a
// caller and a watcher see it. Small helpers build the dictionary to publish, read it back from
// the node and count the change events that a recorder has received. The tests rely on order: an
// update, a cancel or an end succeeds only between a begin and its end, and the cancel handler is
// used up by its first run.
QODictionary* Progress(int state, double percent, bool cancellable) {
    return QODictionary::dictionaryWithPairs({
        {kNodeInlineProgressStateKey, QONumber::numberWithInt(state)},
        {kNodeInlineProgressPercentDoneKey, QONumber::numberWithDouble(percent)},
        {kNodeInlineProgressCancellableKey, QONumber::numberWithBool(cancellable)},
    });
}

// The 'inpr' dictionary of a node, or null.
QOStrong<QODictionary> ReadProgress(const Node& n, OSStatus* status) {
    // Starts as null so that a failed read gives an empty result, with the reason left in the
    // status.
    KFTypeRef value = nullptr;
    *status = NodeCopyPropertyAsQOObject(n.get(), kNodePropertyInlineProgress, &value, nullptr, 0);
    // The copy call hands over a reference, so it is adopted without another retain and is
    // released with the returned object.
    return QOStrong<QODictionary>::Adopt(const_cast<QODictionary*>(static_cast<const QODictionary*>(value)));
}

int ChangeEvents(Recorder& recorder, NodeRef node) {
    // Events waiting for delivery are brought in first. The recorder is not cleared between calls,
    // so the count runs from registration: 1 after the begin, 2 after the update, 3 after the end.
    recorder.Drain();
    int n = 0;
    // Only changes of this one property on this node count, so other events for the file cannot
    // upset the numbers.
    for (const Recorded& r : recorder.events())
        if (r.kind == kNodeEventChanged && r.parent == node && r.property == kNodePropertyInlineProgress) ++n;
    return n;
}

TEST(NodeInlineProgress, PublishedProgressPostsOneChangeAndReadsBackUntilItEnds) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    dir.file("copying.bin", "x");
    Node item = FromPath(dir / "copying.bin");
    Recorder recorder;
    // Registered before anything is published, so that the event of the begin is counted too.
    ASSERT_EQ(recorder.Register(item, kNodeNotifyNode), kNodeNoErr);

    OSStatus status = 0;
    EXPECT_FALSE(ReadProgress(item, &status));
    EXPECT_EQ(status, kNodePropertyNotFoundErr);

    ASSERT_EQ(NodeBeginInlineProgress(item.get(), Progress(2, 10, false)), kNodeNoErr);
    EXPECT_EQ(ChangeEvents(recorder, item.get()), 1);
    QOStrong<QODictionary> read = ReadProgress(item, &status);
    ASSERT_EQ(status, kNodeNoErr);
    EXPECT_EQ(static_cast<QONumber*>(read->objectForKey(kNodeInlineProgressPercentDoneKey))->doubleValue(),
              10);

    // The published dictionary is a copy: changing the caller's afterwards changes nothing.
    QOMutableDictionary* mutableValues = QOMutableDictionary::dictionary();
    mutableValues->setObject_forKey(QONumber::numberWithInt(2), kNodeInlineProgressStateKey);
    mutableValues->setObject_forKey(QONumber::numberWithDouble(40), kNodeInlineProgressPercentDoneKey);
    ASSERT_EQ(NodeUpdateInlineProgress(item.get(), mutableValues), kNodeNoErr);
    // Made after the update without publishing again. The read below must still give 40, and the
    // count must not grow for it.
    mutableValues->setObject_forKey(QONumber::numberWithDouble(99), kNodeInlineProgressPercentDoneKey);
    read = ReadProgress(item, &status);
    EXPECT_EQ(static_cast<QONumber*>(read->objectForKey(kNodeInlineProgressPercentDoneKey))->doubleValue(),
              40);
    EXPECT_EQ(ChangeEvents(recorder, item.get()), 2);

    ASSERT_EQ(NodeEndInlineProgress(item.get()), kNodeNoErr);
    EXPECT_EQ(ChangeEvents(recorder, item.get()), 3);
    EXPECT_FALSE(ReadProgress(item, &status));
    EXPECT_EQ(status, kNodePropertyNotFoundErr);
    // Ending or updating again finds no operation and posts nothing.
    EXPECT_EQ(NodeEndInlineProgress(item.get()), kNodeNoSuchOperationErr);
    EXPECT_EQ(NodeUpdateInlineProgress(item.get(), Progress(2, 1, false)), kNodeNoSuchOperationErr);
    // Still 3: the two refused calls above must not tell watchers of a change that did not happen.
    EXPECT_EQ(ChangeEvents(recorder, item.get()), 3);
}

TEST(NodeInlineProgress, CancelRunsTheHandlerOnceEvenWhenTheHandlerCancelsAgain) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    dir.file("a", "");
    dir.file("b", "");
    Node item = FromPath(dir / "a");
    Node other = FromPath(dir / "b");
    // Both are captured by reference in the handler, so they are declared before the operation
    // begins and last until the test ends.
    int runs = 0;
    OSStatus inner = 0;
    ASSERT_EQ(NodeBeginInlineProgress(item.get(), Progress(2, 50, true),
                                      [&] {
                                          ++runs;
                                          // Cancelling from inside the handler finds nothing left
                                          // to cancel, so the handler must be marked as used
                                          // before it runs. Marking it afterwards would let this
                                          // call start it again without end.
                                          inner = NodeCancelInlineProgress(item.get());
                                      }),
              kNodeNoErr);
    // Progress belongs to one node, so cancelling on a neighbouring file finds no operation and
    // leaves this handler unused.
    EXPECT_EQ(NodeCancelInlineProgress(other.get()), kNodeNoSuchOperationErr);
    EXPECT_EQ(NodeCancelInlineProgress(item.get()), kNodeNoErr);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(inner, kNodeNoSuchOperationErr);
    EXPECT_EQ(NodeCancelInlineProgress(item.get()), kNodeNoSuchOperationErr);
    EXPECT_EQ(runs, 1);
    // The progress stays until its operation ends it; an update keeps the spent handler spent.
    OSStatus status = 0;
    EXPECT_TRUE(ReadProgress(item, &status));
    // The update says cancellable again, but only a handler given at the begin can be run, and
    // that one is spent.
    ASSERT_EQ(NodeUpdateInlineProgress(item.get(), Progress(2, 60, true)), kNodeNoErr);
    EXPECT_EQ(NodeCancelInlineProgress(item.get()), kNodeNoSuchOperationErr);
    EXPECT_EQ(NodeEndInlineProgress(item.get()), kNodeNoErr);

    // Progress without a handler cannot be cancelled.
    ASSERT_EQ(NodeBeginInlineProgress(item.get(), Progress(2, 5, false)), kNodeNoErr);
    // An operation is in progress here, yet the answer is the same as for a node with none. The
    // end that follows still succeeds, so the refused cancel did not stop it.
    EXPECT_EQ(NodeCancelInlineProgress(item.get()), kNodeNoSuchOperationErr);
    EXPECT_EQ(NodeEndInlineProgress(item.get()), kNodeNoErr);

    EXPECT_EQ(NodeBeginInlineProgress(nullptr, Progress(2, 5, false)), kNodeInvalidNodeErr);
    // The node is valid and only the dictionary is missing, which gives a parameter error instead
    // of the invalid node status.
    EXPECT_EQ(NodeBeginInlineProgress(item.get(), nullptr), kNodeParamErr);
    EXPECT_EQ(NodeCancelInlineProgress(nullptr), kNodeInvalidNodeErr);
}

} // namespace
