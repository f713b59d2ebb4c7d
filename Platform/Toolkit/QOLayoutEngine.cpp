// The per-window constraint layout engine (see QOLayoutEngine.h).
#include "Platform/Toolkit/QOLayoutEngine.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Required constraints that cannot hold are kept just below required, so the rest still solves.
constexpr float kBrokenRequiredPriority = 999;

// A pass that adds at least this many constraints to a tableau of at least the second figure
// (constraints held and added) runs as one bulk change of the solver.
constexpr size_t kBulkChangeConstraints = 32;
constexpr size_t kBulkChangeTableau = 256;
bool gBulkChangesAllowed = true;
uint64_t gBulkChangesRun = 0;

// A pass that finds at least this many of the solver's constraints gone, and more than half of
// them, starts the solver afresh with what stays instead of taking the gone ones out one by one (a
// view's whole tree replaced by another).
constexpr size_t kRestartStaleConstraints = 256;
bool gRestartsAllowed = true;
uint64_t gRestartsRun = 0;

bool Same(double a, double b) {
    return std::fabs(a - b) < 1e-7;
}

bool SameRect(const QORect& a, const QORect& b) {
    return Same(a.origin.x, b.origin.x) && Same(a.origin.y, b.origin.y) && Same(a.size.width, b.size.width) &&
           Same(a.size.height, b.size.height);
}

QOLayoutRelation SolverRelation(QOLayoutConstraintRelation r) {
    switch (r) {
    case QOLayoutRelationLessThanOrEqual:
        return QOLayoutRelation::LessOrEqual;
    case QOLayoutRelationGreaterThanOrEqual:
        return QOLayoutRelation::GreaterOrEqual;
    default:
        return QOLayoutRelation::Equal;
    }
}

float SolverPriority(QOLayoutPriority p) {
    if (!(p >= 1)) return 1;
    return p >= QOLayoutPriorityRequired ? QOLayoutSolverPriorityRequired : p;
}

// Right to left, leading and trailing are measured leftward: the right and left edges negated,
// so constants and inequalities keep their sense in the reading direction.
constexpr long kAttributeNegatedRight = 100;
constexpr long kAttributeNegatedLeft = 101;

// Leading and trailing become left and right, or the negated edges, by the item's direction.
long ResolveAttribute(const QOObject* item, long attribute) {
    if (attribute != QOLayoutAttributeLeading && attribute != QOLayoutAttributeTrailing) return attribute;
    QOView* view = QOLayoutViewOfItem(item);
    bool rtl = view && view->userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
    bool leading = attribute == QOLayoutAttributeLeading;
    if (rtl) return leading ? kAttributeNegatedRight : kAttributeNegatedLeft;
    return leading ? QOLayoutAttributeLeft : QOLayoutAttributeRight;
}

double BaselineOffset(const QOObject* item, long attribute) {
    if (attribute != QOLayoutAttributeFirstBaseline && attribute != QOLayoutAttributeLastBaseline) return 0;
    if (!item || !item->isKindOfClass(QOView::Class())) return 0;
    const QOView* view = static_cast<const QOView*>(item);
    return attribute == QOLayoutAttributeFirstBaseline ? view->firstBaselineOffsetFromTop()
                                                       : view->lastBaselineOffsetFromBottom();
}

} // namespace

namespace {

// What a piece of the solver's content was made from, to tell when it must be made again.
struct Signature {
    double v[11] = {};
    uint8_t n = 0;
    Signature() = default;
    Signature(std::initializer_list<double> values) {
        for (double d : values)
            v[n++] = d;
    }
    void clear() { n = 0; }
    size_t size() const { return n; }
    bool operator==(const Signature& o) const {
        if (n != o.n) return false;
        for (uint8_t i = 0; i < n; ++i)
            if (!(v[i] == o.v[i])) return false;
        return true;
    }
};

} // namespace

struct QOLayoutEngine::Item {
    uint64_t serial = 0;
    const QOObject* object = nullptr; // never dereferenced once the item is stale
    QOView* view = nullptr;
    QOLayoutGuide* guide = nullptr;
    Item* parent = nullptr;
    QOLayoutVariable left{"left"}, top{"top"}, width{"width"}, height{"height"};
    std::vector<QOLayoutSolverConstraint> structure;
    Signature signature;
    uint64_t seen = 0;
    bool broken = false; // a required constraint of `structure` is held below required
};

