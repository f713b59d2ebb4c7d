// RV_TBrowserViewController: the overlays over the scrolling content (the cloud-drive placeholder
// and the loading placeholder), a provider's authentication failures, the minimum size and
// content insets that follow the container's layout, and the scroll state the container saves.
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Cloud/RV_TNimbraNoDocumentsViewController.h"
#include "Nodes/TRENodeFactory.h"
#include "Operations/UAlerts.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/DebugPrint.h"
#include "Shared/TRunSoon.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TConstraintUtils.h"
#include "Shared/Tavin/TViewUtils.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace {

// These sizes exclude the content insets, which minimumViewSize adds on top.
constexpr double kMinimumViewWidth = 316;
constexpr double kMinimumViewHeight = 100;

// Both placeholders put their constraints into the same array, so each needs a name of its own to
// tell them apart.
const TString kNimbraNoDocViewConstraint("NimbraNoDocViewConstraint");
const TString kLoadingViewConstraint("LoadingViewConstraint");

// The "Localizable" table's text for the key, or the key itself when the table has none.
TString OverlaysLocalizedText(const char* key) {
    const TString keyText(key);
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(keyText, LocalizationTable(1)));
    return text.get() ? TString(text.get()) : keyText;
}

// A null object and a null description both read as "(null)", so the log message can be put
// together without further checks. The temporary TString lives until the return value has copied
// its characters.
std::string Describe(const QOObject* object) {
    if (!object) return "(null)";
    const QOString* text = object->description();
    return text ? TString(text).c_str() : "(null)";
}

// The scroll view that the loading placeholder covers: the overlaid view itself when it is one,
// else the scroll view around it.
QOScrollView* ScrollViewForOverlay(QOView* overlaid) {
    // The result is null when the view is neither a scroll view nor inside one, and
    // configureForLoadingUI then does nothing.
    if (!overlaid) return nullptr;
    if (auto* scrollView = qo_cast<QOScrollView>(overlaid)) return scrollView;
    return overlaid->enclosingScrollView();
}

// Puts the placeholder's view over `overlaid`, centred on it horizontally.
void InstallLoadingView(RV_TLoadingViewController* loading, QOView* overlaid) {
    // Only the horizontal position is fixed here. The vertical one comes from the layout guide, so
    // both callers follow with activateLayoutGuideRelatedConstraintsIfNeeded.
    QOView* loadingView = loading->view();
    QOView* superview = overlaid->superview();
    if (!loadingView || !superview) return;
    loadingView->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The view must be in the hierarchy before the next line, because a constraint between two
    // views can only be activated once they share an ancestor.
    superview->addSubview_positioned_relativeTo(loadingView, QOWindowAbove, overlaid);
    loadingView->centerXAnchor()->constraintEqualToAnchor(overlaid->centerXAnchor())->setActive(true);
}

// The one-shot wait for the overlaid view to enter a window; it owns itself until it fires.
struct PendingLoadingInstall {
    TNotificationCenterObserver observer;
};

} // namespace

// -- The cloud-drive placeholder.

bool RV_TBrowserViewController::shouldShowNoDocumentsUI() {
    // The placeholder is wanted only when the target is the container's cloud-drive node and the
    // account manager says that the drive's content is not to be shown.
    RV_TBrowserContainerController* container = containerController();
    if (!container || !container->isTheNimbraNode(target())) return false;
    return !RV_TNimbraAccountManager::showNimbraDriveContent();
}

