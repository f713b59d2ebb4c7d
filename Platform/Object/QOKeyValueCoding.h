// Key-value coding: a class registers its observable properties (name, getter, setter; the
// value kind follows from the getter's type) and any registered property can then be read and
// written by key, boxed and unboxed through the value classes:
//
//     bool        <-> QOBoolean           integers, enums <-> QONumber (width kept)
//     float/double <-> QONumber           QOPoint/QOSize/QORect/QOEdgeInsets/QORange <-> QOValue
//     T* (a QOObject class or a protocol) <-> the object itself
//
// Registration, in the class's QO_DEFINE_CLASS chain:
//
//     QO_DEFINE_CLASS(TThing, QOObject)
//         QO_PROPERTY("title", title, setTitle)
//         QO_READONLY_PROPERTY("isEmpty", isEmpty)
//         QO_DEPENDS_ON("isEmpty", "title")          // observers of isEmpty hear title's changes
//         QO_EDITABLE_BINDING("value")               // a binding that writes back
//     QO_END_CLASS
//
// A setter does not announce by being registered: every observable setter announces its change
// itself (QOKeyValueObserving.h).
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOValue.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Registers a read-write property under a key: `getter` and `setter` are members of the class.
// An overloaded member needs a cast to the wanted signature, as for QO_METHOD.
#define QO_PROPERTY(key, getter, setter)                                                                     \
    .template extend<::qo_kvc::PropertyLink<&Self::getter, &Self::setter>>(key)
// Registers a property that can only be read.
#define QO_READONLY_PROPERTY(key, getter)                                                                    \
    .template extend<::qo_kvc::PropertyLink<&Self::getter, nullptr>>(key)
// Declares that a change of any of the key paths (of the same object) changes the key.
#define QO_DEPENDS_ON(key, ...)                                                                              \
    .template extend<::qo_kvc::DependsLink>(key, std::initializer_list<std::string>{__VA_ARGS__})
// Names a binding the class exposes; an editable one writes the property's changes back to the
// bound key path.
#define QO_EXPOSED_BINDING(name) .template extend<::qo_kvc::BindingLink>(name, false)
#define QO_EDITABLE_BINDING(name) .template extend<::qo_kvc::BindingLink>(name, true)

namespace qo_kvc {

enum class ValueKind : uint8_t {
    kObject,
    kBool,
    kSigned,
    kUnsigned,
    kDouble,
    kPoint,
    kSize,
    kRect,
    kEdgeInsets,
    kRange
};

struct Property {
    std::string name;
    ValueKind kind = ValueKind::kObject;
    // The value, borrowed (an object) or autoreleased (a box).
    QOObject* (*get)(const QOObject* self) = nullptr;
    // Unboxes and stores; false (nothing stored) when the value does not fit the setter's type.
    // Null for a read-only property.
    bool (*set)(QOObject* self, QOObject* value) = nullptr;
};

// The tables, filled by the links below while a class is built.
void AddProperty(QOClass* cls, Property property);
void AddDependencies(QOClass* cls, std::string key, std::vector<std::string> keyPaths);
void AddBinding(QOClass* cls, std::string name, bool editable);

// Lookups through the class chain (nearest class first).
const Property* FindProperty(const QOClass* cls, std::string_view key);
// The key paths whose changes change `key`, from the class and its superclasses.
std::vector<std::string> KeyPathsAffecting(const QOClass* cls, std::string_view key);
// Superclasses' bindings first.
std::vector<std::string> ExposedBindingNames(const QOClass* cls);
bool IsEditableBinding(const QOClass* cls, std::string_view name);

// -- Boxing and unboxing.

template <class> inline constexpr bool kDependentFalse = false;

template <class T> struct IsStrong : std::false_type {};
template <class T> struct IsStrong<QOStrong<T>> : std::true_type {};

template <class D> constexpr ValueKind KindOf() {
    if constexpr (std::is_same_v<D, bool>)
        return ValueKind::kBool;
    else if constexpr (std::is_enum_v<D>)
        return ValueKind::kSigned;
    else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>)
        return ValueKind::kSigned;
    else if constexpr (std::is_integral_v<D>)
        return ValueKind::kUnsigned;
    else if constexpr (std::is_floating_point_v<D>)
        return ValueKind::kDouble;
    else if constexpr (std::is_same_v<D, QOPoint>)
        return ValueKind::kPoint;
    else if constexpr (std::is_same_v<D, QOSize>)
        return ValueKind::kSize;
    else if constexpr (std::is_same_v<D, QORect>)
        return ValueKind::kRect;
    else if constexpr (std::is_same_v<D, QOEdgeInsets>)
        return ValueKind::kEdgeInsets;
    else if constexpr (std::is_same_v<D, QORange>)
        return ValueKind::kRange;
    else
        return ValueKind::kObject;
}

