// The layout-constraint solver: an incremental simplex over linear equalities and inequalities
// with required and optional priorities, used by the per-window layout engine.
//
// Required constraints (priority 1000) must hold; adding one that cannot hold fails and leaves the
// solver as it was. Optional constraints (priorities 1 up to but excluding 1000) are met as well as
// the required ones allow. Optional priorities are strictly ordered: the solver minimises a vector
// objective with one component per distinct priority in use, compared lexicographically from the
// highest priority down, so no amount of violation of a lower priority ever outweighs violating a
// higher one (there is no scaling factor that a large error could overcome). Within one priority
// the summed absolute errors are minimised.
//
// Constraints are added, removed and have their constant changed incrementally; edit variables
// take suggested values cheaply. Iteration order follows creation order of variables, constraints
// and internal symbols, so results never depend on pointer values or hashing.
//
// Plain C++, single-threaded (one solver per window, used on the main thread).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A variable the solver computes. A cheap, shared handle: copies name the same variable.
class QOLayoutVariable {
public:
    QOLayoutVariable();
    explicit QOLayoutVariable(std::string name);

    double value() const { return _data->value; }
    void setValue(double value) { _data->value = value; }
    const std::string& name() const { return _data->name; }
    void setName(std::string name) { _data->name = std::move(name); }
    // Creation order; used to order variables deterministically.
    uint64_t serial() const { return _data->serial; }

    bool operator==(const QOLayoutVariable& other) const { return _data == other._data; }
    bool operator<(const QOLayoutVariable& other) const { return serial() < other.serial(); }

private:
    struct Data {
        std::string name;
        double value = 0;
        uint64_t serial = 0;
    };
    std::shared_ptr<Data> _data;
};

struct QOLayoutTerm {
    QOLayoutVariable variable;
    double coefficient = 1;
};

// A linear expression: the sum of its terms plus a constant.
class QOLayoutExpression {
public:
    QOLayoutExpression() = default;
    QOLayoutExpression(double constant) : _constant(constant) {}
    QOLayoutExpression(const QOLayoutVariable& v, double coefficient = 1, double constant = 0)
        : _terms{{v, coefficient}}, _constant(constant) {}

    const std::vector<QOLayoutTerm>& terms() const { return _terms; }
    double constant() const { return _constant; }
    void setConstant(double c) { _constant = c; }

    QOLayoutExpression& addTerm(const QOLayoutVariable& v, double coefficient);
    QOLayoutExpression& operator+=(const QOLayoutExpression& other);
    QOLayoutExpression& operator-=(const QOLayoutExpression& other);
    QOLayoutExpression& operator*=(double factor);
    // The value with the variables' current values.
    double value() const;

private:
    std::vector<QOLayoutTerm> _terms;
    double _constant = 0;
};

QOLayoutExpression operator+(QOLayoutExpression a, const QOLayoutExpression& b);
QOLayoutExpression operator-(QOLayoutExpression a, const QOLayoutExpression& b);
QOLayoutExpression operator*(QOLayoutExpression a, double factor);
QOLayoutExpression operator*(double factor, QOLayoutExpression a);
QOLayoutExpression operator*(const QOLayoutVariable& v, double factor);
QOLayoutExpression operator*(double factor, const QOLayoutVariable& v);

enum class QOLayoutRelation { Equal, LessOrEqual, GreaterOrEqual };

// The priority of constraints that must hold.
constexpr float QOLayoutSolverPriorityRequired = 1000;

// One linear constraint, `lhs relation rhs` at a priority, kept as `expression relation 0` with
// expression = lhs - rhs (like terms merged). A shared handle: copies name the same constraint.
class QOLayoutSolverConstraint {
public:
    QOLayoutSolverConstraint() = default;
    QOLayoutSolverConstraint(const QOLayoutExpression& lhs, QOLayoutRelation relation,
                             const QOLayoutExpression& rhs = QOLayoutExpression(),
                             float priority = QOLayoutSolverPriorityRequired);

    bool isValid() const { return _data != nullptr; }
    const QOLayoutExpression& expression() const { return _data->expression; }
    QOLayoutRelation relation() const { return _data->relation; }
    float priority() const { return _data->priority; }
    bool isRequired() const { return _data->priority >= QOLayoutSolverPriorityRequired; }
    uint64_t serial() const { return _data->serial; }

