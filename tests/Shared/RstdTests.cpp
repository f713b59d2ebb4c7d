/*
 * Checks who owns a value and when it is released in the small utility types: a move-only
 * function, a result with an error code, a switcher that restores a setting at scope end, and a
 * holder of one value of any type. Most cases make ownership visible by counting, through retain
 * counts, copies and moves, or calls of a getter and setter. The switcher and the holder are also
 * tested together, since moving a switcher into a holder ties the restoration to the holder's
 * life. A case that must end the process runs in a child.
 */
#include "Shared/TRef.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/optional_err.h"
#include "Shared/unique_any.h"
#include "Shared/unique_function.h"

#include "SharedTestObjects.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace {

// Returns an object with a retain count of 1 that belongs to the test, which releases it at its
// end.
template <class T> T* Make() {
    return static_cast<T*>((new T)->init());
}

// --------------------------------------------------------------------------------------------
// unique_function

TEST(UniqueFunction, EmptyMovedFromAndWrappedEmptyFunctionsThrow) {
    rstd::unique_function<void()> empty;
    EXPECT_FALSE(empty);
    EXPECT_THROW(empty(), std::bad_function_call);

    int calls = 0;
    rstd::unique_function<void()> source([&calls] { ++calls; });
    rstd::unique_function<void()> target(std::move(source));
    // Moving leaves the source empty rather than merely unspecified, so calling it throws just as
    // calling a default-constructed function does.
    EXPECT_FALSE(source);
    EXPECT_THROW(source(), std::bad_function_call);
    target();
    EXPECT_EQ(calls, 1);

    // An empty copyable wrapper is wrapped all the same: not empty, and its call throws from
    // inside the wrapper.
    std::function<int(int)> nothing;
    rstd::unique_function<int(int)> wrapped(nothing);
    EXPECT_TRUE(wrapped);
    EXPECT_THROW(wrapped(1), std::bad_function_call);
}

// Counts through pointers, because the counts have to outlive the copies and be shared by them.
// The constructor that takes the pointers counts nothing.
struct CopyMoveCounter {
    int* copies;
    int* moves;
    CopyMoveCounter(int* c, int* m) : copies(c), moves(m) {}
    CopyMoveCounter(const CopyMoveCounter& o) : copies(o.copies), moves(o.moves) { ++*copies; }
    CopyMoveCounter(CopyMoveCounter&& o) noexcept : copies(o.copies), moves(o.moves) { ++*moves; }
    int operator()(const int& v) const { return v * 2; }
};

TEST(UniqueFunction, LvaluesAreCopiedRvaluesMovedAndArgumentsPassedThrough) {
    int copies = 0, moves = 0;
    CopyMoveCounter counter(&copies, &moves);
    rstd::unique_function<int(const int&)> fromLvalue(counter);
    // Exactly one copy and no move: the callable is built directly in its final place, without a
    // temporary in between.
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(moves, 0);
    rstd::unique_function<int(const int&)> fromRvalue(std::move(counter));
    // The counters are shared with the first wrapper, so the copy count stays at 1 and only the
    // move is added.
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(fromLvalue(21), 42);

    // Move-only captures, and arguments by reference reach the callable as received.
    auto owned = std::make_unique<int>(5);
    // Capturing the unique_ptr makes the lambda move-only, which std::function would reject. The
    // call changes the caller's variable, from 1 to 1 + 5 = 6, which shows that the reference is
    // not replaced by a copy.
    rstd::unique_function<void(int&)> addOwned([p = std::move(owned)](int& v) { v += *p; });
    int value = 1;
    addOwned(value);
    EXPECT_EQ(value, 6);
}

