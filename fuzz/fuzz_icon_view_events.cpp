// Mouse, key and pressure events in the icon view: any sequence of presses, drags, releases,
// pressure stages, right clicks and keys, at any point and with any modifiers and click counts,
// delivered through the application's dispatch to a window showing a real folder in the icon
// controller, and items of the folder deleted between them. Nothing may crash, and after each
// input:
// - every gesture has ended: no press is remembered, no release may rename or end a double click,
//   and both pressure recognizers are back at Possible;
// - no name editor is left open over an item the view no longer shows;
// - only the view's items are selected, and never the new-document item.
//
// Input: one event a line: "d x y flags clicks" (left mouse-down; flags bit 0 Shift, 1 Control,
// 2 Option, 3 Command), "g x y" (drag), "u x y clicks" (up), "p stage" (a pressure event at the
// last point), "r x y" (a right click), "k key flags" (a key, its character as a number), "e"
// (the rename command), "x n" (the nth file of the folder is deleted and the view follows). A
// mouse-up is sent after the last line. Deleted files come back after the input.
#include "support/FuzzSupport.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TIconCollectionViewController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOGestureRecognizer.h"
#include "Platform/Toolkit/QOWindow.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kIconEventNames[] = {"alpha.txt", "beta.txt", "gamma.png", "delta", "epsilon.txt", "zeta.txt"};

struct FZIconEventsScene {
    fs::path folder;
    TRENode node;
    TQORef<QOWindow> window;
    TQORef<RV_TBrowserViewDataSource> dataSource;
    TQORef<RV_TIconCollectionViewController> controller;
};
FZIconEventsScene* gIconEvents = nullptr;

bool FZIconEventsSpinUntil(const std::function<bool()>& condition, double seconds) {
    const double until = QOClockNow() + seconds;
    while (!condition()) {
        if (QOClockNow() >= until) return false;
        TNodeEventHandler::HandleNodeEvents();
        QORunLoop::mainRunLoop()->runMode_beforeDate(kQODefaultRunLoopMode, QOClockNow() + 0.002);
    }
    return true;
}

// The view shows as many items as the folder has entries.
bool FZIconEventsViewMatches() {
    FZIconEventsScene& s = *gIconEvents;
    RV_TCollectionView* view = s.controller->collectionView();
    if (!view || s.dataSource->isBusy() || !s.dataSource->containerNodeIsPopulated(s.node)) return false;
    size_t entries = 0;
    for (auto it = fs::directory_iterator(s.folder); it != fs::directory_iterator(); ++it) ++entries;
    return static_cast<size_t>(view->numberOfItems()) == entries;
}

void FZIconEventsRestoreFiles() {
    FZIconEventsScene& s = *gIconEvents;
    bool made = false;
    for (const char* name : kIconEventNames) {
        const fs::path path = s.folder / name;
        if (fs::exists(path)) continue;
        if (std::string(name).find('.') == std::string::npos)
            fs::create_directory(path);
        else
            std::ofstream(path) << name;
        made = true;
    }
    if (made) QO_FATAL_CHECK(FZIconEventsSpinUntil(FZIconEventsViewMatches, 30), "the view never showed the folder");
}

std::vector<std::string> FZIconEventsFields(std::string_view line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ' ')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

double FZIconEventsCoordinate(const std::string& field) {
    // Points over the window and a little beyond.
    const long n = rovanfuzz::Number(field);
    return static_cast<double>(((n % 560) + 560) % 560) - 40;
}

QOEventModifierFlags FZIconEventsFlags(const std::string& field) {
    const long bits = rovanfuzz::Number(field);
    QOEventModifierFlags flags = 0;
    if (bits & 1) flags |= QOEventModifierFlagShift;
    if (bits & 2) flags |= QOEventModifierFlagControl;
    if (bits & 4) flags |= QOEventModifierFlagOption;
    if (bits & 8) flags |= QOEventModifierFlagCommand;
    return flags;
}

