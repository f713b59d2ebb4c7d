// RV_TColumnViewController: the rows of a column (the name cell filled with the list's routines,
// group headers, row heights, the dimmed look) and the refresh of their cells when node
// properties change, which reloads only the table columns a code affects and rebuilds the columns
// to the right when the selected item's children stop or start being shown.
#include "Browser/ColumnView/RV_TColumnViewController.h"

#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Browser/ColumnView/RV_TColumnView.h"
#include "Browser/DataSource/RV_TColumnGroupHeaderCellView.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Nodes/TNimbraNode.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Platform/Object/QOIndexSet.h"
#include "Shared/Tavin/RV_TInlineProgressController.h"
#include "Shared/Tavin/StCoreAnimationGrouper.h"
#include "ItemInfo/StIconFetcherHelper.h"
#include "Tags/TagImages.h"

#include <optional>

namespace {

constexpr double kColumnGroupHeaderRowHeight = 28.0;
constexpr QOSize kColumnHeaderTagImageSize = {10, 10};

// Kind flags read here.
constexpr NodeKindFlags kColumnCellsSearchFlag = 0x10000;
constexpr NodeKindFlags kColumnCellsQueryHitFlag = 0x40000;
constexpr NodeKindFlags kColumnCellsContainerOrPackage = 0x200000 | 0x80;

} // namespace

// ---------------------------------------------------------------------------------------------
// Cells

RV_TColumnCellView* RV_TColumnViewController::makeColumnCellViewForBrowserTableView(RV_TBrowserTableView* table) {
    if (!table) return nullptr;
    QOString* identifier = QOSTR("TColumnCellView");
    if (auto* reused = qo_cast<RV_TColumnCellView>(table->makeViewWithIdentifier_owner(identifier, nullptr)))
        return reused;
    TQORef<RV_TColumnCellView> cell = AdoptQORef(static_cast<RV_TColumnCellView*>(
        (new RV_TColumnCellView)->initWithFrame(QORect{{0, 0}, {table->bounds().size.width, table->rowHeight()}})));
    cell->setIdentifier(identifier);
    return Autorelease(Retain(cell.get()));
}

void RV_TColumnViewController::updateColumnCellView_browserTableView_masterLayoutGuide_node_row(
    RV_TColumnCellView* cell, RV_TBrowserTableView* table, QOLayoutGuide* guide, const TRENode& node, int64_t row) {
    if (!cell || !table) return;
    // 1. The cloud modes of the table first.
    if (!table->computedNimbraAndStorlinkModes()) setBrowserIsShowingNimbra();
    // 2. Icons that are not ready arrive through the prefetch.
    StIconFetcherHelper noSynchronousIcons;
    // 3. - 4.
    updateDisabledStateForColumnCellView_browserTableView_node_row(cell, table, node, row);
    cell->setMasterLayoutGuide(guide);
    cell->setIconSize(_showIcons ? iconSize() : 0);
    cell->setIconImage(iconImageForNode(node));
    updateTitleForNode_node(cell, node);
    // 5. The decorations, none when the title shows sizes.
    if (!_showsSize) {
        RV_TListViewController::updateEjectButtonForNameCellView_node(cell, node);
        RV_TListViewController::updateUsagardBadgeForNameCellView_node(cell, node);
        RV_TListViewController::updateTagsForNameCellView_node(cell, node);
        RV_TListViewController::updateVendorBadgeForNameCellView_node_scaleFactor_cloudMode_darkBackground(
            cell, node, scaleFactor(), table->storlinkMode(), isDarkBackground());
        RV_TListViewController::updateSyncBadgeForNameCellView_node_isVisible_forAccessibilityElement(
            cell, node, NimbraMode() || table->storlinkMode(), view());
        RV_TListViewController::updateProgressForNameCellView_progressStatus_isVisible(
            cell, RV_TListViewController::ProgressStatusForNode(node), true);
    }
    // 6.
    setAccessibilityForNode_inView(node, cell->nameTextField());
}

void RV_TColumnViewController::updateHeaderCellView_node(RV_TColumnGroupHeaderCellView* cell, const TRENode& group) {
    if (!cell) return;
    if (auto* field = qo_cast<RV_TTextField>(cell->textField())) {
        const TString name = group.Name();
        field->setStringValue(const_cast<QOString*>(name.StringRef()));
    }
    int16_t label = 0;
    QOImage* tag = nullptr;
    if (group && group.GetPropertyAsInt16('labl', label) == 0)
        tag = TagItemCompositeImage(kColumnHeaderTagImageSize, {int32_t(label)}, kTagImageVariantOutlined, false,
                                    false);
    cell->setTagImage(tag);
}

