/*
 * Fills two tables of callbacks, one for view settings and one for searches, and hands them to
 * TMDQueryAliasNode, which can then reach the settings and search classes through them. The
 * callbacks capture nothing, so they hold no state and can be called long after Install has
 * returned. Install has to run before a query node needs one of these answers.
 */
#include "Browser/RVQueryNodeSeams.h"

#include "Browser/DataSource/TSortBy.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Browser/RV_TViewSettingsRecords.h"
#include "FindFile/RV_TSlicesInterpreter.h"
#include "FindFile/TSearchManager.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Platform/Object/KFPropertyList.h"
#include "Platform/Object/QOObject.h"
#include "Shared/Casts.h"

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
    seams.viewStyleForName = [](KFStringRef name) { return RV_TNodeViewSettings::viewStyleFromPrefsForName(name); };
    seams.setViewStyleForName = [](TViewStyle style, KFStringRef name) {
        RV_TNodeViewSettings::setViewStyleInPrefs_forName(style, name);
    };
    seams.identifierForSortBy = [](uint32_t key) { return SortByToIdentifier(key, 'dnam'); };
    // Builds the list settings a search starts with: the standard list settings with 'modd' and
    // 'logs' hidden, 'ludt' shown and made the sort column, descending. Null means there were no
    // settings to start from or the copy was no dictionary. Otherwise the caller owns the result
    // and must release it.
    seams.copyDefaultListViewSettings = []() -> KFMutableDictionaryRef {
        RV_TStandardViewSettings* standard = RV_TStandardViewSettings::standardViewSettings();
        RV_TListViewSettings* list = standard ? standard->listViewSettings() : nullptr;
        if (!list) return nullptr;
        // Objects autoreleased below go when the callback returns; the deep copy is a created
        // reference and outlives the pool.
        QOAutoreleasePool pool;
        RV_TListViewSettings* search = RV_TListViewSettings::settingsFromPList(list->settings());
        if (!search) return nullptr;
        search->setVisibleForColumn_visible('modd', false);
        search->setVisibleForColumn_visible('logs', false);
        search->setVisibleForColumn_visible('ludt', true);
        search->setSortOrderAscendingForColumn_ascending('ludt', false);
        search->setSortColumn('ludt');
        // Containers and leaves are both copied as mutable, so the caller can edit nested values
        // too, and the const_cast below is valid.
        KFPropertyListRef copy =
            KFPropertyListCreateDeepCopy(search->settings(), kKFPropertyListMutableContainersAndLeaves);
        if (KFDictionaryRef dictionary = cf_cast<KFDictionaryRef>(copy))
            return const_cast<KFMutableDictionaryRef>(dictionary);
        // Reached when the copy exists but is not a dictionary; it is released here because nobody
        // else holds it.
        if (copy) KFRelease(copy);
        return nullptr;
    };
    TMDQueryAliasNode::SetViewSettingsSeams(seams);

    TMDQueryAliasNode::SearchSeams search;
    search.addCurrentFolderPath = [](const TRENode& folder, KFMutableDictionaryRef& dictionary) {
        TSearchManager::AddCurrentFolderPathToDictionary(folder, dictionary);
    };
    search.slicesForTag = [](const TString& tagName, int16_t label) -> KFArrayRef {
        TRef<KFArrayRef> rows = RV_TSlicesInterpreter::slicesForTag_andLabel(tagName, label);
        // The TRef gives up its own reference on return, so an extra one is taken for the caller;
        // without it the array could be gone before use.
        return rows ? static_cast<KFArrayRef>(KFRetain(rows.get())) : nullptr;
    };
    TMDQueryAliasNode::SetSearchSeams(search);
}

} // namespace RVQueryNodeSeams
