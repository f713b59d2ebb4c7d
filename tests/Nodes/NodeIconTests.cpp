// The icon image a view shows for a node: the icon-services icon of its type or folder, at each
// size and scale, for a dark background and with the storage-provider badges; never rendered
// while the main thread waits unless a guard allows it.
#include "Cloud/CloudLibraryBinding.h"
#include "ItemInfo/StIconFetcherHelper.h"
#include "ItemInfo/StPVIconFetcherHelper.h"
#include "Nodes/TRENode.h"
#include "Platform/FileProvider/SLItemDecoration.h"
#include "Platform/Graphics/PVIcon.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QOArray.h"
#include "Shared/Tavin/TImageUtilities.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Shared/Tavin/ImagePixelTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace nodetest;
using imagetest::Picture;
using Calls = std::vector<std::string>;

// Representation `index` of the image drawn alone at its own pixel size.
Picture PictureOfRep(QOImage* image, size_t index) {
    const auto reps = image->representations();
    QOImageRep* rep = reps.at(index).get();
    Picture picture(rep->pixelsWide(), rep->pixelsHigh());
    picture.Draw([&] {
        rep->drawInRect(QORect{{0, 0}, {double(rep->pixelsWide()), double(rep->pixelsHigh())}});
    });
    return picture;
}

// Whether the pictures differ anywhere in the lower right quarter (where badges go).
bool LowerRightDiffers(const Picture& a, const Picture& b) {
    for (size_t y = 0; y < a.Height() / 2; ++y)
        for (size_t x = a.Width() / 2; x < a.Width(); ++x) {
            const imagetest::Pixel p = a.At(x, y), q = b.At(x, y);
            if (p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a) return true;
        }
    return false;
}

TQORef<QOArray> Decorations(std::initializer_list<SLItemDecoration*> decorations) {
    QOMutableArray* made = QOMutableArray::mutableArray();
    for (SLItemDecoration* d : decorations)
        made->addObject(d);
    return TQORef<QOArray>(made);
}

TQORef<PVIcon> ContentTypeIcon(const char* type) {
    PVIcon* icon = (new PVIcon)->initWithContentType(type);
    icon->autorelease();
    return TQORef<PVIcon>(icon);
}

SLItemDecoration* Decoration(QOString* type, const char* imageType) {
    return SLItemDecoration::decorationWithType_imageType_labels(
        type, imageType ? QOString::stringWithUTF8String(imageType) : nullptr, nullptr);
}

class NodeIconTest : public NodeEventsTest {
protected:
    void SetUp() override {
        NodeEventsTest::SetUp();
        // A text file whose first bytes are those of a PNG picture: its icon follows its name.
        fDir.file("folder/notes.txt", "\x89PNG\r\n\x1a\n");
        fDir.file("folder/blob.zzqx", "?");
        fDir.dir("folder/Sub");
        fFolder = NodeAt(fDir / "folder");
        fFile = NodeAt(fDir / "folder/notes.txt");
        fUnknown = NodeAt(fDir / "folder/blob.zzqx");
        fSub = NodeAt(fDir / "folder/Sub");
        fLabels.Set(fFolder, "folder");
        fLabels.Set(fFile, "file");
        fLabels.Set(fSub, "sub");
    }
    void TearDown() override {
        for (const TRENode& node : {fFile, fUnknown, fSub})
            ns::SetItemDecorationsForTesting(node.GetNodeRef(), nullptr);
        NodeEventsTest::TearDown();
    }

    rovantest::TempDir fDir;
    TRENode fFolder, fFile, fUnknown, fSub;
};

TEST_F(NodeIconTest, AFileAFolderAndAnUnknownTypeAtEachSizeAndScale) {
    StPVIconFetcherHelper allow; // rendered at once, so the pictures can be compared
    struct Case {
        const char* what;
        TRENode node;
        TQORef<PVIcon> expected;
    };
    const Case cases[] = {
        {"file", fFile, ContentTypeIcon("text/plain")},
        {"folder", fSub, TQORef<PVIcon>(CreatePVIconForTypeCode('fldr'))},
        {"unknown", fUnknown, ContentTypeIcon("application/octet-stream")},
    };
    for (uint32_t size : {16u, 32u})
        for (double scale : {1.0, 2.0})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + " " + std::to_string(size) + "@" + std::to_string(scale));
                QOImage* image = c.node.IconImage(size, scale, false, false, false);
                ASSERT_NE(image, nullptr);
                EXPECT_EQ(image->size(), (QOSize{double(size), double(size)}));
                ASSERT_EQ(image->representations().size(), 1u);
                EXPECT_EQ(image->representations()[0]->pixelsWide(), size_t(size * scale));
                QOImage* expected =
                    ImageForPVIcon(c.expected.get(), size, scale, false, false, {}, nullptr, false);
                const Picture picture = PictureOfRep(image, 0);
                EXPECT_FALSE(picture.IsClear());
                EXPECT_TRUE(picture.SameAs(PictureOfRep(expected, 0)));
            }
    // The three are told apart.
    const Picture file = PictureOfRep(fFile.IconImage(32, 1, false, false, false), 0);
    EXPECT_FALSE(file.SameAs(PictureOfRep(fSub.IconImage(32, 1, false, false, false), 0)));
    EXPECT_FALSE(file.SameAs(PictureOfRep(fUnknown.IconImage(32, 1, false, false, false), 0)));
}

