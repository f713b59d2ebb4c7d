// The small shared pieces: signpost intervals, the promise-drag reader, the scriptable window
// controller, the label view as one label, copying bindings and the case-sensitive compare.
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOLog.h"
#include "Shared/ISignpostInterval.h"
#include "Shared/TObjectBindings.h"
#include "Shared/Tavin/RV_QOLabelViewAdditions.h"
#include "Shared/Tavin/RV_TPromiseDragPasteboardReader.h"
#include "Shared/Tavin/RV_TScriptableWindowController.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace rvtabletest;

// Bindable objects: a "title" binding and a "value" binding.
class SSPBindable : public QOObject {
    QO_CLASS(SSPBindable, QOObject)
public:
    QOString* title() const { return fTitle.get(); }
    void setTitle(QOString* t) {
        // The store runs inside the change call, and the key there must match the name in the
        // QO_PROPERTY entry. An assignment outside it would change the field without announcing
        // the change under that key.
        QOChangeValueForKey(this, QOSTR("title"), [&] { fTitle = t; });
    }
    QOString* value() const { return fValue.get(); }
    void setValue(QOString* v) {
        // The binding test depends on this announcement: it calls setValue on the model and then
        // expects another object's title to have followed, with no further call in between.
        QOChangeValueForKey(this, QOSTR("value"), [&] { fValue = v; });
    }

private:
    TQORef<QOString> fTitle, fValue;
};
QO_DEFINE_CLASS(SSPBindable, QOObject)
QO_PROPERTY("title", title, setTitle)
QO_PROPERTY("value", value, setValue)
QO_EXPOSED_BINDING("title")
QO_EXPOSED_BINDING("value")
QO_END_CLASS

// A named interval as the thumbnail queue's: the name and the mutex around begin and end.
class SSPInterval : public ISignpostInterval {
public:
    // The name "load" is given to the base and repeated in both lambdas below. Keep the three
    // alike, so that a begin and its end belong to the same interval.
    explicit SSPInterval(QOLogRef log) : ISignpostInterval(log, "load") {}
    void Begin(QOSignpostID id) {
        std::lock_guard hold(fMutex);
        // BeginPriv runs under the mutex and decides whether the lambda is called at all: for id 0
        // or a disabled log the test sees no record. The lambda copies the id and takes the log as
        // its argument, so it needs nothing else from the object.
        BeginPriv(id, [id](QOLogRef log) { QOSignpostIntervalBegin(log, id, "load"); });
    }
    void End(QOSignpostID id) {
        std::lock_guard hold(fMutex);
        EndPriv(id, [id](QOLogRef log) { QOSignpostIntervalEnd(log, id, "load"); });
    }
};

class SSPWindowController : public RV_TScriptableWindowController {
    QO_CLASS(SSPWindowController, RV_TScriptableWindowController)
public:
    int tearDowns = 0;
    void aboutToTearDown() override {
        // MarkTornDown answers true when the controller was already marked, so the count rises on
        // the first call and a repeated call leaves before it.
        if (MarkTornDown(this)) return;
        ++tearDowns;
    }
};
QO_DEFINE_CLASS(SSPWindowController, RV_TScriptableWindowController)
QO_END_CLASS

