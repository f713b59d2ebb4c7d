// The size extractors on real temporary trees: totals, a folder still being measured, items the
// user may not look into, what is never sized, the column preview's texts and the update test.
#include "ItemInfo/RV_TPropertySizeExtractors.h"

#include "Nodes/NodeTestSupport.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Platform/NodeServices/NodeServicesTypes.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Casts.h"
#include "Shared/TBaseFormatter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using nodetest::NodeAt;
using nodetest::VirtualNode;

namespace {

// A value that is not a number records a failure and then gives INT64_MIN, a size the tests expect
// nowhere, so the calling comparison fails too instead of reading through a null pointer.
int64_t NumberOf(const TQORef<QOObject>& value) {
    auto* number = qo_cast<QONumber>(value.get());
    EXPECT_NE(number, nullptr);
    return number ? number->longLongValue() : INT64_MIN;
}

std::string SizeTextOf(const TQORef<QOObject>& value) {
    auto* text = qo_cast<QOString>(value.get());
    return text ? text->UTF8String() : "(not a text)";
}

TQORef<RV_TPropertyLogicalSizeExtractor> Logical() {
    return RV_IPropertyValueExtractor::extractor<RV_TPropertyLogicalSizeExtractor>();
}

// Made with new and initialised by hand with 'phys', whereas Logical() gets its extractor ready
// from the class's own factory. AdoptQORef takes over the reference that new made, so it must not
// be released a second time.
TQORef<RV_TSizePropertyExtractor> Physical() {
    TQORef<RV_TSizePropertyExtractor> made = AdoptQORef(new RV_TSizePropertyExtractor);
    made->initWithProperty('phys');
    return made;
}

using nodetest::RecentsProxy;

} // namespace

TEST(SizeExtractors, ARecentItemsProxyIsSizedAsTheItemItStandsFor) {
    // Declared first and therefore destroyed last, after the nodes and the extractor of this test
    // have let go of theirs.
    const nodetest::CustomNodeReleases releases;
    rovantest::TempDir dir;
    const TRENode file = NodeAt(dir.file("file", std::string(42, 'p')));
    auto [proxy, custom] = TCustomNode::MakeInstance<RecentsProxy>();
    custom->target = file;
    auto extractor = Logical();
    // The 42 bytes belong to the target. The list of nodes to size must name the target as well,
    // not the proxy that was passed in.
    EXPECT_EQ(NumberOf(extractor->extractValueFromNodes({proxy})), 42);
    EXPECT_EQ(extractor->nodesToSize(), TRENodeVector{file});
}

TEST(SizeExtractors, FilesAddUpAndAFolderStaysPendingUntilTheUpdateTestResizesIt) {
    rovantest::TempDir dir;
    const TRENode ten = NodeAt(dir.file("ten", std::string(10, 'a')));
    const TRENode twenty = NodeAt(dir.file("twenty", std::string(20, 'b')));
    dir.file("folder/inside", std::string(500, 'c'));
    const TRENode folder = NodeAt(dir.path() / "folder");

    auto files = Logical();
    EXPECT_TRUE(files->shouldPrefetchValue());
    EXPECT_EQ(NumberOf(files->extractValueFromNodes({ten, twenty})), 30);

    auto extractor = Logical();
    // The two files already make 30, yet the answer is -1: while one node is unmeasured no partial
    // sum is given. The ASSERT matters because the steps below are about leaving this state.
    ASSERT_EQ(NumberOf(extractor->extractValueFromNodes({ten, twenty, folder})), -1);
    EXPECT_TRUE(extractor->isWaitingForPendingNodes());
    // The wait polls the node and not the extractor, so the extractor still holds its pending
    // state when the update test is tried on it.
    ASSERT_TRUE(rovantest::WaitUntil([&] { return folder.GetLogicalSizeAsync() >= 0; }, 30));
    // A change of an unrelated property leaves the total alone; the size's own property re-sizes.
    EXPECT_FALSE(extractor->updateNeededWithUpdateList({{folder, 'dnam'}}));
    // The map's key is an empty node here; it is the inner list, naming the folder with 'logs',
    // that makes the extractor size the folder again.
    EXPECT_TRUE(extractor->updateNeededWithChangedMap({{TRENode(), {{folder, 'logs'}}}}));
    // 10 + 20 from the files and 500 from the one file inside the folder.
    EXPECT_EQ(NumberOf(extractor->computeValue()), 530);
    // Later extractions keep the nodes fixed at the first one until a flush.
    EXPECT_EQ(NumberOf(extractor->extractValueFromNodes({ten})), 530);
    extractor->flush();
    EXPECT_TRUE(extractor->nodesToSize().empty());
    // With the old nodes flushed, the list passed in counts again, so only the 10 bytes of the
    // first file remain.
    EXPECT_EQ(NumberOf(extractor->extractValueFromNodes({ten})), 10);
}

