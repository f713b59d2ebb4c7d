// Whether SMB file sharing is enabled: the service manager asked over the system bus. The cases
// with a service manager run in a child process whose system bus is the private test bus, where
// a small fake answers for the service manager.
#include "Platform/Sharing/QOSharingAdministration.h"
#include "support/ChildProcess.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.systemd1.Manager">
    <method name="GetUnit"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.systemd1.Unit">
    <property name="ActiveState" type="s" access="read"/>
  </interface>
</node>)";

// The fake knows one unit (ROVAN_SHARING_CHILD_UNIT) in one state (ROVAN_SHARING_CHILD_STATE),
// which the child may change; it counts the unit look-ups.
struct FakeManager {
    std::string unit;
    std::mutex lock;
    std::string state;
    std::atomic<int> lookUps{0};
    std::string State() {
        std::lock_guard guard(lock);
        return state;
    }
    void SetState(const char* now) {
        std::lock_guard guard(lock);
        state = now;
    }
};

void ManagerCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* fake = static_cast<FakeManager*>(data);
    const gchar* unit = nullptr;
    g_variant_get(parameters, "(&s)", &unit);
    if (std::strcmp(method, "GetUnit") == 0) ++fake->lookUps;
    if (std::strcmp(method, "GetUnit") == 0 && fake->unit == unit) {
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(o)", "/org/freedesktop/systemd1/unit/fake"));
    } else {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.systemd1.NoSuchUnit",
                                                   "no such unit");
    }
}

GVariant* UnitProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                       gpointer data) {
    return g_variant_new_string(static_cast<FakeManager*>(data)->State().c_str());
}

// Serves the fake on its own thread and context, so the child's synchronous calls get answers.
void ServeFake(FakeManager* fake, const char* address, GMainLoop** loopOut, bool* ready) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!bus) _exit(3);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable manager = {ManagerCall, nullptr, nullptr, {}};
    static const GDBusInterfaceVTable unit = {nullptr, UnitProperty, nullptr, {}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/systemd1", info->interfaces[0], &manager, fake,
                                      nullptr, nullptr);
    g_dbus_connection_register_object(bus, "/org/freedesktop/systemd1/unit/fake", info->interfaces[1], &unit,
                                      fake, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.systemd1", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        2000, nullptr, nullptr);
    if (!reply) _exit(4);
    g_variant_unref(reply);
    GMainLoop* loop = g_main_loop_new(context, false);
    *loopOut = loop;
    __atomic_store_n(ready, true, __ATOMIC_RELEASE);
    g_main_loop_run(loop);
}

// Child: ends with 1 when sharing reads enabled, 0 when not, other codes when the fake failed.
struct RoleDispatch {
    RoleDispatch() {
        const char* role = std::getenv("ROVAN_SHARING_CHILD");
        if (!role) return;
        if (std::string(role) == "fake") {
            const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
            if (!session) _exit(2);
            std::string address = session;
            setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1); // before GIO's first use
            static FakeManager fake;
            fake.unit = std::getenv("ROVAN_SHARING_CHILD_UNIT");
            fake.SetState(std::getenv("ROVAN_SHARING_CHILD_STATE"));
            static GMainLoop* loop = nullptr;
            static bool ready = false;
            std::thread(ServeFake, &fake, address.c_str(), &loop, &ready).detach();
            for (int i = 0; i < 500 && !__atomic_load_n(&ready, __ATOMIC_ACQUIRE); ++i)
                g_usleep(10000);
            if (!ready) _exit(5);
            if (std::getenv("ROVAN_SHARING_CHILD_TURN_ON")) {
                // A second question at once is answered from the first; the service turned on
                // shows once the answer has aged, well within the deadline.
                if (QOSharingAdministration::isFileSharingProtocolEnabled("smb")) _exit(6);
                const int asked = fake.lookUps.load();
                if (QOSharingAdministration::isFileSharingProtocolEnabled("smb") || fake.lookUps.load() != asked)
                    _exit(7);
                fake.SetState("active");
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!QOSharingAdministration::isFileSharingProtocolEnabled("smb"))
                    if (std::chrono::steady_clock::now() > deadline) _exit(8);
                _exit(fake.lookUps.load() == 2 * asked ? 1 : 9);
            }
        }
        _exit(QOSharingAdministration::isFileSharingProtocolEnabled("smb") ? 1 : 0);
    }
} gRoleDispatch;

int AskInChild(const char* role, const char* unit, const char* state) {
    rovantest::ChildProcess child("ROVAN_SHARING_CHILD", role,
                                  {{"ROVAN_SHARING_CHILD_UNIT", unit}, {"ROVAN_SHARING_CHILD_STATE", state}});
    return child.wait(30);
}

TEST(SharingAdministration, OnlySMBCanBeEnabled) {
    for (const char* name : {"afp", "nfs", "SMB", "smb ", "", "webdav"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(QOSharingAdministration::isFileSharingProtocolEnabled(name));
    }
    EXPECT_FALSE(QOSharingAdministration::isFileSharingProtocolEnabled(nullptr));
}

// The service manager's answers, each in a child of its own; run one after the other, since each
// fake takes the service manager's name on the shared test bus.
TEST(SharingAdministration, AnswersOfTheServiceManager) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no private test bus";
    struct Row {
        const char* unit;
        const char* state;
        int expected;
    };
    for (Row r : {Row{"smbd.service", "active", 1}, Row{"smb.service", "active", 1},
                  Row{"samba.service", "active", 1}, Row{"smbd.service", "inactive", 0},
                  Row{"smbd.service", "activating", 0}, Row{"smbd.service", "failed", 0},
                  Row{"nmbd.service", "active", 0}}) {
        SCOPED_TRACE(std::string(r.unit) + " " + r.state);
        EXPECT_EQ(AskInChild("fake", r.unit, r.state), r.expected);
    }

    // An answer is kept briefly, and the service turned on shows after it.
    rovantest::ChildProcess child("ROVAN_SHARING_CHILD", "fake",
                                  {{"ROVAN_SHARING_CHILD_UNIT", "smbd.service"},
                                   {"ROVAN_SHARING_CHILD_STATE", "inactive"},
                                   {"ROVAN_SHARING_CHILD_TURN_ON", "1"}});
    EXPECT_EQ(child.wait(60), 1) << "6: read enabled while inactive; 7: asked again at once; 8: the change never "
                                    "showed; 9: asked more than once per kept answer";
}

TEST(SharingAdministration, NoSystemBusReadsDisabled) {
    rovantest::ChildProcess child("ROVAN_SHARING_CHILD", "plain",
                                  {{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/rovan-no-bus"}});
    EXPECT_EQ(child.wait(30), 0);
}

} // namespace

namespace {

// The test override answers for "smb" alone, and -1 gives the question back to the service
// manager (none here without a system bus: off).
TEST(SharingAdministration, TheTestOverrideAnswersForSMBOnly) {
    QOSharingAdministration::setSMBEnabledForTesting(1);
    EXPECT_TRUE(QOSharingAdministration::isFileSharingProtocolEnabled("smb"));
    EXPECT_FALSE(QOSharingAdministration::isFileSharingProtocolEnabled("afp"));
    EXPECT_FALSE(QOSharingAdministration::isFileSharingProtocolEnabled(nullptr));
    QOSharingAdministration::setSMBEnabledForTesting(0);
    EXPECT_FALSE(QOSharingAdministration::isFileSharingProtocolEnabled("smb"));
    QOSharingAdministration::setSMBEnabledForTesting(-1);
}

} // namespace
