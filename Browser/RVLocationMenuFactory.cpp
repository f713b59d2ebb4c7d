/*
 * Fills a location pop-up's menu in two stages. A build on a dispatch queue walks the nodes and
 * appends closures to an action list; the main thread then runs that list in order to create the
 * items. Each build carries a generation number, and stopping, tearing down or starting another
 * build raises the current number, so work holding an older one gives up at its next check. _lock
 * guards the settings, the number and the icon fetcher, and it stays held for the whole
 * main-thread stage, so code run there reads _data directly and must not lock again. Titles and
 * icons are corrected at the end, once the items exist.
 */
#include "Browser/RVLocationMenuFactory.h"

#include "Browser/RV_TStandardViewSettings.h"
#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Cloud/NimbraFolderTypes.h"
#include "Cloud/NimbraLibraryIcons.h"
#include "Cloud/NimbraMenuTitles.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Cloud/StorlinkDomainPredicates.h"
#include "ItemInfo/StPVIconFetcherHelper.h"
#include "Nodes/TNimbraNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeIterator.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOParagraphStyle.h"
#include "Platform/Toolkit/QOPopUpButton.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/Tavin/IDContainerIteratorAdaptor.h"
#include "Shared/Tavin/RV_TScreen.h"
#include "Sidebar/TSidebarController.h"

#include <atomic>
#include <set>

QO_DEFINE_PROTOCOL(RVLocationMenuItemTargetProtocol, {"retargetFromMenuItem:", "retargetFromCloudMenuItem:",
                                                      "otherLocation:", "toggleSidebar:"})

QO_DEFINE_CLASS(RVLocationMenuFactory, QOObject)
QO_ADOPTS(TMarkTornDown)
QO_END_CLASS

namespace {

constexpr uint32_t kLocationMenuIconSize = 16;
constexpr NodeKindFlags kLocationMenuWirelessSharingKind = 0x40000000000;
constexpr NodeKindFlags kLocationMenuRemoteDiscKind = 0x10000000;
constexpr NodeKindFlags kLocationMenuContainerKind = 0x200000;
constexpr NodeKindFlags kLocationMenuComputerKind = 0x4000;

// Atomic because the hook can be stored on one thread while a build loads it on the queue. Each
// section runs it first, before its own bail-out check and without _lock, so a hook may call
// stop() and the section then gives up.
std::atomic<void (*)(uint64_t)> gLocationMenuSectionHook{nullptr};

// Loads the pointer once, so the null test and the call see the same value even if the hook is
// replaced in between.
void RunLocationMenuSectionHook(uint64_t genCount) {
    if (auto hook = gLocationMenuSectionHook.load()) hook(genCount);
}

// No shared remote-disc service exists on this platform.
bool LocationMenuComputerSupportsRemoteDiscs() {
    return false;
}

// Returns an autoreleased copy, because the string inside the local text goes away with it when
// the function returns.
QOString* LocationMenuLocalizedKey(const char* key) {
    const TString text = LocalizedStringOrKey(TString(key).StringRef());
    auto* string = static_cast<QOString*>(text.StringRef()->copy());
    string->autorelease();
    return string;
}

// The image at 16 by 16 points; an image of another size is copied first, since icon images are
// shared.
QOImage* LocationMenuSizedImage(QOImage* image) {
    const QOSize size{kLocationMenuIconSize, kLocationMenuIconSize};
    // Null passes straight through. A 16 by 16 image is returned as it is, while a 32 by 32 one is
    // copied and only the copy is resized.
    if (!image || (image->size().width == size.width && image->size().height == size.height)) return image;
    auto* sized = static_cast<QOImage*>(image->copy());
    sized->setSize(size);
    sized->autorelease();
    return sized;
}

} // namespace

// -- RVBuildMenuData

RVBuildMenuData::RVBuildMenuData() : fScaleFactor(RV_TScreen::primaryScreenGXScaleFactor()) {}

// buildMenu uses this to skip a build whose settings have not changed, so a new field that affects
// the menu must be compared here too; otherwise changing it alone leaves the old menu up.
bool RVBuildMenuData::operator==(const RVBuildMenuData& other) const {
    if (fScaleFactor != other.fScaleFactor) return false;
    if (fIsDarkBackground != other.fIsDarkBackground || fIsSavePanel != other.fIsSavePanel ||
        fInMovePanel != other.fInMovePanel || fIncludeAncestors != other.fIncludeAncestors ||
        fShowKeyEquivalents != other.fShowKeyEquivalents || fShowNimbra != other.fShowNimbra ||
        fShowFavorites != other.fShowFavorites || fShowDevices != other.fShowDevices ||
        fSidebarIsHidden != other.fSidebarIsHidden ||
        fWantsShowHideSidebarSection != other.fWantsShowHideSidebarSection ||
        fShowOtherSection != other.fShowOtherSection)
        return false;
    if (fTargetNode != other.fTargetNode || fNimbraContainer != other.fNimbraContainer) return false;
    // The pointer test settles the same array, or none on both sides, without comparing elements.
    // A missing array and an empty one count as different, which costs at most an extra build.
    if (fRecentPlacesURLs.get() != other.fRecentPlacesURLs.get()) {
        if (!fRecentPlacesURLs || !other.fRecentPlacesURLs) return false;
        if (!fRecentPlacesURLs->isEqualToArray(other.fRecentPlacesURLs.get())) return false;
    }
    // Targets are compared by identity through strong references taken for the moment. Two targets
    // that are unset or already gone both give null and so compare equal.
    TQORef<QOObject> target, otherTarget;
    if (auto* t = fWeakMenuItemTarget.Lock()) target = t->qoObject();
    if (auto* t = other.fWeakMenuItemTarget.Lock()) otherTarget = t->qoObject();
    return target.get() == otherTarget.get();
}

