#include "Platform/Object/QOObject.h"

#include "Platform/Object/QOCheck.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>

// ---------------------------------------------------------------------------------------------
// Selectors

namespace {

struct SelectorTable {
    std::shared_mutex lock;
    std::unordered_set<std::string> names;
};

SelectorTable& Selectors() {
    static SelectorTable* table = new SelectorTable; // never destroyed: selectors outlive statics
    return *table;
}

} // namespace

QOSel::QOSel(std::string_view name) {
    SelectorTable& t = Selectors();
    std::string key(name);
    {
        std::shared_lock<std::shared_mutex> read(t.lock);
        auto it = t.names.find(key);
        if (it != t.names.end()) {
            fName = &*it;
            return;
        }
    }
    std::unique_lock<std::shared_mutex> write(t.lock);
    fName = &*t.names.insert(std::move(key)).first;
}

// ---------------------------------------------------------------------------------------------
// Class registry

namespace {

struct ClassRegistry {
    std::shared_mutex lock;
    std::unordered_map<std::string, QOClass*> byName;
};

ClassRegistry& Registry() {
    static ClassRegistry* r = new ClassRegistry;
    return *r;
}

// Tables of methods and adoptions are copied on write and never freed, so that readers on any
// thread see a stable vector without taking a lock. Registration is rare (start-up, tests).
std::mutex& TableWriteLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

} // namespace

QOClass::QOClass(const char* name, QOClass* superclass, Factory factory, KFTypeID typeID)
    : fName(name), fSuperclass(superclass), fFactory(factory), fTypeID(typeID) {}

bool QOClass::isSubclassOfClass(const QOClass* other) const {
    if (!other) return false;
    for (const QOClass* c = this; c; c = c->fSuperclass)
        if (c == other) return true;
    return false;
}

const QOClass::Method* QOClass::findMethod(QOSel sel) const {
    for (const QOClass* c = this; c; c = c->fSuperclass) {
        const std::vector<Method>* methods = c->fMethods.load(std::memory_order_acquire);
        if (!methods) continue;
        for (const Method& m : *methods)
            if (m.selector == sel) return &m;
    }
    return nullptr;
}

static bool ProtocolIncludes(const QOProtocolInfo* have, const QOProtocolInfo* want) {
    if (have == want) return true;
    for (const QOProtocolInfo* inc : have->includes)
        if (ProtocolIncludes(inc, want)) return true;
    return false;
}

bool QOClass::conformsToProtocol(const QOProtocolInfo* protocol) const {
    if (!protocol) return false;
    for (const QOClass* c = this; c; c = c->fSuperclass) {
        const std::vector<Adoption>* adoptions = c->fAdoptions.load(std::memory_order_acquire);
        if (!adoptions) continue;
        for (const Adoption& a : *adoptions)
            if (ProtocolIncludes(a.protocol, protocol)) return true;
    }
    return false;
}

void* QOClass::castToProtocol(QOObject* object, const QOProtocolInfo* protocol) const {
    if (!object || !protocol) return nullptr;
    for (const QOClass* c = this; c; c = c->fSuperclass) {
        const std::vector<Adoption>* adoptions = c->fAdoptions.load(std::memory_order_acquire);
        if (!adoptions) continue;
        for (const Adoption& a : *adoptions) {
            if (a.protocol != protocol) continue;
            if (a.caster) return a.caster(object);
            return protocol->fromProtocolBase ? protocol->fromProtocolBase(static_cast<QOProtocol*>(object))
                                              : nullptr;
        }
    }
    return nullptr;
}

void QOClass::addMethod(QOSel sel, QOInvoker invoker, int arity) {
    std::lock_guard<std::mutex> g(TableWriteLock());
    const std::vector<Method>* old = fMethods.load(std::memory_order_acquire);
    auto* next = old ? new std::vector<Method>(*old) : new std::vector<Method>;
    bool replaced = false;
    for (Method& m : *next)
        if (m.selector == sel) {
            m.invoker = invoker;
            m.arity = arity;
            replaced = true;
        }
    if (!replaced) next->push_back(Method{sel, invoker, arity});
    fMethods.store(next, std::memory_order_release);
    // The old table is kept: a reader may still be walking it.
}

