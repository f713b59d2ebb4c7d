// The conversion of a custom node's old-format view options: older releases kept the options of
// some custom nodes (the computer, saved searches) in one flat dictionary with key names of
// their own. The conversion rewrites such a dictionary in place into the structured form (a few
// window-level keys, "IconViewOptions" and "ListViewOptions"). It only adds: old keys stay,
// values of the wrong shape are skipped, and nothing is written back to the preferences.
#pragma once

#include "Platform/Object/KFTypes.h"

class TCustomNodeViewOptions {
public:
    TCustomNodeViewOptions() = delete;

    // The standard names a class's key map uses for the window-level and shared values.
    static KFStringRef keyWindowBounds();
    static KFStringRef keyViewStyle();
    static KFStringRef keyToolbarVisible();
    static KFStringRef keyViewHeight();
    static KFStringRef keyScrollPosition();
    static KFStringRef keyColumnCount();
    static KFStringRef keyUseCustomViewOptions();

    // `keyMap` maps a standard key name to the old key under which the class stored that value.
    // The background picture's old value is the property-list form of a URL: its text, or a
    // dictionary with the text under "URL" and the alias record under "AliasData".
    static void ConvertPreLynaraViewOptions(KFMutableDictionaryRef options, KFDictionaryRef keyMap);
};
