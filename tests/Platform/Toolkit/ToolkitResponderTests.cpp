// The responder chain: passing events along, trying actions with forwarding, key bindings, and
// the application's action lookup from the key window to the application's delegate.

#include "Platform/Toolkit/QOViewController.h"

#include "Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace toolkittest;

namespace {

// Links small test responders into chains, by hand or through views, windows and controllers, then
// sends events, key presses and actions and checks who received them. The classes made with
// TR_ACTOR share this log: performing "act:" appends the actor's name, so the log shows both who
// acted and in what order. Their answers flag decides whether a search stops at them or moves on.
// Other responders keep their own records of events, commands or text. The fixture empties the
// shared log before a test body runs, since entries would otherwise carry over.
std::vector<std::string> gActionLog;

// A responder that answers "act:" when `answers` is set (respondsToSelector is overridden, as
// the system's classes do for their command prefixes) and logs who performed it.
#define TR_ACTOR(Name, Base, ...)                                                                            \
    class Name : public Base __VA_ARGS__ {                                                                   \
        QO_CLASS(Name, Base)                                                                                 \
    public:                                                                                                  \
        std::string name;                                                                                    \
        bool answers = false;                                                                                \
        void act(QOObject*) { gActionLog.push_back(name); }                                                  \
        bool respondsToSelector(QOSel sel) const override {                                                  \
            if (sel == QOSel("act:")) return answers;                                                        \
            return Base::respondsToSelector(sel);                                                            \
        }                                                                                                    \
    };

// The macro pastes its extra arguments straight after "public Base". TRDelegate therefore passes
// an empty argument first, so that its expansion starts with the comma needed before "public
// QOWindowDelegate".
TR_ACTOR(TRViewBase, QOView)
TR_ACTOR(TRWindow, QOWindow)
TR_ACTOR(TRDelegate, QOObject, , public QOWindowDelegate, public QOApplicationDelegate)
TR_ACTOR(TRWindowController, QOWindowController)
TR_ACTOR(TRViewController, QOViewController)
TR_ACTOR(TRResponder, QOResponder)

// A view that may take the keyboard.
class TRView : public TRViewBase {
    QO_CLASS(TRView, TRViewBase)
public:
    // Off by default. A test that passes the view to makeFirstResponder and expects success has to
    // switch it on first.
    bool accepts = false;
    bool acceptsFirstResponder() override { return accepts; }
};

// "act:" is registered for the actor classes whatever their flag says. The respondsToSelector
// override is what hides it while answers is false, so tests can switch an actor on and off at run
// time.
QO_DEFINE_CLASS(TRViewBase, QOView)
QO_METHOD(act, "act:")
QO_END_CLASS
QO_DEFINE_CLASS(TRView, TRViewBase)
QO_END_CLASS
QO_DEFINE_CLASS(TRWindow, QOWindow)
QO_METHOD(act, "act:")
QO_END_CLASS
QO_DEFINE_CLASS(TRDelegate, QOObject)
QO_METHOD(act, "act:")
QO_ADOPTS(QOWindowDelegate)
QO_ADOPTS(QOApplicationDelegate)
QO_END_CLASS
QO_DEFINE_CLASS(TRWindowController, QOWindowController)
QO_METHOD(act, "act:")
QO_END_CLASS
QO_DEFINE_CLASS(TRViewController, QOViewController)
QO_METHOD(act, "act:")
QO_END_CLASS
QO_DEFINE_CLASS(TRResponder, QOResponder)
QO_METHOD(act, "act:")
QO_END_CLASS

// Hands "act:" to another object.
class TRForwarder : public QOResponder {
    QO_CLASS(TRForwarder, QOResponder)
public:
    // A plain pointer that holds no reference: whoever sets it must keep the object alive as long
    // as the forwarder may be asked.
    QOObject* target = nullptr;
    QOObject* forwardingTargetForSelector(QOSel sel) const override {
        // With no target set, "act:" gives null like any other selector, and the search goes on to
        // the next responder.
        return sel == QOSel("act:") ? target : nullptr;
    }
};
QO_DEFINE_CLASS(TRForwarder, QOResponder)
QO_END_CLASS

// Records the commands and text the key bindings produce.
class TRTextResponder : public QOResponder {
    QO_CLASS(TRTextResponder, QOResponder)
public:
    std::vector<std::string> got;
    // Recording the name without calling the base class keeps the command from being performed, so
    // commands that nothing here implements can still be checked.
    void doCommandBySelector(QOSel sel) override { got.push_back(sel.name()); }
    void insertText(QOObject* text) override {
        // The prefix keeps typed text apart from command names such as "cut:". The cast is
        // unchecked and relies on the key bindings passing a string.
        got.push_back("text:" + static_cast<QOString*>(text)->utf8());
    }
};
QO_DEFINE_CLASS(TRTextResponder, QOResponder)
QO_END_CLASS

// Answers one command of the key bindings.
class TRNewlineTaker : public QOResponder {
    QO_CLASS(TRNewlineTaker, QOResponder)
public:
    // This class leaves doCommandBySelector alone, so the count rises only when the toolkit's own
    // dispatch finds the registered method.
    int newlines = 0;
    void insertNewline(QOObject*) { newlines++; }
};
QO_DEFINE_CLASS(TRNewlineTaker, QOResponder)
QO_METHOD(insertNewline, "insertNewline:")
QO_END_CLASS

// Logs the events that reach it.
class TRSink : public QOResponder {
    QO_CLASS(TRSink, QOResponder)
public:
    std::vector<std::string> got;
    // The base method is not called, so the event ends here. Events without an override in this
    // class, such as mouseUp, are left to the base class.
    void mouseDown(QOEvent*) override { got.push_back("mouseDown"); }
    void scrollWheel(QOEvent*) override { got.push_back("scrollWheel"); }
};
QO_DEFINE_CLASS(TRSink, QOResponder)
QO_END_CLASS

template <class T> QOStrong<T> Make(const char* name) {
    // This only constructs and names the object. Callers that need a window, view or controller
    // run its initialiser afterwards and ignore the result, so they depend on it setting up the
    // same object in place.
    QOStrong<T> t = QOStrong<T>::Adopt(new T);
    t->name = name;
    return t;
}

class ToolkitResponder : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        gActionLog.clear();
    }
};

