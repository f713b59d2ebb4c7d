// Collection view layouts: where a collection view's items and section headers stand.
//
// - `QOCollectionViewLayout` is the base a collection view asks: the content size, the attributes
//   of the elements meeting a rectangle, of one item and of one supplementary view (a section
//   header), and which item comes next in a direction. It answers nothing itself.
// - `QOCollectionViewFlowLayout` places items of one size in rows (vertical direction) or columns
//   (horizontal direction), section after section, each section a header followed by its insets
//   and its lines of items. Every position is arithmetic: a section's offset is kept per section
//   after prepareLayout (O(sections)), an item's frame is computed from its index (O(1)), and the
//   elements in a rectangle are the lines it crosses (O(elements answered + sections)). A collapsed
//   section lays out its first line only. Headers pinned to the visible bounds stay at the top (or
//   leading edge) of the visible rectangle while their section shows, pushed away by the next
//   section's header. Right to left (the view's layout direction), the lines fill from the right.
// - Layout attributes are small values describing one element; the invalidation context says what
//   a relayout must recompute.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

#include <vector>

class QOArray;
class QOCollectionView;
class QODictionary;
class QOIndexSet;

// The kinds of supplementary views a layout places.
inline QOString* const QOCollectionElementKindSectionHeader = QOSTR("QOCollectionElementKindSectionHeader");
inline QOString* const QOCollectionElementKindSectionFooter = QOSTR("QOCollectionElementKindSectionFooter");

using QOCollectionElementCategory = QOInteger;
enum : QOCollectionElementCategory {
    QOCollectionElementCategoryItem = 0,
    QOCollectionElementCategorySupplementaryView = 1,
};

// The direction in which a flow layout's lines follow each other.
using QOCollectionViewScrollDirection = QOInteger;
enum : QOCollectionViewScrollDirection {
    QOCollectionViewScrollDirectionVertical = 0,
    QOCollectionViewScrollDirectionHorizontal = 1,
};

// Directions of keyboard navigation between items.
using QOCollectionViewNavigation = QOInteger;
enum : QOCollectionViewNavigation {
    QOCollectionViewNavigationUp = 0,
    QOCollectionViewNavigationDown = 1,
    QOCollectionViewNavigationLeft = 2,
    QOCollectionViewNavigationRight = 3,
};

class QOCollectionViewLayoutAttributes : public QOObject {
    QO_CLASS(QOCollectionViewLayoutAttributes, QOObject)
public:
    // Autoreleased.
    static QOCollectionViewLayoutAttributes* layoutAttributesForItemWithIndexPath(QOIndexPath* indexPath);
    static QOCollectionViewLayoutAttributes*
    layoutAttributesForSupplementaryViewOfKind_withIndexPath(const QOString* kind, QOIndexPath* indexPath);

    QORect frame() const { return fFrame; }
    void setFrame(QORect frame) { fFrame = frame; }
    QOSize size() const { return fFrame.size; }
    QOIndexPath* indexPath() const { return fIndexPath.get(); }
    void setIndexPath(QOIndexPath* indexPath) { fIndexPath = indexPath; }
    QOCollectionElementCategory representedElementCategory() const { return fCategory; }
    // The kind of a supplementary view; null for an item.
    QOString* representedElementKind() const { return fKind.get(); }
    double alpha() const { return fAlpha; }
    void setAlpha(double alpha) { fAlpha = alpha; }
    QOInteger zIndex() const { return fZIndex; }
    void setZIndex(QOInteger z) { fZIndex = z; }
    bool isHidden() const { return fHidden; }
    void setHidden(bool flag) { fHidden = flag; }
    // A pinned header standing away from its own place (floating over the items).
    bool _isFloating() const { return fFloating; }
    void _setFloating(bool flag) { fFloating = flag; }

    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOObject* copy() const override;

protected:
    ~QOCollectionViewLayoutAttributes() override;

private:
    QOStrong<QOIndexPath> fIndexPath;
    QOStrong<QOString> fKind;
    QORect fFrame{};
    double fAlpha = 1;
    QOInteger fZIndex = 0;
    QOCollectionElementCategory fCategory = QOCollectionElementCategoryItem;
    bool fHidden = false;
    bool fFloating = false;
};

// What a relayout recomputes: everything, or only what depends on the bounds (pinned headers).
class QOCollectionViewLayoutInvalidationContext : public QOObject {
    QO_CLASS(QOCollectionViewLayoutInvalidationContext, QOObject)
public:
    QOCollectionViewLayoutInvalidationContext* init() { return this; }
    // Every section's counts and offsets are recomputed (true unless set otherwise).
    bool invalidateEverything() const { return fEverything; }
    void _setInvalidateEverything(bool flag) { fEverything = flag; }
    // The counts of the data source changed.
    bool invalidateDataSourceCounts() const { return fDataSourceCounts; }
    void _setInvalidateDataSourceCounts(bool flag) { fDataSourceCounts = flag; }

private:
    bool fEverything = true;
    bool fDataSourceCounts = false;
};

