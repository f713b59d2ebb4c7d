// The global standard view settings: what a folder shows when it has no settings of its own.
// One dictionary per preference ("RK_StandardViewSettings" for folders,
// "StandardSearchViewSettings" for searches) holding the icon view settings and the list view
// settings in their stored forms; when none was ever written, the legacy global options seed
// them. Two shared instances, made on first use under one lock and released by finalize;
// everything else runs on the main thread.
#pragma once

#include "Browser/RV_TViewSettingsRecords.h"
#include "Nodes/TNimbraNode.h"
#include "Nodes/TRENode.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TRef.h"
#include "Shared/UDefaults.h"

class RV_TStandardViewSettings : public QOObject {
    QO_CLASS(RV_TStandardViewSettings, QOObject)
public:
    static constexpr UDefaults::RegistryID kStandardID =
        UDefaults::RegistryID(314); // "RK_StandardViewSettings"
    static constexpr UDefaults::RegistryID kStandardSearchID =
        UDefaults::RegistryID(329); // "StandardSearchViewSettings"

    static RV_TStandardViewSettings* standardViewSettings();
    static RV_TStandardViewSettings* standardSearchViewSettings();
    // -1: a new instance with the new-user defaults (autoreleased); anything else: the shared
    // instance of the standard settings.
    static RV_TStandardViewSettings* standardViewSettingsWithRegID(UDefaults::RegistryID id);
    // Stores the new-user icon and list view settings as the standard settings (314) only.
    static void saveStandardViewSettingsForNewUser();
    // New settings objects (autoreleased) made from the shared standard settings.
    static RV_TListViewSettings* listViewSettingsFromDefaults();
    // The standard icon view settings as they are, and adjusted for one folder (disk images and
    // read-only volumes, Downloads, the cloud drive, the applications folders). `adjusted` (may be
    // null) tells whether the folder is one of those.
    static RV_TIconViewSettings* iconViewSettingsFromDefaults();
    static RV_TIconViewSettings* iconViewSettingsFromDefaultsForNode(const TRENode& node,
                                                                     bool* adjusted = nullptr);
    // Releases both shared instances.
    static void finalize();

    RV_TStandardViewSettings* initForRegID(UDefaults::RegistryID id);

    KFMutableDictionaryRef settings() const { return fSettings.get(); }
    RV_TIconViewSettings* iconViewSettings() const { return fIconViewSettings.get(); }
    RV_TListViewSettings* listViewSettings() const { return fListViewSettings.get(); }
    // Keep a copy, store its dictionary and save.
    void setIconViewSettings(RV_TIconViewSettings* settings);
    void setListViewSettings(RV_TListViewSettings* settings);
    // Stores the whole dictionary under the preference that "SettingsType" names, then
    // synchronizes; nothing is stored when "SettingsType" names no preference. Loading sets
    // "SettingsType" to the preference read. When the store cannot be written the user is told
    // (once for a run of failed saves).
    void save();

private:
    TRef<KFMutableDictionaryRef> fSettings;
    TQORef<RV_TIconViewSettings> fIconViewSettings;
    TQORef<RV_TListViewSettings> fListViewSettings;
};

// Stand-ins for what the node factory and the cloud nodes answer once they exist.
namespace RVStandardViewSettingsSeams {
// The user's standard folder of a type (the node-services folder codes), or nil.
TRENode StandardFolder(OSType folderType);
// Whether the node is the user's applications folder.
bool IsAnApplicationsFolder(const TRENode& node);
// The cloud drive predicates. No cloud account exists on this machine, so each answers false
// unless a test names the nodes it treats as a drive root, as inside the drive or as the live
// drive node through the hooks (a null hook: none).
using NodePredicate = bool (*)(const TRENode&);
struct NimbraTestHooks {
    NodePredicate isOriginalRoot = nullptr;
    NodePredicate isInOriginal = nullptr;
    NodePredicate isLiveNode = nullptr;
};
void SetNimbraTestHooks(const NimbraTestHooks& hooks);
bool NodeIsAnOriginalNimbraRoot(const TRENode& node);
bool NodeIsInOriginalNimbra(const TRENode& node);
bool IsLiveNimbraNode(const TRENode& node);
// The shared searches (Nodes/TMDQueryAliasNode.h): whether the node is one, and whether it is the
// built-in "shared by me" search (looked up without making it).
bool IsSharedSmartSearch(const TRENode& node);
bool SharedByMe(const TRENode& node);
// The name a window shows for the folder: the node's display name.
inline TString DisplayName(const TRENode& node) {
    return node.Name();
}
// Whether the node is a mounted disk image.
inline bool IsDiskImage(const TRENode& node) {
    return node.IsDiskImage();
}
} // namespace RVStandardViewSettingsSeams
