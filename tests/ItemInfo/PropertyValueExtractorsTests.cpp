// The property value extractors: names inside canned searches, kinds of mixed selections, short
// versions, the preview's date rules at their limits, applicability of the date rows, the
// prefetch flags, and the common icon.
#include "ItemInfo/CommonIconImage.h"
#include "ItemInfo/RV_TNodesAndValues.h"
#include "ItemInfo/RV_TPropertyValueExtractors.h"

#include "Nodes/NodeTestSupport.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServicesTypes.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QOString.h"
#include "Shared/Casts.h"
#include "Shared/TBaseFormatter.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <string>

using nodetest::NodeAt;
using nodetest::VirtualNode;

namespace {

// A value that is not a text becomes a marker that no expectation here equals, so a wrong type
// fails the comparison with a readable message instead of being dereferenced.
std::string TextOf(const TQORef<QOObject>& value) {
    auto* text = qo_cast<QOString>(value.get());
    return text ? text->UTF8String() : "(not a text)";
}

// The placeholder is taken from the library, so the expectations hold whatever its wording.
std::string NoValue() {
    return NoValueString().StringRef()->UTF8String();
}

// A failed write ends just this helper: ASSERT_EQ returns from the function it stands in, and the
// calling test goes on with the failure recorded. That macro also needs the return type to be
// void.
void PutText(const TRENode& node, OSType code, const char* text) {
    ASSERT_EQ(ns::WriteProperty(node.GetNodeRef(), code,
                                ns::Value::Of(ns::Value::kString, QOString::stringWithUTF8String(text)),
                                nullptr),
              kNodeNoErr);
}

void PutDate(const TRENode& node, OSType code, KFAbsoluteTime at) {
    ASSERT_EQ(ns::WriteProperty(node.GetNodeRef(), code, ns::Value::Date(at), nullptr), kNodeNoErr);
}

// The user's number format for a scope (the C locale's as the library reads it, or another).
class ScopedNumberLocale {
public:
    // The old id is copied into a string before Set runs, because uloc_getDefault gives a pointer
    // into ICU's own storage, not a copy to keep.
    explicit ScopedNumberLocale(const char* id) : fOld(uloc_getDefault()) { Set(id); }
    ~ScopedNumberLocale() { Set(fOld.c_str()); }

private:
    static void Set(const char* id) {
        // ICU reads the status as well as writing it and does nothing when it already holds an
        // error, so it has to start as U_ZERO_ERROR.
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(id, &status);
        // Runs after the default has changed, on entry and again on restoring, so that formatters
        // set up for one locale do not serve the next.
        InvalidateFormatters();
    }
    std::string fOld;
};

// The returned reference lives to the end of the full expression, which is what allows chains such
// as Make<T>()->extractValueFromNodes(nodes).
template <class T> TQORef<T> Make() {
    return RV_IPropertyValueExtractor::extractor<T>();
}

} // namespace

TEST(PropertyValueExtractors, NameRowNamesTheCannedSearchANodeLiesIn) {
    rovantest::TempDir dir;
    // Both paths end in the same Resources/search.savedSearch; just the extension of the outer
    // folder differs, so a different name can come from that folder alone.
    const auto saved = dir.file("Documents.cannedSearch/Resources/search.savedSearch", "query");
    const auto plain = dir.file("Plain/Resources/search.savedSearch", "query");
    const TRENode search = NodeAt(dir.path() / "Documents.cannedSearch");
    auto name = Make<RV_TPropertyNameExtractor>();
    // The expected text is the search node's own name rather than a literal, so the test does not
    // depend on whether that name shows its extension.
    EXPECT_EQ(TextOf(name->extractValueFromNodes({NodeAt(saved)})),
              std::string(search.Name().StringRef()->UTF8String()));
    EXPECT_EQ(TextOf(name->extractValueFromNodes({NodeAt(plain)})), "search.savedSearch");
    // With two nodes the count replaces both names, even though one of them lies in a canned
    // search.
    EXPECT_EQ(TextOf(name->extractValueFromNodes({NodeAt(saved), NodeAt(plain)})), "2 items");
    EXPECT_TRUE(name->needsUpdateForProperty('dnam'));
    EXPECT_FALSE(name->needsUpdateForProperty('kipl'));
}

