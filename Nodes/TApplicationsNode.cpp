/*
 * Makes and keeps the two merged folder singletons, and fits the merged Utilities folder into the
 * merged Applications folder. Applications is made first, from the system and local folders;
 * Utilities is made from it on demand, out of the folders of that name inside its sources.
 * Building the child list hides the real Utilities folders and appends the merged one, and event
 * dispatch makes the same swap for observers. Each singleton is a raw pointer beside a client node
 * that keeps it alive, so the two are set and cleared together.
 */
#include "Nodes/TApplicationsNode.h"

#include "Nodes/TNodeEvent.h"
#include "Nodes/TRENodeFactory.h"
#include "Shared/rovan_algorithm_extras.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

// The singletons and their locks (never destroyed: they may be asked during the exit).
std::mutex& AppsClientNodeLock() {
    static std::mutex* const sAppsClientNodeLock = new std::mutex;
    return *sAppsClientNodeLock;
}
TApplicationsNode* sApplicationsNode = nullptr;
TRENode& AppsClientNode() {
    static TRENode* const sAppsClientNode = new TRENode;
    return *sAppsClientNode;
}
std::mutex& UtilNodeLock() {
    static std::mutex* const sUtilNodeLock = new std::mutex;
    return *sUtilNodeLock;
}
TUtilitiesNode* sUtilitiesNode = nullptr;
TRENode& UtilClientNode() {
    static TRENode* const sUtilClientNode = new TRENode;
    return *sUtilClientNode;
}

// The folder at a path in the POSIX style; nil for the empty path.
TRENode ApplicationsFolderAt(const TString& path) {
    if (path.Length() == 0) return TRENode();
    return TRENode(path, kKFURLPOSIXPathStyle, 0);
}

constexpr const char* kUtilitiesFolderName = "Utilities";
std::mutex& TestPathLock() {
    static std::mutex* const sMutex = new std::mutex;
    return *sMutex;
}
TString& TestSystemPath() {
    static TString* const sPath = new TString;
    return *sPath;
}
TString& TestDevicePath() {
    static TString* const sPath = new TString;
    return *sPath;
}

// "applications" under the first non-empty folder of $XDG_DATA_DIRS (its default when unset).
TString DesktopEntryFolder() {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An empty variable counts as unset.
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    // Empty entries are skipped and trailing slashes cut: "::/opt/share//:/usr/share" gives
    // "/opt/share/applications". When the last entry ends at list.size(), start becomes size + 1
    // and the loop stops.
    while (start <= list.size()) {
        const size_t end = std::min(list.find(':', start), list.size());
        std::string first = list.substr(start, end - start);
        if (!first.empty()) {
            while (first.size() > 1 && first.back() == '/') first.pop_back();
            // The root keeps its only slash, so "/" gives "/applications" and not
            // "//applications".
            if (first != "/") first += '/';
            return TString((first + "applications").c_str());
        }
        start = end + 1;
    }
    // Reached only when the list holds nothing but colons.
    return TString("/usr/local/share/applications");
}
} // namespace

TString TApplicationsNode::LiveSystemPath() {
    {
        std::lock_guard<std::mutex> guard(TestPathLock());
        if (!(TestSystemPath().Length() == 0)) return TestSystemPath();
    }
    // The system domain has no applications folder here.
    static const TString* const sPath = new TString;
    return *sPath;
}

TString TApplicationsNode::LiveDevicePath() {
    {
        std::lock_guard<std::mutex> guard(TestPathLock());
        if (!(TestDevicePath().Length() == 0)) return TestDevicePath();
    }
    // The environment is read once; a later change of the variable has no effect, while a test
    // path set above still wins on each call.
    static const TString* const sPath = new TString(DesktopEntryFolder());
    return *sPath;
}

void TApplicationsNode::SetLiveSystemPathForTesting(const TString& path) {
    std::lock_guard<std::mutex> guard(TestPathLock());
    TestSystemPath() = path;
}

