/*
 * Shows a server's icon, name, status and two buttons in one row, and fills them from state kept
 * in a controller. The view does layout and drawing; the controller holds the values and builds
 * the view in loadView(). A new name or icon goes to the view at once, but the connection state,
 * user name, disc flags and farplate flag are merely stored. After changing those, call
 * updateStatus(), which picks the status text and the button title and lays the row out again.
 * After hiding or showing a button, call sizeToFit() or the view's tile().
 */
#include "Platform/Toolkit/QONavSharedServerViewController.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOImageView.h"
#include "Platform/Toolkit/QOTextField.h"

#include <algorithm>
#include <cmath>
#include <string>

QO_DEFINE_CLASS(QONavSharedServerView, QOView)
QO_END_CLASS

QO_DEFINE_CLASS(QONavSharedServerViewController, QOViewController)
QO_METHOD(loadView, "loadView")
QO_END_CLASS

namespace {

// Gives null for a missing view or one of another class, so callers need a single null test before
// using the server view's own methods.
QONavSharedServerView* AsServerView(QOView* view) {
    return view && view->isKindOfClass(QONavSharedServerView::Class())
               ? static_cast<QONavSharedServerView*>(view)
               : nullptr;
}

constexpr double kServerBannerHeight = 48;
constexpr double kServerHeaderHeight = 40;
constexpr double kServerMargin = 12;
constexpr double kServerGap = 8;

QOString* ServerText(const char* key) {
    QOString* k = QOString::stringWithUTF8String(key);
    // The key is also passed as the default value, so a key with no entry in the table shows up as
    // the key itself instead of an empty label.
    return QOBundle::libraryBundle()->localizedStringForKey_value_table(k, k, QOSTR("Toolkit"));
}

// The table's text for `key` with its "%@" replaced by `value` (plain text, never a format).
QOString* ServerTextWith(const char* key, QOString* value) {
    std::string text = ServerText(key)->utf8();
    const size_t at = text.find("%@");
    // Just the first placeholder is replaced: "As %@" with "Ann" gives "As Ann". A text without
    // one is returned unchanged, and a null value is inserted as nothing. A percent sign inside
    // the value stays as typed, since no formatting takes place.
    if (at != std::string::npos) text.replace(at, 2, value ? value->utf8() : std::string());
    return QOString::stringWithUTF8String(text.c_str());
}

// Neither target nor action is set here; whoever uses the buttons connects them through the
// controller's accessors.
QOStrong<QOButton> MakeServerButton(QOString* title) {
    QOStrong<QOButton> b =
        QOStrong<QOButton>::Adopt(static_cast<QOButton*>((new QOButton)->initWithFrame(QOZeroRect)));
    b->setTitle(title);
    b->setControlSize(kQOControlSizeSmall);
    return b;
}

} // namespace

// -- QONavSharedServerView

QONavSharedServerView::QONavSharedServerView() = default;

QONavSharedServerView::~QONavSharedServerView() = default;

QONavSharedServerView* QONavSharedServerView::initWithFrame(QORect frame) {
    QOView::initWithFrame(frame);
    fIcon =
        QOStrong<QOImageView>::Adopt(static_cast<QOImageView*>((new QOImageView)->initWithFrame(QOZeroRect)));
    fIcon->setImageScaling(QOImageScaleProportionallyUpOrDown);
    addSubview(fIcon.get());
    fName = QOTextField::labelWithString(QOString::emptyString());
    fName->setLineBreakMode(kQOLineBreakByTruncatingTail);
    fName->setFont(QOFont::boldSystemFontOfSize(QOFont::systemFontSize()));
    addSubview(fName.get());
    fStatus = QOTextField::labelWithString(QOString::emptyString());
    fStatus->setLineBreakMode(kQOLineBreakByTruncatingTail);
    fStatus->setFont(QOFont::systemFontOfSize(QOFont::smallSystemFontSize()));
    fStatus->setTextColor(QOColor::secondaryLabelColor());
    addSubview(fStatus.get());
    fShareScreen = MakeServerButton(ServerText("SharedServerShareScreen"));
    addSubview(fShareScreen.get());
    // This button must be made last. tile() takes a non-null fConnectAs as the sign that all the
    // subviews exist.
    fConnectAs = MakeServerButton(ServerText("SharedServerConnectAs"));
    addSubview(fConnectAs.get());
    tile();
    return this;
}

QOImageView* QONavSharedServerView::iconView() const {
    return fIcon.get();
}
QOTextField* QONavSharedServerView::nameField() const {
    return fName.get();
}
QOTextField* QONavSharedServerView::statusField() const {
    return fStatus.get();
}
QOButton* QONavSharedServerView::connectAsButton() const {
    return fConnectAs.get();
}
QOButton* QONavSharedServerView::shareScreenButton() const {
    return fShareScreen.get();
}

