// The log handles, the capturing sink, signposts, the journal encoding and the exception hooks.
#include "Platform/Object/QOException.h"
#include "Platform/Object/QOLog.h"
#include "Shared/DebugPrint.h"
#include "Shared/TRef.h"
#include "Shared/TRunAfter.h"
#include "tests/support/RunLoopSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

struct CapturedLog {
    std::vector<QOLogRecord> records;
    CapturedLog() {
        QOLogSetSinkForTesting([this](const QOLogRecord& r) { records.push_back(r); });
    }
    ~CapturedLog() { QOLogSetSinkForTesting(nullptr); }
};

TEST(LoggingHandles, FourCategoriesOfOneSubsystemMadeOnce) {
    struct {
        QOLogRef log;
        const char* category;
    } cases[] = {{__RovanLogGeneral(), "General"},
                 {__RovanLogWaveloUI(), "WaveloUI"},
                 {__RovanLogStorlink(), "Storlink"},
                 {__RovanLogPresselClick(), "PresselClick"}};
    for (const auto& c : cases) {
        ASSERT_NE(c.log, nullptr);
        EXPECT_EQ(c.log->subsystem, "com.meridane.Rovan");
        EXPECT_EQ(c.log->category, c.category);
        EXPECT_EQ(QOLogCreate("com.meridane.Rovan", c.category), c.log);
    }
    EXPECT_EQ(__RovanLogGeneral(), __RovanLogGeneral());
}

TEST(LoggingSink, RecordsCarryLevelTextAndSignpostIntervals) {
    CapturedLog captured;
    EXPECT_EQ(QOLogCurrentDestination(), QOLogDestination::Sink);
    QOLogError(__RovanLogStorlink(), "100% %s %n done");
    QOLogDebug(__RovanLogGeneral(), "quiet");
    QOSignpostID id = 0;
    {
        QOSignpostInterval interval(__RovanLogWaveloUI(), "Populate");
        id = interval.id();
    }
    ASSERT_EQ(captured.records.size(), 4u);
    EXPECT_EQ(captured.records[0].level, QOLogLevel::Error);
    EXPECT_EQ(captured.records[0].category, "Storlink");
    EXPECT_EQ(captured.records[0].message, "100% %s %n done"); // never read as a format
    EXPECT_EQ(captured.records[1].level, QOLogLevel::Debug);
    EXPECT_NE(id, kQOSignpostIDNull);
    EXPECT_NE(id, kQOSignpostIDInvalid);
    EXPECT_EQ(captured.records[2].signpostType, QOSignpostType::IntervalBegin);
    EXPECT_EQ(captured.records[3].signpostType, QOSignpostType::IntervalEnd);
    for (int i : {2, 3}) {
        EXPECT_TRUE(captured.records[i].isSignpost);
        EXPECT_EQ(captured.records[i].signpostID, id);
        EXPECT_EQ(captured.records[i].signpostName, "Populate");
    }
    EXPECT_NE(QOSignpostIDGenerate(__RovanLogGeneral()), QOSignpostIDGenerate(__RovanLogGeneral()));
}

TEST(LoggingDestination, StandardErrorLineWithoutJournal) {
    if (QOLogCurrentDestination() != QOLogDestination::StandardError) GTEST_SKIP() << "journal present";
    testing::internal::CaptureStderr();
    QOLogError(__RovanLogPresselClick(), "50% %d");
    QOLogMessage("plain line\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "com.meridane.Rovan[PresselClick] error: 50% %d\nplain line\n");
}

// In a child whose ROVAN_LOG_LEVEL the test chose: the lines written for one record of each
// level, compared with what ROVAN_TEST_WRITES_INFO and ROVAN_TEST_WRITES_DEBUG say; a setting
// changed after the first such record is not read again. Exit 0 when they match.
void LogOneRecordOfEachLevel() {
    const bool info = std::string(std::getenv("ROVAN_TEST_WRITES_INFO")) == "1";
    const bool debug = std::string(std::getenv("ROVAN_TEST_WRITES_DEBUG")) == "1";
    testing::internal::CaptureStderr();
    QOLogInfo(__RovanLogGeneral(), "an info");
    QOLogDebug(__RovanLogGeneral(), "a debug");
    QOLogError(__RovanLogGeneral(), "an error");
    QOLogWithLevel(__RovanLogGeneral(), QOLogLevel::Default, "a default");
    QOSignpostEvent(__RovanLogGeneral(), QOSignpostIDGenerate(__RovanLogGeneral()), "Marker", "a signpost");
    setenv("ROVAN_LOG_LEVEL", info ? "" : "debug", 1);
    QOLogInfo(__RovanLogGeneral(), "later");
    std::string expected;
    if (info) expected += "com.meridane.Rovan[General] info: an info\n";
    if (debug) expected += "com.meridane.Rovan[General] debug: a debug\n";
    expected += "com.meridane.Rovan[General] error: an error\ncom.meridane.Rovan[General] default: a default\n";
    if (info) expected += "com.meridane.Rovan[General] info: later\n";
    // A signpost is a tracing record: a line of its own only when debug lines are written.
    std::string written = testing::internal::GetCapturedStderr();
    const size_t signpost = written.find("a signpost");
    if ((signpost != std::string::npos) != debug) _exit(1);
    if (signpost != std::string::npos) {
        const size_t begin = written.rfind('\n', signpost), end = written.find('\n', signpost);
        written.erase(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1) + 1);
    }
    _exit(written == expected ? 0 : 1);
}

