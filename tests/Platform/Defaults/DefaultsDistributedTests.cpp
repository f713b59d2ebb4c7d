// The distributed notification centre on the session bus: delivery to this process and to
// another, sender filters, coalescing while suspended, the order of a write and its notification,
// and what arrives from untrusted senders. Run under a private bus (make test); skipped without one.
#include "DefaultsTestSupport.h"

#include "Platform/Defaults/QODistributedNotificationCenter.h"
#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "support/RunLoopSupport.h"

#include <gio/gio.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace rovantest;

namespace {

// One delivered notification, copied into plain strings so a test can compare it after the
// notification itself is gone.
struct Heard {
    std::string name;
    std::string object; // "<none>" for no object
    bool hadUserInfo = false;
};

// Observers registered through observe() or pushed onto fTokens last until TearDown, which also
// runs after a failed ASSERT or a skip.
class DefaultsDistributed : public DefaultsTest {
protected:
    void SetUp() override {
        DefaultsTest::SetUp();
        // Set before the skip below, because googletest still calls TearDown after a skip in SetUp
        // and TearDown uses fCentre.
        fCentre = QODistributedNotificationCenter::defaultCenter();
        if (!fCentre->isConnectedToBus())
            GTEST_SKIP() << "no D-Bus session bus is reachable (make test runs one)";
    }
    void TearDown() override {
        // The blocks write to vectors local to the test body, which no longer exist here. The
        // observers must go before the loop is drained, or a late delivery would write to a dead
        // vector.
        for (QOObject* t : fTokens)
            fCentre->removeObserver(t);
        // The centre is shared by the tests of this process, and a test that stops at an ASSERT
        // while suspended would leave the next one suspended.
        fCentre->setSuspended(false);
        DrainMainRunLoop();
        DefaultsTest::TearDown();
    }

    // Observes and records into `into`.
    void observe(const std::string& name, const char* sender, QONotificationSuspensionBehavior behavior,
                 std::vector<Heard>& into) {
        // The block keeps a reference to `into`, so the vector must live until the token is
        // removed. The cast to a string relies on the centre delivering no other kind of object.
        fTokens.push_back(fCentre->addObserverForName_object_suspensionBehavior_usingBlock(
            Str(name), sender ? Str(sender) : nullptr, behavior, [&into](QONotification* note) {
                QOObject* o = note->object();
                into.push_back({note->name()->utf8(), o ? static_cast<QOString*>(o)->utf8() : "<none>",
                                note->userInfo() != nullptr});
            }));
    }
    void post(const std::string& name, const char* object) {
        fCentre->postNotificationName_object(Str(name), object ? Str(object) : nullptr);
    }

    QODistributedNotificationCenter* fCentre = nullptr;
    // In order of registration; SenderFiltersMatchByString picks a token by its index.
    std::vector<QOObject*> fTokens;
};

std::vector<std::string> Objects(const std::vector<Heard>& heard) {
    std::vector<std::string> out;
    for (const Heard& h : heard)
        out.push_back(h.object);
    return out;
}

} // namespace

TEST_F(DefaultsDistributed, AProcessReceivesItsOwnNotificationsLaterOnTheMainLoop) {
    QOAutoreleasePool pool;
    std::string name = UniqueName("own");
    std::vector<Heard> heard;
    observe(name, nullptr, QONotificationSuspensionBehaviorDeliverImmediately, heard);
    // A user-info dictionary is never carried, and an object that is not a string is not sent.
    fCentre->postNotificationName_object_userInfo(
        Str(name), QOSTR("key"), QODictionary::dictionaryWithObject_forKey(QOSTR("v"), QOSTR("k")));
    fCentre->postNotificationName_object(Str(name), QONumber::numberWithInt(7));
    post(name, nullptr);
    EXPECT_TRUE(heard.empty()); // never inside the post
    // Three posts give two deliveries, since the one with a number is not sent. Waiting for two
    // and then a little longer gives an unwanted third the time to show up before the exact count
    // is checked.
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return heard.size() >= 2; }));
    SpinMainRunLoopFor(0.2);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].name, name);
    EXPECT_EQ(heard[0].object, "key");
    EXPECT_FALSE(heard[0].hadUserInfo);
    EXPECT_EQ(heard[1].object, "<none>");
}

