#include "ItemInfo/TBaseFormatter.h"

#include "ItemInfo/RV_TFileSizeFormatter.h"
#include "Platform/Object/QOValue.h"
#include "Shared/TRef.h"

TString TAsKB::FormatAsStringDetails(long long size, bool stableWidth) {
    // Each thread keeps its own formatter, so that size texts made on many threads at once never
    // wait for one another.
    thread_local TQORef<RV_TFileSizeFormatter> tFormatter;
    QOAutoreleasePool pool;
    if (!tFormatter)
        tFormatter = RV_TFileSizeFormatterClass::Of(RV_TFileSizeAsKBFormatter::Class())->fileSizeFormatter();
    tFormatter->setStableWidth(stableWidth);
    return TString(tFormatter->stringForObjectValue(QONumber::numberWithLongLong(size)));
}
