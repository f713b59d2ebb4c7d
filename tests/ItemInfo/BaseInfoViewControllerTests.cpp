// The info view controller base: rows updated on refresh with no queue made while no row
// prefetches, a prefetch cut off after 10 ms (tried again next time) or finished at once (not
// again), rows kept or torn down by a new array, and a tear-down that runs once.
#include "ItemInfo/RV_TBaseInfoWindowViewController.h"

#include "ItemInfo/RV_IPropertyValueController.h"
#include "ItemInfo/RV_IPropertyValueExtractor.h"
#include "Nodes/NodeTestSupport.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QODispatch.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using nodetest::VirtualNode;
using rovantest::WaitUntil;

namespace {

// An extractor that counts its prefetches and, while held, keeps one running until let go.
class PrefetchingExtractor : public RV_IPropertyValueExtractor {
    QO_CLASS(PrefetchingExtractor, RV_IPropertyValueExtractor)
public:
    RV_IPropertyValueExtractor* init() override {
        RV_IPropertyValueExtractor::init();
        setShouldPrefetchValue(true);
        gate = AdoptQORef(QOSemaphore::Create(0));
        return this;
    }
    void prefetchValueOnSecondaryThread_cancelled(const TRENodeVector&, const std::atomic<bool>* c) override {
        ++started;
        if (hold.load()) gate->wait(30);
        sawCancelled = c && c->load();
        ++finished;
    }
    TQORef<QOObject> extractValueFromNodes(const TRENodeVector& nodes) override {
        return TQORef<QOObject>(QOString::stringWithUTF8String(std::to_string(nodes.size()).c_str()));
    }
    void flush() override { setShouldPrefetchValue(true); }

    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<bool> hold{false};
    std::atomic<bool> sawCancelled{false};
    TQORef<QOSemaphore> gate;
};

QO_DEFINE_CLASS(PrefetchingExtractor, RV_IPropertyValueExtractor)
QO_END_CLASS

// A row that counts its tear-downs.
class CountedRow : public RV_IPropertyValueController {
    QO_CLASS(CountedRow, RV_IPropertyValueController)
public:
    void aboutToTearDown() override {
        ++tearDowns;
        RV_IPropertyValueController::aboutToTearDown();
    }
    int tearDowns = 0;
};

QO_DEFINE_CLASS(CountedRow, RV_IPropertyValueController)
QO_END_CLASS

class BaseInfoViewControllerTest : public testing::Test {
protected:
    void SetUp() override {
        controller = AdoptQORef(static_cast<RV_TBaseInfoWindowViewController*>(
            (new RV_TBaseInfoWindowViewController)->initWithNibName(nullptr)));
        nodes = TRENodeVector{VirtualNode("one"), VirtualNode("two")};
        controller->setTargetNodes(nodes);
    }
    void TearDown() override {
        for (PrefetchingExtractor* e : extractors) {
            e->hold = false;
            for (int i = 0; i < 4; ++i)
                e->gate->signal();
        }
        // Every block of the test has ended before the next test.
        for (PrefetchingExtractor* e : extractors)
            WaitUntil([e] { return e->started.load() == e->finished.load(); }, 30);
        controller->aboutToTearDown();
    }

    TQORef<CountedRow> Row(bool prefetching) {
        TQORef<CountedRow> row = RV_IPropertyValueController::propertyValueController<CountedRow>();
        if (prefetching) {
            TQORef<PrefetchingExtractor> extractor =
                RV_IPropertyValueExtractor::extractor<PrefetchingExtractor>();
            extractors.push_back(extractor.get());
            keep.push_back(extractor);
            row->setValueExtractor(extractor.get());
        } else {
            row->setValueFromNodesExtractor([](const TRENodeVector& n) {
                return TQORef<QOObject>(
                    QOString::stringWithUTF8String(("rows " + std::to_string(n.size())).c_str()));
            });
        }
        return row;
    }
    static std::string ValueOf(RV_IPropertyValueController* row) {
        auto* s = qo_cast<QOString>(row->value());
        return s ? s->utf8() : "(none)";
    }