struct QOLayoutEngine::Entry {
    uint64_t serial = 0;
    QOStrong<QOLayoutConstraint> constraint;
    QOLayoutSolverConstraint solverConstraint;
    Signature signature;
    // The expression's constant without the constraint's own constant.
    double baseConstant = 0;
    uint64_t seen = 0;
    size_t metAt = 0; // where the walk of the pass `seen` met it
    bool broken = false; // required, but held below required: it could not hold
};

// ---------------------------------------------------------------------------------------------

QOLayoutEngine::QOLayoutEngine(QOView* root, bool fitting) : fRoot(root), fFitting(fitting) {}

QOLayoutEngine::~QOLayoutEngine() {
    for (auto& [serial, entry] : fEntries) {
        if (entry->constraint->fEngine == this) {
            entry->constraint->fEngine = nullptr;
            entry->constraint->fEngineEntry = nullptr;
        }
    }
}

QOLayoutEngine::Item* QOLayoutEngine::findItem(const QOObject* object) const {
    auto found = fItemByObject.find(object);
    return found == fItemByObject.end() ? nullptr : found->second;
}

QOLayoutEngine::Entry* QOLayoutEngine::findEntry(const QOLayoutConstraint* constraint) const {
    // The engine that a constraint reports to keeps its record in the constraint.
    if (constraint->fEngine == this) return static_cast<Entry*>(constraint->fEngineEntry);
    auto found = fEntryByConstraint.find(constraint);
    return found == fEntryByConstraint.end() ? nullptr : found->second;
}

QOLayoutEngine::Item* QOLayoutEngine::ensureItem(QOObject* object) {
    if (!object) return nullptr;
    QOView* view = nullptr;
    QOLayoutGuide* guide = nullptr;
    if (object->isKindOfClass(QOView::Class()))
        view = static_cast<QOView*>(object);
    else if (object->isKindOfClass(QOLayoutGuide::Class()))
        guide = static_cast<QOLayoutGuide*>(object);
    else
        return nullptr;

    Item* item = findItem(object);
    if (item && item->seen == fPass) return item;
    // The parent: the superview (none for the root), or the guide's owning view.
    Item* parent = nullptr;
    if (view != fRoot) {
        QOView* up = view ? view->superview() : guide->owningView();
        parent = ensureItem(up);
        if (!parent) return nullptr; // outside this tree
    }
    if (item && (item->view != view || item->guide != guide)) {
        removeItem(item->serial); // the address now belongs to another kind of object
        item = nullptr;
    }
    if (!item) {
        auto made = std::make_unique<Item>();
        made->serial = fNextSerial++;
        made->object = object;
        made->view = view;
        made->guide = guide;
        item = made.get();
        fItemByObject[object] = made.get();
        fItems.emplace(made->serial, std::move(made));
    }
    if (item->parent != parent) {
        item->parent = parent;
        item->signature.clear(); // re-derive its structure against the new parent
    }
    item->seen = fPass;
    ++fMetItems;
    return item;
}

void QOLayoutEngine::removeItem(uint64_t serial) {
    auto found = fItems.find(serial);
    if (found == fItems.end()) return;
    Item* item = found->second.get();
    for (const QOLayoutSolverConstraint& c : item->structure)
        fSolver.removeConstraint(c);
    for (auto& [s, other] : fItems)
        if (other->parent == item) other->parent = nullptr;
    auto byObject = fItemByObject.find(item->object);
    if (byObject != fItemByObject.end() && byObject->second == item) fItemByObject.erase(byObject);
    fItems.erase(found);
}

void QOLayoutEngine::removeEntry(uint64_t serial) {
    auto found = fEntries.find(serial);
    if (found == fEntries.end()) return;
    Entry* entry = found->second.get();
    fSolver.removeConstraint(entry->solverConstraint);
    QOLayoutConstraint* c = entry->constraint.get();
    if (c->fEngine == this) {
        c->fEngine = nullptr;
        c->fEngineEntry = nullptr;
    }
    auto byConstraint = fEntryByConstraint.find(c);
    if (byConstraint != fEntryByConstraint.end() && byConstraint->second == entry)
        fEntryByConstraint.erase(byConstraint);
    fEntries.erase(found); // may release the constraint
}

int32_t QOLayoutEngine::addWithFallback(const QOLayoutSolverConstraint& c, QOLayoutSolverConstraint& added) {
    added = c;
    int32_t status = fSolver.addConstraint(c);
    if (status == QOLayoutSolverUnsatisfiable && c.isRequired()) {
        added = QOLayoutSolverConstraint(c.expression(), c.relation(), QOLayoutExpression(),
                                         kBrokenRequiredPriority);
        status = fSolver.addConstraint(added);
    }
    return status;
}

