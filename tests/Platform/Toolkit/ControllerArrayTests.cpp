// The object and array controllers: arrangement, selection, announcements, bindings, replacing
// rows, and controllers made from interface files.
#include "ControllerTestSupport.h"

#include "Platform/Toolkit/QOArrayController.h"
#include "Platform/Toolkit/QOCoder.h"

#include <gtest/gtest.h>

using namespace controllertest;

namespace controllertest {

// A data source made through its class object, as a table controller makes the one it names.
class CTDataSource : public QOArrayController {
    QO_CLASS(CTDataSource, QOArrayController)
public:
    // Counts runs of initWithContent. It is static and outlives a single test, so a test that
    // checks it sets it to 0 first.
    static inline int sInits = 0;
    CTDataSource* initWithContent(QOObject* content) override {
        ++sInits;
        // A null content becomes an empty mutable array before the base class sees it, so a source
        // made with nothing can take rows in place.
        if (!content) content = QOMutableArray::mutableArray();
        QOArrayController::initWithContent(content);
        setAutomaticallyRearrangesObjects(true);
        return this;
    }
};
// Registers the class under its name, which is what lets QOClass::Lookup("CTDataSource") find it
// in the last test.
QO_DEFINE_CLASS(CTDataSource, QOArrayController)
QO_END_CLASS

} // namespace controllertest