// -- RVAmbiguousMenuItems

void RVAmbiguousMenuItems::RecordMenuItemForNode(QOMenuItem* item, const TRENode& node) {
    // A type of -1 means the node needs no disambiguation, so such items are not kept. Recorded
    // items are retained until UpdateMenuItemTitles has run.
    const TFolderType type = DesktopDocumentFolderType(node);
    if (type == -1 || !item) return;
    fItems[type].push_back(TQORef<QOMenuItem>(item));
}

// The counterpart for cloud items, which carry a URL instead of a node; both kinds land in the
// same map and can form a pair with each other.
void RVAmbiguousMenuItems::RecordMenuItemForURL(QOMenuItem* item, QOURL* url) {
    const TFolderType type = FolderType(url);
    if (type == -1 || !item) return;
    fItems[type].push_back(TQORef<QOMenuItem>(item));
}

RVAmbiguousMenuItems::TFolderType RVAmbiguousMenuItems::FolderType(QOURL* url) {
    if (!url) return -1;
    QOString* name = url->lastPathComponent();
    if (!name) return -1;
    const TString text(static_cast<KFStringRef>(name));
    // The name is tested first, so that a node is made only for URLs ending in one of these two
    // names. The name alone does not decide: DesktopDocumentFolderType can still answer -1.
    if (text != TString("Documents") && text != TString("Desktop")) return -1;
    return DesktopDocumentFolderType(TRENode(url));
}

// Types pair up as 0 with 2 and 1 with 3, and a pair is retitled only when both halves are in the
// menu. With items of types 0, 1 and 2, those of 0 and 2 get suffixes and the one of type 1 keeps
// its plain title.
void RVAmbiguousMenuItems::UpdateMenuItemTitles() {
    auto has = [this](TFolderType type) {
        auto found = fItems.find(type);
        return found != fItems.end() && !found->second.empty();
    };
    if (has(0) && has(2)) {
        UpdateItems(0);
        UpdateItems(2);
    }
    if (has(1) && has(3)) {
        UpdateItems(1);
        UpdateItems(3);
    }
}

// Reads the node back from each item's represented object, so it must run after the items are
// fully set up. Recording happens earlier, while an item is still being filled in.
void RVAmbiguousMenuItems::UpdateItems(TFolderType type) {
    auto found = fItems.find(type);
    if (found == fItems.end()) return;
    const TRENode vaultine = TRENodeFactory::LiveVaultine();
    for (const TQORef<QOMenuItem>& item : found->second) {
        const TRENode node = NodeFromMenuItem(item.get());
        if (!node) continue;
        const TRENode parent = node.GetParent();
        // The test for a nil vaultine matters: without it, a node with no parent would equal a
        // missing vaultine and be labelled as in the cloud.
        bool inCloud = vaultine && parent == vaultine;
        // With Storlink in use, an item also counts as in the cloud when it has no grandparent,
        // that is, when its parent is the top of its tree.
        if (UseStorlinkFramework() && node.IsSLItem(true) && !parent.GetParent()) inCloud = true;
        item->setAttributedTitle(AttributedMenuItemTitleForNode(node, true, inCloud).get());
    }
}

// -- Free functions

QODictionary* MenuItemTitleAttributes() {
    // A mutable copy is changed because the default paragraph style is a shared object. The copy
    // arrives owned, so it is adopted and not retained again. Titles too long for the menu are cut
    // at the end.
    TQORef<QOMutableParagraphStyle> style = AdoptQORef(
        static_cast<QOMutableParagraphStyle*>(QOParagraphStyle::defaultParagraphStyle()->mutableCopy()));
    style->setLineBreakMode(kQOLineBreakByTruncatingTail);
    QOMutableDictionary* attributes = QOMutableDictionary::dictionary();
    attributes->setObject_forKey(style.get(), QOParagraphStyleAttributeName);
    attributes->setObject_forKey(QOFont::menuFontOfSize(QOFont::systemFontSize()), QOFontAttributeName);
    return attributes;
}

// An original Nimbra root gets its own container title whatever disambiguate says; the gray
// suffix, chosen by inCloud, applies only to other nodes, and without disambiguate the plain name
// is used. The menu attributes are then laid over the full length of a copy, so the title handed
// back by a helper is left unchanged.
TQORef<QOMutableAttributedString> AttributedMenuItemTitleForNode(const TRENode& node, bool disambiguate,
                                                                 bool inCloud) {
    TQORef<QOMutableAttributedString> title;
    if (!RVStandardViewSettingsSeams::IsLiveNimbraNode(node) &&
        RVStandardViewSettingsSeams::NodeIsAnOriginalNimbraRoot(node) &&
        !TRENodeFactory::IsDocumentsWithContainersNode(node)) {
        title = AttributedTitleForOriginalNimbraContainer(node);
    } else if (disambiguate) {
        title = AttributedTextWithGrayLocalOrNimbraSuffix(node.Name(), inCloud);
    } else {
        const TString name = node.Name();
        title = AdoptQORef((new QOMutableAttributedString)->initWithString(static_cast<KFStringRef>(name)));
    }
    TQORef<QOMutableAttributedString> result =
        AdoptQORef(static_cast<QOMutableAttributedString*>(title->mutableCopy()));
    result->addAttributes_range(MenuItemTitleAttributes(), QORange{0, result->length()});
    return result;
}

