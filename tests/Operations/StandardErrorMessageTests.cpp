// The standard error messages: which texts a status code about a node gives, and how a message
// reaches the main thread.
#include "Operations/UAlerts.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QOLog.h"
#include "Shared/CallOnMainThread.h"
#include "support/AlertSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Looks the key up in localization table 1 and falls back to the key itself when the lookup gives
// null, so a missing entry appears in a failed comparison as the bare key.
TString Text(const char* key) {
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(TString(key), LocalizationTable(1)));
    return text.get() ? TString(text.get()) : TString(key);
}

// Fills at most two of the five argument slots. The rest get NotProvided, which differs from an
// empty TString: the tests for the nil node pass TString() as a0 to mean a name that is there but
// empty.
TString Filled(const char* key, const TString& a0, const TString& a1 = TString::NotProvided()) {
    const TString& none = TString::NotProvided();
    return TString::WithFormat(Text(key), a0, a1, none, none, none);
}

TString Number(int status) {
    return TAsSimpleNumber().FormatAsString(status);
}

// The node is built before the pool drains at return, so the autoreleased string and URL are still
// alive while the constructor reads them.
TRENode ErrorMessageNodeAt(const std::filesystem::path& path) {
    QOAutoreleasePool pool;
    return TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())));
}

TEST(StandardErrorMessages, TextsByStatusCode) {
    rovantest::TempDir dir;
    dir.file("Report.txt");
    const TRENode node = ErrorMessageNodeAt(dir / "Report.txt");
    const TString name("Report.txt");
    // Read from the node because the volume's name depends on where the temporary directory lies.
    const TString volume = node.GetVolume().Name();
    const TString none;
    struct Case {
        int status;
        TString mainText;
        TString subText;
    };
    // Rows with `none` expect an empty sub text. Codes such as 0, -43 and -1069 expect the general
    // pair: NE1, and NE2 filled with the number.
    const Case cases[] = {
        {-70, Text("NE9"), Filled("NE10", Number(-70))},
        {-33, Filled("NE3", name), Text("NE4")},
        {-34, Filled("NE5", volume), Text("NE6")},
        {-35, Filled("NE7", volume), Filled("NE8", Number(-35))},
        {-45, Filled("NE17", name), Text("NE18")},
        {-47, Filled("NE19", name), Text("NE20")},
        {-48, Text("NE21"), Text("NE22")},
        {-5000, Text("NE23"), Text("NE24")},
        {-120, Text("NE25"), Text("NE26")},
        {-1311, Filled("NE31", name), none},
        {-1068, Text("NE33"), Filled("NE34", Number(-1068))},
        {-1070, Text("NE33"), Filled("NE34", Number(-1070))},
        // -1069 sits between two neighbours of the network range, and is not one of them.
        {-1069, Text("NE1"), Filled("NE2", Number(-1069))},
        {41, Filled("N144", name), none},
        {-5044, Filled("NE46", name), Text("NE47")},
        {-8064, Filled("NE78", name), none},
        {-8081, Text("NE42"), Text("NE43")},
        {-10826, Filled("LA30", name), Text("LA32")},
        {-15266, Filled("NE42.1", name), none},
        {0, Text("NE1"), Filled("NE2", Number(0))},
        {-43, Text("NE1"), Filled("NE2", Number(-43))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Both outputs start with old text, so a row with an empty sub text, such as -1311, proves
        // that the call overwrites the string and does not just leave it alone.
        TString mainText("stale"), subText("stale");
        UAlerts::GetStandardErrorMessage(c.status, node, mainText, subText);
        EXPECT_EQ(mainText, c.mainText);
        EXPECT_EQ(subText, c.subText);
    }
}

// Without a node there is no name to put in, and some codes switch to another key: -15266 gives
// NE42 here but NE42.1 with a named node, and -10826 gives LA31 instead of LA30 while its sub text
// stays LA32.
TEST(StandardErrorMessages, RowsThatDependOnTheNilNode) {
    struct Case {
        int status;
        const char* nilKey;
        const char* subKey;
    };
    for (const Case& c :
         {Case{-15266, "NE42", nullptr}, Case{-10660, "LA41", nullptr}, Case{-10818, "N146", nullptr},
          Case{-10825, "N147", nullptr}, Case{-10826, "LA31", "LA32"}, Case{-10828, "LA35.1", nullptr}}) {
        SCOPED_TRACE(c.status);
        TString mainText, subText;
        UAlerts::GetStandardErrorMessage(c.status, TRENode::kNilNode, mainText, subText);
        EXPECT_EQ(mainText, Filled(c.nilKey, TString()));
        EXPECT_EQ(subText, c.subKey ? Text(c.subKey) : TString());
    }
}

class UserMessages : public ::testing::Test {
protected:
    struct ShownMessage {
        TString mainText;
        TString subText;
        bool onMainThread;
    };
    // The alerts shown so far, each as the message it told.
    std::vector<ShownMessage> Shown() const {
        // Built anew on each call, so a test must call Shown() again to see later alerts, and an
        // element of the result must not be kept by reference past its expression.
        std::vector<ShownMessage> shown;
        for (const QOAlertRecord& r : fAlerts.Records())
            shown.push_back(
                {TString(r.messageText.c_str()), TString(r.informativeText.c_str()), r.onMainThread});
        return shown;
    }
    rovantest::AlertRecorder fAlerts;
};

// Adds nothing to the fixture; the separate suite name lets a gtest filter pick out the test that
// uses a second thread.
class UserMessagesTsan : public UserMessages {};

TEST_F(UserMessagesTsan, AQueuedMessageIsShownOnTheMainThread) {
    // From the main thread it is shown before the call returns.
    UAlerts::DisplayStdError(TString("Now"), TString("here"));
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_TRUE(Shown()[0].onMainThread);

    std::thread worker([] {
        UAlerts::DisplayStdError(-48, TRENode::kNilNode, false);
        UAlerts::DisplayStdError(-128, TRENode::kNilNode, false);
    });
    worker.join();
    // The worker has finished both calls, yet the count is still 1: its messages wait for the main
    // run loop, which has not turned since.
    EXPECT_EQ(Shown().size(), 1u);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([this] { return Shown().size() == 2; }));
    EXPECT_TRUE(Shown()[1].onMainThread);
    EXPECT_EQ(Shown()[1].mainText, Text("NE21"));
    // Gives a message for -128 the chance to appear, had one been queued; without this turn the
    // last check could pass too early.
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(Shown().size(), 2u); // the cancellation showed nothing
}

// With true as the last argument the alert is recorded before the call returns, so no run-loop
// turn is needed here. The code -128 is silent in this mode too, which leaves -61 as the first
// record.
TEST_F(UserMessages, AtOnceAndThePermissionMessage) {
    UAlerts::DisplayStdError(-128, TRENode::kNilNode, true);
    EXPECT_TRUE(Shown().empty());
    UAlerts::DisplayStdError(-61, TRENode::kNilNode, true);
    UAlerts::DisplayPermissionError(TRENode::kNilNode);
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_EQ(Shown()[0].mainText, Text("NE23"));
    EXPECT_EQ(Shown()[1].mainText, Filled("NE57", TString()));
    EXPECT_EQ(Shown()[1].subText, Text("NE58"));
}

} // namespace
