// TRENodeFactory: the nodes the rest of the program names by role (the startup disk, the
// library's root, the computer, the home folder). Only the few the node handle asks for are
// here, looked up on each call; the factory with its cache and the rest of the well-known nodes
// comes later (Nodes/README.md).
#pragma once

#include "Nodes/TRENode.h"

class TRENodeFactory {
public:
    TRENodeFactory() = delete;

    // The boot volume ("/").
    static TRENode StartupDisk();
    // The library's root, whose children are the volumes.
    static TRENode TolvaneRoot();
    // The computer: for now the library's root itself, which it stands for.
    static TRENode Computer();
    // The user's home folder.
    static TRENode Home();
};
