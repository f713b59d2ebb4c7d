// rovan-panel: the host program that embeds the browser as a file chooser.
//
// By default (--open, or --save) it opens a chooser window on the display showing a folder as a
// list, and prints the paths the user chose (Hosts/PanelChooser.h). With --list it opens a folder
// in a browser data source with the user's standard list view settings, waits for the first
// complete listing, and prints the rows as the list view shows them; with --watch it then prints
// every change the data source announces until it is interrupted. With --snapshot it shows a
// folder in a browser pane of an offscreen window and writes the window's picture as PNG.
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/DataSource/TGroupManager.h"
#include "Browser/DataSource/TRENodeComparator.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Hosts/PanelArguments.h"
#include "Hosts/PanelChooser.h"
#include "Hosts/PanelListing.h"
#include "Hosts/PanelSnapshot.h"
#include "Nodes/TChildrenPrefetch.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/Graphics/PVIconTheme.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Text/QOCollator.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/GTK/QOGtkBackend.h"
#include "Shared/Casts.h"
#include "Shared/FourCharCodeText.h"
#include "Shared/ICollator.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

constexpr UDefaults::RegistryID kSortFoldersFirstID = UDefaults::RegistryID(171); // "_RXSortFoldersFirst"

struct ListSettings {
    TSortBy sortBy = 'dnam';
    bool increasing = true;
    bool foldersFirst = false;
    TGroupBy groupBy = 0;
    PanelColumnOptions columns;
};

// The standard list view settings, with what the command line asks for over them.
ListSettings ReadListSettings(const PanelArguments& args) {
    ListSettings s;
    RV_TListViewSettings* list = RV_TStandardViewSettings::listViewSettingsFromDefaults();
    if (list) {
        s.sortBy = list->sortColumn();
        s.columns.relativeDates = list->useRelativeDates();
        s.columns.calculateFolderSizes = list->calculateAllSizes();
    }
    if (args.sortIdentifier) s.sortBy = args.sortBy;
    // A column the settings hold keeps its direction; any other sorts increasing.
    if (list) {
        const std::vector<TSortBy> columns = list->columnPropertiesInOrder();
        if (std::find(columns.begin(), columns.end(), s.sortBy) != columns.end())
            s.increasing = list->sortOrderAscendingForColumn(s.sortBy);
    }
    s.foldersFirst = RV_TUserDefaults::boolForRegID(kSortFoldersFirstID);
    if (args.groupName) s.groupBy = args.groupBy;
    return s;
}

// The names rows were shown under: a deleted item has no name any more when its removal is
// printed.
std::unordered_map<TRENode, std::string> gShownNames;

// The name the node layer knows for a row's item: its name's bytes, read without asking the file
// system, so that it is there also for an item that is gone or was renamed on disk a moment ago
// (its name property then reads nothing). Empty for a node without a name.
std::string LastKnownName(const TRENode& node) {
    char bytes[256];
    size_t length = 0;
    if (NodeGetRawName(node.GetNodeRef(), bytes, sizeof bytes, &length) != kNodeNoErr) return std::string();
    return PanelPrintable(std::string(bytes, length));
}

// A row's name as it prints: its name as the views show it (a group's title too), else the
// name the node layer last knew for it.
std::string CurrentName(const TRENode& node) {
    std::string text = PanelNameOfNode(node);
    return text.empty() ? LastKnownName(node) : text;
}

std::string NodeText(const TRENode& node) {
    std::string text = CurrentName(node);
    if (text.empty()) {
        auto it = gShownNames.find(node);
        return it != gShownNames.end() ? it->second : std::string("(unnamed)");
    }
    gShownNames[node] = text;
    return text;
}

// A row whose name is no longer the one it was shown under was renamed: printed once with both
// names ("renamed OLD → NEW"), before its move or reload.
void PrintRename(size_t batch, const std::string& where, const TRENode& node) {
    const std::string now = CurrentName(node);
    auto it = gShownNames.find(node);
    if (now.empty() || it == gShownNames.end() || it->second == now) return;
    std::printf("change %zu: %s: renamed  %s → %s\n", batch + 1, where.c_str(), it->second.c_str(),
                now.c_str());
    it->second = now;
}

