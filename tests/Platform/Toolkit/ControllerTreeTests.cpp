// The tree controller and its nodes: children and leaves, keys read through nodes, sorting at
// every level, selection by index paths, insertions and removals under parents, bindings, and a
// controller decoded from an interface file.
#include "ControllerTestSupport.h"

#include "Platform/Toolkit/QOCoder.h"
#include "Platform/Toolkit/QOTreeController.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOViewController.h"

#include <gtest/gtest.h>

using namespace controllertest;

namespace controllertest {

// A tree data source whose awake step chooses the key paths an interface file did not set.
class CTOutlineSource : public QOTreeController {
    QO_CLASS(CTOutlineSource, QOTreeController)
public:
    // Fills in only the key paths that decoding left null, so a value from the interface file
    // survives: decoded with "kids" and no leaf path, the source ends with "kids" and "isLeaf".
    // The base step runs last and so finds both set.
    void awakeFromNib() override {
        if (!childrenKeyPath()) setChildrenKeyPath(S("children"));
        if (!leafKeyPath()) setLeafKeyPath(S("isLeaf"));
        QOTreeController::awakeFromNib();
    }
};
QO_DEFINE_CLASS(CTOutlineSource, QOTreeController)
QO_METHOD(awakeFromNib, "awakeFromNib")
QO_END_CLASS

} // namespace controllertest

