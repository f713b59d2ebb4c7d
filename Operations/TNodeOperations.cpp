/*
 * Turns requests on nodes into work for other layers. Renames and aliases are handed to operation
 * objects, while new folders and added tags go straight to the node layer, or to a custom node
 * that makes the folder itself. The remaining tag and label requests each build a record and
 * append it through one helper to a process-wide list, which stays there until it is cleared. That
 * list is the state the methods share, and one mutex guards its reading, appending and clearing.
 */
#include "Operations/TNodeOperations.h"

#include "Nodes/TCustomNode.h"
#include "Nodes/TNodeEvent.h"
#include "Operations/RV_TNewAliasOperation.h"
#include "Operations/TRenameAction.h"
#include "Operations/UAlerts.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOCheck.h"
#include "Shared/Casts.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/FileNames.h"
#include "Shared/StrataUniStr255.h"
#include "Shared/TBaseFormatter.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

QOString* const kRovanUndoableActionCompletedNotification = QOSTR("RovanUndoableActionCompletedNotification");

// Filters the two parallel lists together, so that a name never shifts to another node. With nodes
// A, B, C and names a, b, c, where B has no file-operation node, the action gets A, C with a, c.
void TNodeOperations::RenameNodes(const TRENodeVector& nodes, const std::vector<TString>& newNames,
                                  bool isDisplayName, bool flag2, bool allowInteraction,
                                  RV_TRenameOperation* renameOp) {
    QO_DEBUG_CHECK(IsMainThread(), "renames start on the main thread");
    // The file-operation nodes, each paired with its name; a node without one goes with its name.
    TRENodeVector kept;
    std::vector<TString> keptNames;
    // The shorter list sets the limit: three nodes with two names rename the first two at most,
    // and neither vector is read past its end.
    const size_t count = std::min(nodes.size(), newNames.size());
    for (size_t i = 0; i < count; ++i) {
        TRENode fileOpNode = nodes[i].GetFileOpNode();
        if (!fileOpNode) continue;
        kept.push_back(fileOpNode);
        keptNames.push_back(newNames[i]);
    }
    // With nothing left to rename, no action reaches the undo stack.
    if (kept.empty()) return;
    TUndoableActionManager::PostAnAction(
        MakeShared<TRenameAction>(kept, keptNames, isDisplayName, flag2, allowInteraction, renameOp));
}

// -- Recorded requests.

namespace {
// Guards the list behind Recorded(), which does no locking itself, so each caller must hold this
// mutex while it uses the reference.
std::mutex sRecordedLock;
std::vector<TNodeOperations::RecordedRequest>& Recorded() {
    // Allocated on first use and never deleted, so no destructor runs on it at process exit and
    // late callers still find a valid list.
    static auto* sRecorded = new std::vector<TNodeOperations::RecordedRequest>;
    return *sRecorded;
}
void Record(TNodeOperations::RecordedRequest request) {
    std::lock_guard hold(sRecordedLock);
    Recorded().push_back(std::move(request));
}
} // namespace

// Answers a copy made while the lock is held; later records or a clear do not change what the
// caller has.
std::vector<TNodeOperations::RecordedRequest> TNodeOperations::RecordedRequests() {
    std::lock_guard hold(sRecordedLock);
    return Recorded();
}

void TNodeOperations::ClearRecordedRequests() {
    std::lock_guard hold(sRecordedLock);
    Recorded().clear();
}

namespace {

// One body serves forward and reverse iterators. Each input node yields exactly one output node,
// so positions in the result match positions in the range.
template <class Iterator> TRENodeVector ResolveRecentsInRange(Iterator first, Iterator last) {
    TRENodeVector resolved;
    resolved.reserve(static_cast<size_t>(std::distance(first, last)));
    for (; first != last; ++first)
        resolved.push_back(first->NodeIsAny(0x4000000000000) ? first->GetResolvedNode(false) : *first);
    return resolved;
}

} // namespace

TRENodeVector TNodeOperations::ResolveRecents(const TRENodeVector& nodes) {
    return ResolveRecentsInRange(nodes.begin(), nodes.end());
}

TRENodeVector TNodeOperations::ResolveRecents(TRENodeVector::const_iterator first,
                                              TRENodeVector::const_iterator last) {
    return ResolveRecentsInRange(first, last);
}

TRENodeVector TNodeOperations::ResolveRecents(TRENodeVector::const_reverse_iterator first,
                                              TRENodeVector::const_reverse_iterator last) {
    return ResolveRecentsInRange(first, last);
}

// -- New folders and aliases, and the host application.

