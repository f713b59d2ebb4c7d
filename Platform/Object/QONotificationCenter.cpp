#include "Platform/Object/QONotificationCenter.h"

#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Notifications

QO_DEFINE_CLASS(QONotification, QOObject)
QO_END_CLASS

QONotification* QONotification::notificationWithName_object(const QOString* name, const QOObject* object) {
    return notificationWithName_object_userInfo(name, object, nullptr);
}

QONotification* QONotification::notificationWithName_object_userInfo(const QOString* name,
                                                                     const QOObject* object,
                                                                     const QODictionary* userInfo) {
    QONotification* n = (new QONotification)->initWithName_object_userInfo(name, object, userInfo);
    n->autorelease();
    return n;
}

QONotification* QONotification::initWithName_object_userInfo(const QOString* name, const QOObject* object,
                                                             const QODictionary* userInfo) {
    fName = name ? name->copyString() : nullptr;
    fObject = object ? object->retain() : nullptr;
    fUserInfo = userInfo ? static_cast<QODictionary*>(userInfo->retain()) : nullptr;
    return this;
}

QONotification::~QONotification() {
    if (fName) fName->release();
    if (fObject) fObject->release();
    if (fUserInfo) fUserInfo->release();
}

QOString* QONotification::description() const {
    std::string text = "QONotification " + (fName ? fName->utf8() : std::string("(no name)"));
    QOString* s = QOString::newWithUTF8(text.data(), text.size());
    if (s) s->autorelease();
    return s;
}

// ---------------------------------------------------------------------------------------------
// The registry of a centre

namespace {

struct Entry {
    uint64_t seq = 0;
    const QOObject* observerId = nullptr; // identity, for removal
    QOWeak<QOObject> observer;            // the target (or the token); locked for each delivery
    QOSel selector;
    // A callable registration: the callable and the token's reference. Read and cleared only
    // under the registry's lock; a delivery holds its own reference to the callable.
    std::shared_ptr<qo_detail::NotificationBlock> block;
    QOStrong<QOObject> token;
    bool anyName = true;
    std::u16string name;
    const QOObject* objectId = nullptr; // the filter (identity); null for any object
    // The filter's weak control block, kept: an object later made at the filter's address has
    // another one, so it does not match. (The filter itself still matches while it deallocates.)
    QOWeakControl* objectControl = nullptr;
    std::atomic<bool> removed{false};
    Entry() = default;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry() {
        if (objectControl) objectControl->releaseControl();
    }
};

using EntryRef = std::shared_ptr<Entry>;

// What a removal lets go of, destroyed after the lock is released: a callable or a token may do
// anything in its destructor, including calling the centre.
struct Graveyard {
    std::vector<EntryRef> entries;
    std::vector<std::shared_ptr<qo_detail::NotificationBlock>> blocks;
    std::vector<QOStrong<QOObject>> tokens;
    ~Graveyard() {
        tokens.clear();
        blocks.clear();
        entries.clear();
    }
};

// Registrations in the order they were made. Removed entries are dropped lazily, so that
// removing many observers of one name stays linear.
struct List {
    std::vector<EntryRef> entries;
    size_t dead = 0;
    void compact(Graveyard& graveyard) {
        if (dead * 2 <= entries.size()) return;
        auto keep = std::stable_partition(entries.begin(), entries.end(), [](const EntryRef& e) {
            return !e->removed.load(std::memory_order_relaxed);
        });
        graveyard.entries.insert(graveyard.entries.end(), std::make_move_iterator(keep),
                                 std::make_move_iterator(entries.end()));
        entries.erase(keep, entries.end());
        dead = 0;
    }
};

// The registrations of one name (or of any name): those for any object, and those for each
// object filter, so that a post from one of many objects looks only at its own.
struct Bucket {
    List anyObject;
    std::unordered_map<const QOObject*, List> byObject;
    bool empty() const { return anyObject.entries.empty() && byObject.empty(); }
    void add(EntryRef e) {
        if (e->objectId)
            byObject[e->objectId].entries.push_back(std::move(e));
        else
            anyObject.entries.push_back(std::move(e));
    }
    void remove(const Entry& e, Graveyard& graveyard) {
        if (!e.objectId) {
            ++anyObject.dead;
            anyObject.compact(graveyard);
            return;
        }
        auto it = byObject.find(e.objectId);
        if (it == byObject.end()) return;
        ++it->second.dead;
        it->second.compact(graveyard);
        if (it->second.entries.empty()) byObject.erase(it);
    }
    // The lists a notification from `object` is delivered from.
    void candidates(const QOObject* object, std::vector<const std::vector<EntryRef>*>& out) const {
        if (!anyObject.entries.empty()) out.push_back(&anyObject.entries);
        if (object) {
            auto it = byObject.find(object);
            if (it != byObject.end()) out.push_back(&it->second.entries);
        }
    }
};

struct NameHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>()(s); }
};
struct NameEq {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const { return a == b; }
};

