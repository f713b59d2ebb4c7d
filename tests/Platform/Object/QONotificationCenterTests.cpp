/*
 * Checks which observers a notification centre calls for a post, in what order, and how long
 * observers and callables live. Listeners count their deliveries and can run a handler, so a test
 * posts, which delivers before the call returns, and then compares counts. Registrations are
 * narrowed by name, by sender, by both or by neither, and null stands for no restriction. Each
 * test works on a centre of its own; the one about lifetimes also uses the default centre, because
 * the dying sender posts there. The last test adds, removes and posts from six threads at once.
 */
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

QOString* S(const char* text) {
    return QOString::stringWithUTF8String(text);
}

// Shared by the tests here and never reset, so it is read relative to an earlier value. It is
// atomic because the threaded test may free listeners on any of its threads.
std::atomic<int> gListenerDeallocs{0};

class NCListener : public QOObject {
    QO_CLASS(NCListener, QOObject)
public:
    std::string tag;
    std::vector<std::string>* log = nullptr; // shared order of deliveries
    // Atomic because in the threaded test several threads deliver to the same listener at once.
    std::atomic<int> count{0};
    std::function<void(NCListener*, QONotification*)> onNote;
    void noteArrived(QONotification* n) {
        // Raised before the handler runs, so a handler already sees its own delivery in count; the
        // lifetime test relies on reading 1 there.
        ++count;
        if (log) log->push_back(tag);
        // Kept last, since a handler may give up the listener's reference and nothing of the
        // listener should be needed after it.
        if (onNote) onNote(this, n);
    }

protected:
    ~NCListener() override { ++gListenerDeallocs; }
};

// Ties the selector text to the method. kArrived has to carry the same text, colon included, for
// deliveries to reach noteArrived.
QO_DEFINE_CLASS(NCListener, QOObject)
QO_METHOD(noteArrived, "noteArrived:")
QO_END_CLASS

// An object that announces its own end, while it is being deallocated.
class NCClosing : public QOObject {
    QO_CLASS(NCClosing, QOObject)
protected:
    void dealloc() override {
        // Posted before the base class takes the object down, because the object itself travels as
        // the sender.
        QONotificationCenter::defaultCenter()->postNotificationName_object(QOSTR("NCClosingWillGo"), this);
        QOObject::dealloc();
    }
};
QO_DEFINE_CLASS(NCClosing, QOObject)
QO_END_CLASS

const QOSel kArrived("noteArrived:");

// A private centre per test, so that tests never see each other's registrations.
QOStrong<QONotificationCenter> NewCenter() {
    return QOStrong<QONotificationCenter>::Adopt((new QONotificationCenter)->init());
}