namespace {

// Adopt takes over the reference that new created, so the caller owns the controller and need not
// release it. A null content is allowed and gives a controller without rows.
QOStrong<QOArrayController> Controller(QOObject* content) {
    return QOStrong<QOArrayController>::Adopt((new QOArrayController)->initWithContent(content));
}

TEST(QOObjectController, HoldsOneContentObjectAndAnnouncesIt) {
    QOAutoreleasePool pool;
    QOStrong<CTItem> a = Item("a");
    QOStrong<QOObjectController> c = QOStrong<QOObjectController>::Adopt((new QOObjectController)->init());
    EXPECT_EQ(c->content(), nullptr);
    // With no content the selected objects are an empty array and not null, so callers may ask for
    // the count directly.
    EXPECT_EQ(c->selectedObjects()->count(), 0u);
    QOStrong<CTRecorder> rec = QOStrong<CTRecorder>::Adopt(new CTRecorder);
    // "content.name" is a path through the content, so it must be heard both when the content is
    // swapped and when the current content's name changes.
    rec->observe(c, {"content", "arrangedObjects", "selectedObjects", "content.name"});
    c->setContent(a);
    EXPECT_EQ(c->arrangedObjects(), a.get());
    EXPECT_EQ(Names(c->selectedObjects()), "a");
    EXPECT_EQ(rec->heard,
              (std::vector<std::string>{"content", "content.name", "arrangedObjects", "selectedObjects"}));
    a->setName(S("a2"));
    // The first of the two came from setContent, which changed what the path leads to, and the
    // second from setName on the object itself.
    EXPECT_EQ(rec->count("content.name"), 2u);
    // Four announcements from the first setContent and one from setName make five; setting the
    // same object must leave the total there.
    c->setContent(a);
    EXPECT_EQ(rec->heard.size(), 5u) << "the same content again is no change";
    // Observers are taken off while both sides are alive; the recorder is declared after the
    // controller and so is destroyed before it.
    rec->forget(c, {"content", "arrangedObjects", "selectedObjects", "content.name"});

    // Bound to a model's key path, it follows the model.
    QOStrong<CTModel> model = QOStrong<CTModel>::Adopt(new CTModel);
    c->bind_toObject_withKeyPath_options(S("content"), model, S("items"), nullptr);
    QOArray* items = Items({a});
    model->setItems(items);
    EXPECT_EQ(c->content(), items);
    c->unbind(S("content"));
}

TEST(QOArrayController, ArrangedObjectsFollowTheContentAndTheSortDescriptors) {
    QOAutoreleasePool pool;
    QOStrong<CTItem> cherry = Item("cherry"), apricot = Item("apricot"), banana = Item("banana");
    // The cast holds because Items builds a QOMutableArray and returns it as a QOArray. The strong
    // reference lets the test compare this very array with the controller's content later.
    QOStrong<QOMutableArray> content = static_cast<QOMutableArray*>(Items({cherry, apricot, banana}));
    QOStrong<QOArrayController> c = Controller(content);
    QOStrong<CTRecorder> rec = QOStrong<CTRecorder>::Adopt(new CTRecorder);
    rec->observe(c, {"arrangedObjects", "content"});
    EXPECT_EQ(Names(c->arrangedObjects()), "cherry apricot banana");
    EXPECT_TRUE(c->arrangedObjects()->isMutable() == false) << "a snapshot, not the content itself";

    // The recorder began after the controller had its content, so this sort is the first
    // arrangement it hears, and the count below is 1.
    c->setSortDescriptors(ByName());
    EXPECT_EQ(Names(c->arrangedObjects()), "apricot banana cherry");
    EXPECT_EQ(rec->count("arrangedObjects"), 1u);
    // ByName builds a new array with a new descriptor on each call, so it is the resulting order,
    // not the descriptor object, that decides whether arrangedObjects is announced.
    c->setSortDescriptors(ByName());
    EXPECT_EQ(rec->count("arrangedObjects"), 1u) << "an arrangement that did not change is not announced";

    QOStrong<CTItem> avocado = Item("avocado");
    c->addObject(avocado);
    EXPECT_EQ(Names(c->arrangedObjects()), "apricot avocado banana cherry");
    EXPECT_EQ(c->content(), content.get()) << "a mutable content array is edited in place";
    // Sorting touches the arrangement and not the content: avocado is second among the rows but
    // last in the content, where addObject appended it.
    EXPECT_EQ(Names(content), "cherry apricot banana avocado");
    EXPECT_EQ(rec->count("content"), 1u);

    // Without sort descriptors an insertion lands at its arranged index.
    c->setSortDescriptors(nullptr);
    // Null sort descriptors read back as an empty array, so the getter can be used without a null
    // check.
    EXPECT_EQ(c->sortDescriptors()->count(), 0u);
    EXPECT_EQ(Names(c->arrangedObjects()), "cherry apricot banana avocado");
    QOStrong<CTItem> date = Item("date"), x = Item("x"), y = Item("y");
    c->insertObject_atArrangedObjectIndex(date, 1);
    EXPECT_EQ(Names(c->arrangedObjects()), "cherry date apricot banana avocado");
    // The indexes are positions in the finished list, not in the old one: x goes to 0, which
    // shifts the rest, and y then stands at 3, after x, cherry and date.
    c->insertObjects_atArrangedObjectIndexes(Items({x, y}), IndexSet({0, 3}));
    EXPECT_EQ(Names(c->arrangedObjects()), "x cherry date y apricot banana avocado");
    // Indexes 0 and 3 are x and y from the insertion above. 99 is past the end and is ignored,
    // while the valid indexes beside it still count.
    c->removeObjectsAtArrangedObjectIndexes(IndexSet({0, 3, 99}));
    EXPECT_EQ(Names(c->arrangedObjects()), "cherry date apricot banana avocado");
    c->insertObject_atArrangedObjectIndex(x, 500);
    EXPECT_EQ(Names(c->arrangedObjects()), "cherry date apricot banana avocado x") << "past the end appends";
    c->removeObjects(Items({x, date}));
    // The removals and insertions since the start all went into this same array, which is now back
    // to its four items.
    EXPECT_EQ(Names(content), "cherry apricot banana avocado");

    // An immutable content array is replaced by an edited copy; any other object is one row.
    QOArray* frozen = QOArray::arrayWithObjects({apricot.get(), banana.get()});
    c->setContent(frozen);
    c->addObject(cherry);
    // The controller now holds another array, and the caller's frozen one keeps its two items, so
    // code that edits must read content() again and not hold on to the old pointer.
    EXPECT_NE(c->content(), frozen);
    EXPECT_EQ(Names(frozen), "apricot banana");
    EXPECT_EQ(Names(c->arrangedObjects()), "apricot banana cherry");
    c->setContent(apricot);
    EXPECT_EQ(Names(c->arrangedObjects()), "apricot");
    c->setContent(nullptr);
    // Null content arranges to an empty array, not to null.
    EXPECT_EQ(c->arrangedObjects()->count(), 0u);
    rec->forget(c, {"arrangedObjects", "content"});
}

TEST(QOArrayController, RearrangesWhenAnObjectChangesASortKeyOnlyWhenAsked) {
    QOAutoreleasePool pool;
    // The ranks 3, 1, 2 differ from the name order on purpose, so that sorting by rank later
    // cannot be mistaken for sorting by name.
    QOStrong<CTItem> a = Item("a", {}, 3), b = Item("b", {}, 1), c = Item("c", {}, 2);
    QOStrong<QOArrayController> ctrl = Controller(Items({a, b, c}));
    ctrl->setSortDescriptors(ByName());
    QOStrong<CTRecorder> rec = QOStrong<CTRecorder>::Adopt(new CTRecorder);
    rec->observe(ctrl, {"arrangedObjects"});

    a->setName(S("z"));
    EXPECT_EQ(Names(ctrl->arrangedObjects()), "z b c") << "off: the arrangement waits for rearrangeObjects";
    // First announcement of arrangedObjects. Turning on the automatic mode below adds none, since
    // the rows are already in order, and renaming b brings the second.
    ctrl->rearrangeObjects();
    EXPECT_EQ(Names(ctrl->arrangedObjects()), "b c z");

    ctrl->setAutomaticallyRearrangesObjects(true);
    b->setName(S("y"));
    EXPECT_EQ(Names(ctrl->arrangedObjects()), "c y z");
    EXPECT_EQ(rec->count("arrangedObjects"), 2u);
    b->setRank(10);
    EXPECT_EQ(rec->count("arrangedObjects"), 2u) << "only sort keys are observed";

    // An object that left the content is no longer observed; one that came in is.
    ctrl->removeObject(b);
    EXPECT_EQ(rec->count("arrangedObjects"), 3u);
    // The name would sort b to the front if it were still observed. The count stays at 3, the
    // third having come from the removal.
    b->setName(S("a"));
    EXPECT_EQ(rec->count("arrangedObjects"), 3u);
    QOStrong<CTItem> d = Item("d");
    ctrl->addObject(d);
    // d came in while the automatic mode was on, so it is observed from its insertion; its new
    // name moves it from between c and z to the front.
    d->setName(S("b"));
    EXPECT_EQ(Names(ctrl->arrangedObjects()), "b c z");

    // Other sort keys, other observations.
    ctrl->setSortDescriptors(
        QOArray::arrayWithObject(QOSortDescriptor::sortDescriptorWithKey_ascending(S("rank"), true)));
    EXPECT_EQ(Names(ctrl->arrangedObjects()), "b c z"); // ranks 0, 2, 3
    // Taken after the switch to rank, so that the check below measures the renaming of c alone.
    size_t heard = rec->count("arrangedObjects");
    c->setName(S("q"));
    EXPECT_EQ(rec->count("arrangedObjects"), heard);
    // Rank is the sort key now: a, named z, has -1, d, named b, has 0, and c, named q, has 2,
    // hence "z b q".
    a->setRank(-1);
    EXPECT_EQ(Names(ctrl->arrangedObjects()), "z b q");
    QOStrong<CTItem> e = Item("e", {}, 50);
    // Appending to the array directly sends no notice, so the controller learns of e at the next
    // rearrangeObjects. That call must also start observing e, or the rank change below would go
    // unheard.
    static_cast<QOMutableArray*>(ctrl->content())->addObject(e); // behind the controller's back
    ctrl->rearrangeObjects();
    EXPECT_EQ(Names(ctrl->arrangedObjects()), "z b q e");
    e->setRank(-5);
    EXPECT_EQ(Names(ctrl->arrangedObjects()), "e z b q") << "observed once it is arranged";

    ctrl->setAutomaticallyRearrangesObjects(false);
    // Rank 100 would put this item last; with the mode off again the rows keep their order.
    a->setRank(100);
    EXPECT_EQ(Names(ctrl->arrangedObjects()), "e z b q");
    rec->forget(ctrl, {"arrangedObjects"});
}

TEST(QOArrayController, TheSelectionFollowsItsObjects) {
    QOAutoreleasePool pool;
    QOStrong<CTItem> cherry = Item("cherry"), apricot = Item("apricot"), banana = Item("banana");
    QOStrong<QOArrayController> c = Controller(Items({cherry, apricot, banana}));
    EXPECT_EQ(c->selectionIndexes()->count(), 0u) << "a list nobody touched has nothing selected";
    EXPECT_EQ(c->selectionIndex(), QOIndexSet::kNotFound);

    // The result tells whether the selection changed. Indexes 0 and 2 are cherry and banana in the
    // unsorted rows.
    EXPECT_TRUE(c->setSelectionIndexes(IndexSet({0, 2})));
    EXPECT_EQ(Names(c->selectedObjects()), "cherry banana");
    c->setSortDescriptors(ByName());
    // The sorted rows are apricot, banana, cherry, so the same two objects now sit at 1 and 2. The
    // selection is carried over by object and its indexes are worked out anew.
    EXPECT_EQ(Indexes(c->selectionIndexes()), "(1-2)");
    EXPECT_EQ(Names(c->selectedObjects()), "banana cherry");
    c->setSortDescriptors(ByName(false));
    EXPECT_EQ(Indexes(c->selectionIndexes()), "(0-1)");

    // Indexes past the end are dropped; the same selection again is no change.
    EXPECT_TRUE(c->setSelectionIndexes(IndexSet({1, 7})));
    EXPECT_EQ(Indexes(c->selectionIndexes()), "(1)");
    // The call before had stored {1} after dropping 7, so this set equals the current one and the
    // result is false.
    EXPECT_FALSE(c->setSelectionIndexes(IndexSet({1})));
    EXPECT_EQ(c->selectionIndex(), 1u);

    // By objects, and across a change of content.
    EXPECT_TRUE(c->setSelectedObjects(Items({apricot})));
    EXPECT_EQ(Indexes(c->selectionIndexes()), "(2)");
    QOStrong<CTItem> fig = Item("fig");
    // The descending sort stays in force for the new content, giving fig, cherry, apricot. Apricot
    // is in both contents and keeps its selection, here again at index 2.
    c->setContent(Items({fig, apricot, cherry}));
    EXPECT_EQ(Names(c->arrangedObjects()), "fig cherry apricot");
    EXPECT_EQ(Names(c->selectedObjects()), "apricot");
    c->addSelectedObjects(Items({fig}));
    EXPECT_EQ(Indexes(c->selectionIndexes()), "(0, 2)");
    c->removeSelectedObjects(Items({apricot}));
    EXPECT_EQ(Names(c->selectedObjects()), "fig");
    c->removeObject(fig);
    EXPECT_EQ(c->selectionIndexes()->count(), 0u) << "a removed object leaves the selection";

    // Of two equal objects, the selected one stays selected.
    QOString* x1 = S("x");
    QOString* x2 = S("x");
    QOStrong<QOArrayController> strings = Controller(QOArray::arrayWithObjects({x1, x2}));
    strings->setSelectionIndex(1);
    strings->rearrangeObjects();
    strings->setContent(QOArray::arrayWithObjects({x1, x2}));
    EXPECT_EQ(Indexes(strings->selectionIndexes()), "(1)");
    // Compares pointers, not text, so getting x1 back would fail even though it reads the same.
    EXPECT_EQ(strings->selectedObjects()->objectAtIndex(0), x2);
}

TEST(QOArrayController, AvoidingAnEmptySelectionAndSelectingInsertedObjects) {
    QOAutoreleasePool pool;
    QOStrong<CTItem> a = Item("a"), b = Item("b"), c = Item("c"), d = Item("d");
    // One step of a sequence. The steps share one controller, so each starts from the rows and
    // selection the one before left, and changing their order changes the expected results.
    struct Step {
        const char* name;
        std::function<void(QOArrayController*)> run;
        const char* selection;
    };
    QOStrong<QOArrayController> ctrl = Controller(Items({a, b, c}));
    std::vector<Step> steps = {
        {"insertion selects nothing by default", [&](QOArrayController* k) { k->addObject(d); }, "()"},
        {"avoiding an empty selection selects the first",
         [&](QOArrayController* k) { k->setAvoidsEmptySelection(true); }, "(0)"},
        {"an empty selection is refused", [&](QOArrayController* k) { k->setSelectionIndexes(nullptr); },
         "(0)"},
        {"select b", [&](QOArrayController* k) { k->setSelectionIndex(1); }, "(1)"},
        {"removing b selects what took its place", [&](QOArrayController* k) { k->removeObject(b); }, "(1)"},
        {"removing the last selects the new last",
         [&](QOArrayController* k) {
             // With b gone the rows are a, c, d. Index 2 is d, and removing it leaves a and c, so
             // the selection falls back to index 1.
             k->setSelectionIndex(2);
             k->removeObjectAtArrangedObjectIndex(2);
         },
         "(1)"},
        {"no objects, no selection", [&](QOArrayController* k) { k->setContent(nullptr); }, "()"},
        {"selecting inserted objects",
         [&](QOArrayController* k) {
             // Avoiding an empty selection is switched off first, so that what gets selected can
             // come only from the inserted objects. The content is null at this point, and
             // addObjects must still work.
             k->setAvoidsEmptySelection(false);
             k->setSelectsInsertedObjects(true);
             k->addObjects(Items({a, b, c}));
         },
         "(0-2)"},
        {"an insertion becomes the selection",
         [&](QOArrayController* k) { k->insertObject_atArrangedObjectIndex(d, 1); }, "(1)"},
    };
    for (const Step& s : steps) {
        s.run(ctrl);
        EXPECT_EQ(Indexes(ctrl->selectionIndexes()), s.selection) << s.name;
    }
}

TEST(QOArrayController, AnnouncesEachChangedKeyOnceRowsBeforeSelection) {
    QOAutoreleasePool pool;
    QOStrong<CTItem> a = Item("a"), b = Item("b"), c = Item("c");
    QOStrong<QOArrayController> ctrl = Controller(Items({c, a, b}));
    ctrl->setSelectionIndexes(IndexSet({0}));
    QOStrong<CTRecorder> rec = QOStrong<CTRecorder>::Adopt(new CTRecorder);
    // Kept in a variable because the same keys are needed again to unregister at the end; the
    // array behind the list lives as long as this variable.
    const std::initializer_list<const char*> keys = {"sortDescriptors", "content",
                                                     "arrangedObjects", "selectionIndexes",
                                                     "selectedObjects", "arrangedObjects.name"};
    rec->observe(ctrl, keys);

    // The old values are still there when the will-change is heard.
    std::vector<std::string> seenAtWill;
    // Notes the rows and selection as they stand at the will-change. It holds plain pointers to
    // locals declared before it, which therefore outlive it.
    struct Prior : QOObject {
        std::vector<std::string>* seen;
        QOArrayController* ctrl;
        void observeValueForKeyPath_ofObject_change_context(const QOString* k, QOObject*,
                                                            QODictionary* change, void*) override {
            // The prior key is present only in the notice sent before the change, so the notice
            // after it is skipped here.
            if (change->objectForKey(QOKeyValueChangeNotificationIsPriorKey))
                seen->push_back(k->utf8() + ":" + Names(ctrl->arrangedObjects()) + ":" +
                                Indexes(ctrl->selectionIndexes()));
        }
    };
    QOStrong<Prior> prior = QOStrong<Prior>::Adopt(new Prior);
    prior->seen = &seenAtWill;
    prior->ctrl = ctrl;
    ctrl->addObserver_forKeyPath_options_context(prior, S("arrangedObjects"), QOKeyValueObservingOptionPrior,
                                                 nullptr);

    ctrl->setSortDescriptors(ByName());
    EXPECT_EQ(rec->heard, (std::vector<std::string>{"sortDescriptors", "arrangedObjects",
                                                    "arrangedObjects.name", "selectionIndexes"}))
        << "the selected object did not change, so selectedObjects is not announced";
    // c was selected at index 0 of "c a b". The single entry shows both the old rows and the old
    // selection, so neither may be updated before the will-change of arrangedObjects is sent.
    EXPECT_EQ(seenAtWill, (std::vector<std::string>{"arrangedObjects:c a b:(0)"}));
    EXPECT_EQ(Indexes(ctrl->selectionIndexes()), "(2)");

    rec->heard.clear();
    // "0" sorts before the letters and pushes c from index 2 to 3. The selected object is still c,
    // so selectedObjects stays silent while selectionIndexes is announced.
    ctrl->addObject(Item("0"));
    EXPECT_EQ(rec->heard, (std::vector<std::string>{"content", "arrangedObjects", "arrangedObjects.name",
                                                    "selectionIndexes"}));
    rec->heard.clear();
    // Neither the same indexes nor a rearrangement that gives the same order may announce
    // anything.
    ctrl->setSelectionIndexes(ctrl->selectionIndexes());
    ctrl->rearrangeObjects();
    EXPECT_TRUE(rec->heard.empty());
    // Index 0 is the item named "0", so this time both the index and the selected object change.
    ctrl->setSelectionIndexes(IndexSet({0}));
    EXPECT_EQ(rec->heard, (std::vector<std::string>{"selectionIndexes", "selectedObjects"}));

    // This observer was registered apart from the recorder, so it is removed apart too, before the
    // controller goes away.
    ctrl->removeObserver_forKeyPath(prior, S("arrangedObjects"));
    rec->forget(ctrl, keys);
}

TEST(QOArrayController, BoundViewsAndModelsFollowBothWays) {
    QOAutoreleasePool pool;
    QOStrong<CTItem> a = Item("a"), b = Item("b"), c = Item("c");
    QOStrong<CTModel> model = QOStrong<CTModel>::Adopt(new CTModel);
    // The items are set before the binding is made, so the rows checked below come from the value
    // read while binding, not from a later change.
    model->setItems(Items({b, c, a}));
    QOStrong<QOArrayController> ctrl = Controller(nullptr);
    ctrl->bind_toObject_withKeyPath_options(S("content"), model, S("items"), nullptr);
    EXPECT_EQ(Names(ctrl->arrangedObjects()), "b c a");

    QOStrong<CTView> view = QOStrong<CTView>::Adopt(new CTView);
    view->bind_toObject_withKeyPath_options(S("content"), ctrl, S("arrangedObjects"), nullptr);
    view->bind_toObject_withKeyPath_options(S("selectionIndexes"), ctrl, S("selectionIndexes"), nullptr);
    view->bind_toObject_withKeyPath_options(S("sortDescriptors"), ctrl, S("sortDescriptors"), nullptr);
    EXPECT_EQ(Names(static_cast<QOArray*>(view->content())), "b c a");

    // The controller's changes reach the view.
    ctrl->setSortDescriptors(ByName());
    EXPECT_EQ(Names(static_cast<QOArray*>(view->content())), "a b c");
    // Compares pointers: the binding hands the view the same array of descriptors the controller
    // holds.
    EXPECT_EQ(view->sortDescriptors(), ctrl->sortDescriptors());
    ctrl->setSelectionIndex(2);
    EXPECT_EQ(Indexes(view->selectionIndexes()), "(2)");

    // The view's changes (a click, a header click) reach the controller.
    view->setSelectionIndexes(IndexSet({1}));
    EXPECT_EQ(Names(ctrl->selectedObjects()), "b");
    view->setSortDescriptors(ByName(false));
    EXPECT_EQ(Names(ctrl->arrangedObjects()), "c b a");
    EXPECT_EQ(Names(static_cast<QOArray*>(view->content())), "c b a");
    EXPECT_EQ(Indexes(view->selectionIndexes()), "(1)") << "b stays selected where the sort put it";

    // A model change reaches the view through the controller; an edit through the controller is
    // written back to the model.
    QOStrong<CTItem> d = Item("d");
    // The descending sort still applies, so a and d arrive as "d a". The selected b is not among
    // them, which empties the selection in the controller and, by the binding, in the view.
    model->setItems(Items({a, d}));
    EXPECT_EQ(Names(static_cast<QOArray*>(view->content())), "d a");
    EXPECT_EQ(view->selectionIndexes()->count(), 0u);
    ctrl->addObject(b);
    // The model gets the content order, with b appended, and not the sorted order the view shows.
    EXPECT_EQ(Names(model->items()), "a d b");
    EXPECT_EQ(Names(static_cast<QOArray*>(view->content())), "d b a");

    // Bindings are undone from the view inwards while the controller and the model are still
    // alive.
    view->unbind(S("content"));
    view->unbind(S("selectionIndexes"));
    view->unbind(S("sortDescriptors"));
    ctrl->unbind(S("content"));
}

TEST(QOArrayController, ReplacingObjectsLeavesTheContentAloneWhenTheCountsDisagree) {
    QOAutoreleasePool pool;
    // Builds a mutable array of strings; the cases call it separately for the rows and for the old
    // objects, so these are matched by their text.
    auto words = [](std::initializer_list<const char*> list) {
        QOMutableArray* out = QOMutableArray::mutableArray();
        for (const char* w : list)
            out->addObject(S(w));
        return out;
    };
    auto text = [](QOArray* a) {
        std::string out;
        for (QOObject* o : *a)
            out += (out.empty() ? "" : " ") + static_cast<QOString*>(o)->utf8();
        return out;
    };
    // A case gives the rows expected from "a b c" and the number of errors logged; a refused
    // request must show both the untouched rows and one error.
    struct Case {
        const char* name;
        std::initializer_list<const char*> oldObjects, newObjects;
        const char* content;
        size_t errors;
    };
    // In the third case c is found at 2 and a at 0, so x goes to 2 and y to 0: new objects follow
    // the order of the old ones asked for, not of the rows. In the fifth, the second b finds no
    // free position, which leaves one position for two new objects, so the whole request is
    // refused.
    const Case cases[] = {
        {"no new objects removes the old ones", {"b"}, {}, "a c", 0},
        {"as many old objects as rows: the new objects as they are", {"a", "b", "c"}, {"x", "y"}, "x y", 0},
        {"each found position takes the next new object", {"c", "a"}, {"x", "y"}, "y b x", 0},
        {"objects not found are skipped", {"b", "nowhere"}, {"x"}, "a x c", 0},
        {"each position is taken once", {"b", "b"}, {"x", "y"}, "a b c", 1},
        {"fewer new objects than positions", {"a", "c"}, {"x"}, "a b c", 1},
        {"more new objects than positions", {"a"}, {"x", "y"}, "a b c", 1},
    };
    for (const Case& c : cases) {
        // A fresh log for each case, so the count is not carried over from the one before.
        ErrorLog log;
        QOStrong<QOArrayController> ctrl = Controller(words({"a", "b", "c"}));
        ctrl->replaceObjects_withObjects(words(c.oldObjects), words(c.newObjects));
        EXPECT_EQ(text(ctrl->arrangedObjects()), c.content) << c.name;
        EXPECT_EQ(log.messages.size(), c.errors) << c.name;
    }
    // There is one log sink, and an ErrorLog clears it when it ends, so this one is made after
    // those of the loop are gone.
    ErrorLog log;
    QOStrong<QOArrayController> ctrl = Controller(words({"a", "b", "c"}));
    ctrl->replaceObject_withObject(S("b"), S("z"));
    EXPECT_EQ(text(ctrl->arrangedObjects()), "a z c");
    // No old objects give no positions, and one new object cannot fit into none; this is the one
    // error counted below, as the replacement of b logs nothing.
    ctrl->replaceObjects_withObjects(nullptr, words({"q"}));
    EXPECT_EQ(text(ctrl->arrangedObjects()), "a z c") << "nothing is found for no old objects";
    EXPECT_EQ(log.messages.size(), 1u);
}

TEST(QOArrayController, BadRequestsLoseNothing) {
    QOAutoreleasePool pool;
    ErrorLog log;
    QOStrong<CTItem> a = Item("a"), b = Item("b");
    QOStrong<QOArrayController> ctrl = Controller(Items({a, b}));
    // One object for two indexes cannot be matched up, so the request is refused as a whole and a
    // is not inserted even once.
    ctrl->insertObjects_atArrangedObjectIndexes(Items({a}), IndexSet({0, 1}));
    EXPECT_EQ(Names(ctrl->arrangedObjects()), "a b");
    // An assertion and not an expectation, because the next line reads messages[0].
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_NE(log.messages[0].find("nothing was inserted"), std::string::npos);
    // An index past the end and null arguments must be ignored without a crash; the rows and
    // selection are checked once, after the last of these calls.
    ctrl->removeObjectAtArrangedObjectIndex(9);
    ctrl->addObject(nullptr);
    ctrl->insertObject_atArrangedObjectIndex(nullptr, 0);
    ctrl->removeObjects(nullptr);
    ctrl->setSelectedObjects(nullptr);
    // Values from a binding that do not fit are not stored.
    ctrl->setValue_forKey(S("not an index set"), S("selectionIndexes"));
    ctrl->setValue_forKey(S("not an array"), S("sortDescriptors"));
    EXPECT_EQ(Names(ctrl->arrangedObjects()), "a b");
    EXPECT_EQ(ctrl->selectionIndexes()->count(), 0u);
    EXPECT_EQ(ctrl->sortDescriptors()->count(), 0u);
}

TEST(QOArrayController, MadeFromAnInterfaceFileOrThroughItsClass) {
    QOAutoreleasePool pool;
    // Stands in for the values an interface file holds: the keys must match the names the
    // controller asks its coder for.
    QOMutableDictionary* values = QOMutableDictionary::dictionary();
    values->setObject_forKey(ByName(), S("sortDescriptors"));
    values->setObject_forKey(QOBoolean::True(), S("automaticallyRearrangesObjects"));
    values->setObject_forKey(QOBoolean::True(), S("avoidsEmptySelection"));
    values->setObject_forKey(QOBoolean::True(), S("automaticallyPreparesContent"));
    QOStrong<QOArrayController> decoded = QOStrong<QOArrayController>::Adopt(
        (new QOArrayController)->initWithCoder(QOCoder::coderWithDictionary(values)));
    EXPECT_TRUE(decoded->automaticallyRearrangesObjects());
    EXPECT_TRUE(decoded->avoidsEmptySelection());
    EXPECT_FALSE(decoded->selectsInsertedObjects());
    // Decoding only stores the request to prepare content; the array is made at awakeFromNib, so
    // the content is still null here.
    EXPECT_EQ(decoded->content(), nullptr);
    // Sent by selector, so the method has to be reachable by its name at run time and not just as
    // a C++ call.
    decoded->performSelector(QOSel("awakeFromNib")); // as the code builder sends it
    ASSERT_NE(decoded->content(), nullptr);
    EXPECT_TRUE(decoded->content()->isKindOfClass(QOMutableArray::Class())) << "the content was prepared";
    QOStrong<CTItem> b = Item("b"), a = Item("a");
    // The decoded settings work together: the sort turns "b a" into "a b", and avoiding an empty
    // selection picks the first row.
    decoded->addObjects(Items({b, a}));
    EXPECT_EQ(Names(decoded->arrangedObjects()), "a b");
    EXPECT_EQ(Indexes(decoded->selectionIndexes()), "(0)");

    // Without the flag nothing is prepared.
    QOStrong<QOArrayController> plain = QOStrong<QOArrayController>::Adopt(
        (new QOArrayController)->initWithCoder(QOCoder::coderWithDictionary(nullptr)));
    plain->awakeFromNib();
    EXPECT_EQ(plain->content(), nullptr);

    // Made through its class object, the subclass's own initialiser runs; decoding does not run it.
    CTDataSource::sInits = 0;
    QOClass* cls = QOClass::Lookup("CTDataSource");
    ASSERT_NE(cls, nullptr);
    // createInstance makes the object without running initWithContent, which is called next
    // through the base type and reaches the override; sInits is therefore exactly 1.
    auto* made = static_cast<QOObjectController*>(cls->createInstance());
    QOStrong<QOObjectController> source = QOStrong<QOObjectController>::Adopt(made->initWithContent(nullptr));
    EXPECT_EQ(CTDataSource::sInits, 1);
    EXPECT_TRUE(static_cast<QOArrayController*>(source.get())->automaticallyRearrangesObjects());
    // initWithCoder must cope with a null coder, and must not pass through initWithContent, or the
    // count would become 2.
    QOStrong<CTDataSource> fromFile =
        QOStrong<CTDataSource>::Adopt(static_cast<CTDataSource*>((new CTDataSource)->initWithCoder(nullptr)));
    EXPECT_EQ(CTDataSource::sInits, 1);
}

} // namespace
