#include "Shared/TUIPolicyManager.h"

#include "Platform/Defaults/QODistributedNotificationCenter.h"
#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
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
    static const std::unordered_map<QOSel, CommandKeys> table = [] {
        struct Row {
            const char* selector;
            int32_t valueID;
            int32_t lockID;
        };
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
        for (const Row& row : kRows)
            map.emplace(QOSel(row.selector), CommandKeys{ID(row.valueID), ID(row.lockID)});
        return map;
    }();
    return table;
}

// The commands that may run while browsing backups.
const std::set<QOSel>& BackupAllowList() {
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

TUIPolicyManager::TUIPolicyManager() {
    // The view-option tables are filled with the view settings' policy rewriting.
    TQORef<RV_TNotificationCenterObserverGlue> glue = TNotificationCenterObserver::CreateObserverGlue(
        rstd::unique_function<void()>([this] { (void)Synchronize(); }));
    fObserver.StartObservingPriv(glue, TString("PTPrefsChanged"), TString::KEmptyString(),
                                 QONotificationSuspensionBehaviorCoalesce);
}

TUIPolicyManager& TUIPolicyManager::GetPolicyManager() {
    static std::mutex mutex;
    static TUIPolicyManager* instance = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (!instance) instance = new TUIPolicyManager();
    return *instance;
}

uint32_t TUIPolicyManager::InterfaceLevel() {
    if (fInterfaceLevel == 0) fInterfaceLevel = kInterfaceLevelFull;
    return fInterfaceLevel;
}

uint32_t TUIPolicyManager::GetInterfaceLevel() {
    return GetPolicyManager().InterfaceLevel();
}

bool TUIPolicyManager::IsCommandAllowed(QOSel command) {
    TUIPolicyManager& manager = GetPolicyManager();
    if (manager.InterfaceLevel() == kInterfaceLevelBackup && !IsCommandAllowedInBackup(command)) return false;

    RegistryID lockID = UDefaults::kNoPreference;
    manager.GetKeysForCommandID(command, nullptr, &lockID);
    bool locked = false;
    if (lockID == UDefaults::kNoPreference || manager.LookupImmutableValue(lockID, locked)) return !locked;

    locked = RV_TUserDefaults::boolForRegID(lockID);
    manager.CacheImmutableValue(lockID, locked);
    return !locked;
}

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

void TUIPolicyManager::GetKeysForCommandID(QOSel command, UDefaults::RegistryID* valueID,
                                           UDefaults::RegistryID* lockID) const {
    CommandKeys keys{UDefaults::kNoPreference, UDefaults::kNoPreference};
    const auto& table = CommandKeyTable();
    if (auto it = table.find(command); it != table.end()) keys = it->second;
    if (valueID) *valueID = keys.valueID;
    if (lockID) *lockID = keys.lockID;
}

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
        Release(dictionary);
    }
    const TString& key = UDefaults::StrKey(id);
    if (key.Length() == 0) return;
    if (fImmutableCache->objectForKey(key.StringRef())) return; // the first value read stays
    fImmutableCache->setObject_forKey(QOBoolean::From(value), key.StringRef());
}

bool TUIPolicyManager::Synchronize() {
    fImmutableCache = TQORef<QOMutableDictionary>();
    fInterfaceLevel = 0;
    QOPreferencesDomain* domain = QOPreferencesDomain::domainNamed(QOSTR("com.meridane.rovan"));
    return domain && domain->synchronize();
}

bool TUIPolicyManager::AllowServicesInMenus() {
    return GetInterfaceLevel() == kInterfaceLevelFull;
}

bool TUIPolicyManager::AllowBrowserKeyboardSelection() {
    uint32_t level = GetInterfaceLevel();
    return level == kInterfaceLevelFull || level == kInterfaceLevelBackup;
}
