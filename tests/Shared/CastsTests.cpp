#include "Shared/Casts.h"

#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "SharedTestObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Stand-ins for the toolkit's window and panel classes. The private local panel classes do not
// descend from the public ones.
class RVTestWindow : public QOObject {
    QO_CLASS(RVTestWindow, QOObject)
};
class QOSavePanel : public RVTestWindow {
    QO_CLASS(QOSavePanel, RVTestWindow)
};
class QOOpenPanel : public QOSavePanel {
    QO_CLASS(QOOpenPanel, QOSavePanel)
};
class QOLocalSavePanel : public RVTestWindow {
    QO_CLASS(QOLocalSavePanel, RVTestWindow)
};
class RVTestLocalSavePanelSub : public QOLocalSavePanel {
    QO_CLASS(RVTestLocalSavePanelSub, QOLocalSavePanel)
};
class QOLocalOpenPanel : public RVTestWindow {
    QO_CLASS(QOLocalOpenPanel, RVTestWindow)
};

QO_DEFINE_CLASS(RVTestWindow, QOObject)
QO_END_CLASS
QO_DEFINE_CLASS(QOSavePanel, RVTestWindow)
QO_END_CLASS
QO_DEFINE_CLASS(QOOpenPanel, QOSavePanel)
QO_END_CLASS
QO_DEFINE_CLASS(QOLocalSavePanel, RVTestWindow)
QO_END_CLASS
QO_DEFINE_CLASS(RVTestLocalSavePanelSub, QOLocalSavePanel)
QO_END_CLASS
QO_DEFINE_CLASS(QOLocalOpenPanel, RVTestWindow)
QO_END_CLASS

// A class of an optional library: its class object appears (and goes) at run time, and the
// casts look it up by name at every call.
QOClass* OptionalKitClass() {
    static QOClass* const sClass =
        new QOClass("RVTestOptionalKitThing", QOObject::Class(), nullptr, kKFTypeIDObject);
    return sClass;
}
class RVTestOptionalKitThing : public QOObject {
public:
    QOClass* qoClass() const override { return OptionalKitClass(); }
};

} // namespace

template <> struct qo_cast_target<RVTestOptionalKitThing> {
    using result_type = RVTestOptionalKitThing;
    static QOClass* Class() { return QOClass::Lookup("RVTestOptionalKitThing"); }
};

