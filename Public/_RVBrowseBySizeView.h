// The browse-by-size view: a folder's items in a column browser sorted by size, largest first, so
// that a user can find what takes space, with commands to reveal the selection in the file
// manager, move it to the Trash and empty the Trash. Excluded folders (and everything inside
// them) are dimmed and cannot be clicked.
//
// The view is thin: its guts controller (RVBrowseBySizeGutsController) builds the browser the
// first time the view moves into a window, on the folder set by then (the home folder unless
// the host set another). Main thread only.
#pragma once

#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOView.h"
#include "Public/RVRovanKitExport.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"

#include <cstdint>

class QOURL;
class RVBrowseBySizeContainerController;
class RVBrowseBySizeGutsController;
class _RVBrowseBySizeView;

// The host's delegate.
class ROVANKIT_EXPORT _RVBrowseBySizeViewDelegate : public virtual QOProtocol {
    QO_PROTOCOL(_RVBrowseBySizeViewDelegate)
public:
    // After each change of the selection, of the folder shown or of the view style.
    virtual void browseBySizeViewSelectionDidChange(_RVBrowseBySizeView*) {}
};

class ROVANKIT_EXPORT _RVBrowseBySizeView : public QOView {
    QO_CLASS(_RVBrowseBySizeView, QOView)
public:
    _RVBrowseBySizeView* initWithFrame(QORect frame) override;
    void initCommon();

    // The host's delegate, held weakly: a delegate that goes away is no longer told anything.
    QOObject* delegate() const;
    void setDelegate(QOObject* delegate);
    RVBrowseBySizeGutsController* controller() const;
    void setController(RVBrowseBySizeGutsController* controller);

    // Before the view has been in a window: the folder to show; afterwards: the folder shown.
    QOURL* directoryURL();
    void setDirectoryURL(QOURL* url);
    // The excluded folders (copied).
    QOArray* excludedURLs();
    void setExcludedURLs(QOArray* urls);
    QOArray* selectedURLs();
    // Not computed: always 0.
    uint64_t trashSize() const { return 0; }

    // Preference 11 ("RXRemoveOldTrashItems", default NO).
    static bool automaticallyRemoveOldTrashItems();
    static void setAutomaticallyRemoveOldTrashItems(bool on);

    void viewDidMoveToWindow() override;
    RVBrowseBySizeContainerController* activeContainer();
    // Shows the virtual folder of the document containers on this computer.
    void showOnMySolenDocumentContainers();

    // -- Commands (the sender is not used). Their outcome is not reported to the host.
    void revealSelectionInRovan(QOObject* sender);
    void moveSelectionToTrash(QOObject* sender);
    void emptyTrash(QOObject* sender);

    bool acceptsPreviewPanelControl(QOObject* panel) {
        (void)panel;
        return true;
    }
    void beginPreviewPanelControl(QOObject* panel);
    void endPreviewPanelControl(QOObject* panel);

protected:
    ~_RVBrowseBySizeView() override;

private:
    TQOWeakPtr<QOObject> _delegate;
    TQORef<QOObject> _controller; // the guts controller
};
