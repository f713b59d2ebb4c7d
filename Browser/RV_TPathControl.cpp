/*
 * Ties each component of the path bar to the node it stands for. The control and the component
 * cells ask a delegate for that node, then use the answer to decide on the context menu or to
 * supply a URL. The control names its cell class and the cell its component class, which is how
 * the toolkit comes to build these types.
 */
#include "Browser/RV_TPathControl.h"

#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Shared/Tavin/RV_TView.h"

QO_DEFINE_PROTOCOL(TPathControlDelegate, {"nodeForCell:"})

QO_DEFINE_CLASS(RV_TPathControl, QOPathControl)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TPathCell, QOPathCell)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TPathComponentCell, QOPathComponentCell)
QO_END_CLASS

QOClass* RV_TPathControl::cellClass() const {
    return RV_TPathCell::Class();
}

TPathControlDelegate* RV_TPathControl::delegate() const {
    // An object that doesn't adopt the protocol gives null here, which the callers treat as having
    // no delegate.
    return qo_protocol_cast<TPathControlDelegate>(QOPathControl::delegate());
}

void RV_TPathControl::setDelegate(TPathControlDelegate* delegate) {
    QOPathControl::setDelegate(delegate ? delegate->qoObject() : nullptr);
}

QOMenu* RV_TPathControl::menuForEvent(QOEvent* event) {
    TPathControlDelegate* d = delegate();
    if (!d) return nullptr;
    QOPathCell* cell = pathCell();
    if (!cell) return nullptr;
    QOPathComponentCell* component = cell->pathComponentCellAtPoint_withFrame_inView(
        QOControlSupport::LocationInView(event, this), bounds(), this);
    if (!component) return nullptr;
    const TRENode* node = d->nodeForCell(component);
    // Without an all-tags container the nil node ends the test early, and the control's own menu
    // is used.
    if (const TRENode tags = TRENodeFactory::AllTagsContainer(); tags && node && node->GetSource() == tags)
        return nullptr;
    return QOPathControl::menuForEvent(event);
}

void RV_TPathControl::viewDidChangeBackingProperties() {
    QOPathControl::viewDidChangeBackingProperties();
    RV_TView::notifyViewDidChangeBackingProperties(this);
}

QOClass* RV_TPathCell::pathComponentCellClass() const {
    return RV_TPathComponentCell::Class();
}

QOURL* RV_TPathComponentCell::URL() const {
    TPathControlDelegate* d = delegate();
    if (!d) return nullptr;
    const TRENode* node = d->nodeForCell(const_cast<RV_TPathComponentCell*>(this));
    if (!node || !*node) return nullptr;
    TQORef<QOURL> url = node->URL();
    // The local reference lets go of the URL at return, so the additional retain, balanced by the
    // autorelease, keeps it alive for the caller.
    return url ? static_cast<QOURL*>(url.get()->retain()->autorelease()) : nullptr;
}

QOArray* RV_TPathComponentCell::accessibilityActionNames() const {
    return QOArray::arrayWithObjects({QOAccessibilityOpenAction, QOAccessibilityShowMenuAction});
}
