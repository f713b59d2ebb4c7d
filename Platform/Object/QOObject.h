// The root of the object model: reference-counted objects, class objects with selector tables,
// interned selectors, protocols, zeroing weak references and autorelease pools.
//
// See Platform/Object/README.md for how to declare a class, a protocol, a property and an action.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class QOObject;
class QOClass;
class QOString;
class QOProtocol;
struct QOProtocolInfo;
class QOWeakControl;
class QOArray;
class QODictionary;
class QOIndexSet;
class QOSet;

// ---------------------------------------------------------------------------------------------
// Selectors: interned names compared by pointer.

class QOSel {
public:
    constexpr QOSel() = default;
    // Interns the name (thread-safe); the same text always yields the same selector.
    explicit QOSel(std::string_view name);
    explicit QOSel(const char* name) : QOSel(std::string_view(name ? name : "")) {}

    const char* name() const { return fName ? fName->c_str() : ""; }
    bool isNull() const { return fName == nullptr; }
    explicit operator bool() const { return fName != nullptr; }
    friend bool operator==(QOSel a, QOSel b) { return a.fName == b.fName; }
    friend bool operator!=(QOSel a, QOSel b) { return a.fName != b.fName; }
    friend bool operator<(QOSel a, QOSel b) { return a.fName < b.fName; }
    size_t hash() const { return std::hash<const void*>()(fName); }
    // The interned identity, for carrying a selector through a perform argument.
    const void* opaque() const { return fName; }
    static QOSel FromOpaque(const void* p) {
        QOSel s;
        s.fName = static_cast<const std::string*>(p);
        return s;
    }

private:
    const std::string* fName = nullptr;
};

template <> struct std::hash<QOSel> {
    size_t operator()(QOSel s) const noexcept { return s.hash(); }
};

// The tag of a class operation that shares its selector with an instance operation: the class
// form takes it as its first parameter (QOGraphicsContext::saveGraphicsState(QOClassMsg{})).
struct QOClassMsg {};

// ---------------------------------------------------------------------------------------------
// Arguments and results of perform-by-selector: an object or a plain scalar.

struct QOArg {
    enum Kind : uint8_t { kNone, kObject, kInt, kUInt, kDouble, kBool, kPointer, kSelector };
    Kind kind = kNone;
    union {
        QOObject* object;
        int64_t i;
        uint64_t u;
        double d;
        bool b;
        void* p;
        const void* sel;
    };
    QOArg() : i(0) {}
    QOArg(std::nullptr_t) : kind(kObject), object(nullptr) {}
    template <class T, std::enable_if_t<std::is_convertible_v<T*, const QOObject*>, int> = 0>
    QOArg(T* o) : kind(kObject), object(const_cast<QOObject*>(static_cast<const QOObject*>(o))) {}
    QOArg(bool v) : kind(kBool), b(v) {}
    QOArg(QOSel v) : kind(kSelector), sel(v.opaque()) {}
    QOArg(double v) : kind(kDouble), d(v) {}
    QOArg(float v) : kind(kDouble), d(v) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_signed_v<T>, int> = 0>
    QOArg(T v) : kind(kInt), i(v) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_unsigned_v<T>, int> = 0>
    QOArg(T v) : kind(kUInt), u(v) {}
    template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    QOArg(T v) : kind(kInt), i(static_cast<int64_t>(v)) {}

    QOObject* asObject() const { return kind == kObject ? object : nullptr; }
    QOSel asSelector() const { return kind == kSelector ? QOSel::FromOpaque(sel) : QOSel(); }
    int64_t asInt() const;
    double asDouble() const;
    bool asBool() const;
};

// The invoker stored for a selector: calls the member on `self` with converted arguments.
using QOInvoker = QOArg (*)(QOObject* self, const QOArg* args, size_t count);

// The kind of a registered member's typed invoker: how many arguments it takes, the kind of each
// (objects and protocol pointers are kObject) and the kind of its result (kNone for none).
struct QOMethodSignature {
    int arity = 0;
    std::vector<QOArg::Kind> argumentKinds;
    QOArg::Kind resultKind = QOArg::kNone;
};

// ---------------------------------------------------------------------------------------------
// Core type ids (the kinds of the core-object layer). Every class has one; most classes are
// "object" kinds; the value classes carry their own.

using KFTypeID = unsigned long;
enum : KFTypeID {
    kKFTypeIDObject = 1,
    kKFTypeIDString,
    kKFTypeIDData,
    kKFTypeIDNumber,
    kKFTypeIDBoolean,
    kKFTypeIDURL,
    kKFTypeIDArray,
    kKFTypeIDDictionary,
    kKFTypeIDSet,
    kKFTypeIDDate,
    kKFTypeIDNull,
    kKFTypeIDError,
    kKFTypeIDUUID,
    kKFTypeIDLocale,
    kKFTypeIDTimeZone,
    kKFTypeIDValue,
    kKFTypeIDFirstFree = 64
};

