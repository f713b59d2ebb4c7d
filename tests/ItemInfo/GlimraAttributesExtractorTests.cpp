// The metadata attributes extractor: the names of a selection's types (each type's schema asked
// once, new names appended), the summaries and their dimension pairs, and merges of one item's
// changed attributes, which never change the dictionary given and copy only what they touch.
#include "ItemInfo/RV_IGlimraAttributesExtractor.h"

#include "ItemInfo/RV_TNodesAndValues.h"
#include "Nodes/NodeTestSupport.h"
#include "tests/ItemInfo/DisplayAttributesExtractor.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDSchema.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using iteminfotest::DisplayAttributesExtractor;
using nodetest::NodeAt;
using nodetest::VirtualNode;

namespace {

// The array takes non-const objects, hence the cast; the strings are not modified. The result is a
// separate array, so it outlives the local mutable one.
QOArray* Names(std::initializer_list<KFStringRef> names) {
    TQORef<QOMutableArray> array = AdoptQORef(QOMutableArray::newMutableArray());
    for (KFStringRef n : names)
        array->addObject(const_cast<QOString*>(n));
    return QOArray::arrayWithArray(array.get());
}

// A null array gives an empty list, so a missing names array shows up as a failed comparison. The
// elements are cast unchecked and must be strings.
std::vector<std::string> Texts(const QOArray* array) {
    std::vector<std::string> out;
    if (array)
        for (QOObject* o : *array)
            out.push_back(static_cast<QOString*>(o)->utf8());
    return out;
}

QONumber* N(long long v) {
    return QONumber::numberWithLongLong(v);
}

// Each test gets two text files and one HTML page, and an extractor that has not yet remembered
// any names. The schema is shared by the whole process, so it is reset both before and after each
// test. The text type has a complete width and height pair; the page type has a width without a
// height and repeats the title, which gives the tests a lone width and a duplicate name.
class GlimraAttributesExtractorTest : public testing::Test {
protected:
    void SetUp() override {
        MDSchemaResetForTesting();
        text = NodeAt(dir.file("notes.txt", "some words"));
        otherText = NodeAt(dir.file("more.txt", "more words"));
        page = NodeAt(dir.file("page.html", "<html></html>"));
        textType = text.GetTypeIdentifier(true);
        pageType = page.GetTypeIdentifier(true);
        // With equal types the second schema setting below would replace the first, and every test
        // would run on the wrong names.
        ASSERT_NE(textType, pageType);
        // Nothing in these files has a value for these names, so merges alone give values.
        MDSchemaSetContentTypeForTesting(
            textType, Names({kMDItemPixelWidth, kMDItemPixelHeight, kMDItemTitle}), nullptr);
        MDSchemaSetContentTypeForTesting(pageType, Names({kMDItemTitle, kMDItemPageWidth, kMDItemAuthors}),
                                         nullptr);
        extractor = RV_IPropertyValueExtractor::extractor<DisplayAttributesExtractor>();
    }
    void TearDown() override { MDSchemaResetForTesting(); }

