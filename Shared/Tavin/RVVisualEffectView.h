// The library's visual-effect views: the translucent backgrounds of the browser's bars and panes.
//
// RVVisualEffectView draws the content-background material blended within the window, and acts
// on a click at once, even in an inactive window. RVVisualEffectSeparatorView is such a view
// that takes its natural size from the separator line it holds. RV_TDefaultVibrancyVisualEffectView
// is a plain effect view that always lets its content be vibrant. Main thread only.
#pragma once

#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOBox.h"
#include "Platform/Toolkit/QOVisualEffectView.h"
#include "Shared/TQOWeakPtr.h"

class QOCoder;
class QOEvent;

class RVVisualEffectView : public QOVisualEffectView {
    QO_CLASS(RVVisualEffectView, QOVisualEffectView)
public:
    // The platform's initialiser, then initCommon.
    RVVisualEffectView* initWithFrame(QORect frame) override;
    RVVisualEffectView* initWithCoder(QOCoder* coder) override;
    // The content-background material, blended within the window.
    virtual void initCommon();

    bool acceptsFirstMouse(QOEvent* event) override;
};

// A new platform visual-effect view (owned by the caller) with the frame, the content-background
// material and blending within the window.
QOVisualEffectView* CreateContentBackgroundEffectView(QORect frame);

class RVVisualEffectSeparatorView : public RVVisualEffectView {
    QO_CLASS(RVVisualEffectSeparatorView, RVVisualEffectView)
public:
    // The separator line while it lives (autoreleased), or null; kept weakly.
    QOBox* separator() const;
    void setSeparator(QOBox* separator);

    // The separator's natural size when there is one, else the platform's answer.
    QOSize intrinsicContentSize() const override;

private:
    TQOWeakPtr<QOBox> _separator;
};

class RV_TDefaultVibrancyVisualEffectView : public QOVisualEffectView {
    QO_CLASS(RV_TDefaultVibrancyVisualEffectView, QOVisualEffectView)
public:
    bool allowsVibrancy() const override;
};