namespace {

QOIndexPath* Path(std::initializer_list<QOUInteger> indexes) {
    return QOIndexPath::indexPathWithIndexes(indexes);
}

// A null path gives "(none)", so a selection or node that is missing shows up as a readable
// mismatch and not as a crash.
std::string PathText(const QOIndexPath* p) {
    return p ? p->description()->utf8() : "(none)";
}

// Joins the paths in the order given, without sorting, so a comparison with this text checks the
// controller's order too. The array must not be null; an empty one gives an empty string.
std::string PathsText(const QOArray* paths) {
    std::string out;
    for (QOObject* p : *paths)
        out += (out.empty() ? "" : " ") + PathText(static_cast<QOIndexPath*>(p));
    return out;
}

// Every node below the root in pre-order, as "name@path", reading children through the nodes.
void Walk(QOTreeNode* node, std::string& out) {
    // Asking a node for its children makes their nodes, so the walk reads the whole tree. It has
    // no depth limit and would not return for an item that is its own child.
    for (QOObject* o : *node->childNodes()) {
        auto* child = static_cast<QOTreeNode*>(o);
        out += (out.empty() ? "" : " ") + Names(QOArray::arrayWithObject(child)) + "@" +
               PathText(child->indexPath());
        Walk(child, out);
    }
}

// The root itself is left out of the text, so an empty tree gives an empty string. Since this
// makes every node, it cannot be used where a test counts reads or checks that nodes are made
// late.
std::string Tree(QOTreeController* c) {
    std::string out;
    Walk(c->arrangedObjects(), out);
    return out;
}

// Docs (b.txt, a.txt, Sub (z, y)), Apps (a leaf whose children are never read), Music (no children).
struct Library {
    // Members are initialised in the order they are declared, so each item must stand above the
    // parent that lists it: z and y before sub, sub before docs, hidden before apps.
    QOStrong<CTItem> z = Item("z"), y = Item("y");
    QOStrong<CTItem> sub = Item("Sub", {z, y});
    QOStrong<CTItem> b = Item("b.txt"), a = Item("a.txt");
    QOStrong<CTItem> docs = Item("Docs", {b, a, sub});
    // Shows up in a tree only when Apps is not treated as a leaf, which makes it the marker for
    // whether the leaf flag was read.
    QOStrong<CTItem> hidden = Item("hidden");
    QOStrong<CTItem> apps = Item("Apps", {hidden});
    QOStrong<CTItem> music = Item("Music");
    Library() {
        apps->setLeaf(true);
        music->mutableChildren();
    }
    QOArray* top() { return Items({docs, apps, music}); }
};

QOStrong<QOTreeController> Controller(QOObject* content, const char* children = "children",
                                      const char* leaf = "isLeaf") {
    auto c = QOStrong<QOTreeController>::Adopt((new QOTreeController)->initWithContent(content));
    // The content is already in place here, so the controller has to read children again when a
    // key path changes. A null argument skips the setter and leaves that key path unset.
    if (children) c->setChildrenKeyPath(S(children));
    if (leaf) c->setLeafKeyPath(S(leaf));
    return c;
}

TEST(QOTreeController, NodesStandForObjectsAndAnswerTheirKeys) {
    // Declared first and so destroyed last: what is autoreleased during the test stays alive until
    // the strong references below are gone.
    QOAutoreleasePool pool;
    Library lib;
    QOStrong<QOTreeController> c = Controller(lib.top());
    QOTreeNode* root = c->arrangedObjects();
    // The root stands for no item. Its children are the content's top items, which is why their
    // paths have one index and the root's has none.
    EXPECT_EQ(root->representedObject(), nullptr);
    EXPECT_EQ(root->indexPath()->length(), 0u);
    EXPECT_FALSE(root->isLeaf());
    EXPECT_EQ(Tree(c), "Docs@(0) b.txt@(0.0) a.txt@(0.1) Sub@(0.2) z@(0.2.0) y@(0.2.1) Apps@(1) Music@(2)");

    QOTreeNode* docs = root->descendantNodeAtIndexPath(Path({0}));
    QOTreeNode* y = root->descendantNodeAtIndexPath(Path({0, 2, 1}));
    ASSERT_TRUE(docs && y);
    EXPECT_EQ(docs->representedObject(), lib.docs.get());
    EXPECT_EQ(docs->parentNode(), root);
    EXPECT_EQ(y->parentNode()->parentNode(), docs);
    // A path is followed from the node that is asked: from Docs, 2 picks Sub and 1 picks y, the
    // same node that (0.2.1) reaches from the root.
    EXPECT_EQ(docs->descendantNodeAtIndexPath(Path({2, 1})), y);
    // Docs has three children, so index 9 leads nowhere and the answer is null, as it is for a
    // null path.
    EXPECT_EQ(root->descendantNodeAtIndexPath(Path({0, 9})), nullptr);
    EXPECT_EQ(root->descendantNodeAtIndexPath(nullptr), nullptr);

    struct Case {
        // The list's backing array lives as long as the cases array initialised here. A Case
        // copied out of this scope would be left with a dangling list.
        std::initializer_list<QOUInteger> path;
        bool leaf;
        size_t children;
    } cases[] = {
        {{0}, false, 3},
        {{0, 0}, false, 0}, // no leaf flag and no children: not a leaf by the key path
        {{1}, true, 0},     // a leaf: its children are not read
        {{2}, false, 0},
    };
    for (const Case& k : cases) {
        QOTreeNode* n = root->descendantNodeAtIndexPath(Path(k.path));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->isLeaf(), k.leaf) << PathText(n->indexPath());
        EXPECT_EQ(n->childNodes()->count(), k.children) << PathText(n->indexPath());
        EXPECT_EQ(n->valueForKey(S("isLeaf"))->isEqual(QOBoolean::From(k.leaf)), true)
            << "the node's own key";
    }

    // A key the node does not answer is read on (and written to) its object, so a column bound to
    // "arrangedObjects.data.title" shows each item's value.
    EXPECT_TRUE(y->valueForKeyPath(S("data.title"))->isEqual(S("y")));
    EXPECT_TRUE(y->valueForKey(S("name"))->isEqual(S("y")));
    // The write goes through to the shared item, so y is called "y2" for the rest of this test,
    // also in controllers made later from the same library.
    y->setValue_forKey(S("y2"), S("name"));
    EXPECT_TRUE(lib.y->name()->isEqual(S("y2")));
    // A key that neither the node nor its item answers gives null and raises nothing.
    EXPECT_EQ(y->valueForKey(S("noSuchKey")), nullptr);
    EXPECT_EQ(y->valueForKey(S("representedObject")), lib.y.get());
    EXPECT_EQ(static_cast<QOIndexPath*>(y->valueForKey(S("indexPath")))->description()->utf8(), "(0.2.1)");

