// RV_TIconView: structure, properties, layout, title text, colours, badges and progress.
#include "Browser/IconView/RV_TIconView.h"

#include "Browser/IconView/RV_TIconSelectionView.h"
#include "Browser/IconView/TDesktopTitleMetrics.h"
#include "ItemInfo/RV_TNimbraBadgeButton.h"
#include "Public/RVIconSelectionView.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Toolkit/QOAnimation.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOParagraphStyle.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Tavin/StQOImplicitAnimationDisabler.h"
#include "Shared/Tavin/TAttributedStringUtils.h"
#include "Shared/Tavin/TGeometry.h"
#include "Shared/Tavin/TIconTitleImageItems.h"
#include "Shared/Tavin/TImageUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

// Shows one icon with its optional title bubble, subtitle field, highlight, badges and inline
// progress. Most setters store a value and either ask for layout or refresh the text attributes;
// layout then creates the views that are needed, measures the text and places everything. Hidden
// and selected states of the text views and the highlight travel through key-value bindings to
// derived properties, so the setters behind them have to announce their changes. Subviews made
// late are given the state that earlier setters stored. A subclass at the end swaps the highlight
// class and adds a style.
const QOPoint kIconViewDefaultGridOffset{0, 0};

QO_DEFINE_CLASS(RV_TTextFieldWithoutFontSmoothingCell, RV_TTextCell)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TIconView, RV_TUpdateLayerView)
QO_ADOPTS(TCollectionViewItemViewProtocol)
QO_ADOPTS(TNimbraBadgeButtonContainer)
QO_ADOPTS(TImageAttachmentContainer)
QO_ADOPTS(TMarkTornDown)
QO_PROPERTY("iconSize", iconSize, setIconSize)
QO_PROPERTY("selected", isSelected, setSelected)
QO_PROPERTY("dropTarget", isDropTarget, setDropTarget)
QO_PROPERTY("dragItem", isDragItem, setDragItem)
QO_PROPERTY("editing", isEditing, setEditing)
QO_PROPERTY("springBlinkingOff", isSpringBlinkingOff, setSpringBlinkingOff)
QO_PROPERTY("titleEnabled", isTitleEnabled, setTitleEnabled)
QO_PROPERTY("subtitleEnabled", isSubtitleEnabled, setSubtitleEnabled)
QO_READONLY_PROPERTY("iconSelectionViewIsHidden", iconSelectionViewIsHidden)
QO_READONLY_PROPERTY("titleBubbleViewIsSelected", titleBubbleViewIsSelected)
QO_READONLY_PROPERTY("titleBubbleViewIsHidden", titleBubbleViewIsHidden)
QO_READONLY_PROPERTY("subtitleFieldIsHidden", subtitleFieldIsHidden)
QO_DEPENDS_ON("iconSelectionViewIsHidden", "selected", "dropTarget", "springBlinkingOff")
QO_DEPENDS_ON("titleBubbleViewIsSelected", "selected", "dropTarget", "dragItem")
QO_DEPENDS_ON("titleBubbleViewIsHidden", "editing", "titleEnabled")
QO_DEPENDS_ON("subtitleFieldIsHidden", "editing", "subtitleEnabled", "subtitleStringSet")
QO_END_CLASS

namespace {

// Handed to the title metrics functions beside the real icon size. The setter of the icon size
// clamps to the same 16, so the real size does not fall below it.
constexpr QOSize kIconViewMinimumIconSize{16, 16};
constexpr double kIconViewMinIconSide = 16;
constexpr double kIconViewMaxIconSide = 512;
constexpr double kIconViewMinTitleFontSize = 10;
constexpr double kIconViewMaxTitleFontSize = 16;
constexpr double kIconViewMinSubtitleFontSize = 9;
constexpr double kIconViewMinGridSpacing = 1;
constexpr double kIconViewMaxGridSpacing = 100;
// Applied to badges, highlight and progress view. The image view dims itself, and the texts dim
// through their colour.
constexpr double kIconViewDimmedAlpha = 0.66;

// A side rounded down and limited; NaN counts as below the range.
double IconViewClampIconSide(double side) {
    // std::clamp would hand NaN back, because its comparisons all fail, so NaN is caught first.
    // Otherwise 64.9 becomes 64, 3 becomes 16 and 700 becomes 512.
    if (std::isnan(side)) return kIconViewMinIconSide;
    return std::clamp(std::floor(side), kIconViewMinIconSide, kIconViewMaxIconSide);
}

// Keeps fractions, unlike the icon side: with limits 1 and 100, 54.5 stays 54.5, 0 becomes 1 and
// 250 becomes 100. NaN gives the low limit.
double IconViewClampInRange(double value, double low, double high) {
    if (std::isnan(value)) return low;
    return std::clamp(value, low, high);
}

// Null equals only null; two different objects are compared by value, so an equal font or colour
// held in another object counts as no change.
bool IconViewSameObject(const QOObject* a, const QOObject* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return a->isEqual(b);
}

bool IconViewIsZeroRect(QORect r) {
    return r.origin.x == 0 && r.origin.y == 0 && r.size.width == 0 && r.size.height == 0;
}

// Negative amounts grow the rectangle, which is how the highlight is derived: {10, 10, 64, 64}
// with -4 on both axes becomes {6, 6, 72, 72}.
QORect IconViewInset(QORect r, double dx, double dy) {
    return QORect{{r.origin.x + dx, r.origin.y + dy}, {r.size.width - 2 * dx, r.size.height - 2 * dy}};
}

// The current animation context, when it animates implicit changes.
QOAnimationContext* IconViewImplicitAnimationContext() {
    // A depth of zero means no animation group is open, so text views then appear and vanish at
    // once.
    if (QOAnimationContext::groupingDepth() == 0) return nullptr;
    QOAnimationContext* context = QOAnimationContext::currentContext();
    return context && context->allowsImplicitAnimation() ? context : nullptr;
}

} // namespace

// -- Free functions.

double BadgeSizeForIconSize(QOSize iconSize) {
    // The share of the larger side changes at 64: 128 gives 40 and 64 gives 20, while 48 gives 18.
    // A side of 16 would give 6 and is raised to 8.
    const double side = std::max(iconSize.width, iconSize.height);
    if (side >= 64) return std::round(side * 5.0 / 16.0);
    return std::max(8.0, std::round(side * 3.0 / 8.0));
}

// -- The cell without font smoothing.

void RV_TTextFieldWithoutFontSmoothingCell::drawInteriorWithFrame_inView(QORect frame, QOView* view) {
    QOGraphicsContext* context = QOGraphicsContext::currentContext();
    if (!context) {
        RV_TTextCell::drawInteriorWithFrame_inView(frame, view);
        return;
    }
    // The saved state confines the smoothing change to this one cell; without the restore below,
    // later drawing in the same context would inherit it.
    context->saveGraphicsState();
    context->setShouldSmoothFonts(false);
    RV_TTextCell::drawInteriorWithFrame_inView(frame, view);
    context->restoreGraphicsState();
}

// -- Scope guards. Restoring must not fail: a failure there leaves drawing state that no later
// code can trust, so it ends the process.

StCurrentAppearanceSetter::StCurrentAppearanceSetter(QOAppearance* appearance)
    : fSaved(QOAppearance::currentDrawingAppearance()) {
    // The initializer has already captured the previous appearance, so nested setters each put
    // back what they found.
    QOAppearance::setCurrentDrawingAppearance(appearance);
}

StCurrentAppearanceSetter::~StCurrentAppearanceSetter() {
    try {
        QOAppearance::setCurrentDrawingAppearance(fSaved.get());
    } catch (...) {
        std::terminate();
    }
}

StAttributedStringEditingGrouper::StAttributedStringEditingGrouper(QOMutableAttributedString* string)
    : fString(string) {
    // A null string is accepted: begin and end are then both skipped, which keeps the pair
    // balanced.
    if (fString) fString->beginEditing();
}

StAttributedStringEditingGrouper::~StAttributedStringEditingGrouper() {
    try {
        if (fString) fString->endEditing();
    } catch (...) {
        std::terminate();
    }
}

// -- Life.

RV_TIconView::~RV_TIconView() = default;

