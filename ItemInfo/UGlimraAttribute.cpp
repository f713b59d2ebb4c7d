/*
 * Answers questions about metadata attributes from fixed name sets and tables kept here and from
 * the schema's own dictionary. Each set or table is built on first use inside its accessor and
 * then only read. Questions about the kind of values go through SchemaKFType, which reads the
 * dictionary CopyMetaAttributes fetches anew on each call. The total, average and range tests
 * build on each other, so a name added to the totalled set becomes averageable and rangeable as
 * well.
 */
#include "ItemInfo/UGlimraAttribute.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDSchema.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOApplication.h"

#include <initializer_list>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

using TNameSet = std::unordered_set<TString>;

// Builds the set on the heap; the accessors below keep it in a static pointer and do not delete
// it, so no destructor runs at exit and a late caller still finds it. Names are copied into
// TString because lookups compare TString values.
const TNameSet* NewSet(std::initializer_list<KFStringRef> names) {
    auto* set = new TNameSet;
    for (KFStringRef name : names)
        set->insert(TString(name));
    return set;
}

bool In(const TNameSet& set, const TString& attribute) {
    return set.count(attribute) != 0;
}

const TNameSet& DimensionAttributes() {
    // A function-local static is initialized once even when several threads arrive together, which
    // the comparators' concurrent calls rely on. The other accessors use the same pattern.
    static const TNameSet* const sSet =
        NewSet({kMDItemResolutionDimensions, kMDItemPageDimensions, kMDItemPixelDimensions});
    return *sSet;
}

const TNameSet& MasterHeightAttributes() {
    static const TNameSet* const sSet =
        NewSet({kMDItemResolutionHeightDPI, kMDItemPageHeight, kMDItemPixelHeight});
    return *sSet;
}

const TNameSet& TotalledAttributes() {
    static const TNameSet* const sSet =
        NewSet({kMDItemDurationSeconds, kMDItemFSNodeCount, kMDItemFSSize, kMDItemLogicalSize,
                kMDItemPhysicalSize, kMDItemNumberOfPages, kMDItemPixelCount});
    return *sSet;
}

const TNameSet& AveragedAttributes() {
    static const TNameSet* const sSet =
        NewSet({kMDItemAltitude, kMDItemAperture, kMDItemAudioBitRate, kMDItemVideoBitRate,
                kMDItemTotalBitRate, kMDItemAudioSampleRate, kMDItemExposureTimeSeconds, kMDItemISOSpeed,
                kMDItemLatitude, kMDItemLongitude, kMDItemPageHeight, kMDItemPageWidth, kMDItemPixelHeight,
                kMDItemPixelWidth, kMDItemStarRating, kMDItemTempo, kMDItemFocalLength});
    return *sSet;
}

// Five of the seven totalled names; duration and pixel count can be totalled but do not prefer it.
const TNameSet& TotalPreferredAttributes() {
    static const TNameSet* const sSet = NewSet(
        {kMDItemNumberOfPages, kMDItemPhysicalSize, kMDItemLogicalSize, kMDItemFSNodeCount, kMDItemFSSize});
    return *sSet;
}

const TNameSet& RangedAttributes() {
    static const TNameSet* const sSet =
        NewSet({kMDItemRecordingYear, kMDItemFocalLength, kMDItemFNumber, kMDItemAudioTrackNumber});
    return *sSet;
}

// The browser's own display names, by the keys of their texts.
const std::unordered_map<TString, KFStringRef>& DisplayNameKeys() {
    static const auto* const sKeys = new std::unordered_map<TString, KFStringRef>{
        {TString(kMDItemPixelDimensions), KFSTR("IN_MD3")},
        {TString(kMDItemResolutionDimensions), KFSTR("IN_MD4")},
        {TString(kMDItemPageDimensions), KFSTR("IN_MD4")},
        {TString(kMDItemGPSCoordinates), KFSTR("PV5")},
    };
    return *sKeys;
}

