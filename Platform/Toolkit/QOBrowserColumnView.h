// One column of a QOBrowser: an optional header view controller's view above a vertical scroll
// view holding the column's table, or, for a leaf's column, the view of its preview controller
// filling the column. The column's trailing edge starts a resize of the column when the browser
// lets the user resize (a band of QOBrowser::kResizeBandWidth points; a double click there sizes
// the column to fit).
#pragma once

#include "Platform/Toolkit/QOView.h"

class QOBrowser;
class QOBrowserTableView;
class QOScrollView;
class QOViewController;

class QOBrowserColumnView : public QOView {
    QO_CLASS(QOBrowserColumnView, QOView)
public:
    QOBrowserColumnView();
    QOBrowserColumnView* initWithFrame(QORect frame) override;

    QOBrowser* browser() const;
    void _setBrowser(QOBrowser* browser);
    QOInteger columnIndex() const { return fColumnIndex; }
    void setColumnIndex(QOInteger index) { fColumnIndex = index; }

    // The header controller whose view stands above the scroll view (none by default).
    QOViewController* headerViewController() const { return fHeaderViewController.get(); }
    void setHeaderViewController(QOViewController* controller);
    // The scroll view around the column's table (none in a leaf's column).
    QOScrollView* scrollView() const { return fScrollView.get(); }
    void setScrollView(QOScrollView* scrollView);
    QOBrowserTableView* tableView() const;
    // The view filling a leaf's column (none in a table's column).
    QOView* contentView() const { return fContentView.get(); }
    void setContentView(QOView* view);

    // Places the header's view (its fitting height, at least its frame's) and below it the scroll
    // view or the content view.
    void layout() override;
    void setFrameSize(QOSize size) override;
    bool isFlipped() const override { return true; }
    QOView* hitTest(QOPoint point) override;
    void mouseDown(QOEvent* event) override;
    void drawRect(QORect dirtyRect) override;
    // Whether a point (in the column's coordinates) is in the resize band of its trailing edge.
    bool _isInResizeBand(QOPoint point) const;

protected:
    ~QOBrowserColumnView() override;

private:
    QOWeak<QOBrowser> fBrowser;
    QOStrong<QOViewController> fHeaderViewController;
    QOStrong<QOScrollView> fScrollView;
    QOStrong<QOView> fContentView;
    QOInteger fColumnIndex = -1;
};
