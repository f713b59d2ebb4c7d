#include "Browser/ListView/RV_TListHeaderCellView.h"

#include "Browser/ListView/RV_TListHeaderMetrics.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Shared/Tavin/GSSymbols.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TImageUtilities.h"
#include "Shared/Tavin/TViewUtils.h"

#include <algorithm>
#include <cmath>

QO_DEFINE_CLASS(RV_TListHeaderCellView, QOTableCellView)
QO_END_CLASS

namespace {

constexpr double kTagImageSide = 10;
constexpr double kTitleImageSide = 16;
// The gap between the tag circle and the title.
constexpr double kTagImageGap = 3;
// The sort triangle's distance from the trailing edge, and the room kept around it.
constexpr double kSortTriangleGap = 8;
constexpr double kSortTriangleLeadingRoom = 7;
// A press this far beside a separator line still hits it.
constexpr double kSeparatorSlop = 2;

// Null when the symbol has no image; when only the configuration fails, the plain symbol image is
// used.
QOImage* MakeSortTriangle(GSSymbolID symbol) {
    QOImage* image = ImageWithGSSymbolID(symbol);
    if (!image) return nullptr;
    QOImageSymbolConfiguration* configuration = QOImageSymbolConfiguration::configurationWithTextStyle_scale(
        kListHeaderFontTextStyle, kQOImageSymbolScaleSmall);
    QOImage* configured = image->imageWithSymbolConfiguration(configuration);
    return configured ? configured : image;
}

// Sizes the triangle to its image.
void SizeToImage(RV_TImageView* view) {
    // Without an image the size is zero, so layout() reserves no width for the triangle itself.
    QOImage* image = view->image();
    view->setFrameSize(image ? image->size() : QOSize{0, 0});
}

} // namespace

QOImage* SortTriangleWithSortOrder(bool ascending) {
    // Made once each, on first use; the main thread's only.
    static TQORef<QOImage> sAscending;
    static TQORef<QOImage> sDescending;
    TQORef<QOImage>& slot = ascending ? sAscending : sDescending;
    // All header cells share these two images, so a caller must not alter one. A failed creation
    // leaves the slot empty and is tried again on the next call.
    if (!slot) slot = MakeSortTriangle(ascending ? kGSSymbolChevronUp : kGSSymbolChevronDown);
    return slot.get();
}

RV_TListHeaderCellView* RV_TListHeaderCellView::initWithFrame(QORect frame) {
    if (!QOTableCellView::initWithFrame(frame)) return nullptr;
    setWantsLayer(true);
    DisableTAMIC_Workaround27089186(this);
    const QOSize size = frame.size;

    // The title fills the cell only until the first layout() gives it its real frame.
    TAutoRef<RV_TTextField*> title((new RV_TTextField)->initWithFrame(QORect{{0, 0}, size}));
    title->setLineBreakMode(kQOLineBreakByTruncatingMiddle);
    title->setFont(ListHeaderTextFont());
    title->setTextColor(ListHeaderTextColor());
    title->setCenterVertically(false);
    title->setAllowsExpansionToolTips(true);
    DisableTAMIC_Workaround27089186(title.get());
    // Registered as the cell's text field, which is where titleTextField() looks it up; the
    // triangle is registered as the image view in the same way.
    setTextField(title.get());
    addSubview(title.get());

    TAutoRef<RV_TImageView*> triangle((new RV_TImageView)->initWithFrame(QORect{{0, 0}, {0, 0}}));
    triangle->setImage(SortTriangleWithSortOrder(_isSortAscending));
    triangle->setHidden(true);
    // layout() reads the triangle's size but never sets it, so it has to be right from here on.
    SizeToImage(triangle.get());
    setImageView(triangle.get());
    addSubview(triangle.get());

    TAutoRef<RV_TImageView*> tag(
        (new RV_TImageView)->initWithFrame(QORect{{0, 0}, {kTagImageSide, kTagImageSide}}));
    _tagImageView = tag.get();
    _tagImageView->setHidden(true);
    addSubview(_tagImageView.get());

    TAutoRef<RV_TUpdateLayerView*> separator(
        CreateSeparatorView(QORect{{size.width - 1, 5}, {1, size.height - 9}}));
    _separatorView = separator.get();
    addSubview(_separatorView.get());

    // The cell holds the observer and the observer holds this closure. A strong reference would
    // close a cycle and the cell would never be freed.
    TQOWeakPtr<RV_TListHeaderCellView> weakThis(this);
    _textFieldStringValueObserver.StartObservingPriv(
        TKeyValueObserver::CreateObserver(
            rstd::unique_function<void(QODictionary*)>([weakThis](QODictionary* change) {
                TQORef<RV_TListHeaderCellView> strong = weakThis.LockRef();
                if (!strong || !change) return;
                QOObject* oldValue = change->objectForKey(QOKeyValueChangeOldKey);
                QOObject* newValue = change->objectForKey(QOKeyValueChangeNewKey);
                // The same object, or null on both sides, counts as unchanged; otherwise the
                // values are compared. This is why both the old and the new value are requested
                // below.
                const bool same =
                    oldValue == newValue || (oldValue && newValue && oldValue->isEqual(newValue));
                if (!same) strong->setNeedsLayout(true);
            }),
            TKeyValueObserver::ObservedObjects{title.get()}, TString("stringValue")),
        title.get(), TString("stringValue"),
        QOKeyValueObservingOptions(QOKeyValueObservingOptionNew | QOKeyValueObservingOptionOld));
    return this;
}