namespace {

// Names the node layer hands the unique-name procedure, and the one it answers.
TString NewItemNameFrom(const OperationName& name) {
    StrataUniStr255 record;
    // Copies the raw bytes of one record type into the other. This relies on both having the same
    // size and layout, as does the copy back in NewItemNameInto; a change to either type breaks
    // both.
    std::memcpy(static_cast<void*>(&record), &name, sizeof record);
    return TString(record);
}

void NewItemNameInto(OperationName& out, const TString& name) {
    StrataUniStr255 record;
    name.CopyToStrataUniStr255(&record);
    std::memcpy(static_cast<void*>(&out), &record, sizeof out);
}

} // namespace

OSStatus TNodeOperations::CreateContainer(const TRENode& parent, const TString& name, bool makeUnique,
                                          const TRENodePropertyList& properties, bool, TRENode& outNode) {
    QO_DEBUG_CHECK(IsMainThread(), "new folders are made on the main thread");
    const TRENode container = parent.GetContainerNodeForBrowsing(false);
    // Cleared before the first return, so the paths below that fail leave a nil node and not the
    // caller's earlier value.
    outNode = TRENode();
    TString folderName = FileNameInStoredForm(name);
    // Without this flag the name goes on as given, even when it is empty or already taken.
    if (makeUnique) {
        if (folderName.Length() == 0) folderName = FileNameInStoredForm(LocalizedStringOrKey(KFSTR("N2")));
        folderName = container.CreateUniqueName(LocalizationTable(1), KFSTR("N1"), folderName);
    }
    // The custom node is looked up from the parent itself, not from the container it browses as.
    // It comes before the file-operable test, so that test does not limit custom nodes, and it
    // receives the name already made unique.
    if (TCustomNode* custom = TCustomNode::Find(parent))
        return custom->CreateContainer(folderName, properties, outNode);
    if (!container.GetSource().IsFileOperable()) return -8058;
    NodeRef made = nullptr;
    const OSStatus status = NodeCreateNewFolder(container.GetNodeRef(), folderName.StringRef(), nullptr,
                                                properties.GetPropertyListRef(), &made);
    if (status == 0) outNode = TRENode(made, false);
    return status;
}

OSStatus TNodeOperations::NumericUniqueNameProc(const OperationName* firstName,
                                                const OperationName* secondName,
                                                const NodeNameSyntaxHint* hint, OperationName* ioName) {
    // Without a first name or a place for the answer there is nothing to compute; the result is
    // still 0 and the proposed name stays as it was.
    if (!firstName || !ioName) return 0;
    QOAutoreleasePool pool;
    const TString first = NewItemNameFrom(*firstName);
    // Only the suffix of the second name is used; when there is no second name, the suffix comes
    // from the first.
    const TString second = secondName ? NewItemNameFrom(*secondName) : first;
    // Compared before the answer overwrites the same buffer: true when the name proposed so far is
    // still the unnumbered first name.
    const bool holdsFirst = NewItemNameFrom(*ioName) == first;
    // A missing hint and a hint with length 0 both give 255.
    const long maximum = hint && hint->maximumNameLength ? long(hint->maximumNameLength) : 255;
    const TString unique = TString::CreateUniqueNameForNameConflict(
        LocalizationTable(1), TString("N1"), holdsFirst, first, GetFileSuffix(second), maximum,
        TString::NotProvided(), TString::NotProvided());
    NewItemNameInto(*ioName, FileNameInStoredForm(unique));
    return 0;
}

OSStatus TNodeOperations::MakeAliasesAsync(const TRENodeVector& nodes, const TRENode& destination,
                                           const std::vector<TRENodePropertyList>& properties,
                                           bool allowInteraction, bool addAliasSuffix, bool allowRedirection,
                                           RV_TNewAliasOperationDelegate* delegate) {
    QO_DEBUG_CHECK(IsMainThread(), "aliases are made on the main thread");
    // The factory takes the properties before the destination, the reverse of this method's own
    // order.
    RV_TNewAliasOperation* op = RV_TNewAliasOperation::
        operationWithNodes_properties_destinationNode_allowInteraction_addAliasSuffix_allowRedirection_delegate(
            nodes, properties, destination, allowInteraction, addAliasSuffix, allowRedirection, delegate);
    return op->createNewAliases();
}

bool TNodeOperations::InOpalisLibrary() {
    // The initializer of a local static runs once, even when several threads arrive together;
    // later calls only read the stored answer.
    static const bool sInLibrary = [] {
        const KFStringRef identifier = KFBundleGetIdentifier(KFBundleGetMainBundle());
        if (!identifier) return false;
        // The whole identifier must be equal, so one that merely begins with a listed name does
        // not match.
        for (const KFStringRef office :
             {KFSTR("com.meridane.Opalis.Folian"), KFSTR("com.meridane.Opalis.Tabrix"),
              KFSTR("com.meridane.Opalis.Slidra")})
            if (KFEqual(identifier, office)) return true;
        return false;
    }();
    return sInLibrary;
}

