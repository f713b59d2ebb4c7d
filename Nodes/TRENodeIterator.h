// TRENodeIterator: walks the children of a node. A node with a custom node lists through the
// custom node's own iterator; any other node through an iterator of the node-services library.
// The user's show-all-files and show-system-files preferences decide which children are passed
// over. Off the main thread, with a cancel flag, it can wait until a folder whose children are
// still being gathered is complete (TOpenSyncCompletedObserver), polling the flag every 10 ms.
//
// Iterators may be made and used on any thread; the waiting form is never used on the main
// thread, so the main thread never blocks on a folder's population.
#pragma once

#include "Nodes/ICustomNodeIterator.h"
#include "Nodes/TNodeObserver.h"
#include "Nodes/TRENode.h"
#include "Shared/TThread.h"

#include <atomic>
#include <cstddef>
#include <iterator>
#include <memory>
#include <mutex>

class TCustomNode;

class TRENodeIterator {
public:
    TRENodeIterator(const TRENode& node, FetchProperties fetch, IterateOver over, std::atomic<bool>* cancel);
    TRENodeIterator(const TRENode& node, FetchProperties fetch, IterateOver over);
    TRENodeIterator(const TNodeObserver& observer, const TRENode& node, IterateOver over);
    // Registers through the owner's own observer adaptor.
    TRENodeIterator(const TCustomNode& owner, const TRENode& node, IterateOver over);
    TRENodeIterator(const TNodeObserver* observer, FetchProperties fetch, const TRENode& node,
                    IterateOver over);
    ~TRENodeIterator();
    TRENodeIterator(const TRENodeIterator&) = delete;
    TRENodeIterator& operator=(const TRENodeIterator&) = delete;

    // The next child, nil at the end; First starts the walk again. Invisible children are passed
    // over when the preferences ask for it.
    TRENode First() const;
    TRENode Next() const;
    // The same without passing over anything.
    TRENode UnFilteredFirst() const;
    TRENode UnFilteredNext() const;
    // While `node` is not nil and not visible, replaces it by the next unfiltered child.
    void FindNextVisible(TRENode& node) const;
    // The number of children listed (before any filtering here).
    size_t EstimatedSize() const;
    // Whether the children listed are all the children there are.
    bool IsFullyPopulated() const { return fFullyPopulated; }
    bool SkipsInvisible() const { return fSkipInvisible; }

    // For range loops over the children, `for (const TRENode& child : iterator)`, and the
    // whole-container algorithms (rovan_algorithm_extras::copy): each walk starts at the first
    // child.
    class TRENodeIteratorAdaptor {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = TRENode;
        using difference_type = std::ptrdiff_t;
        using pointer = const TRENode*;
        using reference = const TRENode&;

        TRENodeIteratorAdaptor() = default;
        TRENodeIteratorAdaptor(const TRENodeIterator* iterator, TRENode node)
            : fIterator(iterator), fNode(std::move(node)) {}
        const TRENode& operator*() const { return fNode; }
        const TRENode* operator->() const { return &fNode; }
        TRENodeIteratorAdaptor& operator++() {
            fNode = fIterator->Next();
            return *this;
        }
        TRENodeIteratorAdaptor operator++(int) {
            TRENodeIteratorAdaptor before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const TRENodeIteratorAdaptor& a, const TRENodeIteratorAdaptor& b) {
            return a.fNode == b.fNode;
        }
        friend bool operator!=(const TRENodeIteratorAdaptor& a, const TRENodeIteratorAdaptor& b) {
            return !(a == b);
        }

    private:
        const TRENodeIterator* fIterator = nullptr;
        TRENode fNode;
    };
    TRENodeIteratorAdaptor begin() const { return {this, First()}; }
    TRENodeIteratorAdaptor end() const { return {this, TRENode()}; }

private:
    void Init(const TRENode& node, FetchProperties fetch, const TNodeObserver* observer, IterateOver over,
              std::atomic<bool>* cancel);
    void Reset();

    bool fFullyPopulated = false;
    bool fSkipInvisible = false;
    NodeIteratorRef fLibraryIterator = nullptr; // owned: DisposeNodeIterator
    std::unique_ptr<ICustomNodeIterator> fCustomIterator;
};

// The observer behind the open-sync wait: observes one node with options 3 and wakes the waiters
// when its open synchronisation completes. Made with MakeShared; released on the main thread.
class TOpenSyncCompletedObserver : public TNodeObserver {
public:
    ~TOpenSyncCompletedObserver() override;

    // With a cancel flag: until the open sync completed or the flag reads true, looking again
    // every 10 ms. Without one: until the open sync completed (at once when it already did).
    void WaitForOpenSyncCompleted(std::atomic<bool>* cancel);
    bool IsCompleted() const;

    void NodeOpenSyncCompleted(const TRENode& node) override;
    // A stopped query does not end a wait.
    void NodeQueryStopped(const TRENode& node) override;

protected:
    // Appends the step that starts observing the node with options 3.
    TOpenSyncCompletedObserver(TMakeSharedSteps& steps, const TRENode& node);

private:
    TRENode fNode;
    mutable std::mutex fMutex;
    TConditionVariable fCondition;
    bool fCompleted = false; // guarded by fMutex
};
