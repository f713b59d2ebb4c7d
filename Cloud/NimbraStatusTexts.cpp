/*
 * Turns a badge state, an item's transfer errors and a progress record into localized text. One
 * table of keys, indexed by state, serves both the tooltip and the item-information lines. The two
 * part ways for some states: the tooltip of states 1 and 13 comes from the error, and the
 * information lines of states 7, 8, 14 and 15 come from the bytes left to transfer. The functions
 * keep no state between calls, and a text that does not apply comes back as an empty string.
 */
#include "Cloud/NimbraStatusTexts.h"

#include "Browser/RV_TStandardViewSettings.h"
#include "ItemInfo/RV_TFileSizeFormatter.h"
#include "Shared/TBaseFormatter.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

namespace {

// Download errors of this code mean the item cannot be downloaded yet; a failure badge reports
// them. Other download errors are passing ones.
constexpr long kNimbraDownloadBlockedErrorCode = 3328;

struct StatusKeys {
    const char* longKey;
    const char* shortKey;
};
// The position is the badge state, so entries cannot be reordered, and the size must agree with
// the range check in NimbraStatusTextForVTBadge. Long and short keys differ for states 4, 5 and 6:
// state 4 gives NE88.4 or NE88.4.1. States 13, 14 and 15 repeat the keys of 1, 7 and 8.
constexpr StatusKeys kStatusKeys[16] = {
    {"NE88.2.1", "NE88.2.1"}, {"NE86", "NE86"},       {"NE88.2", "NE88.2"},   {"NE88.3", "NE88.3"},
    {"NE88.4", "NE88.4.1"},   {"NE88.5", "NE88.5.1"}, {"NE88.8", "NE88.8.1"}, {"NE88.6", "NE88.6"},
    {"NE88.7", "NE88.7"},     {"NE88.9", "NE88.9"},   {"NE88.10", "NE88.10"}, {"NE88.3.1", "NE88.3.1"},
    {"NE88.2.2", "NE88.2.2"}, {"NE86", "NE86"},       {"NE88.6", "NE88.6"},   {"NE88.7", "NE88.7"},
};

TString Localized(const char* key) {
    return LocalizedStringOrKey(TString(key).StringRef());
}

// The formatter takes an object, so the count is boxed first. A null result becomes an empty
// string, which can still be passed as a format argument.
TString MiniSize(int64_t bytes) {
    QOString* text = RV_TMiniFileSizeFormatter::sharedFormatter()->stringForObjectValue(
        QONumber::numberWithLongLong(bytes));
    return text ? TString(static_cast<KFStringRef>(text)) : TString();
}

} // namespace

TString NimbraStatusTextForVTBadge(TQuillfaneBadge state, bool shortForm) {
    if (state < 0 || state > 15) return TString();
    const StatusKeys& keys = kStatusKeys[state];
    return Localized(shortForm ? keys.shortKey : keys.longKey);
}

QOError* NimbraTransferErrorToReport(QOError* uploadError, QOError* downloadError) {
    if (uploadError) return uploadError;
    // A download error with another code, say 3327, is dropped and the caller gets null.
    if (downloadError && downloadError->code() == kNimbraDownloadBlockedErrorCode) return downloadError;
    return nullptr;
}

QOError* NimbraLocalizedErrorForVTBadge(TQuillfaneBadge state, const TRENode& node) {
    if (state != 1 && state != 13) return nullptr;
    if (node.IsSLItem(true)) {
        // The file-provider item carries its errors; no provider binds here, so there is no item
        // and no error.
        if (!node.GetSLItem(true)) return nullptr;
        return NimbraTransferErrorToReport(nullptr, nullptr);
    }
    // Other items: the transfer errors the platform keeps for the item's URL. No cloud drive
    // runs here, so no URL has any.
    if (!node.URL()) return nullptr;
    return NimbraTransferErrorToReport(nullptr, nullptr);
}

// States 1 and 13 do not fall back to their table text: without an error the tooltip is empty,
// although the table holds NE86 for both and the information lines use it.
TString NimbraTooltipForNode(TQuillfaneBadge state, const TRENode& node) {
    if (state == 1 || state == 13) {
        QOError* error = NimbraLocalizedErrorForVTBadge(state, node);
        QOString* description = error ? error->localizedDescription() : nullptr;
        return description ? TString(static_cast<KFStringRef>(description)) : TString();
    }
    return NimbraStatusTextForVTBadge(state, false);
}

TString NimbraThroughputTextForProgressStatus(const TNodeProgressStatus& status, bool shortForm) {
    // Operation state 0 counts as not running, whatever the sizes say. A total of 0 means no known
    // size, so that direction is ignored.
    const bool running = status.fOperationState != 0;
    const bool downloading =
        running && status.fDownloadTotalSize > 0 && status.fDownloadTotalSize > status.fDownloadCompletedSize;
    const bool uploading =
        running && status.fUploadTotalSize > 0 && status.fUploadTotalSize > status.fUploadCompletedSize;
    if (!downloading && !uploading) return TString();
    // The totals are positive here, so neither difference overflows.
    const int64_t up = status.fUploadTotalSize - status.fUploadCompletedSize;
    const int64_t down = status.fDownloadTotalSize - status.fDownloadCompletedSize;
    const TString none;
    // With 20 bytes left to upload and 40 to download, the long form names both through CS200. The
    // short form skips this branch and reports the 40 through CS200.2. The empty strings fill the
    // format's unused arguments.
    if (uploading && downloading && up > 0 && down > 0 && !shortForm)
        return TString::WithFormat(Localized("CS200"), MiniSize(up), MiniSize(down), none, none, none);
    if (downloading && down > 0)
        return TString::WithFormat(Localized("CS200.2"), MiniSize(down), none, none, none, none);
    if (uploading && up > 0)
        return TString::WithFormat(Localized("CS200.1"), MiniSize(up), none, none, none, none);
    return TString();
}

std::pair<TString, TString> NimbraItemInfoTextForNode(const TRENode& node) {
    std::pair<TString, TString> texts;
    if (!RVStandardViewSettingsSeams::NodeIsInOriginalNimbra(node)) return texts;
    const TQuillfaneBadge state = node.QuillfaneBadge(true);
    switch (state) {
    case 7:
    case 8:
    case 14:
    case 15: {
        TNodeProgressStatus status;
        // Without a progress controller these zero totals stand, neither direction counts as
        // running, and both texts come out empty.
        status.fDownloadTotalSize = status.fDownloadCompletedSize = 0;
        status.fUploadTotalSize = status.fUploadCompletedSize = 0;
        if (RV_TInlineProgressController* controller = RV_TInlineProgressController::instance())
            status = controller->progressStatusForNode(node);
        // Both forms are made from the same record, so the two lines cannot show different
        // amounts.
        texts.first = NimbraThroughputTextForProgressStatus(status, false);
        texts.second = NimbraThroughputTextForProgressStatus(status, true);
        break;
    }
    // The table has texts for these states, which the tooltip shows, but the information lines
    // stay empty.
    case 0:
    case 3:
    case 11:
        break;
    default:
        texts.first = NimbraStatusTextForVTBadge(state, false);
        texts.second = NimbraStatusTextForVTBadge(state, true);
        break;
    }
    return texts;
}
