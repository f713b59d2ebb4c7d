// The keyboard focus as a user meets it, with input through the application's event queue and the
// run loop turning between events: the focus ring around the key window's focused view (fields,
// tables, buttons and segmented controls with full keyboard access) at scales 1 and 2, following
// clicks, Tab and the key window; Return and Escape reaching the default and cancel buttons while
// a field is edited; the default button's look; the text of a selected row on the emphasized and
// the unemphasized selection. Checked by pixels of the offscreen backend's pictures.
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOSegmentedControl.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableView.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOTextView.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using drawingtest::PixelAt;
using drawingtest::RGBA;
using toolkittest::Key;
using toolkittest::MakeObject;
using toolkittest::MakeView;
using toolkittest::Mouse;

namespace {

// Input as the backend gives it: queued, then sent by the main run loop.
void Post(QOEvent* event) {
    QOApp->postEvent_atStart(event, false);
    rovantest::DrainMainRunLoop();
}

void Click(QOWindow* window, QOPoint at) {
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDown, at, window), false);
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseUp, at, window), false);
    rovantest::DrainMainRunLoop();
}

void Press(char16_t c, QOEventModifierFlags flags = 0) {
    Post(Key(c, flags));
}

QOPoint Middle(QOView* view) {
    const QORect r = view->convertRect_toView(view->bounds(), nullptr);
    return {QORectGetMidX(r), QORectGetMidY(r)};
}

// The picture of a window as it stands on the offscreen backend.
QOBitmapImageRep* Picture(QOWindow* window) {
    return QOOffscreenBackend::Current()->imageOfWindow(window);
}

// Whether a pixel shows the focus indicator colour (a translucent blue) over the light window
// background: much bluer than the grey around it.
bool IsRing(const RGBA& p) {
    return p.b - p.r > 60;
}

// The ring, looked for 1.5 points outside each edge of the view (at the middle of the edge), as
// "LRBT" with a dash for each edge without it.
std::string RingAround(QOWindow* window, QOView* view) {
    QOBitmapImageRep* picture = Picture(window);
    if (!picture) return "(no picture)";
    const QORect r = view->convertRect_toView(view->bounds(), nullptr);
    const QOPoint probes[] = {{QORectGetMinX(r) - 1.5, QORectGetMidY(r)},
                              {QORectGetMaxX(r) + 1.5, QORectGetMidY(r)},
                              {QORectGetMidX(r), QORectGetMinY(r) - 1.5},
                              {QORectGetMidX(r), QORectGetMaxY(r) + 1.5}};
    std::string out;
    const char names[] = "LRBT";
    for (int i = 0; i < 4; ++i)
        out += IsRing(PixelAt(picture, probes[i].x, probes[i].y)) ? names[i] : '-';
    return out;
}

// Counts each action it is sent, by name.
class TKFTarget : public QOObject {
    QO_CLASS(TKFTarget, QOObject)
public:
    int defaults = 0, cancels = 0, fieldActions = 0;
    void defaultAction(QOObject*) { ++defaults; }
    void cancelAction(QOObject*) { ++cancels; }
    void fieldAction(QOObject*) { ++fieldActions; }
};
QO_DEFINE_CLASS(TKFTarget, QOObject)
QO_METHOD(defaultAction, "defaultAction:")
QO_METHOD(cancelAction, "cancelAction:")
QO_METHOD(fieldAction, "fieldAction:")
QO_END_CLASS

// One column of rows whose cell views show the row's name in a large label, and a second,
// smaller label in the secondary label colour (as a list shows dates and sizes).
class TKFSource : public QOObject, public QOTableViewDataSource, public QOTableViewDelegate {
    QO_CLASS(TKFSource, QOObject)
public:
    QOInteger numberOfRowsInTableView(QOTableView*) override { return 3; }
    QOView* tableView_viewForTableColumn_row(QOTableView*, QOTableColumn*, QOInteger) override {
        auto* cell = static_cast<QOTableCellView*>((new QOTableCellView)->initWithFrame({{0, 0}, {240, 30}}));
        cell->autorelease();
        QOTextField* name = QOTextField::labelWithString(QOSTR("MMMM"));
        name->setFont(QOFont::boldSystemFontOfSize(22));
        name->setTextColor(QOColor::labelColor());
        name->setFrame({{4, 0}, {120, 30}});
        cell->addSubview(name);
        cell->setTextField(name);
        QOTextField* size = QOTextField::labelWithString(QOSTR("MMMM"));
        size->setFont(QOFont::boldSystemFontOfSize(22));
        size->setTextColor(QOColor::secondaryLabelColor());
        size->setFrame({{124, 0}, {112, 30}});
        cell->addSubview(size);
        return cell;
    }
};
QO_DEFINE_CLASS(TKFSource, QOObject)
QO_ADOPTS(QOTableViewDataSource)
QO_ADOPTS(QOTableViewDelegate)
QO_METHOD(numberOfRowsInTableView, "numberOfRowsInTableView:")
QO_METHOD(tableView_viewForTableColumn_row, "tableView:viewForTableColumn:row:")
QO_END_CLASS

