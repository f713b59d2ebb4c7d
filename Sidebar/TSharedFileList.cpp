/*
 * Reads and writes boolean properties of the registry's shared file lists and wraps single list
 * items as platform objects. TVolumeSharedFileList turns a category or special-item code into a
 * property key and passes it to the process's favourite-volumes list; a code without a key leaves
 * the list untouched. That list is made on first use, dropped by Finalize and made again by a
 * later Instance call. The lists behind TSharedFileList's own statics stay open for the life of
 * the process.
 */
#include "Sidebar/TSharedFileList.h"

#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOString.h"

#include <memory>

KFStringRef const TVolumeSharedFileList::kSidebarShowCloudStorageCategoryKey =
    kKRSharedFileListVolumesShowCloudServices;

namespace {

// Owns the list that Instance hands out by reference, so such a reference must not be kept across
// Finalize.
std::unique_ptr<TSharedFileList> gVolumeSharedFileList;

} // namespace

TSharedFileList::TSharedFileList(KFStringRef listName) : fList(KRSharedFileListCreate(listName)) {}

TSharedFileList::~TSharedFileList() {
    // Balances KRSharedFileListCreate.
    if (fList) KFRelease(fList);
}

bool TSharedFileList::GetBoolProperty(KFStringRef key, bool defaultValue) const {
    if (!fList) return defaultValue;
    KFTypeRef value = KRSharedFileListCopyProperty(fList, key);
    if (!value) return defaultValue;
    // Compares identity with the true constant. A property that is set to anything else reads as
    // false, not as the default.
    const bool result = value == kKFBooleanTrue;
    KFRelease(value);
    return result;
}

int32_t TSharedFileList::SetBoolProperty(KFStringRef key, bool value) const {
    if (!fList) return 0;
    return KRSharedFileListSetProperty(fList, key, value ? kKFBooleanTrue : kKFBooleanFalse);
}

TSharedFileList& TSharedFileList::FavoriteVolumesForCloudStorage() {
    // Held by pointer so that no destructor runs at process exit. It opens the same list name as
    // TVolumeSharedFileList::Instance but has its own reference, which Finalize does not touch.
    static TSharedFileList* const sList = new TSharedFileList(kKRSharedFileListFavoriteVolumes);
    return *sList;
}

TSharedFileList& TSharedFileList::NetworkBrowser() {
    static TSharedFileList* const sList = new TSharedFileList(kKRSharedFileListNetworkBrowser);
    return *sList;
}

TSharedFileList& TVolumeSharedFileList::Instance() {
    if (!gVolumeSharedFileList)
        gVolumeSharedFileList = std::make_unique<TSharedFileList>(kKRSharedFileListFavoriteVolumes);
    return *gVolumeSharedFileList;
}

void TVolumeSharedFileList::Finalize() {
    gVolumeSharedFileList.reset();
}

namespace {

// These two keys are also reached through KeyForCategory: 'root' shares its key with 'SDB1' and
// 'teng' with 'SDB4', so a write by either route changes what the other reads.
KFStringRef KeyForSpecialVolumeItem(uint32_t code) {
    switch (code) {
    case 'root':
        return kKRSharedFileListVolumesComputerVisible;
    case 'teng':
        return kKRSharedFileListVolumesNetworkVisible;
    default:
        return nullptr;
    }
}

} // namespace

bool TVolumeSharedFileList::GetVisibilityForSpecialVolumeItem(uint32_t code, bool defaultValue) {
    KFStringRef key = KeyForSpecialVolumeItem(code);
    return key ? Instance().GetBoolProperty(key, defaultValue) : defaultValue;
}

void TVolumeSharedFileList::SetVisibilityForSpecialVolumeItem(uint32_t code, bool visible) {
    if (KFStringRef key = KeyForSpecialVolumeItem(code)) Instance().SetBoolProperty(key, visible);
}

KFStringRef TVolumeSharedFileList::KeyForCategory(uint32_t category) {
    switch (category) {
    case 'SDB1':
        return kKRSharedFileListVolumesComputerVisible;
    case 'SDB2':
        return kKRSharedFileListVolumesShowHardDrives;
    case 'SDB4':
        return kKRSharedFileListVolumesNetworkVisible;
    case 'SDB6':
        return kKRSharedFileListVolumesShowEjectableVolumes;
    case 'SD10':
        return kKRSharedFileListVolumesShowRemovableVolumes;
    case 'SD30':
        return kSidebarShowCloudStorageCategoryKey;
    default:
        return nullptr;
    }
}

KFStringRef TVolumeSharedFileList::ExceptionsKeyForCategory(uint32_t category) {
    switch (category) {
    case 'SDB2':
        return kKRSharedFileListVolumesShowHardDrivesExceptions;
    case 'SDB6':
        return kKRSharedFileListVolumesShowEjectableVolumesExceptions;
    case 'SD10':
        return kKRSharedFileListVolumesShowRemovableVolumesExceptions;
    default:
        return nullptr;
    }
}

void TVolumeSharedFileList::ModifyVolumesListMask(uint32_t category, bool visible) {
    if (KFStringRef key = KeyForCategory(category)) Instance().SetBoolProperty(key, visible);
}

// An empty vector gives (true, false). A category without a key, or with its property unset,
// counts as not visible: with 'SDB2' true and 'SD30' unset, the pair {'SDB2', 'SD30'} gives false
// for the first value.
std::pair<bool, bool> TVolumeSharedFileList::GetVolumeListMask(const std::vector<uint32_t>& categories) {
    bool allVisible = true, anyException = false;
    TSharedFileList& list = Instance();
    for (uint32_t category : categories) {
        if (allVisible) {
            KFStringRef key = KeyForCategory(category);
            allVisible = key ? list.GetBoolProperty(key, false) : false;
        }
        // The search for exceptions goes on after allVisible has turned false, because the two
        // answers are independent. It stops reading at the first exception found.
        if (!anyException)
            if (KFStringRef key = ExceptionsKeyForCategory(category))
                anyException = list.GetBoolProperty(key, false);
    }
    return {allVisible, anyException};
}

TQORef<QOURL> TSharedFileListItem::CopyUrl(KRSharedFileListItemRef item) {
    // The lists' items here are the special ones, which carry no bookmark data: their resolved URL,
    // asked without interaction or mounting.
    if (KFDataRef bookmark = KRSharedFileListItemCopyBookmarkData(item)) KFRelease(bookmark);
    KFURLRef url = KRSharedFileListItemCopyResolvedURL(item, 3, nullptr);
    // The Copy call's reference is taken over here, so there is no separate release. A null URL
    // becomes an empty reference, which displayName turns into an empty string.
    return AdoptQORef(const_cast<QOURL*>(url));
}

QO_DEFINE_CLASS(RV_TQOSharedFileListItem, QOObject)
QO_END_CLASS

RV_TQOSharedFileListItem* RV_TQOSharedFileListItem::initWithSFLItem(KRSharedFileListItemRef item) {
    fItem = TQORef<QOSharedFileListItem>(const_cast<QOSharedFileListItem*>(item));
    return this;
}

TString RV_TQOSharedFileListItem::displayName() const {
    if (TQORef<QOURL> address = url()) return TString(address->absoluteString());
    return TString();
}

TQORef<QOURL> RV_TQOSharedFileListItem::url() const {
    return fItem ? TSharedFileListItem::CopyUrl(fItem.get()) : TQORef<QOURL>();
}

QOImage* RV_TQOSharedFileListItem::iconAsImage() const {
    // The special items have no icon of their own; the sidebar draws its symbols for them.
    return nullptr;
}
