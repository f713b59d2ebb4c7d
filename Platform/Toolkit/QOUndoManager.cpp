#include "Platform/Toolkit/QOUndoManager.h"

#include "Platform/RunLoop/QORunLoop.h"

#include <algorithm>

QO_DEFINE_CLASS(QOUndoManager, QOObject)
QO_METHOD(undo, "undo")
QO_METHOD(redo, "redo")
QO_METHOD(beginUndoGrouping, "beginUndoGrouping")
QO_METHOD(endUndoGrouping, "endUndoGrouping")
QO_METHOD(_endEventGroup, "_endEventGroup")
QO_END_CLASS

QOUndoManager::QOUndoManager() = default;

QOUndoManager::~QOUndoManager() {
    *fAlive = false;
}

QOUndoManager* QOUndoManager::init() {
    return this;
}

void QOUndoManager::beginUndoGrouping() {
    fOpen.emplace_back();
}

void QOUndoManager::endUndoGrouping() {
    if (fOpen.empty()) return;
    if (fEventGroupOpen && fOpen.size() == 1) fEventGroupOpen = false;
    if (fOpen.size() > 1) {
        // A nested group becomes part of its parent.
        Group inner = std::move(fOpen.back());
        fOpen.pop_back();
        Group& outer = fOpen.back();
        for (Action& a : inner.actions)
            outer.actions.push_back(std::move(a));
        if (inner.name && !outer.name) outer.name = inner.name;
        return;
    }
    closeGroupInto(fUndoing ? fRedo : fUndo);
}

void QOUndoManager::closeGroupInto(std::deque<Group>& stack) {
    Group g = std::move(fOpen.back());
    fOpen.pop_back();
    if (g.empty()) return;
    stack.push_back(std::move(g));
    trim(stack);
}

void QOUndoManager::trim(std::deque<Group>& stack) {
    if (fLevels == 0) return;
    while (stack.size() > fLevels)
        stack.pop_front();
}

void QOUndoManager::_endEventGroup() {
    fEventGroupScheduled = false;
    if (fEventGroupOpen && fOpen.size() == 1) {
        fEventGroupOpen = false;
        closeGroupInto(fUndo);
    }
}

void QOUndoManager::registerUndoWithTarget_handler(QOObject* target, Handler handler) {
    if (fDisabled || !handler) return;
    if (fUndoing || fRedoing) {
        // The inverse of an action being undone (or redone) goes to the other stack; run() has a
        // group open for it.
        if (fOpen.empty()) fOpen.emplace_back();
    } else {
        if (fOpen.empty()) {
            if (!fGroupsByEvent) return; // outside any group, nothing is recorded
            fOpen.emplace_back();
            fEventGroupOpen = true;
            if (!fEventGroupScheduled) {
                fEventGroupScheduled = true;
                std::weak_ptr<bool> alive = fAlive;
                QOUndoManager* self = this;
                QORunLoop::mainRunLoop()->performBlock([alive, self] {
                    if (auto a = alive.lock(); a && *a) self->_endEventGroup();
                });
            }
        }
        fRedo.clear();
    }
    Action a;
    a.target.set(target);
    a.targetIdentity = target;
    a.handler = std::move(handler);
    fOpen.back().actions.push_back(std::move(a));
}

void QOUndoManager::enableUndoRegistration() {
    if (fDisabled > 0) --fDisabled;
}

void QOUndoManager::setActionName(QOString* name) {
    if (!fOpen.empty()) {
        fOpen.back().name = name;
    } else if (!fUndo.empty() && !fUndoing && !fRedoing) {
        fUndo.back().name = name;
    }
}

bool QOUndoManager::canUndo() const {
    if (!fUndo.empty()) return true;
    return fEventGroupOpen && fOpen.size() == 1 && !fOpen.back().empty();
}

bool QOUndoManager::canRedo() const {
    return !fRedo.empty();
}

void QOUndoManager::run(std::deque<Group>& from, bool undoing) {
    if (from.empty()) return;
    QOStrong<QOUndoManager> keep(this);
    Group g = std::move(from.back());
    from.pop_back();
    std::deque<Group>& to = undoing ? fRedo : fUndo;
    (undoing ? fUndoing : fRedoing) = true;
    fOpen.emplace_back();
    fOpen.back().name = g.name;
    // Actions run in the reverse order of their registration.
    for (auto it = g.actions.rbegin(); it != g.actions.rend(); ++it) {
        QOStrong<QOObject> target = it->target.lock();
        if (!target && it->targetIdentity) continue;
        it->handler(target.get());
    }
    Group inverse = std::move(fOpen.back());
    fOpen.pop_back();
    if (!inverse.name) inverse.name = g.name;
    if (!inverse.empty()) {
        to.push_back(std::move(inverse));
        trim(to);
    }
    (undoing ? fUndoing : fRedoing) = false;
}

void QOUndoManager::undo() {
    if (fEventGroupOpen && fOpen.size() == 1) {
        fEventGroupOpen = false;
        closeGroupInto(fUndo);
    }
    if (!fOpen.empty()) return; // an explicit group is still open
    run(fUndo, true);
}

void QOUndoManager::redo() {
    if (!fOpen.empty()) return;
    run(fRedo, false);
}

QOString* QOUndoManager::undoActionName() const {
    if (fEventGroupOpen && fOpen.size() == 1 && fOpen.back().name) return fOpen.back().name.get();
    if (fUndo.empty() || !fUndo.back().name) return QOString::emptyString();
    return fUndo.back().name.get();
}

QOString* QOUndoManager::redoActionName() const {
    if (fRedo.empty() || !fRedo.back().name) return QOString::emptyString();
    return fRedo.back().name.get();
}

void QOUndoManager::setLevelsOfUndo(size_t levels) {
    fLevels = levels;
    trim(fUndo);
    trim(fRedo);
}

void QOUndoManager::removeAllActions() {
    fUndo.clear();
    fRedo.clear();
    fOpen.clear();
    fEventGroupOpen = false;
}

void QOUndoManager::removeAllActionsWithTarget(QOObject* target) {
    auto strip = [&](std::deque<Group>& stack) {
        for (Group& g : stack)
            g.actions.erase(std::remove_if(g.actions.begin(), g.actions.end(),
                                           [&](const Action& a) { return a.targetIdentity == target; }),
                            g.actions.end());
        stack.erase(std::remove_if(stack.begin(), stack.end(), [](const Group& g) { return g.empty(); }),
                    stack.end());
    };
    strip(fUndo);
    strip(fRedo);
    for (Group& g : fOpen)
        g.actions.erase(std::remove_if(g.actions.begin(), g.actions.end(),
                                       [&](const Action& a) { return a.targetIdentity == target; }),
                        g.actions.end());
}
