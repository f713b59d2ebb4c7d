/*
 * Keeps the view settings of one folder as observable properties and carries each change on to
 * where it is stored. A typical setter announces the change, stores the field, hands the value to
 * the icon or list settings record and then calls the save method for that record. Loading runs
 * through the same setters with fRefreshing switched on, which is what stops the save methods from
 * writing back what was just read. The sort key, the view style and the arrangement of each style
 * update one another, and equality tests at the start of the setters end those circles. Column
 * view values are shared by all instances, and the settings of tag windows live in one user
 * defaults dictionary.
 */
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TViewOptionsSettingsController.h"

#include "Browser/RV_TStandardViewSettings.h"
#include "Browser/RV_TViewSettingsRecords.h"
#include "Browser/StandardViewOptions.h"
#include "Browser/TSettingsDict.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TValueConverter.h"
#include "Shared/Tavin/TDrawingUtils.h"
#include "Browser/TNodeSettings.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/Tavin/StChangeValueForKeyHelper.h"
#include "Shared/Tavin/TCopyDeep.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

// The strings are the keys under which the setters below announce their changes, so a key renamed
// here has to be renamed in the matching change() or helper call too. In a QO_DEPENDS_ON line the
// first key is computed from the ones after it: showDefaultsButton() reads both the folder and the
// view style, for example.
QO_DEFINE_CLASS(RV_TNodeViewSettings, QOObject)
QO_PROPERTY("iconViewBackgroundType", iconViewBackgroundType, setIconViewBackgroundType)
QO_PROPERTY("iconViewIconSize", iconViewIconSize, setIconViewIconSize)
QO_PROPERTY("iconViewGridSpacing", iconViewGridSpacing, setIconViewGridSpacing)
QO_PROPERTY("iconViewTextSize", iconViewTextSize, setIconViewTextSize)
QO_PROPERTY("iconViewGridOffset", iconViewGridOffset, setIconViewGridOffset)
QO_PROPERTY("iconViewScrollPosition", iconViewScrollPosition, setIconViewScrollPosition)
QO_PROPERTY("iconViewLabelOnBottom", iconViewLabelOnBottom, setIconViewLabelOnBottom)
QO_PROPERTY("iconViewShowItemInfo", iconViewShowItemInfo, setIconViewShowItemInfo)
QO_PROPERTY("iconViewShowIconPreview", iconViewShowIconPreview, setIconViewShowIconPreview)
QO_PROPERTY("iconViewBackgroundColor", iconViewBackgroundColor, setIconViewBackgroundColor)
QO_PROPERTY("iconViewBackgroundImage", iconViewBackgroundImage, setIconViewBackgroundImage)
QO_PROPERTY("iconViewHideImageWell", iconViewHideImageWell, setIconViewHideImageWell)
QO_PROPERTY("iconViewHideColorWell", iconViewHideColorWell, setIconViewHideColorWell)
QO_PROPERTY("iconViewArrangeBy", iconViewArrangeBy, setIconViewArrangeBy)
QO_PROPERTY("listViewIconSize", listViewIconSize, setListViewIconSize)
QO_PROPERTY("listViewTextSize", listViewTextSize, setListViewTextSize)
QO_PROPERTY("listViewUseRelativeDates", listViewUseRelativeDates, setListViewUseRelativeDates)
QO_PROPERTY("listViewCalculateAllSizes", listViewCalculateAllSizes, setListViewCalculateAllSizes)
QO_PROPERTY("listViewShowIconPreview", listViewShowIconPreview, setListViewShowIconPreview)
QO_PROPERTY("listViewSortOrderAscending", listViewSortOrderAscending, setListViewSortOrderAscending)
QO_PROPERTY("userHasChangedListViewSort", userHasChangedListViewSort, setUserHasChangedListViewSort)
QO_PROPERTY("listViewSortColumn", listViewSortColumn, setListViewSortColumn)
QO_PROPERTY("listViewScrollPosition", listViewScrollPosition, setListViewScrollPosition)
QO_PROPERTY("listViewColumnSettings", listViewColumnSettings, setListViewColumnSettings)
QO_PROPERTY("listViewShowDateModified", listViewShowDateModified, setListViewShowDateModified)
QO_PROPERTY("listViewShowDateCreated", listViewShowDateCreated, setListViewShowDateCreated)
QO_PROPERTY("listViewShowDateLastOpened", listViewShowDateLastOpened, setListViewShowDateLastOpened)
QO_PROPERTY("listViewShowDateAdded", listViewShowDateAdded, setListViewShowDateAdded)
QO_PROPERTY("listViewShowSize", listViewShowSize, setListViewShowSize)
QO_PROPERTY("listViewShowKind", listViewShowKind, setListViewShowKind)
QO_PROPERTY("listViewShowVersion", listViewShowVersion, setListViewShowVersion)
QO_PROPERTY("listViewShowComments", listViewShowComments, setListViewShowComments)
QO_PROPERTY("listViewShowLabel", listViewShowLabel, setListViewShowLabel)
QO_PROPERTY("listViewShowNimbraStatus", listViewShowNimbraStatus, setListViewShowNimbraStatus)
QO_PROPERTY("listViewShowShareOwner", listViewShowShareOwner, setListViewShowShareOwner)
QO_PROPERTY("listViewShowShareLastModifiedBy", listViewShowShareLastModifiedBy,
            setListViewShowShareLastModifiedBy)
QO_PROPERTY("listViewShowShareInvitationStatus", listViewShowShareInvitationStatus,
            setListViewShowShareInvitationStatus)
QO_PROPERTY("columnViewTextSize", columnViewTextSize, setColumnViewTextSize)
QO_PROPERTY("columnViewPreferredColumnWidth", columnViewPreferredColumnWidth,
            setColumnViewPreferredColumnWidth)
QO_PROPERTY("columnViewShowIcons", columnViewShowIcons, setColumnViewShowIcons)
QO_PROPERTY("columnViewShowIconPreview", columnViewShowIconPreview, setColumnViewShowIconPreview)
QO_PROPERTY("columnViewShowPreviewColumn", columnViewShowPreviewColumn, setColumnViewShowPreviewColumn)
QO_PROPERTY("columnViewArrangeBy", columnViewArrangeBy, setColumnViewArrangeBy)
QO_PROPERTY("viewStyle", viewStyle, setViewStyle)
QO_PROPERTY("customViewStyle", customViewStyle, setCustomViewStyle)
QO_PROPERTY("sortBy", sortBy, setSortBy)
QO_PROPERTY("groupBy", groupBy, setGroupBy)
QO_PROPERTY("isAppCentric", isAppCentric, setIsAppCentric)
QO_PROPERTY("settingsChanged", settingsChanged, setSettingsChanged)
QO_PROPERTY("browseWithCustomViewStyle", browseWithCustomViewStyle, setBrowseWithCustomViewStyle)
QO_PROPERTY("nodeCustomViewStyleIndex", nodeCustomViewStyleIndex, setNodeCustomViewStyleIndex)
QO_PROPERTY("arrangeBy", arrangeBy, setArrangeBy)
QO_PROPERTY("nodeHasCustomViewStyle", nodeHasCustomViewStyle, setNodeHasCustomViewStyle)
QO_READONLY_PROPERTY("isGrouping", isGrouping)
QO_READONLY_PROPERTY("isSearch", isSearch)
QO_READONLY_PROPERTY("isDesktop", isDesktop)
QO_READONLY_PROPERTY("isAllMyFilesTarget", isAllMyFilesTarget)
QO_READONLY_PROPERTY("isLinen", isLinen)
QO_READONLY_PROPERTY("refreshing", refreshing)
QO_READONLY_PROPERTY("disabledViewOptionsForTarget", disabledViewOptionsForTarget)
QO_READONLY_PROPERTY("showDefaultsButton", showDefaultsButton)
QO_READONLY_PROPERTY("nodeCanSort", nodeCanSort)
QO_READONLY_PROPERTY("nodeCanArrange", nodeCanArrange)
QO_READONLY_PROPERTY("nodeCanArrangeByName", nodeCanArrangeByName)
QO_READONLY_PROPERTY("nodeCanArrangeBySize", nodeCanArrangeBySize)
QO_READONLY_PROPERTY("nodeCanArrangeByKind", nodeCanArrangeByKind)
QO_READONLY_PROPERTY("nodeCanArrangeByDateModified", nodeCanArrangeByDateModified)
QO_READONLY_PROPERTY("nodeCanArrangeByDateCreated", nodeCanArrangeByDateCreated)
QO_READONLY_PROPERTY("nodeCanArrangeByApplication", nodeCanArrangeByApplication)
QO_READONLY_PROPERTY("nodeCanArrangeByAppCategory", nodeCanArrangeByAppCategory)
QO_READONLY_PROPERTY("nodeCanArrangeByTags", nodeCanArrangeByTags)
QO_READONLY_PROPERTY("nodeCanArrangeByDateLastOpened", nodeCanArrangeByDateLastOpened)
QO_READONLY_PROPERTY("nodeCanArrangeByDateAdded", nodeCanArrangeByDateAdded)
QO_READONLY_PROPERTY("nodeCanArrangeByLabel", nodeCanArrangeByLabel)
QO_READONLY_PROPERTY("nodeCanArrangeByVolume", nodeCanArrangeByVolume)
QO_READONLY_PROPERTY("canBeSortedByName", canBeSortedByName)
QO_READONLY_PROPERTY("canBeSortedByLabel", canBeSortedByLabel)
QO_READONLY_PROPERTY("canBeSortedByKind", canBeSortedByKind)
QO_READONLY_PROPERTY("canBeSortedByNone", canBeSortedByNone)
QO_READONLY_PROPERTY("canBeSortedBySnapToGrid", canBeSortedBySnapToGrid)
QO_READONLY_PROPERTY("canBeSortedByDate", canBeSortedByDate)
QO_READONLY_PROPERTY("canBeSortedByDateAdded", canBeSortedByDateAdded)
QO_READONLY_PROPERTY("canBeSortedBySize", canBeSortedBySize)
QO_READONLY_PROPERTY("canBeSortedByNimbraStatus", canBeSortedByNimbraStatus)
QO_READONLY_PROPERTY("sortByNoneSupported", sortByNoneSupported)
QO_READONLY_PROPERTY("showGroupByPopup", showGroupByPopup)
QO_READONLY_PROPERTY("iconViewMinIconSize", iconViewMinIconSize)
QO_READONLY_PROPERTY("iconViewMaxIconSize", iconViewMaxIconSize)
QO_READONLY_PROPERTY("nodeCanHaveCustomViewStyle", nodeCanHaveCustomViewStyle)
QO_DEPENDS_ON("showDefaultsButton", "node", "viewStyle")
QO_DEPENDS_ON("nodeCustomViewStyleIndex", "viewStyle", "nodeHasCustomViewStyle", "customViewStyle")
QO_DEPENDS_ON("nodeHasCustomViewStyle", "node", "customViewStyle")
QO_DEPENDS_ON("browseWithCustomViewStyle", "nodeHasCustomViewStyle")
QO_DEPENDS_ON("groupBy", "node", "viewStyle")
QO_DEPENDS_ON("isSearch", "node")
QO_DEPENDS_ON("isDesktop", "node")
QO_DEPENDS_ON("canBeSortedByName", "node")
QO_DEPENDS_ON("canBeSortedByNone", "node")
QO_DEPENDS_ON("canBeSortedBySnapToGrid", "node")
QO_DEPENDS_ON("canBeSortedByDate", "node")
QO_DEPENDS_ON("canBeSortedBySize", "node")
QO_DEPENDS_ON("canBeSortedByKind", "node")
QO_DEPENDS_ON("canBeSortedByLabel", "node")
QO_DEPENDS_ON("canBeSortedByNimbraStatus", "node")
QO_END_CLASS

