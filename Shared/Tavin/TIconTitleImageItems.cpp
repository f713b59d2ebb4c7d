/*
 * Puts an image into a title as a two-character item, and recognises or cuts off such an item at
 * the front. Both add functions pass through AddImageItemToAttributedString, which changes the
 * caller's title in place. The test and the removal rely on the front layout made there,
 * attachment at index 0 and joiner at index 1, so a change to that layout has to reach all three.
 */
#include "Shared/Tavin/TIconTitleImageItems.h"

#include "Platform/Object/QODictionary.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOTextAttachment.h"
#include "Shared/Casts.h"

void AddImageItemToAttributedString(QOImage* image, QOMutableAttributedString* title,
                                    IconTitleAttachedImagePosition position) {
    if (!title) return;
    const bool front = position == kIconTitleAttachedImageFront;
    const size_t length = title->length();
    // Read before the insertion shifts the indexes. An empty title has no character to ask, so its
    // joiner gets an empty dictionary.
    QODictionary* attributes = length
                                   ? title->attributesAtIndex_effectiveRange(front ? 0 : length - 1, nullptr)
                                   : QODictionary::dictionary();

    TQORef<QOTextAttachment> attachment = AdoptQORef((new QOTextAttachment)->init());
    attachment->setImage(image);
    const char16_t joinerUnit = front ? kImageItemWordJoiner : kImageItemNoBreakSpace;
    TQORef<QOAttributedString> joiner = AdoptQORef(
        (new QOAttributedString)
            ->initWithString_attributes(QOString::stringWithCharacters(&joinerUnit, 1), attributes));

    // The pair is put together apart from the title, so the title changes in one edit and both
    // characters arrive together.
    TQORef<QOMutableAttributedString> item = AdoptQORef((new QOMutableAttributedString)->init());
    if (front) {
        item->appendAttributedString(QOTextAttachment::attributedStringWithAttachment(attachment.get()));
        item->appendAttributedString(joiner.get());
        title->insertAttributedString_atIndex(item.get(), 0);
    } else {
        item->appendAttributedString(joiner.get());
        item->appendAttributedString(QOTextAttachment::attributedStringWithAttachment(attachment.get()));
        title->appendAttributedString(item.get());
    }
}

void AddImageItemToFrontOfAttributedString(QOImage* image, QOMutableAttributedString* title) {
    AddImageItemToAttributedString(image, title, kIconTitleAttachedImageFront);
}

void AddImageItemToEndOfAttributedString(QOImage* image, QOMutableAttributedString* title) {
    AddImageItemToAttributedString(image, title, kIconTitleAttachedImageEnd);
}

bool IsImageItemAtFrontOfAttributedString(QOAttributedString* title) {
    if (!title || title->length() < 2) return false;
    auto* attachment = qo_cast<QOTextAttachment>(
        title->attribute_atIndex_effectiveRange(QOAttachmentAttributeName, 0, nullptr));
    if (!attachment) return false;
    auto* cell = qo_cast<QOTextAttachmentCell>(attachment->attachmentCell());
    if (!cell || !attachment->image()) return false;
    QOString* text = title->string();
    // The joiner must stand alone: if index 1 belongs to a longer composed sequence, the title
    // does not count as having an item.
    const QORange sequence = text->rangeOfComposedCharacterSequenceAtIndex(1);
    return sequence.location == 1 && sequence.length == 1 &&
           text->characterAtIndex(1) == kImageItemWordJoiner;
}

TQORef<QOMutableAttributedString> StringWithoutFrontImageItem(QOAttributedString* title) {
    TQORef<QOMutableAttributedString> copy =
        AdoptQORef((new QOMutableAttributedString)->initWithAttributedString(title));
    // Removes any two leading characters, item or not; a shorter title comes back whole.
    if (copy->length() >= 2) copy->deleteCharactersInRange(QORange{0, 2});
    return copy;
}