// Selects the first item that is neither a separator nor a section header. A menu that starts with
// a header followed by a folder selects index 1; if nothing qualifies, index 0 is selected.
void SelectTopMenuItem(QOPopUpButton* button) {
    if (!button) return;
    QOMenu* menu = button->menu();
    QOArray* items = menu ? menu->itemArray() : nullptr;
    long index = 0;
    long found = -1;
    IDContainerIteratorAdaptor<QOArray> range(items);
    for (auto it = range.begin(); it != range.end(); ++it, ++index) {
        auto* item = static_cast<QOMenuItem*>(*it);
        if (item->isSeparatorItem() || item->isSectionHeader()) continue;
        found = index;
        break;
    }
    button->selectItemAtIndex(found < 0 ? 0 : found);
}

// Items made from nodes carry an RVNode and items made from cloud path components carry a URL;
// both come back as a node. Separators, headers and anything else give the nil node, which callers
// must test for.
TRENode NodeFromMenuItem(QOMenuItem* item) {
    if (!item) return TRENode();
    QOObject* object = item->representedObject();
    if (auto* node = qo_cast<RVNode>(object)) return TRENode(node);
    if (auto* url = qo_cast<QOURL>(object)) return TRENode(url);
    return TRENode();
}

// -- RVLocationMenuFactory

RVLocationMenuFactory* RVLocationMenuFactory::initWithPopUpButton(QOPopUpButton* button) {
    _weakPopUpButton = button;
    // The queue is concurrent, so a new build can start while an older one is still walking nodes.
    // The generation number, not the queue, keeps the older one from reaching the menu.
    _queue = std::make_unique<TAutoRef<QODispatchQueue*>>(QODispatchQueue::Create(
        "Location Menu Queue", QODispatchQueueAttr::Concurrent(kQOQoSClassUserInitiated, -1)));
    return this;
}

RVLocationMenuFactory::~RVLocationMenuFactory() = default;

QOPopUpButton* RVLocationMenuFactory::popUpButton() const {
    return _weakPopUpButton.Lock();
}

QOMenu* RVLocationMenuFactory::menu() const {
    QOPopUpButton* button = popUpButton();
    return button ? button->menu() : nullptr;
}

// Returns a copy taken under the lock, so the caller can keep reading it while another build
// replaces the settings.
RVBuildMenuData RVLocationMenuFactory::data() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _data;
}

uint64_t RVLocationMenuFactory::generationCount() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _generationCount;
}

void RVLocationMenuFactory::SetSectionHookForTesting(void (*hook)(uint64_t genCount)) {
    gLocationMenuSectionHook.store(hook);
}

// For code that does not hold _lock, such as the queue stage. Under the lock, use
// _shouldBailOutWhileLocked instead: the mutex is not recursive, and locking it twice on one
// thread would hang or worse.
bool RVLocationMenuFactory::shouldBailOut(uint64_t genCount) const {
    std::lock_guard<std::mutex> guard(_lock);
    return _shouldBailOutWhileLocked(genCount);
}

bool RVLocationMenuFactory::_shouldBailOutWhileLocked(uint64_t genCount) const {
    return genCount != _generationCount || _tornDown;
}

// Raising the number is what cancels: queued and running builds compare it with their own and give
// up. Resetting _data also means that the same settings passed to buildMenu after a stop start a
// new build, unless they equal the default ones.
void RVLocationMenuFactory::_stopWhileLocked() {
    ++_generationCount;
    _data = RVBuildMenuData();
    _ambiguousMenuItems.reset();
    if (_iconFetcher) {
        _iconFetcher->AboutToTearDown();
        _iconFetcher.reset();
    }
}

void RVLocationMenuFactory::stop() {
    std::lock_guard<std::mutex> guard(_lock);
    _stopWhileLocked();
}

void RVLocationMenuFactory::aboutToTearDown() {
    std::unique_ptr<TAutoRef<QODispatchQueue*>> queue;
    {
        std::lock_guard<std::mutex> guard(_lock);
        // A second call ends here, so the stop and the release of the queue happen once.
        if (MarkTornDown(this)) return;
        _stopWhileLocked();
        queue = std::move(_queue);
    }
    // The queue goes once the lock is given back; a build still on it finds the factory torn down.
}

// Starts a build and returns without waiting for it. Settings equal to the current ones are
// ignored, so a build already running for them is not restarted.
void RVLocationMenuFactory::buildMenu(const RVBuildMenuData& data) {
    uint64_t genCount = 0;
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (_tornDown || data == _data) return;
        // Must be read before the stop, which resets _data to its defaults.
        const TRENode oldTarget = _data.fTargetNode;
        _stopWhileLocked();
        // Stored before any item is added, because the item-making methods take the target, scale
        // factor and background from _data and not from a parameter.
        _data = data;
        genCount = _generationCount;
        QOMenu* menu = this->menu();
        // The target is shown at once, as the only item, so the button has the right title while
        // the queue works. If the target is unchanged and the menu has items, the old menu stays
        // up until the new one is ready.
        if (menu && (oldTarget != data.fTargetNode || menu->numberOfItems() == 0)) {
            menu->removeAllItems();
            addMenuItemForNodeOnMainThread(data.fTargetNode);
            if (QOPopUpButton* button = popUpButton()) button->selectItemAtIndex(0);
        }
    }
    if (!_queue) return;
    TQOWeakPtr<RVLocationMenuFactory> weakSelf(this);
    // The block holds the factory weakly, so a waiting build does not keep it alive; once it runs,
    // the strong reference keeps the factory alive until the build returns.
    _queue->get()->async([weakSelf, genCount] {
        if (TQORef<RVLocationMenuFactory> factory = weakSelf.LockRef()) factory->buildMenuOnQueue(genCount);
    });
}

