// rovan-file-manager: the stand-in of the file manager application that the library's file
// operations address. It owns the bus name "com.meridane.rovan" on the session bus (the bus
// starts it by activation), performs each event it receives from a process of its own user
// (FMRequests.h), and ends after 60 s without one, or when it loses the name or the bus.
#include "Platform/Events/MEEvents.h"
#include "Platform/FileManager/FMRequests.h"
#include "Platform/Object/QOLog.h"

#include <glib.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr gint64 kIdleMicroseconds = 60 * G_USEC_PER_SEC;

GMainLoop* gLoop = nullptr;
gint64 gLastActivity = 0;

gboolean CheckIdle(gpointer) {
    if (g_get_monotonic_time() - gLastActivity >= kIdleMicroseconds) g_main_loop_quit(gLoop);
    return G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help")) {
            std::printf("usage: rovan-file-manager\n"
                        "Performs the file operations the library asks for over the session bus\n"
                        "(started by the bus; ends after 60 s without a request).\n");
            return 0;
        }
        std::fprintf(stderr, "rovan-file-manager: unknown argument: %s\n", argv[i]);
        return 2;
    }
    QOLogRef log = QOLogCreate("com.meridane.rovan", "FileManager");
    gLoop = g_main_loop_new(nullptr, FALSE);
    gLastActivity = g_get_monotonic_time();
    bool everOwned = false;
    MEEventServer server(
        "com.meridane.rovan",
        [](const MEDesc& event) {
            FMPerformEvent(event);
            gLastActivity = g_get_monotonic_time();
        },
        [&](bool owned) {
            if (owned) {
                everOwned = true;
                return;
            }
            // Another process holds the name, or the bus went away: nothing will come.
            g_main_loop_quit(gLoop);
        });
    if (!server.start()) {
        QOLogError(log, "no session bus: the file manager cannot run");
        return 1;
    }
    g_timeout_add_seconds(1, CheckIdle, nullptr);
    g_main_loop_run(gLoop);
    g_main_loop_unref(gLoop);
    if (!everOwned) QOLogError(log, "the name com.meridane.rovan belongs to another process");
    return everOwned ? 0 : 1;
}
