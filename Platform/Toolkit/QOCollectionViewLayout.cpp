// Collection view layouts: the attributes, the invalidation contexts, the base layout and the
// flow layout's arithmetic.
#include "Platform/Toolkit/QOCollectionViewLayout.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Toolkit/QOCollectionView.h"
#include "Platform/Toolkit/QOControlSupport.h"

#include <algorithm>
#include <cmath>

// Computes where items and section headers stand and answers rectangle, point, index path and
// direction queries from that. A changed metric only invalidates; the next query goes through
// _prepareIfNeeded to prepareLayout, which rebuilds fSections, the sections laid end to end,
// together with the fPerLine and fBreadth that the frame arithmetic reads. That arithmetic works
// on two axes, along the scroll direction and across it, and frameFromAlongAcross turns the result
// into view coordinates, mirrored for right to left. Frame helpers such as _frameOfItem_inSection
// do not prepare by themselves, so they answer from the last prepared state.
QO_DEFINE_CLASS(QOCollectionViewLayoutAttributes, QOObject)
QO_END_CLASS
QO_DEFINE_CLASS(QOCollectionViewLayoutInvalidationContext, QOObject)
QO_END_CLASS
QO_DEFINE_CLASS(QOCollectionViewFlowLayoutInvalidationContext, QOCollectionViewLayoutInvalidationContext)
QO_END_CLASS
QO_DEFINE_CLASS(QOCollectionViewLayout, QOObject)
QO_END_CLASS
QO_DEFINE_CLASS(QOCollectionViewFlowLayout, QOCollectionViewLayout)
QO_END_CLASS

// -- Attributes.

QOCollectionViewLayoutAttributes::~QOCollectionViewLayoutAttributes() = default;

QOCollectionViewLayoutAttributes*
QOCollectionViewLayoutAttributes::layoutAttributesForItemWithIndexPath(QOIndexPath* indexPath) {
    auto* a = new QOCollectionViewLayoutAttributes;
    a->fIndexPath = indexPath;
    a->fCategory = QOCollectionElementCategoryItem;
    return static_cast<QOCollectionViewLayoutAttributes*>(a->autorelease());
}

// The kind is copied while the index path is held as passed; a null kind leaves fKind empty. Like
// the item factory, it returns an autoreleased object, so a caller that keeps it must retain it.
QOCollectionViewLayoutAttributes*
QOCollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind_withIndexPath(
    const QOString* kind, QOIndexPath* indexPath) {
    auto* a = new QOCollectionViewLayoutAttributes;
    a->fIndexPath = indexPath;
    a->fCategory = QOCollectionElementCategorySupplementaryView;
    if (kind) a->fKind = QOStrong<QOString>::Adopt(static_cast<QOString*>(kind->copy()));
    return static_cast<QOCollectionViewLayoutAttributes*>(a->autorelease());
}

// Compares by value, with the frame matched exactly. The lambda treats two null references as
// equal and a null against an object as different, so items, which carry no kind, compare without
// a special case.
bool QOCollectionViewLayoutAttributes::isEqual(const QOObject* other) const {
    if (other == this) return true;
    auto* o = QOAsKind<QOCollectionViewLayoutAttributes>(const_cast<QOObject*>(other));
    if (!o) return false;
    auto same = [](const QOObject* a, const QOObject* b) { return a == b || (a && b && a->isEqual(b)); };
    return fFrame == o->fFrame && fCategory == o->fCategory && fAlpha == o->fAlpha && fZIndex == o->fZIndex &&
           fHidden == o->fHidden && fFloating == o->fFloating &&
           same(fIndexPath.get(), o->fIndexPath.get()) && same(fKind.get(), o->fKind.get());
}

// Equal attributes have equal index paths, so hashing the path alone agrees with isEqual. A
// section's header and its item 0 share a path and therefore a hash; isEqual tells them apart by
// category.
size_t QOCollectionViewLayoutAttributes::hash() const {
    return fIndexPath ? fIndexPath->hash() : 0;
}

