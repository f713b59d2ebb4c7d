/*
 * Collects the icon positions saved during a bulk operation and hands them to TNodeSettings
 * together, or writes them singly. A nesting count, the batch's folder and two parallel vectors
 * form the batch state, guarded by `fLock`. The first entry sets the folder, saves append to the
 * vectors, and the last leave takes them out and writes them. Positions read from property lists
 * go through the same save path, so they can join an open batch.
 */
#include "Browser/RV_TIconSpatialDataController.h"

QO_DEFINE_CLASS(RV_TIconSpatialDataController, QOObject)
QO_END_CLASS

namespace {
constexpr OSType kIconLocationProperty = 'Iloc';
}

void RV_TIconSpatialDataController::setSpatialDataBulkMode_forParent(bool on, const TRENode& folder) {
    TRENode container;
    TRENodeVector items;
    std::vector<IconSpatialData> records;
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (!on && fSettingSpatialDataInBulk == 0) return; // unpaired: keep the count at 0
        fSettingSpatialDataInBulk += on ? 1 : -1;
        // Only the outermost entry names the folder: enter A, enter B, leave, leave counts 1, 2,
        // 1, 0 and writes the batch under A.
        if (on && fSettingSpatialDataInBulk == 1) fBulkSettingContainer = folder;
        if (fSettingSpatialDataInBulk == 0) {
            container = std::move(fBulkSettingContainer);
            fBulkSettingContainer = TRENode();
            items.swap(fBulkSettingNodes);
            records.swap(fBulkSettingSpatialData);
        }
    }
    // The locals are empty on every entry, on inner leaves and for a batch without saves. A
    // finished batch was moved into them under the lock, so other threads can save or open a new
    // batch during the write.
    if (items.empty()) return;
    // A folder that is its own source takes the batch in one call; otherwise each record is
    // written under its item's own parent.
    if (container.GetSource() == container) {
        writeSpatialDataInBulk_nodes_spatialData(container, items, records);
    } else {
        manuallyWriteSpatialDataInBulk_spatialData(items, records);
    }
}

bool RV_TIconSpatialDataController::inBulkModeForParent(const TRENode& folder) const {
    std::lock_guard<std::mutex> guard(fLock);
    // While idle the folder member is a nil node, so the count is tested too; the comparison alone
    // could match a nil folder.
    return fSettingSpatialDataInBulk != 0 && fBulkSettingContainer == folder;
}

void RV_TIconSpatialDataController::saveSpatialData_forNode(const IconSpatialData& record,
                                                            const TRENode& item) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        // A save for an item of another folder would be written under the batch's folder, where
        // the item is not: it is written at once instead.
        if (fSettingSpatialDataInBulk != 0 && item.GetParent() == fBulkSettingContainer) {
            // Both vectors grow together, so that index i pairs an item with its record. An item
            // saved twice is appended twice, in call order.
            fBulkSettingNodes.push_back(item);
            fBulkSettingSpatialData.push_back(record);
            return;
        }
    }
    writeSpatialData_forNode(record, item);
}

void RV_TIconSpatialDataController::writeSpatialData_forNode(const IconSpatialData& record,
                                                             const TRENode& item) {
    // The node layer's single write keeps nothing here, so one position goes through the bulk
    // write of its folder, which stores it.
    TNodeSettings::SetBulkSpatialData(item.GetParent(), TRENodeVector{item},
                                      std::vector<IconSpatialData>{record}, !fWriteSpatialDataToDisk);
}

void RV_TIconSpatialDataController::writeSpatialDataInBulk_nodes_spatialData(
    const TRENode& folder, const TRENodeVector& items, const std::vector<IconSpatialData>& records) {
    TNodeSettings::SetBulkSpatialData(folder, items, records, !fWriteSpatialDataToDisk);
}

void RV_TIconSpatialDataController::manuallyWriteSpatialDataInBulk_spatialData(
    const TRENodeVector& items, const std::vector<IconSpatialData>& records) {
    // Stops at the shorter list, so an item without a record is not written.
    for (size_t i = 0; i < items.size() && i < records.size(); ++i)
        writeSpatialData_forNode(records[i], items[i]);
}

bool RV_TIconSpatialDataController::loadSpatialData_forNode(IconSpatialData& out, const TRENode& item) const {
    TNodeSettings::GetSpatialData(item, out);
    return out.IsSet();
}

void RV_TIconSpatialDataController::loadSpatialDataBulk_forNodes_inContainer(
    std::vector<IconSpatialData>& out, const TRENodeVector& items, const TRENode& folder) const {
    TNodeSettings::GetBulkSpatialData(folder, items, out);
}

IconSpatialData
RV_TIconSpatialDataController::spatialDataFromNodePropertyList(const TRENodePropertyList& list) {
    IconSpatialData record;
    // A nonzero result means failure, and whatever was filled in by then is replaced with an unset
    // record.
    if (list.PropertyAsIconSpatialData(kIconLocationProperty, record) != 0) record = IconSpatialData();
    return record;
}

void RV_TIconSpatialDataController::setSpatialData_inNodePropertyList(const IconSpatialData& record,
                                                                      TRENodePropertyList& list) {
    list.SetPropertyAsIconSpatialData(kIconLocationProperty, record);
}

void RV_TIconSpatialDataController::setSpatialDataOnNode_fromNodePropertyList(
    const TRENode& item, const TRENodePropertyList& list) {
    if (!item) return;
    IconSpatialData record = spatialDataFromNodePropertyList(list);
    // An unset record is not saved, so a list without a position leaves the item's stored one
    // alone.
    if (record.IsSet()) saveSpatialData_forNode(record, item);
}
