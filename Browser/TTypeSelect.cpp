#include "Browser/TTypeSelect.h"

#include "Nodes/TCustomNode.h"
#include "Nodes/TRENodeOrderedSet.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Defaults/KRShowAllExtensions.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Text/QOSystemChangeSignals.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/ICollator.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"
#include "Shared/UDefaults.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

struct TTypeSelectKeyCache::PassSteps {
    // Lent items: candidate i's node is set from items[i] in the pass (`fill` is the candidates).
    const std::vector<QOObject*>* items = nullptr;
    TRENodeVector* fill = nullptr;
    // An item held no node (the candidates are then not all there).
    std::atomic<bool> missing{false};
    // A piece whose names are all in, on its thread.
    std::function<void(const TTypeSelectCandidateNames& names, size_t piece, size_t from, size_t to)> pieceDone;
};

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

// Below this many candidates a piece of names is read on the calling thread alone.
constexpr size_t kStringsPerPiece = 2048;

// Runs `piece(p)` for every p below `pieces`, on the calling thread and on workers of the
// concurrent queue of `qos` at once, and returns when all have run. Pieces are claimed one at a
// time, so the caller takes whatever no worker has started and waits only for pieces a worker is
// running, never for a worker that is still to come (one that comes later finds nothing left and
// leaves). Work made ahead runs its pieces at a lower class than a keystroke's, so that the
// workers it holds take a keystroke's pieces first as they finish one.
void RunPieces(size_t pieces, const std::function<void(size_t)>& piece, long qos = kQOQoSClassUserInitiated) {
    struct Claims {
        std::atomic<size_t> next{0};
        std::atomic<size_t> finished{0};
        const std::function<void(size_t)>* piece = nullptr;
        size_t count = 0;
        void run() {
            for (size_t p; (p = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
                (*piece)(p);
                if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == count) finished.notify_all();
            }
        }
    };
    auto claims = std::make_shared<Claims>();
    claims->piece = &piece;
    claims->count = pieces;
    int32_t processors = 1;
    if (!QOReadActiveProcessorCount(&processors) || processors < 1) processors = 1;
    const size_t helpers = std::min(pieces, static_cast<size_t>(processors)) - 1;
    QODispatchQueue* queue = QODispatchQueue::globalQueue(qos);
    for (size_t i = 0; i < helpers; ++i)
        queue->async([claims] { claims->run(); });
    claims->run();
    QOBlockingWaitScope blocking;
    for (size_t done; (done = claims->finished.load(std::memory_order_acquire)) < pieces;)
        claims->finished.wait(done, std::memory_order_acquire);
}

// The most candidates renamed since their keys were made that the keys answer around; past
// them the keys are dropped.
constexpr size_t kMostRenamed = 64;

// Above this many candidates a keystroke that finds no kept keys does not make them itself: it
// answers by a pass over the candidates and has the keys made on a work queue from the names it
// read (making and sorting 100,000 keys takes longer than a frame).
constexpr size_t kMostKeysMadeOnKeystroke = 16384;

// The least of a piece's candidates not below the typed text that a pass keeps, in collation
// order; past them the main thread searches the piece itself.
constexpr size_t kBestPerPiece = 8;

// Writes "\t0x" and `index` in upper-case hexadecimal at the end of `units`: the suffix that
// keeps a candidate's string apart from every other candidate's.
template <class Units> void AppendIndexSuffix(Units& units, unsigned long long index) {
    char16_t digits[16];
    size_t n = 0;
    do {
        digits[n++] = u"0123456789ABCDEF"[index & 0xF];
        index >>= 4;
    } while (index);
    units.push_back(u'\t');
    units.push_back(u'0');
    units.push_back(u'x');
    while (n)
        units.push_back(digits[--n]);
}

// A candidate's string made in a buffer that is used again for the next one: the units of
// CandidateStringFromName(name, index), with no string made.
class CandidateUnits {
public:
    std::u16string_view Of(std::u16string_view name, size_t index) {
        fUnits.assign(name);
        AppendIndexSuffix(fUnits, index);
        return fUnits;
    }

private:
    std::u16string fUnits;
};

// Compares candidate strings (names[i] and the suffix of i) with the typed text and with each
// other, in buffers, no string made. Equal strings: the earlier index is the lesser.
struct CandidateCompare {
    const TTypeSelectCandidateNames& names;
    std::u16string_view typed;
    CandidateUnits a, b;
    bool Below(size_t i) { return TTypeSelectCollator::CompareUnits(a.Of(names.Units(i), i), typed) < 0; }
    int Order(size_t i, size_t j) {
        return TTypeSelectCollator::CompareUnits(a.Of(names.Units(i), i), b.Of(names.Units(j), j));
    }
    bool Less(size_t i, size_t j) {
        const int c = Order(i, j);
        return c != 0 ? c < 0 : i < j;
    }
};