class QOCollectionViewFlowLayoutInvalidationContext : public QOCollectionViewLayoutInvalidationContext {
    QO_CLASS(QOCollectionViewFlowLayoutInvalidationContext, QOCollectionViewLayoutInvalidationContext)
public:
    QOCollectionViewFlowLayoutInvalidationContext* init() { return this; }
    // The delegate's sizes (header sizes) are asked again.
    bool invalidateFlowLayoutDelegateMetrics() const { return fDelegateMetrics; }
    void setInvalidateFlowLayoutDelegateMetrics(bool flag) { fDelegateMetrics = flag; }
    // The offsets and lines are recomputed.
    bool invalidateFlowLayoutAttributes() const { return fAttributes; }
    void setInvalidateFlowLayoutAttributes(bool flag) { fAttributes = flag; }

private:
    bool fDelegateMetrics = true;
    bool fAttributes = true;
};

class QOCollectionViewLayout : public QOObject {
    QO_CLASS(QOCollectionViewLayout, QOObject)
public:
    QOCollectionViewLayout* init() { return this; }

    // The view the layout is installed in (a back-pointer), or null.
    QOCollectionView* collectionView() const { return fCollectionView; }

    // Recomputes what invalidation asked for; the view calls it before reading attributes.
    virtual void prepareLayout() {}
    virtual QOSize collectionViewContentSize() const { return QOZeroSize; }
    // The attributes (an autoreleased array of QOCollectionViewLayoutAttributes) of the items and
    // headers meeting the rectangle, in section order, each section's header first.
    virtual QOArray* layoutAttributesForElementsInRect(QORect rect);
    // Null for a path out of range or an item that is not laid out (inside a collapsed section).
    virtual QOCollectionViewLayoutAttributes* layoutAttributesForItemAtIndexPath(QOIndexPath* indexPath);
    virtual QOCollectionViewLayoutAttributes*
    layoutAttributesForSupplementaryViewOfKind_atIndexPath(const QOString* kind, QOIndexPath* indexPath);
    // Whether a change of the visible bounds needs a relayout (pinned headers move).
    virtual bool shouldInvalidateLayoutForBoundsChange(QORect newBounds);
    // The item laid out next to an item in a direction (up and down: the nearest item of the
    // neighbouring line), or null at the edge. The base answers null.
    virtual QOIndexPath* _indexPathForItemInDirection_fromIndexPath(QOCollectionViewNavigation direction,
                                                                    QOIndexPath* indexPath);
    // The item at a point (the view's coordinates), or null.
    virtual QOIndexPath* _indexPathForItemAtPoint(QOPoint point);

    void invalidateLayout();
    virtual void invalidateLayoutWithContext(QOCollectionViewLayoutInvalidationContext* context);
    // Whether a relayout is pending.
    bool _needsPrepare() const { return fNeedsPrepare; }
    void _prepareIfNeeded();

    // Installed by the view.
    void _setCollectionView(QOCollectionView* view) { fCollectionView = view; }

protected:
    ~QOCollectionViewLayout() override;
    bool fNeedsPrepare = true;

private:
    QOCollectionView* fCollectionView = nullptr;
};

class QOCollectionViewFlowLayout : public QOCollectionViewLayout {
    QO_CLASS(QOCollectionViewFlowLayout, QOCollectionViewLayout)
public:
    QOCollectionViewFlowLayout* init() { return this; }

    QOSize itemSize() const { return fItemSize; }
    void setItemSize(QOSize size);
    // The least room between items of one line; the room a full line leaves is shared out.
    double minimumInteritemSpacing() const { return fInteritem; }
    void setMinimumInteritemSpacing(double spacing);
    // The room between lines.
    double minimumLineSpacing() const { return fLineSpacing; }
    void setMinimumLineSpacing(double spacing);
    QOEdgeInsets sectionInset() const { return fSectionInset; }
    void setSectionInset(QOEdgeInsets insets);
    QOCollectionViewScrollDirection scrollDirection() const { return fDirection; }
    void setScrollDirection(QOCollectionViewScrollDirection direction);
    // The size of each section's header when the view's delegate does not answer
    // "collectionView:layout:referenceSizeForHeaderInSection:" (height in the vertical direction,
    // width in the horizontal one; zero: no header).
    QOSize headerReferenceSize() const { return fHeaderSize; }
    void setHeaderReferenceSize(QOSize size);
    bool sectionHeadersPinToVisibleBounds() const { return fPinHeaders; }
    void setSectionHeadersPinToVisibleBounds(bool flag);
    // Alignment options of the lines, kept as a value (lines keep the layout's own alignment).
    QODictionary* _rowAlignmentsOptions() const { return fRowAlignments.get(); }
    void _setRowAlignmentsOptions(QODictionary* options);

