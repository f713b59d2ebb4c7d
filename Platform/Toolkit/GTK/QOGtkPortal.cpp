/*
 * Follows the desktop's colour scheme over the session bus and hands each valid value to one
 * callback. start() asks for the bus; OnBus then subscribes to the change signal and watches the
 * portal's name. Whenever the name gets an owner, OnNameAppeared records it and reads the current
 * value. Replies and signals are both decoded through SchemeOfValue, and -1 is never passed on.
 * The callbacks reach State through weak references, so answers that arrive after the destructor
 * are dropped.
 */
#include "Platform/Toolkit/GTK/QOGtkPortal.h"

#include <gio/gio.h>

#include <cstring>

namespace {
const char* const kPortalName = "org.freedesktop.portal.Desktop";
const char* const kPortalPath = "/org/freedesktop/portal/desktop";
const char* const kSettingsInterface = "org.freedesktop.portal.Settings";
const char* const kNamespace = "org.freedesktop.appearance";
const char* const kKey = "color-scheme";
// Long enough for a portal that is there, short enough not to matter when it is slow.
const int kReadTimeoutMs = 500;

// A scheme value: an unsigned 32-bit number 0, 1 or 2, possibly inside variants (at most a few
// levels: the portal wraps it in one or two).
int SchemeOfValue(GVariant* value, int depth) {
    // Depth starts at 0 and grows by one per variant. A reply holding a number inside two variants
    // reaches it at depth 2; a number inside four would be at depth 4 and gives -1.
    if (!value || depth > 3) return -1;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        const int scheme = SchemeOfValue(inner, depth + 1);
        g_variant_unref(inner);
        return scheme;
    }
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return -1;
    const guint32 v = g_variant_get_uint32(value);
    // Numbers above 2 count as no answer: 3 gives -1.
    return v <= 2 ? int(v) : -1;
}
} // namespace

int QOGtkColorSchemeFromReply(GVariant* reply) {
    if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)"))) return -1;
    // This child is still the variant itself, not its content; SchemeOfValue does the unwrapping.
    GVariant* value = g_variant_get_child_value(reply, 0);
    const int scheme = SchemeOfValue(value, 0);
    g_variant_unref(value);
    return scheme;
}

int QOGtkColorSchemeFromSettingChanged(GVariant* body) {
    // The type must be checked before g_variant_get, which requires a value that matches its
    // format string.
    if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(ssv)"))) return -1;
    const char* ns = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    // The "&s" strings point into `body` and must not be freed. "v" yields the variant's content
    // as a new reference, released below even when the key is another one.
    g_variant_get(body, "(&s&sv)", &ns, &key, &value);
    int scheme = -1;
    if (strcmp(ns, kNamespace) == 0 && strcmp(key, kKey) == 0) scheme = SchemeOfValue(value, 0);
    g_variant_unref(value);
    return scheme;
}

// `bus`, `watch` and `subscription` stay empty until OnBus has run. `ended` marks a destroyed
// portal whose State a running callback may still keep alive.
struct QOGtkPortal::State {
    std::function<void(int)> onScheme;
    GCancellable* cancellable = nullptr;
    GDBusConnection* bus = nullptr;
    guint watch = 0;
    guint subscription = 0;
    std::string owner;
    bool ended = false;
};

namespace {
// The callbacks hold the state through a heap copy of a weak reference, so an answer that comes
// after the portal object is gone finds nothing to do.
using WeakState = std::weak_ptr<QOGtkPortal::State>;

// One-shot callbacks call this themselves; for the subscription and the name watch, GDBus calls it
// when they are removed.
void FreeWeak(gpointer data) {
    delete static_cast<WeakState*>(data);
}

// The returned pointer keeps State alive until the callback ends, even if `onScheme` destroys the
// portal meanwhile.
std::shared_ptr<QOGtkPortal::State> Lock(gpointer data) {
    auto state = static_cast<WeakState*>(data)->lock();
    return state && !state->ended ? state : nullptr;
}

void OnReadReply(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // Locked before the weak reference is freed, and freed on every path: this callback also runs
    // when the call failed or was cancelled.
    auto state = Lock(data);
    FreeWeak(data);
    if (!reply) {
        g_error_free(error); // no portal, or it does not know the key: nothing to follow
        return;
    }
    const int scheme = QOGtkColorSchemeFromReply(reply);
    g_variant_unref(reply);
    if (state && scheme >= 0) state->onScheme(scheme);
}

void OnSettingChanged(GDBusConnection*, const char* sender, const char*, const char*, const char*,
                      GVariant* body, gpointer data) {
    auto state = Lock(data);
    // Only the portal itself speaks for the desktop's settings.
    if (!state || !sender || state->owner.empty() || state->owner != sender) return;
    const int scheme = QOGtkColorSchemeFromSettingChanged(body);
    if (scheme >= 0) state->onScheme(scheme);
}

void OnNameAppeared(GDBusConnection* bus, const char*, const char* owner, gpointer data) {
    auto state = Lock(data);
    if (!state) return;
    // Runs again when the portal restarts under a new unique name, so the value is read afresh.
    // GDBus turns a reply of another type than "(v)" into an error.
    state->owner = owner ? owner : "";
    g_dbus_connection_call(bus, kPortalName, kPortalPath, kSettingsInterface, "Read",
                           g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, kReadTimeoutMs, state->cancellable, OnReadReply,
                           new WeakState(state));
}

void OnNameVanished(GDBusConnection*, const char*, gpointer data) {
    // With no owner recorded, OnSettingChanged ignores signals until the name appears again.
    if (auto state = Lock(data)) state->owner.clear();
}

void OnBus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    auto state = Lock(data);
    FreeWeak(data);
    if (!bus) {
        g_error_free(error);
        return;
    }
    // g_bus_get_finish gives a reference. It is dropped here if the portal is gone, otherwise
    // State keeps it.
    if (!state) {
        g_object_unref(bus);
        return;
    }
    state->bus = bus;
    // Subscribed before the name is watched, so a change that follows the first read is not
    // missed. kNamespace is matched against the signal's first argument, which filters out other
    // settings.
    state->subscription = g_dbus_connection_signal_subscribe(
        bus, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kNamespace,
        G_DBUS_SIGNAL_FLAGS_NONE, OnSettingChanged, new WeakState(state), FreeWeak);
    state->watch =
        g_bus_watch_name_on_connection(bus, kPortalName, G_BUS_NAME_WATCHER_FLAGS_NONE, OnNameAppeared,
                                       OnNameVanished, new WeakState(state), FreeWeak);
}
} // namespace

QOGtkPortal::QOGtkPortal(std::function<void(int)> onScheme) : fState(std::make_shared<State>()) {
    fState->onScheme = std::move(onScheme);
    fState->cancellable = g_cancellable_new();
}

QOGtkPortal::~QOGtkPortal() {
    // Set first, so callbacks still to come find nothing to do. The bus is released last because
    // unsubscribing needs it; it is null if OnBus never stored one.
    fState->ended = true;
    g_cancellable_cancel(fState->cancellable);
    if (fState->bus) {
        if (fState->subscription) g_dbus_connection_signal_unsubscribe(fState->bus, fState->subscription);
        if (fState->watch) g_bus_unwatch_name(fState->watch);
        g_object_unref(fState->bus);
    }
    g_object_unref(fState->cancellable);
}

// Returns at once, before any value is known. OnBus frees the weak reference, also after a cancel.
void QOGtkPortal::start() {
    g_bus_get(G_BUS_TYPE_SESSION, fState->cancellable, OnBus, new WeakState(fState));
}

const std::string& QOGtkPortal::owner() const {
    return fState->owner;
}