void RVLocationMenuFactory::buildMenuOnQueue(uint64_t genCount) {
    // The sections work from this private copy, so the slow node walks need no lock. It is taken
    // under the same lock as the generation check and therefore belongs to this build.
    RVBuildMenuData data;
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (_shouldBailOutWhileLocked(genCount)) return;
        data = _data;
    }
    ActionList actions;
    TRENodeVector nodesInMenu;
    addTargetItemsOnQueue_nodesInMenu_data_genCount(actions, nodesInMenu, data, genCount);
    addNimbraSectionOnQueue_nodesInMenu_data_genCount(actions, nodesInMenu, data, genCount);
    // Items appear in the order in which the actions are appended. A move panel lists favorites
    // before devices and can end with the other-location entry; the other panels list devices
    // first and can end with the entry that shows the sidebar.
    if (data.fInMovePanel) {
        addFavoritesItemsOnQueue_nodesInMenu_data_genCount(actions, nodesInMenu, data, genCount);
        addDevicesItemsOnQueue_nodesInMenu_data_genCount(actions, nodesInMenu, data, genCount);
        addRecentPlacesOnQueue_nodesInMenu_data_genCount(actions, nodesInMenu, data, genCount);
        addOtherSectionOnQueue_data_genCount(actions, data, genCount);
    } else {
        addDevicesItemsOnQueue_nodesInMenu_data_genCount(actions, nodesInMenu, data, genCount);
        addFavoritesItemsOnQueue_nodesInMenu_data_genCount(actions, nodesInMenu, data, genCount);
        addRecentPlacesOnQueue_nodesInMenu_data_genCount(actions, nodesInMenu, data, genCount);
        addShowSidebarSectionOnQueue_data_genCount(actions, data, genCount);
    }
    if (shouldBailOut(genCount)) return;
    // This must follow all the sections: its action looks through the menu for finished items, so
    // it has to be the last one to run.
    if (!nodesInMenu.empty()) {
        prefetchIconsOnQueue_nodesInMenu_data_genCount(actions, nodesInMenu, data, genCount);
        nodesInMenu.clear();
    }
    // With no actions the main thread is not called at all, and whatever buildMenu left in the
    // menu stays there.
    if (shouldBailOut(genCount) || actions.empty()) return;
    TQOWeakPtr<RVLocationMenuFactory> weakSelf(this);
    auto shared = std::make_shared<ActionList>(std::move(actions));
    // The generation is checked again under the lock, which is then kept while the menu is
    // rebuilt, so a stop cannot slip in between. The strong reference is declared before the guard
    // and so is released after it; the other way round, the mutex could be destroyed while still
    // locked.
    CallOnMainThreadHelper(rstd::unique_function<void()>([weakSelf, genCount, shared] {
                               TQORef<RVLocationMenuFactory> factory = weakSelf.LockRef();
                               if (!factory) return;
                               std::lock_guard<std::mutex> guard(factory->_lock);
                               if (factory->_shouldBailOutWhileLocked(genCount)) return;
                               factory->buildMenuOnMainThread(*shared);
                           }),
                           true);
}

void RVLocationMenuFactory::addTargetItemsOnQueue_nodesInMenu_data_genCount(ActionList& actions,
                                                                            TRENodeVector& nodesInMenu,
                                                                            const RVBuildMenuData& data,
                                                                            uint64_t genCount) {
    RunLocationMenuSectionHook(genCount);
    if (shouldBailOut(genCount)) return;
    const TRENode target = data.fTargetNode;
    // Ancestors are listed in a move panel or on request; otherwise the section shows the target
    // alone.
    const bool ancestors = data.fInMovePanel || data.fIncludeAncestors;
    const bool targetOnly = !ancestors;
    TQOWeakPtr<RVLocationMenuFactory> weakSelf(this);
    // For a target in the original Nimbra the section title comes first and the items come from
    // the URL's path components. Without a file URL the title stays and the code below adds the
    // ordinary items under it.
    if (RVStandardViewSettingsSeams::NodeIsInOriginalNimbra(target)) {
        actions.push_back([weakSelf] {
            if (TQORef<RVLocationMenuFactory> factory = weakSelf.LockRef())
                factory->addSeparatorAndSectionTitleOnMainThread("RV25");
        });
        if (TQORef<QOURL> url = target.FilePathURL()) {
            std::vector<TNimbraPathComponent> metadata = NimbraPathComponentDisplayMetadata(url.get(), 3);
            // Every component is noted for icon prefetching, even if only one will be shown. This
            // has to come before the metadata is moved into the action.
            for (const TNimbraPathComponent& component : metadata)
                if (component.url) nodesInMenu.push_back(TRENode(component.url.get()));
            actions.push_back([weakSelf, metadata = std::move(metadata), targetOnly] {
                if (TQORef<RVLocationMenuFactory> factory = weakSelf.LockRef())
                    factory->addMenuItemsForCloudMetadataOnMainThread_targetOnly(metadata, targetOnly);
            });
            return;
        }
    }
    auto addTargetOnly = [&] {
        nodesInMenu.push_back(target);
        actions.push_back([weakSelf, target] {
            if (TQORef<RVLocationMenuFactory> factory = weakSelf.LockRef())
                factory->addMenuItemForNodeOnMainThread(target);
        });
    };
    if (!ancestors) {
        addTargetOnly();
        return;
    }
    std::vector<TRENode> path = target.GetOriginalPopupPath();
    // Getting the path may take a while, so the generation is checked again before its result is
    // used.
    if (shouldBailOut(genCount)) return;
    if (path.empty()) {
        addTargetOnly();
        return;
    }
    for (const TRENode& node : path)
        nodesInMenu.push_back(node);
    // Runs with _lock held, hence the check that does not lock. The walk ends after a Storlink
    // domain root: for a path of folder, root, computer, the folder and the root are added and the
    // computer is left out.
    actions.push_back([weakSelf, path = std::move(path), genCount] {
        TQORef<RVLocationMenuFactory> factory = weakSelf.LockRef();
        if (!factory) return;
        for (const TRENode& node : path) {
            factory->addMenuItemForNodeOnMainThread(node);
            if (factory->_shouldBailOutWhileLocked(genCount)) return;
            if (IsStorlinkDomainRoot(node)) return;
        }
    });
}

