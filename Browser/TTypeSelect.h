// Type-select: jumping to an item by typing the start of its name.
//
// TTypeSelect is the engine: it keeps the typed text and the time of the last printable
// keystroke, decides which keystrokes belong to type-select, finds the first candidate whose
// string is not below the typed text in the type-select collator's order (case-insensitive, so
// "rep" reaches "Report"), and moves to the next or previous item with Tab and Shift-Tab. The
// candidates and the selection come from its item access, the pure virtual operations below.
//
// TTypeSelectController is that item access over a TTypeSelectDelegate, a browser view
// controller. One controller serves the whole process (see
// RV_TBaseBrowserViewController::typeSelectControllerWithDelegate): whichever browser sends a
// keystroke becomes its delegate, held weakly, and a change of delegate empties the buffer.
//
// A candidate's string is its cheap display name, a tab, and its index as "0x…" in upper-case
// hexadecimal: equal names stay distinct, and the suffix takes part in every comparison.
//
// A delegate may keep the candidates' collation keys between keystrokes (TTypeSelectKeyCache,
// handed out by typeSelectKeyCache): a printable keystroke then searches the kept keys instead of
// gathering the candidates and reading their names, with the same answer. Tab and Shift-Tab
// always gather the candidates afresh.
//
// The buffer expires after a pause twice the key-repeat delay (at most 2 s). Times are the
// events' time stamps, which the caller passes in, so a test drives expiry with the times it
// gives (and the delay through QOEventSetKeyRepeatDelay).
//
// Main thread only; the shared controller is not locked.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

class TCollationKeys;
class TNotificationCenterObserver;

// The candidates of one listing and the type-select collator's keys of their strings, in
// collation order, kept between keystrokes. The owner makes it stale (Invalidate) whenever a
// candidate's string can change: a row added, removed or moved, a display name changed (a rename,
// the item's hidden extension, whether it is a package). It makes itself stale when the
// show-all-extensions setting or the locale changes. Stale, it holds no node. Main thread only.
//
// The owner may have the keys made ahead, on a work queue (BuildAhead): once its listing has
// settled, or for the rows a listing is still putting in. A build ahead is kept only when nothing
// made the cache stale or built it meanwhile; otherwise it is dropped. When the owner's own check
// no longer holds as the result reaches the main thread (its rows changed meanwhile), the keys
// are kept unconfirmed, as kept keys are once the owner's rows may have changed
// (RowsMayHaveChanged): they answer again only once compared with the rows' candidates (Confirm,
// or a keystroke's ConfirmPrefix), which must be the candidates they were made from, or the first
// of them (a listing still going in). A keystroke meanwhile does not wait for a build.
//
// The cache also keeps the name each candidate's string was made from, per node, beyond its keys:
// kept keys that no longer fit the rows (rows changed other than at the end) are dropped, but a
// keystroke that then reads the candidates' strings reads names only for nodes it has no kept name
// for. A node's name is forgotten when the owner says it changed (NameChanged); every name is
// forgotten by Invalidate and by the setting and locale changes above.
class TTypeSelectCandidateNames;

class TTypeSelectKeyCache {
public:
    // The names kept keys were made from, in their candidates' order, and the same names' units
    // one after another (a keystroke's pass reads them in that order on several threads).
    // Immutable once made.
    struct KeptNames;
    // What a keystroke's pass does in the same pieces beyond reading the names (NamesOf): the
    // candidates' nodes taken from items the delegate lends, and a piece's own work once its
    // names are in.
    struct PassSteps;

    TTypeSelectKeyCache();
    ~TTypeSelectKeyCache();
    TTypeSelectKeyCache(const TTypeSelectKeyCache&) = delete;
    TTypeSelectKeyCache& operator=(const TTypeSelectKeyCache&) = delete;

