/*
 * Turns sort records into owned values that a sort can copy, move and compare. A TNodeSortingData
 * copies the record's names, then hands the record to its union, which picks a form from the sort
 * key and wraps the raw date, string or number in an object. The union's two forms share storage,
 * so fIsGlimraData must match the member that is alive; BecomeRegular and BecomeGlimra switch it
 * and leave fFirstValue for the caller to replace.
 */
#include "Browser/DataSource/TNodeSortingData.h"

#include "Browser/DataSource/TRENodeSortHelper.h"
#include "Nodes/CompareKFObjects.h"

#include <new>
#include <utility>

namespace {

// A value taken over from a Create or Copy call.
TRef<KFTypeRef> Adopted(KFTypeRef owned) {
    return TAutoRef<KFTypeRef>(owned);
}

TRef<KFTypeRef> ImmutableCopy(KFStringRef s) {
    return s ? Adopted(KFStringCreateCopy(s)) : TRef<KFTypeRef>();
}

TRef<KFTypeRef> NumberValue(int64_t value) {
    return Adopted(KFNumberCreate(kKFNumberSInt64Type, &value));
}

// The object's own copy (an immutable value answers itself); a value whose class does not copy is
// shared rather than dropped.
TRef<KFTypeRef> CopyOfValue(KFTypeRef value) {
    if (!value) return {};
    if (QOObject* copy = value->copy()) return Adopted(copy);
    return TRef<KFTypeRef>(value);
}

bool ValuesEqual(KFTypeRef a, KFTypeRef b) {
    return a == b || (a && b && CompareKFObjects(a, b));
}

} // namespace

TSortingDataUnion::TSortingDataUnion(const TSortingDataUnion& other)
    : fFirstValue(other.fFirstValue), fIsGlimraData(other.fIsGlimraData) {
    // No fSecondValue exists here yet, so it is constructed in place; assigning would treat
    // leftover bytes as an old reference to release.
    if (fIsGlimraData)
        new (&fSecondValue) TRef<KFTypeRef>(other.fSecondValue);
    else
        fFlags = other.fFlags;
}

TSortingDataUnion::TSortingDataUnion(TSortingDataUnion&& other) noexcept
    : fFirstValue(std::move(other.fFirstValue)), fIsGlimraData(other.fIsGlimraData) {
    // The source keeps its form: its emptied second reference is still alive and is destroyed by
    // its own destructor.
    if (fIsGlimraData)
        new (&fSecondValue) TRef<KFTypeRef>(std::move(other.fSecondValue));
    else
        fFlags = other.fFlags;
}

TSortingDataUnion& TSortingDataUnion::operator=(const TSortingDataUnion& other) {
    if (&other == this) return *this;
    TSortingDataUnion copy(other);
    return *this = std::move(copy);
}

TSortingDataUnion& TSortingDataUnion::operator=(TSortingDataUnion&& other) noexcept {
    if (&other == this) return *this;
    // The old values go first, then the other's are taken over in its form.
    BecomeRegular();
    fFirstValue = std::move(other.fFirstValue);
    if (other.fIsGlimraData) {
        // Constructs an empty second reference, so that the move below has a live object to assign
        // to.
        BecomeGlimra();
        fSecondValue = std::move(other.fSecondValue);
    } else {
        fFlags = other.fFlags;
    }
    return *this;
}

TSortingDataUnion::~TSortingDataUnion() {
    // The language does not destroy union members by itself, while fFirstValue is released
    // automatically.
    if (fIsGlimraData) fSecondValue.~TRef<KFTypeRef>();
}

void TSortingDataUnion::BecomeRegular() noexcept {
    if (fIsGlimraData) {
        fSecondValue.~TRef<KFTypeRef>();
        fIsGlimraData = false;
    }
    fFlags = 0;
}

void TSortingDataUnion::BecomeGlimra() noexcept {
    if (!fIsGlimraData) {
        new (&fSecondValue) TRef<KFTypeRef>();
        fIsGlimraData = true;
    }
}

