// Keeps keyboard focus in a pane's browser view across a rebuild: when the guard ends with its
// flag set and the container still alive, the new browser view becomes the first responder.
#pragma once

#include "Browser/RV_TBrowserContainerController.h"
#include "Shared/TQOWeakPtr.h"

class TResponderPreserver {
public:
    TResponderPreserver(RV_TBrowserContainerController* container, bool restoreFocus)
        : fContainer(container), fRestoreFocus(restoreFocus) {}
    ~TResponderPreserver() {
        if (!fRestoreFocus) return;
        if (RV_TBrowserContainerController* container = fContainer.Lock()) container->makeBrowserViewFirstResponder();
    }
    TResponderPreserver(const TResponderPreserver&) = delete;
    TResponderPreserver& operator=(const TResponderPreserver&) = delete;

private:
    TQOWeakPtr<RV_TBrowserContainerController> fContainer;
    bool fRestoreFocus;
};
