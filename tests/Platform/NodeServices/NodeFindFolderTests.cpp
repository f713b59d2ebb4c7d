// Standard folders of the local and system domains from the XDG data folders: which folder each
// domain and type names, the variable read once until the invalidation, and the types and
// domains that have none.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "support/TestSupport.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using nstest::Node;

// The node of the folder a lookup's record names (none when the lookup failed), and the node of
// a path, to compare with.
Node Found(int16_t domain, OSType type, bool create, OSStatus* status = nullptr) {
    FSRef ref;
    const OSStatus s = FSFindFolder(domain, type, create, &ref);
    if (status) *status = s;
    Node node;
    if (s == kNodeNoErr) GetFSRefAsNode(&ref, node.out());
    return node;
}

Node At(const fs::path& path) {
    return path.empty() ? Node() : nstest::FromPath(path);
}

TEST(FSFindFolder, DomainsAndTypesOfTheDataFolders) {
    rovantest::TempDir dir("find-folder");
    const fs::path local = dir.dir("local/share"), first = dir.dir("sys1/share"),
                   second = dir.dir("sys2/share");
    fs::create_directories(second / "applications");
    rovantest::ScopedEnv env(
        {{"XDG_DATA_DIRS", local.string() + ":relative/ignored:" + first.string() + "/:" + second.string()}});
    InvalidateFolderDescriptorCache(0, 0);

    struct Case {
        int16_t domain;
        OSType type;
        bool create;
        OSStatus status;
        fs::path path;
    } const cases[] = {
        {kNodeLocalDomain, kNodeFolderApplicationSupport, false, kNodeNoErr, local},
        {kNodeSystemDomain, kNodeFolderApplicationSupport, false, kNodeNoErr, first},
        // The system domain's first folder that holds the type.
        {kNodeSystemDomain, kNodeFolderApplications, false, kNodeNoErr, second / "applications"},
        {kNodeLocalDomain, kNodeFolderApplications, false, kNodeNotFoundErr, {}},
        {kNodeLocalDomain, kNodeFolderDocuments, true, kNodeNotFoundErr, {}},
        {kNodeSystemDomain, kNodeFolderCaches, true, kNodeNotFoundErr, {}},
        {-32000, kNodeFolderApplicationSupport, false, kNodeNotFoundErr, {}},
        // The user's domain is NodeFindFolder's.
        {kNodeUserDomain, kNodeFolderDocuments, true, kNodeNoErr, rovantest::TestHome() / "Documents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string() + " domain " + std::to_string(c.domain));
        OSStatus status = 0;
        const Node found = Found(c.domain, c.type, c.create, &status);
        EXPECT_EQ(found.get(), At(c.path).get());
        EXPECT_EQ(status, c.status);
    }
    // With `create`, a missing folder of a type the domain knows is made.
    const Node made = Found(kNodeLocalDomain, kNodeFolderApplications, true);
    EXPECT_EQ(made.get(), At(local / "applications").get());
    EXPECT_TRUE(fs::is_directory(local / "applications"));
    EXPECT_EQ(FSFindFolder(kNodeLocalDomain, kNodeFolderApplications, false, nullptr), kNodeParamErr);
    InvalidateFolderDescriptorCache(0, 0);
}

TEST(FSFindFolder, TheVariableIsKeptUntilTheInvalidation) {
    rovantest::TempDir dir("find-folder-kept");
    const fs::path a = dir.dir("a"), b = dir.dir("b");
    {
        rovantest::ScopedEnv env({{"XDG_DATA_DIRS", a.string()}});
        InvalidateFolderDescriptorCache(0, 0);
        EXPECT_EQ(Found(kNodeLocalDomain, kNodeFolderApplicationSupport, false).get(), At(a).get());
        // One folder: the system domain has none.
        EXPECT_EQ(Found(kNodeSystemDomain, kNodeFolderApplicationSupport, false).get(), At(fs::path()).get());
    }
    rovantest::ScopedEnv env({{"XDG_DATA_DIRS", b.string() + ":" + a.string()}});
    EXPECT_EQ(Found(kNodeLocalDomain, kNodeFolderApplicationSupport, false).get(), At(a).get())
        << "read once";
    const int before = ns::FolderCacheInvalidationsForTesting();
    EXPECT_EQ(InvalidateFolderDescriptorCache(0, 0), kNodeNoErr);
    EXPECT_EQ(ns::FolderCacheInvalidationsForTesting(), before + 1);
    EXPECT_EQ(Found(kNodeLocalDomain, kNodeFolderApplicationSupport, false).get(), At(b).get());
    EXPECT_EQ(Found(kNodeSystemDomain, kNodeFolderApplicationSupport, false).get(), At(a).get());
    InvalidateFolderDescriptorCache(0, 0);
}

TEST(FSFindFolder, WithoutTheVariableTheDefaultFolders) {
    rovantest::ScopedEnv env({{"XDG_DATA_DIRS", ""}});
    InvalidateFolderDescriptorCache(0, 0);
    OSStatus status = 0;
    const Node local = Found(kNodeLocalDomain, kNodeFolderApplicationSupport, false, &status);
    if (fs::is_directory("/usr/local/share"))
        EXPECT_EQ(local.get(), At("/usr/local/share").get());
    else
        EXPECT_EQ(status, kNodeNotFoundErr);
    EXPECT_EQ(Found(kNodeSystemDomain, kNodeFolderApplicationSupport, false).get(),
              At(fs::path("/usr/share")).get());
    InvalidateFolderDescriptorCache(0, 0);
}

} // namespace
