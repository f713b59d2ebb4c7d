#include "ItemInfo/TMetadataAvailability.h"

#include "ItemInfo/TBaseFormatter.h"
#include "ItemInfo/UGlimraAttribute.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDSchema.h"
#include "Platform/Object/QOString.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

// The content types that stand for the kinds, in kind order (the last one, any item, for kind 18).
const std::array<const QOString*, 19>& BaseContentTypes() {
    static const std::array<const QOString*, 19> kTypes = {
        kQOTypeImage,
        kQOTypeAudio,
        kQOTypeMovie,
        kQOTypePDF,
        kQOTypeApplication,
        kQOTypeSpreadsheet,
        kQOTypePresentation,
        kQOTypeVolume,
        kQOTypeFolder,
        kQOTypeArchive,
        kQOTypeHTML,
        kQOTypeWebArchive,
        QOSTR("public.bookmark"),
        kQOTypeText,
        kQOTypeFont,
        kQOTypeAliasFile,
        kQOTypeSymLink,
        kQOTypeEmailMessage,
        kQOTypeItem,
    };
    return kTypes;
}

// The order in which kinds are tried (HTML before text, folder before volume); none is kind 18.
constexpr std::array<TBaseIdentifierType, 18> kOrderedBaseTypes = {
    kBaseTypeImage,        kBaseTypeAudio,       kBaseTypeMovie,        kBaseTypePDF,
    kBaseTypeApplication,  kBaseTypeSpreadsheet, kBaseTypePresentation, kBaseTypeHTML,
    kBaseTypeText,         kBaseTypeFolder,      kBaseTypeVolume,       kBaseTypeArchive,
    kBaseTypeWebArchive,   kBaseTypeWebDocument, kBaseTypeFont,         kBaseTypeAliasFile,
    kBaseTypeSymbolicLink, kBaseTypeEmail};

constexpr TBaseIdentifierType kImageKind = kBaseTypeImage;
constexpr TBaseIdentifierType kApplicationKind = kBaseTypeApplication;
constexpr TBaseIdentifierType kAnyItemKind = kBaseTypeNone;
constexpr TMetadataGroupType kDynamicGroup = 4;

// Whether a content type belongs to a kind: the node type identifier's test.
bool IsOfBaseType(const TString& contentType, TBaseIdentifierType baseType) {
    return TRENodeIdentifier(contentType).IsType(baseType);
}

// The fixed attributes of the image kind's groups, in display order.
const std::vector<TString>& GroupContents(TMetadataGroupType type) {
    static const auto* const kGroupContentTable = [] {
        auto names = [](std::initializer_list<KFStringRef> list) {
            std::vector<TString> out;
            for (KFStringRef name : list)
                out.emplace_back(name);
            return out;
        };
        return new std::array<std::vector<TString>, 3>{
            names({kMDItemContentCreationDate, kMDItemPixelDimensions, kMDItemResolutionDimensions,
                   kMDItemColorSpace, kMDItemProfileName}),
            names({kMDItemAcquisitionMake, kMDItemAcquisitionModel, kMDItemLensModel, kMDItemAperture,
                   kMDItemMaxAperture, kMDItemExposureTimeSeconds, kMDItemFocalLength, kMDItemISOSpeed,
                   kMDItemFlashOnOff, kMDItemFNumber, kMDItemExposureProgram, kMDItemMeteringMode,
                   kMDItemWhiteBalance, kMDItemCreator}),
            names({kMDItemGPSCoordinates}),
        };
    }();
    static const std::vector<TString> kNone;
    return type < kGroupContentTable->size() ? (*kGroupContentTable)[type] : kNone;
}

// Never offered, and always offered even without a display name.
const std::unordered_set<TString>& AttributeGlobalBlacklist() {
    static const auto* const kAttributeGlobalBlacklist =
        new std::unordered_set<TString>{TString(kMDItemLastUsedDate)};
    return *kAttributeGlobalBlacklist;
}
const std::unordered_set<TString>& AttributeGlobalWhitelist() {
    static const auto* const kAttributeGlobalWhitelist = new std::unordered_set<TString>;
    return *kAttributeGlobalWhitelist;
}

// The array under a key of a schema dictionary, or null.
const QOArray* ArrayOf(const QODictionary* schema, KFStringRef key) {
    return schema ? qo_cast<QOArray>(schema->objectForKey(key)) : nullptr;
}

