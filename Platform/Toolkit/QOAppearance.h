// Appearances: the light or dark look of the application, a window or a view. An object without
// an appearance of its own takes its container's (view → superview → window → application); the
// application's default is the light appearance.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

class QOArray;

inline QOString* const QOAppearanceNameLight = QOSTR("QOAppearanceNameLight");
inline QOString* const QOAppearanceNameDark = QOSTR("QOAppearanceNameDark");

class QOAppearance : public QOObject {
    QO_CLASS(QOAppearance, QOObject)
public:
    // The shared appearance of that name (light or dark), or null for any other name.
    static QOAppearance* appearanceNamed(const QOString* name);

    QOString* name() const { return fName; }
    bool isDark() const;
    // The name in `names` that suits this appearance best: the exact name when listed, else null.
    QOString* bestMatchFromAppearancesWithNames(const QOArray* names) const;

    // The appearance colours and images resolve against while drawing (per thread; the
    // application's effective appearance unless set). Setting null goes back to that default.
    static QOAppearance* currentDrawingAppearance();
    static void setCurrentDrawingAppearance(QOAppearance* appearance);

protected:
    ~QOAppearance() override;

private:
    QOString* fName = nullptr; // one of the constant (immortal) appearance names
};

// Makes an appearance the current drawing appearance for its scope, then restores the previous one.
class QOAppearanceDrawingScope {
public:
    explicit QOAppearanceDrawingScope(QOAppearance* appearance);
    ~QOAppearanceDrawingScope();
    QOAppearanceDrawingScope(const QOAppearanceDrawingScope&) = delete;
    QOAppearanceDrawingScope& operator=(const QOAppearanceDrawingScope&) = delete;

private:
    QOStrong<QOAppearance> fPrevious;
};
