/*
 * Tests when a view controller configures its view, which button a key press clicks, what
 * tear-down does and how menus and a platform query are answered. Small controller subclasses
 * count the hooks they receive, and the tests compare the counts after views are loaded, replaced
 * or removed. Loading tests register a builder by name, and that builder fills a record with what
 * was configured while it ran. Shortcut tests build a tree of buttons that report to one shared
 * target. Autorelease pools bound the object lifetimes, so the order of pools, references and weak
 * locks matters.
 */
#include "Shared/Tavin/RV_TViewController.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TMarkTornDown.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// -- Fixtures.

// Records each configureView with the view it configured, and each awakeFromNib.
class RVTestConfiguredController : public RV_TViewController {
    QO_CLASS(RVTestConfiguredController, RV_TViewController)
public:
    // The tests expect exactly 1 whether the controller was made from a nib name or from a coder,
    // so neither initialiser may skip the hook or run it twice.
    int initCommons = 0;
    std::vector<QOView*> configured;
    int awakes = 0;
    // Stays -1 until awakeFromNib runs, which tells "never woken" from "woken with nothing
    // configured yet", where it becomes 0.
    int configuredAtAwake = -1;
    // When set, loadView builds a view in code (a controller without a builder).
    bool buildsOwnView = false;

    void initCommon() override { ++initCommons; }
    // Calls the base first, then reads the view with viewNoLoad, so that recording it cannot start
    // a load from inside the configuration.
    void configureView() override {
        RV_TViewController::configureView();
        configured.push_back(viewNoLoad());
    }
    // Takes the count before calling the base, because a decoded controller is configured by the
    // time the base call returns. Read afterwards, the count for such a child would be 1 and would
    // hide that nothing was configured before.
    void awakeFromNib() override {
        ++awakes;
        configuredAtAwake = static_cast<int>(configured.size());
        RV_TViewController::awakeFromNib();
    }
    // The new view starts with one reference of its own. The controller holds the view after
    // setView, so the local reference is released; kept, it would let the view outlive the
    // controller.
    void loadView() override {
        if (!buildsOwnView) return RV_TViewController::loadView();
        QOView* view = (new RV_TView)->initWithFrame(QOMakeRect(0, 0, 10, 10));
        setView(view);
        view->release();
    }
};
QO_DEFINE_CLASS(RVTestConfiguredController, RV_TViewController)
QO_END_CLASS

// A controller with a tear-down body.
class RVTestTearableController : public RV_TViewController, public TMarkTornDown {
    QO_CLASS(RVTestTearableController, RV_TViewController)
public:
    int bodies = 0;
    bool isTornDown() const override { return fTornDown; }
    void setTornDown(bool tornDown) override { fTornDown = tornDown; }
    // MarkTornDown answers true when the mark was already set, so what follows it runs on the
    // first call only: after two tear-downs bodies is 1.
    void aboutToTearDown() override {
        if (MarkTornDown(this)) return;
        ++bodies;
    }

private:
    bool fTornDown = false;
};
// Registering the selector is what lets tear-down find this body at run time.
// RVTestConfiguredController registers none, which gives the other case for the tear-down tests.
QO_DEFINE_CLASS(RVTestTearableController, RV_TViewController)
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_ADOPTS(TMarkTornDown)
QO_END_CLASS

// The target of the buttons: records which button was clicked.
class RVTestClickTarget : public QOObject {
    QO_CLASS(RVTestClickTarget, QOObject)
public:
    std::vector<std::string> clicks;
    // The sender is cast without a check, so only buttons may use this action. A missing title is
    // recorded as an empty string, since a std::string must not be built from a null pointer.
    void clicked(QOObject* sender) {
        QOString* title = static_cast<QOButton*>(sender)->title();
        clicks.push_back(title ? title->UTF8String() : "");
    }
};
QO_DEFINE_CLASS(RVTestClickTarget, QOObject)
QO_METHOD(clicked, "clicked:")
QO_END_CLASS

template <class T> TAutoRef<T*> MakeController(const char* nibName = nullptr) {
    // Without a name the initialiser receives a null string, which is how the tests ask for a
    // controller that no builder serves. The TAutoRef takes over the reference made by new, so
    // callers release nothing.
    return TAutoRef<T*>(static_cast<T*>(
        (new T)->initWithNibName(nibName ? QOString::stringWithUTF8String(nibName) : nullptr)));
}

