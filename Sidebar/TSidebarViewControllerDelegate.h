// TSidebarViewControllerDelegate: what a sidebar view controller asks of the browser it belongs to
// (the window's container controller adopts it). The model asks it too, on the controller's
// behalf, when it opens an item. Every call is answered on the main thread.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TString.h"

#include <cstdint>

class ISpawnOrigin;
class QOEvent;

class TSidebarViewControllerDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TSidebarViewControllerDelegate)
public:
    // The window's target node.
    virtual TRENode target() const = 0;
    // The node to select for a target, and the node to open for a clicked item.
    virtual TRENode originalNodeForNode(const TRENode& node) const = 0;
    virtual TRENode targetForOriginalNode(const TRENode& node) const = 0;
    // The node the selection follows.
    virtual TRENode sidebarTarget() const = 0;
    // The nodes from the root to the target.
    virtual TRENodeVector targetPath() const = 0;
    // False leaves recents entries out of the favorites zone.
    virtual bool shouldShowRecents() const = 0;
    virtual bool tagsColumnIsVisible() const = 0;
    virtual bool isBackupBrowser() const = 0;
    virtual bool isSnapshotImageBrowser() const = 0;
    virtual TString backupBrowserSnapshotPath() const = 0;
    virtual bool isTheNimbraNode(const TRENode& node) const = 0;
    virtual bool handleOptivWithEvent(QOEvent* event) = 0;
    // Opens a place (the origin may be null).
    virtual void openLocation_origin(const TRENode& node, ISpawnOrigin* origin) = 0;
    // A node path shortened to the browser's root.
    virtual TRENodeVector reduceRootedPath(const TRENodeVector& path) const = 0;
    virtual uint32_t viewStyle() const = 0;
};