// How many pieces the names of `count` candidates are read and compared in, and how many
// candidates each piece has (the last one fewer).
std::pair<size_t, size_t> PiecesOf(size_t count) {
    const size_t pieces = std::max<size_t>(count / kStringsPerPiece, 1);
    return {pieces, (count + pieces - 1) / pieces};
}

// The least few candidates of a piece not below the typed text, in collation order.
struct PieceBest {
    std::vector<size_t> least; // in collation order, at most kBestPerPiece
    bool more = false;         // other strings of the piece were not below the text
    bool done = false;         // made
};

PieceBest BestOfPiece(const TTypeSelectCandidateNames& names, std::u16string_view typed, size_t from, size_t to) {
    PieceBest best;
    CandidateCompare compare{names, typed, {}, {}};
    std::vector<size_t>& least = best.least;
    for (size_t i = from; i < to; ++i) {
        if (compare.Below(i)) continue;
        if (least.size() == kBestPerPiece) {
            best.more = true;
            if (!compare.Less(i, least.back())) continue;
            least.pop_back();
        }
        least.insert(std::upper_bound(least.begin(), least.end(), i,
                                      [&](size_t x, size_t y) { return compare.Less(x, y); }),
                     i);
    }
    best.done = true;
    return best;
}

// The candidates from..to searched one after another: the least not below the text that `dimmed`
// does not pass over, or `count`.
size_t LeastOfRange(const TTypeSelectCandidateNames& names, std::u16string_view typed, size_t from, size_t to,
                    const std::function<bool(size_t)>& dimmed) {
    const size_t count = names.Count();
    CandidateCompare compare{names, typed, {}, {}};
    size_t found = count;
    for (size_t i = from; i < to; ++i) {
        if (compare.Below(i)) continue;
        if (found != count && compare.Order(i, found) >= 0) continue;
        if (dimmed(i)) continue;
        found = i;
    }
    return found;
}

// The answer from every piece's least few (PiecesOf's pieces): the main thread asks about dimming
// in collation order among those, and searches again itself the pieces that had more when every
// one of them is passed over.
size_t LeastOfPieces(const TTypeSelectCandidateNames& names, std::u16string_view typed,
                     const std::vector<PieceBest>& best, const std::function<bool(size_t)>& dimmed) {
    const size_t count = names.Count();
    const size_t per = PiecesOf(count).second;
    std::vector<size_t> merged;
    bool more = false;
    for (const PieceBest& b : best) {
        merged.insert(merged.end(), b.least.begin(), b.least.end());
        more = more || b.more;
    }
    CandidateCompare compare{names, typed, {}, {}};
    std::sort(merged.begin(), merged.end(), [&](size_t x, size_t y) { return compare.Less(x, y); });
    for (size_t i : merged)
        if (!dimmed(i)) return i;
    if (!more) return count;
    size_t found = count;
    for (size_t p = 0; p < best.size(); ++p) {
        if (!best[p].more) continue;
        const size_t from = p * per, to = std::min(count, from + per);
        const size_t piece = LeastOfRange(names, typed, from, to, dimmed);
        if (piece != count && (found == count || compare.Less(piece, found))) found = piece;
    }
    return found;
}

