/*
 * Keeps a stack of open animation groups and ties each one to a layer transaction and a completion
 * group. Begin pushes the completion group and then opens the transaction; End takes the entry off
 * the stack, commits the transaction and only then closes the completion group, which lets the
 * handler run. The setters for duration and timing write the context's own field and, while the
 * group is on the stack, pass the value on to its transaction.
 */
#include "Platform/Toolkit/QOAnimationContext.h"

#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOAnimation.h"
#include "Platform/Toolkit/QOAnimationPrivate.h"

#include <algorithm>
#include <vector>

QO_DEFINE_CLASS(QOAnimationContext, QOObject)
QO_END_CLASS

struct QOAnimationContextAccess {
    struct Entry {
        QOStrong<QOAnimationContext> context;
        qo_anim::TransactionHandle transaction = 0;
    };
    static std::vector<Entry>& Stack() {
        static auto* sStack = new std::vector<Entry>;
        return *sStack;
    }

    static QOAnimationContext* Begin(bool implicit) {
        auto* c = new QOAnimationContext;
        auto& stack = Stack();
        if (!stack.empty()) {
            // A nested group starts with its parent's settings.
            QOAnimationContext* parent = stack.back().context.get();
            c->fDuration = parent->fDuration;
            c->fAllowsImplicitAnimation = parent->fAllowsImplicitAnimation;
            c->fTimingFunction = parent->fTimingFunction;
        }
        c->fImplicit = implicit;
        c->fOpen = true;
        c->fGroup = std::make_shared<qo_anim::CompletionGroup>();
        qo_anim::CompletionGroupPush(c->fGroup);
        Entry e;
        e.context = QOStrong<QOAnimationContext>::Adopt(c);
        e.transaction = qo_anim::TransactionBegin();
        qo_anim::TransactionSetDuration(e.transaction, c->fDuration);
        qo_anim::TransactionSetTimingFunction(e.transaction, c->fTimingFunction.get());
        stack.push_back(std::move(e));
        return c;
    }

    static void End(QOAnimationContext* c) {
        auto& stack = Stack();
        // The context is searched for, not popped from the top, because an implicit group can end
        // while explicit groups opened after it are still on the stack. A context that has already
        // ended is not found, so a second End does nothing.
        auto it =
            std::find_if(stack.begin(), stack.end(), [c](const Entry& e) { return e.context.get() == c; });
        if (it == stack.end()) return;
        // Moving the entry out keeps its strong reference, and with it c, alive through the commit
        // and the close below.
        Entry e = std::move(*it);
        stack.erase(it);
        c->fOpen = false;
        qo_anim::TransactionCommit(e.transaction);
        qo_anim::CompletionGroupClose(c->fGroup);
    }

    static qo_anim::TransactionHandle TransactionOf(const QOAnimationContext* c) {
        for (auto& e : Stack())
            if (e.context.get() == c) return e.transaction;
        return 0;
    }
};

QOAnimationContext::~QOAnimationContext() = default;

void QOAnimationContext::runAnimationGroup(const std::function<void(QOAnimationContext*)>& changes,
                                           std::function<void()> completion) {
    QOAnimationContext* c = QOAnimationContextAccess::Begin(false);
    // `changes` may end this group itself, which drops the stack's reference; this one keeps c
    // valid for End.
    QOStrong<QOAnimationContext> hold(c);
    if (completion) c->setCompletionHandler(std::move(completion));
    if (changes) changes(c);
    QOAnimationContextAccess::End(c);
}

void QOAnimationContext::beginGrouping() {
    QOAnimationContextAccess::Begin(false);
}

void QOAnimationContext::endGrouping() {
    auto& stack = QOAnimationContextAccess::Stack();
    // The innermost explicit group; an implicit group is ended by its run-loop turn.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        // An implicit group opens only on an empty stack, so reaching one here means that no
        // explicit group is left and nothing is ended.
        if (it->context->fImplicit) continue;
        QOStrong<QOAnimationContext> c = it->context;
        QOAnimationContextAccess::End(c.get());
        return;
    }
}

QOAnimationContext* QOAnimationContext::currentContext() {
    auto& stack = QOAnimationContextAccess::Stack();
    if (!stack.empty()) return stack.back().context.get();
    QOAnimationContext* c = QOAnimationContextAccess::Begin(true);
    // The block holds the context weakly, so the scheduled end does not prolong its life.
    QOWeak<QOAnimationContext> weak(c);
    QORunLoop::mainRunLoop()->performBlock([weak] {
        if (QOStrong<QOAnimationContext> strong = weak.lock()) QOAnimationContextAccess::End(strong.get());
    });
    return c;
}

size_t QOAnimationContext::groupingDepth() {
    return QOAnimationContextAccess::Stack().size();
}

void QOAnimationContext::setDuration(QOTimeInterval duration) {
    fDuration = duration;
    // A handle of 0 means that the group is no longer on the stack; then only the field changes.
    if (qo_anim::TransactionHandle h = QOAnimationContextAccess::TransactionOf(this))
        qo_anim::TransactionSetDuration(h, duration);
}

void QOAnimationContext::setTimingFunction(QOMediaTimingFunction* function) {
    fTimingFunction = function;
    if (qo_anim::TransactionHandle h = QOAnimationContextAccess::TransactionOf(this))
        qo_anim::TransactionSetTimingFunction(h, function);
}

const std::function<void()>& QOAnimationContext::completionHandler() const {
    static const std::function<void()> sNone;
    return fGroup ? fGroup->completion : sNone;
}

void QOAnimationContext::setCompletionHandler(std::function<void()> handler) {
    // Once the group has fired nothing would call a new handler, so it is dropped.
    if (fGroup && !fGroup->fired) fGroup->completion = std::move(handler);
}
