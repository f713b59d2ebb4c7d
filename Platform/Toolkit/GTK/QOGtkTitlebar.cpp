/*
 * Lays out, hit-tests and paints the title bar of a window, in base coordinates with the origin at
 * the bottom left. The style mask decides whether there is a bar and which buttons it may hold,
 * and the two layout strings decide their side and order. Painting recomputes the button
 * rectangles from the frame size with the same function that a hit test's input comes from, so
 * what is drawn and what is clicked agree as long as both get the same size, style and layout. No
 * state is kept between calls.
 */
#include "Platform/Toolkit/GTK/QOGtkTitlebar.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOWindow.h"

#include <cmath>
#include <cstring>

namespace QOGtk {

namespace {

// Size and gap together set a pitch of 24 points from one button to the next.
constexpr double kButtonSize = 16;
constexpr double kButtonGap = 8;
constexpr double kEdgeInset = 8;

// A letter other than the three known ones is refused, which drops it from the layout without
// leaving a hole.
bool Allowed(char kind, unsigned long style) {
    switch (kind) {
    case 'c':
        return style & QOWindowStyleMaskClosable;
    case 'm':
        return style & QOWindowStyleMaskMiniaturizable;
    case 'x':
        return style & QOWindowStyleMaskResizable;
    default:
        return false;
    }
}

} // namespace

bool HasTitlebar(unsigned long styleMask) {
    return (styleMask & QOWindowStyleMaskTitled) && !(styleMask & QOWindowStyleMaskFullScreen);
}

QORect TitlebarRect(QOSize frameSize, unsigned long styleMask) {
    if (!HasTitlebar(styleMask)) return QOZeroRect;
    // In a frame lower than the standard bar the bar shrinks to the frame's height, which keeps
    // its origin from going below 0.
    const double h = std::min(kQOWindowTitleBarHeight, frameSize.height);
    return {{0, frameSize.height - h}, {frameSize.width, h}};
}

std::vector<TitlebarButton> TitlebarButtons(QOSize frameSize, unsigned long styleMask,
                                            const std::string& left, const std::string& right) {
    std::vector<TitlebarButton> out;
    const QORect bar = TitlebarRect(frameSize, styleMask);
    if (QORectIsEmpty(bar)) return out;
    // Centred and rounded down to a whole point: in a bar 28 high the buttons start 6 above its
    // lower edge.
    const double y = bar.origin.y + std::floor((bar.size.height - kButtonSize) / 2);
    // Buttons on the left start at 8, 32 and 56. The position advances only for those the style
    // allows.
    double x = kEdgeInset;
    for (char kind : left) {
        if (!Allowed(kind, styleMask)) continue;
        out.push_back({kind, {{x, y}, {kButtonSize, kButtonSize}}});
        x += kButtonSize + kButtonGap;
    }
    // The right side in its order, its last button at the right edge.
    std::vector<char> rightKinds;
    for (char kind : right)
        if (Allowed(kind, styleMask)) rightKinds.push_back(kind);
    // The allowed buttons are counted first because the row is placed from its right end. With a
    // width of 400 and two buttons, x is 400 - 8 - 32 - 8 = 352, the second starts at 376 and ends
    // at 392. The test for an empty list keeps the unsigned size() - 1 from wrapping round.
    x = frameSize.width - kEdgeInset - double(rightKinds.size()) * kButtonSize -
        double(rightKinds.empty() ? 0 : rightKinds.size() - 1) * kButtonGap;
    for (char kind : rightKinds) {
        out.push_back({kind, {{x, y}, {kButtonSize, kButtonSize}}});
        x += kButtonSize + kButtonGap;
    }
    return out;
}

// Each rectangle is grown by 3 points a side to make it easier to hit. With a gap of 8 this leaves
// 2 points between neighbours, so the grown areas do not overlap.
char TitlebarButtonAt(const std::vector<TitlebarButton>& buttons, QOPoint point) {
    for (const TitlebarButton& b : buttons)
        if (QOPointInRect(point, QOInsetRect(b.rect, -3, -3))) return b.kind;
    return 0;
}

// A missing setting is treated like an unknown one.
TitlebarAction ParseTitlebarAction(const char* value) {
    if (!value) return TitlebarAction::Nothing;
    if (strcmp(value, "toggle-maximize") == 0) return TitlebarAction::ToggleMaximize;
    if (strcmp(value, "minimize") == 0) return TitlebarAction::Minimize;
    if (strcmp(value, "lower") == 0) return TitlebarAction::Lower;
    if (strcmp(value, "menu") == 0) return TitlebarAction::Menu;
    return TitlebarAction::Nothing;
}

void PaintTitlebar(QOWindow* window, GXContext* context, QORect region, const std::string& left,
                   const std::string& right, char pressed) {
    if (!window || !context) return;
    const QOSize size = window->frame().size;
    const QORect bar = TitlebarRect(size, window->styleMask());
    const QORect clip = QOIntersectionRect(bar, region);
    if (QORectIsEmpty(clip)) return;
    QOCurrentContextScope scope(context, false);
    QOAppearanceDrawingScope appearance(window->effectiveAppearance());
    // Paired with the restore at the end, so the clip does not leak into whatever is drawn into
    // this context next.
    GXContextSaveGState(context);
    GXContextClipToRect(context, clip);
    const bool transparent = window->titlebarAppearsTransparent();
    if (!transparent) {
        QOControlSupport::FillRoundedRect(bar, 0, QOColor::windowBackgroundColor());
        QOControlSupport::FillRoundedRect(bar, 0,
                                          QOColor::quaternaryLabelColor()->colorWithAlphaComponent(0.08));
        if (window->titlebarSeparatorStyle() != QOTitlebarSeparatorStyleNone)
            QOControlSupport::FillRoundedRect({bar.origin, {bar.size.width, 1}}, 0,
                                              QOColor::separatorColor());
    }
    const bool active = window->_hasKeyAppearance();
    const std::vector<TitlebarButton> buttons = TitlebarButtons(size, window->styleMask(), left, right);
    // The title, centred between the buttons.
    if (QOString* title = window->title(); title && title->length()) {
        QOTextAttributes a;
        a.font = QOFont::boldSystemFontOfSize(QOFont::systemFontSize());
        a.foregroundColor = active ? QOColor::labelColor() : QOColor::secondaryLabelColor();
        a.lineBreakMode = kQOLineBreakByTruncatingTail;
        double minX = kEdgeInset, maxX = size.width - kEdgeInset;
        for (const TitlebarButton& b : buttons) {
            // A button belongs to the side its left edge is on, and narrows the title's room from
            // there.
            if (b.rect.origin.x < size.width / 2)
                minX = std::max(minX, QORectGetMaxX(b.rect) + kButtonGap);
            else
                maxX = std::min(maxX, b.rect.origin.x - kButtonGap);
        }
        const std::string text = title->utf8();
        const QOSize ts = QOTextSizeWithAttributes(text, a);
        // The title stays centred in the window, so the tighter side sets the room for both. With
        // a width of 400 and buttons from 352 on the right, maxX is 344 and minX 8. The smaller
        // half is 144, so the title gets 288. The lower bound of 0 covers windows where the
        // buttons reach the middle.
        const double avail = std::max(0.0, std::min(maxX - size.width / 2, size.width / 2 - minX) * 2);
        const double w = std::min(ts.width, avail);
        const double x = std::floor((size.width - w) / 2);
        const double y = bar.origin.y + std::floor((bar.size.height - ts.height) / 2);
        // The width is rounded up so that a fraction of a point lost does not truncate a title
        // that fits.
        QOTextDrawInRect(text, {{x, y}, {std::ceil(w), ts.height}}, a);
    }
    for (const TitlebarButton& b : buttons) {
        QOColor* fill =
            QOColor::quaternaryLabelColor()->colorWithAlphaComponent(b.kind == pressed ? 0.5 : 0.2);
        QOControlSupport::FillRoundedRect(b.rect, kButtonSize / 2, fill);
        // Keeps the stroke colour and line width set for one button from carrying over to the
        // next.
        GXContextSaveGState(context);
        const QOColor* ink = active ? QOColor::labelColor() : QOColor::secondaryLabelColor();
        ink->setStroke();
        GXContextSetLineWidth(context, 1.25);
        const double cx = QORectGetMidX(b.rect), cy = QORectGetMidY(b.rect), r = 3.5;
        if (b.kind == 'c') {
            GXContextMoveToPoint(context, cx - r, cy - r);
            GXContextAddLineToPoint(context, cx + r, cy + r);
            GXContextMoveToPoint(context, cx - r, cy + r);
            GXContextAddLineToPoint(context, cx + r, cy - r);
        } else if (b.kind == 'm') {
            // The y axis points up, so this puts the minimise line near the bottom of the button's
            // glyph.
            GXContextMoveToPoint(context, cx - r, cy - r + 0.5);
            GXContextAddLineToPoint(context, cx + r, cy - r + 0.5);
        } else {
            // TitlebarButtons lets through no letters but the three known ones, so what remains
            // here is maximise.
            GXContextAddRect(context, {{cx - r, cy - r}, {2 * r, 2 * r}});
        }
        GXContextStrokePath(context);
        GXContextRestoreGState(context);
    }
    GXContextRestoreGState(context);
}

} // namespace QOGtk