    // Keys confirmed for the owner's rows: a keystroke searches them as they are.
    bool IsValid() const { return Answers() && fRenamed.empty(); }
    // Keys confirmed for the owner's rows, but for a few candidates renamed since they were made
    // (NameChanged): a keystroke searches them for the others and compares the renamed ones'
    // strings with the typed text itself.
    bool Answers() const { return fKeys != nullptr && fConfirmed; }
    // Keys kept, confirmed or not.
    bool HoldsKeys() const { return fKeys != nullptr; }
    // Drops the keys and every kept name.
    void Invalidate();
    // The string of `node` may have changed (its display name, file name, hidden extension,
    // whether it is a package): forgets the node's kept name, keeping the others'. The kept keys
    // stay for the other candidates while the renamed ones are few; past that they are dropped.
    void NameChanged(const TRENode& node);
    // The name the string of `node` was last made from, or null. Only reads: any thread, while
    // the main thread changes nothing of the cache.
    const TString* KeptName(const TRENode& node) const;
    bool HoldsNames() const;
    // The names of `candidates` for a keystroke's pass, in pieces on several processors: the
    // units of a kept name where the cache keeps one (found by position first, so that rows that
    // kept their places or moved in blocks cost no lookup), `read(at, n, out)` for the others, a
    // run of them at once (`out[k]` the name of candidate at[k]; on any thread: it must only read
    // the nodes), and for candidates with a custom node `readHere(i)` on the calling thread
    // afterwards.
    // Without a cache, every name is read. With `steps`, candidate i's node is first taken from
    // its lent item, in the piece that reads its name, and each piece whose names are all in
    // (none left to `readHere`) is handed on in the same piece.
    static TTypeSelectCandidateNames NamesOf(const TTypeSelectKeyCache* cache,
                                             const TRENodeVector& candidates,
                                             const std::function<void(const size_t*, size_t, TString*)>& read,
                                             const std::function<TString(size_t)>& readHere,
                                             PassSteps* steps = nullptr);
    // The owner's rows may have changed: the kept keys wait to be compared with them, and so do
    // those of a build ahead under way.
    void RowsMayHaveChanged() {
        fConfirmed = false;
        ++fRowsChanges;
    }
    // Confirms kept keys made from exactly `candidates` (by identity, in order); otherwise
    // changes nothing. Whether the keys are valid afterwards.
    bool Confirm(const TRENodeVector& candidates);
    // Confirms kept keys whose first candidates are `candidates`: they then answer for those
    // alone (all of them, with as many). Kept keys that are not made from such candidates are
    // dropped. Whether the keys answer afterwards (Answers).
    bool ConfirmPrefix(const TRENodeVector& candidates);
    // Keeps the candidates and the keys of their strings (`strings[i]` is candidate i's).
    void Build(TRENodeVector candidates, const std::vector<TString>& strings);
    // Reads the candidates' names (unless given: `names[i]` is candidate i's) and makes and
    // sorts the keys of their strings on a work queue, then keeps them on the main thread if nothing made the
    // cache stale or built it meanwhile: confirmed when the rows have not changed meanwhile
    // (RowsMayHaveChanged) and `stillCurrent()` (when given) answers yes there, unconfirmed
    // otherwise. Candidates with a custom node (whose names are read on the main thread) are
    // left to the keystroke unless their names are given: such a build keeps nothing. Nothing
    // happens while the cache is valid or a build ahead is under way; kept keys that are not
    // confirmed are dropped first.
    void BuildAhead(TRENodeVector candidates, std::function<bool()> stillCurrent,
                    std::shared_ptr<const TTypeSelectCandidateNames> names = nullptr);
    // A build ahead is under way whose result would be kept (none that Invalidate or Build
    // overtook).
    bool IsBuildingAhead() const { return fAheadPending && fAheadGeneration == fGeneration; }
    // How many builds ahead have come back to the main thread, kept or not.
    uint64_t arrivedBuildsForTesting() const { return fArrived; }