    bool operator==(const QOLayoutSolverConstraint& other) const { return _data == other._data; }

private:
    friend class QOLayoutSolver;
    struct Data {
        QOLayoutExpression expression;
        QOLayoutRelation relation = QOLayoutRelation::Equal;
        float priority = QOLayoutSolverPriorityRequired;
        uint64_t serial = 0;
    };
    std::shared_ptr<Data> _data;
};

// Results of the solver's operations (0 = success).
enum : int32_t {
    QOLayoutSolverOK = 0,
    QOLayoutSolverUnsatisfiable = 1,     // a required constraint cannot hold with the others
    QOLayoutSolverDuplicate = 2,         // the constraint or edit variable is already in the solver
    QOLayoutSolverUnknown = 3,           // the constraint or edit variable is not in the solver
    QOLayoutSolverBadPriority = 4,       // priority outside 1…1000, or required for an edit variable
    QOLayoutSolverInvalidConstraint = 5, // an empty handle
    QOLayoutSolverInternalError = 6,     // numerical breakdown (unbounded objective); state kept
};

class QOLayoutSolver {
public:
    QOLayoutSolver();
    ~QOLayoutSolver();
    QOLayoutSolver(const QOLayoutSolver&) = delete;
    QOLayoutSolver& operator=(const QOLayoutSolver&) = delete;

    int32_t addConstraint(const QOLayoutSolverConstraint& constraint);
    int32_t removeConstraint(const QOLayoutSolverConstraint& constraint);
    bool hasConstraint(const QOLayoutSolverConstraint& constraint) const;
    // Moves the constant of the constraint's expression (expression = lhs - rhs) in place, without
    // re-solving from scratch. A required constraint that could no longer hold keeps its old
    // constant and the call answers QOLayoutSolverUnsatisfiable.
    int32_t setConstraintConstant(const QOLayoutSolverConstraint& constraint, double expressionConstant);
    size_t constraintCount() const { return _constraints.size(); }

    // An edit variable is held near its suggested value at the given (optional) priority; it
    // starts at the variable's current value.
    int32_t addEditVariable(const QOLayoutVariable& variable, float priority);
    int32_t removeEditVariable(const QOLayoutVariable& variable);
    bool hasEditVariable(const QOLayoutVariable& variable) const;
    int32_t suggestValue(const QOLayoutVariable& variable, double value);

    // Writes the solved values into the variables the constraints in the solver use. A variable
    // is dropped when its last constraint (or edit variable) is removed: it keeps the value last
    // written, and comes back as a new variable when a constraint uses it again.
    void updateVariables();
    // The variables some constraint in the solver uses.
    size_t variableCount() const { return _variables.size(); }
    // Forgets every constraint, edit variable and variable.
    void reset();

    // Many constraints about to go in or out at once (the constraints of a page of new cells):
    // until the matching end, the solver keeps for each symbol the rows that may hold it, so that
    // a substitution, a ratio test or a marker's shift visits only those rows instead of every row
    // of the tableau. The results are exactly those without it (the same rows are met in the same
    // order). Ordinary edits are better off without its upkeep, so it is dropped at the end. Calls
    // nest.
    void beginBulkChange();
    void endBulkChange();
    bool inBulkChange() const { return _bulkDepth > 0; }

private:
    struct Symbol {
        enum Kind : uint8_t { Invalid, External, Slack, Error, Dummy };
        uint64_t id = 0;
        Kind kind = Invalid;
        bool isValid() const { return kind != Invalid; }
        bool isRestricted() const { return kind == Slack || kind == Error || kind == Dummy; }
        bool isPivotable() const { return kind == Slack || kind == Error; }
        bool operator==(const Symbol& o) const { return id == o.id; }
        bool operator<(const Symbol& o) const { return id < o.id; }
    };
    struct Cell {
        Symbol symbol;
        double coefficient;
    };
    class Row;
    struct Tag {
        QOLayoutSolverConstraint constraint;
        Symbol marker;
        Symbol other;
        // 1 / the marker's coefficient in the constraint's row: moving the expression's constant
        // by d is the same as moving the marker by d × shift.
        double shift = 0;
    };
    struct Level {
        float priority;
        int count;
        std::unique_ptr<Row> row;
    };
    // A variable's symbol and the number of constraints in the solver whose expression uses it.
    struct VariableInfo {
        Symbol symbol;
        size_t uses = 0;
    };
    struct EditInfo {
        QOLayoutSolverConstraint constraint;
        double value;
    };

