// RV_TListViewController: the column menu of the header rows (the columns the list can show,
// those the folder's settings know and those suggested for the folder) and the nodes the list's
// context menu is about.
#include "Browser/ListView/RV_TListViewController.h"

#include "Browser/DataSource/TSortBy.h"
#include "Browser/ListView/RV_TListTableColumn.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Commands/RV_TContextMenu.h"
#include "ItemInfo/TBaseFormatter.h"
#include "ItemInfo/UGlimraAttribute.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableHeaderView.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/TViewUtils.h"

#include <unordered_set>

namespace {

// The sharing columns are offered outside a shared search only with this switch.
constexpr UDefaults::RegistryID kSharingColumnsID = static_cast<UDefaults::RegistryID>(104);

struct FixedColumnItem {
    const char* command;
    const char* titleKey;
    TSortBy key;
    bool cloudOnly;
};

// The columns the list itself can show, in menu order.
const std::vector<FixedColumnItem>& FixedColumns() {
    static const std::vector<FixedColumnItem> kFixedColumns = {
        {"cmdToggleDateModified:", "N169.30", 'modd', false},
        {"cmdToggleDateCreated:", "N169.31", 'ascd', false},
        {"cmdToggleDateLastOpened:", "N169.32", 'ludt', false},
        {"cmdToggleDateAdded:", "N169.38", 'pAdd', false},
        {"cmdToggleSize:", "N169.33", 'logs', false},
        {"cmdToggleKind:", "N169.35", 'kipl', false},
        {"cmdToggleQuillfaneStatus:", "N169.39", 'ubqt', true},
        {"cmdToggleShareLastModifiedBy:", "N169.28", 'lsed', true},
        {"cmdToggleShareOwner:", "N169.29", 'ishp', true},
        {"cmdToggleShareInvitationStatus:", "N169.40", 'sinv', true},
        {"cmdToggleVersion:", "N169.34", 'shvr', false},
        {"cmdToggleComments:", "N169.36", 'cmmt', false},
        {"cmdToggleLabels:", "N169.37", 'ftat', false},
    };
    return kFixedColumns;
}

bool IsSharingKey(TSortBy key) {
    return key == 'ishp' || key == 'sinv' || key == 'lsed';
}

// A new item without a key equivalent; its reference goes to the pool (the menu keeps it).
QOMenuItem* MakeItem(const TString& title, QOSel action, QOObject* representedObject, bool checked) {
    auto* item = static_cast<QOMenuItem*>(
        (new QOMenuItem)
            ->initWithTitle_action_keyEquivalent(const_cast<QOString*>(title.StringRef()), action, QOSTR(""))
            ->autorelease());
    item->setState(checked ? 1 : 0);
    item->setRepresentedObject(representedObject);
    item->setTarget(nullptr);
    return item;
}

// The suggestions of a folder by its path: plain substring tests, first match wins.
struct PathSuggestion {
    std::vector<const char*> paths;
    std::vector<const char*> attributes;
};

const std::vector<PathSuggestion>& PathSuggestions() {
    static const std::vector<PathSuggestion> kSuggestions = {
        {{"/Movies"}, {"kMDItemPixelDimensions", "kMDItemDurationSeconds", "kMDItemTitle", "kMDItemCodecs"}},
        {{"/Music"},
         {"kMDItemAlbum", "kMDItemAuthors", "kMDItemDurationSeconds", "kMDItemRecordingYear",
          "kMDItemMusicalGenre", "kMDItemStarRating", "kMDItemTitle", "kMDItemAudioTrackNumber"}},
        {{"/Image", "/Pictures"}, {"kMDItemPixelDimensions", "kMDItemResolutionDimensions"}},
    };
    return kSuggestions;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The column menu

QOMenu* RV_TListViewController::menuForColumnHeaders() {
    RV_TListView* outline = listView();
    // 1. The menu, its delegate the controller. The new reference goes to the pool: the caller
    // keeps the menu it shows.
    auto* menu = static_cast<QOMenu*>((new QOMenu)->initWithTitle(QOSTR("contextMenu"))->autorelease());
    menu->_setDelegateObject(this);

    // 2. Which columns apply to the target: the cloud status, the sharing columns.
    const TRENode target = this->target();
    const bool sharedSearch = RVStandardViewSettingsSeams::IsSharedSmartSearch(target);
    const bool cloud = RVStandardViewSettingsSeams::NodeIsInOriginalNimbra(target) || sharedSearch;

    std::unordered_set<TSortBy> listed{'dnam'};
    std::unordered_set<TSortBy> excluded;

    // 3. The list's own columns.
    const bool sharingColumns = RV_TUserDefaults::boolForRegID(kSharingColumnsID);
    for (const FixedColumnItem& row : FixedColumns()) {
        if (!sharingColumns && !sharedSearch && IsSharingKey(row.key)) {
            excluded.insert(row.key);
            continue;
        }
        if (listed.count(row.key)) continue;
        if (row.cloudOnly && !cloud) {
            excluded.insert(row.key);
            continue;
        }
        QOTableColumn* column = outline ? outline->listTableColumnWithColumnProperty(row.key) : nullptr;
        const TString title = LocalizedStringOrKey(TString(row.titleKey).StringRef());
        menu->addItem(MakeItem(title, QOSel(row.command),
                               const_cast<QOString*>(SortByToIdentifier(row.key, 'dnam')),
                               !(column && column->isHidden())));
        listed.insert(row.key);
    }

    // 4. A separator before the metadata columns.
    menu->addItem(QOMenuItem::separatorItem());

    // 5. The metadata columns the folder's settings know.
    const QOSel glimraAction("cmdGlimraAttribute:");
    const std::vector<TSortBy> known =
        viewSettings() ? viewSettings()->columnPropertiesInOrder() : std::vector<TSortBy>{};
    for (TSortBy key : known) {
        if (listed.count(key) || excluded.count(key)) continue;
        KFStringRef identifier = SortByToIdentifier(key, 'dnam');
        QOTableColumn* column = outline ? outline->listTableColumnWithColumnProperty(key) : nullptr;
        menu->addItem(MakeItem(UGlimraAttribute::DisplayName(TString(identifier)), glimraAction,
                               const_cast<QOString*>(identifier), column && !column->isHidden()));
        listed.insert(key);
    }

    // 6. A separator before the suggested columns.
    menu->addItem(QOMenuItem::separatorItem());

    // 7. The suggested ones.
    for (const TString& name : suggestedAttributes()) {
        const TSortBy key = IdentifierToSortBy(name.StringRef(), 'dnam');
        if (listed.count(key) || excluded.count(key)) continue;
        QOTableColumn* column = outline ? outline->listTableColumnWithColumnProperty(key) : nullptr;
        menu->addItem(MakeItem(UGlimraAttribute::DisplayName(name), glimraAction,
                               const_cast<QOString*>(name.StringRef()), column && !column->isHidden()));
        listed.insert(key);
    }

    // 8. Every item's target is the controller.
    for (long i = 0; i < menu->numberOfItems(); i++)
        menu->itemAtIndex(i)->setTarget(this);

    // 9. The name column's header font, condensed separators.
    QOTableColumn* nameColumn = outline ? outline->listTableColumnWithColumnProperty('dnam') : nullptr;
    if (nameColumn && nameColumn->headerCell()) menu->setFont(nameColumn->headerCell()->font());
    menu->_setCondensesSeparators(true);
    menu->_setMenuPluginInsertionMode(1);
    return menu;
}

std::vector<TString> RV_TListViewController::suggestedAttributes() {
    // 1. A search's own suggestions: no container has a search target, so there are none.
    // 2. The suggestions for the folder's path, by plain substring tests.
    const TString path = target().GetPOSIXPath(true);
    for (const PathSuggestion& suggestion : PathSuggestions()) {
        bool matches = false;
        for (const char* part : suggestion.paths)
            matches = matches || path.Contains(TString(part));
        if (!matches) continue;
        std::vector<TString> attributes;
        for (const char* attribute : suggestion.attributes)
            attributes.emplace_back(attribute);
        return attributes;
    }
    return {};
}

void RV_TListViewController::cmdGlimraAttribute(QOObject* sender) {
    auto* item = qo_cast<QOMenuItem>(sender);
    auto* represented = item ? qo_cast<QOString>(item->representedObject()) : nullptr;
    if (!represented) return;
    // 1. The last-used date is the list's own date-last-opened column.
    TString attribute(represented);
    if (attribute == TString("kMDItemLastUsedDate")) attribute = TString(SortByToIdentifier('ludt', 'dnam'));
    // 2. The attribute's column property.
    const TSortBy key = IdentifierToSortBy(attribute.StringRef(), 'dnam');
    RV_TNodeViewSettings* settings = viewSettings();
    if (!settings) return;
    // 3. - 4. A column the list has is shown or hidden; any other is added.
    RV_TListView* outline = listView();
    if (QOTableColumn* column = outline ? outline->listTableColumnWithColumnProperty(key) : nullptr)
        settings->setColumnVisibility_visible(key, column->isHidden());
    else
        settings->addGlimraListViewColumn(key);
}

// ---------------------------------------------------------------------------------------------
// The context menu

TRENodeVector RV_TListViewController::contextMenuNodesForClickedRow(QOInteger clickedRow, bool* isContainer) {
    if (isContainer) *isContainer = clickedRow == -1;
    if (clickedRow == -1) return {target()};
    RV_TListView* outline = listView();
    if (outline && outline->isRowSelected(clickedRow)) {
        TRENodeVector selected;
        getSelectedNodes(selected);
        return selected;
    }
    const TRENode node = outline ? ListViewItemNode(outline->itemAtRow(clickedRow)) : TRENode();
    return node ? TRENodeVector{node} : TRENodeVector{};
}

void RV_TListViewController::menuNeedsUpdate(QOMenu* menu) {
    if (!qo_cast<RV_TContextMenu>(menu)) return;
    RV_TListView* outline = listView();
    if (!outline) return;
    // 1. - 2. Works out the nodes the menu is for; nothing fills the menu with items for them.
    bool isContainer = false;
    const TRENodeVector nodes = contextMenuNodesForClickedRow(outline->clickedRow(), &isContainer);
    (void)nodes;
}
