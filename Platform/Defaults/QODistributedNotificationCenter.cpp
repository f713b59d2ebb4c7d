/*
 * Carries notifications between processes as signals on the D-Bus session bus. A post is emitted
 * there and comes back to the posting process like to the others: a filter on the connection's
 * worker thread picks it up, queues it for the main run loop, and there it is matched against the
 * registrations and delivered. Without a usable bus, a post goes straight into the same queue and
 * stays within the process. While the centre is suspended, registrations that do not ask for
 * immediate delivery collect what they miss, and resuming hands it over.
 */
#include "Platform/Defaults/QODistributedNotificationCenter.h"

#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Defaults/QOSessionBus.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QORunLoop.h"

#include <gio/gio.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The token a callable registration answers.
class QODistributedObserverToken final : public QOObject {
    QO_CLASS(QODistributedObserverToken, QOObject)
};

QO_DEFINE_CLASS(QODistributedObserverToken, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(QODistributedNotificationCenter, QONotificationCenter)
QO_END_CLASS

namespace {

// The signal that carries a notification: (name, object, whether there is an object).
constexpr const char* kObjectPath = "/com/meridane/rovan/DistributedNotification";
constexpr const char* kInterface = "com.meridane.rovan.DistributedNotification";
constexpr const char* kMember = "Posted";
// A D-Bus string cannot be null, so the boolean tells a missing object ("", false) from an empty
// one ("", true).
constexpr const char* kSignature = "(ssb)";
// Names and objects longer than this are neither sent nor delivered.
constexpr size_t kMaxTextBytes = 16384;
// Notifications waiting for the main run loop beyond this many are dropped (a flood from a
// misbehaving process must not grow the queue without bound).
constexpr int kMaxQueued = 4096;

using OptionalText = std::optional<std::u16string>;

// Shared by the list and by deliveries in progress, which work on copies of the references. The
// filters are set before the registration is added and do not change afterwards, so they can be
// read from such a copy without the lock.
struct Registration {
    const QOObject* observerId = nullptr; // identity, for removal
    QOWeak<QOObject> observer;            // the target or the token; locked for each delivery
    QOSel selector;
    std::shared_ptr<qo_detail::NotificationBlock> block;
    QOStrong<QOObject> token; // a callable registration owns its token until it is removed
    bool anyName = true;
    std::u16string name;
    bool anySender = true;
    std::u16string sender;
    bool matchesNothing = false; // a filter object that is not a string
    bool immediate = false;
    // Set under the lock, read without it just before a delivery, so that a copy taken earlier no
    // longer calls a removed observer.
    std::atomic<bool> removed{false};
    // Main thread only: what a coalescing registration holds while the centre is suspended.
    std::vector<std::pair<std::u16string, OptionalText>> held;

    // Both filters must agree. A registration for name "A" and sender "x" takes ("A", "x") but not
    // "A" without an object; one without filters takes everything.
    bool matches(std::u16string_view n, const OptionalText& object) const {
        if (matchesNothing) return false;
        if (!anyName && name != n) return false;
        if (!anySender && (!object || *object != sender)) return false;
        return true;
    }
};

using RegistrationRef = std::shared_ptr<Registration>;

// The texts travel as C strings, so one with a zero byte inside would arrive cut short. The limit
// counts UTF-8 bytes, not characters.
bool ValidText(const std::string& text) {
    return text.size() <= kMaxTextBytes && text.find('\0') == std::string::npos;
}

} // namespace

// The environment's address wins; otherwise the socket "bus" in the runtime directory is used, so
// "/run/user/1000" gives "unix:path=/run/user/1000/bus". Empty means that there is no bus to try.
std::string QOSessionBusAddress() {
    const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (env && *env) return env;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return {};
    std::string socket = std::string(runtime) + "/bus";
    struct stat st;
    // The path must lead to a socket that belongs to the user running this process.
    if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != getuid()) return {};
    // Characters with a meaning in a bus address, such as the comma, must be escaped; the result
    // is GLib's to free.
    gchar* escaped = g_dbus_address_escape_value(socket.c_str());
    std::string address = std::string("unix:path=") + escaped;
    g_free(escaped);
    return address;
}

