/*
 * Forwards node queries and operations to the one source node a proxy was built on, converting
 * dates and volume space on the way. Construction lists the proxy in a process-wide, mutex-guarded
 * registry, and NodeAboutToBeDeleted takes it out again before the base's teardown. Typed property
 * calls try the TCustomNode base first and pass on to the source what the base leaves open. The
 * named view settings further down skip that route and use the source's properties directly, while
 * settings that a proxy does not support answer with a fixed error.
 */
#include "Nodes/TProxyNode.h"

#include "Nodes/TNodeIterator.h"
#include "Nodes/TRENodePropertyList.h"
#include "Platform/Object/QODate.h"
#include "Platform/Text/QOUTCDateTime.h"
#include "Shared/TDropOperation.h"

#include <algorithm>

std::unordered_map<TRENode, std::vector<TProxyNode*>> TProxyNode::gProxyNodes = [] {
    std::unordered_map<TRENode, std::vector<TProxyNode*>> map;
    map.max_load_factor(1.0f);
    return map;
}();
std::mutex TProxyNode::gProxyNodeMutex;

namespace {

// A date read from the source as the custom node's date (null when there is none).
TQORef<QODate> DateFrom(const UTCDateTime& date) {
    // A date with all three fields zero counts as not set. Without this test the caller would get
    // a real date object for the zero point of the UTC date format instead of null.
    if (date.highSeconds == 0 && date.lowSeconds == 0 && date.fraction == 0) return {};
    return AdoptQORef(
        (new QODate)->initWithTimeIntervalSinceReferenceDate(QOUTCDateTimeGetAbsoluteTime(date)));
}

rstd::optional_err<uint64_t> SpaceFrom(const TRENode::VolumeSpace& space) {
    // On failure the value is 0 and the status travels in the error, so a full volume (0 bytes, no
    // error) can be told from one that could not be read.
    if (space.status != kNodeNoErr) return {0, space.status};
    return {uint64_t(space.bytes), kNodeNoErr};
}

// While it lives, icons may be made synchronously on the main thread (the setting it found is
// restored at its end; off the main thread nothing changes).
class StAllowIconFetching {
public:
    // The call that switches the setting on also answers the earlier one, so nested scopes unwind
    // properly: an inner scope finds true and restores true, and the outer one restores what was
    // there first.
    StAllowIconFetching() : fPrevious(TRENode::AllowIconFetchingOnMainThread(true)) {}
    ~StAllowIconFetching() { TRENode::AllowIconFetchingOnMainThread(fPrevious); }
    // A copy would restore the setting a second time at its own end, possibly while another scope
    // still needs it.
    StAllowIconFetching(const StAllowIconFetching&) = delete;
    StAllowIconFetching& operator=(const StAllowIconFetching&) = delete;

private:
    bool fPrevious;
};

} // namespace

TProxyNode::TProxyNode(const TRENode& source) : fSource(source) {
    // Registering needs fSource, which the initializer has set by now. It is const, so Unregister
    // later looks under the same key.
    Register();
}

// The destructor leaves the registry alone. NodeAboutToBeDeleted must have run before it, or the
// plain pointer in gProxyNodes would outlive the object.
TProxyNode::~TProxyNode() = default;

void TProxyNode::Register() {
    // A proxy with a nil source is not listed, and Unregister skips it by the same test.
    if (!fSource) return;
    std::lock_guard lock(gProxyNodeMutex);
    // The first proxy of a source creates its entry. Appending keeps registration order, which
    // FindProxyWithType relies on to answer the earliest proxy of a class.
    gProxyNodes[fSource].push_back(this);
}

// Tolerates a proxy that is not listed: a missing entry or pointer changes nothing, so a repeated
// call does no harm. With proxies [A, B] under one source, removing A leaves [B], and removing B
// then drops the whole entry.
void TProxyNode::Unregister() {
    if (!fSource) return;
    std::lock_guard lock(gProxyNodeMutex);
    const auto entry = gProxyNodes.find(fSource);
    if (entry == gProxyNodes.end()) return;
    std::vector<TProxyNode*>& proxies = entry->second;
    const auto it = std::find(proxies.begin(), proxies.end(), this);
    // Erasing in place keeps the order of the remaining proxies. Swapping with the last one would
    // change which proxy a lookup finds first.
    if (it != proxies.end()) proxies.erase(it);
    // An emptied entry goes too, so the map holds no key for a source without proxies. The
    // reference proxies points into the entry and must not be used after this.
    if (proxies.empty()) gProxyNodes.erase(entry);
}

