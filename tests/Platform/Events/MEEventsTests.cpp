/*
 * Checks events from creation to delivery: their attributes and target, parameters put and read by
 * keyword, the message body they travel in, and a server receiving them over a private bus. The
 * first three tests work on descriptors in memory and need no bus. The last is both sender and
 * receiver in one process, so it runs the main loop until each asynchronous step has happened.
 * Failed reads are expected to leave an empty descriptor empty.
 */
#include "Platform/Events/MEEvents.h"

#include "Platform/Object/QOLog.h"
#include "support/PrivateBusSupport.h"
#include "support/RunLoopSupport.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct HeldDesc : MEDesc {
    HeldDesc() { MEInitializeDesc(this); }
    ~HeldDesc() { MEDisposeDesc(this); }
    // Two holders of one handle would both dispose of it, so copying is ruled out.
    HeldDesc(const HeldDesc&) = delete;
};

std::string Text(const MEDesc& desc) {
    std::string out(MEGetDescDataSize(&desc), '\0');
    MEGetDescData(&desc, out.data(), out.size());
    return out;
}

// The default pid serves events that are never sent, where it only fills the target. A failed
// ASSERT leaves this helper but not the calling test.
void MakeEvent(MEDesc* event, int32_t pid = 4242) {
    HeldDesc target;
    ASSERT_EQ(MECreateProcessDesc(pid, &target), 0);
    ASSERT_EQ(MECreateEvent('core', 'move', &target, kMEAutoGenerateReturnID, kMEAnyTransactionID, event), 0);
}

TEST(MEEvents, AnEventCarriesItsTargetAndAGeneratedReturnID) {
    HeldDesc first, second;
    MakeEvent(&first, 77);
    // Same class, id and target as the first, so only the generated return ID can tell the two
    // events apart.
    MakeEvent(&second, 77);
    MEEventAttributes a, b;
    ASSERT_EQ(MEGetEventAttributes(&first, &a), 0);
    ASSERT_EQ(MEGetEventAttributes(&second, &b), 0);
    EXPECT_EQ(a.eventClass, MEEventClass('core'));
    EXPECT_EQ(a.eventID, MEEventID('move'));
    EXPECT_EQ(a.transactionID, 0);
    EXPECT_GT(a.returnID, 0);
    EXPECT_NE(a.returnID, b.returnID);

    HeldDesc target;
    ASSERT_EQ(MEGetEventTarget(&first, &target), 0);
    EXPECT_EQ(target.descriptorType, kMETypeProcessID);
    int32_t pid = 0;
    ASSERT_EQ(MEGetDescDataSize(&target), sizeof pid);
    MEGetDescData(&target, &pid, sizeof pid);
    EXPECT_EQ(pid, 77);

    // A descriptor that is not an event is refused by every event call.
    HeldDesc notAnEvent;
    ASSERT_EQ(MECreateBooleanDesc(true, &notAnEvent), 0);
    EXPECT_EQ(MEGetEventAttributes(&notAnEvent, &a), kMENotAnEventErr);
    EXPECT_EQ(MEPutParamDesc(&notAnEvent, 'lrdy', &target), kMENotAnEventErr);
    // The refused put has not turned the boolean into something else.
    EXPECT_EQ(notAnEvent.descriptorType, kMETypeBoolean);
    // Nor is an event's type with data that is not an event's.
    HeldDesc truncated;
    ASSERT_EQ(MECreateDesc(kMETypeEvent, "abc", 3, &truncated), 0);
    EXPECT_EQ(MEGetEventAttributes(&truncated, &a), kMENotAnEventErr);
}

