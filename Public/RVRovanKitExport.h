// Marks the classes and functions a host links against. The library is built with the default
// visibility, so the mark only makes the exported surface explicit (and keeps it exported if the
// default ever changes).
#pragma once

#define ROVANKIT_EXPORT __attribute__((visibility("default")))