// A button with its title, target and action; it is given a cell of its own kind when the control
// was made without one, so that its title and key equivalent are kept.
QOButton* MakeButton(const char* title, QOObject* target) {
    QOButton* button = static_cast<QOButton*>((new QOButton)->initWithFrame(QOMakeRect(0, 0, 80, 20)));
    if (!button->cell()) {
        QOButtonCell* cell = (new QOButtonCell)->init();
        button->setCell(cell);
        cell->release();
    }
    button->setTitle(QOString::stringWithUTF8String(title));
    button->setTarget(target);
    button->setAction(QOSel("clicked:"));
    // The result belongs to the current autorelease pool. A caller needs a pool in place and must
    // add the button to a view, or take a reference, before that pool drains.
    return Autorelease(button);
}

TAutoRef<QOView*> MakeView() {
    return TAutoRef<QOView*>((new QOView)->initWithFrame(QOMakeRect(0, 0, 100, 100)));
}

// -- Configure once.

// A builder in place of an interface file: a view and a child controller, both made through
// their decoding initialisers; the child gets its view from the builder too.
struct BuilderRecord {
    // -1 means that the builder never ran, while 0 means that it ran and found nothing configured.
    int ownerConfiguredAtSetView = -1;
    // A strong reference, so the test can still examine the child when the array returned by the
    // builder has gone.
    TQORef<RVTestConfiguredController> child;
    int childConfiguredAtSetView = -1;
};

constexpr const char* kBuilderName = "TavinViewTestBuilder";

class TavinViewController : public ::testing::Test {
protected:
    void SetUp() override {
        // The builder captures the fixture, so it must not stay registered after it; TearDown
        // removes it before the members are destroyed. The owner is cast without a check, so only
        // an RVTestConfiguredController may load under this name.
        QONibBuilderRegistry::Register(kBuilderName, [this](QOObject* owner, QOBundle*) -> QOArray* {
            auto* controller = static_cast<RVTestConfiguredController*>(owner);
            QOCoder* coder = QOCoder::coderWithDictionary(nullptr);
            TAutoRef<RV_TView*> view(static_cast<RV_TView*>((new RV_TView)->initWithCoder(coder)));
            TAutoRef<RVTestConfiguredController*> child(static_cast<RVTestConfiguredController*>(
                (new RVTestConfiguredController)->initWithCoder(coder)));
            TAutoRef<RV_TView*> childView(static_cast<RV_TView*>((new RV_TView)->initWithCoder(coder)));
            // The child receives its view before its awakeFromNib, while objects may still be
            // unconnected, so the count read next has to be 0. The owner is measured the same way
            // after its own setView.
            child->setView(childView);
            fRecord.childConfiguredAtSetView = static_cast<int>(child->configured.size());
            view->addSubview(childView);
            controller->setView(view);
            fRecord.ownerConfiguredAtSetView = static_cast<int>(controller->configured.size());
            fRecord.child = child.get();
            // The array carries the objects made by this load. The child's awakeFromNib, and with
            // it the child's configuration, is expected only after this return.
            return QOArray::arrayWithObjects({view.get(), child.get(), childView.get()});
        });
    }
    void TearDown() override { QONibBuilderRegistry::Unregister(kBuilderName); }

    // Declared before fRecord and therefore destroyed after it, so a pool is still in place when
    // the record lets go of the child.
    QOAutoreleasePool fPool;
    BuilderRecord fRecord;
};

TEST_F(TavinViewController, EachLoadingPathConfiguresOnceAfterTheViewExists) {
    struct Case {
        const char* what;
        std::function<TAutoRef<RVTestConfiguredController*>()> make;
        bool hasView;
    } cases[] = {
        {"builder", [] { return MakeController<RVTestConfiguredController>(kBuilderName); }, true},
        {"code-built view",
         [] {
             auto c = MakeController<RVTestConfiguredController>();
             c->buildsOwnView = true;
             return c;
         },
         true},
        {"empty nib name without a view of its own",
         [] { return MakeController<RVTestConfiguredController>(); }, false},
    };
    // viewNoLoad must be null before the first view() call, which shows that making a controller
    // loads nothing. The second view() call must not configure again: the count stays 1 where a
    // view was loaded and 0 where none could be made.
    for (const Case& c : cases) {
        auto controller = c.make();
        EXPECT_EQ(controller->initCommons, 1) << c.what;
        EXPECT_EQ(controller->viewNoLoad(), nullptr) << c.what;
        QOView* view = controller->view();
        EXPECT_EQ(view != nullptr, c.hasView) << c.what;
        EXPECT_EQ(controller->configured.size(), c.hasView ? 1u : 0u) << c.what;
        if (c.hasView) {
            EXPECT_EQ(controller->configured[0], view) << c.what;
        }
        controller->view();
        EXPECT_EQ(controller->configured.size(), c.hasView ? 1u : 0u) << c.what << ", asked again";
    }
}