void TProxyNode::NodeAboutToBeDeleted() {
    // Comes before the base's teardown, so that a lookup on another thread can no longer reach
    // this proxy while the base takes it apart.
    Unregister();
    TCustomNode::NodeAboutToBeDeleted();
}

// -- Answers

bool TProxyNode::IsValid() const {
    // A nil handle does not count against validity, be it the client node or the source. Only a
    // handle that is present and fails NodeValidate makes the answer false.
    const TRENode client = ClientNode();
    if (client && NodeValidate(client.GetNodeRef()) != kNodeNoErr) return false;
    return !fSource || NodeValidate(fSource.GetNodeRef()) == kNodeNoErr;
}

uint32_t TProxyNode::GetPermissions(uint32_t requested) const {
    return fSource.GetPermissions(requested);
}

bool TProxyNode::HasChild(const TString& name) const {
    return fSource.HasChild(name);
}

TRENode TProxyNode::FindChild(const TString& name) const {
    return fSource.FindChild(name);
}

NodeKindFlags TProxyNode::NodeIs(NodeKindFlags mask) const {
    // The base's answer, read from the source without copying a handle on it.
    NodeKindFlags flags = mask;
    // The flags go in holding the mask and come back holding the answer; a nil source or a failed
    // call counts as no flags. For mask 0x81 on a package source, the source gives 0x80 and the
    // proxy bit 0x1 is added, making 0x81. The leading :: is needed because the member function of
    // the same name hides the library's.
    if (!fSource || ::NodeIs(fSource.GetNodeRef(), &flags) != kNodeNoErr) flags = 0;
    return (flags & mask) | (mask & kNodeIsVirtual);
}

bool TProxyNode::IsDimmed() const {
    return fSource.IsDimmed();
}

bool TProxyNode::IsRemovableMedia() const {
    return fSource.IsRemovableMedia();
}

bool TProxyNode::IsRemote() const {
    return fSource.IsRemote();
}

bool TProxyNode::RequiresForcedSynching() const {
    return fSource.RequiresForcedSynching();
}

OSStatus TProxyNode::EjectSync() {
    return NodeVolumeUnmount(fSource.GetNodeRef(), nullptr, 0, nullptr);
}

TRENodeVector TProxyNode::GetNodesToEject() const {
    TRENodeVector nodes;
    // The list has exactly one entry, the source and not the client node, and it is added even
    // when the source is nil.
    nodes.push_back(fSource);
    return nodes;
}

TRENode TProxyNode::GetParent() const {
    return fSource.GetParent();
}

TRENode TProxyNode::FollowAliasChain(bool allowUserInteraction, TAliasResolutionCallback&& callback) const {
    // For a source that is no alias the callback is not used, and the caller stays on the proxy
    // instead of being led to the real node behind it.
    if (!fSource.NodeIsAny(kNodeIsAlias | kNodeIsSymLink)) return ClientNode();
    const TRENode target = fSource.FollowAliasChain(allowUserInteraction, std::move(callback));
    // An alias that resolves to the source itself also answers the proxy's client node. A nil
    // target from a failed resolution differs from the source and is passed on as nil, which
    // GetResolvedNode turns into an error.
    return target == fSource ? ClientNode() : target;
}

OSType TProxyNode::GetType() const {
    return fSource.GetType();
}

OSType TProxyNode::GetCreator() const {
    return fSource.GetCreator();
}

uint16_t TProxyNode::GetRovanFlags() const {
    return fSource.GetRovanFlags();
}

TRENode TProxyNode::GetVolume() const {
    return fSource.GetVolume();
}

OSStatus TProxyNode::GetAsMEDesc(MEDesc& out, uint32_t type) const {
    return fSource.GetAsMEDesc(out, type);
}

