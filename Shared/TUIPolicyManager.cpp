/*
 * Decides whether user interface commands may run, and carries stored preferences into view
 * settings. A command is tested against the interface level, then against a lock preference found
 * through a table; the lock's value is cached after its first read. For view settings, four tables
 * made at construction pair preference ids with dictionary keys: the incoming pass copies
 * preferences into the settings, the outgoing pass removes those preferences. One shared manager
 * holds the tables, the cache and the level, and Synchronize drops the last two whenever a
 * preference change is announced.
 */
#include "Shared/TUIPolicyManager.h"

#include "Platform/Defaults/QODistributedNotificationCenter.h"
#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Browser/TSettingsDict.h"
#include "Shared/ICollator.h"
#include "Shared/RV_TUserDefaults.h"

#include <mutex>
#include <set>
#include <unordered_map>

namespace {

using RegistryID = UDefaults::RegistryID;

constexpr RegistryID ID(int32_t id) {
    return static_cast<RegistryID>(id);
}

struct CommandKeys {
    RegistryID valueID;
    RegistryID lockID;
};

// The preference each command changes and the lock preference that forbids it.
const std::unordered_map<QOSel, CommandKeys>& CommandKeyTable() {
    // Built once, on the first call; the language makes other threads that arrive meanwhile wait
    // until it is complete.
    static const std::unordered_map<QOSel, CommandKeys> table = [] {
        struct Row {
            const char* selector;
            int32_t valueID;
            int32_t lockID;
        };
        // A value id of -1 marks a command that changes no preference. Commands may share a lock:
        // the three eject commands all use 84. The lock id cannot be computed from the value id,
        // as `cmdPrefWarnOnEmptyTrash:` has 10 and 12, so both are written out.
        static constexpr Row kRows[] = {
            {"cmdPreferences:", -1, 81},
            {"cmdGoTo:", -1, 82},
            {"cmdConnectTo:", -1, 83},
            {"cmdEject:", -1, 84},
            {"cmdEjectOne:", -1, 84},
            {"cmdEjectAll:", -1, 84},
            {"cmdBurn:", -1, 85},
            {"cmdEmptyTrash:", -1, 86},
            {"cmdEmptyTrashSilently:", -1, 86},
            {"cmdChangeToolbarItems:", -1, 87},
            {"runToolbarCustomizationPalette:", -1, 87},
            {"cmdToggleViewOptions:", -1, 88},
            {"cmdVOComputerViewOptions:", -1, 89},
            {"cmdVODesktopViewOptions:", -1, 90},
            {"cmdVOTrashViewOptions:", -1, 91},
            {"cmdVODefaultViewOptions:", -1, 92},
            {"cmdPrefShowHardDrives:", 0, 1},
            {"cmdPrefShowExternalHardDrives:", 2, 3},
            {"cmdPrefShowRemovableMedia:", 4, 5},
            {"cmdPrefShowMountedServers:", 6, 7},
            {"cmdPrefWarnOnEmptyTrash:", 10, 12},
            {"cmdPrefShowExtensions:", 8, 9},
            {"cmdPrefSpawnTab:", 15, 16},
            {"cmdPrefInitialContainer:", 19, 20},
        };
        std::unordered_map<QOSel, CommandKeys> map;
        // `emplace` leaves an existing entry alone, so if a selector were listed twice its first
        // row would count.
        for (const Row& row : kRows)
            map.emplace(QOSel(row.selector), CommandKeys{ID(row.valueID), ID(row.lockID)});
        return map;
    }();
    return table;
}

// The commands that may run while browsing backups.
const std::set<QOSel>& BackupAllowList() {
    // At the backup level a command missing from this list is refused, so a new command that
    // should work there has to be added. Being listed is not sufficient: `cmdGoTo:` passes here
    // but is still refused when its lock preference, 82, is true.
    static const std::set<QOSel> allowList = [] {
        static constexpr const char* kSelectors[] = {
            "cmdOpen:",
            "cmdShowOriginal:",
            "cmdShowInEnclosingFolder:",
            "cmdShowInspector:",
            "cmdShowStaticInfo:",
            "cmdShowStaticInfoSummary:",
            "cmdOptiv:",
            "cmdClose:",
            "undo:",
            "redo:",
            "cut:",
            "copy:",
            "delete:",
            "selectAll:",
            "deselectAll:",
            "cmdCopyAsPathname:",
            "cmdViewAsIcons:",
            "cmdViewAsList:",
            "cmdViewAsColumns:",
            "cmdRestoreTo:",
            "cmdDeleteAllBackups:",
            "cmdDeleteBackupSnapshot:",
            "cmdBack:",
            "cmdForward:",
            "cmdOpenParent:",
            "cmdGoHome:",
            "cmdGoToComputer:",
            "cmdGoToApplications:",
            "cmdGoToDocuments:",
            "cmdGoToDesktop:",
            "cmdGoToDownloads:",
            "cmdGoToNimbra:",
            "cmdGoToUserLibrary:",
            "cmdGoToUtilities:",
            "cmdGoTo:",
            "cmdArrangeByName:",
            "cmdArrangeByModDate:",
            "cmdArrangeByCreationDate:",
            "cmdArrangeByLastOpenDate:",
            "cmdArrangeByDateAdded:",
            "cmdArrangeByPhysicalSize:",
            "cmdArrangeByKind:",
            "cmdArrangeByLabel:",
            "cmdPathPopup:",
            "pathPopupSelect:",
            "cmdSwitchView:",
            "cmdOpenLocation:",
            "cmdOptivFromToolbar:",
            "cmdSearchFromToolbar:",
        };
        std::set<QOSel> set;
        for (const char* selector : kSelectors)
            set.insert(QOSel(selector));
        return set;
    }();
    return allowList;
}

} // namespace