TEST_F(NodeIconTest, TheIconServicesIconIsTheFoldersOrTheTypesWithoutReadingTheFile) {
    PVIcon* folder = fSub.GetPVIcon(false);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->key(), CreatePVIconForTypeCode('fldr')->key());
    PVIcon* file = fFile.GetPVIcon(false);
    ASSERT_NE(file, nullptr);
    TQORef<PVIcon> text = ContentTypeIcon("text/plain");
    EXPECT_EQ(file->key(), text->key());
    EXPECT_EQ(TRENode().GetPVIcon(true), nullptr);
    EXPECT_EQ(TRENode().IconImage(16, 1, false, false, true), nullptr);
    EXPECT_TRUE(TRENode().IconIsFetched());
}

// The icon reference of a folder is the system's folder icon, read with or without fetching and
// in the request form while the main thread may not fetch; the variant asked for reports what it
// got.
TEST_F(NodeIconTest, TheIconReferenceIsReadInEveryForm) {
    const TIconRef folder(kIconRefSystemDomain, kIconRefSystemCreator, 'fldr');
    int16_t got = 7;
    EXPECT_EQ(fSub.Icon(32, 0, &got, false), folder);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(fSub.Icon(8), folder);
    {
        StIconFetcherHelper forbid;
        EXPECT_EQ(fSub.Icon(1024), folder);
    }
    int16_t transform = 0;
    const TIconRef selected = folder.GetVariant('slct', transform);
    got = 7;
    EXPECT_EQ(fSub.Icon(32, 'slct', &got, true), selected);
    EXPECT_EQ(got, transform);
    EXPECT_FALSE(TRENode().Icon(32));
    EXPECT_NE(fSub.CreateImageFromIconRef(32), nullptr);
    EXPECT_EQ(TRENode().CreateImageFromIconRef(32), nullptr);
}

// On the main thread, a picture not rendered yet is drawn as the transparent placeholder and made
// later; then the views hear that the node's icon changed, and a second image is complete. Only a
// guard lets the main thread render at once.
TEST_F(NodeIconTest, OnTheMainThreadAMissingPictureIsMadeLaterUnlessAGuardAllowsIt) {
    auto folderWatcher = MakeShared<RecordingObserver>(fLabels);
    ASSERT_EQ(folderWatcher->StartObservingNode(fFolder, 0x3), kNodeNoErr);
    PVIconCacheFlush();
    {
        StIconFetcherHelper forbid;
        QOImage* first = fFile.IconImage(32, 1, false, false, false);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(PictureOfRep(first, 0).IsClear());
    }
    QOImage* unguarded = fFile.IconImage(32, 2, false, false, false);
    EXPECT_TRUE(PictureOfRep(unguarded, 0).IsClear());
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        const Calls calls = folderWatcher->Calls();
        return std::count(calls.begin(), calls.end(), "NodeChanged(folder,file,'icon')") == 2;
    }));
    EXPECT_FALSE(PictureOfRep(fFile.IconImage(32, 1, false, false, false), 0).IsClear());

    PVIconCacheFlush();
    folderWatcher->Clear();
    {
        StPVIconFetcherHelper allow;
        EXPECT_FALSE(PictureOfRep(fFile.IconImage(32, 1, false, false, false), 0).IsClear());
    }
    Drain();
    EXPECT_EQ(folderWatcher->Calls(), Calls());
    folderWatcher->StopObservingNode(fFolder, 0x3);
}

TEST_F(NodeIconTest, UpdateIconInViewsTellsTheObserversOfTheNodeAndOfItsFolder) {
    auto folderWatcher = MakeShared<RecordingObserver>(fLabels);
    auto fileWatcher = MakeShared<RecordingObserver>(fLabels);
    ASSERT_EQ(folderWatcher->StartObservingNode(fFolder, 0x3), kNodeNoErr);
    ASSERT_EQ(fileWatcher->StartObservingNode(fFile, 0x1), kNodeNoErr);
    fFile.UpdateIconInViews();
    Drain();
    EXPECT_EQ(folderWatcher->Calls(), Calls({"NodeChanged(folder,file,'icon')"}));
    EXPECT_EQ(fileWatcher->Calls(), Calls({"NodeChanged(file,file,'icon')"}));
    TRENode().UpdateIconInViews(); // nothing to tell
    folderWatcher->StopObservingNode(fFolder, 0x3);
    fileWatcher->StopObservingNode(fFile, 0x1);
}