void QONavSharedServerView::setHeaderForm(bool header) {
    if (fHeader == header) return;
    fHeader = header;
    // The two forms differ in height (48 or 40) and in background, hence the new measurement,
    // layout and redraw.
    invalidateIntrinsicContentSize();
    tile();
    setNeedsDisplay(true);
}

QOSize QONavSharedServerView::intrinsicContentSize() const {
    return {QOViewNoIntrinsicMetric, fHeader ? kServerHeaderHeight : kServerBannerHeight};
}

void QONavSharedServerView::setFrameSize(QOSize size) {
    // The base class stores the size before tile() reads it through bounds().
    QOView::setFrameSize(size);
    tile();
}

// Positions are measured from the leading edge, then mirrored for right to left; the name sits
// over the status line, both beside the icon.
void QONavSharedServerView::tile() {
    if (!fConnectAs) return;
    const QORect b = bounds();
    const bool rtl = userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
    auto place = [&](QOView* v, double leading, double y, QOSize s) {
        const double x = rtl ? b.size.width - leading - s.width : leading;
        v->setFrame({{b.origin.x + x, b.origin.y + y}, s});
    };
    // The icon is a square that follows the view's height with 4 points above and below: 40 in the
    // 48-point banner, 32 in the 40-point header. The clamp matters at creation, when the height
    // is zero and the side would be negative.
    const double iconSide = std::max(0.0, b.size.height - 8);
    place(fIcon.get(), kServerMargin, std::round((b.size.height - iconSide) / 2), {iconSide, iconSide});

    // Right limit of the free room. With width 500 and height 48, the text starts at 12 + 40 + 8 =
    // 60. A connect-as button 90 wide takes 398 to 488, and a share-screen button 100 wide takes
    // 290 to 390. That leaves the edge at 282 and 222 points for the text.
    double trailing = b.size.width - kServerMargin;
    const double textLeading = kServerMargin + iconSide + kServerGap;
    // List order is placement order from the trailing edge inwards, so the first button ends up
    // outermost. Hidden buttons are skipped along with their gap.
    for (QOButton* button : {fConnectAs.get(), fShareScreen.get()}) {
        if (button->isHidden()) continue;
        QOSize s = button->sizeThatFits();
        s.width = std::min(s.width, std::max(0.0, trailing - textLeading));
        trailing -= s.width;
        place(button, trailing, std::round((b.size.height - s.height) / 2), s);
        trailing -= kServerGap;
    }
    const double textWidth = std::max(0.0, trailing - textLeading);
    QOSize ns = fName->sizeThatFits();
    QOSize ss = fStatus->sizeThatFits();
    ns.width = std::min(ns.width, textWidth);
    ss.width = std::min(ss.width, textWidth);
    // Centres the two lines as one block. With heights 17 and 14 in 48 points, top is 8.5 rounded
    // to 9. Unflipped, the name's y is 48 - 9 - 17 = 22 and the status line's is 22 - 14 = 8;
    // flipped, they are 9 and 26.
    const double top = std::round((b.size.height - ns.height - ss.height) / 2);
    // The name is the upper line: the high y unless the view is flipped.
    const double nameY = isFlipped() ? top : b.size.height - top - ns.height;
    const double statusY = isFlipped() ? top + ns.height : nameY - ss.height;
    place(fName.get(), textLeading, nameY, ns);
    place(fStatus.get(), textLeading, statusY, ss);
}

void QONavSharedServerView::drawRect(QORect) {
    const QORect b = bounds();
    QOColor* fill = fHeader ? QOColor::windowBackgroundColor()
                            : QOColor::colorWithSRGBRed_green_blue_alpha(0.90, 0.92, 0.95, 1);
    QOControlSupport::FillRoundedRect(b, 0, fill);
    // A separator along the bottom edge.
    const double y = isFlipped() ? QORectGetMaxY(b) - 1 : b.origin.y;
    QOControlSupport::FillRoundedRect({{b.origin.x, y}, {b.size.width, 1}}, 0, QOColor::separatorColor());
}

// -- QONavSharedServerViewController

QONavSharedServerViewController::~QONavSharedServerViewController() = default;

QONavSharedServerViewController* QONavSharedServerViewController::initAsSharedServerBannerView() {
    // The form is chosen before the common initialiser runs, because loadView() reads it when it
    // builds the view.
    fHeaderForm = false;
    if (!initWithNibName_bundle(nullptr, nullptr)) return nullptr;
    return this;
}

QONavSharedServerViewController* QONavSharedServerViewController::initAsSharedServerView() {
    fHeaderForm = true;
    if (!initWithNibName_bundle(nullptr, nullptr)) return nullptr;
    return this;
}

