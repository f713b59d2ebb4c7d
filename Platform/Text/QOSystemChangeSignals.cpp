#include "Platform/Text/QOSystemChangeSignals.h"

#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOCalendar.h"
#include "Platform/Text/QODateFormatter.h"

#include <gio/gio.h>
#include <glib-unix.h>

#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

const char* const kQOSystemTimeZoneDidChangeNotification = "QOSystemTimeZoneDidChangeNotification";
const char* const kQOSystemClockDidChangeNotification = "QOSystemClockDidChangeNotification";
const char* const kQOCurrentLocaleDidChangeNotification = "QOCurrentLocaleDidChangeNotification";
const char* const kQOSystemDidWakeNotification = "QOSystemDidWakeNotification";

namespace {

void PostLocal(const char* name) {
    QOAutoreleasePool pool;
    QONotificationCenter::defaultCenter()->postNotificationName_object(QOString::stringWithUTF8String(name),
                                                                       nullptr);
}

bool gStarted = false;
int gInotify = -1;
int gEtcWatch = -1;
pid_t gWatchingProcess = 0;
int gTimerFd = -1;

// At normal exit /etc is no longer watched: the kernel closes an inotify instance that still holds
// watches only after its watches' grace period, a wait of milliseconds at the end of every process,
// while a watch removed beforehand is let go without one. A child made by fork shares the
// instance, and leaves the parent's watch alone.
void UnwatchAtExit() {
    if (gInotify < 0 || gEtcWatch < 0 || getpid() != gWatchingProcess) return;
    inotify_rm_watch(gInotify, gEtcWatch);
    gEtcWatch = -1;
}

// Arms the clock-set timer far in the future: it never expires, it is only cancelled.
bool ArmClockSetTimer() {
    itimerspec spec{};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    spec.it_value.tv_sec = now.tv_sec + 60L * 60 * 24 * 365 * 10;
    return timerfd_settime(gTimerFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
}

gboolean OnTimerFd(gint fd, GIOCondition, gpointer) {
    uint64_t expirations = 0;
    const ssize_t n = read(fd, &expirations, sizeof expirations);
    if (n < 0 && errno == ECANCELED) {
        ArmClockSetTimer();
        QOSystemChangeSignalsClockChanged();
    } else if (n < 0 && errno != EAGAIN) {
        return G_SOURCE_REMOVE;
    } else {
        ArmClockSetTimer();
    }
    return G_SOURCE_CONTINUE;
}

bool IsLocaleFile(const char* name) {
    return std::strcmp(name, "locale.conf") == 0;
}

gboolean OnInotify(gint fd, GIOCondition, gpointer) {
    alignas(inotify_event) char buffer[4096];
    bool zone = false, locale = false;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + i);
            if (event->len > 0) {
                if (std::strcmp(event->name, "localtime") == 0 || std::strcmp(event->name, "timezone") == 0)
                    zone = true;
                else if (IsLocaleFile(event->name))
                    locale = true;
            }
            i += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (zone) QOSystemChangeSignalsTimeZoneChanged();
    if (locale) QOSystemChangeSignalsLocaleChanged();
    return G_SOURCE_CONTINUE;
}

void OnPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean sleeping = FALSE;
    g_variant_get(parameters, "(b)", &sleeping);
    QOSystemChangeSignalsPrepareForSleep(sleeping);
}

void OnSystemBus(GObject*, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus) {
        // No system bus (a container, a test session): no wake signal.
        g_clear_error(&error);
        return;
    }
    // The connection is kept for the life of the process.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_dbus_connection_signal_subscribe(bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager",
                                       "PrepareForSleep", "/org/freedesktop/login1", nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, OnPrepareForSleep, nullptr, nullptr);
}

} // namespace

void QOSystemChangeSignalsStart() {
    if (gStarted) return;
    gStarted = true;

    gInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (gInotify >= 0) {
        // The directories, not the files: the files are replaced by renames and new links.
        const uint32_t mask = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_ATTRIB;
        gEtcWatch = inotify_add_watch(gInotify, "/etc", mask | IN_DONT_FOLLOW);
        if (gEtcWatch >= 0) {
            g_unix_fd_add(gInotify, G_IO_IN, OnInotify, nullptr);
            gWatchingProcess = getpid();
            std::atexit(UnwatchAtExit);
        } else {
            close(gInotify);
            gInotify = -1;
        }
    }

    gTimerFd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (gTimerFd >= 0) {
        if (ArmClockSetTimer())
            g_unix_fd_add(gTimerFd, G_IO_IN, OnTimerFd, nullptr);
        else {
            close(gTimerFd);
            gTimerFd = -1;
        }
    }

    // Asynchronously, so that a missing or slow system bus never holds up the caller.
    if (g_getenv("DBUS_SYSTEM_BUS_ADDRESS") || g_file_test("/run/dbus/system_bus_socket", G_FILE_TEST_EXISTS))
        g_bus_get(G_BUS_TYPE_SYSTEM, nullptr, OnSystemBus, nullptr);
}

void QOSystemChangeSignalsTimeZoneChanged() {
    QOTimeZoneSystemZoneChanged();
    QODateFormatterAdvanceCacheGeneration();
    PostLocal(kQOSystemTimeZoneDidChangeNotification);
    PostLocal(kQOSystemClockDidChangeNotification);
}

void QOSystemChangeSignalsClockChanged() {
    QODateFormatterAdvanceCacheGeneration();
    PostLocal(kQOSystemClockDidChangeNotification);
}

void QOSystemChangeSignalsLocaleChanged() {
    QODateFormatterAdvanceCacheGeneration();
    PostLocal(kQOCurrentLocaleDidChangeNotification);
}

void QOSystemChangeSignalsPrepareForSleep(bool sleeping) {
    if (!sleeping) PostLocal(kQOSystemDidWakeNotification);
}
