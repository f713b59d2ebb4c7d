/*
 * Wraps a folder's stored view settings in two objects, one for the icon view and one for the list
 * view, whose accessors work on a private dictionary. Reading a folder tries its own record, then
 * the standard settings, then the browser record; checkIntegrity decides whether a candidate from
 * the first two is used. List columns live in a dictionary keyed by identifier and become an
 * ordered array in the extended form and a reduced dictionary in the plain one. fColumnSettings
 * and the "columns" entry of fSettings have to stay the same object, or column edits would miss
 * the saved settings.
 */
#include "Browser/RV_TViewSettingsRecords.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Shared/Tavin/StChangeValueForKeyHelper.h"

#include "Browser/IconView/RV_TIconView.h"
#include "Browser/StandardViewOptions.h"
#include "Browser/RENodeViewOptions.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Nodes/TCustomNodeViewOptions.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOData.h"
#include "Shared/Casts.h"
#include "Shared/FourCharCodeText.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Shared/RV_TUserDefaults.h"
#include "Browser/TNodeSettings.h"

#include <algorithm>
#include "Shared/TValueConverter.h"
#include "Shared/Tavin/TCopyDeep.h"

#include <climits>
#include <cmath>
#include <cstdint>

// These are the names the setters announce. They can differ from the dictionary keys: "sortBy" is
// kept under "arrangeBy", and "gridOffset" under two keys, one for each coordinate.
QO_DEFINE_CLASS(RV_TIconViewSettings, QOObject)
QO_READONLY_PROPERTY("settings", settings)
QO_PROPERTY("iconSize", iconSize, setIconSize)
QO_PROPERTY("textSize", textSize, setTextSize)
QO_PROPERTY("gridSpacing", gridSpacing, setGridSpacing)
QO_PROPERTY("gridOffset", gridOffset, setGridOffset)
QO_PROPERTY("labelOnBottom", labelOnBottom, setLabelOnBottom)
QO_PROPERTY("showItemInfo", showItemInfo, setShowItemInfo)
QO_PROPERTY("showIconPreview", showIconPreview, setShowIconPreview)
QO_PROPERTY("sortBy", sortBy, setSortBy)
QO_PROPERTY("backgroundType", backgroundType, setBackgroundType)
QO_READONLY_PROPERTY("backgroundColor", backgroundColor)
QO_READONLY_PROPERTY("backgroundImageBookmark", backgroundImageBookmark)
QO_PROPERTY("scrollPosition", scrollPosition, setScrollPosition)
QO_END_CLASS
QO_DEFINE_CLASS(RV_TListViewSettings, QOObject)
QO_READONLY_PROPERTY("settings", settings)
QO_READONLY_PROPERTY("columnSettings", columnSettings)
QO_PROPERTY("iconSize", iconSize, setIconSize)
QO_PROPERTY("textSize", textSize, setTextSize)
QO_PROPERTY("useRelativeDates", useRelativeDates, setUseRelativeDates)
QO_PROPERTY("calculateAllSizes", calculateAllSizes, setCalculateAllSizes)
QO_PROPERTY("showIconPreview", showIconPreview, setShowIconPreview)
QO_PROPERTY("userDidChangeSort", userDidChangeSort, setUserDidChangeSort)
QO_PROPERTY("sortColumn", sortColumn, setSortColumn)
QO_PROPERTY("scrollPosition", scrollPosition, setScrollPosition)
QO_END_CLASS

namespace {

// Settings objects edit their dictionary in place, so each starts from a copy and leaves the plist
// it was given alone. Callers test the result for null and put an empty dictionary in its place.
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

// A missing dictionary, a missing key and a value that is not a number all read as 0. For sizes
// that is outside the ranges checkIntegrity accepts, so a gap is caught there and not here.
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

// Null for a value that is not a dictionary. The cast drops const, so code that wants to edit the
// result has to work on a copy or know that it owns the tree.
QODictionary* DictionaryValue(KFTypeRef value) {
    return qo_cast<QODictionary>(const_cast<QOObject*>(static_cast<const QOObject*>(value)));
}

// A stored number as a whole value; -1 when it is missing, not a number or not finite.
int64_t WholeNumber(KFTypeRef value) {
    const QONumber* number = qo_cast<QONumber>(const_cast<QOObject*>(static_cast<const QOObject*>(value)));
    if (!number) return -1;
    const double d = number->doubleValue();
    if (!std::isfinite(d)) return -1;
    // Clamped before the conversion because a double near the 64-bit limit may not fit: 1e19
    // becomes INT64_MAX. For a column index such a value is then refused as beyond the number of
    // columns, while a negative one is treated as no index.
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return number->longLongValue();
}

// Booleans have to pass too: the flags checked with this are written as QOBoolean.
bool IsNumber(KFDictionaryRef dict, const char* key) {
    KFTypeRef value = dict ? dict->objectForKey(TString(key).StringRef()) : nullptr;
    return value && static_cast<const QOObject*>(value)->isKindOfClass(QONumber::Class());
}

} // namespace

// -- RV_TIconViewSettings

RV_TIconViewSettings* RV_TIconViewSettings::settingsFromPList(KFDictionaryRef plist) {
    if (!plist) return nullptr;
    return Autorelease((new RV_TIconViewSettings)->initWithPList(plist));
}

// The record is read straight away and has to exist; the result keeps no pointer to it.
RV_TIconViewSettings*
RV_TIconViewSettings::settingsFromBrowserSettings(const Browser::IIconBrowserSettings* record) {
    return Autorelease((new RV_TIconViewSettings)->initWithIconBrowserSettings(record));
}

// The values lie within the ranges of checkIntegrity: 64 in 16 to 512, 54 in 1 to 100, 12 in 10 to
// 16, and a white background with each component at 1. Change one beyond its range and
// readSettingsForNode would turn these defaults down.
RV_TIconViewSettings* RV_TIconViewSettings::defaultSettingsForNewUser() {
    TRef<KFMutableDictionaryRef> d = NewDictionary();
    Set(d, "viewOptionsVersion", QONumber::numberWithUnsignedLongLong(1));
    Set(d, "iconSize", QONumber::numberWithDouble(64));
    Set(d, "gridSpacing", QONumber::numberWithDouble(54));
    Set(d, "gridOffsetX", QONumber::numberWithDouble(kIconViewDefaultGridOffset.x));
    Set(d, "gridOffsetY", QONumber::numberWithDouble(kIconViewDefaultGridOffset.y));
    Set(d, "textSize", QONumber::numberWithDouble(12));
    Set(d, "labelOnBottom", QOBoolean::True());
    Set(d, "showItemInfo", QOBoolean::False());
    Set(d, "showIconPreview", QOBoolean::True());
    Set(d, "arrangeBy", SortByToIdentifier('none', 'none'));
    // 0 is no custom background, 1 a colour and 2 a picture, as initWithIconBrowserSettings
    // assigns them. The colour below is stored all the same, because checkIntegrity requires it
    // whatever the type.
    Set(d, "backgroundType", QONumber::numberWithInt(0));
    Set(d, "backgroundColorRed", QONumber::numberWithDouble(1));
    Set(d, "backgroundColorGreen", QONumber::numberWithDouble(1));
    Set(d, "backgroundColorBlue", QONumber::numberWithDouble(1));
    return settingsFromPList(d.get());
}

