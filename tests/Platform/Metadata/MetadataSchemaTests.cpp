// The metadata schema: attribute facts and names, content-type attribute arrays, and the settings
// tests put in their place.
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDSchema.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the schema's answers for attributes and content types, first as the table gives them and
// then with settings that replace entries of it. FactsOf, DisplayName and Names turn the copied
// objects into plain numbers and strings, with -1 or "(none)" where the schema answers null, so a
// test can compare a missing answer like any other. Settings and request counts outlive a single
// call and are shared by the tests, so the fixture resets them before and after each one. A test
// that changes them may therefore leave them as they are.
class MetadataSchemaTest : public ::testing::Test {
protected:
    void SetUp() override { MDSchemaResetForTesting(); }
    void TearDown() override { MDSchemaResetForTesting(); }
};

// The facts of an attribute: its type id and multi-valued mark, or -1 for an unknown attribute.
struct Facts {
    long type = -1;
    bool multiValued = false;
};

// The copy is adopted, so the strong pointer owns it and releases it on return, and only plain
// values leave the function. The const_cast is there because the pointer's type is not const.
Facts FactsOf(KFStringRef name) {
    QOStrong<QODictionary> facts = QOStrong<QODictionary>::Adopt(
        const_cast<QODictionary*>(MDSchemaCopyMetaAttributesForAttribute(name)));
    Facts result;
    if (!facts) return result;
    auto* type = static_cast<QONumber*>(facts->objectForKey(kMDAttributeType));
    // A known attribute whose facts lack a type gives -2, apart from the -1 of an unknown one. A
    // check for >= 0 refuses both, a check against -1 only the unknown attribute.
    result.type = type ? type->integerValue() : -2;
    auto* multi = static_cast<QONumber*>(facts->objectForKey(kMDAttributeMultiValued));
    // The mark counts only when it is a real boolean object: a plain number 1 stored under the key
    // would read as false here and fail the case of kMDItemAuthors.
    result.multiValued = multi && multi->isKindOfClass(QOBoolean::Class()) && multi->boolValue();
    return result;
}

// An empty name stays an empty string and differs from "(none)", which stands for a null answer.
std::string DisplayName(KFStringRef name) {
    QOStrong<QOString> text =
        QOStrong<QOString>::Adopt(const_cast<QOString*>(MDSchemaCopyDisplayNameForAttribute(name)));
    return text ? text->utf8() : std::string("(none)");
}

// A null dictionary and a missing key both give the single entry "(none)", while an array without
// elements gives an empty vector. The array is borrowed from the dictionary, so it is not adopted.
std::vector<std::string> Names(const QODictionary* attributes, KFStringRef key) {
    std::vector<std::string> names;
    auto* array = attributes ? static_cast<QOArray*>(attributes->objectForKey(key)) : nullptr;
    if (!array) return {"(none)"};
    for (QOObject* name : *array)
        names.push_back(static_cast<QOString*>(name)->utf8());
    return names;
}

TEST_F(MetadataSchemaTest, AttributesHaveAValueTypeAMultiValuedMarkAndAName) {
    const struct {
        KFStringRef name;
        long type;
        bool multiValued;
        const char* displayName;
    } cases[] = {
        {kMDItemPixelHeight, static_cast<long>(KFNumberGetTypeID()), false, "Pixel Height"},
        {kMDItemContentCreationDate, static_cast<long>(KFDateGetTypeID()), false, "Created"},
        {kMDItemFlashOnOff, static_cast<long>(KFBooleanGetTypeID()), false, "Flash"},
        {kMDItemAuthors, static_cast<long>(KFStringGetTypeID()), true, "Authors"},
        {kMDItemTitle, static_cast<long>(KFStringGetTypeID()), false, "Title"},
        // The attributes the library makes of two others are not the schema's.
        {KFSTR("kMDItemPixelDimensions"), -1, false, "(none)"},
        {KFSTR("kMDItemGPSCoordinates"), -1, false, "(none)"},
        {KFSTR("kMDItemNoSuchThing"), -1, false, "(none)"},
    };
    for (const auto& c : cases) {
        const Facts facts = FactsOf(c.name);
        EXPECT_EQ(facts.type, c.type) << c.name->utf8();
        EXPECT_EQ(facts.multiValued, c.multiValued) << c.name->utf8();
        EXPECT_EQ(DisplayName(c.name), c.displayName) << c.name->utf8();
    }
    EXPECT_EQ(MDSchemaCopyMetaAttributesForAttribute(nullptr), nullptr);
    EXPECT_EQ(MDSchemaCopyDisplayNameForAttribute(nullptr), nullptr);
}

