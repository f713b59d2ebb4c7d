// Kind texts fitted to a column: the table as loaded from the string table, the map built from
// its groups, and the wording chosen for a width.
#include "Browser/ListView/RV_TKindFormatter.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TString.h"

#include <gtest/gtest.h>

namespace {

QODictionary* Font(double size) {
    return QODictionary::dictionaryWithPairs({{QOFontAttributeName, QOFont::systemFontOfSize(size)}});
}

TString Shown(RV_TKindFormatter* formatter, const char* kind) {
    QOString* value = QOString::stringWithUTF8String(kind);
    return TString(static_cast<KFStringRef>(formatter->stringForObjectValue(value)));
}

TQORef<RV_TKindFormatter> FormatterOf(const std::vector<std::vector<TString>>& lists) {
    TruncationTable table;
    table.lists = lists;
    RV_TKindFormatter* made = (new RV_TKindFormatter)->initWithTruncationTable(table);
    TQORef<RV_TKindFormatter> held(made);
    made->release();
    return held;
}

TEST(TruncationTable, LoadsTheGroupsOfTheStringTableInOrder) {
    QOAutoreleasePool pool;
    const TruncationTable& table = TruncationTable::Instance(TString("KIND_FORMATTER"));
    EXPECT_EQ(&TruncationTable::Instance(TString("ANY_OTHER_KEY")), &table);
    EXPECT_EQ(table.name, TString("KIND_FORMATTER"));
    ASSERT_GE(table.lists.size(), 2u);
    EXPECT_EQ(table.lists[0], (std::vector<TString>{"Portable Network Graphics image", "PNG image", "PNG"}));
    for (const std::vector<TString>& group : table.lists)
        EXPECT_GE(group.size(), 2u) << "every group of our table has a shorter wording";
    // A base key without entries loads nothing.
    TruncationTable empty;
    empty.Load(TString("NO_SUCH_TABLE"));
    EXPECT_EQ(empty.name, TString("NO_SUCH_TABLE"));
    EXPECT_TRUE(empty.lists.empty());
}

TEST(TruncationTable, EachTextWithAShorterWordingMapsToItselfAndTheShorterOnes) {
    TruncationTable table;
    table.lists = {{"Alpha document", "Alpha doc", "Alpha"},
                   {"Lonely"},
                   {"ALPHA DOCUMENT", "A"},
                   {"Beta archive", "Beta"}};
    TTruncationStringMap map;
    table.BuildFormatterTable(map);
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at("Alpha document"), (std::vector<TString>{"Alpha document", "Alpha doc", "Alpha"}));
    // A shorter wording is a key of its own, with the wordings after it.
    EXPECT_EQ(map.at("alpha DOC"), (std::vector<TString>{"Alpha doc", "Alpha"}));
    EXPECT_EQ(map.at("Beta archive"), (std::vector<TString>{"Beta archive", "Beta"}));
    // A group of one text and the last wordings give no key; a text met again keeps its first entry.
    EXPECT_EQ(map.count("Lonely"), 0u);
    EXPECT_EQ(map.count("Alpha"), 0u);
    EXPECT_EQ(map.at("ALPHA DOCUMENT").size(), 3u);
    TTruncationElementMap elements;
    table.BuildFormatterTable(elements);
    EXPECT_EQ(elements.size(), 3u);
    for (const auto& [key, list] : elements)
        for (const TruncationTableElement& element : list)
            EXPECT_EQ(element.fWidth, -1);
}

TEST(KindFormatter, ChoosesTheLongestWordingThatFits) {
    QOAutoreleasePool pool;
    auto formatter = FormatterOf({{"Portable Network Graphics image", "PNG image", "PNG"}});
    // Before a width is set every wording counts as fitting: the full text.
    EXPECT_EQ(formatter->width(), 0);
    EXPECT_EQ(Shown(formatter.get(), "Portable Network Graphics image"),
              TString("Portable Network Graphics image"));

    QODictionary* attributes = Font(13);
    const double full =
        formatter->measureTemplate_forAttributes("Portable Network Graphics image", attributes);
    const double mid = formatter->measureTemplate_forAttributes("PNG image", attributes);
    ASSERT_GT(full, mid);
    struct Case {
        double width;
        const char* expected;
    } const cases[] = {
        {full + 50, "Portable Network Graphics image"},
        {full, "Portable Network Graphics image"}, // exactly the measured width
        {full - 0.5, "PNG image"},
        {mid, "PNG image"},
        {mid - 0.5, "PNG"},
        {1, "PNG"}, // nothing fits: the shortest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        formatter->setWidth_forAttributes(c.width, attributes);
        EXPECT_EQ(Shown(formatter.get(), "Portable Network Graphics image"), TString(c.expected));
        // Case does not matter, and a shorter wording finds the wordings after it.
        EXPECT_EQ(Shown(formatter.get(), "portable network graphics IMAGE"), TString(c.expected));
    }
    formatter->setWidth_forAttributes(mid, attributes);
    EXPECT_EQ(Shown(formatter.get(), "png image"), TString("PNG image"));
    formatter->setWidth_forAttributes(mid - 0.5, attributes);
    EXPECT_EQ(Shown(formatter.get(), "PNG image"), TString("PNG"));
}

