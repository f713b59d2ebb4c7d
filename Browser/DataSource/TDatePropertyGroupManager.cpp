/*
 * Sorts nodes into relative date periods. ComputeRanges lays out the periods for a day as calendar
 * fields, InitWithDate turns them into absolute times and named groups, and GroupForDate scans
 * that list for a time. A system notification leads to DayChanged, which replaces the whole list
 * under fLock, copies the observed containers and tells their observers after unlocking.
 * TDateGroupNode feeds that container list: its constructor and destructor raise and lower the
 * count. The order in which ComputeRanges pushes the ranges is a contract, since naming, ranking
 * and the Today test all go by position.
 */
#include "Browser/DataSource/TDatePropertyGroupManager.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QOLocale.h"
#include "Platform/Text/QOCalendar.h"
#include "Platform/Text/QODateFormatter.h"
#include "Platform/Text/QOSystemChangeSignals.h"
#include "Platform/Text/QOUTCDateTime.h"
#include "Shared/Casts.h"
#include "Shared/RV_TMidnightTimer.h"

#include <cmath>
#include <string>

namespace {

// Each is the tail of a localisation key; LocalizedGroupName also compares them by value to choose
// the number of days.
const TString kFutureGroupName("FUTURE");
const TString kTodayGroupName("TODAY");
const TString kYesterdayGroupName("YESTERDAY");
const TString kPrevious7DaysGroupName("PREVIOUS7DAYS");
const TString kPrevious30DaysGroupName("PREVIOUS30DAYS");
const TString kEarlierGroupName("EARLIER");

// The oldest year to which the year loop in ComputeRanges gives a group of its own.
constexpr int32_t kFirstYearGroup = 1984;

// A code added here also needs a case in NodeDate and one in
// TGroupManager::GroupManagerForGroupBy, which is what routes a grouping to this manager.
bool IsDateCode(TGroupBy code) {
    return code == 'ascd' || code == 'ludt' || code == 'modd' || code == 'pAdd';
}

std::mutex gDateManagersLock;
// Guarded by gDateManagersLock. Managers are never destroyed.
std::unordered_map<TGroupBy, TDatePropertyGroupManager*>& DateManagers() {
    // Initialised once, even with several threads calling, and never freed, so the map stays
    // usable while other static objects are destroyed.
    static auto* const sDateManagers = [] {
        auto* map = new std::unordered_map<TGroupBy, TDatePropertyGroupManager*>;
        map->max_load_factor(1.0f);
        return map;
    }();
    return *sDateManagers;
}

// Day and hour may lie outside the calendar's range but must fit an int8_t. ComputeRanges goes no
// lower than day 1 - 38 = -37 and no higher than hour 24.
QOGregorianDate Fields(int32_t year, int month, int day, int hour = 0) {
    QOGregorianDate d;
    d.year = year;
    d.month = static_cast<int8_t>(month);
    d.day = static_cast<int8_t>(day);
    d.hour = static_cast<int8_t>(hour);
    return d;
}

// A relative period's name: the "GROUP_" text of the main table as a format, with the number of
// days for the two "previous" periods.
TString LocalizedGroupName(const TString& name) {
    // PREVIOUS7DAYS looks up "GROUP_PREVIOUS7DAYS" and passes the formatted 7; names without a
    // number pass an empty argument.
    TString key("GROUP_");
    key.Append(name);
    const TString format = LocalizedStringOrKey(key);
    TString argument;
    if (name == kPrevious7DaysGroupName)
        argument = TAsNumber().FormatAsString(7LL);
    else if (name == kPrevious30DaysGroupName)
        argument = TAsNumber().FormatAsString(30LL);
    return TString::WithFormat(format, argument, TString(), TString(), TString(), TString());
}

// Names the month and year periods of one rebuild. In the Gregorian calendar a month of this
// year is named by its stand-alone name as a list item shows it, another year by its digits; in
// any other calendar the month or year is written in that calendar, from a Gregorian date of the
// period's year and month.
class TMonthYearNamer {
public:
    TMonthYearNamer(const QOGregorianDate& today, const std::string& zone)
        : fToday(today), fZone(zone), fGregorian(QOCurrentCalendarIdentifier() == "gregorian"),
          fFormatter(new QODateFormatter) {
        QOAutoreleasePool pool;
        fFormatter->init();
        fFormatter->setFormattingContext(QOFormattingContextListItem);
        fFormatter->setTimeZone(QOTimeZone::timeZoneWithName(QOString::stringWithUTF8String(zone.c_str())));
        if (fGregorian) {
            const QOArray* symbols = fFormatter->standaloneMonthSymbols();
            for (size_t i = 0; i < symbols->count(); ++i)
                if (const auto* symbol = qo_cast<QOString>(symbols->objectAtIndex(i)))
                    fMonths.emplace_back(symbol);
        }
    }