// ---------------------------------------------------------------------------------------------
// Class objects.

class QOClass {
public:
    using Factory = QOObject* (*)();
    // Answers the object as a pointer to the protocol's interface (a `P*` as void*).
    using ProtocolCaster = void* (*)(QOObject*);

    struct Method {
        QOSel selector;
        QOInvoker invoker; // null when the member's signature cannot be performed by selector
        int arity;
        // The member's kinds; null for a selector registered without a performable member.
        const QOMethodSignature* signature = nullptr;
    };
    struct Adoption {
        const QOProtocolInfo* protocol;
        ProtocolCaster caster;
    };

    QOClass(const char* name, QOClass* superclass, Factory factory, KFTypeID typeID);
    virtual ~QOClass() = default;
    QOClass(const QOClass&) = delete;
    QOClass& operator=(const QOClass&) = delete;

    const char* name() const { return fName.c_str(); }
    QOClass* superclass() const { return fSuperclass; }
    KFTypeID typeID() const { return fTypeID; }

    // A new, uninitialised instance owned by the caller, or null for abstract classes.
    QOObject* createInstance() const { return fFactory ? fFactory() : nullptr; }
    bool hasFactory() const { return fFactory != nullptr; }

    // This class or a subclass of `other`.
    bool isSubclassOfClass(const QOClass* other) const;
    bool instancesRespondToSelector(QOSel sel) const { return findMethod(sel) != nullptr; }
    // The kinds of the member registered for the selector in this class or a superclass; null
    // when no performable member is registered for it.
    const QOMethodSignature* instanceMethodSignatureForSelector(QOSel sel) const;
    // The method entry for the selector in this class or a superclass.
    const Method* findMethod(QOSel sel) const;
    // Whether this class or a superclass adopts the protocol (or a protocol that includes it).
    bool conformsToProtocol(const QOProtocolInfo* protocol) const;
    // Converts an instance to the protocol's interface through the adoption table, or null.
    void* castToProtocol(QOObject* object, const QOProtocolInfo* protocol) const;
    // The conversion of instances to the protocol's interface, or null when the class does not
    // adopt it (directly, through a superclass or by an included protocol).
    ProtocolCaster protocolCaster(const QOProtocolInfo* protocol) const;

    // Registration (normally through QO_DEFINE_CLASS); allowed at any time.
    void addMethod(QOSel sel, QOInvoker invoker, int arity, const QOMethodSignature* signature = nullptr);
    void addAdoption(const QOProtocolInfo* protocol, ProtocolCaster caster);

    // The process-wide registry of classes by name. Classes may be registered at any time;
    // lookups of a missing name answer null.
    static QOClass* Lookup(std::string_view name);
    static void Register(QOClass* cls);
    static void Unregister(QOClass* cls); // test support for classes that come and go
    // Moves at every registration and unregistration (one atomic load): a caller that keeps the
    // answers of Lookup looks the names up again only after it moved.
    static uint64_t RegistryGeneration() { return sRegistryGeneration.load(std::memory_order_acquire); }

    // The slot used by the key-value layer for the class's own tables of properties, dependent
    // keys and bindings (Platform/Object/QOKeyValueCoding.h); opaque here, filled while the class
    // is built.
    void* keyValueInfo() const { return fKeyValueInfo.load(std::memory_order_acquire); }
    bool setKeyValueInfoIfNull(void* info) const {
        void* expected = nullptr;
        return fKeyValueInfo.compare_exchange_strong(expected, info, std::memory_order_acq_rel);
    }

    // A per-class memo of one answer derived from the class tables (how instances answer some
    // query: a protocol cast, whether a selector is registered), computed on first use and kept
    // until the tables of any class change. A caller takes a slot once, for one question, and
    // always passes the same `compute`.
    using MemoCompute = uintptr_t (*)(const QOClass* cls);
    static constexpr int kMemoSlots = 4;
    // A free slot (aborts when all are taken).
    static int AllocateMemoSlot();
    uintptr_t memo(int slot, MemoCompute compute) const {
        const MemoEntry* e = fMemo[slot].load(std::memory_order_acquire);
        if (e && e->generation == sTablesGeneration.load(std::memory_order_acquire)) [[likely]]
            return e->value;
        return computeMemo(slot, compute);
    }

private:
    std::string fName;
    QOClass* fSuperclass;
    Factory fFactory;
    KFTypeID fTypeID;
    mutable std::atomic<const std::vector<Method>*> fMethods{nullptr};
    mutable std::atomic<const std::vector<Adoption>*> fAdoptions{nullptr};
    mutable std::atomic<void*> fKeyValueInfo{nullptr};
    static inline std::atomic<uint64_t> sRegistryGeneration{0};