struct Code {
    int value;
    KFStringRef key;
};

// The texts of coded values: EXIF's metering modes (nothing for 7 to 254) and exposure programs
// (nothing for 0), orientation, audio channels and white balance.
const std::unordered_map<TString, std::vector<Code>>& Enumerations() {
    // A code left out of a list has no text: metering mode 7 finds nothing, and
    // ValueAsStringDetails then writes the plain number.
    static const auto* const sCodes = new std::unordered_map<TString, std::vector<Code>>{
        {TString(kMDItemOrientation), {{0, KFSTR("SP51")}, {1, KFSTR("SP50")}}},
        {TString(kMDItemAudioChannelCount), {{1, KFSTR("SP60")}, {2, KFSTR("SP61")}}},
        {TString(kMDItemMeteringMode),
         {{0, KFSTR("SP70")},
          {1, KFSTR("SP72")},
          {2, KFSTR("SP73")},
          {3, KFSTR("SP74")},
          {4, KFSTR("SP75")},
          {5, KFSTR("SP76")},
          {6, KFSTR("SP77")},
          {255, KFSTR("SP78")}}},
        {TString(kMDItemWhiteBalance), {{0, KFSTR("SP100")}, {1, KFSTR("SP101")}}},
        {TString(kMDItemExposureProgram),
         {{1, KFSTR("SP90")},
          {2, KFSTR("SP91")},
          {3, KFSTR("SP92")},
          {4, KFSTR("SP93")},
          {5, KFSTR("SP94")},
          {6, KFSTR("SP95")},
          {7, KFSTR("SP96")},
          {8, KFSTR("SP97")}}},
    };
    return *sCodes;
}

} // namespace

TQORef<QODictionary> CopyMetaAttributes(const TString& attribute) {
    TAutoRef<KFDictionaryRef> facts(MDSchemaCopyMetaAttributesForAttribute(attribute));
    return TQORef<QODictionary>(const_cast<QODictionary*>(facts.get()));
}

long SchemaKFType(const TString& attribute) {
    const TQORef<QODictionary> facts = CopyMetaAttributes(attribute);
    // A missing dictionary, a missing type and a type that is not a number all come out as 0,
    // which matches none of the value kinds tested below.
    const auto* type = facts ? qo_cast<QONumber>(facts->objectForKey(kMDAttributeType)) : nullptr;
    return type ? type->integerValue() : 0;
}

TString UGlimraAttribute::SubstituteAttribute(const TString& attribute) {
    // An item's pixel width and height map to the empty string and kMDItemPixelDimensions, so the
    // pair takes one place; a caller has to expect the empty name.
    if (attribute == TString(kMDItemPixelWidth) || attribute == TString(kMDItemResolutionWidthDPI) ||
        attribute == TString(kMDItemPageWidth))
        return TString();
    if (attribute == TString(kMDItemPixelHeight)) return TString(kMDItemPixelDimensions);
    if (attribute == TString(kMDItemResolutionHeightDPI)) return TString(kMDItemResolutionDimensions);
    if (attribute == TString(kMDItemPageHeight)) return TString(kMDItemPageDimensions);
    return attribute;
}

TString UGlimraAttribute::DisplayName(const TString& attribute) {
    // The browser's own names are tried first, so the schema is not asked about them.
    auto own = DisplayNameKeys().find(attribute);
    if (own != DisplayNameKeys().end()) return LocalizedStringOrKey(own->second);
    TAutoRef<KFStringRef> name(MDSchemaCopyDisplayNameForAttribute(attribute));
    if (!name || name->length() == 0) return attribute;
    return TString(name.get());
}

bool UGlimraAttribute::IsMultiValued(const TString& attribute) {
    const TQORef<QODictionary> facts = CopyMetaAttributes(attribute);
    const auto* multi = facts ? qo_cast<QOBoolean>(facts->objectForKey(kMDAttributeMultiValued)) : nullptr;
    return multi && multi->boolValue();
}

