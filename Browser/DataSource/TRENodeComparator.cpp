#include "Browser/DataSource/TRENodeComparator.h"

#include "Browser/DataSource/TGroupManager.h"
#include "Browser/DataSource/TOptimizedComparator.h"
#include "ItemInfo/UGlimraAttribute.h"
#include "Nodes/CompareKFObjects.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TNimbraNode.h"
#include "Platform/Object/KFCollationKey.h"
#include "Platform/Object/QOLocale.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Text/QOCollator.h"
#include "Shared/ICollator.h"
#include "Shared/RV_TUserDefaults.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr auto kKindSortByRankPreferenceID = static_cast<UDefaults::RegistryID>(65);
constexpr auto kSortNimbraLibrariesFirstPreferenceID = static_cast<UDefaults::RegistryID>(148);

constexpr KFOptionFlags kCaseInsensitiveLocaleOptions = 0x371;
constexpr KFOptionFlags kCaseSensitiveLocaleOptions = 0x370;

// The name classes of the sorting data.
constexpr uint32_t kNameClassPlain = 1;
constexpr uint32_t kNameClassNumeric = 2;
constexpr uint32_t kNameClassNotFast = 3;

int64_t Sign(int64_t v) {
    return (v > 0) - (v < 0);
}

template <class T> int64_t ThreeWay(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The value when it is of the kind, else null.
template <class R> R ValueOfType(KFTypeRef value, KFTypeID type) {
    return value && KFGetTypeID(value) == type ? static_cast<R>(value) : nullptr;
}
KFStringRef StringValue(KFTypeRef value) {
    return ValueOfType<KFStringRef>(value, KFStringGetTypeID());
}
KFNumberRef NumberValue(KFTypeRef value) {
    return ValueOfType<KFNumberRef>(value, KFNumberGetTypeID());
}
KFDateRef DateValue(KFTypeRef value) {
    return ValueOfType<KFDateRef>(value, KFDateGetTypeID());
}
KFBooleanRef BooleanValue(KFTypeRef value) {
    return ValueOfType<KFBooleanRef>(value, KFBooleanGetTypeID());
}

// A number value as a signed 64-bit integer; 0 when missing or not a number.
int64_t Int64Value(KFTypeRef value) {
    int64_t v = 0;
    if (KFNumberRef n = NumberValue(value)) KFNumberGetValue(n, kKFNumberSInt64Type, &v);
    return v;
}

KFAbsoluteTime TimeValue(KFTypeRef value) {
    KFDateRef d = DateValue(value);
    return d ? KFDateGetAbsoluteTime(d) : 0;
}

// The cloud status flag bit that gives each order bit, from order bit 9 down to 0.
constexpr int kQuillfaneOrderSources[] = {11, 5, 4, 0, 1, 3, 9, 10, 8, 7};

bool IsGroupNodePair(const TRENode& a, const TRENode& b, const TGroupCustomNode*& ga,
                     const TGroupCustomNode*& gb) {
    ga = TCustomNode::FindWithType<TGroupCustomNode>(a);
    gb = TCustomNode::FindWithType<TGroupCustomNode>(b);
    return ga && gb;
}

} // namespace

// -- Parameters.

TRENodeComparatorParameters::TRENodeComparatorParameters(TSortBy sortBy, bool increasing, bool foldersFirst,
                                                         TRENodeComparatorContainerType containerType,
                                                         bool childrenCanBeCustomNodes,
                                                         bool calculateFolderSizes)
    : fSortBy(sortBy), fIncreasing(increasing), fFoldersFirst(foldersFirst), fContainerType(containerType),
      fChildrenCanBeCustomNodes(childrenCanBeCustomNodes), fCalculateFolderSizes(calculateFolderSizes),
      fGroupManager(nullptr) {}

TRENodeComparatorParameters::TRENodeComparatorParameters(TSortBy sortBy, bool increasing, bool foldersFirst,
                                                         const TRENode& container, bool calculateFolderSizes)
    : TRENodeComparatorParameters(sortBy, increasing, foldersFirst, NodeType(container),
                                  container.ChildrenCanBeCustomNodes(), calculateFolderSizes) {}

