/*
 * Checks that marking an object as torn down happens once, that weak pointers stop yielding it
 * from then on, and that the setter runs inside a pool of its own. MarkTornDown returns whether
 * the object was already marked, so the first call gives false and later ones true. The objects
 * from SharedTestObjects.h count their calls and deallocations, which is what the tests read.
 */
#include "Shared/Tavin/TMarkTornDown.h"

#include "../SharedTestObjects.h"
#include "Shared/TQOWeakPtr.h"

#include <gtest/gtest.h>

namespace {

// Its setter makes a temporary, which MarkTornDown's own pool must end.
class RVTestPoolCheckingTearable : public RVTestTearable {
    QO_CLASS(RVTestPoolCheckingTearable, RVTestTearable)
public:
    // The temporary goes to the innermost pool at the time of the call, so the moment of its
    // deallocation tells which pool that was.
    void setTornDown(bool tornDown) override {
        (new RVTestCounted)->autorelease();
        RVTestTearable::setTornDown(tornDown);
    }
};
QO_DEFINE_CLASS(RVTestPoolCheckingTearable, RVTestTearable)
QO_END_CLASS

TEST(TMarkTornDown, AdoptersAnswerTheQueryAndTheSetter) {
    auto* o = static_cast<RVTestTearable*>((new RVTestTearable)->init());
    EXPECT_TRUE(o->respondsToSelector(QOSel("isTornDown")));
    EXPECT_TRUE(o->respondsToSelector(QOSel("setTornDown:")));
    EXPECT_TRUE(o->conformsToProtocol(TMarkTornDown::Protocol()));
    o->release();
}

TEST(TMarkTornDown, MarksOnceAndTheWeakPointerThenYieldsNull) {
    auto* o = static_cast<RVTestTearable*>((new RVTestTearable)->init());
    TQOWeakPtr<RVTestTearable> weak(o);

    o->aboutToTearDown();
    o->aboutToTearDown();
    EXPECT_EQ(o->tearDowns(), 1);
    EXPECT_EQ(o->setCalls(), 1);
    EXPECT_TRUE(o->isTornDown());
    EXPECT_TRUE(MarkTornDown(o)); // already torn down: nothing changes
    EXPECT_EQ(o->setCalls(), 1);
    // The object still exists here, as its release comes later; the mark alone makes the weak
    // pointer yield null.
    EXPECT_EQ(weak.Lock(), nullptr);

    EXPECT_FALSE(MarkTornDown(nullptr));
    o->release();
}

TEST(TMarkTornDown, SetterRunsInsideAFreshPool) {
    auto* o = static_cast<RVTestPoolCheckingTearable*>((new RVTestPoolCheckingTearable)->init());
    // Catches the temporary if MarkTornDown has no pool of its own. It would then still be alive
    // at the check, and the count would stay at its old value.
    QOAutoreleasePool outer;
    int before = RVTestCounted::sDeallocs;
    EXPECT_FALSE(MarkTornDown(o));
    EXPECT_EQ(RVTestCounted::sDeallocs, before + 1);
    o->release();
}

} // namespace
