/*
 * Shows a strip with a truncating label and up to two small buttons, and keeps its text, button
 * title and enabled state observable and bindable. Setters store the new value inside a change
 * notification, then copy it to the subview that shows it. Changes of style, text, title or frame
 * size end in tile(), which decides what is hidden and where the rest goes. drawRect() paints the
 * background and the separator from the style and divider numbers, so a divider change needs a
 * redraw but no layout. The controller is held weakly and is both the binding source and the
 * buttons' target.
 */
#include "Platform/Toolkit/QONavBannerView.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOTextField.h"

#include <algorithm>

QO_DEFINE_CLASS(QONavBannerView, QOView)
QO_PROPERTY("text", text, setText)
QO_PROPERTY("buttonTitle", buttonTitle, setButtonTitle)
QO_PROPERTY("buttonEnabled", isButtonEnabled, setButtonEnabled)
QO_EXPOSED_BINDING("text")
QO_EXPOSED_BINDING("buttonTitle")
QO_EXPOSED_BINDING("buttonEnabled")
QO_END_CLASS

namespace {

constexpr double kTextStyleHeight = 32;
constexpr double kMargin = 12;
constexpr double kGap = 8;

// Each string serves both as the binding's name and as the key path on the controller, so a
// controller must offer these same three keys. The names must match the exposed bindings above.
const QOString* const kBound[] = {QOSTR("text"), QOSTR("buttonTitle"), QOSTR("buttonEnabled")};

QOSel ButtonPressed() {
    return QOSel("buttonPressed:");
}

// Every number except 1 and 4 counts as a text style, so an unlisted style such as 2 also shows
// the text and gets the 32-point height.
bool IsTextStyle(long style) {
    return style != 1 && style != 4;
}

// The button comes back with its action set but no target. Callers must set the target themselves,
// since the controller may be bound before or after the button is made.
QOStrong<QOButton> MakeButton(QOString* title) {
    QOStrong<QOButton> b =
        QOStrong<QOButton>::Adopt(static_cast<QOButton*>((new QOButton)->initWithFrame(QOZeroRect)));
    b->setTitle(title);
    b->setAction(ButtonPressed());
    b->setControlSize(kQOControlSizeSmall);
    return b;
}

} // namespace

QONavBannerView::QONavBannerView() = default;

QONavBannerView::~QONavBannerView() = default;

QONavBannerView* QONavBannerView::initWithFrame(QORect frame) {
    QOView::initWithFrame(frame);
    fText = QOString::emptyString();
    fButtonTitle = QOString::emptyString();
    fTextField = QOTextField::labelWithString(QOString::emptyString());
    fTextField->setLineBreakMode(kQOLineBreakByTruncatingTail);
    fTextField->setFont(QOFont::systemFontOfSize(QOFont::smallSystemFontSize()));
    // tile() tests only fTextField before it uses fButton, so nothing that lays the view out may
    // run between here and the making of fButton.
    addSubview(fTextField.get());
    fButton = MakeButton(QOString::emptyString());
    addSubview(fButton.get());
    tile();
    return this;
}

void QONavBannerView::setBannerStyle(long style) {
    if (fStyle == style) return;
    fStyle = style;
    // The height depends on the style: going from 0 to 1 changes it from 32 to no intrinsic
    // metric, so the old value must be dropped.
    invalidateIntrinsicContentSize();
    tile();
    setNeedsDisplay(true);
}

void QONavBannerView::setDividerPosition(long position) {
    if (fDividerPosition == position) return;
    fDividerPosition = position;
    setNeedsDisplay(true);
}

QOString* QONavBannerView::text() const {
    return fText.get();
}

void QONavBannerView::setText(QOString* text) {
    QOChangeValueForKey(this, QOSTR("text"), [&] {
        // The string is copied, so a caller that later changes its own string does not alter the
        // banner. Null becomes the empty string, which keeps fText non-null for the label.
        fText = text ? QOStrong<QOString>::Adopt(text->copyString())
                     : QOStrong<QOString>(QOString::emptyString());
    });
    fTextField->setStringValue(fText.get());
    setAccessibilityLabel(fText.get());
    tile();
}

QOString* QONavBannerView::buttonTitle() const {
    return fButtonTitle.get();
}

void QONavBannerView::setButtonTitle(QOString* title) {
    QOChangeValueForKey(this, QOSTR("buttonTitle"), [&] {
        fButtonTitle = title ? QOStrong<QOString>::Adopt(title->copyString())
                             : QOStrong<QOString>(QOString::emptyString());
    });
    fButton->setTitle(fButtonTitle.get());
    // The title decides whether the button shows at all: an empty one hides it and gives its room
    // to the text.
    tile();
}

void QONavBannerView::setButtonEnabled(bool enabled) {
    QOChangeValueForKey(this, QOSTR("buttonEnabled"), [&] { fButtonEnabled = enabled; });
    fButton->setEnabled(enabled);
}

