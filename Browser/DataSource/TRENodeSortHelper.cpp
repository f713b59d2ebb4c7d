/*
 * Turns a list of nodes into the prefetched values a comparator sorts by, in the order of the
 * nodes. FetchSortingDataForNodes makes one record per node. For a metadata attribute key one bulk
 * call fills them; for other keys PrepareSortArray first fills some through GetSortRecordForNode,
 * and the bulk fill runs if any are left. A non-null display name marks a record as filled, so
 * later passes skip it. Those comparator methods and GetPropertiesToFetchForSort switch on the
 * same sort key and have to agree about it.
 */
#include "Browser/DataSource/TRENodeSortHelper.h"

#include "Browser/DataSource/TRENodeComparator.h"
#include "Browser/DataSource/TSingleGroupManager.h"
#include "Cloud/NimbraSharing.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Text/QOUTCDateTime.h"
#include "Shared/TString.h"

#include <cstring>

LegacyNodeSortingRecord::LegacyNodeSortingRecord() noexcept {
    // Zeroing the whole record matters beyond tidiness: the fillers and the release functions test
    // the references for null, and a number or date that no filler sets has to read as 0.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

LegacyNodeSortingRecord::LegacyNodeSortingRecord(const TRENode& node) noexcept : LegacyNodeSortingRecord() {
    // The record holds its own reference to the node, given back by the destructor. A node without
    // a reference leaves the field null, which the destructor skips.
    fProperty.node = node.GetNodeRef() ? NodeCopyNodeRef(node.GetNodeRef()) : nullptr;
}

LegacyNodeSortingRecord::LegacyNodeSortingRecord(LegacyNodeSortingRecord&& other) noexcept {
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(*this));
    // The bytes, references included, now belong to this record. Zeroing the source keeps its
    // destructor from disposing the same node reference a second time.
    std::memset(static_cast<void*>(&other), 0, sizeof(other));
}

LegacyNodeSortingRecord& LegacyNodeSortingRecord::operator=(LegacyNodeSortingRecord&& other) noexcept {
    // Without this test a self-assignment would dispose the node reference and then zero the
    // record.
    if (&other == this) return *this;
    if (fProperty.node) NodeDisposeNodeRef(fProperty.node);
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(*this));
    std::memset(static_cast<void*>(&other), 0, sizeof(other));
    return *this;
}

LegacyNodeSortingRecord::~LegacyNodeSortingRecord() {
    if (fProperty.node) NodeDisposeNodeRef(fProperty.node);
}

namespace {
template <class R> void ReleaseAndClear(R& ref) {
    // The fills hand every value over (+1); this gives that reference back.
    if (ref) KFRelease(ref);
    // Clearing the field makes a second release of the same record do nothing.
    ref = nullptr;
}
} // namespace

// Property and attribute records hold different sets of references, so the caller has to pick the
// release function that matches the fill that was used. The node reference is left to the
// destructor.
void LegacyNodeSortingRecord::ReleasePropertySortRecord() noexcept {
    ReleaseAndClear(fProperty.rawName);
    ReleaseAndClear(fProperty.displayName);
    ReleaseAndClear(fProperty.stringValue);
}

void LegacyNodeSortingRecord::ReleaseAttributeSortRecord() noexcept {
    ReleaseAndClear(fAttribute.rawName);
    ReleaseAndClear(fAttribute.displayName);
    ReleaseAndClear(fAttribute.firstValue);
    ReleaseAndClear(fAttribute.secondValue);
}

