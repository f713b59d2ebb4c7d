// The icon view's stored state and settings: the scroll origin a window's state brings back under
// "IconViewScrollOrigin" (any text, or a whole state dictionary), and an arrangement, a background
// type, an icon size, a text size and a grid spacing of any value, with either title position,
// item information on or off, grouped or not. Whatever they hold, the controller restores a
// finite origin within ±1e9 or nothing, keeps every size inside its limits (NaN at the lower
// one), answers an arrangement of its own range that agrees with its flags, and lays out its
// made items at finite places of a finite, positive item size; a change made in one suspender
// costs at most one layout update.
//
// Input: line 0 the origin's text; line 1 the arrangement (a decimal number), line 2 the
// background type, lines 3 to 5 the icon size, text size and grid spacing (numbers as C reads
// them: "nan" and "inf" too); line 6 the flags: "b" titles beside, "i" item information, "g"
// grouping, "s" snap to grid. The whole input is also read as a property-list document (a state
// dictionary).
#include "support/FuzzSupport.h"

#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TIconCollectionViewController.h"
#include "Browser/IconView/RV_TIconCollectionViewKeepArrangedLayout.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Nodes/TCustomNode.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOCollectionViewLayout.h"
#include "Platform/Toolkit/QOWindow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

using rovanfuzz::Show;

// The icon controller over one section of the folder's items, without a data source.
class RVFuzzIconState : public RV_TIconCollectionViewController {
    QO_CLASS(RVFuzzIconState, RV_TIconCollectionViewController)
public:
    TRENode section;
    TRENodeVector items;

    QOInteger collectionView_numberOfChildrenOfRepresentedObject(QOCollectionView*, QOObject* object) override {
        return object ? static_cast<QOInteger>(items.size()) : 1;
    }
    QOObject* collectionView_child_ofRepresentedObject(QOCollectionView*, QOInteger index,
                                                       QOObject* object) override {
        if (!object) return section.GetRVNode();
        return index >= 0 && static_cast<size_t>(index) < items.size() ? items[static_cast<size_t>(index)].GetRVNode()
                                                                      : nullptr;
    }
};

QO_DEFINE_CLASS(RVFuzzIconState, RV_TIconCollectionViewController)
QO_END_CLASS

