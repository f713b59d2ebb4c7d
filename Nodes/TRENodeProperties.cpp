// Properties by four-character code: the typed reads and writes of the node handle, which node
// each asks (the node itself, its info node, a cloud container's resolved folder), the codes the
// handle answers itself, and the settings kept in preferences rather than in the library.
#include "Nodes/TRENode.h"

#include "Cloud/NimbraDrivePredicates.h"
#include "Shared/TBaseFormatter.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/TNodeServicesRefs.h"
#include "Platform/Metadata/MDItemValues.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/KFPropertyList.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/RV_TUserDefaults.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// The settings kept in preferences instead of the library.
constexpr OSType kListViewSettingsCode = 'lsvP';
constexpr OSType kListViewSettingsV2Code = 'lsvC';
constexpr OSType kIconViewSettingsCode = 'icvp';
// The first application category, read from the array 'apct'.
constexpr OSType kApplicationCategoryCode = 'apcp';
// Removed together: 'pBBk' takes 'pBB0' with it, and 'pBB0' takes 'pBB1'.
constexpr OSType kPBB0 = 'pBB0';
constexpr OSType kPBB1 = 'pBB1';
constexpr OSType kPBBk = 'pBBk';

// A saved search is a small property list; anything larger is not one.
constexpr size_t kSavedQueryDataLimit = 16 * 1024 * 1024;

// This gate guards the dictionary reads, dictionary writes and removals. SettingsRegID relies on
// it: a code that is none of these three would get the key -1 there.
bool IsPreferenceBackedCode(OSType code) {
    return code == kListViewSettingsCode || code == kListViewSettingsV2Code || code == kIconViewSettingsCode;
}

// `owned` takes over the copied string at once, so it is released on every path, also when the
// status is an error. The text and the status travel together, and callers must look at the error
// before they trust the text.
rstd::optional_err<TString> CopyString(NodeRef ref, OSType code, NodeRequestRef request) {
    KFStringRef value = nullptr;
    const OSStatus status = NodeCopyPropertyAsKFString(ref, code, &value, request, 0);
    TAutoRef<KFStringRef> owned(value);
    return {TString(owned.get()), status};
}

// A request for a read that must not wait; only the main thread asks for one where the routing
// says so.
TAutoRef<NodeRequestRef> NewRequest(bool wanted) {
    // A null request is how the library calls here are told to work without one. The returned
    // holder must outlive the call that uses the request, so callers keep it in a local variable.
    return TAutoRef<NodeRequestRef>(wanted ? NodeCreateNewRequest(0) : nullptr);
}

} // namespace

// A search hit is read through its info node and every other node directly. The boolean, number
// and data reads go through here; the array, date, object and icon reads ask the node itself.
TRENode TRENode::ReadNode() const {
    return NodeIsAll(kNodeIsSearchHit) ? GetInfoNode() : *this;
}

// ---------------------------------------------------------------------------------------------
// Strings

rstd::optional_err<TString> TRENode::NodePropertyAsString(NodeRef ref, OSType code) {
    TAutoRef<NodeRequestRef> request = NewRequest(true);
    return CopyString(ref, code, request.get());
}

rstd::optional_err<TString> TRENode::NodePropertyAsStringSync(NodeRef ref, OSType code) {
    return CopyString(ref, code, nullptr);
}

