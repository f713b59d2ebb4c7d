// A folder that another program gave a red custom icon (through the in-memory hook in place of the
// desktop's metadata store), listed on a real folder through the data source and the list view
// in an offscreen window: its row draws the red icon, and once the icon is removed its row draws
// the theme's folder icon, as the row of a plain folder beside it does.
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;
using nodetest::NodeAt;
using rovantest::ListViewHost;

namespace {

// A PNG file of 64 by 64 opaque red pixels.
void WriteRedPNG(const fs::path& path) {
    std::vector<uint8_t> pixels(64 * 64 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 255;
        pixels[i + 3] = 255;
    }
    GXImageRef image = GXImageCreateWithPixels(64, 64, 64 * 4, kGXImageAlphaPremultipliedLast, pixels.data());
    std::vector<uint8_t> png;
    ASSERT_EQ(GXImageCreatePNGData(image, &png), 0);
    GXImageRelease(image);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

class ListCustomIcon : public ::testing::Test {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        // "Other" lies between, so that "Folder" and "Plain" have rows of the same stripe.
        fDir.tree({"Folder/", "Other/", "Plain/"});
        WriteRedPNG(fDir.path() / "red.png");
        fFolder = NodeAt(fDir.path() / "Folder");
    }
    void TearDown() override {
        ns::SetCustomIconForTesting(fFolder.GetNodeRef(), nullptr);
        rovantest::DrainMainRunLoop();
        toolkittest::ResetApplication();
    }
    // The pixels of the icon of the named row in a picture of the window, taken once the window
    // has drawn (each row laid out and displayed, as the window does).
    static std::vector<drawingtest::RGBA> IconPixels(ListViewHost& host, const char* name) {
        host.window()->layoutIfNeeded();
        host.outline()->_tileIfNeeded();
        host.window()->layoutIfNeeded();
        host.outline()->setNeedsDisplay(true);
        host.window()->displayIfNeeded();
        rovantest::DrainMainRunLoop();
        std::vector<drawingtest::RGBA> pixels;
        const QOInteger row = host.RowOf(name);
        RV_TListNameCellView* cell = row < 0 ? nullptr : host.outline()->nameCellViewAtRow(row);
        QOView* icon = cell ? cell->iconImageView() : nullptr;
        QOBitmapImageRep* picture = QOOffscreenBackend::Current()->imageOfWindow(host.window());
        if (!icon || !picture) return pixels;
        const QORect rect = icon->convertRect_toView(icon->bounds(), nullptr);
        for (double y = rect.origin.y + 0.5; y < rect.origin.y + rect.size.height; y += 1)
            for (double x = rect.origin.x + 0.5; x < rect.origin.x + rect.size.width; x += 1)
                pixels.push_back(drawingtest::PixelAt(picture, x, y));
        return pixels;
    }
    static bool MostlyRed(const std::vector<drawingtest::RGBA>& pixels) {
        size_t red = 0;
        for (const drawingtest::RGBA& p : pixels)
            red += p.r > 200 && p.g < 60 && p.b < 60;
        return !pixels.empty() && red * 2 > pixels.size();
    }

    QOAutoreleasePool fPool;
    rovantest::TempDir fDir;
    TRENode fFolder;
};

TEST_F(ListCustomIcon, ARedCustomIconDrawsInItsRowAndTheThemesFolderIconOnceRemoved) {
    const std::string uri = "file://" + (fDir.path() / "red.png").string();
    ns::SetCustomIconForTesting(fFolder.GetNodeRef(), uri.c_str());
    ListViewHost host(NodeAt(fDir.path()));
    ASSERT_TRUE(host.OpenAndWait());
    host.Realise();
    ASSERT_GE(host.RowOf("Folder"), 0);
    EXPECT_TRUE(ListViewHost::SpinUntil([&] { return MostlyRed(IconPixels(host, "Folder")); }, 30))
        << "the custom icon was never drawn in its row";
    EXPECT_FALSE(MostlyRed(IconPixels(host, "Plain")));

    ASSERT_EQ(fFolder.RemoveCustomIcon(), kNodeNoErr);
    fFolder.UpdateIconInViews();
    EXPECT_TRUE(ListViewHost::SpinUntil(
        [&] {
            const std::vector<drawingtest::RGBA> removed = IconPixels(host, "Folder");
            return !removed.empty() && removed == IconPixels(host, "Plain");
        },
        30))
        << "the row kept the custom icon after its removal";
}

} // namespace
