/*
 * Fades a picture of the old browser out over the new one, using a borderless cover window
 * attached to the parent window. The parent and the pictures are set first,
 * showCoverWindowWithFrame puts the initial picture on screen, and animateTransition fades it and
 * blocks until the time is up. The references held here are released by aboutToTearDown, which
 * ends each transition and also runs from dealloc, so the parent and pictures must be set again
 * for the next switch.
 */
#include "Browser/RV_TBrowserViewSwitchAnimator.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOArray.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOAnimation.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "Shared/RV_TUserDefaults.h"

QO_DEFINE_CLASS(RV_TBrowserViewSwitchAnimator, QOObject)
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_END_CLASS

void RV_TBrowserViewSwitchAnimator::setParentWindow(QOWindow* window) {
    _parentWindow = window;
}

void RV_TBrowserViewSwitchAnimator::setInitialBrowserImage(QOImage* image) {
    _initialBrowserImage = image;
}

void RV_TBrowserViewSwitchAnimator::setFinalBrowserImage(QOImage* image) {
    _finalBrowserImage = image;
}

QOLayer* RV_TBrowserViewSwitchAnimator::initialBrowserLayer() {
    // The image is read only when the layer is made. One set later does not show until
    // aboutToTearDown has dropped the layer, so set the image first.
    if (!_initialBrowserLayer) {
        _initialBrowserLayer = QOLayer::layer();
        _initialBrowserLayer->setContents(_initialBrowserImage.get());
    }
    return _initialBrowserLayer.get();
}

QOLayer* RV_TBrowserViewSwitchAnimator::finalBrowserLayer() {
    if (!_finalBrowserLayer) {
        _finalBrowserLayer = QOLayer::layer();
        _finalBrowserLayer->setContents(_finalBrowserImage.get());
    }
    return _finalBrowserLayer.get();
}

void RV_TBrowserViewSwitchAnimator::createCoverWindowWithFrame(QORect frame) {
    TAutoRef<QOWindow*> cover(
        (new QOWindow)->initWithContentRect_styleMask_backing_defer(frame, 0, QOBackingStoreBuffered, false));
    cover->setBackgroundColor(QOColor::clearColor());
    cover->setOpaque(false);
    // The window's lifetime is governed by the references held here, so closing it must not
    // release it once more.
    cover->setReleasedWhenClosed(false);
    _coverWindow = cover.get();
}

void RV_TBrowserViewSwitchAnimator::showCoverWindowWithFrame(QORect frame) {
    // An earlier cover window is detached and ordered out first; otherwise replacing the member
    // would lose track of it.
    hideCoverWindow();
    createCoverWindowWithFrame(frame);
    QOTransaction::begin();
    QOView* content = _coverWindow->contentView();
    if (content) {
        content->setWantsLayer(true);
        QOLayer* layer = initialBrowserLayer();
        // The layer sits in the window's own coordinates, so only the size is taken: a frame at
        // (100, 50) of 800 by 600 gives a layer at (0, 0) of 800 by 600.
        layer->setFrame(QORect{{0, 0}, frame.size});
        if (QOLayer* host = content->layer()) host->addSublayer(layer);
    }
    QOTransaction::commit();
    // Pushes the layer out before the window is ordered front, so that it does not first appear
    // empty.
    QOTransaction::flush();
    // Without a parent the window exists but is not shown, and animateTransition then skips the
    // fade.
    if (_parentWindow) {
        _parentWindow->addChildWindow_ordered(_coverWindow.get(), QOWindowAbove);
        _coverWindow->orderFront(nullptr);
        _parentWindow->flushWindow();
    }
}

void RV_TBrowserViewSwitchAnimator::hideCoverWindow() {
    if (!_coverWindow) return;
    if (_parentWindow) _parentWindow->removeChildWindow(_coverWindow.get());
    _coverWindow->orderOut(nullptr);
    _coverWindow = nullptr;
}

void RV_TBrowserViewSwitchAnimator::animateTransition() {
    if (_coverWindow && _coverWindow->isVisible()) {
        // The cast makes this a floating-point division: 250 milliseconds give 0.25 seconds, where
        // integer division would give 0.
        const double duration = static_cast<double>(RV_TUserDefaults::integerForRegID(UDefaults::RegistryID(243))) / 1000.0;
        QOTransaction::begin();
        QOTransaction::setAnimationDuration(duration);
        initialBrowserLayer()->setOpacity(0);
        QOTransaction::commit();
        if (QOArray* windows = QOApplication::sharedApplication()->windows()) {
            for (QOUInteger i = 0; i < windows->count(); ++i) {
                auto* win = qo_cast<QOWindow>(windows->objectAtIndex(i));
                if (!win) continue;
                win->display();
                win->enableFlushWindow();
                win->flushWindow();
            }
        }
        // The wait runs the run loop, so other callbacks can arrive before this returns and may
        // even call this object. If one of them has already removed the cover window,
        // hideCoverWindow simply returns.
        QORunLoop::currentRunLoop()->runUntilDate(QOClockNow() + duration);
        // Must come before aboutToTearDown, which forgets the parent that is needed here to detach
        // the child window.
        hideCoverWindow();
    }
    aboutToTearDown();
}

// Can be called repeatedly, since the window and the layers are tested before use and are null
// after the first call.
void RV_TBrowserViewSwitchAnimator::aboutToTearDown() {
    _parentWindow = nullptr;
    if (_coverWindow) _coverWindow->orderOut(nullptr);
    _coverWindow = nullptr;
    _initialBrowserImage = nullptr;
    _finalBrowserImage = nullptr;
    if (_initialBrowserLayer) _initialBrowserLayer->removeFromSuperlayer();
    _initialBrowserLayer = nullptr;
    if (_finalBrowserLayer) _finalBrowserLayer->removeFromSuperlayer();
    _finalBrowserLayer = nullptr;
}

void RV_TBrowserViewSwitchAnimator::dealloc() {
    aboutToTearDown();
    QOObject::dealloc();
}
