// The tags of a node: the attribute dictionaries with the older colour label folded in, the tag
// names, the colours of the last coloured tags, and the favourite positions as a 64-bit mask.
#include "Nodes/TRENode.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Shared/Casts.h"
#include "Tags/RV_TTagInfo.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Text(const TString& s) {
    QOAutoreleasePool pool;
    const QOString* string = s;
    return string ? string->UTF8String() : "";
}

class NodeTags : public ::testing::Test {
protected:
    void TearDown() override { RV_TTagInfoRegistry::reset(); }
    // A file carrying tags of the given names and labels.
    TRENode Tagged(const char* name, const std::vector<std::pair<std::string, int>>& tags) {
        QOAutoreleasePool pool;
        const TRENode node = nodetest::NodeAt(fDir.file(name, "x"));
        QOMutableArray* array = QOMutableArray::mutableArray();
        for (const auto& tag : tags)
            array->addObject(RV_TTagInfo::tagAttributes_withLabel(tag.first.c_str(), tag.second));
        EXPECT_EQ(NodeSetPropertyAsKFArray(node.GetNodeRef(), 'ftat', array, nullptr, 0), 0);
        return node;
    }
    rovantest::TempDir fDir;
};

TEST_F(NodeTags, NamesAndTheColoursOfTheLastColouredTags) {
    const TRENode node = Tagged("a", {{"Plain", 0}, {"Red", 2}, {"Blue", 4}, {"Grey", 6}});
    const auto [names, status] = node.RovanTags(true);
    EXPECT_EQ(status, 0);
    std::vector<std::string> texts;
    for (const TString& n : names)
        texts.push_back(Text(n));
    EXPECT_EQ(texts, (std::vector<std::string>{"Plain", "Red", "Blue", "Grey"}));
    EXPECT_EQ(node.GetLabelIndexes(true, 2), (std::vector<int16_t>{4, 6}));
    EXPECT_EQ(node.GetLabelIndexes(true, 10), (std::vector<int16_t>{2, 4, 6}));
    EXPECT_TRUE(node.GetLabelIndexes(true, 0).empty());
    EXPECT_TRUE(Tagged("none", {}).GetLabelIndexes(true, 3).empty());
}

TEST_F(NodeTags, FavouritePositionsUseAllSixtyFourBitsAndNoMore) {
    std::vector<TString> favorites;
    for (int i = 0; i < 70; ++i)
        favorites.emplace_back(("fav" + std::to_string(i)).c_str());
    RV_TTagInfoRegistry::setFavoriteNames(favorites);
    struct Case {
        std::vector<std::pair<std::string, int>> tags;
        uint64_t mask;
    };
    const Case cases[] = {
        {{{"fav0", 0}, {"fav3", 0}}, 0x9},
        // Position 31 stays a single bit (a signed 32-bit mask would widen it over the top half).
        {{{"fav31", 0}}, uint64_t(1) << 31},
        {{{"fav32", 0}, {"fav63", 0}}, (uint64_t(1) << 32) | (uint64_t(1) << 63)},
        // Positions of 64 and above are left out, not folded onto the low bits.
        {{{"fav64", 0}, {"fav69", 0}, {"fav1", 0}}, 0x2},
        {{{"not a favourite", 0}}, 0},
    };
    int i = 0;
    for (const Case& k : cases) {
        const TRENode node = Tagged(("f" + std::to_string(i++)).c_str(), k.tags);
        EXPECT_EQ(node.GetFavoriteTagIndexes(true), k.mask) << i;
    }
}

