// Type-testing casts between platform object types and between core-object reference types.
//
//   qo_cast<T>(o)                 IsKindOfClass(o, class of T) ? o as T* : null
//   static_qo_cast<T>(o)          o as T* without a class test; the null placeholder becomes null
//   static_qo_cast_transfer<T>(r) an owned core reference becomes an owned T* (as static_qo_cast;
//                                 the incoming reference is released in every case)
//   cf_cast<R>(r)                 r as R when its type id is R's; null and the placeholder -> null
//   static_cf_cast<R>(r)          r as R without a test; the placeholder becomes null
//   IsKindOfClass(o, cls)         instance of cls or a subclass, with the panel rule below
//
// T is a class or a protocol; R is a core reference type (KFStringRef, ...). The casts never
// throw, log, retain or create: the result is the argument itself or null, valid as long as the
// argument is. The TQORef overloads take the holder by value and return the held object.
//
// Protocol targets: static_qo_cast<P> converts through the class's table of adopted protocols (a
// non-adopter gives null, never an invalid pointer). qo_cast<P> is not offered, because a test
// against a protocol-qualified root type checks only the root class: write
// qo_cast<TQOObjectWith<P>> for that (it answers a QOObject*), or qo_protocol_cast<P> to test
// conformance.
#pragma once

#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TRef.h"

#include <cstddef>
#include <type_traits>

// The root object class qualified by a protocol, as a cast target: qo_cast tests only the root
// class, so every object passes whether it conforms or not.
template <class P> struct TQOObjectWith;

// How a cast target's class is obtained: the class's own class object. A class of an optional
// library specialises this with a lookup by name at every call (QOClass::Lookup), so that a
// missing class makes every test against it fail.
template <class T> struct qo_cast_target {
    using result_type = T;
    static QOClass* Class() { return std::remove_cv_t<T>::Class(); }
};

template <class P> struct qo_cast_target<TQOObjectWith<P>> {
    using result_type = QOObject;
    static QOClass* Class() { return QOObject::Class(); }
};

// Instance of the class or of a subclass. Failing that, when the class is the platform's save
// (open) panel class, an instance of the private local save (open) panel class also counts,
// whether or not that class descends from the public one. The panel classes and the private ones
// are looked up by name once, and again only after the class registry changed (a private class
// that does not exist is remembered as missing until then); the test itself compares class
// objects. Null yields false.
bool IsKindOfClass(const QOObject* object, const QOClass* cls);

namespace rovan_cast_details {

template <class T> using result_t = typename qo_cast_target<T>::result_type;

template <class T>
inline constexpr bool is_protocol_v =
    std::is_base_of_v<QOProtocol, std::remove_cv_t<T>> && !std::is_base_of_v<QOObject, std::remove_cv_t<T>>;

inline bool IsNullPlaceholder(const QOObject* object) {
    return object->qoClass()->typeID() == kKFTypeIDNull;
}

// `object` (non-null) as a pointer to the target; `source` is the same object as passed in.
template <class T, class U> result_t<T>* Convert(U* source, QOObject* object) {
    using Result = result_t<T>;
    if constexpr (std::is_convertible_v<U*, Result*>) {
        (void)object;
        return source;
    } else if constexpr (is_protocol_v<Result>) {
        (void)source;
        return qo_protocol_cast<std::remove_cv_t<Result>>(object);
    } else {
        (void)source;
        return static_cast<Result*>(object);
    }
}

} // namespace rovan_cast_details

// ---------------------------------------------------------------------------------------------
// Object casts.

template <class T, rovan_ref_details::object_type U>
rovan_cast_details::result_t<T>* qo_cast(U* object) noexcept {
    static_assert(!rovan_cast_details::is_protocol_v<rovan_cast_details::result_t<T>>,
                  "qo_cast tests classes: use qo_cast<TQOObjectWith<P>> or qo_protocol_cast<P>");
    if (!object) return nullptr;
    QOObject* o = QOObjectOf(object);
    if (!IsKindOfClass(o, qo_cast_target<T>::Class())) return nullptr;
    return rovan_cast_details::Convert<T>(object, o);
}

template <class T> rovan_cast_details::result_t<T>* qo_cast(std::nullptr_t) noexcept {
    return nullptr;
}

template <class T, class U, class C> rovan_cast_details::result_t<T>* qo_cast(TQORef<U, C> ref) noexcept {
    return qo_cast<T>(ref.get());
}

template <class T, rovan_ref_details::object_type U>
rovan_cast_details::result_t<T>* static_qo_cast(U* object) noexcept {
    if (!object) return nullptr;
    QOObject* o = QOObjectOf(object);
    if (rovan_cast_details::IsNullPlaceholder(o)) return nullptr;
    return rovan_cast_details::Convert<T>(object, o);
}

template <class T> rovan_cast_details::result_t<T>* static_qo_cast(std::nullptr_t) noexcept {
    return nullptr;
}

template <class T, class U, class C>
rovan_cast_details::result_t<T>* static_qo_cast(TQORef<U, C> ref) noexcept {
    return static_qo_cast<T>(ref.get());
}

// Takes an owned core reference (from a Create or Copy call) and answers the same object as an
// owned platform object: the incoming reference is released in every case and a non-null result
// is retained for the caller.
template <class T, rovan_ref_details::core_object_reference R>
rovan_cast_details::result_t<T>* static_qo_cast_transfer(R owned) noexcept {
    rovan_cast_details::result_t<T>* result = static_qo_cast<T>(owned);
    if (result) QOObjectOf(result)->retain();
    if (owned) KFRelease(owned);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Core-object casts.

template <class R> R cf_cast(KFTypeRef ref) noexcept {
    static_assert(rovan_ref_details::core_object_reference<R>, "cf_cast targets a core reference type");
    using Target = std::remove_cv_t<std::remove_pointer_t<R>>;
    if (!ref) return nullptr;
    KFTypeID type = KFGetTypeID(ref);
    if (type == KFNullGetTypeID()) return nullptr;
    if (type != Target::Class()->typeID()) return nullptr;
    return static_cast<R>(const_cast<QOObject*>(ref));
}

template <class R> R static_cf_cast(KFTypeRef ref) noexcept {
    static_assert(rovan_ref_details::core_object_reference<R>,
                  "static_cf_cast targets a core reference type");
    if (!ref || KFGetTypeID(ref) == KFNullGetTypeID()) return nullptr;
    return static_cast<R>(const_cast<QOObject*>(ref));
}
