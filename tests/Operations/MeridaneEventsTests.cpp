// The requests to the file manager application as a receiver on the test's own bus records them:
// each request's class, id and parameters in order with their types and values; what happens when
// no file manager runs or the send fails; and reading a received event's parameters.
#include "Operations/StMEDesc.h"
#include "Operations/TNodeOperations.h"
#include "Operations/UMeridaneEvents.h"

#include "Platform/Events/MEEvents.h"
#include "Platform/Toolkit/QOApplication.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "support/AlertSupport.h"
#include "support/MeridaneEventSupport.h"
#include "support/PrivateBusSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The size is asked first and the string filled to that size, so zero bytes inside the data are
// kept. A descriptor without data gives an empty string.
std::string Bytes(const MEDesc& desc) {
    std::string out(MEGetDescDataSize(&desc), '\0');
    MEGetDescData(&desc, out.data(), out.size());
    return out;
}

// A descriptor as text: "type:bytes", a list as "list[item,item]", a boolean as bool:0 or bool:1.
std::string Describe(const MEDesc& desc) {
    // A list is taken apart before its bytes are read, because its items need their own types in
    // the text. A nested list works too, since each item comes back through this function.
    if (desc.descriptorType == kMETypeList) {
        long count = 0;
        MECountItems(&desc, &count);
        std::string out = "list[";
        // Items are numbered from 1, so the loop runs up to and including the count.
        for (long i = 1; i <= count; ++i) {
            StMEDesc item;
            // The wild card keeps the item in the type it was stored with. Asking for a fixed type
            // would convert it and hide a wrong type from the test.
            MEGetNthDesc(&desc, i, kMETypeWildCard, &item);
            out += (i > 1 ? "," : "") + Describe(item);
        }
        return out + "]";
    }
    // A boolean without bytes reads as bool:-1, which matches neither true nor false. With one
    // byte of 1 the text is bool:1.
    const std::string bytes = Bytes(desc);
    if (desc.descriptorType == kMETypeBoolean)
        return "bool:" + std::to_string(bytes.empty() ? -1 : int(bytes[0]));
    return rovantest::FourCCText(desc.descriptorType) + ":" + bytes;
}

// One event as it arrived: "clas/id" then each parameter "keyword=descriptor", in order.
std::string Describe(const MEDesc& event, bool) {
    // The unnamed bool is never read; it tells this overload, for whole events, from the one above
    // for single descriptors.
    MEEventAttributes attributes;
    MEGetEventAttributes(&event, &attributes);
    std::string out =
        rovantest::FourCCText(attributes.eventClass) + "/" + rovantest::FourCCText(attributes.eventID);
    std::vector<MEKeyword> keywords;
    MEGetParamKeywords(&event, &keywords);
    // The text follows the order in which the keywords are listed, so a comparison with an
    // expected string also checks the order of the parameters.
    for (MEKeyword keyword : keywords) {
        StMEDesc param;
        MEGetParamDesc(&event, keyword, kMETypeWildCard, &param);
        out += " " + rovantest::FourCCText(keyword) + "=" + Describe(param);
    }
    return out;
}

// The node's URL passes through a descriptor, giving the bytes without a type. Tests put "furl:"
// in front to match what Describe writes for a file URL.
std::string URLOf(const TRENode& node) {
    StMEDesc desc(node.URL().get());
    return Bytes(desc);
}