TEST_F(NodeTags, TheOlderLabelIsFoldedIntoTheTagList) {
    QOAutoreleasePool pool;
    QOMutableArray* tags = QOMutableArray::mutableArray();
    tags->addObject(RV_TTagInfo::tagAttributes_withLabel("Work", 3));
    EXPECT_EQ(RV_TTagInfo::tagsForTagsAndLabelIndex_labelIndex(tags, 0), tags);
    EXPECT_EQ(RV_TTagInfo::tagsForTagsAndLabelIndex_labelIndex(tags, 3), tags); // already the list's label
    QOArray* folded = RV_TTagInfo::tagsForTagsAndLabelIndex_labelIndex(tags, 5);
    ASSERT_EQ(folded->count(), 2u);
    EXPECT_EQ(RV_TTagInfo::labelForTags(folded), 5);
    QOArray* fromNothing = RV_TTagInfo::tagsForTagsAndLabelIndex_labelIndex(nullptr, 2);
    ASSERT_EQ(fromNothing->count(), 1u);
    EXPECT_EQ(RV_TTagInfo::labelForTag(qo_cast<QODictionary>(fromNothing->objectAtIndex(0))), 2);
    // Colour data of any length but 2 bytes gives no label.
    const uint32_t four = 9;
    EXPECT_EQ(RV_TTagInfo::labelFromTagData(QOData::dataWithBytes(&four, 4)), 0);
    const uint16_t two = 9;
    EXPECT_EQ(RV_TTagInfo::labelFromTagData(QOData::dataWithBytes(&two, 2)), 9);
}

// Colour data of 8 bytes holds a colour record in its first 6 (red, green, blue, 16 bits each, in
// the machine's order) and reads as the label of the nearest colour; pure white reads as none.
TEST_F(NodeTags, StoredColoursReadAsTheNearestLabel) {
    QOAutoreleasePool pool;
    const auto colourData = [](uint16_t r, uint16_t g, uint16_t b, uint16_t padding = 0) {
        const uint16_t record[4] = {r, g, b, padding};
        return QOData::dataWithBytes(record, sizeof record);
    };
    struct Case {
        const char* what;
        uint16_t r, g, b;
        int64_t label;
    };
    const Case cases[] = {
        {"pure white", 0xFFFF, 0xFFFF, 0xFFFF, 0}, // gray would be nearest
        {"near white", 0xFFFF, 0xFFFF, 0xFFFE, 1}, {"pure red", 0xFFFF, 0, 0, 6},
        {"pure green", 0, 0xFFFF, 0, 2},           {"pure blue", 0, 0, 0xFFFF, 4},
        {"yellow", 0xFFFF, 0xFFFF, 0, 5},          {"orange", 0xFFFF, 0x8000, 0, 7},
        {"purple", 0x9000, 0x4000, 0xE000, 3},
    };
    for (const Case& k : cases)
        EXPECT_EQ(RV_TTagInfo::labelFromTagData(colourData(k.r, k.g, k.b, 0xABCD)), k.label) << k.what;
    // Each label's own colour gives that label; other numbers have no colour.
    for (int16_t label = 1; label <= 7; ++label) {
        const auto colour = LabelColorForLabelNumber(label);
        ASSERT_TRUE(colour.has_value()) << label;
        EXPECT_EQ(ClosestLabelForColor(*colour), label);
        EXPECT_EQ(RV_TTagInfo::labelFromTagData(colourData(colour->red, colour->green, colour->blue)), label);
    }
    EXPECT_FALSE(LabelColorForLabelNumber(0).has_value());
    EXPECT_FALSE(LabelColorForLabelNumber(8).has_value());
    // Six bytes alone, or a value that is not data, give none.
    const uint16_t six[3] = {0xFFFF, 0, 0};
    EXPECT_EQ(RV_TTagInfo::labelFromTagData(QOData::dataWithBytes(six, sizeof six)), 0);
    EXPECT_EQ(RV_TTagInfo::labelFromTagData(QOSTR("red")), 0);

    // An item whose tags store colours this way shows their labels.
    const TRENode node = nodetest::NodeAt(fDir.file("coloured", "x"));
    QOMutableArray* tags = QOMutableArray::mutableArray();
    for (const auto& [name, data] : {std::pair{"Urgent", colourData(0xFFFF, 0, 0)},
                                     std::pair{"Done", colourData(0xFFFF, 0xFFFF, 0xFFFF)},
                                     std::pair{"Ocean", colourData(0, 0, 0xFFFF)}}) {
        QOMutableDictionary* attributes = QOMutableDictionary::dictionary();
        attributes->setObject_forKey(QOString::stringWithUTF8String(name), kRovanTagNameKey);
        attributes->setObject_forKey(data, kRovanTagColorKey);
        tags->addObject(attributes);
    }
    ASSERT_EQ(NodeSetPropertyAsKFArray(node.GetNodeRef(), 'ftat', tags, nullptr, 0), 0);
    EXPECT_EQ(node.GetLabelIndexes(true, 5), (std::vector<int16_t>{6, 4}));
}

} // namespace