TRENodeComparatorParameters::TRENodeComparatorParameters(TGroupManager* groupManager, bool increasing,
                                                         bool foldersFirst)
    : TRENodeComparatorParameters('dnam', increasing, foldersFirst, kComparatorGroups, true, false) {
    fGroupManager = groupManager;
}

TRENodeComparatorContainerType TRENodeComparatorParameters::NodeType(const TRENode& container) {
    if (container.NodeIsAny(kNodeIsQuery)) return kComparatorSearchResults;
    if (container.NodeIsAny(kNodeIsWirelessSharing)) return kComparatorWirelessSharing;
    if (RV_TUserDefaults::boolForRegID(kSortNimbraLibrariesFirstPreferenceID) &&
        TNimbraNode::IsAnNimbraDriveNode(container))
        return kComparatorNimbraDrive;
    for (TRENode node = container; node; node = node.GetParent())
        if (node.IsSharedNetwork()) return kComparatorNetwork;
    return kComparatorOrdinaryContainer;
}

// -- The comparator.

TRENodeComparator::TRENodeComparator(const TRENodeComparatorParameters& p)
    : fLocale(QOLocale::currentLocale()), fSortBy(p.fSortBy), fContainerType(p.fContainerType),
      fChildrenCanBeCustomNodes(p.fChildrenCanBeCustomNodes), fCalculateFolderSizes(p.fCalculateFolderSizes),
      fIncreasing(p.fIncreasing), fFoldersFirst(p.fFoldersFirst),
      fKindSortByRank(RV_TUserDefaults::boolForRegID(kKindSortByRankPreferenceID)),
      fGroupManager(p.fGroupManager),
      fNameOrderOnly(p.fSortBy == 'dnam' && !p.fGroupManager && p.fContainerType != kComparatorNimbraDrive) {
    if (SortByIsGlimraAttribute(fSortBy)) {
        const TString attribute(SortByToGlimraAttribute(fSortBy, 'dnam'));
        fAttributeHasNumericValues = UGlimraAttribute::HasNumericValues(attribute);
        fAttributeHasDateValues = UGlimraAttribute::HasDateValues(attribute);
        fAttributeHasBoolValues = UGlimraAttribute::HasBoolValues(attribute);
        fAttributeIsMultiValued = UGlimraAttribute::IsMultiValued(attribute);
        fAttributeIsDimension = UGlimraAttribute::IsDimensionAttribute(attribute);
    }
}

bool TRENodeComparator::UsesKindRank() const noexcept {
    return fSortBy == 'kipl' && fKindSortByRank &&
           (fContainerType == kComparatorWirelessSharing || fContainerType == kComparatorNetwork);
}

namespace {

// The locale comparison of two whole strings.
int64_t LocaleCompare(KFStringRef a, KFStringRef b, KFOptionFlags options, KFLocaleRef locale) {
    return Sign(
        KFStringCompareWithOptionsAndLocale(a, b, KFRangeMake(0, KFStringGetLength(a)), options, locale));
}

} // namespace

void TRENodeComparator::PrepareNameComparison() {
    QOAutoreleasePool pool;
    // Equal but for case and leading zeros: each comparison goes through every collator the
    // options lead to (the order itself, the leading zeros', the case-sensitive one).
    const TString a("a1"), b("A01");
    const KFLocaleRef locale = QOLocale::currentLocale();
    for (KFOptionFlags options : {kCaseInsensitiveLocaleOptions, kCaseSensitiveLocaleOptions})
        (void)LocaleCompare(a.StringRef(), b.StringRef(), options, locale);
}

namespace {

// The same, where the same string (or two missing ones) does not decide and a missing one comes
// last.
int64_t LocaleCompareOrMissingLast(KFStringRef a, KFStringRef b, KFOptionFlags options, KFLocaleRef locale) {
    if (a == b) return 0;
    if (!a) return 1;
    if (!b) return -1;
    return LocaleCompare(a, b, options, locale);
}

uint32_t NameClass(KFStringRef name) {
    if (!IsTriviallyComparable(name)) return kNameClassNotFast;
    return NeedsNumericCompare(name) ? kNameClassNumeric : kNameClassPlain;
}

} // namespace