void RV_TIconView::dealloc() {
    // The bindings refer to this object and to its subviews, so they are cut while both still
    // exist, before the base class takes the object apart.
    _titleBubbleBinders.clear();
    _subtitleBinders.clear();
    _selectionBinders.clear();
    RV_TUpdateLayerView::dealloc();
}

void RV_TIconView::initCommon() {
    RV_TUpdateLayerView::initCommon();
    // The layout arithmetic relies on this: y grows downwards, so the bottom of the icon is its
    // maximum y and a title below it has a larger y.
    setIsFlipped(true);
    setIsOpaque(false);
    setDelayWindowOrderingOnClickThrough(true);
    setClipsToBounds(false);
    _titleStr = TString("");
    _iconSize = QOSize{64, 64};
    _titleFont = QOFont::systemFontOfSize(12);
    _titleFontColorStored = QOColor::labelColor();
    _gridSpacing = 54;
    _titleOnBottom = true;
    // Has to come after the title font, from which the size is derived: 12 - 2 = 10. Without a
    // title font the size would be 9.
    _subtitleFont = QOFont::systemFontOfSize(_subtitleFontSize());
    _subtitleFontColorStored = QOColor::labelColor();

    // The image view is made here, once, and other methods use it without a null check. The text
    // views, highlight, badges and progress view are made on demand instead and may be null.
    _iconImageView = AdoptQORef(static_cast<RV_TTrackingImageView*>(
        (new RV_TTrackingImageView)->initWithFrame(QORect{{0, 0}, {64, 64}})));
    _iconImageView->setAcceptsFirstMouse(true);
    _iconImageView->setDelayWindowOrderingOnClickThrough(true);
    _iconImageView->setAccessibilityElement(false);
    addSubview(_iconImageView.get());

    _useActiveAppearance = true;
    _titleEnabled = true;
    _subtitleEnabled = false;
}

// Override point: the layout instantiates whatever class is returned here, and uses the instance
// only if it is an RV_TIconSelectionView or derives from it.
QOClass* RV_TIconView::iconSelectionViewClass() const {
    return RV_TIconSelectionView::Class();
}

void RV_TIconView::prepareForReuse() {
    // The progress view is taken out directly rather than through its closing animation, so a
    // recycled view does not show the end of another item's operation.
    _progressBaselineRefresh = false;
    if (_inlineProgressView) {
        _inlineProgressView->removeFromSuperview();
        _inlineProgressView = nullptr;
    }
    // Has to precede the badge reset on the next line, which calls updateInlineProgressView. With
    // the old status still stored, that call would create the progress view again.
    _NimbraStateCoordinator.SetProgressStatus(TNodeProgressStatus{});
    setNimbraBadge_toolTip_clickHandler(0, TString(""), nullptr);
    setImageAttachment_toolTip(nullptr, TString(""));
    // The rest goes through the setters, so bindings and existing subviews follow. Icon size,
    // title, fonts, tag colours and grid spacing are left for the next user to set.
    setDelegate(nullptr);
    setIconHidden(false);
    setIconDimmed(false);
    setTitleDimmed(false);
    setSelected(false);
    setSelectionBordered(false);
    setDropTarget(false);
    setDragItem(false);
    setEditing(false);
    setSpringBlinkingOff(false);
    setOverlappingTitle(false);
    setUseActiveAppearance(true);
    setAccessibilityURL(nullptr);
    _tornDown = false;
}

void RV_TIconView::aboutToTearDown() {
    // A repeated call ends here, so the cleanup runs once until prepareForReuse clears the mark.
    if (MarkTornDown(this)) return;
    // Cutting the bindings first keeps the subviews from following further changes of this view.
    // The subviews themselves stay in place.
    _titleBubbleBinders.clear();
    _subtitleBinders.clear();
    _selectionBinders.clear();
    _NimbraStateCoordinator.SetQuillfaneBadge(0);
    _NimbraSubtitleToolTip = TString("");
    _NimbraDownloadHandler = nullptr;
    // The bubble keeps the handler it was last given, so clearing the member above is not enough;
    // an empty handler replaces it.
    if (_titleBubbleView) _titleBubbleView->setNimbraBadgeClickHandler_context_forBadge({}, 0, 0);
    _iconImageView->clearTracking();
    _delegate = nullptr;
}

// -- Icon.

QOImage* RV_TIconView::iconImage() const {
    return _iconImageView->image();
}

void RV_TIconView::setIconImage(QOImage* image) {
    _iconImageView->setImage(image);
    if (_inlineProgressView) {
        // A new image may have another baseline in a frame of the same size, and the layout call
        // below recomputes the baseline on a size change or when this flag is set.
        _progressBaselineRefresh = true;
        updateInlineProgressBaselineLayout(_iconImageView->frame());
    }
}

QOView* RV_TIconView::popoverAnchorView() const {
    return _iconImageView.get();
}

void RV_TIconView::setIconToolTip(const TString& toolTip) {
    _iconImageView->setToolTip(toolTip);
}

void RV_TIconView::setIconSize(QOSize size) {
    // Each side is limited on its own and the comparison uses the limited values: with 64 by 64
    // stored, a request for 64.7 by 64.2 changes nothing and notifies nobody.
    const QOSize clamped{IconViewClampIconSide(size.width), IconViewClampIconSide(size.height)};
    if (clamped.width == _iconSize.width && clamped.height == _iconSize.height) return;
    // The highlight's icon size is bound to this key, so the store has to sit between the two
    // notifications for the highlight's corner radius to follow.
    willChangeValueForKey(QOSTR("iconSize"));
    _iconSize = clamped;
    didChangeValueForKey(QOSTR("iconSize"));
    setNeedsLayout(true);
}

bool RV_TIconView::isIconHidden() const {
    // There is no separate flag: zero alpha of the image view is the hidden state. Views created
    // while the icon is hidden ask this method and start hidden.
    return _iconImageView->alphaValue() == 0;
}

void RV_TIconView::setIconHidden(bool hidden) {
    _iconImageView->setAlphaValue(hidden ? 0 : 1);
    if (_inlineProgressView) _inlineProgressView->setHidden(hidden);
    if (_badgeImageView) _badgeImageView->setHidden(hidden);
    if (_vendorBadgeImageView) _vendorBadgeImageView->setHidden(hidden);
}

bool RV_TIconView::isIconDimmed() const {
    return _iconImageView->isDimmed();
}

void RV_TIconView::setIconDimmed(bool dimmed) {
    if (_iconImageView->isDimmed() == dimmed) return;
    _iconImageView->setDimmed(dimmed);
    const double alpha = dimmed ? kIconViewDimmedAlpha : 1.0;
    QOArray* views = subviews();
    // Goes over the subviews that exist now. Highlight, badges and progress view made later read
    // isIconDimmed at creation, so both places have to treat the same views alike.
    for (QOUInteger i = 0, n = views ? views->count() : 0; i < n; ++i) {
        QOView* view = static_cast<QOView*>(views->objectAtIndex(i));
        if (view == _iconImageView.get() || view == _titleBubbleView.get() || view == _subtitleField.get())
            continue;
        view->setAlphaValue(alpha);
    }
    updateAccessibility();
}

QORect RV_TIconView::computedIconFrame() const {
    return CalculateIconFrameInBounds(bounds().size, _iconSize, _titleOnBottom, isLTRLocalization());
}

QORect RV_TIconView::iconFrame() {
    // While a layout is pending, the image view still has its old frame, so the answer is computed
    // from the current settings instead of forcing a layout.
    if (needsLayout()) return computedIconFrame();
    return _iconImageView->frame();
}

double RV_TIconView::gridInset() const {
    // A sixteenth of the larger side in whole points: 64 gives 4, and 100 gives 6.25, cut to 6. It
    // is both the margin of the highlight around the icon and the start of the gap to the text.
    return std::trunc(std::max(_iconSize.width, _iconSize.height) / 16.0);
}

// -- Title.

void RV_TIconView::markLayoutIfTitleEnabled() {
    // The title string is rebuilt and measured in layout, so a change made while no title is shown
    // causes no layout pass.
    if (_titleEnabled) setNeedsLayout(true);
}

void RV_TIconView::setTitleStr(const TString& title) {
    if (_titleStr == title) return;
    _titleStr = title;
    markLayoutIfTitleEnabled();
    updateAccessibility();
}

