#include "Browser/RV_TOVPreviewWindowController.h"

QO_DEFINE_PROTOCOL(TOVPreviewWindowControllerProtocol, {"isBackupBrowser"})