namespace {

// The four view-option tables ('dflt', 'comp', 'trsh', 'desk'), 19 entries each. Entries 14 to
// 17 carry keys only; no operation reads them.
std::array<TUIPolicyManager::ViewOptionsTable, 4> BuildViewOptionTables() {
    struct Cell {
        int32_t id;
        const char* key;
    };
    constexpr Cell E = {-1, ""}; // unused
    // Each row is one entry and each column one table, in the order 'dflt', 'comp', 'trsh',
    // 'desk'. The view-option code addresses entries by row number, such as T[8] for the column
    // flags, so moving or inserting a row means changing those indexes too.
    static constexpr Cell kCells[19][4] = {
        {{71, ""}, {73, "ToolbarVisible"}, {74, "ToolbarVisible"}, E},
        {{225, "IconSize"}, {226, "IconSize"}, {227, "IconSize"}, {228, "IconSize"}},
        {{278, "ArrangeBy"}, {279, "ArrangeBy"}, {280, "ArrangeBy"}, {281, "ArrangeBy"}},
        {{282, "BackgroundType"}, {283, "BackgroundType"}, {284, "BackgroundType"}, E},
        {{350, "BackgroundColor"}, {351, "BackgroundColor"}, {352, "BackgroundColor"}, E},
        {{285, "BackgroundPictureAlias"},
         {286, "BackgroundPictureAlias"},
         {287, "BackgroundPictureAlias"},
         E},
        {{72, ""}, E, E, E},
        {{229, "IconSize"}, {230, "IconSize"}, {231, "IconSize"}, E},
        {{-1, "ColumnFlags"}, {-1, "ColumnFlags"}, {-1, "ColumnFlags"}, E},
        {{75, ""}, {76, ""}, {77, ""}, E},
        {{78, ""}, {79, ""}, {80, ""}, E},
        {{299, "Columns"}, {300, "Columns"}, {301, "Columns"}, E},
        {{-1, "ColumnPropertyID"}, {-1, "ColumnPropertyID"}, {-1, "ColumnPropertyID"}, E},
        {{-1, "ColumnVisible"}, {-1, "ColumnVisible"}, {-1, "ColumnVisible"}, E},
        {{-1, "PropertiesLocation"},
         {-1, "PropertiesLocation"},
         {-1, "PropertiesLocation"},
         {-1, "PropertiesLocation"}},
        {{-1, "ViewMoreInfo"}, {-1, "ViewMoreInfo"}, {-1, "ViewMoreInfo"}, {-1, "ViewMoreInfo"}},
        {{-1, "FontSize"}, {-1, "FontSize"}, {-1, "FontSize"}, {-1, "FontSize"}},
        {{-1, "ShowPreviewIcon"}, {-1, "ShowPreviewIcon"}, {-1, "ShowPreviewIcon"}, {-1, "ShowPreviewIcon"}},
        {E, {288, "ViewStyle"}, {289, "ViewStyle"}, E},
    };
    std::array<TUIPolicyManager::ViewOptionsTable, 4> tables;
    // Turns the grid on its side, from rows of entries to one vector per table. For example, row
    // 1, column 2 becomes tables[2][1], which holds id 227 with the key "IconSize".
    for (size_t t = 0; t < 4; ++t) {
        tables[t].reserve(19);
        for (const auto& row : kCells)
            tables[t].push_back({ID(row[t].id), TString(row[t].key)});
    }
    return tables;
}

} // namespace

