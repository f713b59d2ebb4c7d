// RVLocationMenuFactory: builds the menu of the location pop-up (the shown folder and its
// ancestors, the host's cloud container and the cloud drive, the sidebar's favourites and
// devices, recent places, and an entry for another location or for showing the sidebar).
//
// A build is described by one RVBuildMenuData. Reading the file system for it happens on the
// concurrent "Location Menu Queue"; the result is a list of actions run on the main thread, which
// replace the menu's content at once. Each new description makes every running build stale: the
// factory keeps a generation count under its mutex, and a stale build stops at its next check and
// never touches the menu. An equal description starts nothing.
//
// Threads: buildMenu, stop and aboutToTearDown on the main thread; the background stages on the
// queue, each working on its own copy of the description. The main-thread stage and its actions
// run holding the mutex, so they test staleness with _shouldBailOutWhileLocked only. Closures hold
// the factory weakly; the factory holds its button weakly.
#pragma once

#include "ItemInfo/TIconFetcher.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOPopUpButton.h"
#include "Shared/TDispatchQueueRef.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/TMarkTornDown.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class QODictionary;
class QOImage;
class QOMenu;
class QOURL;
struct TNimbraPathComponent;

// What the menu's items are sent: the pop-up answers each of these actions.
class RVLocationMenuItemTargetProtocol : public virtual QOProtocol {
    QO_PROTOCOL(RVLocationMenuItemTargetProtocol)
public:
    // "retargetFromMenuItem:", "retargetFromCloudMenuItem:", "otherLocation:", "toggleSidebar:".
    virtual void retargetFromMenuItem(QOObject* sender) = 0;
    virtual void retargetFromCloudMenuItem(QOObject* sender) = 0;
    virtual void otherLocation(QOObject* sender) = 0;
    virtual void toggleSidebar(QOObject* sender) = 0;
};

// One build's description. The default value is the reset value: nil nodes, no URLs, no target,
// the primary screen's scale factor and every flag false.
struct RVBuildMenuData {
    RVBuildMenuData();

    TRENode fTargetNode;
    TRENode fNimbraContainer;
    TQORef<QOArray> fRecentPlacesURLs;
    TQOWeakPtr<RVLocationMenuItemTargetProtocol> fWeakMenuItemTarget;
    double fScaleFactor;
    bool fIsDarkBackground = false;
    bool fIsSavePanel = false;
    bool fInMovePanel = false;
    bool fIncludeAncestors = false;
    bool fShowKeyEquivalents = false;
    bool fShowNimbra = false;
    bool fShowFavorites = false;
    bool fShowDevices = false;
    bool fSidebarIsHidden = false;
    bool fWantsShowHideSidebarSection = false;
    bool fShowOtherSection = false;

    // Equal scale factors and flags, the same nodes, the same URL array or two non-nil arrays of
    // equal elements (a nil array on the left never equals a non-nil one), and the same target.
    bool operator==(const RVBuildMenuData& other) const;
    bool operator!=(const RVBuildMenuData& other) const { return !(*this == other); }
};

// The Desktop and Documents folders of one main-thread stage, local and in the cloud, by folder
// type (DesktopDocumentFolderType: 0 and 1 local, 2 and 3 in the cloud). When both forms of one
// folder are in the menu, their items get the grey local or cloud suffix.
class RVAmbiguousMenuItems {
public:
    using TFolderType = int;

    // Records the item under the node's folder type; type -1 is not recorded.
    void RecordMenuItemForNode(QOMenuItem* item, const TRENode& node);
    // The same for an item of a URL.
    void RecordMenuItemForURL(QOMenuItem* item, QOURL* url);
    // The folder type of a URL: only URLs named "Desktop" or "Documents" are made into nodes and
    // typed; every other URL is -1.
    static TFolderType FolderType(QOURL* url);
    // Retitles the items of the Desktop pair and of the Documents pair where both forms were
    // recorded.
    void UpdateMenuItemTitles();
    // Retitles every recorded item of one type with its local or cloud suffix.
    void UpdateItems(TFolderType type);

private:
    std::unordered_map<TFolderType, std::vector<TQORef<QOMenuItem>>> fItems;
};

class RVLocationMenuFactory : public QOObject, public TMarkTornDown {
    QO_CLASS(RVLocationMenuFactory, QOObject)
public:
    using Action = std::function<void()>;
    using ActionList = std::vector<Action>;

    // Stores the button weakly and creates the queue.
    RVLocationMenuFactory* initWithPopUpButton(QOPopUpButton* button);

    // The button (nil when it is gone or torn down) and its menu.
    QOPopUpButton* popUpButton() const;
    QOMenu* menu() const;
    // The current description and generation, read under the mutex.
    RVBuildMenuData data() const;
    uint64_t generationCount() const;

    // Starts a build for the description unless it equals the current one. When the target
    // changed, or the menu is empty, the menu shows the new target's own item at once.
    void buildMenu(const RVBuildMenuData& data);
    // Makes every running build stale and forgets the description.
    void stop();
    // The first time only: stops and releases the queue. Every later bail-out check answers YES.
    void aboutToTearDown() override;
    bool isTornDown() const override { return _tornDown; }
    void setTornDown(bool tornDown) override { _tornDown = tornDown; }