namespace {

RVFuzzIconState* gIconState = nullptr;
QOWindow* gIconStateWindow = nullptr;

const char* const kIconStateNames[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};

double IconStateFuzzDouble(std::string_view field) {
    const std::string text(field.substr(0, 64));
    return std::strtod(text.c_str(), nullptr);
}

bool IconStateFinite(QORect r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

void CheckOrigin(QODictionary* state, const std::string& source) {
    const std::optional<QOPoint> origin = RV_TIconCollectionViewController::scrollOriginFromBrowserViewState(state);
    if (!origin) return;
    QO_FATAL_CHECK(std::isfinite(origin->x) && std::isfinite(origin->y) && std::fabs(origin->x) <= 1e9 &&
                       std::fabs(origin->y) <= 1e9,
                   source + ": a scroll origin that is not finite or out of bounds");
}

void CheckLayout(const std::string& input) {
    auto* layout = gIconState->iconCollectionViewKeepArrangedLayout();
    QO_FATAL_CHECK(layout != nullptr, input + ": no keep-arranged layout installed");
    const QOSize item = layout->itemSize();
    QO_FATAL_CHECK(std::isfinite(item.width) && std::isfinite(item.height) && item.width > 0 && item.height > 0,
                   input + ": an item size that is not finite and positive");
    QO_FATAL_CHECK(std::isfinite(layout->minimumInteritemSpacing()) && std::isfinite(layout->minimumLineSpacing()),
                   input + ": a spacing that is not finite");
    for (double offset : layout->columnOffsets())
        QO_FATAL_CHECK(std::isfinite(offset), input + ": a column offset that is not finite");
    gIconStateWindow->layoutIfNeeded();
    QOArray* shown = layout->layoutAttributesForElementsInRect(QORect{{-1000, -1000}, {4000, 4000}});
    for (QOUInteger i = 0, count = shown ? shown->count() : 0; i < count; ++i) {
        auto* attributes = static_cast<QOCollectionViewLayoutAttributes*>(shown->objectAtIndex(i));
        QO_FATAL_CHECK(IconStateFinite(attributes->frame()), input + ": an element laid out at no finite place");
    }
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    const std::string folder = home + "/icon-state";
    mkdir(folder.c_str(), 0700);
    for (const char* name : kIconStateNames)
        close(open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    NodeSetCustomNodesCallBacks(TCustomNode::ReleaseCustomNodeCallback, 1);
    const TRENode target(QOURL::fileURLWithPath(QOString::stringWithUTF8String(folder.c_str())));
    // Kept for the whole run.
    gIconState = static_cast<RVFuzzIconState*>(
        (new RVFuzzIconState)->initWithTargetPath_containerLayoutManager_containerController({target}, nullptr, nullptr));
    gIconState->section = target;
    for (const char* name : kIconStateNames)
        if (TRENode node{QOURL::fileURLWithPath(QOString::stringWithUTF8String((folder + "/" + name).c_str()))})
            gIconState->items.push_back(node);
    gIconStateWindow = (new QOWindow)->initWithContentRect_styleMask_backing_defer(
        QORect{{0, 0}, {480, 320}}, QOWindowStyleMaskTitled, QOBackingStoreBuffered, false);
    QOView* view = gIconState->view();
    view->setFrame(QORect{{0, 0}, {480, 320}});
    gIconStateWindow->contentView()->addSubview(view);
    gIconState->collectionView()->reloadData();
    gIconState->updateLayoutController(true);
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    rovanfuzz::Lines lines(data, size);
    const std::string input = Show(rovanfuzz::String(lines[0]));

    QOMutableDictionary* state = QOMutableDictionary::dictionary();
    state->setObject_forKey(rovanfuzz::String(lines[0]), QOSTR("IconViewScrollOrigin"));
    CheckOrigin(state, input);
    int32_t status = 0;
    std::string message;
    QOObject* plist = QOPropertyList::newFromBytes(data, size, QOPropertyListImmutable, &status, &message);
    if (plist) {
        CheckOrigin(qo_cast<QODictionary>(plist), "a state dictionary");
        plist->release();
    }
    const QOPoint before = gIconState->scrollPosition();
    gIconState->restoreBrowserViewState(state);
    const QOPoint after = gIconState->scrollPosition();
    QO_FATAL_CHECK(std::isfinite(after.x) && std::isfinite(after.y), input + ": a restored origin that is not finite");
    if (!RV_TIconCollectionViewController::scrollOriginFromBrowserViewState(state))
        QO_FATAL_CHECK(after == before, input + ": a state without a readable origin moved the scroll position");

    const std::string_view flags = lines[6];
    const auto has = [&flags](char c) { return flags.find(c) != std::string_view::npos; };
    const uint64_t updatesBefore = gIconState->layoutControllerUpdateCount();
    {
        StUpdateLayoutControllerSuspender suspender(gIconState);
        gIconState->setGrouping(has('g'));
        gIconState->setArrangeBy(rovanfuzz::Number(lines[1]));
        gIconState->setSnapToGrid(has('s') ? true : gIconState->isSnapToGrid());
        gIconState->setBackgroundType(static_cast<int32_t>(rovanfuzz::Number(lines[2])));
        gIconState->setIconSize(IconStateFuzzDouble(lines[3]));
        gIconState->setTextSize(IconStateFuzzDouble(lines[4]));
        gIconState->setGridSpacing(IconStateFuzzDouble(lines[5]));
        gIconState->setTitleOnBottom(!has('b'));
        gIconState->setShowItemInfo(has('i'));
    }
    QO_FATAL_CHECK(gIconState->layoutControllerUpdateCount() <= updatesBefore + 1,
                   input + ": one suspender cost more than one layout update");

    const double icon = gIconState->iconSize(), text = gIconState->textSize(), grid = gIconState->gridSpacing();
    QO_FATAL_CHECK(icon >= 16 && icon <= 512, input + ": an icon size outside 16 to 512");
    QO_FATAL_CHECK(text >= 10 && text <= 16, input + ": a text size outside 10 to 16");
    QO_FATAL_CHECK(grid >= 1 && grid <= 100, input + ": a grid spacing outside 1 to 100");
    const long arrangement = gIconState->arrangeBy();
    QO_FATAL_CHECK(arrangement >= 0 && arrangement <= 12, input + ": an arrangement outside 0 to 12");
    // Without a data source a kept arrangement is by name.
    QO_FATAL_CHECK(gIconState->isKeepArranged() ? arrangement == 4 : arrangement == (gIconState->isSnapToGrid() ? 2 : 0),
                   input + ": the arrangement disagrees with the flags");
    const QOInteger separator = gIconState->titleBarSeparatorStyle();
    QO_FATAL_CHECK(separator == 0 || separator == 2, input + ": a separator style of no kind");
    gIconState->updateLayoutController();
    CheckLayout(input);
    gIconStateWindow->displayIfNeeded();
}
