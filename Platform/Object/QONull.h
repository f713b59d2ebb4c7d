// The null placeholder: one shared, immortal object that stands for "no value" inside collections
// and property lists. It is an instance of its own class (and of QOObject) and a core value of the
// null kind (kKFTypeIDNull).
#pragma once

#include "Platform/Object/QOObject.h"

class QONull : public QOObject {
    QO_CLASS(QONull, QOObject)
public:
    // The one shared placeholder (immortal; never null).
    static QONull* null();

    bool isEqual(const QOObject* other) const override { return other == this; }
    size_t hash() const override { return 0x6e756c6cu; }
    QOString* description() const override;
    QOObject* copy() const override { return const_cast<QONull*>(this); }

private:
    QONull() = default; // only the shared placeholder exists
};

// Whether an object is the null placeholder (or an instance of a subclass of its class).
inline bool QOIsNull(const QOObject* o) {
    return o && o->isKindOfClass(QONull::Class());
}
