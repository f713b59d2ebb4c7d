// RV_TIconOrGalleryCollectionViewController: the base of the icon presentation's controller,
// between the collection browser base and it. Its browser view is an
// RV_TIconOrGalleryCollectionView, which owns the inline name editor; this class answers the
// editor's questions (TIconOrGalleryCollectionViewDelegateProtocol) and handles the clicks on
// items.
//
// The implementation is split by concern:
//   RV_TIconOrGalleryCollectionViewController.cpp        set-up and the editor's forwards
//   RV_TIconOrGalleryCollectionViewControllerClicks.cpp  clicks, rename and pressure clicks
//
// Main thread only.
#pragma once

#include "Browser/IconView/RV_TBaseCollectionViewController.h"
#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/TCollectionViewProtocols.h"
#include "Browser/RV_TBrowserImmediateActionGestureRecognizerDelegate.h"
#include "Nodes/TRENode.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOGestureRecognizer.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <cstdint>
#include <functional>

class QOEvent;
class RV_TRenameOperation;

class RV_TIconOrGalleryCollectionViewController : public RV_TBaseCollectionViewController,
                                                  public TIconOrGalleryCollectionViewDelegateProtocol {
    QO_CLASS(RV_TIconOrGalleryCollectionViewController, RV_TBaseCollectionViewController)
public:
    // The browser view as an icon-or-gallery collection view (nil while not loaded).
    RV_TIconOrGalleryCollectionView* iconOrGalleryView() const;
    // Closes an open name editor: false keeps (commits) what was typed, true cancels. Nothing
    // without a view.
    void stopEditing(bool cancel);

    // -- clicks, rename and pressure clicks
    // The inherited configuration, then the two pressure-click recognizers.
    void configureView() override;
    // Detaches both recognizers' animation controllers and stops following the scrolling, then
    // the inherited tear-down.
    void aboutToTearDown() override;

    // The node under the last mouse-down; the nil node outside a press.
    const TRENode& nodeClickedOnMouseDown() const { return _nodeClickedOnMouseDown; }

    // The view's inline editor, at once or after its delay; false without a view.
    bool startEditingWithNode_renameOp(const TRENode& node, RV_TRenameOperation* renameOp) override;
    bool startEditingWithNode_renameOp_afterDelay(const TRENode& node, RV_TRenameOperation* renameOp,
                                                  bool afterDelay);
    void updateSTFEditorLocation() override;
    // The rename command: with exactly one item selected, its editor opens at once; windows are
    // kept from reordering for the current event.
    void renameSelectedItem();

    // -- The editor's decisions.
    // False for a node that cannot be renamed; otherwise the node becomes the only selection and
    // the editor follows the scrolling until it closes.
    bool shrinkToFitTextViewAboutToOpenForNode(const TRENode& node) override;
    // The new name goes to the node operations' rename.
    void shrinkToFitTextViewEditingComplete_forNode_renameOp(QOString* name, const TRENode& node,
                                                             RV_TRenameOperation* renameOp) override;
    void shrinkToFitTextViewAboutToCloseForNode(const TRENode& node) override;

    // -- Mouse. The collection view handles each event itself afterwards whatever the answer.
    // True when a subclass's inline preview took the click; false here.
    virtual bool inlinePreviewMouseDown(QOEvent* event);
    // Notes the press: the node under it, a second click of a double click, whether a release may
    // rename. False unless an inline preview took it.
    bool handleMouseDown(QOEvent* event) override;
    // Past the drag threshold the press is forgotten; after a prepared pressure click the
    // selection is dragged (true).
    bool handleMouseDragged(QOEvent* event) override;
    // Ends a double click by opening the selection (true), or starts a delayed rename of the
    // pressed item.
    bool handleMouseUp(QOEvent* event) override;
    // A press that gets no release is forgotten: no later release may open or rename for it.
    void handleMouseDownAbandoned(QOEvent* event) override;

    // -- Pressure clicks (preferences 110, 116 and 117 gate them).
    void _setUpImmediateActionGestureRecognizers();
    RV_TBrowserImmediateActionGestureRecognizerDelegate* immediateActionGestureRecognizerDelegate() const;
    QOImmediateActionGestureRecognizer* optivImmediateActionGestureRecognizer() const {
        return _optivImmediateActionGestureRecognizer.get();
    }
    QOImmediateActionGestureRecognizer* renameImmediateActionGestureRecognizer() const {
        return _renameImmediateActionGestureRecognizer.get();
    }
    bool immediateActionGestureRecognizerDidRecognize() const { return _immediateActionGestureRecognizerDidRecognize; }
    // The state of the current press, for subclasses that handle a release themselves.
    bool doubleClickOnMouseUp() const { return _doubleClickOnMouseUp; }
    bool startEditingOnMouseUp() const { return _startEditingOnMouseUp; }
    // Forgets that the current press may end a double click or start a rename.
    void clearPendingClick() {
        _doubleClickOnMouseUp = false;
        _startEditingOnMouseUp = false;
    }
    // Forgets the press altogether: its node, the node to double-click and both flags (a drag
    // took it over).
    void forgetPress();
    // Tests: answers the three pressure-click preferences instead of the registry (empty: the
    // registry again).
    static void _setPresselPreferenceReaderForTesting(std::function<bool(int32_t)> reader);
    // -- end of clicks, rename and pressure clicks

protected:
    ~RV_TIconOrGalleryCollectionViewController() override;

private:
    // -- clicks, rename and pressure clicks fields
    bool _doubleClickOnMouseUp = false;
    bool _startEditingOnMouseUp = false;
    QOPoint _initialClickAt{};
    TNotificationCenterObserver _clipViewBoundsDidChangeObserver;
    TRENode _nodeClickedOnMouseDown;
    TQORef<RV_TBrowserImmediateActionGestureRecognizerDelegate> _immediateActionGestureRecognizerDelegate;
    TQORef<QOImmediateActionGestureRecognizer> _optivImmediateActionGestureRecognizer;
    TQORef<QOImmediateActionGestureRecognizer> _renameImmediateActionGestureRecognizer;
    bool _immediateActionGestureRecognizerDidRecognize = false;
    // -- end of clicks, rename and pressure clicks fields
};
