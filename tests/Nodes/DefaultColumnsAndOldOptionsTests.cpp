// The default list-view columns, and the conversion of a custom node's old-format view options.
#include "Browser/RENodeViewOptions.h"
#include "Nodes/TCustomNodeViewOptions.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Casts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Checks two things about list-view settings: the built-in column defaults, and the rewriting of
// options stored under old key names. The defaults are asked for as a whole list and by a single
// property code. The conversion tests share a fixture with two dictionaries, the options and a map
// from new key to old key. Each of them puts values under old keys, converts that same dictionary
// in place and reads the new keys back, some at the top level and some in nested icon and list
// dictionaries.
QOString* Str(const char* text) {
    return QOString::stringWithUTF8String(text);
}

TEST(DefaultListColumns, EightColumnsFourVisible) {
    // Three blank entries go in and exactly eight must come out, so the defaults replace what the
    // vector held; appending would give eleven.
    std::vector<Browser::ColumnDesc> columns(3);
    RENodeViewOptions::GetColumnDefaults(columns);
    ASSERT_EQ(columns.size(), 8u);
    const TSortBy order[] = {'dnam', 'modd', 'ascd', 'logs', 'kipl', 'ftat', 'shvr', 'cmmt'};
    std::vector<TSortBy> visible;
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(columns[i].property, order[i]);
        if (columns[i].visible) visible.push_back(columns[i].property);
    }
    // Indices 0, 1, 3 and 4 are the visible ones, so visibility does not simply stop after the
    // first four columns.
    EXPECT_EQ(visible, (std::vector<TSortBy>{'dnam', 'modd', 'logs', 'kipl'}));
    EXPECT_EQ(columns[0].sortOrder, 1);
    EXPECT_EQ(columns[1].sortOrder, 2);
    EXPECT_EQ(columns[3].alignment, -1);
}

TEST(DefaultListColumns, OneColumnByKey) {
    Browser::ColumnDesc version;
    RENodeViewOptions::GetColumnDefaults('shvr', version);
    EXPECT_EQ(version, (Browser::ColumnDesc{'shvr', 0, 75, 50, 512, 1, false}));

    // The values differ from the defaults on purpose. For 'star' just the property code is
    // written, and the other six fields must come back as they went in.
    Browser::ColumnDesc other{'none', 7, 1, 2, 3, 2, false};
    RENodeViewOptions::GetColumnDefaults('star', other);
    EXPECT_EQ(other, (Browser::ColumnDesc{'star', 7, 1, 2, 3, 2, false}));
}

// -- Old-format options

class OldViewOptions : public ::testing::Test {
protected:
    void SetUp() override {
        fOptions = QOMutableDictionary::dictionary();
        fMap = QOMutableDictionary::dictionary();
        // Each pair is the new key, then the old one. The loop stores the old name under the new,
        // so the converter looks up by new key to learn which old key to read.
        const char* pairs[][2] = {
            {"WindowBounds", "OldBounds"},    {"ViewStyle", "OldStyle"},
            {"ToolbarVisible", "OldToolbar"}, {"IconSize", "OldIconSize"},
            {"ArrangeBy", "OldArrange"},      {"UseCustomViewOptions", "OldCustom"},
            {"Columns", "OldColumns"},        {"ColumnPropertyID", "OldProp"},
            {"ColumnWidth", "OldWidth"},      {"ColumnVisible", "OldVisible"},
            {"SortColumn", "OldSort"},
        };
        for (auto& p : pairs)
            fMap->setObject_forKey(Str(p[1]), Str(p[0]));
    }
    void Set(const char* key, const QOObject* value) { fOptions->setObject_forKey(value, Str(key)); }
    QOObject* Get(const char* key) const { return fOptions->objectForKey(Str(key)); }
    QODictionary* Sub(const char* key) const { return qo_cast<QODictionary>(Get(key)); }
    void Convert() { TCustomNodeViewOptions::ConvertPreLynaraViewOptions(fOptions, fMap); }

    QOMutableDictionary* fOptions = nullptr;
    QOMutableDictionary* fMap = nullptr;
};

// With no old values, not even empty IconViewOptions or ListViewOptions dictionaries may be added.
TEST_F(OldViewOptions, EmptyOptionsStayEmpty) {
    Convert();
    EXPECT_EQ(fOptions->count(), 0u);
}

