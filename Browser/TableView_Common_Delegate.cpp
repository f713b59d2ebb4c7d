#include "Browser/TableView_Common_Delegate.h"

QO_DEFINE_PROTOCOL(TableView_Common_Delegate, {})
