#include "Browser/RVQueryNodeSeams.h"

#include "Browser/DataSource/TSortBy.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TViewSettingsRecords.h"
#include "FindFile/RV_TSlicesInterpreter.h"
#include "FindFile/TSearchManager.h"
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

    TMDQueryAliasNode::SearchSeams search;
    search.addCurrentFolderPath = [](const TRENode& folder, KFMutableDictionaryRef& dictionary) {
        TSearchManager::AddCurrentFolderPathToDictionary(folder, dictionary);
    };
    search.slicesForTag = [](const TString& tagName, int16_t label) -> KFArrayRef {
        TRef<KFArrayRef> rows = RV_TSlicesInterpreter::slicesForTag_andLabel(tagName, label);
        return rows ? static_cast<KFArrayRef>(KFRetain(rows.get())) : nullptr;
    };
    TMDQueryAliasNode::SetSearchSeams(search);
}

} // namespace RVQueryNodeSeams
