/*
 * Fills the icon and list settings records and converts nodes to and from bookmark data. Each
 * constructor starts from the member defaults, reads one legacy options dictionary and passes the
 * values through its own setters, so stored options meet the same limits as later changes. The
 * setters report whether anything changed, mostly through one shared helper. An icon record keeps
 * its background colour and picture apart from the flag that puts them in force, so the default
 * background can return without losing either.
 */
#include "Browser/TBrowserSettings.h"

#include "Browser/StandardViewOptions.h"
#include "Browser/RENodeViewOptions.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Shared/Casts.h"

#include <algorithm>

namespace Browser {

namespace {

// Both parameters deduce the same T, which is why callers cast to the field's exact type first. An
// equal value is not written.
template <class T> bool Store(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

} // namespace

// -- TIconBrowserSettings

TIconBrowserSettings::TIconBrowserSettings() {
    TSettingsDict options;
    StandardViewOptions::GetBrowserStandardViewOptions('icnv', options);
    // Without stored options the member initialisers stand.
    if (options.IsNil()) return;

    // The current field value is passed as the fallback for each key. Virtual setters called from
    // a constructor resolve to this class's versions, not to a subclass's overrides.
    SetDefaultIconSize(options.GetKeyAsUInt16("IconSize", static_cast<uint16_t>(fIconSize)));
    SetDefaultGridSpacing(options.GetKeyAsUInt32("GridSpacing", fGridSpacing));
    SetIconSortBy(PropertyToSortBy(options.GetKeyAsOSType("ArrangeBy", SortByToProperty(fSortBy)), 'dnam'));
    SetPropertiesLocation(options.GetKeyAsOSType("PropertiesLocation", fPropertiesLocation));
    SetGridOffset(
        {static_cast<QOFloat>(options.GetKeyAsSInt32("GridOffsetX", static_cast<int32_t>(fGridOffset.x))),
         static_cast<QOFloat>(options.GetKeyAsSInt32("GridOffsetY", static_cast<int32_t>(fGridOffset.y)))});
    SetViewMoreInfo(options.GetKeyAsBool("ViewMoreInfo", fViewMoreInfo));
    SetShowIconThumbnails(options.GetKeyAsBool("ShowPreviewIcon", fShowIconThumbnails));
    SetFontSize(options.GetKeyAsSInt16("FontSize", fFontSize));

    // The background is kept but left inactive: the default background stays in force whatever
    // "BackgroundType" says, until StandardViewOptions::operator>> chooses by it (a record made
    // here answers the default background type).
    RGBColor colour = kDefaultBackgroundColor;
    options.GetKeyAsRGBColor("BackgroundColor", colour);
    SetBackgroundColor(colour);
    TRENode picture = StandardViewOptions::BackgroundPictureNode(options);
    if (!!picture)
        SetBackgroundPicture(picture, static_cast<uint8_t>(options.GetKeyAsUInt16("BackgroundFlags", 0)));
    // Must stay last: the colour and picture setters above each switch the custom background on,
    // and this switches it off while keeping what they stored.
    EnableDefaultBackground();
}

bool TIconBrowserSettings::SetDefaultIconSize(int size, bool) {
    // Clamping happens while the value is still signed, so -1 becomes 16 rather than a huge
    // unsigned number. The comparison uses the clamped value: asking for 600 when 512 is stored
    // answers false.
    return Store(fIconSize, static_cast<uint32_t>(std::clamp(size, 16, 512)));
}

bool TIconBrowserSettings::SetDefaultGridSpacing(unsigned int spacing, bool) {
    // A spacing of 0 becomes 1, and 250 becomes 100.
    return Store(fGridSpacing, std::clamp(spacing, 1u, 100u));
}

bool TIconBrowserSettings::SetIconSortBy(TSortBy sortBy) {
    return Store(fSortBy, sortBy);
}
bool TIconBrowserSettings::SetPropertiesLocation(unsigned int location) {
    return Store(fPropertiesLocation, static_cast<uint32_t>(location));
}
bool TIconBrowserSettings::SetShowIconThumbnails(bool show) {
    return Store(fShowIconThumbnails, show);
}
bool TIconBrowserSettings::SetViewMoreInfo(bool show) {
    return Store(fViewMoreInfo, show);
}
bool TIconBrowserSettings::SetGridOffset(const QOPoint& offset) {
    return Store(fGridOffset, offset);
}
bool TIconBrowserSettings::SetFontSize(short size) {
    return Store(fFontSize, static_cast<int16_t>(size));
}
bool TIconBrowserSettings::SetBackgroundFlags(unsigned char flags, bool) {
    return Store(fBackgroundFlags, static_cast<uint8_t>(flags));
}

bool TIconBrowserSettings::EnableDefaultBackground(bool) {
    // Only the flag changes. The result is true just when a custom background was in force.
    return Store(fCustomBackground, false);
}

bool TIconBrowserSettings::SetBackgroundColor(const RGBColor& colour, bool) {
    // The same colour still counts as a change while the default background is in force, because
    // setting it puts the custom background back. A stored picture is not removed, so a record can
    // hold both.
    if (colour == fBackgroundColor && fCustomBackground && fHasBackgroundColor) return false;
    fBackgroundColor = colour;
    fCustomBackground = true;
    fHasBackgroundColor = true;
    return true;
}

// The output is written either way; false tells the caller that it holds the default colour and
// not a chosen one.
bool TIconBrowserSettings::GetBackgroundColor(RGBColor& out) const {
    if (fCustomBackground && fHasBackgroundColor) {
        out = fBackgroundColor;
        return true;
    }
    out = kDefaultBackgroundColor;
    return false;
}

bool TIconBrowserSettings::SetBackgroundPicture(const TRENode& node, unsigned char flags, bool) {
    // Equal node and flags are not enough: the picture must also be in force for the call to count
    // as no change.
    if (flags == fBackgroundFlags && fCustomBackground && fHasBackgroundPicture && node == fBackgroundPicture)
        return false;
    fBackgroundPicture = node;
    fBackgroundFlags = flags;
    fCustomBackground = true;
    fHasBackgroundPicture = true;
    return true;
}

bool TIconBrowserSettings::GetBackgroundPicture(TRENode& node, unsigned char& flags) const {
    // On failure flags is zero but node keeps whatever the caller had in it.
    flags = 0;
    if (!(fCustomBackground && fHasBackgroundPicture)) return false;
    node = fBackgroundPicture;
    flags = fBackgroundFlags;
    return true;
}

// -- TListBrowserSettings

TListBrowserSettings::TListBrowserSettings() {
    // The default columns come first, so they remain when there are no stored options or no stored
    // columns.
    RENodeViewOptions::GetColumnDefaults(fColumns);
    TSettingsDict options;
    StandardViewOptions::GetBrowserStandardViewOptions('Nlsv', options);
    if (options.IsNil()) return;

    SetIconSize(options.GetKeyAsUInt16("IconSize", static_cast<uint16_t>(fIconSize)));
    SetFontSize(options.GetKeyAsSInt16("FontSize", fFontSize));
    SetSortColumn(
        PropertyToSortBy(options.GetKeyAsOSType("SortColumn", SortByToProperty(fSortColumn)), 'dnam'));
    std::vector<ColumnDesc> columns;
    StandardViewOptions::GetColumns(options, columns);
    // An empty result is skipped, as storing it would wipe the default columns.
    if (!columns.empty()) SetColumns(columns);
    SetUseRelativeDates(options.GetKeyAsBool("RelativeDates", fUseRelativeDates));
    SetCalculateFolderSizes(options.GetKeyAsBool("CalculateFolderSizes", fCalculateFolderSizes));
    SetShowIconThumbnails(options.GetKeyAsBool("ShowIconThumbnails", fShowIconThumbnails));
}

bool TListBrowserSettings::SetIconSize(int size) {
    return Store(fIconSize, static_cast<int32_t>(size));
}
bool TListBrowserSettings::SetFontSize(short size) {
    return Store(fFontSize, static_cast<int16_t>(size));
}
bool TListBrowserSettings::SetSortColumn(TSortBy column) {
    return Store(fSortColumn, column);
}
bool TListBrowserSettings::SetColumns(const std::vector<ColumnDesc>& columns) {
    // Compares the whole list, so a different column order alone counts as a change.
    return Store(fColumns, columns);
}
bool TListBrowserSettings::SetUseRelativeDates(bool use) {
    return Store(fUseRelativeDates, use);
}
bool TListBrowserSettings::SetCalculateFolderSizes(bool calculate) {
    return Store(fCalculateFolderSizes, calculate);
}
bool TListBrowserSettings::SetShowIconThumbnails(bool show) {
    return Store(fShowIconThumbnails, show);
}

bool TListBrowserSettings::SetColumnVisibility(TSortBy sortBy, bool visible) {
    auto it = std::find_if(fColumns.begin(), fColumns.end(),
                           [&](const ColumnDesc& c) { return c.property == sortBy; });
    // The end test comes first and guards the dereference. An unknown property answers false and
    // adds no column.
    return it != fColumns.end() && Store(it->visible, visible);
}

// Takes the column out and inserts it at the index in the shortened list. With A, B, C, D, moving
// A to 2 leaves B, C, D and then gives B, C, A, D; an index of 9 is cut to 3 and puts A last.
bool TListBrowserSettings::SetColumnIndex(TSortBy sortBy, unsigned long index) {
    auto it = std::find_if(fColumns.begin(), fColumns.end(),
                           [&](const ColumnDesc& c) { return c.property == sortBy; });
    if (it == fColumns.end()) return false;
    const unsigned long current = static_cast<unsigned long>(it - fColumns.begin());
    if (current == index) return false;
    // Copied before the erase, which invalidates the iterator.
    ColumnDesc column = *it;
    fColumns.erase(it);
    // An index past the other columns puts the column last rather than outside the list.
    const unsigned long target = std::min<unsigned long>(index, fColumns.size());
    fColumns.insert(fColumns.begin() + static_cast<long>(target), column);
    return true;
}

} // namespace Browser

// -- Node converters

KFDataRef CreateBookmarkDataFromNode(const TRENode& node) {
    // A nil node, a node without a file URL and a URL without text each give null, so callers must
    // be ready for it.
    if (!node) return nullptr;
    TQORef<QOURL> url = node.FilePathURL();
    if (!url) return nullptr;
    QOString* text = url->absoluteString();
    if (!text) return nullptr;
    std::string bytes = text->utf8();
    return QOData::newWithBytes(bytes.data(), bytes.size());
}

TRENode NodeFromBookmarkData(KFDataRef data) {
    // Null or empty data, text that cannot be read and any URL that is not a file URL all resolve
    // to the nil node.
    if (!data || data->length() == 0) return TRENode();
    QOString* text = QOString::newWithUTF8(reinterpret_cast<const char*>(data->bytes()), data->length());
    if (!text) return TRENode();
    // The new string is handed to the autorelease pool, so no exit below has to release it.
    QOURL* url = QOURL::URLWithString(Autorelease(text));
    if (!url || !url->isFileURL()) return TRENode();
    return TRENode(url);
}
