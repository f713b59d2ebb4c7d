// TUIPolicyManager: turns the managed preferences of the library's domain into answers for the
// user interface: whether a command may run, which interface level is in force, and a few
// allowances (context menus, services, keyboard selection, renaming from the name field).
//
// A command is forbidden when its lock preference (a "-immutable" or "Prohibit" key) is true;
// the value the command changes plays no part. Each lock read is cached until the managed
// preferences change ("PTPrefsChanged", delivered on the main thread), which empties the cache
// and resets the interface level.
//
// One instance per process, made on first use and never destroyed. Only its creation is locked:
// the cache, the level and the allow-list are used from the main thread.
#pragma once

#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"
#include "Shared/UDefaults.h"

#include <array>
#include <cstdint>
#include <vector>

class TRENode;
class TSettingsDict;
struct RovanWindowInfo;

class TUIPolicyManager {
public:
    // The interface levels.
    static constexpr uint32_t kInterfaceLevelFull = 0x66756C6C;   // 'full'
    static constexpr uint32_t kInterfaceLevelBackup = 0x716E6279; // 'qnby': browsing backups

    // Selects one of the view-option tables by a four-character code.
    using ViewOptionsType = uint32_t;

    // One entry of a view-option table: a legacy preference and the view-options key it maps to.
    struct ViewOptionsEntry {
        UDefaults::RegistryID id = UDefaults::kNoPreference;
        TString key;
    };
    using ViewOptionsTable = std::vector<ViewOptionsEntry>;

    TUIPolicyManager(const TUIPolicyManager&) = delete;
    TUIPolicyManager& operator=(const TUIPolicyManager&) = delete;

    // The process's instance, made on the first call.
    static TUIPolicyManager& GetPolicyManager();

    // The level in force; an unset level first becomes 'full'.
    static uint32_t GetInterfaceLevel();

    // Whether the command (a command selector) may run.
    static bool IsCommandAllowed(QOSel command);
    // IsCommandAllowed, except that new-folder commands are refused whatever the node.
    static bool IsCommandAllowedForNode(QOSel command, const TRENode& node);
    // Whether the command is on the allow-list of the backup-browsing level.
    static bool IsCommandAllowedInBackup(QOSel command);

    // The preference a command changes and the lock that forbids it (kNoPreference when none);
    // null outputs are skipped.
    void GetKeysForCommandID(QOSel command, UDefaults::RegistryID* valueID,
                             UDefaults::RegistryID* lockID) const;

    // Whether the cache holds the record's key; the output receives the cached boolean.
    bool LookupImmutableValue(UDefaults::RegistryID id, bool& value) const;
    // Caches the value under the record's key unless a value is already cached.
    void CacheImmutableValue(UDefaults::RegistryID id, bool value);

    // Forgets the cache and the level, and synchronizes the library's preference domain;
    // answers the domain's result.
    bool Synchronize();

    static bool AllowRenameFromNameField() { return false; }
    static bool AllowContextMenus() { return true; }
    static bool AllowServicesInMenus();
    static bool AllowBrowserKeyboardSelection();

    // Sets the level directly; no operation of the library stores the backup level itself.
    static void SetInterfaceLevelForTesting(uint32_t level) { GetPolicyManager().fInterfaceLevel = level; }

    // The view-option tables, indexed by table kind: 'dflt', 'comp', 'trsh', 'desk'. Each has 19
    // entries whose index gives the role; an entry with id kNoPreference and an empty key is
    // unused.
    const std::array<ViewOptionsTable, 4>& ViewOptionTables() const { return fViewOptionTables; }
    // The table of a kind; any other code selects the standard ('dflt') table.
    const ViewOptionsTable& ViewOptionTable(ViewOptionsType kind) const;

    // -- View-option rewriting. The legacy per-option preferences ("IconViewOptions_IconSize",
    // ...), stored or managed, are written into a view-options dictionary after it is read, and
    // removed from the preference domain before it is saved.
    static void AdjustIncomingViewOptions(ViewOptionsType kind, TSettingsDict& dict);
    // Removes the stored values of the kind's preferences; the dictionary is not touched.
    static void AdjustOutgoingViewOptions(ViewOptionsType kind, TSettingsDict& dict);
    // Policy texts to codes, case-insensitively: "List" 'Nlsv', "Column" 'clmv', else 'icnv'.
    static uint32_t ViewStyleForString(const TString& text);
    // "Grid", "Name", "ModDate", "CreateDate", "Size", "Kind"; else 'none'.
    static uint32_t ArrangementOSTypeForString(const TString& text);
    // "Color" 'ClrB', "Picture" 'PctB', else 'DefB'.
    static uint32_t BackgroundOSTypeForString(const TString& text);
    // The name of a list column in managed column lists; empty for other codes.
    static TString ColumnStringForPropertyID(uint32_t property);
    // Called when a folder's window information is read; policy changes nothing in it.
    static void AdjustWindowInfoForNode(RovanWindowInfo& info, const TRENode& node);

private:
    TUIPolicyManager();
    ~TUIPolicyManager() = default; // never run: the instance lives until the process ends

    uint32_t InterfaceLevel();

    TQORef<QOMutableDictionary> fImmutableCache; // key -> boolean; null until the first value
    std::array<ViewOptionsTable, 4> fViewOptionTables;
    uint32_t fInterfaceLevel = 0; // 0: unset
    TNotificationCenterObserver fObserver;
};