namespace {

// Icon arrangement indexes 0 to 12; 1 and 3 are read back as 'none' only.
constexpr std::array<TSortBy, 13> kIconArrangeBy = {
    'none', 'none', 'grid', 'none', 'dnam', 'modd', 'ascd', 'ludt', 'pAdd', 'logs', 'kipl', 'ftat', 'mdSi',
};
// This is the icon table from index 4 onwards, so a column index is the icon index less four:
// 'modd' is 5 there and 1 here. 'none' and 'grid' have no place in it.
constexpr std::array<TSortBy, 9> kColumnArrangeBy = {
    'dnam', 'modd', 'ascd', 'ludt', 'pAdd', 'logs', 'kipl', 'ftat', 'mdSi',
};

} // namespace

// Searches from the front, so 'none' gives 0 although it also stands at 1 and 3. For example
// 'grid' gives 2 and 'ftat' gives 11.
long RV_TNodeViewSettings::iconViewArrangeByForSortBy(TSortBy key) {
    for (size_t i = 0; i < kIconArrangeBy.size(); ++i) {
        if (kIconArrangeBy[i] == key) return long(i);
    }
    // A key that is not in the table counts as arranged by name, index 4.
    return 4;
}

TSortBy RV_TNodeViewSettings::sortByForIconViewArrangeBy(long index) {
    // Index 3 passes this test but its table entry is 'none' as well, so 2 and 4 to 12 are the
    // indexes that give a real arrangement. The test also keeps a negative or too large index from
    // reading outside the table.
    if (index < 2 || index > 12) return 'none';
    return kIconArrangeBy[size_t(index)];
}

// For example 'logs' gives 5 and 'mdSi' gives 8. 'none' and 'grid', which the icon view knows, are
// not found and end as name.
long RV_TNodeViewSettings::columnViewArrangeByForSortBy(TSortBy key) {
    for (size_t i = 0; i < kColumnArrangeBy.size(); ++i) {
        if (kColumnArrangeBy[i] == key) return long(i);
    }
    return 0;
}

TSortBy RV_TNodeViewSettings::sortByForColumnViewArrangeBy(long index) {
    // Index 0 is 'dnam' in the table too, so leaving it to the fallback changes nothing.
    if (index < 1 || index > 8) return 'dnam';
    return kColumnArrangeBy[size_t(index)];
}

// Turns a property into the identifier of the list column that shows it. The cases map several
// properties to one column, and the rest go through PropertyToSortBy with name as the fallback.
// The argument is a property and not a sort key: 'ishp' and 'lsed' give the name column here,
// although kListColumns has sort keys spelled the same.
KFStringRef RV_TNodeViewSettings::listViewColumnIdentifierForProperty(uint32_t property) {
    TSortBy key;
    switch (property) {
    case 'FSE=':
    case 'icon':
    case 'ishp':
    case 'lsed':
    case 'lsme':
        key = 'dnam';
        break;
    case 'inpr':
        key = 'logs';
        break;
    default:
        key = PropertyToSortBy(property, 'dnam');
        break;
    }
    return SortByToIdentifier(key, 'dnam');
}

// ---------------------------------------------------------------------------------------------
// The folder's settings.

namespace {

using namespace RVStandardViewSettingsSeams;
using RegistryID = UDefaults::RegistryID;

constexpr NodeKindFlags kKindFlagNoSorting = 0x40000000000000ULL;
// The masks overlap: this one contains the bit of kKindFlagNoSorting, the snap-to-grid mask below
// is this one without that bit, and the date mask is this one without 0x10000. A change to one of
// them usually has to be weighed for the others.
constexpr NodeKindFlags kKindFlagsNoNone = 0x40040801010000ULL;
constexpr NodeKindFlags kKindFlagsNoSnapToGrid = 0x40801010000ULL;
constexpr NodeKindFlags kKindFlagsNoDate = 0x40040801000000ULL;

// The list columns whose visibility is a flat property, in the order a refresh reads them; the
// bit of a key in the flags is its position here.
constexpr std::array<TSortBy, 13> kListColumns = {
    'modd', 'ascd', 'ludt', 'pAdd', 'logs', 'kipl', 'shvr', 'cmmt', 'ftat', 'ubqt', 'ishp', 'lsed', 'sinv',
};
// Runs parallel to kListColumns: the same index gives the sort key there and the property name
// here, as 'logs' and "listViewShowSize" at 4. A new column goes at the same place in both arrays,
// and both sizes have to grow.
constexpr std::array<const char*, 13> kListColumnKeys = {
    "listViewShowDateModified",
    "listViewShowDateCreated",
    "listViewShowDateLastOpened",
    "listViewShowDateAdded",
    "listViewShowSize",
    "listViewShowKind",
    "listViewShowVersion",
    "listViewShowComments",
    "listViewShowLabel",
    "listViewShowNimbraStatus",
    "listViewShowShareOwner",
    "listViewShowShareLastModifiedBy",
    "listViewShowShareInvitationStatus",
};

// Answers the position that serves as array index and as bit number.
int ListColumnSlot(TSortBy key) {
    for (size_t i = 0; i < kListColumns.size(); ++i)
        if (kListColumns[i] == key) return int(i);
    // The name column and other keys without a flat property have no bit. Callers test for the
    // negative value before they shift or index with it.
    return -1;
}

// The column view values, shared by every instance for the rest of the process (main thread).
struct ColumnViewValues {
    // These starting values equal the fallbacks used in refreshColumnViewSettings(), so a read
    // before the first load gives the same answer as a load from an empty record.
    double textSize = 13;
    double preferredColumnWidth = 245;
    bool showIcons = true;
    bool showIconPreview = true;
    bool showPreviewColumn = true;
    TSortBy sortBy = 'dnam';
    TSortBy sharedSortBy = 'kipl';
    // Set once the stored options have been read. From then on new instances take the values as
    // they are in memory, and the options are not read again.
    bool loaded = false;
};

// Built on the first call and alive until the process ends. The reference is to the shared object
// itself, so writing through it changes what every instance reads.
ColumnViewValues& ColumnValues() {
    static ColumnViewValues values;
    return values;
}

// Drops the fraction and holds the result within the 16-bit range: 12.9 becomes 12, and 40000
// becomes 32767.
int16_t SaturatedInt16(double value) {
    // This has to come first: a NaN would pass through the min and max below, and converting it to
    // an integer is undefined.
    if (!std::isfinite(value)) return 0;
    return int16_t(std::min(std::max(std::trunc(value), -32768.0), 32767.0));
}

// Names the user defaults entry that holds the grouping. initWithNode() and setGroupBy() both ask
// here, so reading and writing use the same entry. As isAllMyFilesTarget() answers false, they end
// at 294 for a search and at 295 for other folders.
RegistryID GroupByRegistry(bool allMyFiles, bool search) {
    if (allMyFiles) return RegistryID(293);
    return RegistryID(search ? 294 : 295);
}

} // namespace

// The helper lives until the end of the function, so the announcement encloses the assignment and
// observers find the new value afterwards. There is no test for an equal value here: a setter that
// should stay quiet when nothing changes has to return before it calls this.
template <class T> void RV_TNodeViewSettings::change(T& field, const T& value, const char* key) {
    StChangeValueForKeyHelper helper(this, key);
    field = value;
}

RV_TNodeViewSettings::~RV_TNodeViewSettings() = default;

RV_TNodeViewSettings* RV_TNodeViewSettings::settingsForNode(const TRENode& node) {
    // The node layer gives no separate node to open for a folder, so the folder itself is used.
    return Autorelease((new RV_TNodeViewSettings)->initWithNode(node));
}

