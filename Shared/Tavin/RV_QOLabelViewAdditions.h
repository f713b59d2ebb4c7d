// The label view seen as one label: its cell's bit set of chosen labels (bit i: label i) turned
// into the index of the single chosen label, and back.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOLabelView.h"

#include <cstdint>

long numPartsRE_RV(QOLabelView* view);
uint64_t diskLabelValuesRE_RV(QOLabelView* view);
void setDiskLabelValuesRE_RV(QOLabelView* view, uint64_t bits);
// The one chosen label among the cell's parts; kQONotFound when none, more than one, or no parts.
long labelValueRE_RV(QOLabelView* view);
// Chooses only that label; kQONotFound chooses none. An index no bit can hold changes nothing.
void setLabelValueRE_RV(QOLabelView* view, long index);
