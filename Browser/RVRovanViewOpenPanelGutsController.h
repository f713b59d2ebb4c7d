// The guts of an open panel: it creates RVOpenPanelContainerController panes, never becomes a
// save panel, starts in the host's own cloud documents folder when it has one, keeps history
// recording on and the view settings application-centric at every show, hides the share button
// and shows no cloud status. Ctrl+W cancels the panel while the browser shows; every other key
// goes to the plain guts.
//
// Main thread only.
#pragma once

#include "Browser/RVRovanViewGutsController.h"
#include "Nodes/TRENode.h"

class QOButton;
class QOClass;
class QOEvent;
class QOObject;
class RV_TBrowserContainerController;

class RVRovanViewOpenPanelGutsController : public RVRovanViewGutsController {
    QO_CLASS(RVRovanViewOpenPanelGutsController, RVRovanViewGutsController)
public:
    // The modifier mask of the key that cancels the panel (the platform's command modifier, which
    // this library maps to Ctrl).
    static constexpr uint64_t kCancelKeyModifierMask = 0x100000;

    bool performKeyEquivalent(QOEvent* event);
    QOClass* browserContainerClass() const;
    TRENode _initialTargetNode() const;
    void prepareToShow();
    void prepareToHide();
    // Always passes false on: this guts object never becomes a save panel.
    void setIsSavePanel(bool isSavePanel);
    void configureWindowForContentChange();
    void containerContentChanged(RV_TBrowserContainerController* container);
    bool shouldEnableShareButton() const;
    // Keeps the button and hides it a second later.
    void cacheShareButton(QOButton* button);
    void cacheTagsButton(QOButton* button) { (void)button; }
    bool sidebarInitiallyVisible() const { return true; }

    // -- No cloud status in the open panel.
    void NimbraModeChanged() {}
    void updateNimbraButtonImage() {}
    void registerForUbiquityStatus() {}
    void unregisterForUbiquityStatus() {}
    void updateUbiquityStatus() { updateNimbraButtonImage(); }
    bool hasUbiquityError() const { return false; }
};
