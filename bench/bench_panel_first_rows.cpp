// The file chooser's first rows on flat folders of 10,000 and 100,000 files (made once, warm cache),
// on the GTK backend (Xvfb, cairo renderer: scripts/run-bench starts a private X server for it):
//
// - BM_PanelLaunchFirstRows: `rovan-panel --open FOLDER` spawned as a child, from the spawn to the
//   time the program itself writes (ROVAN_PANEL_TRACE_FIRST_ROWS) once the first frame showing the
//   list's rows of the folder's complete, sorted listing has painted, through the backend's
//   barrier. The child is killed then. Manual time: the two CLOCK_MONOTONIC readings. The CPU
//   column is the benchmark's own (it only polls the file); counter "child_cpu_ms" is the child's
//   CPU time to its end, a little after the trace.
// - BM_PanelFirstRowsInProcess: the same end point in this process (PanelChooser's
//   whenFirstRowsShown), from making the chooser (its window and its view) and showing it. Counter
//   "stall_ms": the main thread's longest stall meanwhile (a 1 ms probe timer's worst lateness).
// - BM_GtkDirectoryListSorted: the peer, the toolkit's own directory model (a GtkDirectoryList on
//   the folder feeding a GtkSortListModel sorted by display name), until every item is in, the
//   loading has ended and nothing is left to sort: a sorted whole, drawn nowhere. It asks for the
//   facts the chooser's rows show (name, date modified, size, kind from the name). Same probe
//   timer.
// - BM_PanelFirstRowsInProcessPrefetched: the same with the folder's children read ahead from the
//   start (TChildrenPrefetch), as a host could read them while its display opens.
// - BM_LaunchFloorOneLabel: the floor of any launch on this backend, a second peer: this binary
//   spawned again as a child that opens the display through the same GTK backend, shows one window
//   holding one label, and writes the same trace once that first frame has painted (the backend's
//   barrier). Our launch and the directory model's time are printed against it too.
// - BM_GtkFileDialogLaunchFirstRows: the launch's peer, the toolkit's own file chooser dialog (an
//   open dialog on the same folder): this binary spawned again as a child that does nothing but
//   show that dialog and write the same trace at the end of the first frame painted once the
//   dialog's file list holds every file of the folder. Same manual time and child counter as our
//   launch, whose ratio to it is printed.
//
// Without a display it says so and runs nothing.
#include "BenchDataSourceSupport.h"
#include "BenchSupport.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/RVContainerController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Hosts/PanelChooser.h"
#include "Nodes/TChildrenPrefetch.h"
#include "Nodes/TNodeEvent.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/GTK/QOGtkBackend.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOWindow.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

rovanbench::BenchFolders& Folders() {
    static auto* folders = new rovanbench::BenchFolders("panel-first-rows");
    return *folders;
}

const std::string& Folder(size_t count) { return rovanbench::FlatFolder(Folders(), count); }

QOGtkBackend* gGtk = nullptr;

double MonotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The time the child wrote to the trace file, once it has; nothing when the child ended first or
// two minutes passed.
std::optional<double> WaitForTrace(const std::string& file, pid_t child) {
    const double deadline = MonotonicSeconds() + 120.0;
    while (MonotonicSeconds() < deadline) {
        std::ifstream in(file);
        std::string text;
        if (in && std::getline(in, text) && !text.empty()) {
            char* end = nullptr;
            const double at = std::strtod(text.c_str(), &end);
            if (end && *end == '\0') return at;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return std::nullopt;
        usleep(200); // polling the child's file: a fifth of a millisecond at most is added
    }
    return std::nullopt;
}

// The environment with `name`=`value` in place of any it held.
std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind(name + "=", 0) != 0) env.emplace_back(*e);
    env.push_back(name + "=" + value);
    return env;
}