TEST(MEEvents, ParametersArePutAndReadByKeyword) {
    HeldDesc event;
    MakeEvent(&event);
    HeldDesc url, yes, number, replaced;
    ASSERT_EQ(MECreateFileURLDesc("file:///tmp/a%20b", 17, &url), 0);
    ASSERT_EQ(MECreateBooleanDesc(true, &yes), 0);
    const int32_t seven = 7;
    ASSERT_EQ(MECreateDesc(kMETypeSInt32, &seven, sizeof seven, &number), 0);
    ASSERT_EQ(MECreateBooleanDesc(false, &replaced), 0);
    ASSERT_EQ(MEPutParamDesc(&event, kMEKeyDirectObject, &url), 0);
    ASSERT_EQ(MEPutParamDesc(&event, 'lrdy', &yes), 0);
    ASSERT_EQ(MEPutParamDesc(&event, 'wNum', &number), 0);
    // A keyword put again replaces its value and keeps its place.
    ASSERT_EQ(MEPutParamDesc(&event, 'lrdy', &replaced), 0);

    std::vector<MEKeyword> keywords;
    ASSERT_EQ(MEGetParamKeywords(&event, &keywords), 0);
    // 'lrdy' was put twice but is listed once, still between the other two, so the order is that
    // of the first put.
    EXPECT_EQ(keywords, (std::vector<MEKeyword>{kMEKeyDirectObject, 'lrdy', 'wNum'}));

    struct Case {
        MEKeyword keyword;
        DescType desired;
        int32_t status;
        DescType type;
        std::string bytes;
    };
    const int64_t sevenWide = 7;
    // The zero byte for 'lrdy' is the replacing value, as the first one was true. 'wNum' widens
    // from 4 to 8 bytes on request but does not become a boolean, and that failure differs from
    // the one for a keyword that is absent.
    const Case cases[] = {
        {kMEKeyDirectObject, kMETypeWildCard, 0, kMETypeFileURL, "file:///tmp/a%20b"},
        {kMEKeyDirectObject, kMETypeFileURL, 0, kMETypeFileURL, "file:///tmp/a%20b"},
        {'lrdy', kMETypeBoolean, 0, kMETypeBoolean, std::string(1, '\0')},
        {'wNum', kMETypeSInt64, 0, kMETypeSInt64, std::string(reinterpret_cast<const char*>(&sevenWide), 8)},
        {'wNum', kMETypeBoolean, kMECoercionFailErr, kMETypeNull, ""},
        {'pplt', kMETypeWildCard, kMEDescNotFoundErr, kMETypeNull, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&c.keyword), 4));
        HeldDesc out;
        EXPECT_EQ(MEGetParamDesc(&event, c.keyword, c.desired, &out), c.status);
        EXPECT_EQ(out.descriptorType, c.type);
        EXPECT_EQ(Text(out), c.bytes);
        DescType type = 0;
        size_t size = 99;
        // The size is asked without a desired type, so it succeeds even for the row whose coercion
        // fails; only an absent keyword is an error.
        const int32_t sized = MESizeOfParam(&event, c.keyword, &type, &size);
        if (c.status == kMEDescNotFoundErr) {
            EXPECT_EQ(sized, kMEDescNotFoundErr);
        } else {
            EXPECT_EQ(sized, 0);
            EXPECT_NE(type, kMETypeNull);
        }
    }
}

TEST(MEEvents, TheMessageBodyCarriesEveryParameter) {
    HeldDesc event;
    MakeEvent(&event);
    HeldDesc list, a, empty;
    ASSERT_EQ(MECreateList(&list), 0);
    ASSERT_EQ(MECreateFileURLDesc("file:///a", 9, &a), 0);
    ASSERT_EQ(MEAppendDesc(&list, &a), 0);
    ASSERT_EQ(MEPutParamDesc(&event, kMEKeyDirectObject, &list), 0);
    // A parameter with an empty descriptor is still present: after the trip it is found, with the
    // null type, instead of being reported missing.
    ASSERT_EQ(MEPutParamDesc(&event, 'none', &empty), 0);

    // Sinking turns a floating reference into one the test owns and releases below.
    GVariant* body = g_variant_ref_sink(MECopyMessageBodyForEvent(&event));
    ASSERT_NE(body, nullptr);
    EXPECT_STREQ(g_variant_get_type_string(body), kMEEventSignature);
    HeldDesc received;
    ASSERT_EQ(MECreateEventFromMessageBody(body, &received), 0);
    // Released before the received event is read, so the event cannot lean on the test's reference
    // to the body.
    g_variant_unref(body);

    MEEventAttributes attributes;
    ASSERT_EQ(MEGetEventAttributes(&received, &attributes), 0);
    EXPECT_EQ(attributes.eventClass, MEEventClass('core'));
    EXPECT_EQ(attributes.eventID, MEEventID('move'));
    HeldDesc items, none;
    ASSERT_EQ(MEGetParamDesc(&received, kMEKeyDirectObject, kMETypeWildCard, &items), 0);
    EXPECT_EQ(items.descriptorType, kMETypeList);
    EXPECT_EQ(Text(items), Text(list));
    ASSERT_EQ(MEGetParamDesc(&received, 'none', kMETypeWildCard, &none), 0);
    EXPECT_EQ(none.descriptorType, kMETypeNull);

    // A body of another shape is no event.
    GVariant* other = g_variant_ref_sink(g_variant_new("(ss)", "a", "b"));
    HeldDesc nothing;
    EXPECT_EQ(MECreateEventFromMessageBody(other, &nothing), kMENotAnEventErr);
    EXPECT_EQ(nothing.descriptorType, kMETypeNull);
    g_variant_unref(other);
}

