// The column of all tags beside the browser view: the frame the browser split view needs, a table
// of no rows in a scroll view, a delegate and a layout manager it keeps, selectTag: selecting
// nothing, and tear-down. It has no rows, no selection and tells the delegate nothing.
//
// Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TTableViewController.h"
#include "Shared/Tavin/TMarkTornDown.h"

class QOViewController;
class RV_TTagColumnTableViewController;

// The delegate of the tags column (both required).
class TTagColumnTableViewControllerDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TTagColumnTableViewControllerDelegate)
public:
    // The browser view controller that serves as the context menus' delegate.
    virtual QOViewController*
    browserViewControllerForTagColumn(RV_TTagColumnTableViewController* controller) = 0;
    // The tag node of the single selected row changed (possibly to the nil node).
    virtual void
    tagColumnTableViewController_selectedTagNodeChanged(RV_TTagColumnTableViewController* controller,
                                                        const TRENode& node) = 0;
};

class RV_TTagColumnTableViewController : public RV_TTableViewController, public TMarkTornDown {
    QO_CLASS(RV_TTagColumnTableViewController, RV_TTableViewController)
public:
    // Plain initialisation; keeps the delegate (weakly) and the layout manager.
    RV_TTagColumnTableViewController*
    initWithDelegate_containerLayoutManager(TTagColumnTableViewControllerDelegate* delegate,
                                            RV_TContainerLayoutManager* layoutManager);

    // The view is a table of one column and no rows, the document of a scroll view the
    // controller keeps.
    void loadView() override;
    // The scroll view around the table (loading the view).
    QOScrollView* enclosingScrollView();

    // The delegate while it lives and is not torn down, else null (autoreleased).
    TTagColumnTableViewControllerDelegate* delegate() const;
    RV_TContainerLayoutManager* containerLayoutManager() const { return _containerLayoutManager.get(); }

    // Selects the row of the tag node: there are no rows, so nothing is selected.
    void selectTag(const TRENode& node);
    // The tag node of the single selected row: the nil node.
    const TRENode& selectedNode() const { return _selectedNode; }

    // -- Tear-down.
    bool isTornDown() const override { return tornDown; }
    void setTornDown(bool flag) override { tornDown = flag; }
    // Once: drops the delegate and the layout manager.
    void aboutToTearDown() override;

private:
    TQOWeakPtr<TTagColumnTableViewControllerDelegate> _weakDelegate;
    TRENode _selectedNode;
    TQORef<RV_TContainerLayoutManager> _containerLayoutManager;
    TQORef<QOScrollView> fScrollView;
    bool tornDown = false;
};
