// What the save panel asks about the cloud drive's library folders: which library a container is
// and which applications own it. This machine is signed out of the cloud drive, so no container is
// a library and no application owns one; tests name libraries and owners through the hooks. Any
// thread.
#pragma once

#include "Nodes/TRENode.h"
#include "Shared/TString.h"

#include <vector>

// The cloud library folder a container stands for: nil for every container here.
TRENode VTLibraryNodeForContainer(const TRENode& container);
// The bundle identifiers of the applications that own a cloud library folder: none here.
std::vector<TString> AppBundleIDsForCloudContainer(const TRENode& library);
// DesktopDocumentFolderType is in NimbraFolderTypes.h, and whether Desktop and Documents need
// telling apart is RV_TNimbraAccountManager::shouldDisambiguateDesktopAndDocuments.

// Tests: what the library questions answer instead of the signed-out answers (a null hook: the
// signed-out answer). Set before use; {} restores both.
struct NimbraLibraryTestHooks {
    TRENode (*libraryNodeForContainer)(const TRENode& container) = nullptr;
    std::vector<TString> (*appBundleIDsForLibrary)(const TRENode& library) = nullptr;
};
void SetNimbraTestHooks(const NimbraLibraryTestHooks& hooks);
