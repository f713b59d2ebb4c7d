#include "Shared/Tavin/StSaveQOContextState.h"

StSaveQOContextState::StSaveQOContextState(QOGraphicsContext* context) : fContext(context) {
    if (fContext)
        fContext->saveGraphicsState();
    else
        QOGraphicsContext::saveGraphicsState(QOClassMsg{});
}

StSaveQOContextState::~StSaveQOContextState() {
    try {
        if (fContext)
            fContext->restoreGraphicsState();
        else
            QOGraphicsContext::restoreGraphicsState(QOClassMsg{});
    } catch (...) {
        // The end of a drawing scope never throws out of the guard.
    }
}