RV_TNodeViewSettings* RV_TNodeViewSettings::initWithNode(const TRENode& node) {
    // Has to be set first, since isSearch() and the choice of settings below read it.
    fNode = node;
    fSettingsChanged = true;
    fIsLinen = NodeIsAnOriginalNimbraRoot(node);
    bool iconAdjusted = false, listAdjusted = false;
    fIconViewSettings = RV_TIconViewSettings::settingsForNode_adjusted(node, &iconAdjusted);
    // The desktop gets no list settings record. Each list method therefore tests fListViewSettings
    // before using it.
    if (!isDesktop()) fListViewSettings = RV_TListViewSettings::settingsForNode_adjusted(node, &listAdjusted);
    // The snapshot is taken before the refresh and before the user can change anything, so that a
    // later save can tell the user's changes from the adjustment made while reading.
    if (iconAdjusted) noteSavedIconViewSettings();
    if (listAdjusted) noteSavedListViewSettings();
    QOString* name = RV_TUserDefaults::stringForRegID(GroupByRegistry(isAllMyFilesTarget(), isSearch()));
    // Assigned to the field and not through setGroupBy(), which would write the value just read
    // back to the user defaults.
    fGroupBy = GroupByStringToGroupBy(name);
    refreshSettings(false);
    // Opening a folder stores nothing: the arrangement this may choose is kept in memory and
    // stored with the next change the user makes.
    TSelectorValueSwitcher<bool> quiet([this] { return fSavesSuppressed; },
                                       [this](bool on) { fSavesSuppressed = on; }, true);
    // Also assigned directly, replacing any style the refresh has set. The next call then does the
    // part of setViewStyle() that matters here: it informs the options pane and takes the sort key
    // from the icon arrangement. As fRefreshing is off again by now, that key can reach
    // setIconViewArrangeBy(), which is why saving is held back separately.
    fViewStyle = 'icnv';
    setViewStyleForViewOptions(fViewStyle);
    return this;
}

bool RV_TNodeViewSettings::isSearch() const {
    return fNode.NodeIsAny(kNodeIsQuery);
}

bool RV_TNodeViewSettings::isAllMyFilesTarget() const {
    // There is no Recents search node: no folder is it.
    return false;
}

TString RV_TNodeViewSettings::windowName() const {
    return DisplayName(fNode);
}

// A target for which this is true accepts 'kipl' as its one sort key in isValidSortBy(), cannot be
// sorted or arranged by the user, and shows no defaults button.
bool RV_TNodeViewSettings::disabledViewOptionsForTarget() const {
    return fNode.IsWaveloNode() || fNode.NodeIsAny(kKindFlagNoSorting);
}

bool RV_TNodeViewSettings::showDefaultsButton() const {
    // Column view is left out because only the list and icon views have a standard record that
    // useAsDefaults() could replace.
    return !(isDesktop() || fViewStyle == 'clmv' || isSearch() || disabledViewOptionsForTarget());
}

bool RV_TNodeViewSettings::nodeCanSort() const {
    return !disabledViewOptionsForTarget();
}

bool RV_TNodeViewSettings::nodeCanArrangeByKind() const {
    // An Applications folder offers the application category in place of the kind, so this and
    // nodeCanArrangeByAppCategory() are not true together.
    return nodeCanSort() && !IsAnApplicationsFolder(fNode);
}

bool RV_TNodeViewSettings::nodeCanArrangeByAppCategory() const {
    return IsAnApplicationsFolder(fNode);
}

bool RV_TNodeViewSettings::nodeCanArrangeByTags() const {
    return nodeCanSort() && !fNode.IsSharedServer() && !fNode.IsSharedNeighborhood() && !fNode.IsSharePoint();
}

bool RV_TNodeViewSettings::nodeCanArrangeByVolume() const {
    // Registry 181 has no key and reads false, and the virtual Applications and Utilities nodes
    // do not exist here.
    return false;
}

bool RV_TNodeViewSettings::canBeSortedByNone() const {
    // fIsLinen is determined once in initWithNode(): it is true for a node that
    // NodeIsAnOriginalNimbraRoot() recognises, and there neither 'none' nor 'grid' is offered.
    return !fIsLinen && !fNode.NodeIsAny(kKindFlagsNoNone);
}

bool RV_TNodeViewSettings::canBeSortedBySnapToGrid() const {
    return !fIsLinen && !fNode.NodeIsAny(kKindFlagsNoSnapToGrid);
}

bool RV_TNodeViewSettings::canBeSortedByDate() const {
    return !fNode.NodeIsAny(kKindFlagsNoDate);
}

bool RV_TNodeViewSettings::canBeSortedByNimbraStatus() const {
    return NodeIsInOriginalNimbra(fNode);
}

// Decides whether setSortBy() takes a key or falls back to name. For example a search accepts
// 'modd' but refuses 'grid', and a grouped folder refuses both 'none' and 'grid'. Keys other than
// those two are not checked against the folder's kind here.
bool RV_TNodeViewSettings::isValidSortBy(TSortBy key) const {
    if (disabledViewOptionsForTarget()) return key == 'kipl';
    if (key != 'none' && key != 'grid') return true;
    return !isSearch() && !isGrouping();
}

// -- Custom view style (never used).

void RV_TNodeViewSettings::setNodeHasCustomViewStyle(bool has) {
    // Whatever is computed here, setCustomViewStyle() stores 'none'. The call still matters for
    // its announcement, on which nodeHasCustomViewStyle and the style index depend.
    setCustomViewStyle(has ? MapViewStyleIndexToClassID(nodeCustomViewStyleIndex()) : 'none');
}

// The parameter has no name because it is ignored: 'none' is stored for each request, including
// those from setNodeHasCustomViewStyle(true) and setNodeCustomViewStyleIndex().
void RV_TNodeViewSettings::setCustomViewStyle(TViewStyle) {
    change(fCustomViewStyle, TViewStyle('none'), "customViewStyle");
}

TViewStyleIndex RV_TNodeViewSettings::nodeCustomViewStyleIndex() const {
    // Without a custom style the index is that of the style now shown, so a control bound to it
    // follows viewStyle.
    return MapClassIDToViewStyleIndex(nodeHasCustomViewStyle() ? fCustomViewStyle : fViewStyle);
}

void RV_TNodeViewSettings::setNodeCustomViewStyleIndex(TViewStyleIndex index) {
    setCustomViewStyle(MapViewStyleIndexToClassID(index));
}

void RV_TNodeViewSettings::setBrowseWithCustomViewStyle(bool on) {
    change(fBrowseWithCustomViewStyle, on, "browseWithCustomViewStyle");
    // While settings load, only the property changes. Otherwise the folder's stored value is set
    // as well, and listeners are notified even when there is no folder to store it for.
    if (fRefreshing) return;
    if (fNode) TNodeSettings::SetBrowseWithCustomViewStyle(fNode, on);
    QONotificationCenter::defaultCenter()->postNotificationName_object(
        QOString::stringWithUTF8String("alwaysOpenWithChangedNotification"), this);
}

// -- The model.

void RV_TNodeViewSettings::setViewStyle(TViewStyle style) {
    // Also spares the folder a new choice of sort key, which setViewStyleForViewOptions() would
    // make.
    if (style == fViewStyle) return;
    // Declared before the change so that its announcement encloses the new style and the new sort
    // key together.
    StChangeValueForKeyHelper noneSupported(this, "sortByNoneSupported");
    change(fViewStyle, style, "viewStyle");
    // The field must already hold the new style: setSortBy(), called from there, looks at
    // fViewStyle to decide which view's arrangement receives the key.
    setViewStyleForViewOptions(style);
    setNodeCanHaveCustomViewStyle(!isDesktop());
    // Comes last because it compares the record that belongs to the new style.
    checkIfUsingDefaultSettings();
}

void RV_TNodeViewSettings::setViewStyleForViewOptions(TViewStyle style) {
    // The view-options pane shows the options of this style.
    RV_TViewOptionsSettingsController::sharedController()->setViewStyleForViewOptions(style);
    // Each style keeps its own arrangement, and the common sort key is taken from the one shown. A
    // style not listed asks for 'none', which setSortBy() turns into name where 'none' is not
    // valid.
    TSortBy key = 'none';
    switch (style) {
    case 'Nlsv':
        key = fListViewSortColumn;
        break;
    case 'clmv':
        key = sortByForColumnViewArrangeBy(columnViewArrangeBy());
        break;
    case 'icnv':
    case 'none':
        // The getter replaces indexes 0 and 2, so this can alter the arrangement. In an ordinary
        // folder stored as 2 the refresh sets the key 'grid'; the getter then answers 4, the key
        // becomes 'dnam', and setSortBy() sends index 4 back to setIconViewArrangeBy().
        key = sortByForIconViewArrangeBy(iconViewArrangeBy());
        break;
    case 'medv':
        key = 'dnam';
        break;
    default:
        break;
    }
    setSortBy(key);
}

void RV_TNodeViewSettings::setSortBy(TSortBy key) {
    // The list and icon arrangement setters call this method and are called by it. This test ends
    // the circle on the second entry.
    if (key == fSortBy) return;
    // A key the folder does not accept becomes name, and from here on the field is passed along
    // instead of the argument, so that the view's arrangement receives the accepted key.
    change(fSortBy, isValidSortBy(key) ? key : TSortBy('dnam'), "sortBy");
    // A refresh loads the arrangement of each view itself. Passing the key on from here would
    // overwrite one that is still to be loaded.
    if (fRefreshing) return;
    // The desktop is handled as an icon view whatever fViewStyle says. In a style other than icon,
    // list or column, such as 'medv', the key is kept in fSortBy and no arrangement changes.
    if (fViewStyle != 'icnv' && !isDesktop()) {
        if (fViewStyle == 'clmv')
            setColumnViewArrangeBy(columnViewArrangeByForSortBy(fSortBy));
        else if (fViewStyle == 'Nlsv')
            setListViewSortColumn(fSortBy);
    } else {
        setIconViewArrangeBy(iconViewArrangeByForSortBy(fSortBy));
    }
}