template <class R> QOObject* Box(R&& r) {
    using D = std::remove_cv_t<std::remove_reference_t<R>>;
    if constexpr (std::is_same_v<D, bool>) {
        return QOBoolean::From(r);
    } else if constexpr (std::is_enum_v<D>) {
        return Box(static_cast<std::underlying_type_t<D>>(r));
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
        if constexpr (sizeof(D) == 1)
            return QONumber::numberWithChar(static_cast<int8_t>(r));
        else if constexpr (sizeof(D) == 2)
            return QONumber::numberWithShort(static_cast<int16_t>(r));
        else if constexpr (sizeof(D) == 4)
            return QONumber::numberWithInt(static_cast<int32_t>(r));
        else
            return QONumber::numberWithLongLong(static_cast<int64_t>(r));
    } else if constexpr (std::is_integral_v<D>) {
        if constexpr (sizeof(D) < 4)
            return QONumber::numberWithInt(static_cast<int32_t>(r));
        else if constexpr (sizeof(D) == 4)
            return QONumber::numberWithLongLong(static_cast<int64_t>(r));
        else
            return QONumber::numberWithUnsignedLongLong(static_cast<uint64_t>(r));
    } else if constexpr (std::is_same_v<D, float>) {
        return QONumber::numberWithFloat(r);
    } else if constexpr (std::is_floating_point_v<D>) {
        return QONumber::numberWithDouble(static_cast<double>(r));
    } else if constexpr (std::is_same_v<D, QOPoint>) {
        return QOValue::valueWithPoint(r);
    } else if constexpr (std::is_same_v<D, QOSize>) {
        return QOValue::valueWithSize(r);
    } else if constexpr (std::is_same_v<D, QORect>) {
        return QOValue::valueWithRect(r);
    } else if constexpr (std::is_same_v<D, QOEdgeInsets>) {
        return QOValue::valueWithEdgeInsets(r);
    } else if constexpr (std::is_same_v<D, QORange>) {
        return QOValue::valueWithRange(r);
    } else if constexpr (IsStrong<D>::value) {
        // A holder returned by value: keep the object alive past the getter's temporary.
        auto* o = r.get();
        if (!o) return nullptr;
        o->retain();
        o->autorelease();
        return Box(o);
    } else if constexpr (std::is_pointer_v<D> && std::is_convertible_v<D, const QOObject*>) {
        return const_cast<QOObject*>(static_cast<const QOObject*>(r));
    } else if constexpr (std::is_pointer_v<D> &&
                         std::is_base_of_v<QOProtocol, std::remove_cv_t<std::remove_pointer_t<D>>>) {
        return r ? r->qoObject() : nullptr;
    } else {
        static_assert(kDependentFalse<D>,
                      "a property's type must be a scalar, a geometry value or an object");
    }
}

inline const QONumber* AsNumber(const QOObject* v) {
    return v && v->isKindOfClass(QONumber::Class()) ? static_cast<const QONumber*>(v) : nullptr;
}
inline const QOValue* AsValue(const QOObject* v) {
    return v && v->isKindOfClass(QOValue::Class()) ? static_cast<const QOValue*>(v) : nullptr;
}
bool IsNullPlaceholder(const QOObject* v);

