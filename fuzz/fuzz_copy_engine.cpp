// A small tree built from the input is copied by the node layer's operation engine and compared
// with its source: every name's bytes, kind, mode, contents, holes, link text and user attribute
// arrive as they were. With a cancel point the copy is cancelled after that many chunks of
// file data: the source is unchanged and the destination holds nothing under the final name (or,
// when the copy ended first, the whole copy), and no temporary item is left.
//
// Input, by lines: 0 is the cancel point (a number; 0 or none: no cancel). Every further line is
// one item, its fields separated by tabs:
//   f <name> <size> <hole>   a file of `size` bytes (at most 1 MiB) with a hole from `hole` on
//   d <name>                 a folder; the items after it go inside, up to a line "u"
//   l <name> <target>        a symbolic link holding the target's bytes
//   x <name> <value>         a user attribute "user.<name>" of the last item made
// Names are the field's bytes as they are; a name the file system cannot take is left out.
#include "support/FuzzSupport.h"

#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeOperations.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOCheck.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::string gWork; // holds "src" and "dst" for each input

std::map<std::string, std::string> Tree(const std::string& path, const std::string& rel = "") {
    std::map<std::string, std::string> out;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return out;
    std::string entry = std::to_string(st.st_mode);
    if (S_ISREG(st.st_mode)) {
        std::string data;
        rovanfuzz::ReadFile(path, data);
        entry += " " + data;
    } else if (S_ISLNK(st.st_mode)) {
        char buf[8192];
        const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
        entry += " -> " + std::string(buf, size_t(n > 0 ? n : 0));
    }
    if (!S_ISLNK(st.st_mode)) {
        char names[65536];
        const ssize_t n = llistxattr(path.c_str(), names, sizeof names);
        std::map<std::string, std::string> attributes;
        for (ssize_t i = 0; i < n; i += ssize_t(strlen(names + i)) + 1) {
            char value[65536];
            const ssize_t v = lgetxattr(path.c_str(), names + i, value, sizeof value);
            attributes[names + i] = std::string(value, size_t(v > 0 ? v : 0));
        }
        for (auto& [name, value] : attributes) entry += " [" + name + "=" + value + "]";
    }
    out[rel] = entry;
    if (S_ISDIR(st.st_mode)) {
        DIR* dir = opendir(path.c_str());
        while (dirent* e = dir ? readdir(dir) : nullptr) {
            if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
            auto sub = Tree(path + "/" + e->d_name, rel + "/" + e->d_name);
            out.insert(sub.begin(), sub.end());
        }
        if (dir) closedir(dir);
    }
    return out;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i <= line.size(); ++i)
        if (i == line.size() || line[i] == '\t') {
            out.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

bool UsableName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.size() <= 255 &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

void Build(const rovanfuzz::Lines& lines, const std::string& root) {
    std::vector<std::string> folders{root};
    std::string last;
    for (size_t i = 1; i < lines.count() && i < 64; ++i) {
        const auto f = Fields(lines[i]);
        if (f.empty() || f[0].empty()) continue;
        const char kind = f[0][0];
        if (kind == 'u') {
            if (folders.size() > 1) folders.pop_back();
            continue;
        }
        if (f.size() < 2 || !UsableName(f[1])) continue;
        const std::string path = folders.back() + "/" + std::string(f[1]);
        if (kind == 'x') {
            if (last.empty()) continue;
            const std::string name = "user." + std::string(f[1]);
            const std::string value = f.size() > 2 ? std::string(f[2]) : std::string();
            lsetxattr(last.c_str(), name.c_str(), value.data(), value.size(), 0);
            continue;
        }
        struct stat st;
        if (lstat(path.c_str(), &st) == 0) continue; // the name is taken
        if (kind == 'f') {
            const long size = std::clamp(f.size() > 2 ? rovanfuzz::Number(f[2]) : 0L, 0L, 1L << 20);
            const long hole = std::clamp(f.size() > 3 ? rovanfuzz::Number(f[3]) : size, 0L, size);
            const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW, 0644);
            if (fd < 0) continue;
            std::string data(size_t(hole), '\0');
            for (size_t k = 0; k < data.size(); ++k) data[k] = char('a' + (k * 7 + i) % 26);
            if (!data.empty()) QO_FATAL_CHECK(write(fd, data.data(), data.size()) == ssize_t(data.size()), "write");
            QO_FATAL_CHECK(ftruncate(fd, size) == 0, "ftruncate");
            close(fd);
            last = path;
        } else if (kind == 'd') {
            if (mkdir(path.c_str(), 0755) != 0) continue;
            folders.push_back(path);
            last = path;
        } else if (kind == 'l') {
            const std::string target = f.size() > 2 ? std::string(f[2]) : std::string();
            if (target.empty() || target.find('\0') != std::string::npos) continue;
            if (symlink(target.c_str(), path.c_str()) != 0) continue;
            last.clear(); // links take no user attributes
        }
    }
}