void RV_TNodeViewSettings::setGroupBy(TGroupBy grouping) {
    if (grouping == fGroupBy) return;
    // Grouping decides through isValidSortBy() whether 'none' and 'grid' are allowed, so observers
    // of the sort properties are told as well.
    StChangeValueForKeyHelper sortBy(this, "sortBy");
    StChangeValueForKeyHelper noneSupported(this, "sortByNoneSupported");
    // There is one stored grouping for all searches and one for all other folders, not one for
    // each folder. It is written without asking savesSuppressed(), and before observers of groupBy
    // are told.
    RV_TUserDefaults::setString_forRegID(GroupByToGroupByString(grouping),
                                         GroupByRegistry(isAllMyFilesTarget(), isSearch()));
    change(fGroupBy, grouping, "groupBy");
}

void RV_TNodeViewSettings::updateIconViewArrangeByAfterGroupByChange() {
    // Stays -1 when the grouping asks for no particular arrangement, and the present one is then
    // kept.
    long index = -1;
    if (isDesktop() && fGroupBy != 0) {
        // Each grouping gives an index into kIconArrangeBy: 'ascd' is 6, 'ludt' 7 and 'modd' 5,
        // the entries with the same key. 'kind' and 'ftat' share index 8, 'pAdd', with the
        // grouping by date added.
        switch (fGroupBy) {
        case 'ascd':
            index = 6;
            break;
        case 'ftat':
        case 'kind':
        case 'pAdd':
            index = 8;
            break;
        case 'ludt':
            index = 7;
            break;
        case 'modd':
            index = 5;
            break;
        default:
            break;
        }
    } else if (fGroupBy == 'pnam' || fSortBy == 'none' || fSortBy == 'grid') {
        // Reached off the desktop, and on the desktop when nothing is grouped. As 'none' and
        // 'grid' are caught here first, the branch below sees only folders sorted by a real key.
        index = 4;
    } else if (fGroupBy == 0) {
        // With grouping switched off the icons go back to no arrangement where that is supported,
        // otherwise to name.
        index = sortByNoneSupported() ? 0 : 4;
    }
    if (index >= 0) setIconViewArrangeBy(index);
}

void RV_TNodeViewSettings::setIsAppCentric(bool on) {
    if (on == fIsAppCentric) return;
    change(fIsAppCentric, on, "isAppCentric");
    refreshSettings(false);
    // Does nothing when the style is 'icnv' already, so the next call is needed to bring the
    // options pane and the sort key in line with the refreshed values in that case too.
    setViewStyle('icnv');
    setViewStyleForViewOptions(fViewStyle);
}

void RV_TNodeViewSettings::setSettingsChanged(bool changed) {
    change(fSettingsChanged, changed, "settingsChanged");
}

// -- Loading.

void RV_TNodeViewSettings::refreshSettings(bool alreadyRefreshing) {
    auto getter = [this] { return fRefreshing; };
    auto setter = [this](bool on) { fRefreshing = on; };
    // Held in an optional so that the switch, when it is made, lasts to the end of the function
    // and not only to the end of the if. A caller that passes true has to have fRefreshing on
    // itself, since the setters in the branches below look at it.
    std::optional<TSelectorValueSwitcher<bool>> switcher;
    if (!alreadyRefreshing) switcher.emplace(getter, setter, true);
    if (fNode.IsPlaceholderAliasTarget()) {
        setNodeHasCustomViewStyle(false);
        setBrowseWithCustomViewStyle(false);
    } else if (fNode.IsVolume() && fNode != TRENodeFactory::StartupDisk() &&
               !fNode.IsOnSystemReadOnlyVolume() && (IsDiskImage(fNode) || fNode.IsOnReadOnlyVolume())) {
        // Applies to a volume that is a disk image or read-only, but is neither the startup disk
        // nor on the system's read-only volume. Its view style comes from the window information
        // kept with the volume.
        RovanWindowInfo info;
        TNodeSettings::GetRovanWindowInfo(fNode, info, true);
        setNodeHasCustomViewStyle(false);
        setViewStyle(info.viewStyle);
    } else if (isSearch()) {
        setViewStyle('icnv');
    } else {
        setNodeHasCustomViewStyle(false);
    }
    refreshIconViewSettings();
    if (!isDesktop()) {
        // Switches the flag on even when the caller said it was on already. The switch puts back
        // the value it found, so nesting it in the outer one does no harm.
        TSelectorValueSwitcher<bool> inner(getter, setter, true);
        refreshListViewSettings();
        refreshColumnViewSettings();
    }
}

void RV_TNodeViewSettings::refreshIconViewSettings() {
    RV_TIconViewSettings* icon = fIconViewSettings.get();
    if (!icon) return;
    // The method has its own switch because restoreToDefaults() calls it directly. Without it each
    // setter below would save the record after a single value, while the other properties still
    // hold old values.
    TSelectorValueSwitcher<bool> switcher([this] { return fRefreshing; },
                                          [this](bool on) { fRefreshing = on; }, true);
    setIconViewIconSize(icon->iconSize());
    setIconViewGridSpacing(icon->gridSpacing());
    setIconViewTextSize(icon->textSize());
    setIconViewGridOffset(icon->gridOffset());
    setIconViewLabelOnBottom(icon->labelOnBottom());
    setIconViewShowItemInfo(icon->showItemInfo());
    setIconViewShowIconPreview(icon->showIconPreview());
    // Goes through the index because the property is an index: 'modd' in the record becomes 5, and
    // a key the table does not know becomes 4.
    setIconViewArrangeBy(iconViewArrangeByForSortBy(icon->sortBy()));
    // The type comes before the picture: for type 2 this setter shows whatever picture node is
    // known so far, and loadBackgroundPicture() supplies the one from the record afterwards.
    setIconViewBackgroundType(icon->backgroundType());
    setIconViewBackgroundColor(icon->backgroundColor());
    if (icon->backgroundImageBookmark()) loadBackgroundPicture();
    setIconViewScrollPosition(icon->scrollPosition());
}

void RV_TNodeViewSettings::refreshListViewSettings() {
    RV_TListViewSettings* list = fListViewSettings.get();
    if (!list || isDesktop()) return;
    TSelectorValueSwitcher<bool> switcher([this] { return fRefreshing; },
                                          [this](bool on) { fRefreshing = on; }, true);
    setListViewIconSize(list->iconSize());
    setListViewTextSize(list->textSize());
    setListViewUseRelativeDates(list->useRelativeDates());
    setListViewCalculateAllSizes(list->calculateAllSizes());
    setListViewShowIconPreview(list->showIconPreview());
    for (TSortBy key : kListColumns)
        setListViewShowColumn(key, list->visibleForColumn(key));
    TSortBy column = list->sortColumn();
    // The list has to be sorted by some column, so a record without one is read as sorted by name.
    if (column == 'none') column = 'dnam';
    // Inside the original Nimbra folders the newest changes matter until the user has chosen
    // otherwise: a record that says 'dnam' is read as 'modd' as long as userDidChangeSort() is
    // false.
    if (NodeIsInOriginalNimbra(fNode) && !list->userDidChangeSort()) column = 'modd';
    setListViewSortColumn(column);
    // Comes after the columns and the sort column, whose setters may have changed the record.
    // Their own saves return early during a refresh and do not take the dictionary.
    setListViewColumnSettings(list->columnSettings());
    setListViewScrollPosition(list->scrollPosition());
}

void RV_TNodeViewSettings::refreshColumnViewSettings() {
    ColumnViewValues& values = ColumnValues();
    // The first folder that is not the desktop loads the values for the whole process. Reading
    // them again could replace changes made in memory.
    if (isDesktop() || values.loaded) return;
    TSelectorValueSwitcher<bool> switcher([this] { return fRefreshing; },
                                          [this](bool on) { fRefreshing = on; }, true);
    TSettingsDict options;
    StandardViewOptions::GetBrowserStandardViewOptions('clmv', options);
    setColumnViewTextSize(options.GetKeyAsSInt16("FontSize", 13));
    setColumnViewPreferredColumnWidth(options.GetKeyAsSInt16("ColumnWidth", 245));
    // "ShowPreview" holds whether icons are shown, "ColumnShowIcons" whether the preview column is.
    setColumnViewShowIcons(options.GetKeyAsBool("ShowPreview", true));
    setColumnViewShowIconPreview(options.GetKeyAsBool("ShowIconThumbnails", true));
    setColumnViewShowPreviewColumn(options.GetKeyAsBool("ColumnShowIcons", true));
    {
        // The two sort keys are assigned directly under one announcement. setColumnViewArrangeBy()
        // would not do here, as it changes only the key that applies to this folder.
        StChangeValueForKeyHelper arrangement(this, "columnViewArrangeBy");
        values.sortBy =
            PropertyToSortBy(options.GetKeyAsOSType("ArrangeBy", SortByToProperty('dnam')), 'dnam');
        // Two fallbacks apply: a missing entry gives 'kipl', while an entry that holds a property
        // without a sort key gives 'dnam'.
        values.sharedSortBy =
            PropertyToSortBy(options.GetKeyAsOSType("SharedArrangeBy", SortByToProperty('kipl')), 'dnam');
    }
    values.loaded = true;
}

// Resets the loaded mark together with the values, so the next refresh of an ordinary folder reads
// the stored options again.
void RV_TNodeViewSettings::ForgetColumnViewValuesForTesting() {
    ColumnValues() = ColumnViewValues();
}

// -- Flat properties.

