/*
 * Checks that observers, bindings and change announcements end exactly when the object holding
 * them ends. Small model, receiver and recorder classes supply the observable keys and count what
 * reaches them; each test registers something, changes the model or posts a notification, and
 * compares counts before and after the registration is stopped, moved or destroyed. Moves get
 * special attention, because binders and observers live in vectors that relocate them: the
 * registration must survive the move and be removed once by its last holder. Local notifications
 * are counted straight after the post, while distributed ones need the main run loop to turn
 * first.
 */
#include "Shared/Tavin/StChangeValueForKeyHelper.h"
#include "Shared/Tavin/TKeyValueBinder.h"
#include "Shared/Tavin/TKeyValueObserver.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include "Platform/Defaults/QODistributedNotificationCenter.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An observable model.
class OBModel : public QOObject {
    QO_CLASS(OBModel, QOObject)
public:
    int count() const { return fCount; }
    void setCount(int c) {
        // The assignment runs inside the announcement, so observers and bindings of "count" learn
        // of it. A plain write to fCount would change the value silently.
        QOChangeValueForKey(this, QOSTR("count"), [&] { fCount = c; });
    }
    int other() const { return fOther; }
    // A second key, so a test can show that an observer of "count" stays quiet when something else
    // changes.
    void setOther(int o) {
        QOChangeValueForKey(this, QOSTR("other"), [&] { fOther = o; });
    }
    // Changes count between the helper's announcements.
    void bumpCountWithHelper() {
        // The constructor announces the coming change and the destructor the finished one. The
        // helper therefore needs a name: an unnamed temporary would be destroyed, and the change
        // announced as done, before the increment ran.
        StChangeValueForKeyHelper helper(this, "count");
        ++fCount;
    }

private:
    int fCount = 0;
    int fOther = 0;
};
// Makes the accessors reachable by key. The names here must match the strings given to
// QOChangeValueForKey and the key paths the tests bind to and observe.
QO_DEFINE_CLASS(OBModel, QOObject)
QO_PROPERTY("count", count, setCount)
QO_PROPERTY("other", other, setOther)
QO_END_CLASS

// A view-like receiver of a binding that counts its unbinds.
class OBReceiver : public QOObject {
    QO_CLASS(OBReceiver, QOObject)
public:
    int value() const { return fValue; }
    void setValue(int v) {
        QOChangeValueForKey(this, QOSTR("value"), [&] { fValue = v; });
    }
    // Counts the call and then passes it on. Without the call to the base class the binding would
    // stay in place and the view would go on following the model.
    void unbind(const QOString* binding) override {
        ++fUnbinds;
        QOObject::unbind(binding);
    }
    int unbinds() const { return fUnbinds; }

private:
    // Starts at a value the model does not start with, so a view that never received anything can
    // be told from one that received the model's initial 0.
    int fValue = -1;
    int fUnbinds = 0;
};
QO_DEFINE_CLASS(OBReceiver, QOObject)
QO_PROPERTY("value", value, setValue)
QO_EXPOSED_BINDING("value")
QO_END_CLASS

// Records every key-value notice it hears, as "key:prior" or "key".
class OBRecorder : public QOObject {
    QO_CLASS(OBRecorder, QOObject)
public:
    void observeValueForKeyPath_ofObject_change_context(const QOString* keyPath, QOObject*,
                                                        QODictionary* change, void*) override {
        // The prior key is present only in the notice sent before a change, and only when the
        // observer asked for such notices. Its presence is what counts here, and a null dictionary
        // is taken as an ordinary notice.
        bool prior = change && change->objectForKey(QOKeyValueChangeNotificationIsPriorKey);
        heard.push_back(keyPath->utf8() + (prior ? ":prior" : ""));
    }
    std::vector<std::string> heard;
};
QO_DEFINE_CLASS(OBRecorder, QOObject)
QO_END_CLASS

// -------------------------------------------------------------------------------------------
// Binders.

