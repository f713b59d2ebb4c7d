// The browser's answers to the custom nodes' view-settings questions (Nodes/ICustomNodeViewSettings.h),
// registered when the library is loaded.
#include "Nodes/ICustomNodeViewSettings.h"

#include "Browser/DataSource/TGroupBy.h"
#include "Browser/DataSource/TSortBy.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Browser/RV_TViewSettingsRecords.h"

namespace {

// Keeps no state of its own: each answer is worked out from the browser's settings classes at the
// time of the call.
class TBrowserCustomNodeViewSettings final : public ICustomNodeViewSettings {
public:
    // Null when there is no standard object, no icon record or no dictionary in the record, so
    // callers must accept null. The list version below works the same way.
    KFDictionaryRef StandardIconViewSettings() const override {
        RV_TStandardViewSettings* standard = RV_TStandardViewSettings::standardViewSettings();
        RV_TIconViewSettings* icon = standard ? standard->iconViewSettings() : nullptr;
        return icon ? icon->settings() : nullptr;
    }
    KFDictionaryRef StandardListViewSettings() const override {
        RV_TStandardViewSettings* standard = RV_TStandardViewSettings::standardViewSettings();
        RV_TListViewSettings* list = standard ? standard->listViewSettings() : nullptr;
        return list ? list->settings() : nullptr;
    }
    // Converts the options to a record and answers that record's own dictionary, not the one
    // passed in; null when no record results.
    KFDictionaryRef IconViewSettingsFromViewOptions(KFDictionaryRef options) const override {
        RV_TIconViewSettings* record = RV_TIconViewSettings::settingsFromViewOptions(options);
        return record ? record->settings() : nullptr;
    }
    KFDictionaryRef ListViewSettingsFromViewOptions(KFDictionaryRef options) const override {
        RV_TListViewSettings* record = RV_TListViewSettings::settingsFromViewOptions(options);
        return record ? record->settings() : nullptr;
    }
    uint32_t GroupByFromName(KFStringRef name) const override { return GroupByStringToGroupBy(name); }
    KFStringRef NameOfGroupBy(uint32_t groupBy) const override { return GroupByToGroupByString(groupBy); }
    KFStringRef SortIdentifier(uint32_t key, uint32_t fallback) const override {
        return SortByToIdentifier(key, fallback);
    }
};

// The comma expression runs the registration while this file's globals are initialized and then
// yields true. The constant exists only for that effect, hence maybe_unused.
[[maybe_unused]] const bool kRegistered =
    (ICustomNodeViewSettings::Register(new TBrowserCustomNodeViewSettings), true);

} // namespace
