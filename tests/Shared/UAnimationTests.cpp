/*
 * Checks that a duration is stretched by its factor only while a stored switch is on and Shift is
 * held without another of the main modifiers, and that the double-click duration follows the event
 * state. Flags and interval are global, set just before the call that reads them, so the tests put
 * them back afterwards.
 */
#include "Shared/UAnimation.h"

#include "Platform/Toolkit/QOEventState.h"
#include "PreferenceStoreTestSupport.h"
#include "Shared/RV_TUserDefaults.h"

#include <gtest/gtest.h>

namespace {

class UAnimationSlowMo : public rovantest::prefs::PreferenceStoreFixture {
protected:
    void TearDown() override {
        QOEventSetCurrentModifierFlags(0);
        PreferenceStoreFixture::TearDown();
    }
};

TEST_F(UAnimationSlowMo, StretchesOnlyWithTheSwitchOnAndShiftAloneOfTheFourModifiers) {
    const auto kSlowAnimation = rovantest::prefs::ID(27);
    struct Case {
        bool enabled;
        uint64_t flags;
        double expected;
    } cases[] = {
        {true, QOEventModifierFlagShift, 2.5},
        {true, QOEventModifierFlagShift | QOEventModifierFlagCapsLock, 2.5}, // other flags do not matter
        {true, QOEventModifierFlagShift | QOEventModifierFlagCommand, 0.25},
        {true, QOEventModifierFlagOption, 0.25},
        {true, 0, 0.25},
        {false, QOEventModifierFlagShift, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << " flags 0x" << std::hex << c.flags);
        RV_TUserDefaults::setBool_forRegID(c.enabled, kSlowAnimation);
        QOEventSetCurrentModifierFlags(c.flags);
        // With the factor 10, 0.25 becomes 2.5; the debug-only variant must stay at 0.25 even in
        // the rows that stretch.
        EXPECT_DOUBLE_EQ(UAnimation::DurationAllowingSlowMo(0.25, 10), c.expected);
        EXPECT_DOUBLE_EQ(UAnimation::DurationAllowingSlowMoDebugOnly(0.25, 10), 0.25);
    }
}

TEST(UAnimationDoubleClick, DurationIsTheEventStatesInterval) {
    QOEventSetDoubleClickInterval(0.7);
    EXPECT_DOUBLE_EQ(DoubleClickDuration(), 0.7);
    QOEventSetDoubleClickInterval(0.4);
}

} // namespace