TEST(QONotificationCenter, NamesMatchByTextAndObjectsByIdentity) {
    QOAutoreleasePool pool;
    auto center = NewCenter();
    // Two separate strings with equal text: the assertion below confirms that they are equal, so a
    // listener bound to one of them shows whether senders are compared by value or by identity.
    QOStrong<QOString> sender = QOStrong<QOString>::Adopt(QOString::newWithUTF8String("key"));
    QOStrong<QOString> equalSender = QOStrong<QOString>::Adopt(QOString::newWithUTF8String("key"));
    ASSERT_TRUE(sender->isEqual(equalSender.get()));

    QOStrong<NCListener> filtered = QOStrong<NCListener>::Adopt(new NCListener);
    QOStrong<NCListener> anyObject = QOStrong<NCListener>::Adopt(new NCListener);
    QOStrong<NCListener> anyName = QOStrong<NCListener>::Adopt(new NCListener);
    center->addObserver_selector_name_object(filtered.get(), kArrived, QOSTR("Changed"), sender.get());
    center->addObserver_selector_name_object(anyObject.get(), kArrived, QOSTR("Changed"), nullptr);
    center->addObserver_selector_name_object(anyName.get(), kArrived, nullptr, sender.get());

    struct Case {
        QOString* name;
        const QOObject* object;
        // The expected rise of each listener's count for this one post, not a running total.
        int filtered, anyObject, anyName;
    } cases[] = {
        {S("Changed"), sender.get(), 1, 1, 1},      // a name made elsewhere with the same text
        {S("Changed"), equalSender.get(), 0, 1, 0}, // an equal but distinct object is another sender
        {S("Changed"), nullptr, 0, 1, 0},           {S("Other"), sender.get(), 0, 0, 1},
        {S("changed"), sender.get(), 0, 0, 1}, // names compare exactly
    };
    for (const Case& c : cases) {
        // Counts carry over from case to case, so they are read before the post and subtracted
        // after it. The anyName total, for example, runs 1, 1, 1, 2, 3 over the five cases.
        int f = filtered->count, o = anyObject->count, n = anyName->count;
        center->postNotificationName_object(c.name, c.object);
        EXPECT_EQ(filtered->count - f, c.filtered) << c.name->utf8();
        EXPECT_EQ(anyObject->count - o, c.anyObject) << c.name->utf8();
        EXPECT_EQ(anyName->count - n, c.anyName) << c.name->utf8();
    }
    center->removeObserver(filtered.get());
    center->removeObserver(anyObject.get());
    center->removeObserver(anyName.get());
}

TEST(QONotificationCenter, DeliversInRegistrationOrderWithTheNotification) {
    QOAutoreleasePool pool;
    auto center = NewCenter();
    std::vector<std::string> log;
    std::vector<QOStrong<NCListener>> listeners;
    for (const char* tag : {"named1", "any", "named2"}) {
        auto l = QOStrong<NCListener>::Adopt(new NCListener);
        l->tag = tag;
        l->log = &log;
        listeners.push_back(l);
    }
    center->addObserver_selector_name_object(listeners[0].get(), kArrived, QOSTR("N"), nullptr);
    // Registered without a name between two that have one, so the expected log holds only if named
    // and unnamed registrations share a single order.
    center->addObserver_selector_name_object(listeners[1].get(), kArrived, nullptr, nullptr);
    center->addObserver_selector_name_object(listeners[2].get(), kArrived, QOSTR("N"), nullptr);
    QOString* seenName = nullptr;
    QODictionary* seenInfo = nullptr;
    listeners[2]->onNote = [&](NCListener*, QONotification* n) {
        seenName = n->name();
        seenInfo = n->userInfo();
    };
    QODictionary* info = QODictionary::dictionaryWithPairs({{S("k"), S("v")}});
    center->postNotificationName_object_userInfo(QOSTR("N"), nullptr, info);
    EXPECT_EQ(log, (std::vector<std::string>{"named1", "any", "named2"}));
    ASSERT_NE(seenName, nullptr);
    EXPECT_EQ(seenName->utf8(), "N");
    // Compares pointers: the handler must get the very dictionary that was posted, not an equal
    // copy.
    EXPECT_EQ(seenInfo, info);
    for (auto& l : listeners)
        center->removeObserver(l.get());
}