// Spawns `argv` with `env` once per iteration, each timed from the spawn to the time the child
// wrote to `trace`; the child is killed then. Counter "child_cpu_ms": the child's CPU time to its
// end, a little after the trace.
void LaunchUntilTrace(benchmark::State& state, std::vector<std::string> argv, std::vector<std::string> env,
                      const std::string& trace) {
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    double childCpu = 0;
    long runs = 0;
    for (auto _ : state) {
        unlink(trace.c_str());
        pid_t child = 0;
        const double start = MonotonicSeconds();
        if (posix_spawn(&child, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) {
            state.SkipWithError("the child did not start");
            break;
        }
        const std::optional<double> drawn = WaitForTrace(trace, child);
        kill(child, SIGKILL);
        rusage usage{};
        wait4(child, nullptr, 0, &usage);
        childCpu += (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3);
        ++runs;
        if (!drawn) {
            state.SkipWithError("the child wrote no first-frame trace");
            break;
        }
        state.SetIterationTime(*drawn - start);
    }
    if (runs) state.counters["child_cpu_ms"] = childCpu / double(runs);
}

void BM_PanelLaunchFirstRows(benchmark::State& state) {
    if (!gGtk) {
        state.SkipWithError("no display");
        return;
    }
    const std::string& folder = Folder(static_cast<size_t>(state.range(0)));
    const std::string trace = Folders().root() + "/first-rows-trace";
    LaunchUntilTrace(state, {ROVAN_PANEL_PROGRAM, "--open", folder},
                     EnvironmentWith("ROVAN_PANEL_TRACE_FIRST_ROWS", trace), trace);
}
BENCHMARK(BM_PanelLaunchFirstRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();

// The floor's child: ROVAN_BENCH_FLOOR_TRACE=FILE in the environment makes this binary a program
// that opens the display, shows one window with one label, and once that frame has painted writes
// the monotonic clock's time to FILE as rovan-panel writes its first rows; then it runs until it
// is killed.
constexpr const char* kFloorTrace = "ROVAN_BENCH_FLOOR_TRACE";

void WriteTrace(const char* file) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%.9f\n", MonotonicSeconds());
    const int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (length > 0) (void)!write(fd, text, static_cast<size_t>(length));
    close(fd);
}

int RunFloorWindow(const char* trace) {
    std::string message;
    if (!QOGtkBackend::InstallForHost("gtk", &message)) {
        std::fprintf(stderr, "bench_panel_first_rows: %s\n", message.c_str());
        return 3;
    }
    QOAutoreleasePool pool;
    auto* window = new QOWindow;
    window->initWithContentRect_styleMask_backing_defer(QOMakeRect(120, 120, 640, 420), QOWindowStyleMaskTitled,
                                                        QOBackingStoreBuffered, false);
    window->setTitle(QOSTR("Floor"));
    QOTextField* label = QOTextField::labelWithString(QOSTR("One label"));
    label->setFrame(QOMakeRect(12, 12, 300, 20));
    window->contentView()->addSubview(label);
    window->makeKeyAndOrderFront(nullptr);
    window->displayIfNeeded();
    const std::string file(trace);
    QOBackend::Current()->barrier([file] { WriteTrace(file.c_str()); });
    QOApp->run();
    window->release();
    return 0;
}

// The file dialog's child: ROVAN_BENCH_GTK_DIALOG_TRACE=FILE and ROVAN_BENCH_GTK_DIALOG_FOLDER=PATH
// (holding ROVAN_BENCH_GTK_DIALOG_ITEMS files) make this binary a program that shows the toolkit's
// open dialog on the folder and, at the end of the first frame painted once the dialog's file list
// holds every file, writes the time to FILE as rovan-panel writes its first rows; then it runs
// until it is killed.
constexpr const char* kDialogTrace = "ROVAN_BENCH_GTK_DIALOG_TRACE";
constexpr const char* kDialogFolder = "ROVAN_BENCH_GTK_DIALOG_FOLDER";
constexpr const char* kDialogItems = "ROVAN_BENCH_GTK_DIALOG_ITEMS";

struct DialogWatch {
    std::string trace;
    guint items = 0;
    bool complete = false; // the list held every file before the frame being painted
    bool written = false;
};

// The most rows of any list view in `widget`'s tree (the dialog's file list is the longest).
guint MostListRows(GtkWidget* widget) {
    guint most = 0;
    if (GTK_IS_COLUMN_VIEW(widget)) {
        if (GtkSelectionModel* model = gtk_column_view_get_model(GTK_COLUMN_VIEW(widget)))
            most = g_list_model_get_n_items(G_LIST_MODEL(model));
    } else if (GTK_IS_LIST_VIEW(widget)) {
        if (GtkSelectionModel* model = gtk_list_view_get_model(GTK_LIST_VIEW(widget)))
            most = g_list_model_get_n_items(G_LIST_MODEL(model));
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (GTK_IS_TREE_VIEW(widget)) {
        if (GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(widget)))
            most = static_cast<guint>(gtk_tree_model_iter_n_children(model, nullptr));
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        most = std::max(most, MostListRows(child));
    return most;
}

int RunFileDialog(const char* trace, const char* folder, const char* items) {
    gtk_init();
    // The dialog stands alone (no parent window), which the toolkit remarks on each time.
    g_log_set_handler(
        "Gtk", G_LOG_LEVEL_MESSAGE, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    static DialogWatch watch;
    watch.trace = trace;
    watch.items = static_cast<guint>(std::strtoul(items, nullptr, 10));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new("Open", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                    GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GFile* start = g_file_new_for_path(folder);
    const bool placed = gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start, nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(start);
    if (!placed) {
        std::fprintf(stderr, "bench_panel_first_rows: the dialog cannot show %s\n", folder);
        return 3;
    }
    gtk_window_set_default_size(GTK_WINDOW(dialog), 700, 450);
    // Each frame: whether the list holds every file before it is painted; the end of the first
    // such frame's painting is the trace.
    gtk_widget_add_tick_callback(
        dialog,
        [](GtkWidget* widget, GdkFrameClock*, gpointer) -> gboolean {
            if (!watch.complete && MostListRows(widget) >= watch.items) watch.complete = true;
            return G_SOURCE_CONTINUE;
        },
        nullptr, nullptr);
    g_signal_connect(dialog, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                         GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
                         g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer) {
                                              if (!watch.complete || watch.written) return;
                                              watch.written = true;
                                              WriteTrace(watch.trace.c_str());
                                          }),
                                          nullptr);
                     }),
                     nullptr);
    gtk_window_present(GTK_WINDOW(dialog));
    for (;;)
        g_main_context_iteration(nullptr, true);
}

