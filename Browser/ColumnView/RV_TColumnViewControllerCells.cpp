#include "Browser/ColumnView/RV_TColumnViewController.h"
