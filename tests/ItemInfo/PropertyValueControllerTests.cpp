// Value controllers: synchronous and asynchronous refreshes on the "PropertyExtractionQueue"
// (thresholds, preview extractors, repeated refreshes while an operation runs or waits, changed
// selections of the same size, tear-down), rows that do not apply, applicators, text rows and
// node change batches.
#include "ItemInfo/RV_IPropertyValueController.h"

#include "Nodes/NodeTestSupport.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/RunLoop/QOOperation.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Shared/Casts.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using nodetest::VirtualNode;
using rovantest::SpinMainRunLoopUntil;

namespace {

QOString* Text(const char* text) {
    return QOString::stringWithUTF8String(text);
}

bool IsText(QOObject* value, const char* text) {
    auto* string = qo_cast<QOString>(value);
    return string && std::string(string->UTF8String()) == text;
}

// Counts the change notices it is sent.
class NoticeCounter : public QOObject {
public:
    int notices = 0;
    void observeValueForKeyPath_ofObject_change_context(const QOString*, QOObject*, QODictionary*,
                                                        void*) override {
        ++notices;
    }
};

// A row whose extractor is a stub that may hold its extraction until the test lets it go.
class RowTest : public testing::Test {
protected:
    void SetUp() override {
        fStarted = TQORef<QOSemaphore>(AdoptQORef(QOSemaphore::Create(0)));
        fGate = TQORef<QOSemaphore>(AdoptQORef(QOSemaphore::Create(0)));
        fRow = RV_IPropertyValueController::propertyValueController<RV_IPropertyValueController>();
        fRow->setValueFromNodesExtractor([this](const TRENodeVector& nodes) {
            ++fExtractions;
            fLastCount = nodes.size();
            fOffMain = !QOIsMainThread();
            if (fHold) {
                fStarted->signal();
                fGate->wait(30);
            }
            return TQORef<QOObject>(Text(("value of " + std::to_string(nodes.size())).c_str()));
        });
    }
    void TearDown() override {
        fHold = false;
        for (int i = 0; i < 8; ++i)
            fGate->signal();
        // Every operation of this test has applied or dropped its result before the next test.
        SpinMainRunLoopUntil(
            [] { return RV_IPropertyValueController::PropertyExtractionQueue()->operationCount() == 0; });
        TearDownViewController(fRow.get());
    }

    TRENodeVector Nodes(size_t count) {
        if (!fNode) fNode = VirtualNode("item");
        return TRENodeVector(count, fNode);
    }
    void Preview() { fRow->valueExtractor()->setForPreview(true); }

    TQORef<RV_IPropertyValueController> fRow;
    TQORef<QOSemaphore> fStarted, fGate;
    std::atomic<bool> fHold{false};
    std::atomic<int> fExtractions{0};
    std::atomic<size_t> fLastCount{0};
    std::atomic<bool> fOffMain{false};
    TRENode fNode;
};

} // namespace

TEST_F(RowTest, ThresholdsDecideBetweenSynchronousAndAsynchronousExtraction) {
    // Unset: synchronous at any size, even for a preview extractor.
    Preview();
    fRow->updateWithNodes(Nodes(100000));
    EXPECT_TRUE(IsText(fRow->value(), "value of 100000"));
    EXPECT_FALSE(fOffMain);
    EXPECT_EQ(fRow->currentAsyncOperation(), nullptr);

    // A non-preview extractor with a threshold: synchronous too.
    fRow->valueExtractor()->setForPreview(false);
    fRow->setSyncCountThreshold(0);
    fRow->updateWithNodes(Nodes(3));
    EXPECT_TRUE(IsText(fRow->value(), "value of 3"));
    EXPECT_FALSE(fOffMain);

    // Threshold 0 on a preview row: one node already goes to the queue; the default meanwhile,
    // hidden (the base is not visible while loading) and disabled.
    Preview();
    fHold = true;
    fRow->updateWithNodes(Nodes(1));
    EXPECT_EQ(fRow->value(), nullptr);
    EXPECT_FALSE(fRow->shouldBeVisible());
    EXPECT_FALSE(fRow->shouldBeEnabled());
    ASSERT_NE(fRow->currentAsyncOperation(), nullptr);
    ASSERT_EQ(fStarted->wait(30), kQOWaitSucceeded);
    fGate->signal();
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return IsText(fRow->value(), "value of 1"); }));
    EXPECT_TRUE(fOffMain);
    EXPECT_TRUE(fRow->shouldBeEnabled());
    EXPECT_FALSE(fRow->shouldBeVisible()); // as visibleWhileLoadingAsync says
}

