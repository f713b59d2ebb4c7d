// The registry's shared file lists as the sidebar reads and writes them: the favourite volumes
// (which device categories are shown, the computer and the network items) and the network
// browser (connected servers, Brelin computers). They are shared with every process that shows a
// sidebar; a list that cannot be created reads as its defaults and ignores writes.
//
// Main thread.
#pragma once

#include "Platform/Types/KRSharedFileList.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <cstdint>
#include <utility>
#include <vector>

class QOImage;
class QOURL;

class TSharedFileList {
public:
    explicit TSharedFileList(KFStringRef listName);
    ~TSharedFileList();
    TSharedFileList(const TSharedFileList&) = delete;
    TSharedFileList& operator=(const TSharedFileList&) = delete;

    // The list (null when it was not created).
    KRSharedFileListRef Get() const { return fList; }
    // The default when the list is null or the property unset; else whether it is true.
    bool GetBoolProperty(KFStringRef key, bool defaultValue) const;
    // The library's status (0 when the list is null).
    int32_t SetBoolProperty(KFStringRef key, bool value) const;

    // The lists opened once per process and never closed: the favourite volumes for the cloud
    // storage key, and the network browser.
    static TSharedFileList& FavoriteVolumesForCloudStorage();
    static TSharedFileList& NetworkBrowser();

private:
    KRSharedFileListRef fList = nullptr; // owned: the Create's reference, released in the destructor
};

class TVolumeSharedFileList {
public:
    // The favourite-volumes list key of the cloud storage providers' category.
    static KFStringRef const kSidebarShowCloudStorageCategoryKey;

    // The process's favourite-volumes list, made on first use; Finalize ends it (the model's
    // destructor).
    static TSharedFileList& Instance();
    static void Finalize();

    // The special volume items ('root' the computer, 'teng' the network); other codes address no
    // key: the default, and nothing written.
    static bool GetVisibilityForSpecialVolumeItem(uint32_t code, bool defaultValue);
    static void SetVisibilityForSpecialVolumeItem(uint32_t code, bool visible);
    // Writes a category's key (no key: nothing).
    static void ModifyVolumesListMask(uint32_t category, bool visible);
    // (all visible, any exception) of the categories.
    static std::pair<bool, bool> GetVolumeListMask(const std::vector<uint32_t>& categories);
    // The key and the exceptions key of a category (null for none).
    static KFStringRef KeyForCategory(uint32_t category);
    static KFStringRef ExceptionsKeyForCategory(uint32_t category);
};

class TSharedFileListItem {
public:
    // The URL an item stands for: its bookmark data's stored URL string when there is one, else
    // its resolved URL, asked without interaction or mounting.
    static TQORef<QOURL> CopyUrl(KRSharedFileListItemRef item);
};

// A platform object wrapping one list item.
class RV_TQOSharedFileListItem : public QOObject {
    QO_CLASS(RV_TQOSharedFileListItem, QOObject)
public:
    RV_TQOSharedFileListItem* initWithSFLItem(KRSharedFileListItemRef item);
    KRSharedFileListItemRef item() const { return fItem.get(); }
    TString displayName() const;
    TQORef<QOURL> url() const;
    QOImage* iconAsImage() const;

protected:
    ~RV_TQOSharedFileListItem() override = default;

private:
    TQORef<QOSharedFileListItem> fItem;
};
