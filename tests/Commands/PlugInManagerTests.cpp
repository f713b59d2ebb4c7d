// File-manager extensions: there are none on this platform, so no item has an extension badge.
#include "Commands/RV_TPlugInManager.h"
#include "Platform/Object/QOURL.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(PlugInManager, NoItemHasAnExtensionBadge) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir("plugins");
    const TRENode nodes[] = {
        TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(dir.file("a").c_str()))),
        TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(dir.dir("b").c_str()))), TRENode()};
    for (const TRENode& node : nodes) {
        const auto [image, label] = RV_TPlugInManager::badgeImageAndLabelForNode_size(node, 10);
        EXPECT_FALSE(image);
        EXPECT_EQ(label, TString());
        EXPECT_FALSE(RV_TPlugInManager::badgeImageForNode_size(node, 10));
    }
}

} // namespace