bool UGlimraAttribute::HasNumericValues(const TString& attribute) {
    // Booleans have a type id of their own, so a boolean attribute is not numeric here, although
    // ValueAsStringDetails handles boolean values on its number path.
    return SchemaKFType(attribute) == static_cast<long>(KFNumberGetTypeID());
}

bool UGlimraAttribute::HasBoolValues(const TString& attribute) {
    return SchemaKFType(attribute) == static_cast<long>(KFBooleanGetTypeID());
}

bool UGlimraAttribute::HasDateValues(const TString& attribute) {
    return SchemaKFType(attribute) == static_cast<long>(KFDateGetTypeID());
}

bool UGlimraAttribute::IsGlimraAttribute(const TString& attribute) {
    // The prefix test comes first and spares the schema lookup; it also admits the browser's own
    // names, such as kMDItemPixelDimensions.
    return attribute.BeginsWith(TString("kMD")) || SchemaKFType(attribute) != 0;
}

bool UGlimraAttribute::IsDimensionAttribute(const TString& attribute) {
    return In(DimensionAttributes(), attribute);
}

bool UGlimraAttribute::IsMasterHeightAttribute(const TString& attribute) {
    return In(MasterHeightAttributes(), attribute);
}

unsigned UGlimraAttribute::MaxUniqueValuesToDisplay(const TString& attribute) {
    if (attribute == TString(kMDItemCopyright)) return 2;
    if (attribute == TString(kMDItemWhereFroms)) return 3;
    if (attribute == TString(kMDItemAlternateNames)) return 5;
    return 10;
}

bool UGlimraAttribute::CanBeTotaled(TString attribute) {
    return In(TotalledAttributes(), attribute);
}

bool UGlimraAttribute::CanBeAveraged(TString attribute) {
    // Whatever can be summed can be averaged, so AveragedAttributes lists just the further names,
    // such as star rating or latitude.
    return CanBeTotaled(attribute) || In(AveragedAttributes(), attribute);
}

bool UGlimraAttribute::PrefersTotal(TString attribute) {
    return In(TotalPreferredAttributes(), attribute);
}

bool UGlimraAttribute::CanBeRanged(TString attribute) {
    // Set lookups come before the schema: a file size is answered without fetching a dictionary,
    // while a date attribute is recognized by its schema type.
    return CanBeTotaled(attribute) || CanBeAveraged(attribute) ||
           SchemaKFType(attribute) == static_cast<long>(KFDateGetTypeID()) ||
           In(RangedAttributes(), attribute);
}

TQORef<QODictionary> UGlimraAttribute::EnumerationDictionary(const TString& attribute) {
    auto codes = Enumerations().find(attribute);
    if (codes == Enumerations().end()) return TQORef<QODictionary>();
    // The pool takes the temporary objects made in the loop, while texts holds the dictionary.
    // Keys are number objects, so a lookup needs a number object equal to the code, not its text.
    QOAutoreleasePool pool;
    TAutoRef<QOMutableDictionary*> texts(QOMutableDictionary::newMutableDictionary(codes->second.size()));
    for (const Code& code : codes->second)
        texts->setObject_forKey(LocalizedStringOrKey(code.key), QONumber::numberWithInt(code.value));
    return TQORef<QODictionary>(texts.get());
}

bool AppUsesDarkBackground() {
    QOAutoreleasePool pool;
    QOAppearance* appearance = QOApplication::sharedApplication()->effectiveAppearance();
    // Just the two base names are offered, so a variant appearance is matched to the nearer one.
    // No appearance or no match counts as not dark.
    QOString* match = appearance ? appearance->bestMatchFromAppearancesWithNames(QOArray::arrayWithObjects(
                                       {QOAppearanceNameLight, QOAppearanceNameDark}))
                                 : nullptr;
    return match && match->isEqual(QOAppearanceNameDark);
}
