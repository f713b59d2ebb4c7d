// What a custom node asks of the browser's view settings: the standard icon and list settings (a
// node's defaults), the conversion of old-format options into those settings, and the stored
// names of groupings. The browser keeps these and registers its answers once, when the library is
// loaded (Browser/CustomNodeViewSettings.cpp); without a registration a node has no defaults, no
// conversions and no groupings.
//
// Any thread, as the browser's answers are.
#pragma once

#include "Platform/Object/KFTypes.h"

#include <cstdint>

class ICustomNodeViewSettings {
public:
    virtual ~ICustomNodeViewSettings() = default;

    // The standard icon (list) view settings, or null; the dictionary stays the browser's.
    virtual KFDictionaryRef StandardIconViewSettings() const = 0;
    virtual KFDictionaryRef StandardListViewSettings() const = 0;
    // The icon (list) view settings converted from old-format options, or null; the dictionary
    // lives at least as long as the current autorelease pool.
    virtual KFDictionaryRef IconViewSettingsFromViewOptions(KFDictionaryRef options) const = 0;
    virtual KFDictionaryRef ListViewSettingsFromViewOptions(KFDictionaryRef options) const = 0;
    // The grouping code of a stored name (0: none), and the stored name of a code.
    virtual uint32_t GroupByFromName(KFStringRef name) const = 0;
    virtual KFStringRef NameOfGroupBy(uint32_t groupBy) const = 0;
    // The stored identifier of a sort key ('dnam', 'modd', ...), else of the fallback; null
    // without the browser's answer.
    virtual KFStringRef SortIdentifier(uint32_t key, uint32_t fallback) const {
        (void)key;
        (void)fallback;
        return nullptr;
    }

    // The registered answers (null before the registration); the object lives for the process.
    static void Register(const ICustomNodeViewSettings* settings);
    static const ICustomNodeViewSettings* Registered();
};