long RV_TNodeViewSettings::iconViewArrangeBy() const {
    // No arrangement (0) and snap to grid (2) are reported as a real order: date modified, 5,
    // inside the original Nimbra folders and name, 4, elsewhere. The field keeps what was set, so
    // code that needs the stored index has to read the field.
    if (fIconViewArrangeBy == 0 || fIconViewArrangeBy == 2) return NodeIsInOriginalNimbra(fNode) ? 5 : 4;
    return fIconViewArrangeBy;
}

void RV_TNodeViewSettings::setIconViewArrangeBy(long index) {
    // Compares with the field and not with the getter: setting 4 over a stored 0 is a change,
    // although the getter answers 4 in both cases.
    if (index == fIconViewArrangeBy) return;
    TSortBy key = sortByForIconViewArrangeBy(index);
    // In icon view setSortBy() may call back here before the field is set. The nested call finds
    // the sort key already in place and goes no deeper.
    setSortBy(key);
    change(fIconViewArrangeBy, index, "iconViewArrangeBy");
    // The record keeps sort keys, not indexes, so index 5 reaches it as 'modd'.
    if (fIconViewSettings) fIconViewSettings->setSortBy(key);
    saveIconViewSettings();
}

void RV_TNodeViewSettings::setIconViewBackgroundType(int type) {
    change(fIconViewBackgroundType, type, "iconViewBackgroundType");
    // The type decides which well the options pane shows: the image well for 2, the colour well
    // for 1 and neither for 0. Types 0 and 1 also drop the picture. Another value is stored and
    // passed to the record, with the wells and picture left as they are.
    switch (type) {
    case 2: {
        setIconViewHideColorWell(true);
        setIconViewHideImageWell(false);
        QOImage* image = nullptr;
        // The node can still be unset, as during a first refresh, when the picture is loaded
        // afterwards. The image is then cleared until the loader delivers it.
        if (fIconViewBackgroundImageNode) {
            TString path = fIconViewBackgroundImageNode.GetPOSIXPath(false);
            image = Autorelease((new QOImage)->initWithContentsOfFile(path.c_str()));
        }
        setIconViewBackgroundImage(image);
        break;
    }
    case 1:
        setIconViewHideColorWell(false);
        setIconViewHideImageWell(true);
        setIconViewBackgroundImage(nullptr);
        break;
    case 0:
        setIconViewHideColorWell(true);
        setIconViewHideImageWell(true);
        setIconViewBackgroundImage(nullptr);
        break;
    default:
        break;
    }
    if (fIconViewSettings) fIconViewSettings->setBackgroundType(type);
    saveIconViewSettings();
}

void RV_TNodeViewSettings::setIconViewIconSize(double size) {
    // Rounds down to a multiple of four: 50 becomes 48, and 48 stays.
    double stepped = std::floor(size - std::fmod(size, 4.0));
    // An infinite or NaN size gives NaN above. The setter then leaves the old size in place,
    // because the limits below would not catch it.
    if (!std::isfinite(stepped)) return;
    // The limits come after the rounding, so a result below the minimum is raised to it. The
    // desktop stops at 128, whatever the maximum of other folders.
    stepped = std::min(std::max(stepped, iconViewMinIconSize()), isDesktop() ? 128.0 : iconViewMaxIconSize());
    change(fIconViewIconSize, stepped, "iconViewIconSize");
    if (fIconViewSettings) fIconViewSettings->setIconSize(stepped);
    saveIconViewSettings();
}

void RV_TNodeViewSettings::setIconViewGridSpacing(double spacing) {
    // Whole points only: 54.7 is kept as 54. The record below receives the rounded field and not
    // the argument.
    change(fIconViewGridSpacing, std::floor(spacing), "iconViewGridSpacing");
    if (fIconViewSettings) fIconViewSettings->setGridSpacing(fIconViewGridSpacing);
    saveIconViewSettings();
}

void RV_TNodeViewSettings::setIconViewScrollPosition(QOPoint point) {
    // An unchanged position is neither announced nor saved, so repeated reports from the view cost
    // no write.
    if (point == fIconViewScrollPosition) return;
    change(fIconViewScrollPosition, point, "iconViewScrollPosition");
    if (fIconViewSettings) fIconViewSettings->setScrollPosition(point);
    saveIconViewSettings();
}

void RV_TNodeViewSettings::setListViewIconSize(double size) {
    // Sizes stay between 16 and 32 without stepping: 40 becomes 32 and 20 stays 20. The record
    // gets the limited value.
    change(fListViewIconSize, std::min(std::max(size, 16.0), 32.0), "listViewIconSize");
    if (fListViewSettings) fListViewSettings->setIconSize(fListViewIconSize);
    saveListViewSettings();
}

void RV_TNodeViewSettings::setListViewSortColumn(TSortBy key) {
    if (key == fListViewSortColumn) return;
    // The column's own direction first: the observers of the new key (the list, through its
    // binding) sort again at once, and read the direction then.
    if (fListViewSettings) setListViewSortOrderAscending(fListViewSettings->sortOrderAscendingForColumn(key));
    // In list view this calls back here before the field is set. The nested call ends at the
    // equality test in setSortBy(), so the two methods do not call each other endlessly.
    setSortBy(key);
    change(fListViewSortColumn, key, "listViewSortColumn");
    if (fListViewSettings) fListViewSettings->setSortColumn(key);
    saveListViewSettings();
}

void RV_TNodeViewSettings::setListViewScrollPosition(QOPoint point) {
    if (point == fListViewScrollPosition) return;
    change(fListViewScrollPosition, point, "listViewScrollPosition");
    if (fListViewSettings) fListViewSettings->setScrollPosition(point);
    saveListViewSettings();
}

void RV_TNodeViewSettings::setUserHasChangedListViewSort(bool on) {
    if (on == fUserHasChangedListViewSort) return;
    change(fUserHasChangedListViewSort, on, "userHasChangedListViewSort");
    // The record's mark is what refreshListViewSettings() asks when it decides whether a Nimbra
    // folder may still default to date modified.
    if (fListViewSettings) fListViewSettings->setUserDidChangeSort(on);
    saveListViewSettings();
}

void RV_TNodeViewSettings::setColumnWidth_forColumnByProp(TSortBy key, double width) {
    if (!fListViewSettings) return;
    // Converting a negative, infinite or NaN double to an unsigned integer is undefined, so the
    // width is limited first: -5 and NaN give 0, and 70000 gives 65535.
    double clamped = std::isfinite(width) ? std::min(std::max(width, 0.0), 65535.0) : 0.0;
    fListViewSettings->setWidthForColumn_width(key, static_cast<unsigned long>(clamped));
    saveListViewSettings();
}

// Reduces a table column to its sort key for the width and index methods. A null column is
// allowed; name is the fallback key.
TSortBy RV_TNodeViewSettings::columnKey(const QOTableColumn* column) const {
    return IdentifierToSortBy(column ? column->identifier() : nullptr, 'dnam');
}

void RV_TNodeViewSettings::setColumnWidth_forColumn(double width, const QOTableColumn* column) {
    setColumnWidth_forColumnByProp(columnKey(column), width);
}

// This and the other list queries have a plain answer for an object without a list record, such as
// the desktop's: zero, false, 'none' or an empty list. Callers need no test of their own.
unsigned long RV_TNodeViewSettings::widthForColumnByProperty(TSortBy key) const {
    return fListViewSettings ? fListViewSettings->widthForColumn(key) : 0;
}

unsigned long RV_TNodeViewSettings::widthForColumn(const QOTableColumn* column) const {
    return widthForColumnByProperty(columnKey(column));
}

void RV_TNodeViewSettings::setColumnVisibility_visible(TSortBy key, bool visible) {
    if (!fListViewSettings) return;
    fListViewSettings->setVisibleForColumn_visible(key, visible);
    saveListViewSettings();
}

bool RV_TNodeViewSettings::columnVisibility(TSortBy key) const {
    return fListViewSettings && fListViewSettings->visibleForColumn(key);
}

bool RV_TNodeViewSettings::columnSortOrderAscending(TSortBy key) const {
    return fListViewSettings && fListViewSettings->sortOrderAscendingForColumn(key);
}

unsigned long RV_TNodeViewSettings::indexForColumn(const QOTableColumn* column) const {
    return indexForColumnByProperty(columnKey(column));
}

unsigned long RV_TNodeViewSettings::indexForColumnByProperty(TSortBy key) const {
    return fListViewSettings ? fListViewSettings->indexForColumn(key) : 0;
}

TSortBy RV_TNodeViewSettings::columnPropertyAtIndex(long index) const {
    return fListViewSettings ? fListViewSettings->columnPropertyAtIndex(index) : TSortBy('none');
}

unsigned long RV_TNodeViewSettings::columnCount() const {
    return fListViewSettings ? fListViewSettings->columnCount() : 0;
}

std::vector<TSortBy> RV_TNodeViewSettings::columnPropertiesInOrder() const {
    return fListViewSettings ? fListViewSettings->columnPropertiesInOrder() : std::vector<TSortBy>();
}

void RV_TNodeViewSettings::addGlimraListViewColumn(TSortBy key) {
    if (!fListViewSettings) return;
    KFDictionaryRef columns = fListViewColumnSettings.get();
    // Looks in the copy of the column dictionary that the last save or refresh took from the
    // record. A column already there keeps its width, place and visibility, and nothing is saved.
    if (columns && columns->objectForKey(SortByToIdentifier(key, 'dnam'))) return;
    fListViewSettings->addGlimraListViewColumn(key);
    saveListViewSettings();
}

void RV_TNodeViewSettings::setColumnsOrder(const std::vector<TSortBy>& keys) {
    if (!fListViewSettings) return;
    fListViewSettings->setColumnsOrder(keys);
    saveListViewSettings();
}

