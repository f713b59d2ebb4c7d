// The sorting data of one node: everything the node comparator reads about a node while it sorts,
// fetched once per sort in bulk (TRENodeSortHelper::FetchSortingDataForNodes) so that comparing
// two nodes asks the node-services library for nothing but kind flags.
//
// TSortingDataUnion: the sort key's value. The regular form holds one value (a date, string or
// 64-bit number object, or null) and the record's flags byte; the attribute form (metadata
// attribute keys) holds two values, the second one where the flags would be.
// TNodeSortingData: the node's two names, its value, the display name's collation key where the
// fill made one (TRENodeComparator::MakeNameKeys), and two fields the sorts fill in lazily (the
// name digest and the name class), which are the only ones written after it is made.
#pragma once

#include "Browser/DataSource/TOptimizedComparator.h"
#include "Browser/DataSource/TSortBy.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/KFTypes.h"
#include "Shared/TRef.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

struct LegacyNodeSortingRecord;

// The flags byte of a property sort record and of a regular union (only these bits are kept).
enum : uint8_t {
    kSortRecordIsVolume = 0x1,  // the node is a volume
    kSortRecordShowsSize = 0x2, // a size is shown (size sorting); a virtual node while preparing
    kSortRecordIsFolder = 0x4,  // the node counts as a folder for folders first
    kSortRecordFlagsMask = 0x7,
};

class TSortingDataUnion {
public:
    // The regular form without a value, flags clear.
    TSortingDataUnion() noexcept {}
    // Copying retains the values, moving steals them, destruction releases them.
    TSortingDataUnion(const TSortingDataUnion& other);
    TSortingDataUnion(TSortingDataUnion&& other) noexcept;
    // Assigning a union of the other form releases the old values first.
    TSortingDataUnion& operator=(const TSortingDataUnion& other);
    TSortingDataUnion& operator=(TSortingDataUnion&& other) noexcept;
    ~TSortingDataUnion();

    // The regular form: the record's three flag bits, and the value the key sorts by (a date for
    // the date keys, an immutable copy of the string value for the string keys, a number for
    // 'logs', 'mdSi' and 'ubqt', the string or else the number for 'kipl', nothing otherwise).
    void SetRegularData(const NodePropertySortRecord& record, TSortBy sortKey);
    // The attribute form: copies of the record's two attribute values.
    void SetGlimraData(const _NodeAttributeRecord& record);
    // The attribute form for a metadata attribute key, the regular form otherwise.
    void SetLegacyNodeSortingRecord(const LegacyNodeSortingRecord& record, TSortBy sortKey);

    // False for different forms; otherwise equal flag bits and values (regular), or equal first
    // and second values (attribute). Values are equal when they are the same object, or both
    // present and equal as the node model compares objects.
    bool operator==(const TSortingDataUnion& other) const;

    bool IsGlimraData() const noexcept { return fIsGlimraData; }
    // Borrowed: valid while this union lives unchanged.
    KFTypeRef FirstValue() const noexcept { return fFirstValue.get(); }
    // The attribute form's second value; null in the regular form.
    KFTypeRef SecondValue() const noexcept { return fIsGlimraData ? fSecondValue.get() : nullptr; }
    // The regular form's flag bits; 0 in the attribute form (which has no folder flag).
    uint8_t Flags() const noexcept { return fIsGlimraData ? 0 : fFlags; }

private:
    void BecomeRegular() noexcept;
    void BecomeGlimra() noexcept;

    TRef<KFTypeRef> fFirstValue;
    union {
        uint8_t fFlags = 0;           // regular form
        TRef<KFTypeRef> fSecondValue; // attribute form
    };
    bool fIsGlimraData = false;
};

// The collation key of a display name (KFStringAppendCollationKey), in one block: its length,
// then its bytes; empty when none was made. Copying copies the bytes.
class TNameCollationKey {
public:
    TNameCollationKey() noexcept = default;
    explicit TNameCollationKey(std::string_view bytes);
    TNameCollationKey(const TNameCollationKey& other);
    TNameCollationKey(TNameCollationKey&&) noexcept = default;
    TNameCollationKey& operator=(const TNameCollationKey& other);
    TNameCollationKey& operator=(TNameCollationKey&&) noexcept = default;

    explicit operator bool() const noexcept { return fBlock != nullptr; }
    std::string_view Bytes() const noexcept {
        if (!fBlock) return {};
        uint32_t length;
        std::memcpy(&length, fBlock.get(), sizeof length);
        return std::string_view(fBlock.get() + sizeof length, length);
    }
    // The bytes held, with the length before them (what the key costs beside the pointer).
    size_t BlockSize() const noexcept { return fBlock ? sizeof(uint32_t) + Bytes().size() : 0; }

private:
    std::unique_ptr<char[]> fBlock;
};

struct TNodeSortingData {
    // Empty data: no names, the regular form without a value.
    TNodeSortingData() = default;
    // Copies of the record's two names and the union set from the record for the key; the digest
    // not computed, the name class 0.
    TNodeSortingData(const LegacyNodeSortingRecord& record, TSortBy sortKey);

    // The name digest; kNameDigestNotComputed until a sort computes it. Written by the sort that
    // is given this data, on one thread at a time.
    mutable uint64_t fDigest = kNameDigestNotComputed;
    TRef<KFStringRef> fRawName;     // immutable, or null
    TRef<KFStringRef> fDisplayName; // immutable, or null
    TSortingDataUnion fValue;
    // 0 until the comparator classifies the display name: 1 plain ASCII letters and dots, 2 ASCII
    // that needs the numeric comparison, 3 no fast comparison. Written like the digest.
    mutable uint32_t fNameClass = 0;
    // The display name's key, for the locale comparison of names; empty when the fill made none
    // (the names are then compared themselves).
    TNameCollationKey fNameKey;
};
