// Saves the graphics state of a drawing context for a scope and restores it at the end: of the
// given context, or, with null, of the current one through the class-level save and restore.
// Main thread only.
#pragma once

#include "Platform/Graphics/QOGraphicsContext.h"
#include "Shared/TRef.h"

class StSaveQOContextState {
public:
    explicit StSaveQOContextState(QOGraphicsContext* context = nullptr);
    ~StSaveQOContextState();

    StSaveQOContextState(const StSaveQOContextState&) = delete;
    StSaveQOContextState& operator=(const StSaveQOContextState&) = delete;

private:
    TQORef<QOGraphicsContext> fContext;
};
