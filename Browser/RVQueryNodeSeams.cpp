#include "Browser/RVQueryNodeSeams.h"

#include "Browser/DataSource/TSortBy.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TViewSettingsRecords.h"
#include "Nodes/TMDQueryAliasNode.h"

namespace RVQueryNodeSeams {

void Install() {
    TMDQueryAliasNode::ViewSettingsSeams seams;
    seams.settingsForName = [](KFStringRef name) {
        return RV_TNodeViewSettings::settingsDictionaryFromPrefsForName(name);
    };
    seams.setSettingsForName = [](KFDictionaryRef settings, KFStringRef name) {
        RV_TNodeViewSettings::setSettingsDictionaryInPrefs_forName(settings, name);
    };
    seams.isMetadataColumn = [](KFStringRef identifier) {
        return RV_TListViewSettings::columnIsGlimraAttribute(IdentifierToSortBy(identifier, 'dnam'));
    };
    TMDQueryAliasNode::SetViewSettingsSeams(seams);
}

} // namespace RVQueryNodeSeams
