/*
 * Brackets layer changes with begin and commit, so that they are committed together when the scope
 * ends, early exits included.
 */
#include "Shared/Tavin/StLYTransaction.h"

#include "Platform/Toolkit/QOAnimation.h"

StLYTransaction::StLYTransaction() {
    QOTransaction::begin();
    // Set after begin, so the values apply to this transaction and not to the enclosing one.
    QOTransaction::setAnimationDuration(0);
    QOTransaction::setDisableActions(true);
}

StLYTransaction::StLYTransaction(const std::function<void()>& completion) {
    QOTransaction::begin();
    if (completion) QOTransaction::setCompletionBlock(completion);
}

StLYTransaction::~StLYTransaction() {
    QOTransaction::commit();
}

void StLYTransaction::SetCompletionFunc(const std::function<void()>& completion) {
    QOTransaction::setCompletionBlock(completion ? completion : std::function<void()>());
}
