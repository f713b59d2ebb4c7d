// Image items of icon titles: a small image (a badge, a tag dot, a placeholder) put at the front
// or the end of a title as an attachment character, glued to the title by an invisible character
// that carries the title's attributes:
//   front: the attachment, then a word joiner (U+2060) with the attributes of the first character;
//   end:   a no-break space (U+00A0) with the attributes of the last character, then the attachment.
// Main thread only.
#pragma once

#include "Platform/Toolkit/QOAttributedString.h"
#include "Shared/TRef.h"

class QOImage;

enum IconTitleAttachedImagePosition : int {
    kIconTitleAttachedImageFront = 0,
    kIconTitleAttachedImageEnd = 1,
};

inline constexpr char16_t kImageItemWordJoiner = 0x2060;
inline constexpr char16_t kImageItemNoBreakSpace = 0x00A0;

// Inserts the item for the image at the front (index 0) or at the end of the title.
void AddImageItemToAttributedString(QOImage* image, QOMutableAttributedString* title,
                                    IconTitleAttachedImagePosition position);
void AddImageItemToFrontOfAttributedString(QOImage* image, QOMutableAttributedString* title);
void AddImageItemToEndOfAttributedString(QOImage* image, QOMutableAttributedString* title);

// Whether the title starts with an image item: an attachment whose cell is a text attachment cell
// with an image, then the word joiner.
bool IsImageItemAtFrontOfAttributedString(QOAttributedString* title);
// A mutable copy of the title without its first two characters (the caller tests first).
TQORef<QOMutableAttributedString> StringWithoutFrontImageItem(QOAttributedString* title);
