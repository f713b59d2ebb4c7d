/*
 * Supplies the fixed sizes, colours and fonts of the list header; both fonts come from one text
 * style at its standard size, so that they differ by the bold trait alone.
 */
#include "Browser/ListView/RV_TListHeaderMetrics.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/GSSymbols.h"

const char* const kListHeaderFontTextStyle = QOFontTextStyleSubheadline;

double ListHeaderRowHeight() {
    return 28.0;
}

double ListHeaderRightMargin() {
    return 5.0;
}

QOColor* ListHeaderRowViewBackgroundColor(bool floating, bool windowIsKey) {
    (void)floating;
    (void)windowIsKey;
    return QOColor::clearColor();
}

QOColor* ListHeaderTextColor() {
    return QOColor::secondaryLabelColor();
}

QOFont* ListHeaderTextFont() {
    return FontForTextStyle(kListHeaderFontTextStyle, QOFont::standardSizeForTextStyle(kListHeaderFontTextStyle),
                            nullptr);
}

QOFont* ListHeaderSortedTextFont() {
    // The bold trait goes in as a number under the symbolic-trait key, and FontOptionsForTraits
    // turns that dictionary into font options. The local reference holds the options until the
    // font is made.
    QODictionary* traits = QODictionary::dictionaryWithObject_forKey(
        QONumber::numberWithInt(static_cast<int32_t>(kQOFontBoldTrait)), QOFontSymbolicTrait);
    TQORef<QODictionary> options = FontOptionsForTraits(traits);
    return FontForTextStyle(kListHeaderFontTextStyle, QOFont::standardSizeForTextStyle(kListHeaderFontTextStyle),
                            options.get());
}
