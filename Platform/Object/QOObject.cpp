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

const QOMethodSignature* QOClass::instanceMethodSignatureForSelector(QOSel sel) const {
    const Method* m = findMethod(sel);
    return m && m->invoker ? m->signature : nullptr;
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

QOClass::ProtocolCaster QOClass::protocolCaster(const QOProtocolInfo* protocol) const {
    if (!protocol) return nullptr;
    for (const QOClass* c = this; c; c = c->fSuperclass) {
        const std::vector<Adoption>* adoptions = c->fAdoptions.load(std::memory_order_acquire);
        if (!adoptions) continue;
        for (const Adoption& a : *adoptions)
            if (a.protocol == protocol) return a.caster;
    }
    return nullptr;
}

void* QOClass::castToProtocol(QOObject* object, const QOProtocolInfo* protocol) const {
    if (!object) return nullptr;
    ProtocolCaster caster = protocolCaster(protocol);
    return caster ? caster(object) : nullptr;
}

int QOClass::AllocateMemoSlot() {
    static std::atomic<int> sNext{0};
    int slot = sNext.fetch_add(1, std::memory_order_relaxed);
    QO_FATAL_CHECK(slot < kMemoSlots, "every class memo slot is taken");
    return slot;
}

uintptr_t QOClass::computeMemo(int slot, MemoCompute compute) const {
    const uint64_t generation = sTablesGeneration.load(std::memory_order_acquire);
    const uintptr_t value = compute(this);
    // Replaced entries are kept, like old tables: a reader on another thread may still hold one.
    // They are few: the tables change while classes are being built, before the questions.
    fMemo[slot].store(new MemoEntry{generation, value}, std::memory_order_release);
    return value;
}

void QOClass::addMethod(QOSel sel, QOInvoker invoker, int arity, const QOMethodSignature* signature) {
    std::lock_guard<std::mutex> g(TableWriteLock());
    const std::vector<Method>* old = fMethods.load(std::memory_order_acquire);
    auto* next = old ? new std::vector<Method>(*old) : new std::vector<Method>;
    bool replaced = false;
    for (Method& m : *next)
        if (m.selector == sel) {
            m.invoker = invoker;
            m.arity = arity;
            m.signature = signature;
            replaced = true;
        }
    if (!replaced) next->push_back(Method{sel, invoker, arity, signature});
    fMethods.store(next, std::memory_order_release);
    sTablesGeneration.fetch_add(1, std::memory_order_acq_rel);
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
        next->push_back(Adoption{p, p->castObject});
    fAdoptions.store(next, std::memory_order_release);
    sTablesGeneration.fetch_add(1, std::memory_order_acq_rel);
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
    sRegistryGeneration.fetch_add(1, std::memory_order_release);
}

void QOClass::Unregister(QOClass* cls) {
    ClassRegistry& r = Registry();
    std::unique_lock<std::shared_mutex> g(r.lock);
    auto it = r.byName.find(cls->fName);
    if (it != r.byName.end() && it->second == cls) r.byName.erase(it);
    sRegistryGeneration.fetch_add(1, std::memory_order_release);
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

QOObject::~QOObject() = default;

void QOObject::dealloc() {
    if (void* info = fObservationInfo.exchange(nullptr, std::memory_order_acq_rel))
        if (gObservationInfoDestructor) gObservationInfoDestructor(info);
}

void QOObject::destroy() const {
    // From now on weak loads fail (they see a count that is not above zero), and a retain and
    // release during dealloc (a notification carrying the object) cannot free it twice. No control
    // block is made from here on (weakControl answers the dead one), so the one read below is the
    // object's last.
    fRefCount.store(kDeallocating, std::memory_order_release); // read by weak loads (acquire)
    QOObject* self = const_cast<QOObject*>(this);
    self->dealloc();
    QOWeakControl* w = fWeak.load(std::memory_order_acquire);
    if (!w) {
        delete self;
        return;
    }
    // Weak references may still read the count: run the destructors now and leave the storage
    // (the count stays "deallocating") to the control block, which frees it with its last
    // reference.
    void* storage = dynamic_cast<void*>(self);
    self->~QOObject();
    w->targetDestroyed(storage);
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

QOObject* QOObject::forwardingTargetForSelector(QOSel) const {
    return nullptr;
}

QOArg QOObject::performSelectorWithArguments(QOSel sel, const QOArg* args, size_t count) {
    const QOClass::Method* m = qoClass()->findMethod(sel);
    if (m && m->invoker) return m->invoker(this, args, count);
    // No member of our own: an object that answers the selector by forwarding hands it on.
    if (QOObject* target = forwardingTargetForSelector(sel); target && target != this)
        return target->performSelectorWithArguments(sel, args, count);
    if (!m) QO_FATAL(std::string("-[") + qoClass()->name() + " " + sel.name() + "]: unrecognized selector");
    qo_detail::FailPerform(this, sel.name());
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
    // A weak reference made while the object is being deallocated reads nothing, ever.
    if (fRefCount.load(std::memory_order_relaxed) <= 0) return QOWeakControl::Dead();
    auto* fresh = new QOWeakControl(const_cast<QOObject*>(this));
    if (fWeak.compare_exchange_strong(w, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;
    return w;
}

// ---------------------------------------------------------------------------------------------
// Weak control

QOWeakControl* QOWeakControl::Dead() {
    static QOWeakControl* const sDead = [] {
        auto* dead = new QOWeakControl(nullptr);
        dead->fControlCount.store(QOObject::kImmortal, std::memory_order_relaxed); // never freed
        return dead;
    }();
    return sDead;
}

void QOWeakControl::targetDestroyed(void* storage) {
    fStorage = storage;
    delete fMutex.exchange(nullptr, std::memory_order_acq_rel);
    releaseControl(); // the object's reference to its control block
}

std::recursive_mutex* QOWeakControl::synchronizationMutex() {
    if (!fTarget) return nullptr;
    std::recursive_mutex* m = fMutex.load(std::memory_order_acquire);
    if (m) return m;
    auto* fresh = new std::recursive_mutex;
    if (fMutex.compare_exchange_strong(m, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;
    return m;
}

void QOWeakControl::releaseControl() {
    if (fControlCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Objects are made with `new` (two-phase creation), so their storage came from operator new.
    if (fStorage) ::operator delete(fStorage);
    delete this;
}

// ---------------------------------------------------------------------------------------------
// Autorelease pools

namespace qo_detail {

__thread ThreadPools* tThreadPools __attribute__((tls_model("initial-exec"))) = nullptr;

namespace {
// Made on a thread's first use; its end at thread exit drains the pools. Thread-local objects end
// in reverse order of creation, so whatever a thread set up after its pools (its run loop) goes
// first.
struct ThreadPoolsOwner {
    ThreadPools pools;
    ThreadPoolsOwner() { tThreadPools = &pools; }
};
} // namespace

ThreadPools& MakeThreadPools() {
    thread_local ThreadPoolsOwner owner;
    return owner.pools;
}

ThreadPools::~ThreadPools() {
    // Newest first; releasing may autorelease more.
    releaseDownTo(0);
    drainFallback();
}

void ThreadPools::releaseDownTo(size_t mark) {
    // Releasing may autorelease more objects into this pool; keep going until the mark.
    while (objects.size() > mark) {
        const QOObject* o = objects.back();
        objects.pop_back();
        o->release();
    }
}

void ThreadPools::drainFallback() {
    while (!fallback.empty()) {
        std::vector<const QOObject*> batch;
        batch.swap(fallback);
        for (const QOObject* o : batch)
            o->release();
    }
}

} // namespace qo_detail

size_t QOAutoreleasePool::PendingCount() {
    qo_detail::ThreadPools& p = qo_detail::CurrentThreadPools();
    return p.objects.size() + p.fallback.size();
}

void QOAutoreleasePool::DrainFallback() {
    qo_detail::CurrentThreadPools().drainFallback();
}