// Lays the legacy options over the new-user defaults, so whatever they lack keeps its default.
RV_TIconViewSettings* RV_TIconViewSettings::settingsFromViewOptions(KFDictionaryRef options) {
    RV_TIconViewSettings* result = defaultSettingsForNewUser();
    TSettingsDict legacy(options);
    // Without the custom-options flag the rest of the legacy dictionary is ignored, even where it
    // holds values.
    if (!legacy.GetKeyAsBool(TString(TCustomNodeViewOptions::keyUseCustomViewOptions()), false))
        return result;

    // Here and for the sizes below, 0 stands for a missing key. A legacy "IconSize" of 48 gives
    // 48, while 0 or no entry leaves the default 64.
    if (OSType arrangeBy = legacy.GetKeyAsOSType("ArrangeBy", 0))
        result->setSortBy(PropertyToSortBy(arrangeBy, 'dnam'));
    // The label is below the icon by default, so the one location that changes anything is 'rght'.
    TString location;
    if (legacy.GetKeyAsStringIfPresent("PropertiesLocation", location) &&
        location == OSTypeAsString('rght').c_str())
        result->setLabelOnBottom(false);
    if (int32_t size = legacy.GetKeyAsSInt32("IconSize", 0)) result->setIconSize(size);
    if (int32_t spacing = legacy.GetKeyAsSInt32("GridSpacing", 0)) result->setGridSpacing(spacing);
    if (int16_t size = legacy.GetKeyAsSInt16("FontSize", 0)) result->setTextSize(size);
    bool flag = false;
    if (legacy.GetKeyAsBoolIfPresent("ViewMoreInfo", flag)) result->setShowItemInfo(flag);
    if (legacy.GetKeyAsBoolIfPresent("ShowPreviewIcon", flag)) result->setShowIconPreview(flag);
    // Taken as a pair: with one coordinate missing the default offset stays, rather than mixing a
    // legacy value with a default one.
    if (legacy.IsKeyPresent("GridOffsetX") && legacy.IsKeyPresent("GridOffsetY"))
        result->setGridOffset(QOPoint{double(legacy.GetKeyAsSInt32("GridOffsetX", 0)),
                                      double(legacy.GetKeyAsSInt32("GridOffsetY", 0))});
    if (KFTypeRef scroll = legacy.GetValue(TString(TCustomNodeViewOptions::keyScrollPosition()))) {
        QOPoint point{};
        RV_TValueConverter::object_pointValue(scroll, &point);
        result->setScrollPosition(point);
    }
    if (OSType type = legacy.GetKeyAsOSType("BackgroundType", 0)) {
        // The type is raised to 1 or 2 after its data was found. 'ClrB' without a readable colour
        // therefore ends as 0, not as a colour background with no colour of its own.
        int background = 0;
        if (type == 'ClrB') {
            RGBColor rgb{};
            if (legacy.GetKeyAsRGBColorIfPresent("BackgroundColor", rgb)) {
                const TColor c = FromRGBColor(rgb, 1);
                result->setBackgroundColorRed_green_blue(c.red, c.green, c.blue);
                background = 1;
            }
        } else if (type == 'PctB') {
            // Read from the options themselves because the value must be a data object; another
            // type counts as no picture.
            KFDataRef bookmark =
                options ? qo_cast<QOData>(options->objectForKey(QOSTR("BackgroundPictureBookmark")))
                        : nullptr;
            if (bookmark) {
                result->setBackgroundImageBookmark(bookmark);
                background = 2;
            }
        }
        result->setBackgroundType(background);
    }
    return result;
}

RV_TIconViewSettings* RV_TIconViewSettings::settingsForNode(const TRENode& folder) {
    return readSettingsForNode(folder, true, nullptr);
}

// `adjusted` comes back true when the folder had no usable record of its own and the standard
// settings were changed for it.
RV_TIconViewSettings* RV_TIconViewSettings::settingsForNode_adjusted(const TRENode& folder, bool* adjusted) {
    return readSettingsForNode(folder, true, adjusted);
}

// Leaves out the changes for special folders, so a caller sees what is stored or standard, not
// what would be shown.
RV_TIconViewSettings* RV_TIconViewSettings::storedSettingsForNode(const TRENode& folder) {
    return readSettingsForNode(folder, false, nullptr);
}

// Does the work of the three readers above. The result is not null: the last source, the browser
// record, is taken without a check.
RV_TIconViewSettings* RV_TIconViewSettings::readSettingsForNode(const TRENode& folder, bool adjust,
                                                                bool* adjusted) {
    if (adjusted) *adjusted = false;
    RV_TIconViewSettings* result = nullptr;
    TRef<KFMutableDictionaryRef> stored;
    if (folder.GetPropertyAsDictionary('icvp', stored) == 0 && stored) {
        result = settingsFromPList(stored.get());
        // An unsound record is removed from the folder, so the next read goes directly to the
        // standard settings. The list view differs: it leaves an unsound record where it is.
        if (result && result->checkIntegrity(folder) != 0) {
            folder.RemovePropertyValue('icvp');
            result = nullptr;
        }
    }
    if (!result) {
        // Standard settings that fail the check count as none.
        bool made = false;
        // The answer goes to a local first, because `adjusted` may be set just when the adjusted
        // settings survive the check that follows.
        result = adjust ? RV_TStandardViewSettings::iconViewSettingsFromDefaultsForNode(folder, &made)
                        : RV_TStandardViewSettings::iconViewSettingsFromDefaults();
        if (result && result->checkIntegrity(folder) != 0) result = nullptr;
        if (result && adjusted) *adjusted = made;
    }
    if (!result) {
        // Reached when the standard settings fail too, for example with a stored icon size of 600,
        // which is above the limit of 512.
        Browser::TIconBrowserSettings record;
        TNodeSettings::GetIconBrowserSettings(folder, record);
        result = settingsFromBrowserSettings(&record);
    }
    // Older records may carry an alias alone. The bookmark made from it goes into this object and
    // is not written back to the folder here.
    if (result->backgroundImageAlias() && !result->backgroundImageBookmark()) {
        TAutoRef<KFDataRef> bookmark(CreateBookmarkDataFromAliasData(result->backgroundImageAlias()));
        if (bookmark) result->setBackgroundImageBookmark(bookmark.get());
    }
    return result;
}

// The caller owns the result. It is null when the data holds no alias or when the alias leads to
// no node.
KFDataRef CreateBookmarkDataFromAliasData(KFDataRef aliasData) {
    TAutoRef<KFDataRef> alias(CopyAliasHandleFromAliasData(aliasData));
    if (!alias) return nullptr;
    // The library's alias record and bookmark data are both the file URL text.
    TRENode target = NodeFromBookmarkData(alias.get());
    return target ? CreateBookmarkDataFromNode(target) : nullptr;
}

RV_TIconViewSettings* RV_TIconViewSettings::initWithPList(KFDictionaryRef plist) {
    fSettings = DeepMutableCopy(plist);
    // Guarantees a dictionary, since the accessors use fSettings without testing it.
    if (!fSettings) fSettings = NewDictionary();
    return this;
}

// Translates the record key by key into the dictionary form. The background needs the most care,
// because the record's colour and picture are optional and can both be present.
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
    // The sort key goes through the icon view's arrange-by value and back, so what is stored is a
    // key that the arrange-by choice stands for.
    const TSortBy arrangeBy = RV_TNodeViewSettings::sortByForIconViewArrangeBy(
        RV_TNodeViewSettings::iconViewArrangeByForSortBy(record->GetIconSortBy()));
    Set(d, "arrangeBy", SortByToIdentifier(arrangeBy, 'dnam'));
    RGBColor colour;
    TRENode picture;
    unsigned char flags = 0;
    const bool hasColour = record->GetBackgroundColor(colour);
    // The record may report a picture whose node is nil; that counts as none.
    const bool hasPicture = record->GetBackgroundPicture(picture, flags) && picture;
    int type = 0;
    // An enabled default background wins over everything, and a picture wins over a colour: a
    // record with both gives 2, or 0 when the default is enabled.
    if (!record->DefaultBackgroundEnabled()) type = hasPicture ? 2 : hasColour ? 1 : 0;
    Set(d, "backgroundType", QONumber::numberWithInt(type));
    // The colour was declared without a value, so it has to be filled in before it is converted.
    // White matches the new-user defaults.
    if (!hasColour) colour = RGBColor{65535, 65535, 65535};
    const TColor components = FromRGBColor(colour, 1);
    setBackgroundColorRed_green_blue(components.red, components.green, components.blue);
    // A nil node clears the alias and the bookmark.
    setBackgroundImageNode(hasPicture ? picture : TRENode());
    return this;
}

namespace {

KFTypeRef Value(KFDictionaryRef dict, const char* key) {
    return dict->objectForKey(TString(key).StringRef());
}

// `out` is written even when the answer is false: 0 for a value that is not a number, but the
// infinite or NaN value itself when it is one. Use it just when the answer is true.
bool FiniteDouble(KFTypeRef value, double& out) {
    const QONumber* number = qo_cast<QONumber>(const_cast<QOObject*>(static_cast<const QOObject*>(value)));
    out = number ? number->doubleValue() : 0;
    return number && std::isfinite(out);
}

} // namespace

