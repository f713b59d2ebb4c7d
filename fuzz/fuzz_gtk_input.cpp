// The translation of the window system's input: key, pointer and scroll events with any values,
// and any answers of the keymap. Nothing may crash; a translated key keeps its promises (modifier
// keys are flags-changed events without characters, function-key characters carry the function
// flag, a release is never a repeat) and a scroll event's deltas are finite.
//
// Input: raw bytes, read as the fields of a key event, a click and a scroll event in turn.
#include "support/FuzzSupport.h"

#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/GTK/QOGtkTranslate.h"

#include <cmath>
#include <cstring>

namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
    template <class T> T take() {
        T value{};
        const size_t n = std::min(sizeof(T), fSize - fAt);
        if (n) std::memcpy(&value, fData + fAt, n);
        fAt += n;
        return value;
    }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fAt = 0;
};

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    Reader r(data, size);
    QOGtk::KeyInput key;
    key.press = r.take<uint8_t>() & 1;
    key.keyval = r.take<uint32_t>();
    key.hardwareKeycode = r.take<uint32_t>();
    key.state = r.take<uint32_t>();
    key.consumed = r.take<uint32_t>();
    key.keyvalShiftOnly = r.take<uint32_t>();
    key.keyvalUnshifted = r.take<uint32_t>();
    key.keyvalFirstLayout = r.take<uint32_t>();
    key.keyvalFirstLayoutPlain = r.take<uint32_t>();
    key.alreadyDown = r.take<uint8_t>() & 1;
    const QOGtk::KeyOutput out = QOGtk::TranslateKey(key);
    if (out.type == QOEventTypeFlagsChanged) {
        QO_FATAL_CHECK(out.characters.empty(), "a modifier key gave characters");
    } else {
        QO_FATAL_CHECK(!(out.isARepeat && !key.press), "a release was a repeat");
        if (!out.characters.empty() && out.characters[0] >= 0xF700 && out.characters[0] <= 0xF8FF)
            QO_FATAL_CHECK(out.flags & QOEventModifierFlagFunction,
                           "a function key without the function flag");
    }
    QOEvent* event = QOGtk::MakeKeyEvent(out, QOZeroPoint, 0, 0);
    event->_matchesKeyEquivalent_modifierMask(QOSTR("c"), QOEventModifierFlagCommand);

    QOGtk::ClickCounter clicks;
    for (int i = 0; i < 3; i++) {
        const long button = QOGtk::ButtonNumber(r.take<uint32_t>());
        const QOPoint where{r.take<double>(), r.take<double>()};
        const long count =
            clicks.press(button, r.take<uint32_t>(), where, r.take<uint32_t>(), r.take<double>());
        QO_FATAL_CHECK(count >= 1, "a click count below 1");
        clicks.moved({r.take<double>(), r.take<double>()}, r.take<double>());
        (void)QOGtk::WindowPoint(r.take<double>(), r.take<double>(), r.take<double>(), r.take<double>(), 0, 0,
                                 r.take<double>());
    }

    QOGtk::ScrollPhaser phaser;
    for (int i = 0; i < 3; i++) {
        QOGtk::ScrollInput in;
        in.unit = r.take<uint8_t>() & 1 ? QOGtk::ScrollUnit::Surface : QOGtk::ScrollUnit::Wheel;
        in.direction = int(r.take<uint8_t>() % 6);
        in.dx = r.take<double>();
        in.dy = r.take<double>();
        in.isStop = r.take<uint8_t>() & 1;
        const QOGtk::ScrollOutput s = phaser.translate(in);
        QO_FATAL_CHECK(std::isfinite(s.deltaX) && std::isfinite(s.deltaY) &&
                           std::isfinite(s.scrollingDeltaX) && std::isfinite(s.scrollingDeltaY),
                       "a scroll delta is not finite");
        QOGtk::MakeScrollEvent(s, QOZeroPoint, 0, 0, 0);
    }
}