struct Match {
    EntryRef entry;
    std::shared_ptr<qo_detail::NotificationBlock> block;
};

} // namespace

struct QONotificationCenter::Registry {
    std::mutex lock;
    uint64_t nextSeq = 1;
    std::unordered_map<std::u16string, Bucket, NameHash, NameEq> byName;
    Bucket anyName;
    std::unordered_map<const QOObject*, std::vector<EntryRef>> byObserver;

    void add(EntryRef e) {
        std::lock_guard<std::mutex> g(lock);
        e->seq = nextSeq++;
        byObserver[e->observerId].push_back(e);
        if (e->anyName)
            anyName.add(std::move(e));
        else
            byName[e->name].add(std::move(e));
    }

    // Marks the entries removed and takes them out of the tables.
    void removeLocked(const std::vector<EntryRef>& victims, Graveyard& graveyard) {
        for (const EntryRef& e : victims) {
            if (e->removed.exchange(true, std::memory_order_acq_rel)) continue;
            if (e->block) graveyard.blocks.push_back(std::move(e->block));
            if (e->token) graveyard.tokens.push_back(std::move(e->token));
            if (e->anyName) {
                anyName.remove(*e, graveyard);
            } else {
                auto it = byName.find(std::u16string_view(e->name));
                if (it != byName.end()) {
                    it->second.remove(*e, graveyard);
                    if (it->second.empty()) byName.erase(it);
                }
            }
            auto it = byObserver.find(e->observerId);
            if (it != byObserver.end()) {
                auto& list = it->second;
                auto pos = std::find(list.begin(), list.end(), e);
                if (pos != list.end()) {
                    graveyard.entries.push_back(std::move(*pos));
                    list.erase(pos);
                }
                if (list.empty()) byObserver.erase(it);
            }
        }
    }

    template <class Pred> void removeMatching(const QOObject* observer, Pred pred) {
        Graveyard graveyard; // destroyed after the lock
        std::lock_guard<std::mutex> g(lock);
        auto it = byObserver.find(observer);
        if (it == byObserver.end()) return;
        std::vector<EntryRef> victims;
        for (const EntryRef& e : it->second)
            if (pred(*e)) victims.push_back(e);
        removeLocked(victims, graveyard);
    }

    void removeEntries(const std::vector<EntryRef>& victims) {
        Graveyard graveyard;
        std::lock_guard<std::mutex> g(lock);
        removeLocked(victims, graveyard);
    }

    // The live registrations for a notification, in the order they were made: the lists that
    // apply (at most four), merged by registration number.
    std::vector<Match> match(std::u16string_view name, const QOObject* object) {
        std::vector<Match> out;
        std::vector<const std::vector<EntryRef>*> lists;
        std::lock_guard<std::mutex> g(lock);
        auto it = byName.find(name);
        if (it != byName.end()) it->second.candidates(object, lists);
        anyName.candidates(object, lists);
        size_t pos[4] = {0, 0, 0, 0};
        for (;;) {
            size_t best = lists.size();
            for (size_t l = 0; l < lists.size(); ++l)
                if (pos[l] < lists[l]->size() &&
                    (best == lists.size() || (*lists[l])[pos[l]]->seq < (*lists[best])[pos[best]]->seq))
                    best = l;
            if (best == lists.size()) break;
            const EntryRef& e = (*lists[best])[pos[best]++];
            if (!e->removed.load(std::memory_order_relaxed)) out.push_back(Match{e, e->block});
        }
        return out;
    }
};

// ---------------------------------------------------------------------------------------------
// The centre

