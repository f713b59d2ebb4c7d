// Custom icons that other programs give items (the custom-icon attribute, set here through the
// in-memory hook in place of the desktop's metadata store): a folder with a red icon shows it and
// answers that it has one, removing it brings back the theme's folder icon, and an attribute that
// names anything but a small local picture is ignored.
#include "Nodes/TRENode.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/PVIcon.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Shared/Tavin/TImageUtilities.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Shared/Tavin/ImagePixelTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace nodetest;
using imagetest::Picture;
namespace fs = std::filesystem;

// A PNG file of width × height opaque red pixels.
fs::path RedPNG(const rovantest::TempDir& dir, const char* name, size_t width, size_t height) {
    std::vector<uint8_t> pixels(width * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 255;
        pixels[i + 3] = 255;
    }
    GXImageRef image =
        GXImageCreateWithPixels(width, height, width * 4, kGXImageAlphaPremultipliedLast, pixels.data());
    std::vector<uint8_t> png;
    EXPECT_EQ(GXImageCreatePNGData(image, &png), 0);
    GXImageRelease(image);
    const fs::path path = dir.path() / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return path;
}

Picture Drawn(QOImage* image) {
    Picture p(32, 32);
    p.Draw([&] { image->drawInRect({{0, 0}, {32, 32}}); });
    return p;
}

class NodeCustomIconTest : public NodeEventsTest {
protected:
    void TearDown() override {
        ns::SetCustomIconForTesting(fFolder.GetNodeRef(), nullptr);
        NodeEventsTest::TearDown();
    }
    rovantest::TempDir fDir{"custom-icons"};
    const TRENode fFolder = NodeAt(fDir.dir("Folder"));
    const TRENode fPlainFolder = NodeAt(fDir.dir("Plain"));
};

TEST_F(NodeCustomIconTest, ARedIconShowsUntilItIsRemovedAndThenTheThemesFolderIcon) {
    QOAutoreleasePool pool;
    const std::string uri = "file://" + RedPNG(fDir, "red.png", 64, 64).string();
    EXPECT_FALSE(fFolder.HasCustomIcon());
    ns::SetCustomIconForTesting(fFolder.GetNodeRef(), uri.c_str());
    EXPECT_TRUE(fFolder.HasCustomIcon());
    // The picture is made on the main thread after the first ask, as a view's redraw finds it.
    imagetest::Pixel middle{};
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        QOAutoreleasePool inner;
        QOImage* shown = fFolder.IconImage(32, 1, false, false, false);
        if (shown) middle = Drawn(shown).At(16, 16);
        return middle.a != 0;
    }));
    EXPECT_GT(middle.r, 200);
    EXPECT_LT(middle.g, 40);
    EXPECT_LT(middle.b, 40);
    EXPECT_EQ(middle.a, 255);

    EXPECT_EQ(fFolder.RemoveCustomIcon(), kNodeNoErr);
    EXPECT_FALSE(fFolder.HasCustomIcon());
    // The theme's folder icon, drawn once it is ready, as a plain folder's is.
    auto ready = [](const TRENode& node) {
        Picture picture(32, 32);
        EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
            QOAutoreleasePool inner;
            picture = Drawn(node.IconImage(32, 1, false, false, false));
            return picture.At(16, 16).a != 0;
        }));
        return picture;
    };
    const Picture after = ready(fFolder);
    const Picture folder = ready(fPlainFolder);
    for (size_t y = 0; y < 32; ++y)
        for (size_t x = 0; x < 32; ++x) {
            const imagetest::Pixel p = after.At(x, y), q = folder.At(x, y);
            ASSERT_TRUE(p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a) << x << "," << y;
        }
    EXPECT_EQ(fFolder.RemoveCustomIcon(), kNodeNoErr) << "removing none succeeds";
}

// A view asks for an item's icon at every redraw: the icon read again is the same icon, so the
// pictures the icon services prepared for it are found again (a new one each time would leave
// the row waiting on a preparation that never serves it); a changed file makes a new one.
TEST_F(NodeCustomIconTest, TheIconReadAgainIsTheSameIconUntilItsFileChanges) {
    QOAutoreleasePool pool;
    const fs::path file = RedPNG(fDir, "red.png", 64, 64);
    ns::SetCustomIconForTesting(fFolder.GetNodeRef(), ("file://" + file.string()).c_str());
    auto read = [&] {
        rstd::optional_err<TQORef<QOObject>> object =
            fFolder.PropertyAsQOObject(kNodePropertyIconServicesIcon, nullptr, 0);
        EXPECT_EQ(object.error, 0);
        return TQORef<QOObject>(object.value());
    };
    const TQORef<QOObject> first = read();
    ASSERT_TRUE(qo_cast<PVIcon>(first.get()));
    EXPECT_TRUE(first->isEqual(read().get()));
    RedPNG(fDir, "red.png", 48, 48);
    EXPECT_FALSE(first->isEqual(read().get())) << "the changed file's picture";
}

TEST_F(NodeCustomIconTest, AnAttributeNamingAnythingButASmallLocalPictureIsIgnored) {
    QOAutoreleasePool pool;
    const fs::path red = RedPNG(fDir, "red.png", 16, 16);
    const fs::path wide = RedPNG(fDir, "wide.png", 20000, 1);
    const fs::path text = fDir.file("notes.png", "not a picture at all");
    const fs::path largest = RedPNG(fDir, "largest.png", 1024, 2);
    struct Case {
        std::string attribute;
        bool icon;
    } const cases[] = {
        {"file://" + red.string(), true},
        {"file://localhost" + red.string(), true},
        {"file://" + largest.string(), true},
        {red.string(), false},
        {"http://example.com" + red.string(), false},
        {"sftp://server" + red.string(), false},
        {"file://server" + red.string(), false},
        {"file://" + (fDir.path() / "missing.png").string(), false},
        {"file://" + text.string(), false},
        {"file://" + wide.string(), false},
        {"file://" + fDir.path().string(), false},
        {"file://" + fDir.path().string() + "/../" + fDir.path().filename().string() + "/red%2Epng", true},
        {"", false},
        {"file://", false},
        {"file:///dev/zero", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        ns::SetCustomIconForTesting(fFolder.GetNodeRef(), c.attribute.c_str());
        EXPECT_EQ(fFolder.HasCustomIcon(), c.icon);
        rstd::optional_err<TQORef<QOObject>> object =
            fFolder.PropertyAsQOObject(kNodePropertyIconServicesIcon, nullptr, 0);
        ASSERT_EQ(object.error, 0);
        PVIcon* icon = qo_cast<PVIcon>(object.value().get());
        ASSERT_NE(icon, nullptr);
        // The plain folder's icon each time it is ignored.
        EXPECT_EQ(icon->isEqual(CreatePVIconForTypeCode('fldr')), !c.icon);
    }
}

} // namespace