double RV_TIconViewSettings::iconSize() const {
    return ReadDouble(fSettings, "iconSize");
}
// The helper lives until the setter returns, so the write falls between its construction and its
// destruction. Construct it before touching fSettings, or an observer could not be given the old
// value. The other setters here follow the same pattern.
void RV_TIconViewSettings::setIconSize(double size) {
    StChangeValueForKeyHelper announce(this, "iconSize");
    Set(fSettings, "iconSize", QONumber::numberWithDouble(size));
}
double RV_TIconViewSettings::gridSpacing() const {
    return ReadDouble(fSettings, "gridSpacing");
}
void RV_TIconViewSettings::setGridSpacing(double spacing) {
    StChangeValueForKeyHelper announce(this, "gridSpacing");
    Set(fSettings, "gridSpacing", QONumber::numberWithDouble(spacing));
}
double RV_TIconViewSettings::textSize() const {
    return ReadDouble(fSettings, "textSize");
}
void RV_TIconViewSettings::setTextSize(double size) {
    StChangeValueForKeyHelper announce(this, "textSize");
    Set(fSettings, "textSize", QONumber::numberWithDouble(size));
}
QOPoint RV_TIconViewSettings::gridOffset() const {
    return QOPoint{ReadDouble(fSettings, "gridOffsetX"), ReadDouble(fSettings, "gridOffsetY")};
}
// One announcement covers both keys, because observers know the offset as a single point.
void RV_TIconViewSettings::setGridOffset(QOPoint offset) {
    StChangeValueForKeyHelper announce(this, "gridOffset");
    Set(fSettings, "gridOffsetX", QONumber::numberWithDouble(offset.x));
    Set(fSettings, "gridOffsetY", QONumber::numberWithDouble(offset.y));
}
bool RV_TIconViewSettings::labelOnBottom() const {
    return ReadBool(fSettings, "labelOnBottom");
}
void RV_TIconViewSettings::setLabelOnBottom(bool onBottom) {
    StChangeValueForKeyHelper announce(this, "labelOnBottom");
    Set(fSettings, "labelOnBottom", QOBoolean::From(onBottom));
}
bool RV_TIconViewSettings::showItemInfo() const {
    return ReadBool(fSettings, "showItemInfo");
}
void RV_TIconViewSettings::setShowItemInfo(bool show) {
    StChangeValueForKeyHelper announce(this, "showItemInfo");
    Set(fSettings, "showItemInfo", QOBoolean::From(show));
}
bool RV_TIconViewSettings::showIconPreview() const {
    return ReadBool(fSettings, "showIconPreview");
}
void RV_TIconViewSettings::setShowIconPreview(bool show) {
    StChangeValueForKeyHelper announce(this, "showIconPreview");
    Set(fSettings, "showIconPreview", QOBoolean::From(show));
}
// The key is stored as an identifier string, with 'dnam' as the fallback for reading and writing.
TSortBy RV_TIconViewSettings::sortBy() const {
    return IdentifierToSortBy(qo_cast<QOString>(fSettings->objectForKey(QOSTR("arrangeBy"))), 'dnam');
}
void RV_TIconViewSettings::setSortBy(TSortBy key) {
    StChangeValueForKeyHelper announce(this, "sortBy");
    Set(fSettings, "arrangeBy", SortByToIdentifier(key, 'dnam'));
}
// A stored value outside 0 to 2 reads as 0, for example 7. The limit matters because
// checkIntegrity does not look at this key and the setter stores what it is given.
int RV_TIconViewSettings::backgroundType() const {
    const QONumber* number = qo_cast<QONumber>(fSettings->objectForKey(QOSTR("backgroundType")));
    const int64_t type = number ? number->longLongValue() : 0;
    return type >= 0 && type <= 2 ? int(type) : 0;
}
void RV_TIconViewSettings::setBackgroundType(int type) {
    StChangeValueForKeyHelper announce(this, "backgroundType");
    Set(fSettings, "backgroundType", QONumber::numberWithLongLong(type));
}
void RV_TIconViewSettings::setBackgroundColorRed_green_blue(double red, double green, double blue) {
    StChangeValueForKeyHelper announce(this, "backgroundColor");
    Set(fSettings, "backgroundColorRed", QONumber::numberWithDouble(red));
    Set(fSettings, "backgroundColorGreen", QONumber::numberWithDouble(green));
    Set(fSettings, "backgroundColorBlue", QONumber::numberWithDouble(blue));
}
// A null colour leaves the stored one unchanged. Others are converted first, since red, green and
// blue can be read just from a colour in an RGB space.
void RV_TIconViewSettings::setBackgroundColor(const QOColor* colour) {
    StChangeValueForKeyHelper announce(this, "backgroundColor");
    if (!colour) return;
    const QOColor* rgb = colour->colorUsingGenericRGBColorSpace();
    setBackgroundColorRed_green_blue(rgb->redComponent(), rgb->greenComponent(), rgb->blueComponent());
}
// Opaque in every case, as no alpha is stored. A missing component reads as 0.
QOColor* RV_TIconViewSettings::backgroundColor() const {
    return QOColor::colorWithCalibratedRed_green_blue_alpha(ReadDouble(fSettings, "backgroundColorRed"),
                                                            ReadDouble(fSettings, "backgroundColorGreen"),
                                                            ReadDouble(fSettings, "backgroundColorBlue"), 1);
}
KFDataRef RV_TIconViewSettings::backgroundImageAlias() const {
    return qo_cast<QOData>(fSettings->objectForKey(QOSTR("backgroundImageAlias")));
}
// Null removes the key rather than storing an empty value, so the getter then answers null.
// Nothing is announced: the alias is not among the published properties.
void RV_TIconViewSettings::setBackgroundImageAlias(KFDataRef data) {
    if (data)
        Set(fSettings, "backgroundImageAlias", data);
    else
        Mutable(fSettings)->removeObjectForKey(QOSTR("backgroundImageAlias"));
}
KFDataRef RV_TIconViewSettings::backgroundImageBookmark() const {
    return qo_cast<QOData>(fSettings->objectForKey(QOSTR("backgroundImageBoomark")));
}
void RV_TIconViewSettings::setBackgroundImageBookmark(KFDataRef data) {
    StChangeValueForKeyHelper announce(this, "backgroundImageBookmark");
    if (data)
        Set(fSettings, "backgroundImageBoomark", data);
    else
        Mutable(fSettings)->removeObjectForKey(QOSTR("backgroundImageBoomark"));
    // Counts calls, not differences: setting the same data again or clearing it raises the number
    // as well, so an equal count means that the setter has not run in between.
    ++fBackgroundImageGenerationCount;
}
// Both forms are replaced together. Clearing the bookmark alone would not last, because
// readSettingsForNode makes a new one from an alias that is left behind.
void RV_TIconViewSettings::setBackgroundImageNode(const TRENode& node) {
    TAutoRef<KFDataRef> alias(node ? CreateAliasDataFromNode(node) : nullptr);
    TAutoRef<KFDataRef> bookmark(node ? CreateBookmarkDataFromNode(node) : nullptr);
    setBackgroundImageAlias(alias.get());
    setBackgroundImageBookmark(bookmark.get());
}
// Both coordinates have to be finite numbers, otherwise the origin is returned; a good x is not
// combined with a damaged y.
QOPoint RV_TIconViewSettings::scrollPosition() const {
    double x = 0, y = 0;
    if (!FiniteDouble(Value(fSettings, "scrollPositionX"), x) ||
        !FiniteDouble(Value(fSettings, "scrollPositionY"), y))
        return QOPoint{0, 0};
    return QOPoint{x, y};
}
void RV_TIconViewSettings::setScrollPosition(QOPoint point) {
    StChangeValueForKeyHelper announce(this, "scrollPosition");
    // A point with an infinite or NaN coordinate is dropped, and the position stored before it
    // stays.
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
    Set(fSettings, "scrollPositionX", QONumber::numberWithDouble(point.x));
    Set(fSettings, "scrollPositionY", QONumber::numberWithDouble(point.y));
}

// Returns 0 for sound settings and -1 at the first fault. The bounds are inclusive, so an icon
// size of 512 passes and 513 fails, and a missing number fails too. Grid offset, scroll position
// and background type are not checked, because their getters supply a value when the entry is
// missing.
int RV_TIconViewSettings::checkIntegrity(const TRENode&) const {
    if (!checkNumberSettingForKey_lowValue_highValue("iconSize", 16, 512)) return -1;
    if (!checkNumberSettingForKey_lowValue_highValue("gridSpacing", 1, 100)) return -1;
    if (!checkNumberSettingForKey_lowValue_highValue("textSize", 10, 16)) return -1;
    for (const char* key : {"backgroundColorRed", "backgroundColorGreen", "backgroundColorBlue"})
        if (!checkNumberSettingForKey_lowValue_highValue(key, 0, 1)) return -1;
    // The identifier has to be a string with some text; whether it names a known sort key is not
    // asked here.
    TString arrangeBy;
    if (!RV_TValueConverter::object_stringValue(Value(fSettings, "arrangeBy"), &arrangeBy) ||
        arrangeBy.Length() == 0)
        return -1;
    for (const char* key : {"showIconPreview", "labelOnBottom", "showItemInfo"})
        if (!IsNumber(fSettings, key)) return -1;
    return 0;
}

// Compares what the user can choose. The scroll position is left out, so scrolling alone does not
// make two settings different, and so is the alias, which may be missing beside an equal bookmark.
bool RV_TIconViewSettings::isEquivalentTo(const RV_TIconViewSettings* other) const {
    if (!other) return false;
    // Compared by coordinate with ==, so a NaN makes the settings differ even from themselves.
    const QOPoint a = gridOffset(), b = other->gridOffset();
    if (iconSize() != other->iconSize() || textSize() != other->textSize() ||
        gridSpacing() != other->gridSpacing() || !(a.x == b.x) || !(a.y == b.y) ||
        labelOnBottom() != other->labelOnBottom() || showItemInfo() != other->showItemInfo() ||
        showIconPreview() != other->showIconPreview() || sortBy() != other->sortBy() ||
        backgroundType() != other->backgroundType())
        return false;
    if (!backgroundColor()->isEqual(other->backgroundColor())) return false;
    KFDataRef mine = backgroundImageBookmark(), theirs = other->backgroundImageBookmark();
    // The pointer test covers two missing bookmarks; one missing and one present count as
    // different.
    return mine == theirs || (mine && theirs && mine->isEqual(theirs));
}

// -- Shared checks