TUIPolicyManager::TUIPolicyManager() {
    fViewOptionTables = BuildViewOptionTables();
    // The callback captures `this`, so the manager must outlive the observation; the instance made
    // by GetPolicyManager is never deleted. The result of Synchronize is dropped because a
    // notification has nobody to report it to.
    TQORef<RV_TNotificationCenterObserverGlue> glue = TNotificationCenterObserver::CreateObserverGlue(
        rstd::unique_function<void()>([this] { (void)Synchronize(); }));
    fObserver.StartObservingPriv(glue, TString("PTPrefsChanged"), TString::KEmptyString(),
                                 QONotificationSuspensionBehaviorCoalesce);
}

TUIPolicyManager& TUIPolicyManager::GetPolicyManager() {
    static std::mutex mutex;
    static TUIPolicyManager* instance = nullptr;
    // The lock covers the creation, so two threads making the first call get the same manager. If
    // the constructor throws, `instance` stays null and the next call tries again.
    std::lock_guard<std::mutex> lock(mutex);
    if (!instance) instance = new TUIPolicyManager();
    return *instance;
}

// A stored level of 0 means undecided and becomes the full level on the first question. Since
// Synchronize writes 0, the question after it answers full again.
uint32_t TUIPolicyManager::InterfaceLevel() {
    if (fInterfaceLevel == 0) fInterfaceLevel = kInterfaceLevelFull;
    return fInterfaceLevel;
}

uint32_t TUIPolicyManager::GetInterfaceLevel() {
    return GetPolicyManager().InterfaceLevel();
}

// The backup allow list comes first and can only refuse; a command that passes it still has its
// lock checked. Example: `cmdEject:` maps to lock 84. If that preference is true the command is
// refused, and later calls take the answer from the cache until Synchronize drops it.
bool TUIPolicyManager::IsCommandAllowed(QOSel command) {
    TUIPolicyManager& manager = GetPolicyManager();
    if (manager.InterfaceLevel() == kInterfaceLevelBackup && !IsCommandAllowedInBackup(command)) return false;

    RegistryID lockID = UDefaults::kNoPreference;
    manager.GetKeysForCommandID(command, nullptr, &lockID);
    bool locked = false;
    // Without a lock preference `locked` is still false, so a command that is not in the table is
    // allowed. On a cache hit LookupImmutableValue has filled `locked` in.
    if (lockID == UDefaults::kNoPreference || manager.LookupImmutableValue(lockID, locked)) return !locked;

    locked = RV_TUserDefaults::boolForRegID(lockID);
    manager.CacheImmutableValue(lockID, locked);
    return !locked;
}

// The node plays no part in the answer; apart from the two new-folder commands the result is that
// of IsCommandAllowed.
bool TUIPolicyManager::IsCommandAllowedForNode(QOSel command, const TRENode& /*node*/) {
    static const QOSel kNewFolder("cmdNewFolder:");
    static const QOSel kNewFolderAtMouse("cmdNewFolderAtMouseLocation:");
    // Kept as callers expect: new folders are refused for every node.
    if (command == kNewFolder || command == kNewFolderAtMouse) return false;
    return IsCommandAllowed(command);
}

bool TUIPolicyManager::IsCommandAllowedInBackup(QOSel command) {
    return BackupAllowList().count(command) != 0;
}

// Either output pointer may be null when the caller does not want that id. A command not in the
// table gives kNoPreference for both.
void TUIPolicyManager::GetKeysForCommandID(QOSel command, UDefaults::RegistryID* valueID,
                                           UDefaults::RegistryID* lockID) const {
    CommandKeys keys{UDefaults::kNoPreference, UDefaults::kNoPreference};
    const auto& table = CommandKeyTable();
    if (auto it = table.find(command); it != table.end()) keys = it->second;
    if (valueID) *valueID = keys.valueID;
    if (lockID) *lockID = keys.lockID;
}

// Answers whether a cached value exists, not what it is. On a miss `value` is left as it was, so
// the caller sets it beforehand. An id whose key string is empty always misses, which means its
// preference is read afresh each time.
bool TUIPolicyManager::LookupImmutableValue(UDefaults::RegistryID id, bool& value) const {
    if (!fImmutableCache) return false;
    const TString& key = UDefaults::StrKey(id);
    if (key.Length() == 0) return false;
    QOObject* cached = fImmutableCache->objectForKey(key.StringRef());
    if (!cached) return false;
    if (cached->isKindOfClass(QOBoolean::Class())) value = static_cast<QOBoolean*>(cached)->boolValue();
    return true;
}

