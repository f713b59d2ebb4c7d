// The shared state of the view-options panel: the view settings it targets, the view style it
// shows options for, and whether it offers and applies showing the user's Library folder. One
// instance per process, made on first use and released in the last teardown; main thread only.
// The icon-size slider's label comes from RV_TIconSizeLabelTransformer.
#pragma once

#include "Browser/RV_TNodeViewSettings.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOValueTransformer.h"
#include "Shared/TRef.h"
#include "Shared/TViewStyle.h"

class RV_TViewOptionsSettingsController : public QOObject {
    QO_CLASS(RV_TViewOptionsSettingsController, QOObject)
public:
    static RV_TViewOptionsSettingsController* sharedController();
    static void tearDownSharedController();
    // Tests: whether the shared instance exists, without making it.
    static bool sharedControllerExistsForTesting();

    RV_TViewOptionsSettingsController* _init();

    RV_TNodeViewSettings* targetedViewOptionsSettings() const { return fTargetedViewOptionsSettings.get(); }
    // Stores settings not equal to the current ones; the Library folder button is offered only
    // for the home folder's settings.
    void setTargetedViewOptionsSettings(RV_TNodeViewSettings* settings);

    TViewStyle viewStyleForViewOptions() const { return fViewStyleForViewOptions; }
    void setViewStyleForViewOptions(TViewStyle style);

    bool shouldShowLibraryFolderButton() const { return fShouldShowLibraryFolderButton; }
    void setShouldShowLibraryFolderButton(bool show);

    bool shouldShowLibraryFolder() const { return fShouldShowLibraryFolder; }
    // Stores the flag and writes it as the Library folder's visibility property.
    void setShouldShowLibraryFolder(bool show);

    // There is no preview pane option.
    bool shouldShowPreviewPane() const { return false; }
    void setShouldShowPreviewPane(bool) {}

private:
    TQORef<RV_TNodeViewSettings> fTargetedViewOptionsSettings;
    TViewStyle fViewStyleForViewOptions = TViewStyle();
    bool fShouldShowLibraryFolderButton = false;
    bool fShouldShowLibraryFolder = false;
};

// The icon-size slider's label: the size as a plain whole number in the "IN_P1" text
// ("64 × 64"); nil for nil.
class RV_TIconSizeLabelTransformer : public QOValueTransformer {
    QO_CLASS(RV_TIconSizeLabelTransformer, QOValueTransformer)
public:
    QOObject* transformedValue(QOObject* value) override;
};
