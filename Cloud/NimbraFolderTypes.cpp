/*
 * Maps library roots to their containers in node lists and classifies folders by cloud type and by
 * place. With no test override set, the mapping returns an unchanged copy and the cloud type is 0.
 * DesktopDocumentFolderType uses no override: it compares the node with folders that
 * TRENodeFactory answers.
 */
#include "Cloud/NimbraFolderTypes.h"

#include "Nodes/TRENodeFactory.h"

#include <atomic>

namespace {
struct LibraryReplacement {
    TRENode root;
    TRENode container;
};
LibraryReplacement& TestReplacement() {
    static LibraryReplacement sReplacement;
    return sReplacement;
}
std::atomic<int (*)(const TRENode&)> gCloudFolderTypeAnswer{nullptr};
} // namespace

TRENodeVector MapAnyCloudLibrariesToVTContainerNodes(const TRENodeVector& nodes) {
    const LibraryReplacement& replacement = TestReplacement();
    TRENodeVector mapped(nodes);
    // A nil root means no replacement is set; returning here also keeps nil entries in the list
    // from matching it and becoming the container.
    if (!replacement.root) return mapped;
    for (TRENode& node : mapped)
        if (node == replacement.root) node = replacement.container;
    return mapped;
}

bool IsAppCentricLibraryFolder(const TRENode& node) {
    (void)node;
    return false;
}

void SetCloudLibraryContainerForTesting(const TRENode& libraryRoot, const TRENode& containerNode) {
    TestReplacement() = LibraryReplacement{libraryRoot, containerNode};
}

int CloudFolderTypeForNode(const TRENode& node) {
    if (auto answer = gCloudFolderTypeAnswer.load()) return answer(node);
    return 0;
}

void SetCloudFolderTypeForTesting(int (*answer)(const TRENode& node)) {
    gCloudFolderTypeAnswer.store(answer);
}

int DesktopDocumentFolderType(const TRENode& node) {
    if (!node) return -1;
    if (node == TRENodeFactory::DesktopFolderNode()) return 0;
    if (node == TRENodeFactory::Documents()) return 1;
    const TRENode vaultine = TRENodeFactory::LiveVaultine();
    // The nil test comes first because a node with a nil parent would otherwise equal a nil live
    // folder and reach the name tests. Only direct children pass: a "Desktop" folder two levels
    // down gives -1, not 2.
    if (!vaultine || node.GetParent() != vaultine) return -1;
    const TString name = node.RawName();
    if (name == TString("Desktop")) return 2;
    if (name == TString("Documents")) return 3;
    return -1;
}