// `lock` guards the list of registrations and `busLock` the connection. No method holds both at
// once, and observers are called with neither held.
struct QODistributedNotificationCenter::Impl {
    std::mutex lock;
    std::vector<RegistrationRef> registrations;
    std::atomic<bool> suspended{false};
    // Notifications posted to the main run loop whose block has not started yet.
    std::atomic<int> queued{0};

    std::mutex busLock;
    bool connectTried = false;
    GDBusConnection* connection = nullptr;
    std::atomic<bool> forked{false};

    GDBusConnection* bus();
    void enqueue(std::string name, std::optional<std::string> object);
    void deliver(const std::string& name, const std::optional<std::string>& object);
    void deliverHeld();
    void add(RegistrationRef r);
    std::vector<RegistrationRef> matching(std::u16string_view name, const OptionalText& object);
    void drop(const std::vector<RegistrationRef>& gone);
};

namespace {

// The fork handler takes no argument and reaches the centre's state through this.
QODistributedNotificationCenter::Impl* gImpl = nullptr;

// Runs on the connection's worker thread for every incoming message. Only our own signal is taken,
// and of it only the two texts: nothing a sender puts there is trusted beyond being a name and a
// string to match and hand on.
GDBusMessage* IncomingFilter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_SIGNAL) return message;
    if (g_strcmp0(g_dbus_message_get_interface(message), kInterface) != 0 ||
        g_strcmp0(g_dbus_message_get_member(message), kMember) != 0 ||
        g_strcmp0(g_dbus_message_get_path(message), kObjectPath) != 0)
        return message;
    GVariant* body = g_dbus_message_get_body(message);
    // g_variant_get needs a value of exactly the format's type, so a body of another shape is
    // dropped before it is unpacked.
    if (body && g_variant_is_of_type(body, G_VARIANT_TYPE(kSignature))) {
        const char* name = nullptr;
        const char* object = nullptr;
        gboolean hasObject = FALSE;
        // "&s" lends pointers into the message, hence the copies made before the message is
        // released below.
        g_variant_get(body, "(&s&sb)", &name, &object, &hasObject);
        std::string n(name);
        std::optional<std::string> o;
        if (hasObject) o = std::string(object);
        if (ValidText(n) && !n.empty() && (!o || ValidText(*o)))
            static_cast<QODistributedNotificationCenter::Impl*>(data)->enqueue(std::move(n), std::move(o));
    }
    // Returning null tells GIO that the filter consumed the message, and the filter must then
    // release it itself. This also holds for a signal of ours that was refused.
    g_object_unref(message);
    return nullptr;
}

} // namespace

