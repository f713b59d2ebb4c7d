// The sidebar view controller on the model's scripted containers, in an offscreen window on the
// fake clock: a delegate whose answers the tests set and which records what it is asked to open, a
// volume of the tests' making (dimmed or not, ejectable as a mounted share point or not), and the
// clicks, keys and row points the tests send through the window.
#pragma once

#include "Cloud/RV_TNimbraAccountManager.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/TImageUtilities.h"
#include "Sidebar/RV_TSidebarView.h"
#include "Sidebar/RV_TSidebarViewController.h"
#include "Sidebar/TSidebarController.h"
#include "Sidebar/TSidebarViewControllerDelegate.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A delegate whose answers the tests set; it records the places it is asked to open and the
// preview events it is handed.
class RVSidebarTestDelegate : public QOObject, public TSidebarViewControllerDelegate {
    QO_CLASS(RVSidebarTestDelegate, QOObject)
public:
    TRENode target() const override { return fTarget; }
    TRENode originalNodeForNode(const TRENode& node) const override { return node; }
    TRENode targetForOriginalNode(const TRENode& node) const override { return node; }
    TRENode sidebarTarget() const override { return fTarget; }
    TRENodeVector targetPath() const override { return TRENodeVector(); }
    bool shouldShowRecents() const override { return false; }
    bool tagsColumnIsVisible() const override { return fTagsColumnVisible; }
    bool isBackupBrowser() const override { return fBackup; }
    bool isSnapshotImageBrowser() const override { return false; }
    TString backupBrowserSnapshotPath() const override { return TString(); }
    bool isTheNimbraNode(const TRENode&) const override { return false; }
    bool handleOptivWithEvent(QOEvent*) override {
        ++fPreviews;
        return true;
    }
    void openLocation_origin(const TRENode& node, ISpawnOrigin*) override {
        fOpened.push_back(node);
        fTarget = node;
    }
    TRENodeVector reduceRootedPath(const TRENodeVector& path) const override { return path; }
    uint32_t viewStyle() const override { return 'Nlsv'; }

    TRENode fTarget;
    bool fTagsColumnVisible = false;
    bool fBackup = false;
    int fPreviews = 0;
    std::vector<TRENode> fOpened;

protected:
    ~RVSidebarTestDelegate() override = default;
};

namespace sidebarviewtest {

// The kind flag of tag items.
inline constexpr NodeKindFlags kTagItemKind = 0x200000000000;
// The kind flag of nodes the browser shows without the standard view styles.
inline constexpr NodeKindFlags kUnstyledKind = 0x40000000000000;

// A volume of the tests' making: a container, dimmed or not, and a mounted share point (which the
// model offers to eject) or not.
class SidebarTestVolume : public TCustomNode {
public:
    TRENode GetSource() const override { return ClientNode(); }
    TRENode FindChild(const TString&) const override { return TRENode(); }
    NodeKindFlags NodeIs(NodeKindFlags mask) const override {
        NodeKindFlags flags = kNodeIsVirtual | kNodeIsVisible | kNodeIsFullyFormed | kNodeIsContainer |
                              kNodeIsFolder | kNodeIsVolume;
        if (fShared) flags |= kNodeIsMountedSharePoint;
        return mask & flags;
    }
    TRENode GetParent() const override { return TRENode(); }
    TRENode GetVolume() const override { return ClientNode(); }
    TString Name() const override { return fName; }
    TIconRef Icon(uint32_t, uint32_t, int16_t*, bool) const override { return TIconRef(); }
    bool IconIsFetched() const override { return true; }
    bool IsDimmed() const override { return fDimmed; }
    // The drive symbol, a template image.
    TQORef<QOImage> SidebarImage(uint32_t, bool) const override {
        return TQORef<QOImage>(ImageWithGSSymbolID(kGSSymbolExternalDrive));
    }
    std::unique_ptr<ICustomNodeIterator> NewIterator(const TNodeObserver*, FetchProperties, IterateOver,
                                                     std::atomic<bool>*) const override {
        return nullptr;
    }

    TString fName;
    bool fDimmed = false;
    bool fShared = false;

protected:
    SidebarTestVolume(const std::string& name, bool dimmed, bool shared)
        : fName(name.c_str(), name.size()), fDimmed(dimmed), fShared(shared) {}
};

// An item of a scripted container for the target, with Boolean properties and extra kind flags.
inline ns::SidebarItemSpec Item(const TRENode& target, std::vector<std::pair<OSType, bool>> flags = {},
                                NodeKindFlags kinds = 0) {
    ns::SidebarItemSpec spec;
    spec.target = target.GetNodeRef();
    for (const auto& [code, value] : flags)
        spec.values.emplace_back(code, ns::Value::Bool(value));
    spec.kinds = kinds;
    return spec;
}

// A tag item (no file) of the name and label number.
inline ns::SidebarItemSpec Tag(const std::string& name, int label) {
    ns::SidebarItemSpec spec;
    spec.key = "x-rovan-test-tag:" + name;
    spec.name = name;
    spec.kinds = kTagItemKind;
    if (label != 0) spec.values.emplace_back(kNodePropertyLabel, ns::Value::Int(label));
    return spec;
}

// The controller over scripted containers ('favs', 'vols', 'proj', 'dtag', 'cldd'), its view in a
// key window of its own, on a fake clock.
class SidebarViewTest : public nodetest::NodeFactoryTest {
protected:
    static constexpr OSType kCodes[] = {'favs', 'vols', 'proj', 'dtag', 'cldd'};

