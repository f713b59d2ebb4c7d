#include "Browser/ColumnView/RV_TColumnViewController.h"

void RV_TColumnViewController::adjustColumnWidthAutomaticallyChanged() {}

void RV_TColumnViewController::columnViewConfigurationDidChange() {}