bool RVCheckNumberSettingForKey(KFDictionaryRef settings, const char* key, double low, double high) {
    KFTypeRef value = settings ? settings->objectForKey(TString(key).StringRef()) : nullptr;
    if (!value) return false;
    double number = 0;
    // A value that cannot be converted becomes a number just above the range, 513 for a limit of
    // 512, and so fails the comparison below like any value out of range.
    if (!RV_TValueConverter::object_doubleValue(value, &number)) number = high + 1;
    return std::isfinite(number) && number >= low && number <= high;
}

// -- RV_TListViewSettings

namespace {

const QOString* Identifier(TSortBy key) {
    return SortByToIdentifier(key, 'dnam');
}

// The entries of a column dictionary with their identifiers (strings; others are empty).
struct ColumnEntry {
    // Both pointers are borrowed from the column dictionary, so an entry is good for as long as
    // that dictionary keeps the key and the value.
    const QOString* identifier;
    QOObject* value;
};
// Takes a snapshot in the dictionary's own order, which is not the column order. Callers that need
// the order sort or place the entries by their "index".
std::vector<ColumnEntry> Entries(KFDictionaryRef columns) {
    std::vector<ColumnEntry> result;
    if (!columns) return result;
    const QOUInteger count = columns->count();
    std::vector<QOObject*> values(count), keys(count);
    columns->getObjects_andKeys(values.data(), keys.data());
    for (QOUInteger i = 0; i < count; ++i) {
        const QOString* identifier = qo_cast<QOString>(keys[i]);
        result.push_back({identifier ? identifier : QOSTR(""), values[i]});
    }
    return result;
}

// Replaces an entry that already has the identifier, and does not move the others: the caller has
// to pass a free index or renumber afterwards.
void AddEntry(KFMutableDictionaryRef columns, const QOString* identifier, long width, long index,
              bool ascending, bool visible) {
    TAutoRef<KFMutableDictionaryRef> entry(
        RV_TListViewSettings::columnDictionaryForWidth_index_sortOrder_visibility(width, index, ascending,
                                                                                  visible));
    Mutable(columns)->setObject_forKey(entry.get(), identifier);
}

} // namespace

// The base columns, which the plain form may hold. A column outside this list makes
// useExtendedSettings answer true and is dropped by backwardCompatibleSettings.
bool RV_TListViewSettings::isGlacineColumn(TSortBy key) {
    switch (key) {
    case 'dnam':
    case 'modd':
    case 'ascd':
    case 'logs':
    case 'kipl':
    case 'ftat':
    case 'shvr':
    case 'cmmt':
    case 'ludt':
        return true;
    default:
        return false;
    }
}

// Adds five columns to the base ones. checkIntegrity accepts these and the attribute columns; a
// key that is neither makes the whole record unsound.
bool RV_TListViewSettings::columnIsBuiltInColumn(TSortBy key) {
    switch (key) {
    case 'ishp':
    case 'lsed':
    case 'pAdd':
    case 'sinv':
    case 'ubqt':
        return true;
    default:
        return isGlacineColumn(key);
    }
}

// The position in the array becomes the index, and a hidden 'ludt' column is put after the last:
// eight columns take 0 to 7 and 'ludt' takes 8. The array has to hold distinct columns without
// 'ludt', or there would be fewer entries than indexes and checkIntegrity would refuse the result.
// The caller owns the dictionary.
KFMutableDictionaryRef
RV_TListViewSettings::columnDictionaryFromColumnArray(const std::vector<Browser::ColumnDesc>& columns) {
    QOMutableDictionary* result = QOMutableDictionary::newMutableDictionary();
    long index = 0;
    for (const Browser::ColumnDesc& column : columns) {
        AddEntry(result, RV_TNodeViewSettings::listViewColumnIdentifierForProperty(column.property),
                 column.width, index++, column.sortOrder == 1, column.visible);
    }
    AddEntry(result, Identifier('ludt'), 200, index, false, false);
    return result;
}

RV_TListViewSettings* RV_TListViewSettings::settingsFromPList(KFDictionaryRef plist) {
    if (!plist) return nullptr;
    return Autorelease((new RV_TListViewSettings)->initWithPList(plist));
}

RV_TListViewSettings*
RV_TListViewSettings::settingsFromBrowserSettings(const Browser::TListBrowserSettings* record) {
    return Autorelease((new RV_TListViewSettings)->initWithListBrowserSettings(record));
}

// Goes through settingsFromPList so that the column table of the result is the one inside its own
// dictionary. The sizes 13 and 16 are within the limits of checkIntegrity; 16 is the smallest icon
// size allowed.
RV_TListViewSettings* RV_TListViewSettings::defaultSettingsForNewUser() {
    std::vector<Browser::ColumnDesc> columns;
    RENodeViewOptions::GetColumnDefaults(columns);
    TRef<KFMutableDictionaryRef> d = NewDictionary();
    Set(d, "viewOptionsVersion", QONumber::numberWithUnsignedLongLong(1));
    TAutoRef<KFMutableDictionaryRef> table(columnDictionaryFromColumnArray(columns));
    Set(d, "columns", table.get());
    Set(d, "textSize", QONumber::numberWithInt(13));
    Set(d, "iconSize", QONumber::numberWithInt(16));
    Set(d, "useRelativeDates", QOBoolean::True());
    Set(d, "calculateAllSizes", QOBoolean::False());
    Set(d, "showIconPreview", QOBoolean::True());
    Set(d, "sortColumn", SortByToIdentifier('dnam', 'dnam'));
    return settingsFromPList(d.get());
}

RV_TListViewSettings* RV_TListViewSettings::settingsFromViewOptions(KFDictionaryRef options) {
    RV_TListViewSettings* result = defaultSettingsForNewUser();
    TSettingsDict legacy(options);
    // As for the icon view, legacy values count just when the custom-options flag is set.
    if (!legacy.GetKeyAsBool(TString(TCustomNodeViewOptions::keyUseCustomViewOptions()), false))
        return result;

    const TSortBy sortColumn = PropertyToSortBy(legacy.GetKeyAsOSType("SortColumn", 0), 'dnam');
    if (sortColumn != 'none') result->setSortColumn(sortColumn);

    const QOArray* columns = options ? qo_cast<QOArray>(options->objectForKey(QOSTR("Columns"))) : nullptr;
    if (columns && columns->count() > 0 && result->columnSettings()) {
        // The columns are changed in a copy and handed over in one piece, so setColumnSettings
        // announces a single change and updates both references to the table.
        TQORef<QOMutableDictionary> converted = MutableCopyDeep(result->columnSettings());
        for (QOUInteger i = 0; i < columns->count(); ++i) {
            QODictionary* element = qo_cast<QODictionary>(columns->objectAtIndex(i));
            TSettingsDict column(element);
            const QOString* identifier = RV_TNodeViewSettings::listViewColumnIdentifierForProperty(
                column.GetKeyAsOSType("ColumnPropertyID", 0));
            // Starts from the default entry of the same column where there is one, so keys that
            // the legacy element does not set are kept.
            QODictionary* existing = qo_cast<QODictionary>(converted->objectForKey(identifier));
            TAutoRef<KFMutableDictionaryRef> entry(
                existing ? static_cast<QOMutableDictionary*>(existing->mutableCopy())
                         : QOMutableDictionary::newMutableDictionary());
            if (element && element->count() > 0) {
                // 1 is ascending, and everything else ends as descending except 0, which counts as
                // 1 like a missing value. So 0 gives ascending, 2 gives descending, and 5 is first
                // cut to 2.
                int64_t order = column.GetKeyAsSInt32("ColumnSortOrder", 1);
                if (order == 0) order = 1;
                if (order > 2) order = 2;
                Mutable(entry.get())->setObject_forKey(QOBoolean::From(order == 1), QOSTR("ascending"));
                Mutable(entry.get())
                    ->setObject_forKey(QONumber::numberWithLongLong(column.GetKeyAsUInt16("ColumnWidth", 0)),
                                       QOSTR("width"));
                // The place in the legacy array is the column order, as there is no index of its
                // own.
                Mutable(entry.get())->setObject_forKey(QONumber::numberWithLongLong(long(i)), QOSTR("index"));
                Mutable(entry.get())
                    ->setObject_forKey(QOBoolean::From(column.GetKeyAsBool("ColumnVisible", false)),
                                       QOSTR("visible"));
            }
            converted->setObject_forKey(entry.get(), identifier);
        }
        result->setColumnSettings(converted.get());
    }

    // As in the icon settings, a size of 0 means that there is no entry and keeps the default.
    if (int32_t size = legacy.GetKeyAsSInt32("IconSize", 0)) result->setIconSize(size);
    if (int16_t size = legacy.GetKeyAsSInt16("FontSize", 0)) result->setTextSize(size);
    if (KFTypeRef scroll = legacy.GetValue(TString(TCustomNodeViewOptions::keyScrollPosition()))) {
        QOPoint point{};
        RV_TValueConverter::object_pointValue(scroll, &point);
        result->setScrollPosition(point);
    }
    bool flag = false;
    if (legacy.GetKeyAsBoolIfPresent("RelativeDates", flag)) result->setUseRelativeDates(flag);
    if (legacy.GetKeyAsBoolIfPresent("CalculateFolderSizes", flag)) result->setCalculateAllSizes(flag);
    if (legacy.GetKeyAsBoolIfPresent("ShowIconThumbnails", flag)) result->setShowIconPreview(flag);
    return result;
}

