// TQOWeakPtr<T>: the library's only way to refer to a platform object without keeping it alive
// (delegates, data sources, back-references to controllers, tokens of delayed calls, the
// self-references that deferred calls capture).
//
// It holds a strong reference to an immutable weak box that refers to the target without keeping
// it alive; copies share the box, and setting a target makes a new one. On top of plain weak
// referencing, an object that has been torn down (MarkTornDown) counts as gone even while
// something still keeps it alive, so late callbacks find nothing.
//
// Lock and Expired may be called on any thread. One weak pointer must not be written on two
// threads at once; copies are independent.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Shared/Casts.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/TMarkTornDown.h"

#include <type_traits>
#include <utility>

// The immutable weak box: reads back the target (+1) while it lives, null once it is
// deallocated. It never keeps the target alive.
class TQOWeakBox final : public QOObject {
    QO_CLASS(TQOWeakBox, QOObject)
public:
    // A new box (+1) referring to the object (which must not be null).
    static TQOWeakBox* newWithObject(const QOObject* object);
    // The target, retained for the caller, or null when it is gone.
    QOObject* loadRetained() const { return fControl ? fControl->loadRetained() : nullptr; }

protected:
    ~TQOWeakBox() override;

private:
    QOWeakControl* fControl = nullptr;
};

namespace rovan_weak_details {
// How the instances of a class answer the torn-down query, found once per class from its tables
// (QOClass::memo): not at all, as the null placeholder (which locks as nothing), by registering
// the selector, or by adopting TMarkTornDown (then the answer is the conversion to it). An
// override of respondsToSelector is not consulted.
inline constexpr uintptr_t kNeverTornDown = 0;
inline constexpr uintptr_t kNullPlaceholder = 1;
inline constexpr uintptr_t kTornDownBySelector = 2;
uintptr_t HowClassAnswers(const QOClass* cls);
int TornDownMemoSlot();
inline uintptr_t HowObjectAnswers(const QOObject* object) {
    static const int kSlot = TornDownMemoSlot();
    return object->qoClass()->memo(kSlot, &HowClassAnswers);
}
// Asks the query (answered by selector or by the protocol, as `how` says) on the calling thread,
// without a lock; the temporaries it makes end before it returns.
bool AskTornDownBySelector(QOObject* object);
inline bool AskTornDown(QOObject* object, uintptr_t how) {
    if (how == kTornDownBySelector) return AskTornDownBySelector(object);
    QOAutoreleasePool pool; // the query's temporaries end here
    auto caster = reinterpret_cast<QOClass::ProtocolCaster>(how);
    return static_cast<TMarkTornDown*>(caster(object))->isTornDown();
}
// A box for the object, or an empty holder for null.
TQORef<TQOWeakBox> MakeBox(const QOObject* object);
} // namespace rovan_weak_details

template <class T, class C = std::enable_if_t<rovan_ref_details::is_typed_object_v<T>>> class TQOWeakPtr {
public:
    TQOWeakPtr() noexcept = default;
    TQOWeakPtr(std::nullptr_t) noexcept {}
    TQOWeakPtr(T* object) { ConfigureWeakObject(object); }
    // Copies share the box.
    TQOWeakPtr(const TQOWeakPtr& other) = default;
    TQOWeakPtr(TQOWeakPtr&& other) noexcept = default;
    TQOWeakPtr& operator=(const TQOWeakPtr& other) = default;
    // Takes the other's box and leaves the other with none; the old box is released.
    TQOWeakPtr& operator=(TQOWeakPtr&& other) noexcept = default;
    ~TQOWeakPtr() = default;

    // Non-null: a new box referring to the object (also when it is the same object again);
    // null: no box. The old box is released.
    void ConfigureWeakObject(T* object) { fWeakObject = rovan_weak_details::MakeBox(QOObjectOf(object)); }

    // The target while it lives and is not torn down, else null. The result is autoreleased into
    // the caller's pool: hold it strongly for as long as it is used.
    T* Lock() const {
        T* result = LoadRetained();
        if (result) QOObjectOf(result)->autorelease();
        return result;
    }

    // The same answer, held by a strong holder instead of the caller's pool: the form for code
    // that keeps the target for a while or locks in a loop (no pool is involved).
    TQORef<T> LockRef() const {
        return TQORef<T>(TAutoRef<T*, ObjectRetainReleasePolicy<T*>>(LoadRetained()));
    }

    // True exactly when Lock yields null; the object locked for the test is released at once.
    bool Expired() const {
        T* result = LoadRetained();
        if (!result) return true;
        QOObjectOf(result)->release();
        return false;
    }

private:
    template <class, class> friend class TQOWeakPtr;

    // The target (+1, owned by the caller) while it lives and is not torn down, else null. The
    // conversion is static_qo_cast's: unchecked for a class, through the adoption table for a
    // protocol, and the null placeholder becomes nothing.
    T* LoadRetained() const {
        using namespace rovan_weak_details;
        TQOWeakBox* box = fWeakObject.get();
        if (!box) return nullptr;
        QOObject* target = box->loadRetained();
        if (!target) return nullptr;
        const uintptr_t how = HowObjectAnswers(target);
        T* typed = how == kNullPlaceholder ? nullptr : rovan_cast_details::Convert<T>(target, target);
        if (typed && (how == kNeverTornDown || !AskTornDown(target, how))) return typed;
        target->release();
        return nullptr;
    }

    TQORef<TQOWeakBox> fWeakObject;
};

// A weak pointer to the source's target as a U (unchecked, as static_qo_cast), with a new box; a
// gone or torn-down source gives an empty one.
template <class U, class T, class C> TQOWeakPtr<U> static_pointer_cast(const TQOWeakPtr<T, C>& source) {
    QOAutoreleasePool pool;
    return TQOWeakPtr<U>(static_qo_cast<U>(source.Lock()));
}