    const TRENodeVector& Candidates() const { return fCandidates; }
    // Gives back many nodes on a work queue (100,000 of them cost the main thread a few
    // milliseconds); a few at once.
    static void ReleaseLater(TRENodeVector nodes);
    // How many of the first candidates the keys answer for (all of them but while the owner's
    // rows are the first of them).
    size_t AnsweringCount() const { return fAnswering; }
    // The index of the least candidate in collation order whose string is not below `text`,
    // among those the keys answer for, and that `skip` does not pass over (asked from there on,
    // in that order, and of renamed candidates not below the text); -1 when none. Candidates
    // whose strings compare equal come in index order. The renamed candidates' strings are read
    // afresh. Not answering (Answers): -1.
    long long FirstNotBelow(const TString& text, const std::function<bool(const TRENode&)>& skip) const;

private:
    struct Made; // a build ahead's result
    // The kept names of `candidates` (`names[i]` is candidate i's); nodes with a custom node are
    // left out (their names are asked of an object of ours each time).
    static std::shared_ptr<const KeptNames> MakeNames(const TRENodeVector& candidates,
                                                      std::vector<TString> names);
    // Replaces the kept names, none forgotten; the old ones are freed on a work queue.
    void KeepNames(std::shared_ptr<const KeptNames> names);
    // Where `node` is in the kept names, or -1.
    long long KeptPosition(const TRENode& node) const;
    // On a work queue: the candidates' names read (unless given) and the keys of their strings
    // made and sorted; no keys when a candidate has a custom node and the names are not given.
    // Stops, making nothing, once `stale()` answers yes (its result would not be kept).
    static std::unique_ptr<Made> MakeAhead(TRENodeVector candidates,
                                           std::shared_ptr<const TTypeSelectCandidateNames> names,
                                           const std::function<bool()>& stale);
    void Keep(std::unique_ptr<Made>& made, uint64_t generation, uint64_t rowsChanges,
              const std::function<bool()>& stillCurrent);

    // Drops the keys; their candidates are given back on a work queue when there are many.
    void Drop();
    // Moves the generation on (fGeneration and fLiveGeneration).
    void NextGeneration();

    TRENodeVector fCandidates;
    std::unique_ptr<TCollationKeys> fKeys;
    std::vector<size_t> fOrder; // candidate indexes in collation order
    std::vector<size_t> fRenamed;            // candidates renamed since the keys were made, in index order
    std::shared_ptr<const KeptNames> fNames; // the names the strings were last made from
    std::vector<uint8_t> fForgotten;         // per kept name: its node was renamed since
    size_t fAnswering = 0;      // the first candidates the keys answer for
    bool fConfirmed = false;    // compared with the owner's rows since they last changed
    std::unique_ptr<std::vector<TNotificationCenterObserver>> fObservers;
    uint64_t fGeneration = 0;      // moved on by every Invalidate and Build
    // fGeneration as the builds ahead under way read it, to stop once their result would be dropped.
    std::shared_ptr<std::atomic<uint64_t>> fLiveGeneration = std::make_shared<std::atomic<uint64_t>>(0);
    bool fAheadPending = false;    // the latest build ahead is under way
    uint64_t fAheadGeneration = 0; // the generation the latest build ahead started at
    uint64_t fArrived = 0;
    uint64_t fRowsChanges = 0; // moved on by every RowsMayHaveChanged
    // Held weakly by a build ahead's result on its way back; goes with the cache.
    std::shared_ptr<TTypeSelectKeyCache*> fSelf;
};

// The names of a keystroke's candidates (`Units(i)` is candidate i's name, its string's index
// suffix left off): the units of names the key cache keeps, or of names read for the keystroke,
// which the object keeps alive. Once made, read on any thread.
class TTypeSelectCandidateNames {
public:
    size_t Count() const { return fUnits.size(); }
    std::u16string_view Units(size_t i) const { return fUnits[i]; }
    // The names as strings (`names[i]` is candidate i's).
    std::vector<TString> Names() const;

private:
    friend class TTypeSelectKeyCache;
    static constexpr uint32_t kRead = UINT32_MAX;
    std::shared_ptr<const TTypeSelectKeyCache::KeptNames> fKept;
    std::vector<std::u16string_view> fUnits;
    std::vector<uint32_t> fAt; // the kept name's position, or kRead
    // The names read, with their candidates, per piece.
    std::vector<std::vector<std::pair<size_t, TString>>> fRead;
};

class TTypeSelectDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TTypeSelectDelegate)
public:
    // Required ("typeSelectCandidateNodes"): the items type-select may jump to, in view order.
    virtual TRENodeVector typeSelectCandidateNodes() = 0;
    // Required ("typeSelectGetSelectedNodes:"): the selection, and its count.
    virtual uint64_t typeSelectGetSelectedNodes(TRENodeVector& outNodes) = 0;
    // Required ("typeSelectNode:"): selects what type-select found (the nil node: nothing).
    virtual void typeSelectNode(const TRENode& node) = 0;
    // Optional ("nodeIsDimmed:").
    virtual bool nodeIsDimmed(const TRENode& node) {
        (void)node;
        return false;
    }
    // Optional: the delegate's kept candidate keys, valid or stale (a stale one is rebuilt from
    // typeSelectCandidateNodes), or null to have the candidates gathered at every keystroke.
    virtual TTypeSelectKeyCache* typeSelectKeyCache() { return nullptr; }
    // Optional: the candidates as the delegate's own items, lent (not retained): each one an
    // RVNode, whose nodes in order are typeSelectCandidateNodes's, all of them held by the
    // delegate until control goes back to the run loop. A keystroke that reads every name takes
    // the nodes' references in the pieces that read them instead of the delegate taking them one
    // after another; an item that is no node makes it gather the candidates after all. False (the
    // default): nothing lent.
    virtual bool typeSelectLendCandidateItems(std::vector<QOObject*>& items) {
        (void)items;
        return false;
    }
};

class TTypeSelect {
public:
    virtual ~TTypeSelect() = default;

    // A typed text at an event time: whether type-select took it.
    bool TypeSelectEvent(const TString& chars, double time);
    // Tab and Shift-Tab: whether type-select took the key. The first and third arguments are not
    // used; `modifiers` are classic modifier bits (Command 0x100, Shift 0x200, Control 0x1000).
    bool TypeSelectEvent(bool unused, unsigned keyChar, unsigned unusedToo, unsigned modifiers);

    void ClearTypeSelectBuffer();
    void ClearTypeSelectBufferIfTimeExpired(double now);
    // Clears an expired buffer, then YES when the buffer is not empty.
    bool TypeSelectInProgress(double now);

    // The candidate after (next) or before the anchor in collation order, wrapping around; -1
    // without candidates.
    long long FindMatchPreviousNextCommon(const TRENode& anchor, bool next);
    long long FindLeastItem();
    long long FindGreatestItem();

    // The typed text and the time of the last printable keystroke.
    const TString& Buffer() const { return fBuffer; }
    double LastEventTime() const { return fLastEventTime; }

    // The pause after which the buffer expires, from the key-repeat delay.
    static double ExpiryInterval();

