/*
 * Gives paragraph styles their value behaviour (equality, hash, copies) and turns natural
 * direction and alignment into concrete ones. Natural alignment follows the resolved direction,
 * and a natural direction follows the user's locale as ICU reports it.
 */
#include "Platform/Toolkit/QOParagraphStyle.h"

#include <unicode/uloc.h>

#include <functional>
#include <string>

QO_DEFINE_CLASS(QOParagraphStyle, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(QOMutableParagraphStyle, QOParagraphStyle)
QO_END_CLASS

QOParagraphStyle* QOParagraphStyle::defaultParagraphStyle() {
    // Built once, on the first call, and immortal because every caller shares this one instance.
    static QOParagraphStyle* const sDefault = [] {
        QOParagraphStyle* s = (new QOParagraphStyle)->init();
        s->makeImmortal();
        return s;
    }();
    return sDefault;
}

QOWritingDirection QOParagraphStyle::defaultWritingDirectionForLanguage(const QOString* languageName) {
    std::string locale = languageName ? languageName->utf8() : std::string();
    // Null and empty both mean the user's language; its answer is kept, so a later change of ICU's
    // default locale goes unnoticed.
    if (locale.empty()) {
        // The user's language: the process's locale as ICU reads it from the environment.
        static const bool sUserRightToLeft = uloc_isRightToLeft(uloc_getDefault()) != 0;
        return sUserRightToLeft ? QOWritingDirectionRightToLeft : QOWritingDirectionLeftToRight;
    }
    char buffer[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    // Likely subtags supply the script a short name omits: "ar" gains "Arab", which reads right to
    // left. On failure the name is tested as given.
    uloc_addLikelySubtags(locale.c_str(), buffer, sizeof buffer, &status);
    const char* full = U_SUCCESS(status) ? buffer : locale.c_str();
    return uloc_isRightToLeft(full) ? QOWritingDirectionRightToLeft : QOWritingDirectionLeftToRight;
}

bool QOParagraphStyle::isEqual(const QOObject* other) const {
    if (other == this) return true;
    // A mutable style can equal an immutable one, since its class derives from this one.
    if (!other || !other->isKindOfClass(QOParagraphStyle::Class())) return false;
    auto* o = static_cast<const QOParagraphStyle*>(other);
    return fAlignment == o->fAlignment && fBaseWritingDirection == o->fBaseWritingDirection &&
           fLineBreakMode == o->fLineBreakMode;
}

size_t QOParagraphStyle::hash() const {
    // Mixes just the fields isEqual compares, so equal styles hash alike.
    return (size_t(fAlignment) << 8) ^ (size_t(fBaseWritingDirection + 1) << 4) ^ size_t(fLineBreakMode);
}

QOObject* QOParagraphStyle::copy() const {
    // An immutable style can share itself, retained; a mutable one is copied into a new immutable
    // style that its later changes don't reach.
    if (!fMutable) return retain();
    QOParagraphStyle* s = (new QOParagraphStyle)->init();
    s->fAlignment = fAlignment;
    s->fBaseWritingDirection = fBaseWritingDirection;
    s->fLineBreakMode = fLineBreakMode;
    return s;
}

QOObject* QOParagraphStyle::mutableCopy() const {
    QOMutableParagraphStyle* s = (new QOMutableParagraphStyle)->init();
    s->setParagraphStyle(this);
    return s;
}

QOMutableParagraphStyle* QOParagraphStyle::mutableCopyParagraphStyle() const {
    return static_cast<QOMutableParagraphStyle*>(mutableCopy());
}

void QOMutableParagraphStyle::setParagraphStyle(const QOParagraphStyle* other) {
    // Null resets the style to the default values.
    if (!other) other = defaultParagraphStyle();
    fAlignment = other->alignment();
    fBaseWritingDirection = other->baseWritingDirection();
    fLineBreakMode = other->lineBreakMode();
}

QOWritingDirection QOResolvedWritingDirection(QOWritingDirection direction) {
    if (direction != QOWritingDirectionNatural) return direction;
    return QOParagraphStyle::defaultWritingDirectionForLanguage(nullptr);
}

// Natural alignment with natural direction gives right for a Hebrew user and left for an English
// one; explicit alignments pass through whatever the direction.
QOTextAlignment QOResolvedTextAlignment(QOTextAlignment alignment, QOWritingDirection direction) {
    if (alignment != kQOTextAlignmentNatural) return alignment;
    return QOResolvedWritingDirection(direction) == QOWritingDirectionRightToLeft ? kQOTextAlignmentRight
                                                                                  : kQOTextAlignmentLeft;
}