// The names of an array that are strings, in order.
std::vector<TString> NamesOf(const QOArray* array) {
    std::vector<TString> names;
    if (!array) return names;
    for (QOObject* element : *array)
        if (const auto* name = qo_cast<QOString>(element)) names.emplace_back(name);
    return names;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TMetadataGroup

TString TMetadataGroup::DisplayName(TBaseIdentifierType) const {
    static const KFStringRef kKeys[] = {KFSTR("PV51"), KFSTR("PV52"), KFSTR("PV56"), KFSTR("PV54"),
                                        KFSTR("PV55")};
    return fType < std::size(kKeys) ? LocalizedStringOrKey(kKeys[fType]) : TString();
}

bool TMetadataGroup::IsValidGroupTypeForAttribute(TMetadataGroupType type, const TString& attribute) {
    if (type > 2) return true;
    const std::vector<TString>& fixed = GroupContents(type);
    return std::find(fixed.begin(), fixed.end(), attribute) != fixed.end();
}

TMetadataGroup TMetadataGroup::DynamicGroupForKeys(const QOArray* keys) {
    TMetadataGroup group(kDynamicGroup);
    for (const TString& key : NamesOf(keys))
        if (TMetadataAvailability::IsValidAttribute(key)) group.Append({key, false});
    return group;
}

// ---------------------------------------------------------------------------------------------
// TMetadataAvailability

TString TMetadataAvailability::BaseUTIForType(TBaseIdentifierType baseType) {
    return baseType < BaseContentTypes().size() ? TString(BaseContentTypes()[baseType]) : TString();
}

std::vector<TMetadataGroupType> TMetadataAvailability::GroupsForBaseType(TBaseIdentifierType baseType) {
    if (baseType == kImageKind) return {0, 1, 2};
    return {3};
}

bool TMetadataAvailability::IsValidAttribute(const TString& attribute) {
    if (AttributeGlobalBlacklist().count(attribute)) return false;
    if (AttributeGlobalWhitelist().count(attribute)) return true;
    TAutoRef<KFStringRef> name(MDSchemaCopyDisplayNameForAttribute(attribute));
    return name.get() != nullptr;
}

TBaseIdentifierType TMetadataAvailability::BaseTypeForIdentifier(const TString& contentType) const {
    if (auto found = fBaseTypeByIdentifier.find(contentType); found != fBaseTypeByIdentifier.end())
        return found->second;
    TBaseIdentifierType kind = kAnyItemKind;
    for (TBaseIdentifierType candidate : kOrderedBaseTypes)
        if (IsOfBaseType(contentType, candidate)) {
            kind = candidate;
            break;
        }
    fBaseTypeByIdentifier.emplace(contentType, kind);
    return kind;
}

std::shared_ptr<const TItemBaseMetadata>
TMetadataAvailability::BaseItemMetadata(TBaseIdentifierType baseType) {
    if (auto found = fBaseMetadata.find(baseType); found != fBaseMetadata.end()) return found->second;

    const TQORef<QODictionary> schema = AttributeSchemaForType(BaseUTIForType(baseType));
    const std::vector<TString> displayValues = NamesOf(ArrayOf(schema.get(), kMDAttributeDisplayValues));
    const std::unique_ptr<std::unordered_set<TString>> previewSet =
        setFromArray(ArrayOf(schema.get(), kMDAttributePreviewValues));

    auto base = std::make_shared<TItemBaseMetadata>();
    base->fBaseType = baseType;
    for (TMetadataGroupType type : GroupsForBaseType(baseType)) {
        TMetadataGroup group(type);
        for (const TString& name : GroupContents(type)) {
            group.Append(
                {name, previewSet->count(name) != 0 || UGlimraAttribute::IsDimensionAttribute(name)});
            base->fKnownAttributes.insert(name);
        }
        base->fGroups.push_back(std::move(group));
    }

    for (const TString& a : displayValues) {
        if (!IsValidAttribute(a) || base->fKnownAttributes.count(a)) continue;
        TString placed = a;
        const bool shownByDefault = previewSet->count(a) != 0;
        const TString s = UGlimraAttribute::SubstituteAttribute(a);
        if (s != a) {
            if (s.Length() == 0 || base->fKnownAttributes.count(s)) continue;
            placed = s;
        }
        base->fKnownAttributes.insert(placed);
        if (base->fGroups.size() == 1) {
            base->fGroups.front().Append({placed, shownByDefault});
            continue;
        }
        for (TMetadataGroup& group : base->fGroups)
            if (TMetadataGroup::IsValidGroupTypeForAttribute(group.Type(), placed)) {
                group.Append({placed, shownByDefault});
                break;
            }
    }
    fBaseMetadata[baseType] = base;
    return base;
}

std::shared_ptr<const TItemMetadata> TMetadataAvailability::ItemMetadata(const TString& contentType) {
    const TBaseIdentifierType kind = BaseTypeForIdentifier(contentType);
    std::shared_ptr<const TItemBaseMetadata> base = BaseItemMetadata(kind);
    std::unique_ptr<TMetadataGroup> dynamic;
    if (contentType != BaseUTIForType(kind) && !fTypesWithoutExtraAttributes.count(contentType)) {
        const TQORef<QODictionary> schema = AttributeSchemaForType(contentType);
        std::vector<TString> displayValues = NamesOf(ArrayOf(schema.get(), kMDAttributeDisplayValues));
        const TString category(kMDItemTallimarCategory);
        if (kind == kApplicationKind &&
            std::find(displayValues.begin(), displayValues.end(), category) == displayValues.end())
            displayValues.insert(displayValues.begin(), category);
        for (const TString& a : displayValues) {
            TString name = a;
            const TString s = UGlimraAttribute::SubstituteAttribute(a);
            if (s != a) {
                if (s.Length() == 0 || base->fKnownAttributes.count(s)) continue;
                name = s;
            }
            if (!IsValidAttribute(name) || base->fKnownAttributes.count(name)) continue;
            if (!dynamic) dynamic = std::make_unique<TMetadataGroup>(kDynamicGroup);
            dynamic->Append({name, false});
        }
        if (!dynamic) fTypesWithoutExtraAttributes.insert(contentType);
    }
    return std::make_shared<const TItemMetadata>(contentType, std::move(base), std::move(dynamic));
}

TQORef<QODictionary> AttributeSchemaForType(const TString& contentType) {
    TAutoRef<KFDictionaryRef> schema(MDSchemaCopyAttributesForContentType(contentType));
    return TQORef<QODictionary>(const_cast<QODictionary*>(schema.get()));
}

std::unique_ptr<std::unordered_set<TString>> setFromArray(const QOArray* array) {
    auto set = std::make_unique<std::unordered_set<TString>>();
    set->max_load_factor(1.0f);
    for (const TString& name : NamesOf(array))
        set->insert(name);
    return set;
}
