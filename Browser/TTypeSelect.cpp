#include "Browser/TTypeSelect.h"

#include "Platform/Defaults/KRShowAllExtensions.h"
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOSystemChangeSignals.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Shared/ICollator.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"
#include "Shared/UDefaults.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

QO_DEFINE_PROTOCOL(TTypeSelectDelegate,
                   {"typeSelectCandidateNodes", "typeSelectGetSelectedNodes:", "typeSelectNode:"})

namespace {

constexpr unsigned short kSpace = 0x20;
constexpr unsigned short kIdeographicSpace = 0x3000;
constexpr unsigned short kEscape = 0x1B;
constexpr unsigned short kDelete = 0x7F;
constexpr unsigned short kBackspace = 0x08;
constexpr unsigned short kTab = 0x09;

// The classic modifier bits the Tab handling tests.
constexpr unsigned kClassicCommand = 0x100;
constexpr unsigned kClassicShift = 0x200;
constexpr unsigned kClassicAlphaLock = 0x400;
constexpr unsigned kClassicOption = 0x800;
constexpr unsigned kClassicControl = 0x1000;

unsigned CurrentClassicModifiers() {
    const uint64_t flags = QOEventCurrentModifierFlags();
    unsigned bits = 0;
    if (flags & QOEventModifierFlagCommand) bits |= kClassicCommand;
    if (flags & QOEventModifierFlagShift) bits |= kClassicShift;
    if (flags & QOEventModifierFlagCapsLock) bits |= kClassicAlphaLock;
    if (flags & QOEventModifierFlagOption) bits |= kClassicOption;
    if (flags & QOEventModifierFlagControl) bits |= kClassicControl;
    return bits;
}

bool ContainsAny(const TString& chars, std::initializer_list<unsigned short> units) {
    for (unsigned short unit : units)
        if (chars.Contains(unit)) return true;
    return false;
}

} // namespace

// -- TTypeSelect

double TTypeSelect::ExpiryInterval() {
    // The key-repeat threshold in ticks of 1/60 s, as a signed 16-bit value.
    const double ticks = std::round(QOEventKeyRepeatDelay() * 60.0);
    const auto threshold = static_cast<int16_t>(std::clamp(ticks, -32768.0, 32767.0));
    const double t = threshold / 60.0;
    return t > 1 ? 2.0 : 2.0 * t;
}

void TTypeSelect::ClearTypeSelectBuffer() {
    fBuffer = TString();
}

void TTypeSelect::ClearTypeSelectBufferIfTimeExpired(double now) {
    if (now - fLastEventTime > ExpiryInterval()) ClearTypeSelectBuffer();
}

bool TTypeSelect::TypeSelectInProgress(double now) {
    ClearTypeSelectBufferIfTimeExpired(now);
    return fBuffer.Length() != 0;
}

bool TTypeSelect::TypeSelectEvent(const TString& chars, double now) {
    ClearTypeSelectBufferIfTimeExpired(now);

    // A space that starts nothing keeps its own meaning (the preview panel).
    if (fBuffer.Length() == 0 && chars.Length() == 1 &&
        (chars.GetUniChar(0) == kSpace || chars.GetUniChar(0) == kIdeographicSpace))
        return false;

    if (chars.Contains(kEscape)) {
        TypeSelectItem(-1);
        ClearTypeSelectBuffer();
        return true;
    }
    if (ContainsAny(chars, {kDelete, kBackspace})) {
        ClearTypeSelectBuffer();
        return true;
    }
    if (ContainsAny(chars, {kTab, 0x1C, 0x1D, 0x1E, 0x1F})) {
        if (chars.Length() != 1) return false;
        const unsigned modifiers = CurrentClassicModifiers();
        FetchCandidateNodes(false);
        const bool handled = TypeSelectEvent(false, chars.GetUniChar(0), 0, modifiers);
        ClearCandidateNodes();
        return handled;
    }

    for (long i = 0; i < chars.Length(); ++i) {
        const unsigned short unit = chars.GetUniChar(i);
        if (unit >= kSpace && unit != kDelete) fBuffer.Append(unit);
    }
    if (fBuffer.Length() == 0) return true;

    // With kept keys: a binary search over them, the delegate asked only about the candidates
    // from the match on until one is not dimmed.
    if (TTypeSelectKeyCache* keys = CandidateKeyCache()) {
        if (!keys->IsValid()) {
            FetchCandidateNodes(true);
            keys->Build(UnsortedCandidates(), CandidateStrings());
            ClearCandidateNodes();
        }
        const long long index =
            keys->FirstNotBelow(fBuffer, [this](const TRENode& node) { return IsDimmed(node); });
        // Copied: selecting may change the listing, and the keys with it.
        const TRENode found = index >= 0 ? keys->Candidates()[static_cast<size_t>(index)] : TRENode();
        if (TTypeSelectDelegate* delegate = Delegate()) delegate->typeSelectNode(found);
        fLastEventTime = now;
        return true;
    }

    FetchCandidateNodes(true);
    const TRENodeVector& candidates = UnsortedCandidates();
    const size_t count = candidates.size();
    const std::vector<TString> strings = CandidateStrings();

    // In collation order, the first candidate not below the typed text, passing over dimmed ones:
    // that is the least not-dimmed string not below the text, found in one pass (no sort), which
    // asks the collator at most twice per candidate and the delegate only about a new best.
    const TTypeSelectCollator& collator = GTypeSelectCompare();
    size_t found = count;
    for (size_t i = 0; i < count; ++i) {
        if (collator(strings[i], fBuffer) < 0) continue;
        if (found != count && collator(strings[i], strings[found]) >= 0) continue;
        if (IsDimmed(candidates[i])) continue;
        found = i;
    }
    if (TTypeSelectDelegate* delegate = Delegate())
        delegate->typeSelectNode(found != count ? candidates[found] : TRENode());

    fLastEventTime = now;
    ClearCandidateNodes();
    return true;
}

