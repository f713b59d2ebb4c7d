// RV_TContainerLayoutManager: the vertical bands of a browser's content view. The content view is
// a stack: the toolbar (or the panel's top edge), the search slice, an optional banner, the
// browser's scroll view, the path bar and a bottom bar. The scroll view spans the whole height
// and scrolls under the translucent bars, so what it must keep clear is expressed as content
// insets: the manager adds one layout guide per band, keeps them stacked with constraints, and
// turns the position of the middle band (the browser's visible area) into
// `browserViewContentInsets`, which the browser view controllers observe and the accessory views
// fill. Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/TKeyValueObserver.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

class QOMutableArray;
class QOString;

class RV_TContainerLayoutManager : public QOObject {
    QO_CLASS(RV_TContainerLayoutManager, QOObject)
public:
    // Adds the five guides to the content view and stacks them between the toolbar's bottom and
    // the bottom view's top (the content view's own top and bottom when not given), then follows
    // the browser guide's frame and the end of live window resizing.
    RV_TContainerLayoutManager*
    initWithContentView_toolbarBottomAnchor_bottomViewTopAnchor(QOView* contentView,
                                                                QOLayoutYAxisAnchor* toolbarBottomAnchor,
                                                                QOLayoutYAxisAnchor* bottomViewTopAnchor);

    // A new guide (owned by the caller) with the identifier, tied to the anchors that are given.
    // A guide given only one of them also gets a zero height at priority 490, so it collapses
    // unless a view placed in it gives it height. The constraints (identifiers: the guide's
    // followed by ": top", ": bottom" or ": height") are appended to `outConstraints`, inactive.
    QOLayoutGuide* newLayoutGuideWithTopAnchor_bottomAnchor_identifier_outConstraints(
        QOLayoutYAxisAnchor* top, QOLayoutYAxisAnchor* bottom, const QOString* identifier,
        QOMutableArray* outConstraints);

    // The insets that keep the rectangle (content-view coordinates, y up) clear: the distance of
    // its top from the content view's top (less the part under an opaque toolbar) and of its
    // bottom from the content view's bottom; never negative; left and right 0.
    QOEdgeInsets contentInsetsWithInnerRect(QORect rect) const;
    // Recomputes the insets from the browser guide's frame, only while the content view is in a
    // window and the guide has been laid out (a zero height keeps the last insets).
    void updateBrowserViewContentInsets();

    bool expanded() const { return _expanded; }
    // A change stores the flag, ties the bottom separator guide to the bottom view only while
    // expanded, and recomputes the insets when expanding. The same value again does nothing.
    void setExpanded(bool expanded);
    bool opaqueToolbar() const { return _opaqueToolbar; }
    // Used from the next inset update on.
    void setOpaqueToolbar(bool opaque) { _opaqueToolbar = opaque; }

    // Observable ("browserViewContentInsets").
    QOEdgeInsets browserViewContentInsets() const { return _browserViewContentInsets; }
    void setBrowserViewContentInsets(QOEdgeInsets insets);

    QOLayoutGuide* searchSliceLayoutGuide() const { return _searchSliceLayoutGuide.get(); }
    QOLayoutGuide* bannerLayoutGuide() const { return _bannerLayoutGuide.get(); }
    QOLayoutGuide* pathBarLayoutGuide() const { return _pathBarLayoutGuide.get(); }
    QOLayoutGuide* bottomHorizontalSeparatorLayoutGuide() const {
        return _bottomHorizontalSeparatorLayoutGuide.get();
    }
    // The browser's visible area.
    QOLayoutGuide* browserScrollViewVerticalContentInsetsLayoutGuide() const {
        return _browserScrollViewVerticalContentInsetsLayoutGuide.get();
    }

    // The content view while it lives (autoreleased), or null; kept weakly.
    QOView* contentView() const;
    void setContentView(QOView* contentView);

protected:
    // Stops both observations.
    void dealloc() override;

private:
    TKeyValueObserver _browserInsetsDidChangeObserver;
    TNotificationCenterObserver _windowDidEndLiveResizeObserver;
    TQORef<QOLayoutConstraint> _bottomHorizontalSeparatorConstraint;
    bool _opaqueToolbar = false;
    bool _expanded = false;
    TQORef<QOLayoutGuide> _searchSliceLayoutGuide;
    TQORef<QOLayoutGuide> _bannerLayoutGuide;
    TQORef<QOLayoutGuide> _pathBarLayoutGuide;
    TQORef<QOLayoutGuide> _bottomHorizontalSeparatorLayoutGuide;
    TQORef<QOLayoutGuide> _browserScrollViewVerticalContentInsetsLayoutGuide;
    TQOWeakPtr<QOView> _contentView;
    QOEdgeInsets _browserViewContentInsets{};
};