TEST(TKeyValueBinder, BindsUntilUnboundAndUnbindsOnce) {
    QOAutoreleasePool pool;
    TAutoRef<OBModel*> model(new OBModel);
    TAutoRef<OBReceiver*> view(new OBReceiver);
    {
        // The inner scope makes the binder's destructor run before the last count of unbinds is
        // taken.
        TKeyValueBinder binder;
        binder.Bind(view, "value", model, "count", nullptr);
        model->setCount(4);
        EXPECT_EQ(view->value(), 4);
        binder.Unbind();
        // The model moves on to 5 while the view stays at 4, which shows the link itself is gone
        // and not merely the binder's record of it.
        model->setCount(5);
        EXPECT_EQ(view->value(), 4);
        EXPECT_EQ(view->unbinds(), 1);
    } // destroyed after Unbind: no second unbind
    EXPECT_EQ(view->unbinds(), 1);

    TKeyValueBinder idle;
    idle.Unbind(); // nothing bound: nothing happens
}

// Eight binders bind the same view. One is moved out and the other seven stay in the vector, so
// leaving the scope must unbind 7 + 1 = 8 times: a lost binding would give fewer, a binder
// unbinding after being moved from would give more.
TEST(TKeyValueBinder, MovingTransfersTheBindingAndTheOwnerRemovesIt) {
    QOAutoreleasePool pool;
    TAutoRef<OBModel*> model(new OBModel);
    TAutoRef<OBReceiver*> view(new OBReceiver);
    {
        std::vector<TKeyValueBinder> binders;
        // Several appends move the binders around inside the vector.
        for (int i = 0; i < 8; ++i)
            TKeyValueBinder::Bind(binders, view, "value", model, "count", nullptr);
        // The vector has grown several times by now and destroyed the moved-from binders it left
        // behind. A count above zero would mean one of them still held its binding.
        EXPECT_EQ(view->unbinds(), 0);
        TKeyValueBinder moved(std::move(binders.back()));
        binders.pop_back(); // the moved-from binder unbinds nothing
        EXPECT_EQ(view->unbinds(), 0);
        model->setCount(7);
        EXPECT_EQ(view->value(), 7);
    }
    // Every binder that held the binding unbound it once when its owner (the scope) ended.
    EXPECT_EQ(view->unbinds(), 8);
    model->setCount(9);
    EXPECT_EQ(view->value(), 7);
}

// -------------------------------------------------------------------------------------------
// Key-value observers.

TEST(TKeyValueObserver, CallsTheFunctionForItsKeyPathAndObjectsOnly) {
    QOAutoreleasePool pool;
    TAutoRef<OBModel*> model(new OBModel);
    TAutoRef<OBModel*> stranger(new OBModel);

    int simple = 0;
    int withChange = 0;
    int lastNew = -1;
    // Declared after the models it watches, so it is destroyed before them and can still remove
    // its registration from a living object.
    TKeyValueObserver observer;
    // The glue carries the function together with the set of objects and the key path it answers
    // for; the observer then ties the glue to one object's registration.
    auto glue = TKeyValueObserver::CreateObserver(
        [&](QODictionary* change) {
            ++withChange;
            lastNew = static_cast<QONumber*>(change->objectForKey(QOKeyValueChangeNewKey))->intValue();
        },
        {model.get()}, "count");
    // The function reads the new value from the change dictionary, so this option is required:
    // without it the entry would be absent and the function would use a null number.
    observer.StartObservingPriv(glue, model, "count", QOKeyValueObservingOptionNew);
    model->setCount(3);
    model->setOther(1);
    EXPECT_EQ(withChange, 1);
    EXPECT_EQ(lastNew, 3);

    // A glue registered on an object outside its set hands the notice on and calls nothing.
    TKeyValueObserver outsider;
    outsider.StartObservingPriv(TKeyValueObserver::CreateObserver([&] { ++simple; }, {model.get()}, "count"),
                                stranger, "count", 0);
    stranger->setCount(1);
    EXPECT_EQ(simple, 0);

    observer.StopObserving();
    model->setCount(4);
    EXPECT_EQ(withChange, 1);
    observer.StopObserving(); // stopping an empty observer does nothing
}

