/*
 * Answers whether SMB file sharing is on by asking systemd over the system bus for the state of a
 * few known service units. A query passes the test override first, then an answer kept for a short
 * time, and goes to the bus only when neither applies. Failures along the way, from a missing bus
 * to an unexpected reply, read as not enabled and are kept like other answers.
 */
#include "Platform/Sharing/QOSharingAdministration.h"

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

namespace {

constexpr const char* kManagerName = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";
constexpr const char* kUnitInterface = "org.freedesktop.systemd1.Unit";

// The object path of a loaded unit, or empty (owned by the caller, g_free).
gchar* UnitPath(GDBusConnection* bus, const char* unit) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kManagerName, kManagerPath, kManagerInterface,
                                                  "GetUnit", g_variant_new("(s)", unit),
                                                  G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  QOSharingAdministration::kCallTimeoutMs, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return nullptr;
    }
    const gchar* path = nullptr;
    // The & form lends a pointer into the reply, so the path is copied before the reply is
    // released.
    g_variant_get(reply, "(&o)", &path);
    gchar* copy = g_strdup(path);
    g_variant_unref(reply);
    return copy;
}

bool UnitIsActive(GDBusConnection* bus, const char* path) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kManagerName, path, "org.freedesktop.DBus.Properties",
                                                  "Get", g_variant_new("(ss)", kUnitInterface, "ActiveState"),
                                                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  QOSharingAdministration::kCallTimeoutMs, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // Other states, such as "activating" or "reloading", count as not active.
    bool active = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) &&
                  std::strcmp(g_variant_get_string(value, nullptr), "active") == 0;
    g_variant_unref(value);
    g_variant_unref(reply);
    return active;
}

} // namespace

namespace {
// -1 means no override; 0 and 1 are the forced answers.
std::atomic<int> gSMBAnswerForTesting{-1};

// The service manager's last answer, kept for kAnswerKeptSeconds: callers ask at every change of
// folder, and a slow bus must not hold each of them.
struct KeptAnswer {
    std::mutex lock;
    bool valid = false, enabled = false;
    std::chrono::steady_clock::time_point askedAt;
};

KeptAnswer& TheKeptAnswer() {
    static KeptAnswer* kept = new KeptAnswer; // asked from any thread, also while the process ends
    return *kept;
}

bool AskServiceManager() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    bool active = false;
    for (const char* unit : QOSharingAdministration::kSMBUnits) {
        gchar* path = UnitPath(bus, unit);
        // GetUnit fails for a unit that is not loaded, so the next name is tried. The first loaded
        // unit decides even when inactive: with smbd.service loaded but stopped, smb.service is
        // not asked. At worst that is three GetUnit calls and one Get, 4 x 250 ms = 1 s of waiting
        // once the bus is connected.
        if (!path) continue;
        active = UnitIsActive(bus, path);
        g_free(path);
        break;
    }
    g_object_unref(bus);
    return active;
}

} // namespace

void QOSharingAdministration::setSMBEnabledForTesting(int answer) {
    // Folded to three values: -5 becomes -1, 7 becomes 1.
    gSMBAnswerForTesting.store(answer < 0 ? -1 : answer != 0, std::memory_order_relaxed);
    KeptAnswer& kept = TheKeptAnswer();
    std::lock_guard lock(kept.lock);
    kept.valid = false;
}

bool QOSharingAdministration::isFileSharingProtocolEnabled(const char* protocol) {
    if (!protocol || std::strcmp(protocol, "smb") != 0) return false;
    if (const int answer = gSMBAnswerForTesting.load(std::memory_order_relaxed); answer >= 0)
        return answer == 1;
    KeptAnswer& kept = TheKeptAnswer();
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(kept.lock);
        // An answer asked for at 10.0 s still serves at 11.9 s and is asked for again at 12.0 s.
        // Steady time keeps changes of the system clock out of this.
        if (kept.valid && now - kept.askedAt < std::chrono::seconds(kAnswerKeptSeconds)) return kept.enabled;
    }
    // Asked without the lock: a caller on another thread waits for its own answer, not for this one.
    const bool enabled = AskServiceManager();
    std::lock_guard lock(kept.lock);
    // The age counts from before the bus was asked, so time spent waiting shortens how long the
    // answer is kept.
    kept.valid = true, kept.enabled = enabled, kept.askedAt = now;
    return enabled;
}