// Both string reads: the codes the handle answers itself, in their order, then the library with
// a request (`sync` false) or without one.
rstd::optional_err<TString> TRENode::StringProperty(OSType code, bool sync) const {
    // The order of the tests below decides who answers. The cloud library kind comes before the
    // custom node, and the custom node before the label, the application category and the library.
    if (!fNodeRef) return {TString(), kNodeInvalidNodeErr};
    if ((code == kNodePropertyKindText || code == kNodePropertyKind) && NodeIsAll(kNodeIsCloudLibrary)) {
        // A cloud library container's kind is ours, without asking anyone (the request form hands
        // over to the form without one, which answers this).
        const TString name = RawName();
        const bool standardFolder = name == "Desktop" || name == "Documents";
        return {LocalizedStringOrKey(standardFolder ? KFSTR("NE89") : KFSTR("NE90"), LocalizationTable(30)),
                0};
    }
    // A custom node answers every code that gets this far, and it is not told whether the caller
    // wanted the form with or without a request.
    if (TCustomNode* custom = CustomNode()) return custom->PropertyAsString(code);
    // For a search hit this form gives the address of its metadata item as hexadecimal text, not a
    // description. The item's reference is dropped on return, so the text keeps nothing alive.
    if (sync && code == kNodePropertyMDItemDescription && NodeIsAll(kNodeIsSearchHit)) {
        const TRef<KFTypeRef> item = CopyMDItemRef();
        return {
            TAsHexNumber().FormatAsString(static_cast<long long>(reinterpret_cast<uintptr_t>(item.get()))),
            0};
    }
    if (code == kNodePropertyLabel) return {GetLabelString(), 0};
    // Only the request form derives the category from the array; the other form passes 'apcp' on
    // to the library like any other code. The array itself is read without a request.
    if (!sync && code == kApplicationCategoryCode) {
        KFArrayRef categories = nullptr;
        const OSStatus status =
            NodeCopyPropertyAsKFArray(fNodeRef, kNodePropertyApplicationCategories, &categories, nullptr, 0);
        // Adopted before the status is checked, so the early return below releases the array too.
        TAutoRef<KFArrayRef> owned(categories);
        if (status != kNodeNoErr) return {TString(), status};
        TString first;
        if (owned.get() && KFArrayGetCount(owned.get()) > 0) {
            KFTypeRef element = KFArrayGetValueAtIndex(owned.get(), 0);
            if (element && KFGetTypeID(element) == KFStringGetTypeID())
                first = TString(static_cast<KFStringRef>(element));
        }
        // A missing array, an empty one, a first element that is not a string and an empty first
        // string all end here as "not found". With the array ("A", "B") the answer is "A"; later
        // elements are never looked at.
        return {first, first.Length() == 0 ? kNodePropertyNotFoundErr : 0};
    }
    const bool viaInfoNode =
        NodeIsAll(kNodeIsSearchHit) || (code == kNodePropertyKindText && NodeIsAll(kNodeIsWritableVirtual));
    // The copy keeps the info node's handle alive while the library works on its bare reference.
    const TRENode asked = viaInfoNode ? GetInfoNode() : *this;
    return sync ? NodePropertyAsStringSync(asked.GetNodeRef(), code)
                : NodePropertyAsString(asked.GetNodeRef(), code);
}

rstd::optional_err<TString> TRENode::PropertyAsString(OSType code) const {
    return StringProperty(code, false);
}

rstd::optional_err<TString> TRENode::PropertyAsStringSync(OSType code) const {
    return StringProperty(code, true);
}

// ---------------------------------------------------------------------------------------------
// Booleans and numbers

OSStatus TRENode::GetPropertyAsBool(OSType code, bool& out) const {
    // `out` gets a value on the failing paths too, so a caller that ignores the status reads false
    // and not an uninitialised variable.
    if (!fNodeRef) {
        out = false;
        return kNodeInvalidNodeErr;
    }
    if (TCustomNode* custom = CustomNode()) {
        const rstd::optional_err<bool> answer = custom->PropertyAsBool(code);
        out = answer.error == 0 ? answer.value() : false;
        return answer.error;
    }
    // Folder settings have two special cases. A search hit answers false with success, without
    // asking the library. A cloud library container passes the question to its resolved folder; if
    // that is a null node, the check at the top of this method answers false with
    // kNodeInvalidNodeErr.
    if (code == kNodePropertyFolderSettings) {
        if (NodeIsAll(kNodeIsSearchHit)) {
            out = false;
            return kNodeNoErr;
        }
        if (NodeIsAll(kNodeIsCloudLibrary))
            return ResolveIfNimbraContainer(*this).GetPropertyAsBool(code, out);
    }
    // Off the main thread the read runs without a request. `request` is null there, which the
    // library call receives as it is.
    TAutoRef<NodeRequestRef> request = NewRequest(IsMainThread());
    return NodeGetPropertyAsBool(ReadNode().GetNodeRef(), code, &out, request.get(), 0);
}

