// One icon title in the desktop style: the text laid out by its own title metrics (the last line
// truncated in the middle when the title needs more lines than allowed), the selection bubble
// behind the lines (or a plate in the background colour where the title overlaps a neighbour's),
// the tag circles in front and a cloud badge or an image attachment after it. It tells its owner
// the title's and the bubble's frames, its ideal size and baselines, takes clicks only inside the
// bubble shapes and shows the full title as a tooltip only when the title is truncated.
//
// The view is flipped: y grows downward. Main thread only.
#pragma once

#include "Browser/IconView/TDesktopTitleMetrics.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TIconTitleImageItems.h"
#include "Shared/Tavin/TNimbraStateCoordinator.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class QOColor;
class QOEvent;
class QOImage;
class QOLayoutManager;

// A view that shows an image after its title.
class TImageAttachmentContainer : public virtual QOProtocol {
    QO_PROTOCOL(TImageAttachmentContainer)
public:
    // Stores the image (null for none) with its tooltip; true when the view needs layout.
    virtual bool setImageAttachment_toolTip(QOImage* image, const TString& toolTip) = 0;
};

class RV_TDesktopTitleBubbleView : public RV_TDrawRectView,
                                   public TImageAttachmentContainer,
                                   public QOViewToolTipOwner {
    QO_CLASS(RV_TDesktopTitleBubbleView, RV_TDrawRectView)
public:
    RV_TDesktopTitleBubbleView();
    // Flipped and layer-backed (redrawn during live resize), no maximum size, the shadow padding
    // on (insets 11) and the active appearance used.
    void initCommon() override;

    // -- Properties. A setter does nothing when the value does not change.
    // The whole title as laid out (autoreleased).
    QOAttributedString* attrString() const;
    void setAttrString(QOAttributedString* string);
    uint64_t maxLines() const { return _textMetrics.fMaxLines; }
    void setMaxLines(uint64_t maxLines);
    bool isSelected() const { return _isSelected; }
    void setSelected(bool selected);
    bool isDragItem() const { return _isDragItem; }
    void setDragItem(bool dragItem);
    bool useActiveAppearance() const { return _useActiveAppearance; }
    void setUseActiveAppearance(bool use);
    bool isOverlappingTitle() const { return _isOverlappingTitle; }
    void setOverlappingTitle(bool overlapping);
    bool includeShadowPadding() const { return _includeShadowPadding; }
    // Insets: 8 (the primary shadow's leading reach) with the padding, plus 3 outside the preview
    // pane; recomputed only when this flag changes.
    void setIncludeShadowPadding(bool include);
    QOColor* superViewsBackgroundColor() const { return _superViewsBackgroundColor.get(); }
    void setSuperViewsBackgroundColor(QOColor* color);
    bool isDimmed() const { return _isDimmed; }
    void setDimmed(bool dimmed);
    const std::vector<int32_t>& tagColorIndexes() const { return _tagColorIndexes; }
    void setTagColorIndexes(const std::vector<int32_t>& indexes);
    bool drawAntiAliased() const { return _drawAntiAliased; }
    void setDrawAntiAliased(bool flag) { _drawAntiAliased = flag; }
    bool useAutoLayoutInPreviewPane() const { return _useAutoLayoutInPreviewPane; }
    void setUseAutoLayoutInPreviewPane(bool flag) { _useAutoLayoutInPreviewPane = flag; }
    bool useDesktopSelectionColor() const { return _useDesktopSelectionColor; }
    void setUseDesktopSelectionColor(bool flag) { _useDesktopSelectionColor = flag; }

    TDesktopTitleMetrics& textMetrics() { return _textMetrics; }

    // -- Geometry, in the view's coordinates.
    // Where the text's container origin is drawn.
    QORect titleFrame();
    QORect bubbleFrame();
    // One bubble rectangle per line, in line order.
    std::vector<QORect> lineBubbleFrames();
    QOSize idealSize();
    void invalidateIdealSize();
    QOSize intrinsicContentSize() const override;
    void invalidateIntrinsicContentSize();
    double firstBaselineOffsetFromTop();
    double lastBaselineOffsetFromBottom();
    // The line fragment of the character (taken as a glyph index) and its baseline, the title
    // frame's y added.
    std::pair<QORect, double>
    lineFragmentAndBaselineForCharAtIndex_layoutManager(size_t index, QOLayoutManager* layoutManager);
    // The rectangle of the attachment at the position (front, or the end) and whether its centre
    // lies right of the first line's. A non-empty sizer replaces the rectangle before it is made
    // integral; an odd width grows the rectangle by one point both ways.
    std::pair<QORect, bool>
    placeholderImageAttachmentFrameAt_finalExtraSizer(IconTitleAttachedImagePosition position,
                                                      const std::function<QORect(QORect)>& sizer);
    uint64_t linesToDrawNotTruncated() const;
    bool showBubble() const { return _isSelected; }
    // The sizer of the trailing attachment: the rectangle itself.
    static QORect ForceCloudBadgeSquare(QORect rect) { return rect; }

    // -- Hit testing: only inside the bubble shapes (or a subview such as the cloud badge).
    QOView* hitTest(QOPoint point) override;
    bool intersectsRect(QORect rect);
    bool acceptsFirstMouse(QOEvent* event) override;

    // -- Sizes.
    void setFrameSize(QOSize size) override;
    void setBoundsSize(QOSize size) override;
    void setFrameOrBoundsSizeHelper_oldSize_sizeChangerFunc(QOSize newSize, QOSize oldSize,
                                                            const std::function<void(QOSize)>& changer);
    void _superSetFrameSize(QOSize size) { RV_TDrawRectView::setFrameSize(size); }
    void _superSetBoundsSize(QOSize size) { RV_TDrawRectView::setBoundsSize(size); }
    // Outside the preview pane only.
    void setMinSize(QOSize size);
    void setMaxSize(QOSize size);

    // -- Badges and attachments.
    bool setNimbraBadgeClickHandler_context_forBadge(const std::function<void()>& handler,
                                                     NimbraBadgeContext context, TQuillfaneBadge badge);
    void setNimbraBadge_keepPlaceHolder_placeHolder_clickHandler_context_toolTip(
        TQuillfaneBadge badge, bool show, TQORef<RV_TNimbraBadgePlaceholderView>& placeHolder,
        const std::function<void()>& handler, NimbraBadgeContext context, const TString& toolTip);
    bool isNimbraBadgeVisible() const { return static_cast<bool>(_NimbraBadgeView); }
    void removeNimbraBadgeView();
    RV_TNimbraBadgePlaceholderView* NimbraBadgePlaceholderView() const { return _NimbraBadgeView.get(); }
    bool setImageAttachment_toolTip(QOImage* image, const TString& toolTip) override;
    bool hasImageAttachment() const { return static_cast<bool>(_imageAttachment); }
    QOView* imageAttachmentPlaceholder() const { return _imageAttachmentPlaceholder.get(); }

    // -- Tooltips.
    const TString& storedToolTip() const { return _toolTip; }
    void setToolTip(const QOString* toolTip) override;
    void updateTrackingAreas() override;
    QOString* view_stringForToolTip_point_userData(QOView* view, long tag, QOPoint point,
                                                   void* data) override;

    // -- Appearance.
    QOColor* selectionColor(bool active);
    static QOColor* desktopAppearanceSelectionColor(bool active);
    static QOColor* iconViewAppearanceSelectionColor(bool active);
    bool _isActive() const;
    void _windowChangedKeyState() override;
    void desktopWindowMainStateChanged();

    // -- Drawing and events.
    void drawRect(QORect dirtyRect) override;
    void layout() override;
    void mouseDown(QOEvent* event) override;
    void mouseUp(QOEvent* event) override;
    void mouseDragged(QOEvent* event) override;

protected:
    ~RV_TDesktopTitleBubbleView() override;

private:
    // The title's foreground colour over the whole text (none for an empty title or mixed colours).
    QOColor* titleForegroundColor() const;
    bool lineBubblesHit(QOPoint point);

    TDesktopTitleMetrics _textMetrics;
    TString _toolTip;
    QOSize _idealSize{-1, -1};
    bool _isSelected = false;
    bool _isDragItem = false;
    bool _useActiveAppearance = false;
    bool _useDesktopSelectionColor = false;
    bool _useAutoLayoutInPreviewPane = false;
    bool _includeShadowPadding = false;
    bool _drawAntiAliased = false;
    bool _isOverlappingTitle = false;
    TQORef<QOColor> _superViewsBackgroundColor;
    std::vector<int32_t> _tagColorIndexes;
    TQORef<RV_TNimbraBadgePlaceholderView> _NimbraBadgeView;
    TQORef<RV_TUpdateLayerView> _imageAttachmentPlaceholder;
    TQORef<QOImage> _imageAttachment;
    bool _isDimmed = false;
};
