/*
 * Lays out and draws a box around one content view, or a bare separator line. The title's
 * rectangle and the content's rectangle are both derived from the current bounds on demand, so
 * nothing about the geometry is cached. Setters that affect the geometry run tileContent, which
 * gives the content view its new frame, and those that affect looks ask for a redraw. Drawing uses
 * the same title rectangle as the layout, so the two agree. The content view is held by the view
 * tree, and the box's pointer to it is cleared as soon as it leaves.
 */
#include "Platform/Toolkit/QOBox.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Toolkit/QOControlSupport.h"

#include <algorithm>

QO_DEFINE_CLASS(QOBox, QOView)
QO_END_CLASS

QOBox::QOBox() = default;

QOBox::~QOBox() = default;

QOBox* QOBox::initWithFrame(QORect frame) {
    QOView::initWithFrame(frame);
    fTitle = QOSTR("Title");
    auto content = QOStrong<QOView>::Adopt((new QOView)->initWithFrame(QOZeroRect));
    setContentView(content);
    return this;
}

void QOBox::setBoxType(QOBoxType type) {
    fBoxType = type;
    invalidateIntrinsicContentSize();
    tileContent();
    setNeedsDisplay(true);
}

void QOBox::setTitle(QOString* title) {
    fTitle = title ? title : QOString::emptyString();
    tileContent();
    setNeedsDisplay(true);
}

void QOBox::setTitlePosition(QOTitlePosition position) {
    fTitlePosition = position;
    tileContent();
    setNeedsDisplay(true);
}

QOFont* QOBox::titleFont() const {
    return fTitleFont ? fTitleFont.get() : QOFont::systemFontOfSize(QOFont::smallSystemFontSize());
}

void QOBox::setTitleFont(QOFont* font) {
    fTitleFont = font;
    tileContent();
}

QORect QOBox::titleRect() const {
    if (fBoxType == QOBoxSeparator || fTitlePosition == QONoTitle || !fTitle || !fTitle->length())
        return QOZeroRect;
    QOTextAttributes a;
    a.font = titleFont();
    QOSize s = QOTextSizeWithAttributes(fTitle->utf8(), a);
    QORect b = bounds();
    // Positions 1 to 3 put the title at the top edge, 4 to 6 at the bottom one. In an unflipped
    // box 100 high a title 14 high starts at y 86 for the top and 0 for the bottom.
    bool top = fTitlePosition <= QOBelowTop;
    // Unflipped: the top edge is the high y.
    double y = top == !isFlipped() ? QORectGetMaxY(b) - s.height : b.origin.y;
    return {{b.origin.x + 8, y}, s};
}

QOColor* QOBox::borderColor() const {
    return fBorderColor ? fBorderColor.get() : QOColor::separatorColor();
}
void QOBox::setBorderColor(QOColor* color) {
    fBorderColor = color;
    setNeedsDisplay(true);
}
QOColor* QOBox::fillColor() const {
    return fFillColor ? fFillColor.get() : QOColor::clearColor();
}
void QOBox::setFillColor(QOColor* color) {
    fFillColor = color;
    setNeedsDisplay(true);
}
void QOBox::setBorderWidth(double width) {
    fBorderWidth = std::max(0.0, width);
    tileContent();
    setNeedsDisplay(true);
}
void QOBox::setCornerRadius(double radius) {
    fCornerRadius = std::max(0.0, radius);
    setNeedsDisplay(true);
}
void QOBox::setTransparent(bool v) {
    fTransparent = v;
    setNeedsDisplay(true);
}

void QOBox::setContentView(QOView* view) {
    if (view == fContentView) return;
    if (fContentView) {
        // The local holder keeps the old view alive through its removal. The pointer is cleared
        // first, so willRemoveSubview finds no match while the swap is under way.
        QOStrong<QOView> old(fContentView);
        fContentView = nullptr;
        old->removeFromSuperview();
    }
    if (view) {
        addSubview(view);
        fContentView = view;
    }
    tileContent();
}

void QOBox::willRemoveSubview(QOView* subview) {
    QOView::willRemoveSubview(subview);
    if (subview && subview == fContentView) fContentView = nullptr;
}

void QOBox::setContentViewMargins(QOSize margins) {
    fMargins = margins;
    tileContent();
}

