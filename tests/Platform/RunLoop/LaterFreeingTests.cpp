// Letting go of long lists over later turns of the main run loop: what goes at once, what waits,
// that every piece goes exactly once (also when a piece's end hands over more), and FreeAll.
#include "Platform/RunLoop/QOLaterFreeing.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

using namespace rovantest;

namespace {

// Counts its ends in the slot it was made for; a moved-from piece counts nothing.
class Piece {
public:
    Piece(std::vector<int>* ends, size_t slot) : fEnds(ends), fSlot(slot) {}
    Piece(Piece&& other) noexcept : fEnds(other.fEnds), fSlot(other.fSlot), fOnEnd(std::move(other.fOnEnd)) {
        other.fEnds = nullptr;
    }
    Piece& operator=(Piece&&) = delete;
    ~Piece() {
        if (!fEnds) return;
        ++(*fEnds)[fSlot];
        if (fOnEnd) fOnEnd();
    }
    void onEnd(std::function<void()> f) { fOnEnd = std::move(f); }

private:
    std::vector<int>* fEnds;
    size_t fSlot;
    std::function<void()> fOnEnd;
};

size_t Ended(const std::vector<int>& ends) {
    size_t n = 0;
    for (int e : ends)
        n += e != 0;
    return n;
}

bool EachEndedOnce(const std::vector<int>& ends) {
    for (int e : ends)
        if (e != 1) return false;
    return true;
}

class LaterFreeingTest : public ::testing::Test {
protected:
    void SetUp() override { QOLaterFreeing::FreeAll(); }
    void TearDown() override { QOLaterFreeing::FreeAll(); }
};

// A short list goes at once; a long one, sequence or map, goes over more than one turn, each piece
// once, and the container handed over is left empty.
TEST_F(LaterFreeingTest, ShortListsGoAtOnceLongOnesOverSeveralTurns) {
    struct Case {
        const char* name;
        size_t count;
        bool map;
        bool atOnce;
    };
    const Case cases[] = {
        {"short sequence", QOLaterFreeing::kLeastDeferred - 1, false, true},
        {"long sequence", 3 * QOLaterFreeing::kFreedPerTurn, false, false},
        {"short map", 10, true, true},
        {"long map", 3 * QOLaterFreeing::kFreedPerTurn, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> ends(c.count, 0);
        if (c.map) {
            std::unordered_map<size_t, Piece> pieces;
            for (size_t i = 0; i < c.count; ++i)
                pieces.try_emplace(i, &ends, i);
            QOLaterFreeing::Dispose(std::move(pieces));
            EXPECT_TRUE(pieces.empty());
        } else {
            std::vector<Piece> pieces;
            pieces.reserve(c.count);
            for (size_t i = 0; i < c.count; ++i)
                pieces.emplace_back(&ends, i);
            QOLaterFreeing::Dispose(std::move(pieces));
            EXPECT_TRUE(pieces.empty());
        }
        if (c.atOnce) {
            EXPECT_TRUE(EachEndedOnce(ends));
            EXPECT_FALSE(QOLaterFreeing::IsPending());
            continue;
        }
        EXPECT_EQ(Ended(ends), 0u) << "freed in the call that handed it over";
        QOLaterFreeing::FreeSlice();
        EXPECT_GT(Ended(ends), 0u);
        EXPECT_LE(Ended(ends), QOLaterFreeing::kFreedPerTurn);
        EXPECT_TRUE(SpinMainRunLoopUntil([] { return !QOLaterFreeing::IsPending(); }, 30.0));
        EXPECT_TRUE(EachEndedOnce(ends));
    }
}

// A piece whose end hands over another long list: both lists go, every piece once, whether the
// run loop's turns free them or FreeAll does.
TEST_F(LaterFreeingTest, APieceWhoseEndHandsOverMoreFreesEverythingOnce) {
    for (bool freeAll : {false, true}) {
        SCOPED_TRACE(freeAll ? "FreeAll" : "turns");
        const size_t n = 2 * QOLaterFreeing::kLeastDeferred;
        std::vector<int> first(n, 0), second(n, 0);
        std::vector<Piece> pieces;
        pieces.reserve(n);
        for (size_t i = 0; i < n; ++i)
            pieces.emplace_back(&first, i);
        // The last piece goes first (a sequence is freed from its end).
        pieces.back().onEnd([&second, n] {
            std::vector<Piece> more;
            more.reserve(n);
            for (size_t i = 0; i < n; ++i)
                more.emplace_back(&second, i);
            QOLaterFreeing::Dispose(std::move(more));
        });
        QOLaterFreeing::Dispose(std::move(pieces));
        if (freeAll)
            QOLaterFreeing::FreeAll();
        else
            EXPECT_TRUE(SpinMainRunLoopUntil([] { return !QOLaterFreeing::IsPending(); }, 30.0));
        EXPECT_FALSE(QOLaterFreeing::IsPending());
        EXPECT_TRUE(EachEndedOnce(first));
        EXPECT_TRUE(EachEndedOnce(second));
    }
}

// FreeAll frees what waits now, without a turn; the turns already asked for then find nothing.
TEST_F(LaterFreeingTest, FreeAllFreesWhatWaitsAndLeavesNothingForTheTurns) {
    const size_t n = 2 * QOLaterFreeing::kFreedPerTurn;
    std::vector<int> ends(n, 0);
    std::map<size_t, Piece> pieces;
    for (size_t i = 0; i < n; ++i)
        pieces.try_emplace(i, &ends, i);
    QOLaterFreeing::Dispose(std::move(pieces));
    ASSERT_TRUE(QOLaterFreeing::IsPending());
    QOLaterFreeing::FreeAll();
    EXPECT_FALSE(QOLaterFreeing::IsPending());
    EXPECT_TRUE(EachEndedOnce(ends));
    SpinMainRunLoopFor(0.05);
    EXPECT_TRUE(EachEndedOnce(ends));
}

} // namespace
