/*
 * Reads an operation's progress from a node's property dictionary into a plain record, and works
 * out where a flat bar and its cancel button go and how they are drawn. Reading falls back to the
 * default record when the property, the dictionary or a usable state is missing. The placement
 * functions are arithmetic on the icon's size and, for the bar, a baseline offset. The list and
 * icon drawing functions pick colours and hand over to DrawFlatProgressCommon; like the cancel
 * button's drawing, it rounds to whole points and puts the context's state back before returning.
 */
#include "Shared/Tavin/RV_TInlineProgressController.h"

#include "Nodes/TRENode.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXPath.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Casts.h"
#include "Shared/TQOWeakPtr.h"

#include <algorithm>
#include <cmath>
#include <mutex>

QO_DEFINE_CLASS(RV_TInlineProgressController, QOObject)
QO_END_CLASS

bool operator==(const TNodeProgressStatus& a, const TNodeProgressStatus& b) {
    // Percentages are compared exactly, so 41.0 and 41.5 make two records differ. So do two
    // separate image objects that hold the same picture.
    return a.fOperationState == b.fOperationState && a.fPercentageDone == b.fPercentageDone &&
           a.fOperationType == b.fOperationType && a.fCancellable == b.fCancellable &&
           a.fCancelled == b.fCancelled && a.fPausable == b.fPausable && a.fUserDownload == b.fUserDownload &&
           a.fImage.get() == b.fImage.get() && a.fDownloadPercentageDone == b.fDownloadPercentageDone &&
           a.fDownloadTotalSize == b.fDownloadTotalSize &&
           a.fDownloadCompletedSize == b.fDownloadCompletedSize &&
           a.fUploadPercentageDone == b.fUploadPercentageDone && a.fUploadTotalSize == b.fUploadTotalSize &&
           a.fUploadCompletedSize == b.fUploadCompletedSize;
}

namespace {

// Entries of the progress dictionary; a missing entry, the null placeholder and a value of another
// kind read as zero, false, empty or none.
QONumber* NumberEntry(QODictionary* d, QOString* key) {
    return qo_cast<QONumber>(d->objectForKey(key));
}
float FloatEntry(QODictionary* d, QOString* key) {
    QONumber* n = NumberEntry(d, key);
    return n ? n->floatValue() : 0;
}
int64_t Int64Entry(QODictionary* d, QOString* key) {
    QONumber* n = NumberEntry(d, key);
    // Sizes do not go through FloatEntry, because a float holds whole numbers exactly only up to
    // 16777216 and larger byte counts would be rounded.
    return n ? n->longLongValue() : 0;
}
bool BoolEntry(QODictionary* d, QOString* key) {
    QONumber* n = NumberEntry(d, key);
    return n && n->boolValue();
}

} // namespace

RV_TInlineProgressController* RV_TInlineProgressController::instance() {
    static std::mutex sLock;
    static TQOWeakPtr<RV_TInlineProgressController> sInstance;
    // Looking for a live instance and making a new one happen under one lock, so two threads
    // cannot both find none and each create their own.
    std::lock_guard hold(sLock);
    if (RV_TInlineProgressController* shared = sInstance.Lock()) return shared;
    auto* made = new RV_TInlineProgressController;
    sInstance = made;
    // The creation reference is given to the autorelease pool and sInstance holds none. If no
    // caller retains the object it goes away, and a later call makes another.
    return static_cast<RV_TInlineProgressController*>(made->autorelease());
}

