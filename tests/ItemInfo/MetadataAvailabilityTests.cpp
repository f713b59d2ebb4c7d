// Which metadata attributes a preview offers: groups of a base kind, the dynamic group of a content
// type, substitutions, the attribute never offered, and how often the schema is read. The schema's
// answers are set by each test.
#include "ItemInfo/TBaseFormatter.h"
#include "ItemInfo/TMetadataAvailability.h"
#include "ItemInfo/UGlimraAttribute.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDSchema.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The formatter is set up once for the suite, while the schema is reset around each test. The
// request counts checked for equality with 1 depend on that, since several tests register and read
// the same content types.
class MetadataAvailabilityTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitializeFormatter(); }
    static void TearDownTestSuite() { FinalizeFormatter(); }
    // Resetting before the test as well as after it means that answers left behind by other code
    // in the same process can't leak in.
    void SetUp() override { MDSchemaResetForTesting(); }
    void TearDown() override { MDSchemaResetForTesting(); }
};

// The names are copied into a vector because the array factory takes a pointer to adjacent object
// pointers and a count, which a list of string references doesn't supply by itself.
QOArray* Names(std::initializer_list<KFStringRef> names) {
    std::vector<const QOObject*> objects(names.begin(), names.end());
    return QOArray::arrayWithObjects_count(objects.data(), objects.size());
}

// "name" or "name*" (shown by default) for each attribute of a group.
std::vector<std::string> Listed(const TMetadataGroup& group) {
    // The order of the group is kept, so comparing with a literal list checks the position of each
    // attribute as well as its presence.
    std::vector<std::string> out;
    for (const TMetadataAttribute& a : group.Attributes())
        out.push_back(std::string(a.Attribute().c_str()) + (a.fShownByDefault ? "*" : ""));
    return out;
}

// The schema names five attributes here, yet the fixed groups also list attributes it never
// mentions. A fixed group's content therefore doesn't depend on what the schema returns for the
// kind.
TEST_F(MetadataAvailabilityTest, TheImageKindOffersExactlyItsFixedGroups) {
    QOAutoreleasePool pool;
    MDSchemaSetContentTypeForTesting(
        KFSTR("public.image"),
        Names({kMDItemPixelWidth, kMDItemPixelHeight, kMDItemAperture, kMDItemTitle, kMDItemColorSpace}),
        Names({kMDItemAperture, kMDItemColorSpace}));
    TMetadataAvailability availability;
    std::shared_ptr<const TItemBaseMetadata> image = availability.BaseItemMetadata(0);
    ASSERT_EQ(image->fGroups.size(), 3u);
    // The two dimension attributes carry the star although neither they nor their heights are in
    // the preview list passed above, so that list is not the only source of the default for a
    // fixed group.
    EXPECT_EQ(Listed(image->fGroups[0]),
              (std::vector<std::string>{"kMDItemContentCreationDate", "kMDItemPixelDimensions*",
                                        "kMDItemResolutionDimensions*", "kMDItemColorSpace*",
                                        "kMDItemProfileName"}));
    EXPECT_EQ(image->fGroups[1].Attributes().size(), 14u);
    EXPECT_EQ(Listed(image->fGroups[1])[3], "kMDItemAperture*");
    EXPECT_EQ(Listed(image->fGroups[2]), std::vector<std::string>{"kMDItemGPSCoordinates"});
    // The title fits none of the three groups: it only becomes known.
    EXPECT_TRUE(image->fKnownAttributes.count(TString(kMDItemTitle)));
    // Asking again returns the same object, not an equal copy. That is why the schema count on the
    // next line stays at 1.
    EXPECT_EQ(availability.BaseItemMetadata(0).get(), image.get());
    EXPECT_EQ(MDSchemaContentTypeRequestCountForTesting(KFSTR("public.image")), 1u);
}

// Seven names go in and three come out. The title appears twice but is listed at its first place;
// the width vanishes; the height turns into the pixel dimensions and keeps its place between title
// and authors; the date and the nameless attribute are left out.
TEST_F(MetadataAvailabilityTest, TheGeneralGroupTakesTheSchemasAttributesWithSubstitutions) {
    QOAutoreleasePool pool;
    MDSchemaSetContentTypeForTesting(
        KFSTR("public.item"),
        Names({kMDItemTitle, kMDItemPixelWidth, kMDItemPixelHeight, kMDItemLastUsedDate,
               KFSTR("rovanNoDisplayName"), kMDItemAuthors, kMDItemTitle}),
        Names({kMDItemPixelHeight}));
    TMetadataAvailability availability;
    std::shared_ptr<const TItemBaseMetadata> item = availability.BaseItemMetadata(18);
    ASSERT_EQ(item->fGroups.size(), 1u);
    EXPECT_EQ(item->fGroups[0].Type(), 3u);
    // Width dropped, height replaced (shown by default as the height is a preview value), the
    // last-used date never offered, an attribute without a display name left out, repeats once.
    EXPECT_EQ(Listed(item->fGroups[0]),
              (std::vector<std::string>{"kMDItemTitle", "kMDItemPixelDimensions*", "kMDItemAuthors"}));
    // The last-used date is missing from the known attributes too, not just from the group.
    EXPECT_FALSE(item->fKnownAttributes.count(TString(kMDItemLastUsedDate)));
}

