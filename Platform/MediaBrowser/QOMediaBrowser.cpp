/*
 * Finds, checks and loads the media browser's separate module, and defines the classes the library
 * itself knows it by. The module path is one process-wide setting behind a lock, worked out on
 * first use unless a caller sets it earlier. The existence check, the load and the walk functions
 * all begin from that path, and the walk functions go through the load.
 */
#include "Platform/MediaBrowser/QOMediaBrowserView.h"

#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOModule.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <mutex>

QO_DEFINE_CLASS(QOMediaObject, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(QOMediaBrowserView, QOView)
QO_END_CLASS

QO_DEFINE_PROTOCOL(QOMediaBrowserViewDelegate, {})

QOMediaObject* QOMediaObject::initWithName_URL(QOString* name, QOURL* url) {
    QOObject::init();
    fName = QOStrong<QOString>(name);
    fURL = QOStrong<QOURL>(url);
    return this;
}

// Defined here, where QOString and QOURL are complete; the header only forward-declares them.
QOMediaObject::~QOMediaObject() = default;

namespace {

constexpr const char* kMediaModuleFileName = "librovankit-media.so";

struct MediaModuleState {
    std::mutex lock;
    std::string path;
    // Kept apart from the path so that a path deliberately set to "" stays empty and is not
    // replaced by the default.
    bool pathSet = false;
};

MediaModuleState& TheMediaModuleState() {
    // Never deleted, so the lock and path stay usable while static destructors run at exit.
    static MediaModuleState* const sState = new MediaModuleState;
    return *sState;
}

// The folder of the library itself (where the build puts the module beside it).
std::string MediaModuleDefaultPath() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&QOMediaBrowserModulePath), &info) || !info.dli_fname)
        return std::string();
    std::string folder = info.dli_fname;
    const size_t slash = folder.rfind('/');
    // "/opt/lib/a.so" gives "/opt/lib", a bare "a.so" gives ".", and "/a.so" gives "", which still
    // joins to a correct path under the root.
    folder = slash == std::string::npos ? "." : folder.substr(0, slash);
    return folder + "/" + kMediaModuleFileName;
}

} // namespace

std::string QOMediaBrowserModulePath() {
    MediaModuleState& state = TheMediaModuleState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.pathSet) {
        state.path = MediaModuleDefaultPath();
        state.pathSet = true;
    }
    return state.path;
}

void QOMediaBrowserSetModulePath(const std::string& path) {
    MediaModuleState& state = TheMediaModuleState();
    std::lock_guard<std::mutex> guard(state.lock);
    state.path = path;
    state.pathSet = true;
}

bool QOMediaBrowserModuleExists() {
    const std::string path = QOMediaBrowserModulePath();
    struct stat st {};
    // stat follows links, so a link to a regular file counts; a folder does not.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void* QOMediaBrowserLoad() {
    const std::string path = QOMediaBrowserModulePath();
    // Logged as it stands when the path is empty, because QOLoadModule is then not called.
    std::string reason = "no module path";
    void* module = path.empty() ? nullptr : QOLoadModule(path.c_str(), &reason);
    if (!module) QOLogError(QOLogDefault(), "The media browser cannot be loaded: " + reason);
    return module;
}

const QOMediaWalkFunctions* QOMediaBrowserWalkFunctions() {
    void* module = QOMediaBrowserLoad();
    if (!module) return nullptr;
    using Entry = const QOMediaWalkFunctions* (*)();
    auto entry = reinterpret_cast<Entry>(QOModuleFunction(module, kQOMediaBrowserWalkFunctionsName));
    return entry ? entry() : nullptr;
}