// Returns an owned reference, not an autoreleased one as the factories do. The index path and kind
// are shared with the original. A field added to the class has to be added here and in isEqual as
// well.
QOObject* QOCollectionViewLayoutAttributes::copy() const {
    auto* a = new QOCollectionViewLayoutAttributes;
    a->fIndexPath = fIndexPath;
    a->fKind = fKind;
    a->fFrame = fFrame;
    a->fAlpha = fAlpha;
    a->fZIndex = fZIndex;
    a->fCategory = fCategory;
    a->fHidden = fHidden;
    a->fFloating = fFloating;
    return a;
}

// -- The base layout.

QOCollectionViewLayout::~QOCollectionViewLayout() = default;

QOArray* QOCollectionViewLayout::layoutAttributesForElementsInRect(QORect) {
    return QOArray::array();
}

QOCollectionViewLayoutAttributes* QOCollectionViewLayout::layoutAttributesForItemAtIndexPath(QOIndexPath*) {
    return nullptr;
}

QOCollectionViewLayoutAttributes*
QOCollectionViewLayout::layoutAttributesForSupplementaryViewOfKind_atIndexPath(const QOString*,
                                                                               QOIndexPath*) {
    return nullptr;
}

bool QOCollectionViewLayout::shouldInvalidateLayoutForBoundsChange(QORect) {
    return false;
}

QOIndexPath* QOCollectionViewLayout::_indexPathForItemInDirection_fromIndexPath(QOCollectionViewNavigation,
                                                                                QOIndexPath*) {
    return nullptr;
}

QOIndexPath* QOCollectionViewLayout::_indexPathForItemAtPoint(QOPoint) {
    return nullptr;
}

// Makes the flow layout's kind of context even in the base class, so the cast in the flow layout's
// invalidateLayoutWithContext override succeeds for plain invalidations too.
void QOCollectionViewLayout::invalidateLayout() {
    QOStrong<QOCollectionViewLayoutInvalidationContext> context =
        QOStrong<QOCollectionViewLayoutInvalidationContext>::Adopt(
            (new QOCollectionViewFlowLayoutInvalidationContext)->init());
    invalidateLayoutWithContext(context.get());
}

// Nothing is computed here. Several changes in a row only set the flag again, and the next
// _prepareIfNeeded pays for a single prepareLayout. Without a collection view the flag simply
// stays set until there is one.
void QOCollectionViewLayout::invalidateLayoutWithContext(QOCollectionViewLayoutInvalidationContext*) {
    fNeedsPrepare = true;
    if (fCollectionView) fCollectionView->_setNeedsTile();
}

void QOCollectionViewLayout::_prepareIfNeeded() {
    // A layout asked before it is installed has nothing to lay out.
    if (fCollectionView && fNeedsPrepare) {
        // Cleared before the call, not after: prepareLayout asks the data side and the delegate,
        // and an invalidation made from there must leave the flag set for another pass. It also
        // stops a nested query from entering prepareLayout again.
        fNeedsPrepare = false;
        prepareLayout();
    }
}

// -- The flow layout.

QOCollectionViewFlowLayout::~QOCollectionViewFlowLayout() = default;

void QOCollectionViewFlowLayout::setItemSize(QOSize size) {
    if (size == fItemSize) return;
    // Negative sizes become 0. With 0.0 as the first argument std::max also turns NaN into 0, so
    // the divisions in prepareLayout do not see either.
    fItemSize = QOMakeSize(std::max(0.0, size.width), std::max(0.0, size.height));
    invalidateLayout();
}

void QOCollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing) {
    if (spacing == fInteritem) return;
    fInteritem = std::max(0.0, spacing);
    invalidateLayout();
}

void QOCollectionViewFlowLayout::setMinimumLineSpacing(double spacing) {
    if (spacing == fLineSpacing) return;
    fLineSpacing = std::max(0.0, spacing);
    invalidateLayout();
}