void TSortingDataUnion::SetRegularData(const NodePropertySortRecord& record, TSortBy sortKey) {
    BecomeRegular();
    // Bits above the mask are dropped: 0x0D is stored as 0x05, volume and folder.
    fFlags = record.flags & kSortRecordFlagsMask;
    switch (sortKey) {
    case 'ascd':
    case 'ludt':
    case 'modd':
    case 'pAdd':
        fFirstValue = Adopted(KFDateCreate(record.dateValue));
        break;
    case 'cmmt':
    case 'dnam':
    case 'ftat':
    case 'ishp':
    case 'lsed':
    case 'shvr':
    case 'sinv':
        fFirstValue = ImmutableCopy(record.stringValue);
        break;
    case 'kipl':
        // Only a null string falls back to the number; an empty string is still kept as the value.
        fFirstValue =
            record.stringValue ? ImmutableCopy(record.stringValue) : NumberValue(record.numberValue);
        break;
    case 'logs':
    case 'mdSi':
    case 'ubqt':
        fFirstValue = NumberValue(record.numberValue);
        break;
    default:
        // BecomeRegular leaves the first value alone, so a reused union would otherwise keep the
        // one from its previous key.
        fFirstValue = nullptr;
        break;
    }
}

void TSortingDataUnion::SetGlimraData(const _NodeAttributeRecord& record) {
    BecomeGlimra();
    fFirstValue = CopyOfValue(record.firstValue);
    fSecondValue = CopyOfValue(record.secondValue);
}

void TSortingDataUnion::SetLegacyNodeSortingRecord(const LegacyNodeSortingRecord& record, TSortBy sortKey) {
    // The key alone selects which view of the record is read, so it has to be the key the record
    // was filled for.
    if (SortByIsGlimraAttribute(sortKey))
        SetGlimraData(record.fAttribute);
    else
        SetRegularData(record.fProperty, sortKey);
}

bool TSortingDataUnion::operator==(const TSortingDataUnion& other) const {
    if (fIsGlimraData != other.fIsGlimraData) return false;
    if (fIsGlimraData)
        return ValuesEqual(fFirstValue, other.fFirstValue) && ValuesEqual(fSecondValue, other.fSecondValue);
    return (fFlags & kSortRecordFlagsMask) == (other.fFlags & kSortRecordFlagsMask) &&
           ValuesEqual(fFirstValue, other.fFirstValue);
}

TNodeSortingData::TNodeSortingData(const LegacyNodeSortingRecord& record, TSortBy sortKey) {
    // Both record forms keep the names at the same offsets.
    if (KFStringRef raw = record.fProperty.rawName) fRawName = TAutoRef<KFStringRef>(KFStringCreateCopy(raw));
    if (KFStringRef display = record.fProperty.displayName)
        fDisplayName = TAutoRef<KFStringRef>(KFStringCreateCopy(display));
    fValue.SetLegacyNodeSortingRecord(record, sortKey);
}

TNameCollationKey::TNameCollationKey(std::string_view bytes) {
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    // Even an empty view gets a block holding a zero length, so the key tests true, unlike a
    // default-constructed one. Three bytes take a block of 4 + 3 = 7.
    fBlock.reset(new char[sizeof length + bytes.size()]);
    std::memcpy(fBlock.get(), &length, sizeof length);
    if (!bytes.empty()) std::memcpy(fBlock.get() + sizeof length, bytes.data(), bytes.size());
}

// An empty source must stay without a block: copying its empty Bytes() would give a key that tests
// true, and CompareNames would then compare it as a real one.
TNameCollationKey::TNameCollationKey(const TNameCollationKey& other)
    : TNameCollationKey(other ? TNameCollationKey(other.Bytes()) : TNameCollationKey()) {}

TNameCollationKey& TNameCollationKey::operator=(const TNameCollationKey& other) {
    // The copy is complete before the move assignment frees the old block.
    if (this != &other) *this = TNameCollationKey(other);
    return *this;
}
