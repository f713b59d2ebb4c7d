// An icon theme's index file from the icon folders: the bytes of a theme's index.theme, read for
// its folders (sizes, scales, types, thresholds) and the themes it inherits. Any bytes make a
// theme, and:
// - the theme read is the first of its chain, and no theme is in the chain twice (a theme that
//   inherits itself, or a loop of themes, ends);
// - a lookup answers none or a file of the theme's own folder tree that exists, named for the
//   icon asked for, whose size is the folder's;
// - reading the same bytes again gives the same chain and the same answers.
//
// Input: the whole input is the index's bytes. The theme's folder holds one icon, "a", in the
// folders "16x16/apps", "48x48/apps", "scalable/apps" and "32x32@2/apps"; a second theme, "other",
// inherits "fuzz", so a loop through it is possible.
#include "support/FuzzSupport.h"

#include "Platform/Graphics/PVIconTheme.h"
#include "Platform/Object/QOCheck.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path gIcons;

const fs::path& Icons() { return gIcons; }

} // namespace

// The icon folders, in the process's private home (removed with it).
void rovanfuzz::SetUpTarget(const std::string& home) {
    gIcons = fs::path(home) / "icons";
    for (const char* folder : {"16x16/apps", "48x48/apps", "scalable/apps", "32x32@2/apps"}) {
        fs::create_directories(gIcons / "fuzz" / folder);
        const char* file = std::string(folder).find("scalable") == 0 ? "a.svg" : "a.png";
        std::ofstream(gIcons / "fuzz" / folder / file) << "";
    }
    fs::create_directories(gIcons / "other");
    std::ofstream(gIcons / "other" / "index.theme") << "[Icon Theme]\nInherits=fuzz\n";
}

namespace {

struct Answers {
    std::vector<std::string> chain;
    std::vector<std::optional<PVThemeIconFile>> files;
};

Answers Read(const std::string& theme) {
    const std::unique_ptr<PVIconTheme> read = PVIconTheme::ReadFrom({Icons().string()}, theme);
    Answers answers;
    answers.chain = read->themeChain();
    for (int size : {1, 16, 24, 48, 64, 512})
        answers.files.push_back(read->lookup({"a"}, size));
    return answers;
}

bool Same(const std::optional<PVThemeIconFile>& a, const std::optional<PVThemeIconFile>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return a->path == b->path && a->theme == b->theme && a->name == b->name && a->size == b->size &&
           a->scale == b->scale && a->scalable == b->scalable && a->isSVG == b->isSVG;
}

void Check(const Answers& answers, const std::string& theme) {
    QO_FATAL_CHECK(!answers.chain.empty() && answers.chain.front() == theme,
                   "the theme read is not the first of its chain");
    const std::set<std::string> distinct(answers.chain.begin(), answers.chain.end());
    QO_FATAL_CHECK(distinct.size() == answers.chain.size(), "a theme is in the chain twice");
    const std::string own = (Icons() / "fuzz").string() + "/";
    for (const std::optional<PVThemeIconFile>& file : answers.files) {
        if (!file) continue;
        QO_FATAL_CHECK(file->name == "a", "a lookup answered another icon: " + file->name);
        std::error_code ec;
        QO_FATAL_CHECK(fs::exists(file->path, ec), "a lookup answered a file that is not there: " + file->path);
        if (file->theme != "fuzz") continue;
        QO_FATAL_CHECK(file->path.compare(0, own.size(), own) == 0,
                       "the theme's file lies outside its folder: " + file->path);
        QO_FATAL_CHECK(file->size > 0, "a file of a folder without a size");
    }
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    {
        std::ofstream index(Icons() / "fuzz" / "index.theme", std::ios::binary | std::ios::trunc);
        index.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (const std::string theme : {"fuzz", "other"}) {
        const Answers first = Read(theme);
        Check(first, theme);
        const Answers again = Read(theme);
        QO_FATAL_CHECK(again.chain == first.chain, "the same index read twice gives another chain");
        for (size_t i = 0; i < first.files.size(); i++)
            QO_FATAL_CHECK(Same(first.files[i], again.files[i]), "the same index read twice answers otherwise");
    }
}
