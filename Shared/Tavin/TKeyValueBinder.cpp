#include "Shared/Tavin/TKeyValueBinder.h"

#include "Platform/Object/QODictionary.h"

#include <utility>

TKeyValueBinder::TKeyValueBinder(TKeyValueBinder&& other) noexcept
    : fReceiverObj(std::exchange(other.fReceiverObj, nullptr)),
      fReceiversBinding(std::exchange(other.fReceiversBinding, TString())) {}

TKeyValueBinder::~TKeyValueBinder() {
    Unbind();
}

void TKeyValueBinder::Bind(QOObject* receiver, const TString& binding, QOObject* target,
                           const TString& keyPath, QODictionary* options) {
    fReceiverObj = receiver;
    fReceiversBinding = binding;
    if (receiver) receiver->bind_toObject_withKeyPath_options(binding, target, keyPath, options);
}

void TKeyValueBinder::Bind(std::vector<TKeyValueBinder>& binders, QOObject* receiver, const TString& binding,
                           QOObject* target, const TString& keyPath, QODictionary* options) {
    TKeyValueBinder binder;
    binder.Bind(receiver, binding, target, keyPath, options);
    binders.push_back(std::move(binder));
}

void TKeyValueBinder::Unbind() {
    if (!fReceiverObj) return;
    QOObject* receiver = std::exchange(fReceiverObj, nullptr);
    TString binding = std::exchange(fReceiversBinding, TString());
    receiver->unbind(binding);
}

void TKeyValueBinder::Forget() {
    fReceiverObj = nullptr;
    fReceiversBinding = TString();
}
