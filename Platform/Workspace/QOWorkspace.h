// The workspace: opening a URL in the application that handles it, and launching an application
// with documents and a pass-through event parameter.
//
// There is no launcher behind it: the system settings panes, the disk storage application and
// the settings URL scheme that the library opens do not exist on Linux. Every request is
// recorded (for tests and for a host that wants to act on it) and answered as not carried out.
#pragma once

#include "Platform/Events/MEDesc.h"
#include "Platform/Object/QOObject.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QOArray;
class QODictionary;
class QOError;
class QOString;
class QOURL;

// How a URL is to be opened: the default configuration, optionally with one event parameter
// that the opened application receives with its open event.
class QOWorkspaceOpenConfiguration : public QOObject {
    QO_CLASS(QOWorkspaceOpenConfiguration, QOObject)
public:
    // The default configuration (autoreleased).
    static QOWorkspaceOpenConfiguration* configuration();

    // The additional launch option: an event parameter, its keyword and a copy of its descriptor.
    void setLaunchEventParameter(uint32_t keyword, const MEDesc& descriptor);
    uint32_t launchEventParameterKeyword() const { return fKeyword; }
    DescType launchEventParameterType() const { return fType; }
    const std::string& launchEventParameterData() const { return fData; }

private:
    uint32_t fKeyword = 0;
    DescType fType = kMETypeNull;
    std::string fData;
};

class QOWorkspace : public QOObject {
    QO_CLASS(QOWorkspace, QOObject)
public:
    // The shared workspace (immortal).
    static QOWorkspace* sharedWorkspace();

    // Opens the URL in its handling application. Nothing here can open it: answers false.
    bool openURL(const QOURL* url);
    // The same with a configuration; the outcome is not reported.
    void openURL_configuration(const QOURL* url, QOWorkspaceOpenConfiguration* configuration);
    // Asks the desktop's file manager to show the items of the file URLs selected (other URLs
    // and entries that are not URLs are skipped): org.freedesktop.FileManager1's ShowItems on the
    // session bus, sent without waiting and without starting anyone. When nobody owns that name
    // (or there is no bus), the request is recorded instead, with the URLs as its items.
    void activateFileViewerSelectingURLs(const QOArray* urls);

    // Moves the items of the file URLs to the desktop's Trash with the node layer's operation
    // engine, on a work queue; the caller does not wait. Each failure is logged. The handler (may
    // be empty) runs on the main thread afterwards with the trashed items' new URLs by their old
    // ones and the first failure (null when none).
    using RecycleCompletionHandler = std::function<void(QODictionary* newURLs, QOError* error)>;
    void recycleURLs_completionHandler(const QOArray* urls, RecycleCompletionHandler handler);
};

// The script runner: it knows one script, the text `tell app "Rovan" to empty trash` (white space
// around it ignored), which empties every trash the node layer keeps on a work queue
// (NodeEmptyTrashes); any other text is refused.
class QOOrvixScript : public QOObject {
    QO_CLASS(QOOrvixScript, QOObject)
public:
    QOOrvixScript* initWithSource(const QOString* source);
    QOString* source() const { return fSource.get(); }
    // Performs the script: true once the work is queued. A refused script answers false with
    // *errorInfo (when given; autoreleased) holding "QOOrvixScriptErrorNumber" (-2741, the text
    // cannot be run) and "QOOrvixScriptErrorMessage".
    bool executeAndReturnError(QODictionary** errorInfo);

protected:
    ~QOOrvixScript() override;

private:
    QOStrong<QOString> fSource;
};

// Tests: waits until the work queued by recycleURLs_completionHandler and QOOrvixScript has
// finished (at most `seconds`); answers whether it did.
bool QOWorkspaceWaitForQueuedWork(double seconds);

// -- Launching an application.

// Launch flags.
enum : uint32_t {
    kQOLaunchDefaults = 0x1,
    kQOLaunchAsync = 0x10000,
};

// Status of a launch that nothing here can carry out.
inline constexpr int32_t kQOLaunchNoLauncherErr = -10810;

struct QOLaunchRequest {
    const QOURL* appURL = nullptr;          // the application, or null for each item's own
    const QOArray* itemURLs = nullptr;      // the documents to open
    const MEDesc* passThruParams = nullptr; // handed to the application unchanged
    uint32_t launchFlags = 0;
    void* asyncRefCon = nullptr;
};

// Launches the application of the request. Answers kQOLaunchNoLauncherErr; *launchedURL
// (when not null) becomes null.
int32_t QOLaunchWithRequest(const QOLaunchRequest* launch, QOURL** launchedURL);

// -- What was asked for, in order.

struct QOWorkspaceRequest {
    enum Kind { kOpenURL, kLaunch, kRevealInFileViewer } kind = kOpenURL;
    std::string url;                      // the URL opened, or the application URL ("" for none)
    std::vector<std::string> items;       // the documents of a launch, or the URLs to reveal
    uint32_t parameterKeyword = 0;        // an open's event parameter keyword (0 for none)
    DescType parameterType = kMETypeNull; // the event parameter's or pass-through descriptor's type
    std::string parameterData;
    uint32_t launchFlags = 0;
};

// Hands over the requests recorded since the last call, oldest first. Thread-safe.
std::vector<QOWorkspaceRequest> QOWorkspaceTakeRecordedRequests();