void QOCollectionViewFlowLayout::setSectionInset(QOEdgeInsets insets) {
    if (insets == fSectionInset) return;
    fSectionInset = insets;
    invalidateLayout();
}

void QOCollectionViewFlowLayout::setScrollDirection(QOCollectionViewScrollDirection direction) {
    // Any value other than horizontal counts as vertical, and this is settled before the
    // comparison so that an unknown value on a vertical layout does not invalidate.
    direction = direction == QOCollectionViewScrollDirectionHorizontal
                    ? direction
                    : QOCollectionViewScrollDirectionVertical;
    if (direction == fDirection) return;
    fDirection = direction;
    invalidateLayout();
}

void QOCollectionViewFlowLayout::setHeaderReferenceSize(QOSize size) {
    if (size == fHeaderSize) return;
    fHeaderSize = size;
    invalidateLayout();
}

void QOCollectionViewFlowLayout::setSectionHeadersPinToVisibleBounds(bool flag) {
    if (flag == fPinHeaders) return;
    fPinHeaders = flag;
    invalidateLayout();
}

void QOCollectionViewFlowLayout::_setRowAlignmentsOptions(QODictionary* options) {
    fRowAlignments = options;
}

// fCollapsed grows only when a section is collapsed, so an index past its end means expanded. It
// is kept by section index and prepareLayout does not reset it, which lets collapse state outlast
// a rebuild.
bool QOCollectionViewFlowLayout::sectionAtIndexIsCollapsed(QOUInteger section) const {
    return section < fCollapsed.size() && fCollapsed[section];
}

void QOCollectionViewFlowLayout::collapseSectionAtIndex(QOUInteger section) {
    if (sectionAtIndexIsCollapsed(section)) return;
    // Collapsing section 5 with an empty list makes six entries, the first five false.
    if (section >= fCollapsed.size()) fCollapsed.resize(section + 1, false);
    fCollapsed[section] = true;
    invalidateLayout();
}

// The early return also covers indexes past the end of fCollapsed, so the write below it has an
// existing entry.
void QOCollectionViewFlowLayout::expandSectionAtIndex(QOUInteger section) {
    if (!sectionAtIndexIsCollapsed(section)) return;
    fCollapsed[section] = false;
    invalidateLayout();
}

void QOCollectionViewFlowLayout::invalidateLayoutWithContext(
    QOCollectionViewLayoutInvalidationContext* context) {
    if (auto* flow = QOAsKind<QOCollectionViewFlowLayoutInvalidationContext>(context))
        fAskDelegateForHeaders = fAskDelegateForHeaders || flow->invalidateFlowLayoutDelegateMetrics();
    QOCollectionViewLayout::invalidateLayoutWithContext(context);
}

// The delegate's size, when it offers one, replaces the shared header size, and only the side
// along the scroll direction counts: 200 by 30 gives 30 when vertical and 200 when horizontal.
// Negative, infinite and NaN lengths become 0, which the queries take as no header.
double QOCollectionViewFlowLayout::headerLengthFor(QOUInteger section) {
    QOSize size = fHeaderSize;
    QOCollectionView* view = collectionView();
    if (QOObject* d = view ? view->delegate() : nullptr) {
        static const QOSel sel = QOSel("collectionView:layout:referenceSizeForHeaderInSection:");
        if (d->respondsToSelector(sel))
            if (auto* p = qo_protocol_cast<QOCollectionViewDelegateFlowLayout>(d))
                size = p->collectionView_layout_referenceSizeForHeaderInSection(
                    view, this, static_cast<QOInteger>(section));
    }
    const double length = vertical() ? size.height : size.width;
    return std::isfinite(length) && length > 0 ? length : 0;
}

