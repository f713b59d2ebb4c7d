#include "Sidebar/RV_TSidebarViewController.h"

QO_DEFINE_CLASS(RV_TSidebarViewController, RV_TViewController)
QO_END_CLASS
