// Internal to the text views: telling the delegate. A delegate answers a method when it
// registered its selector; one that adopts QOTextViewDelegate is called through the protocol,
// others by selector where the arguments allow it.
#pragma once

#include "Platform/Toolkit/QOTextView.h"

template <class F>
void CallTextDelegate(const QOTextView* view, const char* selector, QONotification* notification, F&& call) {
    QOObject* d = view->_delegateObject();
    if (!d) return;
    QOStrong<QOObject> keep(d);
    const QOSel sel(selector);
    if (!d->respondsToSelector(sel)) return;
    if (auto* p = qo_protocol_cast<QOTextViewDelegate>(d))
        call(p);
    else
        d->performSelector_withObject(sel, notification);
}

// `performArg` is the one object argument a selector-only delegate is sent (null: such a delegate
// is not asked and `fallback` stands).
template <class F>
bool CallTextDelegateBool(const QOTextView* view, const char* selector, bool fallback, F&& call,
                          QOObject* performArg = nullptr) {
    QOObject* d = view->_delegateObject();
    if (!d) return fallback;
    QOStrong<QOObject> keep(d);
    const QOSel sel(selector);
    if (!d->respondsToSelector(sel)) return fallback;
    if (auto* p = qo_protocol_cast<QOTextViewDelegate>(d)) return call(p);
    if (performArg) return d->performSelector_withObject(sel, performArg).asBool();
    return fallback;
}
