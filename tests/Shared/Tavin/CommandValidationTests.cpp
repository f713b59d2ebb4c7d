// Command validation against a target and along a responder chain, under the managed policy, and
// the menu items and title rules the controllers share.
#include "../PreferenceStoreTestSupport.h"

#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOResponder.h"
#include "Shared/TRef.h"
#include "Shared/TUIPolicyManager.h"
#include "Shared/Tavin/RV_TCommandValidation.h"
#include "Shared/Tavin/RV_TMenuItem.h"
#include "Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using rvtabletest::Str;

// A responder that answers cmdOpen: with the validator validateOpen:, cmdEject: without a
// validator, and records what it is sent.
class CVTarget : public QOResponder {
    QO_CLASS(CVTarget, QOResponder)
public:
    bool openAllowed = true;
    std::vector<std::string> performed;
    std::vector<QOObject*> validatedItems;
    std::vector<QOObject*> senders;

    void cmdOpen(QOObject* sender) {
        performed.push_back("cmdOpen:");
        senders.push_back(sender);
    }
    // What a key item carried when it was asked about (it lives only for the validation).
    std::vector<std::pair<std::string, long>> keyItems;
    bool validateOpen(QOObject* item) {
        validatedItems.push_back(item);
        if (auto* key = qo_cast<RV_TCommandKeyValidatedItem>(item))
            keyItems.emplace_back(key->action().name(), key->tag());
        return openAllowed;
    }
    void cmdEject(QOObject* sender) {
        performed.push_back("cmdEject:");
        senders.push_back(sender);
    }
};
QO_DEFINE_CLASS(CVTarget, QOResponder)
QO_METHOD(cmdOpen, "cmdOpen:")
QO_METHOD(validateOpen, "validateOpen:")
QO_METHOD(cmdEject, "cmdEject:")
QO_END_CLASS

// A responder with a menu-item validator of its own.
class CVMenuValidator : public QOResponder {
    QO_CLASS(CVMenuValidator, QOResponder)
public:
    bool answer = true;
    int validations = 0;
    std::vector<QOObject*> senders;
    bool validateMenuItem(QOMenuItem*) override {
        ++validations;
        return answer;
    }
    void cmdOpen(QOObject* sender) { senders.push_back(sender); }
};
QO_DEFINE_CLASS(CVMenuValidator, QOResponder)
QO_METHOD(cmdOpen, "cmdOpen:")
QO_END_CLASS

// A target that answers the action but whose try-to-perform finds nobody to perform it.
class CVNobodyPerforms : public QOResponder {
    QO_CLASS(CVNobodyPerforms, QOResponder)
public:
    int tries = 0;
    void cmdOpen(QOObject*) {}
    bool tryToPerform_with(QOSel, QOObject*) override {
        ++tries;
        return false;
    }
};
QO_DEFINE_CLASS(CVNobodyPerforms, QOResponder)
QO_METHOD(cmdOpen, "cmdOpen:")
QO_END_CLASS

// A validation class whose own rule refuses everything: the operations sent to it must use it.
class CVRefusingValidationClass : public RV_TCommandValidationClass {
public:
    using RV_TCommandValidationClass::RV_TCommandValidationClass;
    bool validateUserInterfaceItem_forTarget(QOValidatedUserInterfaceItem*, QOObject*) const override {
        return false;
    }
};
class CVRefusingValidation : public RV_TCommandValidation {
    QO_CLASS(CVRefusingValidation, RV_TCommandValidation)
};
QO_DEFINE_CLASS_META(CVRefusingValidation, RV_TCommandValidation, CVRefusingValidationClass,
                     ::qo_detail::InheritTypeID)
QO_END_CLASS

class CommandValidationTest : public rovantest::prefs::ManagedPolicyFixture {
protected:
    // Locks the eject commands through the managed layer.
    void ProhibitEject(bool prohibit) {
        WriteManagedBooleans({{"ProhibitEject", prohibit}});
        TUIPolicyManager::GetPolicyManager().Synchronize();
    }
    static TQORef<QOMenuItem> Item(const char* title, const char* action) {
        return AdoptQORef(
            (new QOMenuItem)->initWithTitle_action_keyEquivalent(Str(title), QOSel(action), nullptr));
    }
};

