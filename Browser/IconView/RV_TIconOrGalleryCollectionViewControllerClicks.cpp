// RV_TIconOrGalleryCollectionViewController: clicks, rename and pressure clicks.
#include "Browser/IconView/RV_TIconOrGalleryCollectionViewController.h"