TEST(KindFormatter, UnknownEmptyAndNonTextValues) {
    QOAutoreleasePool pool;
    auto formatter = FormatterOf({{"Portable Network Graphics image", "PNG image", "PNG"}});
    formatter->setWidth_forAttributes(1, Font(13));
    EXPECT_EQ(Shown(formatter.get(), "Lonely kind"), TString("Lonely kind"));
    EXPECT_EQ(Shown(formatter.get(), "PNG"), TString("PNG"));
    EXPECT_EQ(Shown(formatter.get(), ""), NoValueString());
    EXPECT_EQ(TString(static_cast<KFStringRef>(formatter->stringForObjectValue(QONumber::numberWithInt(3)))),
              NoValueString());
    EXPECT_EQ(TString(static_cast<KFStringRef>(formatter->stringForObjectValue(nullptr))), NoValueString());
}

TEST(KindFormatter, TheSetOfWordingsOfAKind) {
    QOAutoreleasePool pool;
    auto formatter = FormatterOf({{"Portable Network Graphics image", "PNG image", "PNG"}});
    EXPECT_EQ(formatter->kindStringSetForFullKindString("Portable Network Graphics image"),
              (std::unordered_set<TString>{"Portable Network Graphics image", "PNG image", "PNG"}));
    EXPECT_EQ(formatter->kindStringSetForFullKindString("PNG image"),
              (std::unordered_set<TString>{"PNG image", "PNG"}));
    EXPECT_EQ(formatter->kindStringSetForFullKindString("Folder"), (std::unordered_set<TString>{"Folder"}));
}

TEST(KindFormatter, MeasuresAgainOnlyForANewWidthOrOtherAttributes) {
    QOAutoreleasePool pool;
    auto formatter = FormatterOf({{"Portable Network Graphics image", "PNG image", "PNG"}});
    QOMutableDictionary* attributes =
        static_cast<QOMutableDictionary*>(Font(13)->mutableCopy()->autorelease());
    formatter->setWidth_forAttributes(500, attributes);
    // The formatter keeps a copy: changing the caller's dictionary afterwards changes nothing.
    attributes->setObject_forKey(QOFont::systemFontOfSize(40), QOFontAttributeName);
    EXPECT_TRUE(formatter->stringAttributes()->isEqual(Font(13)));
    const double full13 =
        formatter->measureTemplate_forAttributes("Portable Network Graphics image", Font(13));
    formatter->setWidth_forAttributes(full13, Font(13));
    EXPECT_EQ(Shown(formatter.get(), "Portable Network Graphics image"),
              TString("Portable Network Graphics image"));
    // Larger text at the same width is measured again and no longer fits.
    formatter->setWidth_forAttributes(full13, Font(20));
    EXPECT_EQ(Shown(formatter.get(), "Portable Network Graphics image"), TString("PNG image"));
}

TEST(KindFormatter, TheSharedFormatterLivesWhileHeld) {
    TQORef<RV_TKindFormatter> held;
    {
        QOAutoreleasePool pool;
        held = RV_TKindFormatter::sharedFormatter();
        EXPECT_EQ(RV_TKindFormatter::sharedFormatter(), held.get());
        // Built from the process's table.
        EXPECT_EQ(held->kindStringSetForFullKindString("JPEG image"),
                  (std::unordered_set<TString>{"JPEG image", "JPEG"}));
    }
    {
        QOAutoreleasePool pool;
        EXPECT_EQ(RV_TKindFormatter::sharedFormatter(), held.get());
    }
    // The shared formatter is held weakly: once its last holder lets go, it is gone.
    TQOWeakPtr<RV_TKindFormatter> weak(held.get());
    held = nullptr;
    EXPECT_EQ(weak.Lock(), nullptr);
}

} // namespace
