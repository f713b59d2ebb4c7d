// The list's thumbnails on the real stack: a folder of images the test makes and a text file a
// thumbnailer of the test's handles, the desktop's thumbnail cache in a temporary home, the list
// offscreen with its icon preview on. Every row is drawn with its file's picture, and the cache
// holds entries other programs read; one made beforehand by the desktop's own thumbnailer is
// used as it is.
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "ItemInfo/TThumbnailExtractorData.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Preview/OVThumbnailCache.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "support/ImageFileSupport.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum class Shade { Red, Blue, Green };

void WritePNG(const fs::path& path, int w, int h, uint32_t rgba) {
    ASSERT_TRUE(rovantest::WriteSolidImageFile(path, w, h, rgba, "png"));
}

void WriteJPEG(const fs::path& path, int w, int h, uint32_t rgba) {
    ASSERT_TRUE(rovantest::WriteSolidImageFile(path, w, h, rgba, "jpeg"));
}

constexpr uint32_t kRed = 0xFF0000FF, kBlue = 0x0000FFFF, kGreen = 0x00FF00FF;

bool Shows(const drawingtest::RGBA& p, Shade shade) {
    switch (shade) {
    case Shade::Red:
        return p.r > 200 && p.g < 60 && p.b < 60;
    case Shade::Blue:
        return p.b > 200 && p.r < 60 && p.g < 60;
    case Shade::Green:
        return p.g > 200 && p.r < 60 && p.b < 60;
    }
    return false;
}

class ListThumbnails : public ::testing::Test {
protected:
    rovantest::TempDir home{"rovan-list-thumbs-home"};
    rovantest::TempDir files{"rovan-list-thumbs"};
    rovantest::ScopedEnv env{{"XDG_CACHE_HOME", (home.path() / "cache").string()},
                             {"XDG_DATA_HOME", (home.path() / "data").string()},
                             {"XDG_DATA_DIRS", (home.path() / "share").string() + ":/usr/share"}};
};

