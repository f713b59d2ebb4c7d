/*
 * Holds one decoration as a value of three optional parts, copied on the way in and without
 * setters afterwards. The factory runs the initialiser and hands out an autoreleased object.
 * Equality compares all three parts, while the hash and the description leave the labels out.
 */
#include "Platform/FileProvider/SLItemDecoration.h"

#include "Platform/Object/QOArray.h"

QO_DEFINE_CLASS(SLItemDecoration, QOObject)
QO_END_CLASS

SLItemDecoration::SLItemDecoration() = default;
SLItemDecoration::~SLItemDecoration() = default;

SLItemDecoration* SLItemDecoration::initWithType_imageType_labels(const QOString* type,
                                                                  const QOString* imageType,
                                                                  const QOArray* labels) {
    // A null argument stays null rather than becoming an empty string, so a decoration without a
    // type remains distinct from one whose type is empty.
    fType = QOStrong<QOString>::Adopt(type ? static_cast<QOString*>(type->copy()) : nullptr);
    fImageType = QOStrong<QOString>::Adopt(imageType ? static_cast<QOString*>(imageType->copy()) : nullptr);
    fLabels = QOStrong<QOArray>::Adopt(labels ? static_cast<QOArray*>(labels->copy()) : nullptr);
    return this;
}

SLItemDecoration* SLItemDecoration::decorationWithType_imageType_labels(const QOString* type,
                                                                        const QOString* imageType,
                                                                        const QOArray* labels) {
    SLItemDecoration* decoration =
        (new SLItemDecoration)->initWithType_imageType_labels(type, imageType, labels);
    decoration->autorelease();
    return decoration;
}

namespace {

// Two nulls match through the pointer test; a null against an object does not, and isEqual is
// reached only when both exist.
bool SameObject(const QOObject* a, const QOObject* b) {
    return a == b || (a && b && a->isEqual(b));
}

} // namespace

bool SLItemDecoration::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(SLItemDecoration::Class())) return false;
    const auto* o = static_cast<const SLItemDecoration*>(other);
    return SameObject(fType.get(), o->fType.get()) && SameObject(fImageType.get(), o->fImageType.get()) &&
           SameObject(fLabels.get(), o->fLabels.get());
}

size_t SLItemDecoration::hash() const {
    // Equal decorations still hash alike without the labels; those differing only in labels merely
    // collide. The factor makes order count: part hashes 2 and 5 give 67, swapped they give 157.
    return (fType ? fType->hash() : 0) * 31 + (fImageType ? fImageType->hash() : 0);
}

QOString* SLItemDecoration::description() const {
    const std::string text = "<SLItemDecoration type=" + (fType ? fType->utf8() : std::string("(none)")) +
                             " imageType=" + (fImageType ? fImageType->utf8() : std::string("(none)")) + ">";
    return QOString::stringWithUTF8String(text.c_str());
}