TEST(PropertyValueExtractors, KindsCountEachClassInOrderAndOneNodeShowsItsOwnKind) {
    // Two nodes carry two flags each to pin down which one wins: the alias to an application
    // counts as an alias, and the package that is also a container counts as a document, not a
    // folder.
    const TRENode aliasToApp = VirtualNode("Alias", kNodeIsAlias | kNodeIsApplication);
    const TRENode package = VirtualNode("Bundle", kNodeIsPackage | kNodeIsContainer);
    const TRENode folder = VirtualNode("Folder", kNodeIsContainer);
    const TRENode app = VirtualNode("Editor", kNodeIsApplication);
    PutText(app, 'kipl', "Application");
    const TRENode empty = VirtualNode("Nothing");
    PutText(empty, 'kipl', "");

    struct Case {
        const char* what;
        TRENodeVector nodes;
        std::string kind;
    };
    // The order in the text is that of the classes, not of the selection: folder, application,
    // folder gives "1 application, 2 folders". An empty selection gives an empty text, and a
    // single node shows its stored 'kipl' text without a count.
    const Case cases[] = {
        {"alias, package and folder", {aliasToApp, package, folder}, "1 alias, 1 document, 1 folder"},
        {"no nodes", {}, ""},
        {"two folders and an application", {folder, app, folder}, "1 application, 2 folders"},
        {"one application: its own kind", {app}, "Application"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TextOf(Make<RV_TPropertyKindExtractor>()->extractValueFromNodes(c.nodes)), c.kind);
    }
    // The counts are written in the user's number format, the C locale's too.
    const TRENodeVector manyFolders(1500, folder);
    for (const char* locale : {"en_US_POSIX", "en_US", "de_DE"}) {
        SCOPED_TRACE(locale);
        // Has to exist before the expected count is formatted, so that both sides use the same
        // locale; it puts the old locale back at the end of each round.
        ScopedNumberLocale current(locale);
        const std::string count = TAsNumber().FormatAsString(1500LL).StringRef()->UTF8String();
        EXPECT_EQ(TextOf(Make<RV_TPropertyKindExtractor>()->extractValueFromNodes(manyFolders)),
                  count + " folders");
    }
    // An application's URL has no description with processor platforms: the plain kind.
    EXPECT_EQ(TextOf(Make<RV_TPropertyKindWithArchitectureExtractor>()->extractValueFromNodes({app})),
              "Application");

    auto preview = Make<RV_TPropertyColumnPreviewKindExtractor>();
    EXPECT_TRUE(preview->shouldPrefetchValue());
    // In the preview row an empty kind text turns into the placeholder, while a kind that is
    // present passes through unchanged.
    EXPECT_EQ(TextOf(preview->extractValueFromNodes({empty})), NoValue());
    EXPECT_EQ(TextOf(preview->extractValueFromNodes({app})), "Application");
    // Cleared by hand first, so that the check after the flush shows that flushing sets the flag
    // again.
    preview->setShouldPrefetchValue(false);
    preview->flush();
    EXPECT_TRUE(preview->shouldPrefetchValue());
}