// One change notification's batches, as the views apply them: per changed entry its removals,
// insertions, renames, moves and reloads, each with the rows' names.
void PrintChanges(const TDataSourceChangeList& changes, const TRENode& folder) {
    for (size_t b = 0; b < changes.size(); ++b) {
        for (const auto& entry : changes[b]) {
            const TRENode& node = entry.first;
            const TBVDSChangedPayload& payload = entry.second;
            const std::string where =
                node == folder ? std::string("folder") : "group \"" + NodeText(node) + "\"";
            if (payload.HasNoChanges()) {
                std::printf("change %zu: %s: %s\n", b + 1, where.c_str(),
                            payload.isFullyPopulated ? "listing complete" : "listing not complete");
                continue;
            }
            // A removed row is named as it was shown (its item may be gone, or renamed since).
            for (const TRENode& n : payload.removedNodes) {
                auto shown = gShownNames.find(n);
                const std::string name = shown != gShownNames.end() ? shown->second : NodeText(n);
                std::printf("change %zu: %s: removed  %s\n", b + 1, where.c_str(), name.c_str());
                gShownNames.erase(n);
            }
            for (const TRENode& n : payload.addedNodes)
                std::printf("change %zu: %s: inserted %s\n", b + 1, where.c_str(), NodeText(n).c_str());
            for (const TRENode& n : payload.resortedNodes)
                PrintRename(b, where, n);
            for (const auto& changed : payload.changedProperties)
                PrintRename(b, where, changed.first);
            for (const TRENode& n : payload.resortedNodes)
                std::printf("change %zu: %s: moved    %s\n", b + 1, where.c_str(), NodeText(n).c_str());
            for (const auto& changed : payload.changedProperties) {
                std::string codes;
                for (uint32_t code : changed.second)
                    codes += (codes.empty() ? "" : ",") + OSTypeAsString(code);
                std::printf("change %zu: %s: reloaded %s (%s)\n", b + 1, where.c_str(),
                            NodeText(changed.first).c_str(), codes.c_str());
            }
        }
    }
    std::fflush(stdout);
}

// The rows of the folder as the list view shows them; the caller holds no lock.
std::vector<PanelSection> Sections(RV_TBrowserViewDataSource* dataSource, const TRENode& folder,
                                   const PanelColumnOptions& columns) {
    std::vector<PanelSection> sections;
    StQOReadLock lock(dataSource);
    if (dataSource->isInGroupMode()) {
        for (const TRENode& group : dataSource->sortedGroupNodesForContainerNode(folder)) {
            PanelSection section;
            section.header = NodeText(group);
            for (const TRENode& child : dataSource->sortedChildrenForContainerNode(group)) {
                section.rows.push_back(PanelRowForNode(child, columns));
                gShownNames[child] = section.rows.back().name;
            }
            sections.push_back(std::move(section));
        }
    } else {
        PanelSection section;
        for (const TRENode& child : dataSource->sortedChildrenForContainerNode(folder)) {
            section.rows.push_back(PanelRowForNode(child, columns));
            gShownNames[child] = section.rows.back().name;
        }
        sections.push_back(std::move(section));
    }
    return sections;
}

volatile std::sig_atomic_t gInterrupted = 0;

gboolean OnInterrupt(gpointer) {
    gInterrupted = 1;
    QORunLoop::mainRunLoop()->stop();
    return G_SOURCE_CONTINUE;
}

// One turn of the main loop: whatever is due, the data source's installs among them (its worker
// wakes the loop when it queues one), then anything still queued for the main thread.
void Turn(RV_TBrowserViewDataSource* dataSource) {
    QOAutoreleasePool pool;
    QORunLoop::mainRunLoop()->runMode_beforeDate(kQODefaultRunLoopMode, QOClockNow() + 60.0);
    dataSource->handlePendingCallBacks(0);
}

// List's answer when the watched folder was deleted (exit status 1).
constexpr int kListFolderGone = 3;

