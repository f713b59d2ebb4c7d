// TOpenContainerManager: counts, per container, the browser views of the process that show it,
// and announces when a container becomes open for the first time and when its last use ends
// ("kOpenContainerManagerDidOpenContainerNotification" and
// "kOpenContainerManagerDidCloseContainerNotification" on the default centre, no sender, the
// container's node object under "kOpenContainerManagerContainerNodeKey").
//
// While a view-style switch replaces one browser view with another, closes wait for the next
// turn of the main run loop, so the new view opens the same containers first and the listeners
// hear no close-then-open pair.
//
// One manager per process, made on first use and destroyed by Finalize. The map and the flag
// belong to the main thread; only making and destroying the manager take a lock.
#pragma once

#include "Nodes/TRENode.h"

#include <cstdint>
#include <unordered_map>

inline QOString* const kOpenContainerManagerDidOpenContainerNotification =
    QOConstantString::Make("kOpenContainerManagerDidOpenContainerNotification", 49);
inline QOString* const kOpenContainerManagerDidCloseContainerNotification =
    QOConstantString::Make("kOpenContainerManagerDidCloseContainerNotification", 50);
inline QOString* const kOpenContainerManagerContainerNodeKey =
    QOConstantString::Make("kOpenContainerManagerContainerNodeKey", 37);

class TOpenContainerManager {
public:
    using OpenContainers = std::unordered_map<TRENode, int64_t>;

    // The process's manager, made on first use.
    static TOpenContainerManager* Instance();
    // The manager; with `create` false, null when none exists (nothing is made).
    static TOpenContainerManager* Instance(bool create);
    // Destroys the manager, if there is one; the next Instance() makes a new, empty one.
    static void Finalize();

    // A copy of the map from container to its count of uses.
    OpenContainers GetOpenContainers() const { return fOpenContainers; }
    void SetSwitchingViewStyles(bool switching) { fSwitchingViewStyles = switching; }

    // Counts one use; the first posts the open notification. A node without a URL is never
    // counted.
    void OpenContainer(const TRENode& node);
    // Ends one use, now or (during a view-style switch) at the next turn of the main run loop;
    // the last posts the close notification. A close of a container that is not open is
    // ignored.
    void CloseContainer(const TRENode& node);

private:
    bool fSwitchingViewStyles = false;
    OpenContainers fOpenContainers;
};
