/*
 * Keeps the view settings a folder falls back on, and hands out copies of them, adjusted for
 * special folders where asked. A shared instance is built on first use by initForRegID, which
 * reads the stored dictionary, or the legacy options when none was stored, into an icon and a list
 * settings object. A setter replaces such an object with a copy, writes its dictionary form into
 * fSettings and calls save, which files everything under the preference that the "SettingsType"
 * entry names, so that entry has to be in place first. The functions at the top tell what kind of
 * folder a node is.
 */
#include "Browser/RV_TStandardViewSettings.h"

#include "Nodes/TMDQueryAliasNode.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Nodes/TRENodeFactory.h"
#include "Operations/UAlerts.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Shared/Casts.h"
#include "Shared/RV_TUserDefaults.h"

#include <atomic>
#include <mutex>

QO_DEFINE_CLASS(RV_TStandardViewSettings, QOObject)
QO_END_CLASS

namespace RVStandardViewSettingsSeams {

TRENode StandardFolder(OSType folderType) {
    NodeRef folder = nullptr;
    if (NodeFindFolder(0, folderType, false, &folder) != 0 || !folder) return TRENode();
    return TRENode(folder, false);
}

// The node itself is tested first because StandardFolder may answer nil: without that, a nil node
// could match a folder that was not found.
bool IsAnApplicationsFolder(const TRENode& node) {
    return node && node == StandardFolder(kNodeFolderApplications);
}

namespace {
std::atomic<NodePredicate> sIsOriginalRoot{nullptr};
std::atomic<NodePredicate> sIsInOriginal{nullptr};
std::atomic<NodePredicate> sIsLiveNode{nullptr};

// The hook is loaded once, so the pointer tested is the pointer called even if SetNimbraTestHooks
// stores another in between.
bool Ask(const std::atomic<NodePredicate>& hook, const TRENode& node) {
    NodePredicate predicate = hook.load();
    return predicate && predicate(node);
}
} // namespace

void SetNimbraTestHooks(const NimbraTestHooks& hooks) {
    sIsOriginalRoot.store(hooks.isOriginalRoot);
    sIsInOriginal.store(hooks.isInOriginal);
    sIsLiveNode.store(hooks.isLiveNode);
}

bool NodeIsAnOriginalNimbraRoot(const TRENode& node) {
    return Ask(sIsOriginalRoot, node);
}

bool NodeIsInOriginalNimbra(const TRENode& node) {
    return Ask(sIsInOriginal, node);
}

// A hook, when set, replaces the cloud node's own answer altogether. The two predicates above have
// no such fallback.
bool IsLiveNimbraNode(const TRENode& node) {
    return sIsLiveNode ? Ask(sIsLiveNode, node) : TNimbraNode::IsLiveNimbraNode(node);
}

bool IsSharedSmartSearch(const TRENode& node) {
    return TMDQueryAliasNode::IsSharedSmartSearch(node);
}

bool SharedByMe(const TRENode& node) {
    const TRENode shared = TMDQueryAliasNode::SharedByMe(false);
    return node && shared && node == shared;
}

} // namespace RVStandardViewSettingsSeams

namespace {

using namespace RVStandardViewSettingsSeams;

std::mutex sSharedLock;
RV_TStandardViewSettings* sStandard = nullptr;       // owned; released by finalize
RV_TStandardViewSettings* sStandardSearch = nullptr; // owned; released by finalize

// The lock is held while initForRegID runs, and std::mutex is not recursive, so nothing that
// initForRegID calls may ask for a shared instance. The caller gets a borrowed pointer that must
// not be used after finalize.
RV_TStandardViewSettings* Shared(RV_TStandardViewSettings*& slot, UDefaults::RegistryID id) {
    std::lock_guard<std::mutex> lock(sSharedLock);
    if (!slot) slot = (new RV_TStandardViewSettings)->initForRegID(id);
    return slot;
}

QOMutableDictionary* Mutable(KFMutableDictionaryRef dict) {
    return static_cast<QOMutableDictionary*>(dict);
}

KFDictionaryRef DictionaryValue(KFDictionaryRef dict, const char* key) {
    return cf_cast<KFDictionaryRef>(dict->objectForKey(TString(key).StringRef()));
}

// A mutable shallow copy (owned by the holder).
TRef<KFMutableDictionaryRef> MutableCopy(KFDictionaryRef dict) {
    return TRef<KFMutableDictionaryRef>(TSettingsDict(dict).Dictionary());
}

} // namespace

RV_TStandardViewSettings* RV_TStandardViewSettings::standardViewSettings() {
    return Shared(sStandard, kStandardID);
}

RV_TStandardViewSettings* RV_TStandardViewSettings::standardSearchViewSettings() {
    return Shared(sStandardSearch, kStandardSearchID);
}