TEST_F(ListThumbnails, EveryRowShowsItsFilesPictureAndTheCacheHoldsEntriesOthersRead) {
    std::map<std::string, Shade> expected;
    for (int i = 0; i < 200; ++i) {
        const int w = 40 + (i % 7) * 90, h = 30 + (i % 5) * 70;
        const bool red = i % 3 != 0;
        const std::string name = "image " + std::to_string(i) + (i % 2 ? ".jpg" : ".png");
        if (i % 2)
            WriteJPEG(files / name, w, h, red ? kRed : kBlue);
        else
            WritePNG(files / name, w, h, red ? kRed : kBlue);
        expected[name] = red ? Shade::Red : Shade::Blue;
    }
    files.file("drawing.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='150'>"
                              "<rect width='300' height='150' fill='#ff0000'/></svg>");
    expected["drawing.svg"] = Shade::Red;
    // A text file, made into a green picture by a thumbnailer of the test's.
    const fs::path green = home.path() / "green.png";
    WritePNG(green, 64, 64, kGreen);
    const fs::path script = home.file("bin/thumb.sh", "#!/bin/sh\nexec gdk-pixbuf-thumbnailer -s \"$3\" '" +
                                                          green.string() + "' \"$2\"\n");
    ::chmod(script.c_str(), 0755);
    home.file("share/thumbnailers/test.thumbnailer", "[Thumbnailer Entry]\nTryExec=" + script.string() +
                                                         "\nExec=" + script.string() +
                                                         " %i %o %s\nMimeType=text/plain;\n");
    files.file("notes.txt", "hello");
    expected["notes.txt"] = Shade::Green;

    // An entry the desktop's own thumbnailer made for one file, filed by its URI and time. The
    // file's pixels then change behind the cache's back (same time): what is drawn is the entry.
    const fs::path premade = files / "image 1.jpg";
    struct stat st {};
    ASSERT_EQ(::stat(premade.c_str(), &st), 0);
    const fs::path made = home.path() / "made.png";
    ASSERT_EQ(
        std::system(
            ("gdk-pixbuf-thumbnailer -s 128 '" + premade.string() + "' '" + made.string() + "'").c_str()),
        0);
    const std::string uri = OVThumbnailCanonicalURI(premade.string());
    const fs::path entry = OVThumbnailCacheEntryPath(uri, 0);
    fs::create_directories(entry.parent_path());
    ASSERT_TRUE(rovantest::RewritePNGWithTexts(
        made, entry, {{"Thumb::URI", uri}, {"Thumb::MTime", std::to_string(st.st_mtim.tv_sec)}}));
    const std::string premadeBytes = rovantest::FileContents(entry);
    WriteJPEG(premade, 40 + 90, 30 + 70, kBlue);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, premade.c_str(), times, 0);

    rovantest::ListViewHost host(nodetest::NodeAt(files.path()), {},
                                 [](RV_TNodeViewSettings* settings) { settings->setListViewIconSize(32); });
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListViewController* controller = host.controller();
    controller->setShowIconPreview(true);
    controller->setIconSize(32);
    ASSERT_TRUE(controller->showIconPreview());
    rovantest::RecordingListView* outline = host.outline();
    const QOInteger rows = outline->numberOfRows();

    std::map<std::string, bool> drawn;
    for (QOInteger row = 0; row < rows; ++row) {
        const TRENode node = ListViewItemNode(outline->itemAtRow(row));
        if (!node) continue;
        const std::string name = node.Name().c_str();
        if (!expected.count(name) || drawn.count(name)) continue;
        outline->scrollRowToVisible(row);
        host.Realise();
        // Spun until no visible row waits for a thumbnail and each has one.
        auto visibleRows = [&] {
            std::vector<std::pair<QOInteger, TRENode>> shown;
            const QORect visible = outline->visibleRect();
            for (QOInteger r = 0; r < rows; ++r) {
                const QORect rect = outline->rectOfRow(r);
                if (rect.origin.y < visible.origin.y ||
                    rect.origin.y + rect.size.height > visible.origin.y + visible.size.height)
                    continue;
                const TRENode n = ListViewItemNode(outline->itemAtRow(r));
                if (n && expected.count(n.Name().c_str())) shown.emplace_back(r, n);
            }
            return shown;
        };
        ASSERT_TRUE(rovantest::ListViewHost::SpinUntil([&] {
            for (const auto& [r, n] : visibleRows()) {
                if (controller->waitingForThumbnailForNode(n)) return false;
                TThumbnailExtractorData data;
                if (!controller->getThumbnailExtractorData_forNode(data, n) || !data.Thumbnail(32, 1.0) ||
                    data.IsStale(32, 1.0))
                    return false;
            }
            return true;
        })) << name;
        host.Realise();
        for (const auto& [r, n] : visibleRows()) {
            const std::string shownName = n.Name().c_str();
            if (drawn.count(shownName)) continue;
            auto* rowView = outline->rowViewAtRow_makeIfNecessary(r, false);
            auto* cell = rowView ? qo_cast<RV_TListNameCellView>(rowView->viewAtColumn(0)) : nullptr;
            ASSERT_NE(cell, nullptr) << shownName;
            const QORect icon =
                cell->iconImageView()->convertRect_toView(cell->iconImageView()->bounds(), nullptr);
            // The picture of the window, taken again while the row's new image fades in.
            drawingtest::RGBA centre{};
            drawn[shownName] = rovantest::ListViewHost::SpinUntil([&] {
                host.Realise();
                QOBitmapImageRep* picture = QOOffscreenBackend::Current()->imageOfWindow(host.window());
                if (!picture) return false;
                centre = drawingtest::PixelAt(picture, icon.origin.x + icon.size.width / 2,
                                              icon.origin.y + icon.size.height / 2);
                return Shows(centre, expected[shownName]);
            });
            EXPECT_TRUE(drawn[shownName]) << shownName << " " << centre;
        }
    }
    EXPECT_EQ(drawn.size(), expected.size());

    // The made-beforehand entry was used as it is; every image has an entry another program
    // accepts.
    EXPECT_EQ(rovantest::FileContents(entry), premadeBytes);
    for (const auto& [name, shade] : expected) {
        if (name == "notes.txt") continue;
        SCOPED_TRACE(name);
        const fs::path file = files / name;
        struct stat fileStat {};
        ASSERT_EQ(::stat(file.c_str(), &fileStat), 0);
        const fs::path cached = OVThumbnailCacheEntryPath(OVThumbnailCanonicalURI(file.string()), 0);
        EXPECT_EQ(rovantest::PNGTextValue(cached, "Thumb::URI"), OVThumbnailCanonicalURI(file.string()));
        EXPECT_EQ(rovantest::PNGTextValue(cached, "Thumb::MTime"), std::to_string(fileStat.st_mtim.tv_sec));
    }
    host.Close();
}

} // namespace

namespace {

// Rows arriving near the visible ones are prefetched by an icon fetcher of the view, which the
// view lets go once the fetcher has delivered; with icon preview on, the fetcher also asks for
// their thumbnails.
TEST_F(ListThumbnails, ArrivingRowsArePrefetchedAndTheFetcherIsLetGoWhenItHasDelivered) {
    for (int i = 0; i < 30; ++i)
        WritePNG(files / ("picture " + std::to_string(i) + ".png"), 64, 48, i % 2 ? kRed : kBlue);
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "icon preview on" : "icon preview off");
        rovantest::ListViewHost host(nodetest::NodeAt(files.path()), {}, [&](RV_TNodeViewSettings* settings) {
            settings->setListViewIconSize(32);
            settings->setListViewShowIconPreview(preview);
        });
        host.Open();
        RV_TListViewController* controller = host.controller();
        bool seen = false;
        ASSERT_TRUE(host.SpinUntil([&] {
            if (!controller->pendingIconFetchers().empty()) seen = true;
            return seen && controller->pendingIconFetchers().empty();
        })) << "a fetcher was " << (seen ? "never let go" : "never started");
        ASSERT_TRUE(host.WaitPopulated());
        host.Close();
    }
}

} // namespace
