// RV_TListRowView: the row view of every item row of the list (the header and group header rows
// have views of their own). It remembers the row's node and carries the row's dimming, a dimmed
// icon and dimmed texts for items the controller reports as dimmed, which it passes to the row's
// cell views, including those the outline adds later. Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Shared/TQOWeakPtr.h"

class QOView;

// What a row asks of the controller that made it.
class TListRowViewDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TListRowViewDelegate)
public:
    // Required ("setSelectedNodes:byExtendingSelection:").
    virtual void setSelectedNodes_byExtendingSelection(const TRENodeVector& nodes, bool extend) = 0;
    // Required ("openSelection").
    virtual void openSelection() = 0;
};

class RV_TListRowView : public QOTableRowView {
    QO_CLASS(RV_TListRowView, QOTableRowView)
public:
    RV_TListRowView* initWithFrame(QORect frame) override;

    const TRENode& node() const { return _node; }
    // A new node is stored and the row marked for display.
    void setNode(const TRENode& node);
    // Weak: null once the controller is gone or torn down.
    TListRowViewDelegate* delegate() const;
    void setDelegate(TListRowViewDelegate* delegate);

    bool isIconDimmed() const { return _iconDimmed; }
    // A change goes to the name cell in column 0.
    void setIconDimmed(bool dimmed);
    bool isTextDimmed() const { return _textDimmed; }
    // A change goes to every base cell view of the row.
    void setTextDimmed(bool dimmed);

    // A base cell view added to the row takes the row's text dimming, a name cell its icon
    // dimming.
    void didAddSubview(QOView* subview) override;
    // The toolkit's preparation, then no node, no delegate and nothing dimmed (the cells too).
    void prepareForReuse() override;
    // With a live delegate: the row's node becomes the only selection, then it is opened.
    void openNode();

protected:
    ~RV_TListRowView() override;
    void dealloc() override;

private:
    TRENode _node;
    TQOWeakPtr<TListRowViewDelegate> _weakDelegate;
    bool _iconDimmed = false;
    bool _textDimmed = false;
};
