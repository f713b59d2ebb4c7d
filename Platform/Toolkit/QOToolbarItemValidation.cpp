/*
 * Defines the protocol with its one required selector.
 */
#include "Platform/Toolkit/QOToolbarItemValidation.h"

QO_DEFINE_PROTOCOL(QOToolbarItemValidation, {"validateToolbarItem:"})
