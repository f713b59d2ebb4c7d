/*
 * Compares two objects by plain equality first, then treats two file URLs as equal when their file
 * and volume identifiers both match.
 */
#include "Nodes/CompareKFObjects.h"

#include "Platform/Object/QOURL.h"

namespace {

bool SameResourceValue(const QOURL* a, const QOURL* b, const QOString* key) {
    QOObject* va = nullptr;
    QOObject* vb = nullptr;
    return a->getResourceValue_forKey_error(&va, key, nullptr) &&
           b->getResourceValue_forKey_error(&vb, key, nullptr) && KFEqual(va, vb);
}

} // namespace

bool CompareKFObjects(KFTypeRef a, KFTypeRef b) {
    if (KFEqual(a, b)) return true;
    // The type ids are checked before the casts below, which do no checking themselves.
    if (!a || !b || KFGetTypeID(a) != KFURLGetTypeID() || KFGetTypeID(b) != KFURLGetTypeID()) return false;
    const auto* ua = static_cast<const QOURL*>(a);
    const auto* ub = static_cast<const QOURL*>(b);
    if (!ua->isFileURL() || !ub->isFileURL()) return false;
    QOAutoreleasePool pool;
    // A file identifier is unique only within its volume.
    return SameResourceValue(ua, ub, QOURLFileResourceIdentifierKey) &&
           SameResourceValue(ua, ub, QOURLVolumeIdentifierKey);
}