    // -- Item access.
    virtual long long TypeSelectNodeCount() = 0;
    virtual void FetchCandidateNodes(bool keepDimmed) = 0;
    virtual void ClearCandidateNodes() = 0;
    virtual TString TypeSelectIndexToString(long long index, bool keepDimmed) = 0;
    // With `keepDimmed`, called for many candidates at once on work-queue threads (never for a
    // node that has a custom node): it must then only read the node, as CandidateString does.
    virtual TString TypeSelectNodeToString(const TRENode& node, long long index, bool keepDimmed) = 0;
    virtual TRENode TypeSelectIndexToNode(long long index) = 0;
    virtual long long TypeSelectNodeToIndex(const TRENode& node) = 0;
    virtual void TypeSelectItem(long long index) = 0;
    virtual void GetTypeSelectAnchor(TRENode& first, TRENode& last) = 0;
    virtual TTypeSelectDelegate* Delegate() = 0;
    virtual const TRENodeVector& UnsortedCandidates() = 0;
    virtual bool IsDimmed(const TRENode& node) = 0;
    // Hands over the fetched candidates and clears them (by default a copy, then a clear).
    virtual TRENodeVector TakeCandidateNodes();
    // The kept candidate keys a printable keystroke searches, or null (the candidates are then
    // gathered and their strings built for the keystroke).
    virtual TTypeSelectKeyCache* CandidateKeyCache() { return nullptr; }
    // The candidates as items the delegate lends (TTypeSelectDelegate::typeSelectLendCandidateItems);
    // false when it lends none.
    virtual bool LendCandidateItems(std::vector<QOObject*>& items) {
        (void)items;
        return false;
    }
    // Makes the fetched candidates `count` nil nodes, which a pass then sets in place (each from
    // one thread), and answers them; null when they cannot be set so.
    virtual TRENodeVector* CandidatesToFill(size_t count) {
        (void)count;
        return nullptr;
    }

protected:
    // The strings of the fetched candidates (UnsortedCandidates), dimmed ones included; the names
    // `names` keeps are not read again.
    std::vector<TString> CandidateStrings(const TTypeSelectKeyCache* names = nullptr);
    // The names the fetched candidates' strings are made of, dimmed ones included; the names
    // `kept` keeps are not read again.
    TTypeSelectCandidateNames CandidateNames(const TTypeSelectKeyCache* kept,
                                             TTypeSelectKeyCache::PassSteps* steps = nullptr);

    double fLastEventTime = 0;
    TString fBuffer;

private:
    // A printable keystroke answered by one pass over lent items (their nodes taken, names read
    // and compared in the same pieces), where nothing kept must first be compared with the
    // candidates and the pass answers anyway; false (nothing done) otherwise, or when an item
    // was no node.
    bool AnswerByLentPass(TTypeSelectKeyCache* keys, double now);
    // After a pass found `found` (the candidates' count: nothing) among the fetched candidates
    // from `names`: hands both to a build ahead of `buildAhead` (or frees them on a work queue),
    // then selects the answer.
    void FinishPass(std::shared_ptr<const TTypeSelectCandidateNames> names, size_t found,
                    TTypeSelectKeyCache* buildAhead, double now);
};

class TTypeSelectController : public TTypeSelect {
public:
    explicit TTypeSelectController(TTypeSelectDelegate* delegate);

    // Stores a different delegate weakly and empties the buffer; the same one changes nothing.
    void SetDelegate(TTypeSelectDelegate* delegate);

    // A candidate's string: its cheap display name, a tab, and "0x" and its index in upper-case
    // hexadecimal. Only reads the node: any thread, for a node without a custom node.
    static TString CandidateString(const TRENode& node, long long index);
    // The same string from a name already read.
    static TString CandidateStringFromName(TString name, long long index);
    // The name part of a candidate's string made for `index`.
    static TString NameOfCandidateString(const TString& string, long long index);

    long long TypeSelectNodeCount() override;
    void FetchCandidateNodes(bool keepDimmed) override;
    void ClearCandidateNodes() override;
    TRENodeVector TakeCandidateNodes() override;
    TString TypeSelectIndexToString(long long index, bool keepDimmed) override;
    TString TypeSelectNodeToString(const TRENode& node, long long index, bool keepDimmed) override;
    TRENode TypeSelectIndexToNode(long long index) override;
    // The candidate's position by identity; the largest signed 64-bit value when absent.
    long long TypeSelectNodeToIndex(const TRENode& node) override;
    void TypeSelectItem(long long index) override;
    void GetTypeSelectAnchor(TRENode& first, TRENode& last) override;
    TTypeSelectDelegate* Delegate() override;
    const TRENodeVector& UnsortedCandidates() override { return fCandidates; }
    bool IsDimmed(const TRENode& node) override;
    TTypeSelectKeyCache* CandidateKeyCache() override;
    bool LendCandidateItems(std::vector<QOObject*>& items) override;
    TRENodeVector* CandidatesToFill(size_t count) override;

private:
    TRENodeVector fCandidates;
    TQOWeakPtr<TTypeSelectDelegate> fDelegate;
};
