/*
 * Keeps one process-wide dictionary of view options and turns such options into browser settings
 * records. GetStandardViewOptions fills the cache from the user defaults, converts old keys and
 * applies the policy adjustments; the per-style getter and setter go through it, and the setter
 * saves at once. The icon and list readers work on whatever dictionary they are given, not on the
 * cache, and supply defaults for missing keys.
 */
#include "Browser/StandardViewOptions.h"

#include "Browser/TBrowserSettings.h"
#include "Browser/RENodeViewOptions.h"
#include "Platform/Object/QOData.h"
#include "Shared/Casts.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TUIPolicyManager.h"

TSettingsDict StandardViewOptions::gStandardViewOptions;
TSortBy gColumnViewSortBy = Browser::TColumnBrowserSettings::kDefaultSortBy;

namespace {

constexpr UDefaults::RegistryID kStandardViewOptionsID =
    UDefaults::RegistryID(313); // "RK_StandardViewOptions2"

// The key of a view style's sub-dictionary, or null for a style without one.
const char* KeyForStyle(TViewStyle style) {
    switch (style) {
    case 'icnv':
    case 'none':
        return "IconViewOptions";
    case 'Nlsv':
        return "ListViewOptions";
    case 'clmv':
        return "ColumnViewOptions";
    default:
        // With null, the per-style getter and setter return before they load or save anything.
        return nullptr;
    }
}

} // namespace

TSettingsDict& StandardViewOptions::GetStandardViewOptions() {
    // A missing or empty preference does not fill the cache; if it is still nil after the steps
    // below, the next call goes through them again.
    if (!gStandardViewOptions.IsNil()) return gStandardViewOptions;
    KFDictionaryRef stored = RV_TUserDefaults::dictionaryForRegID(kStandardViewOptionsID);
    if (stored && stored->count() > 0) TSettingsDict::CopyInto(stored, gStandardViewOptions);
    // Conversion runs before the policy step, so that step already finds the options under their
    // current keys.
    ConvertPreLynaraViewOptions();
    TUIPolicyManager::AdjustIncomingViewOptions('dflt', gStandardViewOptions);
    return gStandardViewOptions;
}

void StandardViewOptions::SaveStandardViewOptions() {
    // Nothing loaded means nothing to write, and the stored preference stays as it is.
    if (gStandardViewOptions.IsNil()) return;
    TUIPolicyManager::AdjustOutgoingViewOptions('dflt', gStandardViewOptions);
    TAutoRef<KFDictionaryRef> copy(gStandardViewOptions.CopyAsDictionary());
    RV_TUserDefaults::setDictionary_forRegID(copy.get(), kStandardViewOptionsID);
}

void StandardViewOptions::GetBrowserStandardViewOptions(TViewStyle style, TSettingsDict& out) {
    const char* key = KeyForStyle(style);
    if (!key) return;
    GetStandardViewOptions().GetKeyAsDict(key, out);
}

void StandardViewOptions::SetBrowserStandardViewOptions(TViewStyle style, const TSettingsDict& options) {
    const char* key = KeyForStyle(style);
    if (!key) return;
    // This is a reference to the cache, loaded if need be, so the edit changes it directly and the
    // save below writes the other styles' options along with it.
    TSettingsDict& all = GetStandardViewOptions();
    if (options.IsNil())
        all.RemoveKey(key);
    else
        all.SetKeyToDict(key, options);
    SaveStandardViewOptions();
}