void RV_TIconView::setTitleFont(QOFont* font) {
    // Null is ignored and the current font stays. Other sizes are brought into 10 to 16, so a 24
    // point font is used at 16, and NaN counts as 10.
    if (!font) return;
    QOFont* normalized = font;
    const double size = font->pointSize();
    if (std::isnan(size) || size < kIconViewMinTitleFontSize)
        normalized = font->fontWithSize(kIconViewMinTitleFontSize);
    else if (size > kIconViewMaxTitleFontSize)
        normalized = font->fontWithSize(kIconViewMaxTitleFontSize);
    if (IconViewSameObject(normalized, _titleFont.get())) return;
    dropPlaceholderTagImage();
    _titleFont = normalized;
    // The subtitle follows at its size for the new title font.
    TQORef<QOFont> subtitle = _subtitleFont;
    // Emptying the member makes the comparison in setSubtitleFont fail, so the font is stored
    // again and layout is requested if the subtitle is enabled. The local reference keeps the font
    // alive meanwhile. A title going from 12 to 14 takes the subtitle from 10 to 12.
    _subtitleFont = nullptr;
    setSubtitleFont(subtitle.get());
    markLayoutIfTitleEnabled();
}

void RV_TIconView::setTitleFontColor(QOColor* color) {
    if (IconViewSameObject(color, _titleFontColorStored.get())) return;
    _titleFontColorStored = color;
    // A colour does not alter the measured size, so the text is refreshed without a layout.
    updateTitleFieldAttributes();
}

double RV_TIconView::titleFontSize() const {
    // Zero stands for no font, which _subtitleFontSize then raises to its minimum of 9.
    return _titleFont ? _titleFont->pointSize() : 0;
}

void RV_TIconView::setTitleEnabled(bool enabled) {
    if (enabled == _titleEnabled) return;
    willChangeValueForKey(QOSTR("titleEnabled"));
    _titleEnabled = enabled;
    didChangeValueForKey(QOSTR("titleEnabled"));
    // Layout is needed only when the bubble's existence disagrees with the wish. Switching off and
    // on again before a layout finds the bubble still there, and its hidden binding has followed
    // both changes.
    if (enabled != static_cast<bool>(_titleBubbleView)) setNeedsLayout(true);
}

void RV_TIconView::setTitleOnBottom(bool onBottom) {
    if (onBottom == _titleOnBottom) return;
    _titleOnBottom = onBottom;
    if (_titleEnabled || _subtitleEnabled) setNeedsLayout(true);
}

void RV_TIconView::setTitleDimmed(bool dimmed) {
    if (dimmed == _titleDimmed) return;
    _titleDimmed = dimmed;
    updateTitleFieldAttributes();
    updateSubtitleFieldAttributes();
}

void RV_TIconView::setTagColorIndexes(const std::vector<int32_t>& indexes) {
    if (indexes == _tagColorIndexes) return;
    dropPlaceholderTagImage();
    _tagColorIndexes = indexes;
    markLayoutIfTitleEnabled();
}

void RV_TIconView::setOverlappingTitle(bool overlapping) {
    if (overlapping == _overlappingTitle) return;
    _overlappingTitle = overlapping;
    // The member is kept as well because the bubble may not exist yet; makeOrRefreshTextSubviews
    // passes it on at creation.
    if (_titleBubbleView) _titleBubbleView->setOverlappingTitle(overlapping);
}

bool RV_TIconView::overlappingTitle_inCollectionView(RV_TIconView* other, QOView* collectionView) {
    if (!other || !_titleEnabled || !other->_titleEnabled) return false;
    auto framesOf = [collectionView](RV_TIconView* view) {
        std::vector<QORect> frames;
        // Layout comes first because it may create or remove the bubble, so the pointer is read
        // only afterwards.
        view->layoutSubtreeIfNeeded();
        RV_TDesktopTitleBubbleView* bubble = view->_titleBubbleView.get();
        if (!bubble) return frames;
        // Works line by line rather than with the whole bubble: a short second line leaves free
        // room at its sides that a neighbour may use without counting as overlap. The lines are
        // converted to the collection view, so both icons are compared in one coordinate system.
        for (const QORect& line : bubble->lineBubbleFrames())
            frames.push_back(collectionView ? collectionView->convertRect_fromView(line, bubble) : line);
        return frames;
    };
    const std::vector<QORect> mine = framesOf(this);
    const std::vector<QORect> theirs = framesOf(other);
    for (const QORect& a : mine)
        for (const QORect& b : theirs)
            if (QOIntersectsRect(a, b)) return true;
    return false;
}

// -- Subtitle.

void RV_TIconView::setSubtitleStringSet(const std::unordered_set<TString>& strings) {
    if (strings == _subtitleStringSet) return;
    // subtitleFieldIsHidden depends on this key, since an empty set hides the field. Without the
    // notification the bound field would keep its old visibility.
    willChangeValueForKey(QOSTR("subtitleStringSet"));
    _subtitleStringSet = strings;
    didChangeValueForKey(QOSTR("subtitleStringSet"));
    if (_subtitleEnabled) setNeedsLayout(true);
}

double RV_TIconView::_subtitleFontSize() const {
    // Two points below the title but at least 9: 16 gives 14, 12 gives 10, and 10 gives 9 rather
    // than 8.
    return std::max(kIconViewMinSubtitleFontSize, titleFontSize() - 2);
}

void RV_TIconView::setSubtitleFont(QOFont* font) {
    // Only the typeface of the argument counts, since its size is replaced by the derived one.
    // Null selects the system font.
    QOFont* normalized = font ? font : QOFont::systemFontOfSize(_subtitleFontSize());
    if (normalized->pointSize() != _subtitleFontSize())
        normalized = normalized->fontWithSize(_subtitleFontSize());
    if (IconViewSameObject(normalized, _subtitleFont.get())) return;
    _subtitleFont = normalized;
    if (_subtitleEnabled) setNeedsLayout(true);
}

void RV_TIconView::setSubtitleFontColor(QOColor* color) {
    if (IconViewSameObject(color, _subtitleFontColorStored.get())) return;
    _subtitleFontColorStored = color;
    updateSubtitleFieldAttributes();
}

double RV_TIconView::subtitleFontSize() const {
    return _subtitleFont ? _subtitleFont->pointSize() : 0;
}

void RV_TIconView::setSubtitleEnabled(bool enabled) {
    if (enabled == _subtitleEnabled) return;
    willChangeValueForKey(QOSTR("subtitleEnabled"));
    _subtitleEnabled = enabled;
    didChangeValueForKey(QOSTR("subtitleEnabled"));
    // Same rule as for the title: layout runs only if the field has to be created or removed.
    if (enabled != static_cast<bool>(_subtitleField)) setNeedsLayout(true);
    updateAccessibility();
}

// -- Grid.

void RV_TIconView::setGridSpacing(double spacing) {
    // The limited value is compared, so asking for 150 when the spacing is already 100 causes no
    // layout.
    const double clamped = IconViewClampInRange(spacing, kIconViewMinGridSpacing, kIconViewMaxGridSpacing);
    if (clamped == _gridSpacing) return;
    _gridSpacing = clamped;
    setNeedsLayout(true);
}

// -- States.

void RV_TIconView::setSelected(bool selected) {
    if (selected == _selected) return;
    // Dropped before the flag changes, so the attribute update further down builds the tag art
    // anew for the new state.
    dropPlaceholderTagImage();
    willChangeValueForKey(QOSTR("selected"));
    _selected = selected;
    didChangeValueForKey(QOSTR("selected"));
    // The highlight is made on demand by layout. It is asked for only when missing and now due;
    // once it exists, its binding shows and hides it. The test has to follow the store, because it
    // reads the new value.
    if (!_iconSelectionView && !iconSelectionViewIsHidden()) setNeedsLayout(true);
    updateTitleFieldAttributes();
    updateAccessibility();
}

void RV_TIconView::setDropTarget(bool dropTarget) {
    if (dropTarget == _dropTarget) return;
    dropPlaceholderTagImage();
    willChangeValueForKey(QOSTR("dropTarget"));
    _dropTarget = dropTarget;
    didChangeValueForKey(QOSTR("dropTarget"));
    // A drop target shows the same highlight as a selection, so the first drop over an unselected
    // icon may be what creates it.
    if (!_iconSelectionView && !iconSelectionViewIsHidden()) setNeedsLayout(true);
    updateTitleFieldAttributes();
}

