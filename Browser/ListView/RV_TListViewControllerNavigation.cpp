#include "Browser/ListView/RV_TListViewController.h"