TEST(QONotificationCenter, RemovalBySelectionAndDuringADelivery) {
    QOAutoreleasePool pool;
    auto center = NewCenter();
    QOStrong<QOObject> senderA = QOStrong<QOObject>::Adopt(new QOObject);
    QOStrong<QOObject> senderB = QOStrong<QOObject>::Adopt(new QOObject);
    QOStrong<NCListener> l = QOStrong<NCListener>::Adopt(new NCListener);
    center->addObserver_selector_name_object(l.get(), kArrived, QOSTR("X"), senderA.get());
    center->addObserver_selector_name_object(l.get(), kArrived, QOSTR("X"), senderB.get());
    center->addObserver_selector_name_object(l.get(), kArrived, QOSTR("Y"), nullptr);
    // Name and sender both have to match, so only the first registration goes. The post from A
    // then leaves the count at 0 and the one from B raises it to 1.
    center->removeObserver_name_object(l.get(), QOSTR("X"), senderA.get());
    center->postNotificationName_object(QOSTR("X"), senderA.get());
    EXPECT_EQ(l->count, 0);
    center->postNotificationName_object(QOSTR("X"), senderB.get());
    EXPECT_EQ(l->count, 1);
    center->removeObserver_name_object(l.get(), nullptr, senderB.get()); // every name from B
    center->postNotificationName_object(QOSTR("X"), senderB.get());
    // Still delivered although B is the sender: this registration was made for no particular
    // sender, so removing those bound to B left it in place. Of the two posts only this one
    // counts, taking the total from 1 to 2.
    center->postNotificationName_object(QOSTR("Y"), senderB.get());
    EXPECT_EQ(l->count, 2);
    center->removeObserver(l.get());
    center->postNotificationName_object(QOSTR("Y"), nullptr);
    EXPECT_EQ(l->count, 2);

    // The first observer removes the second while the notification is on its way.
    QOStrong<NCListener> first = QOStrong<NCListener>::Adopt(new NCListener);
    QOStrong<NCListener> second = QOStrong<NCListener>::Adopt(new NCListener);
    first->onNote = [&](NCListener*, QONotification*) { center->removeObserver(second.get()); };
    // The order of these two lines matters: first must be called before second, or the removal
    // would come too late to stop second's delivery.
    center->addObserver_selector_name_object(first.get(), kArrived, QOSTR("Z"), nullptr);
    center->addObserver_selector_name_object(second.get(), kArrived, QOSTR("Z"), nullptr);
    center->postNotificationName_object(QOSTR("Z"), nullptr);
    EXPECT_EQ(first->count, 1);
    EXPECT_EQ(second->count, 0);
    center->removeObserver(first.get());
}

