// Undo managers: groups of actions that undo a change, and the actions that redo it.
//
// An action is a function of its target (held weakly: an action whose target is gone does
// nothing). Actions registered while undoing go to the redo stack, others to the undo stack
// (clearing the redo stack). With groupsByEvent (the default) a registration outside any group
// opens one that closes at the end of the run loop's turn, so one event makes one step; undo
// closes such an open group first. A level limit drops the oldest steps. Main thread only.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QOUndoManager : public QOObject {
    QO_CLASS(QOUndoManager, QOObject)
public:
    using Handler = std::function<void(QOObject* target)>;

    // Out of line, so that the members' holders need only declarations here.
    QOUndoManager();
    QOUndoManager* init();

    // -- Groups.
    void beginUndoGrouping();
    void endUndoGrouping();
    long groupingLevel() const { return static_cast<long>(fOpen.size()); }
    bool groupsByEvent() const { return fGroupsByEvent; }
    void setGroupsByEvent(bool flag) { fGroupsByEvent = flag; }

    // -- Registration.
    void registerUndoWithTarget_handler(QOObject* target, Handler handler);
    void disableUndoRegistration() { ++fDisabled; }
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return fDisabled == 0; }
    // The name of the step being registered (shown as "Undo Typing").
    void setActionName(QOString* name);

    // -- Undo and redo.
    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    bool isUndoing() const { return fUndoing; }
    bool isRedoing() const { return fRedoing; }
    // Autoreleased; empty when there is no step or no name.
    QOString* undoActionName() const;
    QOString* redoActionName() const;

    // -- Limits and removal. 0: no limit.
    size_t levelsOfUndo() const { return fLevels; }
    void setLevelsOfUndo(size_t levels);
    void removeAllActions();
    void removeAllActionsWithTarget(QOObject* target);

    // Ends the group opened for the current event (the run loop calls it at the end of a turn).
    void _endEventGroup();

protected:
    ~QOUndoManager() override;

private:
    struct Action {
        QOWeak<QOObject> target;
        const QOObject* targetIdentity = nullptr; // for removal; never dereferenced
        Handler handler;
    };
    struct Group {
        std::vector<Action> actions;
        QOStrong<QOString> name;
        bool empty() const { return actions.empty(); }
    };
    void closeGroupInto(std::deque<Group>& stack);
    void trim(std::deque<Group>& stack);
    void run(std::deque<Group>& from, bool undoing);

    std::deque<Group> fUndo; // oldest first
    std::deque<Group> fRedo;
    std::vector<Group> fOpen; // nested open groups, innermost last
    bool fEventGroupOpen = false;
    bool fEventGroupScheduled = false;
    bool fGroupsByEvent = true;
    bool fUndoing = false;
    bool fRedoing = false;
    int fDisabled = 0;
    size_t fLevels = 0;
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};