    Symbol newSymbol(Symbol::Kind kind);
    Row* levelRow(float priority, bool create);
    void releaseLevel(float priority);
    std::unique_ptr<Row> createRow(const QOLayoutSolverConstraint& c, Tag& tag,
                                   std::vector<QOLayoutVariable>& newVariables);
    Symbol chooseSubject(const Row& row, const Tag& tag) const;
    int32_t addWithArtificialVariable(const Row& row, bool& satisfiable);
    void substitute(const Symbol& symbol, const Row& row);
    int32_t optimize(const std::vector<Row*>& objective);
    int32_t dualOptimize();
    std::vector<Row*> objectiveRows() const;
    bool findEntering(const std::vector<Row*>& objective, Symbol& entering, double& direction) const;
    Symbol findDualEntering(const Row& row, double sign) const;
    static bool isInfeasible(const Symbol& basic, const Row& row);
    bool findLeavingRow(const Symbol& entering, double direction, Symbol& leaving) const;
    bool findMarkerLeavingRow(const Symbol& marker, Symbol& leaving) const;
    void pivot(const Symbol& leaving, const Symbol& entering);
    void removeObjectiveEffects(const Tag& tag);
    void shiftMarker(const Tag& tag, double delta);
    int32_t shiftConstraint(const Tag& tag, double delta);
    void undoPivots(std::vector<std::pair<Symbol, Symbol>>& journal);
    void retainVariables(const QOLayoutSolverConstraint& c);
    // Called whenever a variable comes or goes.
    void variablesChanged();
    void releaseVariables(const QOLayoutSolverConstraint& c);
    // Puts a row in the tableau (and, during a bulk change, in the index).
    void emplaceRow(const Symbol& basic, std::unique_ptr<Row> row);
    void noteRow(const Symbol& basic, const Row& row);
    // The tableau's rows that hold the symbol, in the tableau's order (during a bulk change). The
    // answer is a buffer the next call refills.
    std::vector<std::pair<Symbol, Row*>>& rowsHolding(const Symbol& s) const;

    // Basic symbol → its row, kept sorted by symbol id in one array: walked far more often than
    // changed.
    class RowMap {
    public:
        using Entry = std::pair<Symbol, std::unique_ptr<Row>>;
        using iterator = std::vector<Entry>::iterator;
        using const_iterator = std::vector<Entry>::const_iterator;
        RowMap();
        ~RowMap();
        iterator begin() { return _entries.begin(); }
        iterator end() { return _entries.end(); }
        const_iterator begin() const { return _entries.begin(); }
        const_iterator end() const { return _entries.end(); }
        iterator find(const Symbol& s);
        const_iterator find(const Symbol& s) const;
        // Like a map's: nothing happens when the symbol is there already.
        void emplace(const Symbol& s, std::unique_ptr<Row> row);
        void erase(iterator it);
        void erase(const Symbol& s);
        void clear();

    private:
        std::vector<Entry> _entries;
    };

    uint64_t _nextSymbol = 1;
    RowMap _rows;
    std::unordered_map<uint64_t, Tag> _constraints; // by constraint serial
    std::map<QOLayoutVariable, VariableInfo> _variables;
    // The variables by their symbol's id (the rows' order), for updateVariables; stale once the
    // variables change.
    std::vector<std::pair<uint64_t, QOLayoutVariable>> _bySymbol;
    bool _bySymbolStale = true;
    std::map<QOLayoutVariable, EditInfo> _edits;
    std::vector<Level> _levels; // the objective, highest priority first
    std::vector<Symbol> _infeasible;
    Row* _artificial = nullptr;
    // While set, pivots are recorded so that a failed step can be undone.
    std::vector<std::pair<Symbol, Symbol>>* _journal = nullptr;
    // During a bulk change: symbol id → ids of the basic symbols whose rows may hold it (stale
    // entries and repeats are dropped where a list is read).
    mutable std::unordered_map<uint64_t, std::vector<uint64_t>> _column;
    int _bulkDepth = 0;
    // Buffers of rowsHolding and substitute, kept between calls.
    mutable std::vector<std::pair<Symbol, Row*>> _holding;
    std::vector<Symbol> _added;
};
