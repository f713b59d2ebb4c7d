#include "Browser/RV_TViewSettingsRecords.h"

#include "Browser/StandardViewOptions.h"
#include "Nodes/RENodeViewOptions.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Casts.h"

QO_DEFINE_CLASS(RV_TIconViewSettings, QOObject)
QO_END_CLASS
QO_DEFINE_CLASS(RV_TListViewSettings, QOObject)
QO_END_CLASS

namespace {

TRef<KFMutableDictionaryRef> DeepMutableCopy(KFDictionaryRef plist) {
    TSettingsDict copy;
    TSettingsDict::CopyInto(plist, copy);
    return TRef<KFMutableDictionaryRef>(copy.Dictionary());
}

QOMutableDictionary* Mutable(KFMutableDictionaryRef dict) {
    return static_cast<QOMutableDictionary*>(dict);
}

void Set(KFMutableDictionaryRef dict, const char* key, const QOObject* value) {
    Mutable(dict)->setObject_forKey(value, TString(key).StringRef());
}

double ReadDouble(KFDictionaryRef dict, const char* key) {
    KFNumberRef number = dict ? cf_cast<KFNumberRef>(dict->objectForKey(TString(key).StringRef())) : nullptr;
    return number ? number->doubleValue() : 0;
}

bool ReadBool(KFDictionaryRef dict, const char* key) {
    QONumber* number = dict ? qo_cast<QONumber>(dict->objectForKey(TString(key).StringRef())) : nullptr;
    return number && number->boolValue();
}

// An owned new dictionary held by a TRef.
TRef<KFMutableDictionaryRef> NewDictionary() {
    QOMutableDictionary* dict = QOMutableDictionary::newMutableDictionary();
    TRef<KFMutableDictionaryRef> result(dict);
    dict->release();
    return result;
}

} // namespace

// -- RV_TIconViewSettings

RV_TIconViewSettings* RV_TIconViewSettings::settingsFromPList(KFDictionaryRef plist) {
    if (!plist) return nullptr;
    return Autorelease((new RV_TIconViewSettings)->initWithPList(plist));
}

RV_TIconViewSettings*
RV_TIconViewSettings::settingsFromBrowserSettings(const Browser::IIconBrowserSettings* record) {
    return Autorelease((new RV_TIconViewSettings)->initWithIconBrowserSettings(record));
}

RV_TIconViewSettings* RV_TIconViewSettings::defaultSettingsForNewUser() {
    TRef<KFMutableDictionaryRef> d = NewDictionary();
    Set(d, "viewOptionsVersion", QONumber::numberWithUnsignedLongLong(1));
    Set(d, "iconSize", QONumber::numberWithDouble(64));
    Set(d, "gridSpacing", QONumber::numberWithDouble(54));
    Set(d, "gridOffsetX", QONumber::numberWithDouble(0));
    Set(d, "gridOffsetY", QONumber::numberWithDouble(0));
    Set(d, "textSize", QONumber::numberWithDouble(12));
    Set(d, "labelOnBottom", QOBoolean::True());
    Set(d, "showItemInfo", QOBoolean::False());
    Set(d, "showIconPreview", QOBoolean::True());
    Set(d, "arrangeBy", SortByToIdentifier('none', 'none'));
    Set(d, "backgroundType", QONumber::numberWithInt(0));
    Set(d, "backgroundColorRed", QONumber::numberWithDouble(1));
    Set(d, "backgroundColorGreen", QONumber::numberWithDouble(1));
    Set(d, "backgroundColorBlue", QONumber::numberWithDouble(1));
    return settingsFromPList(d.get());
}

RV_TIconViewSettings* RV_TIconViewSettings::settingsFromViewOptions(KFDictionaryRef options) {
    Browser::TIconBrowserSettings record;
    TSettingsDict(options) >> record;
    return settingsFromBrowserSettings(&record);
}

RV_TIconViewSettings* RV_TIconViewSettings::initWithPList(KFDictionaryRef plist) {
    fSettings = DeepMutableCopy(plist);
    if (!fSettings) fSettings = NewDictionary();
    return this;
}

