// Reference holders: small values that each keep exactly one owning reference and give it up
// when they end.
//
//   TRef<R, P>      the general holder of one reference R under a retain/release policy P;
//                   construction from a raw reference, copies and raw assignments retain.
//   TAutoRef<R, P>  the holder of a reference the caller already owns (the result of a Create or
//                   Copy call): it adopts instead of retaining.
//   TQORef<T>       the strong holder of one platform object of class or protocol type T.
//
// Null is a valid value everywhere and makes retain and release do nothing. Holders take no
// locks (the reference counts are atomic) and report nothing; destructors never throw.
//
// Policies: TRetainReleasePolicy<R> is chosen by the kind of R. Core-object references (every
// pointer to a value class, and the untyped KFTypeRef) use KFRetain/KFRelease. Handle kinds of
// other libraries (icons, event streams, drawing objects, node-services handles, queues,
// shared-file-list items) plug in as explicit specialisations next to their types. A kind
// without a retain leaves out `Retain`: its holders can only adopt, move and destroy. Include the
// header of the specialisation before holding such a handle: node-services requests, tasks and
// events in Nodes/TNodeServicesRefs.h, icon references (acquired, not object-retained) in
// Nodes/TIconRef.h, file-system event streams in Shared/TFileEventStreamRef.h.
#pragma once

#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOObject.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace rovan_ref_details {

// A pointer to an object of the platform's object layer (a class or a protocol interface).
template <class R>
concept object_pointer =
    std::is_pointer_v<R> && std::is_base_of_v<QOProtocol, std::remove_cv_t<std::remove_pointer_t<R>>>;

// A class or protocol type of the object layer.
template <class T>
concept object_type = std::is_base_of_v<QOProtocol, std::remove_cv_t<T>>;

// A core-object reference: a pointer to the root class or any class derived from it.
template <class R>
concept core_object_reference =
    std::is_pointer_v<R> && std::is_base_of_v<QOObject, std::remove_cv_t<std::remove_pointer_t<R>>>;

// A typed element of TQORef and TQOWeakPtr: a class or a protocol, never the bare interface.
template <class T>
inline constexpr bool is_typed_object_v =
    std::is_class_v<T>&& std::is_base_of_v<QOProtocol, std::remove_cv_t<T>> &&
    !std::is_same_v<std::remove_cv_t<T>, QOProtocol>;

template <class P, class R>
concept has_retain = requires(R r) {
    P::Retain(r);
};

// A holder of R2 under P2 whose reference a holder of R under P can take over: the same policy,
// or two holders of platform objects (whose policies retain and release the same way).
template <class R2, class P2, class R, class P>
concept compatible_holder = std::is_convertible_v<R2, R> &&
    (std::is_same_v<P2, P> || (object_pointer<R2> && object_pointer<R>));

} // namespace rovan_ref_details

template <class R> struct TRetainReleasePolicy;

template <rovan_ref_details::core_object_reference R> struct TRetainReleasePolicy<R> {
    static void Retain(R ref) {
        if (ref) KFRetain(ref);
    }
    static void Release(R ref) {
        if (ref) KFRelease(ref);
    }
};

// Strong references to platform objects: object retain and release (through the object behind
// the interface for protocol types).
template <class R> struct ObjectRetainReleasePolicy {
    static_assert(rovan_ref_details::object_pointer<R>, "ObjectRetainReleasePolicy holds platform objects");
    static void Retain(R ref) {
        if (ref) QOObjectOf(ref)->retain();
    }
    static void Release(R ref) {
        if (ref) QOObjectOf(ref)->release();
    }
};

