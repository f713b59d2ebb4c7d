// Value transformers: one object in, one object out, used by bindings to convert a model value
// for a view (and back, when the transformer allows it). Transformers are registered under
// names in a process-wide registry, so that bindings can name them.
//
// What a transformer class answers about itself is asked of its class object (class
// operations): a subclass that changes it declares a class object deriving from
// QOValueTransformerClass and defines the class with QO_DEFINE_CLASS_META:
//
//     class TIsEmptyClass : public QOValueTransformerClass {
//     public:
//         using QOValueTransformerClass::QOValueTransformerClass;
//         QOClass* transformedValueClass() const override { return QONumber::Class(); }
//         bool allowsReverseTransformation() const override { return false; }
//     };
//     QO_DEFINE_CLASS_META(TIsEmpty, QOValueTransformer, TIsEmptyClass, qo_detail::InheritTypeID)
//     QO_END_CLASS
//
// A subclass defined with plain QO_DEFINE_CLASS inherits its superclass's answers.
#pragma once

#include "Platform/Object/QOObject.h"

class QOString;

class QOValueTransformerClass : public QOClass {
public:
    using QOClass::QOClass;
    // The class of the transformed values; the root class by default.
    virtual QOClass* transformedValueClass() const;
    // Whether reverseTransformedValue gives the value back; true by default.
    virtual bool allowsReverseTransformation() const;

    // The class object that answers for `cls`: the nearest one in its chain that is a
    // transformer class object (null when `cls` is not a transformer class).
    static const QOValueTransformerClass* Of(const QOClass* cls);
};

class QOValueTransformer : public QOObject {
    QO_CLASS(QOValueTransformer, QOObject)
public:
    // The registry. Thread-safe; names compare as strings. Registering null removes the name.
    // Registered transformers are retained for as long as they stay registered.
    static QOValueTransformer* valueTransformerForName(const QOString* name);
    static void setValueTransformer_forName(QOValueTransformer* transformer, const QOString* name);

    // The transformations (results borrowed or autoreleased). The base answers the value
    // itself; the base reverse transformation applies transformedValue when the class allows
    // reverse transformation and answers null otherwise.
    virtual QOObject* transformedValue(QOObject* value);
    virtual QOObject* reverseTransformedValue(QOObject* value);

    // This transformer's class object's answers.
    const QOValueTransformerClass* transformerClass() const { return QOValueTransformerClass::Of(qoClass()); }
};