OSStatus TProxyNode::GetAsFSRef(FSRef& out) const {
    return fSource.GetAsFSRef(out);
}

TQORef<QOURL> TProxyNode::URL() const {
    return fSource.URL();
}

TString TProxyNode::Name() const {
    return fSource.Name();
}

TString TProxyNode::GetTypeIdentifier() const {
    return fSource.GetTypeIdentifier(true);
}

TString TProxyNode::GetKindString() const {
    return fSource.GetKindString(true);
}

int64_t TProxyNode::GetPhysicalSizeAsync() const {
    return fSource.GetPhysicalSizeAsync();
}

int64_t TProxyNode::GetLogicalSizeAsync() const {
    return fSource.GetLogicalSizeAsync();
}

int64_t TProxyNode::GetDeepVisibleItemCount() const {
    return fSource.GetDeepVisibleItemCount();
}

rstd::optional_err<uint64_t> TProxyNode::GetCapacity() const {
    return SpaceFrom(fSource.GetCapacity(false));
}

rstd::optional_err<uint64_t> TProxyNode::GetFreeSpace() const {
    return SpaceFrom(fSource.GetFreeSpace(false));
}

TQORef<QODate> TProxyNode::GetLastUsedDate() const {
    return DateFrom(fSource.GetLastUsedDate());
}

TQORef<QODate> TProxyNode::GetCreationDate() const {
    return DateFrom(fSource.GetCreationDate());
}

TQORef<QODate> TProxyNode::GetModificationDate() const {
    return DateFrom(fSource.GetModificationDate());
}

TIconRef TProxyNode::Icon(uint32_t size, uint32_t options, int16_t* outLabel, bool flag) const {
    return fSource.Icon(size, options, outLabel, flag);
}

TQORef<QOImage> TProxyNode::IconImage(uint32_t size, double scale, bool flag) const {
    // Must live until the image has been made. The return expression is evaluated before locals
    // are destroyed, so the earlier setting comes back only after the fetch.
    StAllowIconFetching allow;
    return TQORef<QOImage>(fSource.IconImage(size, scale, flag, false, false));
}

bool TProxyNode::IconIsFetched() const {
    return fSource.IconIsFetched();
}

bool TProxyNode::IsLocked() const {
    return fSource.IsLocked();
}

bool TProxyNode::IsExtensionHidden() const {
    return fSource.IsExtensionHidden();
}

OSStatus TProxyNode::SetExtensionHidden(bool hidden) {
    return fSource.SetExtensionHidden(hidden);
}

NodeNameSyntaxHint TProxyNode::GetNameSyntaxHint() const {
    return fSource.GetNameSyntaxHint();
}

OSStatus TProxyNode::CreateContainer(const TString& name, const TRENodePropertyList& properties,
                                     TRENode& out) {
    NodeRef folder = nullptr;
    const OSStatus status = NodeCreateNewFolder(fSource.GetNodeRef(), name.StringRef(), nullptr,
                                                properties.GetPropertyListRef(), &folder);
    // Set whatever the status is, so a failed call also replaces what the caller had in out.
    // Callers should go by the status.
    out = TRENode(folder, false);
    return status;
}

bool TProxyNode::AcceptsDrag(const TDropOperation& drop) const {
    // The drop is judged against the source, as DropAction and ReceiveDrag also do, so all three
    // steps of a drag concern the same real node.
    return drop.NodeAcceptsDrop(fSource);
}

int16_t TProxyNode::DropAction(const TDropOperation& drop, int16_t modifiers) const {
    return drop.AcceptableDropActionsForNode(fSource, modifiers, unsigned(-1));
}

OSStatus TProxyNode::ReceiveDrag(TDropOperation& drop, std::shared_ptr<ISpawnOrigin> origin, bool onItem) {
    // Only the status, the first part of the drop's result, is handed back; the rest is discarded.
    return drop.ReceiveDropOnNode(fSource, std::move(origin), onItem).first;
}