void RV_TColumnViewController::updateDisabledStateForColumnCellView_browserTableView_node_row(
    RV_TColumnCellView* cell, RV_TBrowserTableView* table, const TRENode& node, int64_t row) {
    if (!cell) return;
    bool iconDimmed = false, dimmed = false;
    if (nodeIsDimmed(node)) {
        const bool tracked = table && canClickDimmedNodes() && table->disabledTrackingRow() == row;
        iconDimmed = dimmed = !tracked;
    } else if (node.IsBlocked()) {
        iconDimmed = true;
    }
    cell->setIconDimmed(iconDimmed);
    cell->setDimmed(dimmed);
}

void RV_TColumnViewController::updateTitleForNode_node(RV_TColumnCellView* cell, const TRENode& node) {
    RV_TListViewController::updateTitleForNameCellView_node_font_isInNimbra_showSize_showSharedBy(
        cell, node, _cellViewFont.get(), NimbraMode(), _showsSize, true);
}

double RV_TColumnViewController::browser_heightOfRow_inColumn(QOBrowser*, QOInteger row, QOInteger column) {
    if (isGroupRow_inColumn(row, column)) return kColumnGroupHeaderRowHeight;
    return rowHeightForVariableIconAndText();
}

bool RV_TColumnViewController::shouldCalculateFolderSizesForContainer(const TRENode& container) {
    return _showsSize && !container.NodeIsAny(kColumnCellsSearchFlag);
}

TRENode RV_TColumnViewController::thumbnailTargetNodeFromContainerNode(const TRENode& container) const {
    if (TNimbraNode::IsLiveNimbraNode(container)) return container.GetSource();
    return container;
}

TRENode RV_TColumnViewController::thumbnailTargetNodeForNode(const TRENode& node) {
    if (node.NodeIsAny(kColumnCellsQueryHitFlag)) {
        for (const TRENode& pathNode : targetPath())
            if (TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(pathNode); query && query->ContainsHits(node))
                return pathNode;
        return RV_TBrowserViewController::thumbnailTargetNodeForNode(node);
    }
    int64_t column = -1;
    if (IsColumnRowFound(indexForNode_getColumn(node, &column)) && column >= 0)
        return thumbnailTargetNodeFromContainerNode(containerForColumn(column));
    return RV_TBrowserViewController::thumbnailTargetNodeForNode(node);
}

// ---------------------------------------------------------------------------------------------
// Property refresh