namespace {

template <class T> T* Make() {
    return static_cast<T*>((new T)->init());
}

QOObject* Placeholder() {
    return QONull::null();
}

TEST(Casts, QoCastTestsTheClassAndTreatsThePlaceholderAsAPlainObject) {
    RVTestCountedSub* sub = Make<RVTestCountedSub>();
    RVTestOther* other = Make<RVTestOther>();
    QOObject* asObject = sub;

    EXPECT_EQ(qo_cast<RVTestCounted>(asObject), sub);
    EXPECT_EQ(qo_cast<RVTestCountedSub>(asObject), sub);
    EXPECT_EQ(qo_cast<QOObject>(asObject), sub);
    EXPECT_EQ(qo_cast<RVTestCounted>(static_cast<QOObject*>(other)), nullptr);
    EXPECT_EQ(qo_cast<RVTestCounted>(static_cast<QOObject*>(nullptr)), nullptr);
    EXPECT_EQ(qo_cast<RVTestCounted>(nullptr), nullptr);

    // The placeholder fails every class test except the root's, where it is answered itself.
    EXPECT_EQ(qo_cast<QOObject>(Placeholder()), Placeholder());
    EXPECT_EQ(qo_cast<RVTestCounted>(Placeholder()), nullptr);
    EXPECT_EQ(qo_cast<QOString>(Placeholder()), nullptr);

    // A protocol-qualified root type tests only the root class.
    EXPECT_EQ(qo_cast<TQOObjectWith<RVTestGreeter>>(static_cast<QOObject*>(other)), other);
    // Generic collections test only the collection class, never the elements.
    QOAutoreleasePool pool;
    QOArray* numbers = QOArray::arrayWithObjects({QONumber::numberWithInt(1), QONumber::numberWithInt(2)});
    EXPECT_EQ(qo_cast<QOArray>(static_cast<QOObject*>(numbers)), numbers);

    sub->release();
    other->release();
}

TEST(Casts, StaticQoCastOnlyFiltersThePlaceholder) {
    RVTestOther* other = Make<RVTestOther>();
    QOObject* asObject = other;
    EXPECT_EQ(static_qo_cast<RVTestCounted>(static_cast<QOObject*>(nullptr)), nullptr);
    EXPECT_EQ(static_qo_cast<RVTestCounted>(nullptr), nullptr);
    EXPECT_EQ(static_qo_cast<RVTestCounted>(Placeholder()), nullptr);
    EXPECT_EQ(static_qo_cast<QOObject>(Placeholder()), nullptr);
    // No class test: an unrelated object comes back unchanged.
    EXPECT_EQ(static_cast<void*>(static_qo_cast<RVTestCounted>(asObject)), static_cast<void*>(other));
    other->release();
}

TEST(Casts, ProtocolTargetsConvertThroughTheAdoptionTable) {
    RVTestGreeterImpl* impl = Make<RVTestGreeterImpl>();
    RVTestOther* other = Make<RVTestOther>();
    RVTestGreeter* greeter = static_qo_cast<RVTestGreeter>(static_cast<QOObject*>(impl));
    ASSERT_NE(greeter, nullptr);
    EXPECT_EQ(greeter->greet(), 42);
    // Back from the interface to the class.
    EXPECT_EQ(qo_cast<RVTestGreeterImpl>(greeter), impl);
    EXPECT_EQ(static_qo_cast<RVTestGreeterImpl>(greeter), impl);
    // A non-adopter gives null, never an invalid pointer.
    EXPECT_EQ(static_qo_cast<RVTestGreeter>(static_cast<QOObject*>(other)), nullptr);
    impl->release();
    other->release();
}

TEST(Casts, HolderOverloadsReadTheHeldObjectAndLeaveItsCount) {
    RVTestCountedSub* sub = Make<RVTestCountedSub>();
    TQORef<QOObject> held(sub);
    EXPECT_EQ(sub->retainCount(), 2);
    EXPECT_EQ(qo_cast<RVTestCounted>(held), sub);
    EXPECT_EQ(static_qo_cast<RVTestCounted>(held), sub);
    EXPECT_EQ(qo_cast<RVTestOther>(held), nullptr);
    EXPECT_EQ(sub->retainCount(), 2);
    EXPECT_EQ(held.get(), sub);

    TQORef<QOObject> placeholder(Placeholder());
    EXPECT_EQ(static_qo_cast<QOObject>(placeholder), nullptr);
    EXPECT_EQ(qo_cast<QOObject>(placeholder), Placeholder());
    held = nullptr;
    sub->release();
}

TEST(Casts, PanelRuleCountsThePrivateLocalPanelClasses) {
    QOAutoreleasePool pool;
    TAutoRef<QOObject*, ObjectRetainReleasePolicy<QOObject*>> localSave(Make<QOLocalSavePanel>());
    TAutoRef<QOObject*, ObjectRetainReleasePolicy<QOObject*>> localSaveSub(Make<RVTestLocalSavePanelSub>());
    TAutoRef<QOObject*, ObjectRetainReleasePolicy<QOObject*>> localOpen(Make<QOLocalOpenPanel>());
    TAutoRef<QOObject*, ObjectRetainReleasePolicy<QOObject*>> openPanel(Make<QOOpenPanel>());
    TAutoRef<QOObject*, ObjectRetainReleasePolicy<QOObject*>> window(Make<RVTestWindow>());

    struct Case {
        const char* what;
        QOObject* object;
        bool isSavePanel;
        bool isOpenPanel;
    };
    const Case cases[] = {
        {"private save panel", localSave.get(), true, false},
        {"subclass of the private save panel", localSaveSub.get(), true, false},
        {"private open panel", localOpen.get(), false, true},
        {"public open panel (a save panel subclass)", openPanel.get(), true, true},
        {"plain window", window.get(), false, false},
        {"placeholder", Placeholder(), false, false},
        {"null", nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(qo_cast<QOSavePanel>(c.object) != nullptr, c.isSavePanel);
        EXPECT_EQ(qo_cast<QOOpenPanel>(c.object) != nullptr, c.isOpenPanel);
        EXPECT_EQ(IsKindOfClass(c.object, QOSavePanel::Class()), c.isSavePanel);
        EXPECT_EQ(IsKindOfClass(c.object, QOOpenPanel::Class()), c.isOpenPanel);
    }
    // The rule belongs to the panel classes only.
    EXPECT_FALSE(IsKindOfClass(localSave.get(), QOLocalOpenPanel::Class()));
    EXPECT_FALSE(IsKindOfClass(localSave.get(), nullptr));
}

// The private class is looked up once per process: run in a fresh process where it is missing
// at the first test and appears afterwards.
void MissingPrivateOpenPanelIsRememberedAsMissing() {
    QOObject* localOpen = Make<QOLocalOpenPanel>();
    QOClass::Unregister(QOLocalOpenPanel::Class());
    bool missingFails = qo_cast<QOOpenPanel>(localOpen) == nullptr;
    QOClass::Register(QOLocalOpenPanel::Class());
    bool notLookedUpAgain = qo_cast<QOOpenPanel>(localOpen) == nullptr;
    localOpen->release();
    std::exit(missingFails && notLookedUpAgain ? 0 : 1);
}

TEST(Casts, MissingPrivatePanelClassIsLookedUpOnlyOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(MissingPrivateOpenPanelIsRememberedAsMissing(), testing::ExitedWithCode(0), "");
}

// Casts on many threads while other classes come and go (each change moves the registry's
// generation, so the public panel classes are looked up again): every answer stays the same.
TEST(Casts, TsanPanelRuleWhileTheClassRegistryChanges) {
    QOObject* localOpen = Make<QOLocalOpenPanel>();
    QOObject* window = Make<RVTestWindow>();
    ASSERT_EQ(qo_cast<QOOpenPanel>(localOpen), localOpen);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                if (qo_cast<QOOpenPanel>(localOpen) != localOpen) wrong.fetch_add(1);
                if (qo_cast<QOOpenPanel>(window) || qo_cast<QOSavePanel>(localOpen)) wrong.fetch_add(1);
            }
        });
    for (int i = 0; i < 500; ++i) {
        QOClass::Unregister(RVTestWindow::Class());
        QOClass::Register(RVTestWindow::Class());
    }
    stop = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    window->release();
    localOpen->release();
}