    // Without a leaf key path a node is a leaf when it has no children; without a children key
    // path every node is.
    QOStrong<QOTreeController> noLeafPath = Controller(lib.top(), "children", nullptr);
    // The same b.txt node was no leaf above, where its flag decided; here its lack of children
    // decides.
    EXPECT_TRUE(noLeafPath->arrangedObjects()->descendantNodeAtIndexPath(Path({0, 0}))->isLeaf());
    // Apps still has its leaf flag set, but nothing reads it without a leaf key path, so "hidden"
    // appears at (1.0).
    EXPECT_EQ(Tree(noLeafPath), "Docs@(0) b.txt@(0.0) a.txt@(0.1) Sub@(0.2) z@(0.2.0) y2@(0.2.1) Apps@(1) "
                                "hidden@(1.0) Music@(2)");
    QOStrong<QOTreeController> flat = Controller(lib.top(), nullptr, nullptr);
    EXPECT_EQ(Tree(flat), "Docs@(0) Apps@(1) Music@(2)");
    EXPECT_TRUE(flat->arrangedObjects()->descendantNodeAtIndexPath(Path({0}))->isLeaf());

    // A node of its own has no children.
    QOTreeNode* loose = QOTreeNode::treeNodeWithRepresentedObject(lib.docs);
    // Docs has three children, yet this node shows none: it came from no controller, and the key
    // paths for reading children belong to the controller.
    EXPECT_EQ(loose->childNodes()->count(), 0u);
    EXPECT_TRUE(loose->isLeaf());
    EXPECT_EQ(loose->parentNode(), nullptr);
}