TEST(SizeExtractors, WhatIsSizedApplicabilityAndTheUpdateList) {
    rovantest::TempDir dir;
    const TRENode file = NodeAt(dir.file("file", std::string(7, 'x')));
    const TRENode inside = NodeAt(dir.file("folder/inner", std::string(3, 'y')));
    const TRENode folder = NodeAt(dir.path() / "folder");
    const TRENode volume = VirtualNode("Disk", kNodeIsVolume);
    const TRENode locked = VirtualNode("Locked", kNodeIsContainer);
    const TRENode sharePoint = VirtualNode("Share", kNodeIsSharePoint);
    const TRENode computer = VirtualNode("Computer", kNodeIsComputer);

    // A folder the user may not look into counts 0 instead of blocking the total.
    auto extractor = Logical();
    // Locked gives 0 and the file 7. A -1 here would mean that the locked folder was treated as
    // still being measured.
    EXPECT_EQ(NumberOf(extractor->extractValueFromNodes({locked, file})), 7);

    // One row for each selection. Volumes make the size inapplicable only when nothing else is
    // selected, while a single share point does so even beside an ordinary file.
    struct Case {
        const char* what;
        TRENodeVector nodes;
        bool applicable;
    };
    const Case cases[] = {
        {"no nodes", {}, false},
        {"all volumes", {volume, volume}, false},
        {"a volume and a file", {volume, file}, true},
        {"a share point among files", {file, sharePoint}, false},
        {"the computer node", {computer}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a new extractor, since an extractor keeps the nodes of its first
        // extraction.
        EXPECT_EQ(Logical()->isApplicableToNodes(c.nodes), c.applicable);
    }

    // The volume is skipped; a node inside a selected folder is counted once, with its folder.
    auto skipping = Logical();
    // The result is not looked at: the folder may or may not be measured by now, and only the
    // choice of nodes is checked next.
    skipping->extractValueFromNodes({volume, file, folder, inside});
    // The volume stays in the list although it adds nothing to the total; the inner file is left
    // out because its folder is selected too.
    EXPECT_EQ(skipping->nodesToSize(), (TRENodeVector{volume, file, folder}));
    // The volume's own value is the -1 marker, and still the total below is not held up by it.
    EXPECT_EQ(skipping->valueForProperty_ofNode('logs', volume), -1);
    ASSERT_TRUE(rovantest::WaitUntil([&] { return folder.GetLogicalSizeAsync() >= 0; }, 30));
    // An empty list is enough because the nodes were fixed above. The file's 7 and the folder's 3
    // make 10; counting the inner file again would give 13.
    EXPECT_EQ(NumberOf(skipping->extractValueFromNodes({})), 10);

    // 'comp' matters to the physical size only.
    EXPECT_TRUE(Physical()->needsUpdateForProperty('comp'));
    EXPECT_FALSE(Logical()->needsUpdateForProperty('comp'));
    EXPECT_TRUE(Logical()->needsUpdateForProperty('logs'));
    EXPECT_TRUE(Logical()->needsUpdateForProperty('usgr'));
    EXPECT_FALSE(Logical()->needsUpdateForProperty('phys'));

    // A list naming a node that is not being sized flushes the extractor and answers true.
    auto sized = Logical();
    sized->extractValueFromNodes({file});
    // Only the file is being sized, so the inner node is a stranger to this extractor. The three
    // checks after this one look at the flushed state: no nodes, ready to prefetch again, and no
    // values to sum.
    EXPECT_TRUE(sized->updateNeededWithUpdateList({{inside, 'logs'}}));
    EXPECT_TRUE(sized->nodesToSize().empty());
    EXPECT_TRUE(sized->shouldPrefetchValue());
    EXPECT_EQ(sized->sumValueForProperty('logs'), -1);
}

TEST(SizeExtractors, TotalsStopAtTheFirstMarkerAndTheColumnPreviewWritesTexts) {
    const TRENode a = VirtualNode("a");
    const TRENode b = VirtualNode("b");
    auto extractor = Logical();
    // With no value stored the sum is -1, which keeps "nothing known" apart from a real total of
    // 0.
    EXPECT_EQ(extractor->sumValueForProperty('logs'), -1);
    extractor->setValue_forProperty_ofNode(5, 'logs', a);
    // A negative value is a marker and not a size: the sum has to be -2 itself, not 5 - 2 = 3.
    extractor->setValue_forProperty_ofNode(-2, 'logs', b);
    EXPECT_EQ(extractor->sumValueForProperty('logs'), -2);
    // Setting a node's value again replaces the marker, so the sum is 5 + 6 = 11.
    extractor->setValue_forProperty_ofNode(6, 'logs', b);
    EXPECT_EQ(extractor->sumValueForProperty('logs'), 11);
    // Values are kept for each property separately; those stored under 'logs' do not show up under
    // 'phys'.
    EXPECT_EQ(extractor->sumValueForProperty('phys'), -1);
    EXPECT_EQ(NumberOf(extractor->defaultValue()), -1);

    rovantest::TempDir dir;
    const TRENode file = NodeAt(dir.file("file", std::string(2048, 'z')));
    auto preview = RV_IPropertyValueExtractor::extractor<RV_TPropertyColumnPreviewSizeExtractor>();
    const std::string pending = SizeTextOf(preview->defaultValue());
    EXPECT_FALSE(pending.empty());
    // One share point in the selection is enough for the no-value text, although the file beside
    // it has a size.
    EXPECT_EQ(SizeTextOf(preview->extractValueFromNodes({VirtualNode("Share", kNodeIsSharePoint), file})),
              std::string(NoValueString().StringRef()->UTF8String()));
    // Without the flush the preview would stay with the share point and the file of the first
    // extraction.
    preview->flush();
    const std::string sized = SizeTextOf(preview->extractValueFromNodes({file}));
    EXPECT_NE(sized, pending);
    // Only the digit is looked for, because 2048 bytes has a 2 in it whether written in bytes or
    // in kilobytes, and the wording depends on the formatter.
    EXPECT_NE(sized.find('2'), std::string::npos) << sized;
}

// The total over a 10,000-file tree equals the sum of the files' own sizes as statx gives them.
TEST(SizeExtractors, TenThousandFileTreeEqualsTheSumOfItsFilesSizes) {
    rovantest::TempDir dir;
    int64_t expected = 0;
    TRENodeVector top;
    for (int d = 0; d < 10; ++d) {
        const fs::path folder = dir.dir("d" + std::to_string(d));
        for (int i = 0; i < 1000; ++i) {
            // Sizes run from 0 to 96 bytes and repeat every 97 files, so empty files are among
            // them; the first file of d1, for example, has 1000 % 97 = 30 bytes.
            const fs::path file = dir.file("d" + std::to_string(d) + "/f" + std::to_string(i),
                                           std::string(size_t((d * 1000 + i) % 97), 'q'));
            struct statx sx {};
            // The expected sum is read back from the file system and not computed from the string
            // lengths, so both sides are measured on the same files.
            ASSERT_EQ(statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_SIZE, &sx), 0);
            expected += int64_t(sx.stx_size);
        }
        top.push_back(NodeAt(folder));
    }
    auto extractor = Logical();
    // This call fixes the ten folders and starts measuring them; the calls in the loop below pass
    // an empty list and go on with these.
    extractor->extractValueFromNodes(top);
    int64_t total = -1;
    ASSERT_TRUE(rovantest::WaitUntil(
        [&] {
            // One folder without a size ends the poll early, so the extractor is asked for a total
            // only once all ten are measured.
            for (const TRENode& folder : top)
                if (folder.GetLogicalSizeAsync() < 0) return false;
            total = NumberOf(extractor->extractValueFromNodes({}));
            return total >= 0;
        },
        60));
    EXPECT_EQ(total, expected);
}