    TString Name(KFAbsoluteTime start) {
        // The zone must be the one the start was converted with: in another zone, midnight on 1
        // January could read back as 31 December and name the wrong year.
        const QOGregorianDate g = QOAbsoluteTimeGetGregorianDate(start, fZone.c_str());
        const bool thisYear = g.year == fToday.year;
        if (fGregorian) {
            if (!thisYear) return TAsSimpleNumber().FormatAsString(static_cast<long long>(g.year));
            // February gives index 1. A month of 0 would wrap to a huge index, so the bounds test
            // below covers it too and yields an empty name.
            const size_t index = static_cast<size_t>(g.month - 1);
            return index < fMonths.size() ? fMonths[index] : TString();
        }
        QOAutoreleasePool pool;
        // The months come before the years: the pattern changes once per rebuild.
        const int pattern = thisYear ? 1 : 2;
        // fPattern starts at 0, so the first call sets a format; later calls reuse it until the
        // periods pass from months to years.
        if (fPattern != pattern) {
            fPattern = pattern;
            fFormatter->setDateFormat(
                QODateFormatter::dateFormatFromTemplate(thisYear ? QOSTR("LLLL") : QOSTR("yyyy"), nullptr));
        }
        QOGregorianDate first;
        first.year = g.year;
        first.month = g.month;
        const KFAbsoluteTime at = QOGregorianDateGetAbsoluteTime(first, fZone.c_str());
        QOString* text = fFormatter->stringFromDate(QODate::dateWithTimeIntervalSinceReferenceDate(at));
        // The result is constructed before the pool's destructor runs, while the formatter's
        // string still exists.
        return text ? TString(text) : TString();
    }

private:
    const QOGregorianDate fToday;
    const std::string fZone;
    const bool fGregorian;
    TAutoRef<QODateFormatter*> fFormatter;
    int fPattern = 0; // the template set: 0 none, 1 the month's, 2 the year's
    std::vector<TString> fMonths;
};

// The start of the current day in the default zone.
KFAbsoluteTime Today() {
    return QODateComponentsGetAbsoluteTime(QODateComponentsForAbsoluteTime(QOCalendarNow()));
}

} // namespace

// Order and rank are left out; the manager's operator== compares groups position by position.
bool TDateGroup::operator==(const TDateGroup& other) const {
    return fStart == other.fStart && fEnd == other.fEnd && fName == other.fName;
}

TDatePropertyGroupManager* TDatePropertyGroupManager::Singleton(TGroupBy groupBy) {
    // Returning before the lookup keeps other codes from leaving null entries in the registry.
    if (!IsDateCode(groupBy)) return nullptr;
    std::lock_guard<std::mutex> lock(gDateManagersLock);
    // operator[] inserts a null slot for a new code, and the reference fills it. Both happen under
    // the lock, so two threads asking at once get the same manager.
    TDatePropertyGroupManager*& manager = DateManagers()[groupBy];
    if (!manager) manager = new TDatePropertyGroupManager(groupBy);
    return manager;
}