std::vector<TString> TTypeSelect::CandidateStrings() {
    const TRENodeVector& candidates = UnsortedCandidates();
    const size_t count = candidates.size();
    std::vector<TString> strings;
    strings.reserve(count);
    // Bound by memory at many rows (each name is a miss on its node): the nodes a few rows ahead
    // are fetched into the cache meanwhile.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) __builtin_prefetch(candidates[i + kAhead].GetNodeRef());
        strings.push_back(TypeSelectNodeToString(candidates[i], static_cast<long long>(i), true));
    }
    return strings;
}

bool TTypeSelect::TypeSelectEvent(bool, unsigned keyChar, unsigned, unsigned modifiers) {
    if (modifiers & (kClassicCommand | kClassicControl)) return false;
    if (keyChar != kTab) return false;

    TRENode first;
    TRENode last;
    GetTypeSelectAnchor(first, last);
    const long long index = (modifiers & kClassicShift) ? FindMatchPreviousNextCommon(first, false)
                                                        : FindMatchPreviousNextCommon(last, true);
    ClearTypeSelectBuffer();
    if (index >= 0) TypeSelectItem(index);
    return true;
}

long long TTypeSelect::FindMatchPreviousNextCommon(const TRENode& anchor, bool next) {
    const TTypeSelectCollator& collator = GTypeSelectCompare();
    const TString anchorString = TypeSelectNodeToString(anchor, TypeSelectNodeToIndex(anchor), false);
    const long long count = TypeSelectNodeCount();
    long long kept = -1;
    TString keptString;
    for (long long i = 0; i < count; ++i) {
        TString s = TypeSelectIndexToString(i, false);
        if (s.Length() == 0) continue;
        if (next) {
            if (collator(s, anchorString) > 0 && (kept < 0 || collator(s, keptString) < 0)) {
                kept = i;
                keptString = s;
            }
        } else if (collator(s, anchorString) < 0 && (kept < 0 || collator(s, keptString) > 0)) {
            kept = i;
            keptString = s;
        }
    }
    if (kept >= 0) return kept;
    return next ? FindLeastItem() : FindGreatestItem();
}

long long TTypeSelect::FindLeastItem() {
    const long long count = TypeSelectNodeCount();
    if (count <= 0) return -1;
    const TTypeSelectCollator& collator = GTypeSelectCompare();
    long long best = 0;
    TString bestString = TypeSelectIndexToString(0, false);
    for (long long i = 1; i < count; ++i) {
        TString s = TypeSelectIndexToString(i, false);
        if (s.Length() != 0 && collator(s, bestString) < 0) {
            best = i;
            bestString = s;
        }
    }
    return best;
}

long long TTypeSelect::FindGreatestItem() {
    const long long count = TypeSelectNodeCount();
    if (count <= 0) return -1;
    const TTypeSelectCollator& collator = GTypeSelectCompare();
    long long best = 0;
    TString bestString = TypeSelectIndexToString(0, false);
    for (long long i = 1; i < count; ++i) {
        TString s = TypeSelectIndexToString(i, false);
        if (collator(s, bestString) > 0) {
            best = i;
            bestString = s;
        }
    }
    return best;
}

// -- TTypeSelectKeyCache

TTypeSelectKeyCache::TTypeSelectKeyCache()
    : fObservers(std::make_unique<std::vector<TNotificationCenterObserver>>()) {
    // Names show their extensions by the setting (ours, or the system-wide one it follows), and a
    // locale change can change the names shown: a change of either makes every kept key stale.
    auto stale = [this] { Invalidate(); };
    // The store announces our setting ("MeridaneShowAllExtensions", registry id 8) with the
    // registry's own key as the object.
    StartObserving(*fObservers, TString(kRovanPreferencesChangedNotification), stale,
                   const_cast<QOString*>(UDefaults::StrKey(UDefaults::RegistryID(8)).StringRef()));
    StartObserving(*fObservers, TString(kKRShowAllExtensionsChangedNotification), stale, nullptr);
    StartObserving(*fObservers, TString(kQOCurrentLocaleDidChangeNotification), stale, nullptr);
}

