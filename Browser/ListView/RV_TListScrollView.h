// The list's scroll view and scrollers: they allow responsive scrolling and overlay scrollers.
// Main thread only.
#pragma once

#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOScroller.h"

class RV_TListScrollView : public QOScrollView {
    QO_CLASS(RV_TListScrollView, QOScrollView)
public:
    static bool isCompatibleWithResponsiveScrolling() { return true; }

protected:
    ~RV_TListScrollView() override = default;
};

class RV_TListScroller : public QOScroller {
    QO_CLASS(RV_TListScroller, QOScroller)
public:
    static bool isCompatibleWithOverlayScrollers() { return true; }
    static bool isCompatibleWithResponsiveScrolling() { return true; }

protected:
    ~RV_TListScroller() override = default;
};