void TDatePropertyGroupManager::ReinitializeManagers() {
    // The registry is emptied under its lock, and the managers rebuild after it is released: a
    // rebuild tells observers, and an observer that asks for a manager again must not find the
    // registry lock held.
    std::vector<TDatePropertyGroupManager*> managers;
    {
        std::lock_guard<std::mutex> lock(gDateManagersLock);
        for (const auto& entry : DateManagers())
            managers.push_back(entry.second);
        DateManagers().clear();
    }
    for (TDatePropertyGroupManager* manager : managers)
        manager->DayChanged();
}

TDatePropertyGroupManager::TDatePropertyGroupManager(TGroupBy groupBy) : TGroupManager(groupBy) {
    std::lock_guard<std::mutex> lock(fLock);
    InitWithDate(Today());
    // Registered only after the groups exist; a notification arriving on another thread meanwhile
    // waits for fLock in DayChanged.
    RegisterForDayChangeNotifcation();
}

void TDatePropertyGroupManager::RegisterForDayChangeNotifcation() {
    // A zone change moves the boundaries, a locale change alters the names, and a clock or day
    // change alters today; all take the same full rebuild. Capturing this relies on managers never
    // being destroyed.
    for (const char* name : {kQOSystemTimeZoneDidChangeNotification, kQOCurrentLocaleDidChangeNotification,
                             kQOSystemClockDidChangeNotification, RovanDayChangeNotification})
        StartObserving(
            fObservers, TString(name), [this] { DayChanged(); }, nullptr);
}

// Pushes Future, Today, Yesterday, Previous 7 Days and Previous 30 Days, then months and years
// going backwards, and Earlier last. Neighbouring periods share a boundary, so no date falls
// between them. The examples below take 15 March 2024 as today.
void TDatePropertyGroupManager::ComputeRanges(KFAbsoluteTime today, std::vector<TRange>& ranges) {
    ranges.clear();
    const QOGregorianDate t = QOAbsoluteTimeGetGregorianDate(today);
    const int32_t y = t.year;
    const int m = t.month, d = t.day;
    // Hour 24 of today is the next midnight, so Future begins exactly where Today ends, here at 16
    // March 00:00.
    ranges.push_back({Fields(y, m, d, 24), Fields(y + 100000, m, d, 24)});
    ranges.push_back({Fields(y, m, d), Fields(y, m, d, 24)});
    ranges.push_back({Fields(y, m, d - 1), Fields(y, m, d - 1, 24)});
    // Seven whole days, ending where Yesterday begins: 7 to 13 March.
    ranges.push_back({Fields(y, m, d - 8), Fields(y, m, d - 2, 24)});
    // Thirty whole days, ending where the seven begin: 6 February to 6 March.
    ranges.push_back({Fields(y, m, d - 38), Fields(y, m, d - 9, 24)});

    // The start of Previous 30 Days as a real date (only the fields change).
    const QOGregorianDate s =
        QOAbsoluteTimeGetGregorianDate(QOGregorianDateGetAbsoluteTime(Fields(y, m, d - 38), "GMT"), "GMT");
    // Day -23 of March has become 6 February by now. The round trip uses GMT, which has no
    // daylight saving to shift the result.
    const QOGregorianDate sFields = Fields(s.year, s.month, s.day);
    if (s.year == y) {
        // The rest of the month in which the thirty days start: 1 to 5 February. When they start
        // on the 1st, as for 8 April 2023 (1 March), this period would be empty and is left out.
        if (s.day != 1) ranges.push_back({Fields(s.year, s.month, 1), sFields});
        for (int month = s.month - 1; month >= 1; --month)
            ranges.push_back({Fields(y, month, 1), Fields(y, month + 1, 1)});
    } else {
        // The thirty days reach into last year, so no month periods exist. For 10 January 2024
        // they start on 3 December 2023, and this period runs from 1 January to 2 December 2023.
        ranges.push_back({Fields(s.year, 1, 1), sFields});
    }
    for (int32_t year = s.year - 1; year >= kFirstYearGroup; --year)
        ranges.push_back({Fields(year, 1, 1), Fields(year + 1, 1, 1)});
    // Ends where the oldest period above starts: normally 1 January 1984, or 1 January of s.year
    // if that is earlier, when the year loop adds nothing.
    ranges.push_back({Fields(0, 0, 0), Fields(s.year <= kFirstYearGroup ? s.year : kFirstYearGroup, 1, 1)});
}