// The dynamic group is a difference: the type's attributes, after substitution and filtering,
// minus those its base kind already knows.
TEST_F(MetadataAvailabilityTest, AContentTypesDynamicGroupHoldsOnlyWhatItsKindLacks) {
    QOAutoreleasePool pool;
    // This gives the general kind the title and, through substitution of the height, the pixel
    // dimensions. Both are then withheld from the document's dynamic group.
    MDSchemaSetContentTypeForTesting(KFSTR("public.item"), Names({kMDItemTitle, kMDItemPixelHeight}),
                                     nullptr);
    // Of these seven names, title and pixel height are covered by the kind, the last-used date is
    // never offered, the page width is dropped, and the page height maps to page dimensions, which
    // has no schema entry yet. Authors and number of pages remain.
    MDSchemaSetContentTypeForTesting(
        KFSTR("public.test-document"),
        Names({kMDItemTitle, kMDItemAuthors, kMDItemLastUsedDate, kMDItemPageWidth, kMDItemPageHeight,
               kMDItemPixelHeight, kMDItemNumberOfPages}),
        Names({kMDItemAuthors}));
    TMetadataAvailability availability;
    std::shared_ptr<const TItemMetadata> document =
        availability.ItemMetadata(TString("public.test-document"));
    ASSERT_TRUE(document->fDynamicGroup);
    EXPECT_EQ(document->fDynamicGroup->Type(), 4u);
    // A replacement is placed only when the schema names it; nothing is shown by default.
    EXPECT_EQ(Listed(*document->fDynamicGroup),
              (std::vector<std::string>{"kMDItemAuthors", "kMDItemNumberOfPages"}));
    // The type shares the kind's object by pointer, so a kind's groups exist once for all types
    // that refer to it.
    EXPECT_EQ(document->fBaseMetadata.get(), availability.BaseItemMetadata(18).get());

    // Once the schema has an entry for the page dimensions, the replacement appears where the page
    // height stood, between authors and number of pages.
    MDSchemaSetAttributeForTesting(kMDItemPageDimensions, KFNumberGetTypeID(), false, KFSTR("Page Size"));
    // A second object is needed because the first one keeps what it has read for a type and would
    // go on returning the group without the page dimensions.
    TMetadataAvailability named;
    EXPECT_EQ(Listed(*named.ItemMetadata(TString("public.test-document"))->fDynamicGroup),
              (std::vector<std::string>{"kMDItemAuthors", "kMDItemPageDimensions", "kMDItemNumberOfPages"}));
}

TEST_F(MetadataAvailabilityTest, TheSchemaIsReadOncePerKindAndOncePerTypeWithoutExtras) {
    QOAutoreleasePool pool;
    MDSchemaSetContentTypeForTesting(KFSTR("public.item"), Names({kMDItemTitle}), nullptr);
    MDSchemaSetContentTypeForTesting(KFSTR("public.test-plain"), Names({kMDItemTitle}), nullptr);
    TMetadataAvailability availability;
    // Repeating the three lookups is what gives the counts below their meaning: without caching
    // each would be at least 3.
    for (int i = 0; i < 3; ++i) {
        std::shared_ptr<const TItemMetadata> plain = availability.ItemMetadata(TString("public.test-plain"));
        EXPECT_FALSE(plain->fDynamicGroup);
        EXPECT_FALSE(availability.ItemMetadata(TString("public.item"))->fDynamicGroup);
        // A type the schema does not know has no dynamic group either.
        EXPECT_FALSE(availability.ItemMetadata(TString("public.test-unknown"))->fDynamicGroup);
    }
    EXPECT_EQ(MDSchemaContentTypeRequestCountForTesting(KFSTR("public.test-plain")), 1u);
    // A type without an answer is remembered as well, so a miss doesn't cause a new schema request
    // on each lookup.
    EXPECT_EQ(MDSchemaContentTypeRequestCountForTesting(KFSTR("public.test-unknown")), 1u);
    // This type is read both as the base kind and as a content type in its own right, and both
    // uses share one request.
    EXPECT_EQ(MDSchemaContentTypeRequestCountForTesting(KFSTR("public.item")), 1u);
}