namespace {

// The caller owns the copy, but its nested dictionaries are still those of the original. Replace a
// nested one with a copy of its own; do not edit it in place.
QOMutableDictionary* ShallowMutable(KFDictionaryRef dict) {
    return static_cast<QOMutableDictionary*>(dict->mutableCopy());
}

// Its value tells readSettingsForNode whether the one-time change of the Downloads columns was
// made.
constexpr UDefaults::RegistryID kDownloadsListSettingsVersionID = UDefaults::RegistryID(246);

} // namespace

namespace {

// Two missing values are the same; a missing and a present one are not.
bool SameValue(KFTypeRef a, KFTypeRef b) {
    return a == b || (a && b && a->isEqual(b));
}

// `into` (mutable, its dictionaries too) takes what changed from `before` to `after`.
void ApplyChanges(KFMutableDictionaryRef into, KFDictionaryRef before, KFDictionaryRef after) {
    // Collects the keys of `after` and then those that just `before` has, which are the removed
    // ones. The list holds references, so a key outlives its removal from a dictionary.
    std::vector<TRef<KFTypeRef>> keys;
    if (after)
        for (const auto& [key, value] : after->entries())
            keys.emplace_back(key);
    if (before)
        for (const auto& [key, value] : before->entries())
            if (!after || !after->objectForKey(key)) keys.emplace_back(key);
    for (const TRef<KFTypeRef>& key : keys) {
        KFTypeRef now = after ? after->objectForKey(key.get()) : nullptr;
        KFTypeRef then = before ? before->objectForKey(key.get()) : nullptr;
        // This is what makes it a merge: a key that did not change keeps the value in `into`, even
        // if that differs from both sides. With iconSize 16 changed to 32, textSize 13 unchanged
        // and a stored textSize of 14, the result is 32 and 14.
        if (SameValue(now, then)) continue;
        QODictionary* nested = DictionaryValue(into->objectForKey(key.get()));
        // Goes down a level when all three values are dictionaries, so a change to one column's
        // width leaves the other entries alone. If one of them is not a dictionary, the new value
        // replaces the old one whole.
        if (DictionaryValue(now) && DictionaryValue(then) && nested) {
            TQORef<QOMutableDictionary> inner = MutableCopyDeep(nested);
            ApplyChanges(inner.get(), DictionaryValue(then), DictionaryValue(now));
            Mutable(into)->setObject_forKey(inner.get(), key.get());
        } else if (now) {
            // Copied deeply, so the result shares nothing with `after` and can be edited by later
            // steps.
            TQORef<QOObject> copy = CopyDeepHelper(now, true);
            Mutable(into)->setObject_forKey(copy.get(), key.get());
        } else {
            Mutable(into)->removeObjectForKey(key.get());
        }
    }
}

} // namespace

// Merges the difference between `before` and `after` into a copy of `stored`, which may have been
// changed by someone else since `before` was read. None of the three inputs is altered, and the
// caller owns the result.
KFMutableDictionaryRef CreateSettingsWithChanges(KFDictionaryRef stored, KFDictionaryRef before,
                                                 KFDictionaryRef after) {
    TRef<KFMutableDictionaryRef> result = DeepMutableCopy(stored);
    if (!result) result = NewDictionary();
    ApplyChanges(result.get(), before, after);
    // The column order is one value: taken whole from `after` when any index moved.
    QODictionary* columnsBefore = before ? DictionaryValue(before->objectForKey(QOSTR("columns"))) : nullptr;
    QODictionary* columnsAfter = after ? DictionaryValue(after->objectForKey(QOSTR("columns"))) : nullptr;
    QODictionary* columns = DictionaryValue(result->objectForKey(QOSTR("columns")));
    // Without columns on both sides there is no order to settle, and the merge above is the whole
    // answer.
    if (!columnsAfter || !columns) return RetainCF(result);
    bool moved = false;
    for (const auto& [identifier, value] : columnsAfter->entries()) {
        QODictionary* then =
            columnsBefore ? DictionaryValue(columnsBefore->objectForKey(identifier)) : nullptr;
        QODictionary* now = DictionaryValue(value);
        // A column present on one side alone does not count as a move; it needs an index before
        // and after, and the two have to differ.
        if (then && now && !SameValue(now->objectForKey(QOSTR("index")), then->objectForKey(QOSTR("index"))))
            moved = true;
    }
    if (!moved) return RetainCF(result);
    // Merging each index alone could give two columns the same place. Say modd, logs and kipl were
    // 1, 2, 3 and the user swaps the first two, while the stored order is already logs 1, kipl 2,
    // modd 3. The merge gives logs 1 and modd 2 but leaves kipl at 2; taking the indexes from
    // `after` puts kipl at 3.
    TQORef<QOMutableDictionary> ordered = MutableCopyDeep(columns);
    for (const auto& [identifier, value] : columnsAfter->entries()) {
        QODictionary* now = DictionaryValue(value);
        QODictionary* entry = DictionaryValue(ordered->objectForKey(identifier));
        KFTypeRef index = now ? now->objectForKey(QOSTR("index")) : nullptr;
        // Just the index is taken, so merged widths and visibility stay. A stored column that
        // `after` does not know keeps the index it had.
        if (index && entry && entry->isMutable()) Mutable(entry)->setObject_forKey(index, QOSTR("index"));
    }
    Mutable(result.get())->setObject_forKey(ordered.get(), QOSTR("columns"));
    return RetainCF(result);
}

// Turns the extended form, where columns are an ordered array, into the keyed form the settings
// objects use. The other keys are carried over as they are, and the caller owns the result.
KFMutableDictionaryRef MakeGlacineColumnSettings(KFDictionaryRef extended) {
    TRef<KFMutableDictionaryRef> keyed = DeepMutableCopy(extended);
    if (!keyed) keyed = NewDictionary();
    // The array is taken out of the copy first, so that "columns" does not hold the wrong type at
    // any point; the keyed table is put in at the end.
    Mutable(keyed)->removeObjectForKey(QOSTR("columns"));
    TRef<KFMutableDictionaryRef> columns = NewDictionary();
    const QOArray* elements = extended ? qo_cast<QOArray>(extended->objectForKey(QOSTR("columns"))) : nullptr;
    for (QOUInteger i = 0; elements && i < elements->count(); ++i) {
        QODictionary* element = qo_cast<QODictionary>(elements->objectAtIndex(i));
        if (!element) continue; // counted: its index stays unclaimed
        TAutoRef<KFMutableDictionaryRef> entry(ShallowMutable(element));
        const QOString* identifier = qo_cast<QOString>(element->objectForKey(QOSTR("identifier")));
        Mutable(entry.get())->removeObjectForKey(QOSTR("identifier"));
        // The index is the position in the array, skipped elements included. A name column, a
        // damaged element and 'modd' give the indexes 0 and 2 for two entries, and checkIntegrity
        // then refuses the 2.
        Mutable(entry.get())->setObject_forKey(QONumber::numberWithLongLong(long(i)), QOSTR("index"));
        // The extended form may leave out the flag for a visible column; the keyed form needs it,
        // because a missing flag reads as hidden.
        if (!element->objectForKey(QOSTR("visible")))
            Mutable(entry.get())->setObject_forKey(QOBoolean::True(), QOSTR("visible"));
        Mutable(columns)->setObject_forKey(entry.get(), identifier ? identifier : QOSTR(""));
    }
    Set(keyed, "columns", columns.get());
    return RetainCF(keyed);
}

