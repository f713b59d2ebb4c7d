/*
 * Converts values to booleans, texts and numbers through transformers that are found by name, and
 * fills the registry that holds them. Initializing the global at the end of the file runs the
 * constructor, which hands one new object per class to Register. The two negated tests derive from
 * the plain ones and invert their answer, so a change to a plain test changes its negation too.
 * Both date transformers share one helper and differ only in the style they pass.
 */
#include "Shared/TValueTransformerCreator.h"

#include "ItemInfo/RV_TDateFormatter.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Casts.h"
#include "Shared/TRef.h"

namespace {

// Emptiness tests answer booleans and cannot be reversed.
class TBooleanTransformerClass : public QOValueTransformerClass {
public:
    using QOValueTransformerClass::QOValueTransformerClass;
    // The results come from QOBoolean::From, and IsTrue below reads such a result back through a
    // QONumber cast, so the number class is the one to announce.
    QOClass* transformedValueClass() const override { return QONumber::Class(); }
    bool allowsReverseTransformation() const override { return false; }
};

// Date texts answer strings and cannot be reversed.
class TDateTextTransformerClass : public QOValueTransformerClass {
public:
    using QOValueTransformerClass::QOValueTransformerClass;
    QOClass* transformedValueClass() const override { return QOString::Class(); }
    bool allowsReverseTransformation() const override { return false; }
};

bool IsTrue(QOObject* boolean) {
    const QONumber* number = qo_cast<QONumber>(boolean);
    // The null test comes first, so an object that is not a number reads as false and boolValue is
    // not called on it.
    return number && number->boolValue();
}

enum class TRelativeDateStyle { kMedium, kFull };

// The relative date-and-time text of a value: none for none. Any other value is taken as a date;
// the null placeholder stands for no date, and no date (like a value of another kind, which the
// class test keeps away from the formatter) gives the empty text.
QOObject* RelativeDateTimeText(QOObject* value, TRelativeDateStyle style) {
    if (!value) return nullptr;
    const QODate* date = qo_cast<QODate>(value);
    const TString text = style == TRelativeDateStyle::kMedium
                             ? RV_TDateFormatter::relativeMediumDateTime(date)
                             : RV_TDateFormatter::relativeFullDateTime(date);
    // The retain is taken while `text` still holds the string, and the autorelease balances it
    // later. The caller therefore gets a string that outlives `text` but does not own it, and must
    // retain it to keep it.
    return Autorelease(Retain(const_cast<QOString*>(text.StringRef())));
}

} // namespace

// The META form names the class object type that supplies the two class-level answers. The negated
// classes use the plain form and name the plain test as their superclass.
QO_DEFINE_CLASS_META(RV_QOString_IsEmptyOrNilValueTransformer, QOValueTransformer, TBooleanTransformerClass,
                     ::qo_detail::InheritTypeID)
QO_END_CLASS
QO_DEFINE_CLASS(RV_QOString_IsNotEmptyOrNilValueTransformer, RV_QOString_IsEmptyOrNilValueTransformer)
QO_END_CLASS
QO_DEFINE_CLASS_META(RV_QOArray_IsEmptyOrNilValueTransformer, QOValueTransformer, TBooleanTransformerClass,
                     ::qo_detail::InheritTypeID)
QO_END_CLASS
QO_DEFINE_CLASS(RV_QOArray_IsNotEmptyOrNilValueTransformer, RV_QOArray_IsEmptyOrNilValueTransformer)
QO_END_CLASS
QO_DEFINE_CLASS_META(RV_QODateToQOString_RelativeMediumDateTime_Transformer, QOValueTransformer,
                     TDateTextTransformerClass, ::qo_detail::InheritTypeID)
QO_END_CLASS
QO_DEFINE_CLASS_META(RV_QODateToQOString_RelativeFullDateTime_Transformer, QOValueTransformer,
                     TDateTextTransformerClass, ::qo_detail::InheritTypeID)
QO_END_CLASS
QO_DEFINE_CLASS(RV_TGroupHeaderTextSizeTransformer, QOValueTransformer)
QO_END_CLASS

