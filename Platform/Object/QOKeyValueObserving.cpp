/*
 * Registers observers of keys and key paths and delivers change notices to them. A will-change
 * records the observers and old values in a per-thread list and sends prior notices; the
 * did-change takes that record back, reads the new values and delivers. A path with several parts
 * is watched through a forwarder placed on the object now at its first key, and moved when that
 * object changes. A key that depends on other paths gets forwarders that turn their notices into
 * will- and did-changes of the key. Observance lists are copied under the info lock and notices go
 * out after it is released.
 */
#include "Platform/Object/QOKeyValueObserving.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOKeyValuePrivate.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOValue.h"

#include <algorithm>

namespace qo_kvo {

// Carries the changes of the rest of a key path back to the registration it belongs to.
class QOKeyPathForwarder final : public QOObject {
    QO_CLASS(QOKeyPathForwarder, QOObject)
public:
    // Weak because the observance holds the forwarder strongly; a strong pointer back would keep
    // both alive. A notice that arrives after the observance is gone is dropped.
    std::weak_ptr<Observance> fOwner;
    void observeValueForKeyPath_ofObject_change_context(const QOString* keyPath, QOObject* object,
                                                        QODictionary* change, void* context) override;
};

// Announces a key of an object each time one of the key paths the key depends on changes.
class QODependencyForwarder final : public QOObject {
    QO_CLASS(QODependencyForwarder, QOObject)
public:
    // A plain pointer, not a reference: the forwarder is stored in this same object's dependent
    // records, and holding the object from there would form a cycle.
    const QOObject* fObject = nullptr;
    // The forwarders made together for one key share this string, and the cycle check compares it
    // by address rather than by text.
    QOStrong<QOString> fKey;
    void observeValueForKeyPath_ofObject_change_context(const QOString* keyPath, QOObject* object,
                                                        QODictionary* change, void* context) override;
};

QO_DEFINE_CLASS(QOKeyPathForwarder, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(QODependencyForwarder, QOObject)
QO_END_CLASS

namespace {

constexpr QOKeyValueObservingOptions kNew = QOKeyValueObservingOptionNew;
constexpr QOKeyValueObservingOptions kOld = QOKeyValueObservingOptionOld;
constexpr QOKeyValueObservingOptions kInitial = QOKeyValueObservingOptionInitial;
constexpr QOKeyValueObservingOptions kPrior = QOKeyValueObservingOptionPrior;

void DestroyInfo(void* p);

// Change dictionaries share four prebuilt numbers, made once and marked immortal, so no number is
// created per notice. Kind 3 uses slot 2, which holds the number 3; a kind outside 1 to 4 falls
// back to slot 0.
QONumber* KindNumber(QOKeyValueChange kind) {
    static QONumber* const numbers[4] = {
        static_cast<QONumber*>((new QONumber)->initWithLongLong(1)),
        static_cast<QONumber*>((new QONumber)->initWithLongLong(2)),
        static_cast<QONumber*>((new QONumber)->initWithLongLong(3)),
        static_cast<QONumber*>((new QONumber)->initWithLongLong(4)),
    };
    static const bool immortal = [] {
        for (QONumber* n : numbers)
            n->makeImmortal();
        return true;
    }();
    (void)immortal;
    unsigned i = kind >= 1 && kind <= 4 ? static_cast<unsigned>(kind) - 1 : 0;
    return numbers[i];
}

// An owned change dictionary of a kind.
QOMutableDictionary* NewChange(QOKeyValueChange kind) {
    // The caller owns the dictionary and has to release it after the delivery.
    QOMutableDictionary* d = QOMutableDictionary::newMutableDictionary(4);
    d->setObject_forKey(KindNumber(kind), QOKeyValueChangeKindKey);
    return d;
}

// Stores the null placeholder for a missing value, so an observer can tell "the value was nothing"
// from "this entry was not supplied".
void PutValue(QOMutableDictionary* d, const QOString* key, const QOObject* value) {
    d->setObject_forKey(value ? value : QONull::null(), key);
}

void Deliver(const Observance& o, QODictionary* change) {
    // Snapshots and pending records can still hold an observance after its removal, so the flag is
    // checked at the moment of delivery.
    if (o.removed.load(std::memory_order_acquire)) return;
    QOStrong<QOObject> target = o.observer.lock(); // kept alive for the length of the delivery
    if (!target) return;
    // Reports the object and full key path of the registration, not the place along the path where
    // the change happened.
    target->observeValueForKeyPath_ofObject_change_context(o.keyPath.get(), const_cast<QOObject*>(o.object),
                                                           change, o.context);
}

// The value an observance sees: the whole key path from the observed object.
QOObject* CurrentValue(const Observance& o) {
    return o.rest ? o.object->valueForKeyPath(o.keyPath.get()) : o.object->valueForKey(o.firstKey.get());
}

// Matches on the first key, so a change of "a" finds observers of both "a" and "a.b". Returning
// shared pointers lets callers work without the lock, so an observer may add or remove
// registrations while it is being notified.
std::vector<std::shared_ptr<Observance>> Snapshot(ObservationInfo& info, std::string_view key) {
    std::vector<std::shared_ptr<Observance>> out;
    std::lock_guard<std::mutex> g(info.lock);
    for (const auto& o : info.observances)
        if (o->key == key) out.push_back(o);
    return out;
}

// Points the observance at the object now at its first key, observing the rest of its path
// there. Nothing happens when the object did not change.
void Rewire(Observance& o) {
    // Read before the lock is taken, so the getter does not run while chainLock is held.
    QOStrong<QOObject> fresh = o.object->valueForKey(o.firstKey.get());
    std::lock_guard<std::mutex> g(o.chainLock);
    // Removal sets this flag before it calls Unwire. A Rewire that gets the lock first is undone
    // by Unwire, and one that gets it later stops here, so no forwarder stays behind on another
    // object.
    if (o.removed.load(std::memory_order_acquire)) return;
    if (fresh.get() == o.next.get()) return;
    // Holds the previous object alive until the forwarder has been taken off it.
    QOStrong<QOObject> old = std::move(o.next);
    if (old) old->removeObserver_forKeyPath(o.forwarder.get(), o.rest.get());
    o.next = fresh;
    // With no object at the first key nothing is watched until a later change supplies one. The
    // initial option is left out because the registering call sends that notice itself, and so
    // that no notice is delivered under chainLock.
    if (fresh)
        fresh->addObserver_forKeyPath_options_context(o.forwarder.get(), o.rest.get(),
                                                      o.options & (kNew | kOld | kPrior), nullptr);
}

void Unwire(Observance& o) {
    std::lock_guard<std::mutex> g(o.chainLock);
    QOStrong<QOObject> old = std::move(o.next);
    if (old) old->removeObserver_forKeyPath(o.forwarder.get(), o.rest.get());
}

// Counts the observances of a key and builds its dependency forwarders when the count goes from 0
// to 1; further observers share them. The lock is released during the building because adding an
// observer to the same object takes it again, and a std::mutex cannot be locked twice by one
// thread.
void RetainDependents(const QOObject* self, ObservationInfo& info, const std::string& key) {
    unsigned generation;
    {
        std::lock_guard<std::mutex> g(info.lock);
        DependentRecord& r = info.dependents[key];
        if (++r.count != 1) return;
        generation = ++r.generation;
    }
    std::vector<std::string> paths = qo_kvc::KeyPathsAffecting(self->qoClass(), key);
    if (paths.empty()) return;
    std::vector<std::pair<QOStrong<QODependencyForwarder>, QOStrong<QOString>>> made;
    QOStrong<QOString> keyString = QOStrong<QOString>::Adopt(QOString::newWithUTF8(key.data(), key.size()));
    for (const std::string& p : paths) {
        if (p == key) continue; // a key does not depend on itself
        auto fwd = QOStrong<QODependencyForwarder>::Adopt(new QODependencyForwarder);
        fwd->fObject = self;
        fwd->fKey = keyString;
        auto path = QOStrong<QOString>::Adopt(QOString::newWithUTF8(p.data(), p.size()));
        // The prior option makes the forwarder hear each change twice, before and after, which it
        // needs to announce both a will-change and a did-change of the dependent key.
        self->addObserver_forKeyPath_options_context(fwd.get(), path.get(), kPrior, nullptr);
        made.emplace_back(std::move(fwd), std::move(path));
    }
    {
        std::lock_guard<std::mutex> g(info.lock);
        DependentRecord& r = info.dependents[key];
        // Detects a release that happened while the lock was open. If this call started generation
        // 1 and the last observer then left, the generation is 2 and the new forwarders are taken
        // off again. An observer added after that starts generation 3 and builds its own.
        if (r.generation == generation && r.count > 0) {
            r.forwarders = std::move(made);
            return;
        }
    }
    // Every observer of the key went away while the forwarders were being made.
    for (auto& [fwd, path] : made)
        self->removeObserver_forKeyPath(fwd.get(), path.get());
}

// Undoes one RetainDependents; the forwarders go when the count reaches 0. They are swapped out
// first because removing them takes the same info lock.
void ReleaseDependents(const QOObject* self, ObservationInfo& info, const std::string& key) {
    std::vector<std::pair<QOStrong<QODependencyForwarder>, QOStrong<QOString>>> taken;
    {
        std::lock_guard<std::mutex> g(info.lock);
        auto it = info.dependents.find(key);
        if (it == info.dependents.end() || it->second.count == 0) return;
        if (--it->second.count != 0) return;
        // Tells a RetainDependents that is still building that its forwarders are no longer
        // wanted.
        ++it->second.generation;
        taken.swap(it->second.forwarders);
    }
    for (auto& [fwd, path] : taken)
        self->removeObserver_forKeyPath(fwd.get(), path.get());
}

// -- Pending changes: what a will-change saw, kept until the matching did-change on the same
// thread.

enum class Form : uint8_t { kPlain, kIndexed, kSet };

struct PendingEntry {
    std::shared_ptr<Observance> obs;
    QOStrong<QOObject> old;
    QOStrong<QOObject> setNew; // set mutations: the objects that come in, seen before the change
};

// One open will-change. The object is held by address and used for matching, and the form is part
// of the match, so a plain and an indexed change of the same key do not take each other's record.
struct PendingChange {
    const QOObject* object;
    std::string key;
    Form form;
    std::vector<PendingEntry> entries;
};

// Used as a stack, so changes may nest, for example when an observer changes another key during a
// prior notice.
thread_local std::vector<PendingChange> tPending;

// Changes of a key made by dependency forwarders on this thread, to break dependency cycles.
thread_local std::vector<std::pair<const QOObject*, const QOString*>> tDependentAnnouncements;

// Describes one announcement; which fields count depends on the form. The defaults describe a
// plain setting. The indexes and objects are borrowed for the length of the call, so a pending
// record does not keep them.
struct Mutation {
    Form form = Form::kPlain;
    QOKeyValueChange kind = QOKeyValueChangeSetting;
    const QOIndexSet* indexes = nullptr;
    QOKeyValueSetMutationKind setKind = QOKeyValueUnionSetMutation;
    const QOSet* objects = nullptr;
};

QOKeyValueChange KindOfSetMutation(QOKeyValueSetMutationKind k) {
    switch (k) {
    case QOKeyValueUnionSetMutation:
        return QOKeyValueChangeInsertion;
    // Both operations can only take objects out of the set, so observers hear a removal.
    case QOKeyValueMinusSetMutation:
    case QOKeyValueIntersectSetMutation:
        return QOKeyValueChangeRemoval;
    case QOKeyValueSetSetMutation:
        return QOKeyValueChangeReplacement;
    }
    return QOKeyValueChangeSetting;
}

// The change kind an observance hears: key paths longer than the key hear a setting.
QOKeyValueChange KindFor(const Observance& o, const Mutation& m) {
    // For a longer path the value at its end is read afresh, so indexes or set members of the
    // first key would mean nothing to that observer.
    if (o.rest || m.form == Form::kPlain) return QOKeyValueChangeSetting;
    if (m.form == Form::kIndexed) return m.kind;
    return KindOfSetMutation(m.setKind);
}

// Gives null for a value that is not an array or when there are no indexes; PutValue then turns
// that into the placeholder.
QOObject* ObjectsAtIndexes(QOObject* array, const QOIndexSet* indexes) {
    if (!array || !indexes || !array->isKindOfClass(QOArray::Class())) return nullptr;
    return static_cast<QOArray*>(array)->objectsAtIndexes(indexes);
}

const QOSet* AsSet(const QOObject* o) {
    return o && o->isKindOfClass(QOSet::Class()) ? static_cast<const QOSet*>(o) : nullptr;
}

// `a` minus `b` (or `a` and `b` with `intersect`), owned.
QOObject* NewSetOperation(const QOObject* a, const QOSet* b, bool intersect) {
    // Works on a fresh set, so neither input changes. With a = {1, 2, 3} and b = {2, 3, 4},
    // intersecting gives {2, 3} and subtracting gives {1}. A null b acts as an empty set, and an a
    // that is not a set counts as empty.
    QOMutableSet* out = QOMutableSet::newMutableSet();
    if (const QOSet* as = AsSet(a)) out->unionSet(as);
    if (intersect) {
        if (b)
            out->intersectSet(b);
        else
            out->removeAllObjects();
    } else if (b) {
        out->minusSet(b);
    }
    return out;
}

QOObject* SetOf(const QOSet* s) {
    QOMutableSet* out = QOMutableSet::newMutableSet();
    if (s) out->unionSet(s);
    return out;
}

void WillChange(const QOObject* self, const QOString* key, const Mutation& m) {
    ObservationInfo* info = InfoOf(self);
    if (!info || !key) return;
    PendingChange pc{self, key->utf8(), m.form, {}};
    std::vector<std::shared_ptr<Observance>> snapshot = Snapshot(*info, pc.key);
    // Nobody to tell: the did-change finds no record and tells whoever observes by then.
    if (snapshot.empty()) return;

    QOStrong<QOObject> plainValue;
    bool havePlain = false;
    // Reads the value when the first entry needs it and reuses it for the rest, so the getter runs
    // at most once here, and not at all when nobody asked for values.
    auto plain = [&]() -> QOObject* {
        if (!havePlain) {
            plainValue = self->valueForKey(key);
            havePlain = true;
        }
        return plainValue.get();
    };

    pc.entries.reserve(snapshot.size());
    for (auto& o : snapshot) {
        PendingEntry e{o, {}, {}};
        bool wantOld = o->options & kOld;
        bool wantNew = o->options & kNew;
        if (o->rest) {
            if (wantOld) e.old = self->valueForKeyPath(o->keyPath.get());
        } else if (m.form == Form::kPlain) {
            if (wantOld) e.old = plain();
        } else if (m.form == Form::kIndexed) {
            // An insertion has no old objects, so none are read. For the other two kinds the
            // objects must be picked out now, while the array still holds them.
            if (wantOld && (m.kind == QOKeyValueChangeRemoval || m.kind == QOKeyValueChangeReplacement))
                e.old = ObjectsAtIndexes(plain(), m.indexes);
        } else {
            switch (m.setKind) {
            case QOKeyValueUnionSetMutation:
                // The incoming objects are those not yet in the set: {1, 2} united with {2, 3}
                // gives {3}. This must be worked out before the change, since afterwards all of
                // them are members.
                if (wantNew) {
                    QOStrong<QOObject> in = QOStrong<QOObject>::Adopt(SetOf(m.objects));
                    e.setNew = QOStrong<QOObject>::Adopt(NewSetOperation(in.get(), AsSet(plain()), false));
                }
                break;
            case QOKeyValueMinusSetMutation:
                // Keeps just the objects that will really leave: taking {2, 3} from {1, 2} records
                // {2}.
                if (wantOld) e.old = QOStrong<QOObject>::Adopt(NewSetOperation(plain(), m.objects, true));
                break;
            case QOKeyValueIntersectSetMutation:
                // What leaves is whatever the operand lacks: intersecting {1, 2} with {2, 3}
                // records {1}.
                if (wantOld) e.old = QOStrong<QOObject>::Adopt(NewSetOperation(plain(), m.objects, false));
                break;
            case QOKeyValueSetSetMutation: {
                // Replacing {1, 2} by {2, 3} records {1} as old and {3} as new; the shared 2
                // appears in neither.
                if (wantOld) e.old = QOStrong<QOObject>::Adopt(NewSetOperation(plain(), m.objects, false));
                if (wantNew) {
                    QOStrong<QOObject> in = QOStrong<QOObject>::Adopt(SetOf(m.objects));
                    e.setNew = QOStrong<QOObject>::Adopt(NewSetOperation(in.get(), AsSet(plain()), false));
                }
                break;
            }
            }
        }
        pc.entries.push_back(std::move(e));
    }

    // The prior notices go out with the old values; the record stays until the did-change.
    std::vector<PendingEntry> priors;
    // Copied out before the record moves into tPending. An observer that changes something during
    // a prior notice pushes onto that list, which can relocate its elements.
    for (const PendingEntry& e : pc.entries)
        if (e.obs->options & kPrior) priors.push_back(e);
    tPending.push_back(std::move(pc));
    for (const PendingEntry& e : priors) {
        QOMutableDictionary* d = NewChange(KindFor(*e.obs, m));
        d->setObject_forKey(QOBoolean::True(), QOKeyValueChangeNotificationIsPriorKey);
        if (!e.obs->rest && m.form == Form::kIndexed && m.indexes)
            d->setObject_forKey(m.indexes, QOKeyValueChangeIndexesKey);
        if (e.obs->options & kOld) PutValue(d, QOKeyValueChangeOldKey, e.old.get());
        Deliver(*e.obs, d);
        d->release();
    }
}

void DidChange(const QOObject* self, const QOString* key, const Mutation& m) {
    ObservationInfo* info = InfoOf(self);
    if (!info || !key) return;
    std::string k = key->utf8();
    PendingChange pc{self, k, m.form, {}};
    bool matched = false;
    // Searches from the newest record, so nested changes of one key pair up from the inside out.
    // Other keys' records may lie above the match, so pairs that overlap without nesting also
    // work.
    for (size_t i = tPending.size(); i-- > 0;) {
        PendingChange& p = tPending[i];
        if (p.object == self && p.form == m.form && p.key == k) {
            pc = std::move(p);
            tPending.erase(tPending.begin() + static_cast<std::ptrdiff_t>(i));
            matched = true;
            break;
        }
    }
    if (!matched) {
        // A did-change without its will-change: the current observers hear it, without old values.
        for (auto& o : Snapshot(*info, k))
            pc.entries.push_back(PendingEntry{o, {}, {}});
    }

    QOStrong<QOObject> plainValue;
    bool havePlain = false;
    // The same read-once helper as in WillChange, but it runs after the change and so gives the
    // new value.
    auto plain = [&]() -> QOObject* {
        if (!havePlain) {
            plainValue = self->valueForKey(key);
            havePlain = true;
        }
        return plainValue.get();
    };

    for (PendingEntry& e : pc.entries) {
        Observance& o = *e.obs;
        // An observer can be removed between the two calls or by an earlier delivery in this loop;
        // skipping it here also avoids rewiring and reading values for it.
        if (o.removed.load(std::memory_order_acquire)) continue;
        // Moves the forwarder to the object now at the first key before the notice goes out, so
        // changes the observer makes to that object in response are already watched.
        if (o.rest) Rewire(o);
        QOMutableDictionary* d = NewChange(KindFor(o, m));
        bool wantOld = o.options & kOld;
        bool wantNew = o.options & kNew;
        if (o.rest || m.form == Form::kPlain) {
            if (wantNew)
                PutValue(d, QOKeyValueChangeNewKey,
                         o.rest ? self->valueForKeyPath(o.keyPath.get()) : plain());
            // Without a matching will-change the recorded value is empty, and the observer gets
            // the null placeholder.
            if (wantOld) PutValue(d, QOKeyValueChangeOldKey, e.old.get());
        } else if (m.form == Form::kIndexed) {
            if (m.indexes) d->setObject_forKey(m.indexes, QOKeyValueChangeIndexesKey);
            // New objects are picked from the changed array, so for an insertion the indexes are
            // positions after the change. Inserting y into [x, z] at index 1 gives [y].
            if (wantNew && (m.kind == QOKeyValueChangeInsertion || m.kind == QOKeyValueChangeReplacement))
                PutValue(d, QOKeyValueChangeNewKey, ObjectsAtIndexes(plain(), m.indexes));
            if (wantOld && (m.kind == QOKeyValueChangeRemoval || m.kind == QOKeyValueChangeReplacement))
                PutValue(d, QOKeyValueChangeOldKey, e.old.get());
        } else {
            // Set changes leave an entry out instead of storing a placeholder: a union carries no
            // old objects, and a minus or intersect no new ones.
            if (wantNew && e.setNew) d->setObject_forKey(e.setNew.get(), QOKeyValueChangeNewKey);
            if (wantOld && e.old) d->setObject_forKey(e.old.get(), QOKeyValueChangeOldKey);
        }
        Deliver(o, d);
        d->release();
    }
}

// Tears down the registrations held by one object. The lists are swapped out under the lock and
// handled after it, because ending a registration calls into other objects.
void DestroyInfo(void* p) {
    auto* info = static_cast<ObservationInfo*>(p);
    std::vector<std::shared_ptr<Observance>> all;
    std::vector<std::shared_ptr<BindingRecord>> bindings;
    std::unordered_map<std::string, DependentRecord> dependents;
    {
        std::lock_guard<std::mutex> g(info->lock);
        all.swap(info->observances);
        bindings.swap(info->bindings);
        // Dependency forwarders need no removal of their own: they observe this same object, so
        // their registrations are among those already taken into `all`.
        dependents.swap(info->dependents);
    }
    // All observances are marked before any is unwired, so a record still held by a pending change
    // delivers nothing more.
    for (auto& o : all)
        o->removed.store(true, std::memory_order_release);
    // Registrations along key paths live on other objects: end them there.
    for (auto& o : all)
        if (o->rest) Unwire(*o);
    ReleaseBindings(bindings, true);
    delete info;
}

} // namespace

ObservationInfo& InfoFor(const QOObject* o) {
    // Sets the destructor once, before the first info can be attached to an object.
    static const bool installed = (QOSetObservationInfoDestructor(&DestroyInfo), true);
    (void)installed;
    if (void* p = o->observationInfo()) return *static_cast<ObservationInfo*>(p);
    auto* fresh = new ObservationInfo;
    // When two threads create the info at once, one attaches its own and the other deletes its
    // copy and uses the attached one.
    if (o->setObservationInfoIfNull(fresh)) return *fresh;
    delete fresh;
    return *static_cast<ObservationInfo*>(o->observationInfo());
}

void QOKeyPathForwarder::observeValueForKeyPath_ofObject_change_context(const QOString*, QOObject*,
                                                                        QODictionary* change, void*) {
    std::shared_ptr<Observance> owner = fOwner.lock();
    // Passes the dictionary on unchanged, so an indexed or set change of the last key in the path
    // keeps its kind and indexes.
    if (owner) Deliver(*owner, change);
}

void QODependencyForwarder::observeValueForKeyPath_ofObject_change_context(const QOString*, QOObject*,
                                                                           QODictionary* change, void*) {
    // Stops keys that depend on each other. If a and b do, a change of b announces a, which
    // announces b, which reaches the forwarder of a again; that one finds its entry in the list
    // and returns.
    for (const auto& [o, k] : tDependentAnnouncements)
        if (o == fObject && k == fKey.get()) return; // a cycle of dependencies
    // A prior notice becomes the will-change and the later one the did-change, so the dependent
    // key's old value is read before the underlying change takes place.
    bool prior = change && change->objectForKey(QOKeyValueChangeNotificationIsPriorKey);
    tDependentAnnouncements.emplace_back(fObject, fKey.get());
    if (prior)
        fObject->willChangeValueForKey(fKey.get());
    else
        fObject->didChangeValueForKey(fKey.get());
    tDependentAnnouncements.pop_back();
}

} // namespace qo_kvo

using namespace qo_kvo;

// ---------------------------------------------------------------------------------------------
// Registration

void QOObject::addObserver_forKeyPath_options_context(QOObject* observer, const QOString* keyPath,
                                                      QOKeyValueObservingOptions options,
                                                      void* context) const {
    if (!observer || !keyPath || keyPath->length() == 0) return;
    ObservationInfo& info = InfoFor(this);
    auto o = std::make_shared<Observance>();
    // The address identifies the registration for removal, while the line below keeps the handle
    // that Deliver locks to find out whether the observer still exists.
    o->observerId = observer;
    o->observer.set(observer);
    o->keyPath = QOStrong<QOString>::Adopt(keyPath->copyString());
    o->options = options;
    o->context = context;
    o->object = this;
    std::u16string_view path = keyPath->view();
    // "a.b.c" splits into "a" and "b.c". The forwarder registers for "b.c" on the value of "a",
    // where this method splits again, so there is one observance per part of the path.
    size_t dot = path.find(u'.');
    if (dot == std::u16string_view::npos) {
        o->firstKey = o->keyPath;
    } else {
        o->firstKey = QOStrong<QOString>::Adopt(QOString::newWithCharacters(path.data(), dot));
        o->rest = QOStrong<QOString>::Adopt(
            QOString::newWithCharacters(path.data() + dot + 1, path.size() - dot - 1));
        o->forwarder = QOStrong<QOKeyPathForwarder>::Adopt(new QOKeyPathForwarder);
        o->forwarder->fOwner = o;
    }
    o->key = o->firstKey->utf8();
    {
        std::lock_guard<std::mutex> g(info.lock);
        // Listed before the rest is set up, so a change of the first key on another thread
        // meanwhile finds the observance and rewires it.
        info.observances.push_back(o);
    }
    RetainDependents(this, info, o->key);
    if (o->rest) Rewire(*o);
    // The initial notice is delivered on the calling thread before this method returns. Without
    // the new-value option it carries just the kind.
    if (options & kInitial) {
        QOMutableDictionary* d = NewChange(QOKeyValueChangeSetting);
        if (options & kNew) PutValue(d, QOKeyValueChangeNewKey, CurrentValue(*o));
        Deliver(*o, d);
        d->release();
    }
}

void QOObject::removeObserver_forKeyPath(QOObject* observer, const QOString* keyPath) const {
    ObservationInfo* info = InfoOf(this);
    if (!info || !observer || !keyPath) return;
    std::shared_ptr<Observance> o;
    {
        std::lock_guard<std::mutex> g(info->lock);
        // Takes out one registration per call, the newest match first. An observer added twice for
        // the same path needs two removals.
        for (size_t i = info->observances.size(); i-- > 0;) {
            const auto& c = info->observances[i];
            if (c->observerId == observer && c->keyPath->isEqualToString(keyPath)) {
                o = c;
                info->observances.erase(info->observances.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    if (!o) return;
    // The flag has to be set before Unwire, which relies on it to keep a concurrent Rewire from
    // wiring the path again.
    o->removed.store(true, std::memory_order_release);
    if (o->rest) Unwire(*o);
    ReleaseDependents(this, *info, o->key);
}

void QOObject::observeValueForKeyPath_ofObject_change_context(const QOString*, QOObject*, QODictionary*,
                                                              void*) {}

// ---------------------------------------------------------------------------------------------
// Announcements

void QOObject::willChangeValueForKey(const QOString* key) const {
    // Call this before storing the new value, since old values are read here, and follow it with
    // didChangeValueForKey on the same thread once the value is stored.
    WillChange(this, key, Mutation{});
}

void QOObject::didChangeValueForKey(const QOString* key) const {
    DidChange(this, key, Mutation{});
}

namespace {

// The will- and did-change are matched by object, form and key, not by kind or indexes. Callers
// must pass the same kind and indexes to both, because the notice combines those of the second
// call with objects read in the first.
Mutation IndexedMutation(QOKeyValueChange kind, const QOIndexSet* indexes) {
    Mutation m;
    m.form = Form::kIndexed;
    m.kind = kind;
    m.indexes = indexes;
    return m;
}

// The objects are the operand of the set operation, not the difference it makes; WillChange works
// out which objects really come in or leave.
Mutation SetMutation(QOKeyValueSetMutationKind kind, const QOSet* objects) {
    Mutation m;
    m.form = Form::kSet;
    m.setKind = kind;
    m.objects = objects;
    return m;
}

} // namespace

void QOObject::willChange_valuesAtIndexes_forKey(QOKeyValueChange kind, const QOIndexSet* indexes,
                                                 const QOString* key) const {
    WillChange(this, key, IndexedMutation(kind, indexes));
}

void QOObject::didChange_valuesAtIndexes_forKey(QOKeyValueChange kind, const QOIndexSet* indexes,
                                                const QOString* key) const {
    DidChange(this, key, IndexedMutation(kind, indexes));
}

void QOObject::willChangeValueForKey_withSetMutation_usingObjects(const QOString* key,
                                                                  QOKeyValueSetMutationKind kind,
                                                                  const QOSet* objects) const {
    WillChange(this, key, SetMutation(kind, objects));
}

void QOObject::didChangeValueForKey_withSetMutation_usingObjects(const QOString* key,
                                                                 QOKeyValueSetMutationKind kind,
                                                                 const QOSet* objects) const {
    DidChange(this, key, SetMutation(kind, objects));
}