void RVLocationMenuFactory::addNimbraSectionOnQueue_nodesInMenu_data_genCount(ActionList& actions,
                                                                              TRENodeVector& nodesInMenu,
                                                                              const RVBuildMenuData& data,
                                                                              uint64_t genCount) {
    RunLocationMenuSectionHook(genCount);
    if (shouldBailOut(genCount)) return;
    const TRENode container = data.fNimbraContainer;
    // The container gets no section when it is the target itself or one of the target's ancestors.
    if (!data.fShowNimbra || !container || container == data.fTargetNode ||
        container.IsAncestorOf(data.fTargetNode))
        return;
    TQOWeakPtr<RVLocationMenuFactory> weakSelf(this);
    // A target with a nonzero cloud folder type gets just a separator and the container. Any other
    // target gets a titled section with the container and, when there is one, the live drive node.
    if (CloudFolderTypeForNode(data.fTargetNode) != 0) {
        nodesInMenu.push_back(container);
        actions.push_back([weakSelf, container] {
            TQORef<RVLocationMenuFactory> factory = weakSelf.LockRef();
            if (!factory) return;
            if (QOMenu* menu = factory->menu()) menu->addItem(QOMenuItem::separatorItem());
            factory->addMenuItemForNodeOnMainThread(container);
        });
        return;
    }
    const TRENode drive = TNimbraNode::LiveNimbraNode();
    nodesInMenu.push_back(container);
    if (drive) nodesInMenu.push_back(drive);
    actions.push_back([weakSelf, container, drive] {
        TQORef<RVLocationMenuFactory> factory = weakSelf.LockRef();
        if (!factory) return;
        factory->addSeparatorAndSectionTitleOnMainThread("RV25");
        factory->addMenuItemForNodeOnMainThread(container);
        if (drive) factory->addMenuItemForNodeOnMainThread(drive);
    });
}

void RVLocationMenuFactory::addFavoritesItemsOnQueue_nodesInMenu_data_genCount(ActionList& actions,
                                                                               TRENodeVector& nodesInMenu,
                                                                               const RVBuildMenuData& data,
                                                                               uint64_t genCount) {
    RunLocationMenuSectionHook(genCount);
    if (shouldBailOut(genCount)) return;
    // A hidden sidebar brings this section in even when favorites were not asked for, so those
    // places remain reachable from the menu. The devices section follows the same rule.
    if (!data.fShowFavorites && !data.fSidebarIsHidden) return;
    _addMenuItemsForParentNodeOnQueue_nodesInMenu_data_genCount_parent_sectionTitleKey(
        actions, nodesInMenu, data, genCount, TRENodeFactory::SidebarFavoritesContainer(), "RV10");
}

void RVLocationMenuFactory::addDevicesItemsOnQueue_nodesInMenu_data_genCount(ActionList& actions,
                                                                             TRENodeVector& nodesInMenu,
                                                                             const RVBuildMenuData& data,
                                                                             uint64_t genCount) {
    RunLocationMenuSectionHook(genCount);
    if (shouldBailOut(genCount)) return;
    if (!data.fShowDevices && !data.fSidebarIsHidden) return;
    _addMenuItemsForParentNodeOnQueue_nodesInMenu_data_genCount_parent_sectionTitleKey(
        actions, nodesInMenu, data, genCount, TRENodeFactory::SidebarVolumesContainer(), "RV9");
}

