// Application categories ('apct') of desktop entries: the entry's freedesktop categories mapped to
// application-category identifiers in the entry's order, and no value for anything that is not an
// application's desktop entry.
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Types/QOTypeRegistry.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

using namespace nstest;

namespace {

// The 'apct' array of a path as UTF-8 strings, with the read's status.
std::vector<std::string> Categories(const std::filesystem::path& path, OSStatus* status) {
    const Node node = FromPath(path);
    EXPECT_TRUE(node) << path;
    KFArrayRef array = nullptr;
    *status = NodeCopyPropertyAsKFArray(node.get(), kNodePropertyApplicationCategories, &array, nullptr, 0);
    std::vector<std::string> out;
    for (QOUInteger i = 0; array && i < array->count(); ++i) {
        const QOObject* element = array->objectAtIndex(i);
        const QOString* text = element && element->isKindOfClass(QOString::Class())
                                   ? static_cast<const QOString*>(element)
                                   : nullptr;
        out.push_back(text ? text->utf8() : "<not a string>");
    }
    if (array) array->release();
    return out;
}

std::string Entry(const std::string& body) {
    return "[Desktop Entry]\nName=Sample\nExec=sample\n" + body;
}

} // namespace

TEST(NodeApplicationCategories, DesktopEntriesAnswerTheirCategories) {
    rovantest::TempDir dir;
    struct Case {
        const char* name;
        std::string contents;
        std::vector<std::string> expected;
    };
    const std::string kPrefix = "public.app-category.";
    auto ids = [&](std::initializer_list<const char*> names) {
        std::vector<std::string> out;
        for (const char* n : names)
            out.push_back(kPrefix + n);
        return out;
    };
    const Case cases[] = {
        // The entry's order; repeats (also through two categories of one identifier) and unknown
        // or differently cased categories are dropped.
        {"office.desktop",
         Entry("Type=Application\nCategories=Office;X-Vendor;Finance;Spreadsheet;office;\n"),
         ids({"productivity", "finance"})},
        // The umbrella categories give way to the specific ones, wherever they stand.
        {"cards.desktop", Entry("Type=Application\nCategories=Game;CardGame;BoardGame;\n"),
         ids({"board-games", "games"})},
        {"arcade.desktop", Entry("Type=Application\nCategories=Game;ArcadeGame;\n"), ids({"games"})},
        {"player.desktop", Entry("Type=Application\nCategories=AudioVideo;Player;Audio;Music\n"),
         ids({"music", "video"})},
        {"movie.desktop", Entry("Type=Application\nCategories=AudioVideo;Video;Photography;\n"),
         ids({"video", "photography"})},
        // A broad category that says nothing alone lets the next one decide.
        {"chat.desktop", Entry("Type=Application\nCategories=Network;InstantMessaging;Chat;\n"),
         ids({"social-networking"})},
        {"ide.desktop", Entry("Type=Application\nCategories=Development;IDE;\n"), ids({"developer-tools"})},
        {"stars.desktop", Entry("Type=Application\nCategories=Science;Education;Astronomy;\n"),
         ids({"education"})},
        {"paint.desktop", Entry("Type=Application\nCategories=Graphics;Photography;RasterGraphics;\n"),
         ids({"graphics-design", "photography"})},
        {"tool.desktop", Entry("Type=Application\nCategories=Settings;System;Utility;\n"),
         ids({"utilities"})},
        {"reader.desktop", Entry("Type=Application\nCategories=Feed;News;\n"), ids({"news"})},
        // Entries hidden from menus are still applications.
        {"hidden.desktop", Entry("Type=Application\nHidden=true\nNoDisplay=true\nCategories=Utility;\n"),
         ids({"utilities"})},
        // The categories of a later group, and translated keys, are not the entry's.
        {"groups.desktop",
         Entry("Type=Application\nCategories=Office;\n[Desktop Action New]\nName=New\nCategories=Game;\n"),
         ids({"productivity"})},
        // An application without categories, or only unknown ones, answers an empty array.
        {"none.desktop", Entry("Type=Application\n"), {}},
        {"unknown.desktop", Entry("Type=Application\nCategories=X-Nothing;GTK;Qt;\n"), {}},
        {"CAPS.DESKTOP", Entry("Type=Application\nCategories=News;\n"), ids({"news"})},
    };
    for (const Case& c : cases) {
        OSStatus status = 1;
        const std::vector<std::string> read = Categories(dir.file(c.name, c.contents), &status);
        EXPECT_EQ(status, kNodeNoErr) << c.name;
        EXPECT_EQ(read, c.expected) << c.name;
        // Every identifier answered has a description, so its group has a name.
        for (const std::string& id : read) {
            QOAutoreleasePool pool;
            QOString* description = QOTypeDescription(QOString::stringWithUTF8String(id.c_str()));
            EXPECT_TRUE(description && description->length() > 0) << id;
        }
    }
}

TEST(NodeApplicationCategories, OtherItemsAnswerNoValue) {
    rovantest::TempDir dir;
    const std::string app = Entry("Type=Application\nCategories=Office;\n");
    std::vector<std::filesystem::path> paths = {
        // Not a desktop entry by name, whatever it holds.
        dir.file("notes.txt", app),
        dir.file("desktop", app),
        // Desktop entries that are not of an application, or are not entries at all.
        dir.file("link.desktop", Entry("Type=Link\nURL=file:///tmp\nCategories=Office;\n")),
        dir.file("dir.desktop", Entry("Type=Directory\nCategories=Office;\n")),
        dir.file("notype.desktop", Entry("Categories=Office;\n")),
        dir.file("later.desktop", "[Other]\nKey=1\n" + app),
        dir.file("garbage.desktop", std::string("\x01\xff[[[\n=\n", 9)),
        dir.file("empty.desktop", ""),
        // Too large to be an entry.
        dir.file("large.desktop", app + "# " + std::string(1 << 20, 'x') + "\n"),
        // A folder and a symbolic link named like entries.
        dir.dir("folder.desktop"),
        dir.symlink("alias.desktop", dir / "office-target.desktop"),
    };
    dir.file("office-target.desktop", app);
    // A named pipe is never opened (an open would wait for a writer).
    const std::filesystem::path pipe = dir / "pipe.desktop";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    paths.push_back(pipe);
    for (const auto& path : paths) {
        OSStatus status = 0;
        EXPECT_TRUE(Categories(path, &status).empty()) << path;
        EXPECT_EQ(status, kNodePropertyNotFoundErr) << path;
    }
    // The target itself answers, and a changed entry is read again.
    OSStatus status = 1;
    EXPECT_EQ(Categories(dir / "office-target.desktop", &status),
              std::vector<std::string>{"public.app-category.productivity"});
    dir.file("office-target.desktop", Entry("Type=Application\nCategories=Game;\n"));
    EXPECT_EQ(Categories(dir / "office-target.desktop", &status),
              std::vector<std::string>{"public.app-category.games"});
}