// Distance between the starts of neighbouring items on a line. With a breadth of 340, no insets,
// items 100 wide and spacing 10, three fit and use 320; the 20 left is split over two gaps, giving
// a pitch of 120 and items at 0, 120 and 240. Short last lines use the same pitch, so their items
// stay under the columns above. A single item per line returns early, as there is no gap to divide
// by.
double QOCollectionViewFlowLayout::breadthPitch() const {
    const double w = itemBreadth();
    if (fPerLine <= 1) return w + fInteritem;
    // The room a full line leaves is shared out between its items.
    const double avail =
        fBreadth - leadingInset() - (vertical() ? fSectionInset.right : fSectionInset.bottom);
    const double used = static_cast<double>(fPerLine) * w + static_cast<double>(fPerLine - 1) * fInteritem;
    const double extra = std::max(0.0, avail - used) / static_cast<double>(fPerLine - 1);
    return w + fInteritem + extra;
}

// The order matters: the breadth gives fPerLine, and the section loop needs fPerLine to count
// lines and to cut collapsed sections to one line.
void QOCollectionViewFlowLayout::prepareLayout() {
    QOCollectionView* view = collectionView();
    const QOSize container = view ? view->_layoutContainerSize() : QOZeroSize;
    fRightToLeft = view && view->userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
    fBreadth = vertical() ? container.width : container.height;
    const double trailing = vertical() ? fSectionInset.right : fSectionInset.bottom;
    const double avail = fBreadth - leadingInset() - trailing;
    const double w = itemBreadth();
    QOUInteger perLine = 1;
    // A line of n items has n - 1 gaps, so one spacing is added to the room before dividing: 320
    // with items of 100 and spacing 10 gives 330 / 110, exactly 3. When no more than one item
    // fits, or item and spacing are both 0, the line keeps one item.
    if (w + fInteritem > 0 && avail > w)
        perLine = static_cast<QOUInteger>(std::floor((avail + fInteritem) / (w + fInteritem)));
    fPerLine = std::max<QOUInteger>(1, perLine);

    // Without a view the section count is 0, so the loop below, which uses the view unchecked,
    // does not run.
    const QOInteger sections = view ? view->numberOfSections() : 0;
    fSections.assign(static_cast<size_t>(std::max<QOInteger>(0, sections)), Section{});
    double offset = 0;
    // Each section starts where the previous one ended, an order that the binary search in
    // sectionAtOffset relies on. With a header of 30, insets of 5 at both ends, lines of 50, line
    // spacing 10 and seven items at three per line, the length is 30 + 5 + 170 + 5 = 210, so the
    // next section starts at 210. Collapsed, the same section keeps three items on one line and is
    // 90 long.
    for (size_t s = 0; s < fSections.size(); ++s) {
        Section& sec = fSections[s];
        sec.count = static_cast<QOUInteger>(
            std::max<QOInteger>(0, view->numberOfItemsInSection(static_cast<QOInteger>(s))));
        sec.collapsed = sectionAtIndexIsCollapsed(s);
        sec.start = offset;
        sec.headerLength = headerLengthFor(s);
        const QOUInteger laid = sec.collapsed ? std::min(sec.count, fPerLine) : sec.count;
        // Rounds up, so seven items at three per line take 3 lines, and an empty section takes 0.
        const QOUInteger lines = (laid + fPerLine - 1) / fPerLine;
        const double linesLength =
            lines ? static_cast<double>(lines) * itemLength() + static_cast<double>(lines - 1) * fLineSpacing
                  : 0;
        sec.length = sec.headerLength + startInset() + linesLength + endInset();
        offset += sec.length;
    }
    fContentLength = offset;
    // Right to left, columns mirror inside the content or the shown width when that is wider.
    fMirrorLength = std::max(fContentLength, vertical() ? container.height : container.width);
    fAskDelegateForHeaders = false;
}

// Reports the lengths found by the last prepareLayout and does not start one.
QOSize QOCollectionViewFlowLayout::collectionViewContentSize() const {
    return vertical() ? QOMakeSize(fBreadth, fContentLength) : QOMakeSize(fContentLength, fBreadth);
}

