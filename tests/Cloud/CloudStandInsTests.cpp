// The cloud answers of a machine without the cloud drive: the signed-out account, library
// mapping, library folders and their icons, and the empty placeholder, with the test hooks that
// set the other states.
#include "Cloud/NimbraFolderTypes.h"
#include "Cloud/NimbraLibraryIcons.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Cloud/RV_TNimbraNoDocumentsViewController.h"
#include "Nodes/NodeTestSupport.h"
#include "Platform/Toolkit/QOView.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using nodetest::VirtualNode;

TEST(NimbraAccount, SignedOutUnlessATestSignsIn) {
    EXPECT_FALSE(RV_TNimbraAccountManager::desktopIsInTheCloud());
    EXPECT_FALSE(RV_TNimbraAccountManager::documentsIsInTheCloud());
    EXPECT_FALSE(RV_TNimbraAccountManager::showNimbraDriveContent());

    // Fields left out of the braces take their defaults, so this signs in only the documents part.
    // The checks below show that neither the desktop nor the drive-content answer follows from it.
    RV_TNimbraAccountManager::SetStateForTesting({.documentsIsInTheCloud = true});
    EXPECT_FALSE(RV_TNimbraAccountManager::desktopIsInTheCloud());
    EXPECT_TRUE(RV_TNimbraAccountManager::documentsIsInTheCloud());
    EXPECT_FALSE(RV_TNimbraAccountManager::showNimbraDriveContent());

    // The state is set through a static call and outlives this test body, so it is put back to the
    // defaults here; otherwise later tests in the same process would still find the documents in
    // the cloud.
    RV_TNimbraAccountManager::SetStateForTesting({});
    EXPECT_FALSE(RV_TNimbraAccountManager::documentsIsInTheCloud());
}

TEST(NimbraFolderTypes, LibrariesMapToTheirContainersOnlyWhereATestNamesOne) {
    const TRENode a = VirtualNode("a"), library = VirtualNode("library"), b = VirtualNode("b");
    const TRENode container = VirtualNode("container");
    // The library appears twice, so that a mapping that stops at the first match or merges
    // duplicates would show.
    const TRENodeVector nodes{a, library, b, library};
    EXPECT_EQ(MapAnyCloudLibrariesToVTContainerNodes(nodes), nodes);

    SetCloudLibraryContainerForTesting(library, container);
    // Replacement is by position: {a, library, b, library} becomes {a, container, b, container},
    // with order, length and unmapped nodes kept.
    EXPECT_EQ(MapAnyCloudLibrariesToVTContainerNodes(nodes), (TRENodeVector{a, container, b, container}));
    // A pair of null nodes removes the mapping, which would otherwise last beyond this test.
    SetCloudLibraryContainerForTesting(TRENode(), TRENode());
    EXPECT_EQ(MapAnyCloudLibrariesToVTContainerNodes(nodes), nodes);

    EXPECT_FALSE(IsAppCentricLibraryFolder(library));
    EXPECT_FALSE(AppCentricLibraryFolderIcon(library, a, 32, 2, false, true));
}

TEST(NimbraNoDocuments, AnEmptyPlaceholderKeepsItsTargetAndDropTarget) {
    const TRENode target = VirtualNode("empty library");
    TAutoRef<RV_TNimbraNoDocumentsViewController*,
             ObjectRetainReleasePolicy<RV_TNimbraNoDocumentsViewController*>>
        placeholder((new RV_TNimbraNoDocumentsViewController)->initWithTarget(target));
    EXPECT_EQ(placeholder->target(), target);
    QOView* view = placeholder->view();
    // Fatal on null, because the next line dereferences the view.
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->_subviews().empty());

    TAutoRef<QOView*> dropTarget((new QOView)->initWithFrame(QOZeroRect));
    placeholder->setDropTargetView(dropTarget.get());
    EXPECT_EQ(placeholder->dropTargetView(), dropTarget.get());
    // Locals are destroyed in reverse order, so dropTarget goes before the placeholder; clearing
    // it first leaves the placeholder without a reference to it by then.
    placeholder->setDropTargetView(nullptr);
    EXPECT_EQ(placeholder->dropTargetView(), nullptr);
}

} // namespace