QOEvent* FZIconEventsMouse(QOEventType type, QOPoint at, QOEventModifierFlags flags, long clicks) {
    return QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            type, at, flags, QOClockNow(), gIconEvents->window->windowNumber(), nullptr, 0, clicks, 1.0f);
}

void FZIconEventsDeliver(std::vector<QOEvent*>& events) {
    if (events.empty()) return;
    for (QOEvent* event : events) QOApp->postEvent_atStart(event, false);
    events.clear();
    QO_FATAL_CHECK(FZIconEventsSpinUntil([] { return QOApp->_queuedEventCount() == 0; }, 30),
                   "the events were never taken");
}

void FZIconEventsMakeScene(const std::string& home) {
    auto* s = new FZIconEventsScene; // kept for the whole run
    gIconEvents = s;
    s->folder = fs::path(home) / "icon-events";
    fs::create_directories(s->folder);
    s->node = TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(s->folder.c_str())));
    s->window = AdoptQORef((new QOWindow)
                               ->initWithContentRect_styleMask_backing_defer(
                                   QORect{{0, 0}, {480, 360}}, QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
    s->dataSource = AdoptQORef(
        (new RV_TBrowserViewDataSource)
            ->initWithSortBy_sortInIncreasingOrder_sortFoldersFirst_groupBy_checkChildrenForTags('dnam', true, false, 0,
                                                                                               false));
    s->controller = AdoptQORef(static_cast<RV_TIconCollectionViewController*>(
        (new RV_TIconCollectionViewController)
            ->initWithTargetPath_containerLayoutManager_containerController(TRENodeVector{s->node}, nullptr, nullptr)));
    s->controller->setDataSource(s->dataSource.get());
    QOView* shown = s->controller->view();
    shown->setFrame(QORect{{0, 0}, {480, 360}});
    s->window->setContentView(shown);
    s->window->makeKeyAndOrderFront(nullptr);
    s->controller->openTarget();
    FZIconEventsRestoreFiles();
    QO_FATAL_CHECK(FZIconEventsSpinUntil(FZIconEventsViewMatches, 30), "the first listing never showed");
    s->window->layoutIfNeeded();
    s->window->displayIfNeeded();
}

void FZIconEventsCheck() {
    FZIconEventsScene& s = *gIconEvents;
    RV_TIconCollectionViewController* controller = s.controller.get();
    RV_TIconCollectionView* view = controller->iconCollectionView();
    QO_FATAL_CHECK(!controller->nodeClickedOnMouseDown(), "a press is remembered after its release");
    QO_FATAL_CHECK(!controller->doubleClickOnMouseUp() && !controller->startEditingOnMouseUp(),
                   "a release is still awaited");
    for (QOImmediateActionGestureRecognizer* r :
         {controller->optivImmediateActionGestureRecognizer(), controller->renameImmediateActionGestureRecognizer()})
        QO_FATAL_CHECK(!r || r->state() == QOGestureRecognizerStatePossible, "a pressure gesture has not ended");
    if (const TRENode& edited = view->nodeBeingEdited())
        QO_FATAL_CHECK(view->indexPathForNode(edited) != nullptr, "an editor is open over an item that is gone");
    const TRENode newDocument = TRENodeFactory::NewDocumentButtonNode();
    const QOInteger sections = view->numberOfSections();
    for (QOObject* object : *view->selectionIndexPaths()) {
        auto* path = qo_cast<QOIndexPath>(object);
        QO_FATAL_CHECK(path && path->length() == 2, "a selected path that is no item");
        const QOInteger section = static_cast<QOInteger>(path->section());
        QO_FATAL_CHECK(section < sections && static_cast<QOInteger>(path->item()) < view->numberOfItemsInSection(section),
                       "a selected item the view does not show");
        const TRENode node = view->nodeForIndexPath(path);
        QO_FATAL_CHECK(node && node != newDocument, "the new-document item or no node is selected");
    }
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    RVRovanViewGutsController::initializeCounted();
    NodeSetCustomNodesCallBacks(TCustomNode::ReleaseCustomNodeCallback, 1);
    FZIconEventsMakeScene(home);
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    FZIconEventsScene& s = *gIconEvents;
    RV_TIconCollectionViewController* controller = s.controller.get();
    rovanfuzz::Lines lines(data, size);
    std::vector<QOEvent*> events;
    QOPoint last{0, 0};
    int deletions = 0;
    for (size_t i = 0; i < lines.count() && i < 40; ++i) {
        const std::vector<std::string> f = FZIconEventsFields(lines[i]);
        auto field = [&](size_t n) -> const std::string& {
            static const std::string sEmpty;
            return n < f.size() ? f[n] : sEmpty;
        };
        const std::string& op = f[0];
        if (op == "d" || op == "g" || op == "u" || op == "r") {
            last = QOPoint{FZIconEventsCoordinate(field(1)), FZIconEventsCoordinate(field(2))};
        }
        if (op == "d") {
            const long clicks = std::clamp<long>(rovanfuzz::Number(field(4)), 0, 4);
            events.push_back(FZIconEventsMouse(QOEventTypeLeftMouseDown, last, FZIconEventsFlags(field(3)), clicks));
        } else if (op == "g") {
            events.push_back(FZIconEventsMouse(QOEventTypeLeftMouseDragged, last, 0, 1));
        } else if (op == "u") {
            const long clicks = std::clamp<long>(rovanfuzz::Number(field(3)), 0, 4);
            events.push_back(FZIconEventsMouse(QOEventTypeLeftMouseUp, last, 0, clicks));
        } else if (op == "p") {
            QOEvent* e = FZIconEventsMouse(QOEventTypePressure, last, 0, 1);
            const long stage = std::clamp<long>(rovanfuzz::Number(field(1)), 0, 2);
            e->_setPressure(stage ? 1.0f : 0.0f, stage);
            events.push_back(e);
        } else if (op == "r") {
            events.push_back(FZIconEventsMouse(QOEventTypeRightMouseDown, last, 0, 1));
            events.push_back(FZIconEventsMouse(QOEventTypeRightMouseUp, last, 0, 1));
        } else if (op == "k") {
            const char16_t c = static_cast<char16_t>(rovanfuzz::Number(field(1)));
            QOString* text = QOString::stringWithCharacters(&c, 1);
            events.push_back(QOEvent::
                keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
                    QOEventTypeKeyDown, QOZeroPoint, FZIconEventsFlags(field(2)), QOClockNow(),
                    s.window->windowNumber(), nullptr, text, text, false, 0));
        } else if (op == "e") {
            FZIconEventsDeliver(events);
            controller->renameSelectedItem();
        } else if (op == "x" && deletions < 2) {
            FZIconEventsDeliver(events);
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(s.folder)) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            if (files.empty()) continue;
            const long n = rovanfuzz::Number(field(1));
            std::error_code error;
            fs::remove(files[static_cast<size_t>(n < 0 ? -(n + 1) : n) % files.size()], error);
            ++deletions;
            QO_FATAL_CHECK(FZIconEventsSpinUntil(FZIconEventsViewMatches, 30), "the view never followed a deletion");
            // The editor is kept over its item as the view moves on.
            controller->updateSTFEditorLocation();
            if (const TRENode& edited = controller->iconCollectionView()->nodeBeingEdited())
                QO_FATAL_CHECK(controller->iconCollectionView()->indexPathForNode(edited) != nullptr,
                               "an editor is open over an item that is gone");
        }
    }
    events.push_back(FZIconEventsMouse(QOEventTypeLeftMouseUp, last, 0, 1));
    FZIconEventsDeliver(events);
    FZIconEventsCheck();
    // The next input starts with no editor and no menu, and with every file there.
    controller->stopEditing(true);
    QOEventSetCurrentModifierFlags(0);
    FZIconEventsRestoreFiles();
}