namespace TRENodeSortHelper {

// Records are added in node order, so index i means the same node in both vectors;
// FetchSortingDataForNodes relies on that. propertyRecords must match the kind of fill that
// follows, since the destructor chooses its release function by it.
TSortingRecordList::TSortingRecordList(const TRENodeVector& nodes, bool propertyRecords)
    : fPropertyRecords(propertyRecords) {
    fRecords.reserve(nodes.size());
    for (const TRENode& node : nodes)
        fRecords.emplace_back(node);
}

TSortingRecordList::~TSortingRecordList() {
    for (LegacyNodeSortingRecord& record : fRecords) {
        if (fPropertyRecords)
            record.ReleasePropertySortRecord();
        else
            record.ReleaseAttributeSortRecord();
    }
    // Each record's destructor then gives back its node reference.
}

namespace {

// The kind flags that make a node count as a folder: a container or a saved search.
constexpr NodeKindFlags kFolderLikeKinds = kNodeIsContainer | kNodeIsSavedQuery;

// The attribute names of the three dimension keys.
bool DimensionAttributes(TSortBy sortKey, KFStringRef& first, KFStringRef& second) {
    // On false neither output is touched, and the caller then looks up a single attribute. On true
    // both are set, width first: 'pDim' gives pixel width and pixel height.
    switch (sortKey) {
    case 'PDim':
        first = kMDItemPageWidth, second = kMDItemPageHeight;
        return true;
    case 'pDim':
        first = kMDItemPixelWidth, second = kMDItemPixelHeight;
        return true;
    case 'RDim':
        first = kMDItemResolutionWidthDPI, second = kMDItemResolutionHeightDPI;
        return true;
    default:
        return false;
    }
}

} // namespace

std::vector<TNodeSortingData> FetchSortingDataForNodes(const TRENodeVector& nodes,
                                                       const TRENodeComparator& comparator) {
    std::vector<TNodeSortingData> result;
    if (nodes.empty()) return result;
    const TSortBy sortKey = comparator.SortBy();
    const bool attributeKey = SortByIsGlimraAttribute(sortKey);
    // The list owns the strings handed over by the fills and releases them when this function
    // returns, after the results have been built from the records.
    TSortingRecordList list(nodes, !attributeKey);
    std::vector<LegacyNodeSortingRecord>& records = list.Records();
    const auto count = static_cast<uint32_t>(records.size());

    if (!attributeKey) {
        uint32_t stringProperty = 0, numberProperty = 0;
        comparator.GetPropertiesToFetchForSort(stringProperty, numberProperty);
        if (comparator.PrepareSortArray(records))
            _NodeCopyValuesForSortRecordArray(count, records.data(), sizeof(LegacyNodeSortingRecord),
                                              stringProperty, numberProperty);
        // Runs after both fills, so the folder flag is decided here by the node's kind whatever a
        // filler left in that bit; the other flag bits are kept.
        for (size_t i = 0; i < records.size(); ++i) {
            uint8_t& flags = records[i].fProperty.flags;
            flags = nodes[i].NodeIsAny(kFolderLikeKinds) ? (flags | kSortRecordIsFolder)
                                                         : (flags & ~kSortRecordIsFolder);
        }
    } else {
        KFStringRef first = nullptr, second = nullptr;
        // Dimension keys read two attributes in one call; for other attribute keys second stays
        // null.
        if (!DimensionAttributes(sortKey, first, second)) first = SortByToGlimraAttribute(sortKey, 'dnam');
        _NodeCopyAttributesValues(count, records.data(), sizeof(LegacyNodeSortingRecord), first, second);
    }

    result.reserve(records.size());
    for (const LegacyNodeSortingRecord& record : records)
        result.emplace_back(record, sortKey);
    // Needs the finished vector, since whether keys are worth making depends on the names of the
    // whole set.
    comparator.MakeNameKeys(result);
    return result;
}

} // namespace TRENodeSortHelper

// -- The comparator's part in filling records.

namespace {

// The node of the shared optical discs on the network, or its source.
bool IsODNetwork(const TRENode& node) {
    // An empty node, or no optical disc node from the factory, gives false.
    if (!node) return false;
    const TRENode discs = TRENodeFactory::NetworkOpticalDisc();
    return discs && (node == discs || node == discs.GetSource());
}

bool IsCloudLibrary(const TRENode& node) {
    return node.NodeIsAny(kNodeIsCloudLibrary);
}

bool IsFilled(const NodePropertySortRecord& record) {
    return record.displayName != nullptr;
}

void SetFlag(uint8_t& flags, uint8_t bit, bool on) {
    flags = on ? (flags | bit) : (flags & ~bit);
}

// Replaces a record's string by an immutable copy of the text (a record owns its strings).
void ReplaceString(KFStringRef& field, const TString& text) {
    KFStringRef old = field;
    // The new copy is made before the old string is released, so the text may even be backed by
    // the string being replaced.
    field = KFStringCreateCopy(text.StringRef());
    if (old) KFRelease(old); // the reference an earlier fill handed over
}
void ClearString(KFStringRef& field) {
    if (field) KFRelease(field); // the reference an earlier fill handed over
    field = nullptr;
}
void ReplaceString(KFStringRef& field, const rstd::optional_err<TString>& text) {
    // A failed read clears the field, so a value from an earlier fill cannot pass for the current
    // one.
    if (text.error == 0)
        ReplaceString(field, text.value());
    else
        ClearString(field);
}

// A date as the library's records hold it: seconds since the reference date, 0 when unknown.
KFAbsoluteTime RecordTime(const UTCDateTime& date) {
    // An all-zero date counts as no date and skips the conversion, which would treat it as a real
    // moment.
    if (date.highSeconds == 0 && date.lowSeconds == 0 && date.fraction == 0) return 0;
    return QOUTCDateTimeGetAbsoluteTime(date);
}

} // namespace

