/*
 * Answers both library questions through replaceable function pointers, giving nil and an empty
 * list while none is installed.
 */
#include "Cloud/NimbraLibraryFolders.h"

#include "Nodes/TRENodeFactory.h"

#include <atomic>

namespace {

std::atomic<TRENode (*)(const TRENode&)> sLibraryNodeForContainerHook{nullptr};
std::atomic<std::vector<TString> (*)(const TRENode&)> sAppBundleIDsForLibraryHook{nullptr};

} // namespace

void SetNimbraTestHooks(const NimbraLibraryTestHooks& hooks) {
    // The two hooks are stored one after the other, so a concurrent reader could pair a new one
    // with an old one.
    sLibraryNodeForContainerHook.store(hooks.libraryNodeForContainer);
    sAppBundleIDsForLibraryHook.store(hooks.appBundleIDsForLibrary);
}

TRENode VTLibraryNodeForContainer(const TRENode& container) {
    if (auto hook = sLibraryNodeForContainerHook.load()) return hook(container);
    return TRENode();
}

std::vector<TString> AppBundleIDsForCloudContainer(const TRENode& library) {
    if (auto hook = sAppBundleIDsForLibraryHook.load()) return hook(library);
    return {};
}