struct Run {
    std::mutex lock;
    std::condition_variable done;
    bool completed = false;
    std::vector<int32_t> errors;
};

std::atomic<long> gChunksLeft{0};
std::atomic<NodeOperationRef> gOperation{nullptr};

OperationRecord gRecord;
bool gHanded = false;
OperationRecord* First(void*) {
    gHanded = true;
    return &gRecord;
}
OperationRecord* Next(void*) {
    return nullptr;
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    gWork = home + "/copy-engine";
    mkdir(gWork.c_str(), 0755);
    ns::SetAfterChunkHookForTesting([](uint64_t) {
        if (gChunksLeft > 0 && --gChunksLeft == 0) NodeCancelOperation(gOperation);
    });
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    const long cancelAt = std::clamp(rovanfuzz::Number(lines[0]), 0L, 1000L);
    const std::string src = gWork + "/src", dst = gWork + "/dst";
    const std::string root = src + "/Tree";
    QO_FATAL_CHECK(mkdir(src.c_str(), 0755) == 0 && mkdir(dst.c_str(), 0755) == 0 && mkdir(root.c_str(), 0755) == 0,
                   "the work folders cannot be made");
    Build(lines, root);
    const auto before = Tree(root);

    NodeRef tree = NodeCopyFromPathName(rovanfuzz::String(root), nullptr, 0);
    NodeRef destination = NodeCopyFromPathName(rovanfuzz::String(dst), nullptr, 0);
    QO_FATAL_CHECK(tree && destination, "the folders have no nodes");
    gRecord = OperationRecord{};
    gRecord.fSource = tree;
    gRecord.fDestination = destination;
    gRecord.fType = kNodeOperationCopy;
    OperationStatus status;
    OperationMonitor monitor;
    monitor.fStatus = &status;
    Run run;
    OperationCallbacks callbacks;
    callbacks.fCompleted = [&] {
        std::lock_guard guard(run.lock);
        run.completed = true;
        run.done.notify_all();
    };
    callbacks.fError = [&](OperationErrorRecord* record, const OperationIterator*) {
        std::lock_guard guard(run.lock);
        run.errors.push_back(record->fStatus);
    };
    gChunksLeft = cancelAt;
    OperationSource source{{nullptr, First, Next}, &monitor};
    NodeOperationRef op = nullptr;
    QO_FATAL_CHECK(NodeTLCreateOperation(&source, &op, &callbacks, nullptr, 0, 0) == 0, "no operation");
    gOperation = op;
    {
        std::unique_lock guard(run.lock);
        run.done.wait(guard, [&] { return run.completed; });
    }
    gChunksLeft = 0;
    gOperation = nullptr;

    QO_FATAL_CHECK(Tree(root) == before, "the copy changed its source");
    const auto copied = Tree(dst + "/Tree");
    const bool cancelled = !run.errors.empty() && run.errors[0] == kNodeUserCanceledErr;
    if (cancelled) {
        QO_FATAL_CHECK(run.errors.size() == 1, "a cancelled copy reported more than the cancel");
        DIR* dir = opendir(dst.c_str());
        int entries = 0;
        while (dirent* e = dir ? readdir(dir) : nullptr)
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) ++entries;
        if (dir) closedir(dir);
        QO_FATAL_CHECK(entries == 0, "a cancelled copy left something in the destination");
    } else {
        QO_FATAL_CHECK(run.errors.empty(), "the copy failed with " + std::to_string(run.errors[0]));
        QO_FATAL_CHECK(copied == before, "the copy differs from its source");
        QO_FATAL_CHECK(gRecord.fCompletion != 0 && gRecord.fOwned[2], "the copy's record is not filled");
    }
    NodeDisposeOperation(op);
    DisposeNode(gRecord.fOwned[2]);
    DisposeNode(tree);
    DisposeNode(destination);
    gRecord = OperationRecord{};
    std::filesystem::remove_all(src);
    std::filesystem::remove_all(dst);
}
