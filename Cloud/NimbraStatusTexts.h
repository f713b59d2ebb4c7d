// The words of a cloud item's badge: the status text of every badge state (long and short), the
// badge's tooltip (the item's transfer error when the badge reports a failure), the text of what
// is left to transfer, and the two item-information lines the icon view shows under a cloud item.
// Main thread.
#pragma once

#include "Nodes/TRENode.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TInlineProgressController.h"
#include "Shared/Tavin/TNimbraStateCoordinator.h"

#include <utility>

class QOError;

// The status text of a badge state 0 to 15; `shortForm` picks the wording of a narrow column.
// A state outside 0 to 15 has the empty text.
TString NimbraStatusTextForVTBadge(TQuillfaneBadge state, bool shortForm);

// The transfer error of a failed item (states 1 and 13), autoreleased; null otherwise and when
// the item reports none.
QOError* NimbraLocalizedErrorForVTBadge(TQuillfaneBadge state, const TRENode& node);
// Of an item's upload and download errors, the one a failure badge reports: the upload error
// whenever there is one, else the download error when it is a download that cannot be done yet
// (code 3328), else none.
QOError* NimbraTransferErrorToReport(QOError* uploadError, QOError* downloadError);

// States 1 and 13: the error's description (empty without an error); other states: the long
// status text.
TString NimbraTooltipForNode(TQuillfaneBadge state, const TRENode& node);

// What is left to upload and to download, from the sizes of the progress record; empty when no
// transfer of known size runs. The short form never names both directions and prefers the
// download.
TString NimbraThroughputTextForProgressStatus(const TNodeProgressStatus& status, bool shortForm);

// The long and short item-information lines of an item in the cloud drive; both empty for any
// other item and for the states that need none (0, 3, 11).
std::pair<TString, TString> NimbraItemInfoTextForNode(const TRENode& node);
