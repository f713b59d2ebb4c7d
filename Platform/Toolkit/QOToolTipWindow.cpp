/*
 * Shows one tool tip at a time, driven by the events passed to `NoteEvent`. A mouse move finds the
 * tip text under the pointer, stores it with its view, window and screen point in a single
 * controller, and starts a one-shot timer. When the timer fires, the controller builds the tip
 * window from that stored state and attaches it to the window the pointer was in. `Hide` and the
 * events that end a tip go through the controller's `hide`, which clears pending and shown state
 * together.
 */
#include "Platform/Toolkit/QOToolTipWindow.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOBackend.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenuWindow.h"

#include <cmath>

namespace {

constexpr double kPadX = 6, kPadY = 3;
constexpr double kBelowPointer = 20; // the tip's top below the pointer
constexpr double kMaxWidth = 360;

QOTextAttributes TipAttributes() {
    QOTextAttributes a;
    a.font = QOFont::systemFontOfSize(QOFont::smallSystemFontSize());
    a.foregroundColor = QOColor::labelColor();
    return a;
}

class QOToolTipView : public QOView {
    QO_CLASS(QOToolTipView, QOView)
public:
    QOStrong<QOString> text;
    bool isFlipped() const override { return true; }
    void drawRect(QORect) override {
        const QORect b = bounds();
        QOControlSupport::FillRoundedRect(b, 0, QOColor::controlBackgroundColor());
        // The half-unit inset keeps the whole 1-wide stroke inside the bounds; centred on the
        // edge, its outer half would fall outside.
        QOControlSupport::StrokeRoundedRect(QOInsetRect(b, 0.5, 0.5), 0, 1, QOColor::separatorColor());
        if (text) QOTextDrawInRect(text->utf8(), QOInsetRect(b, kPadX, kPadY), TipAttributes());
    }
};

// The pending and shown tip, and the timer that shows it.
class QOToolTipController : public QOObject {
    QO_CLASS(QOToolTipController, QOObject)
public:
    long windowNumber = 0;
    // Weak, so a waiting tip doesn't keep its view alive; `fire` shows nothing once the view is
    // gone.
    QOWeak<QOView> view;
    QOStrong<QOString> text;
    QOPoint screenPoint{};
    QOStrong<QOTimer> timer;
    QOStrong<QOToolTipWindow> shown;

    void cancelTimer() {
        if (timer) timer->invalidate();
        timer.reset();
    }
    void hide() {
        cancelTimer();
        text.reset();
        view = QOWeak<QOView>();
        windowNumber = 0;
        // Moving `shown` out empties the field before the window is detached, while `w` keeps the
        // window alive until it is ordered out.
        if (QOStrong<QOToolTipWindow> w = std::move(shown)) {
            if (QOWindow* parent = w->parentWindow()) parent->removeChildWindow(w);
            w->orderOut(nullptr);
        }
    }
    void fire(QOObject*) {
        timer.reset();
        QOWindow* window = QOWindow::windowWithWindowNumber(windowNumber);
        // The window may have closed or been hidden during the delay, so it is looked up again by
        // number.
        if (!window || !window->isVisible() || !text || !view.lock()) return;
        auto tip = QOStrong<QOToolTipWindow>::Adopt(
            (new QOToolTipWindow)
                ->initWithText_topLeft(text, {screenPoint.x, screenPoint.y - kBelowPointer}));
        tip->_setSurfacePlacement(QOSurfacePlacement::Constrained, QOSurfaceEdge::MinY);
        window->addChildWindow_ordered(tip, QOWindowAbove);
        shown = tip;
    }
};

QOToolTipController* Controller() {
    static QOToolTipController* controller = [] {
        auto* c = new QOToolTipController;
        c->init();
        return c; // lives for the process
    }();
    return controller;
}

bool gShowForTests = false;

} // namespace

QO_DEFINE_CLASS(QOToolTipView, QOView)
QO_END_CLASS

QO_DEFINE_CLASS(QOToolTipController, QOObject)
QO_METHOD(fire, "fire:")
QO_END_CLASS

QO_DEFINE_CLASS(QOToolTipWindow, QOWindow)
QO_END_CLASS