void RV_TIconView::setDragItem(bool dragItem) {
    if (dragItem == _dragItem) return;
    dropPlaceholderTagImage();
    willChangeValueForKey(QOSTR("dragItem"));
    _dragItem = dragItem;
    didChangeValueForKey(QOSTR("dragItem"));
    // Pushed directly because updateTitleFieldAttributes returns early for an empty title and
    // would not pass the flag on.
    if (_titleBubbleView) _titleBubbleView->setDragItem(dragItem);
    updateTitleFieldAttributes();
}

void RV_TIconView::setUseActiveAppearance(bool active) {
    if (active == _useActiveAppearance) return;
    dropPlaceholderTagImage();
    _useActiveAppearance = active;
    if (_titleBubbleView) _titleBubbleView->setUseActiveAppearance(active);
    updateTitleFieldAttributes();
}

void RV_TIconView::setSelectionBordered(bool bordered) {
    if (bordered == _selectionBordered) return;
    _selectionBordered = bordered;
    // A highlight made later reads the stored flag in layoutIconSelectionViewWithFrame.
    if (_iconSelectionView) _iconSelectionView->setShowBorder(bordered);
}

void RV_TIconView::setEditing(bool editing) {
    // Notifies on each call, even with an equal value. No layout is needed: editing hides the
    // texts through their bindings, and the layout's own hidden tests ignore it, so the positions
    // stay put.
    willChangeValueForKey(QOSTR("editing"));
    _editing = editing;
    didChangeValueForKey(QOSTR("editing"));
}

void RV_TIconView::setSpringBlinkingOff(bool off) {
    willChangeValueForKey(QOSTR("springBlinkingOff"));
    _springBlinkingOff = off;
    didChangeValueForKey(QOSTR("springBlinkingOff"));
}

// -- Derived properties.

bool RV_TIconView::iconSelectionViewIsHidden() const {
    // Selection or drop target calls for the highlight, and the blink phase can then switch it
    // off. With neither of them it is hidden whatever the blink flag says.
    return (_selected || _dropTarget) ? _springBlinkingOff : true;
}

bool RV_TIconView::titleBubbleViewIsSelected() const {
    // A dragged item gives the title its selected look but, unlike the two other states, does not
    // bring up the icon highlight.
    return _selected || _dropTarget || _dragItem;
}

bool RV_TIconView::titleBubbleViewIsHidden() const {
    return _editing || !_titleEnabled;
}

bool RV_TIconView::subtitleFieldIsHidden() const {
    return _editing || subtitleFieldIsHiddenForLayout();
}

bool RV_TIconView::titleBubbleViewIsHiddenForLayout() const {
    // Leaves out editing, unlike titleBubbleViewIsHidden, so that starting an edit does not move
    // the subtitle into the title's place.
    return !_titleEnabled;
}

bool RV_TIconView::subtitleFieldIsHiddenForLayout() const {
    // An enabled subtitle without strings counts as hidden, so it takes no room, although its
    // field may exist.
    return !_subtitleEnabled || _subtitleStringSet.empty();
}

bool RV_TIconView::isLTRLocalization() const {
    return userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionLeftToRight;
}

QOArray* RV_TIconView::_titleViews() const {
    // Title first, then subtitle, leaving out whichever does not exist; the array can be empty.
    std::vector<const QOObject*> views;
    if (_titleBubbleView) views.push_back(_titleBubbleView.get());
    if (_subtitleField) views.push_back(_subtitleField.get());
    return QOArray::arrayWithObjects_count(views.data(), views.size());
}

// -- Frames.

QORect RV_TIconView::titleFrame() {
    if (!_titleEnabled) return QORect{};
    // Layout may create the bubble or remove it, hence the null check after this call and not
    // before. The two frame methods below follow the same order.
    layoutSubtreeIfNeeded();
    if (!_titleBubbleView) return QORect{};
    return convertRect_fromView(_titleBubbleView->titleFrame(), _titleBubbleView.get());
}

QORect RV_TIconView::titleBubbleFrame() {
    if (!_titleEnabled) return QORect{};
    layoutSubtreeIfNeeded();
    if (!_titleBubbleView) return QORect{};
    return convertRect_fromView(_titleBubbleView->bubbleFrame(), _titleBubbleView.get());
}

QORect RV_TIconView::titleDraggingFrame() {
    if (!_titleEnabled) return QORect{};
    layoutSubtreeIfNeeded();
    if (!_titleBubbleView) return QORect{};
    // The bubble's own frame is already in this view's coordinates, so unlike the two methods
    // above it needs no conversion.
    return _titleBubbleView->frame();
}

double RV_TIconView::firstBaselineOffsetFromTop() const {
    // Layout changes the view although the question is a const one; the cast lets the answer
    // reflect pending changes.
    auto* self = const_cast<RV_TIconView*>(this);
    self->layoutSubtreeIfNeeded();
    RV_TDesktopTitleBubbleView* bubble = _titleBubbleView.get();
    if (!bubble) return 0;
    // Only y is used after the conversion; the x of 1 has no influence on the result.
    const QOPoint point{1, bubble->firstBaselineOffsetFromTop()};
    return self->convertPoint_fromView(point, bubble).y;
}

double RV_TIconView::lastBaselineOffsetFromBottom() const {
    auto* self = const_cast<RV_TIconView*>(this);
    self->layoutSubtreeIfNeeded();
    RV_TDesktopTitleBubbleView* bubble = _titleBubbleView.get();
    if (!bubble) return 0;
    const QOPoint bottom{1, QORectGetMaxY(bubble->bounds())};
    // Adds the room below the bubble to the bubble's own offset. With a height of 120, a bubble
    // ending at 110 and an own offset of 4, the result is 120 - 110 + 4 = 14.
    return bounds().size.height - self->convertPoint_fromView(bottom, bubble).y +
           bubble->lastBaselineOffsetFromBottom();
}

// -- Layout.

void RV_TIconView::setFrameSize(QOSize size) {
    const QOSize before = frame().size;
    RV_TUpdateLayerView::setFrameSize(size);
    // Compares the frame after the base call rather than the requested size, so layout runs only
    // if the size really changed.
    if (frame().size.width != before.width || frame().size.height != before.height) setNeedsLayout(true);
}