// A window with two fields, a table in a scroll view, a button and a segmented control, in this
// order along the key view loop; and a second window to take the key status away.
struct FocusScene {
    QOStrong<QOWindow> window, other;
    QOStrong<QOTextField> field, second;
    QOStrong<QOScrollView> scroll;
    QOStrong<QOTableView> table;
    QOStrong<TKFSource> source;
    QOStrong<QOButton> button;
    QOStrong<QOSegmentedControl> segments;

    FocusScene() {
        window = toolkittest::MakeWindow({{100, 100}, {400, 300}});
        QOView* content = window->contentView();
        field = QOStrong<QOTextField>(QOTextField::textFieldWithString(QOSTR("alpha")));
        field->setFrame({{20, 250}, {150, 24}});
        content->addSubview(field);
        second = QOStrong<QOTextField>(QOTextField::textFieldWithString(QOSTR("beta")));
        second->setFrame({{200, 250}, {150, 24}});
        content->addSubview(second);
        scroll = toolkittest::Adopt((new QOScrollView)->initWithFrame({{20, 110}, {260, 120}}));
        table = toolkittest::Adopt((new QOTableView)->initWithFrame({{0, 0}, {260, 120}}));
        auto column = toolkittest::Adopt((new QOTableColumn)->initWithIdentifier(QOSTR("name")));
        column->setWidth(240);
        table->addTableColumn(column);
        table->setHeaderView(nullptr);
        table->setRowHeight(30);
        source = MakeObject<TKFSource>();
        table->setDataSource(source);
        table->setDelegate(source);
        scroll->setDocumentView(table);
        content->addSubview(scroll);
        button = QOStrong<QOButton>(QOButton::buttonWithTitle_target_action(QOSTR("Go"), nullptr, QOSel()));
        button->setFrame({{300, 60}, {80, 28}});
        content->addSubview(button);
        segments = QOStrong<QOSegmentedControl>(
            QOSegmentedControl::segmentedControlWithLabels_trackingMode_target_action(
                {QOSTR("One"), QOSTR("Two")}, QOSegmentSwitchTrackingSelectOne, nullptr, QOSel()));
        segments->setFrame({{20, 30}, {160, 24}});
        content->addSubview(segments);
        other = toolkittest::MakeWindow({{600, 100}, {200, 150}});
        other->orderFront(nullptr);
        window->makeKeyAndOrderFront(nullptr);
        rovantest::DrainMainRunLoop();
    }
    ~FocusScene() {
        other->orderOut(nullptr);
        window->orderOut(nullptr);
    }
};

class ToolkitKeyboardFocus : public toolkittest::ToolkitFixture {
protected:
    QOAutoreleasePool pool;
    rovantest::TempDir dir{"keyboard-focus"};
    void snapshot(QOWindow* window, const std::string& name) {
        EXPECT_EQ(drawingtest::WriteSnapshot(QOOffscreenBackend::Current(), window, dir.path(), name), 0);
    }
};

} // namespace

// -- The focus ring.

