// RV_TIconView: the item view of the icon presentation. It shows the item's icon, a rounded
// highlight behind it (RV_TIconSelectionView), up to two badge images over it, inline progress,
// the title in its bubble (RV_TDesktopTitleBubbleView) with tag circles in front and room for a
// cloud badge after it, and an optional subtitle of item information below or beside it.
//
// The view is flipped: its origin is the top left corner and y grows downward. Only the icon image
// view is made at initialization; every other subview is made by the layout pass when it is first
// needed and dropped when it is not needed any more. Setters compare before they mark layout or
// rebuild the title, so that configuring an unchanged item costs next to nothing.
//
// RV_IconView is the style-aware subclass the exported single-icon view shows.
//
// Main thread only.
#pragma once

#include "Browser/IconView/RV_TDesktopTitleBubbleView.h"
#include "Browser/IconView/RV_TIconSelectionView.h"
#include "Browser/IconView/TCollectionViewProtocols.h"
#include "Browser/ListView/TListCellContainers.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TDesktopInlineProgressView.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "Shared/Tavin/RV_TInlineProgressController.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TKeyValueBinder.h"
#include "Shared/Tavin/TMarkTornDown.h"
#include "Shared/Tavin/TNimbraStateCoordinator.h"
#include "Shared/unique_function.h"

#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

class QOArray;
class QOAttributedString;
class QOColor;
class QODictionary;
class QOEvent;
class QOFont;
class QOMutableAttributedString;
class QOParagraphStyle;
class QOSet;

// The default offset of the icon grid, (0, 0): what the icon settings of a new user store.
extern const QOPoint kIconViewDefaultGridOffset;

// The side of the square badge over an icon of `iconSize`: round(s × 5/16) from s = 64 points on,
// else max(8, round(s × 3/8)), s the larger side, halves rounded away from zero.
double BadgeSizeForIconSize(QOSize iconSize);

// The subtitle field's cell: draws as its base with font smoothing off.
class RV_TTextFieldWithoutFontSmoothingCell : public RV_TTextCell {
    QO_CLASS(RV_TTextFieldWithoutFontSmoothingCell, RV_TTextCell)
public:
    void drawInteriorWithFrame_inView(QORect frame, QOView* view) override;

protected:
    ~RV_TTextFieldWithoutFontSmoothingCell() override = default;
};

// Makes an appearance the current drawing appearance for its scope and the remembered one current
// again at its end.
class StCurrentAppearanceSetter {
public:
    explicit StCurrentAppearanceSetter(QOAppearance* appearance);
    ~StCurrentAppearanceSetter();
    StCurrentAppearanceSetter(const StCurrentAppearanceSetter&) = delete;
    StCurrentAppearanceSetter& operator=(const StCurrentAppearanceSetter&) = delete;

private:
    TQORef<QOAppearance> fSaved;
};

// One editing group of a mutable attributed string for its scope, so that the string's observers
// see one change.
class StAttributedStringEditingGrouper {
public:
    explicit StAttributedStringEditingGrouper(QOMutableAttributedString* string);
    ~StAttributedStringEditingGrouper();
    StAttributedStringEditingGrouper(const StAttributedStringEditingGrouper&) = delete;
    StAttributedStringEditingGrouper& operator=(const StAttributedStringEditingGrouper&) = delete;

private:
    TQORef<QOMutableAttributedString> fString;
};

