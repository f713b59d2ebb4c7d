#include "Nodes/TRENodeFactory.h"

TRENode TRENodeFactory::StartupDisk() {
    return TRENode(GetBootNode(), true);
}

TRENode TRENodeFactory::TolvaneRoot() {
    return TRENode(GetRootNode(), true);
}

TRENode TRENodeFactory::Computer() {
    return TolvaneRoot();
}

TRENode TRENodeFactory::Home() {
    NodeRef found = nullptr;
    const OSStatus status = NodeFindFolder(0, kNodeFolderHome, true, &found);
    TRENode home(found, false);
    return status == kNodeNoErr ? home : TRENode();
}