void TApplicationsNode::SetLiveDevicePathForTesting(const TString& path) {
    std::lock_guard<std::mutex> guard(TestPathLock());
    TestDevicePath() = path;
}

// -- The Applications node

std::optional<std::pair<TRENode, TRENode>> TApplicationsNode::GetSystemAndDeviceApplicationsNodes() {
    // Without a system-domain folder (this platform) no node is made: the factory asks on every
    // lookup of a folder it does not keep.
    const TRENode system = ApplicationsFolderAt(LiveSystemPath());
    if (!system) return std::nullopt;
    const TRENode device = ApplicationsFolderAt(LiveDevicePath());
    // One folder given twice would be merged with itself. Only the system folder must hold
    // "Utilities", because GetUtilitiesNode can do without the local one.
    if (!system || !device || system == device || !system.HasChild(TString(kUtilitiesFolderName)))
        return std::nullopt;
    return std::make_pair(system, device);
}

TApplicationsNode* TApplicationsNode::ApplicationsNode() {
    // Held until the node is stored, so two threads asking at once cannot make two nodes. The
    // mutex is not recursive: nothing called from here may ask for this singleton again.
    std::lock_guard lock(AppsClientNodeLock());
    if (sApplicationsNode) return sApplicationsNode;
    const std::optional<std::pair<TRENode, TRENode>> folders = GetSystemAndDeviceApplicationsNodes();
    if (!folders) return nullptr;
    // The order matters: FindChild answers from the first source that has the name, and
    // GetUtilitiesNode takes the first source other than the primary as the system folder.
    TRENodeVector sources{folders->first, folders->second};
    // An extra folder equal to one of the two is left out, so its children are not listed twice.
    if (const TRENode extra = TRENodeFactory::ExtraApplications();
        extra && rovan_algorithm_extras::find(sources, extra) == sources.end())
        sources.push_back(extra);
    auto [client, node] = MakeInstance<TApplicationsNode>(sources, folders->second);
    if (!node) return nullptr;
    AppsClientNode() = std::move(client);
    sApplicationsNode = node;
    node->StartContainerForwarding();
    return node;
}

bool TApplicationsNode::IsApplicationsNode(const TRENode& node) {
    std::lock_guard lock(AppsClientNodeLock());
    // The first test keeps a nil node from matching while no singleton exists.
    return AppsClientNode() && AppsClientNode() == node;
}

void TApplicationsNode::Finalize() {
    // Utilities goes first, since it holds a bare pointer to the Applications node. In both blocks
    // the watching of the sources ends before the client node is let go.
    if (sUtilitiesNode) {
        sUtilitiesNode->AboutToTearDown();
        UtilClientNode() = TRENode();
        sUtilitiesNode = nullptr;
    }
    if (sApplicationsNode) {
        sApplicationsNode->AboutToTearDown();
        AppsClientNode() = TRENode();
        sApplicationsNode = nullptr;
    }
}

TUtilitiesNode* TApplicationsNode::GetUtilitiesNode() const {
    std::lock_guard lock(UtilNodeLock());
    if (fUtilitiesNode) return fUtilitiesNode;
    const TRENodeVector& sources = Sources();
    if (sources.size() < 2) return nullptr;
    // The first source that is not the primary is the system folder.
    const auto system = std::find_if(sources.begin(), sources.end(),
                                     [&](const TRENode& source) { return source != PrimaryFolder(); });
    if (system == sources.end()) return nullptr;
    const TRENode a = system->FindChild(TString(kUtilitiesFolderName));
    const TRENode b = PrimaryFolder().FindChild(TString(kUtilitiesFolderName));
    // With "Utilities" in both folders the sources are system then local, and the local one is
    // primary; without a local one the system folder is the only source and the primary too.
    const TRENodeVector utilitiesSources = b ? TRENodeVector{a, b} : TRENodeVector{a};
    const TRENode primary = b ? b : a;
    auto [client, node] = MakeInstance<TUtilitiesNode>(utilitiesSources, primary, this);
    if (!node) return nullptr;
    // Copied here before the move below empties the local variable; both references keep the node
    // alive.
    fUtilitiesClientNode = client;
    fUtilitiesNode = node;
    UtilClientNode() = std::move(client);
    sUtilitiesNode = node;
    node->StartContainerForwarding();
    return node;
}