TEST_F(TavinViewController, BuilderObjectsAreConnectedBeforeAnythingIsConfigured) {
    auto controller = MakeController<RVTestConfiguredController>(kBuilderName);
    controller->view();
    // The owner: not at setView, not at its own awakeFromNib, but once loading is over.
    EXPECT_EQ(fRecord.ownerConfiguredAtSetView, 0);
    // The owner is not in the builder's array, yet it must be woken too, and exactly once.
    EXPECT_EQ(controller->awakes, 1);
    EXPECT_EQ(controller->configuredAtAwake, 0);
    EXPECT_EQ(controller->configured.size(), 1u);

    // The decoded child: not at setView, once at its awakeFromNib.
    ASSERT_NE(fRecord.child.get(), nullptr);
    RVTestConfiguredController* child = fRecord.child;
    EXPECT_EQ(child->initCommons, 1);
    EXPECT_EQ(fRecord.childConfiguredAtSetView, 0);
    EXPECT_EQ(child->awakes, 1);
    EXPECT_EQ(child->configured.size(), 1u);
    EXPECT_EQ(child->configured[0], child->viewNoLoad());
    // After its awakeFromNib the child configures a new view at setView.
    auto another = MakeView();
    child->setView(another);
    EXPECT_EQ(child->configured.size(), 2u);
}

TEST_F(TavinViewController, SettingViewsConfiguresOnlyNewViews) {
    auto controller = MakeController<RVTestConfiguredController>();
    auto first = MakeView();
    auto second = MakeView();
    struct Step {
        const char* what;
        QOView* view;
        size_t configuredAfter;
    } steps[] = {
        {"a first view", first, 1},
        {"the same view again", first, 1},
        {"a different view", second, 2},
        {"nil", nullptr, 2},
        {"the earlier view after nil", second, 3},
    };
    // The steps share one controller, so their order matters. A view counts as new when it differs
    // from the current one: the counts run 1, 1, 2, 2, 3. The first view is configured again at
    // the end because nil had replaced the current view, so having been configured earlier does
    // not exempt it.
    for (const Step& s : steps) {
        controller->setView(s.view);
        EXPECT_EQ(controller->configured.size(), s.configuredAfter) << s.what;
        EXPECT_EQ(controller->viewNoLoad(), s.view) << s.what;
    }
    EXPECT_EQ(controller->configured.back(), second.get());
}

// -- Keyboard shortcuts.

struct ButtonSpec {
    const char* title;
    // An empty key with a mask of 0 gives a button no key equivalent, so only its title can match.
    const char* key = "";
    QOEventModifierFlags mask = 0;
    bool nested = false; // inside a plain container view
};

class TavinViewShortcuts : public ::testing::Test {
protected:
    QOAutoreleasePool fPool;
    TAutoRef<RVTestClickTarget*> fTarget{static_cast<RVTestClickTarget*>((new RVTestClickTarget)->init())};

    // Builds the tree in code and hands it over with setView, so no loading is involved.
    // MakeButton leaves its reference to the pool, and the view a button is added to keeps it from
    // then on.
    TAutoRef<RVTestConfiguredController*> ControllerWith(const std::vector<ButtonSpec>& buttons) {
        auto controller = MakeController<RVTestConfiguredController>();
        auto root = MakeView();
        auto container = MakeView();
        root->addSubview(container);
        for (const ButtonSpec& b : buttons) {
            QOButton* button = MakeButton(b.title, fTarget);
            button->setKeyEquivalent(QOString::stringWithUTF8String(b.key));
            button->setKeyEquivalentModifierMask(b.mask);
            (b.nested ? container.get() : root.get())->addSubview(button);
        }
        controller->setView(root);
        return controller;
    }

    // Both character strings get the same text and the key code is 0 throughout, so two events
    // differ only in their characters and modifier flags.
    static QOEvent* Key(const char* characters, QOEventModifierFlags flags) {
        QOString* text = QOString::stringWithUTF8String(characters);
        return QOEvent::
            keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
                QOEventTypeKeyDown, QOZeroPoint, flags, 0, 0, nullptr, text, text, false, 0);
    }
};

