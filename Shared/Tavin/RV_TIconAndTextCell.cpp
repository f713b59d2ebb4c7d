/*
 * Places an icon ahead of a cell's text, draws it and decides which clicks count as hits on the
 * cell's content. imageRectForBounds holds the shared geometry: title layout, icon drawing and hit
 * testing each start from it, so a change there moves them together. The text itself is left to
 * the margined base cell, which is handed a title rectangle already shortened by the icon and its
 * gap. With the icon switched off, text layout and sizing are the base's own.
 */
#include "Shared/Tavin/RV_TIconAndTextCell.h"

#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/Tavin/StSaveQOContextState.h"
#include "Shared/Tavin/TDrawingUtils.h"
#include "Shared/Tavin/TImageUtilities.h"

#include <algorithm>
#include <cmath>

QO_DEFINE_CLASS(RV_TIconAndTextCell, RV_TMarginedTextCell)
QO_END_CLASS

namespace {

// The intercell spacing of a control view that has one (a table), asked by key so that any view
// may answer; zero otherwise.
QOSize IntercellSpacingOfView(QOView* view) {
    // The property is looked up on the class before its value is fetched, so a view without that
    // key is not asked for it. A value that is no QOValue also counts as zero.
    if (!view || !qo_kvc::FindProperty(view->qoClass(), "intercellSpacing")) return {};
    auto* value = qo_cast<QOValue>(view->valueForKey(QOSTR("intercellSpacing")));
    return value ? value->sizeValue() : QOSize{};
}

} // namespace

void RV_TIconAndTextCell::initCommon() {
    RV_TMarginedTextCell::initCommon();
    if (isRightToLeft())
        _rightMargin = 10;
    else
        _leftMargin = 10;
}

void RV_TIconAndTextCell::copySettingsInto(QOCell* other) const {
    RV_TMarginedTextCell::copySettingsInto(other);
    // A cell of another class takes the base's settings only.
    if (auto* o = qo_cast<RV_TIconAndTextCell>(other)) {
        o->_icon = _icon;
        o->iconSize_ = iconSize_;
        o->iconToTextSpacing_ = iconToTextSpacing_;
        o->showIcon_ = showIcon_;
    }
}

QORect RV_TIconAndTextCell::imageRectForBounds(QORect bounds) const {
    if (!showIcon_) return QORect{};
    // The left edge is held within the bounds and the width cannot fall below zero, so a cell
    // narrower than its margins ends at the empty test below.
    const double x = std::min(bounds.origin.x + _leftMargin, bounds.origin.x + bounds.size.width);
    const double w = std::max(bounds.size.width - (_leftMargin + _rightMargin), 0.0);
    if (QORectIsEmpty(QORect{{x, bounds.origin.y}, {w, bounds.size.height}})) return QORect{};
    // With bounds 100 by 20 at the origin, a left margin of 10 and no right margin, a 16 by 16
    // icon lands at x 10, and at y 2 when centred.
    QORect icon{{x, bounds.origin.y},
                {std::min(w, iconSize_.width), std::min(bounds.size.height, iconSize_.height)}};
    if (_centerVertically) icon.origin.y += (bounds.size.height - icon.size.height) / 2;
    if (isRightToLeft()) icon.origin.x = x + w - icon.size.width;
    return icon;
}

QORect RV_TIconAndTextCell::titleRectForBounds(QORect bounds) const {
    QORect rect = bounds;
    if (showIcon_) {
        // The shift leaves out the margin, because the base still lays out its title inside the
        // shortened rectangle. A 16-point icon and a gap of 4 take 20 from the width; right to
        // left, the origin stays and the room is lost at the right, where the icon sits.
        const double shift = imageRectForBounds(bounds).size.width + iconToTextSpacing_;
        rect.size.width = std::max(bounds.size.width - shift, 0.0);
        if (!isRightToLeft())
            rect.origin.x = std::min(bounds.origin.x + shift, bounds.origin.x + rect.size.width);
    }
    return RV_TMarginedTextCell::titleRectForBounds(rect);
}