    void SetUp() override {
        NodeFactoryTest::SetUp();
        toolkittest::ResetApplication();
        fClock = std::make_unique<rovantest::ScopedFakeClock>();
        RV_TNimbraAccountManager::SetStateForTesting({});
        for (OSType code : kCodes)
            ns::UseScriptedSidebarContainerForTesting(code, true);
        fDir.tree({"A/", "B/", "C/"});
        for (const char* name : {"A", "B", "C"})
            fFolders.push_back(nodetest::NodeAt(fDir / name));
    }
    void TearDown() override {
        if (fController) fController->aboutToTearDown();
        if (fWindow) fWindow->orderOut(nullptr);
        fController = nullptr;
        fWindow = nullptr;
        fDelegate = nullptr;
        rovantest::SpinMainRunLoopFor(3);
        fModel.reset();
        TSidebarController::Finalize();
        Drain();
        for (OSType code : kCodes)
            ns::UseScriptedSidebarContainerForTesting(code, false);
        RV_TNimbraAccountManager::SetStateForTesting({});
        fClock.reset();
        toolkittest::ResetApplication();
        NodeFactoryTest::TearDown();
    }

    static void Fill(OSType code, const std::vector<ns::SidebarItemSpec>& items) {
        ns::ReplaceSidebarItems(ns::SidebarContainer(code), items);
    }
    void Settle(double seconds = 0.3) {
        Drain();
        rovantest::SpinMainRunLoopFor(seconds);
        Drain();
    }
    TSidebarController& Model() {
        if (!fModel) {
            fModel = TSidebarController::Instance(true);
            Settle();
        }
        return *fModel;
    }
    // The controller, populated, in a key window 220 by 500 points.
    RV_TSidebarViewController* Show() {
        Model();
        fDelegate = AdoptQORef(new RVSidebarTestDelegate);
        fController = AdoptQORef(
            (new RV_TSidebarViewController)
                ->init_frame_containerLayoutManager(fDelegate.get(), {{0, 0}, {220, 500}}, nullptr));
        fWindow =
            AdoptQORef((new QOWindow)
                           ->initWithContentRect_styleMask_backing_defer(
                               {{100, 100}, {220, 500}}, QOWindowStyleMaskTitled | QOWindowStyleMaskResizable,
                               QOBackingStoreBuffered, false));
        fWindow->contentView()->addSubview(fController->view());
        fController->view()->setFrame(fWindow->contentView()->bounds());
        fWindow->makeKeyAndOrderFront(nullptr);
        fController->initialSidebarPopulation();
        Settle();
        // Every zone open, as the controller's own change (a stored disclosure of an earlier test
        // does not count).
        fController->setRestoringExpandedState(true);
        for (TSidebarZone zone : fController->localZones())
            fController->expandCollapseZoneKind_expand(zone, true);
        fController->setRestoringExpandedState(false);
        fWindow->displayIfNeeded();
        return fController.get();
    }
    RV_TSidebarView* Outline() const { return fController->sidebar(); }
    // Collapses or expands a zone as the controller's own change, so that no disclosure is stored.
    void SetExpanded(TSidebarZone zone, bool expanded) {
        fController->setRestoringExpandedState(true);
        fController->expandCollapseZoneKind_expand(zone, expanded);
        fController->setRestoringExpandedState(false);
    }
    // A point of the window below the outline's last row.
    QOPoint PointBelowTheRows() const {
        const QORect last = Outline()->rectOfRow(Outline()->numberOfRows() - 1);
        const double y = Outline()->isFlipped() ? last.origin.y + last.size.height + 20 : last.origin.y - 20;
        return Outline()->convertPoint_toView({20, y}, nullptr);
    }
    // The row's centre in the window's coordinates.
    QOPoint PointOfRow(QOInteger row) const {
        const QORect rect = Outline()->rectOfRow(row);
        return Outline()->convertPoint_toView(
            {rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2}, nullptr);
    }
    // A click on the row through the window's event dispatch.
    void ClickRow(QOInteger row) {
        toolkittest::Click(PointOfRow(row), fWindow.get());
        Settle(0.05);
    }
    // The zone's item of the given position, from the controller's local copy.
    TRENode ItemOf(TSidebarZone zone, size_t index) const {
        const TRENodeVector& list = fController->zoneList(zone);
        return index < list.size() ? list[index] : TRENode();
    }
    TRENode NodeAtRow(QOInteger row) const { return fController->nodeForItem(Outline()->itemAtRow(row)); }

    std::unique_ptr<rovantest::ScopedFakeClock> fClock;
    rovantest::TempDir fDir;
    std::vector<TRENode> fFolders;
    std::shared_ptr<TSidebarController> fModel;
    TQORef<RVSidebarTestDelegate> fDelegate;
    TQORef<RV_TSidebarViewController> fController;
    TQORef<QOWindow> fWindow;
};

} // namespace sidebarviewtest