TEST(QOTreeController, SortsEveryLevelAndKeepsItsNodes) {
    QOAutoreleasePool pool;
    Library lib;
    QOStrong<QOTreeController> c = Controller(lib.top());
    QOTreeNode* root = c->arrangedObjects();
    QOTreeNode* docs = root->descendantNodeAtIndexPath(Path({0}));
    QOTreeNode* sub = root->descendantNodeAtIndexPath(Path({0, 2}));
    QOTreeNode* y = root->descendantNodeAtIndexPath(Path({0, 2, 1}));
    // Selected before the recorder starts observing, so this change is not among the ones heard.
    c->setSelectionIndexPath(Path({0, 2, 1}));
    QOStrong<CTRecorder> rec = QOStrong<CTRecorder>::Adopt(new CTRecorder);
    rec->observe(c, {"arrangedObjects", "selectionIndexPaths", "selectedObjects"});

    c->setSortDescriptors(ByName());
    // Each level is sorted by itself. a.txt and b.txt come before Sub, so case is ignored; by
    // character code the capital S would come first.
    EXPECT_EQ(Tree(c), "Apps@(0) Docs@(1) a.txt@(1.0) b.txt@(1.1) Sub@(1.2) y@(1.2.0) z@(1.2.1) Music@(2)");
    EXPECT_NE(c->arrangedObjects(), root) << "a new root, so that bound views reload";
    EXPECT_EQ(c->arrangedObjects()->descendantNodeAtIndexPath(Path({1})), docs) << "the nodes are kept";
    EXPECT_EQ(c->arrangedObjects()->descendantNodeAtIndexPath(Path({1, 2})), sub);
    EXPECT_EQ(c->arrangedObjects()->descendantNodeAtIndexPath(Path({1, 2, 0})), y);
    EXPECT_EQ(PathsText(c->selectionIndexPaths()), "(1.2.0)") << "the selection follows its node";
    EXPECT_EQ(Names(c->selectedObjects()), "y");
    // The order counts: a bound view gets the new tree before the paths that point into it.
    // "selectedObjects" is observed but stays silent, because y is still the selected object and
    // only its path moved.
    EXPECT_EQ(rec->heard, (std::vector<std::string>{"arrangedObjects", "selectionIndexPaths"}));

    c->setSortDescriptors(ByName(false));
    EXPECT_EQ(Tree(c), "Music@(0) Docs@(1) Sub@(1.0) z@(1.0.0) y@(1.0.1) b.txt@(1.1) a.txt@(1.2) Apps@(2)");
    // Docs stays at 1, Sub moves from 2 to 0 and y from 0 to 1, so (1.2.0) becomes (1.0.1).
    EXPECT_EQ(PathText(c->selectionIndexPath()), "(1.0.1)");

    // Children changed behind the controller's back are read again by rearrangeObjects.
    QOStrong<CTItem> c2 = Item("c.txt");
    lib.docs->mutableChildren()->addObject(c2);
    // Adding to the model's array does not reach the node, which keeps its three children until
    // the controller rearranges.
    EXPECT_EQ(docs->childNodes()->count(), 3u);
    rec->heard.clear();
    c->rearrangeObjects();
    EXPECT_EQ(
        Tree(c),
        "Music@(0) Docs@(1) Sub@(1.0) z@(1.0.0) y@(1.0.1) c.txt@(1.1) b.txt@(1.2) a.txt@(1.3) Apps@(2)");
    EXPECT_EQ(c->arrangedObjects()->descendantNodeAtIndexPath(Path({1, 0})), sub);
    // In descending order c.txt lands after Sub, so y keeps the path (1.0.1) and no selection
    // change is announced.
    EXPECT_EQ(rec->heard, (std::vector<std::string>{"arrangedObjects"}));
    rec->heard.clear();
    c->rearrangeObjects();
    EXPECT_TRUE(rec->heard.empty()) << "nothing changed, nothing announced";

    // Replacing the content keeps the nodes of the objects still there.
    c->setContent(Items({lib.music, lib.docs}));
    EXPECT_EQ(c->arrangedObjects()->descendantNodeAtIndexPath(Path({1})), docs);
    EXPECT_EQ(PathText(c->selectionIndexPath()), "(1.0.1)");
    c->setContent(Items({lib.music}));
    EXPECT_EQ(c->selectionIndexPaths()->count(), 0u) << "a node out of the tree leaves the selection";
    EXPECT_EQ(docs->parentNode(), nullptr);
    // The recorder is declared after the controller and so is destroyed first; it has to stop
    // observing before that, with the same keys it started with.
    rec->forget(c, {"arrangedObjects", "selectionIndexPaths", "selectedObjects"});
}

