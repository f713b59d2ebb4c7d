// TRENodePropertyList: owns one property list of the node-services library, a batch of property
// values by code that the library applies to a node in one step (a new item's name flags and
// icon position, ...). The list has value semantics: a copy copies the library list, a move hands
// it over and leaves the source a new empty list, so the object never holds null.
#pragma once

#include "Nodes/TRENodeTypes.h"
#include "Platform/NodeServices/NodePropertyList.h"
#include "Shared/TString.h"

class TRENodePropertyList {
public:
    TRENodePropertyList();
    TRENodePropertyList(const TRENodePropertyList& other);
    TRENodePropertyList(TRENodePropertyList&& other) noexcept;
    ~TRENodePropertyList();

    // Assigning the list already held does nothing; otherwise the held list is replaced by a
    // copy (a new empty list for null).
    TRENodePropertyList& operator=(const TRENodePropertyList& other);
    TRENodePropertyList& operator=(NodePropertyListRef list);
    TRENodePropertyList& operator=(TRENodePropertyList&& other) noexcept;

    // Borrowed: lives while the object holds it.
    NodePropertyListRef GetPropertyListRef() const noexcept { return fList; }

    // The icon position record under the code, converted from its stored big-endian form. The
    // record is all 0xFF first; a stored value that is not 16 bytes gives -2206 and is not
    // converted; the library's status is answered unchanged.
    OSStatus PropertyAsIconSpatialData(OSType code, IconSpatialData& out) const;

    // The setters do not look at the library's status. The icon position always goes under
    // 'Iloc', in its 16-byte big-endian form.
    void SetPropertyAsIconSpatialData(OSType code, const IconSpatialData& record);
    void SetPropertyAsBool(OSType code, bool value);
    void SetPropertyAsInt16(OSType code, int16_t value);
    void SetPropertyAsString(OSType code, const TString& value);
    void SetPropertyAsArray(OSType code, KFArrayRef array);

private:
    NodePropertyListRef fList; // owned, never null
};

// The wrong size of a stored record.
inline constexpr OSStatus kNodePropertyListBadRecordSizeErr = -2206;
