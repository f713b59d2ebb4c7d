// The constraint layout engine of one window (or of a view tree outside any window): it keeps a
// solver in step with the active constraints of the tree, solves, and hands the solved frames to
// the views' layout.
//
// Items (views and layout guides) get four variables each, left, top, width and height, in one
// space for the whole tree: the root's top-left corner is the origin and y grows downward. Only
// items that constraints name take part, with their ancestors up to the root (a view's frame is
// read against its superview). Each pass walks the tree, compares what it finds with what the
// solver holds (constraints, the translated autoresizing masks and frames, intrinsic sizes with
// hugging and compression resistance) and adds, removes or moves only the difference.
// Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOLayoutSolver.h"
#include "Platform/Toolkit/QOLayoutTypes.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class QOLayoutAnchor;
class QOLayoutConstraint;
class QOLayoutGuide;
class QOMutableArray;
class QOView;
class QOWindow;
struct QOLayoutEngine;

// The view a constraint item stands for: the view itself, or a layout guide's owning view (null
// for anything else).
QOView* QOLayoutViewOfItem(const QOObject* item);

// The layout state of a view, made on first use.
struct QOViewLayoutState {
    QOStrong<QOMutableArray> constraints;
    QOStrong<QOMutableArray> guides;
    QOStrong<QOLayoutAnchor> anchors[13]; // by attribute
    QOLayoutPriority hugging[2] = {QOLayoutPriorityDefaultLow, QOLayoutPriorityDefaultLow};
    QOLayoutPriority compression[2] = {QOLayoutPriorityDefaultHigh, QOLayoutPriorityDefaultHigh};
    bool translates = true;
    bool needsLayout = false;
    bool needsUpdateConstraints = false;
    // The engine of a tree outside any window, kept by that tree's root.
    std::unique_ptr<QOLayoutEngine> localEngine;

    QOViewLayoutState();
    ~QOViewLayoutState(); // out of line: the engine is declared below
};

// Reaches the layout members of views, windows and constraints.
struct QOLayoutAccess {
    static QOViewLayoutState* existingState(const QOView* view);
    static QOViewLayoutState& state(QOView* view);
    static std::unique_ptr<QOLayoutEngine>& windowEngine(QOWindow* window);
    static void setInstalledView(QOLayoutConstraint* constraint, QOView* view);
    // The engine that lays out the view now, made when `create` (null outside a window unless made).
    static QOLayoutEngine* engineForView(QOView* view, bool create);
    // Something changed that the next pass must see.
    static void noteChange(QOView* view);
};

struct QOLayoutEngine {
    // `fitting`: the root's size is not fixed but pulled toward zero (for fitting sizes).
    explicit QOLayoutEngine(QOView* root, bool fitting = false);
    ~QOLayoutEngine();
    QOLayoutEngine(const QOLayoutEngine&) = delete;
    QOLayoutEngine& operator=(const QOLayoutEngine&) = delete;

    QOView* root() const { return fRoot; }
    // The whole pass: constraint updates (deepest views first), solving, then layout top-down.
    void layoutPass();
    // The pass only when something may have changed since the last one: a change marked through
    // markDirty or markNeedsPass, or a watched input of an item (frame, bounds, autoresizing
    // mask, flippedness, layout direction) that moved without a mark. For a window's engine,
    // whose tree reports every structural change.
    void layoutPassIfNeeded();
    // Brings the solver in line with the tree and solves.
    void sync();
    // Gives the subviews of the view their solved frames (through setFrame).
    void applyFramesToSubviews(QOView* view);
    // The solved frame of an item in its superview's (a guide: its owning view's) coordinates.
    bool solvedFrame(const QOObject* item, QORect& frame) const;
    // The solved size of the root.
    QOSize rootSize() const;

    // Called by constraints that the engine holds.
    void constantChanged(QOLayoutConstraint* constraint);
    void dropConstraint(QOLayoutConstraint* constraint);
    void markDirty() {
        fDirty = true;
        fNeedsPass = true;
    }
    // A view of the tree needs layout (no solver change).
    void markNeedsPass() { fNeedsPass = true; }
    bool isDirty() const { return fDirty; }
    const QOLayoutSolver& solver() const { return fSolver; }
    // For tests: whether a pass that adds many constraints may run them as one bulk change of the
    // solver (the frames are the same either way), and how many passes did since the process began.
    static void _setBulkChangesAllowed(bool allowed);
    static uint64_t _bulkChangesRun();
    // For tests: whether a pass that finds most of the solver's constraints gone may start the
    // solver afresh with the rest (the frames are the same either way), and how many passes did.
    static void _setRestartsAllowed(bool allowed);
    static uint64_t _restartsRun();

private:
    struct Item;
    struct Entry;
    struct Wanted;
    // The steps of sync.
    void collectWanted(std::vector<Wanted>& wanted);
    void wantConstraint(QOLayoutConstraint* constraint, std::vector<Wanted>& wanted);
    std::vector<Wanted> heldAsWanted() const;
    void dropStale();
    bool shouldRestartSolver() const;
    void restartSolver();
    void addEntry(Wanted& wanted);
    Item* ensureItem(QOObject* object);
    Item* findItem(const QOObject* object) const;
    Entry* findEntry(const QOLayoutConstraint* constraint) const;
    void refreshStructure(Item& item);
    void removeEntry(uint64_t serial);
    void removeItem(uint64_t serial);
    int32_t addWithFallback(const QOLayoutSolverConstraint& c, QOLayoutSolverConstraint& added);
    QOLayoutExpression attributeExpression(const Item& item, long attribute) const;
    QORect frameOf(const Item& item) const;
    void updateConstraintsOfSubtree(QOView* view);
    void layoutTopDown(QOView* view);
    void publishGuideFrames();
    void recordWatches();
    bool watchedInputsChanged() const;
    // Whether a view's baseline offset differs from the one its constraint was added with.
    bool baselineOffsetsMoved() const;

    QOView* fRoot;
    bool fFitting;
    bool fDirty = true;
    bool fNeedsPass = true; // something was marked since the last pass
    // What each view item looked like after the last pass, for the unmarked inputs.
    struct Watch {
        QOView* view;
        QORect frame;
        QORect bounds;
        unsigned long mask;
        int direction;
        bool flipped;
    };
    std::vector<Watch> fWatches;
    QOLayoutSolver fSolver;
    uint64_t fNextSerial = 1;
    uint64_t fPass = 0; // the current sync, to tell the items and entries it met
    size_t fMetEntries = 0, fMetItems = 0; // of those held before the current sync
    size_t fMetConstraints = 0; // by the current sync's walk
    // Items and constraint entries by creation serial (the order every walk uses), with lookups.
    std::map<uint64_t, std::unique_ptr<Item>> fItems;
    std::unordered_map<const QOObject*, Item*> fItemByObject;
    std::map<uint64_t, std::unique_ptr<Entry>> fEntries;
    std::unordered_map<const QOLayoutConstraint*, Entry*> fEntryByConstraint;
};