// Mirroring subtracts the item's own size as well, because a rectangle's origin is its left edge.
// In rows 340 wide, the first item of width 100 lands at x 240. In columns, content 300 long shown
// in a width of 500 mirrors inside 500, so a first column 100 wide stands at x 400.
QORect QOCollectionViewFlowLayout::frameFromAlongAcross(double along, double across, double alongLength,
                                                        double acrossLength) const {
    // Right to left, rows fill from the right edge and columns follow each other leftwards.
    if (vertical())
        return QOMakeRect(fRightToLeft ? fBreadth - across - acrossLength : across, along, acrossLength,
                          alongLength);
    return QOMakeRect(fRightToLeft ? fMirrorLength - along - alongLength : along, across, alongLength,
                      acrossLength);
}

// The inverse of frameFromAlongAcross for a point, which has no size to subtract: right to left in
// rows 340 wide, x 340 is across 0. The two must change together or hit testing stops matching the
// frames.
void QOCollectionViewFlowLayout::alongAcrossOfPoint(QOPoint p, double* along, double* across) const {
    if (vertical()) {
        *along = p.y;
        *across = fRightToLeft ? fBreadth - p.x : p.x;
    } else {
        *along = fRightToLeft ? fMirrorLength - p.x : p.x;
        *across = p.y;
    }
}

// Mirrored columns swap the edges so that a0 stays the smaller: with a mirror length of 500, x 400
// to 500 becomes 0 to 100. Rows need no such case, since right to left only mirrors them across.
void QOCollectionViewFlowLayout::alongRangeOfRect(QORect r, double* a0, double* a1) const {
    if (vertical()) {
        *a0 = r.origin.y;
        *a1 = r.origin.y + r.size.height;
    } else if (fRightToLeft) {
        *a0 = fMirrorLength - (r.origin.x + r.size.width);
        *a1 = fMirrorLength - r.origin.x;
    } else {
        *a0 = r.origin.x;
        *a1 = r.origin.x + r.size.width;
    }
}

// The upper bound for item numbers in the queries. A collapsed section counts its first line only,
// so its other items get no attributes, are not hit and are skipped by navigation.
QOUInteger QOCollectionViewFlowLayout::_laidOutItemCountInSection(QOUInteger section) const {
    if (section >= fSections.size()) return 0;
    const Section& sec = fSections[section];
    return sec.collapsed ? std::min(sec.count, fPerLine) : sec.count;
}

QORect QOCollectionViewFlowLayout::_frameOfItem_inSection(QOUInteger item, QOUInteger section) const {
    if (section >= fSections.size()) return QOZeroRect;
    const Section& sec = fSections[section];
    const QOUInteger line = item / fPerLine;
    const QOUInteger col = item % fPerLine;
    const double along =
        sec.start + sec.headerLength + startInset() + static_cast<double>(line) * linePitch();
    const double across = leadingInset() + static_cast<double>(col) * breadthPitch();
    return frameFromAlongAcross(along, across, itemLength(), itemBreadth());
}

QORect QOCollectionViewFlowLayout::_frameOfSection(QOUInteger section) const {
    if (section >= fSections.size()) return QOZeroRect;
    return frameFromAlongAcross(fSections[section].start, 0, fSections[section].length, fBreadth);
}

QORect QOCollectionViewFlowLayout::_naturalHeaderFrameOfSection(QOUInteger section) const {
    if (section >= fSections.size()) return QOZeroRect;
    return frameFromAlongAcross(fSections[section].start, 0, fSections[section].headerLength, fBreadth);
}