void StandardViewOptions::ConvertPreLynaraViewOptions() {
    // Uses the cache directly: it is called from GetStandardViewOptions, and calling back there
    // while the cache is nil would recurse.
    TSettingsDict& all = gStandardViewOptions;
    if (all.IsNil()) return;

    // Fills `out` and answers true only when the current key is absent and the old one holds a
    // dictionary. Current options therefore win over old ones, and a second run changes nothing:
    // once "IconViewOptions" exists, "icnv" is no longer read. The old key is left in place.
    auto copyOld = [&](const char* current, const char* old, TSettingsDict& out) {
        if (all.IsKeyPresent(current)) return false;
        KFDictionaryRef value = cf_cast<KFDictionaryRef>(all.GetValue(old));
        if (!value) return false;
        TSettingsDict::CopyInto(value, out);
        return true;
    };

    TSettingsDict icon;
    if (copyOld("IconViewOptions", "icnv", icon)) all.SetKeyToDict("IconViewOptions", icon);

    TSettingsDict list;
    if (copyOld("ListViewOptions", "Nlsv", list)) {
        std::vector<TSettingsDict> columns;
        if (list.GetKeyAsArrayIfPresent("Columns", columns)) {
            for (TSettingsDict& column : columns) {
                // A numeric flag is rewritten as a Boolean, the form GetColumns reads: 1 becomes
                // true and 0 false. Values that are not numbers are left alone.
                if (cf_cast<KFNumberRef>(column.GetValue("ColumnVisible")))
                    column.SetKeyToBool("ColumnVisible", column.GetKeyAsSInt16("ColumnVisible", 0) != 0);
            }
            // The loop edited the columns in the local vector, so the array has to be put back
            // into `list`, and `list` into the cache after it.
            list.SetKeyToArray("Columns", columns);
        }
        all.SetKeyToDict("ListViewOptions", list);
    }

    TSettingsDict column;
    if (copyOld("ColumnViewOptions", "clmv", column)) all.SetKeyToDict("ColumnViewOptions", column);
}

TRENode StandardViewOptions::BackgroundPictureNode(const TSettingsDict& options) {
    // A bookmark decides the result even when it does not resolve; the alias is consulted only if
    // there is no bookmark data.
    if (KFDataRef bookmark = cf_cast<KFDataRef>(options.GetValue("BackgroundPictureBookmark")))
        return NodeFromBookmarkData(bookmark);
    KFDataRef aliasData = cf_cast<KFDataRef>(options.GetValue("BackgroundPictureAlias"));
    if (!aliasData) return TRENode();
    // The alias record and the bookmark both carry the node's file URL text.
    TAutoRef<KFDataRef> alias(CopyAliasHandleFromAliasData(aliasData));
    return NodeFromBookmarkData(alias.get());
}

void StandardViewOptions::operator_shift_right(const TSettingsDict& options,
                                               Browser::IIconBrowserSettings& s) {
    // Nil options set the defaults directly. Values such as icon size 64, spacing 54 and font size
    // 12 are repeated as missing-key defaults below, so a change to one set must be made in the
    // other.
    if (options.IsNil()) {
        s.SetIconSortBy(Browser::IIconBrowserSettings::kDefaultSortBy);
        s.SetBackgroundFlags(0);
        s.EnableDefaultBackground();
        s.SetDefaultIconSize(64);
        s.SetDefaultGridSpacing(54);
        s.SetPropertiesLocation('botm');
        s.SetViewMoreInfo(false);
        s.SetFontSize(12);
        s.SetShowIconThumbnails(true);
        return;
    }
    const uint16_t iconSize = options.GetKeyAsUInt16("IconSize", 64);
    // The key holds a property code, not a sort order, so the default 'none' is converted to a
    // property first and the result converted back.
    const TSortBy sortBy =
        PropertyToSortBy(options.GetKeyAsOSType("ArrangeBy", SortByToProperty('none')), 'dnam');
    const uint32_t location = options.GetKeyAsOSType("PropertiesLocation", 'botm');
    const bool moreInfo = options.GetKeyAsBool("ViewMoreInfo", false);
    const OSType backgroundType = options.GetKeyAsOSType("BackgroundType", 'DefB');
    // Read as 16 bits but kept as the low 8: a stored 0x0102 gives 0x02.
    const uint8_t flags = static_cast<uint8_t>(options.GetKeyAsUInt16("BackgroundFlags", 0));
    const bool previews = options.GetKeyAsBool("ShowPreviewIcon", true);
    const uint32_t spacing = options.GetKeyAsUInt32("GridSpacing", 54);
    const int16_t fontSize = options.GetKeyAsSInt16("FontSize", 12);

    if (backgroundType == 'ClrB') {
        RGBColor colour = Browser::kDefaultBackgroundColor;
        options.GetKeyAsRGBColor("BackgroundColor", colour);
        s.SetBackgroundFlags(flags);
        s.SetBackgroundColor(colour);
    } else if (TRENode picture = backgroundType == 'PctB' ? BackgroundPictureNode(options) : TRENode()) {
        s.SetBackgroundPicture(picture, flags);
    } else {
        // Reached for 'DefB', for an unknown type, and for 'PctB' when its picture gives a nil
        // node. The stored flags still apply.
        s.SetBackgroundFlags(flags);
        s.EnableDefaultBackground();
    }

    s.SetIconSortBy(sortBy);
    s.SetDefaultIconSize(iconSize);
    s.SetDefaultGridSpacing(spacing);
    s.SetPropertiesLocation(location);
    s.SetViewMoreInfo(moreInfo);
    s.SetFontSize(fontSize);
    s.SetShowIconThumbnails(previews);
}

