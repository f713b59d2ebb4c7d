/*
 * Registers the two cell protocols with the selectors their adopters answer.
 */
#include "Browser/ListView/TListCellContainers.h"

QO_DEFINE_PROTOCOL(TNimbraBadgeButtonContainer, {"setNimbraBadge:toolTip:clickHandler:"})
QO_DEFINE_PROTOCOL(TInlineProgressViewContainer, {"setProgressStatus:"})
