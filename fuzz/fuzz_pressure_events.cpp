// The press recognizer's stages from any sequence of mouse and pressure events, as a backend hands
// them over. Nothing may crash; for each recognizer (one on a view, one on its superview) every
// prepared press ends in exactly one cancel or completion before the next one is prepared, no
// stage comes outside a prepared press, the progress stays within 0 and 1, and once the click's
// mouse-up is sent no recognizer is prepared or follows a click, and each is back at Possible.
//
// Input: one event a line: "d x y flags clicks" (left mouse-down), "g x y" (drag), "u x y" (up),
// "p stage pressure" (a pressure event at the last point; the pressure as a C float text, so
// "nan" and "inf" too), "e" (the recognizer on the view is disabled, then enabled again), "r"
// (it is taken off its view and added again). A mouse-up is sent after the last line.
#include "support/FuzzSupport.h"

#include "Platform/Object/QOCheck.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOGestureRecognizer.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Checks the order of one recognizer's stages.
class FZPressWatcher : public QOObject,
                       public QOImmediateActionGestureRecognizerDelegate,
                       public QOImmediateActionAnimationController {
    QO_CLASS(FZPressWatcher, QOObject)
public:
    FZPressWatcher* init() { return this; }
    bool prepared = false;
    bool began = false;
    bool attempt = true;
    void immediateActionRecognizerWillPrepare(QOImmediateActionGestureRecognizer*) override {
        QO_FATAL_CHECK(!prepared, "a press prepared twice");
        prepared = true;
        began = false;
    }
    void immediateActionRecognizerWillBeginAnimation(QOImmediateActionGestureRecognizer*) override {
        QO_FATAL_CHECK(prepared && !began, "an animation began outside a prepared press");
        began = true;
    }
    void immediateActionRecognizerDidCancelAnimation(QOImmediateActionGestureRecognizer*) override {
        QO_FATAL_CHECK(prepared, "a cancel outside a prepared press");
        prepared = false;
    }
    void immediateActionRecognizerDidCompleteAnimation(QOImmediateActionGestureRecognizer*) override {
        QO_FATAL_CHECK(prepared && began, "a completion without a begun press");
        prepared = false;
    }
    void immediateActionRecognizerDidUpdateAnimation(QOImmediateActionGestureRecognizer* r) override {
        const double p = r->animationProgress();
        QO_FATAL_CHECK(p >= 0 && p <= 1, "a progress outside 0 and 1");
    }
    bool _gestureRecognizer_shouldAttemptToRecognizeWithEvent(QOGestureRecognizer*, QOEvent*) override {
        attempt = !attempt; // every other click
        return attempt;
    }
};

QO_DEFINE_CLASS(FZPressWatcher, QOObject)
QO_ADOPTS(QOImmediateActionGestureRecognizerDelegate)
QO_ADOPTS(QOImmediateActionAnimationController)
QO_METHOD(immediateActionRecognizerWillPrepare, "immediateActionRecognizerWillPrepare:")
QO_METHOD(immediateActionRecognizerWillBeginAnimation, "immediateActionRecognizerWillBeginAnimation:")
QO_METHOD(immediateActionRecognizerDidCancelAnimation, "immediateActionRecognizerDidCancelAnimation:")
QO_METHOD(immediateActionRecognizerDidCompleteAnimation, "immediateActionRecognizerDidCompleteAnimation:")
QO_METHOD(immediateActionRecognizerDidUpdateAnimation, "immediateActionRecognizerDidUpdateAnimation:")
QO_METHOD(_gestureRecognizer_shouldAttemptToRecognizeWithEvent,
          "_gestureRecognizer:shouldAttemptToRecognizeWithEvent:")
QO_END_CLASS

double Coordinate(std::string_view field) {
    return double(rovanfuzz::Number(field) % 100000);
}

struct Scene {
    QOStrong<QOWindow> window;
    QOStrong<QOView> outer, inner;
    QOStrong<FZPressWatcher> watchers[2];
    QOStrong<QOImmediateActionGestureRecognizer> recognizers[2];
};

