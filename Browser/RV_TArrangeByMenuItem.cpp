/*
 * Blanks both titles of an item while it is hidden, keeps copies of them, and restores on showing
 * whichever is still blank.
 */
#include "Browser/RV_TArrangeByMenuItem.h"

#include "Shared/TRef.h"

QO_DEFINE_CLASS(RV_TArrangeByMenuItem, QOMenuItem)
QO_END_CLASS

namespace {

// A copy the holder owns (the copy is made +1 and adopted), or nothing.
template <class T> TQORef<T> CopyOf(const T* object) {
    if (!object) return nullptr;
    return AdoptQORef(static_cast<T*>(object->copy()));
}

} // namespace

void RV_TArrangeByMenuItem::setHidden(bool hidden) {
    // Only a real change acts. A second setHidden(true) would otherwise save the blank title over
    // the kept one.
    if (hidden != isHidden()) {
        if (hidden) {
            _titleWhileHidden = CopyOf(title());
            _attributedTitleWhileHidden = CopyOf(attributedTitle());
            setTitle(QOSTR(""));
            setAttributedTitle(nullptr);
        } else {
            QOString* current = title();
            if ((!current || current->length() == 0) && _titleWhileHidden) setTitle(_titleWhileHidden.get());
            if (!attributedTitle()) setAttributedTitle(_attributedTitleWhileHidden.get());
            _titleWhileHidden = nullptr;
            _attributedTitleWhileHidden = nullptr;
        }
    }
    // The base call comes last, because the test above needs isHidden() to give the old state.
    QOMenuItem::setHidden(hidden);
}