TEST(QOTreeController, InsertsAndRemovesUnderParents) {
    QOAutoreleasePool pool;
    ErrorLog log;
    Library lib;
    QOStrong<QOTreeController> c = Controller(lib.top());
    // Held on purpose across the edits below: had the controller put a new array in place of this
    // one, this pointer would still show the old children.
    QOMutableArray* docsChildren = lib.docs->mutableChildren();

    QOStrong<CTItem> ctxt = Item("c.txt");
    // The last index is the position and the ones before it name the parent: (0.1) means position
    // 1 in Docs, between b.txt and a.txt.
    c->insertObject_atArrangedObjectIndexPath(ctxt, Path({0, 1}));
    EXPECT_EQ(Names(docsChildren), "b.txt c.txt a.txt Sub") << "a mutable children array is edited in place";
    QOStrong<CTItem> x = Item("x");
    // Sub has moved from 2 to 3 because c.txt was inserted before it. Position 9 is past its two
    // children.
    c->insertObject_atArrangedObjectIndexPath(x, Path({0, 3, 9}));
    EXPECT_EQ(Names(lib.sub->children()), "z y x") << "past the end appends";

    // Immutable children are replaced through the children key path.
    QOStrong<CTItem> song = Item("song");
    lib.music->setChildren(QOArray::array());
    c->insertObject_atArrangedObjectIndexPath(song, Path({2, 0}));
    EXPECT_EQ(Names(lib.music->children()), "song");
    EXPECT_EQ(Tree(c),
              "Docs@(0) b.txt@(0.0) c.txt@(0.1) a.txt@(0.2) Sub@(0.3) z@(0.3.0) y@(0.3.1) x@(0.3.2) Apps@(1) "
              "Music@(2) song@(2.0)");
    EXPECT_TRUE(log.messages.empty());

    // Children that cannot be set, and parents that do not exist, are left alone and logged.
    QOStrong<CTFrozenItem> frozen = QOStrong<CTFrozenItem>::Adopt(new CTFrozenItem);
    frozen->setName(S("frozen"));
    frozen->setChildren(QOArray::arrayWithObject(lib.hidden));
    c->addObject(frozen);
    EXPECT_EQ(Names(c->arrangedObjects()->childNodes()), "Docs Apps Music frozen");
    std::string before = Tree(c);
    // Three refusals, each logged once: frozen at 3 does not accept new children, no parent exists
    // at 7, and the last call pairs one object with no path.
    c->insertObject_atArrangedObjectIndexPath(x, Path({3, 0}));
    c->insertObject_atArrangedObjectIndexPath(x, Path({7, 0}));
    c->insertObjects_atArrangedObjectIndexPaths(Items({x}), QOArray::array());
    EXPECT_EQ(Tree(c), before);
    EXPECT_EQ(Names(frozen->children()), "hidden");
    EXPECT_EQ(log.messages.size(), 3u);

    // A removed node takes its descendants with it; their parent's children stay as they are.
    c->setSelectionIndexPaths(QOArray::arrayWithObjects({Path({0, 3, 1}), Path({2, 0})}));
    // All paths mean positions before the removal: (0.0) is b.txt and (0.3) is Sub. Removing b.txt
    // first and then looking up (0.3) would miss Sub, which has slid to 2. (0.3.0) lies inside Sub
    // and is not removed separately, and (9.9) names nothing.
    c->removeObjectsAtArrangedObjectIndexPaths(
        QOArray::arrayWithObjects({Path({0, 0}), Path({0, 3}), Path({0, 3, 0}), Path({9, 9})}));
    EXPECT_EQ(Names(docsChildren), "c.txt a.txt");
    EXPECT_EQ(Names(lib.sub->children()), "z y x");
    EXPECT_EQ(PathsText(c->selectionIndexPaths()), "(2.0)");
    EXPECT_EQ(Names(c->selectedObjects()), "song");

    // Avoiding an empty selection after a removal, and selecting inserted objects.
    c->setAvoidsEmptySelection(true);
    c->setSelectionIndexPath(Path({0, 1}));
    c->removeObjectAtArrangedObjectIndexPath(Path({0, 1}));
    EXPECT_EQ(PathsText(c->selectionIndexPaths()), "(0.0)") << "the previous sibling";
    // c.txt was the last child of Docs, so no sibling is left to select.
    c->removeObjectAtArrangedObjectIndexPath(Path({0, 0}));
    EXPECT_EQ(PathsText(c->selectionIndexPaths()), "(0)") << "then the parent";
    c->setAvoidsEmptySelection(false);
    c->setSelectsInsertedObjects(true);
    QOStrong<CTItem> n1 = Item("n1"), n2 = Item("n2");
    // Objects and paths are paired by position: n1 goes to (1) and n2 to (0.0), inside the now
    // empty Docs. The selection comes back in tree order, so n2 is listed first.
    c->insertObjects_atArrangedObjectIndexPaths(Items({n1, n2}),
                                                QOArray::arrayWithObjects({Path({1}), Path({0, 0})}));
    EXPECT_EQ(PathsText(c->selectionIndexPaths()), "(0.0) (1)");
    EXPECT_EQ(Names(c->selectedObjects()), "n2 n1");
}