int List(const PanelArguments& args) {
    std::string path;
    if (std::optional<std::string> error = CheckPanelFolder(args.folder, path)) {
        std::fprintf(stderr, "rovan-panel: %s\n", error->c_str());
        return 1;
    }
    // The library's services for the whole run (the settings are read before the data source,
    // which counts itself in too, exists).
    struct CountedSetUp {
        CountedSetUp() { RVRovanViewGutsController::initializeCounted(); }
        ~CountedSetUp() { RVRovanViewGutsController::finalizeCounted(); }
    } setUp;
    QOAutoreleasePool pool;
    const TRENode folder(TString(path.c_str(), path.size()), kKFURLPOSIXPathStyle, 0);
    if (!folder || !folder.IsContainer()) {
        std::fprintf(stderr, "rovan-panel: cannot open the folder \"%s\"\n", PanelPrintable(path).c_str());
        return 1;
    }
    if (args.showHidden) RV_TUserDefaults::_setShowAllFiles(true); // for this run only, never stored

    const ListSettings settings = ReadListSettings(args);
    // A grouping the library has no group manager for cannot be shown: say so rather than list a
    // folder that is not grouped.
    if (settings.groupBy && !TGroupManager::GroupManagerForGroupBy(settings.groupBy, folder,
                                                                   settings.columns.calculateFolderSizes)) {
        std::fprintf(stderr, "rovan-panel: grouping by \"%s\" is not available\n",
                     PanelPrintable(args.groupName.value_or("")).c_str());
        return 2;
    }
    TQORef<RV_TBrowserViewDataSource> dataSource =
        Autorelease(new RV_TBrowserViewDataSource)
            ->initWithSortBy_sortInIncreasingOrder_sortFoldersFirst_groupBy_checkChildrenForTags(
                settings.sortBy, settings.increasing, settings.foldersFirst, settings.groupBy, false);

    // The change record is cleared right after the notification, so it is copied during it.
    std::vector<TDataSourceChangeList> pendingChanges;
    std::vector<TNotificationCenterObserver> observers;
    StartObserving(
        observers, TString(kBrowserViewDataSourceChangedNotification),
        [&pendingChanges](QONotification* note) {
            QODictionary* info = note->userInfo();
            if (!info) return;
            auto* data = qo_cast<RV_TBVDSChangedNotificationData>(info->objectForKey(
                QOString::stringWithUTF8String(kBrowserViewDataSourceChangedNotificationDataKey)));
            if (data) pendingChanges.push_back(data->dataSourceChangedList());
        },
        dataSource.get());
    // The busy notification carries no state and comes one main-loop turn after the count went
    // back to 0: the turn that delivers it is one of the turns below, after which isBusy is read.
    bool busyAnnounced = false;
    StartObserving(
        observers, TString(kBrowserViewDataSourceBusyStateChangedNotification),
        [&busyAnnounced] { busyAnnounced = true; }, dataSource.get());

    const guint sigint = g_unix_signal_add(SIGINT, OnInterrupt, nullptr);
    const guint sigterm = g_unix_signal_add(SIGTERM, OnInterrupt, nullptr);

    // The size column is printed, so the sizes of the children are observed too.
    const NodeNotificationOptions observe = kNodeNotifyNode | kNodeNotifyChildren | kNodeNotifySizes;
    dataSource->openContainerNodes(
        {TOpenContainerOptions{folder, observe, false, settings.columns.calculateFolderSizes}});

    bool everBusy = dataSource->isBusy();
    // The first population: the folder's first-population token is gone, and the busy count is
    // back at 0 (announced by the busy notification when it was ever raised).
    for (;;) {
        const bool populated = dataSource->containerNodeIsPopulated(folder) && !dataSource->isBusy();
        if (gInterrupted || (populated && (busyAnnounced || !everBusy))) break;
        everBusy = everBusy || dataSource->isBusy();
        Turn(dataSource.get());
    }
    int status = 0;
    if (gInterrupted) {
        status = kPanelExitInterrupted;
    } else {
        std::vector<PanelSection> sections = Sections(dataSource.get(), folder, settings.columns);
        // A folder that can be read but not searched: the node layer lists nothing of it (each
        // item is reached through the folder), but its names can be read.
        TAutoRef<KFErrorRef> listingError(NodeCopyEnumeratorError(folder.GetNodeRef()));
        const int code = listingError ? static_cast<int>(listingError->code()) : 0;
        std::vector<PanelRow> names;
        if ((code == EACCES || code == EPERM) && PanelNamesOnlyRows(path, args.showHidden, names)) {
            sections.assign(1, PanelSection{std::nullopt, std::move(names)});
            std::fprintf(stderr, "rovan-panel: the details of the items in \"%s\" could not be read: %s\n",
                         PanelPrintable(path).c_str(), std::strerror(code));
        }
        PrintPanelSections(stdout, sections);
        pendingChanges.clear();
        if (args.watch) {
            std::printf("watching; interrupt (Ctrl-C) to stop\n");
            std::fflush(stdout);
            while (!gInterrupted) {
                Turn(dataSource.get());
                for (const TDataSourceChangeList& changes : pendingChanges)
                    PrintChanges(changes, folder);
                pendingChanges.clear();
                // The folder itself deleted: nothing is left to watch.
                if (NodeValidate(folder.GetNodeRef()) == kNodeNotFoundErr) {
                    std::fprintf(stderr, "rovan-panel: the folder \"%s\" is gone\n",
                                 PanelPrintable(path).c_str());
                    status = kListFolderGone;
                    break;
                }
            }
        }
    }
    g_source_remove(sigint);
    g_source_remove(sigterm);
    observers.clear();
    gShownNames.clear();
    dataSource->closeContainerNodes({TCloseContainerOptions{folder, observe}});
    dataSource->aboutToTearDown();
    return status;
}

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