    struct MemoEntry {
        uint64_t generation;
        uintptr_t value;
    };
    uintptr_t computeMemo(int slot, MemoCompute compute) const;
    mutable std::atomic<const MemoEntry*> fMemo[kMemoSlots] = {};
    // Moves on whenever a class's method or adoption table changes.
    static inline std::atomic<uint64_t> sTablesGeneration{1};
};

// ---------------------------------------------------------------------------------------------
// Protocols: abstract classes deriving virtually from QOProtocol. Each protocol has one
// QOProtocolInfo (its name, required selectors and included protocols).

struct QOProtocolInfo {
    const char* name;
    std::vector<QOSel> required;
    std::vector<const QOProtocolInfo*> includes;
    // Converts an object (through its one protocol base) to this protocol's interface, or null
    // when it does not derive from it. Serves the protocols a class gets by including: the class
    // tables decide conformance, this only finds the interface.
    void* (*castObject)(QOObject*) = nullptr;
};

class QOProtocol {
public:
    // The object behind this interface.
    virtual QOObject* qoObject() const = 0;

protected:
    virtual ~QOProtocol() = default;
};

// ---------------------------------------------------------------------------------------------
// Key-value observing options and change kinds (Platform/Object/QOKeyValueObserving.h has the
// rest of the observation layer).

using QOKeyValueObservingOptions = unsigned long;
enum : QOKeyValueObservingOptions {
    QOKeyValueObservingOptionNew = 0x1,     // the change carries the new value
    QOKeyValueObservingOptionOld = 0x2,     // the change carries the old value
    QOKeyValueObservingOptionInitial = 0x4, // one delivery at once, while the observer is added
    QOKeyValueObservingOptionPrior = 0x8,   // a notice before each change as well as after it
};

enum QOKeyValueChange : unsigned long {
    QOKeyValueChangeSetting = 1,
    QOKeyValueChangeInsertion = 2,
    QOKeyValueChangeRemoval = 3,
    QOKeyValueChangeReplacement = 4,
};

enum QOKeyValueSetMutationKind : unsigned long {
    QOKeyValueUnionSetMutation = 1,
    QOKeyValueMinusSetMutation = 2,
    QOKeyValueIntersectSetMutation = 3,
    QOKeyValueSetSetMutation = 4,
};

// ---------------------------------------------------------------------------------------------
// The root object.

class QOObject : public virtual QOProtocol {
public:
    QOObject() = default;
    QOObject(const QOObject&) = delete;
    QOObject& operator=(const QOObject&) = delete;

    static QOClass* Class();
    virtual QOClass* qoClass() const { return Class(); }
    QOObject* qoObject() const override { return const_cast<QOObject*>(this); }

    // Initialisers return the object; `init` of the root does nothing.
    QOObject* init() { return this; }