OSStatus TProxyNode::GetResolvedNode(TRENode& out, bool allowUserInteraction,
                                     TAliasResolutionCallback&& callback) const {
    out = FollowAliasChain(allowUserInteraction, std::move(callback));
    return out ? kNodeNoErr : kNodeNotResolvableErr;
}

// -- Typed properties: the base first; what it does not answer goes to the source.

bool TProxyNode::WriteStaysWithBase(OSStatus status) const {
    // Decides for all the typed setters below. With a settings ID of 346, a base status of
    // kNodeNoErr keeps the write here, and so does an error other than not-found, which the caller
    // then sees. kNodePropertyNotFoundErr sends the write on. With an ID of -1 the answer is false
    // for every status, so the source is written as well.
    return status != kNodePropertyNotFoundErr && ViewSettingsRegID() != RegistryID(-1);
}

rstd::optional_err<TString> TProxyNode::PropertyAsString(OSType code) const {
    if (ProxyNodeHandlesProperties()) return fSource.PropertyAsString(code);
    rstd::optional_err<TString> own = TCustomNode::PropertyAsString(code);
    // Only not-found moves on to the source. Any other error from the base is final, so a real
    // failure is not hidden behind the source's value. The other typed getters follow the same
    // rule.
    if (own.error != kNodePropertyNotFoundErr) return own;
    return fSource.PropertyAsString(code);
}

OSStatus TProxyNode::SetPropertyAsString(OSType code, const TString& value) {
    if (ProxyNodeHandlesProperties()) return fSource.SetPropertyAsString(code, value);
    const OSStatus own = TCustomNode::SetPropertyAsString(code, value);
    if (WriteStaysWithBase(own)) return own;
    // Once the write goes on, the caller gets the source's status and the base's is dropped, even
    // if the base succeeded. The other typed setters do the same.
    return fSource.SetPropertyAsString(code, value);
}

rstd::optional_err<bool> TProxyNode::PropertyAsBool(OSType code) const {
    if (ProxyNodeHandlesProperties()) return fSource.PropertyAsBool(code);
    rstd::optional_err<bool> own = TCustomNode::PropertyAsBool(code);
    if (own.error != kNodePropertyNotFoundErr) return own;
    return fSource.PropertyAsBool(code);
}

OSStatus TProxyNode::SetPropertyAsBool(OSType code, bool value) {
    // This test has to precede the base call: a subclass that answers true must leave the base's
    // own settings untouched.
    if (ProxyNodeHandlesProperties()) return fSource.SetPropertyAsBool(code, value);
    const OSStatus own = TCustomNode::SetPropertyAsBool(code, value);
    if (WriteStaysWithBase(own)) return own;
    return fSource.SetPropertyAsBool(code, value);
}

OSStatus TProxyNode::GetPropertyAsInt16(OSType code, int16_t& out) const {
    if (ProxyNodeHandlesProperties()) return fSource.GetPropertyAsInt16(code, out);
    const OSStatus own = TCustomNode::GetPropertyAsInt16(code, out);
    if (own != kNodePropertyNotFoundErr) return own;
    return fSource.GetPropertyAsInt16(code, out);
}

OSStatus TProxyNode::SetPropertyAsInt16(OSType code, int16_t value) {
    if (ProxyNodeHandlesProperties()) return fSource.SetPropertyAsInt16(code, value);
    const OSStatus own = TCustomNode::SetPropertyAsInt16(code, value);
    if (WriteStaysWithBase(own)) return own;
    return fSource.SetPropertyAsInt16(code, value);
}

OSStatus TProxyNode::GetPropertyAsInt32(OSType code, int32_t& out) const {
    if (ProxyNodeHandlesProperties()) return fSource.GetPropertyAsInt32(code, out);
    const OSStatus own = TCustomNode::GetPropertyAsInt32(code, out);
    if (own != kNodePropertyNotFoundErr) return own;
    return fSource.GetPropertyAsInt32(code, out);
}

OSStatus TProxyNode::SetPropertyAsInt32(OSType code, int32_t value) {
    if (ProxyNodeHandlesProperties()) return fSource.SetPropertyAsInt32(code, value);
    const OSStatus own = TCustomNode::SetPropertyAsInt32(code, value);
    if (WriteStaysWithBase(own)) return own;
    return fSource.SetPropertyAsInt32(code, value);
}

