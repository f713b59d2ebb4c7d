#include "Platform/Toolkit/QOSavePanel.h"

QO_DEFINE_CLASS(QOSavePanel, QOPanel)
QO_END_CLASS

QO_DEFINE_CLASS(QOOpenPanel, QOSavePanel)
QO_END_CLASS