RV_TStandardViewSettings* RV_TStandardViewSettings::standardViewSettingsWithRegID(UDefaults::RegistryID id) {
    if (id == UDefaults::kNoPreference) return Autorelease((new RV_TStandardViewSettings)->initForRegID(id));
    return standardViewSettings();
}

// The first setter saves a dictionary with the icon settings alone; the second save holds both
// halves.
void RV_TStandardViewSettings::saveStandardViewSettingsForNewUser() {
    // Only the standard settings take the new-user defaults: a folder's 'icvp' is the record of
    // its whole class, so writing one would give every folder of the class these settings.
    RV_TStandardViewSettings* fresh = standardViewSettingsWithRegID(UDefaults::kNoPreference);
    if (fresh->iconViewSettings()) fresh->setIconViewSettings(fresh->iconViewSettings());
    if (fresh->listViewSettings()) fresh->setListViewSettings(fresh->listViewSettings());
}

RV_TListViewSettings* RV_TStandardViewSettings::listViewSettingsFromDefaults() {
    RV_TListViewSettings* list = standardViewSettings()->listViewSettings();
    return list ? RV_TListViewSettings::settingsFromPList(list->settings()) : nullptr;
}

RV_TIconViewSettings* RV_TStandardViewSettings::iconViewSettingsFromDefaults() {
    RV_TIconViewSettings* standard = standardViewSettings()->iconViewSettings();
    return standard ? RV_TIconViewSettings::settingsFromPList(standard->settings())
                    : RV_TIconViewSettings::defaultSettingsForNewUser();
}

RV_TIconViewSettings* RV_TStandardViewSettings::iconViewSettingsFromDefaultsForNode(const TRENode& node,
                                                                                    bool* adjusted) {
    // A fresh copy, so the changes below do not reach the shared standard settings.
    RV_TIconViewSettings* icon = iconViewSettingsFromDefaults();
    bool changed = false;
    // The volume test and the chain after it are independent, so one node can pass both. 48 and
    // 100 lie within the ranges that RV_TIconViewSettings::checkIntegrity accepts (16 to 512 and 1
    // to 100); a value outside them would make readSettingsForNode discard the whole result.
    if (node.IsVolume() && (IsDiskImage(node) || node.IsOnReadOnlyVolume()) &&
        node != TRENodeFactory::StartupDisk() && !node.IsOnSystemReadOnlyVolume()) {
        icon->setIconSize(48);
        icon->setGridSpacing(100);
        changed = true;
    }
    if (node && node == StandardFolder(kNodeFolderDownloads)) {
        icon->setShowItemInfo(true);
        changed = true;
    } else if (IsLiveNimbraNode(node)) {
        icon->setSortBy('modd');
        changed = true;
    } else if (IsAnApplicationsFolder(node)) {
        icon->setSortBy('dnam');
        changed = true;
    }
    if (adjusted) *adjusted = changed;
    return icon;
}

void RV_TStandardViewSettings::finalize() {
    std::lock_guard<std::mutex> lock(sSharedLock);
    // Each balances the creation in Shared().
    if (sStandard) sStandard->release();
    if (sStandardSearch) sStandardSearch->release();
    // Nulling both pointers lets a later request build a new instance instead of returning a
    // released one.
    sStandard = sStandardSearch = nullptr;
}

