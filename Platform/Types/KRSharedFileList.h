// The registry's shared file lists: named lists of Boolean settings shared by every process of
// the user that shows a sidebar (which categories of volumes are shown, which parts of the
// network browser), and their special items.
//
// A list is a preference domain of Platform/Defaults named by the list (the file
// `$XDG_CONFIG_HOME/rovan/<list>.plist`), so a write in one process is seen by every other: at
// once by every list object of this process, and by other processes as soon as the domain's file
// reaches them (a fraction of a second; a distributed notification posted after the write finds
// it there, since a post writes every domain first).
//
// - A list is created with the values a user expects written into it, key by key, where a key is
//   unset or holds no Boolean: a reader that takes an unset key as false would otherwise hide
//   every volume. The favourite volumes: hard disks, removable, ejectable volumes, the network
//   and the cloud services shown, the computer not, no exceptions; the network browser: connected
//   servers and Brelin computers shown.
// - Properties are Booleans. A stored value that is no Boolean (another program's damage) reads
//   as the key's creation value and is replaced by it at the next creation; a non-Boolean write
//   is refused.
// - kKRSharedFileListDidChangeNotification is posted on the default local centre, object the
//   list's name (the constant below), after a write of this process that changed a value (on the
//   writing thread), and on the main run loop after another process changed the list's file.
//
// Every function may be called on any thread.
#pragma once

#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOObject.h"

#include <cstdint>

class QOString;
class QOPreferencesDomain;

using OSType = uint32_t;

// The lists.
extern QOString* const kKRSharedFileListFavoriteVolumes; // "com.meridane.sharedfilelist.FavoriteVolumes"
extern QOString* const kKRSharedFileListNetworkBrowser;  // "com.meridane.sharedfilelist.NetworkBrowser"

// Keys of the favourite volumes.
extern QOString* const kKRSharedFileListVolumesComputerVisible;          // "ComputerVisible"
extern QOString* const kKRSharedFileListVolumesNetworkVisible;           // "NetworkVisible"
extern QOString* const kKRSharedFileListVolumesShowHardDrives;           // "ShowHardDrives"
extern QOString* const kKRSharedFileListVolumesShowHardDrivesExceptions; // "ShowHardDrivesExceptions"
extern QOString* const kKRSharedFileListVolumesShowEjectableVolumes;     // "ShowEjectableVolumes"
extern QOString* const
    kKRSharedFileListVolumesShowEjectableVolumesExceptions;          // "ShowEjectableVolumesExceptions"
extern QOString* const kKRSharedFileListVolumesShowRemovableVolumes; // "ShowRemovableVolumes"
extern QOString* const
    kKRSharedFileListVolumesShowRemovableVolumesExceptions;       // "ShowRemovableVolumesExceptions"
extern QOString* const kKRSharedFileListVolumesShowCloudServices; // "com.meridane.rovan.showcloudservices"

// Keys of the network browser.
extern QOString* const kGSBrowserPreferencesConnectedEnabled; // "ConnectedEnabled"
extern QOString* const kGSBrowserPreferencesBrelinEnabled;    // "BrelinEnabled"

// Posted when a list's values changed (above); the object is the list's name.
extern QOString* const kKRSharedFileListDidChangeNotification; // "KRSharedFileListDidChangeNotification"

class QOSharedFileList final : public QOObject {
    QO_CLASS(QOSharedFileList, QOObject)
public:
    QOSharedFileList* initWithName(QOString* name);
    // The list's name: one of the constants above.
    QOString* name() const { return fName; }
    // The list's domain as the preference library answers it now.
    QOPreferencesDomain* domain() const;

private:
    QOString* fName = nullptr; // immortal
};

// An item of a list: the favourite volumes' special items, the computer ('root') and the
// network ('teng'). They are no files, so they carry no bookmark data.
class QOSharedFileListItem final : public QOObject {
    QO_CLASS(QOSharedFileListItem, QOObject)
public:
    QOSharedFileListItem* initWithCode(OSType code);
    OSType code() const { return fCode; }

private:
    OSType fCode = 0;
};

using KRSharedFileListRef = const QOSharedFileList*;
using KRSharedFileListItemRef = const QOSharedFileListItem*;

// A new reference (+1) to the list of the name, with its creation values written where they are
// missing; null for a name that is no list. A list whose domain cannot be had (no preference
// folder) is still answered: it reads as its creation values and ignores writes.
KRSharedFileListRef KRSharedFileListCreate(KFStringRef listName);

// The value of a property (+1): kKFBooleanTrue or kKFBooleanFalse for the list's keys (their
// creation value when unset or damaged); null for a key the list does not have, a null list or
// key.
KFTypeRef KRSharedFileListCopyProperty(KRSharedFileListRef list, KFStringRef key);
// Stores a Boolean under one of the list's keys. 0, or kKRSharedFileListParamErr for a null
// list, an unknown key or a value that is no Boolean, or kKRSharedFileListWriteErr when the
// preference library refused it (a value the administrator forces).
int32_t KRSharedFileListSetProperty(KRSharedFileListRef list, KFStringRef key, KFTypeRef value);

inline constexpr int32_t kKRSharedFileListParamErr = -50;
inline constexpr int32_t kKRSharedFileListWriteErr = -61;

// The items of the list (+1), in order: the computer and the network for the favourite volumes,
// none for the network browser. `*outSeed` (when given) is the list domain's generation, which
// moves whenever a value changes.
KFArrayRef KRSharedFileListCopySnapshot(KRSharedFileListRef list, uint64_t* outSeed);
// An item's bookmark data (+1): null, as the special items have none.
KFDataRef KRSharedFileListItemCopyBookmarkData(KRSharedFileListItemRef item);
// The URL an item stands for (+1): "x-rovan:Computer" for the computer, "x-rovan:Network" for
// the network. The flags (no user interaction 1, no mounting 2) are accepted; nothing here
// interacts or mounts. Null, with `*outError` (when given, +1) an error, for a null item.
KFURLRef KRSharedFileListItemCopyResolvedURL(KRSharedFileListItemRef item, uint32_t flags,
                                             KFErrorRef* outError);