RV_TListHeaderCellView::~RV_TListHeaderCellView() = default;

void RV_TListHeaderCellView::dealloc() {
    // Observation ends before the base class tears the cell down, while the title it watches is
    // still there.
    _textFieldStringValueObserver.StopObserving();
    QOTableCellView::dealloc();
}

void RV_TListHeaderCellView::setFrameSize(QOSize size) {
    // Must be worked out before the base call, which changes the frame; afterwards the two sizes
    // would be equal.
    const bool changed = size != frame().size;
    QOTableCellView::setFrameSize(size);
    if (changed) setNeedsLayout(true);
}

// Can answer null, which the callers here check for.
RV_TTextField* RV_TListHeaderCellView::titleTextField() const {
    return qo_cast<RV_TTextField>(textField());
}

RV_TImageView* RV_TListHeaderCellView::sortTriangleView() const {
    return qo_cast<RV_TImageView>(imageView());
}

void RV_TListHeaderCellView::setRightTextMargin(double margin) {
    if (margin == _rightTextMargin) return;
    _rightTextMargin = margin;
    setNeedsLayout(true);
}

void RV_TListHeaderCellView::setLeftTextMargin(double margin) {
    if (margin == _leftTextMargin) return;
    _leftTextMargin = margin;
    setNeedsLayout(true);
}

// layout() uses only the width: a preferred width beyond the available room brings in the title
// image even when the present title would fit.
void RV_TListHeaderCellView::setTitlePreferredSize(QOSize size) {
    if (QOEqualSizes(size, _titlePreferredSize)) return;
    _titlePreferredSize = size;
    setNeedsLayout(true);
}

void RV_TListHeaderCellView::setSortAscending(bool ascending) {
    if (ascending == _isSortAscending) return;
    _isSortAscending = ascending;
    if (RV_TImageView* triangle = sortTriangleView()) {
        triangle->setImage(SortTriangleWithSortOrder(ascending));
        // The two directions may differ in size, so the triangle is resized along with its image.
        SizeToImage(triangle);
    }
}

bool RV_TListHeaderCellView::isSortTriangleHidden() const {
    RV_TImageView* triangle = sortTriangleView();
    return !triangle || triangle->isHidden();
}

// Showing the triangle also changes the title's colour, font and room, hence a layout as well as a
// redraw.
void RV_TListHeaderCellView::setSortTriangleHidden(bool hidden) {
    RV_TImageView* triangle = sortTriangleView();
    if (!triangle || triangle->isHidden() == hidden) return;
    triangle->setHidden(hidden);
    setNeedsDisplay(true);
    setNeedsLayout(true);
}

bool RV_TListHeaderCellView::isSeparatorHidden() const {
    return !_separatorView || _separatorView->isHidden();
}

// Needs no layout, since the separator gets its frame whether hidden or not.
void RV_TListHeaderCellView::setSeparatorHidden(bool hidden) {
    if (_separatorView) _separatorView->setHidden(hidden);
}

