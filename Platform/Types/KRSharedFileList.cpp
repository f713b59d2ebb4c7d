/*
 * Serves a fixed table of named lists, whose Boolean settings live in the preference domain of the
 * same name and whose items are constant codes. Creating a list checks the name, starts listening
 * for changes by other processes and fills in missing settings; later calls look the name up in
 * the table again and go to the domain. Local changes and those of other processes end in the same
 * notification, with the list's name as its object. A process hears of outside changes only after
 * it has created a list.
 */
#include "Platform/Types/KRSharedFileList.h"

#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

namespace {
QOString* Const(const char* text) {
    return QOConstantString::Make(text, std::char_traits<char>::length(text));
}
} // namespace

// These globals are filled by a function call at startup, so a static initializer in another
// source file may run earlier and find them null. The texts of the setting keys are what the
// preferences are stored under: changing one would leave values already saved unread.
QOString* const kKRSharedFileListFavoriteVolumes = Const("com.meridane.sharedfilelist.FavoriteVolumes");
QOString* const kKRSharedFileListNetworkBrowser = Const("com.meridane.sharedfilelist.NetworkBrowser");

QOString* const kKRSharedFileListVolumesComputerVisible = Const("ComputerVisible");
QOString* const kKRSharedFileListVolumesNetworkVisible = Const("NetworkVisible");
QOString* const kKRSharedFileListVolumesShowHardDrives = Const("ShowHardDrives");
QOString* const kKRSharedFileListVolumesShowHardDrivesExceptions = Const("ShowHardDrivesExceptions");
QOString* const kKRSharedFileListVolumesShowEjectableVolumes = Const("ShowEjectableVolumes");
QOString* const kKRSharedFileListVolumesShowEjectableVolumesExceptions =
    Const("ShowEjectableVolumesExceptions");
QOString* const kKRSharedFileListVolumesShowRemovableVolumes = Const("ShowRemovableVolumes");
QOString* const kKRSharedFileListVolumesShowRemovableVolumesExceptions =
    Const("ShowRemovableVolumesExceptions");
QOString* const kKRSharedFileListVolumesShowCloudServices = Const("com.meridane.rovan.showcloudservices");

QOString* const kGSBrowserPreferencesConnectedEnabled = Const("ConnectedEnabled");
QOString* const kGSBrowserPreferencesBrelinEnabled = Const("BrelinEnabled");

// Posted with the list's name string from the table as its object, not a list reference, so one
// notification serves all list objects of that name.
QOString* const kKRSharedFileListDidChangeNotification = Const("KRSharedFileListDidChangeNotification");

QO_DEFINE_CLASS(QOSharedFileList, QOObject)
QO_END_CLASS
QO_DEFINE_CLASS(QOSharedFileListItem, QOObject)
QO_END_CLASS