TEST_F(MetadataSchemaTest, ContentTypesListTheirShownAndPreviewAttributesInOrder) {
    QOStrong<QODictionary> image = QOStrong<QODictionary>::Adopt(
        const_cast<QODictionary*>(MDSchemaCopyAttributesForContentType(KFSTR("public.image"))));
    ASSERT_TRUE(image);
    const std::vector<std::string> display = Names(image.get(), kMDAttributeDisplayValues);
    // Gives the index of a name, or display.size() when it is not listed.
    const auto at = [&](const char* name) {
        return std::find(display.begin(), display.end(), name) - display.begin();
    };
    // An unlisted width would get the largest possible index and fail here. An unlisted height
    // would pass: in a list of 5 with the width at 0, 0 < 5 holds. The next check catches that
    // case, since 5 < 5 does not.
    EXPECT_LT(at("kMDItemPixelWidth"), at("kMDItemPixelHeight"));
    EXPECT_LT(at("kMDItemPixelHeight"), static_cast<long>(display.size()));
    const std::vector<std::string> preview = Names(image.get(), kMDAttributePreviewValues);
    EXPECT_NE(std::find(preview.begin(), preview.end(), "kMDItemPixelHeight"), preview.end());
    // Every attribute a type lists is one the schema knows.
    for (const char* type :
         {"public.item", "public.image", "public.jpeg", "public.audio", "public.movie", "com.adobe.pdf",
          "com.meridane.application", "public.folder", "public.text", "public.email-message"}) {
        QOStrong<QODictionary> attributes = QOStrong<QODictionary>::Adopt(const_cast<QODictionary*>(
            MDSchemaCopyAttributesForContentType(QOString::stringWithUTF8String(type))));
        ASSERT_TRUE(attributes) << type;
        // Both arrays have to exist for each type: a missing one makes Names answer "(none)",
        // which is then looked up as an attribute and fails with -1.
        for (KFStringRef key : {kMDAttributeDisplayValues, kMDAttributePreviewValues})
            for (const std::string& name : Names(attributes.get(), key))
                EXPECT_GE(FactsOf(QOString::stringWithUTF8String(name.c_str())).type, 0)
                    << type << " " << name;
    }
    EXPECT_EQ(MDSchemaCopyAttributesForContentType(KFSTR("public.no-such-type")), nullptr);
}

TEST_F(MetadataSchemaTest, TestSettingsReplaceTheTableUntilTheResetAndRequestsAreCounted) {
    // A setting can add an attribute that the table does not have; the first test shows this one
    // as unknown.
    MDSchemaSetAttributeForTesting(KFSTR("kMDItemPixelDimensions"), KFNumberGetTypeID(), false,
                                   KFSTR("Dimensions"));
    // Type id 0 takes the attribute out, so that it answers like an unknown one although the table
    // lists it.
    MDSchemaSetAttributeForTesting(kMDItemTitle, 0, false, nullptr);
    // The setting replaces the whole entry and is not merged with it: without a name given, the
    // table's "Authors" is gone too, while the type and the mark are those passed here.
    MDSchemaSetAttributeForTesting(kMDItemAuthors, KFStringGetTypeID(), true, nullptr);
    EXPECT_EQ(FactsOf(KFSTR("kMDItemPixelDimensions")).type, static_cast<long>(KFNumberGetTypeID()));
    EXPECT_EQ(DisplayName(KFSTR("kMDItemPixelDimensions")), "Dimensions");
    EXPECT_EQ(FactsOf(kMDItemTitle).type, -1);
    EXPECT_EQ(DisplayName(kMDItemAuthors), "(none)");
    EXPECT_TRUE(FactsOf(kMDItemAuthors).multiValued);

    QOArray* display = QOArray::arrayWithObjects({kMDItemPixelWidth, kMDItemPixelHeight});
    // The null preview array leaves its key out of the answer, which Names shows as "(none)". With
    // both arrays null, as in the next call, the content type itself becomes unknown.
    MDSchemaSetContentTypeForTesting(KFSTR("public.test-image"), display, nullptr);
    MDSchemaSetContentTypeForTesting(KFSTR("public.image"), nullptr, nullptr);
    QOStrong<QODictionary> test = QOStrong<QODictionary>::Adopt(
        const_cast<QODictionary*>(MDSchemaCopyAttributesForContentType(KFSTR("public.test-image"))));
    EXPECT_EQ(Names(test.get(), kMDAttributeDisplayValues),
              (std::vector<std::string>{"kMDItemPixelWidth", "kMDItemPixelHeight"}));
    EXPECT_EQ(Names(test.get(), kMDAttributePreviewValues), std::vector<std::string>{"(none)"});
    EXPECT_EQ(MDSchemaCopyAttributesForContentType(KFSTR("public.image")), nullptr);
    // Each count is 1 from the one copy made above. The request for public.image counts although
    // it was answered with null.
    EXPECT_EQ(MDSchemaContentTypeRequestCountForTesting(KFSTR("public.test-image")), 1u);
    EXPECT_EQ(MDSchemaContentTypeRequestCountForTesting(KFSTR("public.image")), 1u);

    MDSchemaResetForTesting();
    // Read before the copy further down, which would raise the count to 1 again.
    EXPECT_EQ(MDSchemaContentTypeRequestCountForTesting(KFSTR("public.image")), 0u);
    // The reset works both ways: entries taken out or replaced come back from the table, and added
    // ones disappear.
    EXPECT_EQ(FactsOf(kMDItemTitle).type, static_cast<long>(KFStringGetTypeID()));
    EXPECT_EQ(DisplayName(KFSTR("kMDItemPixelDimensions")), "(none)");
    EXPECT_EQ(MDSchemaCopyAttributesForContentType(KFSTR("public.test-image")), nullptr);
    QOStrong<QODictionary> image = QOStrong<QODictionary>::Adopt(
        const_cast<QODictionary*>(MDSchemaCopyAttributesForContentType(KFSTR("public.image"))));
    EXPECT_TRUE(image);
}

} // namespace

