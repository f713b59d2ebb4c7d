/*
 * Reads the image's rectangle from the existing text layout, treating a missing text storage like
 * empty text.
 */
#include "Browser/IconView/TAttachedImageFrame.h"

#include "Platform/Toolkit/QOTextStorage.h"

QORect AttachedImageFrame(RV_TDesktopTitleLayoutManager* layoutManager,
                          IconTitleAttachedImagePosition position) {
    if (!layoutManager) return {};
    QOTextStorage* storage = layoutManager->textStorage();
    const size_t length = storage ? storage->length() : 0;
    if (length == 0) return {};
    // The check above keeps length - 1 from wrapping around; for 5 characters the index is 4.
    if (position != kIconTitleAttachedImageFront)
        return layoutManager->attachmentFrameAtCharacterIndex(length - 1);
    return {layoutManager->locationForGlyphAtIndex(0), layoutManager->attachmentSizeForGlyphAtIndex(0)};
}