bool StandardViewOptions::CopySettingsFrom(const TSettingsDict& options, Browser::TListBrowserSettings& s) {
    // The default 9 is 0x1 + 0x8: relative dates and icon thumbnails on, folder sizes (0x2) off.
    const uint16_t flags = options.GetKeyAsUInt16("ColumnFlags", 9);
    const uint16_t iconSize = options.GetKeyAsUInt16("IconSize", 16);
    const int16_t fontSize = options.GetKeyAsSInt16("FontSize", 13);
    const TSortBy sortColumn = PropertyToSortBy(options.GetKeyAsOSType("SortColumn", 'dnam'), 'dnam');
    std::vector<Browser::ColumnDesc> columns;
    GetColumns(options, columns);

    // `|=` runs every setter whatever the earlier ones answered; joining the calls with `||` would
    // stop at the first change and leave later settings unapplied.
    bool changed = s.SetColumns(columns);
    changed |= s.SetSortColumn(sortColumn);
    changed |= s.SetUseRelativeDates((flags & 0x1) != 0);
    changed |= s.SetCalculateFolderSizes((flags & 0x2) != 0);
    changed |= s.SetShowIconThumbnails((flags & 0x8) != 0);
    changed |= s.SetIconSize(iconSize);
    changed |= s.SetFontSize(fontSize);
    return changed;
}

void StandardViewOptions::GetColumns(const TSettingsDict& options, std::vector<Browser::ColumnDesc>& out) {
    out.clear();
    if (options.IsNil()) {
        RENodeViewOptions::GetColumnDefaults(out);
        return;
    }
    std::vector<TSettingsDict> entries;
    options.GetKeyAsArray("Columns", entries);
    for (const TSettingsDict& entry : entries) {
        const TSortBy key = PropertyToSortBy(entry.GetKeyAsOSType("ColumnPropertyID", 0), 'dnam');
        Browser::ColumnDesc column;
        // The property's own defaults are loaded first, and each read below falls back to them. An
        // entry with only an ID and a width of 200 gets that width and keeps the default
        // alignment, sort order and visibility.
        RENodeViewOptions::GetColumnDefaults(key, column);
        column.alignment = entry.GetKeyAsSInt16("ColumnAlignment", column.alignment);
        column.width = entry.GetKeyAsUInt16("ColumnWidth", column.width);
        column.sortOrder = entry.GetKeyAsUInt16("ColumnSortOrder", column.sortOrder);
        column.visible = entry.GetKeyAsBool("ColumnVisible", column.visible);
        out.push_back(column);
    }
    // Covers options whose "Columns" array is missing or empty, so they are treated like nil
    // options.
    if (out.empty()) RENodeViewOptions::GetColumnDefaults(out);
}
