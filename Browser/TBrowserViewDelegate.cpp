/*
 * Provides the out-of-line definition of the protocol that browser view delegates adopt.
 */
#include "Browser/TBrowserViewDelegate.h"

QO_DEFINE_PROTOCOL(TBrowserViewDelegate, {})
