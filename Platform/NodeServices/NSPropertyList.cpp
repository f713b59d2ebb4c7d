// Property lists: values by code, in the order the codes were first set.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"

#include <cstring>

// Stores typed values under four-character codes in a plain vector searched from the front, with
// at most one entry per code. The C-style functions below wrap it: setters turn their argument
// into a Value and hand it to set(), while getters go through find() and check the stored kind
// before they answer. NodeSetPropertyList writes the entries to a node one by one in vector order,
// and PropertyListEntries hands a copy of them to the sidebar code. Nothing here takes a lock, so
// callers must not change a list while another thread uses it.
struct OpaqueNodePropertyList {
    std::vector<std::pair<OSType, ns::Value>> entries;

    // The pointer leads into the vector, so a later set() of a new code or a remove() can leave it
    // dangling. Use it before the list changes.
    ns::Value* find(OSType code) {
        for (auto& [c, v] : entries)
            if (c == code) return &v;
        return nullptr;
    }
    // Replacing a value keeps the code's place: setting A, B, then A again leaves A, B. Removing A
    // first and then setting it gives B, A.
    void set(OSType code, ns::Value value) {
        if (ns::Value* v = find(code))
            *v = std::move(value);
        else
            entries.emplace_back(code, std::move(value));
    }
    void remove(OSType code) {
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->first == code) {
                // Erasing invalidates the iterator, so the loop must end here. One erase is enough
                // because set() never adds a second entry for a code.
                entries.erase(it);
                return;
            }
    }
};

using ns::Value;

NodePropertyListRef NodeNewPropertyList() {
    return new OpaqueNodePropertyList;
}

NodePropertyListRef NodePropertyListCreateCopy(NodePropertyListRef list) {
    auto* copy = new OpaqueNodePropertyList;
    // A null source gives an empty list rather than a null result. The copy has its own vector, so
    // later sets and removals on either list leave the other's entries alone.
    if (list) copy->entries = list->entries;
    return copy;
}

void NodeDisposePropertyList(NodePropertyListRef list) {
    delete list;
}

OSStatus NodePropertyListSetAsData(NodePropertyListRef list, OSType code, const void* bytes, uint32_t size) {
    // Null bytes are accepted together with size 0, which stores an empty data value; the code is
    // then present, not removed.
    if (!list || (!bytes && size)) return kNodeParamErr;
    list->set(code, Value::Data(bytes, size));
    return kNodeNoErr;
}

OSStatus NodePropertyListSetAsBool(NodePropertyListRef list, OSType code, bool value) {
    if (!list) return kNodeParamErr;
    list->set(code, Value::Bool(value));
    return kNodeNoErr;
}

OSStatus NodePropertyListSetAsInt16(NodePropertyListRef list, OSType code, int16_t value) {
    if (!list) return kNodeParamErr;
    list->set(code, Value::Int(value));
    return kNodeNoErr;
}

namespace {

// Keeps an immutable copy of an object value; null removes the code.
OSStatus SetObject(NodePropertyListRef list, OSType code, Value::Kind kind, const QOObject* value) {
    if (!list) return kNodeParamErr;
    if (!value) {
        list->remove(code);
        return kNodeNoErr;
    }
    // Adopt takes over the reference that copy() returns, and it is given back when this function
    // ends; the list keeps the object through the Value.
    QOStrong<QOObject> copy = QOStrong<QOObject>::Adopt(value->copy());
    list->set(code, Value::Of(kind, copy.get()));
    return kNodeNoErr;
}

} // namespace

OSStatus NodePropertyListSetAsKFString(NodePropertyListRef list, OSType code, KFStringRef value) {
    return SetObject(list, code, Value::kString, value);
}

OSStatus NodePropertyListSetAsKFArray(NodePropertyListRef list, OSType code, KFArrayRef value) {
    return SetObject(list, code, Value::kArray, value);
}

OSStatus NodePropertyListGetAsData(NodePropertyListRef list, OSType code, uint32_t capacity,
                                   uint32_t* outActual, void* buffer) {
    // Cleared before the checks, so a failed call reports size 0.
    if (outActual) *outActual = 0;
    if (!list) return kNodeParamErr;
    Value* v = list->find(code);
    if (!v || v->kind != Value::kData) return kNodePropertyNotFoundErr;
    // The full stored size is reported even when the buffer is smaller. With 10 bytes stored and a
    // capacity of 4, the caller gets 4 bytes, an actual size of 10 and kNodeNoErr, so truncation
    // shows only by comparing the two. A null buffer asks for the size alone.
    if (outActual) *outActual = uint32_t(v->bytes.size());
    if (buffer) std::memcpy(buffer, v->bytes.data(), std::min<size_t>(capacity, v->bytes.size()));
    return kNodeNoErr;
}

OSStatus NodePropertyListGetAsBool(NodePropertyListRef list, OSType code, bool* outValue) {
    if (!list || !outValue) return kNodeParamErr;
    Value* v = list->find(code);
    // Integers also read as booleans: a stored 5 answers true, a stored 0 false. The reverse does
    // not hold, since NodePropertyListGetAsInt16 refuses a value set as a boolean.
    if (!v || (v->kind != Value::kBool && v->kind != Value::kInt)) return kNodePropertyNotFoundErr;
    *outValue = v->i != 0;
    return kNodeNoErr;
}

OSStatus NodePropertyListGetAsInt16(NodePropertyListRef list, OSType code, int16_t* outValue) {
    if (!list || !outValue) return kNodeParamErr;
    Value* v = list->find(code);
    if (!v || v->kind != Value::kInt) return kNodePropertyNotFoundErr;
    *outValue = int16_t(v->i);
    return kNodeNoErr;
}

OSStatus NodePropertyListCopyAsKFString(NodePropertyListRef list, OSType code, KFStringRef* outValue) {
    if (!list || !outValue) return kNodeParamErr;
    *outValue = nullptr;
    Value* v = list->find(code);
    // A value of another kind is reported like a missing code, and the output stays null.
    if (!v || v->kind != Value::kString) return kNodePropertyNotFoundErr;
    *outValue = static_cast<const QOString*>(v->object.get()->retain());
    return kNodeNoErr;
}

OSStatus NodePropertyListCopyAsKFArray(NodePropertyListRef list, OSType code, KFArrayRef* outValue) {
    if (!list || !outValue) return kNodeParamErr;
    *outValue = nullptr;
    Value* v = list->find(code);
    if (!v || v->kind != Value::kArray) return kNodePropertyNotFoundErr;
    *outValue = static_cast<const QOArray*>(v->object.get()->retain());
    return kNodeNoErr;
}

size_t NodePropertyListGetCount(NodePropertyListRef list) {
    return list ? list->entries.size() : 0;
}

OSStatus NodeSetPropertyList(NodeRef node, NodePropertyListRef list) {
    if (!node) return kNodeInvalidNodeErr;
    if (!list) return kNodeParamErr;
    OSStatus first = kNodeNoErr;
    // A failed write does not stop the loop. If the second of three codes fails, the third is
    // still written and the second's error is returned, so an error does not mean the node is
    // unchanged.
    for (const auto& [code, value] : list->entries) {
        OSStatus s = ns::WriteProperty(node, code, value, nullptr);
        if (s && !first) first = s;
    }
    return first;
}

namespace ns {

std::vector<std::pair<OSType, Value>> PropertyListEntries(NodePropertyListRef list) {
    return list ? list->entries : std::vector<std::pair<OSType, Value>>{};
}

} // namespace ns