Scene& TheScene() {
    static Scene* sScene = [] {
        auto* s = new Scene;
        s->window = QOStrong<QOWindow>::Adopt(
            (new QOWindow)
                ->initWithContentRect_styleMask_backing_defer(
                    QORect{{0, 0}, {400, 300}}, QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
        s->outer = QOStrong<QOView>::Adopt((new QOView)->initWithFrame(QORect{{0, 0}, {400, 300}}));
        s->inner = QOStrong<QOView>::Adopt((new QOView)->initWithFrame(QORect{{50, 50}, {200, 100}}));
        s->window->setContentView(s->outer);
        s->outer->addSubview(s->inner);
        s->window->makeKeyAndOrderFront(nullptr);
        QOView* hosts[2] = {s->inner.get(), s->outer.get()};
        for (int i = 0; i < 2; ++i) {
            s->watchers[i] = QOStrong<FZPressWatcher>::Adopt((new FZPressWatcher)->init());
            s->recognizers[i] = QOStrong<QOImmediateActionGestureRecognizer>::Adopt(
                static_cast<QOImmediateActionGestureRecognizer*>(
                    (new QOImmediateActionGestureRecognizer)->initWithTarget_action(nullptr, QOSel())));
            s->recognizers[i]->setDelegate(s->watchers[i]);
            s->recognizers[i]->setAnimationController(s->watchers[i]);
            hosts[i]->addGestureRecognizer(s->recognizers[i]);
        }
        return s;
    }();
    return *sScene;
}

QOEvent* MouseEvent(QOEventType type, QOPoint at, QOEventModifierFlags flags, long clicks) {
    return QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            type, at, flags, QOClockNow(), TheScene().window->windowNumber(), nullptr, 0, clicks, 1.0f);
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    Scene& scene = TheScene();
    rovanfuzz::Lines lines(data, size);
    QOPoint last{100, 100};
    for (size_t i = 0; i < lines.count() && i < 200; ++i) {
        std::string line(lines[i]);
        if (line.empty()) continue;
        std::vector<std::string> f;
        for (size_t at = 0; at < line.size();) {
            const size_t space = line.find(' ', at);
            f.push_back(line.substr(at, space == std::string::npos ? std::string::npos : space - at));
            if (space == std::string::npos) break;
            at = space + 1;
        }
        auto field = [&](size_t k) { return k < f.size() ? std::string_view(f[k]) : std::string_view(); };
        switch (line[0]) {
        case 'd':
        case 'g':
        case 'u': {
            last = {Coordinate(field(1)), Coordinate(field(2))};
            const QOEventType type = line[0] == 'd'   ? QOEventTypeLeftMouseDown
                                     : line[0] == 'g' ? QOEventTypeLeftMouseDragged
                                                      : QOEventTypeLeftMouseUp;
            QOApp->sendEvent(MouseEvent(type, last, QOEventModifierFlags(rovanfuzz::Number(field(3))),
                                        rovanfuzz::Number(field(4)) % 5));
            break;
        }
        case 'p': {
            QOEvent* e = MouseEvent(QOEventTypePressure, last, 0, 1);
            const std::string pressure(field(2));
            e->_setPressure(std::strtof(pressure.c_str(), nullptr), rovanfuzz::Number(field(1)));
            QOApp->sendEvent(e);
            break;
        }
        case 'e':
            scene.recognizers[0]->setEnabled(false);
            scene.recognizers[0]->setEnabled(true);
            break;
        case 'r':
            scene.inner->removeGestureRecognizer(scene.recognizers[0]);
            scene.inner->addGestureRecognizer(scene.recognizers[0]);
            break;
        default:
            break;
        }
    }
    QOApp->sendEvent(MouseEvent(QOEventTypeLeftMouseUp, last, 0, 1));
    QO_FATAL_CHECK(!QOGestureRecognizer::_isFollowingClick(), "a click followed after its mouse-up");
    for (int i = 0; i < 2; ++i) {
        QO_FATAL_CHECK(!scene.watchers[i]->prepared, "a prepared press without an end");
        QO_FATAL_CHECK(!scene.recognizers[i]->_isPrepared(), "a recognizer prepared after the mouse-up");
        QO_FATAL_CHECK(scene.recognizers[i]->state() == QOGestureRecognizerStatePossible,
                       "a recognizer not back at Possible");
    }
}
