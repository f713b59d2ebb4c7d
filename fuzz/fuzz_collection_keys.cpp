// Keys typed into a collection browser: any key characters (the function keys among them) with any
// modifiers, one after another, reaching the collection browser base's key handling as the
// collection view hands them over (and the collection view's own when the controller leaves
// one). Whatever is typed, the selection holds only items the view shows and the counts agree;
// an arrow with nothing selected selects exactly the first item (down, right) or the last (up,
// left); tab, back tab, escape, "/" and "~" reach the next responder and leave the selection as
// it was.
//
// Input: three bytes a key: the key character (big-endian 16 bits), then the modifiers (bit 0
// Shift, 1 Control, 2 Option, 3 Command).
#include "support/FuzzSupport.h"

#include "Browser/IconView/RV_TBaseCollectionViewController.h"
#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TCollectionViewItem.h"
#include "Nodes/TCustomNode.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOAlert.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOScrollView.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

// Records the keys that reach it.
class RVFuzzCollectionKeyRecorder : public QOResponder {
    QO_CLASS(RVFuzzCollectionKeyRecorder, QOResponder)
public:
    std::vector<uint16_t> keys;
    void keyDown(QOEvent* event) override {
        QOString* characters = event ? event->charactersIgnoringModifiers() : nullptr;
        keys.push_back(characters && characters->length() ? characters->characterAtIndex(0) : 0);
    }
};

QO_DEFINE_CLASS(RVFuzzCollectionKeyRecorder, QOResponder)
QO_END_CLASS

// The collection browser base over one section of the folder's items, without a data source.
class RVFuzzCollectionKeys : public RV_TBaseCollectionViewController {
    QO_CLASS(RVFuzzCollectionKeys, RV_TBaseCollectionViewController)
public:
    TRENode section;
    TRENodeVector items;

    void loadView() override {
        fScroll = AdoptQORef(
            static_cast<QOScrollView*>((new QOScrollView)->initWithFrame(QORect{{0, 0}, {300, 200}})));
        fView = AdoptQORef(static_cast<RV_TCollectionView*>(
            (new RV_TCollectionView)->initWithFrame(QORect{{0, 0}, {300, 200}})));
        fView->registerClass_forItemWithIdentifier(RV_TCollectionViewItem::Class(), QOSTR("RVFuzzItem"));
        fView->setSelectable(true);
        fView->setAllowsMultipleSelection(true);
        fScroll->setDocumentView(fView.get());
        setBrowserView(fView.get());
        setView(fScroll.get());
    }
    const QOString* itemIdentifier() const override { return QOSTR("RVFuzzItem"); }
    QOInteger collectionView_numberOfChildrenOfRepresentedObject(QOCollectionView*,
                                                                 QOObject* object) override {
        return object ? static_cast<QOInteger>(items.size()) : 1;
    }
    QOObject* collectionView_child_ofRepresentedObject(QOCollectionView*, QOInteger index,
                                                       QOObject* object) override {
        if (!object) return section.GetRVNode();
        return index >= 0 && static_cast<size_t>(index) < items.size()
                   ? items[static_cast<size_t>(index)].GetRVNode()
                   : nullptr;
    }
    void Show() {
        fView->setDataSource(this);
        fView->setDelegate(this);
        fView->reloadData();
    }
    RV_TCollectionView* View() const { return fView.get(); }

private:
    TQORef<QOScrollView> fScroll;
    TQORef<RV_TCollectionView> fView;
};

QO_DEFINE_CLASS(RVFuzzCollectionKeys, RV_TBaseCollectionViewController)
QO_END_CLASS

namespace {

RVFuzzCollectionKeys* gController = nullptr;
RVFuzzCollectionKeyRecorder* gRecorder = nullptr;
double gTime = 1000;

const char* const kNames[] = {"alpha", "beta", "gamma", "delta", "epsilon", "slash", "tilde", "zeta", "eta"};

QOEvent* FuzzCollectionKey(uint16_t key, QOEventModifierFlags flags) {
    const char16_t c = key;
    QOString* s = QOString::stringWithCharacters(&c, 1);
    gTime += 0.05;
    return QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOZeroPoint, flags, gTime, 0, nullptr, s, s, false, 0);
}