void RV_TColumnViewController::handleNodeChangedPropertyMap_forBrowserTableView(
    const TChangedPropertiesMap& properties, RV_TBrowserTableView* table) {
    RV_TColumnView* columns = columnView();
    if (!table || !columns) return;
    TQORef<RV_TBrowserTableView> keepTable(table);
    // 1.
    const int64_t column = columns->indexForBrowserTableView(table);
    QOMutableIndexSet* nameRows = QOMutableIndexSet::indexSet();
    QOMutableIndexSet* branchRows = QOMutableIndexSet::indexSet();
    QOMutableIndexSet* bothRows = QOMutableIndexSet::indexSet();
    bool rebuild = false;

    // 2. Each changed node with a row and a made name cell.
    for (const auto& entry : properties) {
        // Named, not bound: the lambdas below capture it.
        const TRENode& node = entry.first;
        const auto& codes = entry.second;
        const int64_t row = table->rowForNode(node);
        if (!IsColumnRowFound(row)) continue;
        auto* cell = qo_cast<RV_TColumnCellView>(table->viewAtColumn_row_makeIfNecessary(0, row, false));
        if (!cell) continue;
        QOIndexSet* selected = table->selectedRowIndexes();
        const bool onlySelected = selected && selected->count() == 1 && selected->firstIndex() == QOUInteger(row);
        std::optional<bool> rebuildAnswer;
        auto lazyRebuildAnswer = [&]() -> bool {
            if (!rebuildAnswer) rebuildAnswer = columnsAfterNode_needRebuildInColumn_atRow(node, column, onlySelected);
            return *rebuildAnswer;
        };
        auto rebuildTest = [&] {
            if (!rebuild) rebuild = lazyRebuildAnswer();
        };
        const bool isContainer = node.IsContainer();
        for (const uint32_t code : codes) {
            switch (code) {
            case 'EnSt':
            case 'aumt':
                updateDisabledStateForColumnCellView_browserTableView_node_row(cell, table, node, row);
                break;
            case 'FSE=':
            case 'decr':
                if (!_showsSize)
                    RV_TListViewController::updateVendorBadgeForNameCellView_node_scaleFactor_cloudMode_darkBackground(
                        cell, node, scaleFactor(), table->storlinkMode(), isDarkBackground());
                break;
            case 'dmpy':
                if (!_showsSize) {
                    RV_TListViewController::updateUsagardBadgeForNameCellView_node(cell, node);
                    updateDisabledStateForColumnCellView_browserTableView_node_row(cell, table, node, row);
                }
                break;
            case 'dnam':
            case 'pnam':
            case 'ishp':
            case 'lsed':
            case 'lsme':
            case 'shtp':
                updateTitleForNode_node(cell, node);
                break;
            case 'phys':
                if (_showsSize) updateTitleForNode_node(cell, node);
                break;
            case 'ftat':
                if (!_showsSize) RV_TListViewController::updateTagsForNameCellView_node(cell, node);
                break;
            case 'icon':
                cell->setIconImage(iconImageForNode(node));
                break;
            case 'inpr':
                if (!_showsSize)
                    RV_TListViewController::updateProgressForNameCellView_progressStatus_isVisible(
                        cell, RV_TListViewController::ProgressStatusForNode(node), true);
                break;
            case 'modd':
                updateQueryHitPreviewForNode(node);
                break;
            case 'msrp':
                nameRows->addIndex(QOUInteger(row));
                break;
            case 'isfl':
                branchRows->addIndex(QOUInteger(row));
                rebuildTest();
                break;
            case 'ownr':
            case 'prSc':
            case 'prvs':
            case 'usac':
            case 'usgr':
                branchRows->addIndex(QOUInteger(row));
                if (isContainer) rebuildTest();
                break;
            case 'isap':
            case 'ispk':
            case 'pFrm':
                cell->setIconImage(iconImageForNode(node));
                updateDisabledStateForColumnCellView_browserTableView_node_row(cell, table, node, row);
                bothRows->addIndex(QOUInteger(row));
                if (!rebuild && node.NodeIsAny(kColumnCellsContainerOrPackage))
                    rebuild = code == 'pFrm' ? lazyRebuildAnswer() : onlySelected;
                break;
            case 'ubqt':
                updateTitleForNode_node(cell, node);
                if (!_showsSize) {
                    updateDisabledStateForColumnCellView_browserTableView_node_row(cell, table, node, row);
                    StCoreAnimationGrouper keepDuration(-1, {}, true);
                    StCoreAnimationGrouper::SetAllowsImplicitAnimation(true);
                    RV_TListViewController::updateSyncBadgeForNameCellView_node_isVisible_forAccessibilityElement(
                        cell, node, NimbraMode() || table->storlinkMode(), view());
                    ubiquityStatusChange(node);
                }
                break;
            default:
                break;
            }
        }
    }

    // 3. The reloads, each row once.
    if (bothRows->count() > 0) {
        nameRows->removeIndexes(bothRows);
        branchRows->removeIndexes(bothRows);
        table->reloadDataForRowIndexes_columnIndexes(bothRows, QOIndexSet::indexSetWithIndexesInRange({0, 2}));
    }
    if (nameRows->count() > 0) table->reloadDataForRowIndexes_columnIndexes(nameRows, QOIndexSet::indexSetWithIndex(0));
    if (branchRows->count() > 0)
        table->reloadDataForRowIndexes_columnIndexes(branchRows, QOIndexSet::indexSetWithIndex(1));

    // 4. The columns after this one follow what the selected item shows now.
    if (IsColumnRowFound(column) && rebuild) {
        {
            StColumnOptimizer optimizer(this, false, false);
            columns->setLastColumn(column);
            columns->addColumn();
        }
        selectionChangedByUserAction(false);
    }
}

bool RV_TColumnViewController::columnsAfterNode_needRebuildInColumn_atRow(const TRENode& node, int64_t column,
                                                                         bool onlySelectedRow) {
    if (!onlySelectedRow) return false;
    const TRENode shown = column < lastContainerColumn() ? parentNodeForColumn(column + 1) : TRENode();
    const bool isShown = shown && (node == shown || node == containerNodeForTarget(shown));
    return isShown != shouldShowChildrenForNode(node);
}