void RV_TIconView::layout() {
    const QOSize ideal = CalculateDesktopIconViewIdealSize(_titleFont.get(), _subtitleFont.get(), _iconSize,
                                                           kIconViewMinimumIconSize, _gridSpacing,
                                                           _titleOnBottom, _titleEnabled, _subtitleEnabled);
    const QORect frameNow = frame();
    // A hidden view that is still smaller than its content needs skips the work: no text is built
    // or measured for it. A dragged item is exempt and is laid out even while hidden.
    if (!_dragItem && isHiddenOrHasHiddenAncestor() &&
        (ideal.width > frameNow.size.width || ideal.height > frameNow.size.height)) {
        RV_TUpdateLayerView::layout();
        return;
    }

    // Has to come before the text is placed, because the ideal sizes read in layoutTextViews
    // depend on the strings and fonts set here.
    makeOrRefreshTextSubviews();
    const QORect icon = computedIconFrame();
    _iconImageView->setFrame(icon);
    updateInlineProgressBaselineLayout(icon);

    const double badge = BadgeSizeForIconSize(_iconSize);
    // The badge sits in the lower right corner of the icon in either writing direction. For an
    // icon at {18, 4, 64, 64} the badge side is 20 and its frame {62, 48, 20, 20}. The vendor
    // badge below covers the whole icon instead.
    layoutBadgeView(_badgeImageView, _badgeImage.get(),
                    QORect{{QORectGetMaxX(icon) - badge, QORectGetMaxY(icon) - badge}, {badge, badge}});
    layoutBadgeView(_vendorBadgeImageView, _vendorBadgeImage.get(), icon);

    const double k = gridInset();
    // With an icon side of 64 the margin is 4, so the highlight is 72 by 72.
    layoutIconSelectionViewWithFrame(IconViewInset(icon, -k, -k));

    if (_titleEnabled || _subtitleEnabled) {
        double maxTitleWidth = 0;
        const QOSize maxText = CalculateDesktopMaxTextSize(
            _titleFont.get(), _subtitleFont.get(), _iconSize, kIconViewMinimumIconSize, _gridSpacing,
            _titleOnBottom, true, _subtitleEnabled, &maxTitleWidth);
        if (_titleEnabled && _titleBubbleView) {
            // Limits have to be set before layoutTextViews asks for the ideal size. The line count
            // is cut to a whole number, so a partial line is not offered.
            _titleBubbleView->setMaxLines(static_cast<uint64_t>(std::floor(
                MaxTitleLines(_iconSize, kIconViewMinimumIconSize, _gridSpacing, _titleOnBottom))));
            // Only the width limit is replaced; the height limit the bubble already has is handed
            // back.
            _titleBubbleView->setMaxSize(QOSize{maxTitleWidth, _titleBubbleView->maxSize().height});
            // setImageAttachment_toolTip keeps the tool tip as the image's accessibility
            // description, so it is read back from there. No image or no description gives an
            // empty text.
            const TString toolTip = _imageAttachment && _imageAttachment->accessibilityDescription()
                                        ? TString(_imageAttachment->accessibilityDescription())
                                        : TString("");
            _titleBubbleView->setImageAttachment_toolTip(_imageAttachment.get(), toolTip);
        }
        if (_subtitleEnabled && _subtitleField)
            _subtitleField->setMaxSize(QOSize{maxText.width, _subtitleField->maxSize().height});
        layoutTextViews(QORect{{0, 0}, bounds().size}, icon);
    } else {
        // Both disabled: the views that remain go.
        layoutTitleBubbleWithFrame(QORect{});
        layoutSubtitleFieldWithFrame(QORect{});
    }
    RV_TUpdateLayerView::layout();
    // What accessibility reads follows the layout: the icon's frame and a subtitle shown by it.
    updateAccessibility();
}

void RV_TIconView::makeOrRefreshTextSubviews() {
    if (_titleEnabled) {
        if (!_titleBubbleView) {
            // Made with an empty frame and not yet added to a superview.
            // layoutTitleBubbleWithFrame recognizes a new bubble by exactly these two signs and
            // then shows and binds it.
            _titleBubbleView = AdoptQORef(static_cast<RV_TDesktopTitleBubbleView*>(
                (new RV_TDesktopTitleBubbleView)->initWithFrame(QORect{})));
            _titleBubbleView->setIncludeShadowPadding(false);
            _titleBubbleView->setAccessibilityElement(false);
            _titleBubbleView->setUseDesktopSelectionColor(false);
            _titleBubbleView->setDelayWindowOrderingOnClickThrough(true);
            _titleBubbleView->setDrawAntiAliased(true);
            // These three setters reach only a bubble that exists, so values stored earlier have
            // to be handed over here.
            _titleBubbleView->setDragItem(_dragItem);
            _titleBubbleView->setUseActiveAppearance(_useActiveAppearance);
            _titleBubbleView->setOverlappingTitle(_overlappingTitle);
        }
        updateTitleFieldAttributes();
    }
    if (_subtitleEnabled) {
        if (!_subtitleField) {
            _subtitleField =
                AdoptQORef(static_cast<RV_TTextField*>((new RV_TTextField)->initWithFrame(QORect{})));
            // The special cell draws the subtitle without font smoothing; the field takes it right
            // after creation, before the further settings.
            TQORef<RV_TTextFieldWithoutFontSmoothingCell> cell =
                AdoptQORef(static_cast<RV_TTextFieldWithoutFontSmoothingCell*>(
                    (new RV_TTextFieldWithoutFontSmoothingCell)->init()));
            _subtitleField->setCell(cell.get());
            _subtitleField->setAllowsExpansionToolTips(true);
            _subtitleField->setAccessibilityElement(false);
            _subtitleField->setCenterVertically(false);
            _subtitleField->setDelayWindowOrderingOnClickThrough(true);
        }
        updateSubtitleFieldAttributes();
    }
}

void RV_TIconView::layoutTextViews(QORect b, QORect icon) {
    const double k = gridInset();
    const QORect r = IconViewInset(icon, -k, -k);
    // A text that is disabled or has no view measures zero by zero, which the position formulas
    // below rely on.
    const QOSize t = (_titleEnabled && _titleBubbleView) ? _titleBubbleView->idealSize() : QOSize{};
    const QOSize s = (_subtitleEnabled && _subtitleField) ? _subtitleField->idealSize() : QOSize{};
    const bool hT = titleBubbleViewIsHiddenForLayout();
    const bool hS = subtitleFieldIsHiddenForLayout();
    double tx = 0, ty = 0, sx = 0, sy = 0;
    if (_titleOnBottom) {
        tx = (b.size.width - t.width) / 2;
        sx = (b.size.width - s.width) / 2;
        // With the highlight ending at y 72, a shown title starts at 74. A disabled title has
        // height 0 and ends at 72, so the subtitle then starts at 74 in its place.
        ty = hT ? QORectGetMaxY(r) - t.height : QORectGetMaxY(r) + 2;
        // A subtitle without strings is lined up with the bottom of the title, so it does not
        // extend the text area. When both are shown, it starts where the title ends: 74 plus a
        // height of 18 gives 92.
        if (hS)
            sy = ty + t.height - s.height;
        else if (hT)
            sy = ty + t.height + 2;
        else
            sy = ty + t.height;
    } else {
        // Beside the icon, the title keeps a gap of 2 and the subtitle 3. For right to left the
        // texts lie on the left, so their widths are subtracted to make their right edges meet the
        // gap.
        if (isLTRLocalization()) {
            tx = QORectGetMaxX(r) + 2;
            sx = QORectGetMaxX(r) + 3;
        } else {
            tx = QORectGetMinX(r) - 2 - t.width;
            sx = QORectGetMinX(r) - 3 - s.width;
        }
        if (hS) {
            ty = (b.size.height - t.height) / 2;
            sy = ty + t.height - s.height;
        } else if (hT) {
            ty = (b.size.height - t.height) / 2;
            sy = (b.size.height - s.height) / 2;
        } else {
            // Both texts are centred as one block: in a height of 72, with heights of 18 and 14,
            // the title starts at (72 - 32) / 2 = 20 and the subtitle at 38.
            ty = (b.size.height - (t.height + s.height)) / 2;
            sy = ty + t.height;
        }
    }
    // Origins are rounded down and sizes up to whole points, so a text 80.2 wide gets 81 and is
    // not cut by the rounding of its size.
    layoutTitleBubbleWithFrame(
        QORect{{std::floor(tx), std::floor(ty)}, {std::ceil(t.width), std::ceil(t.height)}});
    layoutSubtitleFieldWithFrame(
        QORect{{std::floor(sx), std::floor(sy)}, {std::ceil(s.width), std::ceil(s.height)}});
}

void RV_TIconView::bindTitleBubble() {
    if (!_titleBubbleView) return;
    // Clearing first makes a repeated call replace the two bindings instead of adding a second
    // pair.
    _titleBubbleBinders.clear();
    TKeyValueBinder::Bind(_titleBubbleBinders, _titleBubbleView.get(), TString("hidden"), this,
                          TString("titleBubbleViewIsHidden"), nullptr);
    TKeyValueBinder::Bind(_titleBubbleBinders, _titleBubbleView.get(), TString("selected"), this,
                          TString("titleBubbleViewIsSelected"), nullptr);
}

void RV_TIconView::bindSubtitleField() {
    if (!_subtitleField) return;
    _subtitleBinders.clear();
    TKeyValueBinder::Bind(_subtitleBinders, _subtitleField.get(), TString("hidden"), this,
                          TString("subtitleFieldIsHidden"), nullptr);
}

