// Attachments: an object shown inside text at the attachment character (U+FFFC), laid out as a
// box of its cell's size sitting on the baseline and drawn by its cell. The toolkit's cell shows
// an image.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOCell.h"

class QOAttributedString;
class QOImage;
class QOTextAttachment;

// The cell of an attachment: an image cell whose size is the image's.
class QOTextAttachmentCell : public QOCell {
    QO_CLASS(QOTextAttachmentCell, QOCell)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOTextAttachmentCell();
    QOTextAttachmentCell* init() override;

    // The attachment showing this cell (a back-pointer: the attachment holds the cell).
    QOTextAttachment* attachment() const { return fAttachment; }
    void setAttachment(QOTextAttachment* attachment) { fAttachment = attachment; }

    // The image's size (zero without one).
    QOSize cellSize() const override;
    // Where the cell's box stands relative to the baseline origin (0, 0: on the baseline).
    virtual QOPoint cellBaselineOffset() const { return {0, 0}; }
    // Draws the image into the frame (nothing else).
    void drawWithFrame_inView(QORect frame, QOView* view) override;

protected:
    ~QOTextAttachmentCell() override;

private:
    QOTextAttachment* fAttachment = nullptr;
};

class QOTextAttachment : public QOObject {
    QO_CLASS(QOTextAttachment, QOObject)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOTextAttachment();
    // An attachment with a text attachment cell and no image.
    QOTextAttachment* init();

    // The cell that sizes and draws the attachment (never null after init).
    QOCell* attachmentCell() const { return fCell.get(); }
    void setAttachmentCell(QOCell* cell);
    // The image of the attachment cell when it is a text attachment cell (null otherwise);
    // setting it gives the attachment a text attachment cell of that image.
    QOImage* image() const;
    void setImage(QOImage* image);
    // The size text layout gives the attachment: the cell's size.
    QOSize attachmentSize() const;

    // An autoreleased one-character string holding the attachment.
    static QOAttributedString* attributedStringWithAttachment(QOTextAttachment* attachment);

protected:
    ~QOTextAttachment() override;

private:
    QOStrong<QOCell> fCell;
};
