// A session bus of the test process's own: a dbus-daemon started on first use and ended when the
// process exits, so that a test can take a well-known name that tests running beside it also
// take. DBUS_SESSION_BUS_ADDRESS points at it from then on; call it before anything in the
// process first connects to the session bus.
#pragma once

#include <string>

namespace rovantest {

// The bus's address; `servicesFolder` (absolute, may be empty) is where the bus looks for the
// services it starts by activation. Empty when no daemon could be started, or when the process's
// bus was started before without the folder asked for (tests run one after another in one
// process): the test should skip then.
std::string UsePrivateSessionBus(const std::string& servicesFolder = {});

} // namespace rovantest