QORect QOBox::_contentRect() const {
    QORect b = bounds();
    if (fBoxType == QOBoxSeparator) return QOZeroRect;
    // A box that is not custom counts a border of 1, the width drawRect strokes it with, whatever
    // fBorderWidth holds.
    double border = fBoxType == QOBoxCustom ? fBorderWidth : 1;
    QORect r = QOInsetRect(b, border + fMargins.width, border + fMargins.height);
    QORect title = titleRect();
    if (!QORectIsEmpty(title)) {
        bool top = fTitlePosition <= QOBelowTop;
        r.size.height -= title.size.height;
        // The origin moves only when the title lies at the low y edge. A primary box of 100 by 60
        // with margins of 5 insets by 6 to 88 by 48; a title 14 high leaves 34, starting at y 6
        // unflipped or y 20 flipped.
        if (top == isFlipped()) r.origin.y += title.size.height;
    }
    r.size.width = std::max(0.0, r.size.width);
    r.size.height = std::max(0.0, r.size.height);
    return r;
}

void QOBox::tileContent() {
    if (fContentView) fContentView->setFrame(_contentRect());
}

void QOBox::setFrameFromContentFrame(QORect contentFrame) {
    QORect inner = _contentRect();
    QORect b = bounds();
    // The difference between bounds and content rectangle is what border, margins and title take
    // up. In a 100 by 60 box with a 14 high title that is 12 by 26, which is added to the wanted
    // content size.
    double dw = b.size.width - inner.size.width, dh = b.size.height - inner.size.height;
    setFrame({{contentFrame.origin.x - (inner.origin.x - b.origin.x),
               contentFrame.origin.y - (inner.origin.y - b.origin.y)},
              {contentFrame.size.width + dw, contentFrame.size.height + dh}});
}

void QOBox::sizeToFit() {
    if (!fContentView) return;
    QORect united = QOZeroRect;
    for (QOView* v : fContentView->_subviews())
        united = QOUnionRect(united, v->frame());
    QORect content = fContentView->frame();
    content.size = united.size;
    setFrameFromContentFrame(content);
}

QOSize QOBox::intrinsicContentSize() const {
    if (fBoxType == QOBoxSeparator) {
        QOSize s = frame().size;
        // The frame's shape decides the direction of a separator, and a square counts as
        // horizontal, here and in drawRect alike.
        if (s.width >= s.height) return {QOViewNoIntrinsicMetric, 1};
        return {1, QOViewNoIntrinsicMetric};
    }
    return {QOViewNoIntrinsicMetric, QOViewNoIntrinsicMetric};
}

void QOBox::setFrameSize(QOSize size) {
    QOView::setFrameSize(size);
    tileContent();
}

void QOBox::resizeSubviewsWithOldSize(QOSize) {
    tileContent();
}

void QOBox::drawRect(QORect) {
    if (fTransparent) return;
    QORect b = bounds();
    if (fBoxType == QOBoxSeparator) {
        QORect line = b.size.width >= b.size.height
                          ? QORect{{b.origin.x, b.origin.y + (b.size.height - 1) / 2}, {b.size.width, 1}}
                          : QORect{{b.origin.x + (b.size.width - 1) / 2, b.origin.y}, {1, b.size.height}};
        QOControlSupport::FillRoundedRect(line, 0, QOColor::separatorColor());
        return;
    }
    QORect frame = b;
    QORect title = titleRect();
    if (!QORectIsEmpty(title)) {
        bool top = fTitlePosition <= QOBelowTop;
        // The border runs through the middle of the title: a title 14 high takes 7 off the frame,
        // at the edge where the title stands.
        frame.size.height -= title.size.height / 2;
        if (top == isFlipped()) frame.origin.y += title.size.height / 2;
    }
    if (fBoxType == QOBoxCustom) {
        QOControlSupport::FillRoundedRect(frame, fCornerRadius, fillColor());
        QOControlSupport::StrokeRoundedRect(frame, fCornerRadius, fBorderWidth, borderColor());
    } else {
        QOControlSupport::FillRoundedRect(frame, 5,
                                          QOColor::quaternaryLabelColor()->colorWithAlphaComponent(0.05));
        QOControlSupport::StrokeRoundedRect(frame, 5, 1, QOColor::separatorColor());
    }
    if (!QORectIsEmpty(title)) {
        QOTextAttributes a;
        a.font = titleFont();
        QOTextDrawInRect(fTitle->utf8(), title, a);
    }
}
