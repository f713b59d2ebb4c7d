/*
 * Exercises the object core through small fixture classes: registration by macro, performing by
 * selector, protocol casts, retain counts with pools, and weak references. QOTestThing is the main
 * subject; its destructor raises the shared counter gDeallocs, which is not reset, so a test
 * compares it with a value read at its own start. The protocol fixtures form a chain in which each
 * includes the next inner one, and one class adopts only the outermost. Objects made with new
 * start with one reference, which the test must release or hand to a QOStrong.
 */
#include "Platform/Object/QOObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

class QOTestProtocol : public virtual QOProtocol {
    QO_PROTOCOL(QOTestProtocol)
public:
    virtual int required() = 0;
    // An optional member carries a default body, so an adopter compiles without overriding it.
    // QOTestThing does override it and registers it as a method too.
    virtual int optionalOne() { return -1; }
};
// A name listed here is answered by respondsToSelector in a class that merely adopts the protocol.
// That gives no member to perform, which the death test depends on.
QO_DEFINE_PROTOCOL(QOTestProtocol, {"required"})

std::atomic<int> gDeallocs{0};

class QOTestThing : public QOObject, public QOTestProtocol {
    QO_CLASS(QOTestThing, QOObject)
public:
    // Returns the same object without retaining it, so the single reference from new passes on to
    // the caller.
    QOTestThing* initWithValue(int v) {
        fValue = v;
        return this;
    }
    int required() override { return fValue; }
    int optionalOne() override { return fValue * 2; }
    void setValue(int v) { fValue = v; }
    int value() const { return fValue; }
    QOObject* echo(QOObject* o) { return o; }
    // Taking a long and returning a double tests conversion in both directions: performed with 5,
    // it gives 5 / 2.0 = 2.5.
    double half(long v) { return v / 2.0; }
    QOSel echoSel(QOSel s) { return s; }

protected:
    // Protected, so outside code ends an object through release and not through delete. The
    // counter is atomic because the last release may happen on another thread, as in the race test
    // at the end.
    ~QOTestThing() override { ++gDeallocs; }

private:
    int fValue = 0;
};

// Methods are performed by the selector text given here, where a colon marks an argument.
// required() has no entry; adding one would break the second case of the death test.
QO_DEFINE_CLASS(QOTestThing, QOObject)
    QO_METHOD(optionalOne, "optionalOne")
    QO_METHOD(setValue, "setValue:")
    QO_METHOD(value, "value")
    QO_METHOD(echo, "echo:")
    QO_METHOD(half, "half:")
    QO_METHOD(echoSel, "echoSel:")
    QO_ADOPTS(QOTestProtocol)
QO_END_CLASS

class QOTestSub : public QOTestThing {
    // Declares nothing of its own, so its conformance to QOTestProtocol has to come from the
    // superclass.
    QO_CLASS(QOTestSub, QOTestThing)
};
QO_DEFINE_CLASS(QOTestSub, QOTestThing)
QO_END_CLASS

TEST(QOObjectCore, ClassesAreRegisteredAndTested) {
    EXPECT_EQ(QOClass::Lookup("QOTestThing"), QOTestThing::Class());
    EXPECT_EQ(QOClass::Lookup("QOTestSub")->superclass(), QOTestThing::Class());
    EXPECT_EQ(QOClass::Lookup("NoSuchClass"), nullptr);
    QOTestSub* s = static_cast<QOTestSub*>(QOClass::Lookup("QOTestSub")->createInstance());
    EXPECT_TRUE(s->isKindOfClass(QOTestThing::Class()));
    EXPECT_TRUE(s->isKindOfClass(QOObject::Class()));
    EXPECT_FALSE(s->isMemberOfClass(QOTestThing::Class()));
    EXPECT_TRUE(s->conformsToProtocol(QOTestProtocol::Protocol()));
    s->release();
}

TEST(QOObjectCore, SelectorsAreInternedAndAnswered) {
    // The right-hand name is put together at run time, so equality cannot come from two literals
    // sharing an address.
    EXPECT_EQ(QOSel("value"), QOSel(std::string("val") + "ue"));
    EXPECT_NE(QOSel("value"), QOSel("value:"));
    QOTestThing* t = (new QOTestThing)->initWithValue(7);
    EXPECT_TRUE(t->respondsToSelector(QOSel("required"))); // registered by adopting the protocol
    EXPECT_TRUE(t->respondsToSelector(QOSel("optionalOne")));
    EXPECT_FALSE(t->respondsToSelector(QOSel("missing")));
    // The override answers, not the protocol's default of -1: 7 * 2 = 14.
    EXPECT_EQ(t->performSelector(QOSel("optionalOne")).asInt(), 14);
    t->performSelector_withObject(QOSel("setValue:"), 9);
    EXPECT_EQ(t->performSelector(QOSel("value")).asInt(), 9);
    EXPECT_EQ(t->performSelector_withObject(QOSel("echo:"), t).asObject(), t);
    EXPECT_DOUBLE_EQ(t->performSelector_withObject(QOSel("half:"), 5).asDouble(), 2.5);
    // Selectors travel through perform arguments and results (target/action setters).
    EXPECT_EQ(t->performSelector_withObject(QOSel("echoSel:"), QOSel("action:")).asSelector(), QOSel("action:"));
    // An integer does not turn into a selector: the method receives the null selector and hands it
    // back.
    EXPECT_TRUE(t->performSelector_withObject(QOSel("echoSel:"), 3).asSelector().isNull());
    QOTestProtocol* p = qo_protocol_cast<QOTestProtocol>(t);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->required(), 9);
    // A protocol pointer may have a different address from the object that implements it, so
    // qoObject() is the way back to the object.
    EXPECT_EQ(p->qoObject(), t);
    QOObject* plain = new QOObject;
    EXPECT_EQ(qo_protocol_cast<QOTestProtocol>(plain), nullptr);
    plain->release();
    t->release();
}