int64_t TRENodeComparator::CompareNames(const TNodeSortingData& aData, const TNodeSortingData& bData) const {
    KFStringRef aName = aData.fDisplayName.get();
    KFStringRef bName = bData.fDisplayName.get();
    // Different keys order as the first locale comparison below, which the fast comparison agrees
    // with where it decides; equal ones leave the pair to the stages after them. Only a named node
    // has a key (MakeNameKeys), so the names themselves are not read here.
    int64_t result = 0;
    if (aData.fNameKey && bData.fNameKey &&
        (result = QOCollatorCompareSortKeys(aData.fNameKey.Bytes(), bData.fNameKey.Bytes())))
        return result;
    if (aData.fNameClass == 0) aData.fNameClass = NameClass(aName);
    if (bData.fNameClass == 0) bData.fNameClass = NameClass(bName);
    if (aData.fNameClass == kNameClassPlain && bData.fNameClass == kNameClassPlain)
        result = CompareAsUTF8String(aName, bName);
    else if (aData.fNameClass <= kNameClassNumeric && bData.fNameClass <= kNameClassNumeric)
        result = CompareAsNumericUTF8String(aName, bName);
    if (result) return Sign(result);
    KFLocaleRef locale = fLocale.get();
    if ((result = LocaleCompareOrMissingLast(aName, bName, kCaseInsensitiveLocaleOptions, locale)))
        return result;
    // Names that differ only in case still get a stable order.
    if ((result = LocaleCompareOrMissingLast(aName, bName, kCaseSensitiveLocaleOptions, locale)))
        return result;
    return LocaleCompareOrMissingLast(aData.fRawName.get(), bData.fRawName.get(), kCaseSensitiveLocaleOptions,
                                      locale);
}

namespace {

// Below this many names a second thread costs more than it saves.
constexpr size_t kNameKeysPerTask = 2048;

// The key of one display name; none when it has no name or no collator can be made.
TNameCollationKey NameKey(KFStringRef name, KFLocaleRef locale, std::string& buffer) {
    buffer.clear();
    if (!name || !KFStringAppendCollationKey(name, kCaseInsensitiveLocaleOptions, locale, buffer)) return {};
    return TNameCollationKey(buffer);
}

} // namespace

void TRENodeComparator::MakeNameKeys(std::vector<TNodeSortingData>& data) const {
    const size_t n = data.size();
    if (fSortBy != 'dnam' || n < 2) return;
    // A name the fast comparison does not take meets about log2(n) others in a sort. (The name
    // classes themselves are left to the comparisons.)
    size_t notFast = 0;
    for (const TNodeSortingData& d : data)
        notFast += !IsTriviallyComparable(d.fDisplayName.get());
    if (double(notFast) * std::log2(double(n)) < double(n)) return;
    KFLocaleRef locale = fLocale.get();
    auto piece = [&data, locale](size_t from, size_t to) {
        std::string buffer;
        for (size_t i = from; i < to; ++i)
            data[i].fNameKey = NameKey(data[i].fDisplayName.get(), locale, buffer);
    };
    int32_t processors = 1;
    if (!QOReadActiveProcessorCount(&processors) || processors < 1) processors = 1;
    const size_t pieces = std::clamp<size_t>(n / kNameKeysPerTask, 1, static_cast<size_t>(processors));
    const size_t per = (n + pieces - 1) / pieces;
    if (pieces > 1) {
        TAutoRef<QOGroup*> group(QOGroup::Create());
        QODispatchQueue* queue = QODispatchQueue::globalQueue(kQOQoSClassUserInteractive);
        for (size_t p = 1; p < pieces; ++p)
            group->async(queue, [&piece, p, per, n] { piece(p * per, std::min(n, (p + 1) * per)); });
        piece(0, std::min(n, per));
        group->wait(kQOWaitForever);
    } else {
        piece(0, n);
    }
}