    // Reference counting. Immortal objects ignore retain and release.
    QOObject* retain() const {
        if (fRefCount.load(std::memory_order_relaxed) < kImmortal)
            fRefCount.fetch_add(1, std::memory_order_relaxed);
        return const_cast<QOObject*>(this);
    }
    void release() const {
        if (fRefCount.load(std::memory_order_relaxed) >= kImmortal) return;
        if (fRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
    }
    QOObject* autorelease() const;
    // The current count (for tests and diagnostics); immortal objects answer a large value.
    long retainCount() const;
    bool isImmortal() const { return fRefCount.load(std::memory_order_relaxed) >= kImmortal; }
    // Makes this object immortal (constant strings, shared values, placeholders).
    void makeImmortal() const { fRefCount.store(kImmortal, std::memory_order_relaxed); }

    // Kind and selector tests through the class objects.
    bool isKindOfClass(const QOClass* cls) const;
    bool isMemberOfClass(const QOClass* cls) const { return qoClass() == cls; }
    bool conformsToProtocol(const QOProtocolInfo* protocol) const;
    virtual bool respondsToSelector(QOSel sel) const;
    // The object that answers `selector` in place of this one, or null (the default). A perform
    // of a selector that has no performable member here goes to it before it would abort.
    virtual QOObject* forwardingTargetForSelector(QOSel selector) const;

    // Perform by selector through the registered invoker. A selector without a performable member
    // goes to the forwarding target; when there is none, the perform aborts with a message, as an
    // unrecognised selector does.
    virtual QOArg performSelector(QOSel sel);
    virtual QOArg performSelector_withObject(QOSel sel, QOArg a);
    virtual QOArg performSelector_withObject_withObject(QOSel sel, QOArg a, QOArg b);
    QOArg performSelectorWithArguments(QOSel sel, const QOArg* args, size_t count);

    // Identity and value semantics. Values override these.
    virtual bool isEqual(const QOObject* other) const { return other == this; }
    virtual size_t hash() const { return reinterpret_cast<uintptr_t>(this) >> 4; }
    // A short description (autoreleased string).
    virtual QOString* description() const;
    // Copying: an owned copy, or null when the class does not copy. Immutable values return
    // themselves retained.
    virtual QOObject* copy() const { return nullptr; }
    virtual QOObject* mutableCopy() const { return nullptr; }

    // The slot used by the observation layer (key-value observing); opaque here.
    void* observationInfo() const { return fObservationInfo.load(std::memory_order_acquire); }
    bool setObservationInfoIfNull(void* info) const;

    // The weak control block of this object, created on first use.
    QOWeakControl* weakControl() const;

    // -- Key-value coding (QOKeyValueCoding.cpp). Keys name properties registered with
    // QO_PROPERTY; values are boxed (numbers, booleans, geometry values) or objects, borrowed or
    // autoreleased. Dictionaries answer their entries, arrays the values of their elements.
    virtual QOObject* valueForKey(const QOString* key) const;
    virtual void setValue_forKey(QOObject* value, const QOString* key);
    QOObject* valueForKeyPath(const QOString* keyPath) const;
    void setValue_forKeyPath(QOObject* value, const QOString* keyPath);
    // Called for a key that names no property: null, and nothing.
    virtual QOObject* valueForUndefinedKey(const QOString* key) const;
    virtual void setValue_forUndefinedKey(QOObject* value, const QOString* key);

    // -- Key-value observing (QOKeyValueObserving.cpp). The observer is not retained; it is
    // kept alive for the length of each delivery, and one that is gone receives nothing.
    void addObserver_forKeyPath_options_context(QOObject* observer, const QOString* keyPath,
                                                QOKeyValueObservingOptions options, void* context) const;
    // Removes the most recent registration of the observer for the key path (nothing if none).
    void removeObserver_forKeyPath(QOObject* observer, const QOString* keyPath) const;
    // Delivered on the thread that made the change; the default does nothing.
    virtual void observeValueForKeyPath_ofObject_change_context(const QOString* keyPath, QOObject* object,
                                                                QODictionary* change, void* context);
    // Announcements around a change of an observable property (every observable setter makes
    // them; QOChangeValueForKey wraps an assignment in the pair).
    void willChangeValueForKey(const QOString* key) const;
    void didChangeValueForKey(const QOString* key) const;
    void willChange_valuesAtIndexes_forKey(QOKeyValueChange kind, const QOIndexSet* indexes,
                                           const QOString* key) const;
    void didChange_valuesAtIndexes_forKey(QOKeyValueChange kind, const QOIndexSet* indexes,
                                          const QOString* key) const;
    void willChangeValueForKey_withSetMutation_usingObjects(const QOString* key, QOKeyValueSetMutationKind kind,
                                                            const QOSet* objects) const;
    void didChangeValueForKey_withSetMutation_usingObjects(const QOString* key, QOKeyValueSetMutationKind kind,
                                                           const QOSet* objects) const;

    // -- Bindings (QOBindings.cpp): a property of this object follows a key path of another.
    // The names registered with QO_EXPOSED_BINDING / QO_EDITABLE_BINDING (autoreleased array).
    virtual QOArray* exposedBindings() const;
    virtual void bind_toObject_withKeyPath_options(const QOString* binding, QOObject* observable,
                                                   const QOString* keyPath, QODictionary* options);
    virtual void unbind(const QOString* binding);
    // The observed object, key path and options of a binding (autoreleased), or null.
    virtual QODictionary* infoForBinding(const QOString* binding) const;

protected:
    virtual ~QOObject();
    // Runs just before the destructor when the last reference goes. Subclasses that must act
    // while still fully formed (observers, notification removal) override it and call up.
    virtual void dealloc();

private:
    friend class QOWeakControl;
    // The last reference went: dealloc, then the destructors; the memory goes now, or once no weak
    // reference can read the count any more.
    void destroy() const;
    static constexpr long kImmortal = 1L << 60;
    static constexpr long kDeallocating = -(1L << 60);
    mutable std::atomic<long> fRefCount{1};
    mutable std::atomic<QOWeakControl*> fWeak{nullptr};
    mutable std::atomic<void*> fObservationInfo{nullptr};
};

// Called by the observation layer when an object with observation info is deallocated.
using QOObservationInfoDestructor = void (*)(void* info);
void QOSetObservationInfoDestructor(QOObservationInfoDestructor fn);

// ---------------------------------------------------------------------------------------------
// Zeroing weak references. The control block lives as long as the object or any weak reference
// to it. Loading takes a strong reference only while the count is above zero, with one
// compare-and-swap and no lock: the memory of an object that has a control block is freed only
// when the control block goes, so a load racing the last release on another thread reads a count
// that says "deallocating" (and yields null), never freed memory. The destructors themselves run
// at the last release, as for any object; only the bare storage waits.

class QOWeakControl {
public:
    // A strong reference owned by the caller (+1), or null when the object is gone.
    QOObject* loadRetained() const;
    void retainControl() { fControlCount.fetch_add(1, std::memory_order_relaxed); }
    void releaseControl();
    // The object's own re-entrant lock (QOSynchronized), made on first use and freed when the
    // object's destructors have run. Null for the control of an object being deallocated.
    std::recursive_mutex* synchronizationMutex();

private:
    friend class QOObject;
    explicit QOWeakControl(QOObject* o) : fTarget(o) {}
    // The control of an object that is being deallocated and had none: it reads nothing.
    static QOWeakControl* Dead();
    // The object's destructors have run; `storage` is freed with the last control reference.
    void targetDestroyed(void* storage);
    QOObject* const fTarget;
    void* fStorage = nullptr;
    std::atomic<std::recursive_mutex*> fMutex{nullptr};
    std::atomic<long> fControlCount{1}; // the object's own reference, plus one per weak holder
};

inline QOObject* QOWeakControl::loadRetained() const {
    QOObject* o = fTarget;
    if (!o) return nullptr;
    // Acquire, also when the answer is "gone": whoever sees the object gone sees everything its
    // last owner did before the last release.
    long c = o->fRefCount.load(std::memory_order_acquire);
    for (;;) {
        if (c >= QOObject::kImmortal) return o;
        if (c <= 0) return nullptr; // deallocating: its last reference has gone
        if (o->fRefCount.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel,
                                               std::memory_order_acquire))
            return o;
    }
}