QOSize RV_TIconAndTextCell::cellSizeForBounds(QORect bounds) const {
    QOSize size = RV_TMarginedTextCell::cellSizeForBounds(bounds);
    if (showIcon_) {
        // Text 50 wide needs 50 + 16 + 4 = 70 points, and bounds 60 wide cut that to 60.
        size.width = std::min(size.width + iconSize_.width + iconToTextSpacing_, bounds.size.width);
        size.height = std::min(size.height, bounds.size.height);
    }
    return size;
}

void RV_TIconAndTextCell::drawInteriorWithFrame_inView(QORect frame, QOView* view) {
    if (_leftMargin + _rightMargin > frame.size.width) return;
    if (showIcon_) drawIconWithFrame(frame);
    RV_TMarginedTextCell::drawInteriorWithFrame_inView(frame, view);
}

void RV_TIconAndTextCell::drawIconWithFrame(QORect frame) {
    QOGraphicsContext* context = QOGraphicsContext::currentContext();
    if (!_icon || !context) return;
    const QORect rect = imageRectForBounds(frame);
    if (QORectIsEmpty(rect)) return;
    // The greyed look needs both conditions; a disabled cell that does not grey its text shows its
    // normal icon.
    if (!isEnabled() && _drawGrayTextWhenDisabled) {
        DrawDisabledIcon(_icon.CreateQOImage(), rect, QORect{}, true, true);
        return;
    }
    // The icon draws into a user space that runs downwards.
    StSaveQOContextState saved(context);
    if (!context->isFlipped()) FlipContext(context->GXContext(), rect);
    _icon.Draw(context->GXContext(), rect, 0, 0, 0);
}

void RV_TIconAndTextCell::drawWithExpansionFrame_inView(QORect frame, QOView*) {
    QOAttributedString* text = attributedStringValue();
    if (!text) return;
    const QOSize size = text->size();
    text->drawAtPoint({frame.origin.x + (frame.size.width - size.width) / 2, frame.origin.y});
}

QOColor* RV_TIconAndTextCell::highlightColorWithFrame_inView(QORect, QOView*) {
    return nullptr;
}

QOCellHitResult RV_TIconAndTextCell::hitTestForEvent_inRect_ofView(QOEvent* event, QORect frame,
                                                                   QOView* view) {
    const QOSize spacing = IntercellSpacingOfView(view);
    // A spacing of 5 moves the origin back by 2 and adds 5 to the height, so the frame gains 2
    // points on one side and 3 on the other.
    if (spacing.height != 0) {
        frame.origin.y -= std::floor(spacing.height / 2);
        frame.size.height += spacing.height;
    }
    const QOCellHitResult result = RV_TMarginedTextCell::hitTestForEvent_inRect_ofView(event, frame, view);
    // The trackable bit alone does not count as a hit, so only a result with some other bit set is
    // final here.
    if ((result & ~QOUInteger(QOCellHitTrackableArea)) != 0 || !showIcon_ || !event || !view) return result;
    QORect icon = imageRectForBounds(frame);
    if (QORectIsEmpty(icon)) return result;
    // With the default gap of 4 the zone grows by 7 points towards the text, from 16 to 23 wide.
    // Right to left the text lies to the left, so the origin moves as well. The zone then takes
    // the full height of the grown frame.
    const double extra = iconToTextSpacing_ + 3;
    if (isRightToLeft()) icon.origin.x -= extra;
    icon.size.width += extra;
    icon.origin.y = frame.origin.y;
    icon.size.height = frame.size.height;
    const QOPoint point = view->convertPoint_fromView(event->locationInWindow(), nullptr);
    if (QOMouseInRect(point, icon, view->isFlipped())) return QOCellHitContentArea;
    return result;
}