TEST_F(ToolkitResponder, EventsPassAlongTheChainUntilSomeoneHandlesThem) {
    QOStrong<QOResponder> first = QOStrong<QOResponder>::Adopt(new QOResponder);
    QOStrong<QOResponder> middle = QOStrong<QOResponder>::Adopt(new QOResponder);
    QOStrong<TRSink> sink = QOStrong<TRSink>::Adopt(new TRSink);
    first->setNextResponder(middle);
    middle->setNextResponder(sink);
    first->mouseDown(Mouse(QOEventTypeLeftMouseDown, QOZeroPoint, nullptr));
    first->scrollWheel(Mouse(QOEventTypeScrollWheel, QOZeroPoint, nullptr));
    first->mouseUp(Mouse(QOEventTypeLeftMouseUp, QOZeroPoint, nullptr)); // nobody: dropped
    EXPECT_EQ(sink->got, (std::vector<std::string>{"mouseDown", "scrollWheel"}));
    // The dropped mouseUp must not beep. This check has to come before the keyDown, which raises
    // the count to 1.
    EXPECT_EQ(QOApp->_beepCount(), 0);
    first->keyDown(Key(u'a')); // a key nobody takes beeps
    EXPECT_EQ(QOApp->_beepCount(), 1);
    EXPECT_TRUE(first->respondsToSelector(QOSel("mouseDown:")));
    EXPECT_TRUE(first->respondsToSelector(QOSel("validateMenuItem:")));
}

TEST_F(ToolkitResponder, TryToPerformWalksTheChainAndHonoursForwarding) {
    QOStrong<TRResponder> a = Make<TRResponder>("a");
    QOStrong<TRForwarder> forwarder = QOStrong<TRForwarder>::Adopt(new TRForwarder);
    QOStrong<TRResponder> c = Make<TRResponder>("c");
    QOStrong<TRDelegate> helper = Make<TRDelegate>("helper");
    a->setNextResponder(forwarder);
    forwarder->setNextResponder(c);
    c->answers = true;
    // Neither a, whose flag is off, nor the forwarder, which has no target yet, takes the action,
    // so it reaches c.
    EXPECT_TRUE(a->tryToPerform_with(QOSel("act:"), nullptr));
    EXPECT_EQ(gActionLog, (std::vector<std::string>{"c"}));
    helper->answers = true;
    forwarder->target = helper;
    // c still answers, but the forwarder stands before it in the chain, so its target wins. The
    // log now holds "c" and "helper", which is why only the last entry is compared.
    EXPECT_TRUE(a->tryToPerform_with(QOSel("act:"), nullptr));
    EXPECT_EQ(gActionLog.back(), "helper");
    // The lookup returns the object that will perform the action, not the forwarder that named it.
    EXPECT_EQ(QOResponderTargetForSelector(forwarder, QOSel("act:")), helper.get());
    EXPECT_FALSE(a->tryToPerform_with(QOSel("nothing:"), nullptr));
}

