/*
 * Defines the test delegate's toolkit class and its adopted protocol, outside the header.
 */
#include "tests/Sidebar/SidebarViewTestSupport.h"

QO_DEFINE_CLASS(RVSidebarTestDelegate, QOObject)
QO_ADOPTS(TSidebarViewControllerDelegate)
QO_END_CLASS