class RV_TIconView : public RV_TUpdateLayerView,
                     public TCollectionViewItemViewProtocol,
                     public TNimbraBadgeButtonContainer,
                     public TImageAttachmentContainer,
                     public TMarkTornDown {
    QO_CLASS(RV_TIconView, RV_TUpdateLayerView)
public:
    using Handler = std::function<void()>;

    // Flipped, not opaque, not clipping its subviews, delaying window ordering on a click-through,
    // with the icon image view (0, 0, 64, 64) as its first subview.
    void initCommon() override;
    // The class of the selection view the layout makes (RV_TIconSelectionView here).
    virtual QOClass* iconSelectionViewClass() const;

    // -- Icon.
    QOImage* iconImage() const override;
    // A new image measures the inline progress baseline again.
    void setIconImage(QOImage* image) override;
    RV_TTrackingImageView* iconView() const { return _iconImageView.get(); }
    QOView* popoverAnchorView() const;
    void setIconToolTip(const TString& toolTip);
    QOSize iconSize() const { return _iconSize; }
    // Each side rounded down, then limited to 16 to 512.
    void setIconSize(QOSize size);
    // Alpha 0 for the icon, the progress and the badges hidden; always applies.
    bool isIconHidden() const;
    void setIconHidden(bool hidden);
    bool isIconDimmed() const;
    bool isDimmed() const { return isIconDimmed(); }
    // Badges, progress and selection view at alpha 0.66 while dimmed; title and subtitle keep theirs.
    void setIconDimmed(bool dimmed);
    // After pending layout: the icon image view's frame.
    QORect iconFrame();

    // -- Title.
    const TString& titleStr() const { return _titleStr; }
    void setTitleStr(const TString& title);
    QOFont* titleFont() const { return _titleFont.get(); }
    // Limited to 10 to 16 points; the subtitle font follows at max(9, size − 2).
    void setTitleFont(QOFont* font);
    QOColor* titleFontColor() const { return _titleFontColorStored.get(); }
    void setTitleFontColor(QOColor* color);
    double titleFontSize() const;
    bool isTitleEnabled() const { return _titleEnabled; }
    void setTitleEnabled(bool enabled);
    // Title below the icon (else beside it).
    bool isTitleOnBottom() const { return _titleOnBottom; }
    void setTitleOnBottom(bool onBottom);
    bool isTitleDimmed() const { return _titleDimmed; }
    void setTitleDimmed(bool dimmed);
    const std::vector<int32_t>& tagColorIndexes() const { return _tagColorIndexes; }
    void setTagColorIndexes(const std::vector<int32_t>& indexes);
    bool isOverlappingTitle() const { return _overlappingTitle; }
    void setOverlappingTitle(bool overlapping);
    // Whether the title overlaps the other view's, both in the collection view's coordinates.
    bool overlappingTitle_inCollectionView(RV_TIconView* other, QOView* collectionView);

    // -- Subtitle.
    const std::unordered_set<TString>& subtitleStringSet() const { return _subtitleStringSet; }
    void setSubtitleStringSet(const std::unordered_set<TString>& strings);
    QOFont* subtitleFont() const { return _subtitleFont.get(); }
    // Converted to the subtitle size.
    void setSubtitleFont(QOFont* font);
    QOColor* subtitleFontColor() const { return _subtitleFontColorStored.get(); }
    void setSubtitleFontColor(QOColor* color);
    double subtitleFontSize() const;
    // max(9, titleFontSize − 2).
    double _subtitleFontSize() const;
    bool isSubtitleEnabled() const { return _subtitleEnabled; }
    void setSubtitleEnabled(bool enabled);
    const TString& NimbraSubtitleToolTip() const { return _NimbraSubtitleToolTip; }
    RV_TTextField* subtitleField() const { return _subtitleField.get(); }

    // -- Grid.
    double gridSpacing() const { return _gridSpacing; }
    // Limited to 1 to 100.
    void setGridSpacing(double spacing);

    // -- States.
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    bool isDropTarget() const { return _dropTarget; }
    void setDropTarget(bool dropTarget);
    bool isDragItem() const { return _dragItem; }
    void setDragItem(bool dragItem);
    bool useActiveAppearance() const { return _useActiveAppearance; }
    void setUseActiveAppearance(bool active);
    bool isSelectionBordered() const { return _selectionBordered; }
    void setSelectionBordered(bool bordered);
    // The inline editor is open over the title; always applies.
    bool isEditing() const { return _editing; }
    void setEditing(bool editing);
    // The blink-off phase of a spring-loading flash; always applies.
    bool isSpringBlinkingOff() const { return _springBlinkingOff; }
    void setSpringBlinkingOff(bool off);

    // -- Derived observable properties.
    bool iconSelectionViewIsHidden() const;
    bool titleBubbleViewIsSelected() const;
    bool titleBubbleViewIsHidden() const;
    bool subtitleFieldIsHidden() const;
    // The same answers for layout, editing left out, so the title keeps its place under the editor.
    bool titleBubbleViewIsHiddenForLayout() const;
    bool subtitleFieldIsHiddenForLayout() const;
    bool isLTRLocalization() const;

    // -- Subviews (nil while not made).
    RV_TIconSelectionView* iconSelectionView() const { return _iconSelectionView.get(); }
    RV_TDesktopTitleBubbleView* titleBubbleView() const { return _titleBubbleView.get(); }
    RV_TBasicImageView* badgeImageView() const { return _badgeImageView.get(); }
    RV_TBasicImageView* vendorBadgeImageView() const { return _vendorBadgeImageView.get(); }
    RV_TDesktopInlineProgressView* inlineProgressView() const { return _inlineProgressView.get(); }
    // The title bubble and the subtitle field, those that exist, in that order.
    QOArray* _titleViews() const;

    // -- Frames, after pending layout, in the view's coordinates (zero while the title is disabled
    // or has no bubble yet).
    QORect titleFrame();
    QORect titleBubbleFrame();
    QORect titleDraggingFrame();
    double firstBaselineOffsetFromTop() const override;
    double lastBaselineOffsetFromBottom() const override;

    // -- Title text and colours.
    void updateTitleFieldAttributes();
    TQORef<QODictionary> titleFieldAttributesWithParagraphStyleHint(QOParagraphStyle* hint);
    void updateSubtitleFieldAttributes();
    TQORef<QODictionary> subtitleFieldAttributesWithParagraphStyleHint(QOParagraphStyle* hint);
    // The colours drawn now (selection, drag, window state and dimming applied).
    QOColor* _titleFontColor();
    QOColor* _subtitleFontColor();
    void _windowChangedKeyState() override;
    QOColor* superViewsBackgroundColor() const { return _superViewsBackgroundColor.get(); }
    void updateSuperViewsBackgroundColor(QOColor* color);
    QOImage* placeholderTagImage() const { return _placeholderTagImage.get(); }

    // -- Badges.
    QOImage* badgeImage() const { return _badgeImage.get(); }
    void setBadgeImage(QOImage* image);
    QOImage* vendorBadgeImage() const { return _vendorBadgeImage.get(); }
    void setVendorBadgeImage(QOImage* image);
    void setNimbraBadge_toolTip_clickHandler(TQuillfaneBadge state, const TString& toolTip,
                                             rstd::unique_function<void()> clickHandler) override;
    // False when the image and its tooltip are the stored ones.
    bool setImageAttachment_toolTip(QOImage* image, const TString& toolTip) override;
    QOImage* imageAttachment() const { return _imageAttachment.get(); }
    const TNimbraStateCoordinator& nimbraStateCoordinator() const { return _NimbraStateCoordinator; }

    // -- Inline progress.
    void setInlineProgressStatus_cancelHandler(const TNodeProgressStatus& status,
                                               const Handler& cancelHandler);
    void updateInlineProgressView();
    void updateInlineProgressViewCancelHandler(const Handler& handler);
    void updateInlineProgressBaselineLayout(QORect iconFrame);

    // -- Life.
    void prepareForReuse() override;
    void aboutToTearDown() override;
    bool isTornDown() const override { return _tornDown; }
    void setTornDown(bool tornDown) override { _tornDown = tornDown; }
    void itemViewAboutToTearDown() override { aboutToTearDown(); }
    void layout() override;
    // A new size lays the icon, the highlight and the texts out again (their frames follow it).
    void setFrameSize(QOSize size) override;

    // -- Accessibility texts.
    const TString& accessibilityAnnotations() const { return _accessibilityAnnotations; }
    void setAccessibilityAnnotations(const TString& annotations);

    // -- hit testing, dragging and accessibility
    // Points and rectangles in the superview's coordinates unless said otherwise.
    QOView* hitTest(QOPoint point) override;
    // The icon image view (only on opaque pixels while the icon is hidden) or the selection view.
    QOView* hitTestInIcon(QOPoint point);
    // The title bubble or the subtitle field.
    QOView* hitTestInText(QOPoint point);
    QOView* hitTestInIconOrText(QOPoint point);
    // The rectangle touches the visible title or subtitle, or an opaque pixel of the icon.
    bool isIconOrTextInRect(QORect rect);
    // In the view's coordinates: the inline editor's largest frame over the title.
    QORect titleEditingFrame();
    void startIconTracking_options_userInfo(TTrackingAreaOwnerProtocol* owner, QOTrackingAreaOptions options,
                                            QODictionary* userInfo);
    void stopIconTracking(TTrackingAreaOwnerProtocol* owner);
    bool isIconTracking(TTrackingAreaOwnerProtocol* owner) const;
    void clearIconTracking();
    void mouseDown(QOEvent* event) override;
    bool acceptsFirstMouse(QOEvent* event) override;
    bool acceptsFirstResponder() override;
    QOImage* dragFlockingIconImage(QORect* frame) override;
    QOImage* dragFlockingTitleImage(QORect* frame) override;
    // The drop destination delegate, held weakly.
    TCollectionViewDelegateProtocol* delegate() const { return _delegate.Lock(); }
    void setDelegate(TCollectionViewDelegateProtocol* delegate);
    QODragOperation draggingEntered(QODraggingInfo* info) override;
    QODragOperation draggingUpdated(QODraggingInfo* info) override;
    void draggingExited(QODraggingInfo* info) override;
    void draggingEnded(QODraggingInfo* info) override;
    void updateDraggingItemsForDrag(QODraggingInfo* info) override;
    bool prepareForDragOperation(QODraggingInfo* info) override;
    bool performDragOperation(QODraggingInfo* info) override;
    void concludeDragOperation(QODraggingInfo* info) override;
    bool wantsPeriodicDraggingUpdates() const override;
    // The view's accessibility values anew: one image element (its subviews are none), enabled
    // unless the icon is dimmed, framed by the icon on the screen, its title, identifier and file
    // name the title (the title with the subtitle's text while it shows, joined by "U31"),
    // selected as the view. The setters of what they show call it.
    void updateAccessibility();
    // The title, then the annotations when there are any, joined by "U31".
    QOString* accessibilityLabel() const override;
    // Of a screen point: the icon view where its hit test hits, else nil.
    QOObject* accessibilityHitTest(QOPoint point) override;
    // Open, then show-menu.
    QOArray* accessibilityActionNames() const;
    // One of the two by name; any other does nothing.
    void accessibilityPerformAction(QOString* action);
    // A click and then a double click at the middle of the icon, through the application's queue.
    bool accessibilityPerformOpen() override;
    // The context menu at the middle of the icon.
    bool accessibilityPerformShowMenu() override;

private:
    // The icon's part of a hit at a point of the view: only opaque pixels while the icon is hidden.
    QOView* hitTestIconImageViewAt(QOPoint local);
    // The delegate, when it answers the drop operations.
    TCollectionViewDelegateProtocol* answeringDropDelegate() const;

public:
    // -- end of hit testing, dragging and accessibility

protected:
    ~RV_TIconView() override;
    void dealloc() override;

    // The selection view for R: made (when it must show), framed, or nothing. Answers whether
    // this call made it.
    virtual bool layoutIconSelectionViewWithFrame(QORect frame);

private:
    // -- Layout steps.
    void makeOrRefreshTextSubviews();
    void layoutTextViews(QORect bounds, QORect iconFrame);
    void layoutTitleBubbleWithFrame(QORect frame);
    void layoutSubtitleFieldWithFrame(QORect frame);
    void layoutBadgeView(TQORef<RV_TBasicImageView>& view, QOImage* image, QORect frame);
    void removeBadgeView(TQORef<RV_TBasicImageView>& view);
    void bindTitleBubble();
    void bindSubtitleField();
    // The icon frame the layout pass computes for the current bounds.
    QORect computedIconFrame() const;
    double gridInset() const;
    void dropPlaceholderTagImage();
    void markLayoutIfTitleEnabled();
    void removeTextView(TQORef<QOView> view, std::vector<TKeyValueBinder>& binders);
    // The cloud badge's click handler for the state: download, nothing or none.
    Handler nimbraClickHandlerForBadge(TQuillfaneBadge badge);

    TQORef<RV_TTrackingImageView> _iconImageView;
    TQORef<RV_TIconSelectionView> _iconSelectionView;
    TQORef<RV_TBasicImageView> _badgeImageView;
    TQORef<RV_TBasicImageView> _vendorBadgeImageView;
    TQORef<RV_TDesktopInlineProgressView> _inlineProgressView;
    TQORef<RV_TDesktopTitleBubbleView> _titleBubbleView;
    TQORef<RV_TTextField> _subtitleField;
    TNimbraStateCoordinator _NimbraStateCoordinator;
    rstd::unique_function<void()> _NimbraDownloadHandler;
    QOSize _iconSize{64, 64};
    TString _titleStr;
    TQORef<QOFont> _titleFont;
    TQORef<QOColor> _titleFontColorStored;
    std::unordered_set<TString> _subtitleStringSet;
    TQORef<QOFont> _subtitleFont;
    TQORef<QOColor> _subtitleFontColorStored;
    double _gridSpacing = 54;
    std::vector<int32_t> _tagColorIndexes;
    TQORef<QOImage> _badgeImage;
    TQORef<QOImage> _vendorBadgeImage;
    TQORef<QOColor> _superViewsBackgroundColor;
    TQORef<QOImage> _placeholderTagImage;
    TQORef<QOImage> _imageAttachment;
    bool _progressBaselineRefresh = false;
    bool _titleOnBottom = true;
    bool _selected = false;
    bool _dropTarget = false;
    bool _dragItem = false;
    bool _titleEnabled = true;
    bool _subtitleEnabled = false;
    bool _editing = false;
    bool _springBlinkingOff = false;
    bool _useActiveAppearance = true;
    bool _overlappingTitle = false;
    bool _selectionBordered = false;
    TQOWeakPtr<TCollectionViewDelegateProtocol> _delegate;
    std::vector<TKeyValueBinder> _titleBubbleBinders;
    std::vector<TKeyValueBinder> _subtitleBinders;
    std::vector<TKeyValueBinder> _selectionBinders;
    bool _titleDimmed = false;
    bool _tornDown = false;
    TString _NimbraSubtitleToolTip;
    TString _accessibilityAnnotations;
    // The title's attributed string as last built and what it was built from: an unchanged
    // rebuild hands the bubble the same string, so the bubble lays nothing out again.
    struct TitleStringInputs {
        TString title;
        TQORef<QOFont> font;
        TQORef<QOColor> color;
        TQORef<QOImage> tagImage;
        TQORef<QOImage> attachment;
        bool cloudRoom = false;
        bool centered = true;
    };
    TitleStringInputs _titleStringInputs;
    TQORef<QOAttributedString> _titleString;
};

// The style-aware item view of the exported single-icon view.
class RV_IconView : public RV_TIconView {
    QO_CLASS(RV_IconView, RV_TIconView)
public:
    // RVIconSelectionView.
    QOClass* iconSelectionViewClass() const override;
    int32_t style() const { return _style; }
    void setStyle(int32_t style);
    // Then the icon's corners: radius 3 for styles 1 and 2, 0 for style 0.
    void updateLayer() override;

protected:
    ~RV_IconView() override = default;
    bool layoutIconSelectionViewWithFrame(QORect frame) override;

private:
    int32_t _style = 0;
};