void RV_TNodeViewSettings::setColumnSortOrderAscending_ascending(TSortBy key, bool ascending) {
    if (!fListViewSettings) return;
    // The record keeps a direction for each column, while listViewSortOrderAscending is the single
    // direction the list reads. setListViewSortColumn() fetches the column's own direction again
    // when the user returns to it.
    fListViewSettings->setSortOrderAscendingForColumn_ascending(key, ascending);
    setListViewSortOrderAscending(ascending);
    saveListViewSettings();
}

// -- Write-back. Nothing is written while values are loaded, nor by an object without a folder
// (the desktop's records are those of every ordinary folder).

bool RV_TNodeViewSettings::savesSuppressed() const {
    // Three cases hold writing back: values being loaded, a folder being opened in initWithNode(),
    // and the desktop. Column view values belong to no folder, so saveColumnViewSettings() tests
    // only the first two.
    return fRefreshing || fSavesSuppressed || isDesktop();
}

// Only a record adjusted for the folder is kept so: a record without adjustments is what the
// class keeps with this folder's changes, and is saved whole.
void RV_TNodeViewSettings::noteSavedIconViewSettings() {
    // Needs a deep copy: the record goes on changing, and a snapshot sharing its dictionaries
    // would change along with it and show no differences at the next save.
    fIconViewSettingsAsSaved =
        fIconViewSettings ? CopyDeep(fIconViewSettings->settings()) : TQORef<QODictionary>();
}

void RV_TNodeViewSettings::noteSavedListViewSettings() {
    fListViewSettingsAsSaved =
        fListViewSettings ? CopyDeep(fListViewSettings->settings()) : TQORef<QODictionary>();
}

// The record of the folder's class is every folder's of the class: what this folder changed
// goes there, never what was adjusted for it alone when it was read.
void RV_TNodeViewSettings::saveIconViewSettings() {
    if (savesSuppressed() || !fIconViewSettings) return;
    // No snapshot means the record was not adjusted when it was read, so it can replace the stored
    // one whole.
    if (!fIconViewSettingsAsSaved) {
        fNode.SetPropertyAsDictionary('icvp', fIconViewSettings->settings());
        checkIfUsingDefaultSettings();
        return;
    }
    // The stored record is read afresh and receives only what differs between the snapshot and the
    // present settings. If reading changed the arrangement for this folder and the user then
    // raises the text size from 12 to 14, the snapshot and the record agree on the arrangement, so
    // only the 14 is carried over.
    RV_TIconViewSettings* stored = RV_TIconViewSettings::storedSettingsForNode(fNode);
    TAutoRef<KFMutableDictionaryRef> merged(CreateSettingsWithChanges(stored ? stored->settings() : nullptr,
                                                                      fIconViewSettingsAsSaved.get(),
                                                                      fIconViewSettings->settings()));
    fNode.SetPropertyAsDictionary('icvp', merged.get());
    // The present settings become the new basis, so the next save carries only what changes after
    // this one.
    noteSavedIconViewSettings();
    checkIfUsingDefaultSettings();
}

void RV_TNodeViewSettings::saveListViewSettings() {
    // A file-provider item without a parent keeps no settings of its own.
    if (fNode.IsSLItem(true) && !fNode.GetParent()) return;
    // A refresh takes the column dictionary once at its end.
    if (!fListViewSettings || fRefreshing) return;
    // Done before the test for suppressed saves, so the column property follows the record while a
    // folder is being opened too. Methods that change only the record, such as
    // setColumnWidth_forColumnByProp(), rely on this call for their announcement.
    setListViewColumnSettings(fListViewSettings->columnSettings());
    if (savesSuppressed()) return;
    if (!fListViewSettingsAsSaved) {
        RV_TListViewSettings::saveSettings_forNode(fListViewSettings.get(), fNode);
        checkIfUsingDefaultSettings();
        return;
    }
    RV_TListViewSettings* stored = RV_TListViewSettings::storedSettingsForNode(fNode);
    TAutoRef<KFMutableDictionaryRef> merged(CreateSettingsWithChanges(
        stored->settings(), fListViewSettingsAsSaved.get(), fListViewSettings->settings()));
    // The save takes a settings object, so the merged dictionary is wrapped in a temporary one.
    // fListViewSettings stays as it is, with the folder's own adjustments.
    RV_TListViewSettings::saveSettings_forNode(RV_TListViewSettings::settingsFromPList(merged.get()), fNode);
    noteSavedListViewSettings();
    checkIfUsingDefaultSettings();
}

void RV_TNodeViewSettings::saveColumnViewSettings() {
    if (fRefreshing || fSavesSuppressed) return;
    const ColumnViewValues& values = ColumnValues();
    TSettingsDict options;
    // Sizes are doubles in memory and 16-bit integers in the record, so a fraction is lost when
    // they are next read from it: 12.5 is stored as 12.
    options.SetKeyToSInt16("FontSize", SaturatedInt16(values.textSize));
    options.SetKeyToSInt16("ColumnWidth", SaturatedInt16(values.preferredColumnWidth));
    // The key names cross over exactly as in refreshColumnViewSettings(); changing one side alone
    // would swap the two switches at the next start.
    options.SetKeyToBool("ShowPreview", values.showIcons);
    options.SetKeyToBool("ShowIconThumbnails", values.showIconPreview);
    options.SetKeyToBool("ColumnShowIcons", values.showPreviewColumn);
    options.SetKeyToBool("PreviewDisclosureState", true);
    options.SetKeyToBool("ColumnShowFolderArrow", true);
    // Sort keys are stored as properties, the reverse of the conversion done on loading.
    options.SetKeyToOSType("ArrangeBy", SortByToProperty(values.sortBy));
    options.SetKeyToOSType("SharedArrangeBy", SortByToProperty(values.sharedSortBy));
    StandardViewOptions::SetBrowserStandardViewOptions('clmv', options);
}

void RV_TNodeViewSettings::checkIfUsingDefaultSettings() {
    RV_TStandardViewSettings* standard = RV_TStandardViewSettings::standardViewSettings();
    // Styles without a standard record to compare with, such as column view, keep this value and
    // count as changed.
    bool changed = true;
    if (fViewStyle == 'Nlsv' && fListViewSettings)
        changed = !fListViewSettings->isEquivalentTo(standard->listViewSettings());
    else if (fViewStyle == 'icnv' && fIconViewSettings)
        changed = !fIconViewSettings->isEquivalentTo(standard->iconViewSettings());
    setSettingsChanged(changed);
}

// A setter that stores the value, passes it on to the icon (list) view settings and saves them.
#define RV_ICON_SETTER(Type, Name, field, key, recordSetter)                                                 \
    void RV_TNodeViewSettings::set##Name(Type value) {                                                       \
        change(field, value, key);                                                                           \
        if (fIconViewSettings) fIconViewSettings->recordSetter(value);                                       \
        saveIconViewSettings();                                                                              \
    }
#define RV_LIST_SETTER(Type, Name, field, key, recordSetter)                                                 \
    void RV_TNodeViewSettings::set##Name(Type value) {                                                       \
        change(field, value, key);                                                                           \
        if (fListViewSettings) fListViewSettings->recordSetter(value);                                       \
        saveListViewSettings();                                                                              \
    }
// Neither a record nor a save is involved: the two wells follow from the background type, and the
// sort direction is kept for each column by setColumnSortOrderAscending_ascending().
#define RV_FLAT_SETTER(Type, Name, field, key)                                                               \
    void RV_TNodeViewSettings::set##Name(Type value) {                                                       \
        change(field, value, key);                                                                           \
    }
RV_ICON_SETTER(double, IconViewTextSize, fIconViewTextSize, "iconViewTextSize", setTextSize)
RV_ICON_SETTER(QOPoint, IconViewGridOffset, fIconViewGridOffset, "iconViewGridOffset", setGridOffset)
RV_ICON_SETTER(bool, IconViewLabelOnBottom, fIconViewLabelOnBottom, "iconViewLabelOnBottom", setLabelOnBottom)
RV_ICON_SETTER(bool, IconViewShowItemInfo, fIconViewShowItemInfo, "iconViewShowItemInfo", setShowItemInfo)
RV_ICON_SETTER(bool, IconViewShowIconPreview, fIconViewShowIconPreview, "iconViewShowIconPreview",
               setShowIconPreview)
RV_FLAT_SETTER(bool, IconViewHideImageWell, fIconViewHideImageWell, "iconViewHideImageWell")
RV_FLAT_SETTER(bool, IconViewHideColorWell, fIconViewHideColorWell, "iconViewHideColorWell")
RV_LIST_SETTER(double, ListViewTextSize, fListViewTextSize, "listViewTextSize", setTextSize)
RV_LIST_SETTER(bool, ListViewUseRelativeDates, fListViewUseRelativeDates, "listViewUseRelativeDates",
               setUseRelativeDates)
RV_LIST_SETTER(bool, ListViewCalculateAllSizes, fListViewCalculateAllSizes, "listViewCalculateAllSizes",
               setCalculateAllSizes)
RV_LIST_SETTER(bool, ListViewShowIconPreview, fListViewShowIconPreview, "listViewShowIconPreview",
               setShowIconPreview)
RV_FLAT_SETTER(bool, ListViewSortOrderAscending, fListViewSortOrderAscending, "listViewSortOrderAscending")
#undef RV_FLAT_SETTER
#undef RV_ICON_SETTER
#undef RV_LIST_SETTER

void RV_TNodeViewSettings::setIconViewBackgroundColor(QOColor* colour) {
    QOColor* current = fIconViewBackgroundColor.get();
    // Covers the same object, two nulls and two equal colours. Only a real difference is announced
    // and saved.
    if (colour == current || (colour && current && colour->isEqual(current))) return;
    {
        // The inner block ends the announcement before the record is changed and saved.
        StChangeValueForKeyHelper helper(this, "iconViewBackgroundColor");
        fIconViewBackgroundColor = colour;
    }
    // A null colour clears the property, but the record keeps the colour it had.
    if (fIconViewSettings && colour) fIconViewSettings->setBackgroundColor(colour);
    saveIconViewSettings();
}