// Makes the plain form: base columns, numbered without gaps, and a sort column that is among them.
// The caller owns the result, and the settings passed in are not changed.
KFDictionaryRef RV_TListViewSettings::backwardCompatibleSettings(KFDictionaryRef settings) {
    if (!settings) return nullptr;
    QOMutableDictionary* result = ShallowMutable(settings);
    if (QODictionary* columns = DictionaryValue(settings->objectForKey(QOSTR("columns")))) {
        TQORef<QOMutableDictionary> kept = MutableCopyDeep(columns);
        std::vector<std::pair<int64_t, const QOString*>> byIndex;
        for (const ColumnEntry& e : Entries(columns)) {
            QODictionary* entry = DictionaryValue(e.value);
            // Removed from the copy while the entries are read from the original, so the borrowed
            // pointers in the list stay good.
            if (!entry || !isGlacineColumn(IdentifierToSortBy(e.identifier, 'dnam'))) {
                kept->removeObjectForKey(e.identifier);
                continue;
            }
            byIndex.emplace_back(WholeNumber(entry->objectForKey(QOSTR("index"))), e.identifier);
        }
        // An entry without an index has -1 and comes first. The stable sort keeps entries with
        // equal indexes in the order in which they were met.
        std::stable_sort(byIndex.begin(), byIndex.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // Closes the gaps the dropped columns left: dnam 0, pAdd 1, modd 2, logs 3 becomes dnam 0,
        // modd 1, logs 2. With the old numbers the plain form would fail checkIntegrity when read
        // back.
        for (size_t i = 0; i < byIndex.size(); ++i) {
            TQORef<QOMutableDictionary> entry =
                MutableCopyDeep(static_cast<QODictionary*>(kept->objectForKey(byIndex[i].second)));
            entry->setObject_forKey(QONumber::numberWithLongLong(long(i)), QOSTR("index"));
            kept->setObject_forKey(entry.get(), byIndex[i].second);
        }
        result->setObject_forKey(kept.get(), QOSTR("columns"));
    }
    const QOString* sort = qo_cast<QOString>(settings->objectForKey(QOSTR("sortColumn")));
    // Sorting by a dropped column such as 'pAdd' falls back to 'dnam', so the form does not name a
    // sort column that it no longer has.
    if (!sort || !isGlacineColumn(BuiltinIdentifierToSortBy(sort)))
        result->setObject_forKey(Identifier('dnam'), QOSTR("sortColumn"));
    return result;
}

// The reverse of MakeGlacineColumnSettings: the order goes from the "index" of each entry into its
// place in an array. The caller owns the result.
KFDictionaryRef RV_TListViewSettings::extendedSettings(KFDictionaryRef settings) {
    if (!settings) return nullptr;
    QOMutableDictionary* result = ShallowMutable(settings);
    QODictionary* columns = DictionaryValue(settings->objectForKey(QOSTR("columns")));
    const std::vector<ColumnEntry> entries = Entries(columns);
    // One slot for each entry, so sound indexes fill it exactly. The slots point into `entries`,
    // which therefore must not change while they are in use.
    std::vector<const ColumnEntry*> positions(entries.size(), nullptr);
    for (const ColumnEntry& e : entries) {
        QODictionary* entry = DictionaryValue(e.value);
        const int64_t index = entry ? WholeNumber(entry->objectForKey(QOSTR("index"))) : -1;
        // An index that is missing, too large or already taken leaves its column out of the array.
        // With three entries at 0, 1 and 7 the third is dropped; of two with the same index, the
        // first met stays.
        if (index >= 0 && uint64_t(index) < positions.size() && !positions[size_t(index)])
            positions[size_t(index)] = &e;
    }
    QOMutableArray* array = QOMutableArray::arrayWithCapacity(positions.size());
    for (const ColumnEntry* e : positions) {
        if (!e) continue;
        TAutoRef<KFMutableDictionaryRef> element(ShallowMutable(DictionaryValue(e->value)));
        // The place in the array now says what the index said, and the identifier moves from the
        // key into the element.
        Mutable(element.get())->removeObjectForKey(QOSTR("index"));
        Mutable(element.get())->setObject_forKey(e->identifier, QOSTR("identifier"));
        array->addObject(element.get());
    }
    result->setObject_forKey(array, QOSTR("columns"));
    return result;
}

// One column outside the base set is enough, whether it is visible or hidden.
bool RV_TListViewSettings::useExtendedSettings(KFDictionaryRef settings) {
    QODictionary* columns = settings ? DictionaryValue(settings->objectForKey(QOSTR("columns"))) : nullptr;
    for (const ColumnEntry& e : Entries(columns))
        if (!isGlacineColumn(IdentifierToSortBy(e.identifier, 'dnam'))) return true;
    return false;
}

// The converted dictionary is temporary: settingsFromPList makes its own copy before this one is
// released.
RV_TListViewSettings* RV_TListViewSettings::settingsFromExtendedSettings(KFDictionaryRef extended) {
    if (!extended) return nullptr;
    TAutoRef<KFMutableDictionaryRef> keyed(MakeGlacineColumnSettings(extended));
    return settingsFromPList(keyed.get());
}

RV_TListViewSettings* RV_TListViewSettings::settingsForNode(const TRENode& folder) {
    return readSettingsForNode(folder, true, nullptr);
}

RV_TListViewSettings* RV_TListViewSettings::settingsForNode_adjusted(const TRENode& folder, bool* adjusted) {
    return readSettingsForNode(folder, true, adjusted);
}

RV_TListViewSettings* RV_TListViewSettings::storedSettingsForNode(const TRENode& folder) {
    return readSettingsForNode(folder, false, nullptr);
}

// Finds the settings first and adapts them afterwards. The order of the second part matters,
// because setters for a column do nothing until the column has an entry. The result is not null
// and nothing of it is stored here.
RV_TListViewSettings* RV_TListViewSettings::readSettingsForNode(const TRENode& folder, bool adjust,
                                                                bool* adjusted) {
    using namespace RVStandardViewSettingsSeams;
    if (adjusted) *adjusted = false;
    // True until the change for Downloads has been recorded in the preferences; settings that come
    // from a default below make it true again.
    bool pending = RV_TUserDefaults::integerForRegID(kDownloadsListSettingsVersionID) <= 0;
    RV_TListViewSettings* s = nullptr;
    TRef<KFMutableDictionaryRef> stored;
    // The newest extended record is tried first, then the older extended one, then the plain one.
    // The first that can be read decides: if it turns out to be unsound, the others are not tried.
    if (folder.GetPropertyAsDictionary('lsvC', stored) == 0 ||
        folder.GetPropertyAsDictionary('lsvP', stored) == 0)
        s = settingsFromExtendedSettings(stored.get());
    else if (folder.GetPropertyAsDictionary('lsvp', stored) == 0)
        s = settingsFromPList(stored.get());
    if (s && s->checkIntegrity() != 0) s = nullptr; // ignored for this read, left as stored

    if (!s) {
        pending = true;
        s = RV_TStandardViewSettings::listViewSettingsFromDefaults();
        if (s && s->checkIntegrity() != 0) s = nullptr; // unsound standard settings count as none
        // A drive root that is not the live node is shown without 'kipl' and from the top,
        // whatever position the standard settings carry.
        if (s && NodeIsAnOriginalNimbraRoot(folder) && !IsLiveNimbraNode(folder)) {
            s->setVisibleForColumn_visible('kipl', false);
            s->setScrollPosition(QOPoint{0, 0});
        }
    }
    if (!s) {
        Browser::TListBrowserSettings record;
        TNodeSettings::GetListBrowserSettings(folder, record);
        s = settingsFromBrowserSettings(&record);
        // The record is the last stored source. If it fails as well, a default-constructed record
        // is used and all four stored forms are removed, so the next read does not meet them
        // again.
        if (s->checkIntegrity() != 0) {
            const Browser::TListBrowserSettings fresh;
            s = settingsFromBrowserSettings(&fresh);
            for (OSType code : {OSType('lsvo'), OSType('lsvp'), OSType('lsvP'), OSType('lsvC')})
                folder.RemovePropertyValue(code);
        }
    }

    // Has to come before the block for Downloads, whose setters for 'pAdd' would otherwise find no
    // entry and change nothing.
    s->addDateAddedSettingsIfNeeded();
    if (adjust && pending && folder && folder == StandardFolder(kNodeFolderDownloads)) {
        // Made to this folder's settings only: 'lsvP' is the record of every ordinary folder.
        if (adjusted) *adjusted = true;
        // Recorded at once, so that a later read of sound stored settings for Downloads leaves the
        // user's own columns and sort order alone.
        RV_TUserDefaults::setInteger_forRegID(1, kDownloadsListSettingsVersionID);
        s->setSortColumn('pAdd');
        s->setSortOrderAscendingForColumn_ascending('pAdd', false);
        s->setVisibleForColumn_visible('pAdd', true);
        s->setVisibleForColumn_visible('modd', false);
    }
    // Adds 'ishp', 'sinv' and 'lsed', which the shared searches below make visible; the other way
    // round those calls would have no effect.
    s->addQuillfaneStatusSettingsIfNeeded(folder);
    // Done on each adjusted read, stored settings or not, unlike the one-time change for
    // Downloads.
    if (adjust && IsSharedSmartSearch(folder)) {
        if (adjusted) *adjusted = true;
        s->setSortColumn('modd');
        s->setSortOrderAscendingForColumn_ascending('modd', false);
        if (!SharedByMe(folder)) s->setVisibleForColumn_visible('ishp', true);
        s->setVisibleForColumn_visible('sinv', true);
        s->setVisibleForColumn_visible('lsed', true);
        s->setVisibleForColumn_visible('logs', false);
        s->setVisibleForColumn_visible('kipl', false);
    }
    // Last, because the steps above may have hidden the sort column. A folder sorted by 'kipl' in
    // which that column is now hidden goes back to 'dnam'.
    if (!s->visibleForColumn(s->sortColumn())) s->setSortColumn('dnam');
    return s;
}

// Writes both forms, the extended one with all columns and the plain one with the base columns.
// The results of the writes are ignored, so a folder that cannot be written goes unnoticed here.
void RV_TListViewSettings::saveSettings_forNode(const RV_TListViewSettings* settings, const TRENode& folder) {
    if (!settings) return;
    KFDictionaryRef keyed = settings->settings();
    // The older extended record is dropped, so it cannot come back with outdated columns when
    // 'lsvC' is missing.
    folder.RemovePropertyValue('lsvP');
    // The extended form always goes to 'lsvC': a dictionary of base columns only is a sound
    // extended form too, and 'lsvp' keeps nothing on this platform.
    TAutoRef<KFDictionaryRef> extended(extendedSettings(keyed));
    (void)folder.SetPropertyAsDictionary('lsvC', extended.get());
    // The reduced copy is needed just when there is something to leave out; otherwise the settings
    // are already a sound plain form.
    if (useExtendedSettings(keyed)) {
        TAutoRef<KFDictionaryRef> compatible(backwardCompatibleSettings(keyed));
        (void)folder.SetPropertyAsDictionary('lsvp', compatible.get());
    } else {
        (void)folder.SetPropertyAsDictionary('lsvp', keyed);
    }
}

// With all three records gone, the next read falls back to the standard settings.
void RV_TListViewSettings::removeSettingsForNode(const TRENode& folder) {
    for (OSType code : {OSType('lsvp'), OSType('lsvP'), OSType('lsvC')})
        folder.RemovePropertyValue(code);
}

// The caller owns the entry. All four keys are written, which is the shape the rest of the code
// expects of a column.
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
    // Points at the table inside fSettings, not at a copy, so column setters change what
    // settings() returns. If the table is missing or cannot be edited the pointer stays null:
    // column getters then answer 0, false or 'none', and setters do nothing.
    QODictionary* columns = qo_cast<QODictionary>(fSettings->objectForKey(QOSTR("columns")));
    fColumnSettings = columns && columns->isMutable() ? static_cast<QOMutableDictionary*>(columns) : nullptr;
    return this;
}