RV_TIconViewSettings*
RV_TIconViewSettings::initWithIconBrowserSettings(const Browser::IIconBrowserSettings* record) {
    fSettings = NewDictionary();
    KFMutableDictionaryRef d = fSettings.get();
    Set(d, "viewOptionsVersion", QONumber::numberWithUnsignedLongLong(1));
    Set(d, "iconSize", QONumber::numberWithInt(static_cast<int32_t>(record->GetDefaultIconSize())));
    Set(d, "gridSpacing", QONumber::numberWithUnsignedLongLong(record->GetDefaultGridSpacing()));
    Set(d, "gridOffsetX", QONumber::numberWithDouble(record->GetGridOffset().x));
    Set(d, "gridOffsetY", QONumber::numberWithDouble(record->GetGridOffset().y));
    Set(d, "textSize", QONumber::numberWithShort(record->FontSize()));
    Set(d, "labelOnBottom", QOBoolean::From(record->GetPropertiesLocation() == 'botm'));
    Set(d, "showItemInfo", QOBoolean::From(record->GetViewMoreInfo()));
    Set(d, "showIconPreview", QOBoolean::From(record->GetShowIconThumbnails()));
    Set(d, "arrangeBy", SortByToIdentifier(record->GetIconSortBy(), 'none'));
    RGBColor colour;
    TRENode picture;
    unsigned char flags = 0;
    int type = 0;
    if (record->GetBackgroundColor(colour))
        type = 1;
    else if (record->GetBackgroundPicture(picture, flags))
        type = 2;
    Set(d, "backgroundType", QONumber::numberWithInt(type));
    const TColor components = FromRGBColor(colour, 1);
    Set(d, "backgroundColorRed", QONumber::numberWithDouble(components.red));
    Set(d, "backgroundColorGreen", QONumber::numberWithDouble(components.green));
    Set(d, "backgroundColorBlue", QONumber::numberWithDouble(components.blue));
    if (picture) {
        TAutoRef<KFDataRef> bookmark(CreateBookmarkDataFromNode(picture));
        if (bookmark) Set(d, "backgroundImageBoomark", bookmark.get());
    }
    return this;
}

double RV_TIconViewSettings::iconSize() const {
    return ReadDouble(fSettings, "iconSize");
}
void RV_TIconViewSettings::setIconSize(double size) {
    Set(fSettings, "iconSize", QONumber::numberWithDouble(size));
}
double RV_TIconViewSettings::gridSpacing() const {
    return ReadDouble(fSettings, "gridSpacing");
}
void RV_TIconViewSettings::setGridSpacing(double spacing) {
    Set(fSettings, "gridSpacing", QONumber::numberWithDouble(spacing));
}
bool RV_TIconViewSettings::showItemInfo() const {
    return ReadBool(fSettings, "showItemInfo");
}
void RV_TIconViewSettings::setShowItemInfo(bool show) {
    Set(fSettings, "showItemInfo", QOBoolean::From(show));
}
TSortBy RV_TIconViewSettings::sortBy() const {
    KFStringRef text = cf_cast<KFStringRef>(fSettings->objectForKey(TString("arrangeBy").StringRef()));
    return IdentifierToSortBy(text, 'none');
}
void RV_TIconViewSettings::setSortBy(TSortBy key) {
    Set(fSettings, "arrangeBy", SortByToIdentifier(key, 'none'));
}

// -- RV_TListViewSettings

namespace {

// The column dictionary of a column list: one entry per identifier, with the date-last-opened
// column appended when the list lacks it.
TRef<KFMutableDictionaryRef> ColumnDictionaryFromColumns(const std::vector<Browser::ColumnDesc>& columns) {
    TRef<KFMutableDictionaryRef> result = NewDictionary();
    long index = 0;
    bool hasLastOpened = false;
    for (const Browser::ColumnDesc& column : columns) {
        TAutoRef<KFMutableDictionaryRef> entry(
            RV_TListViewSettings::columnDictionaryForWidth_index_sortOrder_visibility(
                column.width, index++, column.sortOrder == 1, column.visible));
        Mutable(result)->setObject_forKey(entry.get(), SortByToIdentifier(column.property, 'dnam'));
        hasLastOpened |= column.property == 'ludt';
    }
    if (!hasLastOpened) {
        TAutoRef<KFMutableDictionaryRef> entry(
            RV_TListViewSettings::columnDictionaryForWidth_index_sortOrder_visibility(200, index, false,
                                                                                      false));
        Mutable(result)->setObject_forKey(entry.get(), SortByToIdentifier('ludt', 'dnam'));
    }
    return result;
}

} // namespace