int64_t TRENodeComparator::CompareAttributeValues(const TNodeSortingData& aData,
                                                  const TNodeSortingData& bData, bool& decided) const {
    const int64_t direction = fIncreasing ? 1 : -1;
    KFTypeRef a = aData.fValue.FirstValue();
    KFTypeRef b = bData.fValue.FirstValue();
    decided = true;

    // Of two values present or missing: 0 when both are missing (the name decides), the present one
    // first (fixed) when only one is, else `both` (already directed, 0 for the name).
    auto presence = [&](bool aPresent, bool bPresent, auto&& both) -> int64_t {
        if (!aPresent && !bPresent) return decided = false, 0;
        if (aPresent != bPresent) return aPresent ? -1 : 1;
        const int64_t r = both();
        if (!r) decided = false;
        return r;
    };

    if (fAttributeIsMultiValued) {
        return presence(a != nullptr, b != nullptr, [&]() -> int64_t {
            const TString attribute(SortByToGlimraAttribute(fSortBy, 'dnam'));
            const TString aText = UGlimraAttribute::ValueAsString(attribute, a, nullptr, 0, -1, nullptr);
            const TString bText = UGlimraAttribute::ValueAsString(attribute, b, nullptr, 0, -1, nullptr);
            return direction * LocaleCompareOrMissingLast(aText.StringRef(), bText.StringRef(),
                                                          kCaseInsensitiveLocaleOptions, fLocale.get());
        });
    }
    if (fAttributeIsDimension) {
        return presence(a != nullptr, b != nullptr, [&]() -> int64_t {
            const int64_t aWidth = Int64Value(a), aHeight = Int64Value(aData.fValue.SecondValue());
            const int64_t bWidth = Int64Value(b), bHeight = Int64Value(bData.fValue.SecondValue());
            // Products of two 64-bit values are taken wide, so huge values cannot wrap.
            const __int128 aArea = static_cast<__int128>(aWidth) * aHeight;
            const __int128 bArea = static_cast<__int128>(bWidth) * bHeight;
            int64_t r = ThreeWay(aArea, bArea);
            if (!r) r = ThreeWay(aWidth, bWidth);
            return direction * r;
        });
    }
    if (fAttributeHasNumericValues) {
        KFNumberRef an = NumberValue(a), bn = NumberValue(b);
        return presence(an != nullptr, bn != nullptr,
                        [&]() -> int64_t { return direction * Sign(KFNumberCompare(an, bn)); });
    }
    if (fAttributeHasDateValues) {
        KFDateRef ad = DateValue(a), bd = DateValue(b);
        return presence(ad != nullptr, bd != nullptr, [&]() -> int64_t {
            return direction * ThreeWay(KFDateGetAbsoluteTime(ad), KFDateGetAbsoluteTime(bd));
        });
    }
    if (fAttributeHasBoolValues) {
        KFBooleanRef ab = BooleanValue(a), bb = BooleanValue(b);
        return presence(ab != nullptr, bb != nullptr, [&]() -> int64_t {
            return direction * ThreeWay(KFBooleanGetValue(ab), KFBooleanGetValue(bb));
        });
    }
    KFStringRef as = StringValue(a), bs = StringValue(b);
    return presence(as != nullptr, bs != nullptr, [&]() -> int64_t {
        if (as == bs) return 0;
        return direction * LocaleCompare(as, bs, kCaseInsensitiveLocaleOptions, fLocale.get());
    });
}

