// The incremental simplex behind layout constraints.
//
// The tableau keeps one row per basic symbol: basic = constant + Σ coefficient × parametric
// symbol. Parametric symbols are 0, so a basic symbol's value is its row's constant. Symbols are
// the variables (external, unrestricted) and, per constraint, slack symbols (≥ 0, turning an
// inequality into an equation), error symbols (≥ 0, the amount an optional constraint is
// violated by) and dummy symbols (always 0, marking required equalities so they can be removed).
// Restricted rows (slack, error, dummy basic) must keep a non-negative constant.
//
// Adding a constraint substitutes the current rows into it and makes one of its symbols basic;
// when none can be, a phase-one minimisation with an artificial symbol decides whether it can
// hold. Removing one pivots its marker symbol into the basis and drops that row. Changing a
// constant shifts the marker symbol and lets the dual simplex repair any row that went negative.
// The objective has one row per optimal priority; entering symbols are chosen by their cost
// vector, compared lexicographically from the highest priority down (smallest symbol first
// among candidates, so the pivoting cannot cycle).
#include "Platform/Toolkit/QOLayoutSolver.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr double kEpsilon = 1.0e-8;

bool nearZero(double v) {
    return std::fabs(v) < kEpsilon;
}

uint64_t nextSerial() {
    static std::atomic<uint64_t> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Variables, expressions, constraints

QOLayoutVariable::QOLayoutVariable() : _data(std::make_shared<Data>()) {
    _data->serial = nextSerial();
}

QOLayoutVariable::QOLayoutVariable(std::string name) : QOLayoutVariable() {
    _data->name = std::move(name);
}

QOLayoutExpression& QOLayoutExpression::addTerm(const QOLayoutVariable& v, double coefficient) {
    for (auto it = _terms.begin(); it != _terms.end(); ++it) {
        if (it->variable == v) {
            it->coefficient += coefficient;
            if (nearZero(it->coefficient)) _terms.erase(it);
            return *this;
        }
    }
    if (!nearZero(coefficient)) _terms.push_back({v, coefficient});
    return *this;
}

QOLayoutExpression& QOLayoutExpression::operator+=(const QOLayoutExpression& other) {
    for (const QOLayoutTerm& t : other._terms)
        addTerm(t.variable, t.coefficient);
    _constant += other._constant;
    return *this;
}

QOLayoutExpression& QOLayoutExpression::operator-=(const QOLayoutExpression& other) {
    for (const QOLayoutTerm& t : other._terms)
        addTerm(t.variable, -t.coefficient);
    _constant -= other._constant;
    return *this;
}

QOLayoutExpression& QOLayoutExpression::operator*=(double factor) {
    for (QOLayoutTerm& t : _terms)
        t.coefficient *= factor;
    _constant *= factor;
    std::erase_if(_terms, [](const QOLayoutTerm& t) { return nearZero(t.coefficient); });
    return *this;
}

double QOLayoutExpression::value() const {
    double v = _constant;
    for (const QOLayoutTerm& t : _terms)
        v += t.coefficient * t.variable.value();
    return v;
}

QOLayoutExpression operator+(QOLayoutExpression a, const QOLayoutExpression& b) {
    return a += b;
}
QOLayoutExpression operator-(QOLayoutExpression a, const QOLayoutExpression& b) {
    return a -= b;
}
QOLayoutExpression operator*(QOLayoutExpression a, double factor) {
    return a *= factor;
}
QOLayoutExpression operator*(double factor, QOLayoutExpression a) {
    return a *= factor;
}
QOLayoutExpression operator*(const QOLayoutVariable& v, double factor) {
    return QOLayoutExpression(v, factor);
}
QOLayoutExpression operator*(double factor, const QOLayoutVariable& v) {
    return QOLayoutExpression(v, factor);
}

QOLayoutSolverConstraint::QOLayoutSolverConstraint(const QOLayoutExpression& lhs, QOLayoutRelation relation,
                                                   const QOLayoutExpression& rhs, float priority)
    : _data(std::make_shared<Data>()) {
    _data->expression = lhs - rhs;
    _data->relation = relation;
    _data->priority = priority;
    _data->serial = nextSerial();
}

// ---------------------------------------------------------------------------------------------
// Rows: a constant and cells sorted by symbol id.

class QOLayoutSolver::Row {
public:
    Row() = default;
    explicit Row(double constant) : _constant(constant) {}

    double constant() const { return _constant; }
    void addConstant(double d) { _constant += d; }
    const std::vector<Cell>& cells() const { return _cells; }
    bool empty() const { return _cells.empty(); }

    // False when the symbol is surely not in the row (a filter kept by every change of the
    // cells; it may answer true for a symbol that is not there).
    bool mayContain(const Symbol& s) const { return (_filter[(s.id >> 6) & 3] >> (s.id & 63)) & 1; }

    // Whether some cell could enter the basis in a primal step of an objective holding this row:
    // a negative cost, or a positive one on a variable (which may move down). A count kept by
    // every change of the cells.
    static bool offersEntering(const Cell& c) {
        return c.symbol.kind != Symbol::Dummy &&
               (c.coefficient < 0 || (c.coefficient > 0 && c.symbol.kind == Symbol::External));
    }
    bool offersEntering() const { return _offers != 0; }

    double coefficientFor(const Symbol& s) const {
        if (!mayContain(s)) return 0.0;
        auto it = find(s);
        return it != _cells.end() && it->symbol == s ? it->coefficient : 0.0;
    }

    void insert(const Symbol& s, double coefficient) {
        auto it = find(s);
        if (it != _cells.end() && it->symbol == s) {
            _offers -= offersEntering(*it);
            it->coefficient += coefficient;
            if (nearZero(it->coefficient))
                _cells.erase(it);
            else
                _offers += offersEntering(*it);
        } else if (!nearZero(coefficient)) {
            it = _cells.insert(it, Cell{s, coefficient});
            _offers += offersEntering(*it);
            note(s);
        }
    }

    // this += other × factor (a sorted merge). `added`, when given, receives the symbols the row
    // did not hold before.
    void insert(const Row& other, double factor, std::vector<Symbol>* added = nullptr) {
        _constant += other._constant * factor;
        std::vector<Cell> merged;
        merged.reserve(_cells.size() + other._cells.size());
        _filter[0] = _filter[1] = _filter[2] = _filter[3] = 0;
        auto a = _cells.begin();
        auto b = other._cells.begin();
        while (a != _cells.end() || b != other._cells.end()) {
            if (b == other._cells.end() || (a != _cells.end() && a->symbol < b->symbol)) {
                merged.push_back(*a++);
            } else if (a == _cells.end() || b->symbol < a->symbol) {
                merged.push_back(Cell{b->symbol, b->coefficient * factor});
                if (added) added->push_back(b->symbol);
                ++b;
            } else {
                double c = a->coefficient + b->coefficient * factor;
                if (!nearZero(c)) merged.push_back(Cell{a->symbol, c});
                ++a;
                ++b;
            }
        }
        _cells.swap(merged);
        _offers = 0;
        for (const Cell& c : _cells) {
            note(c.symbol);
            _offers += offersEntering(c);
        }
    }

    void remove(const Symbol& s) {
        if (!mayContain(s)) return;
        auto it = find(s);
        if (it != _cells.end() && it->symbol == s) {
            _offers -= offersEntering(*it);
            _cells.erase(it);
        }
    }

    void reverseSign() {
        _constant = -_constant;
        _offers = 0;
        for (Cell& c : _cells) {
            c.coefficient = -c.coefficient;
            _offers += offersEntering(c);
        }
    }

    // Solves `0 = this` for the symbol, which must be in the row: the row becomes its definition.
    void solveFor(const Symbol& s) {
        double factor = -1.0 / coefficientFor(s);
        remove(s);
        _constant *= factor;
        _offers = 0;
        for (Cell& c : _cells) {
            c.coefficient *= factor;
            _offers += offersEntering(c);
        }
    }

    // Solves `lhs = this` for rhs (rhs in the row, lhs not).
    void solveFor(const Symbol& lhs, const Symbol& rhs) {
        insert(lhs, -1.0);
        solveFor(rhs);
    }

    // Replaces the symbol by the row that defines it. Answers whether the row changed.
    bool substitute(const Symbol& s, const Row& row, std::vector<Symbol>* added = nullptr) {
        if (!mayContain(s)) return false;
        auto it = find(s);
        if (it == _cells.end() || !(it->symbol == s)) return false;
        double c = it->coefficient;
        _cells.erase(it); // the merge below recounts
        insert(row, c, added);
        return true;
    }

private:
    std::vector<Cell>::iterator find(const Symbol& s) {
        return std::lower_bound(_cells.begin(), _cells.end(), s,
                                [](const Cell& c, const Symbol& k) { return c.symbol < k; });
    }
    std::vector<Cell>::const_iterator find(const Symbol& s) const {
        return std::lower_bound(_cells.begin(), _cells.end(), s,
                                [](const Cell& c, const Symbol& k) { return c.symbol < k; });
    }

    void note(const Symbol& s) { _filter[(s.id >> 6) & 3] |= uint64_t(1) << (s.id & 63); }

    double _constant = 0;
    std::vector<Cell> _cells;
    uint64_t _filter[4] = {0, 0, 0, 0};
    size_t _offers = 0;
};

// ---------------------------------------------------------------------------------------------
// The rows by basic symbol

QOLayoutSolver::RowMap::RowMap() = default;
QOLayoutSolver::RowMap::~RowMap() = default;

QOLayoutSolver::RowMap::iterator QOLayoutSolver::RowMap::find(const Symbol& s) {
    auto it = std::lower_bound(_entries.begin(), _entries.end(), s,
                               [](const Entry& e, const Symbol& k) { return e.first < k; });
    return it != _entries.end() && it->first == s ? it : _entries.end();
}

QOLayoutSolver::RowMap::const_iterator QOLayoutSolver::RowMap::find(const Symbol& s) const {
    auto it = std::lower_bound(_entries.begin(), _entries.end(), s,
                               [](const Entry& e, const Symbol& k) { return e.first < k; });
    return it != _entries.end() && it->first == s ? it : _entries.end();
}

void QOLayoutSolver::RowMap::emplace(const Symbol& s, std::unique_ptr<Row> row) {
    auto it = std::lower_bound(_entries.begin(), _entries.end(), s,
                               [](const Entry& e, const Symbol& k) { return e.first < k; });
    if (it != _entries.end() && it->first == s) return;
    _entries.insert(it, Entry{s, std::move(row)});
}

void QOLayoutSolver::RowMap::erase(iterator it) {
    _entries.erase(it);
}

void QOLayoutSolver::RowMap::erase(const Symbol& s) {
    auto it = find(s);
    if (it != _entries.end()) _entries.erase(it);
}

void QOLayoutSolver::RowMap::clear() {
    _entries.clear();
}

// ---------------------------------------------------------------------------------------------
// The solver

QOLayoutSolver::QOLayoutSolver() = default;
QOLayoutSolver::~QOLayoutSolver() = default;

QOLayoutSolver::Symbol QOLayoutSolver::newSymbol(Symbol::Kind kind) {
    return Symbol{_nextSymbol++, kind};
}

QOLayoutSolver::Row* QOLayoutSolver::levelRow(float priority, bool create) {
    auto it =
        std::find_if(_levels.begin(), _levels.end(), [&](const Level& l) { return l.priority <= priority; });
    if (it != _levels.end() && it->priority == priority) {
        if (create) ++it->count;
        return it->row.get();
    }
    if (!create) return nullptr;
    it = _levels.insert(it, Level{priority, 1, std::make_unique<Row>()});
    return it->row.get();
}

void QOLayoutSolver::releaseLevel(float priority) {
    auto it =
        std::find_if(_levels.begin(), _levels.end(), [&](const Level& l) { return l.priority == priority; });
    if (it != _levels.end() && --it->count == 0) _levels.erase(it);
}

std::vector<QOLayoutSolver::Row*> QOLayoutSolver::objectiveRows() const {
    std::vector<Row*> rows;
    rows.reserve(_levels.size());
    for (const Level& l : _levels)
        rows.push_back(l.row.get());
    return rows;
}

bool QOLayoutSolver::hasConstraint(const QOLayoutSolverConstraint& constraint) const {
    return constraint.isValid() && _constraints.count(constraint.serial()) != 0;
}

// Builds the tableau row of a constraint: its expression with basic variables substituted, plus
// its slack, error or dummy symbols, with a non-negative constant.
std::unique_ptr<QOLayoutSolver::Row> QOLayoutSolver::createRow(const QOLayoutSolverConstraint& c, Tag& tag,
                                                               std::vector<QOLayoutVariable>& newVariables) {
    const QOLayoutExpression& expr = c.expression();
    auto row = std::make_unique<Row>(expr.constant());
    for (const QOLayoutTerm& term : expr.terms()) {
        if (nearZero(term.coefficient)) continue;
        auto found = _variables.find(term.variable);
        Symbol s;
        if (found == _variables.end()) {
            s = newSymbol(Symbol::External);
            _variables.emplace(term.variable, VariableInfo{s, 0});
            variablesChanged();
            newVariables.push_back(term.variable);
        } else {
            s = found->second.symbol;
        }
        auto basic = _rows.find(s);
        if (basic != _rows.end())
            row->insert(*basic->second, term.coefficient);
        else
            row->insert(s, term.coefficient);
    }

    const bool required = c.isRequired();
    double markerCoefficient = 1;
    switch (c.relation()) {
    case QOLayoutRelation::LessOrEqual:
    case QOLayoutRelation::GreaterOrEqual: {
        // expr ≤ 0 becomes expr + slack = 0; expr ≥ 0 becomes expr − slack = 0.
        double sign = c.relation() == QOLayoutRelation::LessOrEqual ? 1.0 : -1.0;
        Symbol slack = newSymbol(Symbol::Slack);
        tag.marker = slack;
        row->insert(slack, sign);
        markerCoefficient = sign;
        if (!required) {
            Symbol error = newSymbol(Symbol::Error);
            tag.other = error;
            row->insert(error, -sign);
            levelRow(c.priority(), true)->insert(error, 1.0);
        }
        break;
    }
    case QOLayoutRelation::Equal:
        if (required) {
            Symbol dummy = newSymbol(Symbol::Dummy);
            tag.marker = dummy;
            row->insert(dummy, 1.0);
            markerCoefficient = 1;
        } else {
            // expr = plus − minus, both errors weighed at the constraint's priority.
            Symbol plus = newSymbol(Symbol::Error);
            Symbol minus = newSymbol(Symbol::Error);
            tag.marker = plus;
            tag.other = minus;
            row->insert(plus, -1.0);
            row->insert(minus, 1.0);
            markerCoefficient = -1;
            Row* level = levelRow(c.priority(), true);
            level->insert(plus, 1.0);
            level->insert(minus, 1.0);
        }
        break;
    }

    if (row->constant() < 0) row->reverseSign();
    // 0 = k + … + μ·marker (whatever the row's sign): moving k by d is the same as moving the
    // marker by d/μ, marker_old = marker_new + d/μ.
    tag.shift = 1.0 / markerCoefficient;
    return row;
}

QOLayoutSolver::Symbol QOLayoutSolver::chooseSubject(const Row& row, const Tag& tag) const {
    for (const Cell& c : row.cells())
        if (c.symbol.kind == Symbol::External) return c.symbol;
    if (tag.marker.isPivotable() && row.coefficientFor(tag.marker) < 0) return tag.marker;
    if (tag.other.isPivotable() && row.coefficientFor(tag.other) < 0) return tag.other;
    return Symbol{};
}

void QOLayoutSolver::undoPivots(std::vector<std::pair<Symbol, Symbol>>& journal) {
    std::vector<std::pair<Symbol, Symbol>>* saved = _journal;
    _journal = nullptr;
    for (auto it = journal.rbegin(); it != journal.rend(); ++it)
        pivot(it->second, it->first);
    journal.clear();
    _journal = saved;
    _infeasible.clear();
}

int32_t QOLayoutSolver::addConstraint(const QOLayoutSolverConstraint& constraint) {
    if (!constraint.isValid()) return QOLayoutSolverInvalidConstraint;
    if (hasConstraint(constraint)) return QOLayoutSolverDuplicate;
    float priority = constraint.priority();
    if (!(priority >= 1 && priority <= QOLayoutSolverPriorityRequired)) return QOLayoutSolverBadPriority;

    Tag tag;
    tag.constraint = constraint;
    std::vector<QOLayoutVariable> newVariables;
    std::unique_ptr<Row> row = createRow(constraint, tag, newVariables);

    Symbol subject = chooseSubject(*row, tag);
    if (!subject.isValid()) {
        bool onlyDummies = std::all_of(row->cells().begin(), row->cells().end(),
                                       [](const Cell& c) { return c.symbol.kind == Symbol::Dummy; });
        if (onlyDummies) {
            if (!nearZero(row->constant())) {
                for (const QOLayoutVariable& v : newVariables)
                    _variables.erase(v);
                variablesChanged();
                return QOLayoutSolverUnsatisfiable;
            }
            subject = tag.marker; // a redundant required equality
        }
    }

    if (!subject.isValid()) {
        // Only required constraints get here (an optional row always has an error symbol with a
        // negative coefficient), so the objective rows take part only through substitution. A
        // failure undoes its pivots, which leaves the tableau as it was.
        bool satisfiable = false;
        int32_t status = addWithArtificialVariable(*row, satisfiable);
        if (status == QOLayoutSolverOK && !satisfiable) status = QOLayoutSolverUnsatisfiable;
        if (status != QOLayoutSolverOK) {
            for (const QOLayoutVariable& v : newVariables)
                _variables.erase(v);
            variablesChanged();
            return status;
        }
    } else {
        row->solveFor(subject);
        substitute(subject, *row);
        emplaceRow(subject, std::move(row));
    }

    _constraints.emplace(constraint.serial(), tag);
    retainVariables(constraint);
    int32_t status = optimize(objectiveRows());
    if (status == QOLayoutSolverOK && !_infeasible.empty()) status = dualOptimize();
    return status;
}

// Phase one: minimise an artificial symbol standing for the row. The row can hold when the
// minimum is zero; the artificial symbol then leaves the tableau.
int32_t QOLayoutSolver::addWithArtificialVariable(const Row& row, bool& satisfiable) {
    Symbol art = newSymbol(Symbol::Slack);
    emplaceRow(art, std::make_unique<Row>(row));
    Row artificial(row);
    _artificial = &artificial;
    std::vector<std::pair<Symbol, Symbol>> journal;
    _journal = &journal;
    int32_t status = optimize({&artificial});
    _journal = nullptr;
    _artificial = nullptr;
    satisfiable = status == QOLayoutSolverOK && nearZero(artificial.constant());
    if (!satisfiable) {
        undoPivots(journal); // the artificial symbol is basic again, in the row as added
        _rows.erase(art);
        return status;
    }

    auto found = _rows.find(art);
    if (found != _rows.end()) {
        std::unique_ptr<Row> artRow = std::move(found->second);
        _rows.erase(found);
        if (!artRow->empty()) {
            // Pivot some other symbol into the basis in the artificial symbol's place.
            Symbol entering;
            for (Symbol::Kind kind : {Symbol::Slack, Symbol::Dummy, Symbol::External}) {
                for (const Cell& c : artRow->cells()) {
                    bool match = kind == Symbol::Slack ? c.symbol.isPivotable() : c.symbol.kind == kind;
                    if (match) {
                        entering = c.symbol;
                        break;
                    }
                }
                if (entering.isValid()) break;
            }
            artRow->solveFor(art, entering);
            substitute(entering, *artRow);
            emplaceRow(entering, std::move(artRow));
        }
    }
    if (_bulkDepth > 0) {
        std::vector<std::pair<Symbol, Row*>>& holding = rowsHolding(art);
        for (auto& [sym, r] : holding)
            r->remove(art);
        _column.erase(art.id);
    } else {
        for (auto& [sym, r] : _rows)
            r->remove(art);
    }
    for (Level& l : _levels)
        l.row->remove(art);
    return QOLayoutSolverOK;
}

// A row that breaks its restriction: a slack or error symbol below zero, or a dummy symbol (a
// required equality) off zero in either direction.
bool QOLayoutSolver::isInfeasible(const Symbol& basic, const Row& row) {
    if (basic.kind == Symbol::Dummy) return !nearZero(row.constant());
    return basic.isRestricted() && row.constant() < 0;
}

void QOLayoutSolver::substitute(const Symbol& symbol, const Row& row) {
    if (_bulkDepth > 0) {
        std::vector<std::pair<Symbol, Row*>>& holding = rowsHolding(symbol);
        std::vector<Symbol>& added = _added;
        for (auto& [basic, r] : holding) {
            added.clear();
            if (r->substitute(symbol, row, &added) && isInfeasible(basic, *r)) _infeasible.push_back(basic);
            for (const Symbol& a : added)
                _column[a.id].push_back(basic.id);
        }
        _column.erase(symbol.id); // no row holds it now
    } else {
        for (auto& [basic, r] : _rows) {
            if (r->substitute(symbol, row) && isInfeasible(basic, *r)) _infeasible.push_back(basic);
        }
    }
    for (Level& l : _levels)
        l.row->substitute(symbol, row);
    if (_artificial) _artificial->substitute(symbol, row);
}

void QOLayoutSolver::pivot(const Symbol& leaving, const Symbol& entering) {
    if (_journal) _journal->push_back({leaving, entering});
    auto found = _rows.find(leaving);
    std::unique_ptr<Row> row = std::move(found->second);
    _rows.erase(found);
    row->solveFor(leaving, entering);
    substitute(entering, *row);
    emplaceRow(entering, std::move(row));
}

// The entering symbol of a primal step: the smallest symbol whose cost vector is
// lexicographically negative in the direction it may move (slack and error symbols only grow;
// variables move either way). Dummy symbols never enter.
bool QOLayoutSolver::findEntering(const std::vector<Row*>& objective, Symbol& entering,
                                  double& direction) const {
    // A symbol's cost is its coefficient in the first level that holds it. Each level offers the
    // smallest symbol it holds first that may enter (cells are sorted, so the first such one);
    // the smallest of those wins. Each scan stops at the best symbol found so far.
    bool found = false;
    for (size_t i = 0; i < objective.size(); ++i) {
        if (!objective[i]->offersEntering()) continue;
        for (const Cell& c : objective[i]->cells()) {
            if (found && !(c.symbol < entering)) break;
            if (c.symbol.kind == Symbol::Dummy) continue;
            double dir;
            if (c.coefficient < 0)
                dir = 1;
            else if (c.coefficient > 0 && c.symbol.kind == Symbol::External)
                dir = -1;
            else
                continue;
            bool held = false;
            for (size_t k = 0; k < i && !held; ++k)
                held = objective[k]->coefficientFor(c.symbol) != 0;
            if (held) continue;
            entering = c.symbol;
            direction = dir;
            found = true;
            break;
        }
    }
    return found;
}

// The restricted row that limits the entering symbol's move first (ratio test; the earliest row
// wins ties). A dummy symbol must stay at zero, so its row stops any move at once.
bool QOLayoutSolver::findLeavingRow(const Symbol& entering, double direction, Symbol& leaving) const {
    double best = 0;
    bool found = false;
    auto consider = [&](const Symbol& basic, const Row& row) {
        if (!basic.isRestricted()) return;
        double c = row.coefficientFor(entering) * direction;
        if (basic.kind == Symbol::Dummy && c != 0) c = -std::fabs(c);
        if (c < 0) {
            double ratio = basic.kind == Symbol::Dummy ? 0.0 : -row.constant() / c;
            if (!found || ratio < best) {
                best = ratio;
                leaving = basic;
                found = true;
            }
        }
    };
    if (_bulkDepth > 0) {
        std::vector<std::pair<Symbol, Row*>>& holding = rowsHolding(entering);
        for (const auto& [basic, row] : holding)
            consider(basic, *row);
    } else {
        for (const auto& [basic, row] : _rows)
            consider(basic, *row);
    }
    return found;
}

int32_t QOLayoutSolver::optimize(const std::vector<Row*>& objective) {
    while (true) {
        Symbol entering;
        double direction = 1;
        if (!findEntering(objective, entering, direction)) return QOLayoutSolverOK;
        Symbol leaving;
        if (!findLeavingRow(entering, direction, leaving)) return QOLayoutSolverInternalError;
        pivot(leaving, entering);
    }
}

// The entering symbol of a dual step on an infeasible row: among the symbols that move it toward
// feasibility (positive coefficients; negative ones for a dummy row above zero, sign = −1), the
// one whose cost vector divided by that coefficient is lexicographically least.
QOLayoutSolver::Symbol QOLayoutSolver::findDualEntering(const Row& row, double sign) const {
    Symbol entering;
    std::vector<double> best, ratio(_levels.size());
    for (const Cell& c : row.cells()) {
        double coefficient = c.coefficient * sign;
        if (coefficient <= 0 || c.symbol.kind == Symbol::Dummy) continue;
        for (size_t i = 0; i < _levels.size(); ++i)
            ratio[i] = _levels[i].row->coefficientFor(c.symbol) / coefficient;
        bool better = !entering.isValid();
        if (!better) {
            for (size_t i = 0; i < ratio.size(); ++i) {
                if (nearZero(ratio[i] - best[i])) continue;
                better = ratio[i] < best[i];
                break;
            }
        }
        if (better) {
            entering = c.symbol;
            best = ratio;
        }
    }
    return entering;
}

int32_t QOLayoutSolver::dualOptimize() {
    while (!_infeasible.empty()) {
        Symbol leaving = _infeasible.back();
        _infeasible.pop_back();
        auto found = _rows.find(leaving);
        if (found == _rows.end() || !isInfeasible(leaving, *found->second) ||
            nearZero(found->second->constant()))
            continue;
        double sign = found->second->constant() > 0 ? -1.0 : 1.0; // only a dummy row is above zero here
        Symbol entering = findDualEntering(*found->second, sign);
        if (!entering.isValid()) {
            _infeasible.clear();
            return QOLayoutSolverUnsatisfiable;
        }
        pivot(leaving, entering);
    }
    return QOLayoutSolverOK;
}

// The row to pivot a constraint's parametric marker into before that constraint's row is
// dropped: a dummy row containing it (a redundant required equality takes over without moving
// anything), else the restricted row that limits the marker first (rows where it has a negative
// coefficient, then positive), else any variable's row.
bool QOLayoutSolver::findMarkerLeavingRow(const Symbol& marker, Symbol& leaving) const {
    double r1 = 0, r2 = 0;
    Symbol first, second, third;
    // Answers true when a dummy row holds the marker: that row is the one.
    auto consider = [&](const Symbol& basic, const Row& row) {
        double c = row.coefficientFor(marker);
        if (c == 0) return false;
        if (basic.kind == Symbol::Dummy) {
            leaving = basic;
            return true;
        }
        if (basic.kind == Symbol::External) {
            if (!third.isValid()) third = basic;
        } else if (c < 0) {
            double r = -row.constant() / c;
            if (!first.isValid() || r < r1) {
                r1 = r;
                first = basic;
            }
        } else {
            double r = row.constant() / c;
            if (!second.isValid() || r < r2) {
                r2 = r;
                second = basic;
            }
        }
        return false;
    };
    if (_bulkDepth > 0) {
        std::vector<std::pair<Symbol, Row*>>& holding = rowsHolding(marker);
        for (const auto& [basic, row] : holding)
            if (consider(basic, *row)) return true;
    } else {
        for (const auto& [basic, row] : _rows)
            if (consider(basic, *row)) return true;
    }
    leaving = first.isValid() ? first : second.isValid() ? second : third;
    return leaving.isValid();
}

void QOLayoutSolver::removeObjectiveEffects(const Tag& tag) {
    if (tag.constraint.isRequired()) return;
    Row* level = levelRow(tag.constraint.priority(), false);
    if (level) {
        for (const Symbol& s : {tag.marker, tag.other}) {
            if (s.kind != Symbol::Error) continue;
            auto found = _rows.find(s);
            if (found != _rows.end())
                level->insert(*found->second, -1.0);
            else
                level->insert(s, -1.0);
        }
    }
    releaseLevel(tag.constraint.priority());
}

int32_t QOLayoutSolver::removeConstraint(const QOLayoutSolverConstraint& constraint) {
    if (!constraint.isValid()) return QOLayoutSolverInvalidConstraint;
    auto found = _constraints.find(constraint.serial());
    if (found == _constraints.end()) return QOLayoutSolverUnknown;
    Tag tag = found->second;
    _constraints.erase(found);
    removeObjectiveEffects(tag);

    auto row = _rows.find(tag.marker);
    if (row != _rows.end()) {
        _rows.erase(row);
    } else {
        Symbol leaving;
        if (findMarkerLeavingRow(tag.marker, leaving)) {
            auto lr = _rows.find(leaving);
            std::unique_ptr<Row> r = std::move(lr->second);
            _rows.erase(lr);
            r->solveFor(leaving, tag.marker);
            substitute(tag.marker, *r);
        }
    }
    // The other error symbol of the constraint is parametric now and appears in no row; drop any
    // trace numerical drift may have left.
    if (tag.other.isValid()) {
        if (_bulkDepth > 0) {
            std::vector<std::pair<Symbol, Row*>>& holding = rowsHolding(tag.other);
            for (auto& [sym, r] : holding)
                r->remove(tag.other);
            _column.erase(tag.other.id);
        } else {
            for (auto& [sym, r] : _rows)
                r->remove(tag.other);
        }
    }
    releaseVariables(tag.constraint);
    int32_t status = optimize(objectiveRows());
    if (status == QOLayoutSolverOK && !_infeasible.empty()) status = dualOptimize();
    return status;
}

// Moves the constant of a constraint's expression by delta: the marker symbol absorbs the
// change (marker_old = marker_new + delta × shift), then the dual simplex repairs the rows that
// went negative. Fails, leaving the tableau equivalent to before, when a required constraint could
// no longer hold.
void QOLayoutSolver::shiftMarker(const Tag& tag, double delta) {
    const double d = delta * tag.shift;
    auto found = _rows.find(tag.marker);
    if (found != _rows.end()) {
        Row& row = *found->second;
        row.addConstant(-d);
        if (isInfeasible(tag.marker, row)) _infeasible.push_back(tag.marker);
    } else {
        auto shift = [&](const Symbol& basic, Row& row) {
            double c = row.coefficientFor(tag.marker);
            if (c == 0) return;
            row.addConstant(c * d);
            if (isInfeasible(basic, row)) _infeasible.push_back(basic);
        };
        if (_bulkDepth > 0) {
            std::vector<std::pair<Symbol, Row*>>& holding = rowsHolding(tag.marker);
            for (auto& [basic, row] : holding)
                shift(basic, *row);
        } else {
            for (auto& [basic, row] : _rows)
                shift(basic, *row);
        }
        for (Level& l : _levels)
            l.row->addConstant(l.row->coefficientFor(tag.marker) * d);
    }
}

int32_t QOLayoutSolver::shiftConstraint(const Tag& tag, double delta) {
    shiftMarker(tag, delta);
    return dualOptimize();
}

int32_t QOLayoutSolver::setConstraintConstant(const QOLayoutSolverConstraint& constraint,
                                              double expressionConstant) {
    if (!constraint.isValid()) return QOLayoutSolverInvalidConstraint;
    auto found = _constraints.find(constraint.serial());
    if (found == _constraints.end()) return QOLayoutSolverUnknown;
    double old = constraint.expression().constant();
    double delta = expressionConstant - old;
    if (delta == 0) return QOLayoutSolverOK;

    // A required constraint (or a redundant required equality that depends on this one) may turn
    // out unsatisfiable: then the pivots are undone and the marker moved back, which leaves the
    // tableau as it was.
    std::vector<std::pair<Symbol, Symbol>> journal;
    _journal = &journal;
    int32_t status = shiftConstraint(found->second, delta);
    _journal = nullptr;
    if (status != QOLayoutSolverOK) {
        undoPivots(journal);
        shiftMarker(found->second, -delta);
        _infeasible.clear();
        return status;
    }
    constraint._data->expression.setConstant(expressionConstant);
    return QOLayoutSolverOK;
}

int32_t QOLayoutSolver::addEditVariable(const QOLayoutVariable& variable, float priority) {
    if (_edits.count(variable)) return QOLayoutSolverDuplicate;
    if (!(priority >= 1 && priority < QOLayoutSolverPriorityRequired)) return QOLayoutSolverBadPriority;
    double value = variable.value();
    QOLayoutSolverConstraint c(QOLayoutExpression(variable), QOLayoutRelation::Equal,
                               QOLayoutExpression(value), priority);
    int32_t status = addConstraint(c);
    if (status != QOLayoutSolverOK) return status;
    _edits.emplace(variable, EditInfo{c, value});
    return QOLayoutSolverOK;
}

int32_t QOLayoutSolver::removeEditVariable(const QOLayoutVariable& variable) {
    auto found = _edits.find(variable);
    if (found == _edits.end()) return QOLayoutSolverUnknown;
    QOLayoutSolverConstraint c = found->second.constraint;
    _edits.erase(found);
    return removeConstraint(c);
}

bool QOLayoutSolver::hasEditVariable(const QOLayoutVariable& variable) const {
    return _edits.count(variable) != 0;
}

int32_t QOLayoutSolver::suggestValue(const QOLayoutVariable& variable, double value) {
    auto found = _edits.find(variable);
    if (found == _edits.end()) return QOLayoutSolverUnknown;
    found->second.value = value;
    return setConstraintConstant(found->second.constraint, -value);
}

// Counts the uses of the variables of a constraint now in the solver (the terms createRow took).
void QOLayoutSolver::retainVariables(const QOLayoutSolverConstraint& c) {
    for (const QOLayoutTerm& term : c.expression().terms()) {
        if (nearZero(term.coefficient)) continue;
        auto found = _variables.find(term.variable);
        if (found != _variables.end()) ++found->second.uses;
    }
}

// Drops the variables no constraint in the solver uses any more. The tableau is equivalent to the
// constraints left, which leave such a variable free, so its column is zero in every row: when it
// is basic its row only defines it and goes, when it is parametric it is in no row (any trace of
// numerical drift is cleared). No other symbol's value changes.
void QOLayoutSolver::releaseVariables(const QOLayoutSolverConstraint& c) {
    for (const QOLayoutTerm& term : c.expression().terms()) {
        if (nearZero(term.coefficient)) continue;
        auto found = _variables.find(term.variable);
        if (found == _variables.end() || --found->second.uses != 0) continue;
        const Symbol symbol = found->second.symbol;
        _variables.erase(found);
        variablesChanged();
        auto row = _rows.find(symbol);
        if (row != _rows.end()) {
            _rows.erase(row);
        } else {
            if (_bulkDepth > 0) {
                std::vector<std::pair<Symbol, Row*>>& holding = rowsHolding(symbol);
                for (auto& [basic, r] : holding)
                    r->remove(symbol);
            } else {
                for (auto& [basic, r] : _rows)
                    r->remove(symbol);
            }
            for (Level& l : _levels)
                l.row->remove(symbol);
        }
        _column.erase(symbol.id);
    }
}

void QOLayoutSolver::variablesChanged() {
    if (_bySymbolStale) return;
    _bySymbol.clear();
    _bySymbolStale = true;
}

void QOLayoutSolver::updateVariables() {
    // The variables by symbol, made again only when the solver's variables changed; walked beside
    // the rows, which are in the same order.
    if (_bySymbolStale) {
        _bySymbol.clear();
        _bySymbol.reserve(_variables.size());
        for (const auto& [variable, info] : _variables)
            _bySymbol.emplace_back(info.symbol.id, variable);
        std::sort(_bySymbol.begin(), _bySymbol.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        _bySymbolStale = false;
    }
    auto row = _rows.begin();
    const auto rowsEnd = _rows.end();
    for (auto& [id, variable] : _bySymbol) {
        while (row != rowsEnd && row->first.id < id)
            ++row;
        variable.setValue(row != rowsEnd && row->first.id == id ? row->second->constant() : 0.0);
    }
}

void QOLayoutSolver::reset() {
    _rows.clear();
    _constraints.clear();
    _variables.clear();
    variablesChanged();
    _edits.clear();
    _levels.clear();
    _infeasible.clear();
    _artificial = nullptr;
    _column.clear();
}

void QOLayoutSolver::beginBulkChange() {
    if (_bulkDepth++ > 0) return;
    _column.clear();
    for (const auto& [basic, row] : _rows)
        noteRow(basic, *row);
}

void QOLayoutSolver::endBulkChange() {
    if (_bulkDepth == 0 || --_bulkDepth > 0) return;
    std::unordered_map<uint64_t, std::vector<uint64_t>>().swap(_column);
}

void QOLayoutSolver::emplaceRow(const Symbol& basic, std::unique_ptr<Row> row) {
    if (_bulkDepth > 0) noteRow(basic, *row);
    _rows.emplace(basic, std::move(row));
}

void QOLayoutSolver::noteRow(const Symbol& basic, const Row& row) {
    for (const Cell& c : row.cells())
        _column[c.symbol.id].push_back(basic.id);
}

// The lists hold every row that came to hold the symbol since the bulk change began, some more
// than once and some that no longer hold it or have gone: they are sorted (the tableau's order),
// and trimmed to the rows that hold the symbol now.
std::vector<std::pair<QOLayoutSolver::Symbol, QOLayoutSolver::Row*>>&
QOLayoutSolver::rowsHolding(const Symbol& s) const {
    std::vector<std::pair<Symbol, Row*>>& out = _holding;
    out.clear();
    auto found = _column.find(s.id);
    if (found == _column.end()) return out;
    std::vector<uint64_t>& ids = found->second;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    size_t kept = 0;
    for (uint64_t id : ids) {
        auto row = _rows.find(Symbol{id, Symbol::Invalid});
        if (row == _rows.end() || row->second->coefficientFor(s) == 0) continue;
        ids[kept++] = id;
        out.emplace_back(row->first, row->second.get());
    }
    ids.resize(kept);
    return out;
}