QOLayoutExpression QOLayoutEngine::attributeExpression(const Item& item, long attribute) const {
    switch (attribute) {
    case QOLayoutAttributeLeft:
        return QOLayoutExpression(item.left);
    case QOLayoutAttributeRight:
        return item.left + item.width;
    case kAttributeNegatedRight:
        return (item.left + item.width) * -1.0;
    case kAttributeNegatedLeft:
        return item.left * -1.0;
    case QOLayoutAttributeTop:
        return QOLayoutExpression(item.top);
    case QOLayoutAttributeBottom:
        return item.top + item.height;
    case QOLayoutAttributeWidth:
        return QOLayoutExpression(item.width);
    case QOLayoutAttributeHeight:
        return QOLayoutExpression(item.height);
    case QOLayoutAttributeCenterX:
        return item.left + item.width * 0.5;
    case QOLayoutAttributeCenterY:
        return item.top + item.height * 0.5;
    case QOLayoutAttributeFirstBaseline:
        return item.top + QOLayoutExpression(BaselineOffset(item.object, attribute));
    case QOLayoutAttributeLastBaseline:
        return item.top + item.height - QOLayoutExpression(BaselineOffset(item.object, attribute));
    default:
        return QOLayoutExpression();
    }
}

namespace {

// Two constraints along one axis that hold a view where its autoresizing mask and frame say:
// q is the view's low edge measured from the superview's low edge, w its size, s the superview's
// size; the flexible parts share any change of s in proportion to their current sizes.
void TranslateMaskAxis(std::vector<QOLayoutSolverConstraint>& out, const QOLayoutExpression& q,
                       const QOLayoutVariable& w, const QOLayoutVariable& s, double q0, double w0,
                       double size, bool lowFlex, bool sizeFlex, bool highFlex) {
    using E = QOLayoutExpression;
    using R = QOLayoutRelation;
    const double h0 = size - q0 - w0;
    auto add = [&](const E& lhs, const E& rhs) { out.emplace_back(lhs, R::Equal, rhs); };
    if (lowFlex && sizeFlex && highFlex) {
        // Zero lengths share evenly.
        double rq = size != 0 ? q0 / size : 1.0 / 3, rw = size != 0 ? w0 / size : 1.0 / 3;
        add(q, E(s) * rq);
        add(E(w), E(s) * rw);
    } else if (lowFlex && highFlex) {
        double r = (q0 + h0) != 0 ? q0 / (q0 + h0) : 0.5;
        add(E(w), E(w0));
        add(q, (E(s) - E(w0)) * r);
    } else if (lowFlex && sizeFlex) {
        double r = (q0 + w0) != 0 ? q0 / (q0 + w0) : 0.5;
        add(q + E(w), E(s) - E(h0));
        add(q, (E(s) - E(h0)) * r);
    } else if (sizeFlex && highFlex) {
        double r = (w0 + h0) != 0 ? w0 / (w0 + h0) : 0.5;
        add(q, E(q0));
        add(E(w), (E(s) - E(q0)) * r);
    } else if (lowFlex) {
        add(E(w), E(w0));
        add(q + E(w), E(s) - E(h0));
    } else if (sizeFlex) {
        add(q, E(q0));
        add(q + E(w), E(s) - E(h0));
    } else {
        add(q, E(q0));
        add(E(w), E(w0));
    }
}

} // namespace

namespace {

// Whether the constraints an item holds and the ones it wants differ at most in their constants
// (the same terms, relation and priority, none of the held ones kept below required).
bool SameShape(const std::vector<QOLayoutSolverConstraint>& held,
               const std::vector<QOLayoutSolverConstraint>& wanted) {
    if (held.empty() || held.size() != wanted.size()) return false;
    for (size_t i = 0; i < held.size(); ++i) {
        const QOLayoutSolverConstraint& a = held[i];
        const QOLayoutSolverConstraint& b = wanted[i];
        if (!a.isValid() || a.relation() != b.relation() || a.priority() != b.priority()) return false;
        const std::vector<QOLayoutTerm>& ta = a.expression().terms();
        const std::vector<QOLayoutTerm>& tb = b.expression().terms();
        if (ta.size() != tb.size()) return false;
        for (size_t t = 0; t < ta.size(); ++t)
            if (!(ta[t].variable == tb[t].variable) || ta[t].coefficient != tb[t].coefficient) return false;
    }
    return true;
}

} // namespace

