// The view's side of thumbnail extraction: what a thumbnail controller asks of the view it
// delivers to. The controller keeps its delegate weakly.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"

class TThumbnailExtractorDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TThumbnailExtractorDelegate)
public:
    // Required ("fetchIconifiedThumbnails"): whether thumbnails are framed like icons; read once
    // when the controller is made.
    virtual bool fetchIconifiedThumbnails() = 0;
    // Required ("invalidateThumbnailForKeyNodes:"): these key nodes' thumbnails changed.
    virtual void invalidateThumbnailForKeyNodes(const TRENodeVector& keyNodes) = 0;
    // Required ("thumbnailTargetNodeForNode:"): the node under which a shown node's thumbnail is
    // cached.
    virtual TRENode thumbnailTargetNodeForNode(const TRENode& node) = 0;
};