rstd::optional_err<bool> TRENode::PropertyAsBool(OSType code) const {
    bool value = false;
    const OSStatus status = GetPropertyAsBool(code, value);
    // The value is true only when the read succeeded, so a caller that looks at the value alone
    // takes a failure for false.
    return {status == kNodeNoErr && value, status};
}

OSStatus TRENode::GetPropertyAsInt16(OSType code, int16_t& out, bool withoutRequest) const {
    if (!fNodeRef) {
        out = 0;
        return kNodeInvalidNodeErr;
    }
    if (TCustomNode* custom = CustomNode()) return custom->GetPropertyAsInt16(code, out);
    // Label and group belong to the node the user sees, so a search hit answers them itself; its
    // other numbers come from its info node.
    const bool onSelf = code == kNodePropertyLabel || code == kNodePropertyGroup;
    TAutoRef<NodeRequestRef> request = NewRequest(!withoutRequest);
    // The conditional yields a temporary node that lives until the end of this statement, long
    // enough for the call. Do not store its bare reference in a variable for later use.
    return GetNodePropertyAsInt16((onSelf ? *this : ReadNode()).GetNodeRef(), code, &out, request.get(), 0);
}

OSStatus TRENode::GetPropertyAsInt32(OSType code, int32_t& out) const {
    if (!fNodeRef) {
        out = 0;
        return kNodeInvalidNodeErr;
    }
    if (TCustomNode* custom = CustomNode()) return custom->GetPropertyAsInt32(code, out);
    // The same split as in the 16-bit read, but this read never makes a request.
    const bool onSelf = code == kNodePropertyLabel || code == kNodePropertyGroup;
    return GetNodePropertyAsInt32((onSelf ? *this : ReadNode()).GetNodeRef(), code, &out, nullptr, 0);
}

OSStatus TRENode::GetPropertyAsInt64(OSType code, int64_t& out) const {
    if (!fNodeRef) {
        out = 0;
        return kNodeInvalidNodeErr;
    }
    return GetNodePropertyAsInt64(ReadNode().GetNodeRef(), code, &out, nullptr, 0);
}

OSStatus TRENode::GetPropertyAsOSType(OSType code, uint32_t& out) const {
    if (!fNodeRef) {
        out = 0;
        return kNodeInvalidNodeErr;
    }
    if (TCustomNode* custom = CustomNode()) return custom->GetPropertyAsOSType(code, out);
    return GetNodePropertyAsOSType(ReadNode().GetNodeRef(), code, &out, nullptr, 0);
}

// ---------------------------------------------------------------------------------------------
// Data, arrays, dictionaries, dates, objects, icons

OSStatus TRENode::GetPropertyAsData(OSType code, Blob& blob) const {
    if (!fNodeRef) {
        blob.length = 0;
        return kNodeInvalidNodeErr;
    }
    // A cloud library container keeps its icon positions in its resolved folder.
    if (code == kNodePropertyIconPosition && NodeIsAll(kNodeIsCloudLibrary))
        return ResolveIfNimbraContainer(*this).GetPropertyAsData(kNodePropertyCloudIconPosition, blob);
    if (TCustomNode* custom = CustomNode()) return custom->GetPropertyAsData(code, blob);
    // Starts at zero so that the blob's length is defined even when the library fails without
    // writing a count. The library may fill at most `blob.capacity` bytes.
    uint32_t filled = 0;
    const OSStatus status =
        NodeGetPropertyAsData(ReadNode().GetNodeRef(), code, blob.capacity, &filled, blob.data, nullptr, 0);
    blob.length = filled;
    return status;
}

