#include "Browser/RVRovanViewGutsController.h"

#include "Nodes/OptivAvailable.h"
#include "Platform/Preview/OVThumbnailGenerator.h"
#include "Public/RVRovanView.h"

#include "Browser/DataSource/TDatePropertyGroupManager.h"
#include "Browser/DataSource/TOptimizedComparator.h"
#include "Browser/RV_RovanURLResolver.h"
#include "Browser/RVQueryNodeSeams.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Browser/RV_TViewOptionsSettingsController.h"
#include "Browser/TNodeSettings.h"
#include "ItemInfo/TBaseFormatter.h"
#include "ItemInfo/TIconFetcher.h"
#include "ItemInfo/TInfoExtractorCache.h"
#include "ItemInfo/TThumbnailCache.h"
#include "Nodes/TApplicationsNode.h"
#include "Nodes/TBookmarkCreator.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TFindFolder.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TNodeObserver.h"
#include "Nodes/TNodeResolver.h"
#include "Nodes/TProxyNode.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TTagContainerNode.h"
#include "Operations/TNodeOperations.h"
#include "Operations/TNodeTask.h"
#include "Operations/TUndoableAction.h"
#include "Shared/TDropOperation.h"
#include "Operations/UAlerts.h"
#include "Platform/Object/QOException.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/RV_TMidnightTimer.h"
#include "Shared/TCountedSetUp.h"
#include "Shared/TOpenContainerManager.h"
#include "Shared/TRunAfter.h"
#include "Sidebar/TSidebarController.h"
#include "Shared/TThread.h"
#include "Shared/UBundle.h"

#include <atomic>
#include <memory>
#include <cstdint>
#include <mutex>

QO_DEFINE_CLASS(RVRovanViewGutsController, RV_TViewController)
// -- begin: setup registrations
// -- end: setup registrations

// -- begin: guts registrations
QO_ADOPTS(QOMenuDelegate)
QO_ADOPTS(BrowserContainerTargeting)
QO_ADOPTS(BrowserContainerSearching)
QO_ADOPTS(BrowserContainerDelegate)
QO_ADOPTS(RVLocationPopUpDelegate)
QO_ADOPTS(RVBrowserOverlayStackViewDelegate)
QO_PROPERTY("expanded", expanded, setExpanded)
QO_PROPERTY("activeContainer", activeContainer, setActiveContainer)
QO_READONLY_PROPERTY("rovanView", rovanView)
QO_PROPERTY("animatingExpandOrCollapse", animatingExpandOrCollapse, setAnimatingExpandOrCollapse)
QO_PROPERTY("showsNewDocumentButton", showsNewDocumentButton, setShowsNewDocumentButton)
QO_READONLY_PROPERTY("viewStyle", viewStyle)
QO_DEPENDS_ON("viewStyle", "activeContainer.viewStyle")
QO_READONLY_PROPERTY("viewSwitcherEnabled", viewSwitcherEnabled)
QO_READONLY_PROPERTY("arrangeByEnabled", arrangeByEnabled)
QO_DEPENDS_ON("viewSwitcherEnabled", "activeContainer.viewStyle")
QO_DEPENDS_ON("arrangeByEnabled", "activeContainer.viewStyle")
QO_PROPERTY("isPopulationInProgress", isPopulationInProgress, setIsPopulationInProgress)
QO_METHOD(windowOrderedIn, "windowOrderedIn")
QO_METHOD(windowOrderedOut, "windowOrderedOut")
QO_METHOD(prepareToShow, "prepareToShow")
QO_METHOD(prepareToHide, "prepareToHide")
QO_METHOD(didFinishConfiguration, "didFinishConfiguration")
QO_METHOD(aboutToDestroyBrowserView, "aboutToDestroyBrowserView")
// -- end: guts registrations

// -- begin: directory registrations
QO_METHOD(setDirectoryURL, "setDirectoryURL:")
QO_METHOD(urlResolutionCompleted, "urlResolutionCompleted:")
QO_METHOD(handleInitialTargeting, "handleInitialTargeting")
QO_METHOD(deferredRetargetAndReload, "deferredRetargetAndReload")
QO_METHOD(reloadView, "reloadView")
// -- end: directory registrations

// -- begin: target registrations
// -- end: target registrations

