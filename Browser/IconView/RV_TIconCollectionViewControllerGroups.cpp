// RV_TIconCollectionViewController: groups, selection, context menu and drag and drop.
#include "Browser/IconView/RV_TIconCollectionViewController.h"