TEST_F(ToolkitResponder, KeyBindingsMapKeysToCommandsAndText) {
    struct Case {
        char16_t key;
        QOEventModifierFlags flags;
        const char* expected; // empty: nothing
    } cases[] = {
        {QOCarriageReturnCharacter, 0, "insertNewline:"},
        {QOEnterCharacter, 0, "insertNewline:"},
        {QOTabCharacter, 0, "insertTab:"},
        {QOTabCharacter, QOEventModifierFlagShift, "insertBacktab:"},
        {QOBackTabCharacter, QOEventModifierFlagShift, "insertBacktab:"},
        {QOEscapeCharacter, 0, "cancelOperation:"},
        {QOUpArrowFunctionKey, QOEventModifierFlagFunction, "moveUp:"},
        {QODownArrowFunctionKey, QOEventModifierFlagFunction, "moveDown:"},
        {QOLeftArrowFunctionKey, QOEventModifierFlagFunction, "moveLeft:"},
        {QORightArrowFunctionKey, QOEventModifierFlagFunction, "moveRight:"},
        {QOUpArrowFunctionKey, QOEventModifierFlagCommand, "moveToBeginningOfDocument:"},
        {QODeleteCharacter, 0, "deleteBackward:"},
        {QODeleteFunctionKey, 0, "deleteForward:"},
        {QOPageDownFunctionKey, 0, "scrollPageDown:"},
        {u'x', 0, "text:x"},
        {u'x', QOEventModifierFlagShift, "text:x"},
        {u'x', QOEventModifierFlagCommand, "cut:"},
        {u'q', QOEventModifierFlagCommand, ""},
        {u'x', QOEventModifierFlagControl, ""},
        {QOF5FunctionKey, 0, ""},
    };
    for (const Case& c : cases) {
        // Shows the key as a number, since function keys have no printable form. The four rows for
        // x all show 120.
        SCOPED_TRACE(int(c.key));
        // A fresh responder for each row starts with an empty record, so nothing carries over from
        // the row before.
        QOStrong<TRTextResponder> r = QOStrong<TRTextResponder>::Adopt(new TRTextResponder);
        r->interpretKeyEvents(QOArray::arrayWithObject(Key(c.key, c.flags)));
        // Tests the first character, which is the terminating zero for an empty string. Otherwise
        // the whole record is compared, so a key that produced a second command would fail too.
        if (*c.expected) {
            EXPECT_EQ(r->got, (std::vector<std::string>{c.expected}));
        }
        else
            EXPECT_TRUE(r->got.empty());
    }
}

TEST_F(ToolkitResponder, CommandsGoToTheFirstResponderThatAnswersThem) {
    QOStrong<QOResponder> start = QOStrong<QOResponder>::Adopt(new QOResponder);
    QOStrong<TRNewlineTaker> taker = QOStrong<TRNewlineTaker>::Adopt(new TRNewlineTaker);
    start->setNextResponder(taker);
    // Both keys go in one call: Return becomes insertNewline: and passes from start to taker,
    // while Escape finds no one and must not stop or repeat the first.
    start->interpretKeyEvents(
        QOArray::arrayWithObjects({Key(QOCarriageReturnCharacter), Key(QOEscapeCharacter)}));
    EXPECT_EQ(taker->newlines, 1);
    EXPECT_EQ(QOApp->_beepCount(), 1); // nobody answers cancelOperation:
}