TEST(UniqueFunction, CapturesAreReleasedWhenTheFunctionEnds) {
    RVTestCounted* o = Make<RVTestCounted>();
    {
        rstd::unique_function<void()> f([held = TQORef<RVTestCounted>(o)] { (void)held; });
        // One count is the test's own and one is the capture's. Replacing the callable drops the
        // capture's at once, and leaving the scope does so for the last callable.
        EXPECT_EQ(o->retainCount(), 2);
        // Move assignment frees the held callable first.
        f = rstd::unique_function<void()>([] {});
        EXPECT_EQ(o->retainCount(), 1);
        f = rstd::unique_function<void()>([held = TQORef<RVTestCounted>(o)] { (void)held; });
        EXPECT_EQ(o->retainCount(), 2);
    }
    EXPECT_EQ(o->retainCount(), 1);
    o->release();
    // One pointer is the whole size, so a larger callable has to live outside the wrapper.
    static_assert(sizeof(rstd::unique_function<void()>) == sizeof(void*));
    static_assert(!std::is_copy_constructible_v<rstd::unique_function<void()>>);
}

// --------------------------------------------------------------------------------------------
// optional_err

TEST(OptionalErr, ReadingAFailedValueThrowsNoValue) {
    // A nonzero code marks the result as failed even though it carries a value.
    rstd::optional_err<std::string> failed(std::string("carried"), -8058);
    const char* thrown = nullptr;
    try {
        (void)failed.value();
    } catch (const char* text) {
        // What is thrown is a plain C string, so a handler for std::exception would not catch it.
        thrown = text;
    }
    ASSERT_NE(thrown, nullptr);
    EXPECT_STREQ(thrown, "no value");

    const auto& constFailed = failed;
    EXPECT_THROW((void)constFailed.value(), const char*);
    EXPECT_EQ(failed.error, -8058);
    // The fallback, never the carried value; also from an rvalue result.
    EXPECT_EQ(failed.value_or("fallback"), "fallback");
    EXPECT_EQ(std::move(failed).value_or("fallback"), "fallback");
}

TEST(OptionalErr, ConstructionAndValueOrMoveOrCopyAsTold) {
    std::string source = "moved";
    rstd::optional_err<std::string> ok(std::move(source));
    EXPECT_EQ(ok.error, 0);
    // The string was moved into the result, which the emptied source proves. The constructor
    // without a code sets it to 0, meaning success.
    EXPECT_TRUE(source.empty());
    EXPECT_EQ(ok.value(), "moved");
    EXPECT_EQ(ok.value_or("fallback"), "moved");
    EXPECT_EQ(ok.value(), "moved"); // an lvalue result gives a copy

    const std::string kept = "copied";
    rstd::optional_err<std::string> copied(kept, 0);
    EXPECT_EQ(kept, "copied");
    EXPECT_EQ(copied.value(), "copied");

    // An rvalue result with code 0 moves its object out and is left holding null.
    RVTestCounted* o = Make<RVTestCounted>();
    rstd::optional_err<TQORef<RVTestCounted>> object{TQORef<RVTestCounted>(o)};
    // The test and the result hold one count each. Moving the value out hands the second count to
    // the new owner without another retain, so the count stays at 2 until that owner is cleared.
    EXPECT_EQ(o->retainCount(), 2);
    TQORef<RVTestCounted> out = std::move(object).value_or(nullptr);
    EXPECT_EQ(out.get(), o);
    EXPECT_EQ(object.value().get(), nullptr);
    EXPECT_EQ(o->retainCount(), 2);
    out = nullptr;
    EXPECT_EQ(o->retainCount(), 1);
    o->release();
}

