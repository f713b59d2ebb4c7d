// The one drag of nodes this process starts: a dragging item per node with a drag writer, the
// dragging session begun on the view, and the dragged nodes with the URLs they travel under, so
// that a drop inside the process gets the very same nodes back. It decides the operations the
// drag allows inside and outside the application, sets up the launcher bar's Trash for the drag,
// and when the session ends drops on that Trash if the drag ended there.
//
// Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeOrderedSet.h"
#include "Operations/UDragging.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QOArray;
class QODraggingItem;
class QODraggingSession;
class QODraggingSource;
class QOEvent;
class QOObject;
class QOURL;

using TessenDragRef = QOInteger;

class TDragSource {
public:
    using FrameForNode = std::function<QORect(const TRENode& node, QOView* view)>;
    // The image components (an array of dragging image components) of a node's dragging item.
    using ImageForNode = std::function<QOArray*(const TRENode& node, const TQOWeakPtr<QOView>& view)>;

    // Begins a drag of the nodes (in order) from the view: the new drag source replaces the
    // current one (without its end handling). Answers the dragging session.
    static QODraggingSession* BeginDraggingNodes(const TRENodeVector& nodes, QOEvent* mouseDown, QODraggingSource* source,
                                                 QOView* view, const FrameForNode& frame, const ImageForNode& image);
    // Ends the current drag, if any (its end handling, then it is discarded).
    static void DraggingEnded(QODraggingSession* session);
    // Whether a drag started here is under way.
    static bool IsInternalDrag();

    // The operations of the current drag for a dragging context (0 outside the application,
    // otherwise inside); every operation when no drag is under way.
    static QOUInteger SourceOperationMaskForDraggingContext(QOInteger context);
    // The nodes of the current drag, in order (empty when none).
    static TRENodeOrderedSet NodesInDrag();
    // The dragged node recorded for a URL; nil for none, for no URL and when no drag is under way.
    static TRENode NodeInDragFromURL(QOURL* url);
    static void SetOriginGroupNodes(const TRENodeVector& nodes);
    static TRENodeVector OriginGroupNodes();

    // The common end handling of this drag.
    void DraggingEnded() const;

    ~TDragSource();

private:
    explicit TDragSource(const TRENodeVector& nodes);

    struct URLHash {
        size_t operator()(const TQORef<QOURL>& url) const;
    };
    struct URLEqual {
        bool operator()(const TQORef<QOURL>& a, const TQORef<QOURL>& b) const;
    };

    TQORef<QOObject> fSession; // the dragging session
    TRENodeOrderedSet fNodes;
    TRENodeVector fOriginGroupNodes;
    std::unordered_map<TQORef<QOURL>, TRENode, URLHash, URLEqual> fURLMap;
    bool fRestricted = false;
    bool fVolumeLimited = false;
    bool fLinkOnly = false;

    static std::unique_ptr<TDragSource>& Current();
};

// Fills the list with the typed data of a clipping or internet location file (emptied first);
// answers whether it holds any.
bool LoadClippingDataForNode(const TRENode& node, std::vector<TTypedData>& data);
// Whether the drag stays inside this process (the drag framework's attribute 2).
bool DragWithinProcess(TessenDragRef drag);
// After a drag ended: a drop on the launcher bar's Trash for a drag that is not restricted, then
// the arrow cursor.
void DraggingEndedCommon(TessenDragRef drag, bool restricted);
// The launcher bar's Trash for the drag: the eject image and label for volumes and servers, or
// left as the Trash.
void ConfigureQuaylineForDrag(TessenDragRef drag, bool restricted, bool eject, bool burn, bool fourth, bool trash);