OSStatus TRENode::GetPropertyAsArray(OSType code, TRef<KFArrayRef>& out, bool withoutRequest) const {
    // Cleared first, so that the caller's earlier array cannot be mistaken for the answer when the
    // read fails.
    out = nullptr;
    if (TCustomNode* custom = CustomNode()) return custom->GetPropertyAsArray(code, out, withoutRequest);
    TAutoRef<NodeRequestRef> request = NewRequest(!withoutRequest);
    KFArrayRef array = nullptr;
    const OSStatus status = NodeCopyPropertyAsKFArray(fNodeRef, code, &array, request.get(), 0);
    out = TAutoRef<KFArrayRef>(array);
    return status;
}

// The first matching category wins. The keys come in groups of three, in the order 'lsvP', 'lsvC',
// 'icvp': 321, 322, 323 for the Recents search, 318 to 320 for other queries, 315 to 317 for an
// original cloud root and 324 to 326 for the rest. The third of each group is in SettingsRegID, so
// the category tests of both functions must stay in step.
int32_t TRENode::ListViewSettingsKeyForProperty(OSType code) const {
    if (code != kListViewSettingsCode && code != kListViewSettingsV2Code) return -1;
    const bool v2 = code == kListViewSettingsV2Code;
    // The Recents search comes first.
    if (TMDQueryAliasNode::IsAllMyFilesSearch(*this)) return v2 ? 322 : 321;
    if (NodeIsAll(kNodeIsQuery)) return v2 ? 319 : 318;
    if (NodeIsAnOriginalNimbraRoot(*this)) return v2 ? 316 : 315;
    return v2 ? 325 : 324;
}

namespace {

// The preference that keeps the settings of a code for a node of the category.
UDefaults::RegistryID SettingsRegID(const TRENode& node, OSType code) {
    if (code != kIconViewSettingsCode)
        return UDefaults::RegistryID(node.ListViewSettingsKeyForProperty(code));
    // The Recents search comes first.
    if (TMDQueryAliasNode::IsAllMyFilesSearch(node)) return UDefaults::RegistryID(323);
    if (node.NodeIsAll(kNodeIsQuery)) return UDefaults::RegistryID(320);
    if (NodeIsAnOriginalNimbraRoot(node)) return UDefaults::RegistryID(317);
    return UDefaults::RegistryID(326);
}

} // namespace

OSStatus TRENode::GetPropertyAsDictionary(OSType code, TRef<KFMutableDictionaryRef>& out) const {
    // `out` is left untouched for a code that is not kept in preferences; nothing asks the library
    // for a dictionary here.
    if (!IsPreferenceBackedCode(code)) return kNodePropertyNotFoundErr;
    KFDictionaryRef stored = RV_TUserDefaults::dictionaryForRegID(SettingsRegID(*this, code));
    // The caller gets a mutable copy, so neither the value set below nor the caller's own changes
    // reach the stored dictionary.
    out = TAutoRef<KFMutableDictionaryRef>(stored ? KFDictionaryCreateMutableCopy(0, stored)
                                                  : KFDictionaryCreateMutable(0));
    // Counted before the extra key is added; afterwards even a node without stored settings would
    // seem to have some. In the "not found" case `out` holds an empty dictionary, not null.
    if (KFDictionaryGetCount(out.get()) == 0) return kNodePropertyNotFoundErr;
    // Sizes of every folder are worked out only when a view asks for them afresh.
    if (code != kIconViewSettingsCode)
        KFDictionarySetValue(out.get(), KFSTR("calculateAllSizes"), kKFBooleanFalse);
    return kNodeNoErr;
}

OSStatus TRENode::SetPropertyAsDictionary(OSType code, KFDictionaryRef dictionary) const {
    // Codes outside the preferences are ignored and still answer success. The key depends on the
    // node's category and not on the node, so a write for one ordinary folder changes what all
    // ordinary folders read.
    if (IsPreferenceBackedCode(code))
        RV_TUserDefaults::setDictionary_forRegID(dictionary, SettingsRegID(*this, code));
    return kNodeNoErr;
}

