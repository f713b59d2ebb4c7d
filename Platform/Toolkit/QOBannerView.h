// Banner views: a strip of the header material (a visual-effect view) that floats over content,
// with an optional one-pixel divider. The banner style is a number the callers choose (1: the
// plain strip of a pinned header); the divider position draws the separator line: 0 none, 1
// along the top edge, 2 along the bottom edge. Main thread only.
#pragma once

#include "Platform/Toolkit/QOVisualEffectView.h"

class QOBannerView : public QOVisualEffectView {
    QO_CLASS(QOBannerView, QOVisualEffectView)
public:
    // The header material, behind-window blending, following the window's active state.
    QOBannerView* initWithFrame(QORect frame) override;

    long bannerStyle() const { return fBannerStyle; }
    void setBannerStyle(long style);
    long dividerPosition() const { return fDividerPosition; }
    void setDividerPosition(long position);

    // The material, then the divider in the separator colour.
    void drawRect(QORect dirtyRect) override;

private:
    long fBannerStyle = 0;
    long fDividerPosition = 0;
};