// ---------------------------------------------------------------------------------------------
// Autorelease pools: a scope object pushing onto a per-thread stack. An autorelease with no pool
// goes to a per-thread fallback pool drained when the thread exits.

namespace qo_detail {
// The pools of one thread: one stack of objects (a pool is a mark into it) and the fallback pool.
struct ThreadPools {
    std::vector<const QOObject*> objects;
    size_t depth = 0;
    std::vector<const QOObject*> fallback;
    ~ThreadPools(); // thread exit: drains what is left
    void releaseDownTo(size_t mark);
    void drainFallback();
};
// The calling thread's pools, reached through an initial-exec thread-local pointer (a read at a
// fixed offset from the thread pointer, no call into the dynamic loader): every autorelease and
// every pool scope touches them. Null until the thread's first use.
extern __thread ThreadPools* tThreadPools __attribute__((tls_model("initial-exec")));
ThreadPools& MakeThreadPools();
inline ThreadPools& CurrentThreadPools() {
    if (ThreadPools* p = tThreadPools) [[likely]]
        return *p;
    return MakeThreadPools();
}
} // namespace qo_detail

class QOAutoreleasePool {
public:
    QOAutoreleasePool() {
        qo_detail::ThreadPools& p = qo_detail::CurrentThreadPools();
        fMark = p.objects.size();
        ++p.depth;
    }
    ~QOAutoreleasePool() {
        qo_detail::ThreadPools& p = qo_detail::CurrentThreadPools();
        if (p.objects.size() > fMark) p.releaseDownTo(fMark);
        --p.depth;
    }
    QOAutoreleasePool(const QOAutoreleasePool&) = delete;
    QOAutoreleasePool& operator=(const QOAutoreleasePool&) = delete;

    // Releases what has been added so far and keeps the pool open.
    void drain() { qo_detail::CurrentThreadPools().releaseDownTo(fMark); }
    // Objects in the innermost pool (and the fallback pool) of this thread, for tests.
    static size_t PendingCount();
    static void Add(const QOObject* object) {
        if (!object) return;
        qo_detail::ThreadPools& p = qo_detail::CurrentThreadPools();
        (p.depth == 0 ? p.fallback : p.objects).push_back(object);
    }
    // Drains the fallback pool of the calling thread.
    static void DrainFallback();

private:
    size_t fMark;
};

// ---------------------------------------------------------------------------------------------
// Small strong and weak holders for use inside Platform/ only.

template <class T> class QOStrong {
public:
    QOStrong() = default;
    QOStrong(T* o) : fObj(o) { if (fObj) fObj->retain(); }
    QOStrong(const QOStrong& o) : QOStrong(o.fObj) {}
    QOStrong(QOStrong&& o) noexcept : fObj(std::exchange(o.fObj, nullptr)) {}
    ~QOStrong() { if (fObj) fObj->release(); }
    QOStrong& operator=(const QOStrong& o) { reset(o.fObj); return *this; }
    QOStrong& operator=(QOStrong&& o) noexcept {
        if (this != &o) { T* old = std::exchange(fObj, std::exchange(o.fObj, nullptr)); if (old) old->release(); }
        return *this;
    }
    QOStrong& operator=(T* o) { reset(o); return *this; }
    // Adopts an owned (+1) reference.
    static QOStrong Adopt(T* o) { QOStrong s; s.fObj = o; return s; }
    void reset(T* o = nullptr) {
        if (o) o->retain();
        T* old = std::exchange(fObj, o);
        if (old) old->release();
    }
    T* detach() { return std::exchange(fObj, nullptr); }
    T* get() const { return fObj; }
    T* operator->() const { return fObj; }
    T& operator*() const { return *fObj; }
    explicit operator bool() const { return fObj != nullptr; }
    operator T*() const { return fObj; }

private:
    T* fObj = nullptr;
};

