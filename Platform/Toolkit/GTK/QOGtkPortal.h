// The desktop's preferred colour scheme from the settings portal on the session bus: read once
// at start (no auto-start, a short time-out, so a bus without a portal costs nothing) and
// followed through "SettingChanged", taken only from the bus name that owns the portal. The
// answers go to a callback: 0 no preference, 1 prefers dark, 2 prefers light.
#pragma once

#include <functional>
#include <memory>
#include <string>

typedef struct _GVariant GVariant;

class QOGtkPortal {
public:
    explicit QOGtkPortal(std::function<void(int scheme)> onScheme);
    ~QOGtkPortal();
    QOGtkPortal(const QOGtkPortal&) = delete;
    QOGtkPortal& operator=(const QOGtkPortal&) = delete;

    void start();
    // The unique bus name that owns the portal now (empty when none).
    const std::string& owner() const;

    struct State; // internal

private:
    std::shared_ptr<State> fState;
};

// The colour scheme in a reply of the portal's "Read" (a tuple holding a variant, itself
// holding the value or, as older portals answer, another variant holding it) or "ReadOne": 0,
// 1 or 2, or -1 when the reply holds no such value.
int QOGtkColorSchemeFromReply(GVariant* reply);
// The colour scheme in the body of a "SettingChanged" signal (namespace, key, value): -1 unless
// it is "org.freedesktop.appearance" "color-scheme" with a value of 0, 1 or 2.
int QOGtkColorSchemeFromSettingChanged(GVariant* body);