// Safe to call repeatedly with the same value: a second show finds the placeholder and returns,
// and a hide without one changes only the content flag. Views in other styles ignore both
// requests.
void RV_TBrowserViewController::configureForNoDocuments(bool show) {
    const TViewStyle style = viewStyle();
    if (style != 'icnv' && style != 'Nlsv') return;
    const TRENode theTarget = target();
    // Desktop and Documents kept in the cloud are ordinary folders to the user.
    if (RV_TNimbraAccountManager::desktopIsInTheCloud() && TRENodeFactory::IsDesktopFolder(theTarget)) return;
    if (RV_TNimbraAccountManager::documentsIsInTheCloud() && theTarget == TRENodeFactory::Documents()) return;

    // A first value, which stands if the call returns early. It is true only for a target in the
    // cloud drive whose content is not being covered; removing a placeholder replaces it further
    // down.
    _isShowingNimbraDriveContent = RVStandardViewSettingsSeams::NodeIsInOriginalNimbra(theTarget) && !show;
    QOScrollView* scroll = scrollView();
    // A backup browser asked to show the placeholder takes the hiding path instead, which removes
    // one that is already there.
    if (show && !isBackupBrowser()) {
        if (_NimbraNoDocumentsViewController) return;
        if (scroll) {
            scroll->setHasVerticalScroller(false);
            scroll->setHasHorizontalScroller(false);
        }
        TQORef<RV_TNimbraNoDocumentsViewController> placeholder =
            AdoptQORef((new RV_TNimbraNoDocumentsViewController)->initWithTarget(theTarget));
        if (!placeholder) return;
        // Items dropped on the placeholder go to the browser view.
        placeholder->setDropTargetView(browserView());
        // The member is set before the constraints are updated, because
        // updateLayoutGuideRelatedConstraintsIfNeeded finds the placeholder through it.
        _NimbraNoDocumentsViewController = placeholder;
        QOView* superview = scroll ? scroll->superview() : nullptr;
        QOView* placeholderView = placeholder->view();
        if (superview && placeholderView) {
            placeholderView->setTranslatesAutoresizingMaskIntoConstraints(false);
            superview->addSubview_positioned_relativeTo(placeholderView, QOWindowAbove, scroll);
            // Leading and trailing edges are tied to the superview once and go away with the
            // placeholder's view. They are not part of _layoutConstraints, which is emptied and
            // refilled.
            placeholderView->leadingAnchor()
                ->constraintEqualToAnchor(superview->leadingAnchor())
                ->setActive(true);
            placeholderView->trailingAnchor()
                ->constraintEqualToAnchor(superview->trailingAnchor())
                ->setActive(true);
        }
        // Top and bottom follow the content-insets guide.
        activateLayoutGuideRelatedConstraintsIfNeeded();
        return;
    }
    if (!_NimbraNoDocumentsViewController) return;
    if (scroll) {
        scroll->setHasVerticalScroller(true);
        scroll->setHasHorizontalScroller(true);
    }
    // The placeholder is moved out of the member first, so a later show builds a new one and
    // constraint updates no longer include it. The local reference keeps it alive until its view
    // is gone.
    TQORef<RV_TNimbraNoDocumentsViewController> placeholder = std::move(_NimbraNoDocumentsViewController);
    placeholder->setDropTargetView(nullptr);
    // Asking for the view only if it is loaded avoids creating one just to remove it.
    if (QOView* placeholderView = placeholder->viewIfLoaded()) placeholderView->removeFromSuperview();
    // With the placeholder gone, the flag follows the account manager's current answer for a
    // cloud-drive target and is false for any other.
    _isShowingNimbraDriveContent = RVStandardViewSettingsSeams::NodeIsInOriginalNimbra(theTarget)
                                       ? RV_TNimbraAccountManager::showNimbraDriveContent()
                                       : false;
}

void RV_TBrowserViewController::refreshNoDocumentsView() {
    // Showing alone would return at once while a placeholder exists, so it is hidden first and
    // then built again for the current target.
    configureForNoDocuments(false);
    configureForNoDocuments(true);
}

void RV_TBrowserViewController::reusingDataSource() {
    configureForNoDocuments(shouldShowNoDocumentsUI());
}

// -- The loading placeholder.

QOView* RV_TBrowserViewController::viewToOverlayForLoadingUI() {
    // The loading placeholder accepts either a scroll view or a view inside one here, since
    // ScrollViewForOverlay resolves both.
    return scrollView();
}