// The badges of a node are drawn only when asked for, and in the dark form on a dark background
// (a symbolic badge is drawn light on dark).
// A folder badge is embossed only on a storage provider's folders, which a plain folder is not.
TEST_F(NodeIconTest, BadgesAreDrawnWhenAskedForAndFollowTheBackground) {
    ns::SetItemDecorationsForTesting(
        fSub.GetNodeRef(),
        Decorations({Decoration(SL_ItemDecorationTypeBadge(), "emblem-shared-symbolic"),
                     Decoration(SL_ItemDecorationTypeFolderBadge(), "rovan.emboss.shared")})
            .get());
    PVIcon* withBadges = fSub.GetPVIcon(true);
    ASSERT_NE(withBadges, nullptr);
    ASSERT_EQ(withBadges->decorations().size(), 1u);
    EXPECT_EQ(withBadges->decorations()[0]->imageType(), "emblem-shared-symbolic");
    ASSERT_NE(fSub.GetPVIcon(false), nullptr);
    EXPECT_TRUE(fSub.GetPVIcon(false)->decorations().empty());

    StPVIconFetcherHelper allow;
    const Picture plain = PictureOfRep(fSub.IconImage(32, 1, false, false, false), 0);
    const Picture badged = PictureOfRep(fSub.IconImage(32, 1, false, false, true), 0);
    const Picture darkBadged = PictureOfRep(fSub.IconImage(32, 1, true, false, true), 0);
    EXPECT_TRUE(LowerRightDiffers(plain, badged));
    EXPECT_TRUE(LowerRightDiffers(badged, darkBadged));
    // Without badges the flag changes nothing.
    EXPECT_TRUE(PictureOfRep(fFile.IconImage(32, 1, false, false, true), 0)
                    .SameAs(PictureOfRep(fFile.IconImage(32, 1, false, false, false), 0)));
}

std::vector<std::string> ImageTypes(PVIcon* icon) {
    std::vector<std::string> out;
    for (const auto& d : icon->decorations())
        out.push_back(d->imageType());
    return out;
}

// A storage provider's folder is embossed with its folder badge under its badges, and the icon's
// own decorations come after the node's.
TEST_F(NodeIconTest, AProvidersFolderIsEmbossedUnderItsBadgesAndTheIconsOwnDecorationsComeLast) {
    SetUseStorlinkFrameworkForTesting(1);
    TRENode item = VirtualNode("provided", kNodeIsContainer | kNodeIsFileProviderItem);
    ASSERT_TRUE(item.IsSLItem(true));
    PVIcon* icon = CreatePVIconForTypeCode('fldr')->iconWithDecorations(
        {PVIconDecoration::decorationWithImageType("rovan.badge.alias")});
    ASSERT_EQ(ns::WriteProperty(item.GetNodeRef(), kNodePropertyIconServicesIcon,
                                ns::Value::Of(ns::Value::kObject, icon), nullptr),
              kNodeNoErr);
    ns::SetItemDecorationsForTesting(
        item.GetNodeRef(),
        Decorations({Decoration(SL_ItemDecorationTypeBadge(), "rovan.badge.shared"),
                     Decoration(SL_ItemDecorationTypeFolderBadge(), "rovan.emboss.shared")})
            .get());
    PVIcon* withBadges = item.GetPVIcon(true);
    ASSERT_NE(withBadges, nullptr);
    EXPECT_EQ(ImageTypes(withBadges),
              (std::vector<std::string>{"rovan.emboss.shared", "rovan.badge.shared", "rovan.badge.alias"}));
    PVIcon* embossedOnly = item.GetPVIcon(false);
    ASSERT_NE(embossedOnly, nullptr);
    EXPECT_EQ(ImageTypes(embossedOnly),
              (std::vector<std::string>{"rovan.emboss.shared", "rovan.badge.alias"}));
    ns::SetItemDecorationsForTesting(item.GetNodeRef(), nullptr);
    EXPECT_EQ(item.GetPVIcon(true)->key(), icon->key()); // nothing to add: the icon itself
    SetUseStorlinkFrameworkForTesting(-1);
}

// With the icon services' images off, only items without badges, items that ask for the icon
// services and plain folders (not package-backed) take their icon through them.
TEST_F(NodeIconTest, WhoUsesTheIconServicesWhenTheirImagesAreOff) {
    ForceIconServicesImagesForTesting(0);
    struct Case {
        const char* what;
        NodeKindFlags flags;
        bool badged;
        bool expected;
    };
    const Case cases[] = {
        {"plain item", 0, false, true},
        {"badged item", 0, true, false},
        {"badged item asking for the icon services", kNodeUsesIconServices, true, true},
        {"badged folder", kNodeIsContainer, true, true},
        {"badged package-backed folder", kNodeIsContainer | kNodeIsPackageBackedFolder, true, false},
    };
    for (const Case& c : cases) {
        TRENode node = VirtualNode(c.what, c.flags);
        if (c.badged)
            ns::SetItemDecorationsForTesting(
                node.GetNodeRef(),
                Decorations({Decoration(SL_ItemDecorationTypeBadge(), "rovan.badge.ok")}).get());
        EXPECT_EQ(node.UsesPVIcon(), c.expected) << c.what;
        if (!c.expected) {
            EXPECT_EQ(node.GetPVIcon(true), nullptr) << c.what;
        }
    }
    ForceIconServicesImagesForTesting(-1);
    EXPECT_TRUE(VirtualNode("any").UsesPVIcon());
}

} // namespace