std::vector<QOUInteger> SelectedItems(RV_TCollectionView* view) {
    std::vector<QOUInteger> out;
    for (QOObject* object : *view->selectionIndexPaths()) {
        QOIndexPath* path = qo_cast<QOIndexPath>(object);
        QO_FATAL_CHECK(path && path->length() == 2 && path->section() == 0,
                       "a selected path outside the section");
        out.push_back(path->item());
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    const std::string folder = home + "/collection-keys";
    mkdir(folder.c_str(), 0700);
    for (const char* name : kNames)
        close(open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    NodeSetCustomNodesCallBacks(TCustomNode::ReleaseCustomNodeCallback, 1);
    // A key that asks first (deleting at once asks to confirm) is answered by Escape: the items
    // stay for the next input.
    QOAlertAnswer cancel = QOAlertAnswer::Key(QOEscapeCharacter);
    cancel.then = [](QOAlert*) { QOAlertScript::ClearRecords(); };
    QOAlertScript::Begin(cancel);
    const TRENode target(QOURL::fileURLWithPath(QOString::stringWithUTF8String(folder.c_str())));
    auto* made = new RVFuzzCollectionKeys;
    // Kept for the whole run.
    gController = static_cast<RVFuzzCollectionKeys*>(
        made->initWithTargetPath_containerLayoutManager_containerController({target}, nullptr, nullptr));
    (void)gController->view();
    gController->section = target;
    for (const char* name : kNames)
        if (TRENode node{
                QOURL::fileURLWithPath(QOString::stringWithUTF8String((folder + "/" + name).c_str()))})
            gController->items.push_back(node);
    gController->Show();
    gRecorder = static_cast<RVFuzzCollectionKeyRecorder*>((new RVFuzzCollectionKeyRecorder)->init());
    gController->View()->setNextResponder(gRecorder);
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    RV_TCollectionView* view = gController->View();
    view->deselectAll(nullptr);
    gController->clearTypeSelectBuffer();
    const QOUInteger count = static_cast<QOUInteger>(view->numberOfItems());
    QO_FATAL_CHECK(count == gController->items.size(), "the view shows every item");
    for (size_t at = 0; at + 3 <= size && at < 3 * 64; at += 3) {
        const uint16_t key = static_cast<uint16_t>((data[at] << 8) | data[at + 1]);
        const uint8_t bits = data[at + 2];
        QOEventModifierFlags flags = 0;
        if (bits & 1) flags |= QOEventModifierFlagShift;
        if (bits & 2) flags |= QOEventModifierFlagControl;
        if (bits & 4) flags |= QOEventModifierFlagOption;
        if (bits & 8) flags |= QOEventModifierFlagCommand;
        const std::vector<QOUInteger> before = SelectedItems(view);
        const size_t heard = gRecorder->keys.size();
        QOEvent* event = FuzzCollectionKey(key, flags);
        // As the collection view hands a key over: the controller first, the toolkit view after.
        if (!gController->handleKeyDown_currentKey(event, key)) view->QOCollectionView::keyDown(event);

        const std::vector<QOUInteger> after = SelectedItems(view);
        for (QOUInteger item : after)
            QO_FATAL_CHECK(item < count, "a selected item past the last");
        TRENodeVector nodes;
        QO_FATAL_CHECK(gController->getSelectedNodesFromView_upTo(nodes, 1) == after.size() &&
                           nodes.size() <= 1 && gController->selectedNodesCount() == after.size(),
                       "the selection's counts disagree");
        const bool arrow = key >= QOUpArrowFunctionKey && key <= QORightArrowFunctionKey;
        if (arrow && before.empty()) {
            const bool fromStart = key == QODownArrowFunctionKey || key == QORightArrowFunctionKey;
            QO_FATAL_CHECK(after.size() == 1 && after.front() == (fromStart ? 0 : count - 1),
                           "an arrow with nothing selected did not select the end item");
        }
        const bool passedOn = key == QOTabCharacter || key == QOBackTabCharacter ||
                              key == QOEscapeCharacter || key == u'/' || key == u'~';
        if (passedOn) {
            QO_FATAL_CHECK(gRecorder->keys.size() == heard + 1 && gRecorder->keys.back() == key,
                           "a key to pass on did not reach the next responder");
            QO_FATAL_CHECK(after == before, "a key passed on changed the selection");
        }
    }
}
