#include "Nodes/TApplicationsNode.h"

#include <cstdlib>
#include <mutex>
#include <string>

namespace {
std::mutex& TestPathLock() {
    static std::mutex* const sMutex = new std::mutex;
    return *sMutex;
}
TString& TestSystemPath() {
    static TString* const sPath = new TString;
    return *sPath;
}

// "applications" under the first non-empty folder of $XDG_DATA_DIRS (its default when unset).
TString DesktopEntryFolder() {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(':', start), list.size());
        std::string first = list.substr(start, end - start);
        if (!first.empty()) {
            while (first.size() > 1 && first.back() == '/') first.pop_back();
            if (first != "/") first += '/';
            return TString((first + "applications").c_str());
        }
        start = end + 1;
    }
    return TString("/usr/local/share/applications");
}
} // namespace

TString TApplicationsNode::LiveSystemPath() {
    {
        std::lock_guard<std::mutex> guard(TestPathLock());
        if (!(TestSystemPath().Length() == 0)) return TestSystemPath();
    }
    // The system domain has no applications folder here.
    static const TString* const sPath = new TString;
    return *sPath;
}

TString TApplicationsNode::LiveDevicePath() {
    static const TString* const sPath = new TString(DesktopEntryFolder());
    return *sPath;
}

void TApplicationsNode::SetLiveSystemPathForTesting(const TString& path) {
    std::lock_guard<std::mutex> guard(TestPathLock());
    TestSystemPath() = path;
}