// -- begin: select registrations
QO_READONLY_PROPERTY("canCreateNewFolder", canCreateNewFolder)
QO_METHOD(makeNewFolderForSavePanel, "makeNewFolderForSavePanel:")
// -- end: select registrations

// -- begin: props registrations
// -- end: props registrations

// -- begin: view registrations
// -- end: view registrations

// -- begin: bars registrations
// -- end: bars registrations

// -- begin: keys registrations
QO_METHOD(performKeyEquivalent, "performKeyEquivalent:")
QO_METHOD(validateMenuItem, "validateMenuItem:")
QO_METHOD(showGotoWithInitialFilename, "showGotoWithInitialFilename:")
QO_METHOD(_delegateConfigureForGotoWithFilename, "_delegateConfigureForGotoWithFilename:")
QO_METHOD(cmdToggleRovanKitSidebar, "cmdToggleRovanKitSidebar:")
QO_METHOD(rovanLocationPopUp_didChangeToDirectoryURL, "rovanLocationPopUp:didChangeToDirectoryURL:")
QO_METHOD(rovanLocationPopUpRequestRecentPlaces, "rovanLocationPopUpRequestRecentPlaces:")
QO_METHOD(rovanLocationPopUpWantsSidebarMenuItem, "rovanLocationPopUpWantsSidebarMenuItem:")
QO_METHOD(rovanLocationPopUpSidebarIsShowing, "rovanLocationPopUpSidebarIsShowing:")
QO_METHOD(rovanLocationPopUpWillDisplay, "rovanLocationPopUpWillDisplay:")
// -- end: keys registrations

QO_END_CLASS

namespace {

// The process's midnight timer, from set-up to tear-down (main thread).
TQORef<RV_TMidnightTimer>& MidnightTimer() {
    static auto* const sTimer = new TQORef<RV_TMidnightTimer>;
    return *sTimer;
}

// The process's undo manager, from set-up to tear-down (main thread); the manager's global keeps
// only a weak reference.
std::shared_ptr<TUndoableActionManager>& UndoManager() {
    static auto* const sManager = new std::shared_ptr<TUndoableActionManager>;
    return *sManager;
}

// The services come up in this order: the application-termination watch; the preview service
// warm-up; the formatter, nodes, optimized comparator, node event handling, task progress
// handling, node factory, query alias nodes, node resolver and bookmark creator; the undo
// manager; the midnight timer; the date property groups; the cloud account monitor; the cloud
// ask-and-move event handler; the prepared comparator. A service this library does not have is
// a comment in its place.
void SetUpServices() {
    RVRovanViewGutsController::watchForApplicationTermination();
    // The preview service's warm-up (the preview view class has none here): one question of its
    // thumbnail query, the answer unused, so that its types and thumbnailers are read now.
    if (OptivAvailable()) (void)OVThumbnailSupportsContentUTIAtSize(QOSTR("public.zip-archive"), {64, 64});
    // The node layer and its companions.
    InitializeFormatter();
    TRENode::Initialize();
    InitializeOptimizedComparator();
    TMainEventHandler::SetUpNodeEventHandling();
    TNodeTask::SetUpProgressNotificationHandling();
    TRENodeFactory::Initialize();
    // Query alias nodes; what their saved-search reader reports goes to the standard error
    // message.
    TMDQueryAliasNode::SetUserMessageHook(
        [](const TString& mainText, const TString& subText) { UAlerts::DisplayStdError(mainText, subText); });
    TMDQueryAliasNode::SetTagNodesHook([](const TString& name, int16_t label, const TRENodeVector& nodes) {
        TNodeOperations::AddTagToNodes(name, label, nodes, {});
    });
    RVQueryNodeSeams::Install();
    // A node dropped into the sidebar: its view settings.
    TSidebarController::SetDroppedNodeViewStyleHook(
        [](const TRENode& source, const TRENode& dropped, bool markCustomViewStyle) {
            if (markCustomViewStyle)
                if (RV_TNodeViewSettings* settings = RV_TNodeViewSettings::settingsForNode(source))
                    settings->setNodeHasCustomViewStyle(true);
            TNodeSettings::SetViewStyleVersion(dropped, 1);
        });
    TMDQueryAliasNode::Initialize();
    TNodeResolver::Initialize();
    TBookmarkCreator::Initialize();
    UndoManager() = TUndoableActionManager::MakeInstance();
    TAutoRef<RV_TMidnightTimer*> timer(new RV_TMidnightTimer);
    timer->init();
    MidnightTimer() = timer.get();
    // The date groups start from the day the timer has just recorded.
    TDatePropertyGroupManager::ReinitializeManagers();
    // The cloud account monitor and ask-and-move handler; then the prepared comparator.
    PrepareOptimizedComparator();
}

// The services go down in the reverse dependency order, inside two nested autorelease pools.
void TearDownServices() {
    QOAutoreleasePool outer;
    {
        QOAutoreleasePool inner;
        // Cloud account monitor, plug-ins.
        TOpenContainerManager::Finalize();
        // The ask-and-move event handler.
        RV_RovanURLResolver::tearDown(QOClassMsg{});
        if (MidnightTimer()) {
            MidnightTimer()->aboutToTearDown();
            MidnightTimer() = nullptr;
        }
        UndoManager().reset();
        TNodeTask::ShutDownProgressNotificationHandling();
        // Drop operations.
        TDropOperation::Finalize();
        TThread::CancelPendingThreads();
        TIconFetcher::Finalize();
        TThumbnailCache::Finalize();
        TInfoExtractorCache::Finalize();
        // Sidebar, query alias nodes.
        TMDQueryAliasNode::Finalize();
        TMDQueryAliasNode::SetUserMessageHook(nullptr);
        TMDQueryAliasNode::SetTagNodesHook(nullptr);
        TSidebarController::SetDroppedNodeViewStyleHook(nullptr);
        TApplicationsNode::Finalize();
        TTagContainerNode::Finalize();
        TFindFolder::Finalize();
        TBookmarkCreator::Finalize();
        RV_TViewOptionsSettingsController::tearDownSharedController();
        TMainEventHandler::ShutDownNodeEventHandling();
        // Tag registry.
        RV_TStandardViewSettings::finalize();
        TSidebarController::Finalize();
        TRENodeFactory::AboutToTearDown();
        TNodeObserver::Finalize();
        TNodeResolver::Finalize();
        TRENodeFactory::Finalize();
        TRunAfter::CancelAll();
    }
    TProxyNode::Finalize();
    TRENode::Finalize();
    FinalizeFormatter();
}

// The counted set-up of Shared/ runs these two steps; they are registered when the library is
// loaded, before anything can raise the count.
[[maybe_unused]] const bool kServiceStepsRegistered =
    (TCountedSetUp::RegisterSteps(&SetUpServices, &TearDownServices), true);

} // namespace