RV_TListViewSettings*
RV_TListViewSettings::initWithListBrowserSettings(const Browser::TListBrowserSettings* record) {
    fSettings = NewDictionary();
    KFMutableDictionaryRef d = fSettings.get();
    // The temporary holder gives up its reference at the end of this statement, after
    // fColumnSettings has taken one. The same table is put into the dictionary below, which keeps
    // the two in step.
    fColumnSettings =
        TAutoRef<KFMutableDictionaryRef>(columnDictionaryFromColumnArray(record->fColumns)).get();
    Set(d, "viewOptionsVersion", QONumber::numberWithUnsignedLongLong(1));
    Set(d, "columns", fColumnSettings.get());
    Set(d, "textSize", QONumber::numberWithShort(record->fFontSize));
    Set(d, "iconSize", QONumber::numberWithInt(record->fIconSize));
    Set(d, "useRelativeDates", QOBoolean::From(record->fUseRelativeDates));
    Set(d, "calculateAllSizes", QOBoolean::From(record->fCalculateFolderSizes));
    Set(d, "showIconPreview", QOBoolean::From(record->fShowIconThumbnails));
    Set(d, "sortColumn", RV_TNodeViewSettings::listViewColumnIdentifierForProperty(record->fSortColumn));
    return this;
}

void RV_TListViewSettings::setColumnSettings(KFMutableDictionaryRef columns) {
    StChangeValueForKeyHelper announce(this, "columnSettings");
    // Both references have to change together. With just one of them replaced, later column edits
    // would go to a table that is not saved.
    fColumnSettings = columns;
    Set(fSettings, "columns", columns);
}

double RV_TListViewSettings::iconSize() const {
    // Read through the converter, not a number cast, as are the other numbers and flags of the
    // list settings; 0 is the starting value.
    double v = 0;
    RV_TValueConverter::object_doubleValue(fSettings->objectForKey(QOSTR("iconSize")), &v);
    return v;
}
void RV_TListViewSettings::setIconSize(double size) {
    StChangeValueForKeyHelper announce(this, "iconSize");
    Set(fSettings, "iconSize", QONumber::numberWithDouble(size));
}
double RV_TListViewSettings::textSize() const {
    double v = 0;
    RV_TValueConverter::object_doubleValue(fSettings->objectForKey(QOSTR("textSize")), &v);
    return v;
}
void RV_TListViewSettings::setTextSize(double size) {
    StChangeValueForKeyHelper announce(this, "textSize");
    Set(fSettings, "textSize", QONumber::numberWithDouble(size));
}

namespace {
bool LenientBool(KFDictionaryRef dict, const char* key) {
    bool v = false;
    RV_TValueConverter::object_boolValue(dict->objectForKey(TString(key).StringRef()), &v);
    return v;
}
} // namespace

bool RV_TListViewSettings::useRelativeDates() const {
    return LenientBool(fSettings, "useRelativeDates");
}
void RV_TListViewSettings::setUseRelativeDates(bool on) {
    StChangeValueForKeyHelper announce(this, "useRelativeDates");
    Set(fSettings, "useRelativeDates", QOBoolean::From(on));
}
bool RV_TListViewSettings::calculateAllSizes() const {
    return LenientBool(fSettings, "calculateAllSizes");
}
void RV_TListViewSettings::setCalculateAllSizes(bool on) {
    StChangeValueForKeyHelper announce(this, "calculateAllSizes");
    Set(fSettings, "calculateAllSizes", QOBoolean::From(on));
}
bool RV_TListViewSettings::showIconPreview() const {
    return LenientBool(fSettings, "showIconPreview");
}
void RV_TListViewSettings::setShowIconPreview(bool on) {
    StChangeValueForKeyHelper announce(this, "showIconPreview");
    Set(fSettings, "showIconPreview", QOBoolean::From(on));
}
bool RV_TListViewSettings::userDidChangeSort() const {
    return LenientBool(fSettings, "userDidChangeSort");
}
void RV_TListViewSettings::setUserDidChangeSort(bool on) {
    StChangeValueForKeyHelper announce(this, "userDidChangeSort");
    Set(fSettings, "userDidChangeSort", QOBoolean::From(on));
}

TSortBy RV_TListViewSettings::sortColumn() const {
    return IdentifierToSortBy(qo_cast<QOString>(fSettings->objectForKey(QOSTR("sortColumn"))), 'dnam');
}
void RV_TListViewSettings::setSortColumn(TSortBy key) {
    StChangeValueForKeyHelper announce(this, "sortColumn");
    Set(fSettings, "sortColumn", Identifier(key));
}

QOPoint RV_TListViewSettings::scrollPosition() const {
    double x = 0, y = 0;
    RV_TValueConverter::object_doubleValue(fSettings->objectForKey(QOSTR("scrollPositionX")), &x);
    RV_TValueConverter::object_doubleValue(fSettings->objectForKey(QOSTR("scrollPositionY")), &y);
    return QOPoint{x, y};
}
void RV_TListViewSettings::setScrollPosition(QOPoint point) {
    StChangeValueForKeyHelper announce(this, "scrollPosition");
    Set(fSettings, "scrollPositionX", QONumber::numberWithDouble(point.x));
    Set(fSettings, "scrollPositionY", QONumber::numberWithDouble(point.y));
}

// Null for a missing table, a missing column and a missing value alike, which the typed getters
// below turn into 0 or false.
KFTypeRef RV_TListViewSettings::columnValue(TSortBy key, const char* name) const {
    QODictionary* entry =
        fColumnSettings ? DictionaryValue(fColumnSettings->objectForKey(Identifier(key))) : nullptr;
    return entry ? entry->objectForKey(TString(name).StringRef()) : nullptr;
}

// Does nothing for a column that has no entry, so add the column first. The change is not
// announced under "columnSettings", unlike one made through setColumnSettings.
void RV_TListViewSettings::setColumnValue(TSortBy key, const char* name, const QOObject* value) {
    if (!fColumnSettings) return;
    QODictionary* entry = DictionaryValue(fColumnSettings->objectForKey(Identifier(key)));
    if (!entry) return;
    // The entry is replaced by an edited copy, because it may not be mutable or may be held
    // elsewhere.
    TQORef<QOMutableDictionary> copy = MutableCopyDeep(entry);
    copy->setObject_forKey(value, TString(name).StringRef());
    Mutable(fColumnSettings)->setObject_forKey(copy.get(), Identifier(key));
}