// The caller holds fLock, which is not recursive, so nothing called from here may take it again.
void TDatePropertyGroupManager::InitWithDate(KFAbsoluteTime today) {
    const std::string zone = QOTimeZoneDefaultName();
    std::vector<TRange> ranges;
    ComputeRanges(today, ranges);
    TMonthYearNamer namer(QOAbsoluteTimeGetGregorianDate(today, zone.c_str()), zone);
    const TString relativeNames[] = {kFutureGroupName, kTodayGroupName, kYesterdayGroupName,
                                     kPrevious7DaysGroupName, kPrevious30DaysGroupName};
    fGroups.clear();
    fGroups.reserve(ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
        const KFAbsoluteTime start = QOGregorianDateGetAbsoluteTime(ranges[i].first, zone.c_str());
        const KFAbsoluteTime end = QOGregorianDateGetAbsoluteTime(ranges[i].second, zone.c_str());
        TString name;
        // The first five positions match relativeNames and the last is Earlier. For 15 March 2024
        // there are 48 ranges: 5 is February, 6 January, 7 to 46 the years 2023 to 1984, and 47
        // Earlier.
        if (i < 5)
            name = LocalizedGroupName(relativeNames[i]);
        else if (i + 1 == ranges.size())
            name = LocalizedGroupName(kEarlierGroupName);
        else
            name = namer.Name(start);
        const auto order = static_cast<int32_t>(i);
        // The largest unsigned value puts Future after every other group, although it stays at
        // position 0 in the list.
        const uint32_t rank = i == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(i);
        fGroups.push_back(std::make_shared<TDateGroup>(this, order, start, end, rank, name));
    }
}

std::shared_ptr<TGroup> TDatePropertyGroupManager::GroupForDate(KFAbsoluteTime time) const {
    std::lock_guard<std::mutex> lock(fLock);
    if (fGroups.empty()) return nullptr;
    // The end is exclusive, so midnight belongs to the day it starts. NaN fails both comparisons
    // and reaches the fallback, the Future group at the front.
    for (const auto& group : fGroups)
        if (group->Start() <= time && time < group->End()) return group;
    return fGroups.front();
}

KFAbsoluteTime TDatePropertyGroupManager::NodeDate(const TRENode& node) const {
    // Zero-initialised, so a code outside the four cases converts a defined value.
    UTCDateTime date{};
    switch (fGroupBy) {
    case 'ascd':
        date = node.GetCreationDate();
        break;
    case 'ludt':
        date = node.GetLastUsedDate();
        break;
    case 'modd':
        date = node.GetModificationDate();
        break;
    case 'pAdd':
        date = node.GetDateAdded();
        break;
    default:
        break;
    }
    return QOUTCDateTimeGetAbsoluteTime(date);
}

std::shared_ptr<TGroup> TDatePropertyGroupManager::GroupForNode(const TRENode& node) {
    return GroupForDate(NodeDate(node));
}

// plain, refs and times run in parallel: index i means the same node in all three, so a node must
// be added to plain and refs together.
void TDatePropertyGroupManager::GroupNodes(const TRENodeVector& nodes, TGroupNodeMap& result) {
    TRENodeVector plain;
    std::vector<NodeRef> refs;
    for (const TRENode& node : nodes) {
        if (TCustomNode::Find(node)) {
            result[GroupForNode(node)].push_back(node);
        } else {
            plain.push_back(node);
            refs.push_back(node.GetNodeRef());
        }
    }
    // With only custom nodes there is nothing to read in bulk.
    if (plain.empty()) return;
    std::vector<KFAbsoluteTime> times(plain.size(), 0.0);
    NodeGetPropertiesAsKFAbsoluteTimes(refs.data(), refs.size(), GroupByToProperty(fGroupBy), times.data());
    for (size_t i = 0; i < plain.size(); ++i)
        result[GroupForDate(times[i])].push_back(plain[i]);
}