TEST_F(ToolkitKeyboardFocus, TheFocusedViewOfTheKeyWindowCarriesTheRingAtEveryScale) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        QOScreen::setScreens(
            QOArray::arrayWithObject(toolkittest::MakeScreen({{0, 0}, {1440, 900}}, scale, 1)));
        FocusScene s;
        ASSERT_EQ(s.window->backingScaleFactor(), scale);
        const std::string suffix = scale == 1 ? "@1x.png" : "@2x.png";
        EXPECT_EQ(RingAround(s.window, s.field), "----") << "nothing has the focus yet";

        // A click edits the field: the ring goes round it, and round nothing else.
        Click(s.window, Middle(s.field));
        ASSERT_NE(s.field->currentEditor(), nullptr);
        EXPECT_EQ(RingAround(s.window, s.field), "LRBT");
        EXPECT_EQ(RingAround(s.window, s.second), "----");
        EXPECT_EQ(RingAround(s.window, s.scroll), "----");
        // Not a band beside the ring: it lies on the field's edge.
        EXPECT_FALSE(IsRing(PixelAt(Picture(s.window), s.field->frame().origin.x - 6, 262)));
        snapshot(s.window, "toolkit-focus-ring-field" + suffix);

        // Tab twice: the table has the focus, and its scroll view carries the ring.
        Press(QOTabCharacter);
        EXPECT_EQ(RingAround(s.window, s.second), "LRBT");
        EXPECT_EQ(RingAround(s.window, s.field), "----");
        Press(QOTabCharacter);
        ASSERT_EQ(s.window->firstResponder(), s.table.get());
        EXPECT_EQ(RingAround(s.window, s.scroll), "LRBT");
        EXPECT_EQ(RingAround(s.window, s.second), "----");
        snapshot(s.window, "toolkit-focus-ring-table" + suffix);

        // Another window becomes key: this one shows no ring; back again, the table has it.
        Click(s.other, {100, 75});
        ASSERT_TRUE(s.other->isKeyWindow());
        EXPECT_EQ(RingAround(s.window, s.scroll), "----");
        Click(s.window, {390, 290});
        ASSERT_TRUE(s.window->isKeyWindow());
        EXPECT_EQ(RingAround(s.window, s.scroll), "LRBT");
    }
}

TEST_F(ToolkitKeyboardFocus, NoRingWhereTheTypeIsNoneAndButtonsOnlyWithFullKeyboardAccess) {
    {
        FocusScene s;
        s.field->setFocusRingType(QOFocusRingTypeNone);
        Click(s.window, Middle(s.field));
        ASSERT_NE(s.field->currentEditor(), nullptr);
        EXPECT_EQ(RingAround(s.window, s.field), "----") << "a field whose type is none";
        Press(QOTabCharacter);
        EXPECT_EQ(RingAround(s.window, s.second), "LRBT");
        // Turning the type off while the view has the focus takes the ring away at once.
        s.second->setFocusRingType(QOFocusRingTypeNone);
        EXPECT_EQ(RingAround(s.window, s.second), "----");
        s.scroll->setFocusRingType(QOFocusRingTypeNone);
        Press(QOTabCharacter);
        ASSERT_EQ(s.window->firstResponder(), s.table.get());
        EXPECT_EQ(RingAround(s.window, s.scroll), "----") << "a scroll view whose type is none";
        // Without full keyboard access Tab passes the button and the segments by.
        Press(QOTabCharacter);
        EXPECT_EQ(s.field->currentEditor(), s.window->firstResponder());
        EXPECT_EQ(RingAround(s.window, s.button), "----");
        EXPECT_EQ(RingAround(s.window, s.segments), "----");
    }
    {
        QOApp->setFullKeyboardAccessEnabled(true);
        FocusScene s;
        Click(s.window, Middle(s.second));
        Press(QOTabCharacter);
        ASSERT_EQ(s.window->firstResponder(), s.table.get());
        Press(QOTabCharacter);
        ASSERT_EQ(s.window->firstResponder(), s.button.get());
        EXPECT_EQ(RingAround(s.window, s.button), "LRBT");
        EXPECT_EQ(RingAround(s.window, s.scroll), "----");
        Press(QOTabCharacter);
        ASSERT_EQ(s.window->firstResponder(), s.segments.get());
        EXPECT_EQ(RingAround(s.window, s.segments), "LRBT");
        EXPECT_EQ(RingAround(s.window, s.button), "----");
        snapshot(s.window, "toolkit-focus-ring-segments@1x.png");
        // A click on the button leaves the focus where it is.
        Press(QOTabCharacter);
        ASSERT_NE(s.field->currentEditor(), nullptr);
        Click(s.window, Middle(s.button));
        EXPECT_NE(s.field->currentEditor(), nullptr);
        EXPECT_EQ(RingAround(s.window, s.field), "LRBT");
        EXPECT_EQ(RingAround(s.window, s.button), "----");
    }
    {
        // A window of one button: when the key status goes and comes back nothing else redraws,
        // and the ring follows it all the same.
        QOApp->setFullKeyboardAccessEnabled(true);
        auto window = toolkittest::MakeWindow({{100, 100}, {200, 100}});
        auto other = toolkittest::MakeWindow({{400, 100}, {200, 100}});
        QOButton* button = QOButton::buttonWithTitle_target_action(QOSTR("Go"), nullptr, QOSel());
        button->setFrame({{60, 36}, {80, 28}});
        window->contentView()->addSubview(button);
        other->orderFront(nullptr);
        window->makeKeyAndOrderFront(nullptr);
        Press(QOTabCharacter);
        ASSERT_EQ(window->firstResponder(), button);
        EXPECT_EQ(RingAround(window, button), "LRBT");
        Click(other, {100, 50});
        ASSERT_TRUE(other->isKeyWindow());
        EXPECT_EQ(RingAround(window, button), "----");
        Click(window, {10, 10});
        ASSERT_TRUE(window->isKeyWindow());
        EXPECT_EQ(RingAround(window, button), "LRBT");
        other->orderOut(nullptr);
        window->orderOut(nullptr);
    }
}