OSStatus TProxyNode::GetPropertyAsOSType(OSType code, uint32_t& out) const {
    if (ProxyNodeHandlesProperties()) return fSource.GetPropertyAsOSType(code, out);
    const OSStatus own = TCustomNode::GetPropertyAsOSType(code, out);
    if (own != kNodePropertyNotFoundErr) return own;
    return fSource.GetPropertyAsOSType(code, out);
}

OSStatus TProxyNode::SetPropertyAsOSType(OSType code, uint32_t value) {
    if (ProxyNodeHandlesProperties()) return fSource.SetPropertyAsOSType(code, value);
    const OSStatus own = TCustomNode::SetPropertyAsOSType(code, value);
    if (WriteStaysWithBase(own)) return own;
    return fSource.SetPropertyAsOSType(code, value);
}

OSStatus TProxyNode::GetPropertyAsData(OSType code, Blob& blob) const {
    if (ProxyNodeHandlesProperties()) return fSource.GetPropertyAsData(code, blob);
    const OSStatus own = TCustomNode::GetPropertyAsData(code, blob);
    if (own != kNodePropertyNotFoundErr) return own;
    return fSource.GetPropertyAsData(code, blob);
}

OSStatus TProxyNode::SetPropertyAsData(OSType code, const Blob& blob) {
    if (ProxyNodeHandlesProperties()) return fSource.SetPropertyAsData(code, blob);
    const OSStatus own = TCustomNode::SetPropertyAsData(code, blob);
    if (WriteStaysWithBase(own)) return own;
    return fSource.SetPropertyAsData(code, blob);
}

OSStatus TProxyNode::GetPropertyAsArray(OSType code, TRef<KFArrayRef>& out, bool withoutRequest) const {
    if (ProxyNodeHandlesProperties()) return fSource.GetPropertyAsArray(code, out, withoutRequest);
    const OSStatus own = TCustomNode::GetPropertyAsArray(code, out, withoutRequest);
    if (own != kNodePropertyNotFoundErr) return own;
    return fSource.GetPropertyAsArray(code, out, withoutRequest);
}

OSStatus TProxyNode::SetPropertyAsArray(OSType code, KFArrayRef array) {
    if (ProxyNodeHandlesProperties()) return fSource.SetPropertyAsArray(code, array);
    const OSStatus own = TCustomNode::SetPropertyAsArray(code, array);
    if (WriteStaysWithBase(own)) return own;
    return fSource.SetPropertyAsArray(code, array);
}

OSStatus TProxyNode::GetPropertyAsDictionary(OSType code, TRef<KFMutableDictionaryRef>& out) const {
    if (ProxyNodeHandlesProperties()) return fSource.GetPropertyAsDictionary(code, out);
    const OSStatus own = TCustomNode::GetPropertyAsDictionary(code, out);
    if (own != kNodePropertyNotFoundErr) return own;
    return fSource.GetPropertyAsDictionary(code, out);
}

OSStatus TProxyNode::SetPropertyAsDictionary(OSType code, KFDictionaryRef dictionary) {
    if (ProxyNodeHandlesProperties()) return fSource.SetPropertyAsDictionary(code, dictionary);
    const OSStatus own = TCustomNode::SetPropertyAsDictionary(code, dictionary);
    if (WriteStaysWithBase(own)) return own;
    return fSource.SetPropertyAsDictionary(code, dictionary);
}

void TProxyNode::RemovePropertyValue(OSType code) {
    // Both places are cleared, because a read that finds nothing in the base falls through to the
    // source, where a value left behind would show up again.
    TCustomNode::RemovePropertyValue(code);
    fSource.RemovePropertyValue(code);
}

// -- View settings kept as properties of the source.

bool TProxyNode::UseCustomIconViewOptions() const {
    // Asks the source directly instead of this class's PropertyAsBool, so the base's settings have
    // no say. The default stands in only when the read gives no value.
    return fSource.PropertyAsBool('ICVO').value_or(DefaultUseCustomIconViewOptions());
}