int64_t TRENodeComparator::CompareValues(const TRENode& a, const TNodeSortingData& aData, const TRENode& b,
                                         const TNodeSortingData& bData, bool& decided) const {
    (void)a;
    (void)b;
    const int64_t direction = fIncreasing ? 1 : -1;
    KFTypeRef av = aData.fValue.FirstValue();
    KFTypeRef bv = bData.fValue.FirstValue();
    decided = true;
    int64_t r = 0;
    switch (fSortBy) {
    case 'ascd':
    case 'ludt':
    case 'modd':
    case 'pAdd':
        r = direction * ThreeWay(TimeValue(av), TimeValue(bv));
        break;
    case 'lsed':
    case 'ftat':
    case 'ishp':
    case 'shvr':
    case 'sinv': {
        const TString as(StringValue(av)), bs(StringValue(bv));
        const bool aEmpty = as.Length() == 0, bEmpty = bs.Length() == 0;
        // An empty value comes last in both directions.
        if (aEmpty != bEmpty) return aEmpty ? 1 : -1;
        if (!aEmpty) r = direction * Sign(GSystemLocaleCompare()(as, bs));
        break;
    }
    case 'cmmt':
    case 'kipl':
        if (UsesKindRank()) {
            r = direction * ThreeWay(Int64Value(av), Int64Value(bv));
            break;
        }
        {
            // A value that is not a string (the kind's number when it has no text) counts as missing.
            KFStringRef as = StringValue(av), bs = StringValue(bv);
            if (as == bs) break;
            if (!as) return direction;
            if (!bs) return -direction;
            r = direction * LocaleCompare(as, bs, kCaseInsensitiveLocaleOptions, fLocale.get());
        }
        break;
    case 'mdSi':
        r = direction * ThreeWay(Int64Value(av), Int64Value(bv));
        break;
    case 'ubqt': {
        const uint64_t ao = QuillfaneSortOrderFromFlags(static_cast<uint32_t>(Int64Value(av)));
        const uint64_t bo = QuillfaneSortOrderFromFlags(static_cast<uint32_t>(Int64Value(bv)));
        // The higher order first.
        r = direction * ThreeWay(bo, ao);
        break;
    }
    case 'logs': {
        const uint8_t af = aData.fValue.Flags(), bf = bData.fValue.Flags();
        if (!fCalculateFolderSizes && (af & kSortRecordShowsSize) != (bf & kSortRecordShowsSize))
            return direction * ((af & kSortRecordShowsSize) ? 1 : -1);
        if ((af & kSortRecordIsVolume) != (bf & kSortRecordIsVolume))
            return direction * ((af & kSortRecordIsVolume) ? -1 : 1);
        r = direction * ThreeWay(Int64Value(av), Int64Value(bv));
        break;
    }
    default:
        if (SortByIsGlimraAttribute(fSortBy)) return CompareAttributeValues(aData, bData, decided);
        break;
    }
    if (!r) decided = false;
    return r;
}

int64_t TRENodeComparator::CompareNodesByName(const TRENode& a, const TNodeSortingData& aData, const TRENode& b,
                                              const TNodeSortingData& bData) const {
    // The cascade of a sort by name: no groups, no cloud libraries first, and the value stage
    // never decides, so after folders first the name and the identity, both directed.
    if (a == b) return 0;
    if (!a) return 1;
    if (!b) return -1;
    if (fFoldersFirst) {
        const bool aFolder = aData.fValue.Flags() & kSortRecordIsFolder;
        const bool bFolder = bData.fValue.Flags() & kSortRecordIsFolder;
        if (aFolder != bFolder) return aFolder ? -1 : 1;
    }
    int64_t result = CompareNames(aData, bData);
    if (!result) result = a < b ? -1 : 1;
    return fIncreasing ? result : -result;
}

int64_t TRENodeComparator::CompareNodes(const TRENode& a, const TNodeSortingData& aData, const TRENode& b,
                                        const TNodeSortingData& bData) const {
    if (fNameOrderOnly) return CompareNodesByName(a, aData, b, bData);
    return CompareNodesByCascade(a, aData, b, bData);
}