// A receiver of this process on a bus of the test's own: the sender finds it by name, events
// arrive with their parameters, and a caller of another uid is refused.
TEST(MEEvents, EventsGoOverTheBusOnlyBetweenProcessesOfOneUser) {
    if (rovantest::UsePrivateSessionBus().empty()) GTEST_SKIP() << "no dbus-daemon";
    const std::string name = "com.meridane.rovan.EventsTest";
    // Declared before the server, whose callbacks refer to these variables, so they are destroyed
    // after it.
    std::vector<std::string> received;
    bool owned = false;
    MEEventServer server(
        name,
        [&](const MEDesc& event) {
            HeldDesc direct;
            MEGetParamDesc(&event, kMEKeyDirectObject, kMETypeWildCard, &direct);
            received.push_back(Text(direct));
        },
        [&](bool isOwned) { owned = isOwned; });
    ASSERT_TRUE(server.start());
    // The name is acquired through the main loop after start returns; until then a lookup by name
    // could find no owner.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return owned; }, 30));

    // No owner and no service of the name: nothing runs.
    EXPECT_TRUE(MECopyRunningApplicationPIDs("com.meridane.rovan.Nobody").empty());
    EXPECT_TRUE(MECopyRunningApplicationPIDs("not a bus name").empty());

    const std::vector<int32_t> pids = MECopyRunningApplicationPIDs(name);
    ASSERT_EQ(pids, std::vector<int32_t>{int32_t(getpid())});

    // Builds an event with one file URL and sends it twice: once asking for a reply, which must
    // fail, then without one. The status returned is that of the second.
    auto send = [&](const char* url, int32_t pid) {
        HeldDesc event, direct, reply;
        MakeEvent(&event, pid);
        MECreateFileURLDesc(url, strlen(url), &direct);
        MEPutParamDesc(&event, kMEKeyDirectObject, &direct);
        EXPECT_EQ(MESendEvent(&event, &reply, 0, kMEDefaultTimeout), kMEParamErr); // a reply is never served
        return MESendEvent(&event, &reply, kMENoReply, kMEDefaultTimeout);
    };

    // A process never found is no receiver.
    EXPECT_EQ(send("file:///lost", int32_t(getpid()) + 100000), kMEProcNotFoundErr);

    // A caller of another uid: refused, which is logged; the sender is not told.
    std::atomic<int> refusals{0};
    // Counts only refusals logged under Events, so other messages do not end the wait early.
    QOLogSetSinkForTesting([&](const QOLogRecord& record) {
        if (record.category == "Events" && record.message.find("refused") != std::string::npos) ++refusals;
    });
    // Makes this process's own events look like those of another user, so no second account is
    // needed.
    MEEventServer::SetCallerUIDForTesting(getuid() + 1);
    EXPECT_EQ(send("file:///refused", pids[0]), 0);
    // The override must stay until the refusal is logged, since the event is handled after the
    // send returns and could otherwise be accepted.
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return refusals.load() == 1; }, 30));
    MEEventServer::SetCallerUIDForTesting(std::nullopt);
    // The sink refers to the local counter and so has to be removed before the test ends.
    QOLogSetSinkForTesting({});
    EXPECT_TRUE(received.empty());

    EXPECT_EQ(send("file:///taken", pids[0]), 0);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !received.empty(); }, 30));
    // Exactly one entry, so the refused URL has not arrived late either.
    EXPECT_EQ(received, std::vector<std::string>{"file:///taken"});
}

} // namespace
