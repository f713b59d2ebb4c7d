/*
 * Hands out the two shared appearances by name and tracks, per thread, which one drawing resolves
 * against. setCurrentDrawingAppearance replaces the appearance together with the matching scope of
 * the colour layer, so that the two agree. QOAppearanceDrawingScope saves the earlier value and
 * puts it back when it is destroyed.
 */
#include "Platform/Toolkit/QOAppearance.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOApplication.h"

#include <memory>

QO_DEFINE_CLASS(QOAppearance, QOObject)
QO_END_CLASS

namespace {
QOAppearance* MakeShared() {
    QOAppearance* a = new QOAppearance;
    a->makeImmortal();
    return a;
}

struct DrawingState {
    QOStrong<QOAppearance> appearance;
    std::unique_ptr<QODrawingAppearanceScope> scope;
};
thread_local DrawingState tDrawing;
} // namespace

QOAppearance::~QOAppearance() {}

QOAppearance* QOAppearance::appearanceNamed(const QOString* name) {
    // Both appearances are built on the first call, whatever name it asks for, and a name gives
    // the same object each time.
    static QOAppearance* const sLight = [] {
        QOAppearance* a = MakeShared();
        a->fName = QOAppearanceNameLight;
        return a;
    }();
    static QOAppearance* const sDark = [] {
        QOAppearance* a = MakeShared();
        a->fName = QOAppearanceNameDark;
        return a;
    }();
    if (!name) return nullptr;
    if (name->isEqual(QOAppearanceNameLight)) return sLight;
    if (name->isEqual(QOAppearanceNameDark)) return sDark;
    return nullptr;
}

bool QOAppearance::isDark() const {
    return fName && fName->isEqual(QOAppearanceNameDark);
}

QOString* QOAppearance::bestMatchFromAppearancesWithNames(const QOArray* names) const {
    if (!names) return nullptr;
    // The result is the object from the list, not this appearance's own name; null entries are
    // skipped.
    for (QOObject* o : *names)
        if (o && fName && fName->isEqual(o)) return static_cast<QOString*>(o);
    return nullptr;
}

QOAppearance* QOAppearance::currentDrawingAppearance() {
    if (tDrawing.appearance) return tDrawing.appearance.get();
    return QOApp->effectiveAppearance();
}

void QOAppearance::setCurrentDrawingAppearance(QOAppearance* appearance) {
    // Drop the previous scope first so the colour layer's appearance goes back to its base
    // before the new one is pushed.
    tDrawing.scope.reset();
    tDrawing.appearance = appearance;
    if (appearance)
        tDrawing.scope = std::make_unique<QODrawingAppearanceScope>(
            appearance->isDark() ? kQOAppearanceDark : kQOAppearanceLight);
}

// The previous appearance is saved before the body replaces it. Nested scopes must end in reverse
// order, or an outer value would be overwritten by an inner one.
QOAppearanceDrawingScope::QOAppearanceDrawingScope(QOAppearance* appearance)
    : fPrevious(tDrawing.appearance) {
    QOAppearance::setCurrentDrawingAppearance(appearance);
}

QOAppearanceDrawingScope::~QOAppearanceDrawingScope() {
    QOAppearance::setCurrentDrawingAppearance(fPrevious.get());
}