TEST(QOTreeController, TheSelectionBindsBothWays) {
    QOAutoreleasePool pool;
    Library lib;
    QOStrong<QOTreeController> c = Controller(lib.top());
    QOStrong<CTView> view = QOStrong<CTView>::Adopt(new CTView);
    view->bind_toObject_withKeyPath_options(S("content"), c, S("arrangedObjects"), nullptr);
    view->bind_toObject_withKeyPath_options(S("selectionIndexPaths"), c, S("selectionIndexPaths"), nullptr);
    view->bind_toObject_withKeyPath_options(S("sortDescriptors"), c, S("sortDescriptors"), nullptr);
    // Binding hands over the current value at once; nothing has changed in the controller since.
    EXPECT_EQ(view->content(), c->arrangedObjects());

    view->setSelectionIndexPaths(QOArray::arrayWithObjects({Path({2}), Path({0, 2, 0}), Path({5, 5})}));
    EXPECT_EQ(PathsText(c->selectionIndexPaths()), "(0.2.0) (2)") << "sorted, and a path to nowhere dropped";
    EXPECT_EQ(Names(c->selectedNodes()), "z Music");

    int sets = view->contentSets;
    view->setSortDescriptors(ByName());
    // The view's new sort order travels to the controller, whose new root comes back through the
    // content binding, and exactly once.
    EXPECT_EQ(view->contentSets, sets + 1);
    EXPECT_EQ(view->content(), c->arrangedObjects());
    // Docs moves to 1, Sub stays at 2 and z now follows y, so (0.2.0) becomes (1.2.1), while Music
    // keeps (2).
    EXPECT_EQ(PathsText(view->selectionIndexPaths()), "(1.2.1) (2)");
    c->setSelectionIndexPath(nullptr);
    EXPECT_EQ(view->selectionIndexPaths()->count(), 0u);

    view->unbind(S("content"));
    view->unbind(S("selectionIndexPaths"));
    view->unbind(S("sortDescriptors"));
}

TEST(QOTreeController, MakesNodesOnlyWhenAskedAndSurvivesATreeThatContainsItself) {
    QOAutoreleasePool pool;
    QOMutableArray* top = QOMutableArray::mutableArray();
    for (int i = 0; i < 1000; ++i)
        top->addObject(Item(("item " + std::to_string(i)).c_str(), {Item("child")}));
    // Reset after the items are built, so that only reads made by the controller count.
    gChildrenReads = 0;
    QOStrong<QOTreeController> c = Controller(top, "children", nullptr);
    c->setSortDescriptors(ByName(false));
    EXPECT_EQ(c->arrangedObjects()->childNodes()->count(), 1000u);
    // "item 999" comes last among the names whether digits are compared as text or as numbers, so
    // the check does not depend on that.
    EXPECT_TRUE(Names(QOArray::arrayWithObject(c->arrangedObjects()->childNodes()->firstObject())) ==
                "item 999");
    EXPECT_EQ(gChildrenReads, 0) << "no object's children are read before its node is asked for them";
    EXPECT_EQ(c->arrangedObjects()->descendantNodeAtIndexPath(Path({5}))->childNodes()->count(), 1u);
    EXPECT_EQ(gChildrenReads, 1);

    // An object that is its own child: the tree is as deep as it is walked, and rearranging reads
    // only the levels made.
    QOStrong<CTItem> loop = Item("loop");
    loop->mutableChildren()->addObject(loop);
    QOStrong<QOTreeController> cyclic = Controller(Items({loop}));
    QOTreeNode* n = cyclic->arrangedObjects();
    // Each step makes another node for the same item, so the depth is set by this loop and not by
    // the data. Tree must not be called on this controller.
    for (int depth = 0; depth < 50; ++depth) {
        ASSERT_EQ(n->childNodes()->count(), 1u);
        n = static_cast<QOTreeNode*>(n->childNodes()->firstObject());
    }
    EXPECT_EQ(n->indexPath()->length(), 50u);
    cyclic->rearrangeObjects();
    // The path is fifty zeros, and the node at its end is still the same one after rearranging.
    EXPECT_EQ(cyclic->arrangedObjects()->descendantNodeAtIndexPath(n->indexPath()), n);
    loop->mutableChildren()->removeAllObjects(); // the model's own cycle
}

