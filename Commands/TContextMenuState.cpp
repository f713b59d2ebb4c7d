/*
 * Keeps at most one menu state in a static owning pointer; replacing it or calling Done destroys
 * it, so a pointer from Current is good only until then.
 */
#include "Commands/TContextMenuState.h"

std::unique_ptr<TContextMenuState> TContextMenuState::gSingleton;

TContextMenuState* TContextMenuState::Current() {
    return gSingleton.get();
}

TRENodeVector TContextMenuState::Target(QOSel command) const {
    return fTarget ? fTarget(command) : TRENodeVector();
}

void TContextMenuState::Done() {
    gSingleton.reset();
}

void TContextMenuState::SetCurrentForTesting(const TRENodeVector& nodes, TContextMenuFor context) {
    gSingleton.reset(new TContextMenuState([nodes](QOSel) { return nodes; }, context));
}