int64_t TRENodeComparator::CompareNodesByCascade(const TRENode& a, const TNodeSortingData& aData,
                                                 const TRENode& b, const TNodeSortingData& bData) const {
    if (a == b) return 0;
    if (!a) return 1;
    if (!b) return -1;

    // The name stage and the identity tie-break follow the direction only when sorting by name.
    const int64_t nameDirection = (fSortBy == 'dnam' && !fIncreasing) ? -1 : 1;
    const int64_t identity = nameDirection * (a < b ? -1 : 1);

    const TGroupCustomNode* ga = nullptr;
    const TGroupCustomNode* gb = nullptr;
    if (fGroupManager && IsGroupNodePair(a, b, ga, gb)) {
        const bool aFirst = fGroupManager->CompareGroups(ga->Group().get(), gb->Group().get(), fFoldersFirst);
        // Neither group first (equal orders, as stale groups have after a day change): without
        // this the pair would answer "after" both ways round, which no sort can rely on.
        if (!aFirst && !fGroupManager->CompareGroups(gb->Group().get(), ga->Group().get(), fFoldersFirst))
            return identity;
        return (fIncreasing ? !aFirst : aFirst) ? 1 : -1;
    }

    if (fContainerType == kComparatorNimbraDrive) {
        const bool aLibrary = a.NodeIsAny(kNodeIsCloudLibrary), bLibrary = b.NodeIsAny(kNodeIsCloudLibrary);
        if (aLibrary != bLibrary) return aLibrary ? -1 : 1;
    }

    if (fFoldersFirst) {
        const bool aFolder = aData.fValue.Flags() & kSortRecordIsFolder;
        const bool bFolder = bData.fValue.Flags() & kSortRecordIsFolder;
        if (aFolder != bFolder) return aFolder ? -1 : 1;
    }

    bool decided = false;
    const int64_t valueResult = CompareValues(a, aData, b, bData, decided);
    if (decided) return valueResult;

    if (const int64_t nameResult = CompareNames(aData, bData)) return nameDirection * nameResult;
    return identity;
}

bool TRENodeComparator::operator==(const TRENodeComparator& other) const {
    if (fSortBy != other.fSortBy || fContainerType != other.fContainerType ||
        fIncreasing != other.fIncreasing || fFoldersFirst != other.fFoldersFirst ||
        fAttributeHasNumericValues != other.fAttributeHasNumericValues ||
        fAttributeHasDateValues != other.fAttributeHasDateValues ||
        fAttributeHasBoolValues != other.fAttributeHasBoolValues ||
        fAttributeIsMultiValued != other.fAttributeIsMultiValued ||
        fAttributeIsDimension != other.fAttributeIsDimension || fKindSortByRank != other.fKindSortByRank ||
        fGroupManager != other.fGroupManager)
        return false;
    if (fSortBy == 'logs' && fCalculateFolderSizes != other.fCalculateFolderSizes) return false;
    KFLocaleRef mine = fLocale.get(), theirs = other.fLocale.get();
    return mine == theirs || (mine && theirs && CompareKFObjects(mine, theirs));
}

bool TRENodeComparator::DisplaySizeForNode(const TRENode& node, bool calculateFolderSizes) {
    if (node.IsSharedNetwork() || node.IsSharedServer() || node.IsSharedNeighborhood()) return false;
    if (node.IsSharePoint()) return false;
    if (calculateFolderSizes) return true;
    if (node.IsVolume() || node.NodeIsAny(kNodeIsSearchHit)) return true;
    if (node.NodeIsAny(kNodeIsCloudLibrary)) return false;
    if (node.NodeIsAny(kNodeIsContainer) && !node.IsAlias()) return false;
    if (!node.IsPackage()) return true;
    return !node.IsRemote();
}

bool TRENodeComparator::SupportsDigesting() const {
    // Digests order ASCII letters folded to small ones in the root order, as the fast comparison
    // does: that is the locale comparison's order only where the fast comparison is on (elsewhere
    // a capital I can be another letter than a small i, or "ch" one letter after h).
    return OptimizedComparatorEnabled() &&
           NameDigestsSupported(fSortBy, fGroupManager != nullptr, static_cast<int32_t>(fContainerType));
}

uint64_t TRENodeComparator::Digest(const TRENode& node, const TNodeSortingData& data) const {
    if (!node || !data.fDisplayName) return kNoNameDigest;
    const TString name(data.fDisplayName.get());
    // Whether the node counts as a folder is the fetch's answer to the same kind-flag test, as the
    // folders-first stage reads it: the digest never disagrees with that stage, and the sort's
    // threads ask the node nothing.
    return NodeNameDigest(&name, (data.fValue.Flags() & kSortRecordIsFolder) != 0, fFoldersFirst,
                          fIncreasing);
}

uint64_t QuillfaneSortOrderFromFlags(uint32_t flags) {
    uint64_t order = 0;
    for (int sourceBit : kQuillfaneOrderSources)
        order = (order << 1) | ((flags >> sourceBit) & 1);
    return order;
}
