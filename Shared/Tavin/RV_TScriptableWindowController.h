// RV_TScriptableWindowController: the base of window controllers that tear down once, when their
// window closes or their owner asks, whichever comes first.
#pragma once

#include "Platform/Toolkit/QOViewController.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Tavin/TMarkTornDown.h"

class RV_TScriptableWindowController : public QOWindowController,
                                       public QOWindowDelegate,
                                       public TMarkTornDown {
    QO_CLASS(RV_TScriptableWindowController, QOWindowController)
public:
    void aboutToTearDown() override;
    void windowWillClose(QONotification* notification) override;
    // Empty here; subclasses override them.
    void windowDidEndLiveResize(QONotification* notification) override;
    void windowDidEndMove(QONotification* notification) override;
    bool isTornDown() const override { return tornDown; }
    void setTornDown(bool flag) override { tornDown = flag; }

private:
    bool tornDown = false;
};
