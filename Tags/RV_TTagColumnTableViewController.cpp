/*
 * Builds the tags column as an empty table inside a scroll view. The initialiser only stores the
 * delegate and layout manager; the views are made later by loadView, which enclosingScrollView
 * triggers on demand. aboutToTearDown drops both stored objects, after which their getters return
 * null.
 */
#include "Tags/RV_TTagColumnTableViewController.h"

#include "Platform/Toolkit/QOTableColumn.h"
#include "Shared/Casts.h"
#include "Shared/Tavin/RV_TTableView.h"

QO_DEFINE_PROTOCOL(TTagColumnTableViewControllerDelegate,
                   {"browserViewControllerForTagColumn:",
                    "tagColumnTableViewController:selectedTagNodeChanged:"})

QO_DEFINE_CLASS(RV_TTagColumnTableViewController, RV_TTableViewController)
QO_ADOPTS(TMarkTornDown)
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_END_CLASS

RV_TTagColumnTableViewController* RV_TTagColumnTableViewController::initWithDelegate_containerLayoutManager(
    TTagColumnTableViewControllerDelegate* delegate, RV_TContainerLayoutManager* layoutManager) {
    initWithNibName_bundle(nullptr, nullptr);
    _weakDelegate = TQOWeakPtr<TTagColumnTableViewControllerDelegate>(delegate);
    _containerLayoutManager = layoutManager;
    return this;
}

void RV_TTagColumnTableViewController::loadView() {
    // The column's table: one column of tag names, no header, no rows.
    TAutoRef<QOScrollView*> scroll(static_cast<QOScrollView*>((new QOScrollView)->initWithFrame(QOZeroRect)));
    scroll->setHasVerticalScroller(true);
    scroll->setDrawsBackground(false);
    TAutoRef<RV_TTableView*> table(
        static_cast<RV_TTableView*>((new RV_TTableView)->initWithFrame(QOZeroRect)));
    TAutoRef<QOTableColumn*> column((new QOTableColumn)->initWithIdentifier(QOSTR("TagColumn")));
    table->addTableColumn(column.get());
    table->setHeaderView(nullptr);
    scroll->setDocumentView(table.get());
    // The controller's view is the table, not the scroll view around it, so this member is what
    // keeps the scroll view within reach after the local reference ends.
    fScrollView = scroll.get();
    setView(table.get());
}

QOScrollView* RV_TTagColumnTableViewController::enclosingScrollView() {
    // view() is called for its side effect: it runs loadView, which fills fScrollView. Without it
    // an early caller would get null.
    if (!isViewLoaded()) view();
    return fScrollView.get();
}

TTagColumnTableViewControllerDelegate* RV_TTagColumnTableViewController::delegate() const {
    return _weakDelegate.Lock();
}

void RV_TTagColumnTableViewController::selectTag(const TRENode&) {
    // No rows: nothing to select, and the selection stays the nil node.
    _selectedNode = TRENode::kNilNode;
}

void RV_TTagColumnTableViewController::aboutToTearDown() {
    // True means an earlier call did the work, so a repeated tear-down changes nothing.
    if (MarkTornDown(this)) return;
    _weakDelegate = nullptr;
    _containerLayoutManager = nullptr;
}