namespace {

// creationValue is used twice: it is written when a list is created with the key unset, and it is
// the answer when a read finds no Boolean.
struct ListKey {
    QOString* key;
    bool creationValue;
};

// The name is also the preference domain and the notification's object. Keys not listed here are
// refused, and items appear in a snapshot in this order.
struct ListKind {
    QOString* name;
    std::vector<ListKey> keys;
    std::vector<OSType> items;
};

// Built at first use: the keys' globals are set by then. Immortal: the node layer's threads read
// it also while the process exits.
const std::vector<ListKind>& Kinds() {
    // A key added here is at once created, readable and settable. A new item code also needs its
    // URL in KRSharedFileListItemCopyResolvedURL, which otherwise fails with EINVAL. KindNamed and
    // KeyOf hand out pointers into these vectors, so they must not change once built.
    static const std::vector<ListKind>* const sKinds = new std::vector<ListKind>{
        {kKRSharedFileListFavoriteVolumes,
         {
             {kKRSharedFileListVolumesComputerVisible, false},
             {kKRSharedFileListVolumesNetworkVisible, true},
             {kKRSharedFileListVolumesShowHardDrives, true},
             {kKRSharedFileListVolumesShowHardDrivesExceptions, false},
             {kKRSharedFileListVolumesShowEjectableVolumes, true},
             {kKRSharedFileListVolumesShowEjectableVolumesExceptions, false},
             {kKRSharedFileListVolumesShowRemovableVolumes, true},
             {kKRSharedFileListVolumesShowRemovableVolumesExceptions, false},
             {kKRSharedFileListVolumesShowCloudServices, true},
         },
         {'root', 'teng'}},
        {kKRSharedFileListNetworkBrowser,
         {
             {kGSBrowserPreferencesConnectedEnabled, true},
             {kGSBrowserPreferencesBrelinEnabled, true},
         },
         {}},
    };
    return *sKinds;
}

// Compares pointers first, then text, so a caller's own string with the same characters matches
// too. The result points into the table and stays valid for the life of the process.
const ListKind* KindNamed(const QOString* name) {
    if (!name) return nullptr;
    for (const ListKind& kind : Kinds())
        if (kind.name == name || kind.name->isEqualToString(name)) return &kind;
    return nullptr;
}

const ListKey* KeyOf(const ListKind& kind, const QOString* key) {
    if (!key) return nullptr;
    for (const ListKey& k : kind.keys)
        if (k.key == key || k.key->isEqualToString(key)) return &k;
    return nullptr;
}

// Null counts as no Boolean, which lets callers pass a missing preference straight in.
bool IsBoolean(const QOObject* value) {
    return value && value->isKindOfClass(QOBoolean::Class());
}

QOLogRef SharedFileListLog() {
    static QOLogRef const sLog = QOLogCreate("com.meridane.RovanKit", "SharedFileList");
    return sLog;
}

// Another process's change of a list's file reaches this process as the preference library's
// announcement for the domain, on the main run loop; it is told to the list's observers there.
void ObserveOtherProcesses() {
    static std::once_flag sOnce;
    // Registered once per process however many lists are created; otherwise one outside change
    // would be announced several times.
    std::call_once(sOnce, [] {
        QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
            kQOPreferencesDidChangeNotification, QOPreferences::library(), [](QONotification* note) {
                QODictionary* info = note->userInfo();
                QOObject* domain = info ? info->objectForKey(kQOPreferencesDomainKey) : nullptr;
                if (!domain || !domain->isKindOfClass(QOString::Class())) return;
                // The announcement covers any preference domain; one that is not a list in the
                // table finds no kind and is ignored.
                if (const ListKind* kind = KindNamed(static_cast<QOString*>(domain)))
                    QONotificationCenter::defaultCenter()->postNotificationName_object(
                        kKRSharedFileListDidChangeNotification, kind->name);
            });
    });
}

// Writes the creation values of the keys that are unset or hold no Boolean. The file is read
// again first, so that a value another process wrote a moment ago is not taken for a missing one.
void WriteCreationValues(const ListKind& kind, QOPreferencesDomain* domain) {
    auto missing = [&] {
        for (const ListKey& k : kind.keys)
            if (!IsBoolean(domain->objectForKey(k.key))) return true;
        return false;
    };
    // In the usual case all values are present, and the reload and the write are both skipped.
    if (!missing()) return;
    domain->reloadNow();
    for (const ListKey& k : kind.keys) {
        QOObject* value = domain->objectForKey(k.key);
        // Tested again after the reload, so a value that has just arrived from another process is
        // kept.
        if (IsBoolean(value)) continue;
        // Only a value of the wrong type is logged; an unset key is normal for a list's first use.
        if (value)
            QOLogError(SharedFileListLog(), "The shared file list " + kind.name->utf8() +
                                                " held no Boolean under " + k.key->utf8() +
                                                "; it is set to its first value again");
        // No change notification is posted here: KRSharedFileListCopyProperty already answered the
        // creation value for such a key, so readers see no difference.
        domain->setObject_forKey(QOBoolean::From(k.creationValue), k.key);
    }
    // Written now rather than in a moment, when a choice another process makes meanwhile would
    // be replaced by them.
    domain->synchronize();
}

} // namespace

QOSharedFileList* QOSharedFileList::initWithName(QOString* name) {
    fName = name;
    return this;
}

// Looked up by name on each call, so two list objects with the same name share their settings.
QOPreferencesDomain* QOSharedFileList::domain() const {
    return QOPreferencesDomain::domainNamed(fName);
}

QOSharedFileListItem* QOSharedFileListItem::initWithCode(OSType code) {
    fCode = code;
    return this;
}

