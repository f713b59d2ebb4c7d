// Paragraph styles: the alignment, base writing direction and line break mode of a paragraph,
// kept under QOParagraphStyleAttributeName. Immutable styles are shared values; the mutable form
// is for building one.
#pragma once

#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOCell.h"

class QOMutableParagraphStyle;

class QOParagraphStyle : public QOObject {
    QO_CLASS(QOParagraphStyle, QOObject)
public:
    QOParagraphStyle* init() { return this; }

    // The shared default: natural alignment and writing direction, word wrapping.
    static QOParagraphStyle* defaultParagraphStyle();
    // The writing direction of a language ("ar", "he_IL", "en_US"): right to left for the
    // right-to-left scripts, left to right otherwise; null asks for the user's language (the
    // process's locale, through ICU).
    static QOWritingDirection defaultWritingDirectionForLanguage(const QOString* languageName);

    QOTextAlignment alignment() const { return fAlignment; }
    QOWritingDirection baseWritingDirection() const { return fBaseWritingDirection; }
    QOLineBreakMode lineBreakMode() const { return fLineBreakMode; }

    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    // An immutable style answers itself retained; a mutable one an immutable copy.
    QOObject* copy() const override;
    QOObject* mutableCopy() const override;
    // Typed forms of the copies (owned).
    QOParagraphStyle* copyParagraphStyle() const { return static_cast<QOParagraphStyle*>(copy()); }
    QOMutableParagraphStyle* mutableCopyParagraphStyle() const;

protected:
    ~QOParagraphStyle() override = default;
    QOTextAlignment fAlignment = kQOTextAlignmentNatural;
    QOWritingDirection fBaseWritingDirection = QOWritingDirectionNatural;
    QOLineBreakMode fLineBreakMode = kQOLineBreakByWordWrapping;
    bool fMutable = false;
};

class QOMutableParagraphStyle : public QOParagraphStyle {
    QO_CLASS(QOMutableParagraphStyle, QOParagraphStyle)
public:
    QOMutableParagraphStyle() { fMutable = true; }
    QOMutableParagraphStyle* init() { return this; }

    void setAlignment(QOTextAlignment alignment) { fAlignment = alignment; }
    void setBaseWritingDirection(QOWritingDirection direction) { fBaseWritingDirection = direction; }
    void setLineBreakMode(QOLineBreakMode mode) { fLineBreakMode = mode; }
    // Takes every setting of another style (the default for null).
    void setParagraphStyle(const QOParagraphStyle* other);

protected:
    ~QOMutableParagraphStyle() override = default;
};

// Resolves a natural direction: the user's language's direction for natural, the direction
// itself otherwise.
QOWritingDirection QOResolvedWritingDirection(QOWritingDirection direction);
// Resolves natural alignment by a writing direction (natural resolved first): right for right to
// left, left otherwise; other alignments stay.
QOTextAlignment QOResolvedTextAlignment(QOTextAlignment alignment, QOWritingDirection direction);