void RV_TListHeaderCellView::setDragging(bool dragging) {
    if (dragging == _isDragging) return;
    _isDragging = dragging;
    // layout() adds or removes the second separator that a dragged cell has.
    setNeedsLayout(true);
}

void RV_TListHeaderCellView::setPressed(bool pressed) {
    if (pressed == _isPressed) return;
    _isPressed = pressed;
    setNeedsDisplay(true);
}

// Only the separator reacts, running full height beside the pressed neighbour; this cell's
// background follows its own pressed flag.
void RV_TListHeaderCellView::setNextCellViewPressed(bool pressed) {
    if (pressed == _isNextCellViewPressed) return;
    _isNextCellViewPressed = pressed;
    setNeedsDisplay(true);
    setNeedsLayout(true);
}

// In the floating header layout() shifts the contents by one point.
void RV_TListHeaderCellView::setInFloatingHeader(bool inFloatingHeader) {
    if (inFloatingHeader == _isInFloatingHeader) return;
    _isInFloatingHeader = inFloatingHeader;
    setNeedsDisplay(true);
    setNeedsLayout(true);
}

void RV_TListHeaderCellView::setTagImage(QOImage* image) {
    if (!_tagImageView) return;
    if (image != _tagImageView->image()) _tagImageView->setImage(image);
    // A null image hides the circle. Only a change of visibility moves the title; swapping one
    // image for another keeps the same 10-point square.
    const bool hide = image == nullptr;
    if (_tagImageView->isHidden() != hide) {
        _tagImageView->setHidden(hide);
        setNeedsLayout(true);
    }
}

QOImage* RV_TListHeaderCellView::titleImage() const {
    return _titleImageView ? _titleImageView->image() : nullptr;
}

// The view exists only while there is an image: made on the first one, removed with null. Images
// are compared by pointer.
void RV_TListHeaderCellView::setTitleImage(QOImage* image) {
    if (image == titleImage()) return;
    if (!image) {
        if (_titleImageView) _titleImageView->removeFromSuperview();
        _titleImageView = nullptr;
    } else {
        if (!_titleImageView) {
            TAutoRef<RV_TImageView*> view(
                (new RV_TImageView)->initWithFrame(QORect{{0, 0}, {kTitleImageSide, kTitleImageSide}}));
            DisableTAMIC_Workaround27089186(view.get());
            _titleImageView = view.get();
            addSubview(_titleImageView.get());
        }
        // This resizes the caller's own image object, so anyone else using it sees 16 by 16 too.
        image->setSize(QOSize{kTitleImageSide, kTitleImageSide});
        _titleImageView->setImage(image);
        // Provisional: the layout requested below hides the image again if the title fits.
        _titleImageView->setHidden(false);
    }
    setNeedsLayout(true);
}

// Goes through the setters, so values that already match cost nothing and the others request their
// own updates. Images are shared with the other cell, not copied.
void RV_TListHeaderCellView::cloneFrom(RV_TListHeaderCellView* other) {
    if (!other || other == this) return;
    setFrame(other->frame());
    setRightTextMargin(other->rightTextMargin());
    setLeftTextMargin(other->leftTextMargin());
    setSeparatorHidden(other->isSeparatorHidden());
    setSortTriangleHidden(other->isSortTriangleHidden());
    setSortAscending(other->isSortAscending());
    setDragging(other->isDragging());
    setPressed(other->isPressed());
    setNextCellViewPressed(other->isNextCellViewPressed());
    setInFloatingHeader(other->isInFloatingHeader());
    if (RV_TTextField* title = titleTextField()) title->applySettingsFrom(other->titleTextField());
    // A hidden circle is cloned as no image, so an image left in a hidden view does not reappear
    // here.
    setTagImage(other->tagImageView() && !other->tagImageView()->isHidden() ? other->tagImageView()->image()
                                                                            : nullptr);
    setTitleImage(other->titleImage());
    setNeedsLayout(true);
}

