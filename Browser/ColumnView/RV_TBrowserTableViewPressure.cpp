// The column tables' pressure clicks: the two press recognizers of a table and the answers its
// pressure-click handler gets in column terms. Every answer holds the table weakly, so the
// handler (owned through the recognizers' delegate by the table) never keeps it alive.
#include "Browser/ColumnView/RV_TBrowserTableView.h"

#include "Browser/ColumnView/RV_TColumnView.h"
#include "Browser/ColumnView/RV_TColumnViewController.h"
#include "Browser/DataSource/RV_TBrowserViewDataSourceInternal.h"
#include "Browser/RV_TBrowserImmediateActionGestureRecognizerDelegate.h"
#include "Browser/RV_TOVPreviewWindowController.h"
#include "Browser/TBrowserImmediateActionGestureRecognizerHandler.h"
#include "Platform/Object/QOIndexSet.h"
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

using TColumnPresselHandler = TBrowserImmediateActionGestureRecognizerHandler<const TRENode&, const TRENode>;

QOUInteger ColumnHitAtPoint(RV_TBrowserTableView* table, QOPoint point) {
    QOEvent* event = QOApp ? QOApp->currentEvent() : nullptr;
    return table->hitTestForEvent_row(event, table->rowAtPoint(point));
}

} // namespace

