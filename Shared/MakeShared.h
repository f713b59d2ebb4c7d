// MakeShared: the only way to create objects that live under shared ownership and hand out shared
// or weak references to themselves (observers, actions, tasks, resolvers, caches).
//
// Their constructors are not public and take, as first parameter, the list of post-construction
// steps. A constructor cannot register the object anywhere through a reference to itself (no
// shared owner exists yet), so it appends steps instead; MakeShared runs them in order once the
// shared owner exists (and the object's self-reference is wired) and before anyone else sees it.
// A class whose base also takes the list passes it to the base first, so base steps run first.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using TMakeSharedSteps = std::vector<std::function<void()>>;

// One allocation holds the reference counts and the object. A throwing constructor frees it and
// runs no step; a throwing (or empty) step stops the rest, and the object dies with the owner
// held here unless an earlier step kept a shared reference elsewhere.
template <class T, class... Args> std::shared_ptr<T> MakeShared(Args&&... args) {
    TMakeSharedSteps steps;

    class MakeInstanceEnabler : public T {
    public:
        MakeInstanceEnabler(TMakeSharedSteps& steps, Args&&... args)
            : T(steps, std::forward<Args>(args)...) {}
    };

    std::shared_ptr<T> object = std::make_shared<MakeInstanceEnabler>(steps, std::forward<Args>(args)...);
    for (std::function<void()>& step : steps)
        step();
    return object;
}