// An unknown name gives null. The list takes the table's own name string, not the caller's.
// Without a domain the list is still returned, and its reads answer the creation values. The
// caller owns the result.
KRSharedFileListRef KRSharedFileListCreate(KFStringRef listName) {
    const ListKind* kind = KindNamed(listName);
    if (!kind) return nullptr;
    ObserveOtherProcesses();
    QOSharedFileList* list = (new QOSharedFileList)->initWithName(kind->name);
    if (QOPreferencesDomain* domain = list->domain()) WriteCreationValues(*kind, domain);
    return list;
}

KFTypeRef KRSharedFileListCopyProperty(KRSharedFileListRef list, KFStringRef key) {
    if (!list || !key) return nullptr;
    const ListKind* kind = KindNamed(list->name());
    const ListKey* k = kind ? KeyOf(*kind, key) : nullptr;
    if (!k) return nullptr;
    QOPreferencesDomain* domain = list->domain();
    QOObject* value = domain ? domain->objectForKey(k->key) : nullptr;
    // An unset or mistyped value reads as its creation value: ShowHardDrives gives true,
    // ComputerVisible false.
    if (!IsBoolean(value)) value = QOBoolean::From(k->creationValue);
    // Retained because the caller owns what a Copy function returns.
    return value->retain();
}

// Accepts only a Boolean for a key in the list's table; anything else is a parameter error and
// leaves the domain untouched.
int32_t KRSharedFileListSetProperty(KRSharedFileListRef list, KFStringRef key, KFTypeRef value) {
    if (!list || !key || !IsBoolean(value)) return kKRSharedFileListParamErr;
    const ListKind* kind = KindNamed(list->name());
    const ListKey* k = kind ? KeyOf(*kind, key) : nullptr;
    if (!k) return kKRSharedFileListParamErr;
    QOPreferencesDomain* domain = list->domain();
    if (!domain) return kKRSharedFileListWriteErr;
    QOObject* before = domain->objectForKey(k->key);
    // Worked out before the write replaces the old value. An unset key counts as changed even if
    // the new value equals its creation value: setting ShowHardDrives to true for the first time
    // is announced, though it already read as true.
    const bool changed = !IsBoolean(before) || static_cast<QOBoolean*>(before)->boolValue() !=
                                                   static_cast<const QOBoolean*>(value)->boolValue();
    // A refused write returns before the notification, so observers are not told of a value that
    // was not stored.
    if (!domain->setObject_forKey(value, k->key)) return kKRSharedFileListWriteErr;
    if (changed)
        QONotificationCenter::defaultCenter()->postNotificationName_object(
            kKRSharedFileListDidChangeNotification, kind->name);
    return 0;
}

// The items come from the table and do not vary with the settings; the seed is the domain's
// generation, or 0 if there is no list or no domain. A list without items gives an empty array,
// not null.
KFArrayRef KRSharedFileListCopySnapshot(KRSharedFileListRef list, uint64_t* outSeed) {
    if (outSeed) *outSeed = 0;
    if (!list) return nullptr;
    const ListKind* kind = KindNamed(list->name());
    QOMutableArray* items = QOMutableArray::newMutableArray(kind ? kind->items.size() : 0);
    if (kind) {
        for (OSType code : kind->items) {
            QOSharedFileListItem* item = (new QOSharedFileListItem)->initWithCode(code);
            items->addObject(item);
            // The array holds its own reference, so the one from new is given up here.
            item->release();
        }
    }
    if (outSeed)
        if (QOPreferencesDomain* domain = list->domain()) *outSeed = domain->generation();
    return items;
}

// The items are plain codes with no bookmark behind them, so the answer is null for each.
KFDataRef KRSharedFileListItemCopyBookmarkData(KRSharedFileListItemRef) {
    return nullptr;
}

KFURLRef KRSharedFileListItemCopyResolvedURL(KRSharedFileListItemRef item, uint32_t, KFErrorRef* outError) {
    // Cleared first so that a caller's old error does not survive a successful call.
    if (outError) *outError = nullptr;
    const char* text = !item                    ? nullptr
                       : item->code() == 'root' ? "x-rovan:Computer"
                       : item->code() == 'teng' ? "x-rovan:Network"
                                                : nullptr;
    // Reached for a null item as well as for a code with no URL; the caller owns the error made
    // here.
    if (!text) {
        if (outError) *outError = KFErrorCreate(QOPOSIXErrorDomain, EINVAL, nullptr);
        return nullptr;
    }
    QOURL* url = QOURL::URLWithString(QOString::stringWithUTF8String(text));
    return url ? static_cast<KFURLRef>(url->retain()) : nullptr;
}
