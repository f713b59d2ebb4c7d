// Which metadata attributes the preview pane can show for an item of a content type, in which
// named groups and order, and which it shows by default.
//
// Every content type falls into one of 19 base kinds; the groups of a kind are built once (per
// TMetadataAvailability) from the schema's attributes of the kind's own content type, and each
// content type adds one dynamic group with the attributes it has beyond its kind. No lock: the
// owner serializes every call. The constant tables may be read from any thread.
#pragma once

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include "Nodes/TRENodeIdentifier.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// 0 image basics, 1 camera and exposure, 2 location (the image kind's groups), 3 the general group
// of every other kind, 4 the dynamic group of a content type's own attributes.
using TMetadataGroupType = uint32_t;

struct TMetadataAttribute {
    TString fAttribute;
    bool fShownByDefault = false;

    const TString& Attribute() const { return fAttribute; }
};

class TMetadataGroup {
public:
    explicit TMetadataGroup(TMetadataGroupType type) : fType(type) {}

    TMetadataGroupType Type() const { return fType; }
    const std::vector<TMetadataAttribute>& Attributes() const { return fAttributes; }
    void Append(TMetadataAttribute attribute) { fAttributes.push_back(std::move(attribute)); }
    // The group's name ("PV51" ... "PV55" of the main table); the kind does not change it.
    TString DisplayName(TBaseIdentifierType baseType) const;

    // For the image kind's groups, whether the attribute is one of the group's fixed attributes;
    // every attribute fits the other groups.
    static bool IsValidGroupTypeForAttribute(TMetadataGroupType type, const TString& attribute);
    // A dynamic group of the keys that may be offered, in their order, none shown by default.
    static TMetadataGroup DynamicGroupForKeys(const QOArray* keys);

private:
    TMetadataGroupType fType;
    std::vector<TMetadataAttribute> fAttributes;
};

// What a base kind offers: its groups, and every attribute it placed or set aside.
struct TItemBaseMetadata {
    TBaseIdentifierType fBaseType = kBaseTypeNone;
    std::unordered_set<TString> fKnownAttributes;
    std::vector<TMetadataGroup> fGroups;
};

// The answer for one content type.
struct TItemMetadata {
    TItemMetadata(const TString& contentType, std::shared_ptr<const TItemBaseMetadata> baseMetadata,
                  std::unique_ptr<TMetadataGroup> dynamicGroup)
        : fContentType(contentType), fBaseMetadata(std::move(baseMetadata)),
          fDynamicGroup(std::move(dynamicGroup)) {}

    TString fContentType;
    std::shared_ptr<const TItemBaseMetadata> fBaseMetadata;
    std::unique_ptr<TMetadataGroup> fDynamicGroup;
};

class TMetadataAvailability {
public:
    // The content type that stands for a kind; empty outside 0 ... 18.
    static TString BaseUTIForType(TBaseIdentifierType baseType);
    static std::vector<TMetadataGroupType> GroupsForBaseType(TBaseIdentifierType baseType);
    // Whether an attribute may be offered at all: never kMDItemLastUsedDate, otherwise when the
    // schema has a display name for it.
    static bool IsValidAttribute(const TString& attribute);

    TBaseIdentifierType BaseTypeForIdentifier(const TString& contentType) const;
    std::shared_ptr<const TItemBaseMetadata> BaseItemMetadata(TBaseIdentifierType baseType);
    std::shared_ptr<const TItemMetadata> ItemMetadata(const TString& contentType);

private:
    mutable std::unordered_map<TString, TBaseIdentifierType> fBaseTypeByIdentifier;
    std::unordered_set<TString> fTypesWithoutExtraAttributes;
    std::unordered_map<TBaseIdentifierType, std::shared_ptr<const TItemBaseMetadata>> fBaseMetadata;
};

// The schema's attributes of a content type (MDSchemaCopyAttributesForContentType), or null.
TQORef<QODictionary> AttributeSchemaForType(const TString& contentType);
// A set of the array's strings; empty for no array.
std::unique_ptr<std::unordered_set<TString>> setFromArray(const QOArray* array);
