#include "Browser/ListView/RV_TListViewController.h"

// The class's members are registered here, each concern in its own block.
QO_DEFINE_CLASS(RV_TListViewController, RV_TBrowserViewController)
// -- begin: controller registrations

// -- end: controller registrations
// -- begin: columns registrations
QO_PROPERTY("columnSettings", columnSettings, setColumnSettings)
QO_PROPERTY("showDateModified", showDateModified, setShowDateModified)
QO_PROPERTY("showDateCreated", showDateCreated, setShowDateCreated)
QO_PROPERTY("showDateLastOpened", showDateLastOpened, setShowDateLastOpened)
QO_PROPERTY("showDateAdded", showDateAdded, setShowDateAdded)
QO_PROPERTY("showSize", showSize, setShowSize)
QO_PROPERTY("showKind", showKind, setShowKind)
QO_PROPERTY("showVersion", showVersion, setShowVersion)
QO_PROPERTY("showComments", showComments, setShowComments)
QO_PROPERTY("showLabel", showLabel, setShowLabel)
QO_PROPERTY("showNimbraStatus", showNimbraStatus, setShowNimbraStatus)
QO_PROPERTY("showShareOwner", showShareOwner, setShowShareOwner)
QO_PROPERTY("showShareLastModifiedBy", showShareLastModifiedBy, setShowShareLastModifiedBy)
QO_PROPERTY("showShareInvitationStatus", showShareInvitationStatus, setShowShareInvitationStatus)
QO_PROPERTY("useRelativeDates", useRelativeDates, setUseRelativeDates)
QO_PROPERTY("calculateAllSizes", calculateAllSizes, setCalculateAllSizes)
QO_PROPERTY("sortColumn", sortColumn, setSortColumn)
QO_METHOD(cmdToggleDateModified, "cmdToggleDateModified:")
QO_METHOD(cmdToggleDateCreated, "cmdToggleDateCreated:")
QO_METHOD(cmdToggleDateLastOpened, "cmdToggleDateLastOpened:")
QO_METHOD(cmdToggleDateAdded, "cmdToggleDateAdded:")
QO_METHOD(cmdToggleSize, "cmdToggleSize:")
QO_METHOD(cmdToggleKind, "cmdToggleKind:")
QO_METHOD(cmdToggleVersion, "cmdToggleVersion:")
QO_METHOD(cmdToggleComments, "cmdToggleComments:")
QO_METHOD(cmdToggleLabels, "cmdToggleLabels:")
QO_METHOD(cmdToggleQuillfaneStatus, "cmdToggleQuillfaneStatus:")
QO_METHOD(cmdToggleShareOwner, "cmdToggleShareOwner:")
QO_METHOD(cmdToggleShareLastModifiedBy, "cmdToggleShareLastModifiedBy:")
QO_METHOD(cmdToggleShareInvitationStatus, "cmdToggleShareInvitationStatus:")
QO_METHOD(validateToggleQuillfaneStatus, "validateToggleQuillfaneStatus:")
QO_METHOD(handleDateFormatterChange, "handleDateFormatterChange")
QO_METHOD(updateHeaderRowView, "updateHeaderRowView")
// -- end: columns registrations
// -- begin: cells registrations

// -- end: cells registrations
// -- begin: navigation registrations

// -- end: navigation registrations
QO_END_CLASS

RV_TListViewController::~RV_TListViewController() = default;