void QOLayoutEngine::refreshStructure(Item& item) {
    using E = QOLayoutExpression;
    using R = QOLayoutRelation;
    using C = QOLayoutSolverConstraint;
    Signature sig;
    std::vector<C> structure;
    if (item.guide) {
        sig = {2};
    } else if (item.view == fRoot) {
        QOSize size = fRoot->frame().size;
        sig = fFitting ? Signature{0} : Signature{1, size.width, size.height};
        if (sig == item.signature) return;
        if (!fFitting && item.signature.size() == 3 && item.structure.size() == 4) {
            // A resized root moves two constants.
            bool ok = fSolver.setConstraintConstant(item.structure[2], -size.width) == QOLayoutSolverOK &&
                      fSolver.setConstraintConstant(item.structure[3], -size.height) == QOLayoutSolverOK;
            if (ok) {
                item.signature = sig;
                return;
            }
        }
        structure.emplace_back(item.left, R::Equal, 0);
        structure.emplace_back(item.top, R::Equal, 0);
        if (fFitting) {
            structure.emplace_back(item.width, R::Equal, 0, QOLayoutPriorityFittingSizeCompression);
            structure.emplace_back(item.height, R::Equal, 0, QOLayoutPriorityFittingSizeCompression);
            structure.emplace_back(item.width, R::GreaterOrEqual, 0);
            structure.emplace_back(item.height, R::GreaterOrEqual, 0);
        } else {
            structure.emplace_back(item.width, R::Equal, size.width);
            structure.emplace_back(item.height, R::Equal, size.height);
        }
    } else if (item.view->translatesAutoresizingMaskIntoConstraints() && item.parent && item.parent->view) {
        QOView* super = item.parent->view;
        QORect f = item.view->frame();
        QORect b = super->bounds();
        QOAutoresizingMaskOptions mask = item.view->autoresizingMask();
        bool flipped = super->isFlipped();
        sig = {3,          double(mask), f.origin.x,   f.origin.y,    f.size.width,       f.size.height,
               b.origin.x, b.origin.y,   b.size.width, b.size.height, flipped ? 1.0 : 0.0};
        if (sig == item.signature) return;
        const Item& p = *item.parent;
        // The margins are measured from the superview's bounds, whose origin the engine leaves
        // out of its offsets (see frameOf): the origin comes in as a constant.
        E x = E(item.left) - E(p.left) - b.origin.x;
        TranslateMaskAxis(structure, x, item.width, p.width, f.origin.x - b.origin.x, f.size.width,
                          b.size.width, mask & QOViewMinXMargin, mask & QOViewWidthSizable,
                          mask & QOViewMaxXMargin);
        E y = flipped ? E(item.top) - E(p.top) : E(p.height) - (E(item.top) - E(p.top)) - E(item.height);
        TranslateMaskAxis(structure, y - b.origin.y, item.height, p.height, f.origin.y - b.origin.y,
                          f.size.height, b.size.height, mask & QOViewMinYMargin, mask & QOViewHeightSizable,
                          mask & QOViewMaxYMargin);
    } else {
        QOSize intrinsic = item.view->intrinsicContentSize();
        QOView* v = item.view;
        float hugH =
            SolverPriority(v->contentHuggingPriorityForOrientation(QOLayoutConstraintOrientationHorizontal));
        float hugV =
            SolverPriority(v->contentHuggingPriorityForOrientation(QOLayoutConstraintOrientationVertical));
        float compH = SolverPriority(
            v->contentCompressionResistancePriorityForOrientation(QOLayoutConstraintOrientationHorizontal));
        float compV = SolverPriority(
            v->contentCompressionResistancePriorityForOrientation(QOLayoutConstraintOrientationVertical));
        sig = {4, intrinsic.width, intrinsic.height, hugH, hugV, compH, compV};
        if (sig == item.signature) return;
        if (intrinsic.width != QOViewNoIntrinsicMetric && intrinsic.width >= 0) {
            structure.emplace_back(item.width, R::LessOrEqual, intrinsic.width, hugH);
            structure.emplace_back(item.width, R::GreaterOrEqual, intrinsic.width, compH);
        }
        if (intrinsic.height != QOViewNoIntrinsicMetric && intrinsic.height >= 0) {
            structure.emplace_back(item.height, R::LessOrEqual, intrinsic.height, hugV);
            structure.emplace_back(item.height, R::GreaterOrEqual, intrinsic.height, compV);
        }
    }
    if (sig == item.signature) return;
    // A view that only moved (or whose superview scrolled) keeps the shape of its constraints:
    // only their constants change, which the solver takes in place.
    if (SameShape(item.structure, structure)) {
        size_t moved = 0;
        while (moved < structure.size() &&
               fSolver.setConstraintConstant(item.structure[moved],
                                             structure[moved].expression().constant()) == QOLayoutSolverOK)
            ++moved;
        if (moved == structure.size()) {
            item.signature = std::move(sig);
            return;
        }
    }
    for (const C& c : item.structure)
        fSolver.removeConstraint(c);
    item.structure.clear();
    item.broken = false;
    for (const C& c : structure) {
        C added;
        addWithFallback(c, added);
        item.broken = item.broken || !(added == c);
        item.structure.push_back(added);
    }
    item.signature = std::move(sig);
}