constexpr QOEventModifierFlags kShift = QOEventModifierFlagShift, kControl = QOEventModifierFlagControl,
                               kOption = QOEventModifierFlagOption, kCommand = QOEventModifierFlagCommand;

TEST_F(TavinViewShortcuts, KeysClickTheOneButtonTheyDesignate) {
    struct Case {
        const char* characters;
        QOEventModifierFlags flags;
        const char* clicked; // null: none, and the answer is false
    } cases[] = {
        {".", kCommand, "Cancel"},
        {"c", kControl, "Cancel"},
        {"\033", 0, "Cancel"},
        {"\033", kShift, nullptr}, // Escape with another modifier is no shortcut
        {".", 0, nullptr},         // a plain "." looks for a title instead
        {"d", 0, "Delete"},
        {"d", kCommand, "Delete"},
        {"d", kShift, nullptr},
        {"d", kOption, nullptr},
        {"d", kCommand | kShift, nullptr},
        {"o", 0, "Open"},  // nested deeper in the tree
        {"D", 0, nullptr}, // the key is not lower-cased, titles are
        {"x", 0, nullptr},
        {"\xC3\xA9", 0, nullptr}, // above 127
        {"", 0, nullptr},
        // Caps Lock and the numeric-pad flag do not count.
        {"d", QOEventModifierFlagCapsLock | QOEventModifierFlagNumericPad, "Delete"},
    };
    // The last title is "Été" in UTF-8. It is there for the "é" case above: the letter would match
    // the lower-cased title if characters above 127 were accepted. The first title's button also
    // carries Escape as its key, so the cancel keys can find it.
    auto controller =
        ControllerWith({{"Cancel", "\033"}, {"Delete"}, {"Open", "", 0, true}, {"\xC3\x89t\xC3\xA9"}});
    for (const Case& c : cases) {
        // The target outlives the single case, so clicks left from the previous key would be
        // counted again.
        fTarget->clicks.clear();
        const bool answered = controller->applyExtraKeyboardShortcuts(Key(c.characters, c.flags));
        EXPECT_EQ(answered, c.clicked != nullptr) << "\"" << c.characters << "\" flags " << c.flags;
        // Comparing the whole list catches a second click or a wrong button as well as a missing
        // click.
        EXPECT_EQ(fTarget->clicks,
                  c.clicked ? std::vector<std::string>{c.clicked} : std::vector<std::string>{})
            << "\"" << c.characters << "\" flags " << c.flags;
    }
}

// A key must lead to exactly one button. Command-. and Escape both stand for cancel, so with
// "Stop" on Command-. and "Cancel" on Escape either key finds two buttons and clicks none. With
// Shift added to the mask of "Stop" that button no longer counts, while the Option mask on the
// Escape button does not exclude it, which leaves "Cancel" alone. Likewise "d" finds both "Delete"
// and "duplicate" and answers false.
TEST_F(TavinViewShortcuts, TwoMatchingButtonsMeanNoClick) {
    struct Case {
        const char* what;
        std::vector<ButtonSpec> buttons;
        const char* characters;
        QOEventModifierFlags flags;
        const char* clicked;
    } cases[] = {
        {"Command-. and Escape buttons",
         {{"Stop", ".", kCommand}, {"Cancel", "\033"}},
         ".",
         kCommand,
         nullptr},
        {"one of them nested", {{"Stop", ".", kCommand, true}, {"Cancel", "\033"}}, "\033", 0, nullptr},
        {"Command-. with another modifier is no cancel",
         {{"Stop", ".", kCommand | kShift}, {"Cancel", "\033", kOption}},
         ".",
         kCommand,
         "Cancel"},
        {"two titles with the letter", {{"Delete"}, {"duplicate", "", 0, true}}, "d", 0, nullptr},
        {"no button at all", {}, "d", 0, nullptr},
    };
    for (const Case& c : cases) {
        auto controller = ControllerWith(c.buttons);
        fTarget->clicks.clear();
        EXPECT_EQ(controller->applyExtraKeyboardShortcuts(Key(c.characters, c.flags)), c.clicked != nullptr)
            << c.what;
        EXPECT_EQ(fTarget->clicks,
                  c.clicked ? std::vector<std::string>{c.clicked} : std::vector<std::string>{})
            << c.what;
    }
}

