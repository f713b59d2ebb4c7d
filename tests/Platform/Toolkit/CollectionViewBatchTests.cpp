// Batched updates of the collection view: deletions in old coordinates, insertions and moves in
// new ones, the represented-object insertions, a seeded random sequence checked against the data
// source after every batch, counts that disagree, and the animation on the fake clock.
#include "tests/Platform/Toolkit/CollectionViewTestSupport.h"

#include "Platform/Object/QOLog.h"
#include "Platform/Toolkit/QOAnimationContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

using namespace cvtest;

namespace {

class CollectionViewBatchTest : public toolkittest::ToolkitFakeClockFixture {
protected:
    CVScene scene;
    QOStrong<TCVSource> source;
    void make(std::vector<size_t> counts, bool byIndex = false) {
        source = byIndex ? QOStrong<TCVSource>(toolkittest::MakeObject<TCVIndexSource>())
                         : toolkittest::MakeObject<TCVSource>();
        source->setCounts(counts);
        scene.make(source.get(), {400, 300});
    }
    // The names the view shows, section by section, read through the realised items or the model.
    std::vector<std::string> shownNames(QOUInteger section) {
        std::vector<std::string> out;
        for (QOInteger i = 0; i < scene.view->numberOfItemsInSection(static_cast<QOInteger>(section)); ++i) {
            QOObject* o = scene.view->_representedObjectAtIndexPath(P(section, static_cast<QOUInteger>(i)));
            out.push_back(o ? static_cast<QOString*>(o)->UTF8String() : "?");
        }
        return out;
    }
    std::vector<std::string> names(std::initializer_list<const char*> list) {
        return {list.begin(), list.end()};
    }
    void setSection(size_t s, const std::vector<std::string>& list) {
        source->items[s].clear();
        for (const std::string& n : list)
            source->items[s].emplace_back(QOString::stringWithUTF8String(n.c_str()));
    }
};

QOString* CVBStr(const std::string& s) {
    return QOString::stringWithUTF8String(s.c_str());
}

struct CVBErrorLog {
    std::vector<std::string> errors;
    CVBErrorLog() {
        QOLogSetSinkForTesting([this](const QOLogRecord& r) {
            if (r.level == QOLogLevel::Error) errors.push_back(r.message);
        });
    }
    ~CVBErrorLog() { QOLogSetSinkForTesting(nullptr); }
};

TEST_F(CollectionViewBatchTest, DeletionsInsertionsAndMovesLandWhereTheSourceHasThem) {
    make({6});
    // s0-0 … s0-5 become: s0-4, new-a, s0-0, s0-3, new-b, s0-5 (1 and 2 deleted, 4 moved to the
    // front, 0 and 3 and 5 filling the rest in their old order).
    scene.view->setSelectionIndexPaths(SetOf({{0, 1}, {0, 4}, {0, 5}}));
    QOCollectionViewItem* four = scene.view->itemAtIndexPath(P(0, 4));
    setSection(0, names({"s0-4", "new-a", "s0-0", "s0-3", "new-b", "s0-5"}));
    std::vector<std::string> order;
    scene.view->performBatchUpdates_completionHandler(
        [&] {
            scene.view->deleteItemsAtIndexPaths(SetOf({{0, 1}, {0, 2}}));
            scene.view->insertItemsAtIndexPaths(SetOf({{0, 1}, {0, 4}}));
            scene.view->moveItemAtIndexPath_toIndexPath(P(0, 4), P(0, 0));
            order.push_back("updates");
        },
        [&](bool finished) { order.push_back(finished ? "completion" : "completion unfinished"); });
    order.push_back("returned");
    EXPECT_EQ(order, names({"updates", "completion", "returned"}));
    EXPECT_EQ(shownNames(0), names({"s0-4", "new-a", "s0-0", "s0-3", "new-b", "s0-5"}));
    scene.settle();
    EXPECT_TRUE(scene.modelMatchesSource());
    // The moved item keeps its item; the selection follows (the deleted s0-1 leaves it).
    EXPECT_EQ(scene.view->itemAtIndexPath(P(0, 0)), four);
    EXPECT_EQ(Paths(scene.view->selectionIndexPaths()), (std::vector<Path>{{0, 0}, {0, 5}}));
    EXPECT_TRUE(scene.view->_indexPathForRepresentedObject(CVBStr("s0-3"))->isEqual(P(0, 3)));
}

TEST_F(CollectionViewBatchTest, SectionsAndRepresentedObjectInsertions) {
    make({2, 3, 1});
    // S0 deleted, S2 moved before S1, a new section N (given with its objects) at the end, and
    // one item inserted into S1 by its object.
    QOStrong<QOString> n = CVBStr("N");
    source->sectionObjects = {source->sectionObjects[2], source->sectionObjects[1], n};
    auto s1 = source->items[1];
    auto s2 = source->items[2];
    source->items = {s2, s1, {QOStrong<QOString>(CVBStr("n-0")), QOStrong<QOString>(CVBStr("n-1"))}};
    source->items[1].insert(source->items[1].begin() + 1, QOStrong<QOString>(CVBStr("s1-new")));
    scene.view->performBatchUpdates_completionHandler(
        [&] {
            scene.view->deleteSections(QOIndexSet::indexSetWithIndex(0));
            scene.view->_insertSections_representedObjects(QOIndexSet::indexSetWithIndex(2),
                                                           QOArray::arrayWithObject(n.get()));
            scene.view->moveSection_toSection(2, 0);
            scene.view->insertItemsAtIndexes_inSectionObject(QOIndexSet::indexSetWithIndex(1),
                                                             source->sectionObjects[1].get());
            QOArray* objects =
                QOArray::arrayWithObjects({source->items[2][0].get(), source->items[2][1].get()});
            scene.view->_setRepresentedObjects_forInsertedSection(objects, n.get());
        },
        nullptr);
    scene.settle();
    EXPECT_TRUE(scene.modelMatchesSource());
    EXPECT_EQ(shownNames(1), names({"s1-0", "s1-new", "s1-1", "s1-2"}));
    EXPECT_EQ(scene.view->_sectionForRepresentedObject(n.get()), 2);
    EXPECT_TRUE(scene.view->_indexPathForRepresentedObject(CVBStr("n-1"))->isEqual(P(2, 1)));
    EXPECT_EQ(scene.view->_indexPathForRepresentedObject(CVBStr("s0-0")), nullptr);
}

TEST_F(CollectionViewBatchTest, CountsThatDisagreeAreLoggedAndReloaded) {
    for (bool byIndex : {false, true}) {
        SCOPED_TRACE(byIndex ? "by index" : "by represented object");
        make({5}, byIndex);
        // The source lost two items; the batch names one.
        setSection(0, names({"s0-0", "s0-3", "s0-4"}));
        CVBErrorLog log;
        bool finished = true;
        scene.view->performBatchUpdates_completionHandler(
            [&] {
                scene.view->deleteItemsAtIndexPaths(SetOf({{0, 1}}));
            },
            [&](bool f) { finished = f; });
        EXPECT_FALSE(finished);
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_NE(log.errors[0].find("do not agree"), std::string::npos);
        scene.settle();
        EXPECT_TRUE(scene.modelMatchesSource());
        // Contradictory updates (one path deleted twice is fine; an insertion past the end is not)
        // reload too.
        log.errors.clear();
        setSection(0, names({"s0-0", "s0-3", "s0-4", "x"}));
        scene.view->insertItemsAtIndexPaths(SetOf({{0, 9}}));
        EXPECT_EQ(log.errors.size(), 1u);
        scene.settle();
        EXPECT_TRUE(scene.modelMatchesSource());
    }
}

// One random batch: deletions, moves (within and across sections) and insertions, applied to the
// source and announced to the view.
void CVRandomBatch(std::mt19937& rng, TCVSource* source, QOCollectionView* view, int& serial) {
    auto& old = source->items;
    const size_t sections = old.size();
    std::vector<std::vector<std::pair<Path, QOStrong<QOString>>>> incoming(sections); // (old path, object)
    std::vector<std::vector<QOStrong<QOString>>> keep(sections);
    std::vector<Path> deleted;
    std::vector<std::pair<Path, std::pair<QOUInteger, QOStrong<QOString>>>> moved; // old path → dest section
    for (size_t s = 0; s < sections; ++s)
        for (size_t i = 0; i < old[s].size(); ++i) {
            const unsigned roll = rng() % 100;
            if (roll < 10)
                deleted.emplace_back(s, i);
            else if (roll < 25) {
                const QOUInteger dest = rng() % sections;
                incoming[dest].push_back({{s, i}, old[s][i]});
            } else
                keep[s].push_back(old[s][i]);
        }
    std::vector<std::vector<QOStrong<QOString>>> next(sections);
    std::vector<Path> inserted;
    std::vector<std::pair<Path, Path>> moves;
    for (size_t s = 0; s < sections; ++s) {
        const size_t inserts = rng() % 4;
        const size_t n = keep[s].size() + incoming[s].size() + inserts;
        std::vector<size_t> slots(n);
        for (size_t i = 0; i < n; ++i)
            slots[i] = i;
        std::shuffle(slots.begin(), slots.end(), rng);
        next[s].assign(n, nullptr);
        size_t k = 0;
        for (auto& [from, object] : incoming[s]) {
            next[s][slots[k]] = object;
            moves.push_back({from, {s, slots[k]}});
            ++k;
        }
        for (size_t j = 0; j < inserts; ++j, ++k) {
            next[s][slots[k]] = CVBStr("new-" + std::to_string(serial++));
            inserted.emplace_back(s, slots[k]);
        }
        size_t kept = 0;
        for (size_t i = 0; i < n; ++i)
            if (!next[s][i]) next[s][i] = keep[s][kept++];
    }
    source->items = next;
    view->performBatchUpdates_completionHandler(
        [&] {
            view->deleteItemsAtIndexPaths(SetOf(deleted));
            view->insertItemsAtIndexPaths(SetOf(inserted));
            for (auto& [from, to] : moves)
                view->moveItemAtIndexPath_toIndexPath(P(from.first, from.second), P(to.first, to.second));
        },
        nullptr);
}

TEST_F(CollectionViewBatchTest, SeededRandomBatchesKeepTheViewEqualToTheSource) {
    const unsigned seed = std::random_device{}();
    std::printf("collection view batch seed: %u\n", seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    make({40, 25, 60});
    int serial = 0;
    CVBErrorLog log;
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        // Selected objects stay selected wherever they go.
        std::vector<std::string> selectedBefore;
        for (Path p : Paths(scene.view->selectionIndexPaths()))
            selectedBefore.push_back(source->name(p));
        CVRandomBatch(rng, source.get(), scene.view.get(), serial);
        scene.scrollTo({0, static_cast<double>(rng() % 1500)});
        ASSERT_TRUE(scene.modelMatchesSource());
        std::vector<std::string> selectedAfter;
        for (Path p : Paths(scene.view->selectionIndexPaths()))
            selectedAfter.push_back(source->name(p));
        std::sort(selectedBefore.begin(), selectedBefore.end());
        std::sort(selectedAfter.begin(), selectedAfter.end());
        EXPECT_TRUE(std::includes(selectedBefore.begin(), selectedBefore.end(), selectedAfter.begin(),
                                  selectedAfter.end()));
        EXPECT_EQ(scene.view->_realisedItemCount(), scene.realised().size());
        // A new selection for the next step.
        std::vector<Path> pick;
        for (size_t s = 0; s < source->items.size(); ++s)
            for (size_t i = 0; i < source->items[s].size(); ++i)
                if (rng() % 7 == 0) pick.emplace_back(s, i);
        scene.view->setSelectionIndexPaths(SetOf(pick));
    }
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
}

TEST_F(CollectionViewBatchTest, AReloadAskedWhileItemsAreMadeRunsAfterThatPass) {
    make({30});
    setSection(0, names({"a", "b", "c"}));
    int asked = 0;
    source->onWillDisplay = [&](QOCollectionView* view) {
        if (asked++ == 0) view->reloadData();
    };
    scene.view->reloadData();
    scene.settle();
    scene.settle();
    EXPECT_EQ(asked, 6); // three items, made twice
    EXPECT_TRUE(scene.modelMatchesSource());
    EXPECT_EQ(scene.view->_realisedItemCount(), 3u);
    EXPECT_EQ(source->willDisplay - source->didEndDisplay, 3);
}

TEST_F(CollectionViewBatchTest, ManyMovesAreOnePermutation) {
    make({2000});
    // Reverse every item: 2000 moves in one batch.
    auto& list = source->items[0];
    std::reverse(list.begin(), list.end());
    scene.view->performBatchUpdates_completionHandler(
        [&] {
            for (QOUInteger i = 0; i < 2000; ++i)
                scene.view->moveItemAtIndexPath_toIndexPath(P(0, i), P(0, 1999 - i));
        },
        nullptr);
    scene.settle();
    EXPECT_TRUE(scene.modelMatchesSource());
}

// A reload asks for the counts and the visible items' objects only; the others are read on the
// turns after it. A batch that comes before they were all read (the source already changed)
// cannot map its changes onto objects it never saw: it reads the model again (its completion is
// told so), and the selection follows the objects it showed. One that comes after is applied as
// a batch.
TEST_F(CollectionViewBatchTest, ABatchAfterAReloadLandsWhetherOrNotTheObjectsWereRead) {
    constexpr QOUInteger kCount = 20000;
    for (bool readFirst : {true, false}) {
        SCOPED_TRACE(readFirst ? "objects read before the batch" : "batch before the objects were read");
        make({kCount});
        CVBErrorLog log;
        scene.view->reloadData();
        scene.view->_tileIfNeeded();
        // Selected: a visible item and one far below, never made.
        scene.view->setSelectionIndexPaths(SetOf({{0, 1}, {0, 15000}}));
        if (readFirst) scene.settle();
        // The source reverses its items and loses its last one; the batch says so.
        auto& list = source->items[0];
        std::reverse(list.begin(), list.end());
        list.erase(list.begin());
        bool finished = false;
        scene.view->performBatchUpdates_completionHandler(
            [&] {
                scene.view->deleteItemsAtIndexPaths(SetOf({{0, kCount - 1}}));
                for (QOUInteger i = 0; i + 1 < kCount; ++i)
                    scene.view->moveItemAtIndexPath_toIndexPath(P(0, i), P(0, kCount - 2 - i));
            },
            [&](bool done) { finished = done; });
        EXPECT_EQ(finished, readFirst);
        scene.settle();
        EXPECT_TRUE(scene.modelMatchesSource());
        EXPECT_EQ(Paths(scene.view->selectionIndexPaths()),
                  (std::vector<Path>{{0, kCount - 2 - 15000}, {0, kCount - 2 - 1}}));
        EXPECT_TRUE(
            scene.view->_indexPathForRepresentedObject(CVBStr("s0-0"))->isEqual(P(0, kCount - 2)));
        EXPECT_TRUE(log.errors.empty()) << log.errors.front();
    }
}

// A batch before the objects of a reload were read that describes nothing: the model is kept as
// it was when nothing changed, and read again when the source says inside the batch that part of
// its change went undescribed (it removed items it could not find among the objects read).
TEST_F(CollectionViewBatchTest, AnEmptyBatchAfterAReloadReadsTheModelAgainOnlyWhenToldOfAnUndescribedChange) {
    for (bool undescribed : {false, true}) {
        SCOPED_TRACE(undescribed ? "told of an undescribed change" : "nothing changed");
        make({20000});
        scene.view->reloadData();
        scene.view->_tileIfNeeded();
        if (undescribed) source->items[0].erase(source->items[0].begin() + 19000, source->items[0].end());
        scene.view->_dataSourceWillDescribeChanges();
        bool finished = false;
        scene.view->performBatchUpdates_completionHandler(
            [&] {
                if (undescribed) scene.view->_noteUndescribedChangeInBatch();
            },
            [&](bool done) { finished = done; });
        EXPECT_EQ(finished, !undescribed) << "the completion hears whether the model was read again";
        EXPECT_EQ(scene.view->numberOfItemsInSection(0), undescribed ? 19000 : 20000);
        scene.settle();
        EXPECT_TRUE(scene.modelMatchesSource());
    }
    // Outside a batch the note changes nothing.
    scene.view->_noteUndescribedChangeInBatch();
    EXPECT_TRUE(scene.modelMatchesSource());
}

// Outside a batch the source answers for the model shown: a lookup by object before the turns
// read the rest reads it then.
TEST_F(CollectionViewBatchTest, ALookupBeforeTheObjectsWereReadFindsAnyItem) {
    make({20000});
    scene.view->reloadData();
    EXPECT_TRUE(scene.view->_indexPathForRepresentedObject(CVBStr("s0-19999"))->isEqual(P(0, 19999)));
    EXPECT_EQ(scene.view->_indexPathForRepresentedObject(CVBStr("none")), nullptr);
    EXPECT_TRUE(scene.modelMatchesSource());
}

TEST_F(CollectionViewBatchTest, ItemsMoveOnTheRunLoopsClockAndTheCompletionWaitsForThem) {
    make({12});
    scene.view->_setFinishesBatchUpdateBeforeInvokingCompletionHandler(true);
    QOCollectionViewItem* first = scene.view->itemAtIndexPath(P(0, 0));
    const QORect from = first->view()->frame();
    // s0-0 moves to the end.
    auto& list = source->items[0];
    std::rotate(list.begin(), list.begin() + 1, list.end());
    bool completed = false;
    QOAnimationContext::runAnimationGroup(
        [&](QOAnimationContext* context) {
            context->setDuration(0.25);
            scene.view->performBatchUpdates_completionHandler(
                [&] { scene.view->moveItemAtIndexPath_toIndexPath(P(0, 0), P(0, 11)); },
                [&](bool) { completed = true; });
        },
        nullptr);
    const QORect to = scene.view->layoutAttributesForItemAtIndexPath(P(0, 11))->frame();
    EXPECT_EQ(scene.view->itemAtIndexPath(P(0, 11)), first);
    EXPECT_EQ(first->view()->frame(), from);
    EXPECT_FALSE(completed);
    clock().advance(0.1);
    scene.settle();
    EXPECT_NE(first->view()->frame(), from);
    EXPECT_NE(first->view()->frame(), to);
    EXPECT_FALSE(completed);
    clock().advance(0.2);
    scene.settle();
    EXPECT_EQ(first->view()->frame(), to);
    EXPECT_TRUE(completed);
}

} // namespace
