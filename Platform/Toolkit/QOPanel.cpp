/*
 * Sets up panels on top of QOWindow and decides when a click makes them key, telling the parent
 * window when its key look may have changed.
 */
#include "Platform/Toolkit/QOPanel.h"

QO_DEFINE_CLASS(QOPanel, QOWindow)
QO_END_CLASS

QOPanel* QOPanel::initWithContentRect_styleMask_backing_defer(QORect contentRect, QOWindowStyleMask style,
                                                              QOBackingStoreType backing, bool defer) {
    QOWindow::initWithContentRect_styleMask_backing_defer(contentRect, style, backing, defer);
    setHidesOnDeactivate(true);
    return this;
}

bool QOPanel::_shouldBecomeKeyForClickOn(QOView* view) {
    if (!fBecomesKeyOnlyIfNeeded) return true;
    // A click over no view (null) leaves such a panel as it was.
    return view && view->needsPanelToBecomeKey();
}

void QOPanel::becomeKeyWindow() {
    QOWindow::becomeKeyWindow();
    if (parentWindow() && _canBecomeSecondaryKeyWindow()) parentWindow()->_keyAppearanceDidChange();
}

// The focus hook runs before the base class resigns key status; the parent hears last.
void QOPanel::resignKeyWindow() {
    _resignKeyFocus();
    QOWindow::resignKeyWindow();
    if (parentWindow() && _canBecomeSecondaryKeyWindow()) parentWindow()->_keyAppearanceDidChange();
}