// -- Return and Escape while a field is edited.

TEST_F(ToolkitKeyboardFocus, ReturnAndEscapeInAFieldReachTheDefaultAndCancelButtons) {
    struct Case {
        const char* what;
        bool fieldHasAction;
        bool cancelButton;
        bool textView; // a multi-line text view has the focus instead of the field
        char16_t key;
        int defaults, cancels, fieldActions;
        long beeps;
    } cases[] = {
        {"Return, the field without an action", false, true, false, QOCarriageReturnCharacter, 1, 0, 0, 0},
        {"Return, the field's action takes it", true, true, false, QOCarriageReturnCharacter, 0, 0, 1, 0},
        {"Escape", false, true, false, QOEscapeCharacter, 0, 1, 0, 0},
        {"Escape with the field's action", true, true, false, QOEscapeCharacter, 0, 1, 0, 0},
        {"Escape without a cancel button", false, false, false, QOEscapeCharacter, 0, 0, 0, 1},
        {"Return in a text view", false, true, true, QOCarriageReturnCharacter, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        toolkittest::ResetApplication();
        QOAutoreleasePool inner;
        auto target = MakeObject<TKFTarget>();
        auto window = toolkittest::MakeWindow({{100, 100}, {400, 200}});
        QOView* content = window->contentView();
        QOTextField* field = QOTextField::textFieldWithString(QOSTR("name"));
        field->setFrame({{20, 150}, {200, 24}});
        if (c.fieldHasAction) {
            field->setTarget(target);
            field->setAction(QOSel("fieldAction:"));
        }
        content->addSubview(field);
        auto text = MakeView<QOTextView>({{240, 100}, {140, 80}});
        content->addSubview(text);
        QOButton* ok = QOButton::buttonWithTitle_target_action(QOSTR("OK"), target, QOSel("defaultAction:"));
        ok->setKeyEquivalent(QOSTR("\r"));
        ok->setFrame({{300, 12}, {80, 28}});
        content->addSubview(ok);
        if (c.cancelButton) {
            QOButton* cancel =
                QOButton::buttonWithTitle_target_action(QOSTR("Cancel"), target, QOSel("cancelAction:"));
            cancel->setKeyEquivalent(QOSTR("\x1b"));
            cancel->setFrame({{210, 12}, {80, 28}});
            content->addSubview(cancel);
        }
        window->makeKeyAndOrderFront(nullptr);
        Click(window, c.textView ? Middle(text) : Middle(field));
        if (c.textView) {
            ASSERT_EQ(window->firstResponder(), text.get());
        } else {
            ASSERT_NE(field->currentEditor(), nullptr);
        }
        const long beeps = QOApp->_beepCount();
        Press(c.key);
        EXPECT_EQ(target->defaults, c.defaults);
        EXPECT_EQ(target->cancels, c.cancels);
        EXPECT_EQ(target->fieldActions, c.fieldActions);
        EXPECT_EQ(QOApp->_beepCount() - beeps, c.beeps);
        if (c.textView) {
            EXPECT_EQ(text->string()->utf8(), "\n");
        }
        window->orderOut(nullptr);
    }
}

// -- The default button's look.

TEST_F(ToolkitKeyboardFocus, AButtonWhoseKeyEquivalentIsReturnDrawsAsTheDefaultButton) {
    auto window = toolkittest::MakeWindow({{100, 100}, {300, 60}});
    QOButton* plain = QOButton::buttonWithTitle_target_action(QOSTR("Cancel"), nullptr, QOSel());
    plain->setKeyEquivalent(QOSTR("\x1b"));
    plain->setFrame({{20, 16}, {120, 28}});
    window->contentView()->addSubview(plain);
    QOButton* chosen = QOButton::buttonWithTitle_target_action(QOSTR("Save"), nullptr, QOSel());
    chosen->setKeyEquivalent(QOSTR("\r"));
    chosen->setFrame({{160, 16}, {120, 28}});
    window->contentView()->addSubview(chosen);
    window->makeKeyAndOrderFront(nullptr);
    // Near the left end of each bezel, clear of the title.
    const RGBA accent = PixelAt(Picture(window), 168, 30);
    const RGBA normal = PixelAt(Picture(window), 28, 30);
    EXPECT_TRUE(IsRing(accent)) << accent << " is not the accent colour";
    EXPECT_GT(accent.b, 180) << accent;
    EXPECT_FALSE(IsRing(normal)) << normal;
    // The title of the default button is light on it: no dark pixel in the title's middle band.
    bool dark = false;
    for (double x = 190; x < 250; x += 0.5)
        for (double y = 26; y < 34; y += 0.5) {
            const RGBA p = PixelAt(Picture(window), x, y);
            dark |= p.r + p.g + p.b < 200;
        }
    EXPECT_FALSE(dark) << "dark title on the default button";
    snapshot(window, "toolkit-default-button@1x.png");
    // Disabled, it is a plain button.
    chosen->setEnabled(false);
    EXPECT_FALSE(IsRing(PixelAt(Picture(window), 168, 30)));
    window->orderOut(nullptr);
}

// -- The text of a selected row.

TEST_F(ToolkitKeyboardFocus, ASelectedRowsTextIsLightInTheKeyWindowAndDarkOtherwise) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        QOScreen::setScreens(
            QOArray::arrayWithObject(toolkittest::MakeScreen({{0, 0}, {1440, 900}}, scale, 1)));
        FocusScene s;
        // A click beside the cells selects the first row (and makes the table first responder).
        const QORect row0 = s.table->convertRect_toView(s.table->rectOfRow(0), nullptr);
        Click(s.window, {QORectGetMinX(row0) + 250, QORectGetMidY(row0)});
        ASSERT_TRUE(s.table->isRowSelected(0));
        // The brightest and darkest pixels over the name (x 4–124 of the cell) and over the
        // secondary label (124–236), against the selection's own colour.
        struct Extremes {
            int lightest = 0, darkest = 255 * 3;
        };
        auto scan = [&](double from, double to) {
            Extremes e;
            QOBitmapImageRep* picture = Picture(s.window);
            for (double x = QORectGetMinX(row0) + from; x < QORectGetMinX(row0) + to; x += 0.5)
                for (double y = QORectGetMinY(row0) + 4; y < QORectGetMaxY(row0) - 4; y += 0.5) {
                    const RGBA p = PixelAt(picture, x, y);
                    e.lightest = std::max(e.lightest, p.r + p.g + p.b);
                    e.darkest = std::min(e.darkest, p.r + p.g + p.b);
                }
            return e;
        };
        // Key: white on the blue selection (whose red and green are low), the secondary label
        // softer but light too.
        const Extremes keyName = scan(6, 122), keySize = scan(126, 234);
        EXPECT_GT(keyName.lightest, 3 * 235) << "the name is not light on the selection";
        EXPECT_GT(keySize.lightest, 3 * 140) << "the secondary label is not light on the selection";
        EXPECT_GT(keyName.darkest, 3 * 60) << "dark pixels over the emphasized selection";
        snapshot(s.window, std::string("toolkit-selected-row-key") + (scale == 1 ? "@1x.png" : "@2x.png"));

        // Another window key: the selection is grey and the text dark.
        Click(s.other, {100, 75});
        ASSERT_FALSE(s.window->isKeyWindow());
        const Extremes nameThen = scan(6, 122), sizeThen = scan(126, 234);
        EXPECT_LT(nameThen.darkest, 3 * 60) << "the name is not dark on the unemphasized selection";
        EXPECT_LT(sizeThen.darkest, 3 * 140)
            << "the secondary label is not dark on the unemphasized selection";
        snapshot(s.window,
                 std::string("toolkit-selected-row-not-key") + (scale == 1 ? "@1x.png" : "@2x.png"));
    }
}
