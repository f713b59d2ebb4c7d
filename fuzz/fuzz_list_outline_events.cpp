// The list's outline under any sequence of keys and clicks, as a backend hands them over. Nothing
// may crash or hang; the arrows reach the outline's own key handling with no modifier but Option;
// Left and Right never reach type-select; a click on a dimmed row is reported only for a dimmed
// node, and once its gesture is over no row is shown pressed; every gesture ends with the queue
// empty.
//
// Input: one event a line: "d row spot flags clicks" (left mouse-down), "g row spot" (drag),
// "r row spot" (right mouse-down), "u row spot" (up), "k key flags" (a key-down, the key as a
// UTF-16 unit in decimal: 63234 is Left, 63235 Right, 9 Tab). The spot is 0 for the row's
// middle, 1 for its leading end, 2 for its trailing end. A gesture runs from its "d" to the next
// "d" or "k" and gets a mouse-up after its last line.
#include "support/FuzzSupport.h"

#include "Browser/ListView/RV_TListView.h"
#include "Nodes/TRENode.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Five modifier bits, 0x1F0000, can reach an event from the input. This mask leaves out only
// 0x080000, which is Option, so an arrow carrying Option alone passes the check and one carrying
// any other of the five does not.
constexpr QOEventModifierFlags kStrippedFromArrows = 0x170000;
constexpr size_t kItems = 8;

TRENode MakeNode(const std::string& name, bool folder) {
    NodeRef made = nullptr;
    NodeCreateNewVirtualNode(nullptr, name.c_str(), folder ? kNodeIsContainer : 0, 0, &made);
    return TRENode(made, false);
}

} // namespace

class FZOutlineDelegate : public QOObject,
                          public TListViewDelegate,
                          public QOOutlineViewDataSource,
                          public QOOutlineViewDelegate {
    QO_CLASS(FZOutlineDelegate, QOObject)
public:
    // Keyed by parent. The empty node stands for the outline's root and holds the header. Lookups
    // use operator[], so a node without an entry gets an empty list and counts zero children.
    std::unordered_map<TRENode, TRENodeVector> children;
    // Nodes never entered, such as the header and the inner ones, read as false.
    std::unordered_map<TRENode, bool> dimmed;
    std::vector<std::u16string> texts;

    QOInteger outlineView_numberOfChildrenOfItem(QOOutlineView*, QOObject* item) override {
        return static_cast<QOInteger>(children[ListViewItemNode(item)].size());
    }
    QOObject* outlineView_child_ofItem(QOOutlineView*, QOInteger index, QOObject* item) override {
        // at() throws for an index past the end, and for a negative one too, since the cast turns
        // it into a huge number.
        return ListViewItemForNode(children[ListViewItemNode(item)].at(static_cast<size_t>(index)));
    }
    bool outlineView_isItemExpandable(QOOutlineView*, QOObject* item) override {
        return ListViewItemNode(item).IsContainer();
    }
    QOObject* outlineView_objectValueForTableColumn_byItem(QOOutlineView*, QOTableColumn*, QOObject* item) override {
        return item;
    }
    QOView* outlineView_viewForTableColumn_item(QOOutlineView*, QOTableColumn*, QOObject*) override {
        auto* cell =
            static_cast<QOTableCellView*>((new QOTableCellView)->initWithFrame({{0, 0}, {100, 17}})->autorelease());
        cell->setIdentifier(QOSTR("name"));
        return cell;
    }
    void buildBrowserParentToChildrenMap_forContainerNode(TListParentToChildrenMap& map,
                                                          const TRENode& container) override {
        // An empty container means the map is rebuilt from the root, so old entries go first. For
        // any other container only its own entry is replaced.
        if (!container) map.clear();
        map[container] = TRENodeOrderedSet(children[container]);
    }
    bool canClickDimmedNodes() override { return true; }
    bool nodeIsDimmed(const TRENode& node) override { return dimmed[node]; }
    void clickedOnDisabledNode(const TRENode& node) override {
        // Reads the same map that nodeIsDimmed answers from, so the list is held to exactly what
        // it was told.
        QO_FATAL_CHECK(dimmed[node], "a click reported on a node that is not dimmed");
    }
    // Type-select text ends up here. It is copied and only judged at the end of TestInput;
    // answering true reports it as handled.
    bool handleUnicodeTextInput_atTime(QOString* text, double) override {
        if (text) texts.emplace_back(text->view());
        return true;
    }
};