// Info and debug lines are written only when ROVAN_LOG_LEVEL asks for them ("info": info lines,
// "debug": both); the other levels always are. A capturing sink still receives every record.
TEST(LoggingDestination, InfoAndDebugLinesOnlyWhenTheSettingAsks) {
    if (QOLogCurrentDestination() != QOLogDestination::StandardError) GTEST_SKIP() << "journal present";
    const struct {
        const char* setting;
        bool info, debug;
    } cases[] = {
        {"", false, false},     {"info", true, false},     {"debug", true, true},
        {"DEBUG", false, false}, {"verbose", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(rovantest::RunInChild(LogOneRecordOfEachLevel,
                                        {{"ROVAN_LOG_LEVEL", c.setting},
                                         {"ROVAN_TEST_WRITES_INFO", c.info ? "1" : "0"},
                                         {"ROVAN_TEST_WRITES_DEBUG", c.debug ? "1" : "0"}}),
                  0);
    }
    CapturedLog captured;
    QOLogDebug(__RovanLogGeneral(), "captured");
    ASSERT_EQ(captured.records.size(), 1u);
}

TEST(LoggingDestination, JournalRecordUsesBinaryFieldsForMultiLineText) {
    QOLogRecord record;
    record.subsystem = "com.meridane.Rovan";
    record.category = "General";
    record.level = QOLogLevel::Fault;
    record.message = "one\ntwo";
    std::string datagram = QOLogEncodeJournalRecord(record);
    std::string binaryMessage = std::string("MESSAGE\n") + '\x07' + std::string(7, '\0') + "one\ntwo\n";
    EXPECT_EQ(datagram.substr(0, binaryMessage.size()), binaryMessage);
    EXPECT_NE(datagram.find("\nPRIORITY=2\n"), std::string::npos);
    EXPECT_NE(datagram.find("\nQO_SUBSYSTEM=com.meridane.Rovan\n"), std::string::npos);
    EXPECT_NE(datagram.find("\nQO_CATEGORY=General\n"), std::string::npos);

    record.message = "single\n"; // a trailing line feed is not part of the journal's message
    EXPECT_EQ(QOLogEncodeJournalRecord(record).rfind("MESSAGE=single\nPRIORITY=2\n", 0), 0u);
}

// Spins the main run loop until a raised platform exception surfaces; answers it.
TQORef<QOException> CatchOnMain(double seconds = 30.0) {
    TQORef<QOException> caught;
    try {
        rovantest::SpinMainRunLoopUntil([] { return false; }, seconds);
    } catch (const QORaisedException& raised) {
        caught = raised.exception();
    }
    return caught;
}

TEST(LoggingAbort, LogAndAbortRaisesAgainOnMainFromAnyThreadTsan) {
    TAutoRef<QOException*> exception(
        (new QOException)
            ->initWithName_reason_userInfo(QOSTR("RovanKitTest"), QOSTR("worker failed"), nullptr));
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        LogAndAbort(exception.get());
        returned = true;
    });
    worker.join();
    EXPECT_TRUE(returned); // returns at once, without waiting for the main thread
    TQORef<QOException> caught = CatchOnMain();
    ASSERT_TRUE(caught);
    EXPECT_EQ(caught.get(), exception.get());

    // On the main thread too it is raised later, from the run loop, not inside the call.
    EXPECT_NO_THROW(LogAndAbort(exception.get()));
    EXPECT_EQ(CatchOnMain().get(), exception.get());

    EXPECT_NO_THROW(LogWithoutAbort(exception.get()));
    EXPECT_NO_THROW(LogAndAbort(nullptr));
    EXPECT_FALSE(CatchOnMain(0.2));
}

TEST(LoggingAbort, TheRaiseOutlivesTheCancelOfEveryPendingCall) {
    // The library's final teardown cancels every pending delayed call; an exception handed on
    // just before it must still surface.
    TAutoRef<QOException*> exception(
        (new QOException)->initWithName_reason_userInfo(QOSTR("RovanKitTest"), QOSTR("late"), nullptr));
    LogAndAbort(exception.get());
    TRunAfter::CancelAll();
    EXPECT_EQ(CatchOnMain().get(), exception.get());
}

TEST(LoggingAbort, RaisedExceptionKeepsItsObjectAcrossPools) {
    try {
        QOAutoreleasePool pool;
        QOException::raise_reason("Name", "Reason");
    } catch (const QORaisedException& raised) {
        ASSERT_NE(raised.exception(), nullptr);
        EXPECT_STREQ(raised.exception()->name()->UTF8String(), "Name");
        EXPECT_STREQ(raised.what(), "Name: Reason");
    }
}

} // namespace