    // Whether the build of `genCount` is stale, or the factory torn down.
    bool shouldBailOut(uint64_t genCount) const;
    bool _shouldBailOutWhileLocked(uint64_t genCount) const;

    // -- Background stages (the queue).
    void buildMenuOnQueue(uint64_t genCount);
    void addTargetItemsOnQueue_nodesInMenu_data_genCount(ActionList& actions, TRENodeVector& nodesInMenu,
                                                         const RVBuildMenuData& data, uint64_t genCount);
    void addNimbraSectionOnQueue_nodesInMenu_data_genCount(ActionList& actions, TRENodeVector& nodesInMenu,
                                                           const RVBuildMenuData& data, uint64_t genCount);
    void addFavoritesItemsOnQueue_nodesInMenu_data_genCount(ActionList& actions, TRENodeVector& nodesInMenu,
                                                            const RVBuildMenuData& data, uint64_t genCount);
    void addDevicesItemsOnQueue_nodesInMenu_data_genCount(ActionList& actions, TRENodeVector& nodesInMenu,
                                                          const RVBuildMenuData& data, uint64_t genCount);
    void _addMenuItemsForParentNodeOnQueue_nodesInMenu_data_genCount_parent_sectionTitleKey(
        ActionList& actions, TRENodeVector& nodesInMenu, const RVBuildMenuData& data, uint64_t genCount,
        const TRENode& parent, const char* sectionTitleKey);
    void addRecentPlacesOnQueue_nodesInMenu_data_genCount(ActionList& actions, TRENodeVector& nodesInMenu,
                                                          const RVBuildMenuData& data, uint64_t genCount);
    void addOtherSectionOnQueue_data_genCount(ActionList& actions, const RVBuildMenuData& data,
                                              uint64_t genCount);
    void addShowSidebarSectionOnQueue_data_genCount(ActionList& actions, const RVBuildMenuData& data,
                                                    uint64_t genCount);
    void prefetchIconsOnQueue_nodesInMenu_data_genCount(ActionList& actions, const TRENodeVector& nodesInMenu,
                                                        const RVBuildMenuData& data, uint64_t genCount);
    std::shared_ptr<TIconFetcher> prefetchIconsOnQueue_nodesInMenu_data(ActionList& actions,
                                                                        const TRENodeVector& nodesInMenu,
                                                                        const RVBuildMenuData& data);

    // -- Main-thread stage (run holding the mutex). Indexes are in-out: each inserted item moves
    // them on by one.
    void buildMenuOnMainThread(ActionList& actions);
    QOMenuItem* addMenuItemForNodeOnMainThread(const TRENode& node);
    QOMenuItem* insertMenuItemForNodeOnMainThread_atIndex(const TRENode& node, long& index);
    void addSeparatorAndSectionTitleOnMainThread(const char* titleKey);
    void insertSeparatorAndSectionTitleOnMainThread_atIndex(const char* titleKey, long& index);
    void
    addMenuItemsForCloudMetadataOnMainThread_targetOnly(const std::vector<TNimbraPathComponent>& metadata,
                                                        bool targetOnly);
    QOImage* imageForNode_data_iconFetcher(const TRENode& node, const RVBuildMenuData& data,
                                           bool iconFetcher);

    // Tests: called on the queue before each section of a build, with the build's generation
    // (null: none). A test slows a build down with it.
    static void SetSectionHookForTesting(void (*hook)(uint64_t genCount));
    // Tests: the number of main-thread stages that replaced the menu.
    uint64_t mainThreadStagesForTesting() const { return fMainThreadStagesForTesting; }

protected:
    ~RVLocationMenuFactory() override;

private:
    void _stopWhileLocked();

    // The queue's holder (queue holders only adopt and end), released by aboutToTearDown.
    std::unique_ptr<TAutoRef<QODispatchQueue*>> _queue;
    mutable std::mutex _lock;
    // Set once by initWithPopUpButton, so reading it needs no lock.
    TQOWeakPtr<QOPopUpButton> _weakPopUpButton;
    std::shared_ptr<TIconFetcher> _iconFetcher;
    std::unique_ptr<RVAmbiguousMenuItems> _ambiguousMenuItems;
    RVBuildMenuData _data;
    uint64_t _generationCount = 0;
    std::atomic<bool> _tornDown{false};
    uint64_t fMainThreadStagesForTesting = 0;
};

// An item's title: a top-level cloud folder's own title, else the display name, with the grey
// local or cloud suffix when disambiguating; MenuItemTitleAttributes over the whole text.
TQORef<QOMutableAttributedString> AttributedMenuItemTitleForNode(const TRENode& node, bool disambiguate,
                                                                 bool inCloud);
// The title attributes of location menu items: tail truncation and the menu font at the system
// font size, made anew on each call (autoreleased).
QODictionary* MenuItemTitleAttributes();
// Selects the first item that is neither a separator nor a section header; index 0 when none is.
void SelectTopMenuItem(QOPopUpButton* button);
// The node an item stands for: its node object, else its URL made into a node, else nil.
TRENode NodeFromMenuItem(QOMenuItem* item);
