// RV_TIconCollectionViewController: item configuration and refresh.
#include "Browser/IconView/RV_TIconCollectionViewController.h"
