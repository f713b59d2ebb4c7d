// Clip views: the view inside a scroll view that shows part of its document view. The clip
// view's bounds origin is the scroll position (in the document's coordinates, which the clip view
// shares: it is flipped when the document is); scrolling moves the bounds, kept inside the
// document (plus the content insets) by constrainBoundsRect. Every scroll posts
// QOViewBoundsDidChangeNotification and tells the enclosing scroll view.
#pragma once

#include "Platform/Toolkit/QOView.h"

class QOColor;
class QONotification;

class QOClipView : public QOView {
    QO_CLASS(QOClipView, QOView)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOClipView();
    QOClipView* initWithFrame(QORect frame) override;

    QOView* documentView() const { return fDocumentView; }
    void setDocumentView(QOView* view);
    // The document's frame (clip coordinates), the zero rectangle without a document.
    QORect documentRect() const;
    // The part of the document that shows, in the document's coordinates.
    QORect documentVisibleRect() const;

    // Scrolls to a point (the new bounds origin), kept inside the document.
    virtual void scrollToPoint(QOPoint point);
    // The rectangle moved so that it stays inside the document and the content insets: an
    // origin below the minimum takes the minimum, one above the maximum the maximum; a document
    // smaller than the clip view keeps the minimum.
    virtual QORect constrainBoundsRect(QORect proposedBounds) const;
    // The part of the bounds that the content insets leave: what shows between the bars that
    // lie over the clip view's edges (clip coordinates).
    QORect insetBounds() const;
    // Scrolls as little as needed to show the rectangle (clip coordinates) in the inset bounds;
    // answers whether the position changed. Views inside reach it through scrollRectToVisible.
    bool _scrollClipToMakeRectVisible(QORect rect) override;
    bool autoscroll(QOEvent* event);

    // Scrolling sets the bounds origin; this also tells the scroll view.
    void setBoundsOrigin(QOPoint origin) override;
    void setFrameSize(QOSize size) override;
    bool isFlipped() const override;

    // -- Insets and looks.
    QOEdgeInsets contentInsets() const { return fContentInsets; }
    // A clip view that showed the document's top shows it again under the new insets; any other
    // position stays (kept inside the document).
    void setContentInsets(QOEdgeInsets insets);
    bool automaticallyAdjustsContentInsets() const { return fAutomaticallyAdjustsContentInsets; }
    void setAutomaticallyAdjustsContentInsets(bool v) { fAutomaticallyAdjustsContentInsets = v; }
    bool copiesOnScroll() const { return fCopiesOnScroll; }
    void setCopiesOnScroll(bool v) { fCopiesOnScroll = v; }
    bool drawsBackground() const { return fDrawsBackground; }
    void setDrawsBackground(bool v);
    QOColor* backgroundColor() const;
    void setBackgroundColor(QOColor* color);
    bool isOpaque() const override { return fDrawsBackground; }
    void drawRect(QORect dirtyRect) override;

    // Notification hook: the document's frame changed.
    void viewFrameChanged(QONotification* note);
    // A document removed from the clip view by any route is no longer its document.
    void willRemoveSubview(QOView* subview) override;

protected:
    ~QOClipView() override;
    void dealloc() override;

private:
    void reflect();
    void reconstrain();

    QOView* fDocumentView = nullptr; // borrowed: a subview, held by the tree while it is one
    QOStrong<QOColor> fBackgroundColor;
    QOEdgeInsets fContentInsets{};
    bool fAutomaticallyAdjustsContentInsets = true;
    bool fCopiesOnScroll = true;
    bool fDrawsBackground = true;
};
