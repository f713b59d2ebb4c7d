/*
 * Gathers edits of an attributed string into one pending record (mask, range in the new text,
 * change in length) and hands it to a delegate and to the layout managers held here. An edit comes
 * in through didEdit, is merged in edited_range_changeInLength and leaves through processEditing,
 * at once when no batch is open, otherwise from the endEditing that finds the depth at zero.
 * Adding and removing managers keeps the strong list here and each manager's back-pointer in step.
 */
#include "Platform/Toolkit/QOTextStorage.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOLayoutManager.h"

#include <algorithm>

QO_DEFINE_PROTOCOL(QOTextStorageDelegate, {})

QO_DEFINE_CLASS(QOTextStorage, QOMutableAttributedString)
QO_METHOD(processEditing, "processEditing")
QO_END_CLASS

QOTextStorage::QOTextStorage() = default;

QOTextStorage::~QOTextStorage() {
    // A manager may live on through other owners, so its back-pointer is cleared, unless it
    // already names another storage.
    for (auto& m : fManagers)
        if (m->textStorage() == this) m->setTextStorage(nullptr);
}

QOTextStorage* QOTextStorage::init() {
    QOMutableAttributedString::init();
    return this;
}

QOTextStorage* QOTextStorage::initWithString(const QOString* string) {
    QOMutableAttributedString::initWithString(string);
    return this;
}

QOTextStorage* QOTextStorage::initWithString_attributes(const QOString* string,
                                                        const QODictionary* attributes) {
    QOMutableAttributedString::initWithString_attributes(string, attributes);
    return this;
}

QOTextStorage* QOTextStorage::initWithAttributedString(const QOAttributedString* other) {
    QOMutableAttributedString::initWithAttributedString(other);
    return this;
}

void QOTextStorage::addLayoutManager(QOLayoutManager* manager) {
    if (!manager) return;
    for (auto& m : fManagers)
        if (m.get() == manager) return;
    // Taken before the old storage lets go, because that storage's list may hold the last
    // reference.
    QOStrong<QOLayoutManager> keep(manager);
    if (QOTextStorage* old = manager->textStorage(); old && old != this) old->removeLayoutManager(manager);
    fManagers.push_back(keep);
    manager->setTextStorage(this);
}

void QOTextStorage::removeLayoutManager(QOLayoutManager* manager) {
    auto it = std::find_if(fManagers.begin(), fManagers.end(), [&](auto& m) { return m.get() == manager; });
    if (it == fManagers.end()) return;
    QOStrong<QOLayoutManager> keep(manager);
    fManagers.erase(it);
    if (manager->textStorage() == this) manager->setTextStorage(nullptr);
}

QOArray* QOTextStorage::layoutManagers() const {
    QOMutableArray* a = QOMutableArray::arrayWithCapacity(fManagers.size());
    for (auto& m : fManagers)
        a->addObject(m.get());
    return a;
}

QOTextStorageDelegate* QOTextStorage::delegate() const {
    return qo_protocol_cast<QOTextStorageDelegate>(fDelegate.lock().get());
}

void QOTextStorage::setDelegate(QOTextStorageDelegate* delegate) {
    fDelegate.set(QOObjectOf(delegate));
}

void QOTextStorage::didEdit(unsigned mask, QORange editedRange, long delta) {
    edited_range_changeInLength(mask, editedRange, delta);
}

void QOTextStorage::edited_range_changeInLength(QOTextStorageEditActions actions, QORange newRange,
                                                long delta) {
    if (fEditedMask == 0) {
        fEditedRange = newRange;
        fChangeInLength = delta;
    } else {
        // Gather into one range of the new text: the range gathered so far is in the text before
        // this edit, so its ends move as this edit moved them.
        const long loc = static_cast<long>(newRange.location);
        const long newEnd = loc + static_cast<long>(newRange.length);
        const long oldEnd = newEnd - delta; // the end of the replaced characters before the edit
        // Example: {5, 3} was gathered, then 2 characters are inserted at 0 (newRange {0, 2},
        // delta 2). loc is 0, newEnd 2 and oldEnd 0; the ends 5 and 8 move to 7 and 10, and the
        // union with the new edit is {0, 10}.
        auto map = [&](long p, bool isEnd) {
            if (p < loc) return p;
            if (p >= oldEnd) return p + delta;
            // A position inside the replaced characters has no counterpart in the new text: a
            // start goes to the front of the replacement, an end to its back.
            return isEnd ? newEnd : loc;
        };
        const long lo = std::min(map(static_cast<long>(fEditedRange.location), false), loc);
        const long hi = std::max(map(static_cast<long>(QOMaxRange(fEditedRange)), true), newEnd);
        fEditedRange = {static_cast<QOUInteger>(lo), static_cast<QOUInteger>(std::max(0L, hi - lo))};
        fChangeInLength += delta;
    }
    fEditedMask |= actions;
    if (fEditingDepth == 0) processEditing();
}

void QOTextStorage::processEditing() {
    if (!fEditedMask) return;
    QOStrong<QOTextStorage> keep(this);
    const QOTextStorageEditActions mask = fEditedMask;
    const QORange range = fEditedRange;
    const long delta = fChangeInLength;
    QOTextStorageDelegate* d = delegate();
    if (d) d->textStorage_willProcessEditing_range_changeInLength(this, mask, range, delta);
    // Cleared before the managers run, so that an edit made during their calls starts a new record
    // instead of growing one already reported.
    fEditedMask = 0;
    fEditedRange = {kQONotFound, 0};
    fChangeInLength = 0;
    // A copy, so that adding or removing a manager during the calls does not disturb the loop.
    std::vector<QOStrong<QOLayoutManager>> managers = fManagers;
    for (auto& m : managers)
        m->processEditingForTextStorage_edited_range_changeInLength_invalidatedRange(this, mask, range, delta,
                                                                                     range);
    if (d) d->textStorage_didProcessEditing_range_changeInLength(this, mask, range, delta);
}

void QOTextStorage::beginEditing() {
    QOMutableAttributedString::beginEditing();
}

void QOTextStorage::endEditing() {
    QOMutableAttributedString::endEditing();
    if (fEditingDepth == 0) processEditing();
}