TEST(QONotificationCenter, CallableRegistrationsEndWithTheirToken) {
    QOAutoreleasePool pool;
    auto center = NewCenter();
    int calls = 0;
    // The callable below gets its own copy of this shared pointer. Once the local one is reset,
    // only the callable keeps the value alive, so watch tells when the callable is destroyed.
    auto capture = std::make_shared<int>(0);
    std::weak_ptr<int> watch = capture;
    QOObject* token = center->addObserverForName_object_usingBlock(
        QOSTR("B"), nullptr, [&calls, capture](QONotification* n) { calls += n->name() ? 1 : 0; });
    // Makes the second lambda one that can be moved but not copied. It also takes no notification
    // argument, so both forms of callable are covered.
    std::unique_ptr<int> moveOnly = std::make_unique<int>(5);
    int plainCalls = 0;
    QOObject* plainToken = center->addObserverForName_object_usingBlock(
        QOSTR("B"), nullptr, [&plainCalls, m = std::move(moveOnly)] { plainCalls += *m; });
    capture.reset();
    ASSERT_NE(token, nullptr);
    center->postNotificationName_object(QOSTR("B"), nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(plainCalls, 5);
    center->removeObserver(token);
    EXPECT_TRUE(watch.expired()); // the callable went with its registration
    center->postNotificationName_object(QOSTR("B"), nullptr);
    EXPECT_EQ(calls, 1);
    // The other registration is untouched by the removal and adds another 5.
    EXPECT_EQ(plainCalls, 10);
    center->removeObserver(plainToken);
}

TEST(QONotificationCenter, ObserversStayAliveForTheirDeliveryAndGoneOnesAreSkipped) {
    QOAutoreleasePool pool;
    auto center = NewCenter();
    int before = gListenerDeallocs;
    // The only reference to the observer is dropped by its own handler.
    auto* l = new NCListener;
    bool aliveAfterDrop = false;
    l->onNote = [&](NCListener* self, QONotification*) {
        // Drops the reference from new while the handler is running. Unless the delivery holds one
        // of its own, the listener and this very lambda would be gone before the next line reads
        // them.
        self->release();
        aliveAfterDrop = gListenerDeallocs == before && self->count == 1;
    };
    center->addObserver_selector_name_object(l, kArrived, QOSTR("K"), nullptr);
    center->postNotificationName_object(QOSTR("K"), nullptr);
    EXPECT_TRUE(aliveAfterDrop);
    EXPECT_EQ(gListenerDeallocs, before + 1);                 // freed once the delivery ended
    center->postNotificationName_object(QOSTR("K"), nullptr); // gone without removing itself: skipped

    // A sender that posts while it is deallocated is still the registered sender.
    auto* closing = new NCClosing;
    QOStrong<NCListener> watcher = QOStrong<NCListener>::Adopt(new NCListener);
    // NCClosing posts to the default centre, so the watcher has to be registered there and not on
    // the private one.
    QONotificationCenter::defaultCenter()->addObserver_selector_name_object(
        watcher.get(), kArrived, QOSTR("NCClosingWillGo"), closing);
    // Drops the only reference, which runs dealloc and its post inside this call, so the count can
    // be checked at once.
    closing->release();
    EXPECT_EQ(watcher->count, 1);
    // The default centre outlives the test, so the registration is taken back before the watcher
    // goes.
    QONotificationCenter::defaultCenter()->removeObserver(watcher.get());
}

TEST(QONotificationCenterTsan, AddRemoveAndPostFromManyThreadsAtOnce) {
    auto center = NewCenter();
    std::atomic<bool> stop{false};
    std::atomic<long> delivered{0};
    // Stays registered until all threads are joined, so every post has at least one observer to
    // reach.
    QOStrong<NCListener> steady = QOStrong<NCListener>::Adopt(new NCListener);
    center->addObserver_selector_name_object(steady.get(), kArrived, QOSTR("T"), nullptr);

    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            QOAutoreleasePool pool;
            while (!stop) {
                center->postNotificationName_object(QOSTR("T"), nullptr);
                // The loop has no fixed length, so the pool is emptied each round to keep
                // autoreleased objects from piling up until stop.
                pool.drain();
            }
        });
    }
    for (int t = 0; t < 3; ++t) {
        // t is captured by value because the loop variable changes, and ends, while the thread is
        // running. The rest is shared by reference and outlives the threads, which are joined
        // below.
        threads.emplace_back([&, t] {
            QOAutoreleasePool pool;
            for (int i = 0; i < 300; ++i) {
                // Observers come and go while others post: the last reference to each is
                // dropped right after its removal, possibly while a delivery to it runs.
                auto* l = new NCListener;
                l->onNote = [&](NCListener*, QONotification*) { ++delivered; };
                center->addObserver_selector_name_object(l, kArrived, QOSTR("T"), nullptr);
                QOObject* token =
                    center->addObserverForName_object_usingBlock(QOSTR("T"), nullptr, [&] { ++delivered; });
                // One thread also posts while its own two observers are registered. That gives at
                // least two deliveries a round, or 600 over the 300 rounds, so the final checks do
                // not depend on how the threads happen to overlap.
                if (t == 0) center->postNotificationName_object(QOSTR("T"), nullptr);
                center->removeObserver(l);
                center->removeObserver(token);
                l->release();
                pool.drain();
            }
        });
    }
    // The adding and removing threads end by themselves and are joined first. The posting threads,
    // at indexes 0 to 2, run until stop is set, so joining them before that would wait for ever.
    for (size_t i = 3; i < threads.size(); ++i)
        threads[i].join();
    stop = true;
    for (size_t i = 0; i < 3; ++i)
        threads[i].join();
    EXPECT_GT(steady->count, 0);
    EXPECT_GT(delivered, 0);
    center->removeObserver(steady.get());
}

} // namespace