// Protocols that include others: a class adopting the outermost converts to every included one.
class QOTestRootProtocol : public virtual QOProtocol {
    QO_PROTOCOL(QOTestRootProtocol)
public:
    virtual int rootValue() = 0;
};
QO_DEFINE_PROTOCOL(QOTestRootProtocol, {"rootValue"})

class QOTestMiddleProtocol : public virtual QOTestRootProtocol {
    QO_PROTOCOL(QOTestMiddleProtocol)
public:
    virtual int middleValue() = 0;
};
QO_DEFINE_PROTOCOL(QOTestMiddleProtocol, {"middleValue"}, {QOTestRootProtocol::Protocol()})

class QOTestOuterProtocol : public virtual QOTestMiddleProtocol {
    QO_PROTOCOL(QOTestOuterProtocol)
public:
    virtual int outerValue() = 0;
};
// Only the directly included protocol is named. The root protocol is reached through the middle
// one, and the test below checks that conformance follows the whole chain.
QO_DEFINE_PROTOCOL(QOTestOuterProtocol, {"outerValue"}, {QOTestMiddleProtocol::Protocol()})

class QOTestIncluder : public QOObject, public QOTestOuterProtocol {
    QO_CLASS(QOTestIncluder, QOObject)
public:
    int rootValue() override { return 1; }
    int middleValue() override { return 2; }
    int outerValue() override { return 3; }
};
QO_DEFINE_CLASS(QOTestIncluder, QOObject)
    QO_ADOPTS(QOTestOuterProtocol)
QO_END_CLASS

class QOTestIncluderSub : public QOTestIncluder {
    QO_CLASS(QOTestIncluderSub, QOTestIncluder)
};
QO_DEFINE_CLASS(QOTestIncluderSub, QOTestIncluder)
QO_END_CLASS

TEST(QOObjectCore, IncludedProtocolsConformAndCast) {
    // One object adopts the protocol directly and the other inherits the adoption, so every check
    // in the loop covers both routes.
    QOStrong<QOObject> objects[] = {QOStrong<QOObject>::Adopt(new QOTestIncluder),
                                    QOStrong<QOObject>::Adopt(new QOTestIncluderSub)};
    for (const QOStrong<QOObject>& o : objects) {
        SCOPED_TRACE(o->qoClass()->name());
        EXPECT_TRUE(o->conformsToProtocol(QOTestRootProtocol::Protocol()));
        EXPECT_TRUE(o->respondsToSelector(QOSel("rootValue")));
        QOTestOuterProtocol* outer = qo_protocol_cast<QOTestOuterProtocol>(o.get());
        QOTestMiddleProtocol* middle = qo_protocol_cast<QOTestMiddleProtocol>(o.get());
        QOTestRootProtocol* root = qo_protocol_cast<QOTestRootProtocol>(o.get());
        ASSERT_NE(outer, nullptr);
        ASSERT_NE(middle, nullptr);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(outer->outerValue(), 3);
        EXPECT_EQ(middle->middleValue(), 2);
        EXPECT_EQ(root->rootValue(), 1);
        EXPECT_EQ(root->qoObject(), o.get());
        // From one protocol pointer to another.
        EXPECT_EQ(qo_protocol_cast<QOTestRootProtocol>(static_cast<QOProtocol*>(outer)), root);
    }
    // A class that adopts none of them converts to none.
    QOStrong<QOTestThing> other = QOStrong<QOTestThing>::Adopt(new QOTestThing);
    EXPECT_EQ(qo_protocol_cast<QOTestRootProtocol>(other.get()), nullptr);
}

// Performing what an object does not answer ends the process through the tree's fatal check, which
// says where.
TEST(QOObjectCoreDeath, UnansweredPerformsEndTheProcessThroughTheFatalCheck) {
    // In this style the child process runs the test program afresh up to the death statement
    // instead of going on from a bare fork, which matters in a program whose tests start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* selector;
        const char* message;
    };
    // The messages are regular expressions, hence the escaped brackets. An unknown selector is
    // named inside the brackets; one that is answered but cannot be performed is named after them.
    const Case cases[] = {
        {"missing", "-\\[QOTestThing missing\\]: unrecognized selector"},
        // Answered by adopting the protocol, but with no member to perform.
        {"required", "-\\[QOTestThing performSelector\\]: required"},
    };
    for (const Case& c : cases) {
        // The statement runs in a child process, so the object it creates leaves the count of this
        // process alone.
        EXPECT_DEATH(
            {
                QOTestThing* t = new QOTestThing;
                t->performSelector(QOSel(c.selector));
            },
            std::string("RovanKit: ") + c.message + ".* at .*QOObject\\.cpp:[0-9]+")
            << c.selector;
    }
}