void RV_TBrowserTableView::_setUpImmediateActionGestureRecognizers() {
    TQORef<RV_TBrowserImmediateActionGestureRecognizerDelegate> delegateObject =
        AdoptQORef((new RV_TBrowserImmediateActionGestureRecognizerDelegate)->init());
    _immediateActionGestureRecognizerDelegate = delegateObject.get();

    const RV_TBrowserImmediateActionGestureRecognizerDelegate::Recognizers made =
        delegateObject->addRecognizersToView_target(this, this);
    const TQORef<QOImmediateActionGestureRecognizer>& optiv = made.optiv;
    const TQORef<QOImmediateActionGestureRecognizer>& rename = made.rename;
    _optivImmediateActionGestureRecognizer = optiv.get();
    _renameImmediateActionGestureRecognizer = rename.get();

    TQOWeakPtr<RV_TBrowserTableView> weakThis(this);
    auto nodeAtPoint = [weakThis](QOPoint point) -> TRENode {
        TQORef<RV_TBrowserTableView> table = weakThis.LockRef();
        if (!table) return TRENode();
        const QOInteger row = table->rowAtPoint(point);
        return row < 0 ? TRENode() : TRENode(table->nodeAtRow(row));
    };
    auto handler = std::make_unique<TColumnPresselHandler>(
        /*selectOnBeginAnimation*/ false, /*selectOnlyNotNameOrIcon*/ true, optiv.get(), rename.get(),
        // 1 and 2. The node of the row under the point.
        [nodeAtPoint](QOPoint point) -> const TRENode { return nodeAtPoint(point); },
        [nodeAtPoint](QOPoint point) -> TRENode { return nodeAtPoint(point); },
        // 3. A press previews unless it is on the name's text.
        [weakThis](const TRENode&, QOPoint point) {
            TQORef<RV_TBrowserTableView> table = weakThis.LockRef();
            return table && !(ColumnHitAtPoint(table.get(), point) & QOCellHitEditableTextArea);
        },
        // 4. A press on the name's text renames an item that can be renamed.
        [weakThis](const TRENode& node, QOPoint point) {
            TQORef<RV_TBrowserTableView> table = weakThis.LockRef();
            return table && (ColumnHitAtPoint(table.get(), point) & QOCellHitEditableTextArea) &&
                   node.GetFileOpNode().CanRename();
        },
        // 5. On the name.
        [weakThis](const TRENode&, QOPoint point) {
            TQORef<RV_TBrowserTableView> table = weakThis.LockRef();
            return table && (ColumnHitAtPoint(table.get(), point) & QOCellHitEditableTextArea) != 0;
        },
        // 6. On the icon: content without editable text.
        [weakThis](const TRENode&, QOPoint point) {
            TQORef<RV_TBrowserTableView> table = weakThis.LockRef();
            return table && (ColumnHitAtPoint(table.get(), point) &
                             (QOCellHitContentArea | QOCellHitEditableTextArea)) == QOCellHitContentArea;
        },
        // 7. Selected.
        [weakThis](const TRENode& node, QOPoint) {
            TQORef<RV_TBrowserTableView> table = weakThis.LockRef();
            if (!table) return false;
            TQORef<RV_TColumnViewController> c(table->columnViewController());
            return c && c->nodeIsSelected(node);
        },
        // 8. Select the pressed row alone, as the column's selection filter allows; nothing when
        // it is already the selection or a group.
        [weakThis](const TRENode& node, QOPoint point) {
            TQORef<RV_TBrowserTableView> table = weakThis.LockRef();
            if (!table) return;
            TQORef<RV_TColumnViewController> c(table->columnViewController());
            if (!c) return;
            TRENodeVector selected;
            c->getSelectedNodes_upTo(selected, 2);
            if ((selected.size() == 1 && selected.front() == node) || bvds_internal::IsGroupNode(node)) return;
            const QOInteger row = table->rowAtPoint(point);
            if (row < 0) return;
            table->deselectAll(nullptr);
            const int64_t column = table->columnIndex();
            QOIndexSet* proposed = QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(row));
            QOIndexSet* allowed =
                c->browser_selectionIndexesForProposedSelection_inColumn(table->columnView(), proposed, column);
            if (allowed) c->setSelectedItems_inColumn_byExtendingSelection(allowed, column, false);
        },
        // 9. After preparation: up-and-down motion may start a drag only when the press did not
        // select; a preview press makes the column view's controller the panel's.
        [weakThis](const TRENode&, bool isOptivRecognizer, bool selectedHere) {
            TQORef<RV_TBrowserTableView> table = weakThis.LockRef();
            if (!table) return;
            table->setVerticalMotionCanBeginDrag(!selectedHere);
            if (!isOptivRecognizer) return;
            TQORef<RV_TColumnViewController> c(table->columnViewController());
            auto* active = c ? qo_protocol_cast<TOVPreviewWindowControllerProtocol>(c.get()) : nullptr;
            RV_TOVPreviewWindowController::controller()->setActiveViewController(active);
        },
        // 10. The animation began: nothing.
        [](const TRENode&, bool, bool) {},
        // 11. Completed: a rename press renames the selected item; the preview is the panel's.
        [weakThis](const TRENode&, bool isOptivAction) {
            TQORef<RV_TBrowserTableView> table = weakThis.LockRef();
            if (table && !isOptivAction) table->renameSelectedItem();
        });
    delegateObject->setHandler(std::move(handler));
}

void RV_TBrowserTableView::_setPresselPreferenceReaderForTesting(std::function<bool(int32_t)> reader) {
    RV_TBrowserImmediateActionGestureRecognizerDelegate::setPresselPreferenceReaderForTesting(std::move(reader));
}

RV_TBrowserImmediateActionGestureRecognizerDelegate*
RV_TBrowserTableView::immediateActionGestureRecognizerDelegate() const {
    return qo_cast<RV_TBrowserImmediateActionGestureRecognizerDelegate>(
        _immediateActionGestureRecognizerDelegate.get());
}

QOImmediateActionGestureRecognizer* RV_TBrowserTableView::optivImmediateActionGestureRecognizer() const {
    return qo_cast<QOImmediateActionGestureRecognizer>(_optivImmediateActionGestureRecognizer.get());
}

QOImmediateActionGestureRecognizer* RV_TBrowserTableView::renameImmediateActionGestureRecognizer() const {
    return qo_cast<QOImmediateActionGestureRecognizer>(_renameImmediateActionGestureRecognizer.get());
}