// -- Tags and colour labels, recorded.

void TNodeOperations::RemoveTagFromNodes(const TString& tagName, const TRENodeVector& nodes,
                                         const std::function<void()>&) {
    // The completion parameter is unnamed because it is not called; a caller must not wait for it.
    RecordedRequest request{RecordedRequest::kRemoveTag, nodes};
    request.tagName = tagName;
    Record(std::move(request));
}

void TNodeOperations::RemoveAllTagsFromNodes(const TRENodeVector& nodes) {
    Record({RecordedRequest::kRemoveAllTags, nodes});
}

void TNodeOperations::SetTagsForNodes(KFArrayRef tags, const TRENodeVector& nodes) {
    RecordedRequest request{RecordedRequest::kSetTags, nodes};
    request.tags = TRef<KFArrayRef>(tags);
    Record(std::move(request));
}

void TNodeOperations::AddLabel(const TRENodeVector& nodes, uint16_t favoriteIndex) {
    RecordedRequest request{RecordedRequest::kAddLabel, nodes};
    // The same field holds a favourite index here and a colour in SetTagLabel, so a reader has to
    // look at the record's kind first.
    request.label = favoriteIndex;
    Record(std::move(request));
}

void TNodeOperations::RemoveLabel(const TRENodeVector& nodes, uint16_t favoriteIndex) {
    RecordedRequest request{RecordedRequest::kRemoveLabel, nodes};
    request.label = favoriteIndex;
    Record(std::move(request));
}

void TNodeOperations::SetTagLabel(const TRENode& tagNode, const TString& tagName, uint16_t labelColor) {
    RecordedRequest request{RecordedRequest::kSetTagLabel, TRENodeVector{tagNode}};
    request.tagName = tagName;
    request.label = labelColor;
    Record(std::move(request));
}

// Reads each node's tag list, appends the tag if its name is missing, and writes the whole list
// back. The completion runs before this method returns, also for an empty vector, which reports 0.
void TNodeOperations::AddTagToNodes(const TString& tagName, int16_t label, const TRENodeVector& nodes,
                                    const std::function<void(OSStatus)>& completion) {
    OSStatus result = 0;
    for (const TRENode& node : nodes) {
        KFTypeRef value = nullptr;
        NodeCopyPropertyAsQOObject(node.GetNodeRef(), kNodePropertyTags, &value, nullptr, 0);
        // Owns the copied property for this pass of the loop. The array and the tag dictionaries
        // read below are borrowed from it, so it must outlive their use.
        TAutoRef<KFTypeRef> held(value);
        KFArrayRef tags = cf_cast<KFArrayRef>(value);
        bool present = false;
        for (KFIndex i = 0, n = tags ? KFArrayGetCount(tags) : 0; i < n && !present; ++i) {
            KFDictionaryRef tag = cf_cast<KFDictionaryRef>(KFArrayGetValueAtIndex(tags, i));
            KFTypeRef name = tag ? KFDictionaryGetValue(tag, kRovanTagNameKey) : nullptr;
            // Only the name decides. A node that already has the tag with another colour counts as
            // tagged and keeps its colour.
            present = name && KFEqual(name, tagName.StringRef());
        }
        if (present) continue;
        // Works on a mutable copy, so the existing tags keep their order and the new one goes
        // last; a node without a tag array starts a new list.
        TAutoRef<KFMutableArrayRef> updated(tags ? KFArrayCreateMutableCopy(0, tags)
                                                 : KFArrayCreateMutable(1));
        TAutoRef<KFMutableDictionaryRef> tag(KFDictionaryCreateMutable(2));
        // Widened first because the number is created from a pointer to 32 bits; the address of
        // the 16-bit label would make it read beyond the parameter.
        const int32_t color = label;
        TAutoRef<KFNumberRef> number(KFNumberCreate(kKFNumberSInt32Type, &color));
        KFDictionarySetValue(tag.get(), kRovanTagNameKey, tagName.StringRef());
        KFDictionarySetValue(tag.get(), kRovanTagColorKey, number.get());
        KFArrayAppendValue(updated.get(), tag.get());
        const OSStatus status =
            NodeSetPropertyAsKFArray(node.GetNodeRef(), kNodePropertyTags, updated.get(), nullptr, 0);
        // A failure does not stop the loop, and only the first is kept: statuses 0, -50, -43
        // report -50, and the third node was still tried.
        if (status != 0 && result == 0) result = status;
    }
    if (completion) completion(result);
}
