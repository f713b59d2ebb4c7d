/*
 * Exercises a solver for linear layout constraints through its public calls, checking results
 * against values worked out by hand, against a fresh solve of the same constraints, or against a
 * second solver fed the same script. Variables and constraints act as shared handles: a copy put
 * into an expression or a list stands for the same object, so tests keep named constraints to
 * change or remove them later. Added constraints take effect in the variables when
 * updateVariables() runs, and value() is read after that. Two solvers may write to the same
 * variables, so results are copied out before the second one runs. A constraint is held as left
 * side minus right side compared with zero, which is why x = 10 has the constant -10.
 */
#include "Platform/Toolkit/QOLayoutSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using R = QOLayoutRelation;
using E = QOLayoutExpression;
using C = QOLayoutSolverConstraint;

// Named variables for a table case.
struct Vars {
    // std::map keeps its elements in place when others are inserted, so a reference from
    // operator[] stays valid while the same expression, such as v["x"] + v["w"], creates another
    // name.
    std::map<std::string, QOLayoutVariable> byName;
    // Creates the variable on first use and returns the same one afterwards, so constraints in a
    // case meet through the name. Reading a name that no constraint used also creates a variable
    // instead of failing.
    QOLayoutVariable& operator[](const std::string& name) {
        auto it = byName.find(name);
        if (it == byName.end()) it = byName.emplace(name, QOLayoutVariable(name)).first;
        return it->second;
    }
};

// The build function receives the Vars from the test loop, so the expected names are looked up in
// the same set the constraints were made from.
struct LayoutCase {
    const char* name;
    std::function<std::vector<C>(Vars&)> build;
    std::map<std::string, double> expected;
};

