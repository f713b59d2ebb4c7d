// A scope guard that keeps a browser view controller's selection across a batch of row or item
// changes: it remembers the selection when made and selects the same nodes again (and reveals
// them when asked) when the scope ends. The collection views' change handling and the list's use
// it around their batches. Main thread only.
//
// The guard is written once for any controller class that answers the questions below
// (`viewStyle`, `isGrouping`, `getSelectedNodes`, `setSelectedNodes_byExtendingSelection`,
// `revealNodes_select`); the system's callers use it as `TSelectionPreserver`, whose controller is
// an RV_TBrowserViewController. The controller's header is needed only where a guard is made.
#pragma once

#include "Nodes/TRENodeVector.h"
#include "Shared/TRef.h"
#include "Shared/TViewStyle.h"

class RV_TBrowserViewController;

template <class Controller = RV_TBrowserViewController> class TSelectionPreserverOf {
public:
    // Holds the controller. Restoring is on when the sections are reloaded or `restore` asks for
    // it; a grouped list ('Nlsv') always remembers its selection, since regrouping rebuilds its
    // rows. The remembered selection is read only when it will be used; restoring then stays on
    // only when something was selected.
    TSelectionPreserverOf(Controller* controller, bool sectionsReloaded, bool restore, bool reveal)
        : fController(controller), fSectionsReloaded(sectionsReloaded), fReveal(reveal),
          fRestore(sectionsReloaded || restore) {
        if (!fController) return;
        fListGrouping = fController->viewStyle() == TViewStyle('Nlsv') && fController->isGrouping();
        if (fRestore || fListGrouping) {
            fController->getSelectedNodes(fNodes);
            fRestore = !fNodes.empty();
        }
    }
    // Selects the remembered nodes again (not extending the selection) when restoring or in a
    // grouped list, then reveals them (without selecting) when asked; then lets the controller go.
    ~TSelectionPreserverOf() {
        if (!fController) return;
        if (fRestore || fListGrouping) fController->setSelectedNodes_byExtendingSelection(fNodes, false);
        if (fReveal) fController->revealNodes_select(fNodes, false);
    }

    TSelectionPreserverOf(const TSelectionPreserverOf&) = delete;
    TSelectionPreserverOf& operator=(const TSelectionPreserverOf&) = delete;

    const TRENodeVector& nodes() const { return fNodes; }
    bool sectionsReloaded() const { return fSectionsReloaded; }
    bool restores() const { return fRestore; }
    bool reveals() const { return fReveal; }
    bool isListGrouping() const { return fListGrouping; }

private:
    TRENodeVector fNodes;
    TQORef<Controller> fController;
    bool fSectionsReloaded = false;
    bool fReveal = false;
    bool fRestore = false;
    bool fListGrouping = false;
};

using TSelectionPreserver = TSelectionPreserverOf<>;