// SetUp makes the nodes but starts no receiver. A test that wants a file manager calls
// StartReceiver itself; one that doesn't finds the name without an owner.
class MeridaneEvents : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves the alert recorder and the server unset. TearDown still runs then,
        // and resetting an empty pointer does nothing.
        if (rovantest::UsePrivateSessionBus().empty()) GTEST_SKIP() << "no dbus-daemon";
        fDir.file("a.txt", "a");
        fDir.file("with space.txt", "b");
        fDir.dir("Folder");
        fA = nodetest::NodeAt(fDir / "a.txt");
        fB = nodetest::NodeAt(fDir / "with space.txt");
        fFolder = nodetest::NodeAt(fDir / "Folder");
        fAlerts = std::make_unique<rovantest::AlertRecorder>();
    }
    void TearDown() override {
        // The forced send status is not part of the fixture, so it is cleared here even when an
        // assertion ended the test early. Otherwise the next test's sends would get it.
        MESetSendStatusForTesting(std::nullopt);
        fAlerts.reset();
        // The server's handler writes to fReceived, which is declared after fServer and so would
        // be destroyed first. Ending the server here keeps the list alive for as long as the
        // handler can run.
        fServer.reset();
    }
    // A receiver of our own owning the file manager's name on the test's bus.
    void StartReceiver() {
        bool owned = false;
        fServer = std::make_unique<MEEventServer>(
            UMeridaneEvents::kRovanBundleIdentifier,
            [this](const MEDesc& event) { fReceived.push_back(Describe(event, true)); },
            [&owned](bool isOwned) { owned = isOwned; });
        ASSERT_TRUE(fServer->start());
        // Starting does not yet mean owning the name: the answer comes through the callback as the
        // run loop turns. A request sent before that could find no file manager.
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return owned; }, 30));
    }
    // Sends the request and answers the event the receiver recorded.
    std::string Received(const std::function<void()>& request) {
        // Earlier events are dropped first, so the front of the list belongs to this request.
        fReceived.clear();
        request();
        // When no event comes within the limit the answer is "nothing", which shows up as a plain
        // mismatch in the caller's comparison.
        if (!rovantest::SpinMainRunLoopUntil([&] { return !fReceived.empty(); }, 30)) return "nothing";
        return fReceived.front();
    }

    rovantest::TempDir fDir;
    TRENode fA, fB, fFolder;
    std::unique_ptr<rovantest::AlertRecorder> fAlerts;
    std::unique_ptr<MEEventServer> fServer;
    std::vector<std::string> fReceived;
};

TEST_F(MeridaneEvents, EachRequestArrivesWithItsExactParameters) {
    StartReceiver();
    const std::string a = "furl:" + URLOf(fA), b = "furl:" + URLOf(fB), folder = "furl:" + URLOf(fFolder);
    // With an empty URL the expected texts below would still look well formed, so that case is
    // ruled out first.
    ASSERT_NE(a, "furl:");
    // The URL's whitespace is escaped: the descriptor is one token.
    EXPECT_EQ(b.find(' '), std::string::npos);
    EXPECT_NE(b.find("with%20space.txt"), std::string::npos);

    // The placement is a list with a single point in it, made of two 32-bit numbers (10 and 20),
    // eight bytes in all.
    StMEDesc placement;
    ASSERT_EQ(MECreateList(&placement), 0);
    StMEDesc point;
    const int32_t xy[2] = {10, 20};
    ASSERT_EQ(MECreateDesc('QDpt', xy, sizeof xy, &point), 0);
    ASSERT_EQ(MEAppendDesc(&placement, &point), 0);

    // Requests are stored as functions and run later, inside Received, after it has cleared the
    // list of events.
    struct Case {
        const char* what;
        std::function<void()> request;
        std::string expected;
    };
    // One node travels as a plain descriptor and two as a list, so {fA} gives "furl:..." and {fA,
    // fB} gives "list[furl:...,furl:...]". The null placement of the first move adds no pplt
    // parameter.
    const Case cases[] = {
        {"move of one node",
         [&] { TNodeOperations::SendMoveMeridaneEventToRovan(fFolder, {fA}, StMEDesc::KNullDesc()); },
         "core/move ----=" + a + " insh=" + folder + " lrdy=bool:1 rmfl=bool:0"},
        {"move of two nodes with a placement",
         [&] {
             TNodeOperations::SendMoveMeridaneEventToRovan(fFolder, {fA, fB}, placement);
         },
         "core/move ----=list[" + a + "," + b + "] insh=" + folder +
             " lrdy=bool:1 rmfl=bool:0 pplt=" + Describe(placement)},
        {"copy, a node without a URL left out",
         [&] {
             // Three nodes go in and two come out, in their old order: the empty node in the
             // middle leaves no gap or null item.
             TNodeOperations::SendCopyMeridaneEventToRovan({fA, TRENode(), fB}, fFolder);
         },
         "core/clon ----=list[" + a + "," + b + "] insh=" + folder},
        {"duplicate", [&] { TNodeOperations::SendDuplicateMeridaneEventToRovan({fB}); },
         "core/clon ----=" + b},
        {"to the Trash",
         [&] {
             TNodeOperations::SendDeleteMeridaneEventToRovan({fA, fB}, false);
         },
         "core/delo ----=list[" + a + "," + b + "] lrdy=bool:1 rmfl=bool:0 immd=bool:0"},
        {"deleted at once", [&] { TNodeOperations::SendDeleteMeridaneEventToRovan({fA}, true); },
         "core/delo ----=" + a + " lrdy=bool:1 rmfl=bool:0 immd=bool:1"},
        {"download", [&] { TNodeOperations::SendDownloadMeridaneEventToRovan({fA}); }, "aevt/dwnl ----=" + a},
        // No nodes: the direct object is the empty descriptor.
        {"download of nothing", [&] { TNodeOperations::SendDownloadMeridaneEventToRovan({}); },
         "aevt/dwnl ----=null:"},
    };
    // The beep count runs on through the process, so the test compares it with its starting value
    // and not with zero.
    const long beeps = QOApp->_beepCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Received(c.request), c.expected);
    }
    EXPECT_EQ(QOApp->_beepCount(), beeps);
    EXPECT_EQ(fAlerts->Count(), 0u);
}

