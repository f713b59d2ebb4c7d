// Arrangement indexes and list column identifiers of the node view settings, and the icon size
// slider's scale and cadence.
#include "Browser/RV_TIconSizeSliderValueTransformer.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using NVS = RV_TNodeViewSettings;

// Takes the icon view's index table through both directions. 'none' sits at indexes 0, 1 and 3, so
// the way back can give only one of them and answers 0. For example 9 gives 'logs' and 'logs'
// gives 9, while 3 gives 'none' and 'none' gives 0.
TEST(ArrangementIndexes, IconIndexesBothWays) {
    const TSortBy keys[] = {'none', 'none', 'grid', 'none', 'dnam', 'modd', 'ascd',
                            'ludt', 'pAdd', 'logs', 'kipl', 'ftat', 'mdSi'};
    for (long i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(NVS::sortByForIconViewArrangeBy(i), keys[i]);
        if (i != 1 && i != 3) {
            EXPECT_EQ(NVS::iconViewArrangeByForSortBy(keys[i]), i); // 'none' answers 0
        }
    }
    for (long i : {-1L, 13L, 100L})
        EXPECT_EQ(NVS::sortByForIconViewArrangeBy(i), TSortBy('none'));
    // A key that is not in the table goes to 4, the index of 'dnam'. A zero key goes there too and
    // is not taken for 'none', which would answer 0.
    EXPECT_EQ(NVS::iconViewArrangeByForSortBy('ubqt'), 4);
    EXPECT_EQ(NVS::iconViewArrangeByForSortBy(0), 4);
    for (TSortBy key : {TSortBy('grid'), TSortBy('mdSi')})
        EXPECT_EQ(NVS::sortByForIconViewArrangeBy(NVS::iconViewArrangeByForSortBy(key)), key);
}

// The column view's table has no 'none' or 'grid', so its nine keys are all different and each
// index survives the round trip.
TEST(ArrangementIndexes, ColumnIndexesBothWays) {
    const TSortBy keys[] = {'dnam', 'modd', 'ascd', 'ludt', 'pAdd', 'logs', 'kipl', 'ftat', 'mdSi'};
    for (long i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(NVS::sortByForColumnViewArrangeBy(i), keys[i]);
        EXPECT_EQ(NVS::columnViewArrangeByForSortBy(keys[i]), i);
    }
    // Out of range indexes fall back to 'dnam' here, where the icon view answers 'none'. Keys
    // foreign to this table likewise go to 0, the index of 'dnam'.
    for (long i : {-3L, 9L})
        EXPECT_EQ(NVS::sortByForColumnViewArrangeBy(i), TSortBy('dnam'));
    EXPECT_EQ(NVS::columnViewArrangeByForSortBy('grid'), 0);
    EXPECT_EQ(NVS::columnViewArrangeByForSortBy('none'), 0);
}

// Copies the characters into a std::string, so comparisons are by content and not by pointer. A
// null identifier becomes an empty string, which fails against "name" instead of crashing.
std::string Text(KFStringRef s) {
    return s ? static_cast<const QOString*>(s)->UTF8String() : "";
}

TEST(ArrangementIndexes, ListColumnIdentifiersOfProperties) {
    const std::string name = Text(SortByToIdentifier('dnam', 'dnam'));
    const std::string size = Text(SortByToIdentifier('logs', 'dnam'));
    EXPECT_EQ(name, "name");
    // Property codes without a column of their own, even the made-up 'zzzz', fall back to the name
    // column.
    for (uint32_t code : {uint32_t('FSE='), uint32_t('icon'), uint32_t('ishp'), uint32_t('lsed'),
                          uint32_t('lsme'), uint32_t('pnam'), uint32_t('zzzz')}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Text(NVS::listViewColumnIdentifierForProperty(code)), name);
    }
    EXPECT_EQ(Text(NVS::listViewColumnIdentifierForProperty(0)), "none"); // 0 is the key 'none'
    // Both codes land on the column that the sort key 'logs' has, so two properties share one
    // identifier.
    EXPECT_EQ(Text(NVS::listViewColumnIdentifierForProperty('inpr')), size);
    EXPECT_EQ(Text(NVS::listViewColumnIdentifierForProperty('phys')), size);
    EXPECT_EQ(Text(NVS::listViewColumnIdentifierForProperty('modd')),
              Text(SortByToIdentifier('modd', 'dnam')));
}

class IconSizeSlider : public ::testing::Test {
protected:
    TQORef<RV_TIconSizeSliderValueTransformer> fT =
        TAutoRef<RV_TIconSizeSliderValueTransformer*,
                 ObjectRetainReleasePolicy<RV_TIconSizeSliderValueTransformer*>>(
            new RV_TIconSizeSliderValueTransformer);
    // Declared after the transformer and so destroyed before it: autoreleased numbers drain while
    // the transformer is still alive.
    QOAutoreleasePool fPool;
};

