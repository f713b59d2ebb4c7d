// RV_TBrowserViewSwitchAnimator: the cross-fade of a view-style switch. A cover window showing a
// picture of the browser before the switch sits over the parent window and fades out over the new
// browser. The container only ever asks for the transition; it never shows a cover window, so a
// switch ends by clearing the animator's state.
//
// Main thread only.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"

class QOImage;
class QOLayer;
class QOWindow;

class RV_TBrowserViewSwitchAnimator : public QOObject {
    QO_CLASS(RV_TBrowserViewSwitchAnimator, QOObject)
public:
    void setParentWindow(QOWindow* window);
    QOWindow* parentWindow() const { return _parentWindow.get(); }
    void setInitialBrowserImage(QOImage* image);
    void setFinalBrowserImage(QOImage* image);
    // Plain layers showing the images, made on first use.
    QOLayer* initialBrowserLayer();
    QOLayer* finalBrowserLayer();
    QOWindow* coverWindow() const { return _coverWindow.get(); }

    // A borderless, buffered, clear, not opaque window.
    void createCoverWindowWithFrame(QORect frame);
    // A new cover window with the initial picture, a child window of the parent above it.
    void showCoverWindowWithFrame(QORect frame);
    void hideCoverWindow();
    // With a visible cover window: fades the initial picture out (preference 243 milliseconds),
    // running the run loop meanwhile, then hides the window. Always ends with aboutToTearDown.
    void animateTransition();
    void aboutToTearDown();

    void dealloc() override;

private:
    TQORef<QOWindow> _parentWindow;
    TQORef<QOWindow> _coverWindow;
    TQORef<QOImage> _initialBrowserImage;
    TQORef<QOLayer> _initialBrowserLayer;
    TQORef<QOImage> _finalBrowserImage;
    TQORef<QOLayer> _finalBrowserLayer;
};