TEST_F(MeridaneEvents, WithoutAFileManagerTheSystemBeepsAndSaysNothing) {
    int32_t pid = 0;
    EXPECT_FALSE(UMeridaneEvents::GetAddressOfRovan(pid));
    StMEDesc event;
    // A failed lookup gives -1 and leaves the event as a null descriptor, so there is nothing half
    // made to send.
    EXPECT_EQ(UMeridaneEvents::MakeEventForRovan('core', 'move', event), -1);
    EXPECT_EQ(event.descriptorType, kMETypeNull);

    const long beeps = QOApp->_beepCount();
    TNodeOperations::SendDeleteMeridaneEventToRovan({fA}, false);
    TNodeOperations::SendMoveMeridaneEventToRovan(fFolder, {fA}, StMEDesc::KNullDesc());
    // Draining the loop lets work queued by the two requests finish, so a late beep or alert would
    // be counted.
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(QOApp->_beepCount(), beeps + 2);
    EXPECT_EQ(fAlerts->Count(), 0u);
}

TEST_F(MeridaneEvents, AFailedSendShowsTheStandardMessageExceptForACancel) {
    StartReceiver();
    int32_t pid = 0;
    ASSERT_TRUE(UMeridaneEvents::GetAddressOfRovan(pid));
    // The receiver runs inside the test, so the process found behind the file manager's name is
    // this one.
    EXPECT_EQ(pid, int32_t(getpid()));

    // A status of -128 is the cancel: no message may appear, even after the loop has been drained.
    MESetSendStatusForTesting(-128);
    TNodeOperations::SendDuplicateMeridaneEventToRovan({fA});
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(fAlerts->Count(), 0u);

    // Any alert counted from here on comes from -600, as the cancel left the count at 0.
    MESetSendStatusForTesting(-600);
    TNodeOperations::SendDuplicateMeridaneEventToRovan({fA});
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return fAlerts->Count() == 1; }, 30));
    MESetSendStatusForTesting(std::nullopt);
    // Neither event went out: the first to arrive is the one sent now.
    EXPECT_EQ(Received([&] { TNodeOperations::SendDownloadMeridaneEventToRovan({fA}); }),
              "aevt/dwnl ----=furl:" + URLOf(fA));
}