// At most one of the two codes is set. A key not listed, such as a sort by name, leaves both 0,
// and the bulk fill may still run without a property to read.
void TRENodeComparator::GetPropertiesToFetchForSort(uint32_t& stringProperty,
                                                    uint32_t& numberProperty) const {
    stringProperty = 0;
    numberProperty = 0;
    switch (fSortBy) {
    case 'ascd':
    case 'ludt':
    case 'modd':
    case 'pAdd':
    case 'mdSi':
    case 'ubqt':
    case 'logs':
        numberProperty = SortByToProperty(fSortBy);
        break;
    case 'kipl':
        // Kind is a number when sorted by rank and a string otherwise: with ranks the codes are 0
        // and 'stgr', without them the case falls through to the string property.
        // GetSortRecordForNode makes the same choice.
        if (UsesKindRank()) {
            numberProperty = 'stgr';
            break;
        }
        [[fallthrough]];
    case 'cmmt':
    case 'ftat':
    case 'ishp':
    case 'lsed':
    case 'shvr':
    case 'sinv':
        stringProperty = SortByToProperty(fSortBy);
        break;
    default:
        break;
    }
}

// Works in two passes: nodes the bulk fill should not handle are filled first when children can be
// custom nodes, then the sort key decides about the rest. True means at least one record is still
// unfilled.
bool TRENodeComparator::PrepareSortArray(std::vector<LegacyNodeSortingRecord>& records) const {
    if (records.empty()) return false;

    // Stays false when the first pass is skipped, so the default case below then asks for the bulk
    // fill.
    bool allFilledHere = false;
    if (fChildrenCanBeCustomNodes) {
        allFilledHere = true;
        for (LegacyNodeSortingRecord& r : records) {
            NodePropertySortRecord& record = r.fProperty;
            const TRENode node(record.node, true);
            const bool isVirtual = node.NodeIsAny(kNodeIsWritableVirtual);
            // Has to come before GetSortRecordForNode, which for 'logs' reads a size only if this
            // flag is set.
            SetFlag(record.flags, kSortRecordShowsSize, isVirtual);
            if (TCustomNode::Find(node) || isVirtual || (node.IsVolume() && fSortBy == 'kipl') ||
                (IsCloudLibrary(node) && fSortBy == 'ubqt'))
                GetSortRecordForNode(record);
            else
                allFilledHere = false;
        }
    }

    bool bulkNeeded = false;
    switch (fSortBy) {
    case 'ftat':
    case 'ishp':
    case 'lsed':
    case 'sinv':
        // For these four keys the remaining records are filled here one by one, so the bulk fill
        // does not run, although GetPropertiesToFetchForSort names a property for them.
        for (LegacyNodeSortingRecord& r : records)
            if (!IsFilled(r.fProperty)) GetSortRecordForNode(r.fProperty);
        return false;
    case 'kipl':
        for (LegacyNodeSortingRecord& r : records) {
            if (IsFilled(r.fProperty)) continue;
            const TRENode node(r.fProperty.node, true);
            if (node.IsVolume() || IsCloudLibrary(node) || IsODNetwork(node))
                GetSortRecordForNode(r.fProperty);
            else
                bulkNeeded = true;
        }
        return bulkNeeded;
    case 'shvr':
        for (LegacyNodeSortingRecord& r : records) {
            if (IsFilled(r.fProperty)) continue;
            const TRENode node(r.fProperty.node, true);
            // Volumes and nodes that pass the local-volume test are filled here; one other node is
            // enough to make the bulk fill necessary.
            if (node.IsVolume() || node.VolumeIsAll(kVolumeIsLocal))
                GetSortRecordForNode(r.fProperty);
            else
                bulkNeeded = true;
        }
        return bulkNeeded;
    case 'logs': {
        // With folder size caching on, folders and packages are sized here along with volumes;
        // with it off, only volumes are.
        const NodeKindFlags fillHereKinds = TRENode::UsingFolderSizingCaching()
                                                ? (kNodeIsFolder | kNodeIsVolume | kNodeIsPackage)
                                                : kNodeIsVolume;
        for (LegacyNodeSortingRecord& r : records) {
            NodePropertySortRecord& record = r.fProperty;
            const TRENode node(record.node, true);
            const bool showsSize = fCalculateFolderSizes || DisplaySizeForNode(node, false);
            SetFlag(record.flags, kSortRecordShowsSize, showsSize);
            if (IsFilled(record)) continue;
            // Search results go to the bulk fill whatever their kind. Elsewhere, a package whose
            // size is shown is filled here with caching on and left to the bulk fill with it off.
            // A node that shows no size is also filled here, which costs just its names.
            if (fContainerType == kComparatorSearchResults || (showsSize && !node.NodeIsAny(fillHereKinds)))
                bulkNeeded = true;
            else
                GetSortRecordForNode(record);
        }
        return bulkNeeded;
    }
    default:
        // With custom nodes possible, the bulk fill is skipped only if the first pass filled every
        // record: nine of ten filled still gives true.
        return !allFilledHere;
    }
}