// The index of the least candidate string (names[i] and the suffix of i) in collation order that
// is not below `text` and whose candidate `dimmed` does not pass over (equal strings in index
// order), or names.size(): asks the collator at most twice per candidate, and `dimmed` (on the
// calling thread) only about the ones that can be the answer. Many candidates are compared in
// pieces on several processors, each keeping its least few.
size_t LeastNotBelow(const TTypeSelectCandidateNames& names, const TString& text,
                     const std::function<bool(size_t)>& dimmed) {
    const size_t count = names.Count();
    const std::u16string_view typed = text.StringRef()->view();
    if (count < 2 * kStringsPerPiece) return LeastOfRange(names, typed, 0, count, dimmed);
    const size_t pieces = PiecesOf(count).first, per = PiecesOf(count).second;
    std::vector<PieceBest> best(pieces);
    RunPieces(pieces, [&](size_t p) {
        const size_t from = p * per, to = std::min(count, from + per);
        best[p] = BestOfPiece(names, typed, from, to);
    });
    return LeastOfPieces(names, typed, best, dimmed);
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
    TTypeSelectKeyCache* keys = CandidateKeyCache();
    if (AnswerByLentPass(keys, now)) return true;
    TTypeSelectKeyCache* buildAhead = nullptr;
    // Many candidates: kept keys that answer but for a few renamed ones are searched as they are
    // (fewer are made again at once).
    auto answersAroundRenamed = [&] {
        return keys->Answers() && keys->Candidates().size() > kMostKeysMadeOnKeystroke;
    };
    if (keys && !keys->IsValid() && !answersAroundRenamed()) {
        FetchCandidateNodes(true);
        if (keys->ConfirmPrefix(UnsortedCandidates()) && (keys->IsValid() || answersAroundRenamed())) {
            // Kept keys made from these rows, or from the rows a listing is still putting in.
            TTypeSelectKeyCache::ReleaseLater(TakeCandidateNodes());
        } else if (keys->IsBuildingAhead()) {
            // The keys are being made for these rows: this keystroke is answered by a pass over
            // the rows (below), which leaves the build to finish.
            keys = nullptr;
        } else if (UnsortedCandidates().size() > kMostKeysMadeOnKeystroke) {
            // Answered by a pass over the rows (below), which hands the names it read to a build
            // ahead afterwards.
            buildAhead = keys;
            keys = nullptr;
        } else {
            std::vector<TString> strings = CandidateStrings(keys);
            keys->Build(TakeCandidateNodes(), strings);
            // The keys no longer need the strings: 100,000 of them are given back on a work queue.
            if (strings.size() >= kStringsPerPiece)
                CallOnSecondaryThreadHelper(kQOQoSClassUtility,
                                            rstd::unique_function<void()>([strings = std::move(strings)] {}));
        }
    } else if (!keys) {
        FetchCandidateNodes(true);
    }
    if (keys) {
        const long long index =
            keys->FirstNotBelow(fBuffer, [this](const TRENode& node) { return IsDimmed(node); });
        // Copied: selecting may change the listing, and the keys with it.
        const TRENode found = index >= 0 ? keys->Candidates()[static_cast<size_t>(index)] : TRENode();
        if (TTypeSelectDelegate* delegate = Delegate()) delegate->typeSelectNode(found);
        fLastEventTime = now;
        return true;
    }

    const TRENodeVector& candidates = UnsortedCandidates();
    // Kept keys that no longer fit still have their names: only nodes new to them are read.
    auto names = std::make_shared<const TTypeSelectCandidateNames>(CandidateNames(CandidateKeyCache()));

    // In collation order, the first candidate not below the typed text, passing over dimmed ones:
    // that is the least not-dimmed string not below the text, found in one pass (no sort).
    const size_t found = LeastNotBelow(*names, fBuffer, [&](size_t i) { return IsDimmed(candidates[i]); });
    FinishPass(std::move(names), found, buildAhead, now);
    return true;
}

bool TTypeSelect::AnswerByLentPass(TTypeSelectKeyCache* keys, double now) {
    // Kept keys are compared with the gathered candidates first (they may answer).
    if (keys && keys->HoldsKeys()) return false;
    std::vector<QOObject*> items;
    if (!LendCandidateItems(items)) return false;
    const size_t count = items.size();
    const bool building = keys && keys->IsBuildingAhead();
    // Few enough candidates have their keys made at once; few enough are compared in one piece.
    if ((keys && !building && count <= kMostKeysMadeOnKeystroke) || count < 2 * kStringsPerPiece) return false;
    TRENodeVector* fill = CandidatesToFill(count);
    if (!fill) return false;
    // Each piece takes its candidates' nodes, reads their names and keeps its least few not below
    // the text while the names are still in its processor's cache.
    const std::u16string_view typed = fBuffer.StringRef()->view();
    std::vector<PieceBest> best(PiecesOf(count).first);
    TTypeSelectKeyCache::PassSteps steps;
    steps.items = &items;
    steps.fill = fill;
    steps.pieceDone = [&](const TTypeSelectCandidateNames& names, size_t p, size_t from, size_t to) {
        best[p] = BestOfPiece(names, typed, from, to);
    };
    auto names = std::make_shared<const TTypeSelectCandidateNames>(CandidateNames(keys, &steps));
    if (steps.missing.load(std::memory_order_relaxed)) {
        // An item that is no node: the candidates are gathered (and their names read) after all.
        TTypeSelectKeyCache::ReleaseLater(TakeCandidateNodes());
        CallOnSecondaryThreadHelper(kQOQoSClassUtility, rstd::unique_function<void()>([names = std::move(names)] {}));
        return false;
    }
    // Pieces with a name read on this thread afterwards are compared here.
    const auto [pieces, per] = PiecesOf(count);
    for (size_t p = 0; p < pieces; ++p)
        if (!best[p].done) best[p] = BestOfPiece(*names, typed, p * per, std::min(count, p * per + per));
    const TRENodeVector& candidates = UnsortedCandidates();
    const size_t found = LeastOfPieces(*names, typed, best, [&](size_t i) { return IsDimmed(candidates[i]); });
    FinishPass(std::move(names), found, keys && !building ? keys : nullptr, now);
    return true;
}