TEST(CommandValidatorNames, FollowTheCmdPrefixAndUpperCaseRule) {
    struct Case {
        const char* action;
        const char* validator;
    };
    const Case cases[] = {
        {"cmdOpen:", "validateOpen:"},
        {"selectAll:", "validateSelectAll:"},
        {"cmd:", "validate:"},
        {"cmd", "validate"},
        {"cmdopen:", "validateopen:"},                      // the rest after "cmd" is kept as it is
        {"Cmdx:", "validateCmdx:"},                         // the prefix is case-sensitive
        {"\xc3\xa9tiquette:", "validate\xc3\xa9tiquette:"}, // only ASCII letters change
        {"9lives:", "validate9lives:"},
        {"", "validate"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ValidatorForCommand(QOSel(c.action)).name(), c.validator) << c.action;
}

TEST_F(CommandValidationTest, TargetValidatorAndPolicyDecideTogether) {
    struct Case {
        const char* action;
        bool openAllowed;
        bool ejectProhibited;
        bool enabled;
    };
    const Case cases[] = {
        {"cmdOpen:", true, false, true},      {"cmdOpen:", false, false, false}, // the validator refuses
        {"cmdEject:", true, false, true},     // no validator: enabled by the target
        {"cmdEject:", true, true, false},     // ... unless the policy locks it
        {"cmdRename:", true, false, false},   // the target does not answer the action
        {"cmdEjectAll:", true, false, false}, // locked or not, unanswered is disabled
    };
    TQORef<CVTarget> target = rvtabletest::MakeObject<CVTarget>();
    for (const Case& c : cases) {
        ProhibitEject(c.ejectProhibited);
        target->openAllowed = c.openAllowed;
        TQORef<QOMenuItem> item = Item("Item", c.action);
        EXPECT_EQ(RV_TCommandValidation::validateUserInterfaceItem_forTarget(item.get(), target.get()),
                  c.enabled)
            << c.action << " eject prohibited " << c.ejectProhibited;
        EXPECT_EQ(RV_TCommandValidation::validateCommand_forTarget(QOSel(c.action), target.get()), c.enabled)
            << c.action;
    }
    EXPECT_FALSE(RV_TCommandValidation::validateCommand_forTarget(QOSel("cmdOpen:"), nullptr));
}

TEST_F(CommandValidationTest, ValidatorHearsTheItemAndKeyCommandsCarryTagZero) {
    TQORef<CVTarget> target = rvtabletest::MakeObject<CVTarget>();
    TQORef<QOMenuItem> item = Item("Open", "cmdOpen:");
    item->_setIgnoresKeyRepeat(false);
    EXPECT_TRUE(RV_TCommandValidation::validateMenuItem_forTarget(item.get(), target.get()));
    ASSERT_EQ(target->validatedItems.size(), 1u);
    EXPECT_EQ(target->validatedItems[0], item.get());
    EXPECT_TRUE(item->_ignoresKeyRepeat()); // menu validation stops key repeats firing the item

    EXPECT_TRUE(RV_TCommandValidation::validateCommand_forTarget(QOSel("cmdOpen:"), target.get()));
    EXPECT_EQ(target->validatedItems.size(), 2u);
    EXPECT_EQ(target->keyItems, (std::vector<std::pair<std::string, long>>{{"cmdOpen:", 0}}));
}

TEST_F(CommandValidationTest, OperationsGoToTheReceivingClass) {
    TQORef<CVTarget> target = rvtabletest::MakeObject<CVTarget>();
    const RV_TCommandValidationClass* refusing =
        RV_TCommandValidationClass::Of(CVRefusingValidation::Class());
    ASSERT_NE(refusing, nullptr);
    TQORef<QOMenuItem> item = Item("Open", "cmdOpen:");
    EXPECT_FALSE(refusing->validateMenuItem_forTarget(item.get(), target.get()));
    EXPECT_FALSE(refusing->validateCommand_forTarget(QOSel("cmdOpen:"), target.get()));
    EXPECT_FALSE(refusing->performIfValidated_target(QOSel("cmdOpen:"), target.get()));
    EXPECT_TRUE(target->performed.empty());
    EXPECT_TRUE(RV_TCommandValidation::validateMenuItem_forTarget(item.get(), target.get()));
}

TEST_F(CommandValidationTest, PerformIfValidated) {
    TQORef<CVTarget> target = rvtabletest::MakeObject<CVTarget>();
    EXPECT_TRUE(RV_TCommandValidation::performIfValidated_target(QOSel("cmdOpen:"), target.get()));
    EXPECT_EQ(target->performed, std::vector<std::string>{"cmdOpen:"});
    ASSERT_EQ(target->senders.size(), 1u);
    EXPECT_EQ(target->senders[0], nullptr);

    target->openAllowed = false;
    EXPECT_FALSE(RV_TCommandValidation::performIfValidated_target(QOSel("cmdOpen:"), target.get()));
    ProhibitEject(true);
    EXPECT_FALSE(RV_TCommandValidation::performIfValidated_target(QOSel("cmdEject:"), target.get()));
    EXPECT_EQ(target->performed.size(), 1u); // a locked command never runs

    // Validated, yet nobody ends up performing it: still true.
    TQORef<CVNobodyPerforms> nobody = rvtabletest::MakeObject<CVNobodyPerforms>();
    EXPECT_TRUE(RV_TCommandValidation::performIfValidated_target(QOSel("cmdOpen:"), nobody.get()));
    EXPECT_EQ(nobody->tries, 1);
}

TEST_F(CommandValidationTest, ResponderChainValidationOfOneItem) {
    // start (answers nothing of interest) -> skipped (validates but lacks the action) -> decider.
    TQORef<QOResponder> start = rvtabletest::MakeObject<QOResponder>();
    TQORef<CVTarget> lacksValidator = rvtabletest::MakeObject<CVTarget>();
    TQORef<CVMenuValidator> decider = rvtabletest::MakeObject<CVMenuValidator>();
    TQORef<CVMenuValidator> after = rvtabletest::MakeObject<CVMenuValidator>();
    start->setNextResponder(decider.get());
    decider->setNextResponder(after.get());
    TQORef<QOMenuItem> open = Item("Open", "cmdOpen:");

    EXPECT_FALSE(ValidateMenuItem(open.get(), nullptr));
    for (bool answer : {true, false}) {
        decider->answer = answer;
        after->answer = !answer;
        EXPECT_EQ(ValidateMenuItem(open.get(), start.get()), answer);
        EXPECT_EQ(ValidateAndPerformMenuItem(open.get(), start.get()), answer);
    }
    EXPECT_EQ(after->validations, 0);
    // Performed once (when the answer was true), with the starting responder as sender.
    ASSERT_EQ(decider->senders.size(), 1u);
    EXPECT_EQ(decider->senders[0], start.get());

    // The chain ends before any responder answers the action.
    TQORef<QOMenuItem> rename = Item("Rename", "cmdRename:");
    EXPECT_FALSE(ValidateMenuItem(rename.get(), start.get()));
    EXPECT_FALSE(ValidateAndPerformMenuItem(rename.get(), start.get()));

    // A responder answering the action decides through its own validateMenuItem:, here the
    // platform's default (true), whatever its action validator would say.
    lacksValidator->openAllowed = false;
    EXPECT_TRUE(ValidateAndPerformMenuItem(open.get(), lacksValidator.get()));
    EXPECT_EQ(lacksValidator->performed, std::vector<std::string>{"cmdOpen:"});
}

TEST(RVMenuItem, RunsItsFunctionObjectAndAsksItsValidator) {
    int runs = 0;
    bool allow = true;
    RV_TMenuItem* seen = nullptr;
    TQORef<RV_TMenuItem> item = AdoptQORef((new RV_TMenuItem)
                                               ->initWithTitle_keyEquivalent_actionToInvoke_validator(
                                                   Str("Run"), Str("r"), [&runs] { ++runs; },
                                                   [&](RV_TMenuItem* asked) {
                                                       seen = asked;
                                                       return allow;
                                                   }));
    EXPECT_EQ(item->action(), QOSel("invokeGlue:"));
    EXPECT_EQ(item->target(), item.get());

    // Chosen through a menu: the platform sends the action to the item itself.
    TQORef<QOMenu> menu = AdoptQORef((new QOMenu)->initWithTitle(Str("M")));
    menu->addItem(item.get());
    menu->update();
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(seen, item.get());
    menu->performActionForItemAtIndex(0);
    EXPECT_EQ(runs, 1);

    allow = false;
    menu->update();
    EXPECT_FALSE(item->isEnabled());
    // Anything that is not one of these items reaches the validator as none.
    EXPECT_FALSE(item->validateUserInterfaceItem(QONull::null()));
    EXPECT_EQ(seen, nullptr);

    // Without a validator the item is always enabled; without an action choosing it does nothing.
    TQORef<RV_TMenuItem> bare = AdoptQORef(
        (new RV_TMenuItem)->initWithTitle_keyEquivalent_actionToInvoke(Str("Bare"), nullptr, nullptr));
    EXPECT_TRUE(bare->validateUserInterfaceItem(bare.get()));
    bare->invokeGlue(nullptr);
    bare->setAction(QOSel("other:"));
    bare->setActionToInvoke([&runs] { runs += 10; });
    EXPECT_EQ(bare->action(), QOSel("invokeGlue:"));
    EXPECT_EQ(bare->target(), bare.get());
    bare->invokeGlue(nullptr);
    EXPECT_EQ(runs, 11);
}

TEST(RVMenuItem, HiddenItemKeepsItsKeyEquivalent) {
    int runs = 0;
    TQORef<RV_TMenuItem> item = AdoptQORef(
        (new RV_TMenuItem)->initWithTitle_keyEquivalent_actionToInvoke(Str("Go"), Str("g"), [&runs] {
            ++runs;
        }));
    item->setAllowsKeyEquivalentWhenHidden(false);
    TQORef<QOMenu> menu = AdoptQORef((new QOMenu)->initWithTitle(Str("M")));
    menu->addItem(item.get());
    HideMenuItemButAllowKeyEquivalent(item.get());
    EXPECT_TRUE(item->isHidden());
    QOString* g = Str("g");
    QOEvent* key = QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOZeroPoint, QOEventModifierFlagCommand, 0, 0, nullptr, g, g, false, 0);
    EXPECT_TRUE(menu->performKeyEquivalent(key));
    EXPECT_EQ(runs, 1);
}