OSStatus TRENode::GetPropertyAsUTCDateTime(OSType code, UTCDateTime& out) const {
    out = UTCDateTime{};
    // A null node counts as success with a zeroed date, unlike the boolean and number reads, which
    // answer kNodeInvalidNodeErr.
    if (!fNodeRef) return kNodeNoErr;
    TAutoRef<NodeRequestRef> request = NewRequest(true);
    return NodeGetPropertyAsUTCDateTime(fNodeRef, code, &out, request.get(), 0);
}

KFAbsoluteTime TRENode::PropertyAsKFAbsoluteTime(OSType code) const {
    // Left unchanged by a read that fails: the 1904 reference date, the zero of the library's
    // date records.
    KFAbsoluteTime value = -kQOUTCDateTimeToAbsoluteTimeOffset;
    // The status is dropped, so the starting value is the only sign of a failed read or a null
    // node.
    if (fNodeRef) NodeGetPropertyAsKFAbsoluteTime(fNodeRef, code, &value, nullptr, 0);
    return value;
}

rstd::optional_err<TQORef<QOObject>> TRENode::PropertyAsQOObject(OSType code, NodeRequestRef request,
                                                                 NodeRequestOptions options) const {
    KFTypeRef object = nullptr;
    const OSStatus status = NodeCopyPropertyAsQOObject(fNodeRef, code, &object, request, options);
    TAutoRef<KFTypeRef> owned(object);
    if (status != kNodeNoErr) return {TQORef<QOObject>(), status};
    // `owned` releases its reference when the function returns, so the result has to hold one of
    // its own by then.
    return {TQORef<QOObject>(const_cast<QOObject*>(owned.get())), 0};
}

rstd::optional_err<TIconRef> TRENode::PropertyAsIconRef(OSType code, NodeRequestRef request,
                                                        NodeRequestOptions options) const {
    OpaqueIconRef* icon = nullptr;
    const OSStatus status = NodeGetPropertyAsIconRef(fNodeRef, code, &icon, request, options);
    // The icon is not put into a TAutoRef as the copied objects are; its ownership is left to
    // TIconRef, and after an error the pointer is not used at all.
    if (status != kNodeNoErr) return {TIconRef(), status};
    return {TIconRef(icon), 0};
}

// ---------------------------------------------------------------------------------------------
// Writes. The writes this handle does not pass on answer 0: callers cannot tell them from real
// writes, and rely on that.

OSStatus TRENode::SetPropertyAsString(OSType code, const TString& value) const {
    // This test stands before the custom node, so a custom node receives a string only when it is
    // a writable virtual one as well.
    if (!NodeIsAll(kNodeIsWritableVirtual)) return kNodeNoErr;
    if (TCustomNode* custom = CustomNode()) return custom->SetPropertyAsString(code, value);
    return NodeSetPropertyAsKFString(fNodeRef, code, value, nullptr, 0);
}

OSStatus TRENode::SetPropertyAsBool(OSType code, bool value, bool withoutRequest) const {
    // Only these two flags are ever written. The filter applies to custom nodes too, which never
    // hear of other codes.
    if (code != kNodePropertyIconViewVisible && code != kNodePropertyFolderSettings) return kNodeNoErr;
    if (TCustomNode* custom = CustomNode()) return custom->SetPropertyAsBool(code, value);
    TRENode target = *this;
    if (code == kNodePropertyFolderSettings && NodeIsAll(kNodeIsCloudLibrary)) {
        target = ResolveIfNimbraContainer(*this);
        // A container without a resolved folder has nowhere to keep the setting; the write is
        // dropped and reported as success.
        if (!target) return kNodeNoErr;
    }
    TAutoRef<NodeRequestRef> request = NewRequest(!withoutRequest);
    return NodeSetPropertyAsBool(target.GetNodeRef(), code, value, request.get(), 0);
}

