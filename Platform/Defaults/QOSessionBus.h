// The session bus's address, for the layers that talk over the session bus.
#pragma once

#include <string>

// From DBUS_SESSION_BUS_ADDRESS or the user's runtime folder ($XDG_RUNTIME_DIR/bus, a socket of
// the user's); empty when there is none. A bus is never started on demand.
std::string QOSessionBusAddress();