TEST_F(MetadataAvailabilityTest, KindsGroupsAndDynamicGroupsFromKeys) {
    QOAutoreleasePool pool;
    EXPECT_EQ(std::string(TMetadataAvailability::BaseUTIForType(0).c_str()), "public.image");
    EXPECT_EQ(std::string(TMetadataAvailability::BaseUTIForType(14).c_str()), "public.font");
    EXPECT_EQ(std::string(TMetadataAvailability::BaseUTIForType(18).c_str()), "public.item");
    // Kind 19 is past the last one with a content type and gives an empty string instead of
    // failing.
    EXPECT_EQ(TMetadataAvailability::BaseUTIForType(19).Length(), 0);
    EXPECT_EQ(TMetadataAvailability::GroupsForBaseType(0), (std::vector<TMetadataGroupType>{0, 1, 2}));
    EXPECT_EQ(TMetadataAvailability::GroupsForBaseType(13), std::vector<TMetadataGroupType>{3});

    // Groups 3 and 4 accept any name, even one the schema has never heard of; the fixed groups
    // below accept only their own attributes.
    EXPECT_TRUE(TMetadataGroup::IsValidGroupTypeForAttribute(3, TString("anything")));
    EXPECT_TRUE(TMetadataGroup::IsValidGroupTypeForAttribute(4, TString("anything")));
    EXPECT_TRUE(TMetadataGroup::IsValidGroupTypeForAttribute(0, TString(kMDItemColorSpace)));
    EXPECT_FALSE(TMetadataGroup::IsValidGroupTypeForAttribute(0, TString(kMDItemAperture)));
    EXPECT_TRUE(TMetadataGroup::IsValidGroupTypeForAttribute(2, TString(kMDItemGPSCoordinates)));

    EXPECT_FALSE(TMetadataAvailability::IsValidAttribute(TString(kMDItemLastUsedDate)));
    EXPECT_TRUE(TMetadataAvailability::IsValidAttribute(TString(kMDItemAuthors)));
    // The pixel dimensions fail this check although groups offer them in place of the height, so
    // validity has to be asked of the schema's name, not of its replacement.
    EXPECT_FALSE(TMetadataAvailability::IsValidAttribute(TString(kMDItemPixelDimensions)));

    const TMetadataGroup empty = TMetadataGroup::DynamicGroupForKeys(QOArray::array());
    EXPECT_EQ(empty.Type(), 4u);
    EXPECT_TRUE(empty.Attributes().empty());
    // A null key array is treated like an empty one: a group of type 4 without attributes.
    EXPECT_TRUE(TMetadataGroup::DynamicGroupForKeys(nullptr).Attributes().empty());
    EXPECT_EQ(Listed(TMetadataGroup::DynamicGroupForKeys(
                  Names({kMDItemTempo, KFSTR("rovanNoSuchKey"), kMDItemLastUsedDate, kMDItemAlbum}))),
              (std::vector<std::string>{"kMDItemTempo", "kMDItemAlbum"}));

    EXPECT_EQ(std::string(TMetadataGroup(3).DisplayName(13).c_str()), "General");
    EXPECT_EQ(TMetadataGroup(1).DisplayName(0), LocalizedStringOrKey(KFSTR("PV52")));
}

} // namespace

namespace {

TEST_F(MetadataAvailabilityTest, ContentTypesBelongToTheFirstKindTheyConformTo) {
    QOAutoreleasePool pool;
    TMetadataAvailability availability;
    struct Case {
        const char* contentType;
        TBaseIdentifierType kind;
    };
    // The order in which kinds are tried matters for types that conform to several of them. Types
    // that fit no kind, and the empty identifier, give kBaseTypeNone.
    const Case cases[] = {
        {"public.jpeg", kBaseTypeImage},
        {"public.png", kBaseTypeImage},
        {"com.adobe.pdf", kBaseTypePDF},
        {"com.meridane.application-file", kBaseTypeApplication},
        // HTML is tried before text, a folder before a volume.
        {"public.html", kBaseTypeHTML},
        {"public.plain-text", kBaseTypeText},
        {"public.volume", kBaseTypeFolder},
        {"public.folder", kBaseTypeFolder},
        {"public.zip-archive", kBaseTypeArchive},
        {"public.email-message", kBaseTypeEmail},
        {"public.data", kBaseTypeNone},
        {"dyn.e7a7a7", kBaseTypeNone},
        {"", kBaseTypeNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType);
        EXPECT_EQ(availability.BaseTypeForIdentifier(TString(c.contentType)), c.kind);
    }
}

// The JPEG type names the pixel width, which has no replacement, and the aperture, which is in the
// kind's second group. Nothing is left over to fill a dynamic group.
TEST_F(MetadataAvailabilityTest, AnImageTypeSharesTheImageKindsGroups) {
    QOAutoreleasePool pool;
    MDSchemaSetContentTypeForTesting(KFSTR("public.image"), Names({kMDItemPixelWidth, kMDItemAperture}),
                                     Names({kMDItemAperture}));
    MDSchemaSetContentTypeForTesting(KFSTR("public.jpeg"), Names({kMDItemPixelWidth, kMDItemAperture}),
                                     nullptr);
    TMetadataAvailability availability;
    std::shared_ptr<const TItemMetadata> jpeg = availability.ItemMetadata(TString("public.jpeg"));
    EXPECT_EQ(jpeg->fBaseMetadata.get(), availability.BaseItemMetadata(kBaseTypeImage).get());
    EXPECT_EQ(jpeg->fBaseMetadata->fGroups.size(), 3u);
    // Everything the JPEG type names is known to its kind: no dynamic group.
    EXPECT_FALSE(jpeg->fDynamicGroup);
}

} // namespace