bool TProxyNode::UseCustomListViewOptions() const {
    return fSource.PropertyAsBool('LSVO').value_or(DefaultUseCustomListViewOptions());
}

bool TProxyNode::BrowseWithCustomViewStyle() const {
    return fSource.PropertyAsBool('bRsV').value_or(true);
}

bool TProxyNode::SetBrowseWithCustomViewStyle(bool value) {
    fSource.SetPropertyAsBool('bRsV', value, true);
    // The result is false whether or not the source took the value, since the write's status is
    // not kept. The other view-setting writers here answer the same way.
    return false;
}

bool TProxyNode::RemoveBrowseWithCustomViewStyle() {
    fSource.RemovePropertyValue('bRsV');
    return false;
}

int16_t TProxyNode::RovanWindowViewHeight() const {
    int16_t height = -1;
    // A failed read answers -1 even if the call has changed height, so -1 means that no height is
    // known.
    return fSource.GetPropertyAsInt16('fwvh', height) == kNodeNoErr ? height : int16_t(-1);
}

int32_t TProxyNode::SavedViewStyleVersion() const {
    int32_t version = 0;
    return fSource.GetPropertyAsInt32('vSrn', version) == kNodeNoErr ? version : 0;
}

bool TProxyNode::SetSavedViewStyleVersion(int32_t version) {
    fSource.SetPropertyAsInt32('vSrn', version);
    return false;
}

TViewStyle TProxyNode::SavedViewStyle() const {
    uint32_t code = 0;
    // Resets the code in case a failed read has altered it. The conversion then decides which
    // style code 0 stands for.
    if (fSource.GetPropertyAsOSType('vstl', code) != kNodeNoErr) code = 0;
    return FourCharCodeToViewStyle(code);
}

bool TProxyNode::SetSavedViewStyle(TViewStyle style) {
    // The property holds a four-character code and not the enum's value, so writing and reading
    // must go through the matching pair of conversions.
    fSource.SetPropertyAsOSType('vstl', ViewStyleToFourCharCode(style));
    return false;
}

OSStatus TProxyNode::GetRovanWindowInfo(Blob& blob) const {
    (void)blob;
    // The blob is left as the caller passed it, so only the status tells that nothing was read.
    // GetSpatialData treats its out value likewise.
    return kNodePropertyNotFoundErr;
}

OSStatus TProxyNode::GetSpatialData(IconSpatialData& out) const {
    (void)out;
    return kNodePropertyNotFoundErr;
}

OSStatus TProxyNode::SetSpatialData(const IconSpatialData& data, bool& changed) {
    (void)data;
    // Nothing is stored, so the caller must not take the data for changed.
    changed = false;
    return kNodePropertyNotFoundErr;
}

OSStatus TProxyNode::GetDefaultIconViewSettings(TRef<KFMutableDictionaryRef>& out) const {
    // Cleared so that a caller reusing its reference does not mistake an earlier dictionary for an
    // answer. The next two getters do the same.
    out = nullptr;
    return kNodePropertyNotFoundErr;
}

OSStatus TProxyNode::GetDefaultListViewSettings(TRef<KFMutableDictionaryRef>& out) const {
    out = nullptr;
    return kNodePropertyNotFoundErr;
}

OSStatus TProxyNode::GetExtendedListViewSettings(OSType code, TRef<KFMutableDictionaryRef>& out) const {
    (void)code;
    out = nullptr;
    return kNodePropertyNotFoundErr;
}

void TProxyNode::Sync() {
    fSource.Sync();
}

void TProxyNode::BlockingSync(bool flag) {
    fSource.BlockingSync(flag);
}

std::unique_ptr<ICustomNodeIterator> TProxyNode::NewIterator(const TNodeObserver* observer,
                                                             FetchProperties fetch, IterateOver scope,
                                                             std::atomic<bool>* cancel) const {
    // With an observer, neither fetch nor cancel reaches the iterator, so setting the cancel flag
    // has no effect on it. Both count only for the iterator made without one.
    if (observer) return std::make_unique<TNodeIterator>(fSource, scope, *observer);
    return std::make_unique<TNodeIterator>(fSource, fetch, scope, cancel);
}