TNodeProgressStatus RV_TInlineProgressController::progressStatusForNode(const TRENode& node) const {
    // The early returns below hand back this record untouched, with state none and -1 in the
    // download and upload fields.
    TNodeProgressStatus status;
    NodeRef ref = node.GetNodeRef();
    if (!ref) return status;
    KFTypeRef value = nullptr;
    if (NodeCopyPropertyAsQOObject(ref, kNodePropertyInlineProgress, &value, nullptr, 0) != kNodeNoErr)
        return status;
    // Takes over the reference the copy call handed out, so it is released on whichever return
    // follows.
    TAutoRef<KFTypeRef> owned(value);
    QODictionary* d = qo_cast<QODictionary>(const_cast<QOObject*>(owned.get()));
    if (!d) return status;
    QONumber* state = NumberEntry(d, kNodeInlineProgressStateKey);
    // A negative or fractional number is no state this layer publishes.
    const int64_t stateValue = state ? state->longLongValue() : 0;
    // A missing state counts as 0 and ends here too, as does 0.5, which longLongValue cuts to 0.
    // The upper bound keeps numbers that do not fit 32 bits away from the cast below.
    if (stateValue <= 0 || stateValue > UINT32_MAX) return status;
    status.fOperationState = static_cast<NodeProgressState>(stateValue);
    status.fPercentageDone = FloatEntry(d, kNodeInlineProgressPercentDoneKey);
    QOString* type = qo_cast<QOString>(d->objectForKey(kNodeInlineProgressOperationTypeKey));
    status.fOperationType = type ? TString(type) : TString();
    status.fCancellable = BoolEntry(d, kNodeInlineProgressCancellableKey);
    status.fPausable = BoolEntry(d, kNodeInlineProgressPausableKey);
    status.fImage = qo_cast<QOImage>(d->objectForKey(kNodeInlineProgressImageKey));
    // From here on a missing entry gives 0, not the record's default of -1. So -1 marks a record
    // without progress, while 0 may mean either no bytes yet or no entry.
    status.fDownloadPercentageDone = FloatEntry(d, kNodeInlineProgressDownloadPercentDoneKey);
    status.fDownloadTotalSize = Int64Entry(d, kNodeInlineProgressDownloadTotalSizeKey);
    status.fDownloadCompletedSize = Int64Entry(d, kNodeInlineProgressDownloadCompletedSizeKey);
    status.fUploadPercentageDone = FloatEntry(d, kNodeInlineProgressUploadPercentDoneKey);
    status.fUploadTotalSize = Int64Entry(d, kNodeInlineProgressUploadTotalSizeKey);
    status.fUploadCompletedSize = Int64Entry(d, kNodeInlineProgressUploadCompletedSizeKey);
    status.fUserDownload = BoolEntry(d, kNodeInlineProgressUserDownloadKey);
    return status;
}

TQORef<QOImage> RV_TInlineProgressController::copyProgressImageForNode(const TRENode& node) const {
    // Goes through the full read, so an image in a dictionary without a usable state is not
    // returned.
    return progressStatusForNode(node).fImage;
}

OSStatus CancelInlineProgressForNode(const TRENode& node) {
    return NodeCancelInlineProgress(node.GetNodeRef());
}

// ---------------------------------------------------------------------------------------------
// Placement

double RoundHalfAway(double v) {
    return std::round(v);
}

QORect RoundRectToWholePoints(QORect r) {
    // Standardized first, so a rectangle with negative width or height is turned into the same
    // area with positive sizes before its edges are rounded.
    r = QORectStandardize(r);
    const double x = RoundHalfAway(r.origin.x), y = RoundHalfAway(r.origin.y);
    // The size is measured from the rounded origin to the original far edge, so that edge does not
    // drift. For x 10.4 and width 5.3, x becomes 10, the far edge is 15.7 and the width becomes 6;
    // rounding 5.3 by itself would give 5.
    return QOMakeRect(x, y, RoundHalfAway(QORectGetMaxX(r) - x), RoundHalfAway(QORectGetMaxY(r) - y));
}

QORect InlineProgressFrame(double s, double b) {
    // The bar takes five eighths of the icon's width and is centred: a 64 point icon gives a width
    // of 40 and an x of 12.
    const double w = RoundHalfAway(s * 5 / 8);
    const double x = RoundHalfAway((s - w) / 2);
    double h, m;
    if (s <= 16) {
        h = 3, m = 3;
    } else if (s <= 96) {
        h = 5, m = 9;
    } else if (s <= 127) {
        h = 7, m = 23;
    } else if (s < 512) {
        h = 9, m = 23;
    } else {
        h = 11, m = 84;
    }
    // With b 0, the bar's lower edge sits m + 2 points above the icon's bottom: for 64 points, y
    // is 64 - 9 - 5 - 2 = 48 and the bar ends at 53, 11 above the bottom. With b 10, y is 64 - 10
    // - 8.5 = 45.5, rounded to 46, so the bar ends at 51, 3 points above the line at 54.
    const double y = b == 0 ? RoundHalfAway(s - m - h - 2) : RoundHalfAway(s - b - 1.7 * h);
    return QOMakeRect(x, y, w, h);
}

QORect InlineCancelButtonFrameForIconSize(double s) {
    double D;
    if (s < 32)
        D = 13;
    else if (s < 48)
        D = 52.0 / 3;
    else if (s < 56)
        D = 20;
    else if (s < 64)
        D = 260.0 / 11;
    else if (s < 100)
        D = 26;
    else if (s < 128)
        D = 31.2;
    else if (s < 170)
        D = 39;
    else
        D = 44.2;
    // The diameter is made whole before it is halved, so the square's size and origin are both
    // whole numbers. A size of 32 gives 52 / 3, about 17.33, and so 17.
    const double d = RoundHalfAway(D);
    const double x = RoundHalfAway(-d / 2) + RoundHalfAway(0.15 * s);
    // The origin may be negative, which lets the button stick out past the icon's corner. For 64
    // points d is 26, x is -13 + 10 = -3 and y is -13 + 1 = -12.
    const double y = RoundHalfAway(-d / 2) + RoundHalfAway(0.02 * s);
    return QOMakeRect(x, y, d, d);
}

