#include "ItemInfo/RV_IPropertyValueExtractor.h"

#include "Platform/Object/QOString.h"

QO_DEFINE_CLASS(RV_IPropertyValueExtractor, QOObject)
QO_END_CLASS
QO_DEFINE_CLASS(RV_IPropertyTextExtractor, RV_IPropertyValueExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_IPropertyDateExtractor, RV_IPropertyValueExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_IPropertyImageExtractor, RV_IPropertyValueExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_IPropertyDictionaryExtractor, RV_IPropertyValueExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_IPropertyArrayExtractor, RV_IPropertyValueExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_IPropertyRVNodeExtractor, RV_IPropertyValueExtractor)
QO_END_CLASS

RV_IPropertyValueExtractor* RV_IPropertyValueExtractor::init() {
    QOObject::init();
    setShouldPrefetchValue(false);
    _forPreview = false;
    return this;
}

void RV_IPropertyValueExtractor::prefetchValueOnSecondaryThread_cancelled(
    const TRENodeVector& nodes, const std::atomic<bool>* cancelled) {
    (void)nodes;
    (void)cancelled;
}

TQORef<QOObject> RV_IPropertyValueExtractor::extractValueFromNodes(const TRENodeVector& nodes) {
    (void)nodes;
    return defaultValue();
}

TQORef<QOObject> RV_IPropertyValueExtractor::defaultValue() {
    return TQORef<QOObject>();
}

bool RV_IPropertyValueExtractor::needsUpdateForProperty(OSType property) {
    (void)property;
    return true;
}

bool RV_IPropertyValueExtractor::isApplicableToNodes(const TRENodeVector& nodes) {
    return !nodes.empty();
}

TQORef<QOObject> RV_IPropertyTextExtractor::defaultValue() {
    return TQORef<QOObject>(const_cast<QOString*>(static_cast<const QOString*>(QOSTR(""))));
}
