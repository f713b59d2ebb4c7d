/*
 * Holds one content object and presents it to observers under three keys: the content, the
 * arranged objects and the selected objects. Both initialisers fill the fields directly, while
 * later changes go through setters that notify. After awakeFromNib(), a subclass's
 * prepareContent() runs if the automatic flag is set.
 */
#include "Platform/Toolkit/QOObjectController.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOCoder.h"

QO_DEFINE_CLASS(QOObjectController, QOObject)
QO_METHOD(awakeFromNib, "awakeFromNib")
QO_METHOD(prepareContent, "prepareContent")
QO_PROPERTY("content", content, setContent)
QO_READONLY_PROPERTY("arrangedObjects", arrangedObjects)
QO_READONLY_PROPERTY("selectedObjects", selectedObjects)
QO_PROPERTY("automaticallyPreparesContent", automaticallyPreparesContent, setAutomaticallyPreparesContent)
QO_EDITABLE_BINDING("content")
QO_END_CLASS

QOObjectController::QOObjectController() = default;
QOObjectController::~QOObjectController() = default;

QOObjectController* QOObjectController::init() {
    // The call is virtual, so a subclass that overrides initWithContent() is set up properly
    // through init() too.
    return initWithContent(nullptr);
}

QOObjectController* QOObjectController::initWithContent(QOObject* content) {
    fContent = content;
    return this;
}

QOObjectController* QOObjectController::initWithCoder(QOCoder* coder) {
    // Not through initWithContent: a subclass's initialiser for code runs only for code.
    if (!coder) return this;
    fContent = coder->decodeObjectForKey(QOSTR("content"));
    fAutomaticallyPreparesContent = coder->decodeBoolForKey(QOSTR("automaticallyPreparesContent"));
    return this;
}

void QOObjectController::awakeFromNib() {
    if (fAutomaticallyPreparesContent) prepareContent();
}

void QOObjectController::setContent(QOObject* content) {
    // Compares identity, not equality: an equal but distinct object still replaces the content and
    // notifies.
    if (content == fContent.get()) return;
    willChangeValueForKey(QOSTR("content"));
    // The other two values derive from fContent, so their observers must be told as well. All
    // three announcements come before the assignment and all three completions after it.
    willChangeValueForKey(QOSTR("arrangedObjects"));
    willChangeValueForKey(QOSTR("selectedObjects"));
    fContent = content;
    didChangeValueForKey(QOSTR("content"));
    didChangeValueForKey(QOSTR("arrangedObjects"));
    didChangeValueForKey(QOSTR("selectedObjects"));
}

QOArray* QOObjectController::selectedObjects() const {
    // Without content this is an empty array, not null, so callers can go through it unchecked.
    return fContent ? QOArray::arrayWithObject(fContent.get()) : QOArray::array();
}

void QOObjectController::setAutomaticallyPreparesContent(bool flag) {
    if (flag == fAutomaticallyPreparesContent) return;
    QOChangeValueForKey(this, QOSTR("automaticallyPreparesContent"),
                        [&] { fAutomaticallyPreparesContent = flag; });
}