// -- Long and short titles.

class LongAndShortTitles : public ::testing::Test {
protected:
    void SetUp() override {
        StartUpdatingMenu();
        fParent =
            AdoptQORef((new QOMenuItem)->initWithTitle_action_keyEquivalent(Str("View"), QOSel(), nullptr));
        fSubmenu = AdoptQORef((new QOMenu)->initWithTitle(Str("View")));
        for (int i = 0; i < 4; ++i) {
            TQORef<QOMenuItem> item = AdoptQORef(
                (new QOMenuItem)->initWithTitle_action_keyEquivalent(Str("x"), QOSel("cmdOpen:"), nullptr));
            fSubmenu->addItem(item.get());
        }
        fParent->setSubmenu(fSubmenu.get());
    }
    void TearDown() override { StartUpdatingMenu(); }

    QOMenuItem* At(long i) const { return fSubmenu->itemAtIndex(i); }
    void Set(long i) { SetLongAndShortTitle(At(i), Long(i), Short(i)); }
    static TString Long(long i) { return TString(("Long title " + std::to_string(i)).c_str()); }
    static TString Short(long i) { return TString(("Short " + std::to_string(i)).c_str()); }
    // What the item shows: its attributed title's text when it has one, else its title.
    static std::string Shown(QOMenuItem* item) {
        QOString* shown = item->attributedTitle() ? item->attributedTitle()->string() : item->title();
        return shown->utf8();
    }
    std::vector<std::string> ShownAll() const {
        std::vector<std::string> all;
        for (long i = 0; i < 3; ++i)
            all.push_back(Shown(At(i)));
        return all;
    }

