// The list settings a user changes in the folder the embeddable view opens on are kept: the view
// in an offscreen window, ordered in as a host does it, the change made as a user makes it (a
// column chosen in the header's menu, a click on a header title), then a new view on the same
// folder shows the change. No appearance call is made by hand: the toolkit sends them.
#include "Browser/ListView/RV_TListHeaderCellView.h"
#include "Browser/ListView/RV_TListHeaderRowView.h"
#include "Browser/ListView/RV_TListTableColumn.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RVContainerController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TViewSettingsRecords.h"
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOWindow.h"
#include "tests/Browser/RovanViewTestSupport.h"
#include "tests/support/RunLoopSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using rovantest::URLOf;

RV_TListViewController* ListOf(RVRovanView* view) {
    RVContainerController* container = view ? view->activeContainer() : nullptr;
    return container ? qo_cast<RV_TListViewController>(container->browserViewController()) : nullptr;
}

// One embeddable view in a list over a folder, in a host window of its own, ordered in and made
// key as a host does it.
class ShownView {
public:
    explicit ShownView(const std::filesystem::path& folder) : fFolder(folder) {
        QODictionary* options =
            QODictionary::dictionaryWithPairs({{QOSTR("saveMode"), QONumber::numberWithBool(false)},
                                               {QOSTR("viewStyle"), QONumber::numberWithInteger(1)},
                                               {QOSTR("defaultDirectory"), URLOf(folder)}});
        fWindow = rovantest::MakeHostWindow();
        fView = rovantest::MakeRovanView(options);
        fHost = rovantest::MakeRecordingDelegate();
        fView->setDelegate(fHost.get());
        fWindow->setContentView(fView.get());
        fView->setExpanded(true);
        fWindow->makeKeyAndOrderFront(nullptr);
        fView->windowOrderedIn();
    }
    ~ShownView() {
        fView->windowOrderedOut();
        fWindow->orderOut(nullptr);
    }
    // The list shows the folder, listed whole, and nothing is still waiting.
    bool Settled() {
        const bool settled = rovantest::SpinWithNodeEventsUntil([&] {
            RVRovanViewGutsController* guts = fView->controller();
            RVContainerController* container = fView->activeContainer();
            RV_TListViewController* list = ListOf(fView.get());
            RV_TBrowserViewDataSource* source = container ? container->dataSource() : nullptr;
            if (!list || !source || guts->pendingTargetURLCountForTesting() != 0 ||
                guts->forcedReloadIsPendingForTesting() || container->isPopulationInProgress())
                return false;
            return rovantest::DirectoryIs(fView.get(), fFolder) &&
                   source->containerNodeIsPopulated(list->target()) && !source->isBusy() &&
                   list->headerRowView();
        });
        fWindow->layoutIfNeeded();
        fWindow->displayIfNeeded();
        rovantest::DrainMainRunLoop();
        return settled;
    }
    RV_TListViewController* list() const { return ListOf(fView.get()); }
    QOWindow* window() const { return fWindow.get(); }

private:
    std::filesystem::path fFolder;
    TQORef<QOWindow> fWindow;
    TQORef<RVRovanView> fView;
    TQORef<RVRecordingRovanViewDelegate> fHost;
};

// Chooses the item of the header's column menu that names the column, as the menu does.
bool ChooseColumnMenuItem(RV_TListViewController* list, const char* represented) {
    QOMenu* menu = list->menuForColumnHeaders();
    for (long i = 0; menu && i < menu->numberOfItems(); i++) {
        QOMenuItem* item = menu->itemAtIndex(i);
        auto* name = qo_cast<QOString>(item->representedObject());
        if (name && name->utf8() == represented)
            return QOApp->sendAction_to_from(item->action(), item->target(), item);
    }
    return false;
}

// A click on the title of the key's column, through the window's event dispatch.
void ClickTitle(RV_TListViewController* list, TSortBy key) {
    RV_TListView* outline = list->listView();
    RV_TListHeaderRowView* header = list->headerRowView();
    ASSERT_NE(header, nullptr);
    const QOInteger index = outline->columnIndexWithColumnProperty(key);
    ASSERT_GE(index, 0);
    outline->scrollColumnToVisible(index);
    outline->window()->layoutIfNeeded();
    const QORect frame = header->cellViews()[size_t(index)]->frame();
    const QOPoint at =
        header->convertPoint_toView({QORectGetMidX(frame), QORectGetMidY(header->bounds())}, nullptr);
    toolkittest::Click(at, outline->window());
    rovantest::DrainMainRunLoop();
}

class RovanViewSavedSettings : public ::testing::Test {
protected:
    void SetUp() override {
        fFolder.file("alpha.txt", std::string(10, 'a'));
        fFolder.file("beta.png", std::string(5000, 'b'));
        fFolder.file("gamma.dat", std::string(300, 'c'));
        fFolder.dir("Sub");
    }
    // What the views saved: the list records of the folder's class.
    void TearDown() override { RV_TListViewSettings::removeSettingsForNode(TRENode(URLOf(fFolder.path()))); }
    rovantest::TempDir fFolder{"rovan-saved-settings"};
};

} // namespace

// Each change made in the folder the view opened on, then a new view on that folder.
TEST_F(RovanViewSavedSettings, AChangeInTheFirstFolderIsThereInTheNextView) {
    struct Case {
        const char* what;
        std::function<void(RV_TListViewController*)> change;
        std::function<void(RV_TListViewController*)> check;
    };
    const Case cases[] = {
        {"the size column hidden from the header's menu",
         [](RV_TListViewController* list) {
             ASSERT_TRUE(list->isColumnVisible('logs'));
             ASSERT_TRUE(ChooseColumnMenuItem(list, "size"));
             ASSERT_FALSE(list->isColumnVisible('logs'));
         },
         [](RV_TListViewController* list) {
             EXPECT_FALSE(list->isColumnVisible('logs'));
             EXPECT_FALSE(list->viewSettings()->listViewShowSize());
         }},
        {"sorted by kind with a click on its title",
         [](RV_TListViewController* list) {
             ASSERT_EQ(list->sortColumn(), TSortBy('dnam'));
             ClickTitle(list, 'kipl');
             ASSERT_EQ(list->sortColumn(), TSortBy('kipl'));
         },
         [](RV_TListViewController* list) {
             EXPECT_EQ(list->sortColumn(), TSortBy('kipl'));
             EXPECT_EQ(list->viewSettings()->listViewSortColumn(), TSortBy('kipl'));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            ShownView first(fFolder.path());
            ASSERT_TRUE(first.Settled());
            ASSERT_NE(first.list(), nullptr);
            c.change(first.list());
            if (HasFatalFailure()) return;
        }
        ShownView next(fFolder.path());
        ASSERT_TRUE(next.Settled());
        ASSERT_NE(next.list(), nullptr);
        c.check(next.list());
    }
}