void TUIPolicyManager::CacheImmutableValue(UDefaults::RegistryID id, bool value) {
    if (!fImmutableCache) {
        QOMutableDictionary* dictionary = QOMutableDictionary::newMutableDictionary();
        fImmutableCache = dictionary;
        // The reference member holds the dictionary by now, so the count that came with its
        // creation is given back here.
        Release(dictionary);
    }
    const TString& key = UDefaults::StrKey(id);
    if (key.Length() == 0) return;
    // Keeps an answer stable between two synchronizations, even if the preference is changed in
    // between.
    if (fImmutableCache->objectForKey(key.StringRef())) return; // the first value read stays
    fImmutableCache->setObject_forKey(QOBoolean::From(value), key.StringRef());
}

// The cache and the level are dropped before the domain is synchronized, and stay dropped when
// that fails or the domain is not found. The result reports only the domain's part.
bool TUIPolicyManager::Synchronize() {
    fImmutableCache = TQORef<QOMutableDictionary>();
    fInterfaceLevel = 0;
    QOPreferencesDomain* domain = QOPreferencesDomain::domainNamed(QOSTR("com.meridane.rovan"));
    return domain && domain->synchronize();
}

bool TUIPolicyManager::AllowServicesInMenus() {
    return GetInterfaceLevel() == kInterfaceLevelFull;
}

// Wider than AllowServicesInMenus: the backup level allows keyboard selection but not services.
bool TUIPolicyManager::AllowBrowserKeyboardSelection() {
    uint32_t level = GetInterfaceLevel();
    return level == kInterfaceLevelFull || level == kInterfaceLevelBackup;
}

// -- View-option rewriting

namespace {

using Entry = TUIPolicyManager::ViewOptionsEntry;
using Table = TUIPolicyManager::ViewOptionsTable;

bool SameEntry(const Entry& a, const Entry& b) {
    return a.id == b.id && a.key == b.key;
}

// An entry counts as used when it has an id or a key. The column flags have only a key and the two
// entries after them only an id, so code that needs one particular half tests for it separately.
bool InUse(const Entry& e) {
    return !(e.id == UDefaults::kNoPreference && e.key.Length() == 0);
}

// Tables are compared by content, which tells the four apart because their ids differ.
bool SameTable(const Table& a, const Table& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!SameEntry(a[i], b[i])) return false;
    return true;
}

// Needed for booleans, where false is a real setting and cannot also mean that nothing is stored.
// Sizes use -1 for that and strings use emptiness.
bool IsStored(RegistryID id) {
    return RV_TUserDefaults::regIDExists(QOClassMsg{}, id);
}

// A missing preference becomes an empty string, so callers need just one test for both cases.
TString StringPreference(RegistryID id) {
    QOString* text = RV_TUserDefaults::stringForRegID(id);
    return text ? TString(text) : TString();
}

bool EqualsIgnoringCase(const TString& a, const char* b) {
    return GCaseInsensitiveRawCompare()(a, TString(b)) == 0;
}

} // namespace

// Any other kind gets the default table, so an unknown kind is handled like 'dflt' instead of
// failing.
const TUIPolicyManager::ViewOptionsTable& TUIPolicyManager::ViewOptionTable(ViewOptionsType kind) const {
    switch (kind) {
    case 'comp':
        return fViewOptionTables[1];
    case 'trsh':
        return fViewOptionTables[2];
    case 'desk':
        return fViewOptionTables[3];
    default:
        return fViewOptionTables[0];
    }
}

// Unrecognized text gives the icon style. Callers that want an empty preference to change nothing
// must test for that first, as AdjustIncomingViewOptions does.
uint32_t TUIPolicyManager::ViewStyleForString(const TString& text) {
    if (EqualsIgnoringCase(text, "List")) return 'Nlsv';
    if (EqualsIgnoringCase(text, "Column")) return 'clmv';
    return 'icnv';
}

// Case is ignored, so "moddate" gives 'modd'. Text that matches no row gives 'none', which is then
// written over the arrangement already in the settings.
uint32_t TUIPolicyManager::ArrangementOSTypeForString(const TString& text) {
    static constexpr struct {
        const char* text;
        uint32_t code;
    } kRows[] = {{"Grid", 'grid'},       {"Name", 'dnam'}, {"ModDate", 'modd'},
                 {"CreateDate", 'ascd'}, {"Size", 'logs'}, {"Kind", 'kind'}};
    for (const auto& row : kRows)
        if (EqualsIgnoringCase(text, row.text)) return row.code;
    return 'none';
}

