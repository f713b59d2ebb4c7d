// The computer's name as people see it: the pretty host name of the host-name service
// (org.freedesktop.hostname1 on the system bus), else the host name (gethostname). See
// Platform/Sharing/README.md.
#pragma once

#include <string>

class QOComputerName {
public:
    // The name in UTF-8; empty when neither gives one. Asked once per process (the first answer
    // is kept: the name is shown in listings, which must not wait on the bus); the bus call waits
    // at most kCallTimeoutMs.
    static std::string computerName();

    // Tests: the answers of the service and of gethostname (null: the real one; "" gives none),
    // and the kept answer forgotten.
    static void setNamesForTesting(const char* prettyHostname, const char* hostname);
    static void resetForTesting();

    static constexpr int kCallTimeoutMs = 250;
};