void RV_TBrowserViewController::configureForLoadingUI(bool show) {
    QOView* overlaid = viewToOverlayForLoadingUI();
    QOScrollView* scroll = ScrollViewForOverlay(overlaid);
    if (!scroll) return;
    if (!show) {
        if (!_loadingViewController) return;
        // Emptying the member also cancels an install still waiting for a window, since the
        // callback compares its placeholder with the member before it acts.
        TQORef<RV_TLoadingViewController> loading = std::move(_loadingViewController);
        loading->undoConfigForOverlay(scroll);
        if (QOView* loadingView = loading->viewIfLoaded()) loadingView->removeFromSuperview();
        return;
    }
    if (_loadingViewController) return;

    TQORef<RV_TLoadingViewController> loading = AdoptQORef((new RV_TLoadingViewController)->init());
    if (!loading) return;
    // The scroll view is set up at once, even if the placeholder's view can only be installed
    // later. Hiding undoes this setup in both cases.
    loading->configForOverlay(scroll);
    _loadingViewController = loading;

    // The superview is needed to place the placeholder beside the overlaid view, and the window
    // because the constraint update returns early without one.
    if (overlaid->superview() && overlaid->window()) {
        InstallLoadingView(loading.get(), overlaid);
        activateLayoutGuideRelatedConstraintsIfNeeded();
        return;
    }
    // Installed when the overlaid view enters a window, unless the placeholder was hidden (or
    // the controller torn down) meanwhile.
    auto pending = std::make_shared<PendingLoadingInstall>();
    // Weak references keep the waiting callback from holding the controller, the view or the
    // placeholder alive if the window never comes.
    TQOWeakPtr<RV_TBrowserViewController> weakSelf(this);
    TQOWeakPtr<QOView> weakOverlaid(overlaid);
    TQOWeakPtr<RV_TLoadingViewController> weakLoading(loading.get());
    TQORef<RV_TNotificationCenterObserverGlue> glue =
        TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>([=]() {
            // The registration ends here; this function stays alive until the delivery is over.
            pending->observer.StopObserving();
            // Strong references are taken for the rest of the callback, so none of the three can
            // go away between the check and the install.
            TQORef<RV_TBrowserViewController> self = weakSelf.LockRef();
            TQORef<QOView> view = weakOverlaid.LockRef();
            TQORef<RV_TLoadingViewController> controller = weakLoading.LockRef();
            // If the placeholder was hidden and shown again before the window came, the member
            // holds a second one, and the callback made for the first stops here while the
            // second's own callback installs it.
            if (!self || !view || !controller || self->_loadingViewController.get() != controller.get())
                return;
            InstallLoadingView(controller.get(), view.get());
            self->activateLayoutGuideRelatedConstraintsIfNeeded();
        }));
    pending->observer.StartObservingPriv(glue.get(), TString(kViewDidMoveToWindowNotification), overlaid);
}

QOView* RV_TBrowserViewController::viewToCoverWithAuthenticationUI() {
    // Without a scroll view the browser view itself is covered.
    if (QOScrollView* scroll = scrollView()) return scroll;
    return browserView();
}

// -- A provider's authentication.

void RV_TBrowserViewController::actionControllerDidFinishAction_error(SLUIActionViewController* controller,
                                                                      QOError* error) {
    // No error means that the action succeeded, so nothing is logged or shown.
    if (!error) return;
    if (error->code() == SLUIUserCancelledErrorCode) return; // the user cancelled: nothing to say
    std::string message = "SL Authentication action finished with error ";
    message += Describe(error);
    message += " from provider ";
    message += Describe(controller ? controller->providerIdentifier() : nullptr);
    message += ", domain ";
    message += Describe(controller ? controller->domainIdentifier() : nullptr);
    QOLogError(__RovanLogGeneral(), message);

    const QOString* description = error->localizedDescription();
    // The text is copied now, since the posted function runs later, when the error object may be
    // gone. A missing description leaves the alert's second text empty.
    TString informative = description ? TString(description) : TString();
    // Not inside the action controller's callback.
    TRunSoon::Post([informative]() {
        TAlert alert(OverlaysLocalizedText("A43"), informative, OverlaysLocalizedText("AL4"), TString(), TString());
        alert.DisplayStdAlert();
    });
}

// -- Constraints to the content-insets guide.