void RVRovanViewGutsController::initializeCounted() {
    TCountedSetUp::Initialize();
}

void RVRovanViewGutsController::finalizeCounted() {
    TCountedSetUp::Finalize();
}

void RVRovanViewGutsController::watchForApplicationTermination() {
    // Once per process; the observation is never removed. A function-local static is made once
    // even when set-ups race.
    static QOObject* const sObserver =
        QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
            QOApplicationWillTerminateNotification, nullptr,
            [] { TCustomNode::sApplicationIsExiting.store(true); });
    (void)sObserver;
}

void RVRovanViewGutsController::SetInsideRovanProcessCheckForTesting(bool (*check)()) {
    TCountedSetUp::SetInsideRovanProcessCheckForTesting(check);
}

void RVRovanViewGutsController::triggerAutoreleasePoolsToDrain() {
    const int64_t count = TCountedSetUp::Count();
    if (count <= 0) return;
    // The application's queue belongs to the main thread; each event wakes the run loop once and
    // each pass drains its pool.
    CallOnMainThreadHelper(rstd::unique_function<void()>([count] {
        QOApplication* application = QOApplication::sharedApplication();
        for (int64_t i = 0; i < count; ++i) {
            QOEvent* event =
                QOEvent::otherEventWithType_location_modifierFlags_timestamp_windowNumber_context_subtype_data1_data2(
                    QOEventTypeToolkitDefined, QOPoint{0, 0}, 0, 0, 0, nullptr, 6, 0, 0);
            application->postEvent_atStart(event, false);
        }
    }),
                           true);
}

bool RovanKitInitialized() {
    return TCountedSetUp::Count() > 0;
}
