// rovan-panel: the host program that embeds the browser as a file chooser.
//
// By default (--open, or --save) it opens a chooser window on the display showing a folder as a
// list, and prints the paths the user chose (Hosts/PanelChooser.h). With --list it opens a folder
// in a browser data source with the user's standard list view settings, waits for the first
// complete listing, and prints the rows as the list view shows them; with --watch it then prints
// every change the data source announces until it is interrupted. With --snapshot it shows a
// folder in a browser pane of an offscreen window and writes the window's picture as PNG.
#include "Hosts/PanelArguments.h"
#include "Hosts/PanelChooser.h"
#include "Hosts/PanelListRun.h"
#include "Hosts/PanelSnapshot.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOModule.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/GTK/QOGtkBackend.h"
#include "Public/RVRovanViewStartUp.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

// ROVAN_PANEL_TRACE_FIRST_ROWS=FILE (the launch benchmark's switch): when the first frame showing
// the list's rows of the folder's complete, sorted listing has painted, the monotonic clock's time
// (CLOCK_MONOTONIC, seconds, as text) is written to FILE, replacing what it held.
void WriteFirstRowsTrace(const std::string& file) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "rovan-panel: cannot write the first-rows trace to %s: %s\n",
                     PanelPrintable(file).c_str(), std::strerror(errno));
        return;
    }
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%lld.%09ld\n", static_cast<long long>(now.tv_sec),
                                     static_cast<long>(now.tv_nsec));
    if (length <= 0 || write(fd, text, static_cast<size_t>(length)) != length)
        std::fprintf(stderr, "rovan-panel: cannot write the first-rows trace to %s: %s\n",
                     PanelPrintable(file).c_str(), std::strerror(errno));
    close(fd);
}

// The window backend is a module beside the program (ROVAN_GTK_MODULE, its file name fixed when
// the program is built), loaded only when the chooser opens a window: the terminal listing and
// the snapshot never map GTK and the libraries below it. The module is found through the
// program's own folder (the kernel's link to the running program), never through the
// environment or the working folder. Answers the backend's installer, or null with `reason`.
QOGtkInstallBackendForHostFunction LoadWindowBackend(std::string* reason) {
    const QOString* folder = QOBundle::mainBundle()->bundlePath();
    if (!folder || folder->length() == 0) {
        *reason = "the program's own folder is not known";
        return nullptr;
    }
    const std::string path = folder->utf8() + "/" + ROVAN_GTK_MODULE;
    std::string why;
    void* module = QOLoadModule(path.c_str(), &why);
    void* install = module ? QOModuleFunction(module, kQOGtkInstallBackendForHostName, &why) : nullptr;
    if (!install) {
        *reason =
            "the window backend \"" + PanelPrintable(path) + "\" could not be loaded: " + PanelPrintable(why);
        return nullptr;
    }
    return reinterpret_cast<QOGtkInstallBackendForHostFunction>(install);
}