namespace {

// Shows a text view just made: faded in inside an animation that allows it, else at once.
// `bind` makes its bindings; `stillCurrent` tells whether the icon view still shows this view.
void IconViewShowNewTextView(RV_TIconView* owner, QOView* view, QORect frame, bool hiddenNow,
                             const std::function<void()>& bindNow,
                             std::function<void(RV_TIconView*, QOView*)> bindLater) {
    // Read before the new group below is opened, so the fade takes over the duration of the
    // animation already running.
    QOAnimationContext* context = IconViewImplicitAnimationContext();
    const bool fade = context && !hiddenNow;
    const QOTimeInterval duration = context ? context->duration() : 0;
    {
        // Without this, the view could glide in from its empty frame at the origin while the
        // surrounding animation runs.
        StQOImplicitAnimationDisabler off(false);
        view->setFrame(frame);
        if (fade) {
            // For a fade the bindings wait until the end, since a change of the bound hidden key
            // would interfere with the fade. Without a fade they are made at once and set the
            // visibility.
            view->setHidden(true);
            view->setAlphaValue(0);
        } else {
            bindNow();
        }
        owner->addSubview(view);
    }
    if (!fade) return;
    // The completion may run after the icon view or the text view has gone, so it holds neither of
    // them and does nothing if one is missing.
    TQOWeakPtr<RV_TIconView> weakOwner(owner);
    TQOWeakPtr<QOView> weakView(view);
    QOAnimationContext::runAnimationGroup(
        [&](QOAnimationContext* group) {
            group->setDuration(duration);
            group->setTimingFunction(QOMediaTimingFunction::functionWithName(kQOMediaTimingFunctionLinear));
            // Only the alpha change sent through the animator is meant to animate; showing the
            // view takes effect immediately.
            group->setAllowsImplicitAnimation(false);
            view->setHidden(false);
            view->animator()->setAlphaValue(1);
        },
        [weakOwner, weakView, bindLater = std::move(bindLater)] {
            RV_TIconView* strongOwner = weakOwner.Lock();
            QOView* strongView = weakView.Lock();
            if (strongOwner && strongView) bindLater(strongOwner, strongView);
        });
}

// Removes a text view: faded out inside an animation that allows it, else at once.
void IconViewRemoveTextView(QOView* view) {
    QOAnimationContext* context = IconViewImplicitAnimationContext();
    if (!context) {
        view->removeFromSuperview();
        return;
    }
    const QOTimeInterval duration = context->duration();
    // The caller has already let go of its reference, so the completion checks whether the view
    // still exists before taking it out.
    TQOWeakPtr<QOView> weakView(view);
    QOAnimationContext::runAnimationGroup(
        [&](QOAnimationContext* group) {
            group->setDuration(duration);
            group->setTimingFunction(QOMediaTimingFunction::functionWithName(kQOMediaTimingFunctionLinear));
            group->setAllowsImplicitAnimation(false);
            view->animator()->setAlphaValue(0);
        },
        [weakView] {
            if (QOView* strongView = weakView.Lock()) {
                strongView->setHidden(true);
                strongView->removeFromSuperview();
            }
        });
}

} // namespace

void RV_TIconView::layoutTitleBubbleWithFrame(QORect frame) {
    if (_titleEnabled) {
        RV_TDesktopTitleBubbleView* bubble = _titleBubbleView.get();
        if (!bubble) return;
        // True only for a bubble fresh from makeOrRefreshTextSubviews. Later layouts, including
        // those during its fade, only move it.
        if (bubble->superview() != this && IconViewIsZeroRect(bubble->frame())) {
            IconViewShowNewTextView(
                this, bubble, frame, titleBubbleViewIsHidden(), [this] { bindTitleBubble(); },
                [](RV_TIconView* owner, QOView* view) {
                    // The title may have been switched off and on during the fade, which replaces
                    // the bubble. Binding only if it is still the current one keeps a finished
                    // fade from rebinding its successor.
                    if (owner->_titleBubbleView.get() == view) owner->bindTitleBubble();
                });
        } else {
            bubble->setFrame(frame);
        }
        return;
    }
    if (!_titleBubbleView) return;
    // The bindings go first, so later state changes cannot show or reselect a bubble that is
    // fading out.
    _titleBubbleBinders.clear();
    // The member is emptied before the fade starts, so a title enabled again in the meantime gets
    // a new bubble rather than the one on its way out.
    TQORef<RV_TDesktopTitleBubbleView> bubble = std::move(_titleBubbleView);
    _titleBubbleView = nullptr;
    IconViewRemoveTextView(bubble.get());
}

void RV_TIconView::layoutSubtitleFieldWithFrame(QORect frame) {
    if (_subtitleEnabled) {
        RV_TTextField* field = _subtitleField.get();
        if (!field) return;
        // The subtitle follows the same path as the title bubble: a new field is shown and bound,
        // an existing one is moved, and a disabled one is unbound, released and faded out.
        if (field->superview() != this && IconViewIsZeroRect(field->frame())) {
            IconViewShowNewTextView(
                this, field, frame, subtitleFieldIsHidden(), [this] { bindSubtitleField(); },
                [](RV_TIconView* owner, QOView* view) {
                    if (owner->_subtitleField.get() == view) owner->bindSubtitleField();
                });
        } else {
            field->setFrame(frame);
        }
        return;
    }
    if (!_subtitleField) return;
    _subtitleBinders.clear();
    TQORef<RV_TTextField> field = std::move(_subtitleField);
    _subtitleField = nullptr;
    IconViewRemoveTextView(field.get());
}

bool RV_TIconView::layoutIconSelectionViewWithFrame(QORect frame) {
    if (_iconSelectionView) {
        _iconSelectionView->setFrame(frame);
        return false;
    }
    // No highlight is made for an icon that has never needed one. The return value is true only in
    // the pass that creates it, which lets an override finish the new view.
    if (iconSelectionViewIsHidden()) return false;
    StQOImplicitAnimationDisabler off(false);
    QOObject* made = iconSelectionViewClass()->createInstance();
    RV_TIconSelectionView* selection = qo_cast<RV_TIconSelectionView>(made);
    // An instance of an unrelated class is released here, since nothing has taken ownership of it
    // yet.
    if (!selection) {
        if (made) made->release();
        return false;
    }
    _iconSelectionView = AdoptQORef(static_cast<RV_TIconSelectionView*>(selection->initWithFrame(frame)));
    // Border and dimming are set by hand because their setters reach only views that exist.
    // Visibility and icon size follow through the bindings below.
    _iconSelectionView->setShowBorder(_selectionBordered);
    if (isIconDimmed()) _iconSelectionView->setAlphaValue(kIconViewDimmedAlpha);
    TKeyValueBinder::Bind(_selectionBinders, _iconSelectionView.get(), TString("hidden"), this,
                          TString("iconSelectionViewIsHidden"), nullptr);
    TKeyValueBinder::Bind(_selectionBinders, _iconSelectionView.get(), TString("iconSize"), this,
                          TString("iconSize"), nullptr);
    // Placed below the image view so that the icon is drawn over its highlight.
    addSubview_positioned_relativeTo(_iconSelectionView.get(), QOWindowBelow, _iconImageView.get());
    return true;
}

// The view is passed by reference, so the member itself is filled on the first layout that has an
// image. Later layouts only update the image and frame.
void RV_TIconView::layoutBadgeView(TQORef<RV_TBasicImageView>& view, QOImage* image, QORect frame) {
    if (!image && !view) return;
    if (!view) {
        StQOImplicitAnimationDisabler off(false);
        view = AdoptQORef(static_cast<RV_TBasicImageView*>((new RV_TBasicImageView)->initWithFrame(frame)));
        view->setImage(image);
        view->setAcceptsFirstMouse(true);
        view->setAccessibilityElement(false);
        view->setDelayWindowOrderingOnClickThrough(true);
        // setIconDimmed and setIconHidden have already run over the views of their time, so a late
        // badge copies both states here.
        if (isIconDimmed()) view->setAlphaValue(kIconViewDimmedAlpha);
        if (isIconHidden()) view->setHidden(true);
        addSubview(view.get());
        return;
    }
    view->setImage(image);
    view->setFrame(frame);
}

void RV_TIconView::removeBadgeView(TQORef<RV_TBasicImageView>& view) {
    if (!view) return;
    view->removeFromSuperview();
    view = nullptr;
}

// -- Title text and colours.

void RV_TIconView::dropPlaceholderTagImage() {
    // The art is built only while this pointer is null, and the title cache compares it by
    // identity. Dropping it therefore forces new art and, when there are tags, a new title string.
    _placeholderTagImage = nullptr;
}

