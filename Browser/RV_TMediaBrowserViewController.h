// The media browser style ('medv'): the user's music, photos or movies in the platform's media
// browser view, which lives in a module loaded on first use (Platform/MediaBrowser). The
// controller picks the view's type from its target's media node, answers the view's delegate
// (dimmed objects cannot be selected and are named in the disabled text colour) and serves the
// selection from the view's objects; every node question the view cannot answer gets a fixed
// answer.
//
// Main thread.
#pragma once

#include "Browser/RV_TBrowserViewController.h"
#include "Platform/MediaBrowser/QOMediaBrowserView.h"
#include "Platform/Toolkit/QOClipView.h"

#include <cstdint>

class QOLayoutConstraint;

// Whether the media browser can be offered: the module file exists (no panel service application
// exists here). Computed once per process; concurrent first calls wait for that one.
bool MediaBrowserFrameworkAvailable();
// The media browser view class: the module is loaded when it is not yet (a failed load answers
// null and the next call tries again); once the class is found it is kept. A module without the
// class reports a fault and answers null.
QOClass* MediaBrowserViewClass();
// Tests: forget the availability answer and the class, so that the next calls ask again.
void ResetMediaBrowserLookupForTesting();

// A clip view whose empty area moves its window when dragged.
class RVMouseDownCanMoveWindowClipView : public QOClipView {
    QO_CLASS(RVMouseDownCanMoveWindowClipView, QOClipView)
public:
    bool mouseDownCanMoveWindow() const override { return true; }
};

class RV_TMediaBrowserViewController : public RV_TBrowserViewController, public QOMediaBrowserViewDelegate {
    QO_CLASS(RV_TMediaBrowserViewController, RV_TBrowserViewController)
public:
    void loadView() override;
    void configureView() override;
    void aboutToTearDown() override;

    // The media view (the browser view), or null before loading or without the module.
    QOMediaBrowserView* mediaBrowserView();
    uint64_t browserType() const { return _browserType; }

    void updateSubviewContentInsets(QOEdgeInsets insets) override;
    void dataSourceChanged(const TDataSourceChangeList& changes) override;
    TViewStyle viewStyle() const override { return 'medv'; }

    // -- Selection, through the media view.
    QOArray* selectedURLs();
    uint64_t getSelectedNodesFromView_upTo(TRENodeVector& outNodes, uint64_t limit) override;
    uint64_t selectedNodesCount() override;
    uint64_t itemCount() override;
    void selectAllNodes() override;
    void deselectAllNodes() override;

    bool urlIsDimmed(QOURL* url);

    // -- The media view's delegate.
    bool mediaBrowserView_shouldSelectMediaObject(QOMediaBrowserView* view, QOMediaObject* object) override;
    QOAttributedString* mediaBrowserView_attributedDisplayNameForMediaObject(QOMediaBrowserView* view,
                                                                             QOMediaObject* object) override;
    bool mediaBrowserView_shouldPreviewDoubleClickedItem(QOMediaBrowserView* view,
                                                         QOMediaObject* object) override;
    void mediaBrowserViewSelectionDidChange(QOMediaBrowserView* view) override;

    // -- Search: the media view's filter string.
    TString searchString() override;
    TString searchQOString();
    void setSearchQOString(const TString& string);

    // -- What the media view cannot serve.
    bool containsNode(const TRENode& node) const override {
        (void)node;
        return false;
    }
    bool nodeIsSelected(const TRENode& node) const override {
        (void)node;
        return false;
    }
    bool startEditingWithNode_renameOp(const TRENode& node, RV_TRenameOperation* renameOp) override;
    int64_t indexForNode(const TRENode& node) const override {
        (void)node;
        return INT64_MAX;
    }
    QOIndexSet* indexSetForNodes(const TRENodeVector& nodes);
    TRENodeVector typeSelectCandidateNodes() override { return {}; }
    QORect frameForNode(const TRENode& node) override {
        (void)node;
        return QORect{};
    }
    void reloadIconsInView() override {}
    void revealNodes_select(const TRENodeVector& nodes, bool select) override;
    void setSelectedNodes_byExtendingSelection(const TRENodeVector& nodes, bool extend) override;
    void getVisibleNodes(TRENodeVector& nodes) const override { (void)nodes; }
    void privateBindSettings() override {}
    void stopEditing(bool commit) override { (void)commit; }
    void updateSTFEditorLocation() override {}

private:
    uint64_t _browserType = 0;
    QOEdgeInsets _contentInsets{};
    TQORef<QOLayoutConstraint> _bottomConstraint;
    bool _insetsApplied = false;
};
