// The list's pressure clicks: the two press recognizers of the outline and the answers its
// pressure-click handler gets in list terms. Every answer holds the outline weakly, so the
// handler (owned through the recognizers' delegate by the outline) never keeps it alive.
#include "Browser/DataSource/RV_TBrowserViewDataSourceInternal.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RV_TBrowserImmediateActionGestureRecognizerDelegate.h"
#include "Browser/RV_TOVPreviewWindowController.h"
#include "Browser/TBrowserImmediateActionGestureRecognizerHandler.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOGestureRecognizer.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TQOWeakPtr.h"

#include <functional>
#include <memory>
#include <utility>

namespace {

using TListPresselHandler = TBrowserImmediateActionGestureRecognizerHandler<const TRENode&, const TRENode>;

// What the application's current event hits in column 0 of the row under the point.
QOUInteger HitAtPoint(RV_TListView* view, QOPoint point) {
    QOEvent* event = QOApp ? QOApp->currentEvent() : nullptr;
    return view->hitTestForEvent_row(event, view->rowAtPoint(point));
}

} // namespace

void RV_TListView::_setUpImmediateActionGestureRecognizers() {
    TQORef<RV_TBrowserImmediateActionGestureRecognizerDelegate> delegateObject =
        AdoptQORef((new RV_TBrowserImmediateActionGestureRecognizerDelegate)->init());
    _immediateActionGestureRecognizerDelegate = delegateObject.get();

    const RV_TBrowserImmediateActionGestureRecognizerDelegate::Recognizers made =
        delegateObject->addRecognizersToView_target(this, this);
    const TQORef<QOImmediateActionGestureRecognizer>& optiv = made.optiv;
    const TQORef<QOImmediateActionGestureRecognizer>& rename = made.rename;
    _optivImmediateActionGestureRecognizer = optiv.get();
    _renameImmediateActionGestureRecognizer = rename.get();

    TQOWeakPtr<RV_TListView> weakThis(this);
    auto handler = std::make_unique<TListPresselHandler>(
        /*selectOnBeginAnimation*/ false, /*selectOnlyNotNameOrIcon*/ true, optiv.get(), rename.get(),
        // 1. The node a press acts on: none off the rows and none for the fake header row.
        [weakThis](QOPoint point) -> const TRENode {
            TQORef<RV_TListView> view = weakThis.LockRef();
            if (!view) return TRENode();
            const QOInteger row = view->rowAtPoint(point);
            if (row < 0) return TRENode();
            TRENode node = ListViewItemNode(view->itemAtRow(row));
            if (row == 0) {
                TQORef<TListViewDelegate> d = view->fDelegate.LockRef();
                if (d && d->isFakeHeaderNode(node)) return TRENode();
            }
            return node;
        },
        // 2. The panel's override node: the item of the row under the point.
        [weakThis](QOPoint point) -> TRENode {
            TQORef<RV_TListView> view = weakThis.LockRef();
            if (!view) return TRENode();
            const QOInteger row = view->rowAtPoint(point);
            return row < 0 ? TRENode() : ListViewItemNode(view->itemAtRow(row));
        },
        // 3. A press previews unless it is on the name's text.
        [weakThis](const TRENode&, QOPoint point) {
            TQORef<RV_TListView> view = weakThis.LockRef();
            return view && !(HitAtPoint(view.get(), point) & QOCellHitEditableTextArea);
        },
        // 4. A press on the name's text renames an item that can be renamed.
        [weakThis](const TRENode& node, QOPoint point) {
            TQORef<RV_TListView> view = weakThis.LockRef();
            return view && (HitAtPoint(view.get(), point) & QOCellHitEditableTextArea) &&
                   node.GetFileOpNode().CanRename();
        },
        // 5. On the name.
        [weakThis](const TRENode&, QOPoint point) {
            TQORef<RV_TListView> view = weakThis.LockRef();
            return view && (HitAtPoint(view.get(), point) & QOCellHitEditableTextArea) != 0;
        },
        // 6. On the icon: the content area outside the name's text.
        [weakThis](const TRENode&, QOPoint point) {
            TQORef<RV_TListView> view = weakThis.LockRef();
            if (!view) return false;
            const QOUInteger hit = HitAtPoint(view.get(), point);
            return (hit & QOCellHitContentArea) && !(hit & QOCellHitEditableTextArea);
        },
        // 7. Selected.
        [weakThis](const TRENode& node, QOPoint) {
            TQORef<RV_TListView> view = weakThis.LockRef();
            if (!view) return false;
            TQORef<TListViewDelegate> d = view->fDelegate.LockRef();
            return d && d->nodeIsSelected(node);
        },
        // 8. Select the pressed node, unless the press is on the disclosure triangle of a list
        // that has a selection; a group node is never selected.
        [weakThis](const TRENode& node, QOPoint point) {
            TQORef<RV_TListView> view = weakThis.LockRef();
            if (!view) return;
            TQORef<TListViewDelegate> d = view->fDelegate.LockRef();
            if (!d) return;
            const bool outsideTriangle =
                !QOPointInRect(point, view->frameOfOutlineCellAtRow(view->rowAtPoint(point)));
            if ((d->selectedNodesCount() == 0 || outsideTriangle) && !bvds_internal::IsGroupNode(node))
                d->setSelectedNodeIfAllowed(node);
        },
        // 9. After preparation: up-and-down motion may start a drag only when the press did not
        // select; a preview press makes the list's controller the panel's.
        [weakThis](const TRENode&, bool isOptivRecognizer, bool selectedHere) {
            TQORef<RV_TListView> view = weakThis.LockRef();
            if (!view) return;
            view->setVerticalMotionCanBeginDrag(!selectedHere);
            if (!isOptivRecognizer) return;
            TQORef<TListViewDelegate> d = view->fDelegate.LockRef();
            auto* active = d ? qo_protocol_cast<TOVPreviewWindowControllerProtocol>(d->qoObject()) : nullptr;
            RV_TOVPreviewWindowController::controller()->setActiveViewController(active);
        },
        // 10. The animation began: nothing.
        [](const TRENode&, bool, bool) {},
        // 11. Completed: a rename press renames the selected item; the preview is the panel's.
        [weakThis](const TRENode&, bool isOptivAction) {
            TQORef<RV_TListView> view = weakThis.LockRef();
            if (view && !isOptivAction) view->renameSelectedItem();
        });
    delegateObject->setHandler(std::move(handler));
}