// Turns the children of a sidebar container into menu items, skipping those the panel cannot use.
// The title key is captured as a bare pointer and read later on the main thread, so it must
// outlive the build; the callers pass string literals.
void RVLocationMenuFactory::
    _addMenuItemsForParentNodeOnQueue_nodesInMenu_data_genCount_parent_sectionTitleKey(
        ActionList& actions, TRENodeVector& nodesInMenu, const RVBuildMenuData& data, uint64_t genCount,
        const TRENode& parent, const char* sectionTitleKey) {
    if (!parent) return;
    const bool remoteDiscs = LocationMenuComputerSupportsRemoteDiscs();
    const bool syncsDocuments = RV_TNimbraAccountManager::userIsSynchingDocuments();
    std::set<TString> providerURLs;
    TQOWeakPtr<RVLocationMenuFactory> weakSelf(this);
    bool titled = false;
    TRENodeIterator children(parent, 0, 0);
    for (TRENode child = children.First(); child; child = children.Next()) {
        if (shouldBailOut(genCount)) return;
        if (TSidebarController::IsStorlinkSidebarEntry(child) &&
            !TSidebarController::ShouldShowProvider(child, providerURLs))
            continue;
        if (child.NodeIsAny(kLocationMenuWirelessSharingKind)) continue;
        if (!remoteDiscs && child.NodeIsAny(kLocationMenuRemoteDiscKind)) continue;
        TRENode node = child;
        // The sidebar's Nimbra entry stands for the drive and is replaced by the live node. It is
        // skipped when documents are not synced or no live node exists; the library entry is
        // likewise skipped without syncing.
        if (TSidebarController::IsNimbraSidebarEntry(child)) {
            if (!syncsDocuments) continue;
            node = TNimbraNode::LiveNimbraNode();
            if (!node) continue;
        } else if (!syncsDocuments && TSidebarController::IsNimbraLibrarySidebarEntry(child)) {
            continue;
        }
        const auto [target, status] = node.GetAliasTargetIfResolved();
        // A resolved alias is judged by its target, and the target goes into the menu in its
        // place. The recents, computer and applications filters apply only on this path; a child
        // that is not a resolved alias just has to be a container.
        if (status == 0 && target) {
            if (!target.NodeIsAny(kLocationMenuContainerKind)) continue;
            // Save and move panels leave out the recents search, recognised either as the shared
            // node or by its raw name.
            if (data.fIsSavePanel || data.fInMovePanel) {
                const TRENode recents = TRENodeFactory::RecentsSearch();
                if ((recents && target == recents) || target.RawName() == TString("myDocuments.cannedSearch"))
                    continue;
            }
            if (data.fInMovePanel && (target.NodeIsAny(kLocationMenuComputerKind) ||
                                      TRENodeFactory::IsAnApplicationsFolder(target)))
                continue;
            node = target;
        } else if (!node.NodeIsAny(kLocationMenuContainerKind)) {
            continue;
        }
        // The title is added along with the first child that passes the filters, so a section
        // whose children are all skipped leaves no title behind. If the first two of five children
        // are skipped, the title goes in just before the third.
        if (!titled) {
            titled = true;
            actions.push_back([weakSelf, sectionTitleKey] {
                if (TQORef<RVLocationMenuFactory> factory = weakSelf.LockRef())
                    factory->addSeparatorAndSectionTitleOnMainThread(sectionTitleKey);
            });
        }
        nodesInMenu.push_back(node);
        actions.push_back([weakSelf, node] {
            if (TQORef<RVLocationMenuFactory> factory = weakSelf.LockRef())
                factory->addMenuItemForNodeOnMainThread(node);
        });
    }
}

void RVLocationMenuFactory::addRecentPlacesOnQueue_nodesInMenu_data_genCount(ActionList& actions,
                                                                             TRENodeVector& nodesInMenu,
                                                                             const RVBuildMenuData& data,
                                                                             uint64_t genCount) {
    RunLocationMenuSectionHook(genCount);
    if (shouldBailOut(genCount)) return;
    TRENodeVector places;
    // Entries that are not URLs, or that give no node, are dropped. Places are not compared with
    // the earlier sections, so a folder listed there can appear again here.
    for (QOObject* object : IDContainerIteratorAdaptor<QOArray>(data.fRecentPlacesURLs.get())) {
        if (shouldBailOut(genCount)) return;
        auto* url = qo_cast<QOURL>(object);
        if (!url) continue;
        TRENode node(url);
        if (node) places.push_back(node);
    }
    // Checked before the action is queued, so that no title appears above an empty section.
    if (places.empty()) return;
    for (const TRENode& node : places)
        nodesInMenu.push_back(node);
    TQOWeakPtr<RVLocationMenuFactory> weakSelf(this);
    actions.push_back([weakSelf, places = std::move(places)] {
        TQORef<RVLocationMenuFactory> factory = weakSelf.LockRef();
        if (!factory) return;
        factory->addSeparatorAndSectionTitleOnMainThread("RV1");
        for (const TRENode& node : places)
            factory->addMenuItemForNodeOnMainThread(node);
    });
}

namespace {
// A separator and one item with an empty key equivalent aimed at the menu-item target.
void AddLocationMenuLastEntry(QOMenu* menu, const RVBuildMenuData& data, const char* key,
                              const char* action) {
    if (!menu) return;
    menu->addItem(QOMenuItem::separatorItem());
    QOMenuItem* item = menu->addItemWithTitle_action_keyEquivalent(LocationMenuLocalizedKey(key),
                                                                   QOSel(action), QOString::emptyString());
    // The target is held weakly and may be gone by now; the item is then left without one.
    if (auto* target = data.fWeakMenuItemTarget.Lock()) item->setTarget(target->qoObject());
}
} // namespace

