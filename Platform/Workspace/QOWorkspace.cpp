#include "Platform/Workspace/QOWorkspace.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <mutex>
#include <utility>

QO_DEFINE_CLASS(QOWorkspaceOpenConfiguration, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(QOWorkspace, QOObject)
QO_END_CLASS

namespace {

struct Recorder {
    std::mutex lock;
    std::vector<QOWorkspaceRequest> requests;
};

Recorder& TheRecorder() {
    static Recorder* const sRecorder = new Recorder;
    return *sRecorder;
}

void Record(QOWorkspaceRequest&& request) {
    Recorder& r = TheRecorder();
    std::lock_guard<std::mutex> guard(r.lock);
    r.requests.push_back(std::move(request));
}

std::string TextOf(const QOURL* url) {
    if (!url) return std::string();
    QOAutoreleasePool pool;
    QOString* s = url->absoluteString();
    return s ? s->utf8() : std::string();
}

std::string DataOf(const MEDesc& descriptor) {
    std::string data(MEGetDescDataSize(&descriptor), '\0');
    if (!data.empty() && MEGetDescData(&descriptor, data.data(), data.size()) != kMENoErr) data.clear();
    return data;
}

} // namespace

QOWorkspaceOpenConfiguration* QOWorkspaceOpenConfiguration::configuration() {
    return static_cast<QOWorkspaceOpenConfiguration*>((new QOWorkspaceOpenConfiguration)->autorelease());
}

void QOWorkspaceOpenConfiguration::setLaunchEventParameter(uint32_t keyword, const MEDesc& descriptor) {
    fKeyword = keyword;
    fType = descriptor.descriptorType;
    fData = DataOf(descriptor);
}

QOWorkspace* QOWorkspace::sharedWorkspace() {
    static QOWorkspace* const sWorkspace = [] {
        auto* w = new QOWorkspace;
        w->makeImmortal();
        return w;
    }();
    return sWorkspace;
}

bool QOWorkspace::openURL(const QOURL* url) {
    QOWorkspaceRequest request;
    request.url = TextOf(url);
    Record(std::move(request));
    return false;
}

void QOWorkspace::openURL_configuration(const QOURL* url, QOWorkspaceOpenConfiguration* configuration) {
    QOWorkspaceRequest request;
    request.url = TextOf(url);
    if (configuration) {
        request.parameterKeyword = configuration->launchEventParameterKeyword();
        request.parameterType = configuration->launchEventParameterType();
        request.parameterData = configuration->launchEventParameterData();
    }
    Record(std::move(request));
}

void QOWorkspace::activateFileViewerSelectingURLs(const QOArray* urls) {
    QOWorkspaceRequest request;
    request.kind = QOWorkspaceRequest::kRevealInFileViewer;
    if (urls) {
        for (QOUInteger i = 0; i < urls->count(); ++i) {
            QOObject* item = urls->objectAtIndex(i);
            if (item && item->isKindOfClass(QOURL::Class()))
                request.items.push_back(TextOf(static_cast<QOURL*>(item)));
        }
    }
    Record(std::move(request));
}

int32_t QOLaunchWithRequest(const QOLaunchRequest* launch, QOURL** launchedURL) {
    if (launchedURL) *launchedURL = nullptr;
    if (!launch) return kMEParamErr;
    QOWorkspaceRequest request;
    request.kind = QOWorkspaceRequest::kLaunch;
    request.url = TextOf(launch->appURL);
    if (launch->itemURLs) {
        for (QOUInteger i = 0; i < launch->itemURLs->count(); ++i) {
            QOObject* item = launch->itemURLs->objectAtIndex(i);
            if (item && item->isKindOfClass(QOURL::Class()))
                request.items.push_back(TextOf(static_cast<QOURL*>(item)));
        }
    }
    if (launch->passThruParams) {
        request.parameterType = launch->passThruParams->descriptorType;
        request.parameterData = DataOf(*launch->passThruParams);
    }
    request.launchFlags = launch->launchFlags;
    Record(std::move(request));
    return kQOLaunchNoLauncherErr;
}

std::vector<QOWorkspaceRequest> QOWorkspaceTakeRecordedRequests() {
    Recorder& r = TheRecorder();
    std::lock_guard<std::mutex> guard(r.lock);
    return std::exchange(r.requests, {});
}
