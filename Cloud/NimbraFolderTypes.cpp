#include "Cloud/NimbraFolderTypes.h"

namespace {
struct LibraryReplacement {
    TRENode root;
    TRENode container;
};
LibraryReplacement& TestReplacement() {
    static LibraryReplacement sReplacement;
    return sReplacement;
}
} // namespace

TRENodeVector MapAnyCloudLibrariesToVTContainerNodes(const TRENodeVector& nodes) {
    const LibraryReplacement& replacement = TestReplacement();
    TRENodeVector mapped(nodes);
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
    (void)node;
    return 0;
}