void BM_GtkFileDialogLaunchFirstRows(benchmark::State& state) {
    if (!gGtk) {
        state.SkipWithError("no display");
        return;
    }
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        state.SkipWithError("this program's path is unknown");
        return;
    }
    const std::string& folder = Folder(static_cast<size_t>(state.range(0)));
    const std::string trace = Folders().root() + "/dialog-trace";
    std::vector<std::string> env = EnvironmentWith(kDialogTrace, trace);
    env.push_back(std::string(kDialogFolder) + "=" + folder);
    env.push_back(std::string(kDialogItems) + "=" + std::to_string(state.range(0)));
    LaunchUntilTrace(state, {std::string(self, static_cast<size_t>(length))}, std::move(env), trace);
}
BENCHMARK(BM_GtkFileDialogLaunchFirstRows)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_LaunchFloorOneLabel(benchmark::State& state) {
    if (!gGtk) {
        state.SkipWithError("no display");
        return;
    }
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        state.SkipWithError("this program's path is unknown");
        return;
    }
    const std::string trace = Folders().root() + "/floor-trace";
    LaunchUntilTrace(state, {std::string(self, static_cast<size_t>(length))}, EnvironmentWith(kFloorTrace, trace),
                     trace);
}
BENCHMARK(BM_LaunchFloorOneLabel)->Unit(benchmark::kMillisecond)->UseManualTime();

// With `prefetch`, the folder's children are read ahead from the start, as a host could before
// its display opens, and let go once the first rows are shown.
void FirstRowsInProcess(benchmark::State& state, bool prefetch) {
    if (!gGtk) {
        state.SkipWithError("no display");
        return;
    }
    const std::string& folder = Folder(static_cast<size_t>(state.range(0)));
    PanelStartPlace place;
    if (ResolvePanelStartPlace(folder, false, place)) {
        state.SkipWithError("the folder cannot be shown");
        return;
    }
    double stall = 0;
    for (auto _ : state) {
        TQORef<PanelChooser> chooser;
        bool drawn = false;
        bool shown = false;
        {
            rovanbench::StallMeter meter;
            QOAutoreleasePool pool;
            std::optional<TChildrenPrefetch> ahead;
            if (prefetch) ahead.emplace(rovanbench::NodeOf(place.folder));
            auto* made = new PanelChooser;
            chooser = TQORef<PanelChooser>(made->initWithOptions_place(PanelChooser::Options{}, place));
            made->release();
            chooser->whenFirstRowsShown([&drawn] { drawn = true; });
            chooser->show();
            shown = rovanbench::SpinWithNodeEventsUntil([&] { return drawn; });
            state.PauseTiming();
            stall = std::max(stall, meter.longestStallMs());
        }
        // The frame counted showed every file of the folder.
        size_t listed = 0;
        if (RVContainerController* container = shown ? chooser->view()->activeContainer() : nullptr) {
            RV_TBrowserViewDataSource* source = container->dataSource();
            StQOReadLock lock(source);
            listed = source->sortedChildrenForContainerNode(container->browserViewController()->target()).size();
        }
        // The chooser goes as the program lets it go; its data source finishes before the next.
        {
            QOAutoreleasePool pool;
            RVContainerController* container = chooser->view()->activeContainer();
            TQORef<RV_TBrowserViewDataSource> source(container ? container->dataSource() : nullptr);
            chooser->hide();
            chooser = nullptr;
            if (source) rovanbench::SpinWithNodeEventsUntil([&] { return !source->isBusy(); });
        }
        state.ResumeTiming();
        if (!shown || listed != static_cast<size_t>(state.range(0))) {
            state.SkipWithError("the list did not show the complete folder");
            break;
        }
    }
    state.counters["stall_ms"] = stall;
}