void RVLocationMenuFactory::addOtherSectionOnQueue_data_genCount(ActionList& actions,
                                                                 const RVBuildMenuData& data,
                                                                 uint64_t genCount) {
    RunLocationMenuSectionHook(genCount);
    if (shouldBailOut(genCount) || !data.fShowOtherSection) return;
    TQOWeakPtr<RVLocationMenuFactory> weakSelf(this);
    // Uses factory->_data instead of capturing the settings. The action runs under the lock after
    // the generation check, so _data is still what this build was started with.
    actions.push_back([weakSelf] {
        if (TQORef<RVLocationMenuFactory> factory = weakSelf.LockRef())
            AddLocationMenuLastEntry(factory->menu(), factory->_data, "RV23", "otherLocation:");
    });
}

void RVLocationMenuFactory::addShowSidebarSectionOnQueue_data_genCount(ActionList& actions,
                                                                       const RVBuildMenuData& data,
                                                                       uint64_t genCount) {
    RunLocationMenuSectionHook(genCount);
    if (shouldBailOut(genCount)) return;
    // The entry that brings the sidebar back makes sense only while it is hidden, so both flags
    // are needed.
    if (!data.fWantsShowHideSidebarSection || !data.fSidebarIsHidden) return;
    TQOWeakPtr<RVLocationMenuFactory> weakSelf(this);
    actions.push_back([weakSelf] {
        if (TQORef<RVLocationMenuFactory> factory = weakSelf.LockRef())
            AddLocationMenuLastEntry(factory->menu(), factory->_data, "RV37", "toggleSidebar:");
    });
}

// Starts fetching icons for all the noted nodes and queues an action that gives the finished items
// their images. The caller must keep the returned fetcher.
std::shared_ptr<TIconFetcher> RVLocationMenuFactory::prefetchIconsOnQueue_nodesInMenu_data(
    ActionList& actions, const TRENodeVector& nodesInMenu, const RVBuildMenuData& data) {
    std::shared_ptr<TIconFetcher> fetcher = TIconFetcher::PrefetchIconsOnly(
        nodesInMenu, kLocationMenuIconSize, data.fScaleFactor, data.fIsDarkBackground, true, nullptr);
    TQOWeakPtr<RVLocationMenuFactory> weakSelf(this);
    // A set makes the lookup for each menu item cheap and drops nodes noted by more than one
    // section.
    std::set<TRENode> prefetched(nodesInMenu.begin(), nodesInMenu.end());
    actions.push_back([weakSelf, prefetched = std::move(prefetched)] {
        TQORef<RVLocationMenuFactory> factory = weakSelf.LockRef();
        if (!factory) return;
        QOMenu* menu = factory->menu();
        if (!menu) return;
        StPVIconFetcherHelper allowIcons;
        for (long i = 0; i < menu->numberOfItems(); ++i) {
            QOMenuItem* item = menu->itemAtIndex(i);
            const TRENode node = NodeFromMenuItem(item);
            // Separators and titles give the nil node and are passed over, as are items whose node
            // was not prefetched. Cloud items do match, since their URLs were turned into nodes
            // when they were noted.
            if (!node || prefetched.count(node) == 0) continue;
            item->setImage(factory->imageForNode_data_iconFetcher(node, factory->_data, true));
        }
    });
    return fetcher;
}

void RVLocationMenuFactory::prefetchIconsOnQueue_nodesInMenu_data_genCount(ActionList& actions,
                                                                           const TRENodeVector& nodesInMenu,
                                                                           const RVBuildMenuData& data,
                                                                           uint64_t genCount) {
    std::shared_ptr<TIconFetcher> fetcher = prefetchIconsOnQueue_nodesInMenu_data(actions, nodesInMenu, data);
    std::shared_ptr<TIconFetcher> previous;
    {
        // The check and the swap share one lock, so a stop either comes first and is noticed here,
        // or comes later and finds the new fetcher to tear down. The previous fetcher is torn down
        // after the lock is given back.
        std::lock_guard<std::mutex> guard(_lock);
        if (_shouldBailOutWhileLocked(genCount)) return; // the new fetcher is dropped
        previous = std::move(_iconFetcher);
        _iconFetcher = std::move(fetcher);
    }
    if (previous) previous->AboutToTearDown();
}

// -- Main-thread stage

void RVLocationMenuFactory::buildMenuOnMainThread(ActionList& actions) {
    QOMenu* menu = this->menu();
    if (!menu) return;
    menu->removeAllItems();
    // Exists only while the actions run; the item-making methods record into it when it is set.
    // The lone item from buildMenu is not recorded, because the stop just before has reset it.
    if (RV_TNimbraAccountManager::shouldDisambiguateDesktopAndDocuments())
        _ambiguousMenuItems = std::make_unique<RVAmbiguousMenuItems>();
    for (Action& action : actions)
        action(); // an empty action throws: a programming error
    // Waits for all the actions, because whether a folder has a namesake in another section is
    // known only when every item is in.
    if (_ambiguousMenuItems) {
        _ambiguousMenuItems->UpdateMenuItemTitles();
        _ambiguousMenuItems.reset();
    }
    // The menu's items are validated as its update does, without asking its delegate again (the
    // pop-up would start a build while this stage holds the mutex).
    if (menu->autoenablesItems())
        for (long i = 0; i < menu->numberOfItems(); ++i)
            if (QOMenuItem* item = menu->itemAtIndex(i)) item->setEnabled(menu->_validateItem(item));
    SelectTopMenuItem(popUpButton());
    ++fMainThreadStagesForTesting;
}