namespace {

TEST(SmallSharedPieces, SignpostIntervalsSkipTheNullIdAndDisabledLogs) {
    QOLogRef log = QOLogCreate("com.rovan.tests", "intervals");
    std::vector<QOLogRecord> records;
    // The sink holds a reference to the local vector, so it has to be removed before this function
    // returns.
    QOLogSetSinkForTesting([&](const QOLogRecord& r) { records.push_back(r); });
    SSPInterval interval(log);
    interval.Begin(0);
    EXPECT_FALSE(interval.IsOpen(0));
    QOSignpostSetEnabled(log, false);
    int object = 0;
    // The id is made while the log is disabled and serves again after enabling, so the two Begin
    // calls with it differ only in the log's state.
    const QOSignpostID id = interval.MakeSignpostID(&object);
    interval.Begin(id);
    EXPECT_FALSE(interval.IsOpen(id));
    EXPECT_TRUE(records.empty());
    QOSignpostSetEnabled(log, true);
    interval.Begin(id);
    EXPECT_TRUE(interval.IsOpen(id));
    interval.End(id);
    EXPECT_FALSE(interval.IsOpen(id));
    // The sink goes before the ASSERT below, because a failed ASSERT returns at once and would
    // leave the sink with a reference to a dead vector.
    QOLogSetSinkForTesting({});
    // Two records are the begin and the end of the one interval that opened. The Begin with id 0
    // and the one on the disabled log add none.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].signpostType, QOSignpostType::IntervalBegin);
    EXPECT_EQ(records[1].signpostID, id);
    // A null pointer gets a fresh id of its own.
    EXPECT_NE(interval.MakeSignpostID(nullptr), kQOSignpostIDNull);
    // Two null pointers give two different ids, so a caller without an object must keep the id it
    // got for Begin and pass that same one to End.
    EXPECT_NE(interval.MakeSignpostID(nullptr), interval.MakeSignpostID(nullptr));
}

TEST(SmallSharedPieces, ThePromiseReaderReadsOnlyThePromisedContentType) {
    QOAutoreleasePool pool;
    const QOPasteboardReadingClass* reading =
        QOPasteboardReadingClass::Of(RV_TPromiseDragPasteboardReader::Class());
    ASSERT_NE(reading, nullptr);
    QOArray* types = reading->readableTypesForPasteboard(QOPasteboard::generalPasteboard());
    ASSERT_EQ(types->count(), 1u);
    EXPECT_TRUE(static_cast<QOString*>(types->objectAtIndex(0))
                    ->isEqualToString(QOSTR("com.meridane.pasteboard.promised-file-content-type")));
    EXPECT_EQ(reading->readingOptionsForType_pasteboard(QOPasteboardTypeFilePromiseContent, nullptr),
              QOPasteboardReadingAsData);
    // The class is a reader, yet a type outside its readable list still makes nothing.
    EXPECT_EQ(QOPasteboardReadingClass::newObjectOfClass(RV_TPromiseDragPasteboardReader::Class(), nullptr,
                                                         QOPasteboardTypeURL),
              nullptr);
    // The object comes back owned by the caller and no holder takes it here, hence the release by
    // hand below.
    QOObject* reader = QOPasteboardReadingClass::newObjectOfClass(
        RV_TPromiseDragPasteboardReader::Class(), nullptr, QOPasteboardTypeFilePromiseContent);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->isKindOfClass(RV_TPromiseDragPasteboardReader::Class()));
    reader->release();
    // A class that is no reader makes nothing.
    EXPECT_EQ(QOPasteboardReadingClass::newObjectOfClass(SSPBindable::Class(), nullptr,
                                                         QOPasteboardTypeFilePromiseContent),
              nullptr);
}