TEST_F(DefaultsDistributed, SenderFiltersMatchByString) {
    QOAutoreleasePool pool;
    std::string name = UniqueName("senders");
    std::vector<Heard> any, emptySender, alpha, otherName;
    // This observer hears every post under the name, so its count tells when all of them have
    // arrived and the other vectors can be judged.
    observe(name, nullptr, QONotificationSuspensionBehaviorDeliverImmediately, any);
    observe(name, "", QONotificationSuspensionBehaviorDeliverImmediately, emptySender); // "" is any sender
    observe(name, "alpha", QONotificationSuspensionBehaviorDeliverImmediately, alpha);
    observe(name + ".other", nullptr, QONotificationSuspensionBehaviorDeliverImmediately, otherName);
    // The local centre's form, with a filter that is not a string: it matches nothing.
    std::vector<Heard> numberFilter;
    fTokens.push_back(fCentre->addObserverForName_object_usingBlock(
        Str(name), QONumber::numberWithInt(1), [&](QONotification*) { numberFilter.push_back({}); }));

    post(name, "alpha");
    post(name, "beta");
    post(name, nullptr);
    // Begins with "alpha" without being equal to it, so a filter that compared only the beginning
    // would be caught.
    post(name, "alphabet");
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return any.size() == 4; }));
    SpinMainRunLoopFor(0.2);
    EXPECT_EQ(Objects(any), (std::vector<std::string>{"alpha", "beta", "<none>", "alphabet"}));
    EXPECT_EQ(Objects(emptySender), Objects(any));
    EXPECT_EQ(Objects(alpha), std::vector<std::string>{"alpha"});
    EXPECT_TRUE(otherName.empty());
    EXPECT_TRUE(numberFilter.empty());

    // Removing by name and sender ends only that registration.
    QOObject* alphaToken = fTokens[2];
    // The sender differs from the one registered, so this must remove nothing: the next "alpha"
    // still arrives and brings the count from 1 to 2.
    fCentre->removeObserver_name_object(alphaToken, Str(name), QOSTR("beta"));
    post(name, "alpha");
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return alpha.size() == 2; }));
    fCentre->removeObserver_name_object(alphaToken, Str(name), QOSTR("alpha"));
    post(name, "alpha");
    // Four posts before the removals and two after make 6 for the unfiltered observer. Once it has
    // them, the last "alpha" has arrived, and the removed observer must still stand at 2.
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return any.size() == 6; }));
    SpinMainRunLoopFor(0.2);
    EXPECT_EQ(alpha.size(), 2u);
}

TEST_F(DefaultsDistributed, WhileSuspendedCoalescingObserversHoldOneOfEach) {
    QOAutoreleasePool pool;
    std::string name = UniqueName("suspended");
    std::vector<Heard> immediate, coalescing;
    // Hears all four posts in spite of the suspension, which proves they arrived; without it, an
    // empty `coalescing` could just mean that nothing had come yet.
    observe(name, nullptr, QONotificationSuspensionBehaviorDeliverImmediately, immediate);
    observe(name, nullptr, QONotificationSuspensionBehaviorCoalesce, coalescing);
    fCentre->setSuspended(true);
    for (const char* object : {"a", "a", "b", "a"})
        post(name, object);
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return immediate.size() == 4; }));
    SpinMainRunLoopFor(0.2);
    EXPECT_TRUE(coalescing.empty());
    fCentre->setSuspended(false);
    EXPECT_TRUE(coalescing.empty()); // delivered from the run loop
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return coalescing.size() == 2; }));
    // Of a, a, b, a one "a" and one "b" are held, in the order in which each first came.
    EXPECT_EQ(Objects(coalescing), (std::vector<std::string>{"a", "b"}));
    // Not suspended, a coalescing observer hears every notification.
    post(name, "a");
    post(name, "a");
    // The two held before plus two equal ones now make 4; coalescing that went on after the
    // suspension would stop at 3.
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return coalescing.size() == 4; }));
}

TEST_F(DefaultsDistributed, AnotherProcessReceivesOnlyItsSender) {
    QOAutoreleasePool pool;
    std::string name = UniqueName("child");
    std::vector<Heard> ready;
    // Registered before the child starts, so that its ready signal cannot be missed.
    observe(name + ".ready", nullptr, QONotificationSuspensionBehaviorDeliverImmediately, ready);
    HelperProcess child("observe", {{"ROVAN_DEFAULTS_NAME", name}, {"ROVAN_DEFAULTS_SENDER", "good"}});
    ASSERT_TRUE(child.started());
    // A signal is not kept for observers that come later, so nothing may be posted before the
    // child says it is listening.
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return !ready.empty(); }, 30.0));
    post(name, "bad"); // the child's filter must pass this by
    post(name, "good");
    // The child judges only the first notification it hears: 4 would mean that "bad" got through
    // its filter, 3 that nothing came within its 15 seconds.
    EXPECT_EQ(child.wait(), 0);
}