void QOClass::addAdoption(const QOProtocolInfo* protocol, ProtocolCaster caster) {
    // Adopting a protocol registers its required selectors (and those of the protocols it
    // includes) as answered by this class.
    std::vector<const QOProtocolInfo*> included;
    std::vector<const QOProtocolInfo*> stack{protocol};
    while (!stack.empty()) {
        const QOProtocolInfo* p = stack.back();
        stack.pop_back();
        if (p != protocol) {
            if (std::find(included.begin(), included.end(), p) != included.end()) continue;
            included.push_back(p);
        }
        for (QOSel s : p->required)
            if (!findMethod(s)) addMethod(s, nullptr, -1);
        for (const QOProtocolInfo* inc : p->includes) stack.push_back(inc);
    }
    std::lock_guard<std::mutex> g(TableWriteLock());
    const std::vector<Adoption>* old = fAdoptions.load(std::memory_order_acquire);
    auto* next = old ? new std::vector<Adoption>(*old) : new std::vector<Adoption>;
    next->push_back(Adoption{protocol, caster});
    // Each included protocol (at any depth) gets an entry of its own, so that the cast to it finds
    // the class as the conformance test does; it converts through the protocol's own route.
    for (const QOProtocolInfo* p : included)
        next->push_back(Adoption{p, nullptr});
    fAdoptions.store(next, std::memory_order_release);
}

QOClass* QOClass::Lookup(std::string_view name) {
    ClassRegistry& r = Registry();
    std::shared_lock<std::shared_mutex> g(r.lock);
    auto it = r.byName.find(std::string(name));
    return it == r.byName.end() ? nullptr : it->second;
}

void QOClass::Register(QOClass* cls) {
    ClassRegistry& r = Registry();
    std::unique_lock<std::shared_mutex> g(r.lock);
    r.byName[cls->fName] = cls;
}

void QOClass::Unregister(QOClass* cls) {
    ClassRegistry& r = Registry();
    std::unique_lock<std::shared_mutex> g(r.lock);
    auto it = r.byName.find(cls->fName);
    if (it != r.byName.end() && it->second == cls) r.byName.erase(it);
}

namespace qo_detail {

QOProtocolInfo MakeProtocolInfo(const char* name, std::initializer_list<const char*> required,
                                std::initializer_list<const QOProtocolInfo*> includes) {
    QOProtocolInfo info{name, {}, {includes.begin(), includes.end()}};
    for (const char* s : required) info.required.push_back(QOSel(s));
    return info;
}

void FailPerform(const QOObject* self, const char* why) {
    QO_FATAL(std::string("-[") + (self ? self->qoClass()->name() : "nil") + " performSelector]: " + why);
}

} // namespace qo_detail

// ---------------------------------------------------------------------------------------------
// The root object

QOClass* QOObject::Class() {
    static QOClass* const sClass = [] {
        auto* c = new QOClass("QOObject", nullptr, [] { return new QOObject; }, kKFTypeIDObject);
        QOClass::Register(c);
        return c;
    }();
    return sClass;
}
static const bool kQORegistered_QOObject = (QOObject::Class(), true);

namespace {
QOObservationInfoDestructor gObservationInfoDestructor = nullptr;
}

void QOSetObservationInfoDestructor(QOObservationInfoDestructor fn) { gObservationInfoDestructor = fn; }

QOObject::~QOObject() {
    // Under the control's lock, so that no weak load is still reading the count when memory goes.
    if (QOWeakControl* w = fWeak.load(std::memory_order_acquire)) w->clear();
}

void QOObject::dealloc() {
    if (void* info = fObservationInfo.exchange(nullptr, std::memory_order_acq_rel))
        if (gObservationInfoDestructor) gObservationInfoDestructor(info);
}

QOObject* QOObject::retain() const {
    long c = fRefCount.load(std::memory_order_relaxed);
    if (c >= kImmortal) return const_cast<QOObject*>(this);
    fRefCount.fetch_add(1, std::memory_order_relaxed);
    return const_cast<QOObject*>(this);
}

void QOObject::release() const {
    if (fRefCount.load(std::memory_order_relaxed) >= kImmortal) return;
    long before = fRefCount.fetch_sub(1, std::memory_order_acq_rel);
    if (before != 1) return;
    // Last reference: from now on weak loads fail (they see a count that is not above zero), and
    // a retain and release during dealloc (a notification carrying the object) cannot free it
    // twice. The weak control is cleared in the root destructor, after every subclass destructor,
    // so that a weak reference made during teardown never outlives the memory.
    fRefCount.store(kDeallocating, std::memory_order_relaxed);
    QOObject* self = const_cast<QOObject*>(this);
    self->dealloc();
    delete self;
}

QOObject* QOObject::autorelease() const {
    QOAutoreleasePool::Add(this);
    return const_cast<QOObject*>(this);
}

long QOObject::retainCount() const { return fRefCount.load(std::memory_order_relaxed); }

bool QOObject::isKindOfClass(const QOClass* cls) const { return cls && qoClass()->isSubclassOfClass(cls); }