// Each case gets its own variables and solver. A refused constraint ends the whole test, not just
// its case, because ASSERT_EQ returns from the test body.
TEST(LayoutSolverTests, TableOfLayoutsSolvesToExpectedValues) {
    const std::vector<LayoutCase> cases = {
        {"fixed",
         [](Vars& v) {
             return std::vector<C>{C(v["x"], R::Equal, 10), C(v["w"], R::Equal, 100),
                                   C(v["r"], R::Equal, v["x"] + v["w"])};
         },
         {{"x", 10}, {"w", 100}, {"r", 110}}},
        {"proportional with multipliers",
         [](Vars& v) {
             // The values follow in a chain: a = 300 * 0.5 = 150, b = 300 * 0.25 + 10 = 85, then
             // 2c = 150 - 85 = 65, so c = 32.5. The last one has its multiplier on the left, so
             // the solver must divide by it.
             return std::vector<C>{C(v["total"], R::Equal, 300), C(v["a"], R::Equal, v["total"] * 0.5),
                                   C(v["b"], R::Equal, v["total"] * 0.25 + 10),
                                   C(v["c"] * 2, R::Equal, v["a"] - v["b"])};
         },
         {{"total", 300}, {"a", 150}, {"b", 85}, {"c", 32.5}}},
        {"at least, required over optional",
         [](Vars& v) {
             // A wish that cannot be met still pulls as near as the required bound lets it: w
             // wants 50 and stops at 100, h wants 300 and stops at 200.
             return std::vector<C>{C(v["w"], R::GreaterOrEqual, 100), C(v["w"], R::Equal, 50, 500),
                                   C(v["h"], R::LessOrEqual, 200), C(v["h"], R::Equal, 300, 250)};
         },
         {{"w", 100}, {"h", 200}}},
        {"at least, optional minimum over a weaker wish",
         [](Vars& v) {
             // Three levels meet here. The required w ≤ 60 rules out the minimum of 80, whose
             // error is smallest at 60, where it is 20. The wish for 20 would pull w lower, but
             // that would add to the error of a higher priority, so w stays at 60.
             return std::vector<C>{C(v["w"], R::GreaterOrEqual, 80, 750), C(v["w"], R::Equal, 20, 250),
                                   C(v["w"], R::LessOrEqual, 60)};
         },
         {{"w", 60}}},
        {"conflicting optional constraints follow priority",
         [](Vars& v) {
             // The winner comes second for x and for y, so a solver that let the first constraint
             // stand would fail. Priorities 1 and 2 show that adjacent low levels are told apart
             // too.
             return std::vector<C>{C(v["x"], R::Equal, 20, 250), C(v["x"], R::Equal, 10, 750),
                                   C(v["y"], R::Equal, 5, 1), C(v["y"], R::Equal, 7, 2)};
         },
         {{"x", 10}, {"y", 7}}},
        {"one step of priority outweighs any number of violations below it",
         [](Vars& v) {
             // Priorities must be compared level by level, not added up as weights. Holding x at 0
             // leaves fifty errors of 10000 at 998, 500000 in total, and the single wish at 999
             // must still win.
             std::vector<C> cs{C(v["x"], R::Equal, 0, 999)};
             for (int i = 0; i < 50; ++i)
                 cs.emplace_back(v["x"], R::Equal, 10000, 998);
             // Fractional priorities are levels of their own: 998.5 beats 998.25 even though y = 0
             // leaves an error of a million on the lower one.
             cs.emplace_back(v["y"], R::Equal, 0, 998.5);
             cs.emplace_back(v["y"], R::Equal, 1e6, 998.25);
             return cs;
         },
         {{"x", 0}, {"y", 0}}},
        {"equal priorities minimise the summed error (median)",
         [](Vars& v) {
             // At x = 20 the errors are 10 + 10 + 0 = 20, while x = 10 or x = 30 gives 30.
             // Minimising the sum therefore picks the middle wish.
             return std::vector<C>{C(v["x"], R::Equal, 10, 500), C(v["x"], R::Equal, 30, 500),
                                   C(v["x"], R::Equal, 20, 500)};
         },
         {{"x", 20}}},
        {"shared budget split by inequalities",
         [](Vars& v) {
             // With b ≥ 0 and a + b = 10, a can reach at most 10, so the wish for 100 takes the
             // whole budget and leaves b at 0.
             return std::vector<C>{C(v["a"] + v["b"], R::Equal, 10), C(v["a"], R::GreaterOrEqual, 0),
                                   C(v["b"], R::GreaterOrEqual, 0), C(v["a"], R::Equal, 100, 250)};
         },
         {{"a", 10}, {"b", 0}}},
        {"redundant required equality is accepted",
         [](Vars& v) {
             // The third equality says 8 - 4 = 4, which already follows from the first two. It
             // adds nothing but must be reported as accepted, not as a conflict.
             return std::vector<C>{C(v["x"], R::Equal, 4), C(v["y"], R::Equal, v["x"] * 2),
                                   C(v["y"] - v["x"], R::Equal, 4)};
         },
         {{"x", 4}, {"y", 8}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Vars v;
        QOLayoutSolver solver;
        for (const C& constraint : c.build(v))
            ASSERT_EQ(solver.addConstraint(constraint), QOLayoutSolverOK);
        solver.updateVariables();
        for (const auto& [name, value] : c.expected)
            EXPECT_NEAR(v[name].value(), value, 1e-6) << name;
    }
}

// Each conflict is tried on a fresh solver holding x = 10, w ≥ 30 and a wish for w = 50. The
// refusal must show in the return code and leave count, values and later changes as if the call
// had not been made.
TEST(LayoutSolverTests, UnsatisfiableRequiredConstraintIsRejectedAndLeavesSolverUnchanged) {
    struct Conflict {
        const char* name;
        std::function<C(Vars&)> make;
    };
    // With x pinned at 10 and w at least 30, the sum w + x is at least 40, so the last conflict
    // can be detected only by combining two constraints.
    const std::vector<Conflict> conflicts = {
        {"contradicting equality", [](Vars& v) { return C(v["x"], R::Equal, 20); }},
        {"inequality against a pinned value", [](Vars& v) { return C(v["x"], R::GreaterOrEqual, 11); }},
        {"inequality through a sum", [](Vars& v) { return C(v["w"] + v["x"], R::LessOrEqual, 5); }},
    };
    for (const Conflict& conflict : conflicts) {
        SCOPED_TRACE(conflict.name);
        Vars v;
        QOLayoutSolver solver;
        // Kept as named objects because the later calls change or remove a constraint by passing
        // it back to the solver.
        C pin(v["x"], R::Equal, 10);
        C wide(v["w"], R::GreaterOrEqual, 30);
        C wish(v["w"], R::Equal, 50, 500);
        ASSERT_EQ(solver.addConstraint(pin), QOLayoutSolverOK);
        ASSERT_EQ(solver.addConstraint(wide), QOLayoutSolverOK);
        ASSERT_EQ(solver.addConstraint(wish), QOLayoutSolverOK);

        C bad = conflict.make(v);
        EXPECT_EQ(solver.addConstraint(bad), QOLayoutSolverUnsatisfiable);
        EXPECT_FALSE(solver.hasConstraint(bad));
        EXPECT_EQ(solver.constraintCount(), 3u);
        solver.updateVariables();
        EXPECT_NEAR(v["x"].value(), 10, 1e-9);
        EXPECT_NEAR(v["w"].value(), 50, 1e-9);

        // The tableau still works: moving the wish and dropping the pin behave as without the
        // rejected constraint.
        EXPECT_EQ(solver.setConstraintConstant(wish, -20), QOLayoutSolverOK); // w = 20 wished, 30 required
        // The pin has to go before x = 3 is added, since the two contradict each other. Acceptance
        // of the new value shows that neither the pin nor the refused constraint still binds x.
        EXPECT_EQ(solver.removeConstraint(pin), QOLayoutSolverOK);
        EXPECT_EQ(solver.addConstraint(C(v["x"], R::Equal, 3)), QOLayoutSolverOK);
        solver.updateVariables();
        // The wish now asks for 20, so w drops from 50 only as far as the required 30.
        EXPECT_NEAR(v["w"].value(), 30, 1e-9);
        EXPECT_NEAR(v["x"].value(), 3, 1e-9);
    }
}

// Misuse is reported by a distinct code for each kind of mistake, and none of the failed calls may
// change what the solver holds.
TEST(LayoutSolverTests, BookkeepingErrors) {
    QOLayoutSolver solver;
    QOLayoutVariable x("x");
    C c(x, R::Equal, 1);
    EXPECT_EQ(solver.removeConstraint(c), QOLayoutSolverUnknown);
    EXPECT_EQ(solver.setConstraintConstant(c, 3), QOLayoutSolverUnknown);
    EXPECT_EQ(solver.addConstraint(c), QOLayoutSolverOK);
    EXPECT_TRUE(solver.hasConstraint(c));
    EXPECT_EQ(solver.addConstraint(c), QOLayoutSolverDuplicate);
    // A default-constructed constraint has no content to solve and is refused as invalid,
    // separately from the priority checks below.
    EXPECT_EQ(solver.addConstraint(C()), QOLayoutSolverInvalidConstraint);
    // Both ends of the priority range are probed: 0 is too low and 1001 too high, while the table
    // test above accepts 1.
    EXPECT_EQ(solver.addConstraint(C(x, R::Equal, 2, 0)), QOLayoutSolverBadPriority);
    EXPECT_EQ(solver.addConstraint(C(x, R::Equal, 2, 1001)), QOLayoutSolverBadPriority);
    EXPECT_EQ(solver.removeConstraint(c), QOLayoutSolverOK);
    EXPECT_FALSE(solver.hasConstraint(c));
    // Only the first add counted, so one removal brings the count to zero despite the failed adds
    // in between.
    EXPECT_EQ(solver.constraintCount(), 0u);
}

// Rows of label + field sharing one column guide, like a form: the guide sits right of the widest
// label, the fields fill the rest of the container.
struct Form {
    QOLayoutVariable container{"container"};
    QOLayoutVariable guide{"guide"};
    // Each row owns five variables. They are default-constructed and unnamed, so they are told
    // apart by identity, not by name.
    struct Row {
        QOLayoutVariable labelLeft, labelWidth, fieldLeft, fieldWidth, top;
    };
    std::vector<Row> rows;
    // Every constraint with a key, so subsets can be chosen by key.
    std::vector<C> constraints;

    // The constraints at index 0 and 1 belong to the container and the guide, and eight follow for
    // each row. The scramble test relies on this order when it skips the first two and when it
    // changes the container's width through index 0.
    explicit Form(int count) {
        rows.resize(count);
        constraints.emplace_back(container, R::Equal, 800);
        constraints.emplace_back(guide, R::Equal, 0, 100); // pulled left, weakest
        for (int i = 0; i < count; ++i) {
            Row& r = rows[i];
            // Spreads label sizes between 40 and 159 without a steady rise: rows 0 to 4 get 40,
            // 77, 114, 151 and 68. The widest label is thus not simply the last one.
            double labelSize = 40 + (i * 37) % 120;
            constraints.emplace_back(r.labelLeft, R::Equal, 20);
            constraints.emplace_back(r.labelWidth, R::GreaterOrEqual, labelSize); // compression
            constraints.emplace_back(r.labelWidth, R::Equal, labelSize, 250);     // hugging
            // Each row gives the guide a lower limit of 20 + label width + 8. A label of 151 asks
            // for 179, and since the weak wish pulls the guide towards 0, it comes to rest on the
            // largest of these limits.
            constraints.emplace_back(guide, R::GreaterOrEqual, r.labelLeft + r.labelWidth + 8);
            constraints.emplace_back(r.fieldLeft, R::Equal, guide);
            // Fixes the field's right edge at 780 for a container of 800, so the field width is
            // whatever the guide leaves: a guide at 179 gives 601.
            constraints.emplace_back(r.fieldLeft + r.fieldWidth, R::Equal, container - 20);
            constraints.emplace_back(r.fieldWidth, R::GreaterOrEqual, 50, 750);
            constraints.emplace_back(r.top, R::Equal, i * 30.0 + 10);
        }
    }
    // Returns copies of the handles, container and guide first and then row by row. Reading
    // value() on a copy gives what the solver wrote, so two result lists taken in this order can
    // be compared by index.
    std::vector<QOLayoutVariable> variables() const {
        std::vector<QOLayoutVariable> all{container, guide};
        for (const Row& r : rows)
            for (const QOLayoutVariable& v : {r.labelLeft, r.labelWidth, r.fieldLeft, r.fieldWidth, r.top})
                all.push_back(v);
        return all;
    }
};

// Solves the constraints in a new solver and writes the results into the same variables the caller
// uses, so a caller must copy out earlier values first. It uses EXPECT_EQ because ASSERT_EQ cannot
// be used in a function that returns a value.
std::vector<double> Solve(const std::vector<C>& constraints, const std::vector<QOLayoutVariable>& vars) {
    QOLayoutSolver solver;
    for (const C& c : constraints)
        EXPECT_EQ(solver.addConstraint(c), QOLayoutSolverOK);
    solver.updateVariables();
    std::vector<double> values;
    for (const QOLayoutVariable& v : vars)
        values.push_back(v.value());
    return values;
}

// Scrambles a form of 40 rows by removals, additions and constant changes, then demands the same
// result as a solver that receives only the final constraints. Any leftover of an undone change
// would show as a difference.
TEST(LayoutSolverTests, IncrementalChangesEqualSolvingTheFinalSetAfresh) {
    Form form(40);
    std::vector<QOLayoutVariable> vars = form.variables();
    QOLayoutSolver solver;
    for (const C& c : form.constraints)
        ASSERT_EQ(solver.addConstraint(c), QOLayoutSolverOK);

    // A deterministic scramble: remove every third constraint of the rows' optional and
    // inequality kinds and some equalities, change constants, add some back.
    uint32_t seed = 12345;
    // The comma operator advances the seed first and then returns a number from 0 to 999. The
    // fixed start makes each run identical, unsigned overflow wraps by definition, and dropping
    // the low eight bits avoids the weakest part of this kind of generator.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 1000; };
    // Mirrors which constraints the solver holds, so that the script neither removes an absent
    // constraint nor adds one twice.
    std::vector<bool> present(form.constraints.size(), true);
    for (int step = 0; step < 300; ++step) {
        // Skips the container and the guide. With 40 rows there are 320 other constraints, fewer
        // than the 1000 values next() can give, so all of them can be picked.
        size_t i = 2 + next() % (form.constraints.size() - 2);
        const C& c = form.constraints[i];
        // A step whose operation does not fit the constraint's state does nothing, so fewer than
        // 300 changes may actually be made.
        int op = next() % 3;
        if (op == 0 && present[i]) {
            ASSERT_EQ(solver.removeConstraint(c), QOLayoutSolverOK);
            present[i] = false;
        } else if (op == 1 && !present[i]) {
            ASSERT_EQ(solver.addConstraint(c), QOLayoutSolverOK);
            present[i] = true;
        } else if (op == 2 && present[i] && !c.isRequired()) {
            // Lowering the constant by 3 raises the wished value by 3: a field minimum of 50 is
            // held as -50 and becomes 53. Only optional constraints are moved here, so no such
            // change can make the set unsatisfiable.
            ASSERT_EQ(solver.setConstraintConstant(c, c.expression().constant() - 3), QOLayoutSolverOK);
        }
    }
    // Put back what keeps the optimum unique (every variable pinned or bounded) and change the
    // container's width, a required constant.
    for (size_t i = 0; i < form.constraints.size(); ++i) {
        if (!present[i]) {
            ASSERT_EQ(solver.addConstraint(form.constraints[i]), QOLayoutSolverOK);
            present[i] = true;
        }
        // The number is drawn for each constraint, changed or not. Adding 5 to a constant lowers
        // an equality's target by 5 and loosens a ≥ bound, so these changes leave the required
        // constraints solvable.
        if (next() % 4 == 0) {
            const C& c = form.constraints[i];
            ASSERT_EQ(solver.setConstraintConstant(c, c.expression().constant() + 5), QOLayoutSolverOK) << i;
        }
    }
    // Sets the container to 640 outright, whatever the loop above did to its constant.
    ASSERT_EQ(solver.setConstraintConstant(form.constraints[0], -640), QOLayoutSolverOK);
    solver.updateVariables();
    // Must be filled before Solve() runs, because that call writes over the same variables.
    std::vector<double> incremental;
    for (const QOLayoutVariable& v : vars)
        incremental.push_back(v.value());

    // The same constraint objects carry their current constants.
    std::vector<C> fresh;
    // Rebuilds each constraint as its current expression against an empty right side. This gives
    // new objects with the same terms, constant, relation and priority but no ties to the
    // scrambled solver.
    for (const C& c : form.constraints)
        fresh.emplace_back(c.expression(), c.relation(), QOLayoutExpression(), c.priority());
    std::vector<double> afresh = Solve(fresh, vars);
    ASSERT_EQ(incremental.size(), afresh.size());
    for (size_t i = 0; i < afresh.size(); ++i)
        EXPECT_NEAR(incremental[i], afresh[i], 1e-6) << vars[i].name() << i;
    // Read after Solve(), so this is the fresh solver's value; the loop above has already tied the
    // incremental result to it.
    EXPECT_NEAR(form.container.value(), 640, 1e-9);
}

// Redundant required constraints (an equality implied by two inequalities, a duplicate
// equality): removing any of them in any order leaves the others in force.
TEST(LayoutSolverTests, RemovingRedundantRequiredConstraintsKeepsTheOthersInForce) {
    for (int order = 0; order < 24; ++order) {
        SCOPED_TRACE(order);
        QOLayoutVariable x("x"), y("y");
        // The first three each bound x at 5, the next two both say y = x + 1, and y ≤ 6 follows
        // from the rest. Whatever is removed, the remainder may still imply the constraint that
        // went.
        std::vector<C> required = {C(x, R::GreaterOrEqual, 5), C(x, R::LessOrEqual, 5),
                                   C(x, R::Equal, 5),          C(y, R::Equal, x + 1),
                                   C(y - x, R::Equal, 1),      C(y, R::LessOrEqual, 6)};
        // The wishes pull x up and y down, so a bound lost too early or kept too long moves the
        // result. With only x ≥ 5 and y = x + 1 left, for instance, x goes to 10 and y to 11.
        std::vector<C> optional = {C(x, R::Equal, 10, 250), C(y, R::Equal, 0, 100)};
        QOLayoutSolver solver;
        for (const C& c : required)
            ASSERT_EQ(solver.addConstraint(c), QOLayoutSolverOK);
        for (const C& c : optional)
            ASSERT_EQ(solver.addConstraint(c), QOLayoutSolverOK);
        // Remove four of the six in an order picked by `order`, checking against a fresh solve.
        std::vector<C> left = required;
        int pick = order;
        for (int step = 0; step < 4; ++step) {
            // The index is taken modulo the shrinking list. Order 0 gives the indices 0, 1, 0, 1,
            // which leaves y = x + 1 and y ≤ 6, so x is still held at 5, now through y.
            size_t i = pick % left.size();
            pick = pick / 2 + 7 * step + 1;
            ASSERT_EQ(solver.removeConstraint(left[i]), QOLayoutSolverOK);
            left.erase(left.begin() + i);
            solver.updateVariables();
            // Copied out because Solve() below writes its own results into x and y.
            double ix = x.value(), iy = y.value();
            std::vector<C> all = left;
            all.insert(all.end(), optional.begin(), optional.end());
            std::vector<double> fresh = Solve(all, {x, y});
            EXPECT_NEAR(ix, fresh[0], 1e-9) << "step " << step;
            EXPECT_NEAR(iy, fresh[1], 1e-9) << "step " << step;
        }
    }
}

// Adds two constraints that override the starting solution and takes them away one at a time, so
// each removal must bring back the influence of what was overridden.
TEST(LayoutSolverTests, RemovingConstraintsRestoresTheEarlierSolution) {
    QOLayoutVariable x("x"), w("w");
    QOLayoutSolver solver;
    ASSERT_EQ(solver.addConstraint(C(x, R::Equal, 10)), QOLayoutSolverOK);
    ASSERT_EQ(solver.addConstraint(C(w, R::Equal, 40, 250)), QOLayoutSolverOK);
    // While this bound is in, the stronger wish w = x cannot bring w down to 10 and stops at 100.
    C atLeast(w, R::GreaterOrEqual, 100);
    C follow(x, R::Equal, w, 750);
    ASSERT_EQ(solver.addConstraint(atLeast), QOLayoutSolverOK);
    ASSERT_EQ(solver.addConstraint(follow), QOLayoutSolverOK);
    solver.updateVariables();
    EXPECT_NEAR(w.value(), 100, 1e-9);
    ASSERT_EQ(solver.removeConstraint(atLeast), QOLayoutSolverOK);
    solver.updateVariables();
    EXPECT_NEAR(w.value(), 10, 1e-9); // following x (750) beats 40 (250)
    ASSERT_EQ(solver.removeConstraint(follow), QOLayoutSolverOK);
    solver.updateVariables();
    EXPECT_NEAR(w.value(), 40, 1e-9);
    EXPECT_NEAR(x.value(), 10, 1e-9);
}

// Changing a required constant can fail like an addition can, and a refused change must leave the
// old constant and the old solution in place.
TEST(LayoutSolverTests, RequiredConstantChangeThatCannotHoldIsRefused) {
    QOLayoutVariable x("x");
    QOLayoutSolver solver;
    C low(x, R::GreaterOrEqual, 10);
    C high(x, R::LessOrEqual, 20);
    C wish(x, R::Equal, 15, 500);
    // The list holds copies, yet the calls below pass the named originals: the solver recognises a
    // constraint by its shared identity.
    for (const C& c : {low, high, wish})
        ASSERT_EQ(solver.addConstraint(c), QOLayoutSolverOK);
    EXPECT_EQ(solver.setConstraintConstant(high, -5), QOLayoutSolverUnsatisfiable); // x ≤ 5
    // The bound x ≤ 20 is held as x - 20 ≤ 0, so a constant of -20 proves that the refused change
    // did not reach the constraint object either.
    EXPECT_DOUBLE_EQ(high.expression().constant(), -20);
    solver.updateVariables();
    EXPECT_NEAR(x.value(), 15, 1e-9);
    // This tighter bound still leaves room between 10 and 12, so it is accepted and the wish for
    // 15 is cut to 12.
    EXPECT_EQ(solver.setConstraintConstant(high, -12), QOLayoutSolverOK); // x ≤ 12
    solver.updateVariables();
    EXPECT_NEAR(x.value(), 12, 1e-9);

    // A required equality made redundant by others cannot move either.
    QOLayoutVariable a("a"), b("b");
    // The gap of 2 follows from 7 - 5. While both pins hold, a gap of 3 contradicts them; once
    // pinB is gone, b is free to move to 5 + 3 = 8.
    C pinA(a, R::Equal, 5), pinB(b, R::Equal, 7), gap(b - a, R::Equal, 2);
    for (const C& c : {pinA, pinB, gap})
        ASSERT_EQ(solver.addConstraint(c), QOLayoutSolverOK);
    EXPECT_EQ(solver.setConstraintConstant(gap, -3), QOLayoutSolverUnsatisfiable);
    EXPECT_EQ(solver.removeConstraint(pinB), QOLayoutSolverOK);
    EXPECT_EQ(solver.setConstraintConstant(gap, -3), QOLayoutSolverOK);
    solver.updateVariables();
    EXPECT_NEAR(b.value(), 8, 1e-9);
}

// An edit variable behaves like an optional wish whose target is changed by suggestValue().
// Required bounds still limit it, and it overrides weaker wishes for as long as it exists.
TEST(LayoutSolverTests, EditVariablesFollowSuggestionsWithinRequiredBounds) {
    QOLayoutVariable left("left"), width("width"), right("right");
    QOLayoutSolver solver;
    ASSERT_EQ(solver.addConstraint(C(left, R::Equal, 0)), QOLayoutSolverOK);
    ASSERT_EQ(solver.addConstraint(C(right, R::Equal, left + width)), QOLayoutSolverOK);
    ASSERT_EQ(solver.addConstraint(C(width, R::GreaterOrEqual, 50)), QOLayoutSolverOK);
    ASSERT_EQ(solver.addConstraint(C(width, R::Equal, 80, 250)), QOLayoutSolverOK);

    right.setValue(80);
    ASSERT_EQ(solver.addEditVariable(right, 750), QOLayoutSolverOK);
    EXPECT_TRUE(solver.hasEditVariable(right));
    EXPECT_EQ(solver.addEditVariable(right, 750), QOLayoutSolverDuplicate);
    // An edit cannot take the priority 1000. As this call fails, width has no edit, which is why
    // the suggestion on the next line is unknown to the solver.
    EXPECT_EQ(solver.addEditVariable(width, 1000), QOLayoutSolverBadPriority);
    EXPECT_EQ(solver.suggestValue(width, 3), QOLayoutSolverUnknown);

    // Pairs of suggested and expected values. Since left is 0, right equals width, so the
    // suggestion of 20 stops at the required width of 50, while the others are met exactly and
    // outweigh the wish for 80.
    const std::vector<std::pair<double, double>> suggestions = {{200, 200}, {20, 50}, {120, 120}, {50, 50}};
    for (const auto& [suggested, expected] : suggestions) {
        ASSERT_EQ(solver.suggestValue(right, suggested), QOLayoutSolverOK);
        solver.updateVariables();
        EXPECT_NEAR(right.value(), expected, 1e-9) << suggested;
        EXPECT_NEAR(width.value(), expected, 1e-9) << suggested;
    }
    ASSERT_EQ(solver.removeEditVariable(right), QOLayoutSolverOK);
    EXPECT_FALSE(solver.hasEditVariable(right));
    EXPECT_EQ(solver.removeEditVariable(right), QOLayoutSolverUnknown);
    solver.updateVariables();
    // With the edit gone, the wish for 80 at priority 250 is the strongest pull left, and the last
    // suggestion of 50 no longer counts.
    EXPECT_NEAR(width.value(), 80, 1e-9);
    EXPECT_EQ(solver.constraintCount(), 4u);
}

// The variables some constraint of the list uses (each once, in order of first use).
std::vector<QOLayoutVariable> VariablesOf(const std::vector<C>& constraints) {
    std::vector<QOLayoutVariable> vars;
    for (const C& c : constraints)
        for (const QOLayoutTerm& t : c.expression().terms())
            if (std::find(vars.begin(), vars.end(), t.variable) == vars.end()) vars.push_back(t.variable);
    return vars;
}

// A script of additions and removals over one fixed list of constraints. Steps count from 1 so
// that the sign can tell adding from removing; 0 is not a usable step.
struct SequenceCase {
    const char* name;
    std::function<std::vector<C>(Vars&)> build;
    // Steps: k adds constraint k − 1, −k removes it.
    std::vector<int> steps;
};

// After every step the variables of the constraints left solve as a fresh solver over those
// constraints solves them, and the solver holds exactly those variables.
TEST(LayoutSolverTests, DroppingUnusedVariablesKeepsTheLiveResults) {
    const std::vector<SequenceCase> cases = {
        {"a basic variable whose only constraint goes",
         [](Vars& v) {
             // z hangs on y and y on x, so with all three in, the values are 10, 15 and 30. Taking
             // the constraints out from the far end drops one variable at a time.
             return std::vector<C>{C(v["x"], R::Equal, 10), C(v["y"], R::Equal, v["x"] + 5),
                                   C(v["z"], R::GreaterOrEqual, v["y"] * 2)};
         },
         {1, 2, 3, -3, -2, 2, -1, 1}},
        {"a parametric variable the others were solved in",
         [](Vars& v) {
             // With all five in, x ≤ 60 forces y to at least 40, so the stronger wish for 30 ends
             // at y = 40, with x = 60 and w = 36.
             return std::vector<C>{C(v["x"] + v["y"], R::Equal, 100), C(v["y"], R::Equal, 30, 500),
                                   C(v["x"], R::LessOrEqual, 60), C(v["w"], R::Equal, v["y"] - 4),
                                   C(v["y"], R::Equal, 50, 100)};
         },
         // (the weak wish on y, 5, is there whenever x + y = 100 is, so that every optimum is unique)
         {5, 1, 2, 3, 4, -2, -3, 2, 3, -3, -1, -4, 1, -2, -1, -5}},
        {"the middle of a chain",
         [](Vars& v) {
             // Removing b = a + 10 does not remove b, because c = b + 10 still uses it; b leaves
             // only when that one goes as well, which takes the variable count from four to three.
             return std::vector<C>{C(v["a"], R::Equal, 0), C(v["b"], R::Equal, v["a"] + 10),
                                   C(v["c"], R::Equal, v["b"] + 10), C(v["c"], R::LessOrEqual, 15, 750),
                                   C(v["d"], R::Equal, v["c"], 250)};
         },
         {1, 2, 3, 4, 5, -2, -3, 3, -4, -3, -5, 2, 3, 5, 4}},
        {"optional errors of every priority around dropped variables",
         [](Vars& v) {
             // With all six in, w is held at 60 by the limit, its error against the minimum of 80
             // being 20. The wish h = w / 2 asks for 30 but is capped at 25; lowering w would
             // satisfy it, but only by worsening the stronger minimum.
             return std::vector<C>{C(v["w"], R::GreaterOrEqual, 80, 750),  C(v["w"], R::Equal, 20, 250),
                                   C(v["w"], R::LessOrEqual, v["limit"]),  C(v["limit"], R::Equal, 60),
                                   C(v["h"], R::Equal, v["w"] * 0.5, 510), C(v["h"], R::LessOrEqual, 25)};
         },
         {1, 2, 3, 4, 5, 6, -4, -3, 4, 3, -6, -5, -1, 5, -4, -2, -3, -5}},
    };
    for (const SequenceCase& sc : cases) {
        Vars v;
        const std::vector<C> constraints = sc.build(v);
        QOLayoutSolver solver;
        std::vector<bool> live(constraints.size(), false);
        for (size_t step = 0; step < sc.steps.size(); ++step) {
            const int k = sc.steps[step];
            const size_t i = static_cast<size_t>(std::abs(k) - 1);
            // Removed constraints are added again as the same objects, so the solver must have
            // forgotten them entirely, or it would report a duplicate.
            ASSERT_EQ(k > 0 ? solver.addConstraint(constraints[i]) : solver.removeConstraint(constraints[i]),
                      QOLayoutSolverOK)
                << sc.name << " step " << step;
            live[i] = k > 0;
            std::vector<C> left;
            for (size_t j = 0; j < constraints.size(); ++j)
                if (live[j]) left.push_back(constraints[j]);
            // The list fixes one order for both results, so the incremental and fresh values can
            // be compared index by index.
            const std::vector<QOLayoutVariable> used = VariablesOf(left);
            EXPECT_EQ(solver.variableCount(), used.size()) << sc.name << " step " << step;
            solver.updateVariables();
            std::vector<double> incremental;
            // Values are saved first because the fresh solve below writes to the same variables.
            for (const QOLayoutVariable& x : used)
                incremental.push_back(x.value());
            const std::vector<double> fresh = Solve(left, used);
            for (size_t j = 0; j < used.size(); ++j)
                EXPECT_NEAR(incremental[j], fresh[j], 1e-9)
                    << sc.name << " step " << step << " " << used[j].name();
        }
    }
}

// Cells made and thrown away against a window that stays: each cell's variables leave the solver
// with its constraints, so the solver's size follows the cells alive, and the cells alive still
// solve right.
TEST(LayoutSolverTests, CellsMadeAndDiscardedLeaveTheVariableCountBounded) {
    // These two variables outlive every cell and account for the constant 2 in the expected
    // counts.
    QOLayoutVariable windowLeft("windowLeft"), windowWidth("windowWidth");
    QOLayoutSolver solver;
    ASSERT_EQ(solver.addConstraint(C(windowLeft, R::Equal, 0)), QOLayoutSolverOK);
    ASSERT_EQ(solver.addConstraint(C(windowWidth, R::Equal, 400)), QOLayoutSolverOK);

    // Holds the cell's constraints next to its variables, since removing a cell from the solver
    // means passing back each constraint that was added for it.
    struct Cell {
        QOLayoutVariable top, left, width, iconLeft, nameLeft, nameWidth, badgeLeft;
        std::vector<C> constraints;
        double row = 0;
    };
    // Builds a cell and adds its constraints to the solver at once. The returned cell can be moved
    // or copied freely because its members are handles.
    auto makeCell = [&](int row) {
        Cell cell;
        cell.row = row;
        // The wish for a name width of 1000 is cut by the last constraint. The badge must end by
        // 396, so it starts at 376; the name starts at 25 and is followed by a gap of 4, which
        // leaves it 376 - 4 - 25 = 347.
        cell.constraints = {
            C(cell.top, R::Equal, row * 20.0),
            C(cell.left, R::Equal, windowLeft),
            C(cell.width, R::Equal, windowWidth),
            C(cell.iconLeft, R::Equal, cell.left + 4),
            C(cell.nameLeft, R::Equal, cell.iconLeft + 21),
            C(cell.nameWidth, R::Equal, 1000, 250),
            C(cell.badgeLeft, R::Equal, cell.nameLeft + cell.nameWidth + 4),
            C(cell.badgeLeft + 20, R::LessOrEqual, cell.left + cell.width - 4),
        };
        for (const C& c : cell.constraints)
            EXPECT_EQ(solver.addConstraint(c), QOLayoutSolverOK);
        return cell;
    };
    constexpr size_t kAlive = 3;
    // Must match the number of variables declared in Cell, as the expected variable count is
    // computed from it.
    constexpr size_t kPerCell = 7;
    std::vector<Cell> alive;
    for (int row = 0; row < 300; ++row) {
        alive.push_back(makeCell(row));
        // The new cell goes in before the oldest comes out, so the solver briefly holds four. From
        // then on each pass ends with three cells, 2 + 3 * 7 = 23 variables and 2 + 3 * 8 = 26
        // constraints.
        if (alive.size() > kAlive) {
            for (const C& c : alive.front().constraints)
                ASSERT_EQ(solver.removeConstraint(c), QOLayoutSolverOK);
            alive.erase(alive.begin());
        }
        ASSERT_EQ(solver.variableCount(), 2 + alive.size() * kPerCell) << row;
        ASSERT_EQ(solver.constraintCount(), 2 + alive.size() * alive.front().constraints.size()) << row;
        solver.updateVariables();
        for (const Cell& cell : alive) {
            EXPECT_NEAR(cell.top.value(), cell.row * 20.0, 1e-9) << row;
            EXPECT_NEAR(cell.nameWidth.value(), 400 - 4 - 20 - 4 - 25, 1e-9) << row;
            EXPECT_NEAR(cell.badgeLeft.value(), 400 - 24, 1e-9) << row;
        }
    }
    // Takes the last cells out newest first, the reverse of the loop above, so the cleanup is seen
    // not to depend on the order.
    while (!alive.empty()) {
        for (const C& c : alive.back().constraints)
            ASSERT_EQ(solver.removeConstraint(c), QOLayoutSolverOK);
        alive.pop_back();
    }
    EXPECT_EQ(solver.variableCount(), 2u);

    // A refused constraint is no use: the variable goes with the one constraint that held.
    QOLayoutVariable other("other");
    // Holds other at 405, so the attempt to set it to 7 is refused and must not register a further
    // use of the variable.
    const C held(other, R::Equal, windowWidth + 5);
    ASSERT_EQ(solver.addConstraint(held), QOLayoutSolverOK);
    EXPECT_EQ(solver.addConstraint(C(other, R::Equal, 7)), QOLayoutSolverUnsatisfiable);
    EXPECT_EQ(solver.variableCount(), 3u);
    ASSERT_EQ(solver.removeConstraint(held), QOLayoutSolverOK);
    EXPECT_EQ(solver.variableCount(), 2u);
}

// An edit variable counts as a use of its variable: it keeps the variable in the solver while no
// constraint does, and its removal drops a variable nothing else uses.
TEST(LayoutSolverTests, EditVariablesHoldTheirVariablesInTheSolver) {
    QOLayoutVariable left("left"), width("width"), right("right");
    QOLayoutSolver solver;
    right.setValue(40);
    ASSERT_EQ(solver.addEditVariable(right, 500), QOLayoutSolverOK);
    EXPECT_EQ(solver.variableCount(), 1u);
    ASSERT_EQ(solver.suggestValue(right, 70), QOLayoutSolverOK);
    solver.updateVariables();
    EXPECT_NEAR(right.value(), 70, 1e-9);

    const C pinned(left, R::Equal, 10);
    const C spans(right, R::Equal, left + width);
    ASSERT_EQ(solver.addConstraint(pinned), QOLayoutSolverOK);
    ASSERT_EQ(solver.addConstraint(spans), QOLayoutSolverOK);
    EXPECT_EQ(solver.variableCount(), 3u);
    solver.updateVariables();
    // The edit still holds right at 70 and left is 10, so width is 60 without any constraint of
    // its own.
    EXPECT_NEAR(width.value(), 60, 1e-9);

    // The constraints go first: the edit variable keeps right, and still moves it.
    ASSERT_EQ(solver.removeConstraint(spans), QOLayoutSolverOK);
    // width was used only by the removed constraint and goes with it; left stays through its pin
    // and right through its edit.
    EXPECT_EQ(solver.variableCount(), 2u);
    ASSERT_EQ(solver.suggestValue(right, 90), QOLayoutSolverOK);
    solver.updateVariables();
    EXPECT_NEAR(right.value(), 90, 1e-9);
    EXPECT_NEAR(left.value(), 10, 1e-9);

    // The edit goes: right leaves and keeps the value last written; used again, it is solved anew.
    ASSERT_EQ(solver.removeEditVariable(right), QOLayoutSolverOK);
    EXPECT_EQ(solver.variableCount(), 1u);
    // Once right has left the solver, updateVariables() must not touch it. A value that the solver
    // would not produce here makes any stray write visible.
    right.setValue(-1);
    solver.updateVariables();
    EXPECT_EQ(right.value(), -1);
    ASSERT_EQ(solver.addConstraint(spans), QOLayoutSolverOK);
    // Gives width a value again, so that right is found from the constraints alone as 10 + 5 = 15,
    // with nothing left over from the old suggestion of 90.
    ASSERT_EQ(solver.addConstraint(C(width, R::Equal, 5)), QOLayoutSolverOK);
    solver.updateVariables();
    EXPECT_NEAR(right.value(), 15, 1e-9);

    // An edit on a variable constraints use: removing it keeps the variable.
    ASSERT_EQ(solver.addEditVariable(width, 250), QOLayoutSolverOK);
    ASSERT_EQ(solver.removeEditVariable(width), QOLayoutSolverOK);
    EXPECT_EQ(solver.variableCount(), 3u);
    ASSERT_EQ(solver.removeConstraint(spans), QOLayoutSolverOK);
    // Only right disappears here: left keeps its pin, and width is still used by the constraint
    // that sets it to 5.
    EXPECT_EQ(solver.variableCount(), 2u);
    solver.reset();
    EXPECT_EQ(solver.variableCount(), 0u);
}

} // namespace

// The solver during a bulk change (its rows indexed by symbol) against the solver without: one
// script of additions (some refused), removals, constant changes (some refused) and suggested
// values, run on two copies of one set of cells, gives the same answers and the same values bit
// for bit. Two optional wishes of one priority pull some widths apart, so those optima are not
// unique and the values show any step taken in another order.
TEST(LayoutSolverTests, BulkChangesGiveExactlyTheResultsOfSingleChanges) {
    // One complete copy of the test data with its own solver and variables. Separate copies matter
    // because shared variables would let one solver overwrite the other's results.
    struct World {
        QOLayoutSolver solver;
        QOLayoutVariable left{"left"}, width{"width"};
        std::vector<std::vector<C>> cells;
        // Initialised from left and width, so it must be declared after them. The constructor
        // appends six variables per cell in a fixed order, which makes the lists from two worlds
        // comparable by index.
        std::vector<QOLayoutVariable> vars{left, width};
        std::vector<bool> in;

        // Puts only the window's constraints and the edit on its width into the solver. The cells
        // are built but stay out until the script adds them.
        explicit World(int count) {
            EXPECT_EQ(solver.addConstraint(C(left, R::Equal, 0)), QOLayoutSolverOK);
            EXPECT_EQ(solver.addConstraint(C(width, R::GreaterOrEqual, 120)), QOLayoutSolverOK);
            EXPECT_EQ(solver.addEditVariable(width, 900), QOLayoutSolverOK);
            for (int i = 0; i < count; ++i) {
                // These locals end with each pass, but the variables live on through the copies
                // held by the constraints and by vars.
                QOLayoutVariable top("top"), l("l"), w("w"), a("a"), b("b"), c("c");
                std::vector<C> cell = {
                    C(top, R::Equal, i * 17.0),
                    C(l, R::Equal, left + (i % 3)),
                    C(w, R::Equal, width, i % 2 ? 500 : 501),
                    C(a, R::GreaterOrEqual, l + 4),
                    C(a + b, R::LessOrEqual, l + w - 4),
                    C(b, R::Equal, 30 + i % 50, 250),
                    C(b, R::Equal, 60, 250),
                    C(c, R::Equal, a + b),
                    C(c - a, R::Equal, b), // redundant
                    C(c, R::LessOrEqual, top + 300, 750),
                    C(a, R::Equal, l + 9, 100 + i % 4),
                };
                // The first constraint of the cell already sets top to i * 17, so with the
                // starting constants this one, placed last, is a contradiction and gives the
                // script refusals to compare.
                if (i % 7 == 0) cell.push_back(C(top, R::Equal, i * 17.0 + 1)); // refused
                cells.push_back(std::move(cell));
                for (const QOLayoutVariable& v : {top, l, w, a, b, c})
                    vars.push_back(v);
            }
            in.assign(cells.size(), false);
        }
        // Also returns the variables of cells that are out of the solver. Those keep the last
        // value written to them, which must agree between the two worlds too.
        std::vector<double> values() {
            solver.updateVariables();
            std::vector<double> out;
            for (const QOLayoutVariable& v : vars)
                out.push_back(v.value());
            return out;
        }
    };
    World plain(60), bulk(60);
    bulk.solver.beginBulkChange();

    uint32_t seed = 2024;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 100000; };
    // Runs one operation on both worlds and compares the return codes. Random numbers must be
    // drawn before the call, as drawing inside the operation would give each world a different
    // one. A mismatch ends only this lambda, not the test.
    auto both = [&](const std::function<int32_t(World&)>& op, int step) {
        int32_t a = op(plain), b = op(bulk);
        ASSERT_EQ(a, b) << "step " << step;
    };
    int bulkSteps = 0, refused = 0;
    for (int step = 0; step < 1500; ++step) {
        const size_t cell = next() % plain.cells.size();
        const int kind = int(next() % 12);
        if (bulk.solver.inBulkChange()) ++bulkSteps;
        // Twelve kinds share the steps: four move a cell in or out, four change a constant, two
        // suggest a width, one toggles the bulk change and one compares values.
        if (kind < 4) { // a cell in or out
            const bool adding = !plain.in[cell];
            // The constraints of a cell go in and out one by one in the same order in both worlds,
            // and each answer is compared, including the refusals.
            for (size_t k = 0; k < plain.cells[cell].size(); ++k) {
                int32_t a = adding ? plain.solver.addConstraint(plain.cells[cell][k])
                                   : plain.solver.removeConstraint(plain.cells[cell][k]);
                int32_t b = adding ? bulk.solver.addConstraint(bulk.cells[cell][k])
                                   : bulk.solver.removeConstraint(bulk.cells[cell][k]);
                ASSERT_EQ(a, b) << "step " << step << " constraint " << k;
                refused += a != QOLayoutSolverOK;
            }
            plain.in[cell] = bulk.in[cell] = adding;
        } else if (kind < 8) { // a constant moved
            if (!plain.in[cell]) continue;
            const size_t k = next() % plain.cells[cell].size();
            // The cast to int comes before the subtraction, since the unsigned result would wrap
            // below zero. The change lies between -10 and 10.
            const double delta = double(int(next() % 21) - 10);
            both(
                [&](World& w) {
                    // Looks the constraint up in the world passed in, because a constraint of one
                    // world is unknown to the other's solver.
                    const C& c = w.cells[cell][k];
                    return w.solver.setConstraintConstant(c, c.expression().constant() + delta);
                },
                step);
        } else if (kind < 10) {
            // Suggestions run from 80 to 479, so some fall below the required minimum width of 120
            // and test the bound as well.
            const double value = 80 + double(next() % 400);
            both([&](World& w) { return w.solver.suggestValue(w.width, value); }, step);
        } else if (kind == 10) {
            // Only the bulk world switches, so the script crosses into and out of the indexed
            // state at arbitrary points while the plain world stays as the reference.
            if (bulk.solver.inBulkChange())
                bulk.solver.endBulkChange();
            else
                bulk.solver.beginBulkChange();
        } else {
            // Compares the doubles exactly, with no tolerance, so even a different order of
            // arithmetic steps can make the test fail.
            ASSERT_EQ(plain.values(), bulk.values()) << "step " << step;
        }
    }
    // The script may stop with a bulk change still open; the final comparison is made after it has
    // been closed.
    while (bulk.solver.inBulkChange())
        bulk.solver.endBulkChange();
    EXPECT_EQ(plain.values(), bulk.values());
    // These two checks guard the test itself: a script that hardly ran in bulk mode, or met no
    // refusal, would pass without proving much.
    EXPECT_GT(bulkSteps, 300);
    EXPECT_GT(refused, 0);
}
