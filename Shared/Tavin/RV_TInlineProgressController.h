// Inline progress: the progress an operation publishes on an item's node, read into a value
// record; the cancel request behind every cancel button; where the flat bar and its round cancel
// button sit inside an icon; and how both are drawn.
#pragma once

#include "Platform/Graphics/GXBase.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOGeometry.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <cstdint>

class QOColor;
class TRENode;

struct TNodeProgressStatus {
    NodeProgressState fOperationState = kNodeProgressStateNone;
    float fPercentageDone = 0;
    TString fOperationType;
    bool fCancellable = false;
    // Never read from the node: the cloud state coordinator sets it.
    bool fCancelled = false;
    bool fPausable = false;
    bool fUserDownload = false;
    // Stands for the item while the operation runs.
    TQORef<QOImage> fImage;
    float fDownloadPercentageDone = -1;
    int64_t fDownloadTotalSize = -1;
    int64_t fDownloadCompletedSize = -1;
    float fUploadPercentageDone = -1;
    int64_t fUploadTotalSize = -1;
    int64_t fUploadCompletedSize = -1;

    // Field by field; the image by identity.
    friend bool operator==(const TNodeProgressStatus& a, const TNodeProgressStatus& b);
    friend bool operator!=(const TNodeProgressStatus& a, const TNodeProgressStatus& b) { return !(a == b); }
};

// Reads the inline progress of nodes. Keeps no state; one instance is shared while someone holds it.
class RV_TInlineProgressController : public QOObject {
    QO_CLASS(RV_TInlineProgressController, QOObject)
public:
    // The shared instance while some caller holds it, else a new one (remembered weakly).
    // Autoreleased: a caller that keeps it holds it.
    static RV_TInlineProgressController* instance();

    // The node's progress, read afresh: the no-progress record when it has none (or state 0).
    TNodeProgressStatus progressStatusForNode(const TRENode& node) const;
    // The image of that record, or null.
    TQORef<QOImage> copyProgressImageForNode(const TRENode& node) const;
};

// Asks the node's operation to cancel; the node-services status (callers ignore it).
OSStatus CancelInlineProgressForNode(const TRENode& node);

// -- Placement, from the icon's top-left corner with y growing downwards.

// The bar inside an icon of `iconSize` points; `titleBaselineOffset` 0 places it by the icon's
// size alone, otherwise just above the line that many points above the icon's bottom.
QORect InlineProgressFrame(double iconSize, double titleBaselineOffset);
// The cancel button's square, over the upper left of the icon.
QORect InlineCancelButtonFrameForIconSize(double iconSize);

// -- Drawing. Each makes the context current for its length and leaves its state as it was.

// One flat bar: the track, the fill growing from the leading edge (at least 3 points in the
// transfer state), the outline; lines of half a point unless `scale` is 1.
void DrawFlatProgressCommon(GXContextRef context, double scale, QORect bounds, double percentDone,
                            NodeProgressState state, bool leftToRight, QOColor* trackColor,
                            QOColor* fillColor, QOColor* outlineColor);
void DrawListViewInlineProgressInBounds(GXContextRef context, double scale, QORect bounds, double percentDone,
                                        NodeProgressState state, bool leftToRight);
void DrawIconViewInlineProgressInBounds(GXContextRef context, QORect bounds, double percentDone,
                                        NodeProgressState state, bool leftToRight);
// The round cancel button in `rect` shrunk by 15 % on each side; `scale` is not used.
void DrawInlineCancelButton(GXContextRef context, QORect rect, double scale, bool pressed);
void DrawInlineCancelButtonUnexpanded(GXContextRef context, QORect rect, bool pressed);

// Half away from zero, and a rectangle on whole points (origin rounded, size to the rounded far
// edges of the rectangle as given).
double RoundHalfAway(double v);
QORect RoundRectToWholePoints(QORect r);