// ---------------------------------------------------------------------------------------------
// Drawing

namespace {

// The context current and its state saved for a drawing function's length.
class StDrawingScope {
public:
    // The context is made current before its state is saved. On the way out the destructor's body
    // restores the state first, and fCurrent is destroyed after that.
    explicit StDrawingScope(GXContextRef context) : fCurrent(context, false), fContext(context) {
        GXContextSaveGState(fContext);
    }
    ~StDrawingScope() { GXContextRestoreGState(fContext); }
    StDrawingScope(const StDrawingScope&) = delete;
    StDrawingScope& operator=(const StDrawingScope&) = delete;

private:
    QOCurrentContextScope fCurrent;
    GXContextRef fContext;
};

// A rounded rectangle with a corner radius of half its height (no more than half its width).
TAutoRef<GXPathRef> PillPath(QORect r) {
    // Taking the smaller side keeps the radius valid for bars narrower than they are high, and the
    // lower bound of 0 covers rectangles that an inset has turned inside out.
    const double radius = std::max(0.0, std::min(r.size.height, r.size.width) / 2);
    return TAutoRef<GXPathRef>(GXPathCreateWithRoundedRect(r, radius, radius, nullptr));
}

QOColor* Black(double alpha) {
    return QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 0, std::min(1.0, alpha));
}
QOColor* White(double alpha) {
    return QOColor::colorWithSRGBRed_green_blue_alpha(1, 1, 1, std::min(1.0, alpha));
}
double AlphaDivisor(NodeProgressState state) {
    // Dividing by 0.5 doubles the alpha, so the preparing state draws stronger, not fainter: a
    // track of 0.2 becomes 0.4. White would reach 2, which is why the colour helpers cap alpha at
    // 1.
    return state == kNodeProgressStatePreparing ? 0.5 : 1;
}

} // namespace

void DrawFlatProgressCommon(GXContextRef context, double scale, QORect bounds, double percentDone,
                            NodeProgressState state, bool leftToRight, QOColor* trackColor,
                            QOColor* fillColor, QOColor* outlineColor) {
    if (!context) return;
    const QORect B = RoundRectToWholePoints(bounds);
    const double X = B.origin.x, Y = B.origin.y, W = B.size.width, H = B.size.height;
    if (W <= 0 || H <= 0) return;
    StDrawingScope scope(context);
    const double m = state == kNodeProgressStateTransfer ? 3 : 0;
    // The percentage is spread over the width left after the minimum m. In the transfer state a 40
    // point bar at x 0 and 50 percent gets 3 + 18.5 = 21.5, rounded to 22; at 0 percent it still
    // shows 3 points.
    const double fw = (W - m) * percentDone / 100;
    QORect F;
    if (leftToRight) {
        F = QOMakeRect(X, Y, RoundHalfAway(X + m + fw) - X, H);
    } else {
        // Right to left, the left edge is the one that moves and gets rounded, while the right
        // edge stays on the bar's end.
        const double fx = RoundHalfAway(X + W - m - fw);
        F = QOMakeRect(fx, Y, X + W - fx, H);
    }
    const double lw = scale == 1 ? 1 : 0.5;

    // The track is inset by a full line width and the outline's path by half of one, so the stroke
    // covers the band between the bounds and the track without spilling outside.
    const QORect trackRect = QOInsetRect(B, lw, lw);
    TAutoRef<GXPathRef> track = PillPath(trackRect);
    if (trackColor) GXContextSetFillColorWithColor(context, trackColor->GXColor());
    GXContextAddPath(context, track.get());
    GXContextFillPath(context);

    if (F.size.width > 0) {
        // The fill is a plain rectangle clipped to the track, which gives it the rounded ends and
        // cuts off a percentage above 100. The inner save and restore confine the clip, which
        // would otherwise also cut the outline.
        GXContextSaveGState(context);
        GXContextAddPath(context, track.get());
        GXContextClip(context);
        if (fillColor) GXContextSetFillColorWithColor(context, fillColor->GXColor());
        GXContextFillRect(context, F);
        GXContextRestoreGState(context);
    }

    TAutoRef<GXPathRef> outline = PillPath(QOInsetRect(B, lw / 2, lw / 2));
    if (outlineColor) GXContextSetStrokeColorWithColor(context, outlineColor->GXColor());
    GXContextSetLineWidth(context, lw);
    GXContextAddPath(context, outline.get());
    GXContextStrokePath(context);
}