// Needs a section below fSections.size(), since the pinned path indexes directly. For a section
// from 100 to 310 with a header of 30, a visible start of 50 leaves the header at 100, 200 puts it
// at 200, and 300 puts it at 280, where its end meets the next section.
QORect QOCollectionViewFlowLayout::pinnedHeaderFrame(QOUInteger section, QORect visible) const {
    QORect natural = _naturalHeaderFrameOfSection(section);
    if (!fPinHeaders) return natural;
    const Section& sec = fSections[section];
    double visibleStart = 0, visibleEnd = 0;
    alongRangeOfRect(visible, &visibleStart, &visibleEnd);
    // At the top of the visible rectangle while the section shows, pushed by the section's end
    // (where the next header begins).
    double along = std::max(sec.start, visibleStart);
    along = std::min(along, sec.start + sec.length - sec.headerLength);
    // Keeps the header from moving ahead of its section when negative insets make the section
    // shorter than the header.
    along = std::max(along, sec.start);
    return frameFromAlongAcross(along, 0, sec.headerLength, fBreadth);
}

QOCollectionViewLayoutAttributes* QOCollectionViewFlowLayout::itemAttributes(QOUInteger item,
                                                                             QOUInteger section) const {
    QOIndexPath* path = QOIndexPath::indexPathForItem_inSection(static_cast<QOInteger>(item),
                                                                static_cast<QOInteger>(section));
    auto* a = QOCollectionViewLayoutAttributes::layoutAttributesForItemWithIndexPath(path);
    a->setFrame(_frameOfItem_inSection(item, section));
    return a;
}

QOCollectionViewLayoutAttributes* QOCollectionViewFlowLayout::headerAttributes(QOUInteger section,
                                                                               QORect visible) const {
    QOIndexPath* path = QOIndexPath::indexPathForItem_inSection(0, static_cast<QOInteger>(section));
    auto* a = QOCollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind_withIndexPath(
        QOCollectionElementKindSectionHeader, path);
    // The header counts as floating only when pinning has moved it; at rest the clamps return the
    // section's start itself, so the exact comparison holds. The raised z index applies to every
    // header while pinning is on, moved or not.
    const QORect frame = pinnedHeaderFrame(section, visible);
    a->setFrame(frame);
    a->_setFloating(frame != _naturalHeaderFrameOfSection(section));
    a->setZIndex(fPinHeaders ? 10 : 0);
    return a;
}

// Finds the first section whose end lies beyond the offset. With sections ending at 210 and 420,
// offset 209 gives 0, 210 gives 1, and 420 gives 2, the section count, meaning none. Offsets
// before the content give the first section, so callers that care check its start.
QOUInteger QOCollectionViewFlowLayout::sectionAtOffset(double offset) const {
    auto it = std::upper_bound(fSections.begin(), fSections.end(), offset,
                               [](double o, const Section& s) { return o < s.start + s.length; });
    return static_cast<QOUInteger>(it - fSections.begin());
}

QOArray* QOCollectionViewFlowLayout::layoutAttributesForElementsInRect(QORect rect) {
    _prepareIfNeeded();
    QOMutableArray* out = QOMutableArray::mutableArray();
    if (QORectIsEmpty(rect) || fSections.empty()) return out;
    QOCollectionView* view = collectionView();
    // Headers pin to what the view shows, not to the rectangle asked for, which may be larger or
    // lie elsewhere.
    const QORect visible = view ? view->visibleRect() : rect;
    double a0 = 0, a1 = 0;
    alongRangeOfRect(rect, &a0, &a1);
    QOUInteger s = sectionAtOffset(a0);
    // A pinned header of an earlier section can stand inside the rectangle only while its own
    // section does too, so the scan starts at the first section the rectangle meets.
    for (; s < fSections.size() && fSections[s].start < a1; ++s) {
        const Section& sec = fSections[s];
        if (sec.headerLength > 0) {
            QOCollectionViewLayoutAttributes* h = headerAttributes(s, visible);
            if (QOIntersectsRect(h->frame(), rect)) out->addObject(h);
        }
        const QOUInteger laid = _laidOutItemCountInSection(s);
        // Tested after the header is added, so an empty section still shows its header.
        if (laid == 0) continue;
        const double itemsStart = sec.start + sec.headerLength + startInset();
        const double pitch = linePitch();
        const QOUInteger lines = (laid + fPerLine - 1) / fPerLine;
        double first = pitch > 0 ? std::floor((a0 - itemsStart) / pitch) : 0;
        double last = pitch > 0 ? std::floor((a1 - itemsStart) / pitch) : static_cast<double>(lines - 1);
        // Clamped while still a double, because converting a negative double to an unsigned
        // integer is undefined. A range that misses the lines clamps to the nearest one, and the
        // intersection test below drops its items.
        first = std::clamp(first, 0.0, static_cast<double>(lines - 1));
        last = std::clamp(last, 0.0, static_cast<double>(lines - 1));
        for (auto line = static_cast<QOUInteger>(first); line <= static_cast<QOUInteger>(last); ++line)
            for (QOUInteger item = line * fPerLine; item < std::min(laid, (line + 1) * fPerLine); ++item) {
                const QORect frame = _frameOfItem_inSection(item, s);
                if (!QOIntersectsRect(frame, rect)) continue;
                QOCollectionViewLayoutAttributes* a = itemAttributes(item, s);
                out->addObject(a);
            }
    }
    return out;
}