TEST(QOObjectCore, RetainReleaseAndPools) {
    int before = gDeallocs;
    QOTestThing* t = new QOTestThing;
    EXPECT_EQ(t->retainCount(), 1);
    t->retain();
    EXPECT_EQ(t->retainCount(), 2);
    {
        QOAutoreleasePool pool;
        // Autorelease only postpones a release to the end of the pool: the count stays 2 inside
        // the block and falls to 1 after it.
        t->autorelease();
        EXPECT_EQ(t->retainCount(), 2);
    }
    EXPECT_EQ(t->retainCount(), 1);
    {
        QOAutoreleasePool outer;
        t->retain()->autorelease();
        {
            QOAutoreleasePool inner;
            // The count reaches 3 here. The inner pool gives back one reference at its end,
            // leaving 2, and the outer pool gives back the other, leaving 1.
            t->retain()->autorelease();
        }
        EXPECT_EQ(t->retainCount(), 2);
    }
    EXPECT_EQ(t->retainCount(), 1);
    t->release();
    EXPECT_EQ(gDeallocs, before + 1);
}

TEST(QOObjectCore, WeakReferencesZero) {
    const int before = gDeallocs;
    QOTestThing* t = new QOTestThing;
    QOWeak<QOTestThing> w(t);
    QOWeak<QOTestThing> copy = w;
    // The strong reference from lock() is a temporary that ends with this statement, so the
    // release below is still the last one.
    EXPECT_EQ(w.lock().get(), t);
    t->release();
    // The object ends at its last release, though weak references to it remain.
    EXPECT_EQ(gDeallocs, before + 1);
    EXPECT_EQ(w.lock().get(), nullptr);
    EXPECT_EQ(copy.lock().get(), nullptr);
}

// An object that makes a weak reference to itself while it is being torn down.
QOWeak<QOObject>* gLateWeak = nullptr;
class QOTestLateWeak : public QOObject {
    QO_CLASS(QOTestLateWeak, QOObject)
protected:
    void dealloc() override {
        // The weak reference lives on the heap behind a global because it must outlast the object
        // it refers to.
        gLateWeak = new QOWeak<QOObject>(this);
        EXPECT_EQ(gLateWeak->lock().get(), nullptr); // already dying: never handed out again
        QOObject::dealloc();
    }
};
QO_DEFINE_CLASS(QOTestLateWeak, QOObject)
QO_END_CLASS

TEST(QOObjectCore, WeakReferenceMadeDuringDeallocReadsNothingAfterwards) {
    (new QOTestLateWeak)->release();
    ASSERT_NE(gLateWeak, nullptr);
    EXPECT_EQ(gLateWeak->lock().get(), nullptr);
    delete gLateWeak;
    gLateWeak = nullptr;
}

TEST(QOObjectCore, RetainAndReleaseDuringDeallocFreeOnce) {
    // Inside dealloc the retain and release bring the count back to zero. That second zero must
    // not start another dealloc. This class does not derive from QOTestThing, so the counter stays
    // unchanged.
    struct Resurrector : QOObject {
        void dealloc() override {
            retain();
            release();
            QOObject::dealloc();
        }
    };
    int before = gDeallocs;
    (new Resurrector)->release(); // a double free would crash under the sanitizer build
    EXPECT_EQ(gDeallocs, before);
    // The same with a weak reference, whose control block frees the storage.
    auto* weaklyHeld = new Resurrector;
    QOWeak<QOObject> weak(weaklyHeld);
    weaklyHeld->release();
    EXPECT_EQ(weak.lock().get(), nullptr);
}

TEST(QOObjectCoreTsan, WeakLoadRacesLastRelease) {
    for (int round = 0; round < 200; ++round) {
        QOTestThing* t = new QOTestThing;
        QOWeak<QOTestThing> w(t);
        // The loader spins on this flag until the main thread is about to release, so that its
        // locks overlap with the last release.
        std::atomic<bool> go{false};
        std::thread loader([&] {
            while (!go) {
            }
            for (int i = 0; i < 50; ++i) {
                QOStrong<QOTestThing> s = w.lock();
                // Both outcomes are valid: lock() gives nothing, or a reference that keeps the
                // object alive. In the second case the object may end on the loader's thread, when
                // s lets go.
                if (s) {
                    EXPECT_GE(s->retainCount(), 1);
                }
            }
        });
        go = true;
        t->release();
        loader.join();
        EXPECT_EQ(w.lock().get(), nullptr);
    }
}

} // namespace
