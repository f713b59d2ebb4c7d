// The legacy global view options (preference "RK_StandardViewOptions2"): one dictionary with the
// sub-dictionaries "IconViewOptions", "ListViewOptions" and "ColumnViewOptions" (or, from the
// oldest releases, the same under "icnv", "Nlsv" and "clmv", converted when first read). Also
// the readers that fill the browser settings records from such options.
//
// The cache is loaded on first use and kept for the process; it is used on the main thread.
#pragma once

#include "Browser/ColumnDesc.h"
#include "Browser/TSettingsDict.h"
#include "Nodes/TRENode.h"
#include "Shared/TViewStyle.h"

#include <vector>

namespace Browser {
class IIconBrowserSettings;
class TListBrowserSettings;
} // namespace Browser

class StandardViewOptions {
public:
    // The cached options, nil until loaded; the first call that finds them nil loads them.
    static TSettingsDict gStandardViewOptions;

    static TSettingsDict& GetStandardViewOptions();
    // Removes the managed per-option preferences and stores a deep copy of the options.
    static void SaveStandardViewOptions();
    // The sub-dictionary of a view style ('icnv' and 'none', 'Nlsv', 'clmv') copied into `out`;
    // `out` is left unchanged when it is absent or the style is another.
    static void GetBrowserStandardViewOptions(TViewStyle style, TSettingsDict& out);
    // Sets (or, for nil options, removes) the style's sub-dictionary and saves.
    static void SetBrowserStandardViewOptions(TViewStyle style, const TSettingsDict& options);
    // Copies the oldest sub-dictionaries to their current keys where those are missing.
    static void ConvertPreLynaraViewOptions();

    // Applies legacy icon options to an icon settings record (nil options give the defaults).
    static void operator_shift_right(const TSettingsDict& options, Browser::IIconBrowserSettings& settings);
    // Fills a list settings record from legacy list options; answers whether anything changed.
    static bool CopySettingsFrom(const TSettingsDict& options, Browser::TListBrowserSettings& settings);
    // The columns of legacy list options; the default columns when there are none.
    static void GetColumns(const TSettingsDict& options, std::vector<Browser::ColumnDesc>& out);

    // The node of the background picture the options name ("BackgroundPictureBookmark", else
    // the alias record under "BackgroundPictureAlias"); nil when there is none or it does not
    // resolve.
    static TRENode BackgroundPictureNode(const TSettingsDict& options);

    // Forgets the cache, so that the next read loads the preference again.
    static void ForgetCachedOptionsForTesting() { gStandardViewOptions = TSettingsDict(); }
};

// StandardViewOptions::operator>> as the text names it.
inline void operator>>(const TSettingsDict& options, Browser::IIconBrowserSettings& settings) {
    StandardViewOptions::operator_shift_right(options, settings);
}

// The column view's default arrangement.
extern TSortBy gColumnViewSortBy;