// Every attribute the schema knows, in the table's order, each with its facts; descriptions of
// known attributes only; the texts' dictionary keyed by exactly those names.
TEST_F(MetadataSchemaTest, TheWholeSchemaListsItsAttributesWithTheirTexts) {
    QOStrong<QOArray> all = QOStrong<QOArray>::Adopt(const_cast<QOArray*>(MDSchemaCopyAllAttributes()));
    ASSERT_TRUE(all);
    // A lower bound lets the table grow, and keeps the loop below from passing on a nearly empty
    // list.
    ASSERT_GT(all->count(), 60u);
    EXPECT_TRUE(static_cast<QOString*>(all->objectAtIndex(0))->isEqualToString(kMDItemContentCreationDate));
    QOStrong<QODictionary> strings =
        QOStrong<QODictionary>::Adopt(const_cast<QODictionary*>(_MDSchemaCopyAllStringsFiles()));
    ASSERT_TRUE(strings);
    // Equal counts, together with the lookup of each name below, prove that the keys are exactly
    // the listed names: a surplus key or a name listed twice would make the counts differ.
    EXPECT_EQ(strings->count(), all->count());
    for (QOObject* name : *all) {
        auto* attribute = static_cast<QOString*>(name);
        EXPECT_NE(FactsOf(attribute).type, -1) << attribute->utf8();
        auto* shown = static_cast<QOString*>(strings->objectForKey(attribute));
        // Asserted, since the next line reads through the pointer.
        ASSERT_TRUE(shown) << attribute->utf8();
        // An attribute without a display name has an empty text in the dictionary, where the
        // single lookup answers null. The "(none)" of DisplayName is therefore turned into ""
        // before the comparison.
        EXPECT_EQ(shown->utf8(), DisplayName(attribute) == "(none)" ? "" : DisplayName(attribute));
    }
    EXPECT_EQ(strings->objectForKey(KFSTR("kMDItemNoSuchThing")), nullptr);

    QOStrong<QOString> description = QOStrong<QOString>::Adopt(
        const_cast<QOString*>(MDSchemaCopyDisplayDescriptionForAttribute(kMDItemPixelWidth)));
    ASSERT_TRUE(description);
    EXPECT_EQ(description->utf8(), "The width of the image in pixels");
    EXPECT_EQ(MDSchemaCopyDisplayDescriptionForAttribute(KFSTR("kMDItemNoSuchThing")), nullptr);
    EXPECT_EQ(MDSchemaCopyDisplayDescriptionForAttribute(KFSTR("kMDItemPixelDimensions")), nullptr);
    EXPECT_EQ(MDSchemaCopyDisplayDescriptionForAttribute(nullptr), nullptr);
}