// The point is in the superview's coordinates, while the separator's frame is in the cell's own.
bool RV_TListHeaderCellView::hitTestInSeparator_evenIfHidden(QOPoint point, bool evenIfHidden) {
    if (!_separatorView) return false;
    if (_separatorView->isHidden() && !evenIfHidden) return false;
    // The negative inset widens the area on both sides: a line from 99 to 100 can be hit from 97
    // to 102. The height stays as laid out.
    QORect area = QOInsetRect(_separatorView->frame(), -kSeparatorSlop, 0);
    const QOView* parent = superview();
    const QORect parentFrame = parent ? parent->frame() : frame();
    if (IsLTRLocalization(this)) {
        // At the row's trailing end the area moves inward, so the whole of it stays reachable.
        if (point.x > QORectGetMaxX(parentFrame) - area.size.width) area.origin.x -= 1;
    } else {
        // Right to left the separator lies at x 0, so the widened area would begin at -2. Near the
        // row's left edge it is moved to span 0 to 5.
        if (parentFrame.origin.x + area.size.width > point.x) area.origin.x = 0;
    }
    const QOPoint local = convertPoint_fromView(point, superview());
    return QOMouseInRect(local, area, isFlipped());
}

// A hit on the title or an image is reported as the cell, so the subviews never become the mouse
// target.
QOView* RV_TListHeaderCellView::hitTest(QOPoint point) {
    QOView* hit = QOTableCellView::hitTest(point);
    return hit ? this : nullptr;
}

// The clear colour is set explicitly; otherwise the pressed grey would stay in the layer after
// release.
void RV_TListHeaderCellView::updateLayer() {
    QOTableCellView::updateLayer();
    if (QOLayer* backing = layer())
        backing->setBackgroundColor(_isPressed ? QOColor::colorWithSRGBRed_green_blue_alpha(
                                                     232.0 / 255.0, 232.0 / 255.0, 232.0 / 255.0, 0.5)
                                               : QOColor::clearColor());
}

