#include "Shared/TOpenContainerManager.h"

#include "Shared/TCountedSetUp.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOCheck.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/StBeforeAndAfterCaller.h"
#include "Shared/TRunSoon.h"

#include <memory>
#include <mutex>

namespace {

std::mutex gOpenContainerManagerInstanceGuard;
// Guarded by gOpenContainerManagerInstanceGuard.
TOpenContainerManager* gInstance = nullptr;

void Post(const QOString* name, const TRENode& node) {
    QOAutoreleasePool pool;
    QODictionary* userInfo =
        QODictionary::dictionaryWithObject_forKey(node.GetRVNode(), kOpenContainerManagerContainerNodeKey);
    QONotificationCenter::defaultCenter()->postNotificationName_object_userInfo(name, nullptr, userInfo);
}

} // namespace

TOpenContainerManager* TOpenContainerManager::Instance() {
    return Instance(true);
}

TOpenContainerManager* TOpenContainerManager::Instance(bool create) {
    std::lock_guard<std::mutex> lock(gOpenContainerManagerInstanceGuard);
    if (!gInstance && create) gInstance = new TOpenContainerManager;
    return gInstance;
}

void TOpenContainerManager::Finalize() {
    std::lock_guard<std::mutex> lock(gOpenContainerManagerInstanceGuard);
    delete gInstance;
    gInstance = nullptr;
}

void TOpenContainerManager::OpenContainer(const TRENode& node) {
    QO_DEBUG_CHECK(IsMainThread(), "containers are opened on the main thread");
    if (node.GetURL().Length() == 0) return;
    int64_t& count = fOpenContainers[node];
    const int64_t before = count++;
    if (before < 1) Post(kOpenContainerManagerDidOpenContainerNotification, node);
}

void TOpenContainerManager::CloseContainer(const TRENode& node) {
    QO_DEBUG_CHECK(IsMainThread(), "containers are closed on the main thread");
    if (node.GetURL().Length() == 0) return;
    if (fSwitchingViewStyles) {
        // The library stays set up while the close is pending: the guard holds one count of the
        // counted set-up until the function that carries it is destroyed.
        auto setUpCount =
            std::make_unique<StBeforeAndAfterCaller>(&TCountedSetUp::Initialize, &TCountedSetUp::Finalize);
        TRunSoon::PostDetails(rstd::unique_function<void()>([node, setUpCount = std::move(setUpCount)] {
                                  TOpenContainerManager* manager = TOpenContainerManager::Instance();
                                  manager->SetSwitchingViewStyles(false);
                                  manager->CloseContainer(node);
                              }),
                              0, false);
        return;
    }
    const auto found = fOpenContainers.find(node);
    // Callers pair every close with an earlier open; a close of a container that is not open
    // changes nothing and announces nothing.
    if (found == fOpenContainers.end()) return;
    if (found->second-- <= 1) {
        const TRENode closed = node; // the caller's node may be the map's own key
        fOpenContainers.erase(found);
        Post(kOpenContainerManagerDidCloseContainerNotification, closed);
    }
}