// Both groups must come from a date manager, or the casts are invalid. The base class compares
// Order, which would put Future, at 0, first.
bool TDatePropertyGroupManager::CompareGroups(const TGroup* a, const TGroup* b, bool foldersFirst) const {
    (void)foldersFirst;
    return static_cast<const TDateGroup*>(a)->Rank() < static_cast<const TDateGroup*>(b)->Rank();
}

bool TDatePropertyGroupManager::IsInitiallyExpandedAsDesktopStack(const TGroup* group) const {
    std::lock_guard<std::mutex> lock(fLock);
    // ComputeRanges pushes Today second. The test is by address, so a Today group from before a
    // rebuild no longer matches.
    return fGroups.size() > 1 && group == fGroups[1].get();
}

bool TDatePropertyGroupManager::operator==(const TGroupManager& other) const {
    if (&other == this) return true;
    // The base test compares the dynamic types, which is what makes the cast of other below valid.
    if (!TGroupManager::operator==(other)) return false;
    // Snapshots, one lock at a time: two threads comparing a pair of managers in opposite order
    // must not each hold one lock and wait for the other.
    const TDateGroups mine = Groups();
    const TDateGroups theirs = static_cast<const TDatePropertyGroupManager&>(other).Groups();
    if (mine.size() != theirs.size()) return false;
    // The pointer test spares comparing fields of a shared group. Separate managers for one code,
    // as exist after ReinitializeManagers, are equal when periods and names agree.
    for (size_t i = 0; i < mine.size(); ++i)
        if (mine[i] != theirs[i] && !(*mine[i] == *theirs[i])) return false;
    return true;
}

std::pair<TRENode, TGroupCustomNode*>
TDatePropertyGroupManager::CreateCustomNodeForGroupAndContainer(const std::shared_ptr<TGroup>& group,
                                                                const TRENode& container) const {
    // Constructing the node also registers the container with the group's manager, so this const
    // method does change the observed counts.
    return TCustomNode::MakeInstance<TDateGroupNode>(group, container);
}

// Called once per group node: a container showing three date groups has a count of 3 and stays
// observed until the third node is destroyed.
void TDatePropertyGroupManager::StartObservingContainer(const TRENode& container) {
    std::lock_guard<std::mutex> lock(fLock);
    fContainers.Start(container);
}

void TDatePropertyGroupManager::StopObservingContainer(const TRENode& container) {
    std::lock_guard<std::mutex> lock(fLock);
    fContainers.Stop(container);
}

// The new list and the container snapshot are taken under one lock. Observers are told after it is
// released, because one that regroups comes back through GroupForDate, which locks fLock.
void TDatePropertyGroupManager::DayChanged() {
    TDateGroups old;
    TRENodeVector containers;
    {
        std::lock_guard<std::mutex> lock(fLock);
        old = std::move(fGroups); // the old groups live until the end of this call
        InitWithDate(Today());
        containers = fContainers.Containers();
    }
    old.clear();
    NotifyGroupDefinitionChanged(containers);
}

// The copied pointers share ownership, so the caller's groups survive a rebuild.
TDatePropertyGroupManager::TDateGroups TDatePropertyGroupManager::Groups() const {
    std::lock_guard<std::mutex> lock(fLock);
    return fGroups;
}

std::unordered_map<TRENode, int> TDatePropertyGroupManager::ObservedContainers() const {
    std::lock_guard<std::mutex> lock(fLock);
    return fContainers.Counts();
}

// The group must not be null and must belong to a date manager, as the cast is unchecked.
TDateGroupNode::TDateGroupNode(const std::shared_ptr<TGroup>& group, const TRENode& container)
    : TNamedGroupCustomNode(group, container) {
    static_cast<TDatePropertyGroupManager*>(group->Manager())->StartObservingContainer(container);
}

TDateGroupNode::~TDateGroupNode() {
    // The base class members still exist while this body runs, so the group and container are the
    // ones the constructor registered.
    static_cast<TDatePropertyGroupManager*>(Group()->Manager())->StopObservingContainer(Container());
}