OSStatus TRENode::SetPropertyAsInt16(OSType code, int16_t value) const {
    // The label is the only 16-bit value passed on, and it is written to the node itself, matching
    // the reads that take the label from the node and not from its info node.
    if (code != kNodePropertyLabel) return kNodeNoErr;
    return NodeSetPropertyAsInt16(fNodeRef, kNodePropertyLabel, value, nullptr, 0);
}

OSStatus TRENode::SetPropertyAsInt32(OSType code, int32_t value) const {
    (void)code;
    (void)value;
    return kNodeNoErr;
}

OSStatus TRENode::SetPropertyAsOSType(OSType code, uint32_t value) const {
    (void)code;
    (void)value;
    return kNodeNoErr;
}

OSStatus TRENode::SetPropertyAsData(OSType code, const Blob& blob, bool flag) const {
    (void)code;
    (void)blob;
    (void)flag;
    return kNodeNoErr;
}

OSStatus TRENode::SetPropertyAsArray(OSType code, KFArrayRef array) const {
    // Array writes have no filter by code: each one reaches the custom node or the library, and
    // the status is a real answer.
    if (TCustomNode* custom = CustomNode()) return custom->SetPropertyAsArray(code, array);
    return NodeSetPropertyAsKFArray(fNodeRef, code, array, nullptr, 0);
}

void TRENode::RemovePropertyValue(OSType code) const {
    // Settings in preferences are shared by a whole category of nodes, so this removal resets them
    // for all of its members. The library is not involved.
    if (IsPreferenceBackedCode(code)) {
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, SettingsRegID(*this, code));
        return;
    }
    // The position is removed from the resolved folder under its cloud code, and then the removal
    // goes on for this node under the original code. There is no return here on purpose of the
    // steps below.
    if (code == kNodePropertyIconPosition && NodeIsAll(kNodeIsCloudLibrary)) {
        if (const TRENode container = ResolveIfNimbraContainer(*this))
            container.RemovePropertyValue(kNodePropertyCloudIconPosition);
    }
    if (TCustomNode* custom = CustomNode()) {
        custom->RemovePropertyValue(code);
    } else if (IsFileOperable() && !NodeIsAll(kNodeIsPlaceholderAliasTarget)) {
        // Removal goes to the node used for file operations, which may differ from this handle.
        // Nodes that are not file operable, and placeholder alias targets, are passed over
        // silently.
        RemoveNodePropertyValue(GetFileOpNode().GetNodeRef(), code);
    }
    // Runs whether or not the removal above did anything, for custom nodes too. Removing 'pBBk'
    // calls this method with 'pBB0', which calls it with 'pBB1'; that code starts no further
    // removal, so the chain ends after three rounds.
    if (code == kPBB0)
        RemovePropertyValue(kPBB1);
    else if (code == kPBBk)
        RemovePropertyValue(kPBB0);
}

// ---------------------------------------------------------------------------------------------
// Metadata, saved searches, folder settings, servers

TRef<KFTypeRef> TRENode::CopyMDItemRef() const {
    KFTypeRef item = nullptr;
    const OSStatus status = NodeCopyMDItemRef(fNodeRef, &item);
    // Adopted whatever the status, so an item delivered along with an error is released and the
    // caller gets an empty reference.
    TAutoRef<KFTypeRef> owned(item);
    return status == kNodeNoErr ? TRef<KFTypeRef>(std::move(owned)) : TRef<KFTypeRef>();
}

TRef<KFTypeRef> TRENode::CopyMDAttribute(KFStringRef name) const {
    KFTypeRef value = nullptr;
    const OSStatus status = NodeCopyMDAttributeForHit(fNodeRef, name, &value);
    TAutoRef<KFTypeRef> owned(value);
    // Only these two answers lead to the metadata item. After any other error the result is
    // whatever value the hit read delivered, which may be null.
    if (status == kNodePropertyNotFoundErr || status == kNodeNotAHitErr) {
        // Not a result of a search: the attribute comes from the node's metadata item.
        const TRef<KFTypeRef> item = CopyMDItemRef();
        if (!item) return {};
        return TRef<KFTypeRef>(
            TAutoRef<KFTypeRef>(MDItemCopyAttribute(static_cast<MDItemRef>(item.get()), name)));
    }
    return TRef<KFTypeRef>(std::move(owned));
}