RV_TIconView::Handler RV_TIconView::nimbraClickHandlerForBadge(TQuillfaneBadge badge) {
    // For these values a click runs the stored handler, and without one there is no handler at
    // all. It is looked up again at the click, so one replaced or cleared meanwhile is respected.
    // The weak pointer avoids a cycle, as the bubble that keeps the handler belongs to this view.
    if (badge == 3 || badge == 11 || badge == 12) {
        if (!_NimbraDownloadHandler) return {};
        TQOWeakPtr<RV_TIconView> weakSelf(this);
        return [weakSelf] {
            if (RV_TIconView* self = weakSelf.Lock())
                if (self->_NimbraDownloadHandler) self->_NimbraDownloadHandler();
        };
    }
    // A handler that does nothing is still not empty, and updateTitleFieldAttributes therefore
    // reserves room for the badge. The empty handler returned for other values reserves none.
    if (badge >= 13 && badge <= 15) return [] {};
    return {};
}

void RV_TIconView::updateTitleFieldAttributes() {
    // Without a title text, font, colour or bubble nothing is built or passed on.
    if (!_titleEnabled || _titleStr.Length() == 0 || !_titleFont || !_titleFontColorStored ||
        !_titleBubbleView)
        return;
    const TQuillfaneBadge badge = _NimbraStateCoordinator.QuillfaneBadge();
    Handler handler = nimbraClickHandlerForBadge(badge);

    if (!_placeholderTagImage && !_tagColorIndexes.empty())
        _placeholderTagImage = PlaceholderTagArtForColorIndexes(_tagColorIndexes, isFlipped());
    _titleBubbleView->setTagColorIndexes(_tagColorIndexes);
    QOColor* color = _titleFontColor();
    // An image attachment takes precedence: the badge gets room only if there is no attachment and
    // a handler exists.
    const bool cloudRoom = !_imageAttachment && static_cast<bool>(handler);
    // Rebuilding the string is skipped when its inputs match those of the last build. Font and
    // colour are compared by value, tag art and attachment by identity. The alignment belongs to
    // the inputs because the attributes depend on whether the title is at the bottom.
    const TitleStringInputs& was = _titleStringInputs;
    const bool unchanged =
        _titleString && was.title == _titleStr && IconViewSameObject(was.font.get(), _titleFont.get()) &&
        IconViewSameObject(was.color.get(), color) && was.tagImage.get() == _placeholderTagImage.get() &&
        was.attachment.get() == _imageAttachment.get() && was.cloudRoom == cloudRoom &&
        was.centered == _titleOnBottom;
    if (!unchanged) {
        TQORef<QOMutableAttributedString> text =
            AdoptQORef((new QOMutableAttributedString)->initWithString(_titleStr));
        {
            // The inner braces end the editing group before the finished string is stored.
            StAttributedStringEditingGrouper group(text.get());
            if (_placeholderTagImage)
                AddImageItemToFrontOfAttributedString(_placeholderTagImage.get(), text.get());
            if (_imageAttachment)
                AppendPlaceholderAttachmentToAttributedString(text.get(), _titleFont.get(),
                                                              _imageAttachment.get());
            else if (cloudRoom)
                AppendNimbraBadgeToAttributedString(text.get(), _titleFont.get());
            TQORef<QODictionary> attributes = titleFieldAttributesWithParagraphStyleHint(nullptr);
            // Applied last, with the length read after the insertions, so the range also covers
            // the images and the badge added above.
            text->addAttributes_range(attributes.get(), QORange{0, text->length()});
        }
        _titleString = text;
        _titleStringInputs = TitleStringInputs{
            _titleStr, _titleFont, color, _placeholderTagImage, _imageAttachment, cloudRoom, _titleOnBottom};
    }
    // Passed on even when the string was reused, since dimming, drag state, background or handler
    // may have changed without it.
    _titleBubbleView->setAttrString(_titleString.get());
    _titleBubbleView->setToolTip(_titleStr);
    _titleBubbleView->setSuperViewsBackgroundColor(_superViewsBackgroundColor.get());
    _titleBubbleView->setDimmed(_titleDimmed);
    _titleBubbleView->setDragItem(_dragItem);
    _titleBubbleView->setUseActiveAppearance(_useActiveAppearance);
    _titleBubbleView->setOverlappingTitle(_overlappingTitle);
    _titleBubbleView->setNimbraBadgeClickHandler_context_forBadge(handler, 0, badge);
}

TQORef<QODictionary> RV_TIconView::titleFieldAttributesWithParagraphStyleHint(QOParagraphStyle* hint) {
    return DesktopTitleAttributes(_titleFont.get(), _titleFontColor(), hint, nullptr, _titleOnBottom);
}

void RV_TIconView::updateSubtitleFieldAttributes() {
    if (!_subtitleEnabled || !_subtitleField) return;
    QOAttributedString* current = _subtitleField->attributedStringValue();
    // The paragraph style at the first character of the present text is offered as a hint for the
    // new attributes; an empty field offers none.
    QOParagraphStyle* hint =
        current && current->length() > 0 ? ParagraphStyleFromAttributedString(current, 0) : nullptr;
    TQORef<QODictionary> attributes = subtitleFieldAttributesWithParagraphStyleHint(hint);
    if (QOFont* font = qo_cast<QOFont>(attributes->objectForKey(QOFontAttributeName)))
        _subtitleField->setFont(font);
    if (QOColor* color = qo_cast<QOColor>(attributes->objectForKey(QOForegroundColorAttributeName)))
        _subtitleField->setTextColor(color);
    _subtitleField->setToolTip(_NimbraSubtitleToolTip);
    // Each string becomes its own attributed string with the same attributes. An empty set is
    // handed over too, which replaces the strings of before.
    QOMutableSet* strings = QOMutableSet::set();
    for (const TString& string : _subtitleStringSet) {
        TQORef<QOAttributedString> item =
            AdoptQORef((new QOAttributedString)->initWithString_attributes(string, attributes.get()));
        strings->addObject(item.get());
    }
    _subtitleField->setAttributedStringSet_extraContentInsets_updateTextWithAttributedString(
        strings, QOEdgeInsets{}, true);
}

TQORef<QODictionary> RV_TIconView::subtitleFieldAttributesWithParagraphStyleHint(QOParagraphStyle* hint) {
    return DesktopSubtitleAttributes(_subtitleFont.get(), _subtitleFontColor(), hint, nullptr);
}

QOColor* RV_TIconView::_titleFontColor() {
    // Appearance-dependent colours are evaluated for this view's appearance; the guard puts the
    // previous one back on return.
    StCurrentAppearanceSetter appearance(effectiveAppearance());
    const bool highlighted = _selected || _dropTarget;
    QOWindow* win = window();
    // A view without a window counts as active, provided the active look is allowed at all.
    const bool active = _useActiveAppearance && (!win || win->isMainWindow() || win->isKeyWindow());
    QOColor* color = _titleFontColorStored.get();
    // A highlighted title in an inactive window takes the label colour, but a dragged one keeps
    // the selected text colour even there. With neither state the stored colour is used. Dimming
    // comes last, so it applies to whichever was chosen.
    if (highlighted && !_dragItem && !active)
        color = QOColor::labelColor();
    else if (highlighted || _dragItem)
        color = QOColor::alternateSelectedControlTextColor();
    if (_titleDimmed && color) color = color->colorWithSystemEffect(kQOColorSystemEffectDisabled);
    return color;
}

QOColor* RV_TIconView::_subtitleFontColor() {
    QOColor* color = _subtitleFontColorStored.get();
    if (color && isDimmed()) color = color->colorWithSystemEffect(kQOColorSystemEffectDisabled);
    return color;
}

void RV_TIconView::_windowChangedKeyState() {
    RV_TUpdateLayerView::_windowChangedKeyState();
    // An unselected title does not depend on the window's state in its colour, so it is left
    // alone.
    if (!titleBubbleViewIsSelected()) return;
    updateTitleFieldAttributes();
    // A window's main state follows its key state a moment later: the next layout rebuilds the
    // title once both have settled.
    setNeedsLayout(true);
}

void RV_TIconView::updateSuperViewsBackgroundColor(QOColor* color) {
    if (IconViewSameObject(color, _superViewsBackgroundColor.get())) return;
    _superViewsBackgroundColor = color;
    // The stored colour also serves a bubble created later, which receives it with the other
    // attributes.
    if (_titleBubbleView) _titleBubbleView->setSuperViewsBackgroundColor(color);
}

