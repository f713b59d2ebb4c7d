// The embeddable file browser a host places in its window (chiefly an open or save panel). A thin
// shell: at creation it reads the host's options, sets the library up, makes its guts controller
// and pins the guts' view inside itself; almost everything else is forwarded to the guts. The view
// keeps the delegate (weakly), the downloads switch and the constraints that let the panel expand
// and collapse, and tells the guts when it enters or leaves a window. Main thread only.
//
// Creation options (every key optional): "saveMode" (boolean), "ubiquityContainerURLs" (array of
// URLs), "auditToken" (data; its first 32 bytes, the host's claim about itself: handed on, never
// used to grant access), "NimbraPanel" (boolean), "viewStyle" (integer: 0 icon, 1 list, 2 column,
// 4 media browser; -1 or absent leaves the style alone), "defaultDirectory" (file URL).
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOView.h"
#include "Public/RVRovanKitExport.h"
#include "Public/RVRovanViewDelegate.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TViewStyle.h"

#include <functional>
#include <memory>

class QOArray;
class QOButton;
class QOCoder;
class QODictionary;
class QOEvent;
class QOImage;
class QOLayoutConstraint;
class QOLayoutXAxisAnchor;
class QOStackView;
class QOString;
class QOURL;
class QOWindow;
class RVContainerController;
class RVRovanViewGutsController;

class ROVANKIT_EXPORT RVRovanView : public QOView {
    QO_CLASS(RVRovanView, QOView)
public:
    // -- Creation. Each runs the platform's initialiser and then the common set-up.
    RVRovanView* initWithFrame_options(QORect frame, QODictionary* options);
    QOView* initWithFrame(QORect frame) override;
    QOView* initWithCoder(QOCoder* coder) override;

    // -- The host's delegate, weak. Setting a non-nil one reports the current folder at once.
    RVRovanViewDelegate* delegate() const;
    void setDelegate(RVRovanViewDelegate* delegate);

    RVRovanViewGutsController* controller() const;
    void setController(RVRovanViewGutsController* controller);

    // Whether selected cloud items are downloaded (read by the guts); true after creation.
    bool downloadsUbiquitousContents() const { return _downloadsUbiquitousContents; }
    void setDownloadsUbiquitousContents(bool flag) { _downloadsUbiquitousContents = flag; }

    QOLayoutConstraint* gutsBottomConstraint() const;
    QOLayoutConstraint* gutsWidthConstraint() const;
    // The constraints that freeze the guts' size while collapsed or animating, or nil.
    QOArray* gutsViewFrozenCollapsedSizeConstraints() const;

    // -- The preview panel.
    bool acceptsPreviewPanelControl(QOObject* panel);
    void beginPreviewPanelControl(QOObject* panel);
    void endPreviewPanelControl(QOObject* panel);
    void hidePreviewPanelIfNecessary();

    // -- Forwarded to the guts.
    QOURL* directoryURL();
    void setDirectoryURL(QOURL* url);
    QOURL* rootDirectoryURL();
    void setRootDirectoryURL(QOURL* url);
    QOArray* selectedURLs();
    void setSelectedURLs(QOArray* urls);
    QOArray* selectedRawURLs();

    bool treatsFilePackagesAsDirectories();
    void setTreatsFilePackagesAsDirectories(bool flag);
    bool showsHiddenFiles();
    void setShowsHiddenFiles(bool flag);
    bool resolvesAliases();
    void setResolvesAliases(bool flag);
    bool canClickDisabledFiles();
    void setCanClickDisabledFiles(bool flag);
    bool allowsExpandingMultipleDirectories();
    void setAllowsExpandingMultipleDirectories(bool flag);
    bool allowsMultipleSelection();
    void setAllowsMultipleSelection(bool flag);
    bool isSavePanel();
    void setIsSavePanel(bool flag);
    bool showsNewDocumentButton();
    void setShowsNewDocumentButton(bool flag);
    bool offersHideExtension();
    void setOffersHideExtension(bool flag);
    bool hideExtension();
    void setHideExtension(bool flag);
    bool hidesSharedSection();
    void setHidesSharedSection(bool flag);