TEST(Casts, OptionalLibraryClassIsLookedUpAtEveryCall) {
    auto* thing = new RVTestOptionalKitThing;
    QOObject* asObject = thing;
    EXPECT_EQ(qo_cast<RVTestOptionalKitThing>(asObject), nullptr);
    QOClass::Register(OptionalKitClass());
    EXPECT_EQ(qo_cast<RVTestOptionalKitThing>(asObject), thing);
    QOClass::Unregister(OptionalKitClass());
    EXPECT_EQ(qo_cast<RVTestOptionalKitThing>(asObject), nullptr);
    thing->release();
}

TEST(Casts, CfCastComparesTypeIDsAndRejectsThePlaceholder) {
    QOAutoreleasePool pool;
    KFTypeRef string = KFSTR("text");
    KFTypeRef mutableString = QOObjectOf(KFStringCreateMutable(0))->autorelease();
    KFTypeRef number = QONumber::numberWithInt(3);
    KFTypeRef boolean = kKFBooleanTrue;

    EXPECT_EQ(cf_cast<KFStringRef>(string), string);
    EXPECT_EQ(cf_cast<KFStringRef>(mutableString), mutableString);
    EXPECT_EQ(cf_cast<KFStringRef>(number), nullptr);
    EXPECT_EQ(cf_cast<KFNumberRef>(number), number);
    // Booleans keep a type id of their own.
    EXPECT_EQ(cf_cast<KFNumberRef>(boolean), nullptr);
    EXPECT_EQ(cf_cast<KFBooleanRef>(boolean), boolean);
    EXPECT_EQ(cf_cast<KFStringRef>(nullptr), nullptr);

    // The placeholder is a valid core object, yet no target accepts it.
    KFTypeRef null = kKFNull;
    EXPECT_EQ(cf_cast<KFStringRef>(null), nullptr);
    EXPECT_EQ(cf_cast<KFNumberRef>(null), nullptr);
    EXPECT_EQ(cf_cast<KFBooleanRef>(null), nullptr);
    EXPECT_EQ(cf_cast<KFDataRef>(null), nullptr);
    EXPECT_EQ(cf_cast<KFURLRef>(null), nullptr);
    EXPECT_EQ(cf_cast<KFDateRef>(null), nullptr);
    EXPECT_EQ(cf_cast<KFArrayRef>(null), nullptr);
    EXPECT_EQ(cf_cast<KFDictionaryRef>(null), nullptr);
    EXPECT_EQ(cf_cast<KFNullRef>(null), nullptr);
}

TEST(Casts, StaticCfCastOnlyFiltersThePlaceholder) {
    QOAutoreleasePool pool;
    KFTypeRef number = QONumber::numberWithInt(3);
    // No test: a number typed as a string comes back unchanged.
    EXPECT_EQ(static_cast<KFTypeRef>(static_cf_cast<KFStringRef>(number)), number);
    EXPECT_EQ(static_cf_cast<KFTypeRef>(number), number);
    EXPECT_EQ(static_cf_cast<KFStringRef>(kKFNull), nullptr);
    EXPECT_EQ(static_cf_cast<KFTypeRef>(kKFNull), nullptr);
    EXPECT_EQ(static_cf_cast<KFTypeRef>(nullptr), nullptr);
}

TEST(Casts, StaticQoCastTransferMovesOwnershipToTheResult) {
    EXPECT_EQ(static_qo_cast_transfer<QOError>(static_cast<KFErrorRef>(nullptr)), nullptr);

    KFErrorRef error = KFErrorCreate(kKFErrorDomainPOSIX, 2, nullptr);
    ASSERT_NE(error, nullptr);
    QOError* object = static_qo_cast_transfer<QOError>(error);
    EXPECT_EQ(object, error);
    EXPECT_EQ(object->retainCount(), 1); // the caller's one reference, now through the result
    object->release();

    // The placeholder becomes null (it is immortal, so its release is not observable).
    EXPECT_EQ(static_qo_cast_transfer<QOObject>(static_cast<KFTypeRef>(kKFNull)), nullptr);
    EXPECT_EQ(static_qo_cast_transfer<QOError>(static_cast<KFTypeRef>(kKFNull)), nullptr);
}

} // namespace
