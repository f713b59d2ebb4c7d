/*
 * Shows an image in text through a cell that the attachment holds and that points back to it
 * without owning it. Size requests pass from the attachment to its cell and on to the image. The
 * back-pointer is kept in step when the cell is replaced or the attachment goes away.
 */
#include "Platform/Toolkit/QOTextAttachment.h"

#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOControlSupport.h"

QO_DEFINE_CLASS(QOTextAttachmentCell, QOCell)
QO_END_CLASS

QO_DEFINE_CLASS(QOTextAttachment, QOObject)
QO_END_CLASS

QOTextAttachmentCell::QOTextAttachmentCell() = default;
QOTextAttachmentCell::~QOTextAttachmentCell() = default;

QOTextAttachmentCell* QOTextAttachmentCell::init() {
    QOCell::init();
    setType(QOImageCellType);
    return this;
}

QOSize QOTextAttachmentCell::cellSize() const {
    return image() ? image()->size() : QOSize{0, 0};
}

void QOTextAttachmentCell::drawWithFrame_inView(QORect frame, QOView*) {
    if (!image()) return;
    image()->drawInRect_fromRect_operation_fraction_respectFlipped_hints(
        frame, QOZeroRect, kQOCompositingOperationSourceOver, 1.0, true, nullptr);
}

QOTextAttachment::QOTextAttachment() = default;

QOTextAttachment::~QOTextAttachment() {
    // The cell can outlive the attachment if something else holds it, so its link is cleared, but
    // only while it still names this attachment; a cell since given to another keeps that link.
    if (auto* cell = QOAsKind<QOTextAttachmentCell>(fCell.get())) {
        if (cell->attachment() == this) cell->setAttachment(nullptr);
    }
}

QOTextAttachment* QOTextAttachment::init() {
    setAttachmentCell(QOStrong<QOTextAttachmentCell>::Adopt((new QOTextAttachmentCell)->init()));
    return this;
}

void QOTextAttachment::setAttachmentCell(QOCell* cell) {
    if (auto* old = QOAsKind<QOTextAttachmentCell>(fCell.get())) {
        // Unlinked before the assignment below, which can free the old cell. Setting the same cell
        // again clears its link and then restores it.
        if (old->attachment() == this) old->setAttachment(nullptr);
    }
    fCell = cell;
    if (auto* c = QOAsKind<QOTextAttachmentCell>(cell)) c->setAttachment(this);
}

QOImage* QOTextAttachment::image() const {
    auto* cell = QOAsKind<QOTextAttachmentCell>(fCell.get());
    return cell ? cell->image() : nullptr;
}

void QOTextAttachment::setImage(QOImage* image) {
    auto* cell = QOAsKind<QOTextAttachmentCell>(fCell.get());
    // With another kind of cell, or none, a new text attachment cell takes its place, which makes
    // the cast below valid.
    if (!cell) {
        setAttachmentCell(QOStrong<QOTextAttachmentCell>::Adopt((new QOTextAttachmentCell)->init()));
        cell = static_cast<QOTextAttachmentCell*>(fCell.get());
    }
    cell->setImage(image);
}

QOSize QOTextAttachment::attachmentSize() const {
    return fCell ? fCell->cellSize() : QOSize{0, 0};
}

QOAttributedString* QOTextAttachment::attributedStringWithAttachment(QOTextAttachment* attachment) {
    const char16_t c = QOAttachmentCharacter;
    QOString* text = QOString::stringWithCharacters(&c, 1);
    // A null attachment still gives the one-character string, only without attributes.
    QODictionary* attributes =
        attachment ? QODictionary::dictionaryWithObject_forKey(attachment, QOAttachmentAttributeName)
                   : nullptr;
    QOAttributedString* s = (new QOAttributedString)->initWithString_attributes(text, attributes);
    return static_cast<QOAttributedString*>(s->autorelease());
}
