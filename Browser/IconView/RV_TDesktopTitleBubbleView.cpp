/*
 * Shows an icon's title as text over a selection bubble, with tag circles in front and an
 * attachment or cloud badge behind it. The text layout lives in _textMetrics: setters change it or
 * a flag and then mark the cached ideal size, the subview layout or the drawing as stale, and the
 * geometry and drawing code calls Calculate before reading its frames. The same bubble and line
 * frames serve drawing, hit testing and sizing, so what is clicked matches what is seen. The badge
 * and attachment views mark places: layout positions them after the last line and drawRect paints
 * their images into those frames.
 */
#include "Browser/IconView/RV_TDesktopTitleBubbleView.h"

#include "Browser/IconView/TAttachedImageFrame.h"
#include "Cloud/NimbraStatusTexts.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Graphics/QOShadow.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOLayoutManager.h"
#include "Platform/Toolkit/QOTextStorage.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/Tavin/StSaveQOContextState.h"
#include "Shared/Tavin/TAttributedStringUtils.h"
#include "Shared/Tavin/TImageUtilities.h"
#include "Shared/Tavin/TViewUtils.h"
#include "Tags/TagImages.h"

#include <cmath>
#include <limits>

QO_DEFINE_CLASS(RV_TDesktopTitleBubbleView, RV_TDrawRectView)
QO_PROPERTY("selected", isSelected, setSelected)
QO_ADOPTS(TImageAttachmentContainer)
QO_ADOPTS(QOViewToolTipOwner)
QO_END_CLASS

QO_DEFINE_PROTOCOL(TImageAttachmentContainer, {"setImageAttachment:toolTip:"})