// Appends at the end by inserting at the current item count.
QOMenuItem* RVLocationMenuFactory::addMenuItemForNodeOnMainThread(const TRENode& node) {
    QOMenu* menu = this->menu();
    if (!menu) return nullptr;
    long index = menu->numberOfItems();
    return insertMenuItemForNodeOnMainThread_atIndex(node, index);
}

// Reads _data and the recorder without locking, so the caller must already hold _lock, as
// buildMenu and the main-thread stage do. The index is moved past the new item, so a caller can
// insert several in a row.
QOMenuItem* RVLocationMenuFactory::insertMenuItemForNodeOnMainThread_atIndex(const TRENode& node,
                                                                             long& index) {
    QOMenu* menu = this->menu();
    if (!menu) return nullptr;
    TQORef<QOMenuItem> item =
        AdoptQORef((new QOMenuItem)
                       ->initWithTitle_action_keyEquivalent(
                           QOString::emptyString(), QOSel("retargetFromMenuItem:"), QOString::emptyString()));
    // Starts with the plain title; UpdateMenuItemTitles replaces it later if a namesake turns up.
    item->setAttributedTitle(AttributedMenuItemTitleForNode(node, false, false).get());
    if (_ambiguousMenuItems) _ambiguousMenuItems->RecordMenuItemForNode(item.get(), node);
    // NodeFromMenuItem reads this back when titles and icons are updated, so an item without it
    // would miss both.
    item->setRepresentedObject(node.GetRVNode());
    if (auto* target = _data.fWeakMenuItemTarget.Lock()) item->setTarget(target->qoObject());
    item->setImage(LocationMenuSizedImage(
        node.IconImage(kLocationMenuIconSize, _data.fScaleFactor, _data.fIsDarkBackground, false, false)));
    if (_data.fShowKeyEquivalents && node == TRENodeFactory::Home()) item->setKeyEquivalent(QOSTR("H"));
    menu->insertItem_atIndex(item.get(), index++);
    return item.get();
}

void RVLocationMenuFactory::addSeparatorAndSectionTitleOnMainThread(const char* titleKey) {
    QOMenu* menu = this->menu();
    if (!menu) return;
    long index = menu->numberOfItems();
    insertSeparatorAndSectionTitleOnMainThread_atIndex(titleKey, index);
}

void RVLocationMenuFactory::insertSeparatorAndSectionTitleOnMainThread_atIndex(const char* titleKey,
                                                                               long& index) {
    QOMenu* menu = this->menu();
    if (!menu) return;
    // No separator goes above the first entry. At index 0 the title lands at 0 and the index
    // becomes 1; at index 4 the separator takes 4, the title 5, and the index becomes 6.
    if (index > 0) menu->insertItem_atIndex(QOMenuItem::separatorItem(), index++);
    TQORef<QOMenuItem> item =
        AdoptQORef((new QOMenuItem)
                       ->initWithTitle_action_keyEquivalent(LocationMenuLocalizedKey(titleKey), QOSel(),
                                                            QOString::emptyString()));
    item->_setIsGroupHeader(true);
    if (auto* target = _data.fWeakMenuItemTarget.Lock()) item->setTarget(target->qoObject());
    menu->insertItem_atIndex(item.get(), index++);
}

void RVLocationMenuFactory::addMenuItemsForCloudMetadataOnMainThread_targetOnly(
    const std::vector<TNimbraPathComponent>& metadata, bool targetOnly) {
    QOMenu* menu = this->menu();
    if (!menu) return;
    // Components are walked from last to first, so A, B, C gives the items C, B, A. With
    // targetOnly the loop stops after the first item, leaving only C.
    for (auto it = metadata.rbegin(); it != metadata.rend(); ++it) {
        TQORef<QOMenuItem> item = AdoptQORef(
            (new QOMenuItem)
                ->initWithTitle_action_keyEquivalent(
                    QOString::emptyString(), QOSel("retargetFromCloudMenuItem:"), QOString::emptyString()));
        if (_ambiguousMenuItems) _ambiguousMenuItems->RecordMenuItemForURL(item.get(), it->url.get());
        TQORef<QOAttributedString> title =
            AdoptQORef((new QOAttributedString)
                           ->initWithString_attributes(static_cast<KFStringRef>(it->displayName),
                                                       MenuItemTitleAttributes()));
        item->setAttributedTitle(title.get());
        // These items carry the URL and use a different action from node items, so the receiver
        // must expect a URL here.
        item->setRepresentedObject(it->url.get());
        if (auto* target = _data.fWeakMenuItemTarget.Lock()) item->setTarget(target->qoObject());
        item->setImage(LocationMenuSizedImage(it->icon.get()));
        menu->addItem(item.get());
        if (targetOnly) break;
    }
}

QOImage* RVLocationMenuFactory::imageForNode_data_iconFetcher(const TRENode& node,
                                                              const RVBuildMenuData& data, bool iconFetcher) {
    if (!node) return nullptr;
    // With Storlink in use the cloud folder type is not looked up and 0 is passed. The image is
    // sized like the one it replaces, so the item keeps its height when the icon changes.
    const int folderType = UseStorlinkFramework() ? 0 : CloudFolderTypeForNode(node);
    return LocationMenuSizedImage(ImageForNodeAndSize(node, node.GetParent(), kLocationMenuIconSize,
                                                      folderType, data.fScaleFactor, data.fIsDarkBackground,
                                                      iconFetcher, nullptr));
}
