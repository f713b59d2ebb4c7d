// The guts' panel properties, the operations the view and the bars forward to them, the answers
// to the location pop-up, and the preview library's view class.
#include "Browser/RVRovanViewDelegateSend.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Platform/Object/QOBundle.h"

#include "Nodes/TRENode.h"
#include "Platform/Defaults/KRShowAllExtensions.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOModule.h"
#include "Platform/Object/QOURL.h"
#include "Public/RVRovanView.h"
#include "Shared/RV_TUserDefaults.h"
#include "Sidebar/TSidebarController.h"

#include <mutex>

namespace {

// The platform's preview library: no such module is installed with the library, so the
// lookups find nothing and try again.
TString& PreviewLibraryPathSetting() {
    static TString* const sPath = new TString("/usr/lib/rovankit/RovanKitPreviewUI.so");
    return *sPath;
}
TString& PreviewViewClassNameSetting() {
    static TString* const sName = new TString("QOPreviewView");
    return *sName;
}
// The platform has no image viewer of its own: the identifier is empty until one is named.
TString& ImageViewerBundleIdentifierSetting() {
    static TString* const sIdentifier = new TString();
    return *sIdentifier;
}

struct PreviewClassState {
    bool loaded = false;
    QOClass* viewClass = nullptr;
};
PreviewClassState& PreviewClass() {
    static PreviewClassState* const sState = new PreviewClassState;
    return *sState;
}

// The last extension asked of one application and its answer (main thread).
struct RememberedExtensionAnswer {
    TString extension;
    bool answer = false;
};
RememberedExtensionAnswer& ThisAppAnswer() {
    static RememberedExtensionAnswer* const sAnswer = new RememberedExtensionAnswer;
    return *sAnswer;
}
RememberedExtensionAnswer& PreviewAnswer() {
    static RememberedExtensionAnswer* const sAnswer = new RememberedExtensionAnswer;
    return *sAnswer;
}

template <class Ask> bool RememberedAnswer(RememberedExtensionAnswer& remembered, const TString& extension, Ask&& ask) {
    if (extension == remembered.extension) return remembered.answer;
    remembered.answer = ask();
    remembered.extension = extension;
    return remembered.answer;
}

} // namespace

// -- Panel properties.

bool RVRovanViewGutsController::showsHiddenFiles() const { return RV_TUserDefaults::showAllFiles(); }

void RVRovanViewGutsController::setShowsHiddenFiles(bool show) {
    if (show == showsHiddenFiles()) return;
    RV_TUserDefaults::setShowAllFiles(show);
    reloadView();
}

bool RVRovanViewGutsController::offersHideExtension() const {
    return _offersHideExtension && !_KRGetShowAllExtensionsPreference();
}

void RVRovanViewGutsController::setIsPopulationInProgress(bool inProgress) {
    _isPopulationInProgress = inProgress;
    tellDelegatePopulationInProgress(inProgress);
}

void RVRovanViewGutsController::tellDelegatePopulationInProgress(bool inProgress) {
    sendToDelegate(RVRovanViewDelegateSelectors::kPopulationInProgress, true,
                   [inProgress](RVRovanViewDelegate& delegate, RVRovanView* view) {
                       delegate.rovanView_populationInProgress(view, inProgress);
                   });
}

void RVRovanViewGutsController::userToggledHideExtension() {
    _hideExtension = !_hideExtension;
    const bool hide = _hideExtension;
    sendToDelegate(RVRovanViewDelegateSelectors::kHideExtension, false,
                   [hide](RVRovanViewDelegate& delegate, RVRovanView* view) { delegate.rovanView_hideExtension(view, hide); });
}

bool RVRovanViewGutsController::sidebarContainsURL(QOURL* url) {
    constexpr NodeRequestOptions kSidebarRequestOptions = 128;
    TRENode node(static_cast<KFURLRef>(url), kSidebarRequestOptions);
    std::shared_ptr<TSidebarController> sidebar = TSidebarController::Instance(true);
    return sidebar && sidebar->Contains(node);
}

// -- Answers to the location pop-up.

QOArray* RVRovanViewGutsController::rovanLocationPopUpRequestRecentPlaces(RVLocationPopUp* popUp) {
    (void)popUp;
    QOArray* places = nullptr;
    sendToDelegate(RVRovanViewDelegateSelectors::kRequestRecentPlaces, true,
                   [&places](RVRovanViewDelegate& delegate, RVRovanView* view) {
                       places = delegate.rovanViewRequestRecentPlaces(view);
                   });
    return places;
}

// -- Remembered extension answers: the last extension asked and its answer.

bool RVRovanViewGutsController::ThisAppCanOpenExtension(const TString& extension) {
    return RememberedAnswer(ThisAppAnswer(), extension, [&] {
        QOAutoreleasePool pool;
        QOString* identifier = QOBundle::mainBundle()->bundleIdentifier();
        if (!identifier) return false;
        return AppBundleIDCanOpenExtension(TString(static_cast<KFStringRef>(identifier)), extension);
    });
}

bool RVRovanViewGutsController::PreviewCanOpenExtension(const TString& extension) {
    return RememberedAnswer(PreviewAnswer(), extension, [&] {
        const TString identifier = ImageViewerBundleIdentifierSetting();
        if (identifier.Length() == 0) return false;
        return AppBundleIDCanOpenExtension(identifier, extension);
    });
}

// -- The preview library's view class.

QOClass* RVRovanViewGutsController::previewViewClass() {
    PreviewClassState& state = PreviewClass();
    if (state.loaded) return state.viewClass;
    const TString path = PreviewLibraryPathSetting();
    if (path.Length() == 0 || !QOLoadModule(path.c_str())) return nullptr;
    state.loaded = true;
    state.viewClass = QOClass::Lookup(PreviewViewClassNameSetting().c_str());
    if (!state.viewClass)
        QOLogFault(QOLogDefault(), "The preview library is loaded but has no preview view class");
    return state.viewClass;
}

TString RVRovanViewGutsController::previewLibraryPath() { return PreviewLibraryPathSetting(); }
void RVRovanViewGutsController::setPreviewLibraryPath(const TString& path) { PreviewLibraryPathSetting() = path; }
TString RVRovanViewGutsController::previewViewClassName() { return PreviewViewClassNameSetting(); }
void RVRovanViewGutsController::setPreviewViewClassName(const TString& name) { PreviewViewClassNameSetting() = name; }
TString RVRovanViewGutsController::imageViewerBundleIdentifier() { return ImageViewerBundleIdentifierSetting(); }
void RVRovanViewGutsController::setImageViewerBundleIdentifier(const TString& identifier) {
    ImageViewerBundleIdentifierSetting() = identifier;
}

void RVRovanViewGutsController::ResetPropertiesStateForTesting() {
    PreviewClass() = PreviewClassState();
    ThisAppAnswer() = RememberedExtensionAnswer();
    PreviewAnswer() = RememberedExtensionAnswer();
}