namespace {

// The answer of addObserverForName_object_usingBlock: removing it removes the registration.
class QONotificationObserverToken final : public QOObject {
    QO_CLASS(QONotificationObserverToken, QOObject)
};

QO_DEFINE_CLASS(QONotificationObserverToken, QOObject)
QO_END_CLASS

} // namespace

QO_DEFINE_CLASS(QONotificationCenter, QOObject)
QO_END_CLASS

QONotificationCenter* QONotificationCenter::defaultCenter() {
    static QONotificationCenter* const sCenter = [] {
        QONotificationCenter* c = (new QONotificationCenter)->init();
        c->makeImmortal();
        return c;
    }();
    return sCenter;
}

QONotificationCenter::~QONotificationCenter() {
    delete fRegistry.load(std::memory_order_acquire);
}

QONotificationCenter::Registry* QONotificationCenter::registry() const {
    Registry* r = fRegistry.load(std::memory_order_acquire);
    if (r) return r;
    auto* fresh = new Registry;
    if (fRegistry.compare_exchange_strong(r, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;
    return r;
}

static void SetFilters(Entry& e, const QOString* name, const QOObject* object) {
    if (name) {
        e.anyName = false;
        e.name = std::u16string(name->view());
    }
    if (object) {
        e.objectId = object;
        e.objectControl = object->weakControl();
        e.objectControl->retainControl();
    }
}

void QONotificationCenter::addObserver_selector_name_object(QOObject* observer, QOSel selector,
                                                            const QOString* name, const QOObject* object) {
    if (!observer || !selector) return;
    auto e = std::make_shared<Entry>();
    e->observerId = observer;
    e->observer.set(observer);
    e->selector = selector;
    SetFilters(*e, name, object);
    registry()->add(std::move(e));
}

QOObject* QONotificationCenter::addObserverForName_object_callable(
    const QOString* name, const QOObject* object, std::unique_ptr<qo_detail::NotificationBlock> block) {
    if (!block) return nullptr;
    auto* token = new QONotificationObserverToken;
    auto e = std::make_shared<Entry>();
    e->observerId = token;
    e->observer.set(token);
    e->block = std::move(block);
    e->token = QOStrong<QOObject>::Adopt(token); // the registration owns the token until it is removed
    SetFilters(*e, name, object);
    registry()->add(std::move(e));
    return token;
}

void QONotificationCenter::removeObserver(const QOObject* observer) {
    if (!observer) return;
    registry()->removeMatching(observer, [](const Entry&) { return true; });
}

void QONotificationCenter::removeObserver_name_object(const QOObject* observer, const QOString* name,
                                                      const QOObject* object) {
    if (!observer) return;
    if (!name && !object) {
        removeObserver(observer);
        return;
    }
    std::u16string_view n = name ? name->view() : std::u16string_view();
    registry()->removeMatching(observer, [&](const Entry& e) {
        if (name && (e.anyName || e.name != n)) return false;
        if (object && e.objectId != object) return false;
        return true;
    });
}

void QONotificationCenter::postNotification(QONotification* notification) {
    if (!notification || !notification->name()) return;
    Registry* r = registry();
    std::vector<Match> matched = r->match(notification->name()->view(), notification->object());
    std::vector<EntryRef> gone;
    for (const Match& m : matched) {
        const EntryRef& e = m.entry;
        if (e->removed.load(std::memory_order_acquire)) continue; // removed during this delivery
        // The same address may now hold another object than the one registered as filter.
        if (e->objectId && notification->object()->weakControl() != e->objectControl) continue;
        QOStrong<QOObject> target = e->observer.lock(); // kept alive for the length of the delivery
        if (!target) {
            gone.push_back(e);
            continue;
        }
        if (m.block)
            m.block->call(notification);
        else
            target->performSelector_withObject(e->selector, notification);
    }
    if (!gone.empty()) r->removeEntries(gone);
}

void QONotificationCenter::postNotificationName_object(const QOString* name, const QOObject* object) {
    postNotificationName_object_userInfo(name, object, nullptr);
}

void QONotificationCenter::postNotificationName_object_userInfo(const QOString* name, const QOObject* object,
                                                                const QODictionary* userInfo) {
    if (!name) return;
    QOStrong<QONotification> note = QOStrong<QONotification>::Adopt(
        (new QONotification)->initWithName_object_userInfo(name, object, userInfo));
    postNotification(note.get());
}