TEST(OptionalErr, NonNilValueOr) {
    RVTestCounted* o = Make<RVTestCounted>();
    RVTestCounted* fallback = Make<RVTestCounted>();
    using Result = rstd::optional_err<TQORef<RVTestCounted>>;

    // Null is looked at before the code: a null value gives the fallback whether the code is 0 or
    // -43. With a value present the code decides, so 0 returns the object and -43 throws.
    EXPECT_EQ(Result(TQORef<RVTestCounted>(), 0).non_nil_value_or(fallback).get(), fallback);
    EXPECT_EQ(Result(TQORef<RVTestCounted>(o), 0).non_nil_value_or(fallback).get(), o);
    EXPECT_EQ(Result(TQORef<RVTestCounted>(), -43).non_nil_value_or(fallback).get(), fallback);
    EXPECT_THROW((void)Result(TQORef<RVTestCounted>(o), -43).non_nil_value_or(fallback), const char*);

    // Raw object values follow the same rule.
    rstd::optional_err<RVTestCounted*> raw(nullptr, 0);
    EXPECT_EQ(raw.non_nil_value_or(fallback), fallback);

    // The temporary results and returned references are gone by now, so counts of 1 show that no
    // path leaked a retain, the throwing one included.
    EXPECT_EQ(o->retainCount(), 1);
    EXPECT_EQ(fallback->retainCount(), 1);
    o->release();
    fallback->release();
}

// --------------------------------------------------------------------------------------------
// TSelectorValueSwitcher and unique_any

struct Property {
    bool enabled = true;
    int getterCalls = 0;
    int setterCalls = 0;
};

TSelectorValueSwitcher<bool> DisableFor(Property& p) {
    // Both lambdas refer to the property, so it has to outlive the switcher, whose end calls the
    // setter again.
    return TSelectorValueSwitcher<bool>(
        [&p] {
            ++p.getterCalls;
            return p.enabled;
        },
        [&p](const bool& v) {
            ++p.setterCalls;
            p.enabled = v;
        },
        false);
}

TEST(TSelectorValueSwitcher, SetsForTheScopeAndRestoresTheSavedValue) {
    Property p;
    {
        TSelectorValueSwitcher<bool> switcher = DisableFor(p);
        EXPECT_FALSE(p.enabled);
        // Written past the setter, so the setter count stays at 1. The getter has run once, at
        // construction, and the saved true does not depend on what happens later in the scope.
        p.enabled = false; // changed in between: the saved value still comes back
        EXPECT_EQ(p.getterCalls, 1);
        EXPECT_EQ(p.setterCalls, 1);
    }
    EXPECT_TRUE(p.enabled);
    // One call set the value to false and one restored it to true.
    EXPECT_EQ(p.setterCalls, 2);
}

TEST(TSelectorValueSwitcher, MovedIntoAnOwnerRestoresOnceWhenTheOwnerEnds) {
    Property p;
    {
        rstd::unique_any owner;
        {
            TSelectorValueSwitcher<bool> switcher = DisableFor(p);
            // The duty to restore moves into the owner. If the source kept it too, the property
            // would be true again right after this block and the setter count would already be 2.
            owner = std::move(switcher);
        } // the moved-from switcher restores nothing
        EXPECT_FALSE(p.enabled);
        EXPECT_EQ(p.setterCalls, 1);
        EXPECT_EQ(owner.type(), typeid(TSelectorValueSwitcher<bool>));
    }
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.setterCalls, 2);
}

TEST(TSelectorValueSwitcher, AssigningAnIntToTheOwnerRestoresAfterTheIntIsInPlace) {
    Property p;
    rstd::unique_any owner;
    const std::type_info* typeAtRestore = nullptr;
    owner = TSelectorValueSwitcher<bool>([&p] { return p.enabled; },
                                         [&p, &owner, &typeAtRestore](const bool& v) {
                                             // Construction calls the setter with false and the
                                             // restore calls it with true, so only the restore
                                             // records a type.
                                             if (v) typeAtRestore = &owner.type();
                                             p.enabled = v;
                                         },
                                         false);
    EXPECT_FALSE(p.enabled);
    // The holder puts the new value in place before it destroys the old one. The restore runs
    // inside that destruction and already sees int; with the steps reversed it would see something
    // else.
    owner = 7;
    EXPECT_TRUE(p.enabled);
    ASSERT_NE(typeAtRestore, nullptr);
    EXPECT_EQ(*typeAtRestore, typeid(int));
    EXPECT_EQ(owner.type(), typeid(int));
}