void RV_TListView::_setPresselPreferenceReaderForTesting(std::function<bool(int32_t)> reader) {
    RV_TBrowserImmediateActionGestureRecognizerDelegate::setPresselPreferenceReaderForTesting(std::move(reader));
}

void RV_TListView::_tearDownImmediateActionGestureRecognizers() {
    if (QOImmediateActionGestureRecognizer* r = optivImmediateActionGestureRecognizer())
        r->setAnimationController(nullptr);
    if (QOImmediateActionGestureRecognizer* r = renameImmediateActionGestureRecognizer())
        r->setAnimationController(nullptr);
}

RV_TBrowserImmediateActionGestureRecognizerDelegate*
RV_TListView::immediateActionGestureRecognizerDelegate() const {
    return qo_cast<RV_TBrowserImmediateActionGestureRecognizerDelegate>(
        _immediateActionGestureRecognizerDelegate.get());
}

QOImmediateActionGestureRecognizer* RV_TListView::optivImmediateActionGestureRecognizer() const {
    return qo_cast<QOImmediateActionGestureRecognizer>(_optivImmediateActionGestureRecognizer.get());
}

QOImmediateActionGestureRecognizer* RV_TListView::renameImmediateActionGestureRecognizer() const {
    return qo_cast<QOImmediateActionGestureRecognizer>(_renameImmediateActionGestureRecognizer.get());
}