TEST(SmallSharedPieces, LabelBitsReadAsOneLabel) {
    QOAutoreleasePool pool;
    auto view = MakeView<QOLabelView>(QOMakeRect(0, 0, 100, 20));
    EXPECT_EQ(numPartsRE_RV(view.get()), 8);
    struct Case {
        uint64_t bits;
        long expected;
    };
    // A value reads as a label when exactly one bit within the parts is set: 1 << 2 is 4 and gives
    // label 2, while 4 | 32 has two bits and gives kQONotFound. With eight parts the usable bits
    // are 0 to 7, so bit 9 counts as no label.
    for (const Case& c : {Case{1u << 2, 2}, Case{(1u << 2) | (1u << 5), kQONotFound}, Case{0, kQONotFound},
                          Case{1u << 9, kQONotFound} /* beyond the parts */}) {
        setDiskLabelValuesRE_RV(view.get(), c.bits);
        EXPECT_EQ(labelValueRE_RV(view.get()), c.expected) << c.bits;
    }
    // All eight bits are set first, so the next check shows that setting label 3 replaces the old
    // bits (leaving 8) and does not add to them.
    setDiskLabelValuesRE_RV(view.get(), 0xFF);
    setLabelValueRE_RV(view.get(), 3);
    EXPECT_EQ(diskLabelValuesRE_RV(view.get()), 1u << 3);
    setLabelValueRE_RV(view.get(), -4); // no bit holds it: nothing changes
    EXPECT_EQ(diskLabelValuesRE_RV(view.get()), 1u << 3);
    // kQONotFound clears the bits, unlike -4 above, which leaves them alone.
    setLabelValueRE_RV(view.get(), kQONotFound);
    EXPECT_EQ(diskLabelValuesRE_RV(view.get()), 0u);
    // With no parts there is no valid label, so setting 1 still reads back as kQONotFound.
    view->labelViewCell()->setNumberOfParts(0);
    setLabelValueRE_RV(view.get(), 1);
    EXPECT_EQ(labelValueRE_RV(view.get()), kQONotFound);
}

TEST(SmallSharedPieces, ClosingTheWindowTearsTheControllerDownOnce) {
    QOAutoreleasePool pool;
    auto window = MakeWindow(QOMakeRect(100, 100, 200, 100));
    // The holder keeps its own reference to the window, so closing must not release one as well.
    window->setReleasedWhenClosed(false);
    auto controller = AdoptQORef(
        static_cast<SSPWindowController*>((new SSPWindowController)->initWithWindow(window.get())));
    // Being the delegate is what lets the close reach the controller; the test itself makes no
    // tear-down call before the first count.
    window->setDelegate(controller.get());
    window->close();
    EXPECT_EQ(controller->tearDowns, 1);
    controller->aboutToTearDown();
    EXPECT_EQ(controller->tearDowns, 1);
    EXPECT_TRUE(controller->isTornDown());
    EXPECT_TRUE(controller->respondsToSelector(QOSel("windowDidEndMove:")));
    // The controller is declared after the window and so is destroyed first. Clearing the delegate
    // here keeps the window from pointing at it by then.
    window->setDelegate(nullptr);
}

TEST(SmallSharedPieces, OnlyBoundBindingsAreCopied) {
    QOAutoreleasePool pool;
    auto model = MakeObject<SSPBindable>();
    auto source = MakeObject<SSPBindable>();
    auto target = MakeObject<SSPBindable>();
    // Only "title" is bound, and to a key of another name, so the copy has to carry the model and
    // the key path along with the binding's name.
    source->bind_toObject_withKeyPath_options(QOSTR("title"), model.get(), QOSTR("value"), nullptr);
    SetObjectBindingsFromObject(target.get(), source.get());
    EXPECT_NE(target->infoForBinding(QOSTR("title")), nullptr);
    EXPECT_EQ(target->infoForBinding(QOSTR("value")), nullptr);
    // The change is made on the model after the copying, so a target that had merely received the
    // current title would fail here.
    model->setValue(Str("followed"));
    ASSERT_NE(target->title(), nullptr);
    EXPECT_EQ(target->title()->utf8(), "followed");
    // Both bindings are undone while the model they refer to is still alive.
    source->unbind(QOSTR("title"));
    target->unbind(QOSTR("title"));
}

TEST(SmallSharedPieces, CaseSensitiveCompareAnswersTheSign) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // "file2" before "file10" means digits compare as numbers: 2 < 10, where character by
    // character '2' > '1' would give 1. "a" before "A" is also the reverse of the code point
    // order, 97 against 65.
    for (const Case& c : {Case{"a", "a", 0}, Case{"a", "b", -1}, Case{"b", "a", 1}, Case{"a", "A", -1},
                          Case{"file2", "file10", -1}}) {
        EXPECT_EQ(CaseSensitiveSystemLocaleCompare(TString(c.a), TString(c.b)), c.expected)
            << c.a << " " << c.b;
    }
}

} // namespace