void RV_TBrowserViewController::activateLayoutGuideRelatedConstraintsIfNeeded() {
    // The view is not loaded just for this, and without a window nothing changes. Code that adds a
    // placeholder early must therefore call again once the view is in a window.
    QOView* view = viewIfLoaded();
    if (!view || !view->window() || !_layoutConstraints) return;
    // The old constraints are switched off while the array still holds them. Emptying it first
    // would leave them active with nothing here to reach them by, and they would compete with the
    // new ones.
    QOLayoutConstraint::deactivateConstraints(_layoutConstraints.get());
    _layoutConstraints->removeAllObjects();
    updateLayoutGuideRelatedConstraintsIfNeeded();
    QOLayoutConstraint::activateConstraints(_layoutConstraints.get());
}

// Only collects constraints in the array; the caller activates them together afterwards. Called on
// its own, it would leave new ones inactive.
void RV_TBrowserViewController::updateLayoutGuideRelatedConstraintsIfNeeded() {
    if (!_layoutConstraints) return;
    // Top and bottom complete the leading and trailing edges set when the placeholder was added,
    // so all four sides are fixed.
    if (_NimbraNoDocumentsViewController)
        UpdateLayoutGuideRelatedConstraintsIfNeeded(_NimbraNoDocumentsViewController->viewIfLoaded(),
                                                    _contentInsetsLayoutGuide.get(), _layoutConstraints.get(),
                                                    kNimbraNoDocViewConstraint,
                                                    kLayoutGuideAnchorTop | kLayoutGuideAnchorBottom);
    // The vertical centre complements the horizontal one from InstallLoadingView. Following the
    // guide centres the placeholder in the area inside the insets, not in the whole scroll view.
    if (_loadingViewController)
        UpdateLayoutGuideRelatedConstraintsIfNeeded(_loadingViewController->viewIfLoaded(),
                                                    _contentInsetsLayoutGuide.get(), _layoutConstraints.get(),
                                                    kLoadingViewConstraint, kLayoutGuideAnchorCenterY);
}

// -- Content insets and sizes.

void RV_TBrowserViewController::refreshSubviewContentInsets() {
    if (!_containerLayoutManager) return;
    // The insets are applied before the minimum is worked out, because minimumViewSize reads them
    // back from the scroll view.
    updateSubviewContentInsets(_containerLayoutManager->browserViewContentInsets());
    // The order in the array matters: the width constraint is at index 0 and the height at index
    // 1. With fewer than two, only the insets are updated.
    QOArray* constraints = _minimumSizeConstraints.get();
    if (!constraints || constraints->count() < 2) return;
    QOView* view = viewIfLoaded();
    QOWindow* window = view ? view->window() : nullptr;
    // During a live resize the minimum waits for a later refresh.
    if (window && window->inLiveResize()) return;
    const QOSize minimum = minimumViewSize();
    UpdateConstraintConstant(qo_cast<QOLayoutConstraint>(constraints->objectAtIndex(0)), minimum.width);
    UpdateConstraintConstant(qo_cast<QOLayoutConstraint>(constraints->objectAtIndex(1)), minimum.height);
}

void RV_TBrowserViewController::updateSubviewContentInsets(QOEdgeInsets insets) {
    UpdateVerticalScrollViewContentInsets(scrollView(), insets);
}

// The insets enlarge the minimum so that the uncovered area keeps its base size. With a top inset
// of 52 and no others the result is 316 by 152.
QOSize RV_TBrowserViewController::minimumViewSize() {
    QOScrollView* scroll = scrollView();
    if (!scroll) return QOSize{kMinimumViewWidth, kMinimumViewHeight};
    const QOEdgeInsets insets = scroll->contentInsets();
    return QOSize{kMinimumViewWidth + insets.left + insets.right,
                  kMinimumViewHeight + insets.top + insets.bottom};
}

QOSize RV_TBrowserViewController::idealContentSize() {
    // A view that is not loaded gives a zero size and is not loaded by the question.
    QOView* view = viewIfLoaded();
    return view ? view->frame().size : QOSize{};
}

