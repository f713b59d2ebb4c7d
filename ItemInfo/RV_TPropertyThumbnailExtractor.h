// RV_TPropertyThumbnailExtractor: the picture of the preview pane's small-icon row. For one item
// its thumbnail; for several, a stack of up to three thumbnails, each tilted by a few degrees,
// drawn into one square image. Thumbnails come from the row's thumbnail controller: when one is
// not ready the delegate may ask to wait for it (it is told which node, and extracts again when
// the controller delivers), otherwise the item's icon stands in. Without a controller every item
// shows its icon. Main thread.
#pragma once

#include "ItemInfo/RV_TPropertyValueExtractors.h"
#include "ItemInfo/TThumbnailExtractorController.h"
#include "Platform/Graphics/QOImage.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"

#include <memory>
#include <utility>
#include <vector>

// The row's side; both operations are required.
class TPropertyThumbnailExtractorDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TPropertyThumbnailExtractorDelegate)
public:
    // Whether a missing thumbnail is waited for rather than shown as the icon.
    virtual bool wantsToWaitForThumbnails() = 0;
    // The extractor gave up on the node's thumbnail for now; the delegate extracts again when it
    // arrives.
    virtual void waitForThumbnail(const TRENode& node) = 0;
};

class RV_TPropertyThumbnailExtractor : public RV_TPropertyIconExtractor {
    QO_CLASS(RV_TPropertyThumbnailExtractor, RV_TPropertyIconExtractor)
public:
    using TNodeAndImage = std::pair<TRENode, TQORef<QOImage>>;

    // The icon extractor's set-up; the stack's tilts are 0, then two between 5 and 10 degrees of
    // opposite signs.
    RV_IPropertyValueExtractor* init() override;

    TPropertyThumbnailExtractorDelegate* delegate() const { return _delegate.Lock(); }
    void setDelegate(TPropertyThumbnailExtractorDelegate* delegate);
    const std::shared_ptr<TThumbnailExtractorController>& thumbnailController() const {
        return _thumbnailController;
    }
    // Stores it and gives it the icon size (cut to an integer).
    void setThumbnailController(const std::shared_ptr<TThumbnailExtractorController>& controller);
    // A different size goes to the icon extractor and the controller.
    void setIconSize(double size) override;
    const TRENode& thumbnailTargetNode() const { return _thumbnailTargetNode; }
    void setThumbnailTargetNode(const TRENode& node) { _thumbnailTargetNode = node; }

    // extractValueFromNodes_partialOk with partial results allowed.
    TQORef<QOObject> extractValueFromNodes(const TRENodeVector& nodes) override;
    // One item's thumbnail (or icon), or the stack of the first items' (up to three while
    // preference 178 is on, else only the first). A stack while some thumbnail is waited for
    // only when partial results are allowed; nil otherwise.
    TQORef<QOImage> extractValueFromNodes_partialOk(const TRENodeVector& nodes, bool partialOk);
    // New tilts for the images of the stack that change from `previous` to `nodes`; the first
    // image's never changes.
    void updateImageAngles(const TRENodeVector& previous, const TRENodeVector& nodes);

    // The items of the last stack, in stack order, and the tilts in degrees.
    std::vector<TNodeAndImage> nodeToImageList() const { return _nodeToImageList; }
    std::vector<double> randomAnglesForStack() const { return _randomAnglesForStack; }

    // Tests: preferences 178 (a stack of three) and 179 (high-quality interpolation) forced on
    // (1) or off (0), or read again (-1). They are settings of the process without a key.
    static void ForceStackPreferencesForTesting(int stackOfThree, int highQuality);

private:
    std::shared_ptr<TThumbnailExtractorController> _thumbnailController;
    TQOWeakPtr<TPropertyThumbnailExtractorDelegate> _delegate;
    TRENode _thumbnailTargetNode;
    std::vector<double> _randomAnglesForStack;
    std::vector<TNodeAndImage> _nodeToImageList;
};