    TQORef<QOMenuItem> fParent;
    TQORef<QOMenu> fSubmenu;
};

TEST_F(LongAndShortTitles, OnlyTheTopmostShowsItsLongTitle) {
    for (long i = 0; i < 3; ++i)
        Set(i);
    EXPECT_EQ(ShownAll(), (std::vector<std::string>{"Long title 0", "Short 1", "Short 2"}));
    for (long i = 0; i < 3; ++i)
        EXPECT_EQ(std::string(At(i)->accessibilityDescription()->UTF8String()), std::string(Long(i).c_str()))
            << i;
    // The long title carries the menu's font.
    ASSERT_NE(At(0)->attributedTitle(), nullptr);
    EXPECT_EQ(At(0)->attributedTitle()->attribute_atIndex_effectiveRange(QOFontAttributeName, 0, nullptr),
              fSubmenu->font());

    // Updating again without starting over keeps the holder.
    Set(0);
    Set(2);
    EXPECT_EQ(ShownAll(), (std::vector<std::string>{"Long title 0", "Short 1", "Short 2"}));
}

TEST_F(LongAndShortTitles, AHigherItemTakesTheLongTitleOver) {
    Set(2);
    Set(1);
    EXPECT_EQ(ShownAll(), (std::vector<std::string>{"x", "Long title 1", "Short 2"}));
    EXPECT_EQ(At(2)->attributedTitle(), nullptr);
    Set(0);
    EXPECT_EQ(ShownAll(), (std::vector<std::string>{"Long title 0", "Short 1", "Short 2"}));
}

