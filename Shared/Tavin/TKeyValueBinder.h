// TKeyValueBinder: owns one binding of a receiver's binding name to a key path of another object
// and removes it when it ends, so an owner that keeps its binders as fields never leaves a
// binding behind. Movable, not copyable; made and ended on the main thread.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Shared/TString.h"

#include <vector>

class QODictionary;

class TKeyValueBinder {
public:
    TKeyValueBinder() = default;
    TKeyValueBinder(TKeyValueBinder&& other) noexcept;
    TKeyValueBinder(const TKeyValueBinder&) = delete;
    TKeyValueBinder& operator=(const TKeyValueBinder&) = delete;
    TKeyValueBinder& operator=(TKeyValueBinder&&) = delete;
    ~TKeyValueBinder();

    // Remembers receiver and binding, then binds the receiver's `binding` to `keyPath` of
    // `target` with the options (which may be null).
    void Bind(QOObject* receiver, const TString& binding, QOObject* target, const TString& keyPath,
              QODictionary* options);
    // Makes a binder, binds it, and appends it to `binders`.
    static void Bind(std::vector<TKeyValueBinder>& binders, QOObject* receiver, const TString& binding,
                     QOObject* target, const TString& keyPath, QODictionary* options);
    // Unbinds the remembered binding and forgets receiver and name; nothing without a receiver.
    void Unbind();
    // Forgets receiver and name without unbinding: for an owner that learns its receiver has gone
    // (it held it weakly), so nothing is sent to a freed object.
    void Forget();

private:
    QOObject* fReceiverObj = nullptr; // not retained: the binder's owner keeps it alive
    TString fReceiversBinding;
};