    void makeNewFolderForSavePanel(QOObject* sender);
    bool canCreateNewFolder();
    bool canSaveNewDocument();
    bool isNewFolderDialogRunning();
    void refreshContents();

    bool sidebarContainsURL(QOURL* url);
    void selectFirstKeyView();
    void setMediaBrowserShownTypes(uint64_t types);
    void cacheShareButton(QOButton* button);
    bool shouldEnableShareButton();
    void cacheTagsButton(QOButton* button);
    bool shouldEnableTagsButton();
    double fauxToolbarHeightForAppCentric_runningAsAService(bool appCentric, bool runningAsAService);
    QOArray* selectedSeamlessOpenerPreviewItems();
    QOImage* seamlessOpener_transitionImageForPreviewItem_contentRect(QOObject* opener, QOObject* item,
                                                                      QORect* contentRect);
    // The zero rectangle when there are no guts.
    QORect seamlessOpener_sourceFrameOnScreenForPreviewItem(QOObject* opener, QOObject* item);
    void startDownloadingSelectedItemsIfNecessary();
    bool showGotoWithInitialFilename(QOString* filename);
    QOURL* documentsDirectoryURL();
    void disableHistoryAndDoWork(std::function<void()> work);
    RVContainerController* activeContainer();

    bool expanded();
    bool animatingExpandOrCollapse();
    void setAnimatingExpandOrCollapse(bool flag);
    QOLayoutXAxisAnchor* locationAreaLeadingLayoutAnchor();
    QOLayoutXAxisAnchor* locationAreaTrailingLayoutAnchor();
    QOLayoutXAxisAnchor* whereLabelLeadingLayoutAnchor();
    QOLayoutXAxisAnchor* whereLabelTrailingLayoutAnchor();
    QOStackView* topBrowserStackView();
    QOStackView* bottomBrowserStackView();
    void windowOrderedIn();
    void windowOrderedOut();
    // The guts first; when they decline, the platform's handling.
    bool performKeyEquivalent(QOEvent* event) override;

    // -- Answered by the view itself.
    // The host's integers: 0 icon, 1 list, 2 column, 4 media browser; -1 changes nothing, and
    // 3 or any other value shows icons. Read back, a style with no integer answers -1.
    long viewStyle();
    void setViewStyle(long style);
    static TViewStyle ViewStyleForInteger(long style); // 0 for -1 (no change)
    static long IntegerForViewStyle(TViewStyle style);

    double sidebarWidth();
    QOSize minimumViewSize() { return QOSize{}; }
    QOStackView* browserStackView() { return nullptr; }
    bool hasCollapseButton() { return true; }
    void setTopAccessory(QOView* view) { (void)view; }

    // Asks on a background queue whether a folder can be made in the target, and calls the block
    // with the answer on the main run loop. No block does nothing.
    void canCreateNewFolderWithReplyBlock(std::function<void(bool)> reply);

    void setExpanded(bool expanded);
    void prepForAnimatedTransition(bool flag);
    void finishAnimation(bool flag);

    void ourWindowDidBecomeKey();
    // Sounds the system beep.
    static void checkForLeaksAfterCloseAll();

    void viewWillMoveToWindow(QOWindow* window) override;
    void viewDidMoveToWindow() override;

protected:
    RVRovanView();
    ~RVRovanView() override;

    void _commonRovanViewInit(QODictionary* options);

private:
    void deactivateFrozenConstraints();

    TQOWeakPtr<RVRovanViewDelegate> _delegate;
    // The guts, held through their root class so that this header needs only their declaration.
    TQORef<QOObject> _controller;
    bool _downloadsUbiquitousContents = false;
    TQORef<QOLayoutConstraint> _gutsBottomConstraint;
    TQORef<QOLayoutConstraint> _gutsWidthConstraint;
    TQORef<QOArray> _gutsViewFrozenCollapsedSizeConstraints;
    TNotificationCenterObserver _windowDidBecomeKeyObserver;
};