TEST(StMEDesc, GetParamDescDetailsReadsOptionalRequiredAndRecordParameters) {
    StMEDesc event;
    {
        // The target is gone at the end of this block while the event is used further on, so the
        // event must not depend on it.
        StMEDesc target = StMEDesc::FromPID(1);
        ASSERT_EQ(MECreateEvent('core', 'move', &target, kMEAutoGenerateReturnID, 0, &event), 0);
    }
    StMEDesc record, window;
    // These three bytes are no real record contents; the cases below look at the type alone.
    ASSERT_EQ(MECreateDesc(kMETypeRecord, "rec", 3, &record), 0);
    const int32_t number = 3;
    ASSERT_EQ(MECreateDesc(kMETypeSInt32, &number, sizeof number, &window), 0);
    MEPutParamDesc(&event, 'reco', &record);
    MEPutParamDesc(&event, 'wNum', &window);

    struct Case {
        MEKeyword keyword;
        DescType desired;
        bool optional;
        int32_t thrown; // 0: nothing thrown
        DescType type;
    };
    // A missing parameter is forgiven when optional and throws -1701 when required. Being optional
    // does not excuse a present one of the wrong type: the record read as a 32-bit number throws
    // -1700 either way. The 32-bit number read as 64-bit is converted.
    const Case cases[] = {
        {'wNum', kMETypeWildCard, false, 0, kMETypeSInt32},
        {'wNum', kMETypeSInt64, false, 0, kMETypeSInt64},
        {'gone', kMETypeWildCard, true, 0, kMETypeNull},
        {'gone', kMETypeWildCard, false, -1701, kMETypeNull},
        {'reco', kMETypeSInt32, true, -1700, kMETypeNull},
        {'reco', kMETypeFileURL, false, -1700, kMETypeNull},
        {'reco', kMETypeWildCard, false, 0, kMETypeRecord},
        {'reco', kMETypeList, false, -1700, kMETypeNull}, // allowed past the check; not convertible
        {'reco', kMETypeRecord, false, 0, kMETypeRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rovantest::FourCCText(c.keyword) + " as " + rovantest::FourCCText(c.desired));
        StMEDesc out(true); // whatever it held is replaced
        int32_t thrown = 0;
        try {
            out.GetParamDescDetails(event, c.keyword, c.desired, c.optional);
        } catch (int32_t status) {
            thrown = status;
        }
        EXPECT_EQ(thrown, c.thrown);
        // After a throw the type must be null and not boolean, so a failed read does not leave the
        // old value behind.
        EXPECT_EQ(out.descriptorType, c.type);
    }
}

TEST(StMEDesc, CopiesDuplicateAndTheNullDescriptorIsShared) {
    // Both calls must give the same address, since callers pass this one object wherever they have
    // no descriptor.
    EXPECT_EQ(&StMEDesc::KNullDesc(), &StMEDesc::KNullDesc());
    EXPECT_EQ(StMEDesc::KNullDesc().descriptorType, kMETypeNull);
    EXPECT_EQ(StMEDesc::KNullDesc().dataHandle, nullptr);

    StMEDesc yes(true);
    StMEDesc copy(yes);
    EXPECT_EQ(copy.descriptorType, kMETypeBoolean);
    // The copy has a handle of its own. That is why assigning false to it below leaves the first
    // descriptor at true.
    EXPECT_NE(copy.dataHandle, yes.dataHandle);
    EXPECT_EQ(Bytes(copy), std::string(1, '\1'));
    copy.Assign(false);
    EXPECT_EQ(Bytes(copy), std::string(1, '\0'));
    EXPECT_EQ(Bytes(yes), std::string(1, '\1'));

    // An items descriptor of no nodes, or of one node without a URL, stays empty.
    StMEDesc none(TRENodeVector{}, StMEDesc::ForRecording{});
    EXPECT_EQ(none.descriptorType, kMETypeNull);
    // The vector holds one node here, yet the node has no URL, so the result is the same as for an
    // empty vector.
    StMEDesc nil(TRENodeVector{TRENode()}, StMEDesc::ForRecording{});
    EXPECT_EQ(nil.descriptorType, kMETypeNull);
}

} // namespace