// What the chooser's first rows need and would make on the main thread on first use: the icon
// theme's index (read by the view's first symbol image), the collator of the type-select keys
// and those of the current locale's name order (the first sort, whose threads would wait while
// one of them made them). They are made on threads of their own while the display opens. Opening it changes
// the environment, so what they read from it is read here first and handed to them; the first
// user of each waits for it if it is not done. The threads are joined when the chooser ends.
class StartUpMaking {
public:
    StartUpMaking() {
        QOCollatorReadEnvironment();
        if (std::function<void()> icons = PVIconTheme::PrepareShared(PVIconTheme::EnvironmentIconFolders(),
                                                                     PVIconTheme::EnvironmentThemeName()))
            fThreads.emplace_back(std::move(icons));
        fThreads.emplace_back([] {
            TSystemLocaleCollator::PrepareFullComparison(false, true);
            TRENodeComparator::PrepareNameComparison();
        });
    }
    ~StartUpMaking() {
        for (std::thread& thread : fThreads)
            thread.join();
    }
    StartUpMaking(const StartUpMaking&) = delete;
    StartUpMaking& operator=(const StartUpMaking&) = delete;

private:
    std::vector<std::thread> fThreads;
};

// The chooser: checks the folder, opens the window on the display, runs until the user chooses or
// cancels, then prints the chosen paths.
int Choose(const PanelArguments& args) {
    PanelStartPlace place;
    if (std::optional<std::string> error = ResolvePanelStartPlace(args.folder, args.save, place)) {
        std::fprintf(stderr, "rovan-panel: %s\n", error->c_str());
        return kPanelExitFailed;
    }
    // The folder's children are read on threads of their own while the display opens and the
    // window is made; the view's data source then finds them read. Let go once it has the folder
    // open (its own observation keeps the listing), or when the chooser ends.
    TChildrenPrefetch prefetch(TRENode(TString(place.folder.c_str(), place.folder.size()), kKFURLPOSIXPathStyle, 0));
    const StartUpMaking startUp;
    std::string message;
    bool unknownBackend = false;
    if (!QOGtkBackend::InstallForHost("gtk", &message, &unknownBackend)) {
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
    chooser->whenFirstPopulationEnds([&prefetch] { prefetch.End(); });
    chooser->show();
    QOApp->run(); // until the choice, a cancel, or terminate: (Ctrl+Q)
    prefetch.End();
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
        const int listed = List(args);
        return listed == 0                      ? kPanelExitDone
               : listed == kPanelExitInterrupted ? kPanelExitInterrupted
               : listed == kListFolderGone       ? 1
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
