// The layout solver on a form-sized problem: 200 rows of label + field sharing two column
// guides (1,000 constraints and a few more), solved afresh, re-solved after one constant changes
// (a window resize, a row's label growing) and after one constraint is removed and added back.
// Then the same form as a real view tree: the first layout, and a re-layout after one
// constraint's constant changes.
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOLayoutSolver.h"
#include "Platform/Toolkit/QOView.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using R = QOLayoutRelation;
using C = QOLayoutSolverConstraint;

// The width and the label sizes are kept both in the full list and on their own, because the
// benchmarks later pass the separate copies to the solver to say which constraint to change.
struct Form {
    QOLayoutVariable container, leftGuide, columnGuide;
    std::vector<C> constraints;
    C width;
    std::vector<C> labelSizes;

    explicit Form(int rows) {
        width = C(container, R::Equal, 800);
        constraints.push_back(width);
        constraints.emplace_back(leftGuide, R::Equal, 20);
        // A weak pull towards 0 makes the guide settle at the smallest position the rows allow.
        // With 200 rows the widest label is 159, so the guide ends at 20 + 159 + 8 = 187.
        constraints.emplace_back(columnGuide, R::Equal, 0, 100);
        for (int i = 0; i < rows; ++i) {
            QOLayoutVariable labelLeft, labelWidth, fieldLeft, fieldWidth;
            double size = 40 + (i * 37) % 120;
            constraints.emplace_back(labelLeft, R::Equal, leftGuide);
            // The strength of 250 outweighs the guide's pull of 100, so a label keeps its size
            // instead of shrinking to let the guide move left.
            C hug(labelWidth, R::Equal, size, 250);
            labelSizes.push_back(hug);
            constraints.push_back(hug);
            constraints.emplace_back(columnGuide, R::GreaterOrEqual, labelLeft + labelWidth + 8);
            constraints.emplace_back(fieldLeft, R::Equal, columnGuide);
            constraints.emplace_back(fieldLeft + fieldWidth, R::Equal, container - 20);
        }
    }
};

void Fill(QOLayoutSolver& solver, const Form& form) {
    for (const C& c : form.constraints)
        solver.addConstraint(c);
    solver.updateVariables();
}

void BM_LayoutSolverSolveAfresh(benchmark::State& state) {
    Form form(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new solver for each iteration makes every solve start from nothing, while the form and
        // its variables are reused. The solver's destruction is timed as well.
        QOLayoutSolver solver;
        Fill(solver, form);
        benchmark::DoNotOptimize(form.columnGuide.value());
    }
    // Three shared constraints plus five for each row: 1,003 for 200 rows.
    state.counters["constraints"] = static_cast<double>(form.constraints.size());
}
BENCHMARK(BM_LayoutSolverSolveAfresh)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_LayoutSolverResizeContainer(benchmark::State& state) {
    Form form(static_cast<int>(state.range(0)));
    QOLayoutSolver solver;
    Fill(solver, form);
    double w = 800;
    for (auto _ : state) {
        w = w == 800 ? 900 : 800;
        // The constant is negated because the constraint is held as an expression compared with
        // zero: container = 900 becomes container - 900 = 0.
        solver.setConstraintConstant(form.width, -w);
        solver.updateVariables();
        benchmark::DoNotOptimize(form.container.value());
    }
}
BENCHMARK(BM_LayoutSolverResizeContainer)->Arg(200)->Unit(benchmark::kMicrosecond);

// The widest label changes: the shared column guide moves and every field follows.
void BM_LayoutSolverWidenOneLabel(benchmark::State& state) {
    Form form(static_cast<int>(state.range(0)));
    QOLayoutSolver solver;
    Fill(solver, form);
    const C& label = form.labelSizes[form.labelSizes.size() / 2];
    double size = 150;
    for (auto _ : state) {
        // With 200 rows this is row 100, whose label starts at 140. At 260 it is the widest and
        // puts the guide at 20 + 260 + 8 = 288; at 150 another row's 159 takes over and the guide
        // returns to 187.
        size = size == 150 ? 260 : 150;
        solver.setConstraintConstant(label, -size);
        solver.updateVariables();
        benchmark::DoNotOptimize(form.columnGuide.value());
    }
}
BENCHMARK(BM_LayoutSolverWidenOneLabel)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_LayoutSolverRemoveAndAddOne(benchmark::State& state) {
    Form form(static_cast<int>(state.range(0)));
    QOLayoutSolver solver;
    Fill(solver, form);
    // With 200 rows this is index 501, the constraint tying row 99's field to the column guide.
    // Taking it out frees that field's left edge but does not move the guide.
    const C& c = form.constraints[form.constraints.size() / 2];
    for (auto _ : state) {
        solver.removeConstraint(c);
        solver.addConstraint(c);
        solver.updateVariables();
        benchmark::DoNotOptimize(form.columnGuide.value());
    }
}
BENCHMARK(BM_LayoutSolverRemoveAndAddOne)->Arg(200)->Unit(benchmark::kMicrosecond);