TEST_F(OldViewOptions, WindowLevelValuesAndRecords) {
    // Bounds with three of the four edges are not carried over; the second conversion below
    // succeeds once "right" is there.
    QOMutableDictionary* partial = QOMutableDictionary::dictionary();
    for (const char* k : {"top", "left", "bottom"})
        partial->setObject_forKey(QONumber::numberWithInt(1), Str(k));
    Set("OldBounds", partial);
    Set("OldStyle", Str("Nlsv"));
    Set("OldToolbar", QONumber::numberWithInt(0));
    Convert();
    EXPECT_EQ(Get("WindowBounds"), nullptr);
    EXPECT_EQ(qo_cast<QOString>(Get("ViewStyle"))->utf8(), "Nlsv");
    // The number 0 has become the shared boolean object, which is why comparing pointers is
    // enough.
    EXPECT_EQ(Get("ToolbarVisible"), QOBoolean::False());
    EXPECT_NE(Get("OldBounds"), nullptr); // old keys stay

    partial->setObject_forKey(QONumber::numberWithInt(2), Str("right"));
    fOptions->removeObjectForKey(Str("ViewStyle"));
    Convert();
    // This compares pointers too: the new key holds the very dictionary stored under the old one.
    EXPECT_EQ(Get("WindowBounds"), partial);
}

TEST_F(OldViewOptions, CustomFlagReachesBothAndColumnsSkipEmptyOnes) {
    Set("OldCustom", QONumber::numberWithInt(2));
    Set("OldIconSize", QONumber::numberWithInt(48));
    QOMutableDictionary* c1 = QOMutableDictionary::dictionary();
    c1->setObject_forKey(Str("dnam"), Str("OldProp"));
    c1->setObject_forKey(QONumber::numberWithInt(1), Str("OldVisible"));
    QOMutableDictionary* c2 = QOMutableDictionary::dictionary();
    // Nothing in c2 has a mapped key, so its converted column would be empty and is dropped, as is
    // the string. Of four entries c1 and c3 remain in order, which puts the width of 90 at index
    // 1.
    c2->setObject_forKey(Str("x"), Str("Unmapped"));
    QOMutableDictionary* c3 = QOMutableDictionary::dictionary();
    c3->setObject_forKey(QONumber::numberWithInt(90), Str("OldWidth"));
    Set("OldColumns", QOArray::arrayWithObjects({c1, c2, Str("not a column"), c3}));
    Convert();

    ASSERT_NE(Sub("IconViewOptions"), nullptr);
    ASSERT_NE(Sub("ListViewOptions"), nullptr);
    EXPECT_EQ(Sub("IconViewOptions")->objectForKey(Str("UseCustomViewOptions")), QOBoolean::True());
    EXPECT_EQ(Sub("ListViewOptions")->objectForKey(Str("UseCustomViewOptions")), QOBoolean::True());
    QOArray* columns = qo_cast<QOArray>(Sub("ListViewOptions")->objectForKey(Str("Columns")));
    ASSERT_NE(columns, nullptr);
    ASSERT_EQ(columns->count(), 2u);
    EXPECT_EQ(qo_cast<QODictionary>(columns->objectAtIndex(0))->objectForKey(Str("ColumnVisible")),
              QOBoolean::True());
    EXPECT_EQ(
        qo_cast<QONumber>(qo_cast<QODictionary>(columns->objectAtIndex(1))->objectForKey(Str("ColumnWidth")))
            ->longLongValue(),
        90);

    // A flag of 0 still counts as a value: on its own it creates both nested dictionaries, each
    // holding False.
    fOptions->removeAllObjects();
    Set("OldCustom", QONumber::numberWithInt(0));
    Convert();
    EXPECT_EQ(Sub("IconViewOptions")->objectForKey(Str("UseCustomViewOptions")), QOBoolean::False());
    EXPECT_EQ(Sub("ListViewOptions")->objectForKey(Str("UseCustomViewOptions")), QOBoolean::False());
}

TEST_F(OldViewOptions, ExistingNestedOptionsAreKept) {
    QOMutableDictionary* icon = QOMutableDictionary::dictionary();
    icon->setObject_forKey(QONumber::numberWithInt(1), Str("Mine"));
    Set("IconViewOptions", icon);
    Set("OldIconSize", QONumber::numberWithInt(48));
    Convert();
    EXPECT_EQ(Sub("IconViewOptions"), icon);
    // An existing nested dictionary is left whole, not merged into: the icon size of 48 does not
    // reach it, though the list options made in the same run do get it.
    EXPECT_EQ(icon->count(), 1u);
    ASSERT_NE(Sub("ListViewOptions"), nullptr); // the list step still runs
    EXPECT_EQ(qo_cast<QONumber>(Sub("ListViewOptions")->objectForKey(Str("IconSize")))->longLongValue(), 48);

    // The reverse case. Even an empty ListViewOptions counts as existing, so the old sort column
    // is not added to it, while the arrangement still goes into newly made icon options.
    fOptions->removeAllObjects();
    QOMutableDictionary* list = QOMutableDictionary::dictionary();
    Set("ListViewOptions", list);
    Set("OldSort", Str("modd"));
    Set("OldArrange", Str("kipl"));
    Convert();
    EXPECT_EQ(Sub("ListViewOptions"), list);
    EXPECT_EQ(list->count(), 0u);
    EXPECT_EQ(qo_cast<QOString>(Sub("IconViewOptions")->objectForKey(Str("ArrangeBy")))->utf8(), "kipl");
}

} // namespace
