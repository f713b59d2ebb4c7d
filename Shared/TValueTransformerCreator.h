// The library's named value transformers, which bindings declared in interface files refer to by
// name. They are registered while the library loads (gValueTransformerCreator); a name that is
// already taken keeps the transformer it has.
//
//   "QOString_IsEmptyOrNil"                   true for none, the null placeholder or ""
//   "QOString_IsNotEmptyOrNil"                its negation
//   "QOArray_IsEmptyOrNil"                    true for none, the null placeholder or no elements
//   "QOArray_IsNotEmptyOrNil"                 its negation
//   "QODateToQOString_RelativeMediumDateTime" a date as relative medium date-and-time text
//   "QODateToQOString_RelativeFullDateTime"   a date as relative full date-and-time text
//   "Rovan_TGroupHeaderTextSize"              a number minus 1 (none counts as 0)
//
// Every transformer checks the kind of the value it is given: a value of another kind counts as
// none (so a number given to a string test is "empty or nil", and a non-date gives no text).
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOValueTransformer.h"

class QOString;

class RV_QOString_IsEmptyOrNilValueTransformer : public QOValueTransformer {
    QO_CLASS(RV_QOString_IsEmptyOrNilValueTransformer, QOValueTransformer)
public:
    QOObject* transformedValue(QOObject* value) override;
};

class RV_QOString_IsNotEmptyOrNilValueTransformer : public RV_QOString_IsEmptyOrNilValueTransformer {
    QO_CLASS(RV_QOString_IsNotEmptyOrNilValueTransformer, RV_QOString_IsEmptyOrNilValueTransformer)
public:
    QOObject* transformedValue(QOObject* value) override;
};

class RV_QOArray_IsEmptyOrNilValueTransformer : public QOValueTransformer {
    QO_CLASS(RV_QOArray_IsEmptyOrNilValueTransformer, QOValueTransformer)
public:
    QOObject* transformedValue(QOObject* value) override;
};

class RV_QOArray_IsNotEmptyOrNilValueTransformer : public RV_QOArray_IsEmptyOrNilValueTransformer {
    QO_CLASS(RV_QOArray_IsNotEmptyOrNilValueTransformer, RV_QOArray_IsEmptyOrNilValueTransformer)
public:
    QOObject* transformedValue(QOObject* value) override;
};

class RV_QODateToQOString_RelativeMediumDateTime_Transformer : public QOValueTransformer {
    QO_CLASS(RV_QODateToQOString_RelativeMediumDateTime_Transformer, QOValueTransformer)
public:
    QOObject* transformedValue(QOObject* value) override;
};

class RV_QODateToQOString_RelativeFullDateTime_Transformer : public QOValueTransformer {
    QO_CLASS(RV_QODateToQOString_RelativeFullDateTime_Transformer, QOValueTransformer)
public:
    QOObject* transformedValue(QOObject* value) override;
};

class RV_TGroupHeaderTextSizeTransformer : public QOValueTransformer {
    QO_CLASS(RV_TGroupHeaderTextSizeTransformer, QOValueTransformer)
public:
    QOObject* transformedValue(QOObject* value) override;
};

class TValueTransformerCreator {
public:
    // Registers one of each transformer above, in the order listed.
    TValueTransformerCreator();
    // Registers the transformer under the name unless something is registered there already.
    static void Register(QOValueTransformer* transformer, const QOString* name);
};

// Made while the library loads; never destroyed.
extern TValueTransformerCreator& gValueTransformerCreator;