void QONavBannerView::bindToController(QOObject* controller) {
    // Old bindings go first, so a second call replaces the controller instead of adding to it.
    // With null, the method stops once the bindings and targets are cleared, and the last shown
    // values stay.
    for (const QOString* key : kBound)
        unbind(key);
    fController = controller;
    fButton->setTarget(controller);
    if (fLearnMore) fLearnMore->setTarget(controller);
    if (!controller) return;
    for (const QOString* key : kBound)
        bind_toObject_withKeyPath_options(key, controller, key, nullptr);
}

QOButton* QONavBannerView::addLearnMoreButtonWithTitle(QOString* title) {
    if (!fLearnMore) {
        fLearnMore = MakeButton(title);
        // A controller bound earlier is picked up here. If none was bound, or it is gone, the weak
        // reference yields null and the target is empty until bindToController() runs.
        fLearnMore->setTarget(fController.lock().get());
        addSubview(fLearnMore.get());
    } else {
        fLearnMore->setTitle(title);
    }
    tile();
    return fLearnMore.get();
}

QOButton* QONavBannerView::learnMoreButton() const {
    return fLearnMore.get();
}

QOTextField* QONavBannerView::textField() const {
    return fTextField.get();
}

QOButton* QONavBannerView::button() const {
    return fButton.get();
}

QOSize QONavBannerView::intrinsicContentSize() const {
    return {QOViewNoIntrinsicMetric, IsTextStyle(fStyle) ? kTextStyleHeight : QOViewNoIntrinsicMetric};
}

void QONavBannerView::setFrameSize(QOSize size) {
    // The base class must store the size first, because tile() reads it back through bounds().
    QOView::setFrameSize(size);
    tile();
}

// Lays the text and the buttons out in reading order: the text from the leading margin, the
// buttons at the trailing edge (the learn-more button before the main one).
void QONavBannerView::tile() {
    // A resize can arrive before initWithFrame() has made the subviews; there is nothing to place
    // then.
    if (!fTextField) return;
    const bool textStyle = IsTextStyle(fStyle);
    const bool showButton = textStyle && fButtonTitle && fButtonTitle->length() > 0;
    const bool showLearnMore = textStyle && fLearnMore;
    fTextField->setHidden(!textStyle);
    fButton->setHidden(!showButton);
    if (fLearnMore) fLearnMore->setHidden(!showLearnMore);
    if (!textStyle) return;

    const QORect b = bounds();
    const bool rtl = userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
    // Positions are measured from the leading edge, then mirrored for right to left.
    auto place = [&](QOView* v, double leading, QOSize s) {
        const double x = rtl ? b.size.width - leading - s.width : leading;
        const double y = std::round((b.size.height - s.height) / 2);
        v->setFrame({{b.origin.x + x, b.origin.y + y}, s});
    };
    // Running edge of the free room, moving inwards. With width 400 and a main button 80 wide it
    // goes from 388 to 308 and, after the gap, 300; a learn-more button 90 wide then takes 210 to
    // 300 and leaves 202. The text may be 202 - 12 = 190 wide. Mirrored, the main button's x is
    // 400 - 308 - 80 = 12.
    double trailing = b.size.width - kMargin;
    auto placeTrailing = [&](QOButton* button) {
        QOSize s = button->sizeThatFits();
        // In a narrow view the button shrinks to the room left, down to zero, rather than crossing
        // the leading margin.
        s.width = std::min(s.width, std::max(0.0, trailing - kMargin));
        trailing -= s.width;
        place(button, trailing, s);
        trailing -= kGap;
    };
    if (showButton) placeTrailing(fButton.get());
    if (showLearnMore) placeTrailing(fLearnMore.get());
    QOSize ts = fTextField->sizeThatFits();
    ts.width = std::max(0.0, std::min(ts.width, trailing - kMargin));
    place(fTextField.get(), kMargin, ts);
}

void QONavBannerView::drawRect(QORect) {
    const QORect b = bounds();
    QOColor* fill = fStyle == 6   ? QOColor::colorWithSRGBRed_green_blue_alpha(0.87, 0.93, 1.0, 1)
                    : fStyle == 0 ? QOColor::colorWithSRGBRed_green_blue_alpha(1.0, 0.96, 0.84, 1)
                                  : QOColor::windowBackgroundColor();
    QOControlSupport::FillRoundedRect(b, 0, fill);
    // Below, "top" really means the edge with the high y. Position 1 in a flipped view gives false
    // and draws at the low y, which is the upper edge there; position 2 in a flipped view gives
    // true and draws at the high y, the lower edge.
    if (fDividerPosition == 1 || fDividerPosition == 2) {
        // Unflipped, the top edge is the high y; a flipped view has it at the low y.
        const bool top = (fDividerPosition == 1) != isFlipped();
        const double y = top ? QORectGetMaxY(b) - 1 : b.origin.y;
        QOControlSupport::FillRoundedRect({{b.origin.x, y}, {b.size.width, 1}}, 0, QOColor::separatorColor());
    }
}