bool QOObject::conformsToProtocol(const QOProtocolInfo* protocol) const {
    return qoClass()->conformsToProtocol(protocol);
}

bool QOObject::respondsToSelector(QOSel sel) const { return qoClass()->instancesRespondToSelector(sel); }

QOArg QOObject::performSelectorWithArguments(QOSel sel, const QOArg* args, size_t count) {
    const QOClass::Method* m = qoClass()->findMethod(sel);
    if (!m) QO_FATAL(std::string("-[") + qoClass()->name() + " " + sel.name() + "]: unrecognized selector");
    if (!m->invoker) qo_detail::FailPerform(this, sel.name());
    return m->invoker(this, args, count);
}

QOArg QOObject::performSelector(QOSel sel) { return performSelectorWithArguments(sel, nullptr, 0); }

QOArg QOObject::performSelector_withObject(QOSel sel, QOArg a) { return performSelectorWithArguments(sel, &a, 1); }

QOArg QOObject::performSelector_withObject_withObject(QOSel sel, QOArg a, QOArg b) {
    QOArg args[2] = {a, b};
    return performSelectorWithArguments(sel, args, 2);
}

bool QOObject::setObservationInfoIfNull(void* info) const {
    void* expected = nullptr;
    return fObservationInfo.compare_exchange_strong(expected, info, std::memory_order_acq_rel);
}

QOWeakControl* QOObject::weakControl() const {
    QOWeakControl* w = fWeak.load(std::memory_order_acquire);
    if (w) return w;
    auto* fresh = new QOWeakControl(const_cast<QOObject*>(this));
    if (fWeak.compare_exchange_strong(w, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;
    return w;
}

// ---------------------------------------------------------------------------------------------
// Weak control

namespace {
struct SpinGuard {
    std::atomic_flag& f;
    explicit SpinGuard(std::atomic_flag& flag) : f(flag) {
        while (f.test_and_set(std::memory_order_acquire)) {
            while (f.test(std::memory_order_relaxed)) {
            }
        }
    }
    ~SpinGuard() { f.clear(std::memory_order_release); }
};
} // namespace

QOObject* QOWeakControl::loadRetained() const {
    SpinGuard g(fLock);
    QOObject* o = fTarget;
    if (!o) return nullptr;
    long c = o->fRefCount.load(std::memory_order_relaxed);
    for (;;) {
        if (c >= QOObject::kImmortal) return o;
        if (c <= 0) return nullptr; // dying: its release already dropped the last reference
        if (o->fRefCount.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return o;
    }
}

void QOWeakControl::clear() {
    {
        SpinGuard g(fLock);
        fTarget = nullptr;
    }
    releaseControl(); // the object's reference to its control block
}

void QOWeakControl::releaseControl() {
    if (fControlCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// ---------------------------------------------------------------------------------------------
// Autorelease pools

namespace {

struct ThreadPools {
    std::vector<const QOObject*> objects; // one stack; pools are marks into it
    size_t depth = 0;
    std::vector<const QOObject*> fallback;
    ~ThreadPools() {
        // Thread exit: drain whatever is left, newest first.
        while (!objects.empty()) {
            const QOObject* o = objects.back();
            objects.pop_back();
            o->release();
        }
        DrainFallback();
    }
    void DrainFallback() {
        while (!fallback.empty()) {
            std::vector<const QOObject*> batch;
            batch.swap(fallback);
            for (const QOObject* o : batch) o->release();
        }
    }
};

ThreadPools& Pools() {
    thread_local ThreadPools pools;
    return pools;
}

void ReleaseDownTo(ThreadPools& p, size_t mark) {
    // Releasing may autorelease more objects into this pool; keep going until the mark.
    while (p.objects.size() > mark) {
        const QOObject* o = p.objects.back();
        p.objects.pop_back();
        o->release();
    }
}

} // namespace

QOAutoreleasePool::QOAutoreleasePool() {
    ThreadPools& p = Pools();
    fMark = p.objects.size();
    ++p.depth;
}

QOAutoreleasePool::~QOAutoreleasePool() {
    ThreadPools& p = Pools();
    ReleaseDownTo(p, fMark);
    --p.depth;
}

void QOAutoreleasePool::drain() { ReleaseDownTo(Pools(), fMark); }

void QOAutoreleasePool::Add(const QOObject* object) {
    if (!object) return;
    ThreadPools& p = Pools();
    if (p.depth == 0)
        p.fallback.push_back(object);
    else
        p.objects.push_back(object);
}

size_t QOAutoreleasePool::PendingCount() {
    ThreadPools& p = Pools();
    return p.objects.size() + p.fallback.size();
}

void QOAutoreleasePool::DrainFallback() { Pools().DrainFallback(); }