// Stores which file is the background. The picture itself is set separately, by
// setIconViewBackgroundType() or by the loader.
void RV_TNodeViewSettings::setIconViewBackgroundImageNode(const TRENode& node) {
    if (node == fIconViewBackgroundImageNode) return;
    change(fIconViewBackgroundImageNode, node, "iconViewBackgroundImageNode");
    if (fIconViewSettings) fIconViewSettings->setBackgroundImageNode(node);
    saveIconViewSettings();
}

// Nothing is saved here, because the image is only the loaded form of the picture node.
void RV_TNodeViewSettings::setIconViewBackgroundImage(QOImage* image) {
    StChangeValueForKeyHelper helper(this, "iconViewBackgroundImage");
    fIconViewBackgroundImage = image;
}

void RV_TNodeViewSettings::setListViewColumnSettings(KFDictionaryRef columns) {
    StChangeValueForKeyHelper helper(this, "listViewColumnSettings");
    // A copy equal to the one held is kept (every refresh sets the columns again).
    if (columns && fListViewColumnSettings && fListViewColumnSettings->isEqual(columns)) return;
    // A deep copy, so that later changes to the caller's dictionary do not show through without an
    // announcement. Null clears the property.
    fListViewColumnSettings =
        columns ? TRef<KFDictionaryRef>(CopyDeep(columns).get()) : TRef<KFDictionaryRef>();
}

void RV_TNodeViewSettings::setArrangeBy(KFStringRef name) {
    StChangeValueForKeyHelper helper(this, "arrangeBy");
    fArrangeBy = name;
}

bool RV_TNodeViewSettings::listViewShowColumn(TSortBy key) const {
    int slot = ListColumnSlot(key);
    // For 'logs' in slot 4 this shifts the flags right by four and tests the lowest bit. A key
    // without a slot, such as 'dnam', answers false before anything is shifted.
    return slot >= 0 && (fListColumnFlags >> slot) & 1u;
}

void RV_TNodeViewSettings::setListViewShowColumn(TSortBy key, bool visible) {
    int slot = ListColumnSlot(key);
    if (slot < 0) return;
    {
        // Announced under the column's own property name, which is why the slot has to be the same
        // in both tables. For slot 4 the mask is 1u << 4, or 0x10.
        StChangeValueForKeyHelper helper(this, kListColumnKeys[size_t(slot)]);
        if (visible)
            fListColumnFlags |= 1u << slot;
        else
            fListColumnFlags &= ~(1u << slot);
    }
    // The record makes a new column dictionary for every change, so a value it already holds (every
    // value a refresh loads) is not handed back to it.
    if (fListViewSettings && fListViewSettings->visibleForColumn(key) != visible)
        fListViewSettings->setVisibleForColumn_visible(key, visible);
    // Ends early during a refresh. Otherwise it takes the record's new column dictionary and saves
    // it, even when the flag did not change.
    saveListViewSettings();
}

#define RV_LIST_COLUMN_FLAG(Name, key)                                                                       \
    bool RV_TNodeViewSettings::listViewShow##Name() const {                                                  \
        return listViewShowColumn(key);                                                                      \
    }                                                                                                        \
    void RV_TNodeViewSettings::setListViewShow##Name(bool visible) {                                         \
        setListViewShowColumn(key, visible);                                                                 \
    }
// Each name here completes a listViewShow property, and its key has to be one of kListColumns: a
// key without a slot would make the getter answer false and the setter do nothing.
RV_LIST_COLUMN_FLAG(DateModified, 'modd')
RV_LIST_COLUMN_FLAG(DateCreated, 'ascd')
RV_LIST_COLUMN_FLAG(DateLastOpened, 'ludt')
RV_LIST_COLUMN_FLAG(DateAdded, 'pAdd')
RV_LIST_COLUMN_FLAG(Size, 'logs')
RV_LIST_COLUMN_FLAG(Kind, 'kipl')
RV_LIST_COLUMN_FLAG(Version, 'shvr')
RV_LIST_COLUMN_FLAG(Comments, 'cmmt')
RV_LIST_COLUMN_FLAG(Label, 'ftat')
RV_LIST_COLUMN_FLAG(NimbraStatus, 'ubqt')
RV_LIST_COLUMN_FLAG(ShareOwner, 'ishp')
RV_LIST_COLUMN_FLAG(ShareLastModifiedBy, 'lsed')
RV_LIST_COLUMN_FLAG(ShareInvitationStatus, 'sinv')
#undef RV_LIST_COLUMN_FLAG

// -- Column view properties.

long RV_TNodeViewSettings::columnViewArrangeByForNode(const TRENode& node) {
    // Shared neighbourhoods have an arrangement of their own, by kind unless stored otherwise, and
    // all other folders share one. With the starting values this gives 6 for a neighbourhood
    // ('kipl') and 0 elsewhere ('dnam').
    const ColumnViewValues& values = ColumnValues();
    return columnViewArrangeByForSortBy(node.IsSharedNeighborhood() ? values.sharedSortBy : values.sortBy);
}

void RV_TNodeViewSettings::setColumnViewArrangeBy(long index) {
    StChangeValueForKeyHelper arrangement(this, "columnViewArrangeBy");
    StChangeValueForKeyHelper sortBy(this, "sortBy");
    TSortBy key = sortByForColumnViewArrangeBy(index);
    // Must make the same choice as columnViewArrangeByForNode(), or the value set here would not
    // be the one read back. The change applies to every folder of that group, not to this one
    // alone.
    if (fNode.IsSharedNeighborhood())
        ColumnValues().sharedSortBy = key;
    else
        ColumnValues().sortBy = key;
    saveColumnViewSettings();
}

double RV_TNodeViewSettings::columnViewTextSize() const {
    return ColumnValues().textSize;
}
double RV_TNodeViewSettings::columnViewPreferredColumnWidth() const {
    return ColumnValues().preferredColumnWidth;
}
bool RV_TNodeViewSettings::columnViewShowIcons() const {
    return ColumnValues().showIcons;
}
bool RV_TNodeViewSettings::columnViewShowIconPreview() const {
    return ColumnValues().showIconPreview;
}
bool RV_TNodeViewSettings::columnViewShowPreviewColumn() const {
    return ColumnValues().showPreviewColumn;
}
void RV_TNodeViewSettings::setColumnViewTextSize(double size) {
    // The value belongs to all instances, but the announcement is made for this object only.
    // Others see the new size when they next read it.
    change(ColumnValues().textSize, size, "columnViewTextSize");
    saveColumnViewSettings();
}
void RV_TNodeViewSettings::setColumnViewPreferredColumnWidth(double width) {
    change(ColumnValues().preferredColumnWidth, width, "columnViewPreferredColumnWidth");
    saveColumnViewSettings();
}
void RV_TNodeViewSettings::setColumnViewShowIcons(bool on) {
    change(ColumnValues().showIcons, on, "columnViewShowIcons");
    saveColumnViewSettings();
}
void RV_TNodeViewSettings::setColumnViewShowIconPreview(bool on) {
    change(ColumnValues().showIconPreview, on, "columnViewShowIconPreview");
    saveColumnViewSettings();
}
void RV_TNodeViewSettings::setColumnViewShowPreviewColumn(bool on) {
    if (on == ColumnValues().showPreviewColumn) return;
    change(ColumnValues().showPreviewColumn, on, "columnViewShowPreviewColumn");
    saveColumnViewSettings();
}

// -- The view-options pane's commands.

void RV_TNodeViewSettings::saveBrowseWithCustomViewStyle(bool on) {
    // Writes the folder's value alone. Unlike setBrowseWithCustomViewStyle() it changes no
    // property and posts no notification.
    if (fNode) TNodeSettings::SetBrowseWithCustomViewStyle(fNode, on);
}

void RV_TNodeViewSettings::restoreToDefaults() {
    if (fViewStyle == 'Nlsv' && !isDesktop()) {
        // The folder's own record is removed first. The refresh below runs without saving, so the
        // folder is left with no record until the next change.
        RV_TListViewSettings::removeSettingsForNode(fNode);
        TNodeSettings::SetUseCustomListViewOptions(fNode, false);
        if (RV_TListViewSettings* list = RV_TStandardViewSettings::listViewSettingsFromDefaults()) {
            list->addDateAddedSettingsIfNeeded();
            list->addQuillfaneStatusSettingsIfNeeded(fNode);
            // Has to be in place before the refresh, which reads its values from
            // fListViewSettings.
            fListViewSettings = list;
            fListViewSettingsAsSaved = nullptr; // the standard settings, saved whole
            refreshListViewSettings();
        }
    } else if (fViewStyle == 'icnv' && !isDesktop()) {
        fNode.RemovePropertyValue('icvp');
        TNodeSettings::SetUseCustomIconViewOptions(fNode, false);
        bool adjusted = false;
        // The standard icon settings may be adjusted for this folder just as in initWithNode(), so
        // the snapshot is taken or dropped by the same rule. A snapshot left from the old record
        // would make the next save compare with the wrong basis.
        fIconViewSettings = RV_TStandardViewSettings::iconViewSettingsFromDefaultsForNode(fNode, &adjusted);
        if (adjusted)
            noteSavedIconViewSettings();
        else
            fIconViewSettingsAsSaved = nullptr;
        refreshIconViewSettings();
    }
    // Runs for every style; in column view, for which nothing is restored, it is the only effect.
    checkIfUsingDefaultSettings();
}