QOCollectionViewLayoutAttributes*
QOCollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(QOIndexPath* path) {
    _prepareIfNeeded();
    if (!path || path->length() < 2) return nullptr;
    // The variables are unsigned, so a negative index wraps to a huge value and fails the bounds
    // check.
    const QOUInteger s = path->section();
    const QOUInteger item = path->item();
    if (s >= fSections.size() || item >= _laidOutItemCountInSection(s)) return nullptr;
    return itemAttributes(item, s);
}

QOCollectionViewLayoutAttributes*
QOCollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind_atIndexPath(const QOString* kind,
                                                                                   QOIndexPath* path) {
    _prepareIfNeeded();
    // A header is named by its section alone, so a path of one index is enough here, where an item
    // needs two.
    if (!path || path->length() < 1 || !kind || !kind->isEqual(QOCollectionElementKindSectionHeader))
        return nullptr;
    const QOUInteger s = path->indexAtPosition(0);
    if (s >= fSections.size() || fSections[s].headerLength <= 0) return nullptr;
    QOCollectionView* view = collectionView();
    return headerAttributes(s, view ? view->visibleRect() : QOZeroRect);
}

// Pinned headers move with every scroll, so any bounds change counts. Otherwise only a new breadth
// matters, since it can change how many items fit on a line; plain scrolling keeps the prepared
// layout.
bool QOCollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(QORect newBounds) {
    const double breadth = vertical() ? newBounds.size.width : newBounds.size.height;
    return fPinHeaders || breadth != fBreadth;
}

// Works the item out from the pitches instead of searching the frames. The checks for a point
// before the items or the leading inset also keep the floored values from being negative when they
// are cast to unsigned.
QOIndexPath* QOCollectionViewFlowLayout::_indexPathForItemAtPoint(QOPoint point) {
    _prepareIfNeeded();
    double along = 0, across = 0;
    alongAcrossOfPoint(point, &along, &across);
    const QOUInteger s = sectionAtOffset(along);
    if (s >= fSections.size() || along < fSections[s].start) return nullptr;
    const Section& sec = fSections[s];
    const double itemsStart = sec.start + sec.headerLength + startInset();
    if (along < itemsStart || linePitch() <= 0) return nullptr;
    const auto line = static_cast<QOUInteger>(std::floor((along - itemsStart) / linePitch()));
    const double bp = breadthPitch();
    if (across < leadingInset() || bp <= 0) return nullptr;
    const auto col = static_cast<QOUInteger>(std::floor((across - leadingInset()) / bp));
    if (col >= fPerLine) return nullptr;
    const QOUInteger item = line * fPerLine + col;
    if (item >= _laidOutItemCountInSection(s)) return nullptr;
    // The pitches include the gaps, so the arithmetic alone would count a gap as part of the item
    // before it. With items 100 wide at a pitch of 120, across 110 gives column 0 but hits
    // nothing.
    if (!QOPointInRect(point, _frameOfItem_inSection(item, s))) return nullptr;
    return QOIndexPath::indexPathForItem_inSection(static_cast<QOInteger>(item), static_cast<QOInteger>(s));
}