// A constraint met in this pass that the solver does not hold as it is now.
struct QOLayoutEngine::Wanted {
    QOLayoutConstraint* constraint;
    Item* first;
    Item* second;
    long attr1, attr2;
    Signature signature;
    size_t metAt; // the walk's count of constraints met before it
};

void QOLayoutEngine::sync() {
    ++fPass;
    fMetEntries = fMetItems = 0;
    std::vector<Wanted> wanted;
    collectWanted(wanted);
    if (gRestartsAllowed && shouldRestartSolver()) {
        // Every constraint met is new to the fresh solver: the ones held as they were join the
        // changed ones, in the order the walk met them (a second walk would list the same).
        std::vector<Wanted> held = heldAsWanted();
        restartSolver();
        ++gRestartsRun;
        std::vector<Wanted> all;
        all.reserve(held.size() + wanted.size());
        std::merge(std::make_move_iterator(held.begin()), std::make_move_iterator(held.end()),
                   std::make_move_iterator(wanted.begin()), std::make_move_iterator(wanted.end()),
                   std::back_inserter(all), [](const Wanted& a, const Wanted& b) { return a.metAt < b.metAt; });
        wanted.swap(all);
    }
    // Many constraints going into a large tableau (a page of new cells): the solver indexes its
    // rows for the length of the changes, so that each one visits only the rows it touches.
    const bool bulk = gBulkChangesAllowed && wanted.size() >= kBulkChangeConstraints &&
                      fSolver.constraintCount() + wanted.size() >= kBulkChangeTableau;
    if (bulk) {
        fSolver.beginBulkChange();
        ++gBulkChangesRun;
    }
    // Drop what is no longer wanted, then refresh each item's own constraints, then add.
    dropStale();
    for (auto& [serial, item] : fItems)
        refreshStructure(*item);
    for (Wanted& w : wanted)
        if (!findEntry(w.constraint)) addEntry(w); // (a constraint listed twice is added once)
    if (bulk) fSolver.endBulkChange();
    fSolver.updateVariables();
    fDirty = false;
}

// Walks the tree in pre-order (the order constraints are met in is the order they are added),
// marking the items and entries it meets and listing the constraints that are new or changed.
void QOLayoutEngine::collectWanted(std::vector<Wanted>& wanted) {
    fMetConstraints = 0;
    ensureItem(fRoot);
    std::vector<QOView*> stack{fRoot};
    while (!stack.empty()) {
        QOView* view = stack.back();
        stack.pop_back();
        QOViewLayoutState* state = QOLayoutAccess::existingState(view);
        if (state && !fFitting && view != fRoot && state->localEngine)
            state->localEngine.reset(); // the tree it served is part of this one now
        if (state && state->constraints)
            for (QOObject* o : *state->constraints)
                wantConstraint(static_cast<QOLayoutConstraint*>(o), wanted);
        const std::vector<QOStrong<QOView>>& subviews = view->_subviews();
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
            stack.push_back(*it);
    }
}

void QOLayoutEngine::wantConstraint(QOLayoutConstraint* c, std::vector<Wanted>& wanted) {
    Item* a = ensureItem(c->fFirst);
    Item* b = c->fSecond ? ensureItem(c->fSecond) : nullptr;
    if (!a || (c->fSecond && !b)) return;
    long attr1 = ResolveAttribute(c->fFirst, c->fFirstAttribute);
    long attr2 = b ? ResolveAttribute(c->fSecond, c->fSecondAttribute) : 0;
    Signature sig = {double(a->serial),
                     double(b ? b->serial : 0),
                     double(attr1),
                     double(attr2),
                     BaselineOffset(c->fFirst, attr1),
                     BaselineOffset(c->fSecond, attr2),
                     b ? c->fMultiplier : 0,
                     double(c->fRelation),
                     double(SolverPriority(c->fPriority))};
    const size_t metAt = fMetConstraints++;
    if (Entry* found = findEntry(c)) {
        if (found->seen == fPass) return; // listed twice
        if (found->signature == sig) {
            found->seen = fPass; // held as it is
            found->metAt = metAt;
            ++fMetEntries;
            return;
        }
    }
    wanted.push_back({c, a, b, attr1, attr2, std::move(sig), metAt});
}

