// The column view's saved view state: the outer scroll origin under "ColumnViewOuterScrollOrigin"
// and one origin per container column under "ColumnViewInnerScrollOrigins", brought back by a
// window's state onto a view of three or more columns. Whatever the state holds, every origin stays
// finite; a list of inner origins of another length than the columns scrolls no column; and the
// state the view writes reads back to the same scroll positions.
//
// Input: the whole input is read as a property-list document (anything, a state dictionary or
// not); when it does not read, its lines are taken as the outer origin's text and then the inner
// origins' texts.
#include "support/FuzzSupport.h"

#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Browser/ColumnView/RV_TColumnViewController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Nodes/TNodeEvent.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOWindow.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// The controller without a window's container: the path's folders are browsable.
class FZColumnStateController : public RV_TColumnViewController {
    QO_CLASS(FZColumnStateController, RV_TColumnViewController)
public:
    // Every item that is an RVNode counts as a container, plain files included; only an item that
    // qo_cast turns down is a leaf.
    bool browser_isLeafItem(QOBrowser*, QOObject* item) override { return !qo_cast<RVNode>(item); }
};

QO_DEFINE_CLASS(FZColumnStateController, RV_TColumnViewController)
QO_END_CLASS

namespace {

// Made once and kept for the whole run, so all inputs share one window and one controller. Scroll
// positions therefore carry over from input to input, which is why FZCheckState scrolls home
// before it measures anything.
struct FZColumnScene {
    TQORef<QOWindow> window;
    TQORef<RV_TColumnViewController> controller;
};
// FZMakeColumnScene sets this before the fields are filled. The helpers below read it without a
// null check, so SetUpTarget has to run before the first input.
FZColumnScene* gColumnScene = nullptr;

// Waits by doing the work itself: each round delivers pending node events and runs the main run
// loop for at most 5 ms. The condition is tested before the deadline, so one that already holds
// returns true even with zero seconds; false means the time ran out.
bool FZColumnSpinUntil(const std::function<bool()>& condition, double seconds) {
    const double until = QOClockNow() + seconds;
    while (!condition()) {
        if (QOClockNow() >= until) return false;
        TNodeEventHandler::HandleNodeEvents();
        QORunLoop::mainRunLoop()->runMode_beforeDate(kQODefaultRunLoopMode, QOClockNow() + 0.005);
    }
    return true;
}

TRENode FZColumnNode(const fs::path& path) {
    return TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())));
}

// The origins now: the outer one, then one per container column.
std::vector<QOPoint> FZColumnOrigins() {
    std::vector<QOPoint> origins;
    RV_TColumnViewController* controller = gColumnScene->controller.get();
    QOBrowser* browser = controller->columnBrowser();
    origins.push_back(browser->_scrollView()->contentView()->bounds().origin);
    // lastContainerColumn() is an index, hence the <=. With a last column of 2 the result has four
    // entries: entry 0 is the outer origin and entry c + 1 belongs to column c. FZCheckState
    // relies on this layout.
    for (int64_t column = 0; column <= controller->lastContainerColumn(); ++column)
        origins.push_back(controller->tableForColumn(column)->enclosingScrollView()->contentView()->bounds().origin);
    return origins;
}

// Gives each restore the same starting point. Without it, a restore that does nothing could pass
// for one that brought the positions back.
void FZColumnScrollHome() {
    RV_TColumnViewController* controller = gColumnScene->controller.get();
    QOScrollView* outer = controller->columnBrowser()->_scrollView();
    outer->contentView()->scrollToPoint({0, 0});
    outer->reflectScrolledClipView(outer->contentView());
    for (int64_t column = 0; column <= controller->lastContainerColumn(); ++column) {
        QOScrollView* inner = controller->tableForColumn(column)->enclosingScrollView();
        inner->contentView()->scrollToPoint({0, 0});
        inner->reflectScrolledClipView(inner->contentView());
    }
}