QOObject* RV_QOString_IsEmptyOrNilValueTransformer::transformedValue(QOObject* value) {
    // The null placeholder and values of other kinds fail the cast and count as none.
    const QOString* string = qo_cast<QOString>(value);
    // The order matters: length() is reached only with a real string. "" gives true, "a" gives
    // false, and a number gives true because its cast fails.
    return QOBoolean::From(!string || string->length() == 0);
}

QOObject* RV_QOString_IsNotEmptyOrNilValueTransformer::transformedValue(QOObject* value) {
    // The qualified call selects the base version; an unqualified one would come back to this
    // override and never end. For "a" the base answers false, so this answers true.
    return QOBoolean::From(!IsTrue(RV_QOString_IsEmptyOrNilValueTransformer::transformedValue(value)));
}

QOObject* RV_QOArray_IsEmptyOrNilValueTransformer::transformedValue(QOObject* value) {
    const QOArray* array = qo_cast<QOArray>(value);
    // Only the count is looked at, so an array that holds nothing but null placeholders is not
    // empty.
    return QOBoolean::From(!array || array->count() == 0);
}

QOObject* RV_QOArray_IsNotEmptyOrNilValueTransformer::transformedValue(QOObject* value) {
    // The base answer is an object, so IsTrue has to unwrap it before the negation; applying ! to
    // the pointer would test for null instead.
    return QOBoolean::From(!IsTrue(RV_QOArray_IsEmptyOrNilValueTransformer::transformedValue(value)));
}

QOObject* RV_QODateToQOString_RelativeMediumDateTime_Transformer::transformedValue(QOObject* value) {
    return RelativeDateTimeText(value, TRelativeDateStyle::kMedium);
}

QOObject* RV_QODateToQOString_RelativeFullDateTime_Transformer::transformedValue(QOObject* value) {
    return RelativeDateTimeText(value, TRelativeDateStyle::kFull);
}

QOObject* RV_TGroupHeaderTextSizeTransformer::transformedValue(QOObject* value) {
    const QONumber* number = qo_cast<QONumber>(value);
    // A missing or non-number value becomes 0 and so yields -1, while 13 yields 12. Nothing clamps
    // the result.
    const long size = number ? number->integerValue() : 0;
    return QONumber::numberWithInteger(size - 1);
}

TValueTransformerCreator::TValueTransformerCreator() {
    // This runs during static initialization, when there may be no outer pool yet to take
    // autoreleased objects.
    QOAutoreleasePool pool;
    auto add = [](QOValueTransformer* transformer, const QOString* name) {
        // `owned` takes over the reference that comes with new and gives it up when the lambda
        // ends. An object that Register turned away goes with it.
        TAutoRef<QOValueTransformer*> owned(transformer);
        Register(owned, name);
    };
    // The strings are the lookup keys and differ from the class names, so renaming a class leaves
    // them valid, while editing a string breaks whoever asks for it.
    add(new RV_QOString_IsEmptyOrNilValueTransformer, QOSTR("QOString_IsEmptyOrNil"));
    add(new RV_QOString_IsNotEmptyOrNilValueTransformer, QOSTR("QOString_IsNotEmptyOrNil"));
    add(new RV_QOArray_IsEmptyOrNilValueTransformer, QOSTR("QOArray_IsEmptyOrNil"));
    add(new RV_QOArray_IsNotEmptyOrNilValueTransformer, QOSTR("QOArray_IsNotEmptyOrNil"));
    add(new RV_QODateToQOString_RelativeMediumDateTime_Transformer,
        QOSTR("QODateToQOString_RelativeMediumDateTime"));
    add(new RV_QODateToQOString_RelativeFullDateTime_Transformer,
        QOSTR("QODateToQOString_RelativeFullDateTime"));
    add(new RV_TGroupHeaderTextSizeTransformer, QOSTR("Rovan_TGroupHeaderTextSize"));
}

void TValueTransformerCreator::Register(QOValueTransformer* transformer, const QOString* name) {
    // Because of this test, running the constructor again replaces nothing.
    if (QOValueTransformer::valueTransformerForName(name)) return;
    QOValueTransformer::setValueTransformer_forName(transformer, name);
}

// Initialization order between source files is not fixed, so static initializers elsewhere cannot
// count on these names being registered yet.
TValueTransformerCreator& gValueTransformerCreator = *new TValueTransformerCreator;
