/*
 * Spreads the columns of a flow layout evenly over the visible width by moving items sideways.
 * After the base layout has prepared itself, one offset per column is worked out from the first
 * row, and both attribute queries add the offset of an item's column to what the base returns. An
 * empty offset list means that items stay where the base put them, and a full or flow-attribute
 * invalidation empties it until the next preparation. A separate helper makes a plain filled
 * rectangle image.
 */
#include "Browser/IconView/RV_TIconCollectionViewKeepArrangedLayout.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOCollectionView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Shared/Tavin/TViewUtils.h"

#include <algorithm>
#include <cmath>
#include <utility>

QO_DEFINE_CLASS(RV_TIconCollectionViewKeepArrangedLayout, QOCollectionViewFlowLayout)
QO_END_CLASS

RV_TIconCollectionViewKeepArrangedLayout::~RV_TIconCollectionViewKeepArrangedLayout() = default;

void RV_TIconCollectionViewKeepArrangedLayout::setInterItemSpacingForIconSize_titleOnBottom(const QOSize* iconSize,
                                                                                          bool titleOnBottom) {
    if (!iconSize) return;
    // One point of spacing for each 16 points of icon, rounded up: a height of 64 gives 4 and a
    // height of 70 gives 5.
    const double lines = std::ceil(iconSize->height / 16.0);
    if (titleOnBottom) {
        setMinimumInteritemSpacing(2.0);
        setMinimumLineSpacing(lines);
    } else {
        // With the title at the side the gap between items follows the icon width but is at least
        // 2, so a width of 20 gives 2 and a width of 64 gives 4.
        setMinimumInteritemSpacing(std::max(std::ceil(iconSize->width / 16.0), 2.0));
        setMinimumLineSpacing(std::max(lines, 2.0));
    }
}

void RV_TIconCollectionViewKeepArrangedLayout::prepareLayout() {
    // The base goes first because the frames read further down come from its prepared state.
    QOCollectionViewFlowLayout::prepareLayout();
    QOCollectionView* view = collectionView();
    if (!view || view->numberOfSections() <= 0) return;

    double W = 0;
    if (QOScrollView* scroll = view->enclosingScrollView())
        if (QOClipView* clip = scroll->contentView()) W = clip->bounds().size.width;
    const QOEdgeInsets insets = sectionInset();
    const double w = itemSize().width;
    const double s = minimumInteritemSpacing();
    const QOInteger n = view->numberOfItemsInSection(0);
    const double a = std::max(W - insets.left - insets.right, 0.0);
    // The last column needs no spacing after it, hence the added s. With W = 500, insets of 10,
    // items 100 wide and spacing 10, a is 480 and 490 / 110 gives 4 columns.
    double columnsValue = (w + s) > 0 ? std::floor((a + s) / (w + s)) : 0;
    if (!std::isfinite(columnsValue) || columnsValue < 0) columnsValue = 0;
    // The cap keeps the conversion to an integer in range when items are extremely narrow.
    const QOInteger columns = static_cast<QOInteger>(std::min(columnsValue, 1e9));

    _columnOffsets.clear();
    // Offsets are used only when items wrap: 4 items in 4 columns stay as the base placed them.
    // Several sections are excluded because the offsets are measured in section 0 and looked up by
    // item index alone.
    if (!_justifiedLayout || view->numberOfSections() != 1 || columns <= 0 || n <= columns) return;

    // The free width is split into one more gap than there are columns, so both edges get one:
    // (480 - 400) / 5 = 16.
    const double gap = (a - w * double(columns)) / (1.0 + double(columns));
    const bool ltr = IsLTRLocalization(view);
    // The target is the centre of a column, not its left edge. In the example it starts at 10 + 50
    // + 16 = 76 and moves by 116 up to 424; right to left it starts at 424 and moves down to 76.
    double target = ltr ? insets.left + w / 2 + gap : W - insets.right - (w / 2 + gap);
    const double step = ltr ? (w + gap) : -(w + gap);
    // The flow layout's own frames of the first row, from its prepared arithmetic.
    std::vector<double> offsets;
    offsets.reserve(size_t(columns));
    for (QOInteger k = 0; k < columns; ++k, target += step) {
        const QORect frame = QOInteger(_laidOutItemCountInSection(0)) > k ? _frameOfItem_inSection(QOUInteger(k), 0)
                                                                         : QORect{};
        const double current = frame.origin.x + frame.size.width / 2;
        // Rounding down makes each shift a whole number of points. If the base centred item 0 at
        // 60, its offset is 76 - 60 = 16.
        offsets.push_back(std::floor(target - current));
    }
    _columnOffsets = std::move(offsets);
}