// CreateObserver accepts one function, so the glue is built by hand here and initialised twice.
// The second initialiser does not displace the first function, and a notice goes to the one
// without arguments.
TEST(TKeyValueObserver, AGlueWithBothFunctionsCallsOnlyTheOneWithoutArguments) {
    QOAutoreleasePool pool;
    TAutoRef<OBModel*> model(new OBModel);
    int simple = 0;
    int withChange = 0;
    TAutoRef<RV_TKeyValueObserverGlue*> glue(new RV_TKeyValueObserverGlue);
    glue->initWithFunctor_observedObjects_observedKeyPath([&] { ++simple; }, {model.get()}, "count");
    glue->initWithFunctorWithChange_observedObjects_observedKeyPath([&](QODictionary*) { ++withChange; },
                                                                    {model.get()}, "count");
    TKeyValueObserver observer;
    observer.StartObservingPriv(glue, model, "count", 0);
    model->setCount(1);
    EXPECT_EQ(simple, 1);
    EXPECT_EQ(withChange, 0);
}

// An owner that keeps its observers as fields.
struct OBOwner {
    TKeyValueObserver kvo;
    TNotificationCenterObserver note;
    std::vector<TKeyValueBinder> binders;
};

TEST(TKeyValueObserver, MovedObserversRemoveTheRegistrationOnceWithTheirOwner) {
    QOAutoreleasePool pool;
    TAutoRef<OBModel*> model(new OBModel);
    int calls = 0;
    {
        std::vector<TKeyValueObserver> observers;
        TKeyValueObserver first;
        first.StartObservingPriv(TKeyValueObserver::CreateObserver([&] { ++calls; }, {model.get()}, "count"),
                                 model, "count", 0);
        // The registration passes to the element in the vector; `first` stays alive but holds
        // nothing.
        observers.push_back(std::move(first));
        {
            TKeyValueObserver gone(std::move(first)); // moved from an empty observer: nothing
        }
        model->setCount(1);
        EXPECT_EQ(calls, 1);
        for (int i = 0; i < 6; ++i)
            observers.emplace_back(); // the registered one moves inside the vector
        model->setCount(2);
        // One call per change, even after the move within the vector: a lost registration would
        // leave 1, a doubled one would give more than 2.
        EXPECT_EQ(calls, 2);
    }
    model->setCount(3);
    EXPECT_EQ(calls, 2);

    // The observed object keeps no registration: an observer added later hears each change once.
    TAutoRef<OBRecorder*> recorder(new OBRecorder);
    model->addObserver_forKeyPath_options_context(recorder, QOSTR("count"), 0, nullptr);
    model->setCount(4);
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"count"}));
    model->removeObserver_forKeyPath(recorder, QOSTR("count"));
}

// -------------------------------------------------------------------------------------------
// Notification-centre observers.

QOString* Name(const char* text) {
    return QOString::stringWithUTF8String(text);
}

// Posts to the local centre, which calls its observers before returning; that is why the tests can
// compare counts on the next line. A null object means no sender.
void Post(const char* name, QOObject* object = nullptr) {
    QONotificationCenter::defaultCenter()->postNotificationName_object(Name(name), object);
}