    // Gives null if the value is not a dictionary, so callers can assert on it. The returned
    // reference keeps the dictionary alive after the local one is released.
    TQORef<QODictionary> Extract(const TRENodeVector& nodes) {
        TQORef<QOObject> value = extractor->extractValueFromNodes(nodes);
        return TQORef<QODictionary>(qo_cast<QODictionary>(value.get()));
    }
    // Null when the name is absent or its value is of another class. The pointer is borrowed: the
    // dictionary must stay alive while it is used.
    static RV_TNodesAndValues* Entry(QODictionary* dict, KFStringRef name) {
        return qo_cast<RV_TNodesAndValues>(dict->objectForKey(name));
    }
    // Describes a node's dimensions as width x height. A member that is not a number shows as "-",
    // so a width without its height reads "640x-"; anything but a two-element array reads "(no
    // pair)".
    static std::string PairOf(RV_TNodesAndValues* entry, const TRENode& node) {
        auto* pair = qo_cast<QOArray>(entry->valueForNode(node));
        if (!pair || pair->count() != 2) return "(no pair)";
        auto num = [](QOObject* o) {
            auto* n = qo_cast<QONumber>(o);
            return n ? std::to_string(n->longLongValue()) : std::string("-");
        };
        return num(pair->objectAtIndex(0)) + "x" + num(pair->objectAtIndex(1));
    }

    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    TRENode text, otherText, page;
    TString textType, pageType;
    TQORef<DisplayAttributesExtractor> extractor;
};

// Replaces the names that SetUp gave the text type with an empty list. The result must be an empty
// dictionary, not null.
TEST_F(GlimraAttributesExtractorTest, TypesWithoutNamesGiveTheEmptyDictionary) {
    MDSchemaSetContentTypeForTesting(textType, QOArray::array(), nullptr);
    TQORef<QODictionary> value = Extract(TRENodeVector{text, otherText});
    ASSERT_TRUE(value);
    EXPECT_EQ(value->count(), 0u);
    // The base names no schema entry at all.
    TQORef<RV_IGlimraAttributesExtractor> base =
        RV_IPropertyValueExtractor::extractor<RV_IGlimraAttributesExtractor>();
    TQORef<QOObject> baseValue = base->extractValueFromNodes(TRENodeVector{page});
    ASSERT_TRUE(qo_cast<QODictionary>(baseValue.get()));
    EXPECT_EQ(qo_cast<QODictionary>(baseValue.get())->count(), 0u);
}

// Three nodes of two types must lead to two schema requests. The text type gives its three names
// first; of the page's names the title is already listed, so only the page width and the authors
// are appended, five in all.
TEST_F(GlimraAttributesExtractorTest, EachTypeIsAskedOnceAndNewNamesComeAtTheEnd) {
    TQORef<QODictionary> value = Extract(TRENodeVector{text, otherText, page});
    EXPECT_EQ(MDSchemaContentTypeRequestCountForTesting(textType), 1u);
    EXPECT_EQ(MDSchemaContentTypeRequestCountForTesting(pageType), 1u);
    const std::vector<std::string> expected = {"kMDItemPixelWidth", "kMDItemPixelHeight", "kMDItemTitle",
                                               "kMDItemPageWidth", "kMDItemAuthors"};
    // The ordered names are stored in the dictionary under their own key, beside the entries, and
    // the extractor remembers the same list for later merges.
    EXPECT_EQ(Texts(qo_cast<QOArray>(value->objectForKey(kNodeAttributesArrayKey))), expected);
    EXPECT_EQ(Texts(extractor->attributeNames()), expected);
    for (KFStringRef name :
         {kMDItemPixelWidth, kMDItemPixelHeight, kMDItemTitle, kMDItemPageWidth, kMDItemAuthors}) {
        RV_TNodesAndValues* entry = Entry(value.get(), name);
        ASSERT_NE(entry, nullptr) << TString(name).c_str();
        // Every extracted node is covered, with or without a value.
        EXPECT_EQ(entry->count(), 3u);
    }
    // Flushing drops the remembered names but does not change the answer about prefetching.
    extractor->flush();
    EXPECT_EQ(extractor->attributeNames(), nullptr);
    EXPECT_TRUE(extractor->shouldPrefetchValue());
}

// When both the width and the height are among the names, the height's entry holds the pairs and
// the width's entry only forwards to it. A width on its own must behave like an ordinary attribute
// and return what was stored.
TEST_F(GlimraAttributesExtractorTest, APairIsLinkedAndAWidthAloneHasNoMaster) {
    TQORef<QODictionary> value = Extract(TRENodeVector{text, page});
    // The page width has no height among the names: it keeps its own values.
    RV_TNodesAndValues* pageWidth = Entry(value.get(), kMDItemPageWidth);
    ASSERT_NE(pageWidth, nullptr);
    pageWidth->setValue_forNode(N(612), page);
    auto* own = qo_cast<QONumber>(pageWidth->valueForNode(page));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->longLongValue(), 612);
    // The pixel width sends its values to the height's pairs.
    Entry(value.get(), kMDItemPixelWidth)->setValue_forNode(N(640), text);
    // The forwarding entry keeps nothing itself, so reading the width back gives null; the value
    // is the first member of the height's pair.
    EXPECT_EQ(Entry(value.get(), kMDItemPixelWidth)->valueForNode(text), nullptr);
    EXPECT_EQ(PairOf(Entry(value.get(), kMDItemPixelHeight), text), "640x-");
}

