// rovan-panel --list compared byte for byte with listings kept beside this file: each order
// (names, sizes, dates modified), the Kind grouping, and five locales, over folders like those of
// the data source's tests (kinds and sizes; names that collate differently by locale) with fixed
// dates. A change to how rows are made or written must leave every byte of the listing as it was.
//
// ROVAN_WRITE_EXPECTED_LISTINGS=1 in the environment writes the listings instead of comparing.
#include "support/TestSupport.h"
#include "tests/Hosts/PanelProgramSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// 2023-11-14 22:13:20 UTC, and a later time a few hours, days and years on from it.
constexpr time_t kBase = 1700000000;

struct Item {
    const char* name;
    enum { file, folder, link } type;
    off_t size;
    time_t modified; // seconds after kBase
};

// The kinds and sizes of the data source's kind and size group tests, and the resort tests' plain
// names; then names whose order differs by locale (accents, case, numbers, wide characters).
const Item kKindsAndSizes[] = {
    {"notes.txt", Item::file, 1, 0},
    {"photo.png", Item::file, 1, 60},
    {"folder", Item::folder, 0, 3600},
    {"empty", Item::file, 0, 86400},
    {"hundred", Item::file, 100, 2 * 86400 + 59},
    {"large.bin", Item::file, 3 << 20, 40 * 86400},
    {"a", Item::file, 1500, 365 * 86400},
    {"b", Item::file, 999, -365 * 86400},
    {"c", Item::file, 1000, 7},
    {"red.pdf", Item::file, 12345, 3 * 3600 + 61},
    {"script.sh", Item::file, 20, 30 * 60},
    {"archive.zip", Item::file, 1 << 20, 10 * 86400},
    {"link to folder", Item::link, 0, 0},
};
const Item kNames[] = {
    {"Résumé.txt", Item::file, 10, 0}, {"resume.txt", Item::file, 11, 1}, {"Zebra", Item::file, 12, 2},
    {"zebra 2", Item::file, 13, 3},    {"file 10", Item::file, 14, 4},    {"file 2", Item::file, 15, 5},
    {"ångström", Item::file, 16, 6},   {"Äpfel", Item::file, 17, 7},      {"Ápfel", Item::file, 18, 8},
    {"Öl", Item::file, 19, 9},         {"ostrich", Item::file, 20, 10},   {"日本語.txt", Item::file, 21, 11},
    {"ｶﾀｶﾅ", Item::file, 22, 12},      {"カタカナ", Item::file, 23, 13},  {"ひらがな", Item::folder, 0, 14},
    {"Ü folder", Item::folder, 0, 15}, {"_under", Item::file, 24, 16},    {"1 first", Item::file, 25, 17},
};

void Make(const fs::path& folder, const Item* items, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const Item& item = items[i];
        const fs::path path = folder / item.name;
        if (item.type == Item::folder) {
            fs::create_directory(path);
        } else if (item.type == Item::link) {
            fs::create_directory_symlink("folder", path);
        } else {
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0) << path;
            if (item.size) {
                ASSERT_EQ(ftruncate(fd, item.size), 0);
            }
            close(fd);
        }
        const timespec times[2] = {{kBase + item.modified, 0}, {kBase + item.modified, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }
}

fs::path ExpectedFolder() {
    return fs::path(ROVAN_EXPECTED_LISTINGS);
}

TEST(PanelListOrder, ListingsMatchTheKeptOnesInEveryLocale) {
    rovantest::TempDir dir("panel-list-order");
    const fs::path kinds = dir.dir("kinds");
    const fs::path names = dir.dir("names");
    Make(kinds, kKindsAndSizes, std::size(kKindsAndSizes));
    Make(names, kNames, std::size(kNames));
    const bool write = std::getenv("ROVAN_WRITE_EXPECTED_LISTINGS") != nullptr;

    const struct {
        const char* label;
        std::vector<std::string> options;
    } orders[] = {
        {"name", {}},
        {"size", {"--sort", "size"}},
        {"date", {"--sort", "dateModified"}},
        {"kind-groups", {"--group", "Kind"}},
    };
    const char* locales[] = {"en_US.UTF-8", "de_DE.UTF-8", "sv_SE.UTF-8", "ja_JP.UTF-8", "C.UTF-8"};
    for (const auto& [label, folder] : {std::pair{"kinds", kinds}, std::pair{"names", names}})
        for (const auto& order : orders)
            for (const char* locale : locales) {
                const std::string file = std::string(label) + "-" + order.label + "-" + locale + ".txt";
                SCOPED_TRACE(file);
                std::vector<std::string> args = {"--list"};
                args.insert(args.end(), order.options.begin(), order.options.end());
                args.push_back(folder.string());
                const paneltest::ProgramRun run = paneltest::RunPanel(
                    args, {std::string("LC_ALL=") + locale, std::string("LANG=") + locale, "TZ=UTC"});
                ASSERT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(run.err, "");
                if (write) {
                    std::ofstream(ExpectedFolder() / file, std::ios::binary) << run.out;
                    continue;
                }
                const std::string expected = rovantest::FileContents(ExpectedFolder() / file);
                ASSERT_FALSE(expected.empty()) << "no kept listing " << (ExpectedFolder() / file);
                EXPECT_EQ(run.out, expected);
            }
}

} // namespace
