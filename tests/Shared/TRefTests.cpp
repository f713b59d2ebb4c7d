#include "Shared/TRef.h"

#include "Platform/Object/KFTypes.h"
#include "SharedTestObjects.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace {

// A handle kind of another library, released by its own function and never retained: the policy
// mechanism lets such kinds plug in as specialisations.
struct FakeStream {
    int releases = 0;
};
using FakeStreamRef = FakeStream*;

// A handle kind with both operations, counting them.
struct FakeIcon {
    int acquires = 0;
    int releases = 0;
};
using FakeIconRef = FakeIcon*;

} // namespace

template <> struct TRetainReleasePolicy<FakeStreamRef> {
    static void Release(FakeStreamRef s) { ++s->releases; }
};

template <> struct TRetainReleasePolicy<FakeIconRef> {
    static void Retain(FakeIconRef i) { ++i->acquires; }
    static void Release(FakeIconRef i) { ++i->releases; }
};

namespace {

// Each holder is one pointer wide.
static_assert(sizeof(TQORef<RVTestCounted>) == sizeof(void*));
static_assert(sizeof(TRef<KFStringRef>) == sizeof(void*));
static_assert(sizeof(TAutoRef<KFStringRef>) == sizeof(void*));

RVTestCounted* NewCounted() {
    return static_cast<RVTestCounted*>((new RVTestCounted)->init());
}

TEST(TRef, EveryHolderOperationKeepsTheCountBalanced) {
    RVTestCounted* a = NewCounted();
    RVTestCounted* b = NewCounted();
    {
        TQORef<RVTestCounted> empty;
        TQORef<RVTestCounted> held(a);
        EXPECT_EQ(a->retainCount(), 2);
        TQORef<RVTestCounted> copy(held);
        EXPECT_EQ(a->retainCount(), 3);
        TQORef<RVTestCounted> moved(std::move(copy));
        EXPECT_EQ(a->retainCount(), 3);
        EXPECT_EQ(copy.get(), nullptr);

        // Assigning the very reference held keeps the count, with no self-test needed.
        held = a;
        EXPECT_EQ(a->retainCount(), 3);
        held = held.get();
        EXPECT_EQ(a->retainCount(), 3);

        // A raw assignment retains the new object and releases the old one.
        moved = b;
        EXPECT_EQ(a->retainCount(), 2);
        EXPECT_EQ(b->retainCount(), 2);

        // Move assignment releases the target's old reference once and empties the source.
        held = std::move(moved);
        EXPECT_EQ(a->retainCount(), 1);
        EXPECT_EQ(b->retainCount(), 2);
        EXPECT_EQ(moved.get(), nullptr);
        EXPECT_EQ(held.get(), b);

        held = nullptr;
        EXPECT_EQ(b->retainCount(), 1);
        (void)empty;
    }
    // The destructors of the emptied holders released nothing.
    EXPECT_EQ(a->retainCount(), 1);
    EXPECT_EQ(b->retainCount(), 1);
    a->release();
    b->release();
}

TEST(TRef, CoreReferenceHolderUsesTheDefaultPolicy) {
    KFStringRef s = KFStringCreateWithCString("holder", kKFStringEncodingUTF8);
    ASSERT_NE(s, nullptr);
    {
        TRef<KFStringRef> first(s);
        TRef<KFStringRef> second = first;
        EXPECT_EQ(KFGetRetainCount(s), 3);
        first = std::move(second);
        EXPECT_EQ(KFGetRetainCount(s), 2);
        EXPECT_EQ(first->length(), 6u);
    }
    EXPECT_EQ(KFGetRetainCount(s), 1);
    KFRelease(s);
}

TEST(TRef, AutoRefAdoptsTheCreatedReference) {
    int before = RVTestCounted::sDeallocs;
    {
        TAutoRef<RVTestCounted*, ObjectRetainReleasePolicy<RVTestCounted*>> created(NewCounted());
        EXPECT_EQ(created.get()->retainCount(), 1);
        // Moving a TAutoRef into a strong holder hands the reference over.
        TQORef<RVTestCounted> kept(std::move(created));
        EXPECT_EQ(created.get(), nullptr);
        EXPECT_EQ(kept->retainCount(), 1);
        // And from a holder of a subclass to one of a base class.
        TQORef<QOObject> general(std::move(kept));
        EXPECT_EQ(kept.get(), nullptr);
        EXPECT_EQ(general->retainCount(), 1);
    }
    EXPECT_EQ(RVTestCounted::sDeallocs, before + 1);

    static_assert(!std::is_copy_constructible_v<TAutoRef<KFStringRef>>);
    static_assert(!std::is_copy_assignable_v<TAutoRef<KFStringRef>>);
}

TEST(TRef, KindsWithoutARetainAreOnlyAdoptedMovedAndDestroyed) {
    static_assert(!std::is_copy_constructible_v<TRef<FakeStreamRef>>);
    static_assert(!std::is_constructible_v<TRef<FakeStreamRef>, FakeStreamRef>);
    static_assert(std::is_move_constructible_v<TRef<FakeStreamRef>>);
    FakeStream stream;
    {
        TAutoRef<FakeStreamRef> adopted(&stream);
        TRef<FakeStreamRef> moved(std::move(adopted));
        TRef<FakeStreamRef> target;
        target = std::move(moved);
        EXPECT_EQ(stream.releases, 0);
    }
    EXPECT_EQ(stream.releases, 1);

    FakeIcon icon;
    {
        TRef<FakeIconRef> a(&icon);
        TRef<FakeIconRef> b(a);
        TRef<FakeIconRef> none;
        (void)none;
        EXPECT_EQ(icon.acquires, 2);
    }
    EXPECT_EQ(icon.releases, 2);
}

TEST(TRef, ProtocolHolderRetainsTheObjectBehindTheInterface) {
    auto* impl = static_cast<RVTestGreeterImpl*>((new RVTestGreeterImpl)->init());
    RVTestGreeter* greeter = impl;
    {
        TQORef<RVTestGreeter> held(greeter);
        EXPECT_EQ(impl->retainCount(), 2);
        EXPECT_EQ(held->greet(), 42);
        TQORef<RVTestGreeter> copy = held;
        EXPECT_EQ(impl->retainCount(), 3);
    }
    EXPECT_EQ(impl->retainCount(), 1);
    impl->release();
}

TEST(TRef, RetainCFHandsOutOneMutableReference) {
    TRef<KFStringRef> empty;
    EXPECT_EQ(RetainCF(empty), nullptr);

    KFStringRef s = KFStringCreateWithCString("text", kKFStringEncodingUTF8);
    TAutoRef<KFStringRef> held(s);
    KFMutableStringRef owned = RetainCF(held);
    static_assert(std::is_same_v<decltype(owned), QOString*>);
    EXPECT_EQ(owned, s);
    EXPECT_EQ(KFGetRetainCount(s), 2);
    {
        QOAutoreleasePool pool;
        Autorelease(owned);
        EXPECT_EQ(KFGetRetainCount(s), 2);
    }
    EXPECT_EQ(KFGetRetainCount(s), 1);

    // The placeholder is filtered by the unchecked cast to the mutable form.
    TRef<KFTypeRef> placeholder(kKFNull);
    EXPECT_EQ(RetainCF(placeholder), nullptr);
}

TEST(TRef, FreeRetainAndReleaseAreOneReferenceEach) {
    RVTestCounted* o = NewCounted();
    EXPECT_EQ(Retain(o), o);
    EXPECT_EQ(o->retainCount(), 2);
    Release(o);
    EXPECT_EQ(o->retainCount(), 1);
    EXPECT_EQ(Retain<RVTestCounted>(nullptr), nullptr);
    Release<RVTestCounted>(nullptr);
    o->release();
}

} // namespace