template <class T> class QOWeak {
public:
    QOWeak() = default;
    QOWeak(const T* o) { set(o); }
    QOWeak(const QOWeak& o) : fControl(o.fControl) { if (fControl) fControl->retainControl(); }
    QOWeak(QOWeak&& o) noexcept : fControl(std::exchange(o.fControl, nullptr)) {}
    ~QOWeak() { if (fControl) fControl->releaseControl(); }
    QOWeak& operator=(const QOWeak& o) {
        if (o.fControl) o.fControl->retainControl();
        if (fControl) fControl->releaseControl();
        fControl = o.fControl;
        return *this;
    }
    QOWeak& operator=(QOWeak&& o) noexcept {
        if (this != &o) { if (fControl) fControl->releaseControl(); fControl = std::exchange(o.fControl, nullptr); }
        return *this;
    }
    void set(const T* o) {
        QOWeakControl* c = nullptr;
        if (o) { c = static_cast<const QOObject*>(o)->weakControl(); c->retainControl(); }
        if (fControl) fControl->releaseControl();
        fControl = c;
    }
    // A strong holder of the target, empty when it is gone.
    QOStrong<T> lock() const {
        if (!fControl) return {};
        return QOStrong<T>::Adopt(static_cast<T*>(fControl->loadRetained()));
    }

private:
    QOWeakControl* fControl = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Class declaration and definition.

// In the class body: QO_CLASS(Name, Super)
#define QO_CLASS(Name, Super)                                                                      \
public:                                                                                            \
    using QOSuper = Super;                                                                         \
    static QOClass* Class();                                                                       \
    QOClass* qoClass() const override { return Name::Class(); }                                    \
                                                                                                   \
private:

// In the source file:
//   QO_DEFINE_CLASS(Name, Super)
//       QO_METHOD(member, "selector:text:")
//       QO_ADOPTS(SomeProtocol)
//   QO_END_CLASS
// A class with a class object of its own (virtual class operations) uses QO_DEFINE_CLASS_META.
#define QO_DEFINE_CLASS_META(Name, Super, Meta, TypeID)                                            \
    static const bool kQORegistered_##Name = (Name::Class(), true);                                \
    QOClass* Name::Class() {                                                                       \
        static QOClass* const sClass = [] {                                                        \
            using Self = Name;                                                                     \
            ::qo_detail::ClassBuilder<Self, Meta> qoBuilder(#Name, Super::Class(), TypeID);       \
            qoBuilder.start()

#define QO_DEFINE_CLASS(Name, Super) QO_DEFINE_CLASS_META(Name, Super, QOClass, ::qo_detail::InheritTypeID)

#define QO_END_CLASS                                                                               \
    ;                                                                                              \
    return qoBuilder.finish();                                                                     \
    }                                                                                              \
    ();                                                                                            \
    return sClass;                                                                                 \
    }

// Registers a member under a selector. The member is performable by selector when its
// parameters and result are objects or plain scalars.
#define QO_METHOD(member, selector) .template method<&Self::member>(selector)
// Registers a selector the class answers without a performable member (a class that overrides
// respondsToSelector or answers through another route).
#define QO_RESPONDS(selector) .responds(selector)
// Declares that the class adopts a protocol: registers its required selectors and the cast.
#define QO_ADOPTS(Protocol) .template adopts<Protocol>()

// In a protocol's body: QO_PROTOCOL(Name); in its source file: QO_DEFINE_PROTOCOL(Name, {required
// selectors...}, {included protocols' infos...}).
#define QO_PROTOCOL(Name)                                                                          \
public:                                                                                            \
    static const QOProtocolInfo* Protocol();                                                       \
                                                                                                   \
private:

#define QO_DEFINE_PROTOCOL(Name, ...)                                                              \
    const QOProtocolInfo* Name::Protocol() {                                                       \
        static const QOProtocolInfo sInfo =                                                        \
            ::qo_detail::MakeProtocolInfoFor<Name>(#Name, __VA_ARGS__);                            \
        return &sInfo;                                                                             \
    }

namespace qo_detail {

inline constexpr KFTypeID InheritTypeID = 0;

QOProtocolInfo MakeProtocolInfo(const char* name, std::initializer_list<const char*> required = {},
                                std::initializer_list<const QOProtocolInfo*> includes = {});

template <class P>
QOProtocolInfo MakeProtocolInfoFor(const char* name, std::initializer_list<const char*> required = {},
                                   std::initializer_list<const QOProtocolInfo*> includes = {}) {
    QOProtocolInfo info = MakeProtocolInfo(name, required, includes);
    info.castObject = [](QOObject* o) -> void* { return dynamic_cast<P*>(static_cast<QOProtocol*>(o)); };
    return info;
}

[[noreturn]] void FailPerform(const QOObject* self, const char* why);

// Conversion of a perform argument to a parameter type.
template <class P> struct ArgCast {
    using D = std::remove_cv_t<std::remove_reference_t<P>>;
    static constexpr bool kSupported =
        std::is_arithmetic_v<D> || std::is_enum_v<D> || std::is_same_v<D, QOSel> ||
        (std::is_pointer_v<D> && std::is_convertible_v<D, const QOObject*>) ||
        (std::is_pointer_v<D> && std::is_base_of_v<QOProtocol, std::remove_cv_t<std::remove_pointer_t<D>>>);
    static D from(const QOArg& a);
};

template <class R> struct ResultCast {
    static constexpr bool kSupported =
        std::is_void_v<R> || std::is_arithmetic_v<R> || std::is_enum_v<R> || std::is_same_v<R, QOSel> ||
        (std::is_pointer_v<R> && std::is_convertible_v<R, const QOObject*>) ||
        (std::is_pointer_v<R> && std::is_base_of_v<QOProtocol, std::remove_cv_t<std::remove_pointer_t<R>>>);
};

template <class R> QOArg ToArg(R&& r) {
    using D = std::remove_cv_t<std::remove_reference_t<R>>;
    if constexpr (std::is_pointer_v<D> && std::is_base_of_v<QOProtocol, std::remove_cv_t<std::remove_pointer_t<D>>> &&
                  !std::is_convertible_v<D, const QOObject*>) {
        return QOArg(r ? r->qoObject() : static_cast<QOObject*>(nullptr));
    } else {
        return QOArg(r);
    }
}

template <class T> constexpr QOArg::Kind KindOf() {
    using D = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_void_v<D>)
        return QOArg::kNone;
    else if constexpr (std::is_same_v<D, bool>)
        return QOArg::kBool;
    else if constexpr (std::is_same_v<D, QOSel>)
        return QOArg::kSelector;
    else if constexpr (std::is_enum_v<D>)
        return QOArg::kInt;
    else if constexpr (std::is_floating_point_v<D>)
        return QOArg::kDouble;
    else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>)
        return QOArg::kInt;
    else if constexpr (std::is_integral_v<D>)
        return QOArg::kUInt;
    else
        return QOArg::kObject;
}

// The signature of a performable member (null when it cannot be performed by selector).
template <bool kSupported, class R, class... A> const QOMethodSignature* SignatureOf() {
    if constexpr (!kSupported) {
        return nullptr;
    } else {
        static const QOMethodSignature sSignature{
            static_cast<int>(sizeof...(A)), {KindOf<A>()...}, KindOf<R>()};
        return &sSignature;
    }
}

template <class Self, auto M> struct Invoker;

template <class Self, class C, class R, class... A, R (C::*M)(A...)>
struct Invoker<Self, M> {
    static constexpr bool kSupported = ResultCast<R>::kSupported && (ArgCast<A>::kSupported && ...);
    static constexpr int kArity = sizeof...(A);
    static const QOMethodSignature* signature() { return SignatureOf<kSupported, R, A...>(); }
    static QOArg call(QOObject* self, const QOArg* args, size_t count) {
        if constexpr (kSupported) {
            if (count < sizeof...(A)) FailPerform(self, "too few arguments");
            return callImpl(static_cast<Self*>(self), args, std::index_sequence_for<A...>());
        } else {
            (void)args; (void)count;
            FailPerform(self, "member cannot be performed by selector");
        }
    }
    template <size_t... I> static QOArg callImpl(Self* s, const QOArg* args, std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            (s->*M)(ArgCast<A>::from(args[I])...);
            return QOArg();
        } else {
            return ToArg((s->*M)(ArgCast<A>::from(args[I])...));
        }
    }
};

template <class Self, class C, class R, class... A, R (C::*M)(A...) const>
struct Invoker<Self, M> {
    static constexpr bool kSupported = ResultCast<R>::kSupported && (ArgCast<A>::kSupported && ...);
    static constexpr int kArity = sizeof...(A);
    static const QOMethodSignature* signature() { return SignatureOf<kSupported, R, A...>(); }
    static QOArg call(QOObject* self, const QOArg* args, size_t count) {
        if constexpr (kSupported) {
            if (count < sizeof...(A)) FailPerform(self, "too few arguments");
            return callImpl(static_cast<const Self*>(self), args, std::index_sequence_for<A...>());
        } else {
            (void)args; (void)count;
            FailPerform(self, "member cannot be performed by selector");
        }
    }
    template <size_t... I> static QOArg callImpl(const Self* s, const QOArg* args, std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            (s->*M)(ArgCast<A>::from(args[I])...);
            return QOArg();
        } else {
            return ToArg((s->*M)(ArgCast<A>::from(args[I])...));
        }
    }
};