void QONavSharedServerViewController::loadView() {
    QOStrong<QONavSharedServerView> view = QOStrong<QONavSharedServerView>::Adopt(
        static_cast<QONavSharedServerView*>((new QONavSharedServerView)->initWithFrame(QOZeroRect)));
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->setHeaderForm(fHeaderForm);
    // The view must be installed before updateStatus(), which reaches it through view(); that
    // accessor loads a view when there is none yet.
    setView(view.get());
    view->nameField()->setStringValue(fServerName ? fServerName.get() : QOString::emptyString());
    view->iconView()->setImage(fServerIcon.get());
    updateStatus();
}

// Going through view() means that a call may load the view as a side effect.
QONavSharedServerView* QONavSharedServerViewController::serverView() {
    return AsServerView(view());
}

void QONavSharedServerViewController::setFarplate(bool farplate) {
    // Stored without touching the view; the disc or server wording appears at the next
    // updateStatus().
    fFarplate = farplate;
}

QOString* QONavSharedServerViewController::serverName() const {
    return fServerName ? fServerName.get() : QOString::emptyString();
}

void QONavSharedServerViewController::setServerName(QOString* name) {
    // The name is stored before serverView() is called, since that call may run loadView(), which
    // reads fServerName. A null name is kept as null and read back as the empty string.
    fServerName = name ? QOStrong<QOString>::Adopt(name->copyString()) : QOStrong<QOString>();
    if (QONavSharedServerView* v = serverView()) {
        v->nameField()->setStringValue(serverName());
        v->setAccessibilityLabel(serverName());
        v->tile();
    }
}

QOImage* QONavSharedServerViewController::serverIcon() const {
    return fServerIcon.get();
}

void QONavSharedServerViewController::setServerIcon(QOImage* icon) {
    fServerIcon = icon;
    // No layout is needed: the icon's frame comes from the view's height, not from the image.
    if (QONavSharedServerView* v = serverView()) v->iconView()->setImage(icon);
}

QOString* QONavSharedServerViewController::userName() const {
    return fUserName ? fUserName.get() : QOString::emptyString();
}

void QONavSharedServerViewController::setUserName(QOString* name) {
    // The name is copied but not shown yet. It matters in connection state 4 of a server, at the
    // next updateStatus().
    fUserName = name ? QOStrong<QOString>::Adopt(name->copyString()) : QOStrong<QOString>();
}

void QONavSharedServerViewController::updateStatus() {
    QONavSharedServerView* v = serverView();
    if (!v) return;
    QOString* status = nullptr;
    QOString* title = nullptr;
    if (fFarplate) {
        // Use takes precedence over waiting: with both flags set the status says the disc is in
        // use.
        status = ServerText(fUsingDisc        ? "RemoteDiscInUse"
                            : fWaitingForDisc ? "RemoteDiscWaiting"
                                              : "RemoteDiscAvailable");
        // For a disc, states 3 and 4 both offer to disconnect. For a server below, just state 4
        // does; a guest in state 3 keeps the connect-as title.
        const bool connected = fConnectionState == 3 || fConnectionState == 4;
        title = ServerText(connected ? "SharedServerDisconnect" : "RemoteDiscAskToUse");
    } else {
        const bool named = fUserName && fUserName->length() > 0;
        // State 4 without a user name falls through to the plain connected text, as does any other
        // number, such as 1.
        status = fConnectionState == 0            ? ServerText("SharedServerNotConnected")
                 : fConnectionState == 3          ? ServerText("SharedServerConnectedAsGuest")
                 : fConnectionState == 4 && named ? ServerTextWith("SharedServerConnectedAs", fUserName.get())
                                                  : ServerText("SharedServerConnected");
        title = ServerText(fConnectionState == 4 ? "SharedServerDisconnect" : "SharedServerConnectAs");
    }
    v->statusField()->setStringValue(status);
    v->connectAsButton()->setTitle(title);
    // New texts have new widths, so the button and the room left for the labels must be worked out
    // again.
    v->tile();
}

QOString* QONavSharedServerViewController::statusText() const {
    // Uses viewIfLoaded(), so asking for the text does not build the view; before loading, the
    // answer is the empty string.
    QONavSharedServerView* v = AsServerView(viewIfLoaded());
    return v ? v->statusField()->stringValue() : QOString::emptyString();
}

QOButton* QONavSharedServerViewController::connectAsButton() {
    // Loads the view if needed, so a subclass can set up the button early. Null comes back when
    // the view is of another class.
    QONavSharedServerView* v = serverView();
    return v ? v->connectAsButton() : nullptr;
}

QOButton* QONavSharedServerViewController::shareScreenButton() {
    QONavSharedServerView* v = serverView();
    return v ? v->shareScreenButton() : nullptr;
}

void QONavSharedServerViewController::sizeToFit() {
    QONavSharedServerView* v = serverView();
    if (!v) return;
    v->invalidateIntrinsicContentSize();
    QORect f = v->frame();
    // Only the height changes, to 48 or 40 by form; the width and origin stay.
    f.size.height = v->intrinsicContentSize().height;
    v->setFrameSize(f.size);
    v->tile();
    v->setNeedsDisplay(true);
}