// The entries the pass met held as they are, as the walk would list them to a solver that held
// none, in the order it met them.
std::vector<QOLayoutEngine::Wanted> QOLayoutEngine::heldAsWanted() const {
    auto itemOf = [this](double serial) -> Item* {
        auto found = fItems.find(static_cast<uint64_t>(serial));
        return found == fItems.end() ? nullptr : found->second.get();
    };
    std::vector<Wanted> held;
    held.reserve(fMetEntries);
    for (const auto& [serial, entry] : fEntries) {
        if (entry->seen != fPass) continue;
        const Signature& sig = entry->signature; // first and second item, their attributes, ...
        held.push_back({entry->constraint.get(), itemOf(sig.v[0]), sig.v[1] != 0 ? itemOf(sig.v[1]) : nullptr,
                        long(sig.v[2]), long(sig.v[3]), sig, entry->metAt});
    }
    std::sort(held.begin(), held.end(), [](const Wanted& a, const Wanted& b) { return a.metAt < b.metAt; });
    return held;
}

// Whether the constraints the pass did not meet are most of the solver's: each one taken out
// costs a walk of the tableau, while the solver made again holds only what stays. Not while a
// constraint that stays is held below required because it could not hold: which of a conflicting
// pair gives way goes by the order they came in, which a fresh solver would not keep.
bool QOLayoutEngine::shouldRestartSolver() const {
    const size_t held = fSolver.constraintCount();
    // A pass that met every entry and item held (most passes) drops nothing.
    if (held < kRestartStaleConstraints || (fMetEntries == fEntries.size() && fMetItems == fItems.size()))
        return false;
    size_t stale = 0;
    for (const auto& [serial, entry] : fEntries) {
        if (entry->seen != fPass)
            ++stale;
        else if (entry->broken)
            return false;
    }
    for (const auto& [serial, item] : fItems) {
        if (item->seen != fPass)
            stale += item->structure.size();
        else if (item->broken)
            return false;
    }
    return stale >= kRestartStaleConstraints && stale * 2 > held;
}

// Empties the solver: the entries all go (the constraints the pass met come back as new), the
// items the pass did not meet go, and the others make their own constraints again.
void QOLayoutEngine::restartSolver() {
    fSolver.reset();
    std::map<uint64_t, std::unique_ptr<Entry>> entries;
    entries.swap(fEntries);
    fEntryByConstraint.clear();
    for (auto& [serial, entry] : entries) {
        QOLayoutConstraint* c = entry->constraint.get();
        if (c->fEngine == this) {
            c->fEngine = nullptr;
            c->fEngineEntry = nullptr;
        }
    }
    // An item the pass met has a parent it met too (ensureItem set it in this pass).
    for (auto it = fItems.begin(); it != fItems.end();) {
        Item* item = it->second.get();
        if (item->seen != fPass) {
            auto byObject = fItemByObject.find(item->object);
            if (byObject != fItemByObject.end() && byObject->second == item) fItemByObject.erase(byObject);
            it = fItems.erase(it);
            continue;
        }
        item->structure.clear();
        item->signature.clear();
        item->broken = false;
        ++it;
    }
    entries.clear(); // may release constraints
}

// Removes the entries and items the pass did not meet.
void QOLayoutEngine::dropStale() {
    // A pass that met every entry and item held (most passes) has nothing to drop.
    if (fMetEntries == fEntries.size() && fMetItems == fItems.size()) return;
    std::vector<uint64_t> stale;
    for (auto& [serial, entry] : fEntries)
        if (entry->seen != fPass) stale.push_back(serial);
    for (uint64_t serial : stale)
        removeEntry(serial);
    stale.clear();
    for (auto& [serial, item] : fItems)
        if (item->seen != fPass) stale.push_back(serial);
    for (uint64_t serial : stale)
        removeItem(serial);
}

