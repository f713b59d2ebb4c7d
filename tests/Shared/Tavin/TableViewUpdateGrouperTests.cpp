// The table-update guard: it ends the updates it began on every way out of its scope, nested
// guards end only their own, and nothing the end raises leaves the guard.
#include "Shared/Tavin/StTableViewUpdateGrouper.h"

#include "Platform/Toolkit/QOTableView.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A table that counts its update calls and can be made to raise from endUpdates.
class RVTestCountingTable : public QOTableView {
    QO_CLASS(RVTestCountingTable, QOTableView)
public:
    void beginUpdates() override {
        ++begins;
        QOTableView::beginUpdates();
    }
    void endUpdates() override {
        ++ends;
        QOTableView::endUpdates();
        if (raiseOnEnd) throw std::runtime_error("end");
    }
    int begins = 0, ends = 0;
    bool raiseOnEnd = false;
};

} // namespace

QO_DEFINE_CLASS(RVTestCountingTable, QOTableView)
QO_END_CLASS

namespace {

using rvtabletest::MakeView;

class TableViewUpdateGrouper : public toolkittest::ToolkitFixture {
protected:
    QOAutoreleasePool pool;
};

TEST_F(TableViewUpdateGrouper, AScopeLeftByAnExceptionStillEndsTheUpdates) {
    auto table = MakeView<RVTestCountingTable>({{0, 0}, {100, 100}});
    EXPECT_THROW(
        {
            StTableViewUpdateGrouper grouper(table);
            EXPECT_TRUE(table->_inUpdateBatch());
            throw std::runtime_error("leaving");
        },
        std::runtime_error);
    EXPECT_EQ(table->begins, 1);
    EXPECT_EQ(table->ends, 1);
    EXPECT_FALSE(table->_inUpdateBatch());
}

TEST_F(TableViewUpdateGrouper, NestedGuardsEndOnlyTheirOwnAndTheEndNeverRaisesOutOfTheGuard) {
    auto table = MakeView<RVTestCountingTable>({{0, 0}, {100, 100}});
    {
        StTableViewUpdateGrouper outer(table);
        {
            StTableViewUpdateGrouper inner(table);
            EXPECT_EQ(table->begins, 2);
        }
        EXPECT_EQ(table->ends, 1);
        EXPECT_TRUE(table->_inUpdateBatch()) << "the outer guard's updates are still open";
    }
    EXPECT_EQ(table->ends, 2);
    EXPECT_FALSE(table->_inUpdateBatch());

    table->raiseOnEnd = true;
    EXPECT_NO_THROW({ StTableViewUpdateGrouper grouper(table); });
    EXPECT_EQ(table->ends, 3);
    EXPECT_FALSE(table->_inUpdateBatch());

    // Without a table there is nothing to group.
    EXPECT_NO_THROW({ StTableViewUpdateGrouper none(nullptr); });
}

} // namespace
