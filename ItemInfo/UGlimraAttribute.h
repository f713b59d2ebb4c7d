// What the browser knows of metadata attributes on screen: which names stand in for others, what
// an attribute is called, the kind of its values, whether many values can be totalled, averaged
// or shown as a range, how many distinct values are worth listing, the texts of coded values, and
// the text of one value (ValueAsString).
//
// Attributes are named by the metadata service's names (Platform/Metadata/MDItemAttributes.h) and
// by four names of the browser's own below, compared by exact string equality. Everything here is
// stateless and may run on many threads at once (the sorting comparators call it).
#pragma once

#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QODictionary.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <cstdint>

// A width and a height in pixels as one value (for kMDItemPixelWidth and kMDItemPixelHeight).
inline const KFStringRef kMDItemPixelDimensions = KFSTR("kMDItemPixelDimensions");
// The horizontal and vertical resolution as one value.
inline const KFStringRef kMDItemResolutionDimensions = KFSTR("kMDItemResolutionDimensions");
// A page width and height as one value.
inline const KFStringRef kMDItemPageDimensions = KFSTR("kMDItemPageDimensions");
// Where a photograph was taken.
inline const KFStringRef kMDItemGPSCoordinates = KFSTR("kMDItemGPSCoordinates");

// How a value text writes a date: 0 relative full date and time, 1 relative short date and time,
// 2 relative short date only, 3 the time of day. Any other value gives dates no text.
using TFormat = uint32_t;

class UGlimraAttribute {
public:
    UGlimraAttribute() = delete;

    // The attribute shown in place of this one: the empty string for the widths (their values
    // travel with the heights), the dimension name for the heights, else the attribute itself.
    static TString SubstituteAttribute(const TString& attribute);
    // The name a person reads: the browser's own for its four names, else the schema's, else the
    // attribute name itself.
    static TString DisplayName(const TString& attribute);

    // Facts of the schema; false for an attribute it does not know.
    static bool IsMultiValued(const TString& attribute);
    static bool HasNumericValues(const TString& attribute);
    static bool HasBoolValues(const TString& attribute);
    static bool HasDateValues(const TString& attribute);
    // A metadata attribute: named "kMD..." or known to the schema.
    static bool IsGlimraAttribute(const TString& attribute);

    static bool IsDimensionAttribute(const TString& attribute);
    // The heights whose values, over many items, are [width, height] pairs.
    static bool IsMasterHeightAttribute(const TString& attribute);

    static unsigned MaxUniqueValuesToDisplay(const TString& attribute);
    static bool CanBeTotaled(TString attribute);
    static bool CanBeAveraged(TString attribute);
    static bool PrefersTotal(TString attribute);
    static bool CanBeRanged(TString attribute);

    // The texts of an attribute's coded values by integer value, made anew on each call; null for
    // an attribute without codes.
    static TQORef<QODictionary> EnumerationDictionary(const TString& attribute);

    // The text of one value of the attribute. `second` is the height when a dimension's width and
    // height come apart; `digits` -1 keeps the attribute's fraction digits; `units`, when given, is
    // shared by the values of one text: a value whose units equal the previous one's leaves them
    // off (a range writes its units once). Values of no known kind give the empty text.
    static TString ValueAsString(const TString& attribute, const QOObject* value, const QOObject* second,
                                 TFormat format, int32_t digits, TString* units);
};

// The schema's facts of an attribute (a dictionary), or null.
TQORef<QODictionary> CopyMetaAttributes(const TString& attribute);
// The type id of the attribute's values in the schema, 0 when it does not know the attribute.
long SchemaKFType(const TString& attribute);

// What ValueAsString does; the multi-item summaries call it directly.
TString ValueAsStringDetails(const TString& attribute, const QOObject* value, const QOObject* second,
                             TFormat format, int32_t digits, TString* units);
// "width × height" ("IN_P1") when both are numbers, each in the plain integer form; else empty.
TString DimensionsText(const QOObject* width, const QOObject* height);

// Whether the application's appearance is the dark one. Main thread.
bool AppUsesDarkBackground();