void RV_TIconCollectionViewKeepArrangedLayout::invalidateLayoutWithContext(
    QOCollectionViewLayoutInvalidationContext* context) {
    auto* flow = qo_cast<QOCollectionViewFlowLayoutInvalidationContext>(context);
    // A null context counts as a full invalidation. Narrower invalidations keep the offsets.
    if (!context || context->invalidateEverything() || (flow && flow->invalidateFlowLayoutAttributes()))
        _columnOffsets.clear();
    QOCollectionViewFlowLayout::invalidateLayoutWithContext(context);
}

double RV_TIconCollectionViewKeepArrangedLayout::offsetForItem(QOInteger item) const {
    // The test for an empty list also guards the modulo below against division by zero. With 4
    // columns, item 5 takes offset 1.
    if (_columnOffsets.empty() || item < 0) return 0;
    return _columnOffsets[size_t(item) % _columnOffsets.size()];
}

QOCollectionViewLayoutAttributes*
RV_TIconCollectionViewKeepArrangedLayout::_adjustItemLayoutAttributes_byXOffset(
    QOCollectionViewLayoutAttributes* attributes, double offset) {
    if (!attributes || offset == 0) return attributes;
    // The shift goes on a copy, since changing the base layout's object in place would add the
    // offset again if the same object were returned later.
    auto* copy = static_cast<QOCollectionViewLayoutAttributes*>(attributes->copy());
    QORect frame = copy->frame();
    frame.origin.x += offset;
    copy->setFrame(frame);
    return static_cast<QOCollectionViewLayoutAttributes*>(copy->autorelease());
}

QOCollectionViewLayoutAttributes*
RV_TIconCollectionViewKeepArrangedLayout::layoutAttributesForItemAtIndexPath(QOIndexPath* indexPath) {
    QOCollectionViewLayoutAttributes* attributes = QOCollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(indexPath);
    // Headers and other elements that are not items keep the base position.
    if (!attributes || !shiftsItems() ||
        attributes->representedElementCategory() != QOCollectionElementCategoryItem)
        return attributes;
    return _adjustItemLayoutAttributes_byXOffset(attributes, offsetForItem(indexPath ? QOInteger(indexPath->item()) : 0));
}

QOArray* RV_TIconCollectionViewKeepArrangedLayout::layoutAttributesForElementsInRect(QORect rect) {
    if (!shiftsItems()) return QOCollectionViewFlowLayout::layoutAttributesForElementsInRect(rect);
    // The base searches by unshifted frames, so an item that enters the rectangle only once
    // shifted would be missed. The search is therefore widened on both sides by the size of the
    // last column's offset.
    const double widen = std::fabs(_columnOffsets.back());
    QORect wide = rect;
    wide.origin.x -= widen;
    wide.size.width += 2 * widen;
    QOArray* found = QOCollectionViewFlowLayout::layoutAttributesForElementsInRect(wide);
    QOMutableArray* kept = QOMutableArray::arrayWithCapacity(found ? found->count() : 0);
    if (found) {
        for (QOUInteger i = 0, count = found->count(); i < count; ++i) {
            auto* attributes = static_cast<QOCollectionViewLayoutAttributes*>(found->objectAtIndex(i));
            if (attributes->representedElementCategory() != QOCollectionElementCategoryItem) {
                kept->addObject(attributes);
                continue;
            }
            QOIndexPath* path = attributes->indexPath();
            QOCollectionViewLayoutAttributes* shifted =
                _adjustItemLayoutAttributes_byXOffset(attributes, offsetForItem(path ? QOInteger(path->item()) : 0));
            // Tested again with the shifted frame and the requested rectangle, which drops items
            // that only the wider search brought in.
            if (QOIntersectsRect(shifted->frame(), rect)) kept->addObject(shifted);
        }
    }
    return kept;
}

QOImage* RectangleImage(QOSize size) {
    return QOImage::imageWithSize_flipped_drawingHandler(size, false, [](QORect rect) {
        QOGraphicsContext* context = QOGraphicsContext::currentContext();
        if (!context) return false;
        // No colour is set here, so the fill uses the context's current fill colour.
        GXContextFillRect(context->GXContext(), rect);
        return true;
    });
}
