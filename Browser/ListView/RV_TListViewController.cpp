#include "Browser/ListView/RV_TListViewController.h"

// The class's members are registered here, each concern in its own block.
QO_DEFINE_CLASS(RV_TListViewController, RV_TBrowserViewController)
// -- begin: controller registrations

// -- end: controller registrations
// -- begin: columns registrations

// -- end: columns registrations
// -- begin: cells registrations

// -- end: cells registrations
// -- begin: navigation registrations

// -- end: navigation registrations
QO_END_CLASS

RV_TListViewController::~RV_TListViewController() = default;