TEST_F(LongAndShortTitles, AlternatesEqualTitlesAndChangedMenus) {
    Set(0);
    // An alternate item with Option always shows its long title, and leaves the holder alone.
    At(1)->setAlternate(true);
    At(1)->setKeyEquivalentModifierMask(QOEventModifierFlagCommand | QOEventModifierFlagOption);
    Set(1);
    Set(2);
    EXPECT_EQ(ShownAll(), (std::vector<std::string>{"Long title 0", "Long title 1", "Short 2"}));
    // An alternate with Command alone follows the rule.
    At(1)->setKeyEquivalentModifierMask(QOEventModifierFlagCommand);
    Set(1);
    EXPECT_EQ(Shown(At(1)), "Short 1");

    // Equal titles clear an attributed title and still describe the item.
    SetLongAndShortTitle(At(0), TString("Same"), TString("Same"));
    EXPECT_EQ(At(0)->attributedTitle(), nullptr);
    EXPECT_EQ(Shown(At(0)), "Same");
    EXPECT_STREQ(At(0)->accessibilityDescription()->UTF8String(), "Same");

    // A changed item count starts the state afresh: the next item asked takes the long title.
    TQORef<QOMenuItem> extra = AdoptQORef(
        (new QOMenuItem)->initWithTitle_action_keyEquivalent(Str("e"), QOSel("cmdOpen:"), nullptr));
    fSubmenu->addItem(extra.get());
    Set(2);
    EXPECT_EQ(Shown(At(2)), "Long title 2");
}

TEST_F(LongAndShortTitles, ItemsWithoutParentItem) {
    std::vector<TQORef<QOMenuItem>> loose;
    for (int i = 0; i < 3; ++i)
        loose.push_back(AdoptQORef(
            (new QOMenuItem)->initWithTitle_action_keyEquivalent(Str("x"), QOSel("cmdOpen:"), nullptr)));
    for (int i = 0; i < 3; ++i)
        SetLongAndShortTitle(loose[i].get(), Long(i), Short(i));
    EXPECT_EQ(Shown(loose[0].get()), "Long title 0");
    EXPECT_EQ(Shown(loose[1].get()), "Short 1");
    EXPECT_EQ(Shown(loose[2].get()), "Short 2");
    StartUpdatingMenu();
    SetLongAndShortTitle(loose[2].get(), Long(2), Short(2));
    EXPECT_EQ(Shown(loose[2].get()), "Long title 2");
}

} // namespace
