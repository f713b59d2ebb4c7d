// Text storage: the attributed string a text view edits, which reports each edit (what changed,
// the range and the change in length) to its layout managers. Edits between beginEditing and
// endEditing are reported once, as one range, at the outermost endEditing. Main thread only.
#pragma once

#include "Platform/Toolkit/QOAttributedString.h"

#include <vector>

class QOArray;
class QOLayoutManager;
class QOTextStorage;

using QOTextStorageEditActions = unsigned long;
enum : QOTextStorageEditActions {
    QOTextStorageEditedAttributes = 1,
    QOTextStorageEditedCharacters = 2,
};

// Told around each reported edit; both optional.
class QOTextStorageDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOTextStorageDelegate)
public:
    virtual void textStorage_willProcessEditing_range_changeInLength(QOTextStorage*, QOTextStorageEditActions,
                                                                     QORange, long) {}
    virtual void textStorage_didProcessEditing_range_changeInLength(QOTextStorage*, QOTextStorageEditActions,
                                                                    QORange, long) {}
};

class QOTextStorage : public QOMutableAttributedString {
    QO_CLASS(QOTextStorage, QOMutableAttributedString)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOTextStorage();
    QOTextStorage* init();
    QOTextStorage* initWithString(const QOString* string);
    QOTextStorage* initWithString_attributes(const QOString* string, const QODictionary* attributes);
    QOTextStorage* initWithAttributedString(const QOAttributedString* other);

    // -- Layout managers (held by the storage; each knows its storage by a back-pointer).
    void addLayoutManager(QOLayoutManager* manager);
    void removeLayoutManager(QOLayoutManager* manager);
    // Autoreleased array.
    QOArray* layoutManagers() const;
    const std::vector<QOStrong<QOLayoutManager>>& _layoutManagers() const { return fManagers; }

    // -- Edits. Every edit of the string ends here; subclasses that edit by other means call it.
    void edited_range_changeInLength(QOTextStorageEditActions actions, QORange newRange, long delta);
    // Reports the gathered edit to the delegate and the layout managers (once per batch).
    virtual void processEditing();
    QOTextStorageEditActions editedMask() const { return fEditedMask; }
    QORange editedRange() const { return fEditedRange; }
    long changeInLength() const { return fChangeInLength; }

    QOTextStorageDelegate* delegate() const;
    void setDelegate(QOTextStorageDelegate* delegate);

    void beginEditing() override;
    void endEditing() override;

protected:
    ~QOTextStorage() override;
    void didEdit(unsigned mask, QORange editedRange, long delta) override;

private:
    std::vector<QOStrong<QOLayoutManager>> fManagers;
    QOWeak<QOObject> fDelegate;
    QOTextStorageEditActions fEditedMask = 0;
    QORange fEditedRange{kQONotFound, 0};
    long fChangeInLength = 0;
};