// -- Badges.

void RV_TIconView::setBadgeImage(QOImage* image) {
    // Null removes the view at once, and an existing view swaps its image in place. Only the first
    // image needs a layout, which creates the view and gives it a frame. The vendor badge follows
    // the same three ways.
    if (IconViewSameObject(image, _badgeImage.get())) return;
    _badgeImage = image;
    if (!image)
        removeBadgeView(_badgeImageView);
    else if (_badgeImageView)
        _badgeImageView->setImage(image);
    else
        setNeedsLayout(true);
}

void RV_TIconView::setVendorBadgeImage(QOImage* image) {
    if (IconViewSameObject(image, _vendorBadgeImage.get())) return;
    _vendorBadgeImage = image;
    if (!image)
        removeBadgeView(_vendorBadgeImageView);
    else if (_vendorBadgeImageView)
        _vendorBadgeImageView->setImage(image);
    else
        setNeedsLayout(true);
}

void RV_TIconView::setNimbraBadge_toolTip_clickHandler(TQuillfaneBadge state, const TString& toolTip,
                                                       rstd::unique_function<void()> clickHandler) {
    _NimbraStateCoordinator.SetQuillfaneBadge(state);
    _NimbraSubtitleToolTip = toolTip;
    if (_subtitleField) _subtitleField->setToolTip(toolTip);
    // Moved, since this kind of function cannot be copied. It is stored before the layout request,
    // so the title rebuilt there finds the new handler and reserves room for the badge.
    _NimbraDownloadHandler = std::move(clickHandler);
    updateInlineProgressView();
    markLayoutIfTitleEnabled();
}

bool RV_TIconView::setImageAttachment_toolTip(QOImage* image, const TString& toolTip) {
    // For the same image only a different tool tip counts as a change; null with an empty text, as
    // prepareForReuse passes it, changes nothing if no image was set. The result tells whether
    // anything was updated.
    if (image == _imageAttachment.get()) {
        const QOString* description = image ? image->accessibilityDescription() : nullptr;
        const TString current = description ? TString(description) : TString("");
        if (current == toolTip) return false;
    }
    _imageAttachment = image;
    if (image) image->setAccessibilityDescription(const_cast<QOString*>(toolTip.StringRef()));
    markLayoutIfTitleEnabled();
    return true;
}

// -- Inline progress.

void RV_TIconView::setInlineProgressStatus_cancelHandler(const TNodeProgressStatus& status,
                                                         const Handler& cancelHandler) {
    // Stored first, because both calls below read the status back from the coordinator.
    _NimbraStateCoordinator.SetProgressStatus(status);
    updateInlineProgressView();
    updateInlineProgressViewCancelHandler(cancelHandler);
}

void RV_TIconView::updateInlineProgressView() {
    const TNodeProgressStatus status = _NimbraStateCoordinator.ProgressStatus();
    const NodeProgressState state = status.fOperationState;
    // Brings the value into 0 to 100: 120 becomes 100, and NaN becomes 0, since std::clamp would
    // let it through.
    const double percent = std::isnan(status.fPercentageDone)
                               ? 0.0
                               : std::clamp(static_cast<double>(status.fPercentageDone), 0.0, 100.0);
    if (state != kNodeProgressStateNone) {
        if (!_inlineProgressView) {
            StQOImplicitAnimationDisabler off(false);
            _inlineProgressView = AdoptQORef(static_cast<RV_TDesktopInlineProgressView*>(
                (new RV_TDesktopInlineProgressView)
                    ->initWithFrame_canCancel_initialPercentComplete(bounds(), false, percent)));
            if (isIconDimmed()) _inlineProgressView->setAlphaValue(kIconViewDimmedAlpha);
            if (isIconHidden()) _inlineProgressView->setHidden(true);
            addSubview(_inlineProgressView.get());
            // The layout call clears the flag, so a refresh that was already due is put back for
            // the next layout. Setting it here makes the new view compute its baseline even if the
            // icon sizes happen to agree.
            const bool saved = _progressBaselineRefresh;
            _progressBaselineRefresh = true;
            updateInlineProgressBaselineLayout(iconFrame());
            _progressBaselineRefresh = saved;
        }
        _inlineProgressView->setState(state);
        _inlineProgressView->setPercentComplete(percent);
        return;
    }
    if (!_inlineProgressView) return;
    _progressBaselineRefresh = false;
    // The member is emptied before the closing animation, so an operation starting meanwhile gets
    // a progress view of its own.
    TQORef<RV_TDesktopInlineProgressView> ending = std::move(_inlineProgressView);
    _inlineProgressView = nullptr;
    ending->setState(kNodeProgressStateNone);
    ending->completeAnimation();
}

void RV_TIconView::updateInlineProgressViewCancelHandler(const Handler& handler) {
    // Handlers are accepted only while an operation runs and its view exists. An empty handler
    // switches cancelling off.
    if (_NimbraStateCoordinator.ProgressStatus().fOperationState == kNodeProgressStateNone ||
        !_inlineProgressView)
        return;
    _inlineProgressView->setCanCancel(static_cast<bool>(handler));
    _inlineProgressView->setCancelButtonHandler(handler);
}

void RV_TIconView::updateInlineProgressBaselineLayout(QORect iconFrame) {
    if (!_inlineProgressView) return;
    const QORect b = bounds();
    _inlineProgressView->setFrame(b);
    // Read before the new frame is set, to tell a resized icon from a moved one. A move keeps the
    // baseline; a new size or a requested refresh measures the image again.
    const QORect current = _inlineProgressView->iconFrame();
    double baseline = _inlineProgressView->baselineOffset();
    if (_progressBaselineRefresh || current.size.width != iconFrame.size.width ||
        current.size.height != iconFrame.size.height)
        baseline = BaselineForImage(iconImage(), iconFrame);
    _progressBaselineRefresh = false;
    // The progress view takes the icon's frame with y counted from the other edge: in a height of
    // 120, an icon at y 4 with height 64 is passed with y 120 - 4 - 64 = 52.
    _inlineProgressView->setIconFrame_baselineOffset(FlipRectInBounds(iconFrame, QORect{{0, 0}, b.size}),
                                                     baseline);
}

// -- Accessibility texts.

void RV_TIconView::setAccessibilityAnnotations(const TString& annotations) {
    // Annotations are read by accessibility only, so no layout or redraw follows.
    if (annotations == _accessibilityAnnotations) return;
    _accessibilityAnnotations = annotations;
    updateAccessibility();
}

// -- RV_IconView.

QO_DEFINE_CLASS(RV_IconView, RV_TIconView)
QO_END_CLASS

QOClass* RV_IconView::iconSelectionViewClass() const {
    // The base layout creates its highlight from this class, and the casts to RVIconSelectionView
    // below succeed because of it.
    return RVIconSelectionView::Class();
}

void RV_IconView::setStyle(int32_t style) {
    if (style == _style) return;
    _style = style;
    // Reaches a highlight that already exists; one made later takes the stored style in
    // layoutIconSelectionViewWithFrame.
    if (auto* selection = qo_cast<RVIconSelectionView>(iconSelectionView())) selection->setStyle(style);
    setNeedsDisplay(true);
}

bool RV_IconView::layoutIconSelectionViewWithFrame(QORect frame) {
    // The base method reports true only when it has just made the highlight, so the style is not
    // set again on each layout.
    const bool made = RV_TIconView::layoutIconSelectionViewWithFrame(frame);
    if (made)
        if (auto* selection = qo_cast<RVIconSelectionView>(iconSelectionView())) selection->setStyle(_style);
    return made;
}

void RV_IconView::updateLayer() {
    RV_TIconView::updateLayer();
    QOLayer* layer = iconView() ? iconView()->layer() : nullptr;
    if (!layer) return;
    // Rounds the layer of the icon view itself, not the highlight. Styles 1 and 2 give a radius of
    // 3 and style 0 gives 0; other values leave the radius as it was.
    if (_style == 1 || _style == 2)
        layer->setCornerRadius(3);
    else if (_style == 0)
        layer->setCornerRadius(0);
}