TRENode TApplicationsNode::GetParent() const {
    return TRENodeFactory::StartupDisk();
}

TString TApplicationsNode::Name() const {
    return PrimaryFolder().Name();
}

void TApplicationsNode::BlockingSync(bool flag) {
    TAggregateNode::BlockingSync(flag);
    // Asking for the singleton takes its lock, so this must not be called with that lock held. Any
    // other instance syncs its sources but builds no list.
    if (ApplicationsNode() == this) Populate(true);
}

void TApplicationsNode::DispatchNodeEvent(const TNodeEvent& event) {
    // The Utilities node is looked up, and made if need be, only for events whose parent is a
    // source.
    const TUtilitiesNode* utilities = IsSource(event.Parent()) ? GetUtilitiesNode() : nullptr;
    const TRENodeVector& children = event.Children();
    const auto isRealUtilities = [&](const TRENode& child) { return utilities->IsSource(child); };
    // The null test must stay first, because the lambda dereferences utilities.
    if (!utilities || children.empty() || std::none_of(children.begin(), children.end(), isRealUtilities)) {
        TAggregateNode::DispatchNodeEvent(event);
        return;
    }
    const TRENode client = ClientNode();
    // The parent becomes the aggregate and the real folder becomes the merged one. For an event
    // with children Utilities, A and B, this sends the merged node and the call at the end sends A
    // and B.
    ForwardNodeEvent(TNodeEvent(client, utilities->ClientNode(), event.Kind(), 0));
    // A single child was the Utilities folder itself, so nothing is left to send.
    if (children.size() < 2) return;
    TRENodeVector others;
    std::copy_if(children.begin(), children.end(), std::back_inserter(others),
                 [&](const TRENode& child) { return !isRealUtilities(child); });
    ForwardNodeEvent(TNodeEvent(client, others, event.Kind(), 0));
}

TRENodeVector TApplicationsNode::PreloadNodes() const {
    // Puts back, once, the folder that SubstituteNode hides in each source.
    const TUtilitiesNode* utilities = GetUtilitiesNode();
    return utilities ? TRENodeVector{utilities->ClientNode()} : TRENodeVector();
}

TRENode TApplicationsNode::SubstituteNode(const TRENode& parent, const TRENode& child, bool fromBuild) const {
    (void)parent;
    (void)fromBuild;
    const TUtilitiesNode* utilities = GetUtilitiesNode();
    if (utilities && utilities->IsSource(child)) return TRENode();
    return child;
}

// -- The Utilities node

TUtilitiesNode* TUtilitiesNode::UtilitiesNode() {
    {
        // Released before the calls below, because GetUtilitiesNode takes the same non-recursive
        // mutex and would deadlock.
        std::lock_guard lock(UtilNodeLock());
        if (sUtilitiesNode) return sUtilitiesNode;
    }
    const TApplicationsNode* applications = TApplicationsNode::ApplicationsNode();
    return applications ? applications->GetUtilitiesNode() : nullptr;
}

bool TUtilitiesNode::IsUtilitiesNode(const TRENode& node) {
    std::lock_guard lock(UtilNodeLock());
    return UtilClientNode() && UtilClientNode() == node;
}

TRENode TUtilitiesNode::GetParent() const {
    // The parent is a bare pointer, valid only while the Applications node lives.
    return fParent->ClientNode();
}

TString TUtilitiesNode::Name() const {
    return PrimaryFolder().Name();
}

void TUtilitiesNode::BlockingSync(bool flag) {
    TAggregateNode::BlockingSync(flag);
    // As for Applications, only the singleton builds its list here, and UtilitiesNode takes the
    // singleton locks.
    if (UtilitiesNode() == this) Populate(true);
}
