// RV_TIconCollectionViewController: the new-document item and the inline preview.
#include "Browser/IconView/RV_TIconCollectionViewController.h"
