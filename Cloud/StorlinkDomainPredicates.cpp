#include "Cloud/StorlinkDomainPredicates.h"

#include "Cloud/CloudLibraryBinding.h"
#include "Nodes/TRENode.h"

bool IsStorlinkDomainRoot(const TRENode& node) {
    if (!UseStorlinkFramework()) return false;
    // The root is the node whose file-provider item carries the domain's root identifier; no
    // provider binds here, so no node has an item to compare.
    (void)node;
    return false;
}

bool CanDownloadFromDomain(const TRENode& node) {
    // No provider binds, so no node has a domain whose disconnection state could be read.
    (void)node;
    return true;
}

bool IsStorlinkDesktop(const TRENode& node) {
    // Only a file-provider item can be the provider's Desktop, and no node has one.
    (void)node;
    return false;
}

bool IsStorlinkDocuments(const TRENode& node) {
    (void)node;
    return false;
}