unsigned long RV_TListViewSettings::widthForColumn(TSortBy key) const {
    double width = 0;
    RV_TValueConverter::object_doubleValue(columnValue(key, "width"), &width);
    // Written as a negated comparison so that NaN ends as 0 too, along with negative widths. The
    // upper limit comes before the conversion: 70000 gives 65535, and 120.8 gives 120.
    if (!(width > 0)) return 0;
    return width >= 65535 ? 65535 : (unsigned long)width;
}
void RV_TListViewSettings::setWidthForColumn_width(TSortBy key, unsigned long width) {
    setColumnValue(key, "width", QONumber::numberWithUnsignedLongLong(width));
}
bool RV_TListViewSettings::sortOrderAscendingForColumn(TSortBy key) const {
    bool v = false;
    RV_TValueConverter::object_boolValue(columnValue(key, "ascending"), &v);
    return v;
}
void RV_TListViewSettings::setSortOrderAscendingForColumn_ascending(TSortBy key, bool ascending) {
    setColumnValue(key, "ascending", QOBoolean::From(ascending));
}
bool RV_TListViewSettings::visibleForColumn(TSortBy key) const {
    bool v = false;
    RV_TValueConverter::object_boolValue(columnValue(key, "visible"), &v);
    return v;
}
void RV_TListViewSettings::setVisibleForColumn_visible(TSortBy key, bool visible) {
    setColumnValue(key, "visible", QOBoolean::From(visible));
}
// A column that is missing or has no index answers 0, the same as the first column, so this does
// not tell whether the column exists.
unsigned long RV_TListViewSettings::indexForColumn(TSortBy key) const {
    const int64_t index = WholeNumber(columnValue(key, "index"));
    return index < 0 ? 0 : (unsigned long)index;
}
unsigned long RV_TListViewSettings::columnCount() const {
    return fColumnSettings ? fColumnSettings->count() : 0;
}

// Pass an index of 0 or more: -1 is also what an entry without a usable index reads as. An index
// that nobody holds gives 'none'.
TSortBy RV_TListViewSettings::columnPropertyAtIndex(long index) const {
    for (const ColumnEntry& e : Entries(fColumnSettings.get())) {
        QODictionary* entry = DictionaryValue(e.value);
        if (entry && WholeNumber(entry->objectForKey(QOSTR("index"))) == index)
            return IdentifierToSortBy(e.identifier, 'none');
    }
    return 'none';
}

// Places each column in one pass. A place that no column claims stays 'none', so with damaged
// indexes the caller may meet that value; an index beyond the count is left out, and of two equal
// ones the later met wins.
std::vector<TSortBy> RV_TListViewSettings::columnPropertiesInOrder() const {
    std::vector<TSortBy> order(columnCount(), 'none');
    for (const ColumnEntry& e : Entries(fColumnSettings.get())) {
        QODictionary* entry = DictionaryValue(e.value);
        const int64_t index = entry ? WholeNumber(entry->objectForKey(QOSTR("index"))) : -1;
        if (index >= 0 && uint64_t(index) < order.size())
            order[size_t(index)] = IdentifierToSortBy(e.identifier, 'none');
    }
    return order;
}

// Each key takes its position as its index. Columns not in the list keep their old index, so pass
// all of them to avoid two in one place.
void RV_TListViewSettings::setColumnsOrder(const std::vector<TSortBy>& keys) {
    for (size_t i = 0; i < keys.size(); ++i)
        setColumnValue(keys[i], "index", QONumber::numberWithLongLong(long(i)));
}

// Appends a visible, ascending column of width 100, unless it is already there. The index is the
// old count, so columns 0 to 8 are followed by 9. A shallow copy is enough because an entry is
// added and none is edited.
void RV_TListViewSettings::addGlimraListViewColumn(TSortBy key) {
    if (!fColumnSettings || fColumnSettings->objectForKey(Identifier(key))) return;
    TAutoRef<KFMutableDictionaryRef> copy(static_cast<QOMutableDictionary*>(fColumnSettings->mutableCopy()));
    AddEntry(copy.get(), Identifier(key), 100, long(fColumnSettings->count()), true, true);
    setColumnSettings(copy.get());
}

// Appends to the table in place and without an announcement, hidden until someone shows it. The
// count is a free index just because checkIntegrity has made sure that the existing ones run from
// 0 without gaps.
void RV_TListViewSettings::addDateAddedSettingsIfNeeded() {
    if (!fColumnSettings || fColumnSettings->objectForKey(Identifier('pAdd'))) return;
    AddEntry(fColumnSettings, Identifier('pAdd'), 181, long(fColumnSettings->count()), false, false);
}

// Makes sure that four status columns exist, and hides those already there when the node is
// outside the drive. Inside the drive their visibility is left as it was; new ones start hidden in
// both cases.
void RV_TListViewSettings::addQuillfaneStatusSettingsIfNeeded(const TRENode& node) {
    if (!fColumnSettings) return;
    const bool inDrive = RVStandardViewSettingsSeams::NodeIsInOriginalNimbra(node);
    if (fColumnSettings->objectForKey(Identifier('ubqt'))) {
        if (!inDrive) setVisibleForColumn_visible('ubqt', false);
    } else {
        // One place more than there are columns, for the one to be inserted second. The column at
        // 0 stays, and those from 1 on move up: dnam 0, modd 1, logs 2 becomes dnam 0, ubqt 1,
        // modd 2, logs 3.
        std::vector<TSortBy> order(fColumnSettings->count() + 1, 'none');
        for (const ColumnEntry& e : Entries(fColumnSettings.get())) {
            QODictionary* entry = DictionaryValue(e.value);
            const int64_t index = entry ? WholeNumber(entry->objectForKey(QOSTR("index"))) : -1;
            const int64_t slot = index > 0 ? index + 1 : index;
            // An entry whose slot falls outside the vector (a damaged index) keeps its place.
            if (slot >= 0 && uint64_t(slot) < order.size())
                order[size_t(slot)] = IdentifierToSortBy(e.identifier, 'none');
        }
        order[1] = 'ubqt';
        // For a moment two entries have the index 1; setColumnsOrder settles that by giving the
        // old one its new place.
        AddEntry(fColumnSettings, Identifier('ubqt'), 35, 1, false, false);
        setColumnsOrder(order);
    }
    for (TSortBy key : {TSortBy('ishp'), TSortBy('lsed'), TSortBy('sinv')}) {
        if (fColumnSettings->objectForKey(Identifier(key))) {
            if (!inDrive) setVisibleForColumn_visible(key, false);
        } else {
            // The count is read again in each round, so with ten columns the three missing ones
            // get 10, 11 and 12.
            AddEntry(fColumnSettings, Identifier(key), 210, long(fColumnSettings->count()), false, false);
        }
    }
}

// Returns 0 for sound settings and -1 at the first fault. Code that appends or inserts columns
// relies on what is checked here: known columns, indexes without gaps or duplicates, and the name
// column first.
int RV_TListViewSettings::checkIntegrity() const {
    KFDictionaryRef d = fSettings.get();
    if (!checkNumberSettingForKey_lowValue_highValue("iconSize", 16, 32)) return -1;
    if (!checkNumberSettingForKey_lowValue_highValue("textSize", 10, 16)) return -1;
    for (const char* key : {"showIconPreview", "useRelativeDates", "calculateAllSizes"})
        if (!IsNumber(d, key)) return -1;
    const TSortBy sort = sortColumn();
    // The sort column has to be of a known kind, but whether it is visible is not checked;
    // readSettingsForNode sees to that at its end.
    if (sort == 'none' || !(columnIsBuiltInColumn(sort) || columnIsGlimraAttribute(sort))) return -1;
    QODictionary* columns = DictionaryValue(d->objectForKey(QOSTR("columns")));
    if (!columns) return -1;
    QODictionary* name = DictionaryValue(columns->objectForKey(Identifier('dnam')));
    if (!name) return -1;
    const std::vector<ColumnEntry> entries = Entries(columns);
    std::vector<bool> taken(entries.size(), false);
    for (const ColumnEntry& e : entries) {
        QODictionary* entry = DictionaryValue(e.value);
        if (!entry) return -1;
        const int64_t index = WholeNumber(entry->objectForKey(QOSTR("index")));
        // Each of the n entries needs its own index below n, which together means that 0 to n - 1
        // are all used once. With three entries, 0, 1, 1 fails on the duplicate and 0, 1, 3 fails
        // on the 3.
        if (index < 0 || uint64_t(index) >= entries.size() || taken[size_t(index)]) return -1;
        taken[size_t(index)] = true;
        const TSortBy key = IdentifierToSortBy(e.identifier, 'none');
        if (key == 'none' || !(columnIsBuiltInColumn(key) || columnIsGlimraAttribute(key))) return -1;
    }
    // The name column has to be the first; the insertion of 'ubqt' at 1 leaves it there.
    if (WholeNumber(name->objectForKey(QOSTR("index"))) != 0) return -1;
    return 0;
}

// Leaves out the scroll position and the flag for a changed sort, so neither makes two settings
// differ. Column widths, order and visibility do count.
bool RV_TListViewSettings::isEquivalentTo(const RV_TListViewSettings* other) const {
    if (!other) return false;
    if (iconSize() != other->iconSize() || textSize() != other->textSize() ||
        useRelativeDates() != other->useRelativeDates() ||
        calculateAllSizes() != other->calculateAllSizes() || showIconPreview() != other->showIconPreview() ||
        sortColumn() != other->sortColumn())
        return false;
    const QODictionary* mine = fColumnSettings.get();
    const QODictionary* theirs = other->fColumnSettings.get();
    // Two objects without a column table are alike; one with and one without are not.
    if (!mine || !theirs) return mine == theirs;
    return mine->isEqualToDictionary(theirs);
}