QO_DEFINE_CLASS(FZOutlineDelegate, QOObject)
QO_ADOPTS(TListViewDelegate)
QO_ADOPTS(QOOutlineViewDataSource)
QO_ADOPTS(QOOutlineViewDelegate)
QO_METHOD(outlineView_numberOfChildrenOfItem, "outlineView:numberOfChildrenOfItem:")
QO_METHOD(outlineView_child_ofItem, "outlineView:child:ofItem:")
QO_METHOD(outlineView_isItemExpandable, "outlineView:isItemExpandable:")
QO_METHOD(outlineView_objectValueForTableColumn_byItem, "outlineView:objectValueForTableColumn:byItem:")
QO_METHOD(outlineView_viewForTableColumn_item, "outlineView:viewForTableColumn:item:")
QO_END_CLASS

// The outline with the modifiers of the arrows it handles checked.
class FZArrowCheckingListView : public RV_TListView {
    QO_CLASS(FZArrowCheckingListView, RV_TListView)
protected:
    // Checks the flags as they stand when the outline's own handling is entered, then passes the
    // event on unchanged.
    bool _handleHorizontalArrow(QOEvent* event, bool right) override {
        QO_FATAL_CHECK((event->modifierFlags() & kStrippedFromArrows) == 0,
                       "an arrow reached the outline with a modifier other than Option");
        return RV_TListView::_handleHorizontalArrow(event, right);
    }
    ~FZArrowCheckingListView() override = default;
};

QO_DEFINE_CLASS(FZArrowCheckingListView, RV_TListView)
QO_END_CLASS