TRef<KFDictionaryRef> TRENode::CopyMDAttributes(const std::vector<TString>& names,
                                                bool withoutRequest) const {
    TAutoRef<KFArrayRef> array(CopyToKFArray(names));
    if (!array.get()) return {};
    TAutoRef<NodeRequestRef> request = NewRequest(!withoutRequest);
    KFDictionaryRef attributes = nullptr;
    // The status is not passed on; a caller learns of a failure only by an empty result.
    NodeCopyMDAttributes(fNodeRef, array.get(), &attributes, request.get(), withoutRequest ? 0 : 128);
    return TRef<KFDictionaryRef>(TAutoRef<KFDictionaryRef>(attributes));
}

TRef<KFDictionaryRef> TRENode::CopySavedQueryData() const {
    // A query node reads the saved-search file it was made from; any other node is read itself.
    const TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(*this);
    const TRENode fileNode = query ? query->SavedFile() : *this;
    if (!fileNode) return {};
    const TQORef<QOURL> url = fileNode.URL();
    if (!url) return {};
    // The URL's bytes name the file even when its name is not valid UTF-8.
    std::vector<uint8_t> path(4096);
    // The buffer must hold the path and its terminating zero. A path that does not fit makes the
    // conversion fail, and the result is empty.
    if (!KFURLGetFileSystemRepresentation(url.get(), true, path.data(), static_cast<KFIndex>(path.size())))
        return {};
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile, and O_NOCTTY stops a
    // terminal device from becoming the controlling terminal.
    const int fd = open(reinterpret_cast<const char*>(path.data()), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    bool tooLarge = false;
    for (;;) {
        // A read may deliver less than a full chunk, so only zero means the end of the file. An
        // interrupted read is repeated.
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            // What was read before the error is thrown away, so half a property list is never
            // parsed. The `break` still passes through the `close` below.
            bytes.clear();
            break;
        }
        if (n == 0) break;
        // Tested before appending, so `bytes` never grows beyond the limit. A file of exactly 16
        // MiB, 256 full chunks, is accepted; one more byte refuses it whole.
        if (bytes.size() + static_cast<size_t>(n) > kSavedQueryDataLimit) {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    close(fd);
    if (tooLarge || bytes.empty()) return {};
    TAutoRef<KFDataRef> data(KFDataCreate(bytes.data(), static_cast<KFIndex>(bytes.size())));
    TAutoRef<KFPropertyListRef> plist(
        KFPropertyListCreateWithData(data.get(), kKFPropertyListImmutable, nullptr, nullptr));
    // A property list can also be an array, a string or a number at its top, so the type is
    // checked before the cast. The null test must come first, since unparsable data gives no
    // object to ask.
    if (!plist.get() || KFGetTypeID(plist.get()) != KFDictionaryGetTypeID()) return {};
    return TRef<KFDictionaryRef>(static_cast<KFDictionaryRef>(plist.get()));
}

void TRENode::OpenTLStoreForNode() const {
    if (!fNodeRef) return;
    bool ignored = false;
    // The answer and the status are both dropped; the read is made only for what it sets off. It
    // follows the usual routing, so a search hit returns without reaching the library and a cloud
    // library container asks its resolved folder.
    GetPropertyAsBool(kNodePropertyFolderSettings, ignored);
}

int32_t TRENode::ServerConnectionState() const {
    int32_t state = 0;
    // A failed read answers 0, which callers cannot tell from a stored state of 0.
    if (GetPropertyAsInt32(kNodePropertyConnectionState, state) != kNodeNoErr) return 0;
    return state;
}

TString TRENode::ServerUserName() const {
    rstd::optional_err<TString> name = PropertyAsString(kNodePropertyServerUserName);
    // An error and a missing name both give an empty string. The error is read before the value is
    // moved out.
    return name.error == 0 ? std::move(name).value_or(TString()) : TString();
}