// The comparisons are of object identity: a merge that changes nothing returns the dictionary it
// was given, and one that changes something returns a new dictionary sharing the untouched
// entries. The blocks near the end build on one another through the shared entries, so their order
// matters.
TEST_F(GlimraAttributesExtractorTest, MergesCopyOnlyWhatTheyTouch) {
    // Besides giving the dictionary to merge into, this makes the extractor remember the names;
    // the fresh extractor below has never extracted, so its merge has nothing to go by.
    TQORef<QODictionary> extracted = Extract(TRENodeVector{text, otherText});
    // Without names remembered, or with nothing new, the dictionary itself.
    TQORef<RV_IGlimraAttributesExtractor> fresh =
        RV_IPropertyValueExtractor::extractor<DisplayAttributesExtractor>();
    QODictionary* someValues = QODictionary::dictionaryWithPairs({{kMDItemTitle, N(1)}});
    EXPECT_EQ(fresh->mergeAttributes_withNewAttributes_forNode(extracted.get(), someValues, text).get(),
              extracted.get());
    EXPECT_EQ(
        extractor
            ->mergeAttributes_withNewAttributes_forNode(extracted.get(), QODictionary::dictionary(), text)
            .get(),
        extracted.get());
    // Names without an entry: the dictionary itself.
    QODictionary* unknown = QODictionary::dictionaryWithPairs({{kMDItemAuthors, N(5)}});
    EXPECT_EQ(extractor->mergeAttributes_withNewAttributes_forNode(extracted.get(), unknown, text).get(),
              extracted.get());

    // Both members of the pair: the starting point of the cases below.
    TQORef<QODictionary> full = extractor->mergeAttributes_withNewAttributes_forNode(
        extracted.get(),
        QODictionary::dictionaryWithPairs({{kMDItemPixelWidth, N(640)}, {kMDItemPixelHeight, N(480)}}), text);
    // Later blocks compare against both dictionaries, so the test stops if no copy was made.
    ASSERT_NE(full.get(), extracted.get());
    EXPECT_EQ(PairOf(Entry(full.get(), kMDItemPixelHeight), text), "640x480");
    EXPECT_EQ(Entry(full.get(), kMDItemTitle), Entry(extracted.get(), kMDItemTitle))
        << "an untouched entry is shared";

    {
        SCOPED_TRACE("the height alone");
        // Borrowed from the full dictionary, which outlives this block, so the old entries can
        // still be read after the merge.
        RV_TNodesAndValues* oldWidth = Entry(full.get(), kMDItemPixelWidth);
        RV_TNodesAndValues* oldHeight = Entry(full.get(), kMDItemPixelHeight);
        TQORef<QODictionary> merged = extractor->mergeAttributes_withNewAttributes_forNode(
            full.get(), QODictionary::dictionaryWithPairs({{kMDItemPixelHeight, N(500)}}), text);
        ASSERT_NE(merged.get(), full.get());
        RV_TNodesAndValues* newHeight = Entry(merged.get(), kMDItemPixelHeight);
        // The height's entry is replaced by a copy that carries over the 640 already paired with
        // this node, so only the second member changes; the old entry still reads 480.
        EXPECT_NE(newHeight, oldHeight);
        EXPECT_EQ(Entry(merged.get(), kMDItemPixelWidth), oldWidth);
        EXPECT_EQ(PairOf(newHeight, text), "640x500");
        EXPECT_EQ(PairOf(oldHeight, text), "640x480");
        // The shared width now feeds the new height.
        oldWidth->setValue_forNode(N(800), otherText);
        EXPECT_EQ(PairOf(newHeight, otherText), "800x-");
        // The old height got nothing for this node: the width now forwards to one height only, and
        // the merge moved that link to the copy.
        EXPECT_EQ(PairOf(oldHeight, otherText), "(no pair)");
    }
    {
        // Starts again from the full dictionary, whose height still holds 480 because the block
        // above changed only its copy.
        SCOPED_TRACE("the width alone");
        RV_TNodesAndValues* oldWidth = Entry(full.get(), kMDItemPixelWidth);
        RV_TNodesAndValues* oldHeight = Entry(full.get(), kMDItemPixelHeight);
        TQORef<QODictionary> merged = extractor->mergeAttributes_withNewAttributes_forNode(
            full.get(), QODictionary::dictionaryWithPairs({{kMDItemPixelWidth, N(700)}}), text);
        ASSERT_NE(merged.get(), full.get());
        // The width is copied and the copy linked to the existing height, which is not copied.
        // Storing 700 therefore updates the pair in place, and it is visible through the full
        // dictionary as well.
        EXPECT_NE(Entry(merged.get(), kMDItemPixelWidth), oldWidth);
        // The height is the object both hold, and it took the new width.
        EXPECT_EQ(Entry(merged.get(), kMDItemPixelHeight), oldHeight);
        EXPECT_EQ(PairOf(oldHeight, text), "700x480");
    }
}

// One unsuitable node rules out the whole selection, and an empty selection is refused too.
TEST_F(GlimraAttributesExtractorTest, ApplicableOnlyToFileItems) {
    struct Case {
        const char* what;
        TRENodeVector nodes;
        bool applicable;
    };
    const Case cases[] = {
        {"files", TRENodeVector{text, page}, true},
        {"no nodes", TRENodeVector{}, false},
        {"a node without URL among files", TRENodeVector{text, VirtualNode("virtual")}, false},
        {"a computer node", TRENodeVector{VirtualNode("computer", 0x4000)}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extractor->isApplicableToNodes(c.nodes), c.applicable) << c.what;
    // Properties are identified by four-character codes; of the three tried here, two call for a
    // new extraction and the third does not.
    EXPECT_TRUE(extractor->needsUpdateForProperty('utid'));
    EXPECT_TRUE(extractor->needsUpdateForProperty('htch'));
    EXPECT_FALSE(extractor->needsUpdateForProperty('modd'));
}

} // namespace