void TTypeSelect::FinishPass(std::shared_ptr<const TTypeSelectCandidateNames> names, size_t found,
                             TTypeSelectKeyCache* buildAhead, double now) {
    const TRENodeVector& candidates = UnsortedCandidates();
    // Copied: selecting may change the listing.
    const TRENode answer = found < candidates.size() ? candidates[found] : TRENode();
    // The kept keys are made on a work queue from the names read here, for the next keystroke.
    // Started before selecting: rows that selecting changes leave the result unconfirmed.
    if (buildAhead) {
        buildAhead->BuildAhead(TakeCandidateNodes(), nullptr, std::move(names));
    } else {
        TTypeSelectKeyCache::ReleaseLater(TakeCandidateNodes());
        if (names->Count() >= kStringsPerPiece)
            CallOnSecondaryThreadHelper(kQOQoSClassUtility,
                                        rstd::unique_function<void()>([names = std::move(names)] {}));
    }
    if (TTypeSelectDelegate* delegate = Delegate()) delegate->typeSelectNode(answer);
    fLastEventTime = now;
}

TRENodeVector TTypeSelect::TakeCandidateNodes() {
    TRENodeVector candidates = UnsortedCandidates();
    ClearCandidateNodes();
    return candidates;
}

std::vector<TString> TTypeSelect::CandidateStrings(const TTypeSelectKeyCache* names) {
    const TRENodeVector& candidates = UnsortedCandidates();
    const size_t count = candidates.size();
    std::vector<TString> strings(count);
    // Reading a name is bound by memory at many rows (a miss or two on its node): the names are
    // read in pieces on several processors at once, with the nodes a few rows ahead fetched into
    // the cache meanwhile. The node layer's reads may be made on any thread; a node with a custom
    // node answers its name from an object of ours, which is asked on this thread afterwards.
    std::vector<uint8_t> onThisThread(count, 0);
    const size_t pieces = std::max<size_t>(count / kStringsPerPiece, 1);
    const size_t per = (count + pieces - 1) / pieces;
    RunPieces(pieces, [&](size_t p) {
        constexpr size_t kAhead = 8;
        const size_t from = p * per, to = std::min(count, from + per);
        for (size_t i = from; i < to; ++i) {
            if (i + kAhead < to) __builtin_prefetch(candidates[i + kAhead].GetNodeRef());
            if (const TString* name = names ? names->KeptName(candidates[i]) : nullptr)
                strings[i] = TTypeSelectController::CandidateStringFromName(*name, static_cast<long long>(i));
            else if (TCustomNode::Find(candidates[i]))
                onThisThread[i] = 1;
            else
                strings[i] = TypeSelectNodeToString(candidates[i], static_cast<long long>(i), true);
        }
    });
    for (size_t i = 0; i < count; ++i)
        if (onThisThread[i])
            strings[i] = TypeSelectNodeToString(candidates[i], static_cast<long long>(i), true);
    return strings;
}

