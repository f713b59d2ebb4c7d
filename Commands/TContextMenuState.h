// The record of the context menu being shown: while one is open, every command chosen from it acts
// on the items the menu was opened for. No menu records itself here, so no context menu is ever
// open; only tests make one current.
//
// Main thread only.
#pragma once

#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"
#include "Shared/unique_function.h"

#include <cstdint>
#include <functional>
#include <memory>

// The kind of place a context menu was opened for (a bit value).
using TContextMenuFor = uint32_t;
inline constexpr TContextMenuFor kContextMenuForItems = 1;
inline constexpr TContextMenuFor kContextMenuForContainer = 2;
inline constexpr TContextMenuFor kContextMenuForToolbarItem = 4;
inline constexpr TContextMenuFor kContextMenuForSidebar = 8;
inline constexpr TContextMenuFor kContextMenuForTagNode = 64;

class TContextMenuState {
public:
    using TargetFunction = std::function<TRENodeVector(QOSel)>;

    // The state of the open context menu, or null.
    static TContextMenuState* Current();
    // The nodes the command acts on from this menu.
    TRENodeVector Target(QOSel command) const;
    // The kind of place the menu was opened for.
    TContextMenuFor Context() const { return fContext; }
    // Ends the current state (nothing when none is current).
    static void Done();

    // Tests: makes a state current whose target is `nodes` for every command.
    static void SetCurrentForTesting(const TRENodeVector& nodes,
                                     TContextMenuFor context = kContextMenuForItems);

private:
    TContextMenuState(TargetFunction target, TContextMenuFor context)
        : fTarget(std::move(target)), fContext(context) {}

    TargetFunction fTarget;
    double fClickX = -1;
    double fClickY = -1;
    TContextMenuFor fContext = 0;

    static std::unique_ptr<TContextMenuState> gSingleton;
};