TEST_F(RowTest, ARefreshWhileExecutingForTheSameNodesKeepsTheOperationAndAChangedSelectionStartsAnother) {
    Preview();
    fRow->setSyncCountThreshold(10);
    fHold = true;
    TRENodeVector first;
    for (int i = 0; i < 2000; ++i)
        first.push_back(VirtualNode(("n" + std::to_string(i)).c_str()));
    fRow->updateWithNodes(first);
    ASSERT_EQ(fStarted->wait(30), kQOWaitSucceeded);
    TQORef<RV_TPropertyAsyncExtractionOperation> running(fRow->currentAsyncOperation());
    ASSERT_TRUE(running && running->isExecuting());
    EXPECT_NE(std::string(running->description()->UTF8String()).find("(2000 nodes) for"), std::string::npos);

    // The same nodes: the running extraction serves them; nothing new, nothing cancelled.
    fRow->updateWithNodes(TRENodeVector(first));
    EXPECT_EQ(fRow->currentAsyncOperation(), running.get());
    EXPECT_FALSE(running->isCancelled());

    // The same count with another item at index 1: another selection, whose values the old
    // extraction does not have.
    TRENodeVector second = first;
    second[1] = VirtualNode("other");
    EXPECT_FALSE(running->isForSameNodes(second));
    fRow->updateWithNodes(second);
    EXPECT_TRUE(running->isCancelled());
    EXPECT_NE(fRow->currentAsyncOperation(), running.get());

    // The cancelled one drops its result; the new one shows its own. The new one may have begun
    // while extractions were still held, so each of the two is let go.
    fHold = false;
    fGate->signal();
    fGate->signal();
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return running->isFinished(); }));
    ASSERT_TRUE(SpinMainRunLoopUntil([&] {
        return fRow->currentAsyncOperation() == nullptr || fRow->currentAsyncOperation()->isFinished();
    }));
    EXPECT_TRUE(IsText(fRow->value(), "value of 2000"));
    EXPECT_EQ(fExtractions.load(), 2);
}

TEST(PropertyAsyncExtractionOperation, SameNodesComparesEveryPosition) {
    TRENodeVector nodes;
    for (int i = 0; i < 2000; ++i)
        nodes.push_back(VirtualNode(("n" + std::to_string(i)).c_str()));
    auto operation =
        AdoptQORef((new RV_TPropertyAsyncExtractionOperation)->initWithNodes_controller(nodes, nullptr));
    struct Case {
        const char* what;
        size_t changed; // index given another node; nodes.size() for none
        bool same;
    };
    const Case cases[] = {
        {"identical", nodes.size(), true},
        {"index 1 differs", 1, false},
        {"index 2 differs", 2, false},
        {"the last differs", nodes.size() - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRENodeVector other = nodes;
        if (c.changed < other.size()) other[c.changed] = VirtualNode("other");
        EXPECT_EQ(operation->isForSameNodes(other), c.same);
    }
    EXPECT_FALSE(operation->isForSameNodes(TRENodeVector(nodes.begin(), nodes.end() - 1)));
    auto empty =
        AdoptQORef((new RV_TPropertyAsyncExtractionOperation)->initWithNodes_controller({}, nullptr));
    EXPECT_TRUE(empty->isForSameNodes({}));
}

TEST_F(RowTest, AWaitingOperationIsReplacedAndTearDownDropsARunningResult) {
    Preview();
    fRow->setSyncCountThreshold(0);
    QOOperationQueue* queue = RV_IPropertyValueController::PropertyExtractionQueue();
    // Hold the queue with an operation of the test's own, so that the row's waits behind it.
    class Blocker : public QOOperation {
    public:
        QOSemaphore* gate = nullptr;
        void main() override { gate->wait(30); }
    };
    auto blockerGate = AdoptQORef(QOSemaphore::Create(0));
    auto blocker = AdoptQORef(new Blocker);
    blocker->init();
    blocker->gate = blockerGate.get();
    queue->setMaxConcurrentOperationCount(1);
    queue->addOperation(blocker.get());
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return blocker->isExecuting(); }));

    fRow->updateWithNodes(Nodes(2));
    TQORef<RV_TPropertyAsyncExtractionOperation> waiting(fRow->currentAsyncOperation());
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(waiting->isExecuting());
    fRow->updateWithNodes(Nodes(2));
    EXPECT_TRUE(waiting->isCancelled());
    TQORef<RV_TPropertyAsyncExtractionOperation> queued(fRow->currentAsyncOperation());
    ASSERT_TRUE(queued);
    EXPECT_NE(queued.get(), waiting.get());

    queue->setMaxConcurrentOperationCount(kQOOperationQueueDefaultMaxConcurrentOperationCount);
    blockerGate->signal();
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return queued->isFinished() && waiting->isFinished(); }));
    EXPECT_EQ(fExtractions.load(), 1); // the cancelled one never extracted
    EXPECT_TRUE(IsText(fRow->value(), "value of 2"));

    // Torn down while its operation runs: the result is dropped.
    fHold = true;
    fRow->updateWithNodes(Nodes(5));
    ASSERT_EQ(fStarted->wait(30), kQOWaitSucceeded);
    TQORef<RV_TPropertyAsyncExtractionOperation> running(fRow->currentAsyncOperation());
    ASSERT_TRUE(running);
    fRow->aboutToTearDown();
    EXPECT_TRUE(fRow->isTornDown());
    EXPECT_TRUE(running->isCancelled());
    fGate->signal();
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return running->isFinished(); }));
    EXPECT_EQ(fRow->value(), nullptr);
}