template <class Self, class Meta> class ClassBuilder {
    // The storage of an object with weak references is freed by plain operator delete (see
    // QOWeakControl), which suits only the default alignment.
    static_assert(alignof(Self) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                  "platform objects keep the default alignment");

public:
    ClassBuilder(const char* name, QOClass* super, KFTypeID typeID) {
        KFTypeID tid = typeID != InheritTypeID ? typeID : (super ? super->typeID() : kKFTypeIDObject);
        fClass = new Meta(name, super, factory(), tid);
    }
    template <auto M> ClassBuilder& method(const char* selector) {
        using I = Invoker<Self, M>;
        fClass->addMethod(QOSel(selector), &I::call, I::kArity, I::signature());
        return *this;
    }
    ClassBuilder& start() { return *this; }
    // Runs another layer's registration step on the class being built (the key-value layer's
    // QO_PROPERTY, QO_DEPENDS_ON and binding links).
    template <class Link, class... A> ClassBuilder& extend(A&&... args) {
        Link::template Register<Self>(fClass, std::forward<A>(args)...);
        return *this;
    }
    ClassBuilder& responds(const char* selector) {
        fClass->addMethod(QOSel(selector), nullptr, -1);
        return *this;
    }
    template <class P> ClassBuilder& adopts() {
        static_assert(std::is_base_of_v<P, Self>, "a class adopts only a protocol it derives from");
        fClass->addAdoption(P::Protocol(), [](QOObject* o) -> void* {
            return static_cast<P*>(static_cast<Self*>(o));
        });
        return *this;
    }
    QOClass* finish() {
        QOClass::Register(fClass);
        return fClass;
    }

private:
    static QOClass::Factory factory() {
        // Objects end through release, so their destructors are protected: test for a usable
        // `new Self`, not for default constructibility (which also asks for a public destructor).
        if constexpr (!std::is_abstract_v<Self> && requires { new Self; })
            return [] { return static_cast<QOObject*>(new Self); };
        else
            return nullptr;
    }
    QOClass* fClass;
};

} // namespace qo_detail

