#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/PVIcon.h"
#include "Platform/Graphics/PVIconTheme.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOObject.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Show(const std::optional<PVThemeIconFile>& f) {
    if (!f) return "(none)";
    return f->path + " [" + f->theme + " " + f->name + " " + std::to_string(f->size) + "@" +
           std::to_string(f->scale) + (f->scalable ? " scalable" : "") + (f->isSVG ? " svg" : "") +
           (f->isSymbolic ? " symbolic" : "") + "]";
}

// Compares the whole theme's lookups with the index's direct ones for every list of names and
// size; answers the number of lookups that found a file.
size_t ExpectSameAnswers(const PVIconTheme& whole, const PVIconTheme& index,
                         const std::vector<std::vector<std::string>>& nameLists,
                         const std::vector<int>& sizes) {
    size_t found = 0;
    size_t mismatches = 0;
    for (const auto& names : nameLists)
        for (int px : sizes) {
            const auto expected = whole.lookup(names, px);
            const auto direct = index.lookupDirect(names, px);
            found += expected.has_value();
            if (Show(expected) != Show(direct) && ++mismatches <= 20)
                ADD_FAILURE() << names.front() << " at " << px << ": " << Show(expected) << " but directly "
                              << Show(direct);
        }
    EXPECT_EQ(mismatches, 0u);
    return found;
}

} // namespace

// A small theme chain of every kind of folder (fixed, threshold, scalable, scaled), files of both
// formats, pre-rendered symbolic PNGs, a theme in two bases and one it inherits: the index finds
// each name's files by their paths with the whole theme's answers.
TEST(IconThemeDirectLookup, AnswersAsTheWholeThemeOnEveryKindOfFolder) {
    rovantest::TempDir dir("rovan-icon-direct");
    dir.file("first/Rovan Direct/index.theme",
             "[Icon Theme]\nName=Rovan Direct\nInherits=Rovan Parent\n"
             "Directories=16x16/apps,24x24/apps,48x48/apps,scalable/apps,symbolic/apps,missing/apps\n"
             "ScaledDirectories=16x16@2/apps\n\n"
             "[16x16/apps]\nSize=16\nType=Fixed\n\n"
             "[24x24/apps]\nSize=24\nType=Threshold\nThreshold=4\n\n"
             "[48x48/apps]\nSize=48\n\n"
             "[scalable/apps]\nSize=64\nMinSize=8\nMaxSize=40\nType=Scalable\n\n"
             "[symbolic/apps]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n\n"
             "[missing/apps]\nSize=32\nType=Fixed\n\n"
             "[16x16@2/apps]\nSize=16\nScale=2\nType=Fixed\n");
    dir.file(
        "first/Rovan Parent/index.theme",
        "[Icon Theme]\nName=Rovan Parent\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\nType=Fixed\n");
    for (const char* file :
         {"16x16/apps/app.png", "48x48/apps/app.png", "scalable/apps/app.svg", "24x24/apps/mid.png",
          "16x16@2/apps/mid.png", "scalable/apps/shape.svg", "symbolic/apps/go-up-symbolic.svg",
          "16x16/apps/go-up-symbolic.symbolic.png", "16x16/apps/only.symbolic.png", "16x16/apps/notes.txt"})
        dir.file(std::string("first/Rovan Direct/") + file);
    // The same theme in a second base adds its files; the parent theme holds one name of its own.
    dir.file("second/Rovan Direct/48x48/apps/mid.png");
    dir.file("second/Rovan Direct/scalable/apps/second-only.svg");
    dir.file("first/Rovan Parent/32x32/apps/inherited.png");
    dir.file("first/Rovan Parent/32x32/apps/app.png");
    const std::vector<std::string> bases = {(dir / "first").string(), (dir / "second").string(),
                                            (dir / "none").string()};
    const auto whole = PVIconTheme::ReadFrom(bases, "Rovan Direct");
    const auto index = PVIconTheme::ReadIndexFrom(bases, "Rovan Direct");
    EXPECT_EQ(index->themeChain(), whole->themeChain());
    const size_t found = ExpectSameAnswers(*whole, *index,
                                           {{"app"},
                                            {"mid"},
                                            {"shape"},
                                            {"go-up-symbolic"},
                                            {"only"},
                                            {"only.symbolic"},
                                            {"notes"},
                                            {"second-only"},
                                            {"inherited"},
                                            {"absent"},
                                            {"absent", "inherited"},
                                            {"absent", "mid", "app"},
                                            {""},
                                            {"../Rovan Parent/app"},
                                            {"apps/app"}},
                                           {1, 8, 16, 20, 24, 28, 32, 40, 48, 64, 100, 512});
    EXPECT_GT(found, 80u);
}

// The environment's theme: every symbolic icon of its folders, and a few others, found directly
// as the whole theme finds them.
TEST(IconThemeDirectLookup, AnswersAsTheSharedThemeForItsSymbolicIcons) {
    const PVIconTheme& whole = PVIconTheme::Shared();
    std::set<std::string> symbolic;
    for (const std::string& base : PVIconTheme::EnvironmentIconFolders())
        for (const std::string& theme : whole.themeChain()) {
            std::error_code ec;
            for (fs::recursive_directory_iterator it(fs::path(base) / theme, ec), end; !ec && it != end;
                 it.increment(ec)) {
                const std::string file = it->path().filename().string();
                const std::string stem = it->path().stem().string();
                if ((it->path().extension() == ".svg" || it->path().extension() == ".png") &&
                    stem.size() > 9 && stem.compare(stem.size() - 9, 9, "-symbolic") == 0)
                    symbolic.insert(stem);
            }
        }
    ASSERT_GT(symbolic.size(), 20u) << "no symbolic icons in the environment's theme";
    std::vector<std::vector<std::string>> lists;
    for (const std::string& name : symbolic)
        lists.push_back({name});
    lists.push_back({"no-such-icon-symbolic", "go-up-symbolic"});
    lists.push_back({"folder"});
    lists.push_back({"text-x-generic"});
    EXPECT_GT(ExpectSameAnswers(whole, PVIconTheme::SharedIndex(), lists, {16, 32}), symbolic.size());
}

// The sort triangles, and a symbol drawn, are made without reading the whole theme: it stays
// unread (a preparation of it is still taken). In a fresh process: the shared theme is read once.
TEST(IconThemeDirectLookupDeathTest, SymbolImagesAreMadeWithoutReadingTheWholeTheme) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QOAutoreleasePool pool;
            QOImage* up = QOImage::imageWithSymbolName("chevron.up");
            QOImage* down = QOImage::imageWithSymbolName("chevron.down");
            PVIcon* icon = (new PVIcon)->initWithSymbolName("chevron.up");
            PVImage* drawn = icon->preparedImageForImageDescriptor(
                PVImageDescriptor::descriptorWithSize_scale({16, 16}, 2));
            const bool unread = bool(PVIconTheme::PrepareShared(PVIconTheme::EnvironmentIconFolders(),
                                                                PVIconTheme::EnvironmentThemeName()));
            // 2: the whole theme was read.
            std::_Exit(!unread                                                                       ? 2
                       : up && down && drawn && icon->resolvedThemeIconName(16) == "pan-up-symbolic" ? 0
                                                                                                     : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
