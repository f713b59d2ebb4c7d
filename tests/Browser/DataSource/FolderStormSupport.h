// A storm of changes in a real folder, made by another thread while a test lists or watches it:
// creations, deletions, renames to new names and renames over existing names (as atomic saves
// do), drawn from a seed. The seed is printed by the tests that use it; ROVAN_STORM_SEED replays
// one. Header only: the data source's tests and the host program's tests share it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace stormtest {

// The seed of a storm: ROVAN_STORM_SEED when it is set, else a new one.
inline uint64_t StormSeed() {
    if (const char* text = std::getenv("ROVAN_STORM_SEED"); text && *text)
        return std::strtoull(text, nullptr, 10);
    std::random_device device;
    return (uint64_t(device()) << 32) | device();
}

inline void MakeEmptyFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

// Makes `count` empty files named f00000, f00001, ... in the folder; answers their names.
inline std::vector<std::string> MakeFiles(const std::filesystem::path& folder, int count) {
    std::vector<std::string> names;
    names.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%05d", i);
        names.emplace_back(name);
        MakeEmptyFile(folder / name);
    }
    return names;
}

// `operations` changes of the folder whose entries are `names`, on the calling thread: about a
// third creations, a third deletions, a fifth renames to new names and the rest renames over
// another entry. Every name is visible (no leading ".").
inline void RunStorm(const std::filesystem::path& folder, std::vector<std::string> names, int operations,
                     uint64_t seed) {
    std::mt19937_64 random(seed);
    int made = 0;
    const auto pick = [&]() -> size_t { return size_t(random() % names.size()); };
    const auto take = [&](size_t i) {
        std::string name = std::move(names[i]);
        names[i] = std::move(names.back());
        names.pop_back();
        return name;
    };
    for (int i = 0; i < operations; ++i) {
        const unsigned kind = unsigned(random() % 100);
        if (kind < 34 || names.size() < 2) {
            names.push_back("n" + std::to_string(made++));
            MakeEmptyFile(folder / names.back());
        } else if (kind < 67) {
            ::unlink((folder / take(pick())).c_str());
        } else if (kind < 87) {
            const std::string from = take(pick());
            names.push_back("r" + std::to_string(made++));
            ::rename((folder / from).c_str(), (folder / names.back()).c_str());
        } else {
            const std::string from = take(pick());
            ::rename((folder / from).c_str(), (folder / names[pick()]).c_str());
        }
    }
}

// The folder's names that a listing shows (those without a leading ".").
inline std::vector<std::string> VisibleNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] != '.') names.push_back(std::move(name));
    }
    return names;
}

} // namespace stormtest
