/*
 * Holds the state the view-options panel works on, and turns an icon size into the text of its
 * slider label. The controller sits in a slot that sharedController fills on first use and
 * tearDownSharedController empties. Its setters change a field inside a key-value notification,
 * and two of them do more: a new target decides whether the Library folder button is offered, and
 * the Library flag is written through to the folder. The label transformer is separate and keeps
 * nothing but its text template.
 */
#include "Browser/RV_TViewOptionsSettingsController.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/TString.h"

QO_DEFINE_CLASS(RV_TViewOptionsSettingsController, QOObject)
QO_PROPERTY("targetedViewOptionsSettings", targetedViewOptionsSettings, setTargetedViewOptionsSettings)
QO_PROPERTY("viewStyleForViewOptions", viewStyleForViewOptions, setViewStyleForViewOptions)
QO_PROPERTY("shouldShowLibraryFolderButton", shouldShowLibraryFolderButton, setShouldShowLibraryFolderButton)
QO_PROPERTY("shouldShowLibraryFolder", shouldShowLibraryFolder, setShouldShowLibraryFolder)
QO_PROPERTY("shouldShowPreviewPane", shouldShowPreviewPane, setShouldShowPreviewPane)
QO_END_CLASS

namespace {

// The 'vsbl' property: whether a node is shown.
constexpr OSType kVisibleProperty = 'vsbl';

// Main thread only, like the panel it serves.
TQORef<RV_TViewOptionsSettingsController>& SharedSlot() {
    // The holder is allocated once and not destroyed, so no static destructor releases the
    // controller during exit; tearDownSharedController has to do it.
    static TQORef<RV_TViewOptionsSettingsController>* const sShared =
        new TQORef<RV_TViewOptionsSettingsController>;
    return *sShared;
}

} // namespace

RV_TViewOptionsSettingsController* RV_TViewOptionsSettingsController::sharedController() {
    QO_DEBUG_CHECK(IsMainThread(), "the view-options controller is used on the main thread");
    TQORef<RV_TViewOptionsSettingsController>& shared = SharedSlot();
    if (!shared) {
        // Stored before it is set up: the empty settings it makes hand it their view style.
        shared = Autorelease(new RV_TViewOptionsSettingsController);
        shared->_init();
    }
    return shared.get();
}

void RV_TViewOptionsSettingsController::tearDownSharedController() {
    QO_DEBUG_CHECK(IsMainThread(), "the view-options controller is used on the main thread");
    SharedSlot() = TQORef<RV_TViewOptionsSettingsController>();
}

bool RV_TViewOptionsSettingsController::sharedControllerExistsForTesting() {
    return bool(SharedSlot());
}

// Sets the fields directly: setShouldShowLibraryFolder would write the visibility just read back
// to the folder. A missing Library folder or property counts as hidden.
RV_TViewOptionsSettingsController* RV_TViewOptionsSettingsController::_init() {
    fTargetedViewOptionsSettings =
        Autorelease(static_cast<RV_TNodeViewSettings*>((new RV_TNodeViewSettings)->init()));
    bool visible = false;
    if (const TRENode library = TRENodeFactory::UserLibrary())
        visible = library.PropertyAsBool(kVisibleProperty).value_or(false);
    fShouldShowLibraryFolder = visible;
    return this;
}

void RV_TViewOptionsSettingsController::setTargetedViewOptionsSettings(RV_TNodeViewSettings* settings) {
    RV_TNodeViewSettings* current = fTargetedViewOptionsSettings.get();
    // Settings that are equal but another object are not stored either; observers are then not
    // told and the button stays as it was.
    if (settings == current || (settings && current && settings->isEqual(current))) return;
    QOChangeValueForKey(this, QOSTR("targetedViewOptionsSettings"),
                        [&] { fTargetedViewOptionsSettings = TQORef<RV_TNodeViewSettings>(settings); });
    const TRENode home = TRENodeFactory::Home();
    // Null settings or an unknown home folder turn the button off.
    setShouldShowLibraryFolderButton(settings && home && settings->node() == home);
}

void RV_TViewOptionsSettingsController::setViewStyleForViewOptions(TViewStyle style) {
    QOChangeValueForKey(this, QOSTR("viewStyleForViewOptions"), [&] { fViewStyleForViewOptions = style; });
}

void RV_TViewOptionsSettingsController::setShouldShowLibraryFolderButton(bool show) {
    QOChangeValueForKey(this, QOSTR("shouldShowLibraryFolderButton"),
                        [&] { fShouldShowLibraryFolderButton = show; });
}

void RV_TViewOptionsSettingsController::setShouldShowLibraryFolder(bool show) {
    // The flag changes before the folder's property is written. Without a Library folder, the flag
    // alone changes.
    QOChangeValueForKey(this, QOSTR("shouldShowLibraryFolder"), [&] { fShouldShowLibraryFolder = show; });
    if (const TRENode library = TRENodeFactory::UserLibrary())
        library.SetPropertyAsBool(kVisibleProperty, show);
}

// ---------------------------------------------------------------------------------------------

namespace {

class RV_TIconSizeLabelTransformerClass : public QOValueTransformerClass {
public:
    using QOValueTransformerClass::QOValueTransformerClass;
    QOClass* transformedValueClass() const override { return QOString::Class(); }
    // One way: the label is not parsed back into a size.
    bool allowsReverseTransformation() const override { return false; }
};

} // namespace

QO_DEFINE_CLASS_META(RV_TIconSizeLabelTransformer, QOValueTransformer, RV_TIconSizeLabelTransformerClass,
                     ::qo_detail::InheritTypeID)
QO_END_CLASS

QOObject* RV_TIconSizeLabelTransformer::transformedValue(QOObject* value) {
    const auto* number = qo_cast<QONumber>(value);
    // A value that is not a number gives nil as well.
    if (!number) return nullptr;
    // Looked up once and kept for the life of the process.
    static const TString* const sTemplate = new TString(LocalizedStringOrKey(KFSTR("IN_P1")));
    // The label names the square size: the one number fills both places of the text.
    const TString size =
        TAsSimpleNumber().FormatAsString(static_cast<long long>(number->unsignedLongLongValue()));
    const TString label = TString::WithFormat(*sTemplate, size, size, TString::NotProvided(),
                                              TString::NotProvided(), TString::NotProvided());
    // The label is a local, so the caller is given an autoreleased copy that outlives it.
    return label.StringRef()->copy()->autorelease();
}