// Answers the connection, borrowed, or null when posts have to stay local. The first caller
// connects while holding `busLock`, so others wait for the outcome and share it. The fork test
// comes before the lock because a child may have inherited the mutex locked by a thread it does
// not have.
GDBusConnection* QODistributedNotificationCenter::Impl::bus() {
    if (forked.load(std::memory_order_acquire)) return nullptr;
    std::lock_guard<std::mutex> l(busLock);
    if (connection) return g_dbus_connection_is_closed(connection) ? nullptr : connection;
    // There is one attempt per process: after a failure, later calls return at once instead of
    // waiting for the time-out again.
    if (connectTried) return nullptr;
    connectTried = true;
    std::string address = QOSessionBusAddress();
    if (address.empty()) return nullptr;
    GError* error = nullptr;
    // A bus that accepts but never answers must not hold the caller for long.
    GCancellable* cancellable = g_cancellable_new();
    std::mutex timerLock;
    std::condition_variable timerWake;
    // Becomes true when the connect call returns, whether or not it succeeded; it only tells the
    // timer to stop. Waiting on it as a condition also covers a wake-up sent before the timer
    // began to wait.
    bool connected = false;
    std::thread timer([&] {
        std::unique_lock<std::mutex> l(timerLock);
        if (!timerWake.wait_for(l, std::chrono::seconds(5), [&] { return connected; }))
            g_cancellable_cancel(cancellable);
    });
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, &error);
    {
        std::lock_guard<std::mutex> l(timerLock);
        connected = true;
    }
    timerWake.notify_all();
    // The timer uses the cancellable and the locals above by reference, so it must have ended
    // before any of them goes away.
    timer.join();
    g_object_unref(cancellable);
    if (!c) {
        g_clear_error(&error);
        return nullptr;
    }
    // Losing the bus must not end the process; posts then fall back to local delivery.
    g_dbus_connection_set_exit_on_close(c, FALSE);
    // Installed before the match rule, so that the first signal the rule lets through already
    // finds the filter.
    g_dbus_connection_add_filter(c, IncomingFilter, this, nullptr);
    std::string rule = std::string("type='signal',interface='") + kInterface + "',member='" + kMember +
                       "',path='" + kObjectPath + "'";
    GVariant* reply = g_dbus_connection_call_sync(
        c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "AddMatch",
        g_variant_new("(s)", rule.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    // Without the rule the bus would not hand signals back, and a post emitted on it would miss
    // even this process's own observers. The connection is therefore given up, which makes posts
    // local.
    if (!reply) {
        g_clear_error(&error);
        g_dbus_connection_close_sync(c, nullptr, nullptr);
        g_object_unref(c);
        return nullptr;
    }
    g_variant_unref(reply);
    connection = c;
    return c;
}

void QODistributedNotificationCenter::Impl::enqueue(std::string name, std::optional<std::string> object) {
    // fetch_add answers the count before the addition: with 4095 waiting the notification is taken
    // as number 4096, with 4096 waiting the addition is undone and the notification is dropped
    // without a word to the sender.
    if (queued.fetch_add(1, std::memory_order_relaxed) >= kMaxQueued) {
        queued.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    QORunLoop::mainRunLoop()->performBlock([this, name = std::move(name), object = std::move(object)] {
        // Counted down before the delivery, so that notifications posted by an observer are
        // measured only against those still waiting.
        queued.fetch_sub(1, std::memory_order_relaxed);
        deliver(name, object);
    });
}

void QODistributedNotificationCenter::Impl::add(RegistrationRef r) {
    {
        // Listed before connecting, so that a signal arriving as soon as the bus is up finds the
        // registration. The lock is released first because connecting can take seconds.
        std::lock_guard<std::mutex> l(lock);
        registrations.push_back(std::move(r));
    }
    bus(); // connected (and the bus's match rule in place) before the registration is used
}

std::vector<RegistrationRef> QODistributedNotificationCenter::Impl::matching(std::u16string_view name,
                                                                             const OptionalText& object) {
    // References are copied out so that observers run without the lock and may add or remove
    // registrations themselves.
    std::vector<RegistrationRef> out;
    std::lock_guard<std::mutex> l(lock);
    for (const RegistrationRef& r : registrations)
        if (r->matches(name, object)) out.push_back(r);
    return out;
}

void QODistributedNotificationCenter::Impl::drop(const std::vector<RegistrationRef>& gone) {
    if (gone.empty()) return;
    std::lock_guard<std::mutex> l(lock);
    for (const RegistrationRef& r : gone) {
        r->removed.store(true, std::memory_order_release);
        // Finds nothing, and does no harm, when removeObserver took the registration out in the
        // meantime.
        registrations.erase(std::remove(registrations.begin(), registrations.end(), r), registrations.end());
    }
}

namespace {

// Delivers to one registration; false when its observer is gone.
bool Call(const RegistrationRef& r, QONotification* note) {
    // True although nothing was called: the registration has already left the list, so the caller
    // need not drop it.
    if (r->removed.load(std::memory_order_acquire)) return true;
    QOStrong<QOObject> target = r->observer.lock(); // kept alive for the length of the delivery
    if (!target) return false;
    if (r->block)
        r->block->call(note);
    else
        target->performSelector_withObject(r->selector, note);
    return true;
}

QOStrong<QONotification> MakeNote(const std::u16string& name, const OptionalText& object) {
    QOStrong<QOString> n = QOStrong<QOString>::Adopt(QOString::newWithCharacters(name.data(), name.size()));
    QOStrong<QOString> o;
    if (object) o = QOStrong<QOString>::Adopt(QOString::newWithCharacters(object->data(), object->size()));
    return QOStrong<QONotification>::Adopt((new QONotification)->initWithName_object_userInfo(n, o, nullptr));
}

// `ok` tells a failed conversion from a text that is empty, since both answer an empty string.
std::u16string ToU16(const std::string& utf8, bool* ok) {
    QOStrong<QOString> s = QOStrong<QOString>::Adopt(QOString::newWithUTF8(utf8.data(), utf8.size()));
    *ok = bool(s);
    return s ? std::u16string(s->view()) : std::u16string();
}

} // namespace

void QODistributedNotificationCenter::Impl::deliver(const std::string& nameUTF8,
                                                    const std::optional<std::string>& objectUTF8) {
    QOAutoreleasePool pool;
    bool ok = true;
    std::u16string name = ToU16(nameUTF8, &ok);
    if (!ok) return;
    OptionalText object;
    if (objectUTF8) {
        object = ToU16(*objectUTF8, &ok);
        if (!ok) return;
    }
    std::vector<RegistrationRef> matched = matching(name, object);
    // Ends here before the reload, so notifications that nobody here observes cost no reading of
    // preferences.
    if (matched.empty()) return;
    // What the sender wrote before it posted is read before anyone hears of it.
    QOPreferences::ReloadChangedDomains();
    QOStrong<QONotification> note = MakeNote(name, object);
    // Read once, so that all registrations matched by this notification are treated alike even if
    // an observer suspends the centre halfway.
    bool isSuspended = suspended.load(std::memory_order_acquire);
    std::vector<RegistrationRef> gone;
    for (const RegistrationRef& r : matched) {
        if (isSuspended && !r->immediate) {
            auto entry = std::make_pair(name, object);
            // Equal pairs are kept once, in the order of their first arrival: "A" posted three
            // times while suspended is delivered once on resuming, but "A" with object "x" is an
            // entry of its own.
            if (std::find(r->held.begin(), r->held.end(), entry) == r->held.end()) r->held.push_back(entry);
            continue;
        }
        if (!Call(r, note)) gone.push_back(r);
    }
    drop(gone);
}

void QODistributedNotificationCenter::Impl::deliverHeld() {
    QOAutoreleasePool pool;
    std::vector<RegistrationRef> all;
    {
        std::lock_guard<std::mutex> l(lock);
        all = registrations;
    }
    bool reloaded = false;
    std::vector<RegistrationRef> gone;
    for (const RegistrationRef& r : all) {
        // An observer may suspend the centre again; registrations not yet reached then keep what
        // they hold until the next resume.
        if (suspended.load(std::memory_order_acquire)) break;
        std::vector<std::pair<std::u16string, OptionalText>> held;
        // Taken out before the calls, so that a notification held during one of them goes into a
        // fresh list and not into the one being walked.
        held.swap(r->held);
        for (auto& [name, object] : held) {
            // One reload serves the whole round, and none is made when nothing was held.
            if (!reloaded) {
                QOPreferences::ReloadChangedDomains();
                reloaded = true;
            }
            QOStrong<QONotification> note = MakeNote(name, object);
            if (!Call(r, note)) {
                gone.push_back(r);
                break;
            }
        }
    }
    drop(gone);
}

// ---------------------------------------------------------------------------------------------
// The centre

QODistributedNotificationCenter* QODistributedNotificationCenter::defaultCenter() {
    // A static local is initialized once even if several threads ask at the same time, so the fork
    // handler is registered once too.
    static QODistributedNotificationCenter* const sCentre = [] {
        auto* c = new QODistributedNotificationCenter;
        c->fImpl = new Impl;
        c->makeImmortal();
        gImpl = c->fImpl;
        // A child made by fork has no connection worker: it keeps its notifications to itself.
        pthread_atfork(nullptr, nullptr, [] { gImpl->forked.store(true, std::memory_order_release); });
        return c;
    }();
    return sCentre;
}

QODistributedNotificationCenter::~QODistributedNotificationCenter() = default; // immortal

namespace {

// A null name or object leaves its filter open, and an empty string as object counts as no sender
// filter. An empty name is a filter that nothing meets, as notifications without a name are not
// queued.
void SetFilters(Registration& r, const QOString* name, const QOObject* object) {
    if (name) {
        r.anyName = false;
        r.name = std::u16string(name->view());
    }
    if (object) {
        if (!object->isKindOfClass(QOString::Class())) {
            r.matchesNothing = true;
        } else if (static_cast<const QOString*>(object)->length() != 0) {
            r.anySender = false;
            r.sender = std::u16string(static_cast<const QOString*>(object)->view());
        }
    }
}

} // namespace

void QODistributedNotificationCenter::addObserver_selector_name_object_suspensionBehavior(
    QOObject* observer, QOSel selector, const QOString* name, const QOString* object,
    QONotificationSuspensionBehavior behavior) {
    if (!observer || !selector) return;
    auto r = std::make_shared<Registration>();
    r->observerId = observer;
    // Only a weak reference: registering does not keep the observer alive, and the first delivery
    // attempt after its end drops the registration.
    r->observer.set(observer);
    r->selector = selector;
    r->immediate = behavior == QONotificationSuspensionBehaviorDeliverImmediately;
    SetFilters(*r, name, object);
    fImpl->add(std::move(r));
}

// `immediate` stays false here, so these registrations collect notifications while the centre is
// suspended. The object may be of any class; one that is not a string matches nothing.
void QODistributedNotificationCenter::addObserver_selector_name_object(QOObject* observer, QOSel selector,
                                                                       const QOString* name,
                                                                       const QOObject* object) {
    if (!observer || !selector) return;
    auto r = std::make_shared<Registration>();
    r->observerId = observer;
    r->observer.set(observer);
    r->selector = selector;
    SetFilters(*r, name, object);
    fImpl->add(std::move(r));
}

namespace {

QOObject* AddCallable(QODistributedNotificationCenter::Impl* impl, const QOString* name,
                      const QOObject* object, bool immediate,
                      std::unique_ptr<qo_detail::NotificationBlock> block) {
    if (!block) return nullptr;
    auto* token = new QODistributedObserverToken;
    auto r = std::make_shared<Registration>();
    // The token stands in for the observer: it is the identity for removal and the target locked
    // at delivery. As the registration owns it, that lock succeeds for as long as the registration
    // exists.
    r->observerId = token;
    r->observer.set(token);
    r->block = std::move(block);
    r->token = QOStrong<QOObject>::Adopt(token);
    r->immediate = immediate;
    SetFilters(*r, name, object);
    impl->add(std::move(r));
    return token; // borrowed: the registration keeps it until it is removed
}

} // namespace

QOObject* QODistributedNotificationCenter::addObserverWithBehavior(
    const QOString* name, const QOString* object, QONotificationSuspensionBehavior behavior,
    std::unique_ptr<qo_detail::NotificationBlock> block) {
    return AddCallable(fImpl, name, object, behavior == QONotificationSuspensionBehaviorDeliverImmediately,
                       std::move(block));
}

QOObject* QODistributedNotificationCenter::addObserverForName_object_callable(
    const QOString* name, const QOObject* object, std::unique_ptr<qo_detail::NotificationBlock> block) {
    return AddCallable(fImpl, name, object, false, std::move(block));
}

void QODistributedNotificationCenter::removeObserver(const QOObject* observer) {
    removeObserver_name_object(observer, nullptr, nullptr);
}

void QODistributedNotificationCenter::removeObserver_name_object(const QOObject* observer,
                                                                 const QOString* name,
                                                                 const QOObject* object) {
    if (!observer) return;
    const QOString* sender =
        object && object->isKindOfClass(QOString::Class()) ? static_cast<const QOString*>(object) : nullptr;
    if (object && !sender) return; // no registration has a sender that is not a string
    std::vector<RegistrationRef> removed;
    {
        std::lock_guard<std::mutex> l(fImpl->lock);
        auto& regs = fImpl->registrations;
        for (auto it = regs.begin(); it != regs.end();) {
            Registration& r = **it;
            bool match = r.observerId == observer;
            // A given name removes only registrations made for that very name: with one for "A"
            // and one for any name, removing "A" leaves the second. Null narrows nothing, and the
            // sender works the same way.
            if (match && name && (r.anyName || r.name != name->view())) match = false;
            if (match && sender && (r.anySender || r.sender != sender->view())) match = false;
            if (match) {
                // A delivery that has already copied the reference sees this mark and skips the
                // call.
                r.removed.store(true, std::memory_order_release);
                removed.push_back(*it);
                it = regs.erase(it);
            } else {
                ++it;
            }
        }
    }
    // `removed` releases the registrations (and a token's callable) here, outside the lock.
}

// Can be called from any thread, since observers are not called here but later on the main run
// loop. A notification without a name, with an object that is not a string, or with a text over
// the limit is ignored silently.
void QODistributedNotificationCenter::postNotification(QONotification* notification) {
    if (!notification || !notification->name()) return;
    QOObject* object = notification->object();
    if (object && !object->isKindOfClass(QOString::Class())) return;
    std::string name = notification->name()->utf8();
    std::optional<std::string> text;
    if (object) text = static_cast<QOString*>(object)->utf8();
    if (name.empty() || !ValidText(name) || (text && !ValidText(*text))) return;
    // What this process wrote reaches the files before anyone hears of it.
    QOPreferences::SynchronizeAllPendingChanges();
    // A null connection or a failed emit leads to the local queue at the end. After a successful
    // emit nothing is queued here, or this process would hear the notification twice.
    if (GDBusConnection* c = fImpl->bus()) {
        GError* error = nullptr;
        if (g_dbus_connection_emit_signal(c, nullptr, kObjectPath, kInterface, kMember,
                                          g_variant_new(kSignature, name.c_str(), text ? text->c_str() : "",
                                                        gboolean(text.has_value())),
                                          &error)) {
            // On its way before this returns, so a process that posts and ends still sends it.
            g_dbus_connection_flush_sync(c, nullptr, nullptr);
            return; // the bus hands it back to this process too
        }
        g_clear_error(&error);
    }
    fImpl->enqueue(std::move(name), std::move(text));
}

bool QODistributedNotificationCenter::suspended() const {
    return fImpl->suspended.load(std::memory_order_acquire);
}

void QODistributedNotificationCenter::setSuspended(bool suspended) {
    // The exchange answers the previous state, so only the step from suspended to not suspended
    // schedules the held notifications. They go through the main run loop because the held lists
    // belong to that thread.
    bool was = fImpl->suspended.exchange(suspended, std::memory_order_acq_rel);
    if (was && !suspended) {
        Impl* impl = fImpl;
        QORunLoop::mainRunLoop()->performBlock([impl] { impl->deliverHeld(); });
    }
}

bool QODistributedNotificationCenter::isConnectedToBus() {
    // Asking may itself make the first connection attempt, and so may block until that succeeds or
    // times out.
    return fImpl->bus() != nullptr;
}

void QODistributedNotificationCenter::deliverLocally(const QOString* name, const QOString* object) {
    if (!name || name->length() == 0) return;
    std::optional<std::string> text;
    if (object) text = object->utf8();
    // Leaves the bus out but uses the same queue, so its limit, the matching and the suspension
    // rules apply as for a received signal.
    fImpl->enqueue(name->utf8(), std::move(text));
}