TEST(TNotificationCenterObserver, DeliversByNameAndObjectUntilStopped) {
    QOAutoreleasePool pool;
    TAutoRef<OBModel*> sender(new OBModel);
    TAutoRef<OBModel*> other(new OBModel);
    int any = 0;
    int fromSender = 0;
    QOObject* lastObject = nullptr; // the notification itself ends with its post
    TNotificationCenterObserver anyObserver;
    anyObserver.StartObservingPriv(TNotificationCenterObserver::CreateObserverGlue([&] { ++any; }), "OBNote",
                                   nullptr);
    TNotificationCenterObserver senderObserver;
    senderObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue([&](QONotification* note) {
            ++fromSender;
            lastObject = note->object();
        }),
        "OBNote", sender);
    Post("OBNote", sender);
    Post("OBNote", other);
    Post("OBOther", sender);
    // The observer without a sender filter hears both "OBNote" posts but not "OBOther"; the
    // filtered one hears just the post from its own sender.
    EXPECT_EQ(any, 2);
    EXPECT_EQ(fromSender, 1);
    EXPECT_EQ(lastObject, sender.get());

    anyObserver.StopObserving();
    anyObserver.StopObserving(); // idle: nothing
    Post("OBNote", sender);
    EXPECT_EQ(any, 2);
    // Stopping one observer leaves the other on the same name running, so this count goes from 1
    // to 2 while `any` stays.
    EXPECT_EQ(fromSender, 2);
}

TEST(TNotificationCenterObserver, MoveAssignmentAndRestartEndTheOldRegistration) {
    QOAutoreleasePool pool;
    int a = 0, b = 0, c = 0;
    TNotificationCenterObserver target;
    target.StartObservingPriv(TNotificationCenterObserver::CreateObserverGlue([&] { ++a; }), "OBMove",
                              nullptr);
    TNotificationCenterObserver source;
    source.StartObservingPriv(TNotificationCenterObserver::CreateObserverGlue([&] { ++b; }), "OBMove",
                              nullptr);

    // Assigning onto an active observer ends its own registration first, so `a` hears no more.
    target = std::move(source);
    Post("OBMove");
    EXPECT_EQ(a, 0);
    // The registration that came with the move is live in its new holder and fires once, not once
    // for each of the two observers.
    EXPECT_EQ(b, 1);
    source.StopObserving(); // the moved-from observer is idle and removes nothing
    Post("OBMove");
    EXPECT_EQ(b, 2);

    // Starting again ends the active registration before making the new one.
    target.StartObservingPriv(TNotificationCenterObserver::CreateObserverGlue([&] { ++c; }), "OBMove",
                              nullptr);
    Post("OBMove");
    // b stays at 2 and c becomes 1: the restarted observer has replaced its function and does not
    // call both.
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 1);

    {
        TNotificationCenterObserver moved(std::move(target));
        Post("OBMove");
        EXPECT_EQ(c, 2);
    } // the moved-to observer ends the registration
    Post("OBMove");
    EXPECT_EQ(c, 2);
}

TEST(TNotificationCenterObserver, StartObservingAppendsAndTheOwnerEndsEverything) {
    QOAutoreleasePool pool;
    TAutoRef<OBModel*> model(new OBModel);
    TAutoRef<OBReceiver*> view(new OBReceiver);
    int notes = 0, kvo = 0;
    std::vector<TNotificationCenterObserver> observers;
    for (int i = 0; i < 5; ++i)
        StartObserving(
            observers, "OBAppend", [&] { ++notes; }, nullptr);
    StartObserving(
        observers, "OBAppend", [&](QONotification*) { ++notes; }, model);
    Post("OBAppend", model);
    // The post comes from model, so five unfiltered observers and the one filtered on model hear
    // it: 5 + 1 = 6.
    EXPECT_EQ(notes, 6);
    // Destroying the elements is what ends the registrations; none is stopped by hand.
    observers.clear();
    Post("OBAppend", model);
    EXPECT_EQ(notes, 6);

    {
        OBOwner owner;
        owner.kvo.StartObservingPriv(
            TKeyValueObserver::CreateObserver([&] { ++kvo; }, {model.get()}, "count"), model, "count", 0);
        StartObserving(
            observers, "OBAppend", [&] { ++notes; }, nullptr);
        // The registration moves into the owner, and the element popped next is idle. If popping
        // it removed the registration, the post below would leave notes at 6.
        owner.note = std::move(observers.back());
        observers.pop_back();
        TKeyValueBinder::Bind(owner.binders, view, "value", model, "count", nullptr);
        model->setCount(8);
        Post("OBAppend");
        EXPECT_EQ(kvo, 1);
        // Just one observer of this name is left, the owner's, so the count goes from 6 to 7.
        EXPECT_EQ(notes, 7);
        EXPECT_EQ(view->value(), 8);
    }
    // The owner is gone, so none of its three links may react: no observer call, no notification,
    // and the view keeps 8 while the model is at 9.
    model->setCount(9);
    Post("OBAppend");
    EXPECT_EQ(kvo, 1);
    EXPECT_EQ(notes, 7);
    EXPECT_EQ(view->value(), 8);
    EXPECT_EQ(view->unbinds(), 1);
}