TEST_F(DefaultsDistributed, AWriteReachesTheFileBeforeItsNotificationIsDelivered) {
    QOAutoreleasePool pool;
    QOPreferencesDomain* d = QOPreferencesDomain::domainNamed(QOSTR("com.meridane.rovan"));
    // The key has to be absent at first, so that a value found at delivery can only be the
    // child's.
    ASSERT_EQ(d->objectForKey(QOSTR("_RXSortFoldersFirst")), nullptr);
    // The watcher could read the file first; without it, only the centre's own read can.
    QOPreferences::IgnoreFileEventsForTesting(true);
    std::string name = UniqueName("ordered");
    // At delivery, the value the sender wrote just before posting is already readable here.
    std::vector<std::string> seenAtDelivery;
    fTokens.push_back(fCentre->addObserverForName_object_suspensionBehavior_usingBlock(
        Str(name), nullptr, QONotificationSuspensionBehaviorDeliverImmediately, [&](QONotification* note) {
            // Read inside the block, because a read after the wait could succeed even if the value
            // came later than the notification. The child posts the key's name as the object.
            QOObject* v = d->objectForKey(static_cast<QOString*>(note->object()));
            seenAtDelivery.push_back(v ? static_cast<QOString*>(v)->utf8() : "<nothing>");
        }));
    // This role never synchronizes and ends through _exit(), which skips the exit handlers, so no
    // write at exit can stand in for the one the post must make.
    HelperProcess child("write-then-post", {{"ROVAN_DEFAULTS_DOMAIN", "com.meridane.rovan"},
                                            {"ROVAN_DEFAULTS_KEY", "_RXSortFoldersFirst"},
                                            {"ROVAN_DEFAULTS_VALUE", "written first"},
                                            {"ROVAN_DEFAULTS_NAME", name}});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return !seenAtDelivery.empty(); }, 30.0));
    EXPECT_EQ(seenAtDelivery[0], "written first");
    EXPECT_EQ(child.wait(), 0);
}

TEST_F(DefaultsDistributed, MalformedOrOversizedSignalsAreDropped) {
    QOAutoreleasePool pool;
    std::vector<Heard> anyName;
    // A null name observes every name, so a bad signal is caught under whatever name it would be
    // delivered.
    fTokens.push_back(fCentre->addObserverForName_object_suspensionBehavior_usingBlock(
        nullptr, nullptr, QONotificationSuspensionBehaviorDeliverImmediately, [&](QONotification* note) {
            QOObject* o = note->object();
            anyName.push_back({note->name()->utf8(), o ? static_cast<QOString*>(o)->utf8() : "<none>"});
        }));
    // Sent raw, as any process on the bus could.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address) GTEST_SKIP() << "the bus address is not in the environment";
    GError* error = nullptr;
    // A connection of its own, apart from the centre's, so the signals go out without passing
    // through the centre's posting code.
    GDBusConnection* raw = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(raw, nullptr) << (error ? error->message : "");
    // An ASSERT in a lambda leaves only the lambda: a failed emit is reported, but the test goes
    // on. The call takes over the floating `body`, so nothing is released here.
    auto emit = [&](GVariant* body) {
        ASSERT_TRUE(g_dbus_connection_emit_signal(raw, nullptr, "/com/meridane/rovan/DistributedNotification",
                                                  "com.meridane.rovan.DistributedNotification", "Posted",
                                                  body, nullptr));
    };
    // Sent last. The bus keeps the order of one sender's messages, so when the marker is
    // delivered, the bad signals before it have already been handled.
    std::string marker = UniqueName("after");
    emit(g_variant_new("(s)", "only a name"));
    emit(g_variant_new("(ssi)", "wrong kinds", "x", 1));
    // The right types, but 20000 characters where the check below allows at most 16384; the next
    // signal does the same with the object.
    emit(g_variant_new("(ssb)", std::string(20000, 'n').c_str(), "", FALSE));
    emit(g_variant_new("(ssb)", "long object", std::string(20000, 'o').c_str(), TRUE));
    emit(g_variant_new("(ssb)", "", "empty name", TRUE));
    emit(g_variant_new("(ssb)", marker.c_str(), "ignored text", FALSE)); // no object, whatever the text
    // Emitting only queues the messages; this blocks until they are written out.
    g_dbus_connection_flush_sync(raw, nullptr, nullptr);
    ASSERT_TRUE(SpinMainRunLoopUntil([&] {
        for (const Heard& h : anyName)
            if (h.name == marker) return true;
        return false;
    }));
    for (const Heard& h : anyName) {
        EXPECT_NE(h.name, "only a name");
        EXPECT_NE(h.name, "wrong kinds");
        EXPECT_NE(h.name, "long object");
        // Catches the 20000-character name, which is too long to compare by its text as the others
        // are.
        EXPECT_LE(h.name.size(), 16384u);
        EXPECT_FALSE(h.name.empty());
        if (h.name == marker) {
            EXPECT_EQ(h.object, "<none>");
        }
    }
    g_object_unref(raw);
}