namespace {

// How far the title's text sits below the bubble's top for a font of a whole point size.
double BubbleViewTitleOffsetForFontSize(unsigned size) {
    // titleFrame cuts the font size to a whole number first, so 11.5 points gets the offset of 11.
    // Sizes not listed get none.
    switch (size) {
    case 10:
        return 2;
    case 11:
    case 15:
    case 16:
        return 1;
    default:
        return 0;
    }
}

QORect BubbleViewNonNegative(QORect r) {
    // A negative size becomes empty while the origin stays, so the rectangle keeps its place.
    if (r.size.width < 0) r.size.width = 0;
    if (r.size.height < 0) r.size.height = 0;
    return r;
}

// Integral as the title metrics make rectangles integral: origin down, far edges up, whatever the
// size (a zero-width rectangle keeps its place).
QORect BubbleViewIntegral(QORect r) {
    // Both edges are rounded, not the width: from 2.6 with width 3.6 the far edge is 6.2, which
    // gives 2 to 7. Rounding the width alone would give 4 points and cut off the end.
    const double x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
    const double x1 = std::ceil(r.origin.x + r.size.width), y1 = std::ceil(r.origin.y + r.size.height);
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

} // namespace

RV_TDesktopTitleBubbleView::RV_TDesktopTitleBubbleView() = default;

RV_TDesktopTitleBubbleView::~RV_TDesktopTitleBubbleView() {
    // An empty handler removes the badge view if there is one. That clears its click handler too,
    // which matters because a caller may still hold the view as its placeholder after this one is
    // gone.
    setNimbraBadgeClickHandler_context_forBadge({}, 0, 0);
}

void RV_TDesktopTitleBubbleView::initCommon() {
    RV_TDrawRectView::initCommon();
    // Flipped, so y grows downwards; the title offsets, line positions and baselines here all
    // count from the top.
    setIsFlipped(true);
    setWantsLayer(true);
    setLayerContentsRedrawPolicy(QOViewLayerContentsRedrawDuringViewResize);
    const double largest = std::numeric_limits<double>::max();
    // Calls the base directly, past this class's own setMaxSize, which ignores the call in the
    // preview pane. The ideal size is therefore invalidated by hand afterwards.
    RV_TDrawRectView::setMaxSize({largest, largest});
    invalidateIdealSize();
    // Goes through the setter because turning the padding on also has to set the horizontal insets
    // of the text metrics.
    setIncludeShadowPadding(true);
    setUseActiveAppearance(true);
}

// ---------------------------------------------------------------------------------------------
// Properties.

QOAttributedString* RV_TDesktopTitleBubbleView::attrString() const {
    // The text storage of the metrics' layout manager is the one place the title is kept; there is
    // no separate copy in the view.
    QOLayoutManager* manager = _textMetrics.LayoutManager();
    return manager ? manager->textStorage() : nullptr;
}

void RV_TDesktopTitleBubbleView::setAttrString(QOAttributedString* string) {
    // The metrics report whether the text changed; an unchanged title keeps the cached size and
    // asks for no redraw.
    if (!_textMetrics.SetAttrString(string)) return;
    if (_useAutoLayoutInPreviewPane) {
        // This override also drops the cached ideal size, so both branches leave the size to be
        // measured again.
        invalidateIntrinsicContentSize();
        setNeedsLayout(true);
    } else {
        invalidateIdealSize();
    }
    // The badge sits after the end of the text, so a new title moves it.
    if (isNimbraBadgeVisible()) setNeedsLayout(true);
    setNeedsDisplay(true);
}

void RV_TDesktopTitleBubbleView::setMaxLines(uint64_t maxLines) {
    // The line limit changes which line is last and whether it is truncated, so size, badge
    // position and drawing all follow.
    if (!_textMetrics.SetMaxLines(maxLines)) return;
    invalidateIdealSize();
    if (isNimbraBadgeVisible()) setNeedsLayout(true);
    setNeedsDisplay(true);
}

void RV_TDesktopTitleBubbleView::setSelected(bool selected) {
    if (_isSelected == selected) return;
    _isSelected = selected;
    // A hidden title still stores the flag and skips just the redraw request.
    if (!isHiddenOrHasHiddenAncestor()) setNeedsDisplay(true);
}

void RV_TDesktopTitleBubbleView::setDragItem(bool dragItem) {
    if (_isDragItem == dragItem) return;
    _isDragItem = dragItem;
    setNeedsDisplay(true);
}

void RV_TDesktopTitleBubbleView::setUseActiveAppearance(bool use) {
    if (_useActiveAppearance == use) return;
    _useActiveAppearance = use;
    // The active state affects the selection colour, so an unselected title is not redrawn for it.
    if (_isSelected) setNeedsDisplay(true);
}

void RV_TDesktopTitleBubbleView::setOverlappingTitle(bool overlapping) {
    if (_isOverlappingTitle == overlapping) return;
    _isOverlappingTitle = overlapping;
    setNeedsDisplay(true);
}

void RV_TDesktopTitleBubbleView::setIncludeShadowPadding(bool include) {
    if (_includeShadowPadding == include) return;
    _includeShadowPadding = include;
    // The inset is the shadow's horizontal padding, if included, plus 3 points outside the preview
    // pane. Aligned and centred text get the same inset, and since it changes the width left for
    // text, size and badge position are marked stale below.
    const double inset = (include ? DesktopPrimaryFontShadowOffsetAndPadding(true).origin.x : 0) +
                         (_useAutoLayoutInPreviewPane ? 0 : 3);
    _textMetrics.SetAlignedHorizontalInset(inset);
    _textMetrics.SetCenteredHorizontalInset(inset);
    invalidateIdealSize();
    if (isNimbraBadgeVisible()) setNeedsLayout(true);
    setNeedsDisplay(true);
}

void RV_TDesktopTitleBubbleView::setSuperViewsBackgroundColor(QOColor* color) {
    QOColor* old = _superViewsBackgroundColor.get();
    // Compared by value as well as by pointer, so an equal colour in another object causes no
    // redraw. Setting null over null also ends here.
    if (old == color || (old && color && old->isEqual(color))) return;
    _superViewsBackgroundColor = TQORef<QOColor>(color);
    setNeedsDisplay(true);
}

void RV_TDesktopTitleBubbleView::setDimmed(bool dimmed) {
    if (_isDimmed == dimmed) return;
    _isDimmed = dimmed;
    setNeedsDisplay(true);
}

void RV_TDesktopTitleBubbleView::setTagColorIndexes(const std::vector<int32_t>& indexes) {
    // The order counts: the same tags in another order are a change and are drawn again.
    if (_tagColorIndexes == indexes) return;
    _tagColorIndexes = indexes;
    setNeedsDisplay(true);
}

// ---------------------------------------------------------------------------------------------
// Geometry.

QORect RV_TDesktopTitleBubbleView::titleFrame() {
    _textMetrics.Calculate();
    // Made integral before the offsets are added, as in bubbleFrame, so the text and its bubble
    // start from the same rectangle.
    QORect frame = BubbleViewIntegral(_textMetrics.fUsedTextFrame);
    // In the preview pane the text starts at the inset, whatever x the layout reports for it.
    if (_useAutoLayoutInPreviewPane) frame.origin.x = _textMetrics.fCenteredHorizontalInset;
    frame.origin.y += BubbleViewTitleOffsetForFontSize(static_cast<unsigned>(_textMetrics.FontSize()));
    if (_includeShadowPadding) frame.origin.y += DesktopPrimaryFontShadowOffsetAndPadding(true).origin.y;
    return BubbleViewNonNegative(frame);
}

QORect RV_TDesktopTitleBubbleView::bubbleFrame() {
    _textMetrics.Calculate();
    // Starts from the used text frame and not from titleFrame, whose font offset and shadow offset
    // have already been added.
    return BubbleFrameFromUsedTextFrame(BubbleViewIntegral(_textMetrics.fUsedTextFrame),
                                        static_cast<unsigned>(_textMetrics.FontSize()), true,
                                        _includeShadowPadding);
}

std::vector<QORect> RV_TDesktopTitleBubbleView::lineBubbleFrames() {
    _textMetrics.Calculate();
    const unsigned size = static_cast<unsigned>(_textMetrics.FontSize());
    std::vector<QORect> frames;
    frames.reserve(_textMetrics.fLineFrames.size());
    // One bubble per text line, in the order of the lines. The hit tests use these to tell the
    // text from the empty space beside a short line.
    for (const QORect& line : _textMetrics.fLineFrames)
        frames.push_back(BubbleFrameFromUsedTextFrame(line, size, true, _includeShadowPadding));
    return frames;
}

QOSize RV_TDesktopTitleBubbleView::idealSize() {
    // A size of -1 by -1 marks the cache as empty; invalidateIdealSize writes it and the next call
    // measures again.
    if (_idealSize != QOSize{-1, -1}) return _idealSize;
    // Under auto layout the width is given by the frame and the height follows from it; elsewhere
    // the title may grow to the maximum width.
    const double width = _useAutoLayoutInPreviewPane ? frame().size.width : maxSize().width;
    QORect used;
    double fontSize;
    // When the view's own layout already has this width, its result is used and no second layout
    // is made.
    if (width == _textMetrics.fMaxTextWidth) {
        _textMetrics.Calculate();
        used = _textMetrics.fUsedTextFrame;
        fontSize = _textMetrics.FontSize();
    } else {
        // Measured apart, so the view's own layout stays as it is.
        TDesktopTitleMetrics measure;
        // The settings copied here have to cover what affects the text's size in _textMetrics. One
        // left out would make the ideal size differ from the title as drawn.
        measure.SetAttrString(attrString());
        measure.SetMaxTextWidth(width);
        measure.SetMaxLines(_textMetrics.fMaxLines);
        measure.SetCenteredHorizontalInset(_textMetrics.fCenteredHorizontalInset);
        measure.SetAlignedHorizontalInset(_textMetrics.fAlignedHorizontalInset);
        measure.Calculate();
        used = measure.fUsedTextFrame;
        fontSize = measure.FontSize();
    }
    _idealSize = BubbleFrameFromUsedTextFrame(BubbleViewIntegral(used), static_cast<unsigned>(fontSize), true,
                                              _includeShadowPadding)
                     .size;
    return _idealSize;
}

void RV_TDesktopTitleBubbleView::invalidateIdealSize() {
    _idealSize = {-1, -1};
}

QOSize RV_TDesktopTitleBubbleView::intrinsicContentSize() const {
    // Answering may fill the size cache, which changes the view although this method is const.
    return const_cast<RV_TDesktopTitleBubbleView*>(this)->idealSize();
}

void RV_TDesktopTitleBubbleView::invalidateIntrinsicContentSize() {
    // The cache goes first, so that a size asked for as a result of the base call is measured
    // anew.
    invalidateIdealSize();
    RV_TDrawRectView::invalidateIntrinsicContentSize();
}

std::pair<QORect, double> RV_TDesktopTitleBubbleView::lineFragmentAndBaselineForCharAtIndex_layoutManager(
    size_t index, QOLayoutManager* layoutManager) {
    // Comes first because titleFrame also runs Calculate; the value serves as the baseline when
    // there is no layout manager.
    const double top = titleFrame().origin.y;
    if (!layoutManager) return {QORect{}, top};
    QOFont* font = FontFromAttributedString(layoutManager->textStorage(), index);
    // The baseline includes the title's top but not the line's own y. Callers add rect.origin.y to
    // get a position in the view.
    const double baseline = (font ? layoutManager->defaultBaselineOffsetForFont(font) : 0) + top;
    QORect rect = layoutManager->lineFragmentRectForGlyphAtIndex_effectiveRange(index, nullptr);
    // Empty text has no glyph to give the line a height, so the height of the extra line fragment
    // stands in.
    if (rect.size.height == 0) rect.size.height = layoutManager->extraLineFragmentRect().size.height;
    return {rect, baseline};
}

double RV_TDesktopTitleBubbleView::firstBaselineOffsetFromTop() {
    _textMetrics.Calculate();
    const auto [rect, baseline] =
        lineFragmentAndBaselineForCharAtIndex_layoutManager(0, _textMetrics.LayoutManager());
    return rect.origin.y + baseline;
}

double RV_TDesktopTitleBubbleView::lastBaselineOffsetFromBottom() {
    _textMetrics.Calculate();
    // A truncated last line is laid out by a manager of its own, so its text and metrics must be
    // read from there.
    QOLayoutManager* truncated = _textMetrics.TruncatedLayoutManager();
    QOLayoutManager* manager = truncated ? truncated : _textMetrics.LayoutManager();
    const size_t length = manager && manager->textStorage() ? manager->textStorage()->length() : 0;
    auto [rect, baseline] =
        lineFragmentAndBaselineForCharAtIndex_layoutManager(length ? length - 1 : 0, manager);
    const std::vector<QORect>& lines = _textMetrics.fLineFrames;
    // In its own manager the truncated line starts at the top, so the lower edge of the line
    // before it is added. If that line runs from 0 to 14, the truncated one is moved down by 14.
    if (truncated && lines.size() >= 2) {
        const QORect& before = lines[lines.size() - 2];
        rect.origin.y += before.origin.y + before.size.height;
    }
    // Everything so far counts from the top; subtracting from the height turns it into the
    // distance from the bottom.
    return bounds().size.height - rect.origin.y - baseline;
}

uint64_t RV_TDesktopTitleBubbleView::linesToDrawNotTruncated() const {
    const uint64_t lines = _textMetrics.fLineFrames.size();
    // Reads the last layout without running Calculate, so callers must have done that. Three lines
    // with the last one truncated give 2; the test of lines keeps the unsigned count from wrapping
    // when there are none.
    return _textMetrics.fIsTruncatingLastLine && lines ? lines - 1 : lines;
}

std::pair<QORect, bool> RV_TDesktopTitleBubbleView::placeholderImageAttachmentFrameAt_finalExtraSizer(
    IconTitleAttachedImagePosition position, const std::function<QORect(QORect)>& sizer) {
    _textMetrics.Calculate();
    const std::vector<QORect>& lines = _textMetrics.fLineFrames;
    RV_TDesktopTitleLayoutManager* whole = _textMetrics.LayoutManager();
    RV_TDesktopTitleLayoutManager* truncated = _textMetrics.TruncatedLayoutManager();
    RV_TDesktopTitleLayoutManager* manager;
    QORect line;
    double x0 = 0;
    if (position != kIconTitleAttachedImageFront) {
        // An image after the title belongs to the last line, which the truncated manager holds
        // when there is one.
        manager = truncated ? truncated : whole;
        if (!lines.empty()) line = lines.back();
        const size_t length = manager && manager->textStorage() ? manager->textStorage()->length() : 0;
        if (manager && length)
            x0 = manager->lineFragmentRectForGlyphAtIndex_effectiveRange(length - 1, nullptr).origin.x;
    } else {
        // An image before the title belongs to the first line. That line is in the truncated
        // manager just when no line is shown whole, as with a one-line title cut short.
        manager = linesToDrawNotTruncated() >= 1 || !truncated ? whole : truncated;
        if (!lines.empty()) line = lines.front();
        if (manager && manager->textStorage() && manager->textStorage()->length())
            x0 = manager->lineFragmentRectForGlyphAtIndex_effectiveRange(0, nullptr).origin.x;
    }
    const double padding = DesktopPrimaryFontShadowOffsetAndPadding(true).origin.x;
    // The bubble of this one line, not of the whole title, is the height the image is centred in.
    const QORect bubble =
        BubbleFrameFromUsedTextFrame(BubbleViewIntegral(line), static_cast<unsigned>(_textMetrics.FontSize()),
                                     true, _includeShadowPadding);
    const double top = std::floor(bubble.origin.y);
    const double height = std::ceil(bubble.origin.y + bubble.size.height - top);
    const QORect a = AttachedImageFrame(manager, position);
    // Rounded inwards, the opposite of BubbleViewIntegral, so the image does not outgrow its
    // place: x = 1.3 with width 14.2 becomes 2 with width 13.
    const double ax = std::ceil(a.origin.x), ay = std::ceil(a.origin.y);
    const double aw = std::floor(a.origin.x + a.size.width - ax);
    const double ah = std::floor(a.origin.y + a.size.height - ay);
    // Centred vertically in the line's bubble: a height of 20 and an image height of 12 put it 4
    // points below the top. The 3 points and the shadow padding mirror the inset set in
    // setIncludeShadowPadding.
    QORect rect{{std::floor(x0) + ax + 3 + (_includeShadowPadding ? padding : 0), top + (height - ah) / 2},
                {aw, ah}};
    // Runs before the rounding, so that whatever the sizer returns is made integral as well.
    if (sizer) rect = sizer(rect);
    rect = BubbleViewIntegral(rect);
    // Makes an odd width even, and adds the same to the height so that a square stays square: 13 ×
    // 13 becomes 14 × 14.
    if (static_cast<long long>(rect.size.width) % 2 != 0) {
        rect.size.width += 1;
        rect.size.height += 1;
    }
    const QORect first = lines.empty() ? QORect{} : lines.front();
    // Compares the image's centre with that of the first line; drawRect passes the answer on to
    // the tag drawing.
    const bool rightOfCentre = rect.origin.x + rect.size.width / 2 > first.origin.x + first.size.width / 2;
    return {rect, rightOfCentre};
}

// ---------------------------------------------------------------------------------------------
// Hit testing.

bool RV_TDesktopTitleBubbleView::lineBubblesHit(QOPoint point) {
    for (const QORect& line : lineBubbleFrames())
        if (mouse_inRect(point, line)) return true;
    return false;
}

QOView* RV_TDesktopTitleBubbleView::hitTest(QOPoint point) {
    QOView* hit = RV_TDrawRectView::hitTest(point);
    // A subview that was hit, such as the badge, keeps the event.
    if (hit && hit != this) return hit;
    // The point arrives in the superview's coordinates, while the bubble frames are in this view's
    // own.
    const QOPoint local = convertPoint_fromView(point, superview());
    // The whole bubble is a quick first test; the lines then decide. A point beside a short line
    // is answered with null, so that a view behind can receive the click.
    if (mouse_inRect(local, bubbleFrame()) && lineBubblesHit(local)) return this;
    return nullptr;
}

bool RV_TDesktopTitleBubbleView::intersectsRect(QORect rect) {
    // Follows hitTest's two steps for a rectangle in the superview's coordinates, so empty space
    // beside a line does not count as touched.
    const QORect local = convertRect_fromView(rect, superview());
    if (!QOIntersectsRect(local, bubbleFrame())) return false;
    for (const QORect& line : lineBubbleFrames())
        if (QOIntersectsRect(local, line)) return true;
    return false;
}

bool RV_TDesktopTitleBubbleView::acceptsFirstMouse(QOEvent*) {
    // The click that activates an inactive window also reaches the title and is not spent on the
    // activation.
    return true;
}

// ---------------------------------------------------------------------------------------------
// Sizes.

void RV_TDesktopTitleBubbleView::setFrameSize(QOSize size) {
    // Held weakly because the changer is copied into an animation block, which must not touch the
    // view after it is gone.
    TQOWeakPtr<RV_TDesktopTitleBubbleView> weak(this);
    setFrameOrBoundsSizeHelper_oldSize_sizeChangerFunc(size, frame().size, [weak](QOSize newSize) {
        // Calls the base's setter. Calling setFrameSize here would lead straight back into the
        // helper.
        if (RV_TDesktopTitleBubbleView* view = weak.Lock()) view->_superSetFrameSize(newSize);
    });
}

void RV_TDesktopTitleBubbleView::setBoundsSize(QOSize size) {
    TQOWeakPtr<RV_TDesktopTitleBubbleView> weak(this);
    // The same arrangement for the bounds, with the bounds size as the old size to compare
    // against.
    setFrameOrBoundsSizeHelper_oldSize_sizeChangerFunc(size, bounds().size, [weak](QOSize newSize) {
        if (RV_TDesktopTitleBubbleView* view = weak.Lock()) view->_superSetBoundsSize(newSize);
    });
}

void RV_TDesktopTitleBubbleView::setFrameOrBoundsSizeHelper_oldSize_sizeChangerFunc(
    QOSize newSize, QOSize oldSize, const std::function<void(QOSize)>& changer) {
    if (newSize == oldSize) return;
    // Both must hold: an animation group is open and it allows implicit animation. Otherwise the
    // size changes at once below.
    const bool animated = QOAnimationContext::groupingDepth() > 0 &&
                          QOAnimationContext::currentContext()->allowsImplicitAnimation();
    if (animated) {
        // Judged by area, so 100 × 20 to 80 × 30 counts as growing, since 2400 is more than 2000,
        // although the width shrinks.
        const bool growing = newSize.width * newSize.height > oldSize.width * oldSize.height;
        TQOWeakPtr<RV_TDesktopTitleBubbleView> weak(this);
        QOAnimationContext::runAnimationGroup(
            [weak, growing, newSize, changer](QOAnimationContext*) {
                RV_TDesktopTitleBubbleView* view = weak.Lock();
                if (!view) return;
                // A growing title is redrawn before the change, so its contents for the larger
                // size are there while it grows.
                if (growing) view->setNeedsDisplay(true);
                changer(newSize);
                view->_textMetrics.SetMaxTextWidth(newSize.width);
            },
            [weak, growing] {
                // A shrinking title is redrawn when the animation ends, so the old, larger drawing
                // stays up while it shrinks.
                if (growing) return;
                if (RV_TDesktopTitleBubbleView* view = weak.Lock()) view->setNeedsDisplay(true);
            });
        return;
    }
    changer(newSize);
    // Text wraps by width, so a change of height alone asks for no new layout or redraw here.
    if (_textMetrics.SetMaxTextWidth(newSize.width)) {
        if (isNimbraBadgeVisible()) setNeedsLayout(true);
        // In the preview pane the ideal size is measured at the frame's width, so a new width
        // makes it stale.
        if (_useAutoLayoutInPreviewPane) invalidateIntrinsicContentSize();
        setNeedsDisplay(true);
    }
}

void RV_TDesktopTitleBubbleView::setMinSize(QOSize size) {
    // In the preview pane auto layout governs the size, so both limits are ignored there.
    if (_useAutoLayoutInPreviewPane) return;
    RV_TDrawRectView::setMinSize({std::ceil(size.width), std::ceil(size.height)});
}

void RV_TDesktopTitleBubbleView::setMaxSize(QOSize size) {
    if (_useAutoLayoutInPreviewPane) return;
    const QOSize old = maxSize();
    RV_TDrawRectView::setMaxSize({std::ceil(size.width), std::ceil(size.height)});
    // Compares the stored, rounded sizes: going from 99.3 to 99.8 gives 100 both times and keeps
    // the cached ideal size.
    if (maxSize() != old) invalidateIdealSize();
}

// ---------------------------------------------------------------------------------------------
// Badges and attachments.

bool RV_TDesktopTitleBubbleView::setNimbraBadgeClickHandler_context_forBadge(
    const std::function<void()>& handler, NimbraBadgeContext context, TQuillfaneBadge badge) {
    // The result is true when the badge view appears or goes away, and false when it stays as it
    // was or is updated in place.
    if (handler && !_NimbraBadgeView) {
        // Created with an empty frame; layout gives it its place, and until then drawRect passes
        // over it.
        _NimbraBadgeView = AdoptQORef(static_cast<RV_TNimbraBadgePlaceholderView*>(
            (new RV_TNimbraBadgePlaceholderView)->initWithFrame(QORect{})));
        _NimbraBadgeView->setContext(context);
        _NimbraBadgeView->setClickHandler(handler);
        _NimbraBadgeView->setBadge(badge);
        _NimbraBadgeView->setToolTip(NimbraStatusTextForVTBadge(badge, false).StringRef());
        addSubview(_NimbraBadgeView.get());
        setNeedsLayout(true);
        return true;
    }
    if (!handler && _NimbraBadgeView) {
        removeNimbraBadgeView();
        setNeedsLayout(true);
        return true;
    }
    // Past this line the badge view exists and the handler is not empty, because the cases above
    // have returned.
    if (!_NimbraBadgeView || _NimbraBadgeView->badge() == badge) return false;
    _NimbraBadgeView->setClickHandler(handler);
    _NimbraBadgeView->setBadge(badge);
    _NimbraBadgeView->setToolTip(NimbraStatusTextForVTBadge(badge, false).StringRef());
    return false;
}

void RV_TDesktopTitleBubbleView::setNimbraBadge_keepPlaceHolder_placeHolder_clickHandler_context_toolTip(
    TQuillfaneBadge badge, bool show, TQORef<RV_TNimbraBadgePlaceholderView>& placeHolder,
    const std::function<void()>& handler, NimbraBadgeContext context, const TString& toolTip) {
    // A visible badge is either updated in place, keeping its view and frame, or removed.
    if (isNimbraBadgeVisible()) {
        if (show) {
            _NimbraBadgeView->setBadge(badge);
            _NimbraBadgeView->setClickHandler(handler);
            _NimbraBadgeView->setToolTip(toolTip.StringRef());
        } else {
            removeNimbraBadgeView();
        }
        return;
    }
    if (!show) return;
    // The placeholder is passed in and out: a view made here is handed back, so the caller can
    // offer it again the next time a badge is shown.
    if (placeHolder) {
        _NimbraBadgeView = placeHolder;
    } else {
        _NimbraBadgeView = AdoptQORef(static_cast<RV_TNimbraBadgePlaceholderView*>(
            (new RV_TNimbraBadgePlaceholderView)->initWithFrame(QORect{})));
        placeHolder = _NimbraBadgeView;
    }
    _NimbraBadgeView->setContext(context);
    _NimbraBadgeView->setClickHandler(handler);
    _NimbraBadgeView->setBadge(badge);
    _NimbraBadgeView->setToolTip(toolTip.StringRef());
    addSubview(_NimbraBadgeView.get());
}

void RV_TDesktopTitleBubbleView::removeNimbraBadgeView() {
    if (!_NimbraBadgeView) return;
    // Moved out of the field first, so that anything called during the removal already finds the
    // title without a badge.
    TQORef<RV_TNimbraBadgePlaceholderView> badge = std::move(_NimbraBadgeView);
    QOWindow* win = window();
    QOResponder* next = nullptr;
    // The next responder is read while the badge is still in the view tree, since removing it
    // breaks the chain. Focus is passed on just when the badge itself had it.
    if (win && win->firstResponder() == badge.get()) next = badge->nextResponder();
    // Another holder may keep the badge view as a placeholder, so its handler is cleared and not
    // left to die with the view.
    badge->setClickHandler({});
    badge->removeFromSuperview();
    badge = nullptr;
    if (win && next) win->makeFirstResponder(next);
}

bool RV_TDesktopTitleBubbleView::setImageAttachment_toolTip(QOImage* image, const TString& toolTip) {
    bool changed = false;
    // Tests the image held so far, which is why the new one is stored last. Replacing one image by
    // another keeps the placeholder view and returns false.
    if (image && !_imageAttachment) {
        _imageAttachmentPlaceholder =
            AdoptQORef(static_cast<RV_TUpdateLayerView*>((new RV_TUpdateLayerView)->initWithFrame(QORect{})));
        addSubview(_imageAttachmentPlaceholder.get());
        changed = true;
    } else if (!image && _imageAttachment) {
        if (_imageAttachmentPlaceholder) _imageAttachmentPlaceholder->removeFromSuperview();
        _imageAttachmentPlaceholder = nullptr;
        changed = true;
    }
    if (_imageAttachmentPlaceholder) _imageAttachmentPlaceholder->setToolTip(toolTip.StringRef());
    _imageAttachment = TQORef<QOImage>(image);
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Tooltips.

void RV_TDesktopTitleBubbleView::setToolTip(const QOString* toolTip) {
    const TString text(toolTip);
    if (text == _toolTip) return;
    // Kept here and not passed to the base: the text is shown through the rectangle that
    // updateTrackingAreas registers for truncated titles.
    _toolTip = text;
}

void RV_TDesktopTitleBubbleView::updateTrackingAreas() {
    RV_TDrawRectView::updateTrackingAreas();
    // Removes the rectangle of the previous pass; without this each update would add another.
    removeAllToolTips();
    _textMetrics.Calculate();
    // A title shown in full needs no tooltip, so it gets no rectangle.
    if (_textMetrics.fIsTruncatingLastLine) addToolTipRect_owner_userData(titleFrame(), this, nullptr);
}

QOString* RV_TDesktopTitleBubbleView::view_stringForToolTip_point_userData(QOView*, long, QOPoint, void*) {
    _textMetrics.Calculate();
    // Tested again because the title may have changed since the rectangle was registered.
    if (!_textMetrics.fIsTruncatingLastLine) return QOSTR("");
    return const_cast<QOString*>(_toolTip.StringRef());
}

// ---------------------------------------------------------------------------------------------
// Appearance.

QOColor* RV_TDesktopTitleBubbleView::selectionColor(bool active) {
    // The two variants agree on the active colour and differ when inactive: a fixed light grey for
    // the desktop, the system's unemphasized colour for icon view.
    return _useDesktopSelectionColor ? desktopAppearanceSelectionColor(active)
                                     : iconViewAppearanceSelectionColor(active);
}

QOColor* RV_TDesktopTitleBubbleView::desktopAppearanceSelectionColor(bool active) {
    if (active) return QOColor::selectedContentBackgroundColor()->colorUsingGenericRGBColorSpace();
    return QOColor::colorWithSRGBRed_green_blue_alpha(208.0 / 255, 208.0 / 255, 208.0 / 255, 1);
}

QOColor* RV_TDesktopTitleBubbleView::iconViewAppearanceSelectionColor(bool active) {
    if (active) return QOColor::selectedContentBackgroundColor()->colorUsingGenericRGBColorSpace();
    return QOColor::unemphasizedSelectedContentBackgroundColor()->colorUsingGenericRGBColorSpace();
}

bool RV_TDesktopTitleBubbleView::_isActive() const {
    if (!_useActiveAppearance) return false;
    QOWindow* win = window();
    // Without a window there is no main or key state to ask, and the title has counted as active
    // above.
    if (!win) return true;
    // The window looks active while it is the main window, whether or not it has key focus.
    return win->isMainWindow() || win->isKeyWindow();
}

void RV_TDesktopTitleBubbleView::_windowChangedKeyState() {
    RV_TDrawRectView::_windowChangedKeyState();
    // Just the bubble depends on the window's state, so the redraw is held to its frame and
    // skipped when no bubble shows.
    if (showBubble()) setNeedsDisplayInRect(bubbleFrame());
}

void RV_TDesktopTitleBubbleView::desktopWindowMainStateChanged() {
    if (_isSelected) setNeedsDisplayInRect(bubbleFrame());
}

// ---------------------------------------------------------------------------------------------
// Drawing and events.

QOColor* RV_TDesktopTitleBubbleView::titleForegroundColor() const {
    QOAttributedString* text = attrString();
    if (!text || text->length() == 0) return nullptr;
    QORange range{0, 0};
    // The colour of the first character stands for the whole title. Attribute values are untyped
    // objects, so the class is checked before the cast.
    QOObject* color = text->attribute_atIndex_longestEffectiveRange_inRange(
        QOForegroundColorAttributeName, 0, &range, QORange{0, text->length()});
    if (!color || !color->isKindOfClass(QOColor::Class())) return nullptr;
    return static_cast<QOColor*>(color);
}

void RV_TDesktopTitleBubbleView::drawRect(QORect dirtyRect) {
    RV_TDrawRectView::drawRect(dirtyRect);
    _textMetrics.Calculate();
    const std::vector<QORect>& lines = _textMetrics.fLineFrames;
    if (lines.empty()) return;
    QOGraphicsContext* context = QOGraphicsContext::currentContext();
    if (!context) return;
    const unsigned fontSize = static_cast<unsigned>(_textMetrics.FontSize());

    // The bubble, or the plate of an overlapping title.
    QOColor* background = _superViewsBackgroundColor.get();
    const double backgroundAlpha = background ? background->alphaComponent() : 0;
    if (showBubble() || backgroundAlpha > 0) {
        StSaveQOContextState save;
        QOColor* color = nullptr;
        if (showBubble()) {
            // A title being dragged uses the active colour even when its window is inactive.
            color = selectionColor(_isActive() || _isDragItem);
            if (color && _isDimmed) color = color->colorWithAlphaComponent(0.66);
        } else if (_isOverlappingTitle) {
            // Reached just when the background has some alpha, so it is not null here. The factor
            // applies to the colour's own alpha: 0.5 becomes 0.3. A title that overlaps nothing
            // leaves the colour null and gets no plate.
            color = background->colorWithAlphaComponent(backgroundAlpha * 0.6);
        }
        if (color) {
            color->setFill();
            DrawTitleBubbleImage(bubbleFrame(), lines, ExtraBubbleHeightForFontSize(fontSize), true);
        }
    }

    // The text: the lines shown whole, then the truncated last line.
    const QORect title = titleFrame();
    {
        StSaveQOContextState save;
        context->setShouldSmoothFonts(_drawAntiAliased);
        QOAttributedString* text = attrString();
        // Needed for the clip below, which has to leave room for the shadow around the lines.
        QOShadow* shadow = text ? ShadowFromAttributedString(text, 0) : nullptr;
        const uint64_t whole = linesToDrawNotTruncated();
        QORange glyphs{0, 0};
        QORect shown{};
        for (uint64_t i = 0; i < whole; ++i) {
            // The whole lines are merged into one glyph range and one rectangle and drawn in a
            // single call: glyphs 0 to 10 and 10 to 18 become 0 to 18.
            const QORange r = _textMetrics.fLineGlyphRanges[i];
            if (i == 0) {
                glyphs = r;
                shown = lines[i];
            } else {
                const size_t end = std::max(QOMaxRange(glyphs), QOMaxRange(r));
                glyphs.location = std::min(glyphs.location, r.location);
                glyphs.length = end - glyphs.location;
                shown = QOUnionRect(shown, lines[i]);
            }
        }
        QORect truncatedLine{};
        bool hasTruncatedLine = false;
        if (_textMetrics.fIsTruncatingLastLine && !_textMetrics.fLineCharRanges.empty() &&
            _textMetrics.fLineCharRanges.back().length > 0) {
            truncatedLine = lines.back();
            hasTruncatedLine = true;
        }
        // The line frames are moved down by the title's top, so that they can be compared with the
        // dirty rectangle.
        shown.origin.y += title.origin.y;
        truncatedLine.origin.y += title.origin.y;
        // The text container's origin: the available frame's left edge (the lines' frames are
        // already placed in it by their alignment) at the title's top.
        const QOPoint origin{_textMetrics.fAvailableTextFrame.origin.x, title.origin.y};
        // Lines outside the dirty area are skipped; the truncated line is tested on its own
        // because it is drawn separately.
        if (glyphs.length > 0 && QOIntersectsRect(shown, dirtyRect)) {
            StSaveQOContextState clip;
            // Clipping to the bare lines would cut off the shadow, so the rectangle is widened by
            // it first.
            GXContextClipToRect(context->GXContext(), ExpandRectWithShadow(shown, shadow, true));
            _textMetrics.LayoutManager()->drawGlyphsForGlyphRange_atPoint(glyphs, origin);
        }
        if (hasTruncatedLine && QOIntersectsRect(truncatedLine, dirtyRect))
            DrawDesktopTitleInFrame(_textMetrics.TruncatedLayoutManager(), truncatedLine);
    }

    // The tag circles in front.
    if (!_tagColorIndexes.empty()) {
        const auto [rect, rightOfCentre] =
            placeholderImageAttachmentFrameAt_finalExtraSizer(kIconTitleAttachedImageFront, {});
        TQORef<QOShadow> primary, secondary;
        // The shadows set the circles off when no bubble lies behind them; with a bubble both stay
        // null.
        if (_includeShadowPadding && !showBubble()) {
            primary = DesktopPrimaryFontShadow();
            secondary = DesktopSecondaryFontShadow();
        }
        DrawDesktopCompositeTagItem(rect, kBrowserTagImageSize, _tagColorIndexes, primary.get(),
                                    secondary.get(), showBubble(), rightOfCentre, true);
    }

    // The image after the title: the attachment, else the cloud badge.
    QOImage* trailing = nullptr;
    QORect trailingFrame{};
    // Owns the tinted image until the drawing at the end, as trailing is a plain pointer; inside
    // the branch below it would be released too early.
    TQORef<QOImage> tinted;
    // The attachment wins over the badge when both are set. A size of 0 by 0 means that layout has
    // not placed the view yet.
    if (_imageAttachment && _imageAttachmentPlaceholder &&
        _imageAttachmentPlaceholder->frame().size != QOSize{0, 0}) {
        QOColor* foreground = titleForegroundColor();
        tinted = TQORef<QOImage>(TintedImage(_imageAttachment.get(),
                                             foreground ? foreground->colorWithAlphaComponent(0.5) : nullptr,
                                             QOSize{0, 0}));
        // Falls back to the untinted attachment when tinting yields no image.
        trailing = tinted ? tinted.get() : _imageAttachment.get();
        trailingFrame = _imageAttachmentPlaceholder->frame();
    } else if (_NimbraBadgeView && _NimbraBadgeView->frame().size != QOSize{0, 0}) {
        // The state is passed on before badgeImage is asked for, so that the image can match the
        // selection and window state of this drawing.
        _NimbraBadgeView->setSelected(_isSelected);
        _NimbraBadgeView->setActive(_isActive() || _isDragItem);
        trailing = _NimbraBadgeView->badgeImage();
        trailingFrame = _NimbraBadgeView->frame();
    }
    if (trailing) {
        if (showBubble() || !_includeShadowPadding) {
            StSaveQOContextState save;
            trailing->drawInRect(trailingFrame);
        } else {
            // Painted once per shadow, each time in a saved state of its own, so the first shadow
            // does not carry over into the second pass.
            for (const TQORef<QOShadow>& shadow :
                 {DesktopPrimaryFontShadow(), DesktopSecondaryFontShadow()}) {
                StSaveQOContextState save;
                if (shadow) shadow->set();
                trailing->drawInRect(trailingFrame);
            }
        }
    }
}

void RV_TDesktopTitleBubbleView::layout() {
    // The place is worked out from the last line of text, so without text the frames stay as they
    // are.
    if ((_NimbraBadgeView || _imageAttachment) && attrString() && attrString()->length() > 0) {
        _textMetrics.Calculate();
        const QORect f = placeholderImageAttachmentFrameAt_finalExtraSizer(kIconTitleAttachedImageEnd,
                                                                           &ForceCloudBadgeSquare)
                             .first;
        // A frame without width is not applied, which keeps the previous position.
        if (f.size.width > 0) {
            // Both views get the same frame after the title; drawRect decides which of the two
            // images appears there.
            if (_NimbraBadgeView) _NimbraBadgeView->setFrame(f);
            if (_imageAttachmentPlaceholder) _imageAttachmentPlaceholder->setFrame(f);
        }
    }
    // The base comes last, so it works with the frames just set.
    RV_TDrawRectView::layout();
}

void RV_TDesktopTitleBubbleView::mouseDown(QOEvent* event) {
    // A press on the badge is not passed to the base's handling. The badge's area is redrawn
    // because this view paints its image.
    if (_NimbraBadgeView && IsEventLocatedInView(_NimbraBadgeView.get(), event)) {
        setNeedsDisplayInRect(_NimbraBadgeView->frame());
        return;
    }
    RV_TDrawRectView::mouseDown(event);
}

void RV_TDesktopTitleBubbleView::mouseUp(QOEvent* event) {
    // Redrawn wherever the button is released, because a press that began on the badge may end
    // outside it.
    if (_NimbraBadgeView) setNeedsDisplayInRect(_NimbraBadgeView->frame());
    if (!(_NimbraBadgeView && IsEventLocatedInView(_NimbraBadgeView.get(), event)))
        RV_TDrawRectView::mouseUp(event);
}

void RV_TDesktopTitleBubbleView::mouseDragged(QOEvent* event) {
    // As in mouseUp, the badge is redrawn wherever the pointer is, since a drag can leave or
    // re-enter it, and the base gets the drag while the pointer is off the badge.
    if (_NimbraBadgeView) setNeedsDisplayInRect(_NimbraBadgeView->frame());
    if (!(_NimbraBadgeView && IsEventLocatedInView(_NimbraBadgeView.get(), event)))
        RV_TDrawRectView::mouseDragged(event);
}
