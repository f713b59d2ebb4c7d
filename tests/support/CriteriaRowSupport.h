// A search's criteria row in its stored form, as a saved search keeps it and the criteria rows
// restore it: "criteria" (the attribute and the codes of the row's choices), "displayValues"
// (the texts, numbers or controls shown), "rowType" and "subrows".
#pragma once

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

#include <initializer_list>

namespace rovantest {

// The row (autoreleased); no sub-rows unless given.
inline QODictionary* StoredCriteriaRow(std::initializer_list<const QOObject*> criteria,
                                       std::initializer_list<const QOObject*> displayValues, int rowType = 0,
                                       const QOArray* subrows = nullptr) {
    QOMutableDictionary* row = QOMutableDictionary::dictionary();
    row->setObject_forKey(QOArray::arrayWithObjects(criteria), QOSTR("criteria"));
    row->setObject_forKey(QOArray::arrayWithObjects(displayValues), QOSTR("displayValues"));
    row->setObject_forKey(QONumber::numberWithInt(rowType), QOSTR("rowType"));
    row->setObject_forKey(subrows ? subrows : QOArray::array(), QOSTR("subrows"));
    return row;
}

} // namespace rovantest