TTypeSelectCandidateNames TTypeSelect::CandidateNames(const TTypeSelectKeyCache* kept,
                                                      TTypeSelectKeyCache::PassSteps* steps) {
    const TRENodeVector& candidates = UnsortedCandidates();
    return TTypeSelectKeyCache::NamesOf(
        kept, candidates,
        [&](const size_t* at, size_t n, TString* out) {
            std::vector<const TRENode*> nodes(n);
            for (size_t k = 0; k < n; ++k)
                nodes[k] = &candidates[at[k]];
            TRENode::CheapNames(nodes.data(), n, out);
        },
        [&](size_t i) {
            const auto index = static_cast<long long>(i);
            return TTypeSelectController::NameOfCandidateString(
                TypeSelectNodeToString(candidates[i], index, true), index);
        },
        steps);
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

struct TTypeSelectKeyCache::Made {
    TRENodeVector candidates;
    std::unique_ptr<TCollationKeys> keys;
    std::vector<size_t> order;
    std::shared_ptr<const TTypeSelectKeyCache::KeptNames> names;
};

struct TTypeSelectKeyCache::KeptNames {
    TRENodeVector nodes;
    std::vector<TString> names; // nodes[i]'s name (none for a node with a custom node): immutable
    std::vector<uint8_t> kept;  // whether names[i] is kept
    // A node's first place: 12-byte slots, at most half full (a hash map's entry per name costs
    // several times that in a long listing).
    TRENodeOrderedSet::PositionTable positions;
    // The units of name i, read in place (the names are immutable strings).
    std::u16string_view Units(size_t i) const {
        const QOString* name = names[i].StringRef();
        return name ? name->view() : std::u16string_view();
    }
};

std::vector<TString> TTypeSelectCandidateNames::Names() const {
    std::vector<TString> names(fUnits.size());
    for (size_t i = 0; i < fAt.size(); ++i)
        if (fAt[i] != kRead) names[i] = fKept->names[fAt[i]];
    for (const auto& piece : fRead)
        for (const auto& [i, name] : piece)
            names[i] = name;
    return names;
}

TTypeSelectKeyCache::TTypeSelectKeyCache()
    : fObservers(std::make_unique<std::vector<TNotificationCenterObserver>>()),
      fSelf(std::make_shared<TTypeSelectKeyCache*>(this)) {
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

void TTypeSelectKeyCache::ReleaseLater(TRENodeVector nodes) {
    if (nodes.size() < kStringsPerPiece) return;
    CallOnSecondaryThreadHelper(kQOQoSClassUtility, rstd::unique_function<void()>([nodes = std::move(nodes)] {}));
}

void TTypeSelectKeyCache::NextGeneration() {
    ++fGeneration;
    fLiveGeneration->store(fGeneration, std::memory_order_relaxed);
}

void TTypeSelectKeyCache::Invalidate() {
    NextGeneration();
    Drop();
    KeepNames(nullptr);
}

void TTypeSelectKeyCache::NameChanged(const TRENode& node) {
    NextGeneration();
    const long long at = KeptPosition(node);
    if (at >= 0) fForgotten[static_cast<size_t>(at)] = 1;
    if (!fKeys) return;
    // The node's place among the keys' candidates: the kept names' place when they were made
    // from the same candidates, otherwise looked for.
    size_t place = fCandidates.size();
    if (at >= 0 && static_cast<size_t>(at) < fCandidates.size() &&
        fCandidates[static_cast<size_t>(at)] == node)
        place = static_cast<size_t>(at);
    else
        place = static_cast<size_t>(std::find(fCandidates.begin(), fCandidates.end(), node) -
                                    fCandidates.begin());
    // A node that is not a candidate of the keys changes none of their strings.
    if (place == fCandidates.size()) return;
    const auto where = std::lower_bound(fRenamed.begin(), fRenamed.end(), place);
    if (where != fRenamed.end() && *where == place) return;
    if (fRenamed.size() == kMostRenamed) {
        Drop();
        return;
    }
    fRenamed.insert(where, place);
}

bool TTypeSelectKeyCache::HoldsNames() const {
    return fNames && !fNames->nodes.empty();
}

long long TTypeSelectKeyCache::KeptPosition(const TRENode& node) const {
    if (!fNames) return -1;
    const auto* found = fNames->positions.Find(node);
    return found ? static_cast<long long>(found->position) : -1;
}

const TString* TTypeSelectKeyCache::KeptName(const TRENode& node) const {
    const long long at = KeptPosition(node);
    if (at < 0 || !fNames->kept[static_cast<size_t>(at)] || fForgotten[static_cast<size_t>(at)])
        return nullptr;
    return &fNames->names[static_cast<size_t>(at)];
}

std::shared_ptr<const TTypeSelectKeyCache::KeptNames>
TTypeSelectKeyCache::MakeNames(const TRENodeVector& candidates, std::vector<TString> names) {
    auto made = std::make_shared<KeptNames>();
    const size_t count = candidates.size();
    QO_FATAL_CHECK(count < UINT32_MAX, "too many names");
    made->kept.resize(count);
    made->positions.Reserve(count);
    for (size_t i = 0; i < count; ++i) {
        made->positions.Emplace(candidates[i], i);
        if (TCustomNode::Find(candidates[i])) {
            names[i] = TString();
            continue;
        }
        made->kept[i] = 1;
    }
    made->names = std::move(names);
    made->nodes = candidates;
    return made;
}

void TTypeSelectKeyCache::KeepNames(std::shared_ptr<const KeptNames> names) {
    std::shared_ptr<const KeptNames> old = std::exchange(fNames, std::move(names));
    fForgotten.assign(fNames ? fNames->nodes.size() : 0, 0);
    if (!old) return;
    // 100,000 names and nodes given back cost the main thread several milliseconds.
    if (old->nodes.size() >= kStringsPerPiece)
        CallOnSecondaryThreadHelper(kQOQoSClassUtility, rstd::unique_function<void()>([old = std::move(old)] {}));
}

TTypeSelectCandidateNames TTypeSelectKeyCache::NamesOf(const TTypeSelectKeyCache* cache,
                                                       const TRENodeVector& candidates,
                                                       const std::function<void(const size_t*, size_t, TString*)>& read,
                                                       const std::function<TString(size_t)>& readHere,
                                                       PassSteps* steps) {
    TTypeSelectCandidateNames out;
    const size_t count = candidates.size();
    out.fUnits.resize(count);
    out.fAt.assign(count, TTypeSelectCandidateNames::kRead);
    const KeptNames* kept = cache ? cache->fNames.get() : nullptr;
    if (kept) out.fKept = cache->fNames;
    const long long keptCount = kept ? static_cast<long long>(kept->nodes.size()) : 0;
    // Reading a name is bound by memory at many rows (a miss or two on its node): the names are
    // read in pieces on several processors at once, with the nodes a few rows ahead fetched into
    // the cache meanwhile. The node layer's reads may be made on any thread; a node with a custom
    // node answers its name from an object of ours, which is asked on this thread afterwards.
    std::vector<uint8_t> onThisThread(count, 0);
    const size_t pieces = PiecesOf(count).first, per = PiecesOf(count).second;
    out.fRead.resize(pieces);
    const std::vector<QOObject*>* items = steps ? steps->items : nullptr;
    RunPieces(pieces, [&](size_t p) {
        constexpr size_t kAhead = 8;
        const size_t from = p * per, to = std::min(count, from + per);
        bool allHere = true; // every name of the piece read in it
        // Lent items: the item and its node a few rows ahead fetched into the cache.
        const auto prefetchItem = [&](size_t i) {
            if (i + 2 * kAhead < to) __builtin_prefetch((*items)[i + 2 * kAhead]);
            if (i + kAhead < to)
                if (RVNode* ahead = qo_cast<RVNode>((*items)[i + kAhead])) __builtin_prefetch(ahead->nodeRef());
        };
        if (items)
            for (size_t i = from; i < from + 2 * kAhead && i < to; ++i)
                __builtin_prefetch((*items)[i]);
        std::vector<std::pair<size_t, TString>>& readHere = out.fRead[p];
        // Where the last row found in the kept names was, against its index: the next row is
        // looked for there first.
        long long shift = 0;
        // The rows to read, read a run at a time (the node layer answers a run under one lock).
        constexpr size_t kRun = 256;
        size_t pending[kRun];
        TString names[kRun];
        size_t pendingCount = 0;
        const auto readPending = [&] {
            read(pending, pendingCount, names);
            for (size_t k = 0; k < pendingCount; ++k) {
                readHere.emplace_back(pending[k], std::move(names[k]));
                out.fUnits[pending[k]] = readHere.back().second.StringRef()->view();
            }
            pendingCount = 0;
        };
        for (size_t i = from; i < to; ++i) {
            if (items) {
                prefetchItem(i);
                RVNode* object = qo_cast<RVNode>((*items)[i]);
                if (!object || !object->nodeRef()) {
                    steps->missing.store(true, std::memory_order_relaxed);
                    continue;
                }
                // Each element is set by the one piece it belongs to.
                (*steps->fill)[i] = TRENode(object);
            }
            const void* ref = candidates[i].GetNodeRef();
            long long at = -1;
            if (kept) {
                const long long guess = static_cast<long long>(i) + shift;
                if (guess >= 0 && guess < keptCount &&
                    kept->nodes[static_cast<size_t>(guess)].GetNodeRef() == ref) {
                    at = guess;
                } else if (const auto* found = kept->positions.Find(candidates[i])) {
                    at = found->position;
                    shift = at - static_cast<long long>(i);
                }
            }
            if (at >= 0 && kept->kept[static_cast<size_t>(at)] &&
                !cache->fForgotten[static_cast<size_t>(at)]) {
                out.fAt[i] = static_cast<uint32_t>(at);
                out.fUnits[i] = kept->Units(static_cast<size_t>(at));
                continue;
            }
            if (!kept && !items && i + kAhead < to) __builtin_prefetch(candidates[i + kAhead].GetNodeRef());
            if (TCustomNode::Find(candidates[i])) {
                onThisThread[i] = 1;
                allHere = false;
                continue;
            }
            pending[pendingCount++] = i;
            if (pendingCount == kRun) readPending();
        }
        if (pendingCount) readPending();
        if (steps && steps->pieceDone && allHere) steps->pieceDone(out, p, from, to);
    });
    for (size_t i = 0; i < count; ++i)
        if (onThisThread[i]) {
            out.fRead[0].emplace_back(i, readHere(i));
            out.fUnits[i] = out.fRead[0].back().second.StringRef()->view();
        }
    return out;
}

void TTypeSelectKeyCache::Drop() {
    fKeys.reset();
    fOrder = {};
    fRenamed.clear();
    fAnswering = 0;
    fConfirmed = false;
    ReleaseLater(std::exchange(fCandidates, TRENodeVector()));
}

bool TTypeSelectKeyCache::Confirm(const TRENodeVector& candidates) {
    if (fKeys && !fConfirmed && candidates.size() == fCandidates.size() &&
        std::equal(candidates.begin(), candidates.end(), fCandidates.begin())) {
        fAnswering = fCandidates.size();
        fConfirmed = true;
    }
    return IsValid();
}

bool TTypeSelectKeyCache::ConfirmPrefix(const TRENodeVector& candidates) {
    if (!fKeys || fConfirmed) return Answers();
    if (candidates.size() <= fCandidates.size() &&
        std::equal(candidates.begin(), candidates.end(), fCandidates.begin())) {
        fAnswering = candidates.size();
        fConfirmed = true;
    } else {
        Drop();
    }
    return Answers();
}

void TTypeSelectKeyCache::Build(TRENodeVector candidates, const std::vector<TString>& strings) {
    std::vector<const TString*> names;
    names.reserve(strings.size());
    for (const TString& s : strings)
        names.push_back(&s);
    Drop();
    // The type-select collator makes keys, so the keys do not need the strings afterwards.
    fKeys = std::make_unique<TCollationKeys>(GTypeSelectCompare(), std::move(names));
    fOrder = fKeys->SortedOrder();
    fCandidates = std::move(candidates);
    fAnswering = fCandidates.size();
    fConfirmed = true;
    NextGeneration();
}

void TTypeSelectKeyCache::BuildAhead(TRENodeVector candidates, std::function<bool()> stillCurrent,
                                     std::shared_ptr<const TTypeSelectCandidateNames> names) {
    if (IsValid() || IsBuildingAhead()) {
        ReleaseLater(std::move(candidates));
        return;
    }
    // Keys that answer but for a few renamed candidates answer on until the new ones come.
    if (fKeys && !Answers()) {
        // The kept names stay: they are per node.
        NextGeneration();
        Drop();
    }
    fAheadPending = true;
    fAheadGeneration = fGeneration;
    auto work = [self = std::weak_ptr<TTypeSelectKeyCache*>(fSelf), generation = fGeneration,
                 live = fLiveGeneration, rowsChanges = fRowsChanges, stillCurrent = std::move(stillCurrent),
                 candidates = std::move(candidates), names = std::move(names)]() mutable {
        // A result made for an older generation is dropped as it arrives: the build stops as soon
        // as it sees that, leaving the processors to the keystroke that made it so.
        const auto stale = [&live, generation] { return live->load(std::memory_order_relaxed) != generation; };
        std::unique_ptr<Made> made = MakeAhead(std::move(candidates), std::move(names), stale);
        auto deliver = [self = std::move(self), generation, rowsChanges, stillCurrent = std::move(stillCurrent),
                        made = std::move(made)]() mutable {
            if (const std::shared_ptr<TTypeSelectKeyCache*> cache = self.lock())
                (*cache)->Keep(made, generation, rowsChanges, stillCurrent);
            // What is not kept is freed on a work queue: 100,000 nodes given back cost the main
            // thread a few milliseconds.
            if (made)
                CallOnSecondaryThreadHelper(kQOQoSClassUtility,
                                            rstd::unique_function<void()>([made = std::move(made)] {}));
        };
        CallOnMainThreadHelper(rstd::unique_function<void()>(std::move(deliver)), true);
    };
    CallOnSecondaryThreadHelper(kQOQoSClassUtility, rstd::unique_function<void()>(std::move(work)));
}

std::unique_ptr<TTypeSelectKeyCache::Made>
TTypeSelectKeyCache::MakeAhead(TRENodeVector candidates,
                               std::shared_ptr<const TTypeSelectCandidateNames> given,
                               const std::function<bool()>& stale) {
    auto made = std::make_unique<Made>();
    // What was made so far (the candidates, names and strings) is freed on this thread.
    if (stale()) return made;
    const size_t count = candidates.size();
    const bool read = !given || given->Count() != count;
    std::vector<TString> names;
    if (read) {
        for (const TRENode& node : candidates)
            if (TCustomNode::Find(node)) return made; // left to the keystroke
        names.assign(count, TString());
    } else {
        names = given->Names();
    }
    given.reset();
    if (stale()) return made;
    // In pieces on several processors, as a keystroke reads them: a listing still going in has
    // its keys made while its rows go in.
    if (read) {
        const size_t pieces = std::max<size_t>(count / kStringsPerPiece, 1);
        const size_t per = (count + pieces - 1) / pieces;
        std::atomic<bool> stopped{false};
        const auto piece = [&](size_t p) {
            if (stopped.load(std::memory_order_relaxed) || stale()) {
                stopped.store(true, std::memory_order_relaxed);
                return;
            }
            const size_t from = p * per, to = std::min(count, from + per);
            // A run at a time: the node layer answers a run under one lock.
            constexpr size_t kRun = 256;
            const TRENode* nodes[kRun];
            for (size_t run = from; run < to; run += kRun) {
                const size_t n = std::min(kRun, to - run);
                for (size_t k = 0; k < n; ++k)
                    nodes[k] = &candidates[run + k];
                TRENode::CheapNames(nodes, n, names.data() + run);
            }
        };
        RunPieces(pieces, piece, kQOQoSClassUtility);
        if (stopped.load(std::memory_order_relaxed)) return made;
    }
    if (stale()) return made;
    // Each candidate's key is made from its string's units in a buffer of the thread's, used again
    // for the next: no string is made.
    made->keys =
        std::make_unique<TCollationKeys>(GTypeSelectCompare(), count, [&names](size_t i, std::string& key) {
            thread_local CandidateUnits units;
            TTypeSelectCollator::AppendUnitsSortKey(
                units.Of(names[i].StringRef() ? names[i].StringRef()->view() : std::u16string_view(), i),
                key);
        });
    if (stale()) {
        made->keys.reset();
        return made;
    }
    made->order = made->keys->SortedOrder();
    if (stale()) {
        made->keys.reset();
        return made;
    }
    made->names = MakeNames(candidates, std::move(names));
    made->candidates = std::move(candidates);
    return made;
}

void TTypeSelectKeyCache::Keep(std::unique_ptr<Made>& made, uint64_t generation, uint64_t rowsChanges,
                               const std::function<bool()>& stillCurrent) {
    ++fArrived;
    if (generation == fAheadGeneration) fAheadPending = false;
    if (!made->keys || generation != fGeneration || (fKeys && fRenamed.empty())) return;
    Drop();
    fKeys = std::move(made->keys);
    fOrder = std::move(made->order);
    fCandidates = std::move(made->candidates);
    fAnswering = fCandidates.size();
    fConfirmed = rowsChanges == fRowsChanges && (!stillCurrent || stillCurrent());
    KeepNames(std::move(made->names));
    made.reset();
    NextGeneration();
}

long long TTypeSelectKeyCache::FirstNotBelow(const TString& text,
                                             const std::function<bool(const TRENode&)>& skip) const {
    if (!Answers()) return -1;
    auto renamed = [this](size_t i) { return std::binary_search(fRenamed.begin(), fRenamed.end(), i); };
    size_t found = fCandidates.size();
    for (size_t p = fKeys->LowerBound(fOrder, text); p < fOrder.size(); ++p) {
        const size_t i = fOrder[p];
        if (i < fAnswering && !(!fRenamed.empty() && renamed(i)) && !skip(fCandidates[i])) {
            found = i;
            break;
        }
    }
    if (fRenamed.empty()) return found != fCandidates.size() ? static_cast<long long>(found) : -1;
    // The renamed candidates' strings as they are now, against the least of the others (the
    // collator orders strings as their keys do).
    const TTypeSelectCollator& collator = GTypeSelectCompare();
    TString foundString;
    if (found != fCandidates.size())
        foundString =
            TTypeSelectController::CandidateString(fCandidates[found], static_cast<long long>(found));
    for (const size_t i : fRenamed) {
        if (i >= fAnswering) break;
        TString string = TTypeSelectController::CandidateString(fCandidates[i], static_cast<long long>(i));
        if (collator(string, text) < 0) continue;
        if (found != fCandidates.size()) {
            const int c = collator(string, foundString);
            if (c > 0 || (c == 0 && i > found)) continue;
        }
        if (skip(fCandidates[i])) continue;
        found = i;
        foundString = std::move(string);
    }
    return found != fCandidates.size() ? static_cast<long long>(found) : -1;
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

TRENodeVector TTypeSelectController::TakeCandidateNodes() {
    return std::exchange(fCandidates, TRENodeVector());
}

TString TTypeSelectController::TypeSelectNodeToString(const TRENode& node, long long index, bool keepDimmed) {
    if (!keepDimmed && IsDimmed(node)) return TString();
    return CandidateString(node, index);
}

TString TTypeSelectController::CandidateString(const TRENode& node, long long index) {
    return CandidateStringFromName(node.CheapName(), index);
}

TString TTypeSelectController::NameOfCandidateString(const TString& string, long long index) {
    // The suffix is "\t0x" and the index's hexadecimal digits.
    long suffix = 3;
    for (unsigned long long value = static_cast<unsigned long long>(index); value >>= 4;)
        ++suffix;
    ++suffix;
    return string.SubString(0, std::max(0L, string.Length() - suffix));
}

TString TTypeSelectController::CandidateStringFromName(TString name, long long index) {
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
    name.Append(p);
    return name;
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

bool TTypeSelectController::LendCandidateItems(std::vector<QOObject*>& items) {
    TTypeSelectDelegate* delegate = Delegate();
    return delegate && delegate->typeSelectLendCandidateItems(items);
}

TRENodeVector* TTypeSelectController::CandidatesToFill(size_t count) {
    fCandidates.assign(count, TRENode());
    return &fCandidates;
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