RV_TListViewSettings* RV_TListViewSettings::settingsFromPList(KFDictionaryRef plist) {
    if (!plist) return nullptr;
    return Autorelease((new RV_TListViewSettings)->initWithPList(plist));
}

RV_TListViewSettings*
RV_TListViewSettings::settingsFromBrowserSettings(const Browser::TListBrowserSettings* record) {
    return Autorelease((new RV_TListViewSettings)->initWithListBrowserSettings(record));
}

RV_TListViewSettings* RV_TListViewSettings::defaultSettingsForNewUser() {
    std::vector<Browser::ColumnDesc> columns;
    RENodeViewOptions::GetColumnDefaults(columns);
    TRef<KFMutableDictionaryRef> d = NewDictionary();
    Set(d, "viewOptionsVersion", QONumber::numberWithUnsignedLongLong(1));
    Set(d, "columns", ColumnDictionaryFromColumns(columns).get());
    Set(d, "textSize", QONumber::numberWithInt(13));
    Set(d, "iconSize", QONumber::numberWithInt(16));
    Set(d, "useRelativeDates", QOBoolean::True());
    Set(d, "calculateAllSizes", QOBoolean::False());
    Set(d, "showIconPreview", QOBoolean::True());
    Set(d, "sortColumn", SortByToIdentifier('dnam', 'dnam'));
    return settingsFromPList(d.get());
}

RV_TListViewSettings* RV_TListViewSettings::settingsFromViewOptions(KFDictionaryRef options) {
    Browser::TListBrowserSettings record;
    StandardViewOptions::CopySettingsFrom(TSettingsDict(options), record);
    return settingsFromBrowserSettings(&record);
}

KFDictionaryRef RV_TListViewSettings::backwardCompatibleSettings(KFDictionaryRef settings) {
    return settings
               ? static_cast<KFDictionaryRef>(QOPropertyList::newDeepCopy(settings, QOPropertyListImmutable))
               : nullptr;
}

KFDictionaryRef RV_TListViewSettings::extendedSettings(KFDictionaryRef settings) {
    return backwardCompatibleSettings(settings);
}

RV_TListViewSettings* RV_TListViewSettings::settingsFromExtendedSettings(KFDictionaryRef extended) {
    return settingsFromPList(extended);
}

KFMutableDictionaryRef
RV_TListViewSettings::columnDictionaryForWidth_index_sortOrder_visibility(long width, long index,
                                                                          bool ascending, bool visible) {
    QOMutableDictionary* entry = QOMutableDictionary::newMutableDictionary(4);
    entry->setObject_forKey(QONumber::numberWithLongLong(width), QOSTR("width"));
    entry->setObject_forKey(QONumber::numberWithLongLong(index), QOSTR("index"));
    entry->setObject_forKey(QOBoolean::From(ascending), QOSTR("ascending"));
    entry->setObject_forKey(QOBoolean::From(visible), QOSTR("visible"));
    return entry;
}

RV_TListViewSettings* RV_TListViewSettings::initWithPList(KFDictionaryRef plist) {
    fSettings = DeepMutableCopy(plist);
    if (!fSettings) fSettings = NewDictionary();
    QODictionary* columns = qo_cast<QODictionary>(fSettings->objectForKey(QOSTR("columns")));
    fColumnSettings = columns && columns->isMutable() ? columns : nullptr;
    return this;
}

RV_TListViewSettings*
RV_TListViewSettings::initWithListBrowserSettings(const Browser::TListBrowserSettings* record) {
    fSettings = NewDictionary();
    KFMutableDictionaryRef d = fSettings.get();
    fColumnSettings = ColumnDictionaryFromColumns(record->fColumns);
    Set(d, "viewOptionsVersion", QONumber::numberWithUnsignedLongLong(1));
    Set(d, "columns", fColumnSettings.get());
    Set(d, "textSize", QONumber::numberWithShort(record->fFontSize));
    Set(d, "iconSize", QONumber::numberWithInt(record->fIconSize));
    Set(d, "useRelativeDates", QOBoolean::From(record->fUseRelativeDates));
    Set(d, "calculateAllSizes", QOBoolean::From(record->fCalculateFolderSizes));
    Set(d, "showIconPreview", QOBoolean::From(record->fShowIconThumbnails));
    Set(d, "sortColumn", SortByToIdentifier(record->fSortColumn, 'dnam'));
    return this;
}
