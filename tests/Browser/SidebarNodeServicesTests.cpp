// What the node layer hears from the sidebar, the extension manager and the file-provider
// predicates while none of them has entries: the browser's registration is in place and answers
// no for every kind of node.
#include "Cloud/StorlinkDomainPredicates.h"
#include "Nodes/ISidebarNodeServices.h"
#include "Nodes/NodeTestSupport.h"
#include "Platform/Object/QOURL.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(SidebarNodeServices, NoNodeIsACloudOrProviderEntryAndNoFolderHasAnExtensionIcon) {
    QOAutoreleasePool pool;
    ASSERT_NE(ISidebarNodeServices::Registered(), nullptr) << "the browser registers its answers at load";
    rovantest::TempDir dir("sidebar-services");
    const TRENode nodes[] = {
        TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(dir.dir("Desktop").c_str()))),
        TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(dir.file("a.txt").c_str()))),
        nodetest::VirtualNode("virtual"), TRENode()};
    for (const TRENode& node : nodes) {
        EXPECT_FALSE(SidebarNodeServices::IsNimbraSidebarEntry(node));
        EXPECT_FALSE(SidebarNodeServices::IsStorlinkSidebarEntry(node));
        EXPECT_FALSE(SidebarNodeServices::SidebarIconForFolder(node));
        EXPECT_FALSE(IsStorlinkDesktop(node));
        EXPECT_FALSE(IsStorlinkDocuments(node));
    }
}

} // namespace