    // -- Collapsing: a collapsed section lays out its first line only.
    bool sectionAtIndexIsCollapsed(QOUInteger section) const;
    void collapseSectionAtIndex(QOUInteger section);
    void expandSectionAtIndex(QOUInteger section);

    // -- The layout.
    void prepareLayout() override;
    QOSize collectionViewContentSize() const override;
    QOArray* layoutAttributesForElementsInRect(QORect rect) override;
    QOCollectionViewLayoutAttributes* layoutAttributesForItemAtIndexPath(QOIndexPath* indexPath) override;
    QOCollectionViewLayoutAttributes*
    layoutAttributesForSupplementaryViewOfKind_atIndexPath(const QOString* kind,
                                                           QOIndexPath* indexPath) override;
    bool shouldInvalidateLayoutForBoundsChange(QORect newBounds) override;
    QOIndexPath* _indexPathForItemInDirection_fromIndexPath(QOCollectionViewNavigation direction,
                                                            QOIndexPath* indexPath) override;
    QOIndexPath* _indexPathForItemAtPoint(QOPoint point) override;
    void invalidateLayoutWithContext(QOCollectionViewLayoutInvalidationContext* context) override;

    // -- Arithmetic of the prepared layout (for the view and tests).
    // Items per line (at least 1).
    QOUInteger _itemsPerLine() const { return fPerLine; }
    // The frame of an item of a section, laid out or not (collapsed sections place every item
    // as though expanded).
    QORect _frameOfItem_inSection(QOUInteger item, QOUInteger section) const;
    // The rectangle a section takes (header, insets, lines).
    QORect _frameOfSection(QOUInteger section) const;
    // The header's place before pinning.
    QORect _naturalHeaderFrameOfSection(QOUInteger section) const;
    // The number of items laid out in a section (all, or the first line when collapsed).
    QOUInteger _laidOutItemCountInSection(QOUInteger section) const;

protected:
    ~QOCollectionViewFlowLayout() override;

private:
    struct Section {
        QOUInteger count = 0;    // items
        double start = 0;        // offset along the direction of lines
        double headerLength = 0; // along the direction of lines
        double length = 0;       // the whole section along the direction of lines
        bool collapsed = false;
    };
    bool vertical() const { return fDirection == QOCollectionViewScrollDirectionVertical; }
    double itemLength() const { return vertical() ? fItemSize.height : fItemSize.width; }
    double itemBreadth() const { return vertical() ? fItemSize.width : fItemSize.height; }
    // The offset of lines, from the start of the section's first line.
    double linePitch() const { return itemLength() + fLineSpacing; }
    double breadthPitch() const;
    double leadingInset() const { return vertical() ? fSectionInset.left : fSectionInset.top; }
    double startInset() const { return vertical() ? fSectionInset.top : fSectionInset.left; }
    double endInset() const { return vertical() ? fSectionInset.bottom : fSectionInset.right; }
    double headerLengthFor(QOUInteger section);
    QORect pinnedHeaderFrame(QOUInteger section, QORect visible) const;
    QORect frameFromAlongAcross(double along, double across, double alongLength, double acrossLength) const;
    void alongAcrossOfPoint(QOPoint point, double* along, double* across) const;
    void alongRangeOfRect(QORect rect, double* start, double* end) const;
    QOCollectionViewLayoutAttributes* itemAttributes(QOUInteger item, QOUInteger section) const;
    QOCollectionViewLayoutAttributes* headerAttributes(QOUInteger section, QORect visible) const;
    // The first section whose range along the direction of lines ends after `offset`.
    QOUInteger sectionAtOffset(double offset) const;

    std::vector<Section> fSections;
    std::vector<bool> fCollapsed; // by section index, kept across relayouts
    QOStrong<QODictionary> fRowAlignments;
    QOSize fItemSize{50, 50};
    QOSize fHeaderSize{};
    QOEdgeInsets fSectionInset{};
    double fInteritem = 10;
    double fLineSpacing = 10;
    double fBreadth = 0; // the view's width (vertical) or height (horizontal) at the last prepare
    double fContentLength = 0;
    double fMirrorLength = 0; // what right-to-left columns mirror inside
    QOUInteger fPerLine = 1;
    QOCollectionViewScrollDirection fDirection = QOCollectionViewScrollDirectionVertical;
    bool fPinHeaders = false;
    bool fAskDelegateForHeaders = true;
    bool fRightToLeft = false; // the view's layout direction at the last prepare
};