// EachButton answers true here whether or not a button matched, so the result has to be read from
// found. The letter "i" would pick "Inner" if the walk went below a button; found stays null
// instead and can be reused for "o".
TEST_F(TavinViewShortcuts, ButtonsInsideButtonsAreNotVisited) {
    auto root = MakeView();
    QOButton* outer = MakeButton("Outer", nullptr);
    QOButton* inner = MakeButton("Inner", nullptr);
    outer->addSubview(inner);
    root->addSubview(outer);
    TQORef<QOButton> found;
    EXPECT_TRUE(EachButton(root, MatchTitleLetter(u'i'), found));
    EXPECT_EQ(found.get(), nullptr);
    EXPECT_TRUE(EachButton(root, MatchTitleLetter(u'o'), found));
    EXPECT_EQ(found.get(), outer);
}

// -- Tear-down.

TEST(TavinViewTearDown, RunsTheBodyOnceAndTakesTheViewOutOfTheHierarchy) {
    QOAutoreleasePool pool;
    auto superview = MakeView();
    auto controller = MakeController<RVTestTearableController>();
    auto view = MakeView();
    controller->setView(view);
    superview->addSubview(view);
    // Taken before the tear-down, while the controller can still be locked.
    TQOWeakPtr<RVTestTearableController> weak(controller.get());

    TearDownViewController(controller);
    TearDownViewController(controller);
    EXPECT_EQ(controller->bodies, 1);
    EXPECT_TRUE(controller->isTornDown());
    EXPECT_EQ(view->superview(), nullptr);
    // The local reference still keeps the controller alive, so the null answer comes from the
    // torn-down mark and not from the object's end.
    EXPECT_EQ(weak.Lock(), nullptr);

    // Both functions must accept a null controller and do nothing.
    TearDownViewController(nullptr);
    AboutToTearDownViewController(nullptr);
}

TEST(TavinViewTearDown, NeitherLoadsAViewNorNeedsATearDownBody) {
    QOAutoreleasePool pool;
    auto plain = MakeController<RVTestConfiguredController>();
    // This controller could build a view if asked, so a null viewNoLoad after the tear-down shows
    // that nothing asked for one.
    plain->buildsOwnView = true;
    TearDownViewController(plain);
    EXPECT_EQ(plain->viewNoLoad(), nullptr);

    auto superview = MakeView();
    plain->view();
    superview->addSubview(plain->viewNoLoad());
    TearDownViewController(plain); // answers no aboutToTearDown: the view still leaves
    EXPECT_EQ(plain->viewNoLoad()->superview(), nullptr);
}

// -- Menus and platform queries.

TEST(TavinViewMenus, AnOpenMenuKeepsItsDelegateControllerAlive) {
    // Lives outside the block, so it can show whether the controller outlasts both its local
    // reference and its first pool.
    TQOWeakPtr<RVTestConfiguredController> weak;
    {
        QOAutoreleasePool pool;
        auto controller = MakeController<RVTestConfiguredController>();
        weak = TQOWeakPtr<RVTestConfiguredController>(controller.get());
        EXPECT_TRUE(controller->respondsToSelector(QOSel("menuWillOpen:")));
        EXPECT_TRUE(controller->respondsToSelector(QOSel("menuDidClose:")));
        // Goes through the selector, as a menu would reach its delegate. The cast gives the null
        // argument an object type.
        controller->performSelector_withObject(QOSel("menuWillOpen:"), static_cast<QOObject*>(nullptr));
    }
    QOAutoreleasePool pool;
    // The lock leaves a reference with the outer pool, so the controller stays valid through both
    // closes even after the open menu's hold has been given up.
    RVTestConfiguredController* alive = weak.Lock();
    ASSERT_NE(alive, nullptr);
    {
        QOAutoreleasePool inner;
        alive->menuDidClose(nullptr);
        // A second close without an open hands nothing back.
        alive->menuDidClose(nullptr);
    }
    // The pointer is dropped first because the drain is expected to destroy the controller. Only
    // then can the weak pointer answer null, which shows that closing the menu released the hold
    // taken on opening.
    alive = nullptr;
    pool.drain();
    EXPECT_EQ(weak.Lock(), nullptr);
}

TEST(TavinViewMenus, AnswersThePlatformFeatureQuery) {
    QOAutoreleasePool pool;
    auto controller = MakeController<RVTestConfiguredController>();
    ASSERT_TRUE(controller->respondsToSelector(QOSel("_viewControllerSupports10_10Features")));
    EXPECT_TRUE(controller->performSelector(QOSel("_viewControllerSupports10_10Features")).asBool());
}

} // namespace
