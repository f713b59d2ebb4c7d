// The sidebar's images of nodes and the texts of their badges: the shared network's image whatever
// its custom node answers, the symbols of the home folder, the XDG user directories and the trash,
// the sidebar form of a plain folder's icon, and the locked and drop-folder badges' texts (on a
// file made immutable where the file system allows it).
#include "Nodes/TEmptyCustomNode.h"
#include "Nodes/TRENode.h"
#include "Platform/Graphics/PVIcon.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/Tavin/TImageUtilities.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Shared/Tavin/ImagePixelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace nodetest;
using imagetest::Picture;
namespace fs = std::filesystem;

// The image drawn into 32 by 32 pixels; two images look alike when every pixel is equal.
Picture Drawn(QOImage* image) {
    Picture p(32, 32);
    p.Draw([&] { image->drawInRect({{0, 0}, {32, 32}}); });
    return p;
}

::testing::AssertionResult LooksLike(QOImage* actual, QOImage* expected) {
    if (!actual || !expected)
        return ::testing::AssertionFailure()
               << (actual ? "" : "no image") << (expected ? "" : " nothing to compare");
    const Picture a = Drawn(actual), b = Drawn(expected);
    size_t differing = 0, drawn = 0;
    for (size_t y = 0; y < 32; ++y)
        for (size_t x = 0; x < 32; ++x) {
            const imagetest::Pixel p = a.At(x, y), q = b.At(x, y);
            differing += p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a;
            drawn += q.a != 0;
        }
    if (drawn == 0) return ::testing::AssertionFailure() << "the expected image draws nothing";
    if (differing) return ::testing::AssertionFailure() << differing << " pixels differ";
    return ::testing::AssertionSuccess();
}

// A custom node of the shared network kind whose own sidebar image is none.
class TNetworkStandIn : public TEmptyCustomNode {
public:
    NodeKindFlags NodeIs(NodeKindFlags mask) const override {
        return mask & (TEmptyCustomNode::kEmptyNodeKinds | kNodeIsSharedNetwork);
    }
};

class NodeSidebarImageTest : public NodeEventsTest {};

TEST_F(NodeSidebarImageTest, TheSharedNetworkShowsItsImageWhateverItsCustomNodeAnswers) {
    QOAutoreleasePool pool;
    QOImage* network = SidebarImageForIdentifier('SDB4', false);
    auto [client, custom] = TCustomNode::MakeInstance<TNetworkStandIn>();
    ASSERT_NE(custom, nullptr);
    ASSERT_FALSE(custom->SidebarImage(16, false));
    const TRENode plain = VirtualNode("network", kNodeIsSharedNetwork);
    for (const TRENode& node : {client, plain}) {
        EXPECT_TRUE(LooksLike(node.SidebarImage(16, false), network));
        // The sidebar form of the icon image comes to the same image when nothing else gives one.
        if (!node.GetPVIcon(false)) {
            EXPECT_TRUE(LooksLike(node.IconImage(16, 1, false, true, false), network));
        }
    }
}

TEST_F(NodeSidebarImageTest, WellKnownPlacesShowTheirSymbolsAndOtherFoldersTheirIcon) {
    QOAutoreleasePool pool;
    struct Case {
        OSType type;
        const char* symbol;
    } const cases[] = {
        {kNodeFolderHome, "user-home-symbolic"},
        {kNodeFolderDesktop, "user-desktop-symbolic"},
        {kNodeFolderDocuments, "folder-documents-symbolic"},
        {kNodeFolderDownloads, "folder-download-symbolic"},
        {kNodeFolderMusic, "folder-music-symbolic"},
        {kNodeFolderPictures, "folder-pictures-symbolic"},
        {kNodeFolderVideos, "folder-videos-symbolic"},
        {kNodeFolderTrash, "user-trash-symbolic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        NodeRef found = nullptr;
        ASSERT_EQ(NodeFindFolder(0, c.type, true, &found), kNodeNoErr);
        const TRENode place(found, false);
        QOImage* expected = QOImage::imageWithSymbolName(c.symbol);
        EXPECT_TRUE(LooksLike(TRENode::ImageAsSymbol(place, false), expected));
        EXPECT_TRUE(LooksLike(place.SidebarImage(16, false), expected));
        EXPECT_FALSE(TRENode::ImageAsSymbol(place, true)) << "no symbol of its own";
    }
    // Any other folder: the sidebar form of its icon.
    rovantest::TempDir dir("sidebar-images");
    const TRENode plain = NodeAt(dir.dir("Plain"));
    EXPECT_FALSE(TRENode::ImageAsSymbol(plain, false));
    QOImage* image = plain.SidebarImage(16, false);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->isTemplate());
    EXPECT_FALSE(LooksLike(image, QOImage::imageWithSymbolName("folder-documents-symbolic")));
    EXPECT_FALSE(TRENode().SidebarImage(16, false));
}

TEST_F(NodeSidebarImageTest, TheTextsOfTheLockedAndDropFolderBadges) {
    QOAutoreleasePool pool;
    const TString locked = LocalizedStringOrKey(KFSTR("AXNODE1"));
    const TString drop = LocalizedStringOrKey(KFSTR("AXNODE2"));
    EXPECT_EQ(locked, TString("locked"));
    EXPECT_EQ(drop, TString("drop folder"));
    struct Case {
        const char* name;
        std::vector<const char*> badges;
        TString text;
    } const cases[] = {
        {"locked", {kPVIconDecorationTypeLocked}, locked},
        {"drop folder", {kPVIconDecorationTypeDropFolder}, drop},
        {"both, the drop folder's first",
         {"rovan.badge.shared", kPVIconDecorationTypeDropFolder, kPVIconDecorationTypeLocked},
         drop},
        {"other badges", {"rovan.badge.shared", "rovan.badge.alias"}, TString()},
        {"none", {}, TString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRENode item = VirtualNode(c.name, kNodeIsContainer);
        std::vector<PVIconDecoration*> decorations;
        for (const char* badge : c.badges)
            decorations.push_back(PVIconDecoration::decorationWithImageType(badge));
        PVIcon* icon = CreatePVIconForTypeCode('fldr')->iconWithDecorations(decorations);
        ASSERT_EQ(ns::WriteProperty(item.GetNodeRef(), kNodePropertyIconServicesIcon,
                                    ns::Value::Of(ns::Value::kObject, icon), nullptr),
                  kNodeNoErr);
        EXPECT_EQ(item.SystemIconDecorationString(), c.text);
    }
    EXPECT_EQ(TRENode().SystemIconDecorationString(), TString());

    // A real file, then the same file made immutable.
    rovantest::TempDir dir("badges");
    const fs::path path = dir.file("fixed.txt", "text");
    EXPECT_EQ(NodeAt(path).SystemIconDecorationString(), TString());
    const std::string chattr = "chattr +i '" + path.string() + "' 2>/dev/null";
    if (std::system(chattr.c_str()) != 0) {
        GTEST_SKIP() << "the file system of " << dir.path() << " does not make files immutable (chattr +i)";
    }
    ns::InvalidateStat(NodeAt(path).GetNodeRef());
    EXPECT_EQ(NodeAt(path).SystemIconDecorationString(), locked);
    std::system(("chattr -i '" + path.string() + "'").c_str());
}

} // namespace
