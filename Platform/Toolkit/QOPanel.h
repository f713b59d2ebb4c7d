// Panels: windows that serve another window (inspectors, input panels, the inline editor's box).
// A panel hides when the application is deactivated (unless told otherwise), may float above
// normal windows, may become key only when a view that needs it is clicked, and offers the hooks
// a panel subclass overrides: whether it can become a secondary key window (a key child panel
// then leaves its parent looking key), the step that gives up the key focus, the thickness of
// its focus ring, and whether accessibility ignores it. Main thread only.
#pragma once

#include "Platform/Toolkit/QOWindow.h"

class QOPanel : public QOWindow {
    QO_CLASS(QOPanel, QOWindow)
public:
    QOPanel* initWithContentRect_styleMask_backing_defer(QORect contentRect, QOWindowStyleMask style,
                                                         QOBackingStoreType backing, bool defer) override;

    // The floating level (QOFloatingWindowLevel) or the normal one.
    bool isFloatingPanel() const { return level() == QOFloatingWindowLevel; }
    void setFloatingPanel(bool flag) { setLevel(flag ? QOFloatingWindowLevel : QONormalWindowLevel); }
    // A click makes the panel key only over a view that needsPanelToBecomeKey.
    bool becomesKeyOnlyIfNeeded() const { return fBecomesKeyOnlyIfNeeded; }
    void setBecomesKeyOnlyIfNeeded(bool flag) { fBecomesKeyOnlyIfNeeded = flag; }
    bool worksWhenModal() const { return fWorksWhenModal; }
    void setWorksWhenModal(bool flag) { fWorksWhenModal = flag; }

    // -- Hooks.
    // Whether the panel, when key as a child, leaves its parent looking key (default false).
    virtual bool _canBecomeSecondaryKeyWindow() const { return false; }
    // The step that gives the key focus away as the panel resigns key status (default: none).
    virtual void _resignKeyFocus() {}
    // The thickness of the panel's focus ring, in points (default 0: none).
    virtual double _focusRingThickness() const { return 0; }
    // Whether accessibility skips the panel (default false).
    virtual bool accessibilityIsIgnored() const { return false; }

    bool _shouldBecomeKeyForClickOn(QOView* view) override;
    void becomeKeyWindow() override;
    void resignKeyWindow() override;

protected:
    ~QOPanel() override = default;

private:
    bool fBecomesKeyOnlyIfNeeded = false;
    bool fWorksWhenModal = false;
};