// Made by a code builder from values, as an interface file would make it.
QOArray* BuildOutlineNib(QOObject* owner, QOBundle*) {
    // The leaf key path is left out on purpose, so that the awake step has a default to supply.
    QOMutableDictionary* values = QOMutableDictionary::dictionary();
    values->setObject_forKey(S("kids"), S("childrenKeyPath"));
    values->setObject_forKey(ByName(), S("sortDescriptors"));
    auto source = QOStrong<CTOutlineSource>::Adopt(static_cast<CTOutlineSource*>(
        (new CTOutlineSource)->initWithCoder(QOCoder::coderWithDictionary(values))));
    auto view = QOStrong<QOView>::Adopt((new QOView)->initWithFrame(QOMakeRect(0, 0, 10, 10)));
    // The owner must be a view controller, as the casts are unchecked. Its represented object
    // serves to pass the decoded source to the test.
    static_cast<QOViewController*>(owner)->setView(view);
    static_cast<QOViewController*>(owner)->setRepresentedObject(source);
    return QOArray::arrayWithObjects({view.get(), source.get()});
}

TEST(QOTreeController, ADecodedControllerKeepsItsOwnKeyPaths) {
    QOAutoreleasePool pool;
    QONibBuilderRegistry::Register("CTOutlineNib", BuildOutlineNib);
    auto owner = QOStrong<QOViewController>::Adopt(
        (new QOViewController)->initWithNibName_bundle(S("CTOutlineNib"), nullptr));
    // Asking for the view is what runs the registered builder, so this must come before the
    // represented object is read.
    ASSERT_NE(owner->view(), nullptr);
    auto* decoded = static_cast<CTOutlineSource*>(owner->representedObject());
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->childrenKeyPath()->utf8(), "kids") << "the interface file's children key path wins";
    EXPECT_EQ(decoded->leafKeyPath()->utf8(), "isLeaf") << "the one it did not set takes the default";
    Library lib;
    decoded->setContent(lib.top());
    // The decoded sort descriptors are at work here: the library lists Docs first, but sorted by
    // name it stands at 1, the path used next.
    EXPECT_EQ(Names(decoded->arrangedObjects()->childNodes()), "Apps Docs Music");
    EXPECT_EQ(Names(decoded->arrangedObjects()->descendantNodeAtIndexPath(Path({1}))->childNodes()),
              "a.txt b.txt Sub");
    // The registration is made by name through static calls and would otherwise outlast this test.
    QONibBuilderRegistry::Unregister("CTOutlineNib");

    // Made in code, it has no key paths until its awake step gives it the defaults.
    auto inCode =
        QOStrong<CTOutlineSource>::Adopt(static_cast<CTOutlineSource*>((new CTOutlineSource)->init()));
    EXPECT_EQ(inCode->childrenKeyPath(), nullptr);
    EXPECT_EQ(inCode->leafKeyPath(), nullptr);
    inCode->awakeFromNib();
    EXPECT_EQ(inCode->childrenKeyPath()->utf8(), "children");
    EXPECT_EQ(inCode->leafKeyPath()->utf8(), "isLeaf");

    // Changing a key path reads the children again.
    QOStrong<QOTreeController> c = Controller(lib.top(), "children", nullptr);
    // Position 1 is Apps, which shows "hidden" as long as no leaf key path is set. The node is
    // fetched anew after the change below, when its flag makes it a leaf with no children.
    EXPECT_EQ(c->arrangedObjects()->descendantNodeAtIndexPath(Path({1}))->childNodes()->count(), 1u);
    c->setLeafKeyPath(S("isLeaf"));
    EXPECT_EQ(c->arrangedObjects()->descendantNodeAtIndexPath(Path({1}))->childNodes()->count(), 0u);
}

} // namespace
