// The path bar's control and cells: RV_TPathControl (never takes the keyboard focus; no menu for
// a component that stands for the all-tags container), RV_TPathCell (makes RV_TPathComponentCell
// components) and RV_TPathComponentCell (its URL is the URL of the node its delegate gives for it).
// TPathControlDelegate answers the node a component stands for. Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Toolkit/QOPathControl.h"
#include "Shared/TQOWeakPtr.h"

class TPathControlDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TPathControlDelegate)
public:
    // The node the component stands for, or the nil node; valid until the path changes.
    virtual const TRENode* nodeForCell(QOPathComponentCell* cell) = 0;
};

class RV_TPathControl : public QOPathControl {
    QO_CLASS(RV_TPathControl, QOPathControl)
public:
    QOClass* cellClass() const override;
    bool canBecomeKeyView() override { return false; }
    bool acceptsFirstResponder() override { return false; }

    TPathControlDelegate* delegate() const;
    void setDelegate(TPathControlDelegate* delegate);

    // No menu without a delegate, away from a component, or for the all-tags container's
    // component; else the control's own.
    QOMenu* menuForEvent(QOEvent* event) override;
    // Posts "ViewDidChangeBackingPropertiesNotification" with the control after the toolkit's own
    // handling.
    void viewDidChangeBackingProperties() override;
};

class RV_TPathCell : public QOPathCell {
    QO_CLASS(RV_TPathCell, QOPathCell)
public:
    QOClass* pathComponentCellClass() const override;
};

class RV_TPathComponentCell : public QOPathComponentCell {
    QO_CLASS(RV_TPathComponentCell, QOPathComponentCell)
public:
    TPathControlDelegate* delegate() const { return _delegate.Lock(); }
    void setDelegate(TPathControlDelegate* delegate) { _delegate = delegate; }
    // Without a delegate, null; else the URL of the node the delegate gives for this cell.
    QOURL* URL() const override;
    // The open action and the show-menu action, in that order.
    QOArray* accessibilityActionNames() const override;

private:
    TQOWeakPtr<TPathControlDelegate> _delegate;
};