// ---------------------------------------------------------------------------------------------
// Protocol casts: through the class's table of adopted protocols. A non-adopter gives null.

template <class P> P* qo_protocol_cast(const QOObject* o) {
    if (!o) return nullptr;
    return static_cast<P*>(o->qoClass()->castToProtocol(const_cast<QOObject*>(o), P::Protocol()));
}

template <class P> P* qo_protocol_cast(QOProtocol* p) {
    return p ? qo_protocol_cast<P>(p->qoObject()) : nullptr;
}

// The object behind a class or protocol pointer.
inline QOObject* QOObjectOf(const QOObject* o) { return const_cast<QOObject*>(o); }
inline QOObject* QOObjectOf(const QOProtocol* p) { return p ? p->qoObject() : nullptr; }

// ---------------------------------------------------------------------------------------------

template <class P> typename qo_detail::ArgCast<P>::D qo_detail::ArgCast<P>::from(const QOArg& a) {
    if constexpr (std::is_same_v<D, bool>) {
        return a.asBool();
    } else if constexpr (std::is_same_v<D, QOSel>) {
        return a.asSelector();
    } else if constexpr (std::is_floating_point_v<D>) {
        return static_cast<D>(a.asDouble());
    } else if constexpr (std::is_integral_v<D>) {
        return static_cast<D>(a.kind == QOArg::kUInt ? static_cast<int64_t>(a.u) : a.asInt());
    } else if constexpr (std::is_enum_v<D>) {
        return static_cast<D>(a.asInt());
    } else if constexpr (std::is_convertible_v<D, const QOObject*>) {
        // Perform trusts the caller about the argument's class, as a message send does.
        return static_cast<D>(a.asObject());
    } else {
        using PT = std::remove_cv_t<std::remove_pointer_t<D>>;
        return qo_protocol_cast<PT>(a.asObject());
    }
}

inline int64_t QOArg::asInt() const {
    switch (kind) {
    case kInt: return i;
    case kUInt: return static_cast<int64_t>(u);
    case kDouble: return static_cast<int64_t>(d);
    case kBool: return b ? 1 : 0;
    default: return 0;
    }
}
inline double QOArg::asDouble() const {
    switch (kind) {
    case kInt: return static_cast<double>(i);
    case kUInt: return static_cast<double>(u);
    case kDouble: return d;
    case kBool: return b ? 1.0 : 0.0;
    default: return 0.0;
    }
}
inline bool QOArg::asBool() const {
    switch (kind) {
    case kInt: return i != 0;
    case kUInt: return u != 0;
    case kDouble: return d != 0.0;
    case kBool: return b;
    case kObject: return object != nullptr;
    default: return false;
    }
}