// The lookup order for a null target, tried by switching answerers off one by one.
TEST_F(ToolkitResponder, ActionsWithoutATargetFollowTheWholeChain) {
    auto window = [](const char* name, QOWindowStyleMask style) {
        QOStrong<TRWindow> w = Make<TRWindow>(name);
        w->initWithContentRect_styleMask_backing_defer(QOMakeRect(0, 0, 100, 100), style,
                                                       QOBackingStoreBuffered, false);
        return w;
    };
    auto view = [](const char* name) {
        QOStrong<TRView> v = Make<TRView>(name);
        v->initWithFrame(QOMakeRect(0, 0, 10, 10));
        // Without this the makeFirstResponder assertions below would fail.
        v->accepts = true;
        return v;
    };
    QOStrong<TRWindow> mainWindow = window("main window", QOWindowStyleMaskTitled);
    // The utility style lets this window become key while the other one stays main, so the lookup
    // has two separate chains to search. The assertions on keyWindow and mainWindow confirm it.
    QOStrong<TRWindow> panel = window("key window", QOWindowStyleMaskTitled | QOWindowStyleMaskUtilityWindow);
    QOStrong<TRView> keyView = view("key view");
    QOStrong<TRView> keySuper = view("key superview");
    panel->contentView()->addSubview(keySuper);
    keySuper->addSubview(keyView);
    QOStrong<TRViewController> controller = Make<TRViewController>("view controller");
    controller->init();
    controller->setView(keyView); // between the view and its superview
    QOStrong<TRDelegate> keyDelegate = Make<TRDelegate>("key delegate");
    QOStrong<TRWindowController> keyController = Make<TRWindowController>("key window controller");
    keyController->initWithWindow(panel);
    panel->setDelegate(keyDelegate.get());
    QOStrong<TRView> mainView = view("main view");
    mainWindow->contentView()->addSubview(mainView);
    QOStrong<TRDelegate> mainDelegate = Make<TRDelegate>("main delegate");
    mainWindow->setDelegate(mainDelegate.get());
    QOStrong<TRDelegate> appDelegate = Make<TRDelegate>("application delegate");
    QOApp->setDelegate(appDelegate);

    mainWindow->makeKeyAndOrderFront(nullptr);
    // The panel is ordered front last so that it ends up as the key window.
    panel->makeKeyAndOrderFront(nullptr);
    ASSERT_EQ(QOApp->keyWindow(), panel.get());
    ASSERT_EQ(QOApp->mainWindow(), mainWindow.get());
    ASSERT_TRUE(panel->makeFirstResponder(keyView));
    ASSERT_TRUE(mainWindow->makeFirstResponder(mainView));

    // These flags pair by index with the names in order, so a change to one list needs the same
    // change in the other.
    std::vector<bool*> answerers = {&keyView->answers,    &controller->answers,  &keySuper->answers,
                                    &panel->answers,      &keyDelegate->answers, &keyController->answers,
                                    &mainView->answers,   &mainWindow->answers,  &mainDelegate->answers,
                                    &appDelegate->answers};
    const std::vector<std::string> order = {
        "key view",      "view controller",       "key superview", "key window",
        "key delegate",  "key window controller", "main view",     "main window",
        "main delegate", "application delegate"};
    for (bool* a : answerers)
        *a = true;
    for (size_t i = 0; i < order.size(); i++) {
        SCOPED_TRACE(order[i]);
        // Clearing before the lookup means the comparison below also catches a targetForAction
        // that performs the action instead of just finding its target.
        gActionLog.clear();
        EXPECT_NE(QOApp->targetForAction(QOSel("act:")), nullptr);
        EXPECT_TRUE(QOApp->sendAction_to_from(QOSel("act:"), nullptr, nullptr));
        // In the first pass all ten answer and only "key view" is logged. Its flag then goes off,
        // so the second pass must log "view controller", and so on until the application delegate
        // alone is left.
        EXPECT_EQ(gActionLog, (std::vector<std::string>{order[i]}));
        *answerers[i] = false;
    }
    EXPECT_FALSE(QOApp->sendAction_to_from(QOSel("act:"), nullptr, nullptr));
    EXPECT_EQ(QOApp->targetForAction(QOSel("act:")), nullptr);
    // The delegate is a local of this test while QOApp is not, so the link is cut before the local
    // is released.
    QOApp->setDelegate(nullptr);
}

TEST_F(ToolkitResponder, TheFirstRespondersChainRunsThroughViewControllers) {
    QOStrong<QOWindow> w = MakeWindow(QOMakeRect(0, 0, 100, 100));
    QOStrong<TRView> inner = Make<TRView>("inner");
    inner->initWithFrame(QOMakeRect(0, 0, 10, 10));
    QOStrong<TRView> outer = Make<TRView>("outer");
    outer->initWithFrame(QOMakeRect(0, 0, 50, 50));
    QOStrong<TRViewController> controller = Make<TRViewController>("controller");
    controller->init();
    // Here the controller gets its view before the view has a superview, the reverse of the
    // previous test. The controller must still end up between the two.
    controller->setView(inner);
    outer->addSubview(inner);
    w->contentView()->addSubview(outer);
    w->makeKeyAndOrderFront(nullptr);
    EXPECT_EQ(inner->nextResponder(), controller.get());
    EXPECT_EQ(controller->nextResponder(), outer.get());
    EXPECT_EQ(outer->nextResponder(), w->contentView());
    EXPECT_EQ(w->contentView()->nextResponder(), w.get());

    outer->answers = true;
    controller->answers = true;
    // The search starts at inner, whose flag is off, and meets the controller before outer, so
    // outer stays out of the log although it answers.
    EXPECT_TRUE(inner->tryToPerform_with(QOSel("act:"), nullptr));
    EXPECT_EQ(gActionLog, (std::vector<std::string>{"controller"}));
    // An explicit target that does not answer gets nothing, and nothing else does either.
    inner->answers = false;
    // The controller is next in line after inner and does answer, but an explicit target is not
    // searched past.
    EXPECT_FALSE(QOApp->sendAction_to_from(QOSel("act:"), inner, nullptr));
    EXPECT_EQ(QOApp->targetForAction_to_from(QOSel("act:"), outer, nullptr), outer.get());
}

} // namespace