void RV_TListHeaderCellView::layout() {
    const QOSize size = bounds().size;
    const double W = size.width;
    const double H = size.height;
    // Extra offset added to the vertical positions below, 1 in the floating header.
    const double o = _isInFloatingHeader ? 1 : 0;
    const double L = _leftTextMargin;
    const double R = _rightTextMargin;
    const bool leftToRight = IsLTRLocalization(this);
    RV_TTextField* title = titleTextField();
    RV_TImageView* triangle = sortTriangleView();

    // 1. The tag circle at the leading margin.
    const bool tagShown = _tagImageView && !_tagImageView->isHidden();
    QORect tagFrame{{0, 0}, {kTagImageSide, kTagImageSide}};
    if (_tagImageView) {
        // The left margin setting means the leading side, so right to left it is measured from the
        // right edge.
        tagFrame.origin.x = leftToRight ? L : W - L - tagFrame.size.width;
        // Rounding down keeps whole points: in a height of 25 the 10-point circle lands at 7, not
        // 7.5.
        tagFrame.origin.y = std::floor((H - tagFrame.size.height) / 2) + o;
        _tagImageView->setFrame(tagFrame);
    }

    // 2. The sorted look.
    const bool triangleShown = triangle && !triangle->isHidden();
    if (title) {
        // Font and colour are set before idealSize() is asked below, since the sorted font can
        // change the title's width.
        title->setTextColor(triangleShown ? QOColor::labelColor() : ListHeaderTextColor());
        title->setFont(triangleShown ? ListHeaderSortedTextFont() : ListHeaderTextFont());
    }

    // 3. A title aligned to the trailing edge.
    const QOTextAlignment alignment = title ? title->alignment() : kQOTextAlignmentNatural;
    // Only an explicit right or left counts; natural alignment is treated as leading.
    const bool trailingAligned =
        leftToRight ? alignment == kQOTextAlignmentRight : alignment == kQOTextAlignmentLeft;

    // 4. The sort triangle.
    const QOSize triangleSize = triangle ? triangle->frame().size : QOSize{0, 0};
    const double tw = triangleSize.width;
    const double th = triangleSize.height;
    const double separatorWidth = _separatorView ? _separatorView->frame().size.width : 0;
    // Beside a trailing-aligned title the triangle is centred in the margin, shifted inward by the
    // separator. With a margin of 20, a triangle 8 wide and a separator of 1 the gap is 10 - 4 + 1
    // = 7, so in a cell 100 wide it starts at 85.
    const double gap = trailingAligned ? R / 2 - tw / 2 + separatorWidth : kSortTriangleGap;
    if (triangle) {
        const double x = leftToRight ? std::floor(W - tw - gap) : std::floor(gap);
        triangle->setFrameOrigin(QOPoint{x, std::floor((H - th) / 2 + o)});
    }

    // 5. and 6. The room the title has.
    const double reserve = trailingAligned ? R : kSortTriangleLeadingRoom + tw + kSortTriangleGap;
    double left;
    double right;
    // From here left and right are physical sides, so the tag and the triangle trade places with
    // the direction. A leading margin of 5 with the tag shown takes 5 + 10 + 3 = 18 either way.
    if (leftToRight) {
        left = tagShown ? tagFrame.origin.x + tagFrame.size.width + kTagImageGap : L;
        right = triangleShown ? reserve : R;
    } else {
        left = triangleShown ? reserve : R;
        right = tagShown ? W - tagFrame.origin.x + kTagImageGap : L;
    }
    // With 18 and 23 taken from 100, 59 remain. In a narrow column this can be negative.
    const double available = W - left - right;
    const QOSize ideal = title ? title->idealSize() : QOSize{0, 0};
    // True when the title belongs at the physical right: left to right with trailing alignment, or
    // right to left with leading alignment.
    const bool atTrailingSide = leftToRight == trailingAligned;

    QOImage* image = titleImage();
    if (image && (ideal.width > available || _titlePreferredSize.width > available)) {
        // 8. The title image stands in for a title that does not fit.
        if (title) title->setHidden(true);
        const QOSize imageSize = image->size();
        const double x = atTrailingSide ? W - right - imageSize.width : left;
        _titleImageView->setHidden(false);
        _titleImageView->setFrame(QORect{{x, std::floor((H - imageSize.height) / 2) + o}, imageSize});
        // Moved out of sight instead of hidden, because the hidden flag records whether the column
        // is sorted and feeds the next layout. Step 4 places it again on each pass, so it returns
        // once the column is wide enough. Example: 50 - 5 - 16 - 8 - 23 = -2 moves it away.
        if (triangle && W - L - imageSize.width - tw - reserve < 0)
            triangle->setFrameOrigin(QOPoint{-100, 0});
    } else {
        // 9. The title, as wide as it wants within the room.
        if (_titleImageView) _titleImageView->setHidden(true);
        if (title) {
            title->setHidden(false);
            // A negative room becomes width 0; a title longer than the room gets the room and is
            // truncated in the middle.
            const double w = std::max(0.0, std::min(ideal.width, available));
            const double x = atTrailingSide ? W - right - w : left;
            title->setFrame(QORect{{x, std::floor((H - ideal.height) / 2) + o}, {w, ideal.height}});
        }
    }

    // 10. The separators: full height while this cell or the next one is pressed, or dragged.
    const bool fullHeight = _isDragging || _isPressed || _isNextCellViewPressed;
    // In a height of 28 the short line runs from 4 to 24; in the floating header it starts at 5
    // and is 19 high, so it still ends at 24. The height is held at 0 or more for very low cells.
    const double y = fullHeight ? o : 4 + o;
    const double height = std::max(0.0, fullHeight ? H - o : H - 8 - o);
    if (_separatorView) _separatorView->setFrame(QORect{{leftToRight ? W - 1 : 0, y}, {1, height}});
    // A dragged cell is lined on both sides. The second line sits on the leading edge and is
    // dropped in the first layout after the drag.
    if (_isDragging) {
        if (!_leftSeparatorView) {
            TAutoRef<RV_TUpdateLayerView*> separator(CreateSeparatorView(QORect{{0, y}, {1, height}}));
            _leftSeparatorView = separator.get();
            addSubview(_leftSeparatorView.get());
        }
        _leftSeparatorView->setFrame(QORect{{leftToRight ? 0 : W - 1, y}, {1, height}});
    } else if (_leftSeparatorView) {
        _leftSeparatorView->removeFromSuperview();
        _leftSeparatorView = nullptr;
    }

    // 11. The cell view's own layout.
    QOTableCellView::layout();
}