TEST(TNotificationCenterObserver, DistributedObserverWithAnEmptySenderHearsAnySender) {
    QOAutoreleasePool pool;
    int any = 0, fromA = 0;
    TNotificationCenterObserver anySender;
    anySender.StartObservingPriv(TNotificationCenterObserver::CreateObserverGlue([&] { ++any; }),
                                 "OBDistributed", TString(),
                                 QONotificationSuspensionBehaviorDeliverImmediately);
    TNotificationCenterObserver onlyA;
    {
        TString sender("sender-a"); // the observer keeps its own copy of the filter
        onlyA.StartObservingPriv(TNotificationCenterObserver::CreateObserverGlue([&] { ++fromA; }),
                                 "OBDistributed", sender, QONotificationSuspensionBehaviorDeliverImmediately);
    }
    EXPECT_EQ(anySender.NotificationCenter(), QODistributedNotificationCenter::defaultCenter());
    auto* center = QODistributedNotificationCenter::defaultCenter();
    // Distributed notifications name their sender with a string, not with an object pointer.
    center->postNotificationName_object(Name("OBDistributed"), Name("sender-a"));
    center->postNotificationName_object(Name("OBDistributed"), Name("sender-b"));
    center->postNotificationName_object(Name("OBDistributed"), nullptr);
    // These notifications arrive through the run loop, so the test turns it until all three posts
    // have come in instead of checking at once.
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return any == 3; }));
    // Lets anything still queued arrive, so that a wrong second delivery to onlyA would show up in
    // the next check.
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(fromA, 1);

    onlyA.StopObserving();
    anySender.StopObserving();
    center->postNotificationName_object(Name("OBDistributed"), Name("sender-a"));
    // A marker posted afterwards arrives after the one above would have.
    bool marker = false;
    // Listens under a name of its own, so the marker cannot add to the counts being checked. It
    // has to be registered before the marker is posted.
    TNotificationCenterObserver markerObserver;
    markerObserver.StartObservingPriv(TNotificationCenterObserver::CreateObserverGlue([&] { marker = true; }),
                                      "OBDistributedMarker", TString(),
                                      QONotificationSuspensionBehaviorDeliverImmediately);
    center->postNotificationName_object(Name("OBDistributedMarker"), nullptr);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return marker; }));
    EXPECT_EQ(any, 3);
    EXPECT_EQ(fromA, 1);
}

// -------------------------------------------------------------------------------------------
// Announcement scope guard.

TEST(StChangeValueForKeyHelper, OneWillChangeThenOneDidChange) {
    QOAutoreleasePool pool;
    TAutoRef<OBModel*> model(new OBModel);
    TAutoRef<OBRecorder*> recorder(new OBRecorder);
    // The prior option turns the first announcement into a notice of its own. Without it the
    // recorder would hear one entry and the order of the two announcements could not be seen.
    model->addObserver_forKeyPath_options_context(
        recorder, QOSTR("count"), QOKeyValueObservingOptionPrior | QOKeyValueObservingOptionNew, nullptr);
    model->bumpCountWithHelper();
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"count:prior", "count"}));
    EXPECT_EQ(model->count(), 1);
    // This registration was made directly on the model, with no guard object, so it has to be
    // removed by hand before the recorder goes away.
    model->removeObserver_forKeyPath(recorder, QOSTR("count"));
}

} // namespace
