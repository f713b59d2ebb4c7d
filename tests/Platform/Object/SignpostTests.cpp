// Signposts: the per-log switch and ids made from pointers.
#include "Platform/Object/QOLog.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Collects what the log emits in records, through a sink that holds a pointer to this fixture.
// TearDown therefore has to replace the sink before the fixture is destroyed, and it switches
// signposts back on for the log.
class SignpostTest : public ::testing::Test {
protected:
    void SetUp() override {
        QOLogSetSinkForTesting([this](const QOLogRecord& r) { records.push_back(r); });
    }
    void TearDown() override {
        QOLogSetSinkForTesting({});
        QOSignpostSetEnabled(log, true);
    }
    QOLogRef log = QOLogCreate("com.rovan.tests", "signposts");
    std::vector<QOLogRecord> records;
};

TEST_F(SignpostTest, ADisabledLogRecordsNoSignpostsButStillLogsMessages) {
    EXPECT_TRUE(QOSignpostEnabled(log));
    QOLogRef other = QOLogCreate("com.rovan.tests", "other");
    QOSignpostSetEnabled(log, false);
    EXPECT_FALSE(QOSignpostEnabled(log));
    EXPECT_TRUE(QOSignpostEnabled(other)); // the switch is per log
    {
        // The braces end the interval while signposts are still off, so its begin, the event and
        // its end all have to be missing when records is checked.
        QOSignpostInterval interval(log, "load");
        QOSignpostEvent(log, interval.id(), "tick");
    }
    EXPECT_TRUE(records.empty());
    QOLogInfo(log, "plain");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].isSignpost);

    QOSignpostSetEnabled(log, true);
    QOSignpostIntervalBegin(log, 7, "load");
    QOSignpostIntervalEnd(log, 7, "load");
    // The plain message is records[0], so the begin is at index 1 and the end at index 2. The size
    // is asserted first because a missing record would make the indexing invalid.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].signpostType, QOSignpostType::IntervalBegin);
    EXPECT_EQ(records[2].signpostID, 7u);
}

TEST_F(SignpostTest, IdsFromPointersAreStablePerPointerAndNullForNull) {
    // Both variables are alive at once, so their addresses are certain to differ.
    int a = 0, b = 0;
    EXPECT_EQ(QOSignpostIDMakeWithPointer(log, &a), QOSignpostIDMakeWithPointer(log, &a));
    EXPECT_NE(QOSignpostIDMakeWithPointer(log, &a), QOSignpostIDMakeWithPointer(log, &b));
    EXPECT_NE(QOSignpostIDMakeWithPointer(log, &a), kQOSignpostIDNull);
    EXPECT_EQ(QOSignpostIDMakeWithPointer(log, nullptr), kQOSignpostIDNull);
}

} // namespace