// Converts a value to the type of a setter's parameter; false when it does not fit (a scalar
// from nothing or from an object that is not a number, an object of another class).
template <class D> bool Unbox(QOObject* v, D& out) {
    if constexpr (std::is_same_v<D, bool>) {
        const QONumber* n = AsNumber(v);
        if (!n) return false;
        out = n->boolValue();
        return true;
    } else if constexpr (std::is_enum_v<D>) {
        const QONumber* n = AsNumber(v);
        if (!n) return false;
        out = static_cast<D>(n->longLongValue());
        return true;
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
        const QONumber* n = AsNumber(v);
        if (!n) return false;
        out = static_cast<D>(n->longLongValue());
        return true;
    } else if constexpr (std::is_integral_v<D>) {
        const QONumber* n = AsNumber(v);
        if (!n) return false;
        out = static_cast<D>(n->unsignedLongLongValue());
        return true;
    } else if constexpr (std::is_floating_point_v<D>) {
        const QONumber* n = AsNumber(v);
        if (!n) return false;
        out = static_cast<D>(n->doubleValue());
        return true;
    } else if constexpr (std::is_same_v<D, QOPoint> || std::is_same_v<D, QOSize> ||
                         std::is_same_v<D, QORect> || std::is_same_v<D, QOEdgeInsets> ||
                         std::is_same_v<D, QORange>) {
        const QOValue* b = AsValue(v);
        if (!b || AsNumber(v)) return false;
        if constexpr (std::is_same_v<D, QOPoint>)
            out = b->pointValue();
        else if constexpr (std::is_same_v<D, QOSize>)
            out = b->sizeValue();
        else if constexpr (std::is_same_v<D, QORect>)
            out = b->rectValue();
        else if constexpr (std::is_same_v<D, QOEdgeInsets>)
            out = b->edgeInsetsValue();
        else
            out = b->rangeValue();
        return true;
    } else if constexpr (std::is_pointer_v<D> && std::is_convertible_v<D, const QOObject*>) {
        using T = std::remove_cv_t<std::remove_pointer_t<D>>;
        if (!v) {
            out = nullptr;
            return true;
        }
        if (v->isKindOfClass(T::Class())) {
            out = static_cast<D>(v);
            return true;
        }
        // The null placeholder stands for "no object" where the setter cannot take it.
        if (IsNullPlaceholder(v)) {
            out = nullptr;
            return true;
        }
        return false;
    } else if constexpr (std::is_pointer_v<D> &&
                         std::is_base_of_v<QOProtocol, std::remove_cv_t<std::remove_pointer_t<D>>>) {
        using P = std::remove_cv_t<std::remove_pointer_t<D>>;
        if (!v || IsNullPlaceholder(v)) {
            out = nullptr;
            return true;
        }
        P* p = qo_protocol_cast<P>(v);
        if (!p) return false;
        out = p;
        return true;
    } else {
        static_assert(kDependentFalse<D>,
                      "a property's type must be a scalar, a geometry value or an object");
    }
}

// Member-pointer traits of getters and setters (const or not, noexcept or not).
template <auto M> struct Getter;
template <class C, class R, R (C::*M)() const> struct Getter<M> {
    using Result = R;
    template <class Self> static R call(const QOObject* s) { return (static_cast<const Self*>(s)->*M)(); }
};
template <class C, class R, R (C::*M)() const noexcept> struct Getter<M> {
    using Result = R;
    template <class Self> static R call(const QOObject* s) { return (static_cast<const Self*>(s)->*M)(); }
};
template <class C, class R, R (C::*M)()> struct Getter<M> {
    using Result = R;
    template <class Self> static R call(const QOObject* s) {
        return (const_cast<Self*>(static_cast<const Self*>(s))->*M)();
    }
};
template <class C, class R, R (C::*M)() noexcept> struct Getter<M> {
    using Result = R;
    template <class Self> static R call(const QOObject* s) {
        return (const_cast<Self*>(static_cast<const Self*>(s))->*M)();
    }
};

template <auto M> struct Setter;
template <class C, class R, class P, R (C::*M)(P)> struct Setter<M> {
    using Param = std::remove_cv_t<std::remove_reference_t<P>>;
    template <class Self> static void call(QOObject* s, Param v) { (static_cast<Self*>(s)->*M)(v); }
};
template <class C, class R, class P, R (C::*M)(P) noexcept> struct Setter<M> {
    using Param = std::remove_cv_t<std::remove_reference_t<P>>;
    template <class Self> static void call(QOObject* s, Param v) { (static_cast<Self*>(s)->*M)(v); }
};

template <auto G, auto S> struct PropertyLink {
    using Value = typename Getter<G>::Result;
    using D = std::remove_cv_t<std::remove_reference_t<Value>>;

    template <class Self> static QOObject* get(const QOObject* self) {
        return Box(Getter<G>::template call<Self>(self));
    }
    template <class Self> static bool set(QOObject* self, QOObject* value) {
        if constexpr (std::is_null_pointer_v<decltype(S)>) {
            (void)self;
            (void)value;
            return false;
        } else {
            typename Setter<S>::Param p{};
            if (!Unbox(value, p)) return false;
            Setter<S>::template call<Self>(self, p);
            return true;
        }
    }
    template <class Self> static void Register(QOClass* cls, const char* key) {
        Property p;
        p.name = key;
        p.kind = KindOf<D>();
        p.get = &get<Self>;
        if constexpr (!std::is_null_pointer_v<decltype(S)>) p.set = &set<Self>;
        AddProperty(cls, std::move(p));
    }
};

struct DependsLink {
    template <class Self>
    static void Register(QOClass* cls, const char* key, std::initializer_list<std::string> keyPaths) {
        AddDependencies(cls, key, std::vector<std::string>(keyPaths));
    }
};

struct BindingLink {
    template <class Self> static void Register(QOClass* cls, const char* name, bool editable) {
        AddBinding(cls, name, editable);
    }
};

} // namespace qo_kvc

// The key paths that affect a key of a class, as a set of strings (autoreleased): the answer a
// class operation `keyPathsForValuesAffecting<Key>` gives.
QOSet* QOKeyPathsForValuesAffectingValueForKey(const QOClass* cls, const QOString* key);