// The chooser: checks the folder, opens the window on the display, runs until the user chooses or
// cancels, then prints the chosen paths.
int Choose(const PanelArguments& args) {
    PanelStartPlace place;
    if (std::optional<std::string> error = ResolvePanelStartPlace(args.folder, args.save, place)) {
        std::fprintf(stderr, "rovan-panel: %s\n", error->c_str());
        return kPanelExitFailed;
    }
    // What the view's first rows need is made on threads of its own while the display opens.
    const RVRovanViewStartUp startUp;
    std::string message;
    bool unknownBackend = false;
    const QOGtkInstallBackendForHostFunction installBackend = LoadWindowBackend(&message);
    if (!installBackend || !installBackend("gtk", &message, &unknownBackend)) {
        if (unknownBackend) {
            std::fprintf(stderr, "rovan-panel: %s\n", message.c_str());
            return kPanelExitFailed;
        }
        std::fprintf(stderr,
                     "rovan-panel: no display to open a window on (%s); `rovan-panel --list FOLDER` lists it in "
                     "the terminal\n",
                     message.c_str());
        return kPanelExitNoDisplay;
    }
    // A closed pipe is a failed write, told by its error, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    QOAutoreleasePool pool;
    RegisterPanelChooserDefaults();
    QOApp->installStandardMainMenu();
    PanelChooser::Options options;
    options.save = args.save;
    options.multiple = args.multiple;
    options.directory = args.directory;
    options.nullTerminated = args.nullTerminated;
    options.name = args.saveName;
    TQORef<PanelChooser> chooser(Autorelease(new PanelChooser)->initWithOptions_place(options, place));
    chooser->setOnFinish([] { QOApp->stop(nullptr); });
    if (const char* trace = std::getenv("ROVAN_PANEL_TRACE_FIRST_ROWS"); trace && *trace)
        chooser->whenFirstRowsShown([file = std::string(trace)] { WriteFirstRowsTrace(file); });
    chooser->show();
    QOApp->run(); // until the choice, a cancel, or terminate: (Ctrl+Q)
    chooser->hide();
    if (chooser->outcome() != PanelChooser::Outcome::chosen) return kPanelExitCancelled;
    std::string reason;
    if (!WritePanelPaths(stdout, chooser->chosenPaths(), args.nullTerminated, &reason)) {
        std::fprintf(stderr, "rovan-panel: cannot write the chosen paths: %s\n", reason.c_str());
        return kPanelExitFailed;
    }
    return kPanelExitDone;
}

} // namespace

// A standard stream closed when the program starts would be the next file opened (the display's
// connection, say), and the chosen paths written into it. Each closed one is held by /dev/null
// instead; standard output read-only, so that printing the choice fails as it should.
static void HoldClosedStandardStreams() {
    const struct {
        int fd;
        int flags;
    } streams[] = {{0, O_RDONLY}, {1, O_RDONLY}, {2, O_WRONLY}};
    for (const auto& s : streams) {
        if (fcntl(s.fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int fd = open("/dev/null", s.flags | O_CLOEXEC);
        if (fd >= 0 && fd != s.fd) {
            dup2(fd, s.fd);
            close(fd);
        }
    }
}

// A folder of 100,000 items is some 30 MB of nodes and names, made on the reading threads. Each
// thread's heap starts small and grows by one page per system call (and each new page is
// protected on its own), so that the listing thread spent about a third of its time growing its
// heap. With a large padding each heap is made with room for tens of thousands of nodes at once
// (address space only: pages still cost only when touched), and the main heap grows in large steps.
// Set before any thread exists, since a thread's heap is made when it first allocates.
static void PadHeapGrowth() { mallopt(M_TOP_PAD, 32 << 20); }

int main(int argc, char** argv) {
    PadHeapGrowth();
    HoldClosedStandardStreams();
    std::vector<std::string> argsIn(argv + (argc > 0 ? 1 : 0), argv + argc);
    const PanelArgumentsResult parsed = ParsePanelArguments(argsIn);
    if (!parsed.ok) {
        std::fprintf(stderr, "rovan-panel: %s\n%s", parsed.error.c_str(), PanelUsage().c_str());
        return 2;
    }
    const PanelArguments& args = parsed.arguments;
    if (args.help) {
        std::fputs(PanelUsage().c_str(), stdout);
        return 0;
    }
    // The list and the snapshot keep their messages; every failure of theirs is status 2, and an
    // interrupted list's is 130.
    switch (args.mode()) {
    case PanelMode::list: {
        const int listed = RunPanelList(args);
        return listed == 0                       ? kPanelExitDone
               : listed == kPanelExitInterrupted ? kPanelExitInterrupted
               : listed == kPanelListFolderGone  ? 1
                                                 : kPanelExitFailed;
    }
    case PanelMode::snapshot:
        return RunPanelSnapshot(PanelSnapshotRequest{args.folder, *args.snapshotFile, args.viewStyle}, stderr) == 0
                   ? kPanelExitDone
                   : kPanelExitFailed;
    case PanelMode::open:
    case PanelMode::save: break;
    }
    return Choose(args);
}