void DrawListViewInlineProgressInBounds(GXContextRef context, double scale, QORect bounds, double percentDone,
                                        NodeProgressState state, bool leftToRight) {
    const double k = AlphaDivisor(state);
    DrawFlatProgressCommon(context, scale, bounds, percentDone, state, leftToRight, Black(0.2 / k),
                           White(1 / k), Black(0.35 / k));
}

void DrawIconViewInlineProgressInBounds(GXContextRef context, QORect bounds, double percentDone,
                                        NodeProgressState state, bool leftToRight) {
    const double k = AlphaDivisor(state);
    // The fixed scale of 1 gives whole-point lines here, whatever the layer's scale.
    DrawFlatProgressCommon(context, 1, bounds, percentDone, state, leftToRight, Black(0.35 / k), White(1 / k),
                           Black(0.5 / k));
}

void DrawInlineCancelButton(GXContextRef context, QORect rect, double, bool pressed) {
    rect = QORectStandardize(rect);
    // A 26 point square loses 3.9 points on each side, and the remaining 18.2 are then rounded to
    // 18.
    const QORect inner = QOInsetRect(rect, 0.15 * rect.size.width, 0.15 * rect.size.height);
    DrawInlineCancelButtonUnexpanded(context, RoundRectToWholePoints(inner), pressed);
}

void DrawInlineCancelButtonUnexpanded(GXContextRef context, QORect rect, bool pressed) {
    if (!context) return;
    const QORect R = RoundRectToWholePoints(rect);
    const double W = R.size.width;
    if (W <= 1 || R.size.height <= 1) return;
    StDrawingScope scope(context);
    const QORect discRect = QOInsetRect(R, 0.5, 0.5);
    TAutoRef<GXPathRef> disc(GXPathCreateWithEllipseInRect(discRect, nullptr));

    // The shadow around the disc: a shadowed disc, whose inside is then erased.
    GXContextSaveGState(context);
    GXContextSetFillColorWithColor(context, Black(1)->GXColor());
    // Offset and blur grow with the button but have a floor: at a width of 18 the offset is -1,
    // since 0.72 is too small, and the blur is 2.16.
    GXContextSetShadowWithColor(context, GXSize{0, std::min(-1.0, -0.04 * W)}, std::max(1.5, 0.12 * W),
                                Black(0.45)->GXColor());
    GXContextAddPath(context, disc.get());
    GXContextFillPath(context);
    GXContextRestoreGState(context);
    GXContextSaveGState(context);
    // The black disc served only to cast the shadow. It has to be erased because the unpressed
    // disc drawn later has an alpha of 0.9 and would let the black show through.
    GXContextSetBlendMode(context, QOBlendModeForCompositingOperation(kQOCompositingOperationDestinationOut));
    GXContextSetFillColorWithColor(context, Black(1)->GXColor());
    GXContextAddPath(context, disc.get());
    GXContextFillPath(context);
    GXContextRestoreGState(context);

    // The ring, then the disc.
    GXContextSetLineWidth(context, 1);
    GXContextSetStrokeColorWithColor(context, Black(0.05)->GXColor());
    GXContextStrokeEllipseInRect(context, discRect);
    QOColor* discColor =
        pressed ? QOColor::colorWithWhite_alpha(0.7, 1) : QOColor::colorWithWhite_alpha(240.0 / 255, 0.9);
    GXContextSetFillColorWithColor(context, discColor->GXColor());
    GXContextAddPath(context, disc.get());
    GXContextFillPath(context);

    // The cross: both diagonals of the middle of the disc.
    const QORect C = QOInsetRect(RoundRectToWholePoints(QOInsetRect(R, 0.3 * W, 0.3 * W)), 0.5, 0.5);
    // A button too small for a cross keeps its ring and disc. At a width of 18 the cross spans 7
    // points.
    if (C.size.width <= 0 || C.size.height <= 0) return;
    GXContextSetLineWidth(context, std::max(1.0, 0.06 * W));
    GXContextSetLineCap(context, kGXLineCapSquare);
    GXContextSetStrokeColorWithColor(context, Black(pressed ? 0.85 : 1)->GXColor());
    GXContextMoveToPoint(context, QORectGetMinX(C), QORectGetMinY(C));
    GXContextAddLineToPoint(context, QORectGetMaxX(C), QORectGetMaxY(C));
    GXContextMoveToPoint(context, QORectGetMinX(C), QORectGetMaxY(C));
    GXContextAddLineToPoint(context, QORectGetMaxX(C), QORectGetMinY(C));
    GXContextStrokePath(context);
}
