// Grouping by one of the four dates of an item ('modd' modified, 'ascd' created, 'ludt' last
// opened, 'pAdd' added) into relative periods: Today, Yesterday, Previous 7 Days, Previous 30
// Days, the earlier months of this year by month name, earlier years back to 1984, Earlier; items
// dated after today are in Future, which sorts last.
//
// The periods are computed from today's date in the default time zone and rebuilt when the day,
// the clock, the time zone or the locale changes; every container that shows date group nodes is
// then told that its grouping changed (once per change).
//
// Locks: the registry lock guards only the registry of managers; each manager's own lock guards
// its group list and its container counts. No lock is held while observers are told of a change,
// and no two locks are ever held at once (comparing two managers compares snapshots).
#pragma once

#include "Browser/DataSource/TGroupManager.h"
#include "Platform/Text/QOCalendar.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

class TDateGroup : public TGroup {
public:
    TDateGroup(TGroupManager* manager, int32_t order, KFAbsoluteTime start, KFAbsoluteTime end, uint32_t rank,
               const TString& name)
        : TGroup(manager, order), fStart(start), fEnd(end), fRank(rank), fName(name) {}

    TString Name() const override { return fName; }
    // The half-open period [start, end).
    KFAbsoluteTime Start() const { return fStart; }
    KFAbsoluteTime End() const { return fEnd; }
    // The sort rank: the order, except Future (position 0), which ranks last.
    uint32_t Rank() const { return fRank; }
    // Same period and same name.
    bool operator==(const TDateGroup& other) const;

private:
    const KFAbsoluteTime fStart, fEnd;
    const uint32_t fRank;
    const TString fName;
};

class TDateGroupNode;

class TDatePropertyGroupManager : public TGroupManager {
public:
    using TRange = std::pair<QOGregorianDate, QOGregorianDate>;
    using TDateGroups = std::vector<std::shared_ptr<TDateGroup>>;

    // The manager of a date code, made on first request; null for any other code.
    static TDatePropertyGroupManager* Singleton(TGroupBy groupBy);
    // Empties the registry (the next Singleton call makes a new manager) and rebuilds the groups
    // of every manager that was in it. Managers already handed out keep working.
    static void ReinitializeManagers();

    explicit TDatePropertyGroupManager(TGroupBy groupBy);

    // The periods for a day, as calendar fields (normalised by the calendar when converted).
    static void ComputeRanges(KFAbsoluteTime today, std::vector<TRange>& ranges);

    // The group whose period holds the time; Future when none does (or for NaN).
    std::shared_ptr<TGroup> GroupForDate(KFAbsoluteTime time) const;
    // The node's date for the manager's code.
    KFAbsoluteTime NodeDate(const TRENode& node) const;
    std::shared_ptr<TGroup> GroupForNode(const TRENode& node) override;
    // Nodes with a custom node attached first, each by itself; the rest with one bulk date read.
    void GroupNodes(const TRENodeVector& nodes, TGroupNodeMap& result) override;
    // By rank, unsigned: Today first, Future last.
    bool CompareGroups(const TGroup* a, const TGroup* b, bool foldersFirst) const override;
    // Only Today.
    bool IsInitiallyExpandedAsDesktopStack(const TGroup* group) const override;
    // The base test, then the same groups position by position.
    bool operator==(const TGroupManager& other) const override;
    std::pair<TRENode, TGroupCustomNode*>
    CreateCustomNodeForGroupAndContainer(const std::shared_ptr<TGroup>& group,
                                         const TRENode& container) const override;

    void StartObservingContainer(const TRENode& container);
    void StopObservingContainer(const TRENode& container);
    // Rebuilds the groups for today, then tells the observed containers' observers and posts
    // "kGroupDefinitionChangedNotification".
    void DayChanged();

    // A copy of the current group list.
    TDateGroups Groups() const;
    // A copy of the observed containers and their counts.
    std::unordered_map<TRENode, int> ObservedContainers() const;

private:
    // Guarded by fLock.
    void InitWithDate(KFAbsoluteTime today);
    void RegisterForDayChangeNotifcation();

    mutable std::mutex fLock;
    TDateGroups fGroups;
    TObservedContainers fContainers;
    std::vector<TNotificationCenterObserver> fObservers;
};

// A date group's node; it keeps its container observed by the date manager while it lives.
class TDateGroupNode : public TNamedGroupCustomNode {
public:
    TDateGroupNode(const std::shared_ptr<TGroup>& group, const TRENode& container);
    ~TDateGroupNode() override;
};