// Takes the larger width and the larger height separately, then adds only the vertical insets. For
// 300x200 and 250x400 with insets of 20 at the top and 10 at the bottom the result is 300x430.
QOSize IdealBrowserScrollViewSize(QOSize a, QOSize b, QOEdgeInsets insets) {
    const double width = a.width > b.width ? a.width : b.width;
    const double height = a.height > b.height ? a.height : b.height;
    return QOSize{width, height + insets.top + insets.bottom};
}

// -- Scroll state.

std::optional<QOPoint> RV_TBrowserViewController::scrollOriginFromStateText(const QOString* text) {
    // An empty optional means that there is no position to restore, which callers can tell apart
    // from a saved {0, 0}.
    if (!text) return std::nullopt;
    // "{x, y}" as the point text writer writes it: two finite numbers and nothing else. The
    // lenient geometry reader takes any text (garbage reads as the origin), which would move a
    // restored view to the top instead of leaving it where it was. Numbers are read without
    // the locale, as they were written.
    const std::string s = text->utf8();
    // Both pointers refer to the characters of s, which must stay unchanged while the text is
    // read. The helpers below share p and move it forward.
    const char* p = s.data();
    const char* const end = s.data() + s.size();
    auto skipSpaces = [&] {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
    };
    auto expect = [&](char c) {
        skipSpaces();
        if (p == end || *p != c) return false;
        ++p;
        return true;
    };
    auto number = [&](double& out) {
        skipSpaces();
        // from_chars does not skip leading blanks, hence the call before it. It does accept "inf"
        // and "nan", which the finite test rejects, and it reports a number too large for a double
        // as an error.
        const std::from_chars_result read = std::from_chars(p, end, out);
        if (read.ec != std::errc() || !std::isfinite(out)) return false;
        p = read.ptr;
        return true;
    };
    double x = 0;
    double y = 0;
    // The tests run from left to right and stop at the first failure. "{12, -3.5}" gives x = 12
    // and y = -3.5; "{12 -3.5}" fails at the comma.
    if (!expect('{') || !number(x) || !expect(',') || !number(y) || !expect('}')) return std::nullopt;
    skipSpaces();
    // Anything but blanks after the closing brace rejects the text, so "{1, 2}x" is not read as a
    // point.
    if (p != end) return std::nullopt;
    return QOPoint{x, y};
}

QOPoint RV_TBrowserViewController::currentScrollPosition() {
    QOScrollView* scroll = scrollView();
    QOClipView* clip = scroll ? scroll->contentView() : nullptr;
    // Both stay zero when there is no scroll view or clip view, so the sums below still work.
    QORect clipBounds{};
    QOEdgeInsets insets{};
    if (clip) {
        clipBounds = clip->bounds();
        insets = scroll->contentInsets();
    }
    QOView* browser = browserView();
    // Measured from the top and the leading edge, whichever way the view's axes run. Flipped, an
    // origin of -52 under a top inset of 52 gives 0. Not flipped, a view 1000 high with a clip 600
    // high at 452 and the same inset gives 1000 - 400 - 600 = 0, also the top.
    QOPoint position{};
    // From the top.
    if (browser && browser->isFlipped())
        position.y = clipBounds.origin.y + insets.top;
    else
        position.y = (browser ? browser->bounds().size.height : 0) - (clipBounds.origin.y - insets.top) -
                     clipBounds.size.height;
    // From the leading edge.
    if (IsLTRLocalization(browser)) {
        position.x = clipBounds.origin.x;
    } else {
        QOView* document = scroll ? scroll->documentView() : nullptr;
        const double documentWidth = document ? document->frame().size.width : 0;
        // In a right-to-left layout the distance is taken from the right: a document 1200 wide
        // with a clip 500 wide at 700 gives 0, the leading edge.
        position.x = documentWidth - clipBounds.size.width - clipBounds.origin.x;
    }
    return position;
}

void RV_TBrowserViewController::didScrollInScrollView(QOScrollView*) {
    // The scroll view passed in is not looked at, so a scroll reported for any of them counts as
    // interaction.
    setUserHasInteractedWithView(true);
}