TEST(PropertyValueController, NotApplicableRowsAndApplicators) {
    const TRENode node = VirtualNode("item");
    auto row = RV_IPropertyValueController::propertyValueController<RV_IPropertyValueApplicatorController>();
    EXPECT_TRUE(row->shouldBeVisible());
    EXPECT_TRUE(row->shouldBeEnabled());
    int canModifyAsked = 0;
    int extractions = 0;
    bool applicable = false;
    std::string stored = "stored";
    row->setValueFromNodesExtractor([&](const TRENodeVector&) {
        ++extractions;
        return TQORef<QOObject>(Text(stored.c_str()));
    });
    row->setIsApplicableToNodesGetter([&](const TRENodeVector&) { return applicable; });
    row->setCanModifyNodesGetter([&](const TRENodeVector&) {
        ++canModifyAsked;
        return true;
    });

    // Not applicable: the default, hidden and disabled, without asking whether it may modify.
    row->setValue(Text("old"));
    row->updateWithNodes({node});
    EXPECT_EQ(row->value(), nullptr);
    EXPECT_FALSE(row->shouldBeVisible());
    EXPECT_FALSE(row->shouldBeEnabled());
    EXPECT_EQ(canModifyAsked, 0);
    EXPECT_EQ(extractions, 0);

    applicable = true;
    row->updateWithNodes({node});
    EXPECT_TRUE(IsText(row->value(), "stored"));
    EXPECT_TRUE(row->shouldBeVisible());
    EXPECT_TRUE(row->shouldBeEnabled());
    EXPECT_EQ(canModifyAsked, 1);

    // A nil value is refused before the applicator is asked; a failing write returns its status
    // and the row reads its nodes again.
    int writes = 0;
    OSStatus answer = 0;
    row->setValueToNodesApplicator([&](QOObject*, const TRENodeVector& nodes) {
        ++writes;
        EXPECT_EQ(nodes, TRENodeVector{node});
        return answer;
    });
    EXPECT_EQ(row->applyValueToNodes(nullptr), -50);
    EXPECT_EQ(writes, 0);
    for (OSStatus status : {OSStatus(-43), OSStatus(1), OSStatus(-5000)}) {
        SCOPED_TRACE(status);
        answer = status;
        row->setValue(Text("typed"));
        const int before = extractions;
        EXPECT_EQ(row->applyValueToNodes(Text("typed")), status);
        EXPECT_EQ(extractions, before + 1);
        EXPECT_TRUE(IsText(row->value(), "stored"));
    }
    answer = 0;
    const int before = extractions;
    EXPECT_EQ(row->applyValueToNodes(Text("typed")), 0);
    EXPECT_EQ(extractions, before);
    TearDownViewController(row.get());
}

TEST(PropertyValueController, TextRowsHideAnEmptyTextAndBatchesRefreshOnceOnAStaleProperty) {
    auto row = RV_IPropertyValueController::propertyValueController<RV_TPropertyTextFieldController>();
    TQORef<QOTextField> field(QOTextField::labelWithString(Text("")));
    row->setView(field.get());
    field->bind_toObject_withKeyPath_options(QOSTR("objectValue"), row.get(), QOSTR("value"), nullptr);
    std::string text;
    row->setValueFromNodesExtractor(
        [&](const TRENodeVector&) { return TQORef<QOObject>(Text(text.c_str())); });
    row->setNeedsUpdateForPropertyGetter([](OSType property) { return property == 'dnam'; });

    TQORef<NoticeCounter> counter = AdoptQORef(new NoticeCounter);
    row->addObserver_forKeyPath_options_context(counter.get(), QOSTR("shouldBeVisible"), 0, nullptr);

    const TRENode node = VirtualNode("item");
    row->updateWithNodes({node});
    EXPECT_FALSE(row->shouldBeVisible()); // applicable, but the text is empty
    // Observers of the visibility hear the field's value change too.
    const int before = counter->notices;
    field->setObjectValue(Text("typed"));
    EXPECT_GT(counter->notices, before);
    text = "Name";
    // A batch whose first stale pair comes after others refreshes once, with the observed nodes.
    row->handleBulkNodesChanged_observedNodes({{node, {{node, 'kipl'}, {node, 'dnam'}, {node, 'dnam'}}}},
                                              {node});
    EXPECT_TRUE(IsText(row->value(), "Name"));
    EXPECT_TRUE(row->shouldBeVisible());
    text = "Other";
    row->handleBulkNodesChanged_observedNodes({{node, {{node, 'kipl'}}}}, {node});
    EXPECT_TRUE(IsText(row->value(), "Name"));
    row->removeObserver_forKeyPath(counter.get(), QOSTR("shouldBeVisible"));
    field->unbind(QOSTR("objectValue"));
    TearDownViewController(row.get());
}