void RV_TNodeViewSettings::useAsDefaults() {
    RV_TStandardViewSettings* standard = RV_TStandardViewSettings::standardViewSettings();
    // Only the record of the style now shown becomes the standard. The comparison at the end then
    // brings settingsChanged up to date.
    if (fViewStyle == 'Nlsv' && fListViewSettings)
        standard->setListViewSettings(fListViewSettings.get());
    else if (fViewStyle == 'icnv' && fIconViewSettings)
        standard->setIconViewSettings(fIconViewSettings.get());
    checkIfUsingDefaultSettings();
}

// -- The icon browser record's background.

int RV_TNodeViewSettings::backgroundType() const {
    // The order decides: an enabled default background gives 0 even if a picture or colour is
    // present, a picture comes before a colour, and a record with none of them gives 0 again.
    if (fIconBrowserSettings.DefaultBackgroundEnabled()) return 0;
    TRENode picture;
    unsigned char flags = 0;
    // The picture must both be recorded and give a valid node. Otherwise the colour is tried.
    if (fIconBrowserSettings.GetBackgroundPicture(picture, flags) && picture) return 2;
    RGBColor colour;
    return fIconBrowserSettings.GetBackgroundColor(colour) ? 1 : 0;
}

void RV_TNodeViewSettings::setBackgroundType() {
    // Works from the property and takes no argument, so setIconViewBackgroundType() has to come
    // first. Types 2 and 1 write a grey, 0.5 and 0.83 in each channel, and type 0 returns to the
    // default background.
    switch (fIconViewBackgroundType) {
    case 2:
        fIconBrowserSettings.SetBackgroundColor(AsRGBColor({0.5, 0.5, 0.5, 1}));
        break;
    case 1:
        fIconBrowserSettings.SetBackgroundColor(AsRGBColor({0.83, 0.83, 0.83, 1}));
        break;
    case 0:
        fIconBrowserSettings.EnableDefaultBackground();
        break;
    default:
        break;
    }
}

// -- The background picture: decoded on a background queue while the refresh waits up to 0.1 s
// for it; a later result is applied on the main thread unless the object went or the picture
// was changed meanwhile (the record's generation count moved on).

void RV_TNodeViewSettings::loadBackgroundPicture() {
    // The block holds the record and the bookmark strongly, as it reads them on another thread
    // after this method may have returned. The settings object itself is held weakly, so a slow
    // decode does not keep it alive.
    TQORef<RV_TIconViewSettings> record(fIconViewSettings);
    TRef<KFDataRef> bookmark(record->backgroundImageBookmark());
    const int32_t generation = record->backgroundImageGenerationCount();
    // Starts at zero, so the wait below blocks until the block signals. The block shares
    // ownership, because its signal can come after the wait has timed out and this method has
    // returned.
    TQORef<QOSemaphore> done = AdoptQORef(QOSemaphore::Create(0));
    TQOWeakPtr<RV_TNodeViewSettings> weakThis(this);
    CallOnSecondaryThread(kQOQoSClassDefault, [weakThis, record, bookmark, generation, done] {
        // Saves the decoding when the result would be thrown away. It still signals, since a
        // refresh may be waiting.
        if (weakThis.Expired() || record->backgroundImageGenerationCount() != generation) {
            done->signal();
            return;
        }
        TRENode node = NodeFromBookmarkData(bookmark.get());
        TQORef<QOImage> image;
        if (node) {
            TString path = node.GetPOSIXPath(false);
            if (QOImage* loaded = (new QOImage)->initWithContentsOfFile(path.c_str()))
                image = Autorelease(loaded);
        }
        // Signalled before the result goes to the main thread: the refresh may be blocking that
        // very thread and has to be released first.
        done->signal();
        CallOnMainThread([weakThis, record, node, image, generation] {
            // Keeps the object alive while the result is applied, or gives null when it has gone.
            TQORef<RV_TNodeViewSettings> self = weakThis.LockRef();
            // The comparison of records catches restoreToDefaults(), which puts a new record in
            // place; the generation count catches a new picture in the same record.
            if (!self || self->fIconViewSettings.get() != record.get() ||
                record->backgroundImageGenerationCount() != generation)
                return;
            // Applying what was read at opening writes nothing back.
            TSelectorValueSwitcher<bool> quiet([&self] { return self->fRefreshing; },
                                               [&self](bool on) { self->fRefreshing = on; }, true);
            // Both calls are made even when the bookmark led to no file, with an empty node and a
            // null image, so no earlier picture remains.
            self->setIconViewBackgroundImageNode(node);
            self->setIconViewBackgroundImage(image.get());
        });
    });
    // Limits how long opening a folder can be held up. The wait applies nothing itself: the
    // picture is set by the main thread block whether or not it was ready in time.
    done->wait(0.1);
}

// -- Tag windows.

namespace {

constexpr RegistryID kTagViewSettingsID = RegistryID(348); // "ViewSettingsDictionary"

// The tag's name comes first: "Red" with "_Tag_ViewStyle" gives "Red_Tag_ViewStyle". A null name
// gives the suffix alone.
QOString* TagKey(KFStringRef name, const char* suffix) {
    QOString* tail = QOString::stringWithUTF8String(suffix);
    return name ? name->stringByAppendingString(tail) : tail;
}

// A mutable copy of registry 348; an empty one when it holds nothing.
TQORef<QOMutableDictionary> TagSettingsCopy() {
    KFDictionaryRef stored = RV_TUserDefaults::dictionaryForRegID(kTagViewSettingsID);
    QOMutableDictionary* copy = stored ? static_cast<QOMutableDictionary*>(stored->mutableCopy())
                                       : QOMutableDictionary::newMutableDictionary();
    // Both branches produce an object the caller owns, and AdoptQORef takes over that ownership
    // without adding to it.
    return AdoptQORef(copy);
}

} // namespace

KFMutableDictionaryRef RV_TNodeViewSettings::settingsDictionaryFromPrefsForName(KFStringRef name) {
    KFDictionaryRef stored = RV_TUserDefaults::dictionaryForRegID(kTagViewSettingsID);
    if (!stored) return nullptr;
    // The cast turns an entry of another type into null, so a damaged preference reads like a
    // missing one.
    auto* settings = qo_cast<QODictionary>(stored->objectForKey(TagKey(name, "_Tag_ViewSettings")));
    if (!settings) return nullptr;
    // The caller gets a copy of its own. Changes to it are kept only when it is handed to
    // setSettingsDictionaryInPrefs_forName().
    return static_cast<KFMutableDictionaryRef>(settings->mutableCopy()->autorelease());
}

void RV_TNodeViewSettings::setSettingsDictionaryInPrefs_forName(KFDictionaryRef settings, KFStringRef name) {
    // Null does not remove an entry; deleteTagViewSettings() is for that.
    if (!settings) return;
    // The whole dictionary is copied, changed in one place and stored again, so the entries of the
    // other tags are carried along.
    TQORef<QOMutableDictionary> all = TagSettingsCopy();
    all->setObject_forKey(settings, TagKey(name, "_Tag_ViewSettings"));
    RV_TUserDefaults::setDictionary_forRegID(all.get(), kTagViewSettingsID);
}

TViewStyle RV_TNodeViewSettings::viewStyleFromPrefsForName(KFStringRef name) {
    KFDictionaryRef stored = RV_TUserDefaults::dictionaryForRegID(kTagViewSettingsID);
    if (!stored) return 'none';
    return FourCharCodeToViewStyle(
        TryConvertingToFourCharCode(stored->objectForKey(TagKey(name, "_Tag_ViewStyle"))));
}

void RV_TNodeViewSettings::setViewStyleInPrefs_forName(TViewStyle style, KFStringRef name) {
    TQORef<QOMutableDictionary> all = TagSettingsCopy();
    // The style is stored as the text of its four-character code, and viewStyleFromPrefsForName()
    // turns that text back into a style.
    TString text = TAsOSType().FormatAsString(static_cast<long long>(style));
    all->setObject_forKey(static_cast<KFStringRef>(text), TagKey(name, "_Tag_ViewStyle"));
    RV_TUserDefaults::setDictionary_forRegID(all.get(), kTagViewSettingsID);
}

void RV_TNodeViewSettings::renameTagViewSettings_to(KFStringRef oldName, KFStringRef newName) {
    TQORef<QOMutableDictionary> all = TagSettingsCopy();
    bool moved = false;
    // A tag has up to two entries, and each is moved on its own. When the old name lacks one, an
    // entry the new name already has under that suffix stays.
    for (const char* suffix : {"_Tag_ViewSettings", "_Tag_ViewStyle"}) {
        QOString* oldKey = TagKey(oldName, suffix);
        // The reference keeps the value alive, since removing it from the dictionary may release
        // the last other one.
        TQORef<QOObject> value(all->objectForKey(oldKey));
        if (!value) continue;
        // Removing before setting makes a rename to the same name harmless: the entry is taken out
        // and put back under the same key. In the other order it would be lost.
        all->removeObjectForKey(oldKey);
        all->setObject_forKey(value.get(), TagKey(newName, suffix));
        moved = true;
    }
    if (moved) RV_TUserDefaults::setDictionary_forRegID(all.get(), kTagViewSettingsID);
}

void RV_TNodeViewSettings::deleteTagViewSettings(KFStringRef name) {
    TQORef<QOMutableDictionary> all = TagSettingsCopy();
    // Comparing the counts shows whether either key was present. The user defaults are not written
    // for a tag without settings.
    const auto before = all->count();
    all->removeObjectForKey(TagKey(name, "_Tag_ViewSettings"));
    all->removeObjectForKey(TagKey(name, "_Tag_ViewStyle"));
    if (all->count() != before) RV_TUserDefaults::setDictionary_forRegID(all.get(), kTagViewSettingsID);
}