TEST(TSelectorValueSwitcher, ObjectValuesAreRetainedWhileSaved) {
    RVTestCounted* saved = Make<RVTestCounted>();
    RVTestCounted* current = saved;
    {
        TSelectorValueSwitcher<RVTestCounted*> switcher(
            [&current] { return current; }, [&current](RVTestCounted* const& v) { current = v; }, nullptr);
        EXPECT_EQ(current, nullptr);
        // The saved pointer is retained, so the object survives even if the setter drops the last
        // other reference to it. The second count ends with the switcher.
        EXPECT_EQ(saved->retainCount(), 2);
    }
    EXPECT_EQ(current, saved);
    EXPECT_EQ(saved->retainCount(), 1);
    saved->release();
}

TEST(TSelectorValueSwitcher, ThrowingDuringConstructionRestoresNothing) {
    RVTestCounted* captured = Make<RVTestCounted>();
    int setterCalls = 0;
    auto setter = [held = TQORef<RVTestCounted>(captured), &setterCalls](const bool&) {
        // Only the first call throws, so a wrong restore after the failure would show as a count
        // of 2 instead of as another exception.
        if (++setterCalls == 1) throw std::runtime_error("set");
    };
    // The setter fails inside the constructor, so no finished switcher exists and no restore
    // follows. In the second case the getter fails first, which leaves the setter count at 1.
    EXPECT_THROW(TSelectorValueSwitcher<bool>([] { return true; }, setter, false), std::runtime_error);
    EXPECT_EQ(setterCalls, 1);
    EXPECT_THROW(
        TSelectorValueSwitcher<bool>([]() -> bool { throw std::runtime_error("get"); }, setter, false),
        std::runtime_error);
    EXPECT_EQ(setterCalls, 1);
    // Only the test's own lambda still holds the capture: the switchers' copies were destroyed.
    EXPECT_EQ(captured->retainCount(), 2);
    captured->release();
}

void RestoreThrows() {
    TSelectorValueSwitcher<bool> switcher([] { return true; },
                                          [](const bool& v) {
                                              // The construction passes false and succeeds; the
                                              // saved true throws only at scope end. That
                                              // exception leaves a destructor, which is noexcept
                                              // by default, so the program terminates with an
                                              // abort.
                                              if (v) throw std::runtime_error("restore");
                                          },
                                          false);
}

TEST(TSelectorValueSwitcher, ThrowingRestoreEndsTheProcess) {
    // The abort would take the test program with it, so a child runs the function.
    int status = rovantest::RunInChild(RestoreThrows);
    EXPECT_EQ(status, 128 + SIGABRT);
}

TEST(UniqueAny, OwnsOneValueAndDestroysItOnce) {
    RVTestCounted* o = Make<RVTestCounted>();
    // The counter is shared by the whole program, so the checks compare with its value at the
    // start.
    int before = RVTestCounted::sDeallocs;
    {
        rstd::unique_any empty;
        EXPECT_FALSE(empty.has_value());
        // An empty holder reports void as its type, which no stored value can have.
        EXPECT_EQ(empty.type(), typeid(void));

        rstd::unique_any first{TQORef<RVTestCounted>(o)};
        EXPECT_EQ(first.type(), typeid(TQORef<RVTestCounted>));
        o->release(); // the owner's value is now the only reference
        rstd::unique_any second(std::move(first));
        EXPECT_FALSE(first.has_value());
        // The move passes the only reference on, so the object is still alive. It dies when the
        // string replaces it, and the end of the scope adds no second deallocation.
        EXPECT_EQ(RVTestCounted::sDeallocs, before);
        second = std::string("replacement");
        EXPECT_EQ(RVTestCounted::sDeallocs, before + 1);
        EXPECT_EQ(second.type(), typeid(std::string));
    }
    EXPECT_EQ(RVTestCounted::sDeallocs, before + 1);
    static_assert(!std::is_copy_constructible_v<rstd::unique_any>);
}

} // namespace