FZColumnScene* FZMakeColumnScene(const std::string& home) {
    auto* scene = new FZColumnScene;
    gColumnScene = scene;
    const fs::path root = fs::path(home) / "columns";
    TRENodeVector path;
    fs::path folder = root;
    // Builds "columns", "columns/next" and "columns/next/next" with 60 files in each, and a path
    // of those three nodes. Sixty rows in a view 240 high would have to be 4 points or less each
    // to fit, so the columns have something to scroll.
    for (int level = 0; level < 3; ++level) {
        fs::create_directories(folder);
        for (int i = 0; i < 60; ++i) std::ofstream(folder / ("item " + std::to_string(i))) << "x";
        path.push_back(FZColumnNode(folder));
        folder /= "next";
    }
    scene->window = AdoptQORef((new QOWindow)
                                   ->initWithContentRect_styleMask_backing_defer(
                                       QORect{{0, 0}, {420, 240}}, QOWindowStyleMaskTitled,
                                       QOBackingStoreBuffered, false));
    scene->controller = AdoptQORef(static_cast<RV_TColumnViewController*>(
        (new FZColumnStateController)->initWithTargetPath_containerLayoutManager_containerController(path, nullptr,
                                                                                                  nullptr)));
    QOView* view = scene->controller->view();
    view->setFrame(QORect{{0, 0}, {420, 240}});
    scene->window->contentView()->addSubview(view);
    scene->controller->openTarget();
    // Index 2 is the third container column. The checks need real columns with tables, so setup
    // stops here if they have not appeared within 30 seconds.
    QO_FATAL_CHECK(FZColumnSpinUntil([scene] { return scene->controller->lastContainerColumn() >= 2; }, 30),
                   "the three columns never showed (last column " +
                       std::to_string(scene->controller->lastColumn()) + ", last container column " +
                       std::to_string(scene->controller->lastContainerColumn()) + ")");
    scene->window->layoutIfNeeded();
    return scene;
}

// Runs before the origins are compared with ==, since a NaN is unequal even to itself and would
// fail there under a misleading message.
void FZCheckFinite(const std::vector<QOPoint>& origins, const std::string& what) {
    for (const QOPoint& origin : origins)
        QO_FATAL_CHECK(std::isfinite(origin.x) && std::isfinite(origin.y), what + ": an origin that is not finite");
}

// Takes any property-list object. One that is not a dictionary reaches restoreBrowserViewState as
// null, and that call has to leave the columns where they were.
void FZCheckState(QOObject* state) {
    RV_TColumnViewController* controller = gColumnScene->controller.get();
    FZColumnScrollHome();
    const std::vector<QOPoint> before = FZColumnOrigins();
    controller->restoreBrowserViewState(qo_cast<QODictionary>(state));
    const std::vector<QOPoint> after = FZColumnOrigins();
    FZCheckFinite(after, rovanfuzz::ShowPlist(state));
    auto* dictionary = qo_cast<QODictionary>(state);
    auto* inner = dictionary ? qo_cast<QOArray>(dictionary->objectForKey(QOSTR("ColumnViewInnerScrollOrigins")))
                             : nullptr;
    // A missing key or a value that is not an array counts as a wrong length too. With three
    // container columns the last index is 2, so only an array of 3 may move them. The loop starts
    // at 1 to skip the outer origin.
    if (!inner || inner->count() != static_cast<QOUInteger>(controller->lastContainerColumn() + 1))
        for (size_t i = 1; i < after.size(); ++i)
            QO_FATAL_CHECK(after[i].x == before[i].x && after[i].y == before[i].y,
                           rovanfuzz::ShowPlist(state) + ": a column scrolled by an inner list of another length");
    if (!dictionary) QO_FATAL_CHECK(after.front().x == before.front().x, "a state that is no dictionary scrolled");

    // What the view writes brings the same positions back.
    QODictionary* written = controller->browserViewState();
    // The state was written while the view still stood at the positions in "after"; scrolling home
    // only now means the second restore has to bring them back by itself.
    FZColumnScrollHome();
    controller->restoreBrowserViewState(written);
    const std::vector<QOPoint> back = FZColumnOrigins();
    for (size_t i = 0; i < after.size() && i < back.size(); ++i)
        QO_FATAL_CHECK(back[i].x == after[i].x && back[i].y == after[i].y,
                       rovanfuzz::ShowPlist(written) + ": the state written does not read back");
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    RVRovanViewGutsController::initializeCounted();
    FZMakeColumnScene(home);
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    int32_t status = 0;
    std::string message;
    QOObject* plist = QOPropertyList::newFromBytes(data, size, QOPropertyListImmutable, &status, &message);
    if (plist) {
        // Whatever reads as a property list is used as it is, even a bare string or an array. The
        // object is owned here and released once the check is done.
        FZCheckState(plist);
        plist->release();
        return;
    }
    rovanfuzz::Lines lines(data, size);
    QOMutableDictionary* state = QOMutableDictionary::dictionary();
    if (lines.count() > 0) state->setObject_forKey(rovanfuzz::String(lines[0]), QOSTR("ColumnViewOuterScrollOrigin"));
    QOMutableArray* inner = QOMutableArray::mutableArray();
    // The texts go in unparsed, so the restoring code meets them raw. Four lines give one outer
    // and three inner origins, which matches three columns; the limit of 8 allows up to seven
    // inner origins, so lists that are too long occur as well as short ones.
    for (size_t i = 1; i < lines.count() && i < 8; ++i) inner->addObject(rovanfuzz::String(lines[i]));
    // With a single line the key is left out altogether, so a missing list is tried rather than an
    // empty one.
    if (lines.count() > 1) state->setObject_forKey(inner, QOSTR("ColumnViewInnerScrollOrigins"));
    FZCheckState(state);
}