void BM_PanelFirstRowsInProcess(benchmark::State& state) { FirstRowsInProcess(state, false); }
BENCHMARK(BM_PanelFirstRowsInProcess)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanelFirstRowsInProcessPrefetched(benchmark::State& state) { FirstRowsInProcess(state, true); }
BENCHMARK(BM_PanelFirstRowsInProcessPrefetched)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the chooser's rows show: the name, the date modified, the size and the kind.
constexpr const char* kPeerAttributes =
    "standard::name,standard::display-name,standard::type,standard::size,time::modified,"
    "standard::fast-content-type";

// The display name of a directory list's item, for the string sorter (the closure's string is
// taken by the expression).
char* DisplayNameOf(GFileInfo* info, gpointer) { return g_strdup(g_file_info_get_display_name(info)); }

void BM_GtkDirectoryListSorted(benchmark::State& state) {
    if (!gGtk) {
        state.SkipWithError("no display");
        return;
    }
    const size_t items = static_cast<size_t>(state.range(0));
    const std::string& folder = Folder(items);
    double stall = 0;
    for (auto _ : state) {
        bool complete = false;
        GtkSortListModel* sorted = nullptr;
        {
            rovanbench::StallMeter meter;
            GFile* file = g_file_new_for_path(folder.c_str());
            GtkDirectoryList* list = gtk_directory_list_new(kPeerAttributes, file);
            g_object_unref(file);
            GtkExpression* name = gtk_cclosure_expression_new(G_TYPE_STRING, nullptr, 0, nullptr,
                                                              G_CALLBACK(DisplayNameOf), nullptr, nullptr);
            sorted = gtk_sort_list_model_new(G_LIST_MODEL(list), GTK_SORTER(gtk_string_sorter_new(name)));
            complete = rovanbench::SpinWithNodeEventsUntil([&] {
                return !gtk_directory_list_is_loading(list) && gtk_directory_list_get_error(list) == nullptr &&
                       g_list_model_get_n_items(G_LIST_MODEL(sorted)) == items &&
                       gtk_sort_list_model_get_pending(sorted) == 0;
            });
            state.PauseTiming();
            stall = std::max(stall, meter.longestStallMs());
        }
        g_object_unref(sorted);
        QORunLoop::mainRunLoop()->runMode_beforeDate(kQODefaultRunLoopMode, QOClockNow());
        state.ResumeTiming();
        if (!complete) {
            state.SkipWithError("the directory list did not load the folder");
            break;
        }
    }
    state.counters["stall_ms"] = stall;
}
BENCHMARK(BM_GtkDirectoryListSorted)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (const char* trace = std::getenv(kFloorTrace); trace && *trace) return RunFloorWindow(trace);
    if (const char* trace = std::getenv(kDialogTrace); trace && *trace) {
        const char* folder = std::getenv(kDialogFolder);
        const char* items = std::getenv(kDialogItems);
        return RunFileDialog(trace, folder ? folder : "", items ? items : "0");
    }
    Folders();
    std::string message;
    if (QOGtkBackend::InstallForHost("gtk", &message)) {
        gGtk = QOGtkBackend::Current();
        // The library's set-up is held for the whole run, as a host's second panel finds it.
        RVRovanViewGutsController::initializeCounted();
    } else {
        std::printf("bench_panel_first_rows: %s; nothing is run\n", message.c_str());
    }
    std::vector<rovanbench::RatioPair> pairs;
    for (const char* n : {"10000", "100000"}) {
        const std::string peer = std::string("BM_GtkDirectoryListSorted/") + n + "/real_time";
        pairs.push_back({std::string("BM_PanelLaunchFirstRows/") + n + "/manual_time", peer});
        pairs.push_back({std::string("BM_PanelFirstRowsInProcess/") + n + "/real_time", peer});
        pairs.push_back({std::string("BM_PanelFirstRowsInProcessPrefetched/") + n + "/real_time", peer});
    }
    // Our launch against the toolkit's own file dialog's.
    pairs.push_back(
        {"BM_PanelLaunchFirstRows/10000/manual_time", "BM_GtkFileDialogLaunchFirstRows/10000/manual_time"});
    // Against the floor: our launch and the directory model.
    const std::string floor = "BM_LaunchFloorOneLabel/manual_time";
    for (const char* n : {"10000", "100000"}) {
        pairs.push_back({std::string("BM_PanelLaunchFirstRows/") + n + "/manual_time", floor});
        pairs.push_back({std::string("BM_GtkDirectoryListSorted/") + n + "/real_time", floor});
    }
    return rovanbench::RunWithRatios(argc, argv, pairs);
}