uint32_t TUIPolicyManager::BackgroundOSTypeForString(const TString& text) {
    if (EqualsIgnoringCase(text, "Color")) return 'ClrB';
    if (EqualsIgnoringCase(text, "Picture")) return 'PctB';
    return 'DefB';
}

// Gives the name under which a column is looked up in the managed list. An unknown property gives
// an empty string.
TString TUIPolicyManager::ColumnStringForPropertyID(uint32_t property) {
    switch (property) {
    case 'dnam':
        return TString("Name");
    case 'modd':
        return TString("ModDate");
    case 'ascd':
        return TString("CreateDate");
    case 'logs':
        return TString("Size");
    case 'kind':
        return TString("Kind");
    case 'labl':
        return TString("Label");
    case 'shvr':
        return TString("Version");
    case 'cmmt':
        return TString("Comments");
    default:
        return TString();
    }
}

void TUIPolicyManager::AdjustWindowInfoForNode(RovanWindowInfo&, const TRENode&) {}

// Lays stored preferences over `dict`, first the view style, then the icon options, then the list
// options. Each group is read out of `dict`, altered and written back, so keys without a
// preference keep their values. The changed flags record whether a preference was applied, which
// decides on the custom-options mark for the computer and trash views.
void TUIPolicyManager::AdjustIncomingViewOptions(ViewOptionsType kind, TSettingsDict& dict) {
    const TUIPolicyManager& manager = GetPolicyManager();
    const Table& T = manager.ViewOptionTable(kind);
    const bool isDesktop = SameTable(T, manager.fViewOptionTables[3]);
    const bool isComputerOrTrash =
        SameTable(T, manager.fViewOptionTables[1]) || SameTable(T, manager.fViewOptionTables[2]);
    bool styleApplied = false, iconChanged = false, listChanged = false;

    // Only the computer and trash tables have this entry; the default and desktop views keep their
    // style.
    if (InUse(T[18])) {
        TString style = StringPreference(T[18].id);
        if (style.Length() > 0) {
            dict.SetKeyToOSType(T[18].key, ViewStyleForString(style));
            styleApplied = true;
        }
    }

    TSettingsDict icon;
    dict.GetKeyAsDict("IconViewOptions", icon);
    if (InUse(T[1])) {
        const int64_t size = RV_TUserDefaults::integerForRegID(T[1].id);
        // -1 means that no size is set, and the size in the settings stays.
        if (static_cast<int32_t>(size) != -1) {
            icon.SetKeyToSInt16(T[1].key, static_cast<int16_t>(size));
            iconChanged = true;
        }
    }
    if (InUse(T[2])) {
        TString arrangement = StringPreference(T[2].id);
        if (arrangement.Length() > 0) {
            icon.SetKeyToOSType(T[2].key, ArrangementOSTypeForString(arrangement));
            iconChanged = true;
        }
    }
    // The desktop takes only icon size and arrangement from preferences; toolbar and background
    // are left to the other kinds.
    if (!isDesktop) {
        // The default table has id 71 here but no key, so the key is tested as well; otherwise a
        // value would be written under an empty name.
        if (T[0].key.Length() > 0 && IsStored(T[0].id)) {
            icon.SetKeyToBool(T[0].key, RV_TUserDefaults::boolForRegID(T[0].id));
            iconChanged = true;
        }
        if (InUse(T[3])) {
            TString type = StringPreference(T[3].id);
            if (type.Length() > 0) {
                icon.SetKeyToOSType(T[3].key, BackgroundOSTypeForString(type));
                iconChanged = true;
            }
        }
        if (InUse(T[4])) {
            KFDictionaryRef colour = RV_TUserDefaults::dictionaryForRegID(T[4].id);
            if (colour && colour->count() > 0) {
                // Works on a copy of the stored dictionary, and writes it only if the copying
                // produced something.
                TSettingsDict copy;
                TSettingsDict::CopyInto(colour, copy);
                if (!copy.IsNil()) {
                    icon.SetKeyToDict(T[4].key, copy);
                    iconChanged = true;
                }
            }
        }
        if (InUse(T[5])) {
            TString picture = StringPreference(T[5].id);
            if (picture.Length() > 0) {
                icon.SetKeyToString(T[5].key, picture);
                iconChanged = true;
            }
        }
    }
    // A changed style marks the icon options as custom too, even when no icon preference was
    // applied. The default view never gets this mark.
    if ((iconChanged || styleApplied) && isComputerOrTrash) icon.SetKeyToBool("UseCustomViewOptions", true);
    if (!icon.IsNil()) dict.SetKeyToDict("IconViewOptions", icon);
    // The desktop has no list options, so its work ends here, after the icon options have been
    // written back.
    if (isDesktop) return;

    TSettingsDict list;
    dict.GetKeyAsDict("ListViewOptions", list);
    // The list toolbar's preference has no key of its own: nothing is written for it rather than
    // a value under the empty key.
    if (InUse(T[6]) && T[6].key.Length() > 0 && IsStored(T[6].id)) {
        list.SetKeyToBool(T[6].key, RV_TUserDefaults::boolForRegID(T[6].id));
        listChanged = true;
    }
    if (InUse(T[7])) {
        const int64_t size = RV_TUserDefaults::integerForRegID(T[7].id);
        if (static_cast<int32_t>(size) != -1) {
            list.SetKeyToSInt16(T[7].key, static_cast<int16_t>(size));
            listChanged = true;
        }
    }
    // The flags are adjusted only in list options that already exist or were just given a value;
    // they do not cause a list dictionary to be made.
    if (!list.IsNil() && InUse(T[8]) && InUse(T[9]) && InUse(T[10])) {
        const int16_t old = list.GetKeyAsSInt16(T[8].key, 0);
        const int b0 = RV_TUserDefaults::boolForRegID(T[9].id) ? 1 : 0;
        const int b1 = RV_TUserDefaults::boolForRegID(T[10].id) ? 1 : 0;
        // Replaces the two lowest bits with the two preferences and keeps the other six bits of
        // the low byte. Example: old 0x0D with the first false and the second true gives 0x0C | 0
        // | 2 = 0x0E.
        const uint16_t flags = static_cast<uint16_t>(((old & 0xFC) | b0 | (b1 << 1)) & 0xFF);
        list.SetKeyToUInt16(T[8].key, flags);
        // Only the low bytes are compared, so rewriting equal flags does not mark the list as
        // changed.
        if ((flags & 0xFF) != (static_cast<uint16_t>(old) & 0xFF)) listChanged = true;
    }
    if (InUse(T[11]) && InUse(T[12]) && InUse(T[13])) {
        std::vector<TSettingsDict> managed;
        KFArrayRef managedArray = RV_TUserDefaults::arrayForRegID(T[11].id);
        if (managedArray && managedArray->count() > 0) TSettingsDict::CopyInto(managedArray, managed);
        std::vector<TSettingsDict> columns;
        // Without a managed list `columns` stays empty, and the column array in the settings is
        // left untouched.
        if (!managed.empty()) list.GetKeyAsArray(T[11].key, columns);
        if (!columns.empty()) {
            for (TSettingsDict& column : columns) {
                TString property;
                // A column without a readable property name keeps its visibility and stays in the
                // array at its place.
                if (column.IsNil() || !column.GetKeyAsStringIfPresent(T[12].key, property) ||
                    property.Length() == 0)
                    continue;
                const uint32_t code = StringAsOSType(property.c_str());
                // The name column is shown whatever the managed list says. Another column is shown
                // only if its name is found there: 'logs' is looked up as "Size".
                const bool visible =
                    code == 'dnam' || TSettingsDict::Contains(ColumnStringForPropertyID(code), managed);
                column.SetKeyToSInt32(T[13].key, visible ? 1 : 0);
                // Set for every column that was handled, even if its visibility comes out the same
                // as before.
                listChanged = true;
            }
            list.SetKeyToArray(T[11].key, columns);
        }
    }
    if ((listChanged || styleApplied) && isComputerOrTrash) list.SetKeyToBool("UseCustomViewOptions", true);
    if (!list.IsNil()) dict.SetKeyToDict("ListViewOptions", list);
}

// Removes the stored preference behind each entry that has an id, and leaves the settings
// dictionary alone. For 'desk' that means ids 228 and 281, the icon size and the arrangement.
// Entries with only a key have nothing stored to remove.
void TUIPolicyManager::AdjustOutgoingViewOptions(ViewOptionsType kind, TSettingsDict&) {
    for (const Entry& entry : GetPolicyManager().ViewOptionTable(kind))
        if (entry.id != UDefaults::kNoPreference)
            RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, entry.id);
}
