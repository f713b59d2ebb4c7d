// Save and open panels: only their kind for now (so that code can tell an open panel from any
// other window). The panels' contents come with the panel issue.
#pragma once

#include "Platform/Toolkit/QOPanel.h"

class QOSavePanel : public QOPanel {
    QO_CLASS(QOSavePanel, QOPanel)
protected:
    ~QOSavePanel() override = default;
};

class QOOpenPanel : public QOSavePanel {
    QO_CLASS(QOOpenPanel, QOSavePanel)
protected:
    ~QOOpenPanel() override = default;
};