namespace {

struct Scene {
    TQORef<QOWindow> window;
    TQORef<FZOutlineDelegate> delegate;
    TQORef<FZArrowCheckingListView> list;
};

// Built on the first call and kept for the life of the process. Inputs share it, and TestInput
// clears only the recorded texts, so expanded rows and the selection are not reset between inputs.
Scene& TheScene() {
    static Scene* sScene = [] {
        auto* s = new Scene;
        QOWindow* window = (new QOWindow)->initWithContentRect_styleMask_backing_defer(
            QORect{{0, 0}, {400, 300}}, QOWindowStyleMaskTitled, QOBackingStoreBuffered, false);
        s->window = TQORef<QOWindow>(window);
        // The TQORef holds a reference of its own, so the one from creation is given up here. The
        // delegate and the list follow the same pattern.
        window->release();
        auto* delegate = static_cast<FZOutlineDelegate*>((new FZOutlineDelegate)->init());
        s->delegate = TQORef<FZOutlineDelegate>(delegate);
        delegate->release();
        const TRENode header = MakeNode("header", true);
        delegate->children[TRENode()] = {header};
        for (size_t i = 0; i < kItems; ++i) {
            // Items 0, 3 and 6 are folders, and items 1, 3, 5 and 7 are dimmed. Item 3 is
            // therefore both, which covers a dimmed row that can be expanded.
            const TRENode item = MakeNode("item " + std::to_string(i), i % 3 == 0);
            delegate->children[header].push_back(item);
            delegate->dimmed[item] = i % 2 == 1;
            if (item.IsContainer()) delegate->children[item] = {MakeNode("inner " + std::to_string(i), false)};
        }
        auto* list = static_cast<FZArrowCheckingListView*>(
            (new FZArrowCheckingListView)->initWithFrame(QORect{{0, 0}, {400, 300}}));
        s->list = TQORef<FZArrowCheckingListView>(list);
        list->release();
        auto* column = (new QOTableColumn)->initWithIdentifier(QOSTR("name"));
        column->setWidth(380);
        list->addTableColumn(column);
        list->setOutlineTableColumn(column);
        column->release();
        list->setAllowsMultipleSelection(true);
        list->setDataSource(delegate);
        list->setDelegate(delegate);
        window->setContentView(list);
        // The column, data source and delegate must be in place before this, and the header can be
        // expanded only once the reload has given it a row.
        list->reloadData();
        list->expandItem(ListViewItemForNode(header));
        window->makeKeyAndOrderFront(nullptr);
        window->makeFirstResponder(list);
        return s;
    }();
    return *sScene;
}

// Splits at every single space, so "k  9" gives "k", "" and "9". The result has at least one field
// even for an empty line, which lets the caller read f[0] unchecked.
std::vector<std::string> Fields(std::string_view line) {
    std::vector<std::string> f;
    std::string current;
    for (char c : line) {
        if (c == ' ') {
            f.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    f.push_back(current);
    return f;
}

QOPoint PointAt(long row, long spot) {
    Scene& s = TheScene();
    const QOInteger rows = s.list->numberOfRows();
    // Wraps any number, negative ones included, into 0 to rows. With 9 rows, 12 becomes 2 and -1
    // becomes 9, the place below the rows. An empty list also ends up there, as 0 is not less than
    // 0 rows.
    const QOInteger r = rows > 0 ? ((row % (rows + 1)) + rows + 1) % (rows + 1) : 0; // one past: below the rows
    QORect rect = r < rows ? s.list->rectOfRow(r) : QORect{{0, 290}, {400, 10}};
    double x = rect.origin.x + rect.size.width / 2;
    if (spot % 3 == 1) x = rect.origin.x + 30;
    if (spot % 3 == 2) x = rect.origin.x + rect.size.width - 2;
    return s.list->convertPoint_toView({x, rect.origin.y + rect.size.height / 2}, nullptr);
}

QOEvent* MouseEvent(QOEventType type, QOPoint at, QOEventModifierFlags flags, long clicks) {
    return QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            type, at, flags, QOClockNow(), TheScene().window->windowNumber(), nullptr, 0, clicks, 1.0f);
}

// Sends what the gesture left queued (events after its mouse-up), one by one.
void SendQueued() {
    while (QOEvent* e =
               QOApp->nextEventMatchingMask_untilDate_inMode_dequeue(QOEventMaskAny, 0, kQODefaultRunLoopMode, true)) {
        // The event has left the queue, so this reference keeps it alive while it is being sent.
        TQORef<QOEvent> held(e);
        QOApp->sendEvent(e);
    }
}

// The rest of the gesture is queued before the mouse-down is sent, because a tracking loop run
// inside that sendEvent takes its drags and its mouse-up from the queue. The closing mouse-up goes
// in last, at the gesture's last point, so such a loop has an end to find.
void RunGesture(QOEvent* down, const std::vector<QOEvent*>& rest, QOPoint last) {
    for (QOEvent* e : rest)
        QOApp->postEvent_atStart(e, false);
    QOApp->postEvent_atStart(MouseEvent(QOEventTypeLeftMouseUp, last, 0, 1), false);
    QOApp->sendEvent(down);
    SendQueued();
    QO_FATAL_CHECK(QOApp->_queuedEventCount() == 0, "events left over after a gesture");
    QO_FATAL_CHECK(TheScene().list->disabledTrackingRow() == -1, "a row still shown pressed after its gesture");
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    Scene& scene = TheScene();
    scene.delegate->texts.clear();
    rovanfuzz::Lines lines(data, size);
    QOEvent* down = nullptr;
    std::vector<QOEvent*> rest;
    QOPoint last{10, 10};
    // Does nothing without a pending mouse-down. Clearing both variables keeps a gesture from
    // being run twice.
    auto finishGesture = [&] {
        if (down) RunGesture(down, rest, last);
        down = nullptr;
        rest.clear();
    };
    // The cap bounds the work of one input; blank lines count towards it.
    for (size_t i = 0; i < lines.count() && i < 200; ++i) {
        const std::vector<std::string> f = Fields(lines[i]);
        if (f[0].empty()) continue;
        // A missing field reads as 0, so "d 2" is a press in the middle of row 2 with no modifiers
        // and a click count of 0.
        auto number = [&](size_t k) { return k < f.size() ? rovanfuzz::Number(f[k]) : 0L; };
        switch (f[0][0]) {
        case 'd':
            // Must come before last is overwritten, since the earlier gesture's mouse-up belongs
            // at its own last point. That gesture may also change the rows PointAt measures.
            finishGesture();
            last = PointAt(number(1), number(2));
            down = MouseEvent(QOEventTypeLeftMouseDown, last, QOEventModifierFlags(number(3)) & 0x1F0000,
                              number(4) % 4);
            break;
        case 'g':
        case 'r':
        case 'u':
            // Without a mouse-down there is no gesture to join, so the line is dropped.
            if (!down) break;
            // Worked out when the line is read, before the mouse-down is sent, so the point
            // follows the row layout from before the gesture.
            last = PointAt(number(1), number(2));
            rest.push_back(MouseEvent(f[0][0] == 'g'   ? QOEventTypeLeftMouseDragged
                                      : f[0][0] == 'r' ? QOEventTypeRightMouseDown
                                                       : QOEventTypeLeftMouseUp,
                                      last, 0, 1));
            break;
        case 'k': {
            finishGesture();
            // Keeps the low 16 bits: 65545 becomes 9, a Tab.
            const char16_t key = static_cast<char16_t>(number(1));
            QOString* chars = QOString::stringWithCharacters(&key, 1);
            // An earlier gesture or key may have moved the focus, so the list gets it back before
            // each key.
            scene.window->makeFirstResponder(scene.list.get());
            scene.list->keyDown(QOEvent::
                keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
                    QOEventTypeKeyDown, QOZeroPoint, QOEventModifierFlags(number(2)) & 0x1F0000, QOClockNow(),
                    scene.window->windowNumber(), nullptr, chars, chars, false, 0));
            break;
        }
        default:
            break;
        }
    }
    // The last gesture has no later line to end it. It has to run before the texts are scanned, so
    // that whatever it typed is checked too.
    finishGesture();
    for (const std::u16string& text : scene.delegate->texts)
        for (char16_t c : text)
            QO_FATAL_CHECK(c != QOLeftArrowFunctionKey && c != QORightArrowFunctionKey,
                           "an arrow reached type-select");
}