TEST_F(IconSizeSlider, ClassAnswersNumbersBothWays) {
    const QOValueTransformerClass* cls = fT->transformerClass();
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->transformedValueClass(), QONumber::Class());
    EXPECT_TRUE(cls->allowsReverseTransformation());
    EXPECT_EQ(fT->transformedValue(nullptr), nullptr);
    EXPECT_EQ(fT->reverseTransformedValue(nullptr), nullptr);
}

// Up to 128 the position is (size - 16) / 2, so 64 gives 24. Above 128 another curve takes over
// and ends at 512 on 112. The two do not join: 128 gives 56, but 129 drops to 54.356.
TEST_F(IconSizeSlider, SizesToPositionsAndBack) {
    struct Row {
        unsigned long size;
        double position;
    };
    for (Row r : {Row{16, 0}, Row{32, 8}, Row{64, 24}, Row{128, 56}, Row{129, 54.356}, Row{256, 81.691},
                  Row{512, 112}}) {
        SCOPED_TRACE(r.size);
        // The tolerance is there because the expected positions are rounded to three decimals.
        EXPECT_NEAR(fT->transformedFloatValue(r.size), r.position, 0.001);
    }
    // Here the position is the input and the size the expected result. In the linear part the size
    // is 16 + 2 * position, so 10 gives 36. The sizes are whole numbers, which allows the stricter
    // comparison.
    for (Row r :
         {Row{16, 0}, Row{36, 10}, Row{64, 24}, Row{128, 56}, Row{140, 57}, Row{244, 80}, Row{512, 112}}) {
        SCOPED_TRACE(r.position);
        EXPECT_DOUBLE_EQ(fT->reverseTransformedFloatValue((unsigned long)r.position), double(r.size));
    }
    // Sizes just above the linear part sit below its end.
    for (unsigned long size = 129; size <= 134; ++size)
        EXPECT_LT(fT->transformedFloatValue(size), 56);
    // Fractions are truncated first, and the results are double numbers.
    auto* forward = static_cast<QONumber*>(fT->transformedValue(QONumber::numberWithDouble(63.9)));
    // 63.9 is cut to 63, and (63 - 16) / 2 is 23.5; without the cut it would be 23.95.
    EXPECT_DOUBLE_EQ(forward->doubleValue(), 23.5);
    auto* back = static_cast<QONumber*>(fT->reverseTransformedValue(QONumber::numberWithDouble(57.9)));
    // 57.9 is cut to 57, which gives 140 as in the table above.
    EXPECT_DOUBLE_EQ(back->doubleValue(), 140);
}

TEST_F(IconSizeSlider, CadenceSteps) {
    struct Row {
        double from, up, down;
    };
    for (Row r : {Row{64, 96, 48}, Row{70, 96, 64}, Row{64.5, 96, 64}, Row{512, 512, 256}, Row{600, 512, 512},
                  Row{10, 16, 16}, Row{16, 24, 16}}) {
        SCOPED_TRACE(r.from);
        EXPECT_EQ(fT->increase(r.from), r.up);
        EXPECT_EQ(fT->decrease(r.from), r.down);
    }
    // A narrower range also limits the steps. A size already outside it is pulled to the nearest
    // end even against the direction asked for: decreasing from 16 gives 32. The fixture is built
    // anew for each test, so the range does not carry over.
    fT->setIconSizeMin_max(32, 128);
    EXPECT_EQ(fT->increase(100), 128);
    EXPECT_EQ(fT->decrease(40), 32);
    EXPECT_EQ(fT->increase(128), 128);
    EXPECT_EQ(fT->decrease(16), 32);
}

// A binding through the registry reads the slider position and writes the size back.
TEST_F(IconSizeSlider, RegisteredByNameForBindings) {
    QOValueTransformer::setValueTransformer_forName(fT.get(), QOSTR("appCentric_IconSizeSlider"));
    QOValueTransformer* t = QOValueTransformer::valueTransformerForName(QOSTR("appCentric_IconSizeSlider"));
    // Stops the test here on a failed lookup, because the next lines dereference the result.
    ASSERT_EQ(t, fT.get());
    EXPECT_DOUBLE_EQ(static_cast<QONumber*>(t->transformedValue(QONumber::numberWithInt(128)))->doubleValue(),
                     56);
    EXPECT_DOUBLE_EQ(
        static_cast<QONumber*>(t->reverseTransformedValue(QONumber::numberWithInt(57)))->doubleValue(), 140);
    // The registry is reached through static calls and outlives the fixture, so the entry is
    // replaced before the fixture lets its transformer go.
    QOValueTransformer::setValueTransformer_forName(nullptr, QOSTR("appCentric_IconSizeSlider"));
}

} // namespace
