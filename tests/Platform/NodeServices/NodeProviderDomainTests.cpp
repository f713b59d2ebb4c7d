// File-provider domains given by tests (the folder and everything in it, its root item), the
// published-folder mark, and observation made again under a node.
#include "Platform/FileProvider/SLProviderDomain.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace nstest;

namespace {

QOStrong<SLProviderDomain> MakeDomain(const char* identifier) {
    return QOStrong<SLProviderDomain>::Adopt(
        (new SLProviderDomain)
            ->initWithIdentifier_displayName(QOString::stringWithUTF8String(identifier), nullptr));
}

// The domain NodeCopyFPDomain answers (released), or null.
const QOObject* DomainOf(const Node& node) {
    KFTypeRef domain = NodeCopyFPDomain(node.get());
    if (domain) KFRelease(domain);
    return domain;
}

TEST(NodeProviderDomain, TheDomainCoversItsFolderAndEverythingInItAndOnlyTheRootHasTheRootItem) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    dir.tree({"outside/", "root/", "root/a/", "root/a/b/", "root/a/b/file.txt", "root/nested/"});
    Node root = FromPath(dir / "root");
    Node deep = FromPath(dir / "root/a/b/file.txt");
    Node a = FromPath(dir / "root/a");
    Node nested = FromPath(dir / "root/nested");
    Node outside = FromPath(dir / "outside");
    QOStrong<SLProviderDomain> domain = MakeDomain("account-1");
    QOStrong<SLProviderDomain> inner = MakeDomain("account-2");
    ns::SetFPDomainForTesting(root.get(), domain.get());
    ns::SetFPDomainForTesting(nested.get(), inner.get());

    const struct {
        const Node& node;
        const QOObject* domain;
        bool rootItem;
    } cases[] = {
        {root, domain.get(), true},  {a, domain.get(), false},  {deep, domain.get(), false},
        {nested, inner.get(), true}, {outside, nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DomainOf(c.node), c.domain);
        KFTypeRef item = reinterpret_cast<KFTypeRef>(0x1);
        const OSStatus status = NodeCopyFPItem(c.node.get(), &item);
        if (!c.rootItem) {
            EXPECT_EQ(status, kNodePropertyNotFoundErr);
            EXPECT_EQ(item, nullptr);
            continue;
        }
        ASSERT_EQ(status, kNodeNoErr);
        const auto* slItem = static_cast<const SLItem*>(item);
        ASSERT_TRUE(slItem && slItem->isKindOfClass(SLItem::Class()));
        EXPECT_TRUE(slItem->itemIdentifier()->isEqual(QO_StorlinkRootContainerItemIdentifier));
        KFRelease(item);
    }
    // Taken away, the folder and what is inside it have none.
    ns::SetFPDomainForTesting(root.get(), nullptr);
    EXPECT_EQ(DomainOf(deep), nullptr);
    EXPECT_EQ(NodeCopyFPItem(root.get(), nullptr), kNodePropertyNotFoundErr);
    EXPECT_EQ(NodeCopyFPDomain(nullptr), nullptr);
    EXPECT_EQ(NodeCopyFPItem(nullptr, nullptr), kNodeInvalidNodeErr);
    ns::SetFPDomainForTesting(nested.get(), nullptr);
}

TEST(NodeProviderDomain, ThePublishedMarkIsPerNodeAndAnsweredUnderItsKindFlag) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    dir.tree({"shared/", "shared/inside/"});
    Node shared = FromPath(dir / "shared");
    Node inside = FromPath(dir / "shared/inside");
    auto kinds = [](const Node& n, NodeKindFlags mask) {
        NodeKindFlags flags = mask;
        EXPECT_EQ(NodeIs(n.get(), &flags), kNodeNoErr);
        return flags;
    };
    EXPECT_EQ(kinds(shared, kNodeIsPublishedFolder), 0u);
    ns::SetPublishedFolderForTesting(shared.get(), true);
    EXPECT_EQ(kinds(shared, kNodeIsPublishedFolder), NodeKindFlags(kNodeIsPublishedFolder));
    EXPECT_EQ(kinds(shared, kNodeIsPublishedFolder | kNodeIsFolder),
              NodeKindFlags(kNodeIsPublishedFolder | kNodeIsFolder));
    // Only when asked for, and only on the node marked.
    EXPECT_EQ(kinds(shared, kNodeIsFolder), NodeKindFlags(kNodeIsFolder));
    EXPECT_EQ(kinds(inside, kNodeIsPublishedFolder), 0u);
    ns::SetPublishedFolderForTesting(shared.get(), false);
    EXPECT_EQ(kinds(shared, kNodeIsPublishedFolder), 0u);
}

// With the event source holding its records, only a look at the folders again finds what changed:
// the restart does it for the node and the observed folders inside it, not for others, and the
// registrations keep working afterwards.
TEST(NodeProviderDomain, RestartingObservationRewatchesAndRelistsTheObservedFoldersUnderTheNode) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    dir.tree({"root/", "root/sub/", "other/"});
    Node root = FromPath(dir / "root");
    Node sub = FromPath(dir / "root/sub");
    Node other = FromPath(dir / "other");
    Recorder recorder;
    for (const Node* n : {&root, &sub, &other}) {
        ASSERT_EQ(recorder.Register(*n, kNodeNotifyChildren), kNodeNoErr);
        NodeIteratorRef it = nullptr;
        ASSERT_EQ(NodeNewIterator(n->get(), nullptr, 0, &it), kNodeNoErr); // a kept listing
        DisposeNodeIterator(it);
    }
    const int rootWatch = ns::WatchOfFolderForTesting(root.get());
    const int otherWatch = ns::WatchOfFolderForTesting(other.get());
    ASSERT_GE(rootWatch, 0);

    ns::SetHoldingRecordsForTesting(true);
    dir.file("root/new.txt", "1");
    dir.file("root/sub/deeper.txt", "2");
    dir.file("other/unseen.txt", "3");
    EXPECT_EQ(NodeRestartObserving(root.get(), kNodeRestartProviderObservation), kNodeNoErr);
    recorder.Drain();
    Node added = FromPath(dir / "root/new.txt");
    Node deeper = FromPath(dir / "root/sub/deeper.txt");
    Node unseen = FromPath(dir / "other/unseen.txt");
    EXPECT_TRUE(recorder.has(kNodeEventChildAdded, root.get(), added.get()));
    EXPECT_TRUE(recorder.has(kNodeEventChildAdded, sub.get(), deeper.get()));
    EXPECT_FALSE(recorder.has(kNodeEventChildAdded, other.get(), unseen.get()));
    EXPECT_NE(ns::WatchOfFolderForTesting(root.get()), rootWatch);
    EXPECT_EQ(ns::WatchOfFolderForTesting(other.get()), otherWatch);
    ns::SetHoldingRecordsForTesting(false);

    // The new watch reports what follows.
    dir.file("root/later.txt", "4");
    Node later = FromPath(dir / "root/later.txt");
    EXPECT_TRUE(recorder.WaitFor(kNodeEventChildAdded, root.get(), later.get()));
    // Other options change nothing; a null node is refused.
    const int watch = ns::WatchOfFolderForTesting(root.get());
    EXPECT_EQ(NodeRestartObserving(root.get(), 0), kNodeNoErr);
    EXPECT_EQ(ns::WatchOfFolderForTesting(root.get()), watch);
    EXPECT_EQ(NodeRestartObserving(nullptr, kNodeRestartProviderObservation), kNodeInvalidNodeErr);
    for (const Node* n : {&root, &sub, &other})
        recorder.Unregister(*n, kNodeNotifyChildren);
}

} // namespace