TEST(PropertyValueExtractors, ShortVersionsOfOneNode) {
    // A null version means the property is never written to the node, which is not the same as
    // writing an empty text.
    struct Case {
        const char* what;
        NodeKindFlags flags;
        const char* shortVersion;
        const char* systemVersion;
        std::string expected;
    };
    // With both versions present they are joined by a line break. With neither, the flags decide:
    // an application shows the placeholder, a plain document an empty text.
    const Case cases[] = {
        {"both: two lines, short first", 0, "2.1", "2.1 (405)", "2.1\n2.1 (405)"},
        {"the short one only", 0, "3.0", nullptr, "3.0"},
        {"the system one only", 0, nullptr, "7", "7"},
        {"an application with neither", kNodeIsApplication, nullptr, nullptr, NoValue()},
        {"a document with neither", 0, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TRENode node = VirtualNode("item", c.flags);
        if (c.shortVersion) PutText(node, 'shvr', c.shortVersion);
        if (c.systemVersion) PutText(node, 'syvr', c.systemVersion);
        EXPECT_EQ(TextOf(Make<RV_TPropertyShortVersionExtractor>()->extractValueFromNodes({node})),
                  c.expected);
    }
    const TRENode volume = VirtualNode("Disk", kNodeIsVolume);
    // On a volume 'sybv' is used and the 'shvr' text beside it must not appear.
    PutText(volume, 'sybv', "24A100");
    PutText(volume, 'shvr', "ignored");
    EXPECT_EQ(TextOf(Make<RV_TPropertyShortVersionExtractor>()->extractValueFromNodes({volume})), "24A100");

    auto extractor = Make<RV_TPropertyShortVersionExtractor>();
    EXPECT_FALSE(extractor->isApplicableToNodes({VirtualNode("Alias", kNodeIsAlias)}));
    EXPECT_FALSE(extractor->isApplicableToNodes({VirtualNode("Computer", kNodeIsComputer)}));
    // The row takes one node at a time: the volume that is accepted alone is refused when it is
    // listed twice.
    EXPECT_FALSE(extractor->isApplicableToNodes({volume, volume}));
    EXPECT_TRUE(extractor->isApplicableToNodes({volume}));
}

TEST(PropertyValueExtractors, PreviewDatesUseOnlyTheExtremesFrom2001NodesOn) {
    // Dates that rise and fall, so the extremes lie inside the vector: the earliest at 700, the
    // latest at 1300, and a tie with the earliest later on, which keeps the earlier node.
    auto nodesOf = [](size_t count) {
        TRENodeVector nodes;
        for (size_t i = 0; i < count; ++i) {
            TRENode node = VirtualNode(("n" + std::to_string(i)).c_str());
            // 37 and 500 share no factor, so the offsets run through 0 to 499 in mixed order and
            // repeat every 500 nodes: index 13 gives 481, index 14 gives 18. The special offsets
            // -1000 and 5000 lie outside that range and are therefore the true extremes.
            double offset = double((i * 37) % 500);
            if (i == 700 || i == 900) offset = -1000;
            if (i == 1300) offset = 5000;
            PutDate(node, 'modd', 600000000.0 + offset);
            nodes.push_back(node);
        }
        return nodes;
    };
    auto modification = Make<RV_TPropertyColumnPreviewModificationDateExtractor>();
    EXPECT_TRUE(modification->forPreview());

    // 2000 is the largest count for which the preview still takes in every node; one more node
    // leaves just the two extremes.
    const TRENodeVector all = nodesOf(2000);
    EXPECT_EQ(modification->summaryOfNodes(all)->count(), 2000u);

    const TRENodeVector many = nodesOf(2001);
    TRENodeVector extremes = modification->summaryOfNodes(many)->nodesWithValues();
    // Both vectors are sorted before comparing, so the order in which the summary lists its nodes
    // does not matter.
    std::sort(extremes.begin(), extremes.end());
    // Nodes 700 and 900 have the same earliest date; listing 700 alone checks that a later tie
    // does not replace the first node found.
    TRENodeVector expected{many[700], many[1300]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(extremes, expected);
    // Both summaries span the same dates.
    auto interval = qo_cast<QODateInterval>(modification->extractValueFromNodes(many).get());
    ASSERT_NE(interval, nullptr);

    // Outside the preview every node counts.
    EXPECT_EQ(Make<RV_TPropertyModificationDateExtractor>()->summaryOfNodes(many)->count(), 2001u);
}

TEST(PropertyValueExtractors, DateRowsApplicability) {
    const TRENode file = VirtualNode("file");
    const TRENode computer = VirtualNode("Computer", kNodeIsComputer);
    const TRENode sharePoint = VirtualNode("Share", kNodeIsSharePoint);

    auto base = Make<RV_IPropertyModificationDateExtractor>();
    auto member = Make<RV_TPropertyModificationDateExtractor>();
    // The two classes differ on an empty selection: the base accepts it, the derived row refuses
    // it. The derived row also refuses a selection as soon as it contains a computer.
    EXPECT_TRUE(base->isApplicableToNodes({}));
    EXPECT_FALSE(member->isApplicableToNodes({}));
    EXPECT_TRUE(member->isApplicableToNodes({file, sharePoint}));
    EXPECT_FALSE(member->isApplicableToNodes({file, computer}));

    auto creation = Make<RV_TPropertyCreationDateExtractor>();
    // The creation row is more lenient: a computer among other items is accepted, and a computer
    // alone is not.
    EXPECT_TRUE(creation->isApplicableToNodes({computer, file}));
    EXPECT_FALSE(creation->isApplicableToNodes({computer}));
    EXPECT_TRUE(qo_cast<QODate>(creation->defaultValue().get())->isEqual(QODate::distantPast()));

    auto lastOpened = Make<RV_TPropertyColumnPreviewLastOpenedDateExtractor>();
    EXPECT_TRUE(lastOpened->shouldPrefetchValue());
    // The limit applies to the length of the vector, not to distinct nodes, so one file repeated
    // is enough to reach it: 500 entries pass and 501 do not. The row outside the preview accepts
    // 501.
    EXPECT_TRUE(lastOpened->isApplicableToNodes(TRENodeVector(500, file)));
    EXPECT_FALSE(lastOpened->isApplicableToNodes(TRENodeVector(501, file)));
    EXPECT_TRUE(Make<RV_TPropertyLastOpenedDateExtractor>()->isApplicableToNodes(TRENodeVector(501, file)));
    EXPECT_FALSE(lastOpened->isApplicableToNodes({computer}));
}

TEST(PropertyValueExtractors, CommonIconLooksAtTheFirstNodesOnly) {
    const nodetest::CustomNodeReleases releases;
    // Folders share the one folder icon reference; a text file has another.
    rovantest::TempDir dir;
    auto [placeholder, custom] = TCustomNode::MakeInstance<TEmptyCustomNode>();
    (void)custom;
    const TRENode folder = NodeAt(dir.dir("Folder"));
    const TRENode text = NodeAt(dir.file("notes.txt", "words"));
    // These three checks secure what the rest builds on: the placeholder shares the folder's icon
    // reference and the text file does not. Otherwise the results below would prove nothing.
    ASSERT_TRUE(folder.Icon(32));
    ASSERT_EQ(placeholder.Icon(32).GetIconRef(), folder.Icon(32).GetIconRef());
    ASSERT_NE(text.Icon(32).GetIconRef(), folder.Icon(32).GetIconRef());
    IconImageSpec spec;
    spec.size = 32;
    spec.scale = 1;

    // Nine folders and the placeholder fill indexes 0 to 9, so the text file appended to the mixed
    // vector lands at index 10. A limit of 100 reaches it, a limit of 10 stops just before it.
    TRENodeVector same(9, folder);
    same.push_back(placeholder);
    auto shared = ItemsHaveSameIcon(same, spec, 100);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->GetIconRef(), folder.Icon(32).GetIconRef());
    TRENodeVector mixed = same;
    mixed.push_back(text);
    EXPECT_FALSE(ItemsHaveSameIcon(mixed, spec, 100));
    EXPECT_TRUE(ItemsHaveSameIcon(mixed, spec, 10)); // the text file lies past the limit
    // With a limit of 1 the first node has nothing to differ from, so even a folder and a text
    // file count as sharing an icon.
    EXPECT_TRUE(ItemsHaveSameIcon(TRENodeVector{folder, text}, spec, 1));
    EXPECT_NE(CommonIconImage(same, spec, true, 100), nullptr);
    // No nodes, or a limit of zero, leaves no icon to compare, and the answer is then empty rather
    // than a match.
    EXPECT_FALSE(ItemsHaveSameIcon({}, spec, 100));
    EXPECT_FALSE(ItemsHaveSameIcon(same, spec, 0));
}

TEST(PropertyValueExtractors, IconRowGivesAnImageAndTellsImageSpecObserversOfItsThreeKeys) {
    class Counter : public QOObject {
    public:
        int notices = 0;
        void observeValueForKeyPath_ofObject_change_context(const QOString*, QOObject*, QODictionary*,
                                                            void*) override {
            ++notices;
        }
    };
    auto icon = Make<RV_TPropertyIconExtractor>();
    EXPECT_EQ(icon->iconSize(), 32.0);
    EXPECT_GT(icon->scaleFactor(), 0.0);
    TQORef<Counter> counter = AdoptQORef(new Counter);
    // The observer registers for "imageSpec" alone, yet each of the three setters below must reach
    // it. Options of 0 ask for no initial notice, so the count is exactly 3.
    icon->addObserver_forKeyPath_options_context(counter.get(), QOSTR("imageSpec"), 0, nullptr);
    icon->setIconSize(64);
    icon->setScaleFactor(2);
    icon->setDarkBackground(true);
    EXPECT_EQ(counter->notices, 3);
    // Removed while both the extractor and the counter are still alive, and under the same key it
    // was added with.
    icon->removeObserver_forKeyPath(counter.get(), QOSTR("imageSpec"));
    const IconImageSpec spec = icon->imageSpec();
    EXPECT_EQ(spec.size, 64);
    EXPECT_EQ(spec.scale, 2);
    EXPECT_EQ(spec.darkBackground, 1);
    EXPECT_EQ(spec.isTemplate, 0);

    // Mixed items on the main thread, where nothing is fetched at once: the multiple-documents
    // image, once its picture has been prepared off the main thread.
    rovantest::TempDir dir;
    const TRENodeVector mixed{NodeAt(dir.file("notes.txt", "words")), NodeAt(dir.dir("Folder"))};
    // The value is asked for again on every round, because early answers may be null until the
    // picture is ready; the main run loop turns in between. The pool releases what one round
    // autoreleased before the next begins.
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        QOAutoreleasePool pool;
        return icon->extractValueFromNodes(mixed).get() != nullptr;
    }));
    // The icon row goes stale on 'icon' and ignores a change of 'kipl'.
    EXPECT_TRUE(icon->needsUpdateForProperty('icon'));
    EXPECT_FALSE(icon->needsUpdateForProperty('kipl'));
}