// Ends in one of three ways: new-user defaults for no preference, the stored dictionary when the
// preference exists, otherwise the legacy options. Nothing is saved here; in the first and the
// last case the two settings objects enter fSettings when a setter is called.
RV_TStandardViewSettings* RV_TStandardViewSettings::initForRegID(UDefaults::RegistryID id) {
    QOMutableDictionary* dict = QOMutableDictionary::newMutableDictionary();
    fSettings = dict;
    dict->release();
    // No preference borrows the standard name, which is what makes
    // saveStandardViewSettingsForNewUser write to the standard preference.
    const TString& typeKey = UDefaults::StrKey(id == UDefaults::kNoPreference ? kStandardID : id);
    Mutable(fSettings)->setObject_forKey(typeKey.StringRef(), QOSTR("SettingsType"));

    if (id == UDefaults::kNoPreference) {
        fIconViewSettings = RV_TIconViewSettings::defaultSettingsForNewUser();
        fListViewSettings = RV_TListViewSettings::defaultSettingsForNewUser();
        return this;
    }
    if (RV_TUserDefaults::regIDExists(QOClassMsg{}, id)) {
        if (KFDictionaryRef stored = RV_TUserDefaults::dictionaryForRegID(id)) {
            Mutable(fSettings)->setDictionary(stored);
            // The preference the settings were read from is the one they are saved to, whatever
            // the stored dictionary says (one without "SettingsType" would never be saved).
            Mutable(fSettings)->setObject_forKey(typeKey.StringRef(), QOSTR("SettingsType"));
        }
        if (KFDictionaryRef icon = DictionaryValue(fSettings, "IconViewSettings"))
            fIconViewSettings = RV_TIconViewSettings::settingsFromPList(MutableCopy(icon).get());
        // The newest form present wins. With "ExtendedListViewSettingsV2" and "ListViewSettings"
        // both stored, the first is used, since the second lacks the columns that
        // backwardCompatibleSettings drops.
        RV_TListViewSettings* list = nullptr;
        if (KFDictionaryRef extended = DictionaryValue(fSettings, "ExtendedListViewSettingsV2"))
            list = RV_TListViewSettings::settingsFromExtendedSettings(extended);
        else if (KFDictionaryRef older = DictionaryValue(fSettings, "ExtendedListViewSettings"))
            list = RV_TListViewSettings::settingsFromExtendedSettings(older);
        else if (KFDictionaryRef plain = DictionaryValue(fSettings, "ListViewSettings"))
            list = RV_TListViewSettings::settingsFromPList(plain);
        if (list)
            fListViewSettings = RV_TListViewSettings::settingsFromPList(MutableCopy(list->settings()).get());
        // Either object may still be null here because its entry is missing, so users of the two
        // getters test for that.
        return this;
    }
    // Never written: seed from the legacy global options.
    KFDictionaryRef legacy = RV_TUserDefaults::dictionaryForRegID(UDefaults::RegistryID(313));
    // Each half falls back on its own: legacy icon options without list options give converted
    // icon settings and new-user list settings.
    KFDictionaryRef iconOptions = legacy ? DictionaryValue(legacy, "IconViewOptions") : nullptr;
    KFDictionaryRef listOptions = legacy ? DictionaryValue(legacy, "ListViewOptions") : nullptr;
    fIconViewSettings = iconOptions ? RV_TIconViewSettings::settingsFromViewOptions(iconOptions)
                                    : RV_TIconViewSettings::defaultSettingsForNewUser();
    fListViewSettings = listOptions ? RV_TListViewSettings::settingsFromViewOptions(listOptions)
                                    : RV_TListViewSettings::defaultSettingsForNewUser();
    return this;
}

void RV_TStandardViewSettings::setIconViewSettings(RV_TIconViewSettings* settings) {
    if (!settings) return;
    fIconViewSettings = RV_TIconViewSettings::settingsFromPList(settings->settings());
    Mutable(fSettings)->setObject_forKey(fIconViewSettings->settings(), QOSTR("IconViewSettings"));
    save();
}

void RV_TStandardViewSettings::setListViewSettings(RV_TListViewSettings* settings) {
    if (!settings) return;
    // The list is stored twice, as a plain form with the base columns and as the extended form,
    // which initForRegID prefers when it reads them back.
    TAutoRef<KFDictionaryRef> compatible(
        RV_TListViewSettings::backwardCompatibleSettings(settings->settings()));
    TAutoRef<KFDictionaryRef> extended(RV_TListViewSettings::extendedSettings(settings->settings()));
    fListViewSettings = RV_TListViewSettings::settingsFromPList(settings->settings());
    Mutable(fSettings)->setObject_forKey(compatible.get(), QOSTR("ListViewSettings"));
    Mutable(fSettings)->setObject_forKey(extended.get(), QOSTR("ExtendedListViewSettingsV2"));
    save();
}

void RV_TStandardViewSettings::save() {
    KFStringRef type = cf_cast<KFStringRef>(fSettings->objectForKey(QOSTR("SettingsType")));
    const UDefaults::RegistryID id =
        type ? UDefaults::GetRegistryID(TString(type)) : UDefaults::kNoPreference;
    if (id == UDefaults::kNoPreference) return;
    // The store is given a copy of the top-level dictionary, so keys set in fSettings afterwards
    // do not change what was handed over.
    TAutoRef<KFDictionaryRef> copy(static_cast<KFDictionaryRef>(fSettings->copy()));
    RV_TUserDefaults::setDictionary_forRegID(copy.get(), id);
    // Settings that do not reach the disk are lost at exit: the user is told, once for a run of
    // failed saves (the store goes on trying to write them).
    static std::atomic<bool> sFailureTold{false};
    // exchange returns the earlier value: a first failure finds false and shows the alert, a
    // second finds true and stays quiet, and a success arms it again. The flag is shared by all
    // instances.
    if (RV_TUserDefaults::synchronize(QOClassMsg{}))
        sFailureTold.store(false, std::memory_order_relaxed);
    else if (!sFailureTold.exchange(true, std::memory_order_relaxed))
        UAlerts::DisplayStdError(LocalizedStringOrKey(KFSTR("VS_NOT_SAVED")),
                                 LocalizedStringOrKey(KFSTR("VS_NOT_SAVED_WHY")));
}
