// The browser data source's test fixture: a data source over real temporary folders, a recorder of
// its notifications (copying each change list during the notification, since the record is
// cleared right after), and waits that serve the main run loop and the node events.
#pragma once

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/DataSource/TBVDSChangedPayload.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Nodes/TNodeEvent.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/support/RunLoopSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dstest {

inline std::string NameOf(const TRENode& node) {
    QOAutoreleasePool pool;
    return node ? node.Name().c_str() : "<nil>";
}

inline std::vector<std::string> Names(const TRENodeVector& nodes) {
    std::vector<std::string> names;
    for (const TRENode& node : nodes)
        names.push_back(NameOf(node));
    return names;
}

// Records the notifications of one data source.
class Recorder {
public:
    explicit Recorder(RV_TBrowserViewDataSource* dataSource) : fDataSource(dataSource) {
        QOAutoreleasePool pool;
        QONotificationCenter* center = QONotificationCenter::defaultCenter();
        fChangedToken = center->addObserverForName_object_usingBlock(
            QOString::stringWithUTF8String(kBrowserViewDataSourceChangedNotification), dataSource,
            [this](QONotification* note) { Changed(note); });
        fBusyToken = center->addObserverForName_object_usingBlock(
            QOString::stringWithUTF8String(kBrowserViewDataSourceBusyStateChangedNotification), dataSource,
            [this] { busyStates.push_back(fDataSource->isBusy()); });
    }
    ~Recorder() {
        QONotificationCenter::defaultCenter()->removeObserver(fChangedToken);
        QONotificationCenter::defaultCenter()->removeObserver(fBusyToken);
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // One entry per change notification: its change list, copied.
    std::vector<TDataSourceChangeList> changes;
    // isBusy as read when each busy notification arrived.
    std::vector<bool> busyStates;
    // Runs inside each change notification.
    std::function<void()> onChange;

    // The nodes of one payload list over every recorded batch for `node`, in order.
    std::vector<std::string> Collected(const TRENode& node, TRENodeVector TBVDSChangedPayload::*list) const {
        std::vector<std::string> names;
        for (const TDataSourceChangeList& list_ : changes)
            for (const TDataSourceChangeBatch& batch : list_)
                if (auto it = batch.find(node); it != batch.end())
                    for (const std::string& name : Names(it->second.*list))
                        names.push_back(name);
        return names;
    }
    TRENodeVector CollectedNodes(const TRENode& node, TRENodeVector TBVDSChangedPayload::*list) const {
        TRENodeVector nodes;
        for (const TDataSourceChangeList& list_ : changes)
            for (const TDataSourceChangeBatch& batch : list_)
                if (auto it = batch.find(node); it != batch.end())
                    nodes.insert(nodes.end(), (it->second.*list).begin(), (it->second.*list).end());
        return nodes;
    }
    void Clear() {
        changes.clear();
        busyStates.clear();
    }

private:
    void Changed(QONotification* note) {
        auto* data = static_cast<RV_TBVDSChangedNotificationData*>(note->userInfo()->objectForKey(
            QOString::stringWithUTF8String(kBrowserViewDataSourceChangedNotificationDataKey)));
        changes.push_back(data->dataSourceChangedList());
        if (onChange) onChange();
    }

    RV_TBrowserViewDataSource* fDataSource;
    QOObject* fChangedToken = nullptr;
    QOObject* fBusyToken = nullptr;
};

// The library's counted set-up is held for each test, as a host holds it while it shows a
// browser (each data source raises and lowers the count as well).
class DataSourceTest : public ::testing::Test {
protected:
    void SetUp() override { RVRovanViewGutsController::initializeCounted(); }
    void TearDown() override {
        for (TQORef<RV_TBrowserViewDataSource>& dataSource : fDataSources) {
            dataSource->aboutToTearDown();
            WaitIdle(dataSource.get());
        }
        fDataSources.clear();
        rovantest::DrainMainRunLoop();
        RVRovanViewGutsController::finalizeCounted();
    }

    RV_TBrowserViewDataSource* Make(TSortBy sortBy = 'dnam', bool increasing = true, TGroupBy groupBy = 0,
                                    bool checkTags = false) {
        fDataSources.push_back(AdoptQORef(
            (new RV_TBrowserViewDataSource)
                ->initWithSortBy_sortInIncreasingOrder_sortFoldersFirst_groupBy_checkChildrenForTags(
                    sortBy, increasing, false, groupBy, checkTags)));
        return fDataSources.back().get();
    }

    // Serves the main run loop and the node events until the condition holds.
    static bool SpinUntil(const std::function<bool()>& condition, double seconds = 30.0) {
        return rovantest::SpinMainRunLoopUntil(
            [&] {
                TNodeEventHandler::HandleNodeEvents();
                return condition();
            },
            seconds);
    }
    // Until no step, closure or first population is outstanding, and the last busy notification
    // has been served.
    static bool WaitIdle(RV_TBrowserViewDataSource* dataSource) {
        const bool idle = SpinUntil([&] { return !dataSource->isBusy(); });
        rovantest::DrainMainRunLoop();
        return idle;
    }

    static TOpenContainerOptions OpenRequest(const TRENode& node) { return {node, 0x3, false, false}; }

    void Open(RV_TBrowserViewDataSource* dataSource, const TRENode& container) {
        dataSource->openContainerNodes({OpenRequest(container)});
        ASSERT_TRUE(WaitIdle(dataSource));
    }

    std::vector<std::string> Children(RV_TBrowserViewDataSource* dataSource, const TRENode& container) {
        StQOReadLock lock(dataSource);
        return Names(dataSource->sortedChildrenForContainerNode(container));
    }

    // A data source grouped by kind over a folder holding a text file and a folder, opened.
    RV_TBrowserViewDataSource* OpenGroupedByKind(const TRENode& folder, TRENodeVector& groups) {
        fDir.tree({"a.txt", "b/"});
        RV_TBrowserViewDataSource* ds = Make('dnam', true, 'kind');
        Open(ds, folder);
        StQOReadLock lock(ds);
        groups = ds->sortedGroupNodesForContainerNode(folder);
        return ds;
    }

    rovantest::TempDir fDir;
    std::vector<TQORef<RV_TBrowserViewDataSource>> fDataSources;
};

} // namespace dstest