template <class R, class P = TRetainReleasePolicy<R>> class TRef {
public:
    using element_type = R;
    using policy_type = P;

private:
    template <class R2, class P2>
    static constexpr bool kTakesOver =
        !std::is_same_v<TRef<R2, P2>, TRef> && rovan_ref_details::compatible_holder<R2, P2, R, P>;

public:
    TRef() noexcept = default;
    TRef(std::nullptr_t) noexcept {}

    // Retains a non-null reference: caller and holder each own one.
    TRef(R ref) requires rovan_ref_details::has_retain<P, R> : fRef(ref) { P::Retain(fRef); }

    TRef(const TRef& other) requires rovan_ref_details::has_retain<P, R> : fRef(other.fRef) {
        P::Retain(fRef);
    }

    TRef(TRef&& other) noexcept : fRef(std::exchange(other.fRef, R())) {}

    // Moves from a holder of a compatible reference under a compatible policy.
    template <class R2, class P2, class = std::enable_if_t<kTakesOver<R2, P2>>>
    TRef(TRef<R2, P2>&& other) noexcept : fRef(std::exchange(other.fRef, R2())) {}

    ~TRef() {
        if (fRef) P::Release(fRef);
    }

    // Retains the new reference before releasing the old one, so assigning the reference already
    // held leaves its count unchanged.
    TRef& operator=(R ref) requires rovan_ref_details::has_retain<P, R> {
        if (ref) P::Retain(ref);
        R old = fRef;
        fRef = ref;
        if (old) P::Release(old);
        return *this;
    }

    TRef& operator=(std::nullptr_t) noexcept {
        if (R old = std::exchange(fRef, R())) P::Release(old);
        return *this;
    }

    TRef& operator=(const TRef& other) requires rovan_ref_details::has_retain<P, R> {
        return *this = other.fRef;
    }

    // Takes the other's reference and leaves the other empty; the old reference is released once.
    TRef& operator=(TRef&& other) noexcept {
        R incoming = std::exchange(other.fRef, R());
        R old = std::exchange(fRef, incoming);
        if (old) P::Release(old);
        return *this;
    }

    template <class R2, class P2, class = std::enable_if_t<kTakesOver<R2, P2>>>
    TRef& operator=(TRef<R2, P2>&& other) noexcept {
        R incoming = std::exchange(other.fRef, R2());
        R old = std::exchange(fRef, incoming);
        if (old) P::Release(old);
        return *this;
    }

    // Reading gives the held reference without retaining it.
    R get() const noexcept { return fRef; }
    operator R() const noexcept { return fRef; }
    R operator->() const noexcept requires std::is_pointer_v<R> { return fRef; }

protected:
    struct AdoptTag {};
    TRef(R ref, AdoptTag) noexcept : fRef(ref) {}

    R fRef = R();

    template <class, class> friend class TRef;
};

// Adopts a reference the caller owns; releases it once when it ends. A TAutoRef lives as a local
// or member for as long as the created reference is needed; it is not copied or assigned.
template <class R, class P = TRetainReleasePolicy<R>> class TAutoRef : public TRef<R, P> {
    using Base = TRef<R, P>;

public:
    TAutoRef() noexcept = default;
    explicit TAutoRef(R ref) noexcept : Base(ref, typename Base::AdoptTag{}) {}
    TAutoRef(TAutoRef&& other) noexcept = default;

    TAutoRef(const TAutoRef&) = delete;
    TAutoRef& operator=(const TAutoRef&) = delete;
    TAutoRef& operator=(TAutoRef&&) = delete;
    TAutoRef& operator=(R) = delete;
};

// The strong holder of one platform object. T is a class or a protocol; the second parameter,
// left at its default, keeps the template from the bare interface type.
template <class T, class C = std::enable_if_t<rovan_ref_details::is_typed_object_v<T>>>
class TQORef : public TRef<T*, ObjectRetainReleasePolicy<T*>> {
    using Base = TRef<T*, ObjectRetainReleasePolicy<T*>>;

public:
    using Base::Base;
    using Base::operator=;

    TQORef() noexcept = default;
    TQORef(const TQORef&) = default;
    TQORef(TQORef&&) noexcept = default;
    TQORef& operator=(const TQORef&) = default;
    TQORef& operator=(TQORef&&) noexcept = default;
    ~TQORef() = default;

    TQORef(const Base& other) : Base(other) {}
    TQORef(Base&& other) noexcept : Base(std::move(other)) {}

    T& operator*() const noexcept { return *this->fRef; }
};

// Holds an object the caller made (+1) without retaining it again.
template <class T> TQORef<T> AdoptQORef(T* object) {
    return TQORef<T>(TAutoRef<T*, ObjectRetainReleasePolicy<T*>>(object));
}

// ---------------------------------------------------------------------------------------------
// Explicit ownership operations.

// The unchecked core-object cast (Shared/Casts.h).
template <class R> R static_cf_cast(KFTypeRef ref) noexcept;

// A new owned reference to the held core object, in its mutable form (retained when non-null;
// null stays null). Callers mostly hand the result at once to the current autorelease pool.
template <rovan_ref_details::core_object_reference R, class P>
std::remove_const_t<std::remove_pointer_t<R>>* RetainCF(const TRef<R, P>& ref) {
    using Mutable = std::remove_const_t<std::remove_pointer_t<R>>*;
    Mutable result = static_cf_cast<Mutable>(ref.get());
    if (result) KFRetain(result);
    return result;
}

// One object retain; answers the object.
template <rovan_ref_details::object_type T> T* Retain(T* object) {
    if (object) QOObjectOf(object)->retain();
    return object;
}

// One object release.
template <rovan_ref_details::object_type T> void Release(T* object) {
    if (object) QOObjectOf(object)->release();
}

// Hands the object to the current autorelease pool; answers the object.
template <rovan_ref_details::object_type T> T* Autorelease(T* object) {
    if (object) QOObjectOf(object)->autorelease();
    return object;
}

#include "Shared/Casts.h"
#include "Shared/TDispatchQueueRef.h"
