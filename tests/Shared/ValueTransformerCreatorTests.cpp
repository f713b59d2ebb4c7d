/*
 * Looks up named value transformers in the process-wide registry and checks what they answer for
 * fitting values, for none, for the null placeholder and for objects of another kind. The names
 * are expected to be there before any test runs, so apart from the last test nothing here
 * registers them. That last test adds a name of its own and has to remove it again, because the
 * registry is shared by the whole process.
 */
#include "Shared/TValueTransformerCreator.h"

#include "ItemInfo/RV_TDateFormatter.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/TString.h"

#include <gtest/gtest.h>

namespace {

QOValueTransformer* Named(const char* name) {
    return QOValueTransformer::valueTransformerForName(QOString::stringWithUTF8String(name));
}

// The boolean a transformer answers: 1 true, 0 false, -1 not a boolean.
int BoolOf(QOObject* result) {
    // The kind is checked before the cast. The answer -1 matches neither 0 nor 1, so a missing
    // result or one of another kind fails the comparisons instead of passing for false.
    if (!result || !result->isKindOfClass(QOBoolean::Class())) return -1;
    return static_cast<QOBoolean*>(result)->value() ? 1 : 0;
}

TEST(TValueTransformerCreator, RegistersTheSevenNamesWhileTheLibraryLoads) {
    QOAutoreleasePool pool;
    struct Case {
        const char* name;
        QOClass* cls;
        QOClass* valueClass;
        bool reverse;
    } cases[] = {
        {"QOString_IsEmptyOrNil", RV_QOString_IsEmptyOrNilValueTransformer::Class(), QONumber::Class(),
         false},
        {"QOString_IsNotEmptyOrNil", RV_QOString_IsNotEmptyOrNilValueTransformer::Class(), QONumber::Class(),
         false},
        {"QOArray_IsEmptyOrNil", RV_QOArray_IsEmptyOrNilValueTransformer::Class(), QONumber::Class(), false},
        {"QOArray_IsNotEmptyOrNil", RV_QOArray_IsNotEmptyOrNilValueTransformer::Class(), QONumber::Class(),
         false},
        {"QODateToQOString_RelativeMediumDateTime",
         RV_QODateToQOString_RelativeMediumDateTime_Transformer::Class(), QOString::Class(), false},
        {"QODateToQOString_RelativeFullDateTime",
         RV_QODateToQOString_RelativeFullDateTime_Transformer::Class(), QOString::Class(), false},
        {"Rovan_TGroupHeaderTextSize", RV_TGroupHeaderTextSizeTransformer::Class(), QOObject::Class(), true},
    };
    for (const Case& c : cases) {
        QOValueTransformer* t = Named(c.name);
        ASSERT_NE(t, nullptr) << c.name;
        // Tests for the exact class; an instance of a subclass would not pass.
        EXPECT_TRUE(t->isMemberOfClass(c.cls)) << c.name;
        EXPECT_EQ(t->transformerClass()->transformedValueClass(), c.valueClass) << c.name;
        EXPECT_EQ(t->transformerClass()->allowsReverseTransformation(), c.reverse) << c.name;
    }
}

TEST(TValueTransformerCreator, EmptinessTestsKindTestTheValue) {
    QOAutoreleasePool pool;
    QOObject* empty = QOString::stringWithUTF8String("");
    QOObject* letter = QOString::stringWithUTF8String("a");
    QOObject* noElements = QOArray::array();
    QOObject* oneElement = QOArray::arrayWithObject(letter);
    QOObject* number = QONumber::numberWithInt(3);
    QOObject* placeholder = QONull::null();
    // Each pair of transformers looks at one kind only, and anything else counts as empty. The
    // letter "a" is therefore a non-empty string but an empty array, and an array with one element
    // is the reverse.
    struct Case {
        const char* what;
        QOObject* value;
        int stringEmpty;
        int arrayEmpty;
    } cases[] = {
        {"none", nullptr, 1, 1},
        {"null placeholder", placeholder, 1, 1},
        {"empty string", empty, 1, 1},
        {"one letter", letter, 0, 1},
        {"empty array", noElements, 1, 1},
        {"one element", oneElement, 1, 0},
        // Another kind counts as none, as the placeholder does.
        {"a number", number, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoolOf(Named("QOString_IsEmptyOrNil")->transformedValue(c.value)), c.stringEmpty) << c.what;
        // The negated transformer must give the exact opposite in every row, so its expected value
        // is derived: 1 - 1 = 0 for the empty string.
        EXPECT_EQ(BoolOf(Named("QOString_IsNotEmptyOrNil")->transformedValue(c.value)), 1 - c.stringEmpty)
            << c.what;
        EXPECT_EQ(BoolOf(Named("QOArray_IsEmptyOrNil")->transformedValue(c.value)), c.arrayEmpty) << c.what;
        EXPECT_EQ(BoolOf(Named("QOArray_IsNotEmptyOrNil")->transformedValue(c.value)), 1 - c.arrayEmpty)
            << c.what;
    }
}

TEST(TValueTransformerCreator, DateTextsGiveNoneForNoneAndTheEmptyTextForAnythingButADate) {
    QOAutoreleasePool pool;
    // None of these is converted to a date: text that looks like one is not parsed, and the number
    // 0 is not taken as a time interval.
    QOObject* notDates[] = {QONull::null(), QOString::stringWithUTF8String("2024-01-01"),
                            QONumber::numberWithDouble(0), QOArray::array()};
    for (const char* name :
         {"QODateToQOString_RelativeMediumDateTime", "QODateToQOString_RelativeFullDateTime"}) {
        // No value stays no value, while the objects below, the null placeholder included, give an
        // empty string object.
        EXPECT_EQ(Named(name)->transformedValue(nullptr), nullptr) << name;
        for (QOObject* value : notDates) {
            QOObject* text = Named(name)->transformedValue(value);
            ASSERT_TRUE(text && text->isKindOfClass(QOString::Class())) << name;
            EXPECT_EQ(static_cast<QOString*>(text)->length(), 0u) << name;
        }
    }
}

TEST(TValueTransformerCreator, DateTextsAreTheRelativeMediumAndFullDateAndTime) {
    QOAutoreleasePool pool;
    // 2025-11-20 14:30 UTC, and a day of the week before now.
    for (QODate* date : {QODate::dateWithTimeIntervalSinceReferenceDate(785341800.0),
                         QODate::dateWithTimeIntervalSinceNow(-86400)}) {
        auto* medium =
            static_cast<QOString*>(Named("QODateToQOString_RelativeMediumDateTime")->transformedValue(date));
        auto* full =
            static_cast<QOString*>(Named("QODateToQOString_RelativeFullDateTime")->transformedValue(date));
        ASSERT_TRUE(medium && full);
        // The expected text is asked of the formatter at run time, since relative wording depends
        // on the current day and a fixed literal would stop matching.
        EXPECT_EQ(TString(medium), RV_TDateFormatter::relativeMediumDateTime(date));
        EXPECT_EQ(TString(full), RV_TDateFormatter::relativeFullDateTime(date));
        // Without this, two empty texts would compare equal and the checks above would pass.
        EXPECT_GT(medium->length(), 0u);
    }
}

TEST(TValueTransformerCreator, GroupHeaderTextSizeIsOneLess) {
    QOAutoreleasePool pool;
    // The input is read as an integer before 1 is taken off, so 13.7 becomes 13 and then 12.
    // Anything that is not a number counts as 0 and gives -1, still as a number object; the string
    // "13" is not parsed.
    struct Case {
        const char* what;
        QOObject* value;
        long result;
    } cases[] = {
        {"13", QONumber::numberWithInt(13), 12},
        {"13.7 by its integer value", QONumber::numberWithDouble(13.7), 12},
        {"a string", QOString::stringWithUTF8String("13"), -1},
        {"none", nullptr, -1},
        {"null placeholder", QONull::null(), -1},
    };
    for (const Case& c : cases) {
        QOObject* result = Named("Rovan_TGroupHeaderTextSize")->transformedValue(c.value);
        ASSERT_TRUE(result && result->isKindOfClass(QONumber::Class())) << c.what;
        EXPECT_EQ(static_cast<QONumber*>(result)->integerValue(), c.result) << c.what;
    }
}

TEST(TValueTransformerCreator, ANameAlreadyTakenKeepsItsTransformer) {
    QOAutoreleasePool pool;
    QOString* name = QOString::stringWithUTF8String("RovanTest_TakenName");
    auto* first = new RV_QOString_IsEmptyOrNilValueTransformer;
    auto* second = new RV_QOArray_IsEmptyOrNilValueTransformer;
    TValueTransformerCreator::Register(first, name);
    // Registering under a name in use must leave the first transformer in place and not replace
    // it.
    TValueTransformerCreator::Register(second, name);
    EXPECT_EQ(QOValueTransformer::valueTransformerForName(name), first);
    // Frees the name before the releases below, so the registry does not go on offering this
    // test's transformer to later tests.
    QOValueTransformer::setValueTransformer_forName(nullptr, name);
    first->release();
    second->release();
    // The library's own names were registered once, at load, and stay with their transformers.
    QOValueTransformer* before = Named("QOString_IsEmptyOrNil");
    // Constructing another creator must not swap the registered object, so the pointers are
    // compared.
    TValueTransformerCreator again;
    EXPECT_EQ(Named("QOString_IsEmptyOrNil"), before);
}

} // namespace
