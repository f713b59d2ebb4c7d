// rovan-panel --list and --watch: a folder opened in a browser data source with the standard
// list view settings, printed as the list view shows it, then (--watch) every change the data
// source announces. The host's own use of the data source: a file of the host-only target.
#include "Hosts/PanelListRun.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/DataSource/TGroupManager.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Hosts/PanelListing.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Shared/FourCharCodeText.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <glib-unix.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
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

// The names rows were shown under (kept with --watch only): a deleted item has no name any more
// when its removal is printed.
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

// The name a row was last printed under (after its rename was printed), else its name now: a row
// renamed again on another thread after its rename was printed keeps that name until the change of
// the later rename prints it.
std::string ShownText(const TRENode& node) {
    auto it = gShownNames.find(node);
    return it != gShownNames.end() ? it->second : NodeText(node);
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
                std::printf("change %zu: %s: moved    %s\n", b + 1, where.c_str(), ShownText(n).c_str());
            for (const auto& changed : payload.changedProperties) {
                std::string codes;
                for (uint32_t code : changed.second)
                    codes += (codes.empty() ? "" : ",") + OSTypeAsString(code);
                std::printf("change %zu: %s: reloaded %s (%s)\n", b + 1, where.c_str(),
                            ShownText(changed.first).c_str(), codes.c_str());
            }
        }
    }
    std::fflush(stdout);
}

// The rows of the folder as the list view shows them, into the table; the caller holds no lock.
// With `watch` the names the rows are shown under are kept for the changes printed later.
void AddRows(PanelTable& table, RV_TBrowserViewDataSource* dataSource, const TRENode& folder,
             const PanelColumnOptions& columns, bool watch) {
    StQOReadLock lock(dataSource);
    auto rows = [&](const TRENode& container) {
        const TRENodeVector& children = dataSource->sortedChildrenForContainerNode(container);
        table.Reserve(children.size());
        for (const TRENode& child : children) {
            const std::string_view name = table.AddNodeRow(child, columns);
            if (watch) gShownNames[child] = std::string(name);
        }
    };
    if (dataSource->isInGroupMode()) {
        const TRENodeVector& groups = dataSource->sortedGroupNodesForContainerNode(folder);
        table.Reserve(groups.size());
        for (const TRENode& group : groups) {
            table.AddHeader(NodeText(group));
            rows(group);
        }
    } else {
        rows(folder);
    }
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

} // namespace

int RunPanelList(const PanelArguments& args) {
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
        // A folder that can be read but not searched: the node layer lists nothing of it (each
        // item is reached through the folder), but its names can be read.
        TAutoRef<KFErrorRef> listingError(NodeCopyEnumeratorError(folder.GetNodeRef()));
        const int code = listingError ? static_cast<int>(listingError->code()) : 0;
        std::vector<PanelRow> names;
        if ((code == EACCES || code == EPERM) && PanelNamesOnlyRows(path, args.showHidden, names)) {
            std::fprintf(stderr, "rovan-panel: the details of the items in \"%s\" could not be read: %s\n",
                         PanelPrintable(path).c_str(), std::strerror(code));
            PrintPanelSections(stdout, {PanelSection{std::nullopt, std::move(names)}});
        } else {
            PanelTable table;
            AddRows(table, dataSource.get(), folder, settings.columns, args.watch);
            table.Write(stdout);
        }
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
                    status = kPanelListFolderGone;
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
