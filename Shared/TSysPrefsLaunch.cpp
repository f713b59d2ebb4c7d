/*
 * Builds a file URL or a settings URL for each destination and hands it to the workspace or, for
 * the storage offer, to a launch request. Two of the methods also send an action: they write a
 * small dictionary as a property list and wrap its bytes in a descriptor that is disposed of after
 * the launch call. Pane URLs come from one helper, so a folder set in the environment applies to
 * all of them, while the settings URL and the storage application are fixed. Each public method
 * sets up its own autorelease pool.
 */
#include "Shared/TSysPrefsLaunch.h"

#include "Platform/Events/MEDesc.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Workspace/QOWorkspace.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kPanesFolder = "/System/Library/PreferencePanes/";
constexpr const char* kAccountPane = "CloudAccount.prefPane";
constexpr const char* kExtensionsPane = "Extensions.prefPane";
constexpr const char* kStorageApplication = "/System/Library/CoreServices/Applications/Storage Manager.app";
constexpr const char* kAccountSettingsURL = "x-rovan-settings:com.meridane.settings.cloud-account?Nimbra";

// The variable is read at each call, and an empty value counts as not set.
QOString* PanesFolder() {
    const char* folder = std::getenv("ROVAN_SETTINGS_PANES_DIR");
    return QOString::stringWithUTF8String(folder && *folder ? folder : kPanesFolder);
}

// Folder and pane are both marked as directories, because a pane is a bundle folder and not a
// single file.
QOURL* PaneURL(QOString* paneFileName) {
    return QOURL::fileURLWithPath_isDirectory(PanesFolder(), true)
        ->URLByAppendingPathComponent_isDirectory(paneFileName, true);
}

// A pane's file name is one path component, so that the path cannot leave the panes folder.
bool IsBareFileName(const TString& name) {
    if (name.Length() == 0 || name == TString(".")) return false;
    if (name.Contains(u'/') || name.Contains(u'\0')) return false;
    // Refuses two dots anywhere, so a name such as "My..prefPane" is turned away as well.
    return !name.Contains(TString(".."));
}

void Log(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
}

// The parameters as an XML property list; null (with the error) when they cannot be written.
QOData* LaunchParameters(QODictionary* parameters, QOError** error) {
    return QOPropertyList::dataWithPropertyList_format_options_error(parameters, QOPropertyListXMLFormat_v1_0,
                                                                     0, error);
}

} // namespace

bool TSysPrefsLaunch::OpenPrefPane(const TString& paneFileName) {
    if (!IsBareFileName(paneFileName)) return false;
    QOAutoreleasePool pool;
    QOURL* url = PaneURL(const_cast<QOString*>(paneFileName.StringRef()));
    // The check on disk comes first because the outcome of the open call is not looked at: true
    // means that the pane exists and was handed over, not that it appeared.
    if (!url || !url->checkResourceIsReachableAndReturnError(nullptr)) return false;
    QOWorkspace::sharedWorkspace()->openURL_configuration(url, QOWorkspaceOpenConfiguration::configuration());
    return true;
}

bool TSysPrefsLaunch::OpenNimbraUpSalePane(bool purchase) {
    QOAutoreleasePool pool;
    QOArray* items = QOArray::arrayWithObject(PaneURL(QOString::stringWithUTF8String(kAccountPane)));
    QODictionary* parameters = QODictionary::dictionaryWithObject_forKey(
        purchase ? QOSTR("openPurchaseStorage") : QOSTR("openStorage"), QOSTR("action"));
    QOError* error = nullptr;
    QOData* data = LaunchParameters(parameters, &error);
    if (!data) {
        QOString* description = error ? error->description() : nullptr;
        Log("Creating the launch parameters for the system settings application failed: " +
            (description ? description->utf8() : std::string("unknown error")));
        return false;
    }
    MEDesc descriptor;
    if (MECreateDesc(kMETypePassThrough, data->bytes(), data->length(), &descriptor) != kMENoErr)
        return false;
    QOLaunchRequest launch;
    launch.itemURLs = items;
    // The request only points at the descriptor, which is therefore disposed of after the launch
    // call, whether or not that call succeeded.
    launch.passThruParams = &descriptor;
    launch.launchFlags = kQOLaunchDefaults | kQOLaunchAsync;
    const int32_t status = QOLaunchWithRequest(&launch, nullptr);
    MEDisposeDesc(&descriptor);
    if (status != 0) {
        Log("Opening the system settings application failed: " + std::to_string(status));
        return false;
    }
    // With the asynchronous flag the launch may still be under way here.
    return true;
}

void TSysPrefsLaunch::OpenNimbraPrefPane() {
    QOAutoreleasePool pool;
    QOWorkspace::sharedWorkspace()->openURL(
        QOURL::URLWithString(QOString::stringWithUTF8String(kAccountSettingsURL)));
}

void TSysPrefsLaunch::OpenRovanExtensionPrefPane() {
    QOAutoreleasePool pool;
    QOURL* url = PaneURL(QOString::stringWithUTF8String(kExtensionsPane));
    QODictionary* parameters =
        QODictionary::dictionaryWithPairs({{QOSTR("action"), QOSTR("revealExtensionPoint")},
                                           {QOSTR("protocol"), QOSTR("com.meridane.RovanSync")}});
    QOData* data = LaunchParameters(parameters, nullptr);
    MEDesc descriptor;
    // Gives the descriptor a defined empty state, since it is passed on and disposed of below even
    // when no data could be written; the pane is then opened without the action.
    MEInitializeDesc(&descriptor);
    if (data) MECreateDesc(kMETypePassThrough, data->bytes(), data->length(), &descriptor);
    QOWorkspaceOpenConfiguration* configuration = QOWorkspaceOpenConfiguration::configuration();
    configuration->setLaunchEventParameter('prdt', descriptor);
    QOWorkspace::sharedWorkspace()->openURL_configuration(url, configuration);
    MEDisposeDesc(&descriptor);
}

void TSysPrefsLaunch::OpenStorageManagement() {
    QOAutoreleasePool pool;
    QOWorkspace::sharedWorkspace()->openURL(
        QOURL::fileURLWithPath_isDirectory(QOString::stringWithUTF8String(kStorageApplication), true));
}
