// The node handle itself: ownership, construction, identity, the start and end of the node
// layer, kind flags and volume attributes, and the conversions to the older records.
#include "Nodes/TRENode.h"

#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Events/MEDesc.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/RV_TUserDefaults.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <utility>

const TRENode TRENode::kNilNode;

namespace {

std::atomic<int> gInitializationState{0};
std::atomic<bool> gFolderSizeCaching{true};
std::atomic<bool> gAllowIconFetchingOnMainThread{true};
std::atomic<uint32_t (*)()> gDSFeaturesForTesting{nullptr};

// The node for a URL, adopted: in file-provider mode the library's virtual node when it has one,
// otherwise the file-system node.
NodeRef CopyNodeForURL(KFURLRef url, NodeRequestOptions options) {
    if (!url) return nullptr;
    if (UseStorlinkFramework()) {
        NodeRef virtualNode = nullptr;
        if (NodeCopyVirtualNodeFromURLWithOptions(url, &virtualNode, options) == kNodeNoErr && virtualNode)
            return virtualNode;
        if (virtualNode) DisposeNode(virtualNode);
    }
    return NodeCopyFromURL(url, nullptr, options);
}

// The home folder of the named user, as the platform's user database records it; nil when it
// knows no such user or the library has no node for the folder.
TRENode HomeFolderOfUser(const TString& userName) {
    // A user name never holds a NUL or a "/", nor a unit that has no UTF-8 form (an unpaired
    // surrogate): such a text names no one, and must not be cut or cleaned into the name of
    // someone else.
    if (userName.Length() == 0 || userName.Contains(u'\0') || userName.Contains(u'/')) return TRENode();
    const char* utf8 = userName.c_str();
    if (!(TString(utf8) == userName)) return TRENode();
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwnam_r(utf8, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/')
        return TRENode();
    TAutoRef<KFURLRef> url(KFURLCreateWithFileSystemPath(TString(found->pw_dir), kKFURLPOSIXPathStyle, true));
    return TRENode(url.get());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and assignment

TRENode::TRENode(QOURL* url) : fNodeRef(CopyNodeForURL(url, 0)) {}

TRENode::TRENode(KFURLRef url) : fNodeRef(CopyNodeForURL(url, 0)) {}

TRENode::TRENode(KFURLRef url, NodeRequestOptions options) : fNodeRef(CopyNodeForURL(url, options)) {}

TRENode::TRENode(const TString& path, KFURLPathStyle style, NodeRequestOptions options) {
    if (path.Length() == 0 || path.GetUniChar(0) == u'~') return;
    TAutoRef<KFURLRef> url(KFURLCreateWithFileSystemPath(path, style, false));
    fNodeRef = CopyNodeForURL(url.get(), options);
}

TRENode::TRENode(const TString& path, const TRENode& base)
    : TRENode(VectorBySeparatingStrings(path, u'/'), base) {}

TRENode::TRENode(const std::vector<TString>& components, const TRENode& base) {
    // A "/" inside a component is part of the name: the library's path names write it as ":".
    std::vector<TString> names = components;
    for (TString& name : names)
        name.ReplaceCharacters(u'/', u':');

    TString prefix;
    size_t firstUsed = 0;
    bool empty = names.empty();
    if (!empty) {
        const TString& first = names.front();
        if (first.Length() > 0 && first.GetUniChar(0) == u'~' && !base) {
            const TRENode home =
                first.Length() > 1 ? HomeFolderOfUser(first.SubStringFrom(1)) : TRENodeFactory::Home();
            if (!home) {
                empty = true;
            } else {
                prefix = home.GetPOSIXPath(true);
                prefix.Append("/");
                firstUsed = 1;
            }
        } else if (first.Length() > 0) {
            const TRENode source = base.GetSource();
            if (source && source != TRENodeFactory::TolvaneRoot()) {
                prefix = source.GetPOSIXPath(true);
                prefix.Append("/");
            } else {
                prefix = TString("/");
            }
        } else {
            prefix = TString("/");
        }
    }

    TString path;
    if (!empty) {
        path = prefix;
        path.Append(
            ConcatenateWithSeparator(std::vector<TString>(names.begin() + firstUsed, names.end()), "/"));
    }
    if (path.Length() == 0) {
        // A "~" without a home gives the base itself; no components give the computer.
        *this = names.empty() ? TRENodeFactory::Computer() : base;
        return;
    }
    if (path.GetUniChar(0) == u'/') path = path.SubStringFrom(1);
    fNodeRef = NodeCopyFromPathName(path, nullptr, 0);
}

TRENode::TRENode(RVNode* node) : TRENode(node ? node->nodeRef() : nullptr, true) {}

TRENode::TRENode(const MEDesc& desc) {
    NodeRef found = nullptr;
    const OSStatus status = GetAEDescAsNode(&desc, &found);
    TRENode adopted(found, false);
    if (status == kNodeNoErr) *this = std::move(adopted);
}

TRENode::TRENode(const FSRef& ref) {
    NodeRef found = nullptr;
    const OSStatus status = GetFSRefAsNode(&ref, &found);
    TRENode adopted(found, false);
    if (status == kNodeNoErr) *this = std::move(adopted);
}

TQORef<RVNode> TRENode::CopyRVNode() const {
    if (!fNodeRef) return {};
    return AdoptQORef((new RVNode)->initWithNodeRef(fNodeRef));
}

RVNode* TRENode::GetRVNode() const {
    return RVNode::nodeFromNodeRef(fNodeRef);
}

TRENode TRENode::FileSystemNode(const TRENode& node) {
    if (!node.NodeIsAll(kNodeIsVirtual)) return node;
    const TQORef<QOURL> url = node.URL();
    if (!url) return TRENode();
    return TRENode(NodeCopyFromURL(url.get(), nullptr, 0), false);
}

TRENode TRENode::StorlinkNode(const TRENode& node) {
    if (UseStorlinkFramework()) {
        if (const TQORef<QOURL> url = node.URL()) {
            TRENode found(static_cast<KFURLRef>(url.get()));
            if (found) return found;
        }
    }
    return node;
}

// ---------------------------------------------------------------------------------------------
// Start and end of the node layer

void TRENode::Initialize() {
    const bool fileProviderMode = UseStorlinkFramework();
    const uint32_t expected = fileProviderMode ? 7 : 1;
    uint32_t (*reader)() = gDSFeaturesForTesting.load();
    uint32_t features = reader ? reader() : NodeDSFeatures();
    if (!fileProviderMode) features &= ~uint32_t(0x2);
    // A library that does not match the mode cannot be used at all: end at once, before any
    // other node call, without a word.
    if (features != expected) std::abort();

    NodeUseFPItems(UseSLItems());
    NodeContextOpen();
    NodeSetNumberOfUnpinnedTagsDisplayed(
        static_cast<int32_t>(RV_TUserDefaults::integerForRegID(UDefaults::RegistryID(203))));
    NodeSetCustomNodesCallBacks(TCustomNode::ReleaseCustomNodeCallback, 1);
    NodeUseModDateAsDefaultOpenDate(RV_TUserDefaults::boolForRegID(UDefaults::RegistryID(22)));
    gFolderSizeCaching.store(RV_TUserDefaults::boolForRegID(UDefaults::RegistryID(23)));
    // The counted set-up may run again after a full teardown; the layer then starts again.
    gInitializationState.store(1);
}

void TRENode::Finalize() {
    CloseCatalog();
    TCustomNode::Finalize();
    gInitializationState.store(2);
}

int TRENode::InitializationState() {
    return gInitializationState.load();
}

bool TRENode::UsingFolderSizingCaching() {
    return gFolderSizeCaching.load();
}

void TRENode::SetFolderSizingCachingForTesting(bool caching) {
    gFolderSizeCaching.store(caching);
}

bool TRENode::AllowIconFetchingOnMainThread(bool allow) {
    // The permission is the main thread's: other threads may always make icons.
    if (!IsMainThread()) return true;
    return gAllowIconFetchingOnMainThread.exchange(allow);
}

bool TRENode::IconFetchingOnMainThreadAllowed() {
    return gAllowIconFetchingOnMainThread.load();
}

void TRENode::SetDSFeaturesForTesting(uint32_t (*features)()) {
    gDSFeaturesForTesting.store(features);
}

// ---------------------------------------------------------------------------------------------
// Kind flags and volume attributes

TCustomNode* TRENode::CustomNode() const {
    return fNodeRef ? TCustomNode::Find(*this) : nullptr;
}

NodeKindFlags TRENode::NodeIs(NodeKindFlags mask) const {
    if (!fNodeRef) return 0;
    NodeKindFlags flags = 0;
    if (TCustomNode* custom = CustomNode()) {
        flags = custom->NodeIs(mask);
    } else {
        flags = mask;
        if (::NodeIs(fNodeRef, &flags) != kNodeNoErr) return 0;
    }
    flags &= mask;
    // Every visibility test of the program hides the cloud nodes that must stay hidden, whatever
    // the library or a custom node says.
    if ((flags & kNodeIsVisible) && !IsNimbraNodeVisible(*this)) flags &= ~NodeKindFlags(kNodeIsVisible);
    return flags;
}

VolumeAttributes TRENode::VolumeIs(VolumeAttributes mask) const {
    if (!fNodeRef) return 0;
    if (TCustomNode* custom = CustomNode()) return custom->VolumeIs(mask) & mask;
    VolumeAttributes attributes = mask;
    if (::VolumeIs(fNodeRef, &attributes) != kNodeNoErr) return 0;
    return attributes & mask;
}

bool TRENode::IsVolume() const {
    return fNodeRef &&
           (NodeIs(kNodeIsVolume | kNodeIsSearchHit) & (kNodeIsVolume | kNodeIsSearchHit)) == kNodeIsVolume;
}

bool TRENode::IsQVJVolume() const {
    return IsVolume() && VolumeIs(kVolumeIsRemoteDisc) == kVolumeIsRemoteDisc;
}

bool TRENode::IsOnSystemReadOnlyVolume() const {
    return fNodeRef && NodeIsOnReadOnlySystemVolume(fNodeRef);
}

bool TRENode::IsVisible() const {
    return IsVisible(NodeIs(kNodeIsVisible) == kNodeIsVisible);
}

bool TRENode::IsVisible(bool visible) const {
    if (!fNodeRef) return false;
    if (visible) return true;
    if (!RV_TUserDefaults::showAllFiles()) return false;
    if (RV_TUserDefaults::showSystemFiles()) return true;
    return IsVisibleWithShowAllFilesEnabled();
}

bool TRENode::IsVisibleWithShowAllFilesEnabled() const {
    if (!fNodeRef) return false;
    const TString name = RawName();
    return !(name == ".TL_Store" || name == ".localized");
}

bool TRENode::IsSLItem(bool force) const {
    if (!UseStorlinkFramework()) return false;
    if (!UseSLItems() && !force && !NodeIsAll(kNodeIsVirtual)) return false;
    return NodeIsAll(kNodeIsFileProviderItem);
}

bool TRENode::IsFileOperable() const {
    if (!fNodeRef || NodeValidate(fNodeRef) != kNodeNoErr) return false;
    // Document-container proxies are operable too, once they exist.
    const NodeKindFlags flags = NodeIs(kNodeIsFileProviderItem | kNodeIsVirtual);
    return (flags & kNodeIsFileProviderItem) || flags == 0;
}

// ---------------------------------------------------------------------------------------------
// Older records

OSStatus TRENode::GetAsMEDesc(MEDesc& out, uint32_t type) const {
    if (TCustomNode* custom = CustomNode()) return custom->GetAsMEDesc(out, type);
    if (type == kMETypeFileURL) {
        if (const TQORef<QOURL> url = FilePathURL()) {
            MEDesc made;
            MEInitializeDesc(&made);
            const std::string text = url->absoluteString()->utf8();
            if (MECreateFileURLDesc(text.data(), text.size(), &made) == kMENoErr) {
                const OSStatus status = MEDuplicateDesc(&made, &out);
                MEDisposeDesc(&made);
                if (status == kMENoErr) return 0;
            }
        }
    } else if (type == kMETypeFSRef) {
        FSRef ref;
        if (GetAsFSRef(ref) == kNodeNoErr && MECreateDesc(kMETypeFSRef, &ref, sizeof ref, &out) == kMENoErr)
            return 0;
    }

    MEDesc library;
    MEInitializeDesc(&library);
    if (const OSStatus status = GetNodeAsAEDesc(fNodeRef, &library); status != kNodeNoErr) {
        MEDisposeDesc(&library);
        return status;
    }
    OSStatus status = MECoerceDesc(&library, type, &out);
    if (status != kMENoErr) status = MEDuplicateDesc(&library, &out);
    MEDisposeDesc(&library);
    return status;
}

OSStatus TRENode::GetAsFSRef(FSRef& out) const {
    if (!fNodeRef) {
        out = FSRef{};
        return kNodeInvalidNodeErr;
    }
    if (TCustomNode* custom = CustomNode()) return custom->GetAsFSRef(out);
    // A search result's record would come from its metadata item; there are no search results,
    // so every node gives the record of its file-operation node.
    return GetNodeAsFSRef(GetFileOpNode().GetNodeRef(), &out);
}