    QOAutoreleasePool pool;
    TQORef<RV_TBaseInfoWindowViewController> controller;
    TRENodeVector nodes;
    std::vector<PrefetchingExtractor*> extractors;
    std::vector<TQORef<PrefetchingExtractor>> keep;
};

TEST_F(BaseInfoViewControllerTest, WithoutPrefetchingRowsARefreshMakesNoQueue) {
    TQORef<CountedRow> a = Row(false), b = Row(false);
    controller->setValueControllers(QOArray::arrayWithObjects({a.get(), b.get()}));
    controller->refresh();
    EXPECT_EQ(controller->prefetchValuesQueue(), nullptr);
    EXPECT_EQ(ValueOf(a.get()), "rows 2");
    EXPECT_EQ(ValueOf(b.get()), "rows 2");
    EXPECT_TRUE(a->shouldBeVisible());
}

TEST_F(BaseInfoViewControllerTest, APrefetchHeldPastTheWaitIsTriedAgainTsan) {
    TQORef<CountedRow> row = Row(true);
    PrefetchingExtractor* extractor = extractors[0];
    controller->setValueControllers(QOArray::arrayWithObjects({row.get()}));
    extractor->hold = true;
    // The refresh returns while the prefetch is still held: the main thread waited at most its
    // 10 ms, and the row is updated.
    controller->refresh();
    EXPECT_EQ(ValueOf(row.get()), "2");
    ASSERT_NE(controller->prefetchValuesQueue(), nullptr);
    EXPECT_EQ(std::string(controller->prefetchValuesQueue()->label()),
              "-[RV_TBaseInfoWindowViewController prefetchValues:]");
    // Whether the block reached the extractor within the wait or only after it, the prefetch has
    // not finished, and the pass is cancelled.
    EXPECT_EQ(extractor->finished.load(), 0);
    extractor->hold = false;
    extractor->gate->signal();
    ASSERT_TRUE(WaitUntil([&] { return extractor->started.load() == extractor->finished.load(); }, 30));
    if (extractor->started.load() == 1) {
        EXPECT_TRUE(extractor->sawCancelled.load());
    }
    EXPECT_TRUE(extractor->shouldPrefetchValue());
    // The next passes try again, on the same queue, until one finishes in time.
    QODispatchQueue* queue = controller->prefetchValuesQueue();
    const int before = extractor->started.load();
    ASSERT_TRUE(WaitUntil(
        [&] {
            controller->refresh();
            return !extractor->shouldPrefetchValue();
        },
        30));
    EXPECT_GT(extractor->started.load(), before);
    EXPECT_EQ(controller->prefetchValuesQueue(), queue);
}

TEST_F(BaseInfoViewControllerTest, APrefetchThatFinishesIsNotRepeatedUntilAFlush) {
    TQORef<CountedRow> row = Row(true);
    PrefetchingExtractor* extractor = extractors[0];
    controller->setValueControllers(QOArray::arrayWithObjects({row.get()}));
    // A pass that finishes in its wait clears the flag before the refresh goes on (a loaded
    // machine may need a few passes to get there).
    auto refreshUntilPrefetched = [&] {
        return WaitUntil(
            [&] {
                controller->refresh();
                return !extractor->shouldPrefetchValue();
            },
            30);
    };
    ASSERT_TRUE(refreshUntilPrefetched());
    const int prefetched = extractor->started.load();
    EXPECT_EQ(extractor->finished.load(), prefetched);
    controller->refresh();
    EXPECT_EQ(extractor->started.load(), prefetched);
    // New target nodes: the rows are flushed, and the next refresh prefetches again.
    controller->targetNodesChanging();
    EXPECT_TRUE(extractor->shouldPrefetchValue());
    ASSERT_TRUE(refreshUntilPrefetched());
    EXPECT_GT(extractor->started.load(), prefetched);
    const int afterFlush = extractor->started.load();
    // A row that does not apply to the nodes takes no part.
    controller->targetNodesChanging();
    controller->setTargetNodes(TRENodeVector{});
    controller->refresh();
    EXPECT_EQ(extractor->started.load(), afterFlush);
}

TEST_F(BaseInfoViewControllerTest, NewRowsTearDownOnlyTheRowsThatLeftAndTearDownRunsOnce) {
    TQORef<CountedRow> a = Row(false), b = Row(false), c = Row(false);
    controller->setValueControllers(QOArray::arrayWithObjects({a.get(), b.get()}));
    controller->setValueControllers(QOArray::arrayWithObjects({b.get(), c.get()}));
    EXPECT_EQ(a->tearDowns, 1);
    EXPECT_TRUE(a->isTornDown());
    EXPECT_EQ(b->tearDowns, 0);
    EXPECT_EQ(c->tearDowns, 0);
    controller->aboutToTearDown();
    controller->aboutToTearDown();
    EXPECT_EQ(b->tearDowns, 1);
    EXPECT_EQ(c->tearDowns, 1);
    EXPECT_EQ(a->tearDowns, 1);
    EXPECT_EQ(controller->valueControllers(), nullptr);
}

} // namespace