void QOLayoutEngine::addEntry(Wanted& w) {
    QOLayoutConstraint* c = w.constraint;
    QOLayoutExpression lhs = attributeExpression(*w.first, w.attr1);
    QOLayoutExpression rhs =
        w.second ? attributeExpression(*w.second, w.attr2) * c->fMultiplier : QOLayoutExpression();
    QOLayoutExpression expr = lhs - rhs;
    auto entry = std::make_unique<Entry>();
    entry->serial = fNextSerial++;
    entry->constraint = c;
    entry->baseConstant = expr.constant();
    expr.setConstant(entry->baseConstant - c->fConstant);
    const QOLayoutSolverConstraint wanted(expr, SolverRelation(c->fRelation), QOLayoutExpression(),
                                          SolverPriority(c->fPriority));
    addWithFallback(wanted, entry->solverConstraint);
    entry->broken = !(entry->solverConstraint == wanted);
    entry->signature = std::move(w.signature);
    entry->seen = fPass;
    if (!fFitting) {
        c->fEngine = this;
        c->fEngineEntry = entry.get();
    }
    fEntryByConstraint[c] = entry.get();
    fEntries.emplace(entry->serial, std::move(entry));
}

// An item's offset from its parent is read in the parent's coordinates as if its bounds origin
// were zero: the bounds origin is where the parent's contents are scrolled to, and an item pinned
// to its parent's edges keeps its place among those contents (a document pinned to a clip view
// scrolls). A flipped parent counts y down from its top, an unflipped one up from its bottom.
QORect QOLayoutEngine::frameOf(const Item& item) const {
    double w = item.width.value(), h = item.height.value();
    const Item* p = item.parent;
    if (!p || !p->view) return QOMakeRect(item.left.value(), item.top.value(), w, h);
    double x = item.left.value() - p->left.value();
    double dy = item.top.value() - p->top.value();
    double y = p->view->isFlipped() ? dy : p->height.value() - dy - h;
    return QOMakeRect(x, y, w, h);
}

bool QOLayoutEngine::solvedFrame(const QOObject* object, QORect& frame) const {
    const Item* item = findItem(object);
    if (!item) return false;
    frame = frameOf(*item);
    return true;
}

QOSize QOLayoutEngine::rootSize() const {
    const Item* item = findItem(fRoot);
    if (!item) return QOMakeSize(0, 0);
    return QOMakeSize(item->width.value(), item->height.value());
}

void QOLayoutEngine::publishGuideFrames() {
    for (auto& [serial, item] : fItems)
        if (item->guide) item->guide->_setSolvedFrame(frameOf(*item));
}

void QOLayoutEngine::applyFramesToSubviews(QOView* view) {
    if (!findItem(view)) return;
    std::vector<QOView*> subviews = view->_subviewsSnapshot();
    for (QOView* sub : subviews) {
        const Item* item = findItem(sub);
        if (!item || item->view != sub || item->parent == nullptr) continue;
        QORect old = sub->frame();
        // A view whose frame gives its constraints and that was moved or sized since they were
        // made (its superview placed it during this pass, as a scroll view tiles its clip view):
        // its frame holds; the next pass makes its constraints again.
        const Signature& sig = item->signature;
        if (sub->translatesAutoresizingMaskIntoConstraints() && sig.size() == 11 && sig.v[0] == 3 &&
            !(Same(old.origin.x, sig.v[2]) && Same(old.origin.y, sig.v[3]) &&
              Same(old.size.width, sig.v[4]) && Same(old.size.height, sig.v[5]))) {
            markDirty();
            continue;
        }
        QORect frame = frameOf(*item);
        if (SameRect(frame, old)) continue;
        bool resized = !Same(frame.size.width, old.size.width) || !Same(frame.size.height, old.size.height);
        sub->setFrame(frame);
        if (resized) QOLayoutAccess::state(sub).needsLayout = true;
    }
}

void QOLayoutEngine::constantChanged(QOLayoutConstraint* constraint) {
    markDirty();
    Entry* found = findEntry(constraint);
    if (!found) return;
    Entry& e = *found;
    if (fSolver.setConstraintConstant(e.solverConstraint, e.baseConstant - constraint->fConstant) !=
        QOLayoutSolverOK)
        removeEntry(e.serial); // the next pass adds it again, kept below required if it cannot hold
}

void QOLayoutEngine::dropConstraint(QOLayoutConstraint* constraint) {
    markDirty();
    if (Entry* found = findEntry(constraint)) removeEntry(found->serial);
}

void QOLayoutEngine::updateConstraintsOfSubtree(QOView* view) {
    // Held only while code that could release it runs: a leaf with nothing to update costs a look.
    QOStrong<QOView> keep;
    if (!view->_subviews().empty()) {
        keep = view;
        std::vector<QOView*> subviews = view->_subviewsSnapshot();
        for (QOView* sub : subviews)
            updateConstraintsOfSubtree(sub);
    }
    QOViewLayoutState* state = QOLayoutAccess::existingState(view);
    if (state && state->needsUpdateConstraints) {
        if (!keep) keep = view;
        state->needsUpdateConstraints = false;
        view->updateConstraints();
    }
}

