// Tag records and tag attribute dictionaries: what the node layer and the groupings need of
// them. A tag attribute dictionary holds the tag's name under kRovanTagNameKey and, for a label
// other than 0, its label number as two bytes under kRovanTagColorKey (or, as older writers stored
// it, a colour record in eight bytes, read as the label whose colour is nearest).
//
// RV_TTagInfoRegistry keeps the registered tag records and the user's favourite tags, in order;
// it is empty until something registers them. Any thread (one lock).
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/TDrawingUtils.h"

#include <cstdint>
#include <optional>
#include <vector>

class QOArray;
class QODictionary;

class RV_TTagInfo : public QOObject {
    QO_CLASS(RV_TTagInfo, QOObject)
public:
    RV_TTagInfo* initWithName_tagNode_label(const TString& name, const TRENode& tagNode, int16_t label);

    const TString& displayName() const { return fName; }
    const TRENode& tagNode() const { return fTagNode; }
    // The stored label when not 0, else the tag node's label (0 without a tag node).
    int64_t labelColor() const;
    // The tag node's boolean 'tdsc'; false without a tag node or when it cannot be read.
    bool isDiscovered() const;

    // The record of an attribute dictionary: the registry's record of the name when there is
    // one, else a new record (autoreleased).
    static RV_TTagInfo* tagFromTagAttributes(const QODictionary* attributes);
    // The label number of colour data: 2 bytes as an unsigned 16-bit number; 8 bytes as a colour
    // record in the first 6 (red, green, blue, machine byte order), its closest label; anything
    // else 0.
    static int64_t labelFromTagData(const QOObject* data);
    static int64_t labelForTag(const QODictionary* attributes);
    // The label of the last dictionary whose label is not 0; 0 when none.
    static int64_t labelForTags(const QOArray* tags);
    // The dictionary of a name and a label (autoreleased).
    static QODictionary* tagAttributes_withLabel(const TString& name, int64_t label);
    // The tag list with an item's older colour label folded in (autoreleased, or the list itself).
    static QOArray* tagsForTagsAndLabelIndex_labelIndex(QOArray* tags, int64_t labelIndex);

private:
    TString fName;
    TRENode fTagNode;
    int16_t fLabel = 0;
};

// The colours of the labels 1 to 7 (gray, green, purple, blue, yellow, red, orange); none for any
// other number.
std::optional<RGBColor> LabelColorForLabelNumber(int16_t label);
// The label 1 to 7 whose colour is nearest (squared distance; the lower number on a tie), 0 for
// white.
int16_t ClosestLabelForColor(const RGBColor& color);

class RV_TTagInfoRegistry {
public:
    RV_TTagInfoRegistry() = delete;

    // The registered record of a name (compared exactly), or null (autoreleased).
    static RV_TTagInfo* tagInfoForName(const TString& name);
    // The favourite position of a tag name, or kNotFavorite.
    static int64_t indexOfFavorite(const TString& name);
    static constexpr int64_t kNotFavorite = INT64_MAX;

    // What the tags subsystem fills in: the registered records and the favourite names in order.
    static void registerTag(RV_TTagInfo* tag);
    static void setFavoriteNames(const std::vector<TString>& names);
    static void reset();
};