// Reads both names whatever the key, then the one value the key sorts by. Setting the display name
// is what makes IsFilled true for the record. Failed reads end in a cleared string or a fixed
// number, so no stale value remains.
void TRENodeComparator::GetSortRecordForNode(NodePropertySortRecord& record) const {
    const TRENode node(record.node, true);
    ReplaceString(record.rawName, node.RawName());
    ReplaceString(record.displayName, node.CheapName());
    switch (fSortBy) {
    case 'ascd':
        record.dateValue = RecordTime(node.GetCreationDate());
        break;
    case 'modd':
        record.dateValue = RecordTime(node.GetModificationDate());
        break;
    case 'pAdd':
        record.dateValue = RecordTime(node.GetDateAdded());
        break;
    case 'ludt':
        record.dateValue = RecordTime(node.GetLastUsedDate());
        break;
    case 'cmmt':
        ReplaceString(record.stringValue, node.PropertyAsStringSync('cmmt'));
        break;
    case 'ftat': {
        auto tags = node.RovanTags(true);
        // The tags become one string to sort by: Red and Work give "Red, Work".
        if (tags.second == 0)
            ReplaceString(record.stringValue, ConcatenateWithSeparator(std::move(tags.first), TString(", ")));
        else
            ClearString(record.stringValue);
        break;
    }
    case 'ishp':
        ReplaceString(record.stringValue, NodeShareOwnerForListView(node));
        break;
    case 'lsed':
        ReplaceString(record.stringValue, NodeShareLastEditorForListView(node));
        break;
    case 'sinv':
        // A node that is not shared still gets a text: the localized string, or its key if the
        // lookup gives nothing or an empty string.
        if (NodeIsShared(node, true, std::nullopt)) {
            ReplaceString(record.stringValue, NodeShareInvitationStatusForListView(node));
        } else {
            const TAutoRef<KFStringRef> text(
                TString::CopyLocalizedString(KFSTR("N169.41"), LocalizationTable{}));
            ReplaceString(record.stringValue,
                          text && KFStringGetLength(text) ? TString(text.get()) : TString("N169.41"));
        }
        break;
    case 'kipl':
        if (UsesKindRank()) {
            int32_t rank = 0;
            // A failed read counts as rank 0.
            if (node.GetPropertyAsInt32('stgr', rank) != 0) rank = 0;
            record.numberValue = rank;
        } else if (node.IsVolume() || IsODNetwork(node)) {
            ReplaceString(record.stringValue, TVolumeGroupManager::VolumeKind(node));
        } else {
            ReplaceString(record.stringValue, node.PropertyAsStringSync('kipl'));
        }
        break;
    case 'logs':
        // Without the flag the number is left as it was, so PrepareSortArray must set the flag
        // before calling here.
        if (record.flags & kSortRecordShowsSize) {
            const bool volume = node.IsVolume();
            SetFlag(record.flags, kSortRecordIsVolume, volume);
            if (volume) {
                const TRENode::VolumeSpace used = node.GetUsedSize();
                // -1 marks a volume whose used size could not be read, and keeps it apart from one
                // with 0 bytes used.
                record.numberValue = used.status ? -1 : used.bytes;
            } else {
                record.numberValue = node.GetLogicalSizeAsync();
            }
        }
        break;
    case 'mdSi': {
        int64_t order = 0;
        if (node.GetPropertyAsInt64('mdSi', order) != 0) order = 0;
        record.numberValue = order;
        break;
    }
    case 'shvr': {
        const bool volume = node.IsVolume();
        SetFlag(record.flags, kSortRecordIsVolume, volume);
        // Only a volume that is itself local reads 'sybv'; other volumes and ordinary nodes read
        // 'shvr'.
        if (volume && node.VolumeIsAll(kVolumeIsLocal))
            ReplaceString(record.stringValue, node.PropertyAsStringSync('sybv'));
        else
            ReplaceString(record.stringValue, node.PropertyAsStringSync('shvr'));
        break;
    }
    case 'ubqt':
        // Stores the flags as they are, not the rearranged order that QuillfaneSortOrderFromFlags
        // computes.
        record.numberValue = static_cast<int64_t>(static_cast<uint64_t>(node.QuillfaneFlags(false)));
        break;
    default:
        break;
    }
}