// The caller holds the view.
void QOLayoutEngine::layoutTopDown(QOView* view) {
    QOViewLayoutState* state = QOLayoutAccess::existingState(view);
    if (state && state->needsLayout) {
        state->needsLayout = false;
        view->layout();
    }
    if (view->_subviews().empty()) return;
    std::vector<QOView*> subviews = view->_subviewsSnapshot();
    for (QOView* sub : subviews) {
        QOStrong<QOView> hold(sub);
        if (sub->superview() == view) layoutTopDown(sub);
    }
}

void QOLayoutEngine::layoutPassIfNeeded() {
    if (!fNeedsPass && !watchedInputsChanged()) return;
    layoutPass();
}

void QOLayoutEngine::recordWatches() {
    fWatches.clear();
    // Still dirty: the items may name views that left during the pass, and a pass is owed anyway.
    if (fDirty) return;
    for (auto& [serial, item] : fItems) {
        QOView* v = item->view;
        if (!v) continue;
        fWatches.push_back({v, v->frame(), v->bounds(), v->autoresizingMask(),
                            int(v->userInterfaceLayoutDirection()), v->isFlipped()});
        // A frame that the pass left away from its solved value is looked at again next time.
        if (item->parent && item->parent->view && !SameRect(frameOf(*item), v->frame())) fNeedsPass = true;
    }
}

bool QOLayoutEngine::watchedInputsChanged() const {
    for (const Watch& w : fWatches) {
        const QOView* v = w.view;
        if (!(v->frame() == w.frame) || !(v->bounds() == w.bounds) || v->autoresizingMask() != w.mask ||
            int(v->userInterfaceLayoutDirection()) != w.direction || v->isFlipped() != w.flipped)
            return true;
    }
    return false;
}

void QOLayoutEngine::layoutPass() {
    QOStrong<QOView> keep(fRoot);
    fNeedsPass = false; // marks made during the pass ask for another
    for (int round = 0; round < 4; ++round) {
        updateConstraintsOfSubtree(fRoot);
        sync();
        // Views whose subviews moved lay out (the default layout applies the solved frames).
        for (auto& [serial, item] : fItems) {
            if (!item->view || !item->parent || !item->parent->view) continue;
            if (!SameRect(frameOf(*item), item->view->frame()))
                QOLayoutAccess::state(item->parent->view).needsLayout = true;
        }
        layoutTopDown(fRoot);
        // Guides are published once the views hold their frames, so that whoever watches a
        // guide reads it against the frames of the same pass.
        publishGuideFrames();
        // A view's baselines may depend on its frame (a text field's on its height and on where
        // its text wraps): the solver was given the offsets of the frames before this round.
        if (!fDirty && baselineOffsetsMoved()) fDirty = true;
        if (!fDirty) break;
    }
    if (fDirty) fNeedsPass = true;
    recordWatches();
}

bool QOLayoutEngine::baselineOffsetsMoved() const {
    for (const auto& [serial, entry] : fEntries) {
        const QOLayoutConstraint* c = entry->constraint.get();
        const Signature& sig = entry->signature;
        if (sig.size() < 6) continue;
        const long attr1 = long(sig.v[2]), attr2 = long(sig.v[3]);
        if (BaselineOffset(c->fFirst, attr1) != sig.v[4]) return true;
        if (c->fSecond && BaselineOffset(c->fSecond, attr2) != sig.v[5]) return true;
    }
    return false;
}

void QOLayoutEngine::_setBulkChangesAllowed(bool allowed) {
    gBulkChangesAllowed = allowed;
}

uint64_t QOLayoutEngine::_bulkChangesRun() {
    return gBulkChangesRun;
}

void QOLayoutEngine::_setRestartsAllowed(bool allowed) {
    gRestartsAllowed = allowed;
}

uint64_t QOLayoutEngine::_restartsRun() {
    return gRestartsRun;
}

QOView* QOLayoutViewOfItem(const QOObject* item) {
    if (!item) return nullptr;
    if (item->isKindOfClass(QOView::Class())) return const_cast<QOView*>(static_cast<const QOView*>(item));
    if (item->isKindOfClass(QOLayoutGuide::Class()))
        return static_cast<const QOLayoutGuide*>(item)->owningView();
    return nullptr;
}