// A label: a view with an intrinsic size.
class BenchLabelView : public QOView {
    QO_CLASS(BenchLabelView, QOView)
public:
    QOSize intrinsic{80, 20};
    QOSize intrinsicContentSize() const override { return intrinsic; }
};

class BenchFlippedView : public QOView {
    QO_CLASS(BenchFlippedView, QOView)
public:
    // Flipped coordinates put y = 0 at the top edge, so y grows downwards like the rows' top
    // constants.
    bool isFlipped() const override { return true; }
};

} // namespace

QO_DEFINE_CLASS(BenchLabelView, QOView)
QO_END_CLASS
QO_DEFINE_CLASS(BenchFlippedView, QOView)
QO_END_CLASS

namespace {

// 200 rows × 5 constraints between a label, a field and one shared column guide, plus the
// labels' intrinsic sizes and the fields' heights.
struct FormTree {
    QOStrong<QOView> root;
    // These pointers hold no reference. The constructor's pool drains when it ends, so the gaps
    // stay usable through their activation in the tree and must not be used after root is gone.
    std::vector<QOLayoutConstraint*> gaps;

    explicit FormTree(int rows) {
        QOAutoreleasePool pool;
        root = QOStrong<QOView>::Adopt(
            (new BenchFlippedView)->initWithFrame(QOMakeRect(0, 0, 800, rows * 30.0)));
        QOStrong<QOLayoutGuide> column = QOStrong<QOLayoutGuide>::Adopt((new QOLayoutGuide)->init());
        root->addLayoutGuide(column.get());
        QOLayoutConstraint* pull = column->leadingAnchor()->constraintEqualToAnchor(root->leadingAnchor());
        // The priority is set before activation, so the pull never enters the layout as a required
        // constraint that would fight the gaps.
        pull->setPriority(100);
        pull->setActive(true);
        for (int i = 0; i < rows; ++i) {
            auto* label =
                static_cast<BenchLabelView*>((new BenchLabelView)->initWithFrame(QOMakeRect(0, 0, 0, 0)));
            label->intrinsic = QOMakeSize(40 + (i * 37) % 120, 20);
            QOView* field = (new QOView)->initWithFrame(QOMakeRect(0, 0, 0, 0));
            for (QOView* v : {static_cast<QOView*>(label), field}) {
                // Otherwise the zero frames would themselves become constraints and conflict with
                // the anchors below.
                v->setTranslatesAutoresizingMaskIntoConstraints(false);
                root->addSubview(v);
                // The tree holds the view from addSubview on, so the reference from its creation
                // is given up here; releasing it earlier could destroy the view.
                v->release();
            }
            QOLayoutConstraint* gap = column->leadingAnchor()->constraintGreaterThanOrEqualToAnchor_constant(
                label->trailingAnchor(), 8);
            gaps.push_back(gap);
            // Activation waits until both views are under root, since the two ends of a constraint
            // need a common ancestor. A field gets no width of its own: it runs from the column to
            // 20 points before root's right edge, 780 - 187 = 593 points at first.
            for (QOLayoutConstraint* c :
                 {label->leadingAnchor()->constraintEqualToAnchor_constant(root->leadingAnchor(), 20),
                  label->topAnchor()->constraintEqualToAnchor_constant(root->topAnchor(), i * 30.0 + 5), gap,
                  field->leadingAnchor()->constraintEqualToAnchor(column->leadingAnchor()),
                  field->trailingAnchor()->constraintEqualToAnchor_constant(root->trailingAnchor(), -20),
                  field->topAnchor()->constraintEqualToAnchor(label->topAnchor())})
                c->setActive(true);
        }
    }
};

void BM_LayoutViewTreeFirstLayout(benchmark::State& state) {
    for (auto _ : state) {
        // Building and deleting the tree are left out of the timing, so only the first layout
        // counts. The timer has to be running again when the iteration ends.
        state.PauseTiming();
        auto* tree = new FormTree(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        tree->root->layoutSubtreeIfNeeded();
        state.PauseTiming();
        delete tree;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LayoutViewTreeFirstLayout)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_LayoutViewTreeRelayoutAfterConstantChange(benchmark::State& state) {
    FormTree tree(static_cast<int>(state.range(0)));
    // The first full layout is done before the loop, leaving only the re-layouts to be timed.
    tree.root->layoutSubtreeIfNeeded();
    QOLayoutConstraint* gap = tree.gaps[tree.gaps.size() / 2];
    double constant = 8;
    for (auto _ : state) {
        // For 200 rows the label in question is 140 wide, so a gap of 200 moves the column to 20 +
        // 140 + 200 = 360. Back at 8 the widest label decides again and the column returns to 187,
        // so every iteration moves all the fields.
        constant = constant == 8 ? 200 : 8; // that row's label pushes the shared column
        gap->setConstant(constant);
        tree.root->layoutSubtreeIfNeeded();
    }
}
BENCHMARK(BM_LayoutViewTreeRelayoutAfterConstantChange)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
