// The free positions of items in an icon view, read and written through the node layer's
// per-folder store. A bulk mode batches the saves of one folder while many items move at once,
// so that one bulk write replaces many single ones. Saves may come from several threads; the
// writes run outside the lock, on the thread that ends the batch or saves while idle.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodePropertyList.h"
#include "Nodes/TRENodeTypes.h"
#include "Platform/Object/QOObject.h"
#include "Browser/TNodeSettings.h"

#include <mutex>
#include <vector>

class RV_TIconSpatialDataController : public QOObject {
    QO_CLASS(RV_TIconSpatialDataController, QOObject)
public:
    // Enters (on) or leaves bulk mode; modes nest, and the batch is written when the outermost
    // one is left. The folder given on entry is the batch's; the one given on leaving is not
    // used. A leave while idle is ignored.
    void setSpatialDataBulkMode_forParent(bool on, const TRENode& folder);
    // Whether bulk mode is on for that folder.
    bool inBulkModeForParent(const TRENode& folder) const;

    // Outside bulk mode, or for an item that is not in the batch's folder: written at once.
    // Otherwise added to the batch.
    void saveSpatialData_forNode(const IconSpatialData& record, const TRENode& item);
    // Writes one position now, in the item's folder.
    void writeSpatialData_forNode(const IconSpatialData& record, const TRENode& item);
    void writeSpatialDataInBulk_nodes_spatialData(const TRENode& folder, const TRENodeVector& items,
                                                  const std::vector<IconSpatialData>& records);
    // Single writes, one per item, in order.
    void manuallyWriteSpatialDataInBulk_spatialData(const TRENodeVector& items,
                                                    const std::vector<IconSpatialData>& records);

    // Whether the item has a position (at least one field set).
    bool loadSpatialData_forNode(IconSpatialData& out, const TRENode& item) const;
    void loadSpatialDataBulk_forNodes_inContainer(std::vector<IconSpatialData>& out,
                                                  const TRENodeVector& items, const TRENode& folder) const;

    // The 'Iloc' record of a property list; unset when it has none.
    static IconSpatialData spatialDataFromNodePropertyList(const TRENodePropertyList& list);
    static void setSpatialData_inNodePropertyList(const IconSpatialData& record, TRENodePropertyList& list);
    // Saves the list's position on the item, when the item is not nil and the position is set.
    void setSpatialDataOnNode_fromNodePropertyList(const TRENode& item, const TRENodePropertyList& list);

    // Whether writes reach the folder's file; false keeps them in memory (the default).
    bool writeSpatialDataToDisk() const { return fWriteSpatialDataToDisk; }
    void setWriteSpatialDataToDisk(bool toDisk) { fWriteSpatialDataToDisk = toDisk; }

private:
    mutable std::mutex fLock;
    TRENode fBulkSettingContainer;
    TRENodeVector fBulkSettingNodes;
    std::vector<IconSpatialData> fBulkSettingSpatialData;
    int64_t fSettingSpatialDataInBulk = 0;
    bool fWriteSpatialDataToDisk = false;
};