QOToolTipWindow* QOToolTipWindow::initWithText_topLeft(QOString* text, QOPoint topLeft) {
    fText = text;
    QOTextAttributes a = TipAttributes();
    const std::string s = text ? text->utf8() : std::string();
    QOSize size = QOTextSizeWithAttributes(s, a);
    // Text is measured on one line first and wrapped to 360 only if wider, so short tips stay
    // narrow. The limit excludes padding: a full-width tip is 372 wide.
    if (size.width > kMaxWidth) size = QOTextBoundingRectWithSize(s, {kMaxWidth, 0}, a).size;
    size = {std::ceil(size.width + 2 * kPadX), std::ceil(size.height + 2 * kPadY)};
    // Screen y grows upward and the rect starts at its bottom edge. With the pointer at y 500 the
    // top is 480, and a tip 20 high gets origin y 460.
    QOWindow::initWithContentRect_styleMask_backing_defer({{topLeft.x, topLeft.y - size.height}, size},
                                                          QOWindowStyleMaskBorderless, QOBackingStoreBuffered,
                                                          true);
    setLevel(QOPopUpMenuWindowLevel);
    setIgnoresMouseEvents(true);
    auto view = QOStrong<QOToolTipView>::Adopt(
        static_cast<QOToolTipView*>((new QOToolTipView)->initWithFrame({{0, 0}, size})));
    view->text = text;
    setContentView(view);
    return this;
}

namespace QOToolTips {

bool ShowOnScreen() {
    return gShowForTests || QOBackend::Current()->showsWindows();
}

// Clearing the flag also drops any current tip, but tips keep showing if the backend shows
// windows.
void _SetShowOnScreen(bool flag) {
    gShowForTests = flag;
    if (!flag) Hide();
}

QOToolTipWindow* _ShownWindow() {
    return Controller()->shown.get();
}

void Hide() {
    Controller()->hide();
}

void NoteEvent(QOEvent* event) {
    if (!event || !ShowOnScreen()) return;
    QOToolTipController* c = Controller();
    switch (event->type()) {
    case QOEventTypeMouseMoved:
        break;
    case QOEventTypeLeftMouseDown:
    case QOEventTypeRightMouseDown:
    case QOEventTypeOtherMouseDown:
    case QOEventTypeKeyDown:
    case QOEventTypeScrollWheel:
    case QOEventTypeMouseExited:
        c->hide();
        return;
    default:
        return;
    }
    QOWindow* window = QOWindow::windowWithWindowNumber(event->windowNumber());
    // Moves over a tip or a menu leave the current state untouched.
    if (!window || QOAsKind<QOToolTipWindow>(window) || QOAsKind<QOMenuWindow>(window)) return;
    const QOPoint inWindow = event->locationInWindow();
    QOView* content = window->contentView();
    QOView* above = content ? content->superview() : nullptr;
    // `hitTest` takes a point in the superview's coordinates, hence the conversion when the
    // content view has one.
    QOView* hit = content
                      ? content->hitTest(above ? above->convertPoint_fromView(inWindow, nullptr) : inWindow)
                      : nullptr;
    QOString* text = nullptr;
    QOView* owner = nullptr;
    // Climbs from the hit view to the nearest ancestor with a non-empty tip; an empty string
    // counts as none and the climb goes on. `owner` ends as the view that supplied the text.
    for (QOView* v = hit; v && !text; v = v->superview()) {
        text = v->_toolTipAtPoint(v->convertPoint_fromView(inWindow, nullptr));
        if (text && text->length() == 0) text = nullptr;
        owner = v;
    }
    // The same tip over the same view: a shown one stays, a pending one keeps its time.
    if (text && c->text && owner == c->view.lock().get() && c->windowNumber == window->windowNumber() &&
        text->isEqualToString(c->text))
        return;
    // Must come before the assignments below, since `hide` clears the same fields and stops the
    // old timer.
    c->hide();
    if (!text) return;
    c->windowNumber = window->windowNumber();
    c->view.set(owner);
    c->text = text;
    // Fixed by the move that starts the wait; later moves over the same tip return earlier and
    // don't shift it.
    c->screenPoint = window->convertPointToScreen(inWindow);
    QOTimer* timer = QOTimer::timerWithTimeInterval_target_selector_userInfo_repeats(
        kDelay, c, QOSel("fire:"), nullptr, false);
    QORunLoop::mainRunLoop()->addTimer_forMode(timer, kQORunLoopCommonModes);
    c->timer = timer;
}

} // namespace QOToolTips
