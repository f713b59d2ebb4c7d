/*
 * Finds the name to show for this computer and keeps the first answer for the life of the process.
 * The host-name service on the system bus is asked first, and the system's host name stands in
 * when that gives nothing usable. One lock guards the kept answer and the test overrides, so
 * setting an override also discards what was kept.
 */
#include "Platform/Sharing/QOComputerName.h"

#include <gio/gio.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <optional>

namespace {

struct ComputerNameState {
    std::mutex lock;
    std::optional<std::string> kept;
    std::optional<std::string> prettyForTesting;
    std::optional<std::string> hostForTesting;
};

ComputerNameState& State() {
    // Allocated once and never freed, so the lock and strings stay usable during static
    // destruction at exit.
    static auto* const sState = new ComputerNameState;
    return *sState;
}

// The service's PrettyHostname property; empty when the bus, the service or the value is missing.
std::string PrettyHostname() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return std::string();
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.hostname1", "/org/freedesktop/hostname1", "org.freedesktop.DBus.Properties",
        "Get", g_variant_new("(ss)", "org.freedesktop.hostname1", "PrettyHostname"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, QOComputerName::kCallTimeoutMs, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return std::string();
    }
    std::string name;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // A variant can carry any type, and g_variant_get_string accepts string types only, so another
    // type leaves the name empty.
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) name = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(reply);
    return name;
}

std::string Hostname() {
    // Zero-filled and passed one byte short, so a truncated name still ends in a zero byte.
    char buffer[HOST_NAME_MAX + 1] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) return std::string();
    return std::string(buffer);
}

} // namespace

std::string QOComputerName::computerName() {
    ComputerNameState& state = State();
    // Held across the bus call, so callers that arrive together wait for one answer instead of
    // each asking.
    std::lock_guard guard(state.lock);
    if (state.kept) return *state.kept;
    std::string name = state.prettyForTesting ? *state.prettyForTesting : PrettyHostname();
    // Only valid text is shown as a name.
    if (!g_utf8_validate(name.data(), gssize(name.size()), nullptr)) name.clear();
    if (name.empty()) name = state.hostForTesting ? *state.hostForTesting : Hostname();
    if (!g_utf8_validate(name.data(), gssize(name.size()), nullptr)) name.clear();
    // An empty result is kept too, so a failed lookup is not repeated.
    state.kept = name;
    return name;
}

void QOComputerName::setNamesForTesting(const char* prettyHostname, const char* hostname) {
    ComputerNameState& state = State();
    std::lock_guard guard(state.lock);
    state.prettyForTesting = prettyHostname ? std::optional<std::string>(prettyHostname) : std::nullopt;
    state.hostForTesting = hostname ? std::optional<std::string>(hostname) : std::nullopt;
    state.kept.reset();
}

void QOComputerName::resetForTesting() {
    setNamesForTesting(nullptr, nullptr);
}
