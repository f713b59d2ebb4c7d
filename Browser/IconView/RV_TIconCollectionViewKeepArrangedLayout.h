// The icon collection's keep-arranged layout and the small image function kept beside it.
//
// RV_TIconCollectionViewKeepArrangedLayout is the toolkit's flow layout with the icon view's
// spacing (derived from the icon size and the title's place) and an optional justified mode:
// the columns of a single, more than one row long section are spread so that the two margins
// and every gap between columns are equal. The offsets are computed once per preparation from
// the first row and applied to every item by its column (item index modulo the columns);
// headers and other supplementary views keep the flow layout's places.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOCollectionViewLayout.h"

#include <vector>

class QOImage;

class RV_TIconCollectionViewKeepArrangedLayout : public QOCollectionViewFlowLayout {
    QO_CLASS(RV_TIconCollectionViewKeepArrangedLayout, QOCollectionViewFlowLayout)
public:
    RV_TIconCollectionViewKeepArrangedLayout* init() {
        QOCollectionViewFlowLayout::init();
        return this;
    }

    // Title below: inter-item 2 and line ⌈h / 16⌉. Title beside: inter-item max(⌈w / 16⌉, 2) and
    // line max(⌈h / 16⌉, 2). A null size changes nothing.
    void setInterItemSpacingForIconSize_titleOnBottom(const QOSize* iconSize, bool titleOnBottom);

    bool isJustifiedLayout() const { return _justifiedLayout; }
    // Takes effect at the next preparation.
    void setJustifiedLayout(bool justified) { _justifiedLayout = justified; }

    // The flow layout's preparation, then the column offsets anew.
    void prepareLayout() override;
    // The offsets go with an invalidation of the flow layout's attributes or of everything.
    void invalidateLayoutWithContext(QOCollectionViewLayoutInvalidationContext* context) override;
    QOCollectionViewLayoutAttributes* layoutAttributesForItemAtIndexPath(QOIndexPath* indexPath) override;
    // The flow layout's answer for the rectangle widened by the last column's offset each side;
    // items shifted and kept when they still meet the rectangle, the rest unchanged.
    QOArray* layoutAttributesForElementsInRect(QORect rect) override;

    // The attributes themselves for an offset of 0, else a copy moved by the offset
    // (autoreleased).
    static QOCollectionViewLayoutAttributes* _adjustItemLayoutAttributes_byXOffset(
        QOCollectionViewLayoutAttributes* attributes, double offset);

    // The offsets of the first row's columns; empty while justification does not apply.
    const std::vector<double>& columnOffsets() const { return _columnOffsets; }

protected:
    ~RV_TIconCollectionViewKeepArrangedLayout() override;

private:
    bool shiftsItems() const { return _justifiedLayout && !_columnOffsets.empty(); }
    double offsetForItem(QOInteger item) const;

    std::vector<double> _columnOffsets;
    bool _justifiedLayout = false;
};

// An image of the size (unflipped), drawn on demand: it fills whatever rectangle it is drawn into
// with the current fill colour. The inline progress view masks its pie with it as a template.
QOImage* RectangleImage(QOSize size);