QOIndexPath*
QOCollectionViewFlowLayout::_indexPathForItemInDirection_fromIndexPath(QOCollectionViewNavigation direction,
                                                                       QOIndexPath* path) {
    _prepareIfNeeded();
    if (!path || path->length() < 2) return nullptr;
    QOUInteger s = path->section();
    QOUInteger item = path->item();
    if (s >= fSections.size() || item >= _laidOutItemCountInSection(s)) return nullptr;
    // Right to left, the right arrow goes back in layout order.
    if (fRightToLeft && direction == QOCollectionViewNavigationLeft)
        direction = QOCollectionViewNavigationRight;
    else if (fRightToLeft && direction == QOCollectionViewNavigationRight)
        direction = QOCollectionViewNavigationLeft;
    auto make = [](QOUInteger i, QOUInteger sec) {
        return QOIndexPath::indexPathForItem_inSection(static_cast<QOInteger>(i),
                                                       static_cast<QOInteger>(sec));
    };
    // Across lines (up and down in rows, left and right in columns) or along a line.
    const bool acrossLines =
        vertical()
            ? (direction == QOCollectionViewNavigationUp || direction == QOCollectionViewNavigationDown)
            : (direction == QOCollectionViewNavigationLeft || direction == QOCollectionViewNavigationRight);
    // Down and right go forward in both scroll directions; what differs is which of them changes
    // lines. In rows right leads to the next item and down to the next line, in columns the other
    // way round.
    const bool forward =
        direction == QOCollectionViewNavigationDown || direction == QOCollectionViewNavigationRight;
    if (!acrossLines) {
        if (forward) {
            if (item + 1 < _laidOutItemCountInSection(s)) return make(item + 1, s);
            // A step past the last item goes on to the first item of the next section that has
            // any, passing over empty ones.
            for (QOUInteger n = s + 1; n < fSections.size(); ++n)
                if (_laidOutItemCountInSection(n)) return make(0, n);
            return nullptr;
        }
        if (item > 0) return make(item - 1, s);
        // Tests before decrementing, so the unsigned index runs from s - 1 down to 0, and not at
        // all for section 0.
        for (QOUInteger n = s; n-- > 0;)
            if (QOUInteger c = _laidOutItemCountInSection(n)) return make(c - 1, n);
        return nullptr;
    }
    const QOUInteger laid = _laidOutItemCountInSection(s);
    const QOUInteger line = item / fPerLine;
    const QOUInteger col = item % fPerLine;
    const QOUInteger lines = (laid + fPerLine - 1) / fPerLine;
    if (forward) {
        // The nearest item of the next line: the same column, or the last item of a short line.
        if (line + 1 < lines) return make(std::min(item + fPerLine, laid - 1), s);
        for (QOUInteger n = s + 1; n < fSections.size(); ++n)
            if (QOUInteger c = _laidOutItemCountInSection(n)) return make(std::min(col, c - 1), n);
        return nullptr;
    }
    // No clamp is needed going back, because every line before the last is full.
    if (line > 0) return make(item - fPerLine, s);
    for (QOUInteger n = s; n-- > 0;)
        if (QOUInteger c = _laidOutItemCountInSection(n)) {
            // With seven items at three per line the last line starts at 6; coming from column 2
            // aims at 8 and is held to item 6.
            const QOUInteger lastLineStart = (c - 1) / fPerLine * fPerLine;
            return make(std::min(lastLineStart + col, c - 1), n);
        }
    return nullptr;
}