TTypeSelectKeyCache::~TTypeSelectKeyCache() = default;

void TTypeSelectKeyCache::Invalidate() {
    fKeys.reset();
    fOrder = {};
    fCandidates = TRENodeVector();
}

void TTypeSelectKeyCache::Build(TRENodeVector candidates, const std::vector<TString>& strings) {
    std::vector<const TString*> names;
    names.reserve(strings.size());
    for (const TString& s : strings)
        names.push_back(&s);
    // The type-select collator makes keys, so the keys do not need the strings afterwards.
    fKeys = std::make_unique<TCollationKeys>(GTypeSelectCompare(), std::move(names));
    fOrder = fKeys->SortedOrder();
    fCandidates = std::move(candidates);
}

long long TTypeSelectKeyCache::FirstNotBelow(const TString& text,
                                             const std::function<bool(const TRENode&)>& skip) const {
    if (!fKeys) return -1;
    for (size_t p = fKeys->LowerBound(fOrder, text); p < fOrder.size(); ++p)
        if (!skip(fCandidates[fOrder[p]])) return static_cast<long long>(fOrder[p]);
    return -1;
}

// -- TTypeSelectController

TTypeSelectController::TTypeSelectController(TTypeSelectDelegate* delegate) : fDelegate(delegate) {}

void TTypeSelectController::SetDelegate(TTypeSelectDelegate* delegate) {
    if (Delegate() == delegate) return;
    fDelegate = TQOWeakPtr<TTypeSelectDelegate>(delegate);
    ClearTypeSelectBuffer();
}

long long TTypeSelectController::TypeSelectNodeCount() {
    return static_cast<long long>(fCandidates.size());
}

void TTypeSelectController::FetchCandidateNodes(bool keepDimmed) {
    TTypeSelectDelegate* delegate = Delegate();
    fCandidates = delegate ? delegate->typeSelectCandidateNodes() : TRENodeVector();
    if (keepDimmed || !delegate || !delegate->qoObject()->respondsToSelector(QOSel("nodeIsDimmed:"))) return;
    std::erase_if(fCandidates, [&](const TRENode& node) { return delegate->nodeIsDimmed(node); });
}

void TTypeSelectController::ClearCandidateNodes() {
    fCandidates.clear();
}

TString TTypeSelectController::TypeSelectNodeToString(const TRENode& node, long long index, bool keepDimmed) {
    if (!keepDimmed && IsDimmed(node)) return TString();
    // "\t0x" and the index in upper-case hexadecimal (written by hand: this runs once per row).
    char suffix[32];
    char* end = suffix + sizeof suffix;
    char* p = end;
    *--p = '\0';
    unsigned long long value = static_cast<unsigned long long>(index);
    do {
        *--p = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value);
    *--p = 'x';
    *--p = '0';
    *--p = '\t';
    TString result = node.CheapName();
    result.Append(p);
    return result;
}

TString TTypeSelectController::TypeSelectIndexToString(long long index, bool keepDimmed) {
    return TypeSelectNodeToString(TypeSelectIndexToNode(index), index, keepDimmed);
}

TRENode TTypeSelectController::TypeSelectIndexToNode(long long index) {
    if (index < 0 || static_cast<size_t>(index) >= fCandidates.size()) return TRENode();
    return fCandidates[static_cast<size_t>(index)];
}

long long TTypeSelectController::TypeSelectNodeToIndex(const TRENode& node) {
    const auto found = std::find(fCandidates.begin(), fCandidates.end(), node);
    if (found == fCandidates.end()) return std::numeric_limits<long long>::max();
    return static_cast<long long>(found - fCandidates.begin());
}

void TTypeSelectController::TypeSelectItem(long long index) {
    TTypeSelectDelegate* delegate = Delegate();
    if (!delegate) return;
    delegate->typeSelectNode(index < 0 ? TRENode() : TypeSelectIndexToNode(index));
}

void TTypeSelectController::GetTypeSelectAnchor(TRENode& first, TRENode& last) {
    first = TRENode();
    last = TRENode();
    TTypeSelectDelegate* delegate = Delegate();
    if (!delegate) return;
    TRENodeVector selected;
    if (delegate->typeSelectGetSelectedNodes(selected) != 0 && !selected.empty()) {
        first = selected.front();
        last = selected.back();
    }
}

TTypeSelectDelegate* TTypeSelectController::Delegate() {
    return fDelegate.Lock();
}

TTypeSelectKeyCache* TTypeSelectController::CandidateKeyCache() {
    TTypeSelectDelegate* delegate = Delegate();
    return delegate ? delegate->typeSelectKeyCache() : nullptr;
}

bool TTypeSelectController::IsDimmed(const TRENode& node) {
    TTypeSelectDelegate* delegate = Delegate();
    if (!delegate || !delegate->qoObject()->respondsToSelector(QOSel("nodeIsDimmed:"))) return false;
    return delegate->nodeIsDimmed(node);
}
